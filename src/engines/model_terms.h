// A constraint of the search's model as plain weighted literals, the form
// that the encodings and the pseudo-Boolean solver take, whichever layout
// the model's arrays have.
#ifndef TARNWICK_MODEL_TERMS_H
#define TARNWICK_MODEL_TERMS_H

#include <string>
#include <vector>

#include "basis_pms.h"
#include "clause_sink.h"

// The literals of constraint k with their coefficients, in the model's order.
std::vector<weighted_lit> terms_of(const Tarnwick &t, int k);

// Constraint k's penalty per unit short, for an engine that relaxes it:
// false, with `refusal` set, for a negative weight, which no relaxation
// prices; a unit of 0 means the constraint costs nothing.
bool soft_unit(const Tarnwick &t, int k, long long &unit, std::string &refusal);

#endif
