/*
 * Loads instance texts into solvers, checks a solver's incrementally kept state against values
 * recomputed from its current assignment, and runs code in a forked child. The state check goes
 * through the constraints first, since the later pass over the variables needs their recomputed
 * sums to derive the scores. It stops at the first disagreement and returns it as text, so an
 * empty string means that the state agrees.
 */
#include "support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <sstream>

// A failed load is recorded as a test failure, but the solver is still returned, so the result is
// never null.
std::unique_ptr<Tarnwick> load_text(const std::string &text) {
  auto t = std::make_unique<Tarnwick>();
  std::string error;
  load_status status = t->load_native(text.data(), text.size(), "test", error);
  EXPECT_EQ(status, load_status::ok) << error;
  return t;
}

// Unlike load_text, this returns null after a failed load and prints the instance text, so a
// generated instance can be reproduced from the log.
std::unique_ptr<Tarnwick> read_ok(const std::string &text) {
  auto t = std::make_unique<Tarnwick>();
  std::string error;
  if (t->load_native(text.data(), text.size(), "test", error) == load_status::ok) return t;
  ADD_FAILURE() << "load failed: " << error << "\n" << text;
  return nullptr;
}

std::string load_error(const std::string &text) {
  Tarnwick t;
  std::string error;
  load_status status = t.load_native(text.data(), text.size(), "test", error);
  return status == load_status::ok ? std::string() : error;
}

// The settings are applied between loading and init, and the caller's starting values go to init
// unchanged.
std::unique_ptr<Tarnwick> start(const std::string &text, std::vector<int> init) {
  auto t = load_text(text);
  t->settings();
  t->init(init);
  return t;
}

namespace {
// Hardness is read from the original weight, not from unit_weight, which the score check uses
// separately.
bool is_hard(const Tarnwick &t, int k) { return t.org_clause_weight[k] == t.top_clause_weight; }
}  // namespace

// In either layout: `a` is the solver's coefficient arrays.
// The split of constraint k by truth, when it has one: its true literals
// before its false ones, each of k's literals once, every slot naming the
// entry's position. A grouped constraint has that split within each group:
// the groups by decreasing coefficient, every entry's coefficient its
// group's.
template <class Arrays>
std::string split_mismatch(const Tarnwick &t, const Arrays &a, int k) {
  const Tarnwick::truth_entry *order = t.clause_truth_order[k];
  // A null order means that this constraint keeps no split, so there is nothing to compare.
  if (order == nullptr) return "";
  std::ostringstream out;
  int n = t.clause_lit_count[k];
  // Per entry: where the true ones of its group end, and the group's
  // coefficient (0 for a plain split, which is one group).
  std::vector<int> true_end(n);
  std::vector<long long> group_weight(n, 0);
  // The group list ends with an extra entry of weight 0 that begins at n. With coefficients 3 3 1
  // 1 1 the groups begin at 0 and 2 and the end entry at 5. If their true_end values are 1 and 4,
  // entries 0, 2 and 3 must be true, and the per-entry table becomes 1 1 4 4 4.
  if (const auto *g = a.clause_groups[k]) {
    int count = 0;
    for (int i = 0; g[i].begin < n; ++i, ++count) {
      if ((i == 0 && g[i].begin != 0) || g[i].begin > g[i].true_end ||
          g[i].true_end > g[i + 1].begin || g[i].begin == g[i + 1].begin ||
          (i > 0 && g[i].weight >= g[i - 1].weight)) {
        out << "constraint " << k << ": group " << i << " is malformed";
        return out.str();
      }
      for (int j = g[i].begin; j < g[i + 1].begin; ++j) {
        true_end[j] = g[i].true_end;
        group_weight[j] = g[i].weight;
      }
    }
    // For a grouped constraint clause_true_count holds the number of groups, 2 in the case above.
    // In a plain split the same field is the number of true literals.
    if (count != t.clause_true_count[k] || g[count].weight != 0) {
      out << "constraint " << k << ": " << count << " groups, " << t.clause_true_count[k]
          << " counted";
      return out.str();
    }
  } else {
    std::fill(true_end.begin(), true_end.end(), t.clause_true_count[k]);
  }
  std::vector<int> codes, listed;
  for (int i = 0; i < n; ++i) {
    const auto &l = a.clause_lit[k][i];
    // A literal is coded as twice its variable plus its sense: variable 5 gives 11 when positive
    // and 10 when negated. The low bit is thus the value that makes it true.
    codes.push_back(l.var_num * 2 + (l.sense ? 1 : 0));
  }
  for (int j = 0; j < n; ++j) {
    int code = order[j].code;
    bool is_true = (code & 1) == t.cur_soln[code >> 1];
    // The link is checked both ways: the entry must lead to an occurrence of this same literal in
    // constraint k, and that occurrence's slot must lead back to position j.
    const auto &occurrence = a.var_lit_pool[order[j].occurrence];
    if (is_true != (j < true_end[j]) || occurrence.clause_num != k ||
        occurrence.var_num * 2 + (occurrence.sense ? 1 : 0) != code ||
        (group_weight[j] != 0 && occurrence.weight != group_weight[j]) ||
        t.occurrence_slot[order[j].occurrence] != j) {
      out << "constraint " << k << ": entry " << j << " of its split (true up to " << true_end[j]
          << ") is misplaced";
      return out.str();
    }
    listed.push_back(code);
  }
  // Sorting makes the comparison independent of order but keeps repeats, so a literal that the
  // constraint holds twice must also be listed twice.
  std::sort(codes.begin(), codes.end());
  std::sort(listed.begin(), listed.end());
  if (codes != listed) out << "constraint " << k << ": its split holds other literals";
  return out.str();
}

