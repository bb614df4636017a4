#include "fuzz_search.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace {

[[noreturn]] void fail(const Tarnwick &t, const char *what, long long index, long long kept,
                       long long recomputed) {
  std::fprintf(stderr, "fuzz: %s %lld at step %u: maintained %lld, recomputed %lld\n", what, index,
               t.step, kept, recomputed);
  std::abort();
}

bool is_hard(const Tarnwick &t, int k) { return t.org_clause_weight[k] == t.top_clause_weight; }

// Recomputes sat counts, penalty, hard count, both scores of every variable
// and the stack memberships from the instance and the current assignment.
// A variable made good by its own flip may be missing from the good stack
// until a neighbour flips, so only the stack's members are checked.
template <class Coef>
void check_state_in(const Tarnwick &t) {
  const coefficient_arrays<Coef> &a = t.arrays<Coef>();
  long long penalty = 0;
  int hard_unsat = 0;
  for (int k = 0; k < t.num_clauses; ++k) {
    long long s = 0;
    for (int i = 0; i < t.clause_lit_count[k]; ++i) {
      const auto &l = a.clause_lit[k][i];
      if ((int)l.sense == t.cur_soln[l.var_num]) s += l.weight;
    }
    if (s != a.sat_count[k]) fail(t, "sat_count of constraint", k, a.sat_count[k], s);
    long long d = a.clause_true_lit_thres[k];
    if (s < d) {
      if (is_hard(t, k)) {
        ++hard_unsat;
        int at = t.index_in_hardunsat_stack[k];
        if (at < 0 || at >= t.hardunsat_stack_fill_pointer || t.hardunsat_stack[at] != k)
          fail(t, "hard stack position of constraint", k, at, -1);
      } else {
        penalty += (d - s) * t.org_unit_weight[k];
        int at = t.index_in_softunsat_stack[k];
        if (at < 0 || at >= t.softunsat_stack_fill_pointer || t.softunsat_stack[at] != k)
          fail(t, "soft stack position of constraint", k, at, -1);
      }
    }
  }
  if (penalty != t.soft_unsat_weight) fail(t, "soft_unsat_weight", 0, t.soft_unsat_weight, penalty);
  if (hard_unsat != t.hard_unsat_nb || hard_unsat != t.hardunsat_stack_fill_pointer)
    fail(t, "hard_unsat_nb", 0, t.hard_unsat_nb, hard_unsat);
  for (int v = 1; v <= t.num_vars; ++v) {
    long long hard = 0, soft = 0;
    for (int i = 0; i < t.var_lit_count[v]; ++i) {
      const auto &l = a.var_lit[v][i];
      int k = l.clause_num;
      long long d = a.clause_true_lit_thres[k], s = a.sat_count[k], w = l.weight;
      bool is_true = (int)l.sense == t.cur_soln[v];
      long long c =
          s < d ? (is_true ? -w : std::min(w, d - s)) : (is_true ? -std::max(0LL, w + d - s) : 0);
      (is_hard(t, k) ? hard : soft) += t.unit_weight[k] * c;
    }
    // A variable that one constraint names twice keeps the negation of its
    // old scores at its own flip, which no recomputation gives; it stays
    // within the drift limit of the recomputed scores.
    if (!t.repeated_in_clause.empty() && t.repeated_in_clause[v]) {
      __int128 limit = t.repeated_drift_limit;
      __int128 hard_drift = (__int128)t.score[v] - hard, soft_drift = (__int128)t.sscore[v] - soft;
      if (hard_drift > limit || hard_drift < -limit)
        fail(t, "score drift of variable", v, t.score[v], hard);
      if (soft_drift > limit || soft_drift < -limit)
        fail(t, "sscore drift of variable", v, t.sscore[v], soft);
      continue;
    }
    if (hard != t.score[v]) fail(t, "score of variable", v, t.score[v], hard);
    if (soft != t.sscore[v]) fail(t, "sscore of variable", v, t.sscore[v], soft);
  }
  for (int i = 0; i < t.goodvar_stack_fill_pointer; ++i) {
    int v = t.goodvar_stack[i];
    if (v < 1 || v > t.num_vars || t.already_in_goodvar_stack[v] != i)
      fail(t, "good stack entry", i, v, -1);
    if (t.score[v] + t.sscore[v] <= 0) fail(t, "good stack member not good", v, 0, 0);
  }
}

