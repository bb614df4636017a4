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
#include "one_run.h"
#include "run.h"
#include "solve_options.h"
#include "solve_output.h"
#include "solve_run.h"
#include "solve_signals.h"
#include "solve_trace.h"
#include "standard_streams.h"

namespace {

// Literal visits between readings of the clock beyond the driver's every
// 1000 steps: about a millisecond of search, so that the limit holds on
// instances where one step walks millions of literals.
const unsigned long long clock_visits = 1ULL << 20;

// A batch keeps one JSON line per instance, even for one it cannot read
// ("ERROR", with the reason) or, after a stop signal, did not reach
// ("stopped").
void print_batch_line(const solve_options &options, const std::string &instance, const char *status,
                      const char *key, const std::string &value) {
  nlohmann::ordered_json j;
  j["instance"] = instance;
  j["seed"] = options.seed;
  j["status"] = status;
  j[key] = value;
  std::cout << j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n"
            << std::flush;
}

void print_batch_error(const solve_options &options, const std::string &error) {
  print_batch_line(options, options.instance, "ERROR", "error", error);
}

// The stop handlers set the flag of the solver at work, and this one
// between solvers, so that none points at a solver that is gone.
volatile int stop_between_instances = 0;

struct stop_flag_of {
  explicit stop_flag_of(Tarnwick &solver) { redirect_stop_flag(&solver.stop_requested); }
  ~stop_flag_of() { redirect_stop_flag(&stop_between_instances); }
};

// One instance, from the reading to the report; returns the exit status.
int solve_one(solve_options options, double wall_start) {
  if (options.wall_time > 0) options.wall_deadline = wall_start + options.wall_time;
  Tarnwick solver;
  stop_flag_of stops(solver);
  solver.read_clock_by_work(clock_visits);
  print_opening(options);
  solver.rng.seed(options.seed);
  solver.start_timing();
  solver.cutoff_time = options.time_limit;
  solver.solution_path = options.solution;
  improvement_trace trace(wall_start);
  if (!options.trace_file.empty()) {
    std::string error;
    if (!trace.write_to(options.trace_file, error)) {
      std::cerr << "tarnwick-solve: " << error << std::endl;
      return 1;
    }
    options.trace = &trace;
  }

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

  // The output the options ask for is printed as the run goes; the
  // command line needs no hooks of its own.
  search_summary summary;
  if (!one_run(solver, info, options, run_hooks(), summary, error)) {
    std::cerr << "tarnwick-solve: " << one_line(error) << std::endl;
    if (options.batch) print_batch_error(options, error);
    return 1;
  }
  int status = print_report(solver, info, options, summary);
  if (!trace.error().empty()) {
    std::cerr << "tarnwick-solve: " << trace.error() << std::endl;
    // As for the solution file: in competition mode the status line decides.
    if (options.output != output_mode::competition) status = 1;
  }
  solver.free_memory();
  return status;
}

// The single instance or the batch; returns the exit status.
int solve_all(const solve_options &options, double wall_start) {
  install_stop_handlers(&stop_between_instances);
  if (!options.batch) return solve_one(options, wall_start);
  // Each instance of a batch has the whole limit (--time and --wall-time);
  // a stop signal ends the instance being solved, which is reported, and
  // the batch with it: every instance after it gets a line that says so,
  // and the exit status is 1. Any instance that failed gives 1.
  int worst = 0;
  for (const std::string &instance : options.instances) {
    if (stop_signal_seen()) {
      print_batch_line(options, instance, "stopped", "stopped_by", "signal");
      worst = 1;
      continue;
    }
    solve_options one = options;
    one.instance = instance;
    if (solve_one(one, wall_seconds()) != 0) worst = 1;
    if (stop_signal_seen()) worst = 1;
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
