// tarnwick-solve [OPTIONS] INSTANCE...: the option-taking front end. The
// same solver and driver as tarnwick, with a chosen seed, the output
// conventions of the evaluations, a clean stop on a signal, progress, a
// portfolio and batches.
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "basis_pms.h"
#include "formats.h"
#include "run.h"
#include "solve_options.h"
#include "solve_output.h"
#include "solve_run.h"
#include "solve_signals.h"

namespace {

// A batch keeps one JSON line per instance, even for one it cannot read.
void print_batch_error(const solve_options &options, const std::string &error) {
  nlohmann::ordered_json j;
  j["instance"] = options.instance;
  j["seed"] = options.seed;
  j["status"] = "ERROR";
  j["error"] = error;
  std::cout << j.dump() + "\n" << std::flush;
}

// One instance, from the reading to the report; returns the exit status.
// `interrupted` tells whether a stop signal ended it.
int solve_one(solve_options options, bool &interrupted) {
  double wall_start = wall_seconds();
  if (options.wall_time > 0) options.wall_deadline = wall_start + options.wall_time;
  interrupted = false;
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
    if (options.batch) print_batch_error(options, error);
    return 1;
  }
  print_instance(options, solver, info);

  std::vector<int> warm;
  search_summary summary;
  summary.seed_of_best = options.seed;
  summary.jobs = options.jobs;
  if (!settle_before_search(solver, info, options, warm, summary, true)) {
    if (options.jobs == 1) {
      run_search(solver, info, options, warm, summary);
    } else if (!run_portfolio(solver, info, options, warm, summary, error)) {
      std::cerr << "tarnwick-solve: " << error << std::endl;
      if (options.batch) print_batch_error(options, error);
      return 1;
    }
  }
  int status = print_report(solver, info, options, summary);
  interrupted = solver.stop_requested != 0 && summary.stopped_by_signal;
  solver.free_memory();
  return status;
}

}  // namespace

int tarnwick_solve_main(int argc, char **argv) {
  solve_options options;
  int status = parse_solve_options(argc, argv, options);
  if (status >= 0) return status;
  bool interrupted = false;
  if (!options.batch) return solve_one(options, interrupted);
  // Each instance of a batch has the whole limit (--time and --wall-time);
  // a stop signal ends the instance being solved, which is reported, and
  // the batch with it (exit status 1). Any instance that failed gives 1.
  int worst = 0;
  for (const std::string &instance : options.instances) {
    solve_options one = options;
    one.instance = instance;
    if (solve_one(one, interrupted) != 0) worst = 1;
    if (interrupted) return 1;
  }
  return worst;
}
