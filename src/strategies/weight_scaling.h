// Weight scaling: the search runs on soft weights divided so that the
// largest is at most a bound, while every candidate is also measured by its
// true cost and the best by true cost is what the run reports.
//
// Objectives with coefficients in the millions keep the weighting's running
// averages far from the hard weights, so the search hardly ever trades soft
// penalty for feasibility; on scaled weights it does. Scaling merges nearby
// weights, so two assignments the scaled search sees as equal may differ in
// true cost: every feasible assignment whose scaled penalty is at or below
// the recorded one is therefore weighed by its true cost.
#ifndef TARNWICK_WEIGHT_SCALING_H
#define TARNWICK_WEIGHT_SCALING_H

#include <vector>

#include "basis_pms.h"

struct weight_scaling {
  bool active = false;                   // the model's weights are scaled
  std::vector<long long> true_weight;    // [c]: org_clause_weight as loaded
  std::vector<long long> true_unit;      // [c]: true penalty per unit of a soft c
  long long true_total_soft_weight = 0;  // total_soft_weight as loaded
  // Best assignment by true cost among the candidates seen.
  bool found = false;
  std::vector<int> best;  // [v]: 0/1, entry 0 unused
  long long best_cost = 0;
  double best_time = 0;
  long long candidates = 0;  // candidates weighed (statistics)
};

// Divides the soft weights of `solver` so that the largest is at most
// `limit` (each rounded to nearest, at least 1, never equal to the top
// weight), and resets the record's starting values to the scaled total.
// Does nothing (and leaves `scaling` inactive) when `limit` is 0 or the
// weights are already within it. Call after the load, before the search.
void scale_soft_weights(Tarnwick &solver, long long limit, weight_scaling &scaling);

// True penalty of the current assignment, from the unsatisfied soft stack.
long long true_penalty(const Tarnwick &solver, const weight_scaling &scaling);

// Weighs the current assignment (feasible, scaled penalty at or below the
// record) by its true cost and keeps it when it is the best so far. Takes
// `scaling` as its context; set it as both on_improvement and on_tie.
void weigh_candidate(Tarnwick &solver, void *scaling);

// Offers an assignment found outside the search (a warm start's), with its
// true cost, to the record by true cost.
void offer_candidate(weight_scaling &scaling, const std::vector<int> &assignment, long long cost,
                     double time);

// Puts the true weights back and makes the best assignment by true cost the
// solver's record (best_soln, opt_unsat_weight, opt_time), so that the
// verification and the report work on true terms. Call after the search.
void restore_true_weights(Tarnwick &solver, weight_scaling &scaling);

#endif
