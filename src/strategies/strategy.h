// The strategies around the unchanged search that front ends offer: a warm
// start from a complete solver, weight scaling and restarts from the best.
// With every option at 0 the run is exactly the plain one.
#ifndef TARNWICK_STRATEGY_H
#define TARNWICK_STRATEGY_H

#include <vector>

#include "basis_pms.h"
#include "restart.h"
#include "warm_start.h"
#include "weight_scaling.h"

struct search_strategies {
  double warm_start = 0;          // seconds for the complete solver; 0: none
  long long scale_limit = 0;      // largest soft weight the search sees; 0: true weights
  double restart_after = 0;       // seconds without gain before a restart; 0: none
  shared_best *shared = nullptr;  // the run's best, for restarts; none alone
};

struct strategy_report {
  warm_start_result warm;    // what the warm start found
  long long candidates = 0;  // candidates weighed by true cost
  long long restarts = 0;
  bool scaled = false;  // the search ran on scaled weights
};

// Runs the warm start (when configured) for at most a tenth of the time
// limit (solver.cutoff_time), charges its processor time to a processor clock (a wall clock has run
// meanwhile) and, when it found an assignment, makes that the initial vector of every try. Returns
// whether it did.
bool apply_warm_start(Tarnwick &solver, const search_strategies &strategies,
                      std::vector<int> &init_solution, strategy_report &report);

// local_search_with_decimation(init_solution) with scaling and restarts
// around it. The solver's on_improvement hook, as set on entry, is called
// at every improvement of the best by true cost, with the record
// (opt_unsat_weight, opt_time, best_soln) showing the true best while it
// runs; so is its on_clock_check hook. On return the record is the best by
// true cost under the true weights, ready for verification and the report.
void search_with_strategies(Tarnwick &solver, std::vector<int> &init_solution,
                            const search_strategies &strategies, strategy_report &report);

#endif
