// The flip worked by hand: one constraint per case, the six transitions of
// a literal that becomes true (T1-T3) or false (F1-F3), with the exact
// scores, penalty, sat count and stacks before and after.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace {

std::vector<int> stack_of(const int *stack, int fill) {
  return std::vector<int>(stack, stack + fill);
}

struct FlipCase {
  const char *name;
  const char *text;  // one constraint, number 0
  std::vector<int> init;
  int flipvar;
  // The score the constraint feeds (score when hard, sscore when soft) of
  // x1 .. xn, before and after the flip; the other score stays 0.
  std::vector<long long> before, after;
  long long penalty_before, penalty_after;
  int sat_after;
  bool unsat_after;
  std::vector<int> good_before, good_after;
};

void PrintTo(const FlipCase &c, std::ostream *os) { *os << c.name; }

class FlipCases : public ::testing::TestWithParam<FlipCase> {};

TEST_P(FlipCases, UpdateExactly) {
  const FlipCase &c = GetParam();
  auto t = start(c.text, c.init);
  const int n = t->num_vars;
  const bool hard = t->org_clause_weight[0] == t->top_clause_weight;
  const long long *fed = hard ? t->score : t->sscore;
  const long long *other = hard ? t->sscore : t->score;
  ASSERT_EQ(std::vector<long long>(fed + 1, fed + n + 1), c.before);
  ASSERT_EQ(t->soft_unsat_weight, c.penalty_before);
  ASSERT_EQ(stack_of(t->goodvar_stack, t->goodvar_stack_fill_pointer), c.good_before);

  t->flip(c.flipvar);

  EXPECT_EQ(std::vector<long long>(fed + 1, fed + n + 1), c.after);
  EXPECT_EQ(std::vector<long long>(other + 1, other + n + 1), std::vector<long long>(n, 0));
  EXPECT_EQ(t->soft_unsat_weight, c.penalty_after);
  EXPECT_EQ(t->sat_count[0], c.sat_after);
  const int *stack = hard ? t->hardunsat_stack : t->softunsat_stack;
  int fill = hard ? t->hardunsat_stack_fill_pointer : t->softunsat_stack_fill_pointer;
  EXPECT_EQ(stack_of(stack, fill), c.unsat_after ? std::vector<int>{0} : std::vector<int>{});
  EXPECT_EQ(t->hard_unsat_nb, hard && c.unsat_after ? 1 : 0);
  EXPECT_EQ(stack_of(t->goodvar_stack, t->goodvar_stack_fill_pointer), c.good_after);
  std::vector<char> off(n + 1, 0);
  off[c.flipvar] = 1;
  EXPECT_EQ(state_mismatch(*t, off), "");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Flip, FlipCases,
    ::testing::Values(
        // Coefficient 1 becomes true at deficit 3 (soft, unit 3): only false
        // literals change, coefficient 1 keeps its share, 5 loses one unit.
        // x1 leaves the good stack from the bottom, so x4 moves into its place.
        FlipCase{"T1_still_short", "p pb 5 1 100\n12 4 1 1 1 2 5 3 2 4 1 5 0\n",
                 {0, 0, 0, 0, 0, 1}, 1,
                 {3, 3, 9, 6, -3}, {-3, 3, 6, 6, -3},
                 9, 6, 2, true, {1, 2, 3, 4}, {4, 2, 3}},
        // s' = d: still case T1, and the constraint leaves the soft stack.
        FlipCase{"T1_reaches_degree", "p pb 4 1 100\n6 3 1 1 2 2 1 3 3 4 0\n",
                 {0, 1, 0, 0, 0}, 2,
                 {-2, 4, 2, 4}, {-2, -4, 0, 0},
                 4, 0, 3, false, {2, 3, 4}, {}},
        // Unit 2, degree 3, s = 1, coefficient 4 becomes true: the penalty
        // falls by min(4, 2) x 2 = 4 and s becomes 5.
        FlipCase{"T2_passes_degree", "p pb 4 1 100\n6 3 1 1 4 2 2 3 3 4 0\n",
                 {0, 1, 0, 0, 0}, 2,
                 {-2, 4, 4, 4}, {0, -4, 0, 0},
                 4, 0, 5, false, {2, 3, 4}, {}},
        // Hard, slack 1 afterwards: the true literals keep part of their loss.
        FlipCase{"T2_hard", "p pb 4 1 100\n100 5 3 1 3 2 1 3 6 4 0\n",
                 {0, 1, 0, 0, 0}, 2,
                 {-3, 2, 1, 2}, {-2, -2, 0, 0},
                 0, 0, 6, false, {2, 3, 4}, {}},
        // From exactly the degree (s = d): T2 without a transition.
        FlipCase{"T2_from_degree", "p pb 4 1 100\n100 3 1 1 2 2 4 3 1 4 0\n",
                 {0, 1, 1, 0, 0}, 3,
                 {-1, -2, 0, 0}, {0, 0, 0, 0},
                 0, 0, 7, false, {}, {}},
        // Satisfied before and after (soft, unit 3): only true literals change.
        FlipCase{"T3", "p pb 4 1 100\n15 5 6 1 1 2 1 3 2 4 0\n",
                 {0, 1, 1, 0, 0}, 3,
                 {-12, 0, 0, 0}, {-9, 0, 0, 0},
                 0, 0, 8, false, {}, {}},
        // Coefficient 2 leaves a hard constraint with slack 5: still satisfied.
        FlipCase{"F1", "p pb 4 1 100\n100 6 2 1 5 2 4 3 3 4 0\n",
                 {0, 1, 1, 1, 0}, 1,
                 {0, 0, 0, 0}, {0, -2, -1, 0},
                 0, 0, 9, false, {}, {}},
        // s' = d: still case F1.
        FlipCase{"F1_down_to_degree", "p pb 4 1 100\n100 3 1 1 2 2 1 3 2 4 0\n",
                 {0, 1, 1, 1, 0}, 1,
                 {0, -1, 0, 0}, {0, -2, -1, 0},
                 0, 0, 3, false, {}, {}},
        // Hard at exactly its degree, coefficient 2 becomes false: it joins the
        // hard stack. The neighbours join the good stack in neighbour order
        // (x4 is met before x3); x1 is good too but not put back.
        FlipCase{"F2_from_degree", "p pb 4 1 100\n100 3 2 1 1 2 1 4 4 3 0\n",
                 {0, 1, 1, 0, 0}, 1,
                 {-2, -1, 0, 0}, {2, -1, 2, 1},
                 0, 0, 1, true, {}, {4, 3}},
        // Soft with slack 2 (unit 3) falls to deficit 2: penalty 2 x 3.
        FlipCase{"F2_soft", "p pb 4 1 100\n9 3 4 1 1 2 2 3 5 4 0\n",
                 {0, 1, 1, 0, 0}, 1,
                 {-6, 0, 0, 0}, {6, -3, 6, 6},
                 0, 6, 1, true, {}, {3, 4}},
        // Short before and after (soft, unit 2): only false literals change.
        FlipCase{"F3", "p pb 4 1 100\n8 4 1 1 2 2 1 3 3 4 0\n",
                 {0, 1, 1, 0, 0}, 1,
                 {-2, -4, 2, 2}, {2, -4, 2, 4},
                 2, 4, 2, true, {3, 4}, {3, 4}},
        // x1 twice in one constraint: two T1 steps, the second reaching the
        // degree; each occurrence sees the sat count the previous one left.
        FlipCase{"twice_in_one_constraint", "p pb 3 1 100\n4 3 1 1 2 1 2 2 0\n",
                 {}, 1,
                 {6, 4, 0}, {-6, 0, 0},
                 6, 0, 3, false, {1, 2}, {}},
        // x1 twice, T1 then T2 past the degree: its own scores are the
        // negation of the old ones (-8), not the per-literal sum at slack 1
        // (-4), so that flipping it back is never also an improvement.
        FlipCase{"twice_past_degree", "p pb 3 1 100\n6 3 2 1 2 1 1 2 0\n",
                 {}, 1,
                 {8, 2, 0}, {-8, 0, 0},
                 6, 0, 4, false, {1, 2}, {}}),
    [](const ::testing::TestParamInfo<FlipCase> &info) { return std::string(info.param.name); });
