// Constraint weighting worked by hand: the soft gate, the fold of the hard
// average, the amounts by which hard and soft raises move the scores, and
// the good-stack checks that follow each change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace {

std::vector<int> stack_of(const int *stack, int fill) {
  return std::vector<int>(stack, stack + fill);
}

// H0 hard x1 + x2 >= 1 (false, mean 1); S1 soft x3 weight 4; S2 soft x4
// weight 6. Soft mean 10 / 2 = 5; ave_hard 1; inc_hard 0 + 5.
const char *gate_instance = "p pb 4 3 1000\n1000 1 1 1 1 2 0\n4 1 1 3 0\n6 1 1 4 0\n";

struct GateCase {
  long long soft_minus_hard;  // ave_soft_weight - ave_hard_weight
  long long opt_offset;       // opt_unsat_weight - soft_unsat_weight
  bool open;
};

void PrintTo(const GateCase &c, std::ostream *os) {
  *os << "difference " << c.soft_minus_hard << ", opt - penalty " << c.opt_offset;
}

class Gate : public ::testing::TestWithParam<GateCase> {};

TEST_P(Gate, OpensOnlyBelowADifferenceOf100AndWithoutImprovement) {
  const GateCase &c = GetParam();
  auto t = start(gate_instance);
  ASSERT_EQ(t->ave_hard_weight, 1);
  ASSERT_EQ(t->inc_hard_weight, 5);
  ASSERT_EQ(t->soft_unsat_weight, 10);
  t->ave_soft_weight = t->ave_hard_weight + c.soft_minus_hard;
  t->opt_unsat_weight = t->soft_unsat_weight + c.opt_offset;
  const long long ave_soft = t->ave_soft_weight;

  t->update_clause_weights();

  // The hard half runs either way.
  EXPECT_EQ(t->unit_weight[0], 2);
  EXPECT_EQ(t->score[1], 2);
  EXPECT_EQ(t->unit_weight[1], c.open ? 8 : 4);
  EXPECT_EQ(t->unit_weight[2], c.open ? 12 : 6);
  EXPECT_EQ(t->sscore[3], c.open ? 8 : 4);
  EXPECT_EQ(t->sscore[4], c.open ? 12 : 6);
  EXPECT_EQ(t->ave_soft_weight, ave_soft + (c.open ? 5 : 0));
  // inc_hard: 5, plus the raised hard mean 1, plus 5 when open; one hard
  // constraint takes the whole fold.
  EXPECT_EQ(t->ave_hard_weight, 1 + 6 + (c.open ? 5 : 0));
  EXPECT_EQ(t->inc_hard_weight, 0);
  // The penalty is priced with the initial unit weights.
  EXPECT_EQ(t->soft_unsat_weight, 10);
  EXPECT_EQ(state_mismatch(*t, {}), "");
}

INSTANTIATE_TEST_SUITE_P(Weighting, Gate,
                         ::testing::Values(GateCase{99, 0, true}, GateCase{100, 0, false},
                                           GateCase{101, 0, false}, GateCase{-50, 0, true},
                                           GateCase{99, -1, true}, GateCase{99, 1, false},
                                           GateCase{100, -1, false}));

struct FoldCase {
  long long inc, ave_gain, remainder;
};

void PrintTo(const FoldCase &c, std::ostream *os) { *os << "inc_hard_weight " << c.inc; }

class Fold : public ::testing::TestWithParam<FoldCase> {};

TEST_P(Fold, RunsWithoutUnsatisfiedHardConstraints) {
  const FoldCase &c = GetParam();
  // Three satisfied hard constraints; the soft one is unsatisfied, but the
  // penalty is better than the record, so the gate stays shut.
  auto t = start("p pb 3 4 1000\n1000 1 1 -1 0\n1000 1 1 -2 0\n1000 1 1 -3 0\n5 1 1 1 0\n");
  ASSERT_EQ(t->hardunsat_stack_fill_pointer, 0);
  t->opt_unsat_weight = t->soft_unsat_weight + 1;
  t->ave_hard_weight = 10;
  t->inc_hard_weight = c.inc;
  t->increase_weights();
  EXPECT_EQ(t->ave_hard_weight, 10 + c.ave_gain);
  EXPECT_EQ(t->inc_hard_weight, c.remainder);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(t->unit_weight[k], t->org_unit_weight[k]) << k;
  EXPECT_EQ(state_mismatch(*t, {}), "");
}

INSTANTIATE_TEST_SUITE_P(Weighting, Fold,
                         ::testing::Values(FoldCase{7, 2, 1}, FoldCase{6, 2, 0}, FoldCase{2, 0, 2},
                                           FoldCase{-7, -2, -1}));

