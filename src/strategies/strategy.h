// The strategies around the unchanged search that front ends offer: the
// complete engines before it (schedule.h), weight scaling and restarts
// from the best.
// With every option at 0 the run is exactly the plain one.
#ifndef TARNWICK_STRATEGY_H
#define TARNWICK_STRATEGY_H

#include <vector>

#include "basis_pms.h"
#include "restart.h"
#include "schedule.h"
#include "weight_scaling.h"

struct search_strategies {
  double warm_start = 0;          // seconds for z3; 0: none
  double milp = 0;                // seconds for cbc; 0: none
  double milp_after = 0;          // seconds of search before cbc; 0: cbc before the search
  double cdcl = 0;                // seconds for the clause-learning engine; 0: none
  long long scale_limit = 0;      // largest soft weight the search sees; 0: true weights
  double restart_after = 0;       // seconds without gain before a restart; 0: none
  shared_best *shared = nullptr;  // the run's best, for restarts; none alone
  // The engines in turns with the search (search_in_turns); without any,
  // cbc runs as milp and milp_after say.
  bool in_turns = false;
  turn_settings turns;
  // The run's memory (memory_budget.h) for the engines that run before
  // the search or in its middle; the turns have theirs in `turns`.
  memory_budget memory;
};

struct strategy_report {
  engine_outcome engines;    // what the complete engines found
  long long candidates = 0;  // candidates weighed by true cost
  long long restarts = 0;
  bool proved = false;             // an engine proved the record optimal during the search
  bool proved_infeasible = false;  // an engine proved that nothing admissible exists
  bool scaled = false;             // the search ran on scaled weights
  turn_summary turns;              // what the engines in turns did
  bool searched = true;            // false when a proof came before the search
};

// Runs the complete engines that are configured (run_engines: their
// processor time charged to the clock) and, when one found an assignment,
// makes the best the initial vector of every try. Returns whether one did.
bool apply_engines(Tarnwick &solver, const search_strategies &strategies,
                   std::vector<int> &init_solution, strategy_report &report);

// local_search_with_decimation(init_solution) with scaling and restarts
// around it. The solver's on_improvement hook, as set on entry, is called
// at every improvement of the best by true cost, with the record
// (opt_unsat_weight, opt_time, best_soln) showing the true best while it
// runs; so is its on_clock_check hook. On return the record is the best by
// true cost under the true weights, ready for verification and the report.
void search_with_strategies(Tarnwick &solver, std::vector<int> &init_solution,
                            const search_strategies &strategies, strategy_report &report);

// search_with_strategies with cbc in the middle when strategies.milp_after
// is set (and leaves cbc's budget within the limit): the search for that
// many seconds, cbc from its best, then the search again from the best of
// both until the limit. The record on return is the best of all phases;
// when cbc proved it optimal, the search stops there and report.proved is
// set. Otherwise exactly search_with_strategies.
void search_with_engines(Tarnwick &solver, std::vector<int> &init_solution,
                         const search_strategies &strategies, strategy_report &report);

// The search with the other engines in turns (schedule.h) when
// strategies.in_turns and some engine besides the search is on; otherwise
// exactly search_with_engines. On return the record is the run's best, with
// the time at which it was first found; report.proved (or
// report.proved_infeasible) is set when an engine's proof ended the run.
void search_in_turns(Tarnwick &solver, std::vector<int> &init_solution,
                     const search_strategies &strategies, strategy_report &report);

#endif
