// The normal form the solver keeps: sum a_i l_i >= d over distinct
// variables with 0 < a_i <= d, sorted by decreasing coefficient; computed
// in 128-bit integers so that no input of the 64-bit range wraps.
#ifndef TARNWICK_PB_NORMAL_FORM_H
#define TARNWICK_PB_NORMAL_FORM_H

#include <vector>

#include "pb_solver.h"

namespace pbs {

// Degrees (and so coefficients) of kept constraints stay at or below this,
// so that a sum of two of them, or a degree less a coefficient, never
// leaves 64 bits.
constexpr long long max_degree = 1LL << 62;

struct normalised {
  added verdict = added::kept;  // kept: `form` holds the constraint
  normal_constraint form;
};

// sum coef_i lit_i >= degree with coefficients of either sign.
normalised normalise(const std::vector<term> &terms, __int128 degree);

}  // namespace pbs

#endif
