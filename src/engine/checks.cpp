// Consistency checks of the incremental state against a recomputation, and
// a short result line.
//
// check_new_score ends the process (status 0) at the first difference,
// after flushing its report, so a run under TARNWICK_CHECK_EVERY stops right
// at the step where the maintained state went wrong. check_softunsat_weight
// only reports. Every line is flushed as it is written.
#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "basis_pms.h"

void Tarnwick::check_new_score() {
  if (wide_layout)
    check_new_score_in<long long>();
  else
    check_new_score_in<int>();
}

template <class Coef>
void Tarnwick::check_new_score_in() {
  // The layout's arrays, under the names the body uses.
  const auto &var_lit = arrays<Coef>().var_lit;
  const Coef *clause_true_lit_thres = arrays<Coef>().clause_true_lit_thres;
  const Coef *sat_count = arrays<Coef>().sat_count;
  for (int v = 1; v <= num_vars; ++v) {
    long long tem_score = 0, tem_sscore = 0;
    for (int i = 0; i < var_lit_count[v]; ++i) {
      const auto &l = var_lit[v][i];
      int k = l.clause_num;
      // Units of deficit the flip would repair (positive) or cause
      // (negative). Formed in 64 bits: the same value as in 32 wherever
      // 32 bits hold it, and still exact for extreme degrees.
      long long d = clause_true_lit_thres[k], s = sat_count[k], w = l.weight;
      bool is_true = (int)l.sense == cur_soln[v];
      long long units;
      if (s < d)
        units = is_true ? -w : std::min(w, d - s);
      else
        units = is_true ? -std::max(0LL, w + d - s) : 0;
      long long delta = units * unit_weight[k];
      if (org_clause_weight[k] == top_clause_weight)
        tem_score += delta;
      else
        tem_sscore += delta;
    }
    // A variable that one constraint holds twice takes the negation of its
    // old scores at its flip, as every variable does; the sum of per-literal
    // contributions is not a function of the state for it, so its scores
    // are only bounded: within the drift limit of that sum.
    bool agrees = tem_score == score[v] && tem_sscore == sscore[v];
    if (!repeated_in_clause.empty() && repeated_in_clause[v]) {
      auto within = [&](long long kept, long long sum) {
        __int128 drift = (__int128)kept - sum;
        return drift <= repeated_drift_limit && drift >= -(__int128)repeated_drift_limit;
      };
      agrees = within(score[v], tem_score) && within(sscore[v], tem_sscore);
    }
    if (!agrees) {
      std::cout << "score is worng in variable " << v << std::endl;
      std::cout << "tem_score is " << tem_score << std::endl;
      std::cout << "score function is " << score[v] << std::endl;
      std::cout << "flip num is " << step << std::endl;
      for (int i = 0; i < var_lit_count[v]; ++i) std::cout << var_lit[v][i].clause_num << " ";
      std::cout << std::endl;
      std::exit(0);
    }
  }
  long long tem_unsat_softweight = 0;
  for (int k = 0; k < num_clauses; ++k) {
    if (org_clause_weight[k] == top_clause_weight) continue;
    if (sat_count[k] < clause_true_lit_thres[k])
      tem_unsat_softweight +=
          (long long)(clause_true_lit_thres[k] - sat_count[k]) * org_unit_weight[k];
  }
  if (tem_unsat_softweight != soft_unsat_weight) {
    std::cout << "verify softunsat weight wrong " << std::endl;
    std::exit(0);
  }
}

void Tarnwick::check_softunsat_weight() {
  if (wide_layout)
    check_softunsat_weight_in<long long>();
  else
    check_softunsat_weight_in<int>();
}

template <class Coef>
void Tarnwick::check_softunsat_weight_in() {
  // The layout's arrays, under the names the body uses.
  const auto &clause_lit = arrays<Coef>().clause_lit;
  const Coef *clause_true_lit_thres = arrays<Coef>().clause_true_lit_thres;
  long long verify_unsat_weight = 0;
  for (int k = 0; k < num_clauses; ++k) {
    Coef tem_clause_true_lit_count = 0;
    for (int i = 0; i < clause_lit_count[k]; ++i) {
      const auto &l = clause_lit[k][i];
      if ((int)l.sense == cur_soln[l.var_num]) tem_clause_true_lit_count += l.weight;
    }
    if (tem_clause_true_lit_count < clause_true_lit_thres[k] &&
        org_clause_weight[k] != top_clause_weight)
      verify_unsat_weight +=
          (long long)(clause_true_lit_thres[k] - tem_clause_true_lit_count) * org_unit_weight[k];
  }
  if (verify_unsat_weight == soft_unsat_weight) return;
  std::cout << step << std::endl;
  std::cout << "verify unsat weight is" << verify_unsat_weight << " and soft unsat weight is "
            << soft_unsat_weight << std::endl;
}

void Tarnwick::simple_print() {
  if (best_soln_feasible == 1) {
    if (verify_sol())
      std::cout << opt_unsat_weight << '\t' << opt_time << std::endl;
    else
      std::cout << "solution is wrong " << std::endl;
  } else {
    std::cout << -1 << '\t' << -1 << std::endl;
  }
}