// clang-format on

// Hard and soft lines over shared variables, duplicates and negations.
const char *mixed =
    "p pb 6 7 50\n"
    "50 2 1 1 2 -2 1 3 0\n"
    "50 3 2 2 2 4 1 -5 1 2 0\n"
    "7 2 1 1 1 3 1 6 0\n"
    "9 4 3 -1 2 5 2 -6 0\n"
    "50 1 1 -3 1 -4 0\n"
    "4 1 1 5 0\n"
    "3 5 4 6 2 -2 0\n";

TEST(Flip, FlippingTwiceRestoresTheState) {
  for (int v = 1; v <= 6; ++v) {
    SCOPED_TRACE("variable " + std::to_string(v));
    auto t = start(mixed, {0, 1, 0, 1, 0, 1, 0});
    auto fresh = start(mixed, {0, 1, 0, 1, 0, 1, 0});
    t->flip(v);
    t->flip(v);
    for (int u = 1; u <= 6; ++u) {
      EXPECT_EQ(t->cur_soln[u], fresh->cur_soln[u]) << u;
      EXPECT_EQ(t->score[u], fresh->score[u]) << u;
      EXPECT_EQ(t->sscore[u], fresh->sscore[u]) << u;
    }
    for (int k = 0; k < 7; ++k) EXPECT_EQ(t->sat_count[k], fresh->sat_count[k]) << k;
    EXPECT_EQ(t->soft_unsat_weight, fresh->soft_unsat_weight);
    EXPECT_EQ(t->hard_unsat_nb, fresh->hard_unsat_nb);
    // Membership is checked from scratch; v itself is never put back by
    // its own flip, whichever way its sum went.
    std::vector<char> off(7, 0);
    off[v] = 1;
    EXPECT_EQ(state_mismatch(*t, off), "");
    EXPECT_EQ(t->already_in_goodvar_stack[v], -1);
  }
}

