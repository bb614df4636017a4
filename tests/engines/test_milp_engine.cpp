// The MILP engine: exact penalties of soft constraints of any degree, its
// proofs (an optimum; nothing admissible, also where only the top rules
// everything out), a start it improves on, and its budget.
#include <gtest/gtest.h>

#include "engine_load.h"
#include "instance_gen.h"
#include "milp_engine.h"
#include "support.h"

namespace {

// Hard: x1 + x2 + x3 >= 2. Soft: 3 ~x1 >= 3 (9, 3 per unit), ~x2 >= 1 (4),
// ~x3 >= 1 (5). Optimum x2 = x3 = 1, cost 9.
const char *const kThree =
    "p pb 3 4 100\n100 2 1 1 1 2 1 3 0\n9 3 3 -1 0\n4 1 1 -2 0\n5 1 1 -3 0\n";

}  // namespace

TEST(MilpEngine, ProvesTheOptimumOfSmallModels) {
  struct row {
    const char *what;
    const char *text;
    long long penalty;
  };
  const std::vector<row> rows = {
      {"three options", kThree, 9},
      // Soft 1 x1 + ... + 1 x4 >= 4 (weight 8: 2 per unit) against hard
      // ~x1 + ~x2 >= 1 and ~x3 >= 1: a shortfall of 2 at best, cost 4.
      {"a shortfall of two units",
       "p pb 4 3 100\n8 4 1 1 1 2 1 3 1 4 0\n100 1 1 -1 1 -2 0\n100 1 1 -3 0\n", 4},
      // A repeated variable counts twice: 2 x1 + x1 >= 3 holds with x1 alone.
      {"a repeated variable", "p pb 2 2 100\n100 3 2 1 1 1 0\n7 1 1 -1 0\n", 7},
      {"no constraints left", "p pb 2 1 100\n5 0 1 1 0\n", 0},
      // Costs in steps of 6, the cutoff half a step above 12, the top 13.
      {"the optimum a unit below the top",
       "p pb 2 4 13\n6 1 1 1 0\n6 1 1 -1 0\n6 1 1 2 0\n6 1 1 -2 0\n", 12},
  };
  for (const row &c : rows) {
    SCOPED_TRACE(c.what);
    auto t = load_text(c.text);
    engine_result r;
    ASSERT_TRUE(milp_engine(*t, 10, {}, r)) << r.status;
    long long penalty = -1;
    EXPECT_TRUE(model_penalty(*t, r.assignment, penalty));
    EXPECT_EQ(r.penalty, c.penalty);
    EXPECT_EQ(penalty, c.penalty);
    EXPECT_TRUE(r.optimal) << r.status;
    EXPECT_FALSE(r.proved_infeasible);
  }
}

TEST(MilpEngine, ProvesThatNothingIsAdmissible) {
  struct row {
    const char *what;
    const char *text;
  };
  const std::vector<row> rows = {
      {"contradicting hard constraints", "p pb 1 2 10\n10 1 1 1 0\n10 1 1 -1 0\n"},
      // Every assignment pays at least 6 + 6 against a top of 10.
      {"the top", "p pb 2 4 10\n6 1 1 1 0\n6 1 1 -1 0\n6 1 1 2 0\n6 1 1 -2 0\n"},
  };
  for (const row &c : rows) {
    SCOPED_TRACE(c.what);
    auto t = load_text(c.text);
    engine_result r;
    EXPECT_FALSE(milp_engine(*t, 10, {}, r));
    EXPECT_TRUE(r.assignment.empty());
    EXPECT_TRUE(r.proved_infeasible) << r.status;
    EXPECT_FALSE(r.optimal);
  }
}

// From a worse start cbc still reaches, and proves, the optimum; from the
// optimum it proves that nothing is better.
TEST(MilpEngine, ImprovesOnItsStart) {
  auto t = load_text(kThree);
  for (const std::vector<int> &start : {std::vector<int>{0, 1, 1, 1}, {0, 0, 1, 1}}) {
    engine_result r;
    ASSERT_TRUE(milp_engine(*t, 10, start, r)) << r.status;
    EXPECT_EQ(r.assignment, (std::vector<int>{0, 0, 1, 1}));
    EXPECT_EQ(r.penalty, 9);
    EXPECT_TRUE(r.optimal) << r.status;
  }
}

