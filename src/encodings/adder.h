// A binary adder over weighted literals: the sum's bits, built from full
// and half adders bit by bit (the literals of coefficient bit j start in
// column j; each adder takes three, or two, literals of a column and puts
// their sum back and their carry into the next). Its size grows with the
// coefficients' bits, not their values, so it takes any 64-bit
// coefficients; its propagation is weak. Each bound is a comparator of a
// few clauses on the bits, so a bound can be lowered again and again.
#ifndef TARNWICK_ADDER_H
#define TARNWICK_ADDER_H

#include <vector>

#include "clause_sink.h"

class binary_sum {
 public:
  // Builds the bits of sum c_i l_i (coefficients >= 1; literals may
  // repeat). False, and nothing emitted, past `budget` literals.
  bool build(const std::vector<weighted_lit> &terms, clause_sink &sink, long long budget);
  // The literals build would emit.
  static long long size(const std::vector<weighted_lit> &terms);
  // Asserts sum <= k (the empty clause for k < 0).
  void assert_at_most(long long k, clause_sink &sink) const;
  // The literals of one assert_at_most(k).
  long long comparator_size(long long k) const;

  // [j]: the literal of bit j of the sum; 0 where the bit is always 0.
  const std::vector<int> &bits() const { return bits_; }

 private:
  std::vector<int> bits_;
  std::vector<std::vector<int>> comparator(long long k) const;
};

#endif
