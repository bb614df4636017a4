// Constraint weighting: when no variable is good the landscape changes
// instead of the assignment. Unsatisfied hard constraints always gain
// h_inc per unit; all soft constraints gain their initial unit weight, but
// only while the penalty is no better than the best recorded and the soft
// average stays less than 100 above the hard one.
#include <algorithm>

#include "basis_pms.h"

namespace {
inline void after_rise(Tarnwick &t, int v) {
  if (t.score[v] + t.sscore[v] > 0 && t.already_in_goodvar_stack[v] == -1) {
    t.already_in_goodvar_stack[v] = t.goodvar_stack_fill_pointer;
    t.goodvar_stack[t.goodvar_stack_fill_pointer++] = v;
  }
}

inline void after_fall(Tarnwick &t, int v) {
  if (t.already_in_goodvar_stack[v] != -1 && t.score[v] + t.sscore[v] <= 0) {
    int index = t.already_in_goodvar_stack[v];
    int top_v = t.goodvar_stack[--t.goodvar_stack_fill_pointer];
    t.goodvar_stack[index] = top_v;
    t.already_in_goodvar_stack[top_v] = index;
    t.already_in_goodvar_stack[v] = -1;
  }
}

// Changes T (score or sscore) of every literal of k by delta times its
// per-unit contribution, each change followed by its good-stack check. A
// raise (delta >= 0, as every raise of the search is) checks true literals
// after a fall and false ones after a rise; a lowering the other way round.
template <class Coef>
inline void shift_constraint(Tarnwick &t, int k, long long delta, long long *T) {
  const coefficient_arrays<Coef> &a = t.arrays<Coef>();
  long long d = a.clause_true_lit_thres[k];
  long long s = a.sat_count[k];
  bool raising = delta >= 0;
  t.walk_visits += (unsigned)t.clause_lit_count[k];
  t.weighting_visits += (unsigned)t.clause_lit_count[k];
  // Short of the degree every literal's contribution changes; at or above
  // it only those counted below.
  if (s < d) t.useful_walk_visits += (unsigned)t.clause_lit_count[k];
  for (const basic_lit<Coef> *p = a.clause_lit[k]; p->var_num != 0; ++p) {
    int v = p->var_num;
    long long w = p->weight;
    bool is_true = (int)p->sense == t.cur_soln[v];
    if (s < d) {
      if (is_true) {
        T[v] -= delta * w;
        if (raising)
          after_fall(t, v);
        else
          after_rise(t, v);
      } else {
        T[v] += delta * std::min(w, d - s);
        if (raising)
          after_rise(t, v);
        else
          after_fall(t, v);
      }
    } else if (is_true && w + d - s > 0) {
      ++t.useful_walk_visits;
      T[v] -= delta * (w + d - s);
      if (raising)
        after_fall(t, v);
      else
        after_rise(t, v);
    }
  }
}
}  // namespace

void Tarnwick::update_clause_weights() { increase_weights(); }

void Tarnwick::increase_weights() {
  if (wide_layout)
    increase_weights_in<long long>();
  else
    increase_weights_in<int>();
}

template <class Coef>
void Tarnwick::increase_weights_in() {
  ++weighting_steps;
  for (int i = 0; i < hardunsat_stack_fill_pointer; ++i) {
    int k = hardunsat_stack[i];
    inc_hard_weight += clause_weight[k];
    unit_weight[k] += h_inc;
    shift_constraint<Coef>(*this, k, h_inc, score);
  }

  // The raise count keeps every weight within range (limits.cpp); on
  // ordinary instances it never binds.
  if (soft_unsat_weight >= opt_unsat_weight && ave_soft_weight - ave_hard_weight < 100 &&
      num_sclauses > 0 && soft_raises < soft_raise_limit) {
    ++soft_raises;
    long long a = total_soft_weight / num_sclauses;
    ave_soft_weight += a;
    inc_hard_weight += a;
    for (int k = 0; k < num_clauses; ++k) {
      if (org_clause_weight[k] == top_clause_weight) continue;
      unit_weight[k] += org_unit_weight[k];
      shift_constraint<Coef>(*this, k, org_unit_weight[k], sscore);
    }
  }

  if (num_hclauses > 0) {
    ave_hard_weight += inc_hard_weight / num_hclauses;
    inc_hard_weight %= num_hclauses;
  }
}

void Tarnwick::smooth_weights() {
  if (wide_layout)
    smooth_weights_in<long long>();
  else
    smooth_weights_in<int>();
}

template <class Coef>
void Tarnwick::smooth_weights_in() {
  // The layout's arrays, under the names the body uses.
  const Coef *clause_true_lit_thres = arrays<Coef>().clause_true_lit_thres;
  const Coef *sat_count = arrays<Coef>().sat_count;
  long long a = num_sclauses > 0 ? total_soft_weight / num_sclauses : 0;
  bool lower_soft = soft_unsat_weight < opt_unsat_weight && ave_soft_weight > a;
  if (lower_soft) {
    ave_soft_weight -= a;
    inc_hard_weight = std::max(0LL, inc_hard_weight - a);
  }
  for (int k = 0; k < num_clauses; ++k) {
    bool unsatisfied = sat_count[k] < clause_true_lit_thres[k];
    if (org_clause_weight[k] == top_clause_weight) {
      if (unit_weight[k] == 1 && unsatisfied) continue;
      unit_weight[k] -= 1;
      shift_constraint<Coef>(*this, k, -1, score);
    } else if (lower_soft) {
      unit_weight[k] -= 1;
      shift_constraint<Coef>(*this, k, -1, sscore);
    }
  }
}
