// The one run behind every face.
#include "one_run.h"

#include <vector>

#include "solve_run.h"

namespace {

// The face is shown what settled the run before any search: the engines'
// optimum, found by z3 or by cbc.
void show_settled_best(const Tarnwick &solver, const instance_info &info,
                       const search_summary &summary, const run_hooks &hooks) {
  // A run can count as settled with no feasible record here, for example when `agree` overrules
  // this process's own verdict; then there is nothing to show.
  if (!hooks.improved || solver.best_soln_feasible != 1) return;
  const char *engine = summary.engine_improvements.empty()
                           ? "z3"
                           : summary.engine_improvements.back().engine.c_str();
  hooks.improved(solver, file_cost(info, solver.opt_unsat_weight), engine);
}

}  // namespace

bool one_run(Tarnwick &solver, instance_info &info, const solve_options &options,
             const run_hooks &hooks, search_summary &summary, std::string &error,
             const run_place *place) {
  summary.seed_of_best = options.seed;
  summary.jobs = options.jobs;
  std::vector<int> warm;
  bool speaks = place == nullptr || place->job == 0;
  bool settled = settle_before_search(solver, info, options, warm, summary, speaks);
  // Called whatever the local verdict, and before the branch below, so that no process searches
  // while another takes the run as settled.
  if (place != nullptr && place->agree) settled = place->agree(settled);
  summary.settled_early = settled;
  if (settled) {
    show_settled_best(solver, info, summary, hooks);
  } else if (options.jobs == 1) {
    // Tested before `place`, so a place with one job searches here and its reporter goes unused.
    run_search(solver, info, options, warm, summary, hooks);
  } else if (place != nullptr) {
    // `reporter` must be set by now, while `shared` may be null; of the hooks, only `check` is
    // passed on.
    run_as_job(solver, options, place->job, warm, *place->reporter, place->shared, hooks.check);
  } else if (!run_portfolio(solver, info, options, warm, summary, hooks, error)) {
    // Leaves without calling `ended`.
    return false;
  }
  note_engine_proof(info, summary);
  if (hooks.ended) hooks.ended(summary);
  return true;
}
