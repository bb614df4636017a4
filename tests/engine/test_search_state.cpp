// Search-state initialisation worked by hand: unit weights, hard means and
// the running averages, sat counts, penalties, contributions to both
// scores, stack orders and the draws of the starting assignment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support.h"

namespace {

std::vector<int> stack_of(const int *stack, int fill) {
  return std::vector<int>(stack, stack + fill);
}

struct UnitWeightCase {
  long long weight;
  int degree;
  long long expected;
};

void PrintTo(const UnitWeightCase &c, std::ostream *os) {
  *os << "weight " << c.weight << ", degree " << c.degree;
}

class SoftUnitWeight : public ::testing::TestWithParam<UnitWeightCase> {};

TEST_P(SoftUnitWeight, IsTheExactCeilingOfWeightOverDegree) {
  const UnitWeightCase &c = GetParam();
  // One soft constraint over one variable; the top weight is far above every
  // weight of the table so the line is soft.
  std::string text = "p pb 1 1 9000000000000000000\n" + std::to_string(c.weight) + " " +
                     std::to_string(c.degree) + " 1 1 0\n";
  auto t = start(text);
  EXPECT_EQ(t->soft_unit_weight(0), c.expected);
  EXPECT_EQ(t->org_unit_weight[0], c.expected);
  EXPECT_EQ(t->unit_weight[0], c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Init, SoftUnitWeight,
    ::testing::Values(UnitWeightCase{5, 2, 3}, UnitWeightCase{4, 2, 2}, UnitWeightCase{1, 3, 1},
                      UnitWeightCase{7, 7, 1}, UnitWeightCase{7, 1, 7}, UnitWeightCase{0, 3, 0},
                      // ceil(-2.5) is -2, not the -3 of a rounding towards minus infinity
                      UnitWeightCase{-5, 2, -2},
                      // No share per unit: the weight itself, so raises stay bounded
                      UnitWeightCase{5, 0, 5}, UnitWeightCase{5, -4, 5},
                      // Above 2^53 a double quotient rounds the weight first
                      UnitWeightCase{9007199254740993LL, 2, 4503599627370497LL},
                      UnitWeightCase{1152921504606846977LL, 3, 384307168202282326LL},
                      UnitWeightCase{108086391056891907LL, 3, 36028797018963969LL}));

TEST(Init, PenaltyUsesTheRoundedUpUnitWeight) {
  // Weight 5, degree 2, all false: two units of deficit at 3 each.
  auto t = start("p pb 1 1 100\n5 2 2 1 0\n");
  EXPECT_EQ(t->sat_count[0], 0);
  EXPECT_EQ(t->soft_unsat_weight, 6);
  EXPECT_EQ(t->hard_unsat_nb, 0);
  EXPECT_EQ(stack_of(t->softunsat_stack, t->softunsat_stack_fill_pointer), std::vector<int>{0});
  EXPECT_EQ(t->sscore[1], 6);
}

struct AverageCase {
  const char *name;
  const char *text;
  long long ave_soft, ave_hard, inc_hard;
  std::vector<long long> hard_means;  // clause_weight of constraints 0, 1, ...
};

void PrintTo(const AverageCase &c, std::ostream *os) { *os << c.name; }

class Averages : public ::testing::TestWithParam<AverageCase> {};

TEST_P(Averages, FollowTheHardMeansAndTheSoftMean) {
  const AverageCase &c = GetParam();
  auto t = start(c.text);
  EXPECT_EQ(t->ave_soft_weight, c.ave_soft);
  EXPECT_EQ(t->ave_hard_weight, c.ave_hard);
  EXPECT_EQ(t->inc_hard_weight, c.inc_hard);
  for (size_t k = 0; k < c.hard_means.size(); ++k) {
    EXPECT_EQ(t->clause_weight[k], c.hard_means[k]) << "constraint " << k;
    EXPECT_EQ(t->org_unit_weight[k], 1) << "constraint " << k;
    EXPECT_EQ(t->unit_weight[k], 1) << "constraint " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Init, Averages,
    ::testing::Values(
        // Means 3, 4, 4: H = 11, quotient 3, remainder 2; soft mean 11 / 2 = 5.
        AverageCase{"means_3_4_4",
                    "p pb 3 5 1000\n1000 1 3 1 3 2 0\n1000 1 4 1 0\n1000 1 5 2 3 3 0\n"
                    "7 1 1 1 0\n4 1 1 2 0\n",
                    5,
                    3,
                    7,
                    {3, 4, 4}},
        // Coefficients 1, 2, 2 average 5 / 3, truncated to 1.
        AverageCase{
            "mean_truncated", "p pb 3 2 1000\n1000 1 1 1 2 2 2 3 0\n6 1 1 1 0\n", 6, 1, 6, {1}},
        AverageCase{"no_soft",
                    "p pb 3 3 1000\n1000 1 3 1 3 2 0\n1000 1 4 1 0\n1000 1 5 2 3 3 0\n",
                    0,
                    3,
                    2,
                    {3, 4, 4}},
        AverageCase{"no_hard", "p pb 2 2 1000\n7 1 1 1 0\n4 1 1 2 0\n", 5, 0, 5, {}},
        // A negative soft total truncates toward zero: -5 / 2 is -2.
        AverageCase{"negative_soft_total",
                    "p pb 3 5 1000\n1000 1 3 1 3 2 0\n1000 1 4 1 0\n1000 1 5 2 3 3 0\n"
                    "-7 1 1 1 0\n2 1 1 2 0\n",
                    -2,
                    3,
                    0,
                    {3, 4, 4}},
        // A hard constraint without literals has mean 0 and still counts.
        AverageCase{"empty_hard",
                    "p pb 2 3 1000\n1000 1 3 1 3 2 0\n1000 1 4 1 0\n1000 0 0\n",
                    0,
                    2,
                    1,
                    {3, 4, 0}},
        AverageCase{"nothing", "p pb 0 0 1000\n", 0, 0, 0, {}}),
    [](const ::testing::TestParamInfo<AverageCase> &info) { return std::string(info.param.name); });

TEST(Init, ContributionsFollowTheTableForEveryState) {
  // C0 soft, degree 4, unit 2: x1 true, deficit 3.
  // C1 hard, degree 5: x5 (3) and x6 (6) true, slack 4; not-x7 false.
  // C2 soft, degree 3, unit 4: x8 (1) and not-x9 (2) true, exactly at degree.
  // C3 hard, degree 2: both false. x11 occurs nowhere.
  auto t = start(
      "p pb 13 4 100\n"
      "6 4 1 1 3 2 5 3 2 4 0\n"
      "100 5 3 5 6 6 2 -7 0\n"
      "10 3 1 8 2 -9 4 10 0\n"
      "100 2 1 12 1 13 0\n",
      {0, 1, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0});
  EXPECT_EQ(std::vector<int>(t->sat_count, t->sat_count + 4), (std::vector<int>{1, 9, 3, 0}));
  EXPECT_EQ(std::vector<long long>(t->score + 1, t->score + 14),
            (std::vector<long long>{0, 0, 0, 0, 0, -2, 0, 0, 0, 0, 0, 1, 1}));
  EXPECT_EQ(std::vector<long long>(t->sscore + 1, t->sscore + 14),
            (std::vector<long long>{-2, 6, 6, 4, 0, 0, 0, -4, -8, 0, 0, 0, 0}));
  EXPECT_EQ(t->soft_unsat_weight, 6);
  EXPECT_EQ(t->hard_unsat_nb, 1);
  EXPECT_EQ(stack_of(t->hardunsat_stack, t->hardunsat_stack_fill_pointer), std::vector<int>{3});
  EXPECT_EQ(stack_of(t->softunsat_stack, t->softunsat_stack_fill_pointer), std::vector<int>{0});
  EXPECT_EQ(stack_of(t->goodvar_stack, t->goodvar_stack_fill_pointer),
            (std::vector<int>{2, 3, 4, 12, 13}));
  for (int v : {1, 5, 6, 7, 8, 9, 10, 11}) EXPECT_EQ(t->already_in_goodvar_stack[v], -1) << v;
  EXPECT_EQ(t->clause_weight[1], 3);
  EXPECT_EQ(t->clause_weight[3], 1);
  EXPECT_EQ(state_mismatch(*t, {}), "");
}

TEST(Init, StacksHoldTheirEntriesInIncreasingOrder) {
  // Hard and soft interleaved, one satisfied hard line among them.
  auto t = start(
      "p pb 7 7 100\n"
      "100 1 1 1 0\n"
      "3 1 1 2 0\n"
      "100 1 1 -7 0\n"
      "100 1 1 3 0\n"
      "3 1 1 4 0\n"
      "3 1 1 5 0\n"
      "100 1 1 6 0\n");
  EXPECT_EQ(stack_of(t->hardunsat_stack, t->hardunsat_stack_fill_pointer),
            (std::vector<int>{0, 3, 6}));
  EXPECT_EQ(stack_of(t->softunsat_stack, t->softunsat_stack_fill_pointer),
            (std::vector<int>{1, 4, 5}));
  EXPECT_EQ(t->index_in_hardunsat_stack[0], 0);
  EXPECT_EQ(t->index_in_hardunsat_stack[3], 1);
  EXPECT_EQ(t->index_in_hardunsat_stack[6], 2);
  EXPECT_EQ(t->index_in_softunsat_stack[1], 0);
  EXPECT_EQ(t->index_in_softunsat_stack[4], 1);
  EXPECT_EQ(t->index_in_softunsat_stack[5], 2);
  EXPECT_EQ(t->hard_unsat_nb, 3);
  EXPECT_EQ(stack_of(t->goodvar_stack, t->goodvar_stack_fill_pointer),
            (std::vector<int>{1, 2, 3, 4, 5, 6}));
  for (int v = 1; v <= 6; ++v) EXPECT_EQ(t->already_in_goodvar_stack[v], v - 1);
  EXPECT_EQ(t->already_in_goodvar_stack[7], -1);
}

const char *five_vars = "p pb 5 1 10\n10 1 1 1 1 2 1 3 1 4 1 5 0\n";

TEST(Init, RandomEntriesDrawOnceEachInIncreasingOrder) {
  for (unsigned seed : {1u, 2u, 3u, 77u, 12345u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    auto t = load_text(five_vars);
    t->settings();
    std::vector<int> init{0, 2, 1, 2, 0, 2};
    t->rng.seed(seed);
    t->init(init);
    int next = t->rng.next();
    std::vector<int> r = replay(seed, 4);
    EXPECT_EQ(std::vector<int>(t->cur_soln + 1, t->cur_soln + 6),
              (std::vector<int>{r[0] % 2, 1, r[1] % 2, 0, r[2] % 2}));
    // Exactly three draws: the next one is the fourth of the sequence.
    EXPECT_EQ(next, r[3]);
    EXPECT_EQ(init, (std::vector<int>{0, 2, 1, 2, 0, 2}));
  }
}

TEST(Init, FixedEntriesAndAnEmptyVectorDrawNothing) {
  const unsigned seed = 99;
  int first = replay(seed, 1)[0];
  for (const std::vector<int> &init : {std::vector<int>{}, std::vector<int>{0, 1, 0, 1, 1, 0}}) {
    auto t = load_text(five_vars);
    t->settings();
    std::vector<int> copy = init;
    t->rng.seed(seed);
    t->init(copy);
    EXPECT_EQ(t->rng.next(), first);
    for (int v = 1; v <= 5; ++v)
      EXPECT_EQ(t->cur_soln[v], init.empty() ? 0 : init[v]) << "variable " << v;
  }
}

TEST(Init, EveryTryStartsFromTheSameWeightsAndState) {
  const char *text =
      "p pb 4 4 10\n"
      "10 2 1 3 2 1 1 -2 0\n"
      "10 1 1 -1 1 -3 0\n"
      "3 1 1 2 0\n"
      "2 2 2 -4 0\n";
  std::vector<int> init;
  auto t = start(text);
  auto fresh = start(text);
  // Disturb everything a try changes: weights (soft gate forced open),
  // averages, assignment, scores, stacks and time stamps.
  for (int round = 0; round < 5; ++round) {
    t->opt_unsat_weight = t->soft_unsat_weight;
    t->increase_weights();
    int v = round % 4 + 1;
    t->flip(v);
    t->time_stamp[v] = round + 1;
  }
  for (int v = 1; v <= 4; ++v) t->best_soln[v] = 1;
  t->init(init);

  const int n = t->num_vars, m = t->num_clauses;
  auto same = [](const auto *a, const auto *b, int from, int to) {
    for (int i = from; i < to; ++i)
      if (a[i] != b[i]) return false;
    return true;
  };
  EXPECT_TRUE(same(t->unit_weight, fresh->unit_weight, 0, m));
  EXPECT_TRUE(same(t->org_unit_weight, fresh->org_unit_weight, 0, m));
  EXPECT_TRUE(same(t->sat_count, fresh->sat_count, 0, m));
  EXPECT_TRUE(same(t->score, fresh->score, 1, n + 1));
  EXPECT_TRUE(same(t->sscore, fresh->sscore, 1, n + 1));
  EXPECT_TRUE(same(t->cur_soln, fresh->cur_soln, 1, n + 1));
  EXPECT_TRUE(same(t->time_stamp, fresh->time_stamp, 1, n + 1));
  EXPECT_EQ(t->ave_soft_weight, fresh->ave_soft_weight);
  EXPECT_EQ(t->ave_hard_weight, fresh->ave_hard_weight);
  EXPECT_EQ(t->inc_hard_weight, fresh->inc_hard_weight);
  EXPECT_EQ(t->soft_unsat_weight, fresh->soft_unsat_weight);
  EXPECT_EQ(stack_of(t->hardunsat_stack, t->hardunsat_stack_fill_pointer),
            stack_of(fresh->hardunsat_stack, fresh->hardunsat_stack_fill_pointer));
  EXPECT_EQ(stack_of(t->softunsat_stack, t->softunsat_stack_fill_pointer),
            stack_of(fresh->softunsat_stack, fresh->softunsat_stack_fill_pointer));
  EXPECT_EQ(stack_of(t->goodvar_stack, t->goodvar_stack_fill_pointer),
            stack_of(fresh->goodvar_stack, fresh->goodvar_stack_fill_pointer));
  // The recorded assignment belongs to the run, not to the try.
  for (int v = 1; v <= 4; ++v) EXPECT_EQ(t->best_soln[v], 1);
  EXPECT_EQ(state_mismatch(*t, {}), "");
}

}  // namespace
