// The adder's bits are the sum, and each comparator bounds it, one after
// another in the same clauses.
#include <gtest/gtest.h>

#include "adder.h"
#include "brute_force.h"

TEST(Adder, BoundsTheSumExactlyAgainAndAgain) {
  for (const pb_case &c : pb_cases()) {
    SCOPED_TRACE(describe(c));
    collecting_sink sink(c.inputs);
    binary_sum sum;
    ASSERT_TRUE(sum.build(c.terms, sink, -1));
    EXPECT_EQ(sink.literals, binary_sum::size(c.terms));
    // Bounds from past the sum down to below 0, each on top of the last.
    __int128 total = lhs(c.terms, 0) + lhs(c.terms, ~0u);  // every coefficient once
    std::vector<long long> bounds = {
        (long long)std::min<__int128>(total, (__int128)0x7fffffffffffffffLL),
        c.degree,
        c.degree / 2,
        1,
        0,
        -1};
    for (long long k : bounds) {
      if (k > bounds.front()) continue;
      SCOPED_TRACE("at most " + std::to_string(k));
      long long before = sink.literals;
      sum.assert_at_most(k, sink);
      EXPECT_EQ(sink.literals - before, k < 0 ? 0 : sum.comparator_size(k));
      EXPECT_EQ(
          first_mismatch(sink, c.inputs, [&](unsigned bits) { return lhs(c.terms, bits) <= k; }),
          "");
      bounds.front() = k;
    }
  }
}

TEST(Adder, RefusesPastItsBudget) {
  std::vector<weighted_lit> terms = {{1, 7}, {2, 7}, {3, 7}, {4, 7}};
  collecting_sink sink(4);
  binary_sum sum;
  EXPECT_FALSE(sum.build(terms, sink, binary_sum::size(terms) - 1));
  EXPECT_TRUE(sink.clauses.empty());
}
