// Weight scaling around the search: scaled weights for the search, true
// weights for the record that is reported.
#include "weight_scaling.h"

#include <cmath>

// The search works on shrunken soft weights while a side record keeps the best assignment by its
// unshrunken cost. Scaling first saves the loaded weights and units; weigh_candidate and
// offer_candidate then compete for the one record in weight_scaling, and restore_true_weights
// copies it back into the solver. The same struct must therefore live from the scaling to the
// restore.
void scale_soft_weights(Tarnwick &t, long long limit, weight_scaling &s) {
  s = weight_scaling();
  if (limit <= 0) return;
  long long largest = 0;
  for (int k = 0; k < t.num_clauses; ++k)
    if (t.org_clause_weight[k] != t.top_clause_weight && t.org_clause_weight[k] > largest)
      largest = t.org_clause_weight[k];
  if (largest <= limit) return;

  s.active = true;
  s.true_weight.assign(t.org_clause_weight, t.org_clause_weight + t.num_clauses);
  s.true_unit.assign(t.num_clauses, 0);
  s.true_total_soft_weight = t.total_soft_weight;
  double divisor = (double)largest / (double)limit;
  long long total = 0;
  for (int k = 0; k < t.num_clauses; ++k) {
    long long w = t.org_clause_weight[k];
    if (w == t.top_clause_weight) continue;
    s.true_unit[k] = t.soft_unit_weight(k);
    if (w > 0) {
      // With a largest weight of 5000000 and a limit of 1000 the divisor is 5000: 12400 becomes 2,
      // while 300 rounds to 0 and is lifted to 1 so that violating it still costs something.
      long long scaled = std::llround((double)w / divisor);
      if (scaled < 1) scaled = 1;
      // A soft constraint must stay soft: hardness is equality with top.
      if (scaled == t.top_clause_weight) scaled = scaled > 1 ? scaled - 1 : scaled + 1;
      t.org_clause_weight[k] = scaled;
    }
    total += t.org_clause_weight[k];
  }
  t.total_soft_weight = total;
  t.best_soln_feasible = 0;
  t.opt_unsat_weight = total + 1;
}

long long true_penalty(const Tarnwick &t, const weight_scaling &s) {
  return t.with_arrays([&](const auto &a) {
    long long penalty = 0;
    for (int i = 0; i < t.softunsat_stack_fill_pointer; ++i) {
      int k = t.softunsat_stack[i];
      // A degree of 5 with 3 reached and a unit of 40 adds 2 * 40 = 80.
      penalty += ((long long)a.clause_true_lit_thres[k] - a.sat_count[k]) * s.true_unit[k];
    }
    return penalty;
  });
}

void weigh_candidate(Tarnwick &t, void *context) {
  weight_scaling &s = *static_cast<weight_scaling *>(context);
  ++s.candidates;
  long long cost = true_penalty(t, s);
  // Such a cost is counted as a candidate but never recorded; on equal costs the earlier
  // assignment stays.
  if (cost >= t.top_clause_weight) return;
  if (s.found && cost >= s.best_cost) return;
  s.found = true;
  s.best_cost = cost;
  s.best_time = t.get_runtime();
  s.best.assign(t.cur_soln, t.cur_soln + t.num_vars + 1);
}

void offer_candidate(weight_scaling &s, const std::vector<int> &assignment, long long cost,
                     double time) {
  if (s.found && cost >= s.best_cost) return;
  s.found = true;
  s.best_cost = cost;
  s.best_time = time;
  s.best = assignment;
}

void restore_true_weights(Tarnwick &t, weight_scaling &s) {
  // Without scaling the solver's own record is already in true terms and must stay; this also
  // makes a second call harmless.
  if (!s.active) return;
  for (int k = 0; k < t.num_clauses; ++k) {
    t.org_clause_weight[k] = s.true_weight[k];
    if (t.org_clause_weight[k] != t.top_clause_weight) t.org_unit_weight[k] = s.true_unit[k];
  }
  t.total_soft_weight = s.true_total_soft_weight;
  s.active = false;
  if (s.found) {
    t.best_soln_feasible = 1;
    t.opt_unsat_weight = s.best_cost;
    t.opt_time = s.best_time;
    for (int v = 1; v <= t.num_vars; ++v) t.best_soln[v] = s.best[v];
  } else {
    t.best_soln_feasible = 0;
    // Uses the total restored above, not the scaled one.
    t.opt_unsat_weight = t.total_soft_weight + 1;
  }
}
