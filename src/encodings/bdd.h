// A reduced BDD of sum c_i l_i >= d (normal form, pb_normal.h), built
// level by level over the terms by decreasing coefficient, with the
// interval of degrees each node stands for remembered so that equal
// sub-functions are shared. Each node gets a variable that implies its
// function: two clauses, n -> hi and n -> lo or l. Strong propagation;
// the size can grow with the coefficients' spread, hence the budget.
#ifndef TARNWICK_BDD_H
#define TARNWICK_BDD_H

#include "clause_sink.h"
#include "pb_normal.h"

// Emits the BDD of `c` and asserts its root. False, and nothing emitted,
// when its clauses would have more than `budget` literals.
bool encode_bdd_at_least(const pb_at_least &c, clause_sink &sink, long long budget);

#endif
