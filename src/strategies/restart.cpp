// Restarts from the best assignment.
#include "restart.h"

#include <algorithm>

bool restart_when_stalled(Tarnwick &t, void *context) {
  restart_policy &p = *static_cast<restart_policy *>(context);
  if (p.init_solution == nullptr) return false;
  bool by_true_cost = p.scaling != nullptr && p.scaling->active;
  bool found = by_true_cost ? p.scaling->found : t.best_soln_feasible == 1;
  long long own = by_true_cost ? p.scaling->best_cost : t.opt_unsat_weight;
  double now = t.get_runtime();
  const shared_best *shared = p.shared;
  if (p.follow && shared != nullptr && shared->found && shared->penalty != p.followed &&
      (!found || shared->penalty < own)) {
    *p.init_solution = shared->values;
    ++p.shared->taken;
    p.followed = shared->penalty;
    p.last_restart = now;
    ++p.restarts;
    return true;
  }
  if (p.after <= 0 || !found) return false;
  double gained = by_true_cost ? p.scaling->best_time : t.opt_time;
  if (now - std::max(gained, p.last_restart) < p.after) return false;
  if (p.shared != nullptr && p.shared->found && p.shared->penalty < own) {
    *p.init_solution = p.shared->values;
    ++p.shared->taken;
  } else if (by_true_cost) {
    *p.init_solution = p.scaling->best;
  } else {
    p.init_solution->assign(t.best_soln, t.best_soln + t.num_vars + 1);
  }
  p.last_restart = now;
  ++p.restarts;
  return true;
}
