// The normal form every encoding starts from: sum c_i l_i >= d over
// distinct variables, with 1 <= c_i <= d. Repeated variables are merged
// (c x + c' x is (c + c') x; c x + c' ~x is min(c, c') plus the
// difference on the literal of the larger), and coefficients above the
// degree are cut to it, which changes no assignment's verdict.
#ifndef TARNWICK_PB_NORMAL_H
#define TARNWICK_PB_NORMAL_H

#include <vector>

#include "clause_sink.h"

struct pb_at_least {
  std::vector<weighted_lit> terms;  // by decreasing coefficient, then literal
  long long degree = 0;             // >= 1 unless trivial
  bool trivial = false;             // holds under every assignment
  bool infeasible = false;          // holds under none (the coefficients sum below the degree)
  bool in_range = true;             // false: the degree passed the 64-bit range (nothing else set)
};

// sum coef_i lit_i >= degree, coefficients >= 0 (zeros are dropped); exact
// (128-bit sums) for coefficients and degrees of the 64-bit range.
pb_at_least normalise_at_least(const std::vector<weighted_lit> &terms, long long degree);

// sum coef_i lit_i <= bound, as sum coef_i ~lit_i >= sum coef_i - bound.
pb_at_least normalise_at_most(const std::vector<weighted_lit> &terms, long long bound);

#endif
