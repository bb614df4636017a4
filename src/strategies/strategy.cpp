// The strategies around the search, put together.
#include "strategy.h"

#include <algorithm>
#include <cmath>

#include "milp_engine.h"

namespace {

struct scaled_context {
  weight_scaling *scaling;
  void (*forward)(Tarnwick &, void *);  // the front end's improvement hook
  void *forward_context;
  void (*forward_clock)(Tarnwick &, void *);  // the front end's clock-check hook
  void *forward_clock_context;
};

// The front end's periodic output shows the record; on scaled weights it
// is shown the record by true cost instead.
void scaled_clock_check(Tarnwick &t, void *context) {
  scaled_context &c = *static_cast<scaled_context *>(context);
  long long scaled_record = t.opt_unsat_weight;
  int scaled_feasible = t.best_soln_feasible;
  t.opt_unsat_weight = c.scaling->found ? c.scaling->best_cost : scaled_record;
  t.best_soln_feasible = c.scaling->found ? 1 : 0;
  c.forward_clock(t, c.forward_clock_context);
  t.opt_unsat_weight = scaled_record;
  t.best_soln_feasible = scaled_feasible;
}

// Weighs a candidate by its true cost; on a gain the front end's hook sees
// the true record. The driver's own record stays on scaled terms: the
// current assignment has the recorded scaled penalty (a record or a tie),
// so it may stand in best_soln.
void scaled_candidate(Tarnwick &t, void *context) {
  scaled_context &c = *static_cast<scaled_context *>(context);
  bool had = c.scaling->found;
  long long before = c.scaling->best_cost;
  weigh_candidate(t, c.scaling);
  if (!c.scaling->found || (had && c.scaling->best_cost >= before)) return;
  if (c.forward == nullptr) return;
  for (int v = 1; v <= t.num_vars; ++v) t.best_soln[v] = t.cur_soln[v];
  long long scaled_record = t.opt_unsat_weight;
  double scaled_time = t.opt_time;
  t.opt_unsat_weight = c.scaling->best_cost;
  t.opt_time = c.scaling->best_time;
  c.forward(t, c.forward_context);
  t.opt_unsat_weight = scaled_record;
  t.opt_time = scaled_time;
}

// Restarts from the best when stalled, and otherwise what the hook set
// before (the schedule's) decides.
struct chained_end_try {
  restart_policy *restart;
  bool (*previous)(Tarnwick &, void *);
  void *previous_context;
};

bool restart_or_previous(Tarnwick &t, void *context) {
  chained_end_try &c = *static_cast<chained_end_try *>(context);
  if (c.previous != nullptr && c.previous(t, c.previous_context)) {
    // A try from another engine's best is a restart too: the stall is over.
    c.restart->last_restart = t.get_runtime();
    return true;
  }
  return restart_when_stalled(t, c.restart);
}

}  // namespace

bool apply_engines(Tarnwick &t, const search_strategies &s, std::vector<int> &init,
                   strategy_report &report) {
  engine_budgets budgets;
  budgets.warm_start = s.warm_start;
  budgets.milp = s.milp;
  budgets.milp_after = s.milp_after;
  budgets.cdcl = s.cdcl;
  budgets.memory = s.memory;
  return run_engines(t, budgets, init, report.engines);
}

void search_with_strategies(Tarnwick &t, std::vector<int> &init, const search_strategies &s,
                            strategy_report &report) {
  weight_scaling scaling;
  scale_soft_weights(t, s.scale_limit, scaling);
  report.scaled = scaling.active;
  scaled_context context{&scaling, t.on_improvement, t.on_improvement_context, t.on_clock_check,
                         t.on_clock_check_context};
  void (*saved_tie)(Tarnwick &, void *) = t.on_tie;
  void *saved_tie_context = t.on_tie_context;
  if (scaling.active) {
    t.on_improvement = scaled_candidate;
    t.on_improvement_context = &context;
    t.on_tie = scaled_candidate;
    t.on_tie_context = &context;
    if (t.on_clock_check != nullptr) {
      t.on_clock_check = scaled_clock_check;
      t.on_clock_check_context = &context;
    }
  }
  restart_policy restart;
  restart.after = s.restart_after;
  restart.init_solution = &init;
  restart.scaling = &scaling;
  restart.shared = s.shared;
  bool (*saved_end_try)(Tarnwick &, void *) = t.end_try;
  void *saved_end_try_context = t.end_try_context;
  chained_end_try chain{&restart, saved_end_try, saved_end_try_context};
  if (s.restart_after > 0) {
    restart.last_restart = t.get_runtime();
    t.end_try = restart_when_stalled;
    t.end_try_context = &restart;
    if (saved_end_try != nullptr) {
      t.end_try = restart_or_previous;
      t.end_try_context = &chain;
    }
  }

  t.local_search_with_decimation(init);

  t.on_improvement = context.forward;
  t.on_improvement_context = context.forward_context;
  t.on_clock_check = context.forward_clock;
  t.on_clock_check_context = context.forward_clock_context;
  t.on_tie = saved_tie;
  t.on_tie_context = saved_tie_context;
  t.end_try = saved_end_try;
  t.end_try_context = saved_end_try_context;
  report.candidates = scaling.candidates;
  report.restarts = restart.restarts;
  restore_true_weights(t, scaling);
}

