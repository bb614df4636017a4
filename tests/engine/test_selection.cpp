// Variable selection worked by hand: every choice is predicted from a
// replay of the generator after the same seed, in the order of the draws
// of each path, and the number of draws is checked by the next value.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support.h"

namespace {

float probability(int r) { return (float)(r % MY_RAND_MAX_INT) * BASIC_SCALE; }

// One soft unit constraint x_i >= 1 per weight, all false: every variable
// is good with sscore equal to its weight, and the good stack is 1 .. n.
std::string good_units(const std::vector<int> &weights) {
  std::string text = "p pb " + std::to_string(weights.size()) + " " +
                     std::to_string(weights.size()) + " 1000000\n";
  for (size_t i = 0; i < weights.size(); ++i)
    text += std::to_string(weights[i]) + " 1 1 " + std::to_string(i + 1) + " 0\n";
  return text;
}

// Picks once after seeding t's generator; `draws` is the number of draws
// the path must make, checked through the value that follows them.
int pick_after(Tarnwick &t, unsigned seed, int draws) {
  t.rng.seed(seed);
  int v = t.pick_var();
  int next = t.rng.next();
  EXPECT_EQ(next, replay(seed, draws + 1)[draws]) << "seed " << seed << ": wrong number of draws";
  return v;
}

TEST(Selection, GreedyDrawsFollowTheTable) {
  // 14 good variables are scanned in full, 15 are sampled with 15 positions;
  // in both the highest weight sits at the top of the stack.
  for (int n : {14, 15}) {
    std::vector<int> weights;
    for (int i = 1; i <= n; ++i) weights.push_back((i * 11) % n + 1);  // a permutation of 1 .. n
    weights.back() = 100;
    auto t = start(good_units(weights));
    ASSERT_EQ(t->goodvar_stack_fill_pointer, n);
    int random_paths = 0, missed_best = 0;
    for (unsigned seed = 1; seed <= 1000; ++seed) {
      SCOPED_TRACE("n " + std::to_string(n) + ", seed " + std::to_string(seed));
      std::vector<int> r = replay(seed, 17);
      int expected, draws;
      if (probability(r[0]) < 0.01f) {
        expected = t->goodvar_stack[r[1] % n];
        draws = 2;
        ++random_paths;
      } else if (n < 15) {
        expected = n;
        draws = 1;
      } else {
        // Distinct weights: the heaviest drawn variable wins.
        expected = t->goodvar_stack[r[1] % n];
        for (int i = 2; i <= 15; ++i) {
          int v = t->goodvar_stack[r[i] % n];
          if (weights[v - 1] > weights[expected - 1]) expected = v;
        }
        draws = 16;
        if (expected != n) ++missed_best;
      }
      EXPECT_EQ(pick_after(*t, seed, draws), expected);
    }
    // The seeds reach the rare path, and sampling does miss the best.
    EXPECT_GT(random_paths, 0);
    if (n == 15) {
      EXPECT_GT(missed_best, 0);
    }
  }
}

struct TieCase {
  const char *name;
  std::vector<long long> stamps;  // time_stamp of x1 .. x4, all scores equal
  int expected;
};

void PrintTo(const TieCase &c, std::ostream *os) { *os << c.name; }

class FullScanTies : public ::testing::TestWithParam<TieCase> {};

TEST_P(FullScanTies, GoToTheOlderFlipThenToTheFirstExamined) {
  const TieCase &c = GetParam();
  auto t = start(good_units({5, 5, 5, 5}));
  t->rdprob = 0;
  for (int v = 1; v <= 4; ++v) t->time_stamp[v] = c.stamps[v - 1];
  EXPECT_EQ(pick_after(*t, 7, 1), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Selection, FullScanTies,
                         ::testing::Values(TieCase{"all_zero", {0, 0, 0, 0}, 1},
                                           TieCase{"oldest_last", {9, 8, 7, 6}, 4},
                                           TieCase{"oldest_inside", {5, 0, 5, 5}, 2},
                                           TieCase{"equal_oldest_keep_first", {9, 1, 9, 1}, 2}),
                         [](const ::testing::TestParamInfo<TieCase> &info) {
                           return std::string(info.param.name);
                         });

TEST(Selection, CombinedScoreDecidesBeforeTimeStamps) {
  auto t = start(good_units({1, 1, 1, 1}));
  t->rdprob = 0;
  // Forced scores whose sums (1, 2, 1, 1) order the variables differently
  // from either score alone.
  t->score[1] = 5, t->sscore[1] = -4;
  t->score[2] = 0, t->sscore[2] = 2;
  t->score[3] = -10, t->sscore[3] = 11;
  t->score[4] = 0, t->sscore[4] = 1;
  t->time_stamp[2] = 50;  // older flips do not beat a higher sum
  EXPECT_EQ(pick_after(*t, 3, 1), 2);
  // Sums compare in full 64 bits: 2^40 + 1 beats 2, though its low 32
  // bits are 1.
  t->sscore[3] = (1LL << 40) + 11;
  EXPECT_EQ(pick_after(*t, 3, 1), 3);
}

TEST(Selection, SamplingTiesGoToTheOlderThenToTheFirstDrawn) {
  auto t = start(good_units(std::vector<int>(15, 5)));
  t->rdprob = 0;
  for (unsigned seed = 1; seed <= 50; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::vector<int> r = replay(seed, 16);
    for (int v = 1; v <= 15; ++v) t->time_stamp[v] = 0;
    EXPECT_EQ(pick_after(*t, seed, 16), t->goodvar_stack[r[1] % 15]);
    // Stamps 100 - v: the highest variable drawn is the oldest.
    for (int v = 1; v <= 15; ++v) t->time_stamp[v] = 100 - v;
    int oldest = 0;
    for (int i = 1; i <= 15; ++i) oldest = std::max(oldest, t->goodvar_stack[r[i] % 15]);
    EXPECT_EQ(pick_after(*t, seed, 16), oldest);
  }
}

// A local optimum: H0 hard 1 x1 + 2 x2 + 2 x3 >= 2, all false; H1-H3 hard
// balance each of them to a sum of 0. S4, S6 soft x4 >= 1 and x5 >= 1 are
// unsatisfied, balanced by hard H5, H7. The good stack is empty.
const char *optimum =
    "p pb 5 8 1000\n"
    "1000 2 1 1 2 2 2 3 0\n"
    "1000 1 1 -1 0\n"
    "1000 2 2 -2 0\n"
    "1000 2 2 -3 0\n"
    "1 1 1 4 0\n"
    "1000 1 1 -4 0\n"
    "1 1 1 5 0\n"
    "1000 1 1 -5 0\n";

TEST(Selection, EscapeTakesTheUnsatisfiedHardConstraint) {
  int random_paths = 0;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    auto t = start(optimum);
    ASSERT_EQ(t->goodvar_stack_fill_pointer, 0);
    ASSERT_EQ(t->softunsat_stack_fill_pointer, 2);
    if (seed % 2 == 0) t->time_stamp[2] = 5;  // x3 then wins the tie with x2
    std::vector<int> r = replay(seed, 3);
    // Draws: constraint position (of one), probability, literal position.
    int expected, draws;
    if (probability(r[1]) < 0.1f) {
      expected = r[2] % 3 + 1;
      draws = 3;
      ++random_paths;
    } else {
      // After the raise: sums 1, 2, 2.
      expected = seed % 2 == 0 ? 3 : 2;
      draws = 2;
    }
    EXPECT_EQ(pick_after(*t, seed, draws), expected);
    // The weights were raised before the choice, on either path.
    EXPECT_EQ(t->unit_weight[0], 2);
    EXPECT_EQ(std::vector<int>(t->goodvar_stack, t->goodvar_stack + t->goodvar_stack_fill_pointer),
              (std::vector<int>{1, 2, 3}));
  }
  EXPECT_GT(random_paths, 0);
}

// Three unsatisfied soft unit constraints (0, 2, 4), each balanced by a
// hard one; no hard constraint is unsatisfied and the gate is shut.
const char *soft_optimum =
    "p pb 3 6 1000\n"
    "1 1 1 1 0\n1000 1 1 -1 0\n"
    "1 1 1 2 0\n1000 1 1 -2 0\n"
    "1 1 1 3 0\n1000 1 1 -3 0\n";

TEST(Selection, EscapeFallsBackToASoftConstraint) {
  // With one literal both paths give its variable; only the draws differ.
  for (float rwprob : {0.1f, 2.0f, 0.0f}) {
    for (unsigned seed = 1; seed <= 100; ++seed) {
      SCOPED_TRACE("rwprob " + std::to_string(rwprob) + ", seed " + std::to_string(seed));
      auto t = start(soft_optimum);
      ASSERT_EQ(t->goodvar_stack_fill_pointer, 0);
      t->rwprob = rwprob;
      std::vector<int> r = replay(seed, 2);
      int draws = probability(r[1]) < rwprob ? 3 : 2;
      EXPECT_EQ(pick_after(*t, seed, draws), t->softunsat_stack[r[0] % 3] / 2 + 1);
    }
  }
}

TEST(Selection, EscapeWithNothingToRepairTakesAnyVariable) {
  struct Case {
    const char *text;
    int draws;  // the last one names the variable
  };
  // No unsatisfied constraint; an unsatisfied hard constraint without
  // literals (chosen first, then the variable is drawn).
  for (const Case &c :
       {Case{"p pb 3 1 10\n10 1 1 -1 0\n", 1}, Case{"p pb 3 2 10\n10 1 0\n10 1 1 -1 0\n", 2}}) {
    for (unsigned seed = 1; seed <= 30; ++seed) {
      SCOPED_TRACE(std::string(c.text) + "seed " + std::to_string(seed));
      auto t = start(c.text);
      ASSERT_EQ(t->goodvar_stack_fill_pointer, 0);
      std::vector<int> r = replay(seed, c.draws);
      EXPECT_EQ(pick_after(*t, seed, c.draws), r[c.draws - 1] % 3 + 1);
      EXPECT_EQ(state_mismatch(*t, {}), "");
    }
  }
  // Without variables there is nothing to return but 0.
  auto t = start("p pb 0 1 10\n10 1 0\n");
  EXPECT_EQ(pick_after(*t, 5, 1), 0);
}

}  // namespace
