// When a complete engine that computes in floating point (cbc) may be
// believed. Its assignments are always checked against the model, so any
// of them may be offered; its claims (this assignment is optimal, nothing
// is admissible) cannot be checked, and rest on comparisons of row
// activities and objective values that its tolerances and its rounding
// blur. A claim is taken only where that blur cannot reach a whole unit:
// every value is an integer, so a row that holds within less than a unit
// holds exactly, and a bound within less than a unit of the cutoff prunes
// nothing it should not. Engines that compute exactly (z3, a clause
// learner) need none of this.
#ifndef TARNWICK_EXACT_CLAIMS_H
#define TARNWICK_EXACT_CLAIMS_H

#include "basis_pms.h"

// The step of every cost: the gcd of the soft constraints' penalties per
// unit (1 when there are none). Costs are its multiples, so rounding below
// half a step cannot make one cost pass another.
long long cost_step(const Tarnwick &solver);

// The largest magnitude that the model's arithmetic meets as a linear
// program over its variables, in units that decide: the largest, over the
// constraints, of twice the sum of the coefficients (a negated literal's
// coefficient moves to the right-hand side) plus the degree, plus the
// degree again for a soft one (its shortfall column); the largest cost
// (each soft constraint's penalty per unit times its degree, summed) and
// the top, both in steps of cost_step.
double floating_point_scale(const Tarnwick &solver);

// The rule: an engine that computes in doubles with `tolerance` (the
// largest of its integrality, feasibility and optimality tolerances, as an
// absolute error on a variable's value) has exact claims on the model when
// floating_point_scale times the tolerance is at most a quarter unit and
// the scale is below 2^53, where doubles still hold every integer.
bool floating_point_claims_hold(const Tarnwick &solver, double tolerance);

// The largest tolerance for which floating_point_claims_hold (0 when the
// scale is beyond 2^53).
double exact_claims_tolerance(const Tarnwick &solver);

// A bound b on the penalty from floating point, off by at most `error`,
// as an integer never above the truth: the least multiple of `step` (every
// penalty is one) not below b - error. false when that is not above 0 or
// b is beyond the range where doubles hold integers.
bool safe_penalty_bound(double b, double error, long long step, long long &bound);

#endif
