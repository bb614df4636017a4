// Warm start: a complete pseudo-Boolean solver run on the loaded model for a
// short budget, whose best assignment the local search then starts from.
// The search is weakest where the all-zero start is far from any feasible
// assignment (tight partitioning and scheduling models); a complete solver
// reaches a feasible one there in a fraction of a second.
#ifndef TARNWICK_WARM_START_H
#define TARNWICK_WARM_START_H

#include <string>
#include <vector>

#include "basis_pms.h"

struct warm_start_result {
  bool found = false;              // an assignment satisfying every hard constraint
  std::vector<int> assignment;     // [v] 0 or 1 for v = 1..num_vars; entry 0 unused
  long long penalty = 0;           // its soft penalty under the model's weights
  bool optimal = false;            // the solver proved it optimal
  bool proved_infeasible = false;  // the solver proved that no admissible assignment exists
  bool ran = false;                // the solver's process was started
  double seconds = 0;              // processor seconds the warm start used
  std::string status;              // what the solver said, for diagnostics
};

// Runs the complete solver on `solver`'s model (constraints, weights and
// degrees as loaded; the model need not have been initialised) for at most
// `budget` seconds, counting the time to build its own copy of the model.
// The solver runs in a child process, which is killed at the budget, so its
// processor time is not on the solver's clock: the caller charges
// result.seconds to it (solver_clock::charge).
// Returns result.found; when false the assignment is empty and the caller
// starts the search as it would have without a warm start. A budget of 0 or
// less runs nothing. Ends early when solver.stop_requested is set.
bool warm_start(const Tarnwick &solver, double budget, warm_start_result &result);

// Penalty of `assignment` (indexed 1..num_vars) under the model's current
// weights, and whether every hard constraint holds. Computed from the
// constraint lists alone.
bool model_penalty(const Tarnwick &solver, const std::vector<int> &assignment, long long &penalty);

#endif