TEST(MilpEngine, NoBudgetRunsNothing) {
  auto t = load_text(kThree);
  engine_result r;
  EXPECT_FALSE(milp_engine(*t, 0, {}, r));
  EXPECT_EQ(r.seconds, 0);
  EXPECT_EQ(r.status, "no budget");
}

// On random small models (negated and repeated literals, degrees of 0 and
// below, empty constraints) cbc's proved optimum is the least penalty over
// every assignment, and "nothing admissible" means there is none.
TEST(MilpEngine, AgreesWithEveryAssignmentOnRandomModels) {
  const unsigned seeds = 40;
  for (unsigned seed = 1; seed <= seeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    instance_shape shape;
    shape.num_vars = 10;
    auto t = load_text(random_instance(seed, shape));
    bool any = false;
    long long least = 0;
    std::vector<int> a(shape.num_vars + 1, 0);
    for (int bits = 0; bits < (1 << shape.num_vars); ++bits) {
      for (int v = 1; v <= shape.num_vars; ++v) a[v] = (bits >> (v - 1)) & 1;
      long long penalty;
      if (model_penalty(*t, a, penalty) && (!any || penalty < least)) {
        any = true;
        least = penalty;
      }
    }
    engine_result r;
    EXPECT_EQ(milp_engine(*t, 10, {}, r), any) << r.status;
    if (any) {
      EXPECT_TRUE(r.optimal) << r.status;
      EXPECT_EQ(r.penalty, least);
    } else {
      EXPECT_TRUE(r.proved_infeasible) << r.status;
    }
  }
}

// cbc's own time limit, falling inside its preprocessing, ended runs with
// "the cut generators found the model infeasible" and no limit reported.
// Short budgets on feasible models, several runs at once, and engine
// children killed at random moments: never a proof that nothing is
// admissible, never an optimum that another run beats.
TEST(MilpEngine, ShortBudgetsUnderLoadProveNothingFalse) {
  auto small = load_text(planted_instance(1, 400, 1000));
  auto large = load_text(planted_instance(2, 800, 3000));
  engine_run cbc = [](const Tarnwick &t, double budget, engine_result &r) {
    milp_engine(t, budget, {}, r);
  };
  // Budgets 50 ms apart, six runs at once.
  std::vector<double> budgets;
  for (double b = 0.05; b <= 1.0; b += 0.05) budgets.push_back(b);
  for (const std::string &fault : claim_faults(run_under_load({large.get()}, budgets, cbc, 6)))
    ADD_FAILURE() << fault;
  // cbc's own limit alone, 4 ms apart, the budget far beyond: wherever the
  // limit falls in cbc's run, preprocessing among its phases.
  std::vector<double> limits;
  for (double l = 0.02; l <= 0.3; l += 0.004) limits.push_back(l);
  engine_run limited = [](const Tarnwick &t, double limit, engine_result &r) {
    milp_engine(t, limit + 2, {}, r, limit);
  };
  for (const std::string &fault : claim_faults(run_under_load({small.get()}, limits, limited, 6)))
    ADD_FAILURE() << "own limit alone: " << fault;
  const std::vector<double> some = {0.05, 0.1, 0.2, 0.3, 0.45, 0.6, 0.75, 0.85, 1.0};
  std::vector<loaded_run> killed = run_under_load({small.get(), large.get()}, some, cbc, 6, 7);
  for (const std::string &fault : claim_faults(killed))
    ADD_FAILURE() << "children killed at random, seed 7: " << fault;
}

// In turns, cbc's tree is kept while it is paused: a refutation that
// takes it many times one turn's processor time is reached turn by turn.
TEST(MilpEngine, InTurnsGoesOnWhereItWasPaused) {
  auto t = load_text(pigeonhole(12));
  engine_process p;
  ASSERT_TRUE(start_milp_engine(*t, 60, {}, p)) << p.result.status;
  int turns = 0;
  double used = 0;
  while (!p.ended() && turns < 200) {
    used += p.run_turn(*t, 0.05, 0, [](const engine_result &, double) {});
    ++turns;
  }
  p.finish(*t);
  EXPECT_TRUE(p.result.proved_infeasible) << p.result.status;
  EXPECT_GT(turns, 3) << "the refutation takes several turns";
  EXPECT_NEAR(p.result.seconds, used, 0.1) << "every turn's time is counted";
}
