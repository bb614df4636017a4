/*
 * Turns a constraint into signed literals and prices its shortfall for engines that relax it.
 */
#include "model_terms.h"

std::vector<weighted_lit> terms_of(const Tarnwick &t, int k) {
  std::vector<weighted_lit> terms;
  t.with_arrays([&](const auto &a) {
    for (int i = 0; i < t.clause_lit_count[k]; ++i) {
      const auto &l = a.clause_lit[k][i];
      // Negated variable 5 of weight 3 becomes literal -5, coefficient still 3.
      terms.push_back({l.sense ? l.var_num : -l.var_num, (long long)l.weight});
    }
  });
  return terms;
}

bool soft_unit(const Tarnwick &t, int k, long long &unit, std::string &refusal) {
  unit = t.soft_unit_weight(k);
  // Zero passes too, leaving `refusal` untouched.
  if (unit >= 0) return true;
  refusal = "a soft constraint of negative weight";
  return false;
}
