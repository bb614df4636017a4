// Weight scaling: the scaled weights, the record by true cost where the
// scaled and the true orderings differ, and the return to true terms.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>

#include "strategy.h"
#include "support.h"
#include "weight_scaling.h"

TEST(WeightScaling, ScalesSoftWeightsToTheLimit) {
  struct scaling_case {
    const char *name;
    long long limit;
    std::vector<long long> weights;  // soft weights in file order; top is 1000000000
    std::vector<long long> scaled;   // empty: left as they are
  };
  const long long top = 1000000000;
  for (const scaling_case &c : std::vector<scaling_case>{
           {"largest to the limit, rounded, at least 1",
            100,
            {1000000, 500000, 3004, 3},
            {100, 50, 1, 1}},
           {"no limit", 0, {1000000, 3}, {}},
           {"already within", 1000000, {1000000, 3}, {}},
           {"a weight of 0 stays 0", 10, {100, 0}, {10, 0}},
       }) {
    SCOPED_TRACE(c.name);
    std::ostringstream text;
    text << "p pb 1 " << c.weights.size() + 1 << " " << top << "\n" << top << " 1 1 1 0\n";
    for (long long w : c.weights) text << w << " 1 1 -1 0\n";
    auto t = load_text(text.str());
    weight_scaling s;
    scale_soft_weights(*t, c.limit, s);
    EXPECT_EQ(s.active, !c.scaled.empty());
    const std::vector<long long> &expect = c.scaled.empty() ? c.weights : c.scaled;
    long long total = 0;
    for (size_t i = 0; i < expect.size(); ++i) {
      EXPECT_EQ(t->org_clause_weight[i + 1], expect[i]) << "constraint " << i + 1;
      total += expect[i];
    }
    EXPECT_EQ(t->org_clause_weight[0], top) << "hard constraints keep the top weight";
    EXPECT_EQ(t->total_soft_weight, total);
    EXPECT_EQ(t->opt_unsat_weight, total + 1);
  }
}

TEST(WeightScaling, AScaledWeightNeverBecomesTheTop) {
  // A soft weight above the top (soft, as every weight other than the top
  // is) that scales to exactly the top moves off it.
  auto t = load_text("p pb 1 3 10\n10 1 1 1 0\n20 1 1 -1 0\n5 1 1 -1 0\n");
  weight_scaling s;
  scale_soft_weights(*t, 10, s);
  ASSERT_TRUE(s.active);
  EXPECT_EQ(t->org_clause_weight[1], 9);
  EXPECT_EQ(t->org_clause_weight[2], 3);  // 2.5 rounds away from zero
}

namespace {

// Hard: exactly one of x1, x2, x3 (as two constraints). Soft: x1 costs
// 1003, x2 costs 1001, x3 costs 1002. Scaled to at most 1 every option
// costs 1, so the scaled search cannot tell them apart; the true optimum is
// x2 alone.
const char *three_options =
    "p pb 3 5 100000\n"
    "100000 1 1 1 1 2 1 3 0\n"
    "100000 2 1 -1 1 -2 1 -3 0\n"
    "1003 1 1 -1 0\n"
    "1001 1 1 -2 0\n"
    "1002 1 1 -3 0\n";

}  // namespace

TEST(WeightScaling, KeepsTheBestByTrueCostAmongScaledTies) {
  auto t = load_text(three_options);
  weight_scaling s;
  scale_soft_weights(*t, 1, s);
  ASSERT_TRUE(s.active);
  t->settings();
  struct offer {
    std::vector<int> assignment;
    long long true_cost;
    long long best_after;
  };
  for (const offer &o : std::vector<offer>{
           {{0, 1, 0, 0}, 1003, 1003}, {{0, 0, 1, 0}, 1001, 1001}, {{0, 0, 0, 1}, 1002, 1001}}) {
    std::vector<int> init = o.assignment;
    t->init(init);
    ASSERT_EQ(t->hard_unsat_nb, 0);
    EXPECT_EQ(t->soft_unsat_weight, 1) << "every option costs 1 once scaled";
    EXPECT_EQ(true_penalty(*t, s), o.true_cost);
    weigh_candidate(*t, &s);
    EXPECT_EQ(s.best_cost, o.best_after);
  }
  restore_true_weights(*t, s);
  EXPECT_EQ(t->org_clause_weight[2], 1003);
  EXPECT_EQ(t->opt_unsat_weight, 1001);
  EXPECT_EQ(t->best_soln[2], 1);
  EXPECT_EQ(t->best_soln[1] + t->best_soln[3], 0);
  testing::internal::CaptureStdout();
  bool verified = t->verify_sol();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(verified) << out;
}

TEST(WeightScaling, SearchReportsTheTrueOptimumOfScaledTies) {
  // The search on scaled weights records the first option it reaches and
  // meets the others only as ties; the front end's improvement hook sees
  // true costs only, never rising.
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    auto t = load_text(three_options);
    std::vector<long long> seen;
    t->on_improvement = [](Tarnwick &solver, void *c) {
      static_cast<std::vector<long long> *>(c)->push_back(solver.opt_unsat_weight);
    };
    t->on_improvement_context = &seen;
    long long shown = -1;  // what periodic output would show at the clock check
    t->on_clock_check = [](Tarnwick &solver, void *c) {
      *static_cast<long long *>(c) = solver.opt_unsat_weight;
    };
    t->on_clock_check_context = &shown;
    t->cutoff_time = 0;  // 999 flips
    t->rng.seed(seed);
    std::vector<int> init;
    search_strategies strategies;
    strategies.scale_limit = 1;
    strategy_report report;
    search_with_strategies(*t, init, strategies, report);
    EXPECT_TRUE(report.scaled);
    ASSERT_EQ(t->best_soln_feasible, 1);
    EXPECT_EQ(t->opt_unsat_weight, 1001);
    testing::internal::CaptureStdout();
    bool verified = t->verify_sol();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(verified) << out;
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 1001);
    EXPECT_GE(seen.size(), 2u) << "the optimum should come from a tie, after a worse record";
    EXPECT_GT(report.candidates, (long long)seen.size());
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i], seen[i - 1]);
    EXPECT_EQ(t->on_improvement_context, &seen) << "the front end's hook is put back";
    EXPECT_EQ(shown, 1001) << "the clock-check hook sees the true record, not the scaled one";
    EXPECT_EQ(t->on_clock_check_context, &shown);
  }
}

TEST(WeightScaling, WithoutScalingTheRunIsThePlainOne) {
  auto plain = load_text(three_options);
  auto wrapped = load_text(three_options);
  plain->cutoff_time = wrapped->cutoff_time = 0;
  std::vector<int> init1, init2;
  plain->rng.seed(7);
  plain->local_search_with_decimation(init1);
  wrapped->rng.seed(7);
  search_strategies none;
  strategy_report report;
  search_with_strategies(*wrapped, init2, none, report);
  EXPECT_FALSE(report.scaled);
  EXPECT_EQ(plain->opt_unsat_weight, wrapped->opt_unsat_weight);
  EXPECT_EQ(plain->step, wrapped->step);
  EXPECT_EQ(plain->tries, wrapped->tries);
  for (int v = 1; v <= plain->num_vars; ++v) EXPECT_EQ(plain->best_soln[v], wrapped->best_soln[v]);
}
