// Restarts from the best assignment.
#include "restart.h"

#include <algorithm>

// Takes the record by true cost while scaling is active, else the solver's own, and once it has
// stalled copies it, or a strictly cheaper shared one, over the driver's initial vector.
bool restart_when_stalled(Tarnwick &t, void *context) {
  restart_policy &p = *static_cast<restart_policy *>(context);
  if (p.after <= 0 || p.init_solution == nullptr) return false;
  bool by_true_cost = p.scaling != nullptr && p.scaling->active;
  bool found = by_true_cost ? p.scaling->found : t.best_soln_feasible == 1;
  if (!found) return false;
  double gained = by_true_cost ? p.scaling->best_time : t.opt_time;
  double now = t.get_runtime();
  // With `after` 20, a gain at 10 and a restart at 30, the next waits until 50.
  if (now - std::max(gained, p.last_restart) < p.after) return false;
  long long own = by_true_cost ? p.scaling->best_cost : t.opt_unsat_weight;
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
