// The normal form keeps every assignment's verdict, and has the shape the
// encodings rely on.
#include <gtest/gtest.h>

#include "brute_force.h"
#include "pb_normal.h"

TEST(PbNormal, KeepsEveryVerdictAndTheShape) {
  for (const pb_case &c : pb_cases()) {
    SCOPED_TRACE(describe(c));
    pb_at_least n = normalise_at_least(c.terms, c.degree);
    ASSERT_TRUE(n.in_range);
    // Patterns 0 to 2^inputs - 1 cover every assignment, so inputs must stay below 32 for the
    // shift.
    for (unsigned bits = 0; bits < (1u << c.inputs); ++bits) {
      bool original = lhs(c.terms, bits) >= c.degree;
      // The flags decide before the terms count: trivial holds for all inputs, infeasible for
      // none.
      bool normal = n.trivial || (!n.infeasible && lhs(n.terms, bits) >= n.degree);
      ASSERT_EQ(original, normal) << "inputs " << bits;
    }
    // A trivial form is exempt from the shape checks; an infeasible one is not.
    if (n.trivial) continue;
    for (size_t i = 0; i < n.terms.size(); ++i) {
      EXPECT_GE(n.terms[i].coef, 1);
      // Capping at the degree keeps the verdict: 5 x1 + x2 >= 3 holds exactly when 3 x1 + x2 >= 3
      // does.
      EXPECT_LE(n.terms[i].coef, n.degree);
      if (i > 0) {
        EXPECT_GE(n.terms[i - 1].coef, n.terms[i].coef);
      }
      // Absolute values also rule out a variable beside its own negation.
      for (size_t j = 0; j < i; ++j) EXPECT_NE(std::abs(n.terms[i].lit), std::abs(n.terms[j].lit));
    }
  }
}

TEST(PbNormal, AtMostIsTheNegatedAtLeast) {
  for (const pb_case &c : pb_cases()) {
    SCOPED_TRACE(describe(c));
    // For example, x1 + x2 <= 1 is -x1 - x2 >= -1, hence ~x1 + ~x2 >= 1.
    pb_at_least n = normalise_at_most(c.terms, c.degree);
    if (!n.in_range) continue;  // the negated sum passed 64 bits
    for (unsigned bits = 0; bits < (1u << c.inputs); ++bits) {
      bool original = lhs(c.terms, bits) <= c.degree;
      bool normal = n.trivial || (!n.infeasible && lhs(n.terms, bits) >= n.degree);
      ASSERT_EQ(original, normal) << "inputs " << bits;
    }
  }
}
