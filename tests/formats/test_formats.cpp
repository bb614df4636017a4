// The OPB, WBO and WCNF readers, their normalisation into the model, the
// cost check in the file's terms, decompression, the converter and the
// integration in tarnwick.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "checked_result.h"
#include "formats.h"
#include "input_file.h"
#include "normalise.h"
#include "support.h"

namespace {

const std::string data_dir = std::string(TARNWICK_TEST_DATA) + "/formats/";
const std::string binary_dir = TARNWICK_BINARY_DIR;

struct loaded {
  std::unique_ptr<Tarnwick> solver = std::make_unique<Tarnwick>();
  instance_info info;
  load_status status = load_status::ok;
  std::string error;
};

std::unique_ptr<loaded> load(const std::string &path,
                             input_format format = input_format::automatic) {
  auto l = std::make_unique<loaded>();
  l->status = load_file(*l->solver, path.c_str(), format, l->info, l->error);
  return l;
}

// The model's verdict on a full assignment (a[v], v = 1..num_vars): false
// when a hard constraint fails or the penalty reaches the model's top,
// otherwise the penalty as the search counts it.
bool model_penalty(const Tarnwick &t, const std::vector<int> &a, long long &penalty) {
  penalty = 0;
  for (int c = 0; c < t.num_clauses; ++c) {
    long long sum = t.with_arrays([&](const auto &arrays) {
      long long s = 0;
      for (int i = 0; i < t.clause_lit_count[c]; ++i) {
        const auto &l = arrays.clause_lit[c][i];
        if ((int)l.sense == a[l.var_num]) s += l.weight;
      }
      return s;
    });
    long long d = t.degree(c);
    if (sum >= d) continue;
    if (t.org_clause_weight[c] == t.top_clause_weight) return false;
    penalty += (d - sum) * t.soft_unit_weight(c);
  }
  return penalty < t.top_clause_weight;
}

// Minimum of model penalty + offset over every value of the variables
// above `fixed`, the first `fixed` ones taken from `a`; false when no
// completion satisfies the hard constraints.
bool best_completion(const Tarnwick &t, std::vector<int> a, int fixed, long long offset,
                     long long &best) {
  bool any = false;
  int free_vars = t.num_vars - fixed;
  for (long long bits = 0; bits < (1LL << free_vars); ++bits) {
    for (int k = 0; k < free_vars; ++k) a[fixed + 1 + k] = (bits >> k) & 1;
    long long p;
    if (!model_penalty(t, a, p)) continue;
    if (!any || p + offset < best) best = p + offset;
    any = true;
  }
  return any;
}

std::vector<int> assignment_of(long long bits, int n, int size) {
  std::vector<int> a(size + 1, 0);
  for (int v = 1; v <= n; ++v) a[v] = (bits >> (v - 1)) & 1;
  return a;
}

// Optimum in the file's terms by trying every assignment of the file's
// variables with original_cost; false when none is admissible.
bool brute_optimum(const instance_info &info, long long &best) {
  bool any = false;
  for (long long bits = 0; bits < (1LL << info.original_vars); ++bits) {
    std::vector<int> a = assignment_of(bits, info.original_vars, info.original_vars);
    long long cost;
    std::string why;
    if (!original_cost(info, a.data(), cost, why)) continue;
    if (!any || cost < best) best = cost;
    any = true;
  }
  return any;
}

// Runs the search for 999 steps (a time limit of 0 stops it at the first
// clock check) from a fixed seed.
void short_search(Tarnwick &t, unsigned seed) {
  t.rng.seed(seed);
  t.cutoff_time = 0;
  std::vector<int> init;
  t.local_search_with_decimation(init);
}

struct run_result {
  int status;
  std::string output;
};

// Runs a shell command, capturing its standard output.
run_result run(const std::string &command) {
  run_result r{-1, ""};
  FILE *p = popen((command + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return r;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.output.append(buffer, n);
  int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// A fresh directory, removed with everything in it when the test ends,
// failed assertions included.
struct scratch_dir {
  std::string path;
  scratch_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick_formats_XXXXXX");
    const char *made = mkdtemp(&pattern[0]);
    path = made != nullptr ? made : "";
  }
  ~scratch_dir() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

void write_file(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---- Small files with known optima ---------------------------------------

struct fixture_case {
  const char *file;
  input_format format;  // expected detection
  bool feasible;
  long long optimum;           // in the file's terms
  bool reader_refutes = true;  // when not feasible: the reader proves it
};

const fixture_case fixtures[] = {
    {"mixed.opb", input_format::opb, true, 1},
    {"product.opb", input_format::opb, true, -2},
    {"max.opb", input_format::opb, true, -11},  // "max:" 11, minimised as -11
    {"unsat.opb", input_format::opb, false, 0},
    {"soft.wbo", input_format::wbo, true, 2},
    {"notop.wbo", input_format::wbo, true, 7},
    {"paid.wbo", input_format::wbo, false, 0},
    {"classic.wcnf", input_format::wcnf, true, 3},
    {"new.wcnf", input_format::wcnf, true, 2},
    {"unsat.wcnf", input_format::wcnf, false, 0},
    {"mixed.opb.gz", input_format::opb, true, 1},
    {"new.wcnf.xz", input_format::wcnf, true, 2},
    {"soft.wbo.bz2", input_format::wbo, true, 2},
    {"top_reached.wbo", input_format::wbo, false, 0, false},
    {"top_below_soft_sum.wcnf", input_format::wcnf, true, 4},
    // Coefficients near 10^12 without a common divisor: the wide layout.
    {"big.opb", input_format::opb, true, -3560000000340},
};

TEST(Formats, OriginalCostFindsTheKnownOptimum) {
  for (const fixture_case &f : fixtures) {
    SCOPED_TRACE(f.file);
    auto l = load(data_dir + f.file);
    ASSERT_EQ(l->status, load_status::ok) << l->error;
    EXPECT_EQ(l->info.format, f.format);
    long long best = 0;
    EXPECT_EQ(brute_optimum(l->info, best), f.feasible);
    if (f.feasible) {
      EXPECT_EQ(best, f.optimum);
    }
    EXPECT_EQ(l->info.unsatisfiable, !f.feasible && f.reader_refutes);
  }
}

// For every assignment of the file's variables, the best completion of the
// auxiliary variables costs in the model (penalty + offset) exactly what the
// file says, and the model refuses exactly what the file refuses.
TEST(Formats, ModelAgreesWithTheFileOnEveryAssignment) {
  for (const fixture_case &f : fixtures) {
    SCOPED_TRACE(f.file);
    auto l = load(data_dir + f.file);
    ASSERT_EQ(l->status, load_status::ok) << l->error;
    const Tarnwick &t = *l->solver;
    int n = l->info.original_vars;
    ASSERT_LE(t.num_vars, 16);
    for (long long bits = 0; bits < (1LL << n); ++bits) {
      std::vector<int> a = assignment_of(bits, n, t.num_vars);
      long long cost = 0, model = 0;
      std::string why;
      bool admissible = original_cost(l->info, a.data(), cost, why);
      bool feasible = best_completion(t, a, n, l->info.offset, model);
      if (admissible) {
        EXPECT_TRUE(feasible) << "assignment " << bits;
        EXPECT_EQ(model, cost) << "assignment " << bits;
      } else {
        EXPECT_FALSE(feasible) << "assignment " << bits << ": " << why;
      }
    }
  }
}

// What an assignment pays for adds up to its cost, in every format, and
// names soft constraints and objective terms of the file by their lines:
// every admissible assignment of every fixture (the native ones through
// the model, whose constraints are the file's).
TEST(Formats, CostItemsAddUpToTheCost) {
  std::vector<std::string> files = {"../example.pb", "soft_native.pb"};
  for (const fixture_case &f : fixtures)
    if (f.feasible && std::string(f.file) != "big.opb") files.push_back(f.file);
  for (const std::string &file : files) {
    SCOPED_TRACE(file);
    auto l = load(data_dir + file);
    ASSERT_EQ(l->status, load_status::ok) << l->error;
    Tarnwick &t = *l->solver;
    const instance_info &info = l->info;
    std::vector<int> soft_lines, hard_lines;
    for (const instance_info::constraint &c : info.constraints)
      (c.weight > 0 ? soft_lines : hard_lines).push_back(c.line);
    for (int c = 0; c < t.num_clauses && info.format == input_format::native; ++c)
      (t.org_clause_weight[c] == t.top_clause_weight ? hard_lines : soft_lines)
          .push_back(t.clause_source_line[c]);
    int n = info.original_vars;
    int admissible = 0;
    for (long long bits = 0; bits < (1LL << n); ++bits) {
      std::vector<int> a = assignment_of(bits, n, t.num_vars);
      long long cost = 0;
      std::string why;
      if (info.format == input_format::native) {
        if (!model_penalty(t, a, cost)) continue;
      } else if (!original_cost(info, a.data(), cost, why)) {
        continue;
      }
      ++admissible;
      std::copy(a.begin(), a.end(), t.best_soln);
      long long sum = 0;
      for (const cost_item &item : cost_items(t, info)) {
        sum += item.cost;
        if (item.objective) {
          EXPECT_EQ(item.line, info.objective_line);
          EXPECT_EQ(item.cost, item.weight);
          EXPECT_FALSE(item.literals.empty());
        } else {
          EXPECT_NE(std::count(soft_lines.begin(), soft_lines.end(), item.line), 0) << item.line;
          EXPECT_GT(item.shortfall, 0);
          EXPECT_TRUE(item.literals.empty());
        }
      }
      EXPECT_EQ(sum, cost) << "assignment " << bits;
    }
    EXPECT_GT(admissible, 0);
  }
}

// Known parts: a native constraint costs its shortfall times its penalty
// per unit; an OPB term of a product names its literals.
TEST(Formats, CostItemsOfKnownAssignments) {
  auto native = load(data_dir + "soft_native.pb");
  ASSERT_EQ(native->status, load_status::ok) << native->error;
  // x1 = 1, the rest 0: "4 3 2 -1 0" (line 6) has 0 of 3, so costs 3 x 2.
  std::vector<int> a = {0, 1, 0, 0, 0};
  std::copy(a.begin(), a.end(), native->solver->best_soln);
  std::vector<cost_item> items = cost_items(*native->solver, native->info);
  ASSERT_FALSE(items.empty());
  const cost_item &last = items.back();
  EXPECT_EQ(last.line, 6);
  EXPECT_EQ(last.weight, 4);
  EXPECT_EQ(last.shortfall, 3);
  EXPECT_EQ(last.cost, 6);

  auto product = load(data_dir + "product.opb");
  ASSERT_EQ(product->status, load_status::ok) << product->error;
  // min: -3 x1 x2 +2 x3 -1 x2 ~x4 +1 x4 with x1 = x2 = 1, x3 = x4 = 0.
  std::vector<int> b(product->solver->num_vars + 1, 0);
  b[1] = b[2] = 1;
  std::vector<cost_item> paid = original_cost_items(product->info, b.data());
  ASSERT_EQ(paid.size(), 2u);
  EXPECT_EQ(paid[0].literals, (std::vector<int>{1, 2}));
  EXPECT_EQ(paid[0].cost, -3);
  EXPECT_EQ(paid[1].literals, (std::vector<int>{2, -4}));
  EXPECT_EQ(paid[1].cost, -1);
  EXPECT_EQ(paid[1].line, 2);
}

TEST(Formats, SearchReachesTheKnownOptimum) {
  const unsigned seed = 20261222;
  for (const fixture_case &f : fixtures) {
    if (!f.feasible) continue;
    SCOPED_TRACE(std::string(f.file) + ", seed " + std::to_string(seed));
    auto l = load(data_dir + f.file);
    ASSERT_EQ(l->status, load_status::ok) << l->error;
    short_search(*l->solver, seed);
    ASSERT_EQ(l->solver->best_soln_feasible, 1);
    EXPECT_EQ(l->solver->opt_unsat_weight + l->info.offset, f.optimum);
    long long cost = 0;
    std::string why;
    EXPECT_TRUE(original_cost(l->info, l->solver->best_soln, cost, why)) << why;
    EXPECT_EQ(cost, f.optimum);
  }
}

// Where nothing is admissible the search records nothing, however close
// to the top it comes.
TEST(Formats, SearchRecordsNothingWhereNothingIsAdmissible) {
  const unsigned seed = 20261222;
  for (const fixture_case &f : fixtures) {
    if (f.feasible) continue;
    SCOPED_TRACE(std::string(f.file) + ", seed " + std::to_string(seed));
    auto l = load(data_dir + f.file);
    ASSERT_EQ(l->status, load_status::ok) << l->error;
    short_search(*l->solver, seed);
    EXPECT_EQ(l->solver->best_soln_feasible, 0)
        << "recorded penalty " << l->solver->opt_unsat_weight;
  }
}

// A record that the file's own constraints reject gets the diagnostics and
// the failure line, never a cost or a result line.
TEST(Formats, RecordTheFileRejectsGetsNoResultLine) {
  auto l = load(data_dir + "soft.wbo");
  ASSERT_EQ(l->status, load_status::ok) << l->error;
  short_search(*l->solver, 20261222);
  ASSERT_EQ(l->solver->best_soln_feasible, 1);
  struct tamper_case {
    const char *what;
    void (*spoil)(instance_info &);
    const char *diagnostic;
  } cases[] = {
      {"a hard constraint", [](instance_info &i) { i.constraints.back().degree = 1000; },
       "c Error: the file's own constraints reject the assignment: the hard constraint of line"},
      {"the top", [](instance_info &i) { i.top = 1; },
       "c Error: the file's own constraints reject the assignment: the cost 2 reaches the top"},
      {"the offset", [](instance_info &i) { i.offset = 5; },
       "c Error: the file's own constraints give cost 2, the model's penalty gives 7"},
  };
  for (const tamper_case &c : cases) {
    SCOPED_TRACE(c.what);
    instance_info info = l->info;
    c.spoil(info);
    std::ostringstream captured;
    std::streambuf *saved = std::cout.rdbuf(captured.rdbuf());
    bool passed = print_checked_result(*l->solver, info);
    std::cout.rdbuf(saved);
    std::string out = captured.str();
    EXPECT_FALSE(passed);
    EXPECT_EQ(out.rfind(c.diagnostic, 0), 0u) << out;
    EXPECT_EQ(out.substr(out.find('\n') + 1), "verify solion wrong \n") << out;
  }
}

TEST(Formats, NormalisedConstraints) {
  // x1 + x1 + ~x1 + 3 x2 >= 2 is x1 + 2 x2 >= 1 with x2's coefficient
  // saturated to the degree: 1 x1 + 1 x2 >= 1.
  Tarnwick t;
  instance_info info;
  std::string error;
  ASSERT_EQ(
      load_buffer(t, "+1 x1 +1 x1 +1 ~x1 +3 x2 >= 2 ;\n", "merge", input_format::opb, info, error),
      load_status::ok)
      << error;
  ASSERT_EQ(t.num_clauses, 1);
  EXPECT_EQ(t.clause_true_lit_thres[0], 1);
  ASSERT_EQ(t.clause_lit_count[0], 2);
  EXPECT_EQ(t.clause_lit[0][0].var_num, 1);
  EXPECT_TRUE(t.clause_lit[0][0].sense);
  EXPECT_EQ(t.clause_lit[0][0].weight, 1);
  EXPECT_EQ(t.clause_lit[0][1].weight, 1);
  EXPECT_EQ(t.top_clause_weight, 1);  // no soft weight at all

  // "=" gives two constraints, "<=" one with the signs turned; a negative
  // coefficient moves to the negated literal.
  Tarnwick u;
  ASSERT_EQ(load_buffer(u, "+1 x1 -2 x2 = -1 ;\n+1 x1 +1 x2 <= 1 ;\n", "relations",
                        input_format::opb, info, error),
            load_status::ok)
      << error;
  ASSERT_EQ(u.num_clauses, 3);
  // x1 - 2 x2 >= -1  ->  x1 + 2 ~x2 >= 1 (2 saturated to 1)
  EXPECT_EQ(u.clause_true_lit_thres[0], 1);
  EXPECT_FALSE(u.clause_lit[0][1].sense);
  // -x1 + 2 x2 >= 1  ->  ~x1 + 2 x2 >= 2
  EXPECT_EQ(u.clause_true_lit_thres[1], 2);
  EXPECT_FALSE(u.clause_lit[1][0].sense);
  EXPECT_EQ(u.clause_lit[1][1].weight, 2);
  // -x1 - x2 >= -1  ->  ~x1 + ~x2 >= 1
  EXPECT_EQ(u.clause_true_lit_thres[2], 1);
  EXPECT_EQ(u.clause_source_line[2], 2);
}

// The model's constraints literal by literal, to compare two loads.
std::string model_text(const Tarnwick &t) {
  std::ostringstream out;
  out << t.num_vars << " variables, top " << t.top_clause_weight << "\n";
  for (int c = 0; c < t.num_clauses; ++c) {
    out << "[" << t.org_clause_weight[c] << "] >= " << t.degree(c) << ":";
    t.with_arrays([&](const auto &a) {
      for (int i = 0; i < t.clause_lit_count[c]; ++i)
        out << " " << a.clause_lit[c][i].weight << (a.clause_lit[c][i].sense ? " x" : " ~x")
            << a.clause_lit[c][i].var_num;
      return 0;
    });
    out << "\n";
  }
  return out.str();
}

// The normal form sums the terms of each variable and orders the
// variables, so the order in which a statement writes its terms changes
// nothing. Rows of every length (short ones are sorted differently from
// long ones), with repeated variables of both signs and products (defined
// on the first line, so that their numbers do not depend on the order).
TEST(Formats, TermOrderDoesNotChangeTheModel) {
  const unsigned seed = 20261224;
  std::mt19937 gen(seed);
  for (int length : {3, 20, 32, 33, 200, 1000}) {
    std::vector<std::string> terms;
    for (int i = 0; i < length; ++i) {
      int coefficient = (int)(gen() % 9) - 4;
      std::string term = (coefficient < 0 ? "" : "+") + std::to_string(coefficient);
      int var = 1 + (int)(gen() % (length / 2 + 2));
      term += (gen() % 2 ? " x" : " ~x") + std::to_string(var);
      if (gen() % 8 == 0) term = "+2 x1 x2";
      if (gen() % 8 == 0) term = "-3 x3 ~x4";
      terms.push_back(term);
    }
    std::string first;
    for (int order = 0; order < 4; ++order) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", length " + std::to_string(length) +
                   ", order " + std::to_string(order));
      if (order > 0) std::shuffle(terms.begin(), terms.end(), gen);
      std::string row;
      for (const std::string &term : terms) row += " " + term;
      std::string text = "+1 x1 x2 +1 x3 ~x4 >= 0 ;\nmin:" + row + " ;\n" + row +
                         " >= " + std::to_string(length / 3) + " ;\n" + row + " <= 2 ;\n[7]" + row +
                         " >= 1 ;\n";
      Tarnwick t;
      instance_info info;
      std::string error;
      ASSERT_EQ(load_buffer(t, text, "order", input_format::wbo, info, error), load_status::ok)
          << error;
      std::string model = model_text(t);
      if (order == 0)
        first = model;
      else
        EXPECT_EQ(model, first);
    }
  }
}

// The model of `info`'s kept constraints built again term by term through
// the builder's general path, which every kind of term takes.
std::string general_model_text(const instance_info &info, int vars, long long top) {
  instance_info rebuilt;
  rebuilt.format = info.format;
  model_builder builder("general", rebuilt);
  std::vector<file_term> terms;
  std::vector<file_literal> pool;
  std::string error;
  // The objective first, as the rows that use this write it.
  if (info.objective_line > 0) {
    terms.clear();
    pool.clear();
    for (const instance_info::term &t : info.objective) {
      terms.push_back(file_term{t.coefficient, (int)pool.size(), 1});
      pool.push_back(file_literal{t.var, t.sense});
    }
    EXPECT_TRUE(builder.set_objective(terms, pool, info.objective_line, error)) << error;
  }
  for (const instance_info::constraint &c : info.constraints) {
    terms.clear();
    pool.clear();
    for (const instance_info::term &t : info.terms_of(c)) {
      terms.push_back(file_term{t.coefficient, (int)pool.size(), 1});
      pool.push_back(file_literal{t.var, t.sense});
    }
    EXPECT_TRUE(builder.add_constraint(terms, pool, c.relation, c.degree, c.weight, c.line, error))
        << error;
  }
  Tarnwick t;
  EXPECT_EQ(builder.build(t, vars, top, model_builder::top_meaning::bounds_cost, error),
            load_status::ok)
      << error;
  return model_text(t);
}

// Rows of linear terms alone, and such an objective, take a shorter path
// through the reader and the builder; it must give the general path's model
// and keep the terms as written. Rows in and out of variable order, with and without repeated
// variables, of every relation, hard and soft, with coefficients within 32
// bits and beyond (the wide layout, and the kept terms' 64-bit form).
TEST(Formats, LinearRowsGiveTheGeneralModel) {
  const unsigned seed = 20261226;
  std::mt19937 gen(seed);
  for (int round = 0; round < 40; ++round) {
    bool large = round % 4 == 3, repeats = round % 3 == 1, sorted = round % 5 == 0;
    int length = round % 2 == 0 ? 1 + (int)(gen() % 6) : 30 + (int)(gen() % 60);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
    std::string text;
    std::vector<instance_info::term> written;
    for (int row = 0; row < 7; ++row) {
      std::vector<int> vars;
      for (int i = 0; i < length; ++i)
        vars.push_back(repeats ? 1 + (int)(gen() % (length / 2 + 1)) : 1 + i + length * row);
      if (!sorted) std::shuffle(vars.begin(), vars.end(), gen);
      // The first row is the objective, minimised or maximised.
      if (row == 0) text += round % 2 == 0 ? "min: " : "max: ";
      if (row % 3 == 2) text += "[" + std::to_string(1 + gen() % 50) + "] ";
      for (int v : vars) {
        long long c = (long long)(gen() % 19) - 9;
        if (large) c *= 3000000000LL;
        bool sense = gen() % 2 == 0;
        text += (c < 0 ? "" : "+") + std::to_string(c) + (sense ? " x" : " ~x") +
                std::to_string(v) + " ";
        if (row > 0) written.push_back(instance_info::term{c, v, sense});
      }
      if (row == 0) {
        text += ";\n";
        continue;
      }
      const char *relation[] = {">=", "=", "<="};
      long long degree = (long long)(gen() % 7) - 2;
      if (large) degree *= 3000000000LL;
      text += std::string(relation[row % 3]) + " " + std::to_string(degree) + " ;\n";
    }
    Tarnwick t;
    instance_info info;
    std::string error;
    ASSERT_EQ(load_buffer(t, text, "linear", input_format::wbo, info, error), load_status::ok)
        << error << "\n"
        << text;
    ASSERT_EQ(info.constraint_terms.size(), written.size());
    for (size_t i = 0; i < written.size(); ++i) {
      instance_info::term kept = info.constraint_terms[i];
      EXPECT_EQ(kept.coefficient, written[i].coefficient) << i;
      EXPECT_EQ(kept.var, written[i].var) << i;
      EXPECT_EQ(kept.sense, written[i].sense) << i;
    }
    EXPECT_EQ(model_text(t), general_model_text(info, info.original_vars, info.top)) << text;
  }
}

// The narrow layout wherever the normal form fits 32 bits, if need be after
// dividing a hard constraint by the gcd of its coefficients; that division
// only where nothing fits otherwise, so that an instance that fits keeps its
// coefficients (and its flips). A forced wide layout holds the same model.
TEST(Formats, LayoutIsNarrowWhereTheModelFitsIt) {
  struct layout_case {
    const char *what;
    std::string text;
    bool force_wide;
    bool wide;
    std::vector<long long> coefficients;  // of the first constraint, then its degree
  } cases[] = {
      {"fits", "+2 x1 +4 x2 >= 5 ;\n", false, false, {2, 4, 5}},
      {"fits, forced wide", "+2 x1 +4 x2 >= 5 ;\n", true, true, {2, 4, 5}},
      // 6e9 saturates at the degree 5e9; gcd 1e9.
      {"fits after the gcd",
       "+4000000000 x1 +6000000000 x2 >= 5000000000 ;\n",
       false,
       false,
       {4, 5, 5}},
      {"gcd, forced wide",
       "+4000000000 x1 +6000000000 x2 >= 5000000000 ;\n",
       true,
       true,
       {4, 5, 5}},
      // The degree rounds up: 3e9 x1 + 3e9 x2 >= 4e9 is x1 + x2 >= 2.
      {"degree rounded up",
       "+3000000000 x1 +3000000000 x2 >= 4000000000 ;\n",
       false,
       false,
       {1, 1, 2}},
      // The coefficient saturates at a degree near the 64-bit range, which
      // is then its gcd; rounding the degree up must not overflow.
      {"a degree near the range",
       "+7000000000000000007 x1 >= 6999999999999999999 ;\n",
       false,
       false,
       {1, 1}},
      {"gcd of 1",
       "+4000000001 x1 +6000000000 x2 >= 5000000000 ;\n",
       false,
       true,
       {4000000001, 5000000000, 5000000000}},
      // A second constraint that fits is left alone when the first cannot
      // be reduced: the whole instance is wide, as normalised.
      {"one constraint beyond",
       "+2 x1 +4 x2 >= 5 ;\n+4000000001 x1 +1 x2 >= 4000000001 ;\n",
       false,
       true,
       {2, 4, 5}},
  };
  for (const layout_case &c : cases) {
    SCOPED_TRACE(c.what);
    Tarnwick t;
    t.force_wide_layout = c.force_wide;
    instance_info info;
    std::string error;
    ASSERT_EQ(load_buffer(t, c.text, "layout", input_format::opb, info, error), load_status::ok)
        << error;
    EXPECT_EQ(t.wide_layout, c.wide);
    std::vector<long long> got = t.with_arrays([&](const auto &a) {
      std::vector<long long> out;
      for (int i = 0; i < t.clause_lit_count[0]; ++i) out.push_back(a.clause_lit[0][i].weight);
      out.push_back(t.degree(0));
      return out;
    });
    EXPECT_EQ(got, c.coefficients);
    // Only the arrays of the layout in use exist.
    EXPECT_EQ(t.clause_lit.offsets == nullptr, c.wide);
    EXPECT_EQ(t.wide_arrays.clause_lit.offsets == nullptr, !c.wide);
  }
}

TEST(Formats, OpbStatementsNeedNoSpaces) {
  // Relations and ";" against their neighbours, a statement over three
  // lines, "*" comments between its lines.
  const char *text =
      "min: +1 x1 +1 x2;\n"
      "+1 x1 +1 x2>=1;+1 x1\n"
      "* a comment inside a statement\n"
      " -1 x2\n"
      "=0 ;\n"
      // A comment between a coefficient and its literal, and a term
      // against the relation.
      "+1 x1 +2\n"
      "* between\n"
      "~x2 +1 x2>= 2 ;\n";
  Tarnwick t;
  instance_info info;
  std::string error;
  ASSERT_EQ(load_buffer(t, text, "spaces", input_format::opb, info, error), load_status::ok)
      << error;
  ASSERT_EQ(info.constraints.size(), 3u);
  EXPECT_EQ(info.constraints[1].relation, 1);
  EXPECT_EQ(info.constraints[1].line, 2);
  EXPECT_EQ(info.constraints[2].line, 6);
  EXPECT_EQ(info.constraints[2].term_count, 3);
  long long best = 0;
  ASSERT_TRUE(brute_optimum(info, best));
  EXPECT_EQ(best, 2);  // x1 = x2 = 1
}

TEST(Formats, AuxiliaryVariablesFollowTheFileVariables) {
  auto l = load(data_dir + "product.opb");
  ASSERT_EQ(l->status, load_status::ok) << l->error;
  EXPECT_EQ(l->info.original_vars, 4);
  EXPECT_EQ(l->info.products, 2);  // x1 x2 (also written x2 x1) and x2 ~x4
  EXPECT_EQ(l->solver->num_vars, 6);

  auto w = load(data_dir + "soft.wbo");
  ASSERT_EQ(w->status, load_status::ok) << w->error;
  // [5] 2 x1 + x3 + x4 >= 3 and [2] x2 + x3 = 1 are no clauses; [3] x1 +
  // x2 >= 1 is, and so is [2] -x1 - x4 >= -1, which is ~x1 + ~x4 >= 1.
  EXPECT_EQ(w->info.relaxations, 2);
  EXPECT_EQ(w->solver->num_vars, 6);
  EXPECT_EQ(w->solver->top_clause_weight, 10);
  // The soft constraints of the model are clauses and units, so the search's
  // penalty is the WBO cost itself.
  for (int c = 0; c < w->solver->num_clauses; ++c)
    if (w->solver->org_clause_weight[c] != w->solver->top_clause_weight) {
      EXPECT_EQ(w->solver->clause_true_lit_thres[c], 1) << "constraint " << c;
    }
}

TEST(Formats, CompressedFilesReadAsTheirPlainText) {
  struct pair_case {
    const char *compressed, *plain;
  } cases[] = {
      {"mixed.opb.gz", "mixed.opb"}, {"new.wcnf.xz", "new.wcnf"}, {"soft.wbo.bz2", "soft.wbo"}};
  for (const pair_case &c : cases) {
    SCOPED_TRACE(c.compressed);
    std::string data, error;
    ASSERT_EQ(read_input((data_dir + c.compressed).c_str(), data, error), input_status::ok)
        << error;
    EXPECT_EQ(data, read_file(data_dir + c.plain));
  }
  // The native reader reads through the same function.
  Tarnwick t;
  std::string error;
  ASSERT_EQ(t.load_instance((data_dir + "example.pb.gz").c_str(), error), load_status::ok) << error;
  EXPECT_EQ(t.num_vars, 4);
  EXPECT_EQ(t.total_soft_weight, 5);
}

TEST(Formats, DamagedCompressedFilesAreRefused) {
  scratch_dir scratch;
  const std::string &dir = scratch.path;
  ASSERT_FALSE(dir.empty());
  std::string gz = read_file(data_dir + "mixed.opb.gz");
  std::string xz = read_file(data_dir + "new.wcnf.xz");
  std::string bz = read_file(data_dir + "soft.wbo.bz2");
  struct damage_case {
    std::string name, bytes, message;
  } cases[] = {
      {"cut.gz", gz.substr(0, gz.size() / 2), "gzip data is cut short"},
      {"bad.gz", gz.substr(0, 10) + std::string(40, '\xff'), "gzip data is damaged"},
      {"cut.xz", xz.substr(0, xz.size() - 20), "xz data"},
      {"cut.bz2", bz.substr(0, bz.size() / 2), "bzip2 data is cut short"},
  };
  for (const damage_case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir + "/" + c.name;
    write_file(path, c.bytes);
    Tarnwick t;
    instance_info info;
    std::string error;
    EXPECT_EQ(load_file(t, path.c_str(), input_format::automatic, info, error),
              load_status::bad_input);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    run_result r = run(binary_dir + "/tarnwick " + path + " 0");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_EQ(r.output.rfind("c " + path + ": ", 0), 0u) << r.output;
    std::remove(path.c_str());
  }
}

// ---- Malformed input ---------------------------------------------------

struct malformed_case {
  const char *name;
  const char *text;
  int line;
  const char *message;
};

const malformed_case malformed[] = {
    {"missing_semicolon", "* #variable= 2 #constraint= 2\n+1 x1 >= 1\n+1 x2 >= 1 ;\n", 2,
     "missing ';'"},
    {"unknown_token", "* #variable= 2 #constraint= 1\n+1 x1 +1 y2 >= 1 ;\n", 2,
     "unknown token 'y2'"},
    {"variable_beyond_header", "* #variable= 2 #constraint= 1\n+1 x1\n +1 x3 >= 1 ;\n", 3,
     "beyond the header's 2 variables"},
    {"variable_zero", "+1 x0 >= 1 ;\n", 1, "x0 is out of range"},
    {"coefficient_out_of_range", "* #variable= 1 #constraint= 1\n+99999999999999999999 x1 >= 1 ;\n",
     2, "coefficient +99999999999999999999 is out of range"},
    {"coefficients_beyond_64_bits",
     "+5000000000000000000 x1 +5000000000000000000 x2 >= 9000000000000000000 ;\n", 1,
     "the constraint's coefficients sum beyond the 64-bit range"},
    {"degree_and_coefficients_beyond_64_bits",
     "+5000000000000000001 x1 +4000000000000000000 x2 >= 8000000000000000000 ;\n", 1,
     "degree and coefficients together exceed the 64-bit range"},
    {"objective_beyond_64_bits",
     "min: +9223372036854775807 x1 +9223372036854775807 x2 ;\n+1 x1 >= 0 ;\n", 1,
     "beyond the 64-bit range"},
    {"coefficient_just_beyond_64_bits", "+9223372036854775808 x1 >= 1 ;\n", 1,
     "coefficient +9223372036854775808 is out of range"},
    {"long_digits_then_a_letter", "+1 x1\n+99999999999999999999a x2 >= 1 ;\n", 2,
     "unknown token '+99999999999999999999a'"},
    {"variable_just_beyond_the_limit", "+1 x2147483638 >= 1 ;\n", 1, "x2147483638 is out of range"},
    {"ends_inside_the_terms", "+1 x1\n+1", 2, "the file ends inside a statement"},
    {"ends_after_whole_terms", "+1 x1 +1 x2\n+3 ~x3\n\n", 2, "the file ends inside a statement"},
    {"literal_with_letters_after_terms", "+1 x1 +1 x2 +2 x3y >= 1 ;\n", 1, "unknown token 'x3y'"},
    {"coefficient_before_a_comment", "+1 x1 +1 x2\n+1\n* note\n+1 x3 >= 1 ;\n", 4,
     "a coefficient without a literal"},
    {"coefficient_without_literal", "+1 x1 +2 >= 1 ;\n", 1, "a coefficient without a literal"},
    {"truncated_statement", "* #variable= 2 #constraint= 2\n+1 x1 >= 1 ;\n+1 x2 >=", 3,
     "the file ends before the constraint's degree"},
    {"truncated_count", "* #variable= 2 #constraint= 3\n+1 x1 >= 1 ;\n+1 x2 >= 1 ;\n", 4,
     "announces 3 constraints but the file holds 2"},
    {"empty_file", "", 1, "empty file"},
    {"blank_file", "\n  \n", 1, "empty file"},
    // Line 0: the message names no line, since none is to blame.
    {"opb_comments_only", "* nothing but a comment\n* and another\n", 0,
     "comments only: no \"* #variable=\" header and no statement"},
    {"opb_one_comment_without_newline", "* a comment", 0, "comments only"},
    {"opb_cr_line_ends", "* #variable= 1 #constraint= 1\r+1 x1 >= 1 ;\r", 0,
     "the lines end in a carriage return alone"},
    {"wbo_cr_line_ends", "soft: ;\r[2] +1 x1 >= 1 ;\r", 0,
     "the lines end in a carriage return alone"},
    {"wcnf_cr_line_ends", "c comment\rh 1 0\r3 -1 0\r", 0,
     "the lines end in a carriage return alone"},
    {"wbo_bad_weight", "soft: 5 ;\n[x] +1 x1 >= 1 ;\n", 2, "the weight [x]"},
    {"wbo_bad_top", "* #variable= 1 #constraint= 0\nsoft: 0 ;\n", 2, "top cost"},
    {"wcnf_unknown_token", "c new form\nh 1 a 0\n", 2, "unknown token 'a'"},
    {"wcnf_weight_out_of_range", "99999999999999999999 1 0\n", 1, "out of range"},
    {"wcnf_literal_just_beyond_the_limit", "h 1\n-2147483638 0\n", 2,
     "the literal -2147483638 is out of range"},
    {"wcnf_long_digits_then_a_letter", "h 99999999999999999999a 0\n", 1,
     "unknown token '99999999999999999999a'"},
    {"wcnf_soft_sum_beyond_64_bits", "5000000000000000000 1 0\n5000000000000000000 2 0\n", 2,
     "beyond the 64-bit range"},
    // What every assignment pays (unsatisfiable soft constraints, or an
    // objective's constant part) plus the soft weights is the largest cost.
    {"wbo_paid_plus_soft_beyond_64_bits",
     "soft: ;\n[9223372036854775000] +1 x1 >= 2 ;\n[1000] +1 x1 >= 1 ;\n[1000] +1 ~x1 >= 1 ;\n", 3,
     "the largest cost, 9223372036854775000 that every assignment pays"},
    {"opb_constant_plus_terms_beyond_64_bits",
     "min: +5000000000000000000 x1 +5000000000000000000 ~x1 +5000000000000000000 x2 ;\n", 1,
     "the largest cost, 5000000000000000000 that every assignment pays"},
    {"opb_max_constant_plus_terms_beyond_64_bits",
     "max: -5000000000000000000 x1 -5000000000000000000 ~x1 -5000000000000000000 x2 ;\n", 1,
     "the largest cost, 5000000000000000000 that every assignment pays"},
    {"wcnf_empty_clause_plus_soft_beyond_64_bits", "9223372036854775000 0\n1000 1 0\n1000 -1 0\n",
     2, "the largest cost"},
    {"wcnf_truncated_clause", "h 1 2 0\n3 1\n", 2, "final 0"},
    {"wcnf_classic_beyond_header", "p wcnf 2 1 10\n10 1 3 0\n", 2,
     "beyond the header's 2 variables"},
    {"wcnf_classic_truncated", "p wcnf 2 3 10\n10 1 2 0\n1 -1 0\n", 3,
     "announces 3 clauses but the file holds 2"},
};

TEST(Formats, MalformedInputNamesFileAndLine) {
  for (const malformed_case &m : malformed) {
    SCOPED_TRACE(m.name);
    Tarnwick t;
    instance_info info;
    std::string error;
    EXPECT_EQ(load_buffer(t, m.text, m.name, input_format::automatic, info, error),
              load_status::bad_input);
    std::string where =
        std::string(m.name) + (m.line > 0 ? ":" + std::to_string(m.line) + ": " : ": ");
    EXPECT_EQ(error.rfind(where, 0), 0u) << error;
    EXPECT_NE(error.find(m.message), std::string::npos) << error;
  }
}

// A UTF-8 byte-order mark, which some editors write first, means nothing
// in any format: in memory and in a file, detection and every reader read
// past it to the same model. A file of NUL bytes is named as such, with
// its line, whatever reader its extension picks.
TEST(Formats, ByteOrderMarkIsSkippedAndNulBytesAreNamed) {
  scratch_dir scratch;
  ASSERT_FALSE(scratch.path.empty());
  const std::string bom = "\xef\xbb\xbf";
  struct text_case {
    const char *name;
    std::string text;
    input_format format;
  } cases[] = {
      {"a.opb", "* #variable= 2 #constraint= 1\nmin: +1 x1 ;\n+1 x1 +1 x2 >= 1 ;\n",
       input_format::opb},
      {"a.wbo", "soft: 5 ;\n[2] +1 x1 >= 1 ;\n+1 ~x1 >= 1 ;\n", input_format::wbo},
      {"a.wcnf", "p wcnf 2 2 9\n9 1 2 0\n3 -1 0\n", input_format::wcnf},
      {"b.wcnf", "h 1 2 0\n3 -1 0\n", input_format::wcnf},
      {"a.pb", "p pb 2 2 9\n9 1 1 1 1 2 0\n3 1 1 -1 0\n", input_format::native},
  };
  for (const text_case &c : cases) {
    SCOPED_TRACE(c.name);
    // By content alone: the names' extensions are left out.
    EXPECT_EQ(detect_format(bom + c.text, "instance"), c.format);
    Tarnwick plain, marked, from_file;
    instance_info plain_info, marked_info, file_info;
    std::string error;
    ASSERT_EQ(load_buffer(plain, c.text, c.name, input_format::automatic, plain_info, error),
              load_status::ok)
        << error;
    ASSERT_EQ(
        load_buffer(marked, bom + c.text, c.name, input_format::automatic, marked_info, error),
        load_status::ok)
        << error;
    std::string path = scratch.path + "/" + c.name;
    write_file(path, bom + c.text);
    ASSERT_EQ(load_file(from_file, path.c_str(), input_format::automatic, file_info, error),
              load_status::ok)
        << error;
    for (const auto *t : {&marked, &from_file}) {
      EXPECT_EQ(t->num_vars, plain.num_vars);
      EXPECT_EQ(t->num_clauses, plain.num_clauses);
      EXPECT_EQ(t->top_clause_weight, plain.top_clause_weight);
      EXPECT_EQ(t->total_soft_weight, plain.total_soft_weight);
    }
    EXPECT_EQ(marked_info.format, c.format);
    EXPECT_EQ(file_info.format, c.format);

    std::string nul_path = scratch.path + "/nul" + c.name;
    write_file(nul_path, std::string(2, '\n') + std::string(40, '\0'));
    Tarnwick nul;
    instance_info nul_info;
    EXPECT_EQ(load_file(nul, nul_path.c_str(), input_format::automatic, nul_info, error),
              load_status::bad_input);
    EXPECT_EQ(error.rfind(nul_path + ":3: a NUL byte at column 1: the file is not text (then ", 0),
              0u)
        << error;
  }
}

TEST(Formats, MalformedInputEndsTarnwickWithStatusOne) {
  scratch_dir scratch;
  const std::string &dir = scratch.path;
  ASSERT_FALSE(dir.empty());
  for (const malformed_case &m : malformed) {
    SCOPED_TRACE(m.name);
    // Classic WCNF files go to the native reader there, which says why.
    bool classic = std::string(m.text).rfind("p wcnf", 0) == 0;
    std::string path = dir + "/" + m.name;
    write_file(path, m.text);
    run_result r = run("cd " + dir + " && " + binary_dir + "/tarnwick " + path + " 0");
    EXPECT_EQ(r.status, 1) << r.output;
    if (!classic) {
      std::string where = path + (m.line > 0 ? ":" + std::to_string(m.line) + ": " : ": ");
      EXPECT_EQ(r.output.rfind("c " + where, 0), 0u) << r.output;
    }
    EXPECT_NE(r.output.find(classic ? "tarnwick-solve --format wcnf" : m.message),
              std::string::npos)
        << r.output;
    std::ifstream solution(dir + "/solution.res");
    EXPECT_FALSE(solution.good()) << "a solution file was written";
    std::remove(path.c_str());
  }
}

// ---- tarnwick on the formats -------------------------------------------

TEST(Formats, TarnwickPrintsTheCostBeforeTheResultLine) {
  scratch_dir scratch;
  const std::string &dir = scratch.path;
  ASSERT_FALSE(dir.empty());
  struct usage_case {
    std::string file;
    int status;
    std::vector<std::string> lines;  // expected line prefixes, in order
    int solution_values;             // -1: no solution file
  } cases[] = {
      {"../example.pb", 0, {"0\t"}, 4},  // native: no cost line
      {"example.pb.gz", 0, {"0\t"}, 4},
      {"product.opb", 0, {"c cost -2", "2\t"}, 6},
      {"max.opb",
       0,
       {"c the objective is maximised: costs are those of minimising", "c cost -11", "0\t"},
       5},
      {"new.wcnf.xz", 0, {"c cost 2", "2\t"}, 4},
      {"unsat.wcnf",
       0,
       {"c the instance has no solution: no assignment satisfies the hard constraint of line 4",
        "no feasible solution"},
       1},
      {"paid.wbo",
       0,
       {"c the instance has no solution: the soft constraints that no assignment satisfies (the "
        "last on line 5) cost 5, not below the top cost 5",
        "no feasible solution"},
       2},
      {"top_reached.wbo", 0, {"no feasible solution"}, 3},
      {"classic.wcnf",
       1,
       {"c " + data_dir + "classic.wcnf:2: the header's second word is 'wcnf': a WCNF header",
        "c this looks like a classic WCNF file"},
       -1},
  };
  for (const usage_case &c : cases) {
    SCOPED_TRACE(c.file);
    std::remove((dir + "/solution.res").c_str());
    run_result r = run("cd " + dir + " && " + binary_dir + "/tarnwick " + data_dir + c.file + " 0");
    EXPECT_EQ(r.status, c.status) << r.output;
    std::istringstream out(r.output);
    std::string line;
    for (const std::string &prefix : c.lines) {
      ASSERT_TRUE(std::getline(out, line)) << r.output;
      EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
    }
    EXPECT_FALSE(std::getline(out, line)) << "extra output: " << line;
    std::ifstream solution(dir + "/solution.res");
    EXPECT_EQ(solution.good(), c.solution_values >= 0);
    int count = -1;
    if (solution >> count) {
      EXPECT_EQ(count, c.solution_values);
    }
  }
  std::remove((dir + "/solution.res").c_str());
}

// The shipped public instances: a short run's cost, recomputed from the
// file's constraints, is the penalty plus the offset.
TEST(Formats, PublicInstancesCostsAreConfirmed) {
  const unsigned seed = 7;
  for (const char *file : {"public/stein27.opb", "public/stein27.wbo",
                           "public/pre-processing_c_inference_50_54_fq15.wcnf",
                           "public/pre-processing_c_inference_50_54_fq15.2022.wcnf"}) {
    SCOPED_TRACE(std::string(file) + ", seed " + std::to_string(seed));
    auto l = load(data_dir + file);
    ASSERT_EQ(l->status, load_status::ok) << l->error;
    short_search(*l->solver, seed);
    ASSERT_EQ(l->solver->best_soln_feasible, 1);
    long long cost = 0;
    std::string why;
    ASSERT_TRUE(original_cost(l->info, l->solver->best_soln, cost, why)) << why;
    EXPECT_EQ(cost, l->solver->opt_unsat_weight + l->info.offset);
    EXPECT_TRUE(l->solver->verify_sol());
  }
  // stein27 as OPB (objective) and as WBO (soft units) is one problem.
  auto opb = load(data_dir + "public/stein27.opb");
  auto wbo = load(data_dir + "public/stein27.wbo");
  std::vector<int> all_ones(28, 1);
  long long a = 0, b = 0;
  std::string why;
  ASSERT_TRUE(original_cost(opb->info, all_ones.data(), a, why)) << why;
  ASSERT_TRUE(original_cost(wbo->info, all_ones.data(), b, why)) << why;
  EXPECT_EQ(a, 27);
  EXPECT_EQ(b, 27);
}

// ---- tarnwick-convert --------------------------------------------------

std::string convert(const std::string &in, const std::string &out) {
  run_result r = run(binary_dir + "/tarnwick-convert " + in + " " + out);
  EXPECT_EQ(r.status, 0) << r.output;
  return r.output;
}

// Runs a shell command in `dir`, standard output and error apart.
struct split_result {
  int status;
  std::string out, err;
};
split_result run_split(const std::string &dir, const std::string &command) {
  int wstatus = std::system(("cd '" + dir + "' && " + command + " >run.out 2>run.err").c_str());
  return {WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, read_file(dir + "/run.out"),
          read_file(dir + "/run.err")};
}

// Native -> OPB: every assignment of the native variables costs in the
// native model what its best completion of the slack variables costs in
// the OPB file.
TEST(Formats, ConvertNativeToOpbKeepsEveryPenalty) {
  scratch_dir scratch;
  const std::string &dir = scratch.path;
  ASSERT_FALSE(dir.empty());
  for (const std::string &native :
       {std::string(TARNWICK_TEST_DATA) + "/example.pb", data_dir + "soft_native.pb"}) {
    SCOPED_TRACE(native);
    std::string opb_path = dir + "/converted.opb";
    convert(native, opb_path);
    auto original = load(native);
    auto opb = load(opb_path);
    ASSERT_EQ(original->status, load_status::ok) << original->error;
    ASSERT_EQ(opb->status, load_status::ok) << opb->error;
    EXPECT_EQ(opb->info.format, input_format::opb);
    int n = original->solver->num_vars, m = opb->info.original_vars;
    ASSERT_LE(m, 16);
    for (long long bits = 0; bits < (1LL << n); ++bits) {
      std::vector<int> a = assignment_of(bits, n, n);
      long long penalty = 0;
      bool feasible = model_penalty(*original->solver, a, penalty);
      bool any = false;
      long long best = 0;
      for (long long slack = 0; slack < (1LL << (m - n)); ++slack) {
        std::vector<int> b = assignment_of(bits | (slack << n), m, m);
        long long cost;
        std::string why;
        if (!original_cost(opb->info, b.data(), cost, why)) continue;
        if (!any || cost < best) best = cost;
        any = true;
      }
      EXPECT_EQ(any, feasible) << "assignment " << bits;
      if (feasible && any) {
        EXPECT_EQ(best, penalty) << "assignment " << bits;
      }
    }
    std::remove(opb_path.c_str());
  }
}

// OPB/WBO/WCNF -> native -> OPB: the native file is the model itself (costs
// shift by the offset), and its OPB form has the same optimum again.
TEST(Formats, ConvertRoundTripKeepsTheOptimum) {
  scratch_dir scratch;
  const std::string &dir = scratch.path;
  ASSERT_FALSE(dir.empty());
  for (const char *file : {"mixed.opb", "product.opb", "notop.wbo", "classic.wcnf", "big.opb"}) {
    SCOPED_TRACE(file);
    auto original = load(data_dir + file);
    ASSERT_EQ(original->status, load_status::ok) << original->error;
    std::string native_path = dir + "/converted.pb", opb_path = dir + "/back.opb";
    convert(data_dir + file, native_path);
    std::string text = read_file(native_path);
    // "penalty - 3" for a negative offset, never "penalty + -3".
    long long offset = original->info.offset;
    EXPECT_NE(text.find(std::string("c file cost = penalty ") + (offset < 0 ? "- " : "+ ") +
                        std::to_string(offset < 0 ? -offset : offset) + "\n"),
              std::string::npos)
        << text;
    auto native = load(native_path);
    ASSERT_EQ(native->status, load_status::ok) << native->error;
    EXPECT_EQ(native->info.format, input_format::native);
    const Tarnwick &a = *original->solver, &b = *native->solver;
    ASSERT_EQ(a.num_vars, b.num_vars);
    ASSERT_EQ(a.num_clauses, b.num_clauses);
    EXPECT_EQ(a.top_clause_weight, b.top_clause_weight);
    // The native file holds the model in its layout: 64-bit values read
    // back wide.
    EXPECT_EQ(a.wide_layout, b.wide_layout);
    for (int c = 0; c < a.num_clauses; ++c) {
      EXPECT_EQ(a.org_clause_weight[c], b.org_clause_weight[c]);
      EXPECT_EQ(a.degree(c), b.degree(c));
      ASSERT_EQ(a.clause_lit_count[c], b.clause_lit_count[c]);
      a.with_arrays([&](const auto &x) {
        b.with_arrays([&](const auto &y) {
          for (int i = 0; i < a.clause_lit_count[c]; ++i) {
            EXPECT_EQ(x.clause_lit[c][i].var_num, y.clause_lit[c][i].var_num);
            EXPECT_EQ(x.clause_lit[c][i].sense, y.clause_lit[c][i].sense);
            EXPECT_EQ((long long)x.clause_lit[c][i].weight, (long long)y.clause_lit[c][i].weight);
          }
        });
      });
    }
    convert(native_path, opb_path);
    auto back = load(opb_path);
    ASSERT_EQ(back->status, load_status::ok) << back->error;
    ASSERT_LE(back->info.original_vars, 16);
    long long best_original = 0, best_back = 0;
    ASSERT_TRUE(brute_optimum(original->info, best_original));
    ASSERT_TRUE(brute_optimum(back->info, best_back));
    EXPECT_EQ(best_back + original->info.offset, best_original);
    std::remove(native_path.c_str());
    std::remove(opb_path.c_str());
  }
}

// "-" as OUT is standard output, as everywhere else: the converted text
// alone goes there (the message to standard error), byte for byte what a
// file would hold, and no file named "-" is made.
TEST(Formats, ConvertToStandardOutput) {
  scratch_dir scratch;
  const std::string &dir = scratch.path;
  ASSERT_FALSE(dir.empty());
  for (const std::string &in :
       {data_dir + "soft.wbo", std::string(TARNWICK_TEST_DATA) + "/example.pb"}) {
    SCOPED_TRACE(in);
    convert(in, dir + "/file.out");
    run_result r = run("cd " + dir + " && " + binary_dir + "/tarnwick-convert " + in + " -");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, read_file(dir + "/file.out"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/-"));
    run_result message = run("cd " + dir + " && { " + binary_dir + "/tarnwick-convert " + in +
                             " - 2>&1 >/dev/null; }");
    EXPECT_EQ(message.output.rfind("c wrote standard output as ", 0), 0u) << message.output;
  }
}

// A native top that some penalty can reach bounds the cost, which OPB
// cannot say: the converter refuses and leaves no file, where the native
// file and its OPB form would disagree on what is admissible.
TEST(Formats, ConvertNativeToOpbRefusesABindingTop) {
  scratch_dir scratch;
  const std::string &dir = scratch.path;
  ASSERT_FALSE(dir.empty());
  struct top_case {
    const char *what;
    std::string native;
  } cases[] = {
      {"a WBO top", ""},
      {"soft weights that reach the top together",
       "p pb 2 4 3\n2 1 1 1 0\n2 1 1 2 0\n3 1 1 -1 0\n3 1 1 -2 0\n"},
      {"a soft weight above the top", "p pb 1 1 3\n5 1 1 1 0\n"},
  };
  convert(data_dir + "soft.wbo", dir + "/soft.pb");  // top 10, soft weights 12
  cases[0].native = read_file(dir + "/soft.pb");
  for (const top_case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string in = dir + "/in.pb", out = dir + "/out.opb";
    write_file(in, c.native);
    split_result r = run_split(dir, binary_dir + "/tarnwick-convert " + in + " " + out);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "") << "the refusal goes to standard error";
    EXPECT_NE(r.err.find("tarnwick-convert: " + in + ": the top weight "), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("OPB has no such bound"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

// The written format is --to's, else the one OUT's extension names, else
// the other side of IN's; a name that contradicts --to, names a compressed
// file, or asks for what IN cannot be written as is refused, with nothing
// written and the reason on standard error alone (also when OUT is "-").
TEST(Formats, ConvertWritesTheFormatItsOutputNames) {
  scratch_dir scratch;
  const std::string &dir = scratch.path;
  ASSERT_FALSE(dir.empty());
  const std::string native = std::string(TARNWICK_TEST_DATA) + "/example.pb";
  const std::string wbo = data_dir + "soft.wbo", opb = data_dir + "mixed.opb";
  struct convert_case {
    std::string in, options, out;
    int status;
    input_format written;  // read back from OUT (status 0)
    const char *message;   // on standard error (status not 0)
  };
  const convert_case cases[] = {
      {native, "", "out.opb", 0, input_format::opb, ""},
      {native, "", "out.pb", 0, input_format::native, ""},
      {native, "", "out.txt", 0, input_format::opb, ""},
      {native, "--to native", "out.txt", 0, input_format::native, ""},
      {native, "", "out.wbo", 1, input_format::automatic, "written as opb or native, not as wbo"},
      {native, "--to wcnf", "-", 1, input_format::automatic, "not as wcnf"},
      {wbo, "", "out.wbo", 0, input_format::wbo, ""},
      {wbo, "", "out.pb", 0, input_format::native, ""},
      {wbo, "", "out", 0, input_format::native, ""},
      {wbo, "--to wbo", "out", 0, input_format::wbo, ""},
      {opb, "", "out.opb", 0, input_format::opb, ""},
      {opb, "", "out.wbo", 0, input_format::wbo, ""},
      {wbo, "", "out.opb", 1, input_format::automatic, "OPB has no bound on the cost"},
      {opb, "", "out.wcnf", 1, input_format::automatic, "WCNF holds clauses only"},
      {wbo, "--to opb", "out.wbo", 2, input_format::automatic,
       "out.wbo names the wbo format, but --to opb writes opb"},
      {wbo, "", "out.pb.gz", 2, input_format::automatic, "names a compressed file"},
      {wbo, "--to csv", "out", 2, input_format::automatic, "--to needs a format"},
      {data_dir + "missing.opb", "", "out.pb", 1, input_format::automatic, "cannot be read"},
  };
  for (const convert_case &c : cases) {
    SCOPED_TRACE(c.in + " " + c.options + " " + c.out);
    std::filesystem::remove(dir + "/" + c.out);
    split_result r =
        run_split(dir, binary_dir + "/tarnwick-convert " + c.options + " " + c.in + " " + c.out);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status != 0) {
      EXPECT_EQ(r.out, "") << "standard output carries no error";
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      EXPECT_EQ(r.err.rfind("tarnwick-convert: ", 0), 0u) << r.err;
      EXPECT_FALSE(std::filesystem::exists(dir + "/" + c.out));
      continue;
    }
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind(std::string("c wrote ") + c.out + " as " + format_name(c.written), 0), 0u)
        << r.out;
    auto back = load(dir + "/" + c.out);
    ASSERT_EQ(back->status, load_status::ok) << back->error;
    EXPECT_EQ(back->info.format, c.written);
  }
}

// The constraints as stated, written as OPB, WBO and WCNF, read back with
// the same verdict on every assignment's optimum. WBO holds every fixture;
// OPB and WCNF refuse, naming the file and writing nothing, what they
// cannot hold (soft constraints, non-clauses, a bound on the cost).
// A number that no literal follows in an OPB or WBO objective is a
// constant: the reader adds it to the offset, so that the model's optimum
// plus the offset and the file's own cost check agree with the optimum
// worked out by hand; OPB and WBO write it back as it was read, WCNF, which
// has no place for it, refuses it. A constant beyond 64 bits is refused.
TEST(Formats, ObjectiveConstantIsTheOffset) {
  struct constant_case {
    const char *what;
    input_format format;
    const char *text;
    long long constant;  // as kept, of the minimised objective
    long long optimum;   // in the file's terms
  };
  const constant_case cases[] = {
      {"last", input_format::opb, "min: -3 x1 +2 x2 +7 ;\n+1 x1 +1 x2 >= 1 ;\n", 7, 4},
      {"first, negative", input_format::opb, "min: -5 +2 x1 +1 x2 ;\n+1 x1 +1 x2 >= 1 ;\n", -5, -4},
      {"two, between terms", input_format::opb, "min: +2 x1 +3 +1 x2 -1 ;\n+1 x1 +1 x2 >= 1 ;\n", 2,
       3},
      {"after a product", input_format::opb, "min: +3 x1 x2 +4 ;\n+1 x1 >= 1 ;\n", 4, 4},
      {"maximised", input_format::opb, "max: 5 +3 x1 -2 x2 ;\n+1 x1 +1 x2 <= 1 ;\n", -5, -8},
      {"alone", input_format::opb, "min: +7 ;\n+1 x1 >= 1 ;\n", 7, 7},
      {"with soft constraints", input_format::wbo,
       "soft: 20 ;\nmin: +1 x1 +10 ;\n[3] +1 x2 >= 1 ;\n+1 x1 +1 x2 >= 1 ;\n", 10, 10},
  };
  scratch_dir scratch;
  ASSERT_FALSE(scratch.path.empty());
  for (const constant_case &c : cases) {
    SCOPED_TRACE(c.what);
    Tarnwick t;
    instance_info info;
    std::string error;
    ASSERT_EQ(load_buffer(t, c.text, "constant", c.format, info, error), load_status::ok) << error;
    EXPECT_EQ(info.objective_constant, c.constant);
    long long file_best = 0, model_best = 0;
    ASSERT_TRUE(brute_optimum(info, file_best));
    EXPECT_EQ(file_best, c.optimum) << "the file's own cost check";
    ASSERT_TRUE(
        best_completion(t, std::vector<int>(t.num_vars + 1, 0), 0, info.offset, model_best));
    EXPECT_EQ(model_best, c.optimum) << "the model's penalty plus the offset";
    for (input_format written : {input_format::opb, input_format::wbo}) {
      if (written == input_format::opb && c.format == input_format::wbo) continue;
      std::string path = scratch.path + "/again." + format_name(written);
      ASSERT_TRUE(write_original(info, written, path, error)) << error;
      auto back = load(path);
      ASSERT_EQ(back->status, load_status::ok) << back->error << "\n" << read_file(path);
      EXPECT_EQ(back->info.objective_constant, c.constant) << read_file(path);
      long long again = 0;
      ASSERT_TRUE(brute_optimum(back->info, again));
      EXPECT_EQ(again, c.optimum) << read_file(path);
    }
    EXPECT_FALSE(write_original(info, input_format::wcnf, scratch.path + "/x.wcnf", error));
    EXPECT_NE(error.find("WCNF cannot hold the objective's constant"), std::string::npos) << error;
  }
  Tarnwick t;
  instance_info info;
  std::string error;
  EXPECT_EQ(load_buffer(t, "min: +9223372036854775807 x1 +9223372036854775807 +1 ;\n", "big",
                        input_format::opb, info, error),
            load_status::bad_input);
  EXPECT_NE(error.find("big:1: the objective's constant is beyond the 64-bit range"),
            std::string::npos)
      << error;
}

TEST(Formats, WrittenConstraintsReadBackToTheSameOptimum) {
  scratch_dir scratch;
  ASSERT_FALSE(scratch.path.empty());
  std::vector<std::pair<std::string, std::unique_ptr<loaded>>> sources;
  for (const fixture_case &f : fixtures) sources.emplace_back(f.file, load(data_dir + f.file));
  // Soft clauses whose cheapest assignments reach the WBO top: none is
  // admissible, though each weight is below the top.
  auto bound = std::make_unique<loaded>();
  bound->status = load_buffer(*bound->solver,
                              "soft: 2 ;\n[1] +1 x1 >= 1 ;\n[1] +1 ~x1 >= 1 ;\n"
                              "[1] +1 x2 >= 1 ;\n[1] +1 ~x2 >= 1 ;\n",
                              "bound.wbo", input_format::wbo, bound->info, bound->error);
  sources.emplace_back("bound.wbo", std::move(bound));
  int refused[3] = {0, 0, 0};
  const input_format formats[3] = {input_format::opb, input_format::wbo, input_format::wcnf};
  for (const auto &source : sources) {
    const std::unique_ptr<loaded> &original = source.second;
    ASSERT_EQ(original->status, load_status::ok) << source.first << ": " << original->error;
    long long best = 0;
    bool feasible = brute_optimum(original->info, best);
    for (int i = 0; i < 3; ++i) {
      std::string path = scratch.path + "/written." + format_name(formats[i]);
      SCOPED_TRACE(source.first + " as " + format_name(formats[i]));
      std::string error;
      if (!write_original(original->info, formats[i], path, error)) {
        EXPECT_NE(formats[i], input_format::wbo) << error;
        EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
        EXPECT_FALSE(std::filesystem::exists(path));
        ++refused[i];
        continue;
      }
      auto back = load(path, formats[i]);
      ASSERT_EQ(back->status, load_status::ok) << back->error << "\n" << read_file(path);
      long long best_back = 0;
      EXPECT_EQ(brute_optimum(back->info, best_back), feasible) << read_file(path);
      if (feasible) {
        EXPECT_EQ(best_back, best) << read_file(path);
      }
      std::remove(path.c_str());
    }
  }
  EXPECT_GT(refused[0], 0) << "no fixture that OPB cannot hold";
  EXPECT_GT(refused[2], 0) << "no fixture that WCNF cannot hold";
}

TEST(Formats, DetectionByContent) {
  struct detect_case {
    const char *text;
    const char *path;
    input_format format;
  } cases[] = {
      {"p pb 1 1 2\n2 1 1 1 0\n", "a.opb", input_format::native},  // the p line decides
      {"c x\np wcnf 1 1 2\n2 1 0\n", "a", input_format::wcnf},
      // Any white space the readers accept separates the header's words.
      {"p\vwcnf 1 1 2\n2 1 0\n", "a", input_format::wcnf},
      {"p\f wcnf\t1 1 2\n2 1 0\n", "a", input_format::wcnf},
      {"pwcnf 1 1 2\n2 1 0\n", "a", input_format::native},
      {"p wcnfx 1 1 2\n2 1 0\n", "a", input_format::native},
      {"* #variable= 1 #constraint= 1\n+1 x1 >= 1 ;\n", "a.wcnf", input_format::opb},
      {"* #variable= 1 #constraint= 1 #soft= 1\n[1] +1 x1 >= 1 ;\n", "a", input_format::wbo},
      {"soft: ;\n[1] +1 x1 >= 1 ;\n", "a", input_format::wbo},
      {"min: +1 x1 ;\n", "a", input_format::opb},
      {"c comment\nh 1 2 0\n", "a.opb", input_format::wcnf},
      {"3 1 -2 0\n", "a", input_format::wcnf},
      {"c only comments\n", "a", input_format::wcnf},
      {"\xef\xbb\xbf c only comments\n", "a", input_format::wcnf},
      {"\xef\xbb\xbf \n", "a", input_format::native},
      {"hello\n", "a", input_format::native},
      {"nothing known\n", "a.wbo", input_format::wbo},
      {"nothing known\n", "a", input_format::native},
  };
  for (const detect_case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(detect_format(c.text, c.path), c.format);
  }
  // What detection calls a WCNF header, the WCNF reader reads as one.
  Tarnwick t;
  instance_info info;
  std::string error;
  EXPECT_EQ(load_buffer(t, "p\vwcnf\f3 2\v10\n10 1 2 0\n3 -1 0\n", "vt", input_format::automatic,
                        info, error),
            load_status::ok)
      << error;
  EXPECT_EQ(info.format, input_format::wcnf);
  EXPECT_EQ(info.top, 10);
  // A comment behind blanks is a comment to both.
  Tarnwick blank;
  EXPECT_EQ(load_buffer(blank, "  c indented\np wcnf 2 2 10\n\tc indented\n10 1 2 0\n 1 -1 0\n",
                        "blank", input_format::automatic, info, error),
            load_status::ok)
      << error;
  EXPECT_EQ(info.format, input_format::wcnf);
  EXPECT_EQ(info.top, 10);
}

}  // namespace
