// A totalizer over weighted literals (a generalised totalizer; with unit
// coefficients the plain one): a balanced tree whose every node has one
// literal per sum its leaves can reach, implied by any assignment reaching
// at least that sum. Sums above a cap are merged into one value, cap + 1,
// which keeps the tree at most cap + 1 literals wide per node.
//
// Incremental: once built, "at most k" for any k <= cap is a few units on
// the root's literals, so a bound can be lowered again and again without
// new clauses.
#ifndef TARNWICK_TOTALIZER_H
#define TARNWICK_TOTALIZER_H

#include <utility>
#include <vector>

#include "clause_sink.h"

class totalizer {
 public:
  // Builds the tree over `terms` (coefficients >= 1; literals may repeat)
  // with sums capped at cap + 1 (cap >= 0). Returns false, emitting
  // nothing, when its clauses would have more than `budget` literals.
  bool build(const std::vector<weighted_lit> &terms, long long cap, clause_sink &sink,
             long long budget);
  // The literals of a tree over `terms`, without building it; -1 when
  // above `budget`.
  static long long size(const std::vector<weighted_lit> &terms, long long cap, long long budget);
  // Asserts sum <= k by units (the empty clause for k < 0). False, and
  // nothing asserted, for k above the cap.
  bool assert_at_most(long long k, clause_sink &sink) const;

  long long cap() const { return cap_; }
  // The root: (value, literal) by increasing value; the literal is true
  // whenever the sum (capped) reaches the value.
  const std::vector<std::pair<long long, int>> &outputs() const { return root_; }
  long long literals() const { return literals_; }

 private:
  long long cap_ = 0;
  long long literals_ = 0;
  std::vector<std::pair<long long, int>> root_;
};

#endif
