// The clause-learning engine against brute force: its optimum and
// infeasibility claims on small models of every kind (clauses,
// cardinality, general coefficients, soft constraints of any degree, the
// top, coefficients up to 10^18), its start, an incoming assignment, and
// its memory budget.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "cdcl_engine.h"
#include "instance_gen.h"
#include "support.h"

namespace {

struct brute_force {
  bool feasible = false;
  long long optimum = 0;
};

// The least penalty under the model over every assignment.
brute_force solve_by_brute_force(const Tarnwick &t) {
  brute_force b;
  std::vector<int> a(t.num_vars + 1, 0);
  for (unsigned bits = 0; bits < (1u << t.num_vars); ++bits) {
    for (int v = 1; v <= t.num_vars; ++v) a[v] = (bits >> (v - 1)) & 1;
    long long penalty;
    if (model_penalty(t, a, penalty) && (!b.feasible || penalty < b.optimum)) {
      b.feasible = true;
      b.optimum = penalty;
    }
  }
  return b;
}

// Runs the engine in this process until it ends by itself, which it does
// on models this small; counts its reports.
engine_result search(const Tarnwick &t, const std::vector<int> &start = {},
                     const incoming_best &incoming = incoming_best(),
                     const cdcl_settings &settings = cdcl_settings(), int *reports = nullptr) {
  engine_result r;
  int count = 0;
  cdcl_search(
      t, start, r, [&](const engine_result &) { ++count; }, incoming, settings);
  if (reports != nullptr) *reports = count;
  return r;
}

// Every claim agrees with brute force; the engine on a model this small
// always reaches one.
void expect_agrees(const Tarnwick &t, const engine_result &r) {
  brute_force b = solve_by_brute_force(t);
  if (!b.feasible) {
    EXPECT_TRUE(r.proved_infeasible) << r.status;
    EXPECT_TRUE(r.assignment.empty());
    EXPECT_FALSE(r.optimal);
    return;
  }
  ASSERT_TRUE(r.found) << r.status;
  long long penalty;
  ASSERT_TRUE(model_penalty(t, r.assignment, penalty));
  EXPECT_EQ(penalty, r.penalty);
  EXPECT_EQ(r.penalty, b.optimum);
  EXPECT_TRUE(r.optimal) << r.status;
  EXPECT_FALSE(r.proved_infeasible);
}

// Hard constraints of three coefficients from 10^9 to 10^17 (so that sums
// stay in range), an objective of single literals weighing up to 10^17,
// and one soft constraint with a shortfall up to 3 x 10^17 at 1 a unit.
std::string big_coefficient_instance(unsigned seed) {
  std::mt19937_64 random(seed);
  const int vars = 8, hard = 5, objective = 4;
  const long long top = 9000000000000000000LL;
  auto big = [&random] { return 1000000000LL + (long long)(random() % 100000000000000000ULL); };
  auto literal = [&random] {
    int v = 1 + (int)(random() % vars);
    return random() % 2 ? v : -v;
  };
  std::ostringstream out;
  out << "p pb " << vars << " " << hard + objective + 1 << " " << top << "\n";
  for (int c = 0; c < hard + 1; ++c) {
    long long sum = 0;
    std::ostringstream pairs;
    for (int i = 0; i < 3; ++i) {
      long long coef = big();
      pairs << coef << " " << literal() << " ";
      sum += coef;
    }
    long long degree = 1 + (long long)(random() % (unsigned long long)sum);
    out << (c < hard ? top : 1 + (long long)(random() % 10)) << " " << degree << " " << pairs.str()
        << "0\n";
  }
  for (int c = 0; c < objective; ++c) out << big() << " 1 1 " << literal() << " 0\n";
  return out.str();
}

// Pigeons into one hole fewer: "each pigeon in a hole" soft (1 each), "at
// most one per hole" hard cardinality constraints. The optimum, 1, takes
// the full search enough conflicts to prove that the rounds around the
// best run in between.
std::string soft_pigeonhole(int pigeons) {
  int holes = pigeons - 1;
  auto var = [&](int p, int h) { return p * holes + h + 1; };
  std::ostringstream out;
  out << "p pb " << pigeons * holes << " " << pigeons + holes << " 1000\n";
  for (int p = 0; p < pigeons; ++p) {
    out << "1 1";
    for (int h = 0; h < holes; ++h) out << " 1 " << var(p, h);
    out << " 0\n";
  }
  for (int h = 0; h < holes; ++h) {
    out << "1000 " << pigeons - 1;
    for (int p = 0; p < pigeons; ++p) out << " 1 -" << var(p, h);
    out << " 0\n";
  }
  return out.str();
}

}  // namespace

