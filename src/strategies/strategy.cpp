// The strategies around the search, put together.
#include "strategy.h"

#include <algorithm>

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

}  // namespace

bool apply_warm_start(Tarnwick &t, const search_strategies &s, std::vector<int> &init,
                      strategy_report &report) {
  // The search needs most of the limit: the complete solver gets a tenth
  // of it at most, so that short limits stay short.
  double budget = std::min(s.warm_start, (double)t.cutoff_time / 10.0);
  if (budget <= 0) return false;
  warm_start(t, budget, report.warm);
  // The complete solver's processor time is its child's, not on a
  // processor clock of this process; a wall clock ran on while it worked.
  if (t.timing.kind != clock_kind::wall) t.timing.charge(report.warm.seconds);
  if (report.warm.found) init = report.warm.assignment;
  return report.warm.found;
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
  if (s.restart_after > 0) {
    restart.last_restart = t.get_runtime();
    t.end_try = restart_when_stalled;
    t.end_try_context = &restart;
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
