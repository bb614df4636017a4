// The warm start: a feasible assignment from the complete solver on small
// models, the exact penalty of what it returns, its budget, and the clock
// charge of its child's time.
#include <gtest/gtest.h>

#include "engine_load.h"
#include "instance_gen.h"
#include "support.h"
#include "warm_start.h"

TEST(WarmStart, FindsAnOptimalAssignmentOfASmallModel) {
  // Hard: x1 + x2 + x3 >= 2. Soft: 3 ~x1 >= 3 (weight 9: 3 per unit, so 9
  // when x1 is 1), ~x2 >= 1 (weight 4), ~x3 >= 1 (weight 5). Optimum: x1
  // and x2 false cannot both hold, so x2 = x3 = 1 costs 9, x1 = x2 = 1
  // costs 13, x1 = x3 = 1 costs 14.
  auto t = load_text("p pb 3 4 100\n100 2 1 1 1 2 1 3 0\n9 3 3 -1 0\n4 1 1 -2 0\n5 1 1 -3 0\n");
  warm_start_result r;
  ASSERT_TRUE(warm_start(*t, 10, r)) << r.status;
  ASSERT_EQ(r.assignment.size(), 4u);
  EXPECT_EQ(r.assignment[1], 0);
  EXPECT_EQ(r.assignment[2], 1);
  EXPECT_EQ(r.assignment[3], 1);
  EXPECT_EQ(r.penalty, 9);
  EXPECT_TRUE(r.optimal) << r.status;
  EXPECT_LE(r.seconds, 10);
}

TEST(WarmStart, SoftConstraintsOfHigherDegreeCostTheirShortfall) {
  // Soft 1 x1 + 1 x2 + 1 x3 + 1 x4 >= 4 (weight 8: 2 per unit) against
  // hard ~x1 + ~x2 >= 1 and ~x3 >= 1: at best a shortfall of 2, cost 4.
  auto t = load_text("p pb 4 3 100\n8 4 1 1 1 2 1 3 1 4 0\n100 1 1 -1 1 -2 0\n100 1 1 -3 0\n");
  warm_start_result r;
  ASSERT_TRUE(warm_start(*t, 10, r)) << r.status;
  long long penalty = -1;
  EXPECT_TRUE(model_penalty(*t, r.assignment, penalty));
  EXPECT_EQ(penalty, 4);
  EXPECT_EQ(r.penalty, 4);
  EXPECT_EQ(r.assignment[4], 1);
  EXPECT_EQ(r.assignment[3], 0);
}

TEST(WarmStart, ReportsUnsatisfiableHardConstraints) {
  auto t = load_text("p pb 1 2 10\n10 1 1 1 0\n10 1 1 -1 0\n");
  warm_start_result r;
  EXPECT_FALSE(warm_start(*t, 10, r));
  EXPECT_TRUE(r.assignment.empty());
  EXPECT_EQ(r.status, "unsatisfiable");
}

TEST(WarmStart, StaysWithinATinyBudget) {
  auto t = load_text(pigeonhole(11));
  for (double budget : {0.05, 0.3}) {
    SCOPED_TRACE("budget " + std::to_string(budget));
    warm_start_result r;
    EXPECT_FALSE(warm_start(*t, budget, r));
    EXPECT_TRUE(r.assignment.empty());
    // The child's own processor time, which the kill at the deadline bounds.
    EXPECT_LE(r.seconds, budget);
    // Stopped by z3's own timeout or by the kill, whichever came first.
    EXPECT_EQ(r.status.rfind("stopped", 0), 0u) << r.status;
  }
}

TEST(WarmStart, NoBudgetRunsNothing) {
  auto t = load_text("p pb 1 1 10\n10 1 1 1 0\n");
  warm_start_result r;
  EXPECT_FALSE(warm_start(*t, 0, r));
  EXPECT_EQ(r.seconds, 0);
  EXPECT_EQ(r.status, "no budget");
}

// The same scrutiny as cbc's: short budgets on feasible models, several
// runs at once, children killed at random; no false proof.
TEST(WarmStart, ShortBudgetsUnderLoadProveNothingFalse) {
  auto small = load_text(planted_instance(1, 400, 1000));
  auto large = load_text(planted_instance(2, 800, 3000));
  const std::vector<double> budgets = {0.05, 0.1, 0.2, 0.3, 0.45, 0.6, 0.75, 0.85, 1.0};
  engine_run z3 = [](const Tarnwick &t, double budget, engine_result &r) {
    warm_start(t, budget, r);
  };
  for (unsigned kill_seed : {0u, 7u}) {
    SCOPED_TRACE(kill_seed == 0 ? "under load" : "children killed at random, seed 7");
    std::vector<loaded_run> runs =
        run_under_load({small.get(), large.get()}, budgets, z3, 6, kill_seed);
    for (const std::string &fault : claim_faults(runs)) ADD_FAILURE() << fault;
  }
}
