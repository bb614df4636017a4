// The BDD against brute force, and its budget.
#include <gtest/gtest.h>

#include "bdd.h"
#include "brute_force.h"

TEST(Bdd, HoldsExactlyWhenTheConstraintDoes) {
  for (const pb_case &c : pb_cases()) {
    SCOPED_TRACE(describe(c));
    pb_at_least n = normalise_at_least(c.terms, c.degree);
    collecting_sink sink(c.inputs);
    ASSERT_TRUE(encode_bdd_at_least(n, sink, -1));
    EXPECT_EQ(first_mismatch(sink, c.inputs,
                             [&](unsigned bits) { return lhs(c.terms, bits) >= c.degree; }),
              "");
  }
}

TEST(Bdd, EmitsNothingPastItsBudget) {
  // Coefficients 1, 2, 4, ..., 2^11 against half their sum: the BDD needs
  // a node for nearly every prefix sum.
  std::vector<weighted_lit> terms;
  for (int i = 0; i < 12; ++i) terms.push_back({i + 1, 1LL << i});
  pb_at_least n = normalise_at_least(terms, 2047);
  collecting_sink sink(12);
  EXPECT_FALSE(encode_bdd_at_least(n, sink, 20));
  EXPECT_TRUE(sink.clauses.empty());
  EXPECT_TRUE(encode_bdd_at_least(n, sink, -1));
  EXPECT_EQ(first_mismatch(sink, 12, [&](unsigned bits) { return lhs(terms, bits) >= 2047; }), "");
}
