// The choice of encoding: every constraint of the table, each way it can
// be encoded, against brute force.
#include <gtest/gtest.h>

#include "brute_force.h"
#include "pb_encode.h"

// Each case of the table is encoded into a fresh sink under both budgets, and the clauses are then
// solved for every input assignment and compared with the exact sum.
TEST(PbEncode, HoldsExactlyWhenTheConstraintDoes) {
  // An unlimited budget (BDDs), and one that leaves only the adder to
  // general constraints.
  for (long long budget : {-1LL, 60LL}) {
    for (const pb_case &c : pb_cases()) {
      SCOPED_TRACE(describe(c) + ", budget " + std::to_string(budget));
      collecting_sink sink(c.inputs);
      pb_encoding e = encode_at_least(c.terms, c.degree, sink, budget);
      if (e == pb_encoding::none) {
        EXPECT_TRUE(sink.clauses.empty());
        // An empty clause set is satisfiable for every input, so comparing it with the constraint
        // would report a false mismatch.
        continue;
      }
      // The adder is exempt from the literal count, and a negative budget means no limit.
      EXPECT_TRUE(budget < 0 || e == pb_encoding::adder || sink.literals <= budget)
          << encoding_name(e);
      EXPECT_EQ(first_mismatch(sink, c.inputs,
                               [&](unsigned bits) { return lhs(c.terms, bits) >= c.degree; }),
                "")
          << encoding_name(e);
    }
  }
}

TEST(PbEncode, ChoosesByTheShape) {
  struct row {
    std::vector<weighted_lit> terms;
    long long degree;
    pb_encoding expected;
  };
  // One row per shape: degree 0 always holds, 6 exceeds the sum 5, either literal alone reaches 2,
  // equal coefficients only need counting, and 5, 3, 2 against 6 needs the 5 plus one other.
  const std::vector<row> rows = {
      {{{1, 2}, {2, 3}}, 0, pb_encoding::trivial},
      {{{1, 2}, {2, 3}}, 6, pb_encoding::infeasible},
      {{{1, 2}, {-2, 3}}, 2, pb_encoding::clause},
      {{{1, 1}, {2, 1}, {3, 1}, {4, 1}}, 3, pb_encoding::cardinality},
      {{{1, 5}, {2, 3}, {3, 2}}, 6, pb_encoding::bdd},
  };
  for (const row &r : rows) {
    collecting_sink sink(4);
    EXPECT_EQ(encode_at_least(r.terms, r.degree, sink, -1), r.expected) << r.degree;
  }
  // Forty random coefficients of 40 bits against half their sum have no
  // small BDD.
  std::mt19937_64 random(7);
  std::vector<weighted_lit> spread;
  long long sum = 0;
  for (int i = 0; i < 40; ++i) {
    spread.push_back({i + 1, 1 + (long long)(random() % (1ULL << 40))});
    sum += spread.back().coef;
  }
  collecting_sink sink(40);
  EXPECT_EQ(encode_at_least(spread, sum / 2, sink, 100000), pb_encoding::adder);
  collecting_sink none(40);
  // The same constraint as above, so only the smaller budget can turn the adder into a refusal,
  // which must leave the sink empty.
  EXPECT_EQ(encode_at_least(spread, sum / 2, none, 100), pb_encoding::none);
  EXPECT_TRUE(none.clauses.empty());
}

// Reuses each case's degree as an upper bound; a negative one must make the clauses unsatisfiable
// for every input.
TEST(PbEncode, AtMost) {
  for (const pb_case &c : pb_cases()) {
    SCOPED_TRACE(describe(c));
    collecting_sink sink(c.inputs);
    if (encode_at_most(c.terms, c.degree, sink, -1) == pb_encoding::none) continue;
    EXPECT_EQ(first_mismatch(sink, c.inputs,
                             [&](unsigned bits) { return lhs(c.terms, bits) <= c.degree; }),
              "");
  }
}
