// The engines before the search.
#include "schedule.h"

#include <algorithm>

#include "cdcl_engine.h"
#include "milp_engine.h"
#include "warm_start.h"

// Takes `r`'s assignment and proofs into the outcome's best. A proof that
// nothing admissible exists stands only while no assignment is known (an
// engine that found one elsewhere was wrong, and none is trusted then).
void merge_engine_result(const engine_result &r, engine_result &best) {
  best.seconds += r.seconds;
  if (r.found && (!best.found || r.penalty < best.penalty)) {
    best.found = true;
    best.assignment = r.assignment;
    best.penalty = r.penalty;
    best.optimal = r.optimal;
    best.status = r.status;
  } else if (r.found && r.optimal && r.penalty == best.penalty) {
    best.optimal = true;
  }
  if (r.proved_infeasible && !best.found) {
    best.proved_infeasible = true;
    best.status = r.status;
  }
  if (best.found) best.proved_infeasible = false;
}

namespace {

bool settled(const engine_result &best) { return best.optimal || best.proved_infeasible; }

}  // namespace

double milp_budget(const Tarnwick &t, const engine_budgets &b) {
  return std::min(b.milp, (double)t.cutoff_time / 2.0);
}

bool run_engines(Tarnwick &t, const engine_budgets &b, std::vector<int> &init,
                 engine_outcome &outcome) {
  outcome = engine_outcome();
  double limit = (double)t.cutoff_time;
  double warm_budget = std::min(b.warm_start, limit / 10.0);
  if (warm_budget > 0) {
    warm_start(t, warm_budget, outcome.warm);
    charge_engine_time(t, outcome.warm.seconds);
    merge_engine_result(outcome.warm, outcome.best);
  }
  double milp = milp_budget(t, b);
  if (milp > 0 && b.milp_after <= 0 && !settled(outcome.best) && !t.stop_requested) {
    milp_engine(t, milp, outcome.best.assignment, outcome.milp);
    charge_engine_time(t, outcome.milp.seconds);
    merge_engine_result(outcome.milp, outcome.best);
  }
  double cdcl = std::min(b.cdcl, limit / 2.0);
  if (cdcl > 0 && !settled(outcome.best) && !t.stop_requested) {
    cdcl_engine(t, cdcl, outcome.best.assignment, outcome.cdcl);
    charge_engine_time(t, outcome.cdcl.seconds);
    merge_engine_result(outcome.cdcl, outcome.best);
  }
  if (outcome.best.found) init = outcome.best.assignment;
  return outcome.best.found;
}