TEST(Weighting, HardRaiseMovesEachLiteralByItsShare) {
  // Degree 5, x1 (3) true: deficit 2. x2 (5) and x3 (1) false.
  for (int h_inc : {1, 2}) {
    SCOPED_TRACE("h_inc " + std::to_string(h_inc));
    auto t = start("p pb 3 1 1000\n1000 5 3 1 5 2 1 3 0\n", {0, 1, 0, 0});
    t->h_inc = h_inc;
    ASSERT_EQ(t->score[1], -3);
    ASSERT_EQ(t->score[2], 2);
    ASSERT_EQ(t->score[3], 1);
    ASSERT_EQ(t->clause_weight[0], 3);
    t->increase_weights();
    EXPECT_EQ(t->unit_weight[0], 1 + h_inc);
    EXPECT_EQ(t->score[1], -3 - 3 * h_inc);
    EXPECT_EQ(t->score[2], 2 + 2 * h_inc);
    EXPECT_EQ(t->score[3], 1 + 1 * h_inc);
    // The hard mean 3 is gathered and folded over the one hard constraint.
    EXPECT_EQ(t->ave_hard_weight, 3 + 3);
    EXPECT_EQ(t->inc_hard_weight, 0);
    EXPECT_EQ(stack_of(t->goodvar_stack, t->goodvar_stack_fill_pointer), (std::vector<int>{2, 3}));
    EXPECT_EQ(state_mismatch(*t, {}), "");
  }
}

TEST(Weighting, SoftRaiseMovesOnlyNonZeroContributions) {
  // S0 soft, degree 5, unit 2: x1 (6) and x2 (3) true, slack 4; x3 false.
  // S1 soft, degree 2, unit 2: x4 (1) true, deficit 1; x5 (3), x6 (1) false.
  // H2 hard, x7 true at its degree.
  auto t = start(
      "p pb 7 3 1000\n"
      "10 5 6 1 3 2 2 3 0\n"
      "3 2 1 4 3 5 1 6 0\n"
      "1000 1 1 7 0\n",
      {0, 1, 1, 0, 1, 0, 0, 1});
  ASSERT_EQ((std::vector<long long>(t->sscore + 1, t->sscore + 7)),
            (std::vector<long long>{-4, 0, 0, -2, 2, 2}));
  ASSERT_EQ(t->ave_soft_weight, 6);
  ASSERT_EQ(t->ave_hard_weight, 1);
  t->opt_unsat_weight = t->soft_unsat_weight;  // no improvement: gate open
  t->increase_weights();
  EXPECT_EQ(t->unit_weight[0], 4);
  EXPECT_EQ(t->unit_weight[1], 4);
  EXPECT_EQ(t->unit_weight[2], 1);
  // x1 falls by 2 x delta; x2 (w + d - s = -1) and the false x3 stay.
  // x4 falls by delta x 1; x5 and x6 rise by delta x min(w, 1).
  EXPECT_EQ((std::vector<long long>(t->sscore + 1, t->sscore + 7)),
            (std::vector<long long>{-8, 0, 0, -4, 4, 4}));
  EXPECT_EQ(t->score[7], -1);
  EXPECT_EQ(t->soft_unsat_weight, 2);
  EXPECT_EQ(t->ave_soft_weight, 12);
  EXPECT_EQ(t->ave_hard_weight, 1 + 12);
  EXPECT_EQ(t->inc_hard_weight, 0);
  EXPECT_EQ(stack_of(t->goodvar_stack, t->goodvar_stack_fill_pointer), (std::vector<int>{5, 6}));
  EXPECT_EQ(state_mismatch(*t, {}), "");
}

TEST(Weighting, AVariableRaisedThenLoweredInOneCallLeavesTheStack) {
  // H0 hard x1 + x2 + x3 >= 1, all false. H1, H2 hard: not-x2, not-x3 true
  // at degree. S3 soft weight 1: not-x1 true at degree. Every sum is 0.
  auto t = start(
      "p pb 3 4 1000\n"
      "1000 1 1 1 1 2 1 3 0\n"
      "1000 1 1 -2 0\n"
      "1000 1 1 -3 0\n"
      "1 1 1 -1 0\n");
  ASSERT_EQ(t->goodvar_stack_fill_pointer, 0);
  t->opt_unsat_weight = t->soft_unsat_weight;
  t->increase_weights();
  // The hard half pushes x1, x2, x3 in that order; the soft half brings x1
  // back to 0 and removes it, so x3 moves into its place.
  EXPECT_EQ(stack_of(t->goodvar_stack, t->goodvar_stack_fill_pointer), (std::vector<int>{3, 2}));
  EXPECT_EQ(t->already_in_goodvar_stack[1], -1);
  EXPECT_EQ(t->score[1] + t->sscore[1], 0);
  EXPECT_EQ(state_mismatch(*t, {}), "");
}

