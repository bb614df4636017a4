// The choice of encoding for one constraint.
#include "pb_encode.h"

#include <algorithm>

#include "adder.h"
#include "bdd.h"
#include "pb_normal.h"
#include "totalizer.h"

namespace {

const long long bdd_over_adder = 8;
const long long bdd_floor = 20000;

bool equal_coefficients(const pb_at_least &c) {
  return c.terms.front().coef == c.terms.back().coef;  // sorted by coefficient
}

std::vector<weighted_lit> negated(const pb_at_least &c, long long coef) {
  std::vector<weighted_lit> out;
  for (const auto &t : c.terms) out.push_back({-t.lit, coef > 0 ? coef : t.coef});
  return out;
}

// n literals of which at least `need` true: at most n - need of their
// negations.
pb_encoding cardinality(const pb_at_least &c, long long need, clause_sink &sink, long long budget) {
  long long n = (long long)c.terms.size();
  std::vector<weighted_lit> flipped = negated(c, 1);
  long long cap = n - need;
  long long tree = totalizer::size(flipped, cap, budget);
  pb_at_least unit{c.terms, need, false, false, true};
  for (auto &t : unit.terms) t.coef = 1;
  // The BDD wins where few literals must be true; try it within the
  // totalizer's size.
  long long bdd_budget = tree >= 0 ? tree - 1 : budget;
  if (bdd_budget >= 0 && encode_bdd_at_least(unit, sink, bdd_budget))
    return pb_encoding::cardinality;
  if (tree < 0) return pb_encoding::none;
  totalizer t;
  t.build(flipped, cap, sink, -1);
  t.assert_at_most(cap, sink);
  return pb_encoding::cardinality;
}

pb_encoding general(const pb_at_least &c, clause_sink &sink, long long budget) {
  std::vector<weighted_lit> flipped = negated(c, 0);
  // The BDD propagates better, the adder is smaller for spread
  // coefficients and costs no search to size: the BDD is tried up to
  // bdd_over_adder times the adder's size (at least bdd_floor literals).
  long long bdd_budget = std::max(bdd_floor, bdd_over_adder * binary_sum::size(flipped));
  if (budget >= 0) bdd_budget = std::min(bdd_budget, budget);
  if (encode_bdd_at_least(c, sink, bdd_budget)) return pb_encoding::bdd;
  __int128 sum = 0;
  for (const auto &t : c.terms) sum += t.coef;
  __int128 bound = sum - c.degree;  // below 2^63: c is normal, sum < n * degree
  if (bound > (__int128)0x7fffffffffffffffLL) return pb_encoding::none;
  // The comparator has at most one clause per bit, of at most 64 literals.
  const long long comparator_room = 128 * 64;
  if (!within_budget(binary_sum::size(flipped) + comparator_room, budget)) return pb_encoding::none;
  binary_sum adder;
  adder.build(flipped, sink, -1);
  adder.assert_at_most((long long)bound, sink);
  return pb_encoding::adder;
}

pb_encoding encode(const pb_at_least &c, clause_sink &sink, long long budget) {
  if (!c.in_range) return pb_encoding::none;
  if (c.trivial) return pb_encoding::trivial;
  if (c.infeasible) {
    sink.add_clause({});
    return pb_encoding::infeasible;
  }
  if (c.terms.back().coef >= c.degree) {
    std::vector<int> clause;
    for (const auto &t : c.terms) clause.push_back(t.lit);
    if (!within_budget((long long)clause.size(), budget)) return pb_encoding::none;
    sink.add_clause(clause);
    return pb_encoding::clause;
  }
  if (equal_coefficients(c)) {
    long long coef = c.terms.front().coef;
    return cardinality(c, (c.degree - 1) / coef + 1, sink, budget);  // the ceiling
  }
  return general(c, sink, budget);
}

}  // namespace

const char *encoding_name(pb_encoding e) {
  switch (e) {
    case pb_encoding::none:
      return "none";
    case pb_encoding::trivial:
      return "trivial";
    case pb_encoding::infeasible:
      return "infeasible";
    case pb_encoding::clause:
      return "clause";
    case pb_encoding::cardinality:
      return "cardinality";
    case pb_encoding::bdd:
      return "bdd";
    case pb_encoding::adder:
      return "adder";
  }
  return "?";
}

pb_encoding encode_at_least(const std::vector<weighted_lit> &terms, long long degree,
                            clause_sink &sink, long long budget) {
  return encode(normalise_at_least(terms, degree), sink, budget);
}

pb_encoding encode_at_most(const std::vector<weighted_lit> &terms, long long bound,
                           clause_sink &sink, long long budget) {
  return encode(normalise_at_most(terms, bound), sink, budget);
}
