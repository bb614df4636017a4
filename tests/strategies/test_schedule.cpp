// The schedule of the engines: each one's processor time on the clock, a
// proof settling the run before the next engine, and the best assignment
// of all as the search's start.
#include <gtest/gtest.h>

#include "instance_gen.h"
#include "schedule.h"
#include "support.h"

namespace {

const char *const kThree =
    "p pb 3 4 100\n100 2 1 1 1 2 1 3 0\n9 3 3 -1 0\n4 1 1 -2 0\n5 1 1 -3 0\n";

}  // namespace

// z3 spends its budget on the pigeons (its clauses make it slow there);
// cbc's cuts refute them at once. Both engines' time is on the clock.
TEST(Schedule, EveryEnginesTimeIsOnTheClockAndItsProofStands) {
  auto t = load_text(pigeonhole(11));
  t->cutoff_time = 3;
  engine_budgets budgets;
  budgets.warm_start = 1;
  budgets.milp = 5;
  t->start_timing();
  double before = t->get_runtime();
  std::vector<int> init;
  engine_outcome outcome;
  EXPECT_FALSE(run_engines(*t, budgets, init, outcome));
  double charged = t->get_runtime() - before;
  t->start_timing();
  EXPECT_FALSE(outcome.warm.proved_infeasible) << outcome.warm.status;
  EXPECT_LE(outcome.warm.seconds, 0.3) << "a tenth of the limit";
  EXPECT_TRUE(outcome.milp.proved_infeasible) << outcome.milp.status;
  EXPECT_LE(outcome.milp.seconds, 1.5) << "half the limit";
  EXPECT_TRUE(outcome.best.proved_infeasible);
  EXPECT_TRUE(init.empty());
  EXPECT_GE(charged, outcome.warm.seconds + outcome.milp.seconds - 0.02);
}

// What the engines find becomes the start of the search; a proof of the
// first leaves the second unrun.
TEST(Schedule, TheBestAssignmentIsTheStartAndAProofEndsTheSchedule) {
  struct row {
    const char *what;
    double warm, milp;
    bool milp_ran;
  };
  const std::vector<row> rows = {
      {"z3 proves it", 1, 5, false},
      {"cbc alone", 0, 5, true},
  };
  auto t = load_text(kThree);
  t->cutoff_time = 20;
  for (const row &c : rows) {
    SCOPED_TRACE(c.what);
    engine_budgets budgets;
    budgets.warm_start = c.warm;
    budgets.milp = c.milp;
    std::vector<int> init;
    engine_outcome outcome;
    t->start_timing();
    ASSERT_TRUE(run_engines(*t, budgets, init, outcome));
    t->start_timing();
    EXPECT_EQ(init, (std::vector<int>{0, 0, 1, 1}));
    EXPECT_TRUE(outcome.best.optimal);
    EXPECT_EQ(outcome.best.penalty, 9);
    EXPECT_EQ(!outcome.milp.status.empty(), c.milp_ran) << outcome.milp.status;
  }
}