TEST(CdclEngine, AgreesWithBruteForceOnSmallModels) {
  struct row {
    const char *what;
    const char *text;
  };
  const std::vector<row> rows = {
      {"clauses",
       "p pb 3 5 100\n100 1 1 1 1 2 0\n100 1 1 -1 1 3 0\n4 1 1 -2 0\n5 1 1 -3 0\n"
       "2 1 1 1 0\n"},
      {"hard cardinality, soft units",
       "p pb 5 6 50\n50 3 1 1 1 2 1 3 1 4 1 5 0\n3 1 1 -1 0\n4 1 1 -2 0\n5 1 1 -3 0\n"
       "6 1 1 -4 0\n7 1 1 -5 0\n"},
      {"general coefficients",
       "p pb 4 5 100\n100 7 5 1 3 -2 3 3 2 4 0\n6 1 1 -1 0\n5 1 1 2 0\n4 1 1 -3 0\n"
       "3 1 1 -4 0\n"},
      // Soft 1 x1 + ... + 1 x4 >= 4 (8: 2 per unit) against ~x1 + ~x2 >= 1
      // and ~x3: a shortfall of 2, cost 4.
      {"a soft cardinality constraint",
       "p pb 4 3 100\n8 4 1 1 1 2 1 3 1 4 0\n100 1 1 -1 1 -2 0\n100 1 1 -3 0\n"},
      {"a soft general constraint",
       "p pb 3 3 100\n10 6 4 1 3 2 2 3 0\n100 1 1 -1 1 -2 0\n1 1 1 -3 0\n"},
      {"a soft constraint that never holds", "p pb 2 2 100\n9 5 1 1 2 2 0\n1 1 1 -1 0\n"},
      {"equalities as two",
       "p pb 3 3 100\n100 2 1 1 1 2 1 3 0\n100 1 1 -1 1 -2 1 -3 0\n"
       "3 1 1 -2 0\n"},
      {"contradicting hard constraints", "p pb 1 2 10\n10 1 1 1 0\n10 1 1 -1 0\n"},
      // Every assignment pays at least 6 + 6 against a top of 10.
      {"the top rules everything out",
       "p pb 2 4 10\n6 1 1 1 0\n6 1 1 -1 0\n6 1 1 2 0\n6 1 1 -2 0\n"},
      {"the top rules some out", "p pb 2 3 10\n6 1 1 1 0\n3 1 1 -1 0\n3 1 1 -2 0\n"},
      {"no constraints left", "p pb 2 1 100\n5 0 1 1 0\n"},
      {"large coefficients",
       "p pb 3 4 9000000000000000000\n9000000000000000000 1000000000000000001 "
       "1000000000000000000 1 999999999999999999 2 2 3 0\n"
       "1000000000000000000 1 1 -1 0\n999999999999999999 1 1 -2 0\n7 1 1 -3 0\n"},
  };
  for (const row &c : rows) {
    SCOPED_TRACE(c.what);
    auto t = load_text(c.text);
    expect_agrees(*t, search(*t));
  }
}

TEST(CdclEngine, AgreesWithBruteForceOnRandomModels) {
  instance_shape shape;
  shape.num_vars = 10;
  shape.num_clauses = 16;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("random_instance seed " + std::to_string(seed));
    auto t = load_text(random_instance(seed, shape));
    expect_agrees(*t, search(*t));
  }
  for (unsigned seed = 1; seed <= 15; ++seed) {
    SCOPED_TRACE("big_coefficient_instance seed " + std::to_string(seed));
    auto t = load_text(big_coefficient_instance(seed));
    expect_agrees(*t, search(*t));
  }
}