template <class Arrays>
std::string state_mismatch_in(const Tarnwick &t, const Arrays &a,
                              const std::vector<char> &allowed_off_stack) {
  std::ostringstream out;
  std::vector<long long> sat(t.num_clauses, 0);
  long long penalty = 0;
  int hard_unsat = 0;
  for (int k = 0; k < t.num_clauses; ++k) {
    for (int i = 0; i < t.clause_lit_count[k]; ++i) {
      const auto &l = a.clause_lit[k][i];
      if ((int)l.sense == t.cur_soln[l.var_num]) sat[k] += l.weight;
    }
    if (sat[k] != a.sat_count[k]) {
      out << "sat_count[" << k << "] is " << a.sat_count[k] << ", recomputed " << sat[k];
      return out.str();
    }
    long long d = a.clause_true_lit_thres[k];
    bool unsatisfied = sat[k] < d;
    // The penalty uses the original unit weights, while the scores further down use the current
    // unit_weight.
    if (unsatisfied && !is_hard(t, k)) penalty += (d - sat[k]) * t.org_unit_weight[k];
    if (unsatisfied && is_hard(t, k)) ++hard_unsat;
    // Stack membership and inverse positions.
    const int *stack = is_hard(t, k) ? t.hardunsat_stack : t.softunsat_stack;
    const int *index = is_hard(t, k) ? t.index_in_hardunsat_stack : t.index_in_softunsat_stack;
    int fill = is_hard(t, k) ? t.hardunsat_stack_fill_pointer : t.softunsat_stack_fill_pointer;
    bool listed = std::count(stack, stack + fill, k) > 0;
    if (listed != unsatisfied) {
      out << "constraint " << k << (unsatisfied ? " is unsatisfied but not on" : " is on")
          << " its unsat stack";
      return out.str();
    }
    // The stored index is checked only for listed constraints; for a satisfied one its value does
    // not matter here.
    if (listed && (index[k] < 0 || index[k] >= fill || stack[index[k]] != k)) {
      out << "constraint " << k << " has a wrong stack position " << index[k];
      return out.str();
    }
    std::string split = split_mismatch(t, a, k);
    if (!split.empty()) return split;
  }
  if (penalty != t.soft_unsat_weight) {
    out << "soft_unsat_weight is " << t.soft_unsat_weight << ", recomputed " << penalty;
    return out.str();
  }
  // Each unsatisfied hard constraint was already found on the hard stack, so a fill equal to their
  // number also rules out duplicates there.
  if (hard_unsat != t.hard_unsat_nb || hard_unsat != t.hardunsat_stack_fill_pointer) {
    out << "hard_unsat_nb is " << t.hard_unsat_nb << " (stack " << t.hardunsat_stack_fill_pointer
        << "), recomputed " << hard_unsat;
    return out.str();
  }
  for (int v = 1; v <= t.num_vars; ++v) {
    long long hard = 0, soft = 0;
    for (int i = 0; i < t.var_lit_count[v]; ++i) {
      const auto &l = a.var_lit[v][i];
      int k = l.clause_num;
      long long d = a.clause_true_lit_thres[k], s = sat[k], w = l.weight;
      bool is_true = (int)l.sense == t.cur_soln[v];
      // This is the drop in shortfall if v is flipped. With d = 5 and w = 4, a false literal at s
      // = 3 gains min(4, 2) = 2, and a true one loses 4. At s = 6 a false literal changes nothing,
      // while a true one leaves a sum of 2 and so costs 4 + 5 - 6 = 3.
      long long c =
          s < d ? (is_true ? -w : std::min(w, d - s)) : (is_true ? -std::max(0LL, w + d - s) : 0);
      (is_hard(t, k) ? hard : soft) += t.unit_weight[k] * c;
    }
    // A variable held twice by one constraint keeps the negation of its old
    // scores after its own flip, which the per-literal sum does not give;
    // each score stays within the drift limit of that sum.
    bool comparable = t.repeated_in_clause.empty() || !t.repeated_in_clause[v];
    if (!comparable) {
      // The differences are taken in 128 bits, so that scores far apart cannot overflow before
      // they are compared with the limit.
      __int128 limit = t.repeated_drift_limit;
      __int128 hard_drift = (__int128)t.score[v] - hard, soft_drift = (__int128)t.sscore[v] - soft;
      if (hard_drift > limit || hard_drift < -limit || soft_drift > limit || soft_drift < -limit) {
        out << "variable " << v << ": score " << t.score[v] << "/" << hard << ", sscore "
            << t.sscore[v] << "/" << soft << " drift beyond " << t.repeated_drift_limit
            << " (maintained/recomputed)";
        return out.str();
      }
      // Once the drift is accepted, the maintained scores replace the recomputed ones, so the
      // good-stack test below judges the variable by the values the solver itself holds.
      hard = t.score[v];
      soft = t.sscore[v];
    }
    if (hard != t.score[v] || soft != t.sscore[v]) {
      out << "variable " << v << ": score " << t.score[v] << "/" << hard << ", sscore "
          << t.sscore[v] << "/" << soft << " (maintained/recomputed)";
      return out.str();
    }
    bool good = hard + soft > 0;
    int pos = t.already_in_goodvar_stack[v];
    if (pos != -1 &&
        (pos < 0 || pos >= t.goodvar_stack_fill_pointer || t.goodvar_stack[pos] != v)) {
      out << "variable " << v << " has a wrong good-stack position " << pos;
      return out.str();
    }
    if (pos != -1 && !good) {
      out << "variable " << v << " is on the good stack but not good";
      return out.str();
    }
    // The exemption is indexed by variable. A variable past the end of the vector has none, so an
    // empty vector demands that all good variables be on the stack.
    if (pos == -1 && good && !(v < (int)allowed_off_stack.size() && allowed_off_stack[v])) {
      out << "variable " << v << " is good but not on the good stack";
      return out.str();
    }
  }
  // The loop above went from variable to position; this one goes from position to variable. It
  // finds entries that no variable points to, including a second copy of a listed variable.
  for (int i = 0; i < t.goodvar_stack_fill_pointer; ++i) {
    int v = t.goodvar_stack[i];
    if (v < 1 || v > t.num_vars || t.already_in_goodvar_stack[v] != i) {
      out << "good stack entry " << i << " (" << v << ") disagrees with its position";
      return out.str();
    }
  }
  return "";
}

