// Search state: the starting assignment, sat counts, unit weights, running
// averages, the stacks of unsatisfied constraints, the penalty, both scores
// of every variable and the stack of good variables.
#include <algorithm>
#include <cstdlib>

#include "basis_pms.h"

long long Tarnwick::soft_unit_weight(int clause) const {
  long long w = org_clause_weight[clause];
  long long d = degree(clause);
  // A degree of 0 or less has no meaningful share per unit; such a
  // constraint then weighs as one of degree 1.
  if (d <= 0) return w;
  return w / d + (w % d > 0 ? 1 : 0);
}

void Tarnwick::compute_scores(int v, long long &hard, long long &soft) const {
  if (wide_layout)
    compute_scores_in<long long>(v, hard, soft);
  else
    compute_scores_in<int>(v, hard, soft);
}

template <class Coef>
void Tarnwick::compute_scores_in(int v, long long &hard, long long &soft) const {
  // The layout's arrays, under the names the body uses.
  const auto &var_lit = arrays<Coef>().var_lit;
  const Coef *clause_true_lit_thres = arrays<Coef>().clause_true_lit_thres;
  const Coef *sat_count = arrays<Coef>().sat_count;
  hard = 0;
  soft = 0;
  for (int i = 0; i < var_lit_count[v]; ++i) {
    const auto &l = var_lit[v][i];
    int k = l.clause_num;
    long long d = clause_true_lit_thres[k], s = sat_count[k], w = l.weight;
    bool is_true = cur_soln[v] == (int)l.sense;
    // Per unit: how much k's deficit shrinks if v alone flipped.
    long long contribution;
    if (s < d)
      contribution = is_true ? -w : std::min(w, d - s);
    else
      contribution = is_true ? -std::max(0LL, w + d - s) : 0;
    long long delta = unit_weight[k] * contribution;
    if (org_clause_weight[k] == top_clause_weight)
      hard += delta;
    else
      soft += delta;
  }
}

void Tarnwick::init(std::vector<int> &init_solution) {
  if (wide_layout)
    init_in<long long>(init_solution);
  else
    init_in<int>(init_solution);
}

template <class Coef>
void Tarnwick::init_in(std::vector<int> &init_solution) {
  // The layout's arrays, under the names the body uses.
  const auto &clause_lit = arrays<Coef>().clause_lit;
  const Coef *clause_true_lit_thres = arrays<Coef>().clause_true_lit_thres;
  Coef *sat_count = arrays<Coef>().sat_count;
  Coef *clause_weight = arrays<Coef>().clause_weight;
  const unsigned *clause_ranked_start = arrays<Coef>().clause_lit_ranked.offsets;
  const truth_group<Coef> *const *clause_groups = arrays<Coef>().clause_groups;

  // Averages are 0 where there is nothing to average.
  ave_soft_weight = num_sclauses > 0 ? total_soft_weight / num_sclauses : 0;
  ave_hard_weight = 0;
  inc_hard_weight = 0;

  long long hard_sum = 0;
  for (int k = 0; k < num_clauses; ++k) {
    if (org_clause_weight[k] != top_clause_weight) {
      org_unit_weight[k] = soft_unit_weight(k);
      unit_weight[k] = org_unit_weight[k];
    } else {
      org_unit_weight[k] = 1;
      unit_weight[k] = 1;
      long long total_sum = 0;
      for (int i = 0; i < clause_lit_count[k]; ++i) total_sum += clause_lit[k][i].weight;
      clause_weight[k] = (Coef)(clause_lit_count[k] > 0 ? total_sum / clause_lit_count[k] : 0);
      hard_sum += clause_weight[k];
    }
    bool grouped = clause_groups[k] != nullptr;
    clause_kind[k] =
        (unsigned char)((org_clause_weight[k] == top_clause_weight ? kind_hard : 0) |
                        (clause_truth_order[k] != nullptr && !grouped ? kind_split : 0) |
                        (clause_ranked_start[k] != 0 ? kind_ranked : 0) |
                        (grouped ? kind_grouped : 0));
  }
  weighting_steps = 0;
  soft_raises = 0;
  set_weight_limits();
  build_soft_raise();
  if (num_hclauses > 0) {
    inc_hard_weight = hard_sum % num_hclauses + ave_soft_weight;
    ave_hard_weight = hard_sum / num_hclauses;
  } else {
    inc_hard_weight = ave_soft_weight;
  }

  for (int v = 1; v <= num_vars; ++v) {
    if (init_solution.empty()) {
      cur_soln[v] = 0;
    } else {
      cur_soln[v] = init_solution[v];
      if (cur_soln[v] == 2) cur_soln[v] = rng.next() % 2;
    }
    time_stamp[v] = 0;
  }

  hard_unsat_nb = 0;
  hardunsat_stack_fill_pointer = 0;
  softunsat_stack_fill_pointer = 0;
  soft_unsat_weight = 0;

  for (int k = 0; k < num_clauses; ++k) {
    Coef s = 0;
    for (int i = 0; i < clause_lit_count[k]; ++i) {
      const auto &l = clause_lit[k][i];
      if (cur_soln[l.var_num] == (int)l.sense) s += l.weight;
    }
    sat_count[k] = s;
    Coef d = clause_true_lit_thres[k];
    if (s < d) {
      if (org_clause_weight[k] != top_clause_weight)
        soft_unsat_weight += ((long long)d - s) * org_unit_weight[k];
      unsat(k);
    }
  }

  split_by_truth_in<Coef>();
  for (int v = 1; v <= num_vars; ++v) compute_scores_in<Coef>(v, score[v], sscore[v]);

  goodvar_stack_fill_pointer = 0;
  offstack_good_count = 0;
  offstack_good_overflow = false;
  offstack_good_wait = 0;
  for (int v = 1; v <= num_vars; ++v) {
    if (score[v] + sscore[v] > 0) {
      already_in_goodvar_stack[v] = goodvar_stack_fill_pointer;
      goodvar_stack[goodvar_stack_fill_pointer++] = v;
    } else {
      already_in_goodvar_stack[v] = -1;
    }
  }
}

template <class Coef>
void Tarnwick::split_by_truth_in() {
  if (truth_order_pool.empty()) return;
  // True literals to the front of entries [begin, end), in one pass that
  // swaps each true one with the first entry not known true; returns the
  // end of the true ones.
  auto split = [&](truth_entry *order, int begin, int end) {
    int t = begin;
    for (int j = begin; j < end; ++j) {
      int code = order[j].code;
      if ((code & 1) == cur_soln[code >> 1]) std::swap(order[j], order[t++]);
    }
    return t;
  };
  truth_group<Coef> *const *clause_groups = arrays<Coef>().clause_groups;
  for (int k = 0; k < num_clauses; ++k) {
    truth_entry *order = clause_truth_order[k];
    if (order == nullptr) continue;
    int n = clause_lit_count[k];
    if (truth_group<Coef> *g = clause_groups[k]) {
      for (; g->begin < n; ++g) g->true_end = split(order, g->begin, g[1].begin);
    } else {
      clause_true_count[k] = split(order, 0, n);
    }
    for (int j = 0; j < n; ++j) occurrence_slot[order[j].occurrence] = j;
  }
}
