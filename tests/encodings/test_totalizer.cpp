// The totalizer against brute force: built once, bounded lower and lower by
// units; its cap and its budget.
#include <gtest/gtest.h>

#include "brute_force.h"
#include "totalizer.h"

TEST(Totalizer, BoundsTheSumExactlyAgainAndAgain) {
  for (const pb_case &c : pb_cases()) {
    // Caps from 0 to beyond every sum of small cases; large values are
    // the adder's.
    for (long long cap : {0LL, 3LL, 17LL, c.degree < 0 ? 0 : std::min(c.degree, 5000LL)}) {
      SCOPED_TRACE(describe(c) + ", cap " + std::to_string(cap));
      collecting_sink sink(c.inputs);
      totalizer t;
      ASSERT_TRUE(t.build(c.terms, cap, sink, -1));
      EXPECT_EQ(sink.literals, totalizer::size(c.terms, cap, -1));
      EXPECT_FALSE(t.assert_at_most(cap + 1, sink));
      for (long long k = cap; k >= -1; k -= 1 + k / 3) {
        SCOPED_TRACE("at most " + std::to_string(k));
        ASSERT_TRUE(t.assert_at_most(k, sink));
        ASSERT_EQ(
            first_mismatch(sink, c.inputs, [&](unsigned bits) { return lhs(c.terms, bits) <= k; }),
            "");
      }
    }
  }
}

TEST(Totalizer, EmitsNothingPastItsBudget) {
  std::vector<weighted_lit> terms;
  for (int v = 1; v <= 10; ++v) terms.push_back({v, 1});
  long long full = totalizer::size(terms, 10, -1);
  EXPECT_GT(full, totalizer::size(terms, 2, -1));  // the cap keeps it small
  EXPECT_EQ(totalizer::size(terms, 10, full - 1), -1);
  collecting_sink sink(10);
  totalizer t;
  EXPECT_FALSE(t.build(terms, 10, sink, full - 1));
  EXPECT_TRUE(sink.clauses.empty());
}
