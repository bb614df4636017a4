#include "model_terms.h"

std::vector<weighted_lit> terms_of(const Tarnwick &t, int k) {
  std::vector<weighted_lit> terms;
  t.with_arrays([&](const auto &a) {
    for (int i = 0; i < t.clause_lit_count[k]; ++i) {
      const auto &l = a.clause_lit[k][i];
      terms.push_back({l.sense ? l.var_num : -l.var_num, (long long)l.weight});
    }
  });
  return terms;
}
