// One pseudo-Boolean constraint sum c_i l_i >= d into clauses, by the
// smallest encoding that serves it:
//   a clause      when every coefficient reaches the degree;
//   cardinality   when the coefficients are equal: a totalizer over the
//                 negated literals, or a BDD where that is smaller (few
//                 literals needed true);
//   bdd           for general coefficients, within the budget and a few
//                 times the adder's size;
//   adder         otherwise: an adder over the negated literals and the
//                 comparator "at most their sum minus d", whose size grows
//                 with the coefficients' bits only.
#ifndef TARNWICK_PB_ENCODE_H
#define TARNWICK_PB_ENCODE_H

#include <vector>

#include "clause_sink.h"

enum class pb_encoding { none, trivial, infeasible, clause, cardinality, bdd, adder };

// The encoding's name, for messages.
const char *encoding_name(pb_encoding e);

// Emits sum coef_i lit_i >= degree (coefficients >= 0, any literals,
// repeats allowed). Returns the encoding used; pb_encoding::none, and
// nothing emitted, when none fits `budget` literals. Infeasible
// constraints emit the empty clause.
pb_encoding encode_at_least(const std::vector<weighted_lit> &terms, long long degree,
                            clause_sink &sink, long long budget);

// sum coef_i lit_i <= bound, the same way.
pb_encoding encode_at_most(const std::vector<weighted_lit> &terms, long long bound,
                           clause_sink &sink, long long budget);

#endif