void check_state(const Tarnwick &t) {
  if (t.wide_layout)
    check_state_in<long long>(t);
  else
    check_state_in<int>(t);
}

// The driver's record of a better feasible assignment.
void record(Tarnwick &t) {
  if (t.hard_unsat_nb == 0 &&
      (t.soft_unsat_weight < t.opt_unsat_weight || t.best_soln_feasible == 0) &&
      t.soft_unsat_weight < t.top_clause_weight) {
    t.best_soln_feasible = 1;
    t.opt_unsat_weight = t.soft_unsat_weight;
    for (int v = 1; v <= t.num_vars; ++v) t.best_soln[v] = t.cur_soln[v];
  }
}

}  // namespace

void fuzz_search(Tarnwick &t, unsigned seed) {
  t.rng.seed(seed);
  t.settings();
  std::vector<int> init_solution;
  t.tries = 1;
  t.init(init_solution);
  check_state(t);
  for (t.step = 1; t.step <= (unsigned)FUZZ_STEPS; ++t.step) {
    record(t);
    // As the driver does: a try ends rather than weight beyond its limit.
    if (t.goodvar_stack_fill_pointer == 0 && t.weighting_steps >= t.weighting_step_limit) break;
    int v = t.pick_var();
    check_state(t);  // the weighting step, if any, is checked on its own
    if (v == 0) break;
    if (v < 1 || v > t.num_vars) fail(t, "pick_var returned variable", v, 0, 0);
    t.flip(v);
    t.time_stamp[v] = t.step;
    check_state(t);
  }
  record(t);
  if (t.best_soln_feasible && !t.verify_sol()) {
    std::fprintf(stderr, "fuzz: the recorded assignment does not verify\n");
    std::abort();
  }
}

void fuzz_same_search(const Tarnwick &narrow, const Tarnwick &wide, bool loaded) {
  if (!loaded || !wide.wide_layout) {
    std::fprintf(stderr, "fuzz: the forced wide layout did not read what the narrow one read\n");
    std::abort();
  }
  bool same = narrow.step == wide.step && narrow.best_soln_feasible == wide.best_soln_feasible &&
              narrow.opt_unsat_weight == wide.opt_unsat_weight &&
              narrow.soft_unsat_weight == wide.soft_unsat_weight &&
              narrow.hard_unsat_nb == wide.hard_unsat_nb;
  for (int v = 1; same && v <= narrow.num_vars; ++v)
    same = narrow.cur_soln[v] == wide.cur_soln[v] && narrow.score[v] == wide.score[v] &&
           narrow.sscore[v] == wide.sscore[v] && narrow.time_stamp[v] == wide.time_stamp[v];
  if (!same) {
    std::fprintf(stderr, "fuzz: the two layouts searched differently\n");
    std::abort();
  }
}

bool native_header_too_large(const char *data, size_t size) {
  // The first line beginning with "p", split into words at the blanks the
  // reader skips; the counts are the third and fourth words, read as the
  // reader reads a number: a sign, then digits up to any other character.
  const char *end = data + size;
  for (const char *p = data; p < end;) {
    const char *eol = static_cast<const char *>(std::memchr(p, '\n', end - p));
    if (eol == nullptr) eol = end;
    if (*p != 'p') {
      p = eol + 1;
      continue;
    }
    auto blank = [](char ch) {
      return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\v' || ch == '\f';
    };
    const char *q = p;
    for (int word = 0; word < 4; ++word) {
      while (q < eol && blank(*q)) ++q;
      if (q == eol) return false;
      if (word >= 2) {
        if (*q == '+' || *q == '-') ++q;
        long long n = 0;
        while (q < eol && *q >= '0' && *q <= '9') {
          n = n * 10 + (*q++ - '0');
          if (n > FUZZ_MAX_COUNT) return true;
        }
      }
      while (q < eol && !blank(*q)) ++q;
    }
    return false;
  }
  return false;
}

const char *fuzz_input_file(const uint8_t *data, size_t size, const char *suffix) {
  static std::map<std::string, std::string> paths;
  std::string &path = paths[suffix];
  if (path.empty()) {
    const char *dir = std::getenv("TMPDIR");
    path = std::string(dir != nullptr ? dir : "/tmp") + "/tarnwick-fuzz-" +
           std::to_string(getpid()) + suffix;
  }
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  return path.c_str();
}
