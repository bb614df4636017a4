// tarnwick-solve [OPTIONS] INSTANCE: the option-taking front end. The same
// solver and driver as tarnwick, with a chosen seed, the output conventions
// of the evaluations, a clean stop on a signal, progress and a portfolio.
#include <cstdlib>
#include <iostream>
#include <string>

#include "basis_pms.h"
#include "formats.h"
#include "run.h"
#include "solve_options.h"
#include "solve_output.h"
#include "solve_run.h"
#include "solve_signals.h"

int tarnwick_solve_main(int argc, char **argv) {
  double wall_start = wall_seconds();
  solve_options options;
  int status = parse_solve_options(argc, argv, options);
  if (status >= 0) return status;
  if (options.wall_time > 0) options.wall_deadline = wall_start + options.wall_time;

  Tarnwick solver;
  install_stop_handlers(&solver.stop_requested);
  print_opening(options);
  solver.rng.seed(options.seed);
  solver.start_timing();
  solver.cutoff_time = options.time_limit;
  solver.solution_path = options.solution;

  instance_info info;
  std::string error;
  if (load_file(solver, options.instance.c_str(), options.format, info, error) != load_status::ok) {
    std::cerr << "tarnwick-solve: " << error << std::endl;
    return 1;
  }
  print_instance(options, solver, info);

  // The warm start runs once, before any search process starts, and its
  // time counts towards the limit of each.
  std::vector<int> warm;
  strategy_report strategy;
  search_summary summary;
  summary.seed_of_best = options.seed;
  summary.jobs = options.jobs;
  bool settled = info.unsatisfiable;
  if (!settled) {
    print_warm_start_begins(options);
    apply_warm_start(solver, strategies_of(options), warm, strategy);
    print_warm_start(options, info, strategy.warm);
    settled = settle_by_warm_start(solver, info, strategy.warm, summary);
    if (settled && solver.best_soln_feasible == 1 && options.output == output_mode::competition)
      print_improvement(file_cost(info, solver.opt_unsat_weight));
  }
  if (!settled) {
    if (options.jobs == 1) {
      run_search(solver, info, options, warm, summary);
    } else if (!run_portfolio(solver, info, options, warm, summary, error)) {
      std::cerr << "tarnwick-solve: " << error << std::endl;
      return 1;
    }
  }
  status = print_report(solver, info, options, summary);
  solver.free_memory();
  return status;
}
