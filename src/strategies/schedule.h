// The schedule of the complete engines around the search, on one
// processor: every engine's processor time is charged to the run's clock,
// so the search gets what the engines leave of the limit.
//
//   1. z3 (warm_start.h), for at most a tenth of the limit: on tight
//      models it reaches a feasible assignment in a fraction of a second.
//   2. cbc (milp_engine.h), for its share of the limit, from the best so
//      far as its first incumbent: it proves the optimum of many
//      integer-programming models within seconds.
//   3. The clause-learning engine (cdcl_engine.h), for its seconds, from
//      the best so far as its incumbent and phases.
//   4. The search, from the best assignment of the engines.
// With a first search phase (engine_budgets::milp_after), cbc runs after
// it instead, from the search's best, and the search then goes on from the
// best of both (search_with_engines).
// A proof (an optimum, or that nothing admissible exists) of either engine
// settles the run.
#ifndef TARNWICK_SCHEDULE_H
#define TARNWICK_SCHEDULE_H

#include <vector>

#include "basis_pms.h"
#include "engine_child.h"

struct engine_budgets {
  double warm_start = 0;  // seconds for z3, at most a tenth of the limit; 0: none
  double milp = 0;        // seconds for cbc, at most half the limit; 0: none
  double cdcl = 0;        // seconds for the clause-learning engine after cbc; 0: none
  // Seconds of search before cbc runs; 0: cbc runs before the search.
  double milp_after = 0;
};

struct engine_outcome {
  engine_result warm;  // z3's
  engine_result milp;  // cbc's
  engine_result cdcl;  // the clause-learning engine's
  engine_result best;  // the best assignment of both, and the proof if any
};

// Runs the engines on `solver`'s model (true weights; cutoff_time set) and
// charges each one's processor time to the clock. When an engine found an
// assignment, `init_solution` becomes the best one. Returns whether any did.
bool run_engines(Tarnwick &solver, const engine_budgets &budgets, std::vector<int> &init_solution,
                 engine_outcome &outcome);

// cbc's budget: at most half the limit.
double milp_budget(const Tarnwick &solver, const engine_budgets &budgets);

// Keeps `r` as the outcome's best when it is better, or proves more.
void merge_engine_result(const engine_result &r, engine_result &best);

#endif
