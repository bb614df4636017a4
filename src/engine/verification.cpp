// Independent check of the recorded best assignment: recomputed from the
// instance and best_soln alone, nothing taken from the incremental state.
#include <iostream>

#include "basis_pms.h"

bool Tarnwick::verify_sol() {
  return wide_layout ? verify_sol_in<long long>() : verify_sol_in<int>();
}

template <class Coef>
bool Tarnwick::verify_sol_in() {
  // The layout's arrays, under the names the body uses.
  const auto &clause_lit = arrays<Coef>().clause_lit;
  const Coef *clause_true_lit_thres = arrays<Coef>().clause_true_lit_thres;
  long long verify_unsat_weight = 0;
  for (int k = 0; k < num_clauses; ++k) {
    Coef tem_clause_true_lit_count = 0;
    for (int i = 0; i < clause_lit_count[k]; ++i) {
      const auto &l = clause_lit[k][i];
      if ((int)l.sense == best_soln[l.var_num]) tem_clause_true_lit_count += l.weight;
    }
    if (tem_clause_true_lit_count >= clause_true_lit_thres[k]) continue;
    if (org_clause_weight[k] == top_clause_weight) {
      std::cout << "c Error: hard clause " << k << " is not satisfied" << std::endl;
      std::cout << "c ";
      for (int i = 0; i < clause_lit_count[k]; ++i) {
        if (!clause_lit[k][i].sense) std::cout << "-";
        std::cout << clause_lit[k][i].var_num << " ";
      }
      std::cout << std::endl;
      std::cout << "c ";
      for (int i = 0; i < clause_lit_count[k]; ++i)
        std::cout << best_soln[clause_lit[k][i].var_num] << " ";
      std::cout << std::endl;
      return false;
    }
    // The shortfall has the layout's width; widen it before the
    // multiplication.
    verify_unsat_weight +=
        (long long)(clause_true_lit_thres[k] - tem_clause_true_lit_count) * org_unit_weight[k];
  }
  if (verify_unsat_weight == opt_unsat_weight) return true;
  std::cout << "c Error: find opt=" << opt_unsat_weight
            << ", but verified opt=" << verify_unsat_weight << std::endl;
  return false;
}