namespace {

// The solver's record, kept across the phases of the search.
struct record {
  bool feasible = false;
  std::vector<int> values;
  long long penalty = 0;
  double time = 0;
};

record record_of(const Tarnwick &t) {
  record r;
  r.feasible = t.best_soln_feasible == 1;
  if (r.feasible) r.values.assign(t.best_soln, t.best_soln + t.num_vars + 1);
  r.penalty = t.opt_unsat_weight;
  r.time = t.opt_time;
  return r;
}

// Makes `r` the solver's record when it is better than the one there.
void keep_better(Tarnwick &t, const record &r) {
  if (!r.feasible || (t.best_soln_feasible == 1 && t.opt_unsat_weight <= r.penalty)) return;
  for (int v = 1; v <= t.num_vars; ++v) t.best_soln[v] = r.values[v];
  t.best_soln_feasible = 1;
  t.opt_unsat_weight = r.penalty;
  t.opt_time = r.time;
}

}  // namespace

void search_with_engines(Tarnwick &t, std::vector<int> &init, const search_strategies &s,
                         strategy_report &report) {
  engine_budgets budgets;
  budgets.milp = s.milp;
  double milp = milp_budget(t, budgets);
  const int limit = t.cutoff_time;
  int first_end = (int)std::ceil(t.get_runtime() + s.milp_after);
  if (s.milp_after <= 0 || milp <= 0 || first_end + milp >= limit) {
    search_with_strategies(t, init, s, report);
    return;
  }
  t.cutoff_time = first_end;
  search_with_strategies(t, init, s, report);
  t.cutoff_time = limit;
  if (t.stop_requested || (t.best_soln_feasible == 1 && t.opt_unsat_weight == 0)) return;

  record searched = record_of(t);
  engine_result &cbc = report.engines.milp;
  long long memory = memory_alone(t, s.memory, memory_cbc, cbc);
  if (memory >= 0) milp_engine(t, milp, searched.values, cbc, 0, memory);
  charge_engine_time(t, cbc.seconds);
  merge_engine_result(cbc, report.engines.best);
  if (cbc.found && (!searched.feasible || cbc.penalty < searched.penalty)) {
    record found{true, cbc.assignment, cbc.penalty, t.get_runtime()};
    keep_better(t, found);
    if (t.on_improvement != nullptr) t.on_improvement(t, t.on_improvement_context);
  }
  if (cbc.optimal || cbc.proved_infeasible) {
    // cbc's cutoff is the top, so "nothing below it" with a record in
    // hand can only be a wrong proof; it is not taken.
    report.proved = cbc.optimal;
    return;
  }
  record best = record_of(t);
  if (best.feasible) init = best.values;
  search_with_strategies(t, init, s, report);
  keep_better(t, best);
}

void search_in_turns(Tarnwick &t, std::vector<int> &init, const search_strategies &s,
                     strategy_report &report) {
  if (!s.in_turns || (!s.turns.milp && !s.turns.cdcl && !s.turns.pb)) {
    search_with_engines(t, init, s, report);
    return;
  }
  turn_schedule schedule(t, s.turns, report.engines, &init);
  schedule.install();
  if (schedule.ended()) {
    // Settled before the search: the record is set up as a search that
    // starts from the best would have it (try 1 records it at step 1), so
    // that the verification finds the per-unit penalties.
    std::vector<int> zero_start;
    t.settings();
    t.init(zero_start);
    t.tries = 1;
    t.step = 1;
    report.searched = false;
  } else {
    search_with_strategies(t, init, s, report);
  }
  schedule.finish(report.engines, report.turns);
  report.proved = report.turns.proved_optimal;
  report.proved_infeasible = report.turns.proved_infeasible;
  const turn_best &best = schedule.best();
  if (!best.found) return;
  record found{true, best.values, best.penalty, best.seconds};
  keep_better(t, found);
  // The same cost found earlier (say by the engine the search started
  // from): the time of the best is when it was first found.
  if (t.best_soln_feasible == 1 && t.opt_unsat_weight == best.penalty && best.seconds < t.opt_time)
    t.opt_time = best.seconds;
}
