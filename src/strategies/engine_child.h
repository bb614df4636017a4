// What every complete engine shares: its result, the child process it runs
// in, and the check of its assignments against the model.
//
// Complete solvers do not always keep to their own time limits (z3 and cbc
// have both gone on for seconds past theirs), so each runs in a child
// process that the parent kills at the budget. The child sends every better
// assignment the moment it has one, so a kill loses only the work in
// progress; the parent checks each against the model before it is offered.
#ifndef TARNWICK_ENGINE_CHILD_H
#define TARNWICK_ENGINE_CHILD_H

#include <functional>
#include <string>
#include <vector>

#include "basis_pms.h"

struct engine_result {
  bool found = false;              // an assignment satisfying every hard constraint
  std::vector<int> assignment;     // [v] 0 or 1 for v = 1..num_vars; entry 0 unused
  long long penalty = 0;           // its soft penalty under the model's weights
  bool optimal = false;            // the engine proved it optimal
  bool proved_infeasible = false;  // the engine proved that no admissible assignment exists
  bool ran = false;                // the engine's process was started
  double seconds = 0;              // processor seconds the engine's child used
  std::string status;              // what the engine said, for diagnostics
};

// Called by an engine with every better assignment (assignment and penalty
// set in the result it is given) as soon as it has one.
using engine_report = std::function<void(const engine_result &)>;

// The engine itself, run in the child: fills `result` (status, proofs and
// its best assignment) within `budget` processor seconds, calling `report`
// at every better assignment.
using engine_body =
    std::function<void(const Tarnwick &, double budget, engine_result &, const engine_report &)>;

// In an engine: keeps `assignment` as result's best and reports it when
// the model confirms it (model_penalty) and it is better than the best so
// far. Returns whether it did.
bool offer_assignment(const Tarnwick &solver, const std::vector<int> &assignment,
                      engine_result &result, const engine_report &report);

// Runs `body` on `solver`'s model in a child process for at most `budget`
// seconds of wall time (never less than the child's processor time), then
// kills it. The child's processor time is in result.seconds, not in this
// solver's clock: see charge_engine_time. Every assignment is checked by
// model_penalty; one the model refutes is dropped (result.status says so).
// Returns result.found. A budget of 0 or less runs nothing. Ends early
// when solver.stop_requested is set.
bool run_engine_in_child(const Tarnwick &solver, double budget, const engine_body &body,
                         engine_result &result);

// Charges an engine child's processor `seconds` to the solver's clock, so
// that get_runtime (and with it the time limit) counts them; a wall clock
// has counted them already.
void charge_engine_time(Tarnwick &solver, double seconds);

// Penalty of `assignment` (indexed 1..num_vars) under the model's current
// weights, and whether it is admissible: every hard constraint holds and
// the penalty is below the top. Computed from the constraint lists alone.
bool model_penalty(const Tarnwick &solver, const std::vector<int> &assignment, long long &penalty);

// Processor seconds of this process (all its threads).
double process_seconds();

#endif