// with_arrays hands over the coefficient arrays of the layout in use, so one generic check serves
// each layout.
std::string state_mismatch(const Tarnwick &t, const std::vector<char> &allowed_off_stack) {
  return t.with_arrays([&](const auto &a) { return state_mismatch_in(t, a, allowed_off_stack); });
}

std::vector<int> replay(unsigned seed, int n) {
  random_generator generator(seed);
  std::vector<int> r(n);
  for (int &x : r) x = generator.next();
  return r;
}

child_result run_in_child(const std::function<int(int out_fd)> &body) {
  // The status stays -1 if the pipe or the fork fails. Otherwise it is the raw waitpid status,
  // which callers must decode with WIFEXITED and its relatives.
  child_result result{-1, ""};
  int pipe_fd[2];
  if (pipe(pipe_fd) != 0) return result;
  // Text still buffered at the fork would exist in both processes and could be printed twice.
  std::cout.flush();
  std::cerr.flush();
  pid_t child = fork();
  if (child < 0) {
    close(pipe_fd[0]);
    close(pipe_fd[1]);
    return result;
  }
  if (child == 0) {
    close(pipe_fd[0]);
    // _exit skips the exit handlers and static destructors that the child inherited from the test
    // program.
    _exit(body(pipe_fd[1]));
  }
  // The parent must drop its own write end, or the read loop would never see the end of the
  // output.
  close(pipe_fd[1]);
  char buffer[256];
  ssize_t n;
  while ((n = read(pipe_fd[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, n);
  close(pipe_fd[0]);
  // Waiting comes after reading, because a child that fills the pipe blocks until someone reads it
  // and would never exit.
  waitpid(child, &result.status, 0);
  return result;
}
