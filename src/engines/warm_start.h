// Warm start: a complete pseudo-Boolean solver run on the loaded model for a
// short budget, whose best assignment the local search then starts from.
// The search is weakest where the all-zero start is far from any feasible
// assignment (tight partitioning and scheduling models); a complete solver
// reaches a feasible one there in a fraction of a second.
#ifndef TARNWICK_WARM_START_H
#define TARNWICK_WARM_START_H

#include "basis_pms.h"
#include "engine_child.h"

using warm_start_result = engine_result;

// Runs the complete solver on `solver`'s model (constraints, weights and
// degrees as loaded; the model need not have been initialised) for at most
// `budget` seconds, counting the time to build its own copy of the model.
// The solver runs in a child process, which is killed at the budget, so its
// processor time is not on the solver's clock: see charge_engine_time.
// Returns result.found; when false the assignment is empty and the caller
// starts the search as it would have without a warm start. A budget of 0 or
// less runs nothing. Ends early when solver.stop_requested is set.
// `memory_bytes` (0: none) is the child's memory limit (run_engine_in_child).
bool warm_start(const Tarnwick &solver, double budget, warm_start_result &result,
                long long memory_bytes = 0);

#endif