TEST(Flip, TheFlippedVariableIsNotPutBack) {
  // x1 loses 2 in the hard constraint and 3 in the soft one: -5 in all.
  auto t = start("p pb 2 2 100\n100 2 2 -1 0\n3 1 1 -1 1 2 0\n");
  ASSERT_EQ(t->score[1] + t->sscore[1], -5);
  ASSERT_EQ(t->already_in_goodvar_stack[1], -1);
  t->flip(1);
  EXPECT_EQ(t->score[1], 2);
  EXPECT_EQ(t->sscore[1], 3);
  EXPECT_EQ(t->already_in_goodvar_stack[1], -1);
  // Its neighbour x2 became good too and is pushed.
  EXPECT_EQ(stack_of(t->goodvar_stack, t->goodvar_stack_fill_pointer), std::vector<int>{2});
  EXPECT_EQ(state_mismatch(*t, {0, 1}), "");
}

TEST(Flip, ANeighbourIsPushedOnce) {
  // x2 shares two constraints with x1 (and stands twice in the first); the
  // flip of x1 makes x2 good through both.
  auto t = start("p pb 3 2 100\n100 1 1 -1 1 2 1 2 0\n5 1 1 -1 1 2 0\n");
  ASSERT_EQ(t->goodvar_stack_fill_pointer, 0);
  t->flip(1);
  EXPECT_EQ(t->score[2], 2);
  EXPECT_EQ(t->sscore[2], 5);
  EXPECT_EQ(stack_of(t->goodvar_stack, t->goodvar_stack_fill_pointer), std::vector<int>{2});
  EXPECT_EQ(t->already_in_goodvar_stack[2], 0);
  EXPECT_EQ(state_mismatch(*t, {0, 1}), "");
}

TEST(Flip, ScoresBeyond32BitsStayExact) {
  // Unit weights of 5e12 and 3e12 put both soft scores of x1 far past 2^32.
  const long long a = 5000000000000LL, b = 3000000000000LL;
  auto t = start(
      "p pb 2 2 9000000000000000000\n5000000000000 1 1 1 1 2 0\n"
      "3000000000000 1 1 1 0\n");
  ASSERT_EQ(t->sscore[1], a + b);
  ASSERT_EQ(t->sscore[2], a);
  t->flip(1);
  EXPECT_EQ(t->sscore[1], -(a + b));
  EXPECT_EQ(t->sscore[2], 0);
  EXPECT_EQ(t->soft_unsat_weight, 0);
  t->flip(1);
  EXPECT_EQ(t->sscore[1], a + b);
  EXPECT_EQ(t->sscore[2], a);
  EXPECT_EQ(t->soft_unsat_weight, a + b);
  EXPECT_EQ(state_mismatch(*t, {0, 1}), "");
}

}  // namespace

// "~x1 + ~x1 + x2 >= 1" over x1 = 1, x2 = 0: the per-literal sum rates x1
// good in both of its values, and a search led by it flips x1 for ever. The
// negation makes the flip back a loss of exactly what the flip gained.
TEST(FlipRepeatedVariable, FlipBackIsNeverAlsoAGain) {
  auto t = start("p pb 3 2 10\n10 1 1 -1 1 -1 1 2 0\n1 1 1 3 0\n", {0, 1, 0, 0});
  ASSERT_GT(t->score[1] + t->sscore[1], 0);
  long long gain = t->score[1] + t->sscore[1];
  t->flip(1);
  EXPECT_EQ(t->score[1] + t->sscore[1], -gain);
  EXPECT_EQ(t->already_in_goodvar_stack[1], -1);
}
