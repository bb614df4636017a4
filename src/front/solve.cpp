// tarnwick-solve [OPTIONS] INSTANCE...: the option-taking front end. The
// same solver and driver as tarnwick, with a chosen seed, the output
// conventions of the evaluations, a clean stop on a signal, progress, a
// portfolio and batches.
#include <cstdlib>
#include <iostream>
#include <new>
#include <nlohmann/json.hpp>
#include <string>

#include "basis_pms.h"
#include "formats.h"
#include "run.h"
#include "solve_options.h"
#include "solve_output.h"
#include "solve_run.h"
#include "solve_signals.h"
#include "standard_streams.h"

namespace {

// Literal visits between readings of the clock beyond the driver's every
// 1000 steps: about a millisecond of search, so that the limit holds on
// instances where one step walks millions of literals.
const unsigned long long clock_visits = 1ULL << 20;

// A batch keeps one JSON line per instance, even for one it cannot read.
void print_batch_error(const solve_options &options, const std::string &error) {
  nlohmann::ordered_json j;
  j["instance"] = options.instance;
  j["seed"] = options.seed;
  j["status"] = "ERROR";
  j["error"] = error;
  std::cout << j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n"
            << std::flush;
}

// One instance, from the reading to the report; returns the exit status.
// `interrupted` tells whether a stop signal ended it.
int solve_one(solve_options options, double wall_start, bool &interrupted) {
  if (options.wall_time > 0) options.wall_deadline = wall_start + options.wall_time;
  interrupted = false;
  Tarnwick solver;
  install_stop_handlers(&solver.stop_requested);
  solver.read_clock_by_work(clock_visits);
  print_opening(options);
  solver.rng.seed(options.seed);
  solver.start_timing();
  solver.cutoff_time = options.time_limit;
  solver.solution_path = options.solution;

  instance_info info;
  std::string error;
  interrupt_blocking_calls(true);
  load_status loaded = load_file(solver, options.instance.c_str(), options.format, info, error);
  interrupt_blocking_calls(false);
  if (loaded != load_status::ok) {
    std::cerr << "tarnwick-solve: " << one_line(error) << std::endl;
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
      if (summary.engine_proved_infeasible) {
        info.unsatisfiable = true;
        info.unsatisfiable_why = "the complete solver proved that no admissible assignment exists";
      }
    } else if (!run_portfolio(solver, info, options, warm, summary, error)) {
      std::cerr << "tarnwick-solve: " << one_line(error) << std::endl;
      if (options.batch) print_batch_error(options, error);
      return 1;
    }
  }
  int status = print_report(solver, info, options, summary);
  interrupted = solver.stop_requested != 0 && summary.stopped_by_signal;
  solver.free_memory();
  return status;
}

// The single instance or the batch; returns the exit status.
int solve_all(const solve_options &options, double wall_start) {
  bool interrupted = false;
  if (!options.batch) return solve_one(options, wall_start, interrupted);
  // Each instance of a batch has the whole limit (--time and --wall-time);
  // a stop signal ends the instance being solved, which is reported, and
  // the batch with it (exit status 1). Any instance that failed gives 1.
  int worst = 0;
  for (const std::string &instance : options.instances) {
    solve_options one = options;
    one.instance = instance;
    if (solve_one(one, wall_seconds(), interrupted) != 0) worst = 1;
    if (interrupted) return 1;
  }
  return worst;
}

}  // namespace

int tarnwick_solve_main(int argc, char **argv) {
  guard_standard_streams();
  double wall_start = wall_seconds();
  solve_options options;
  int status = parse_solve_options(argc, argv, options);
  if (status >= 0) return status;
  try {
    status = solve_all(options, wall_start);
  } catch (const std::bad_alloc &) {
    std::cerr << "tarnwick-solve: " << one_line(options.instance) << ": out of memory" << std::endl;
    return 1;
  }
  return finish_standard_streams("tarnwick-solve", status, options.output != output_mode::json);
}