TEST(CdclEngine, ProvesAnOptimumThatTakesManyConflicts) {
  auto t = load_text(soft_pigeonhole(12));
  cdcl_settings logged;
  int rounds = 0;
  logged.log = [&rounds](const std::string &line) {
    if (line.find("rounds around the best") != std::string::npos) ++rounds;
  };
  engine_result r = search(*t, {}, incoming_best(), logged);
  EXPECT_EQ(r.penalty, 1);
  EXPECT_TRUE(r.optimal) << r.status;
  EXPECT_GT(rounds, 0);
}

// From the optimum it reports nothing and proves it; from a worse start
// it improves and proves; in a child it does the same.
TEST(CdclEngine, ImprovesOnItsStart) {
  auto t = load_text("p pb 3 4 100\n100 2 1 1 1 2 1 3 0\n9 3 3 -1 0\n4 1 1 -2 0\n5 1 1 -3 0\n");
  for (const std::vector<int> &start : {std::vector<int>{0, 1, 1, 1}, {0, 0, 1, 1}}) {
    int reports = 0;
    engine_result r = search(*t, start, incoming_best(), cdcl_settings(), &reports);
    EXPECT_EQ(r.assignment, (std::vector<int>{0, 0, 1, 1}));
    EXPECT_EQ(r.penalty, 9);
    EXPECT_TRUE(r.optimal) << r.status;
    EXPECT_GE(reports, 1);  // the start itself is reported
  }
  engine_result child;
  ASSERT_TRUE(cdcl_engine(*t, 10, {0, 1, 1, 1}, child)) << child.status;
  EXPECT_EQ(child.penalty, 9);
  EXPECT_TRUE(child.optimal) << child.status;
  EXPECT_TRUE(child.ran);
}

// An assignment from another engine tightens the bound: the engine proves
// it optimal without finding a better one of its own.
TEST(CdclEngine, TakesAnIncomingAssignment) {
  auto t = load_text("p pb 3 4 100\n100 2 1 1 1 2 1 3 0\n9 3 3 -1 0\n4 1 1 -2 0\n5 1 1 -3 0\n");
  int asked = 0;
  incoming_best incoming = [&](long long &penalty, std::vector<int> &a) {
    if (asked++ > 0) return false;
    penalty = 9;
    a = {0, 0, 1, 1};
    return true;
  };
  engine_result r = search(*t, {}, incoming);
  EXPECT_GE(asked, 1);
  EXPECT_EQ(r.assignment, (std::vector<int>{0, 0, 1, 1}));
  EXPECT_TRUE(r.optimal) << r.status;
}

// A model whose encoding passes the memory budget is not run: no
// assignment, no proof, and the status says why.
TEST(CdclEngine, SkipsAnEncodingOverTheMemoryBudget) {
  std::ostringstream text;
  const int n = 60;
  text << "p pb " << n << " 2 1000\n1000 " << 1000 * n / 2;
  for (int v = 1; v <= n; ++v) text << " " << 1000 + 37 * v << " " << v;
  text << " 0\n1 1 1 -1 0\n";
  // A general constraint of 60 spread coefficients: far more than 1 KB.
  auto t = load_text(text.str());
  cdcl_settings tiny;
  tiny.memory_bytes = 1024;
  engine_result r = search(*t, {}, incoming_best(), tiny);
  EXPECT_FALSE(r.found);
  EXPECT_FALSE(r.optimal);
  EXPECT_FALSE(r.proved_infeasible);
  // Named by its line in the file (the header is line 1), not by its
  // index in the normalised model.
  EXPECT_NE(r.status.find("the constraint of line 2: a hard constraint does not fit the memory "
                          "budget"),
            std::string::npos)
      << r.status;
  // With the default budget it runs and proves.
  engine_result full = search(*t);
  EXPECT_TRUE(full.optimal) << full.status;
}