TEST(Weighting, RaisesFollowTheHardStackThenTheConstraintOrder) {
  // Hard x1 >= 1 and x2 >= 1 are unsatisfied, soft x4 >= 1 (constraint 2)
  // and x3 >= 1 (constraint 3) too; hard lines on the negations balance
  // every sum to 0, and each raise makes its variable good.
  auto t = start(
      "p pb 4 8 1000\n"
      "1000 1 1 1 0\n1000 1 1 2 0\n1 1 1 4 0\n1 1 1 3 0\n"
      "1000 1 1 -1 0\n1000 1 1 -2 0\n1000 1 1 -3 0\n1000 1 1 -4 0\n");
  ASSERT_EQ(t->goodvar_stack_fill_pointer, 0);
  // The hard half walks the stack as it stands, not by constraint number.
  t->hardunsat_stack[0] = 1, t->index_in_hardunsat_stack[1] = 0;
  t->hardunsat_stack[1] = 0, t->index_in_hardunsat_stack[0] = 1;
  t->opt_unsat_weight = t->soft_unsat_weight;
  t->increase_weights();
  EXPECT_EQ(stack_of(t->goodvar_stack, t->goodvar_stack_fill_pointer),
            (std::vector<int>{2, 1, 4, 3}));
  EXPECT_EQ(state_mismatch(*t, {}), "");
}

TEST(Weighting, WithoutSoftConstraints) {
  // H0 x1 >= 1 false; H1 not-x1 + x2 >= 1 true.
  auto t = start("p pb 2 2 10\n10 1 1 1 0\n10 1 1 -1 1 2 0\n");
  EXPECT_EQ(t->ave_soft_weight, 0);
  EXPECT_EQ(t->ave_hard_weight, 1);
  EXPECT_EQ(t->inc_hard_weight, 0);
  t->opt_unsat_weight = 0;  // every other condition of the gate holds
  t->increase_weights();
  EXPECT_EQ(t->unit_weight[0], 2);
  EXPECT_EQ(t->ave_soft_weight, 0);
  EXPECT_EQ(t->ave_hard_weight, 1);  // inc 1 over two hard constraints
  EXPECT_EQ(t->inc_hard_weight, 1);
  EXPECT_EQ(state_mismatch(*t, {}), "");
  t->smooth_weights();
  EXPECT_EQ(t->unit_weight[0], 2 - 1);
  EXPECT_EQ(t->ave_soft_weight, 0);
  EXPECT_EQ(state_mismatch(*t, {}), "");
}

TEST(Weighting, WithoutHardConstraints) {
  auto t = start("p pb 2 2 10\n3 1 1 1 0\n5 1 1 2 0\n");
  EXPECT_EQ(t->ave_soft_weight, 4);
  EXPECT_EQ(t->ave_hard_weight, 0);
  EXPECT_EQ(t->inc_hard_weight, 4);
  t->opt_unsat_weight = t->soft_unsat_weight;
  t->increase_weights();
  EXPECT_EQ(t->unit_weight[0], 6);
  EXPECT_EQ(t->unit_weight[1], 10);
  EXPECT_EQ(t->ave_soft_weight, 8);
  // Nothing to fold into.
  EXPECT_EQ(t->ave_hard_weight, 0);
  EXPECT_EQ(t->inc_hard_weight, 8);
  EXPECT_EQ(state_mismatch(*t, {}), "");
  // The penalty is better than the record: soft weights and averages fall.
  t->opt_unsat_weight = t->soft_unsat_weight + 1;
  t->smooth_weights();
  EXPECT_EQ(t->unit_weight[0], 5);
  EXPECT_EQ(t->unit_weight[1], 9);
  EXPECT_EQ(t->ave_soft_weight, 4);
  EXPECT_EQ(t->inc_hard_weight, 4);
  EXPECT_EQ(state_mismatch(*t, {}), "");
}

TEST(Weighting, InstancesWithoutOneKindStillSearch) {
  for (const char *text : {"p pb 2 2 10\n10 1 1 1 0\n10 1 1 -1 1 -2 0\n",
                           "p pb 2 3 10\n3 1 1 1 0\n5 1 1 -1 0\n2 1 1 2 0\n"}) {
    SCOPED_TRACE(text);
    auto t = load_text(text);
    t->cutoff_time = 0;
    std::vector<int> init;
    t->local_search_with_decimation(init);
    EXPECT_EQ(t->best_soln_feasible, 1);
    EXPECT_EQ(state_mismatch(*t, std::vector<char>(3, 1)), "");
  }
}

}  // namespace
