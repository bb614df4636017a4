// Searches of tarnwick-solve.
//
// A portfolio job is a forked copy of this process with the instance
// already read; it reseeds the generator, runs the driver and reports over
// a pipe. Reading draws no random numbers, so job i makes the same flips as
// a single run with its seed.
#include "solve_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/times.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <new>
#include <sstream>

#include "deci.h"
#include "exchange.h"
#include "output_file.h"
#include "solve_signals.h"
#include "solve_trace.h"

std::vector<int> initial_assignment(Tarnwick &solver, init_mode mode) {
  switch (mode) {
    case init_mode::zero:
      return {};
    case init_mode::random:
      return std::vector<int>(solver.num_vars + 1, 2);
    case init_mode::decimation:
      return decimation_assignment(solver);
  }
  return {};
}

search_strategies strategies_of(const solve_options &options) {
  search_strategies s;
  s.warm_start = warm_start_budget(options);
  double milp = milp_budget(options), cdcl = cdcl_budget(options);
  s.in_turns = options.in_turns;
  if (options.in_turns) {
    s.turns.milp = milp > 0;
    s.turns.cdcl = cdcl > 0;
    s.turns.pb = pb_budget(options) > 0;
    s.turns.pb_limit = pb_budget(options);
    s.turns.milp_limit = milp;
    s.turns.cdcl_limit = cdcl;
    s.turns.search_first = options.milp_after;
    s.turns.wall_deadline = options.wall_deadline;
    s.turns.rule.adaptive = options.adaptive_shares;
  } else {
    s.milp = milp;
    s.milp_after = options.milp_after;
    s.cdcl = cdcl;
  }
  s.memory = s.turns.memory = job_memory(options);
  s.scale_limit = options.scale_weights;
  s.restart_after = options.restart_after;
  return s;
}

namespace {

// The role's engines run in turns from the start of the job; the search
// alone takes no engine at all.
solve_options role_options(const solve_options &options, job_role role) {
  solve_options o = options;
  o.in_turns = role != job_role::search;
  o.engine_milp = options.engine_milp && role_runs_milp(role);
  o.engine_cdcl = options.engine_cdcl && role_runs_cdcl(role);
  o.engine_pb = options.engine_pb && role_runs_pb(role);
  if (!o.engine_milp) o.milp = 0;
  if (!o.engine_cdcl) o.cdcl = 0;
  if (!o.engine_pb) o.pb = 0;
  if (role != job_role::turns) o.milp_after = 0;
  return o;
}

// The k-th searching job's settings (solve_run.h).
void vary_search(solve_options &o, int k) {
  if (k % 4 == 1 && !o.scale_given) o.scale_weights = 0;
  if (k % 4 == 2 && !o.init_given) o.init = init_mode::random;
  if (k % 4 == 3 && !o.restart_given) o.restart_after = 2;
}

}  // namespace

solve_options job_options(const solve_options &options, int job, int jobs) {
  std::vector<job_role> roles = job_roles(options, jobs);
  solve_options o = role_options(options, roles[job]);
  o.role = roles[job];
  if (o.role == job_role::search) {
    int k = 0;
    for (int j = 0; j < job; ++j) k += roles[j] == job_role::search ? 1 : 0;
    vary_search(o, k);
  }
  return o;
}

search_strategies job_strategies(const solve_options &job, shared_best *shared) {
  search_strategies s = strategies_of(job);
  s.turns.rule = role_share_rule(job.role, s.turns.rule);
  s.shared = shared;
  s.turns.outside = shared;
  return s;
}

proof_claim claim_of(const strategy_report &report) {
  if (report.proved_infeasible) return proved_nothing_admissible;
  return report.proved ? proved_optimal : no_proof;
}

std::vector<int> start_vector(Tarnwick &solver, const solve_options &options,
                              const std::vector<int> &warm) {
  return warm.empty() ? initial_assignment(solver, options.init) : warm;
}

double wall_seconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

bool reach_wall_deadline(Tarnwick &solver, double deadline) {
  if (deadline <= 0 || wall_seconds() < deadline) return false;
  solver.cutoff_time = 0;
  return true;
}

namespace {

// --verbose: a line when a new try is seen at a clock check.
void note_new_try(const Tarnwick &solver, int &last_try, const std::string &who) {
  if (solver.tries == last_try) return;
  last_try = solver.tries;
  std::ostringstream text;
  text << who << "try " << solver.tries << " under way at " << solver.get_runtime() << " s";
  print_event(text.str());
}

// Pacing of the status output: the first at the first clock check, then
// about once a second.
struct pacer {
  double next_wall = 0;
  double last_cpu = 0;
  long long last_flips = 0;

  bool due() {
    double now = wall_seconds();
    if (now < next_wall) return false;
    next_wall = now + 1.0;
    return true;
  }
  // Rate since the previous status; updates the reference point.
  double advance(long long flips, double cpu) {
    double r = rate(flips - last_flips, cpu - last_cpu);
    last_flips = flips;
    last_cpu = cpu;
    return r;
  }
};

// ---- One search in this process ----------------------------------------

struct single_context {
  const instance_info *info;
  bool competition;
  bool quiet;
  bool progress;
  bool verbose;
  double wall_deadline;
  pacer pace;
  bool wall_time_reached = false;
  search_summary *summary = nullptr;  // for the assignments that reach the top
  int last_try = 0;
  bool printed = false;  // an "o" line has been printed, of cost `printed_penalty`
  long long printed_penalty = 0;
  double first_feasible = -1;  // processor time of the first record
  improvement_trace *trace = nullptr;
  std::vector<search_summary::improvement> *history = nullptr;  // every improvement
  int improver = search_engine;     // who found the improvement being reported
  int best_engine = search_engine;  // who found the best so far
  const run_hooks *hooks = nullptr;
  Tarnwick *solver = nullptr;
};

// A later phase of the search records again what an earlier one had
// found; only a better cost makes an "o" line.
void single_improvement(Tarnwick &solver, void *context) {
  auto *c = static_cast<single_context *>(context);
  int improver = c->improver;
  c->improver = search_engine;
  if (c->first_feasible < 0) c->first_feasible = solver.opt_time;
  if (c->printed && solver.opt_unsat_weight >= c->printed_penalty) return;
  c->printed = true;
  c->printed_penalty = solver.opt_unsat_weight;
  long long cost = file_cost(*c->info, solver.opt_unsat_weight);
  // The search's first record of the warm start's assignment is no
  // improvement of its own.
  const char *found_by = turn_engine_name(improver);
  if (!c->history->empty() && c->history->back().cost == cost) {
    found_by = c->history->back().engine.c_str();
  } else {
    c->history->push_back({solver.opt_time, cost, found_by});
    c->best_engine = improver;
  }
  if (c->hooks->improved) c->hooks->improved(solver, cost, found_by);
  if (c->competition) print_improvement(cost);
  if (c->trace != nullptr) c->trace->improved(solver.opt_time, cost, turn_engine_name(improver));
  if (c->verbose) {
    std::ostringstream text;
    if (improver == search_engine)
      text << "try " << solver.tries << " step " << solver.step << ": cost " << cost << " at "
           << solver.opt_time << " s";
    else
      text << turn_engine_name(improver) << ": cost " << cost << " at " << solver.opt_time << " s";
    print_event(text.str());
  }
}

// A higher lower bound of the run (a penalty): "c lower bound" in
// competition mode, a row of the trace, and the summary's.
void note_lower_bound(single_context &c, long long bound, double seconds, const char *engine) {
  if (bound <= c.summary->lower_bound) return;
  c.summary->lower_bound = bound;
  long long cost = file_cost(*c.info, bound);
  if (c.competition && !c.quiet) print_lower_bound(cost);
  if (c.trace != nullptr) c.trace->bound_rose(seconds, cost, engine);
  if (c.verbose) {
    std::ostringstream text;
    text << engine << ": lower bound " << cost << " at " << seconds << " s";
    print_event(text.str());
  }
}

// The progress line of an engine's turn: its seconds (at its end, the
// turn's whole; during a long one, so far) and the run's best.
void print_turn_progress(const single_context &c, const turn_note &n) {
  std::ostringstream text;
  text << "c progress " << std::fixed << std::setprecision(1) << n.run_seconds << " s | "
       << turn_engine_name(n.engine) << "'s turn " << std::setprecision(2) << n.seconds << " s"
       << (n.done ? "" : " so far") << " | "
       << progress_best(n.found, file_cost(*c.info, n.penalty), turn_engine_name(n.best_engine),
                        c.summary->lower_bound > 0, file_cost(*c.info, c.summary->lower_bound));
  print_progress_text(text.str());
}

// The engines' turns: -v prints each (engine, seconds, best); the progress
// line shows an engine's turn at its end, or during it once it has run a
// second, and the same pace as the search's lines.
void single_turn(single_context &c, const turn_note &n) {
  if (c.hooks->turn) c.hooks->turn(n);
  if (n.bound_rose) {
    note_lower_bound(c, n.lower_bound, n.run_seconds, turn_engine_name(n.engine));
    return;
  }
  // A tick of an engine's turn: the face looks as at a clock check.
  if (!n.done && !n.improved && c.hooks->check) c.hooks->check(*c.solver);
  if (n.improved) {
    c.improver = n.engine;
    return;
  }
  if (n.done && c.verbose) {
    std::string best = n.found ? std::to_string(file_cost(*c.info, n.penalty)) + " (" +
                                     turn_engine_name(n.best_engine) + ")"
                               : "none";
    std::ostringstream text;
    text << "turn: " << turn_engine_name(n.engine) << " " << n.seconds << " s, best " << best;
    print_event(text.str());
  }
  if (c.progress && n.engine != search_engine && (n.done || n.seconds >= 1.0) && c.pace.due())
    print_turn_progress(c, n);
}

void single_clock_check(Tarnwick &solver, void *context) {
  auto *c = static_cast<single_context *>(context);
  if (c->hooks->check) c->hooks->check(solver);
  if (reach_wall_deadline(solver, c->wall_deadline)) c->wall_time_reached = true;
  if (solver.best_soln_feasible != 1) note_penalty_at_top(solver, *c->summary);
  if (c->verbose) note_new_try(solver, c->last_try, "");
  if (!c->progress || !c->pace.due()) return;
  double cpu = solver.get_runtime();
  double r = c->pace.advance(flips_made(solver), cpu);
  progress_figures f;
  f.seconds = cpu;
  f.feasible = solver.best_soln_feasible == 1;
  f.best_cost = file_cost(*c->info, solver.opt_unsat_weight);
  f.best_engine = turn_engine_name(c->best_engine);
  f.bounded = c->summary->lower_bound > 0;
  f.lower_bound = file_cost(*c->info, c->summary->lower_bound);
  f.flips_per_second = r;
  f.tries = solver.tries;
  f.hard_unsat = solver.hard_unsat_nb;
  print_progress(f);
}

// --verbose: what the strategies did in a search.
void print_strategy_events(const strategy_report &strategy, const std::string &who) {
  std::ostringstream text;
  text << who << "strategies: weights " << (strategy.scaled ? "scaled" : "as in the file") << ", "
       << strategy.candidates << " candidates weighed by true cost, " << strategy.restarts
       << " restarts from the best";
  print_event(text.str());
}

}  // namespace

void record_proved_optimum(Tarnwick &solver, const engine_result &proved, double found_at) {
  // The verification reads the per-unit penalties, which init sets up; an
  // empty start vector draws no random numbers.
  std::vector<int> zero_start;
  solver.settings();
  solver.init(zero_start);
  for (int v = 1; v <= solver.num_vars; ++v) solver.best_soln[v] = proved.assignment[v];
  solver.best_soln_feasible = 1;
  solver.opt_unsat_weight = proved.penalty;
  solver.opt_time = found_at;
  // As a search that starts from it would: try 1 records it at step 1.
  solver.tries = 1;
  solver.step = 1;
}

bool job_warm_start(Tarnwick &solver, const solve_options &options, int job, std::vector<int> &init,
                    strategy_report &strategy, proof_claim &claim) {
  claim = no_proof;
  if (options.jobs < 2 || warm_start_job(options, options.jobs) != job) return false;
  search_strategies z3;
  z3.warm_start = warm_start_budget(options);
  apply_engines(solver, z3, init, strategy);
  const engine_result &w = strategy.engines.warm;
  if (w.proved_infeasible) {
    claim = proved_nothing_admissible;
  } else if (w.optimal && w.found) {
    record_proved_optimum(solver, w, strategy.engines.found_at);
    claim = proved_optimal;
  }
  return claim != no_proof;
}

void report_warm_start(Tarnwick &solver, const engine_outcome &engines, job_reporter &reporter) {
  const engine_result &w = engines.warm;
  if (!w.found) return;
  // Shown as the record for the message alone: the search sets up its own.
  std::vector<int> saved(solver.best_soln, solver.best_soln + solver.num_vars + 1);
  int feasible = solver.best_soln_feasible;
  long long penalty = solver.opt_unsat_weight;
  double time = solver.opt_time;
  for (int v = 1; v <= solver.num_vars; ++v) solver.best_soln[v] = w.assignment[v];
  solver.best_soln_feasible = 1;
  solver.opt_unsat_weight = w.penalty;
  solver.opt_time = engines.found_at;
  reporter.set_source(-1);
  reporter.improved(solver);
  reporter.clock_check(solver);
  for (int v = 1; v <= solver.num_vars; ++v) solver.best_soln[v] = saved[v];
  solver.best_soln_feasible = feasible;
  solver.opt_unsat_weight = penalty;
  solver.opt_time = time;
}

void run_in_role(Tarnwick &solver, const solve_options &options, int job, std::vector<int> &init,
                 job_reporter &reporter, double search_start,
                 const std::function<void(strategy_report &)> &search) {
  strategy_report strategy;
  proof_claim settled = no_proof;
  if (job_warm_start(solver, options, job, init, strategy, settled)) {
    reporter.set_source(-1);
    if (settled == proved_optimal) reporter.improved(solver);
  } else {
    report_warm_start(solver, strategy.engines, reporter);
    search(strategy);
    settled = claim_of(strategy);
  }
  reporter.finish(solver, search_start, settled);
}

bool settle_by_engines(Tarnwick &solver, instance_info &info, const engine_result &warm,
                       search_summary &summary, double found_at) {
  if (warm.proved_infeasible) {
    info.unsatisfiable = true;
    info.unsatisfiable_why = "the complete solver proved that no admissible assignment exists";
  } else if (warm.optimal && warm.found) {
    record_proved_optimum(solver, warm, found_at);
  } else {
    return false;
  }
  summary.proved_by_engine = true;
  if (solver.best_soln_feasible == 1) summary.first_feasible_seconds = solver.opt_time;
  return true;
}

bool settle_before_search(Tarnwick &solver, instance_info &info, const solve_options &options,
                          std::vector<int> &warm, search_summary &summary, bool print) {
  if (info.unsatisfiable) return true;
  strategy_report strategy;
  // Before the jobs of several, only what no job runs.
  search_strategies engines = strategies_of(options);
  if (options.jobs > 1) {
    engines.milp_after = 0;
    for (job_role role : job_roles(options, options.jobs)) {
      if (role_runs_milp(role)) engines.milp = 0;
      if (role_runs_cdcl(role)) engines.cdcl = 0;
    }
    if (warm_start_job(options, options.jobs) >= 0) engines.warm_start = 0;
  }
  if (print && engines.warm_start > 0) print_warm_start_begins(options);
  double cpu_before = solver.get_runtime(), wall_before = wall_seconds();
  apply_engines(solver, engines, warm, strategy);
  if (options.trace != nullptr)
    options.trace->engines_found(strategy.engines, info, cpu_before, wall_before);
  summary.engines_before = strategy.engines;
  summary.lower_bound = std::max(summary.lower_bound, strategy.engines.best.lower_bound);
  if (strategy.engines.best.found)
    summary.engine_improvements.push_back(
        {strategy.engines.found_at, file_cost(info, strategy.engines.best.penalty),
         strategy.engines.milp.found &&
                 strategy.engines.best.penalty == strategy.engines.milp.penalty
             ? "cbc"
             : "z3"});
  if (strategy.engines.best.found) summary.first_feasible_seconds = strategy.engines.found_at;
  if (print) {
    print_engine(options, info, "warm start", strategy.engines.warm);
    print_engine(options, info, "milp", strategy.engines.milp);
    print_engine(options, info, "cdcl", strategy.engines.cdcl);
  }
  summary.warm_start_seconds = strategy.engines.warm.seconds;
  summary.milp_seconds = strategy.engines.milp.seconds;
  summary.cdcl_seconds = strategy.engines.cdcl.seconds;
  bool settled =
      settle_by_engines(solver, info, strategy.engines.best, summary, strategy.engines.found_at);
  // The engines' best has its "o" line as soon as it is there, also when a
  // later engine's proof of it ends the run before the search records it.
  if (print && options.output == output_mode::competition) {
    if (settled && solver.best_soln_feasible == 1)
      print_improvement(file_cost(info, solver.opt_unsat_weight));
    else if (!settled && strategy.engines.best.found)
      print_improvement(file_cost(info, strategy.engines.best.penalty));
  }
  return settled;
}

void note_engine_proof(instance_info &info, const search_summary &summary) {
  if (!summary.engine_proved_infeasible) return;
  info.unsatisfiable = true;
  info.unsatisfiable_why = "the complete solver proved that no admissible assignment exists";
}

void run_search(Tarnwick &solver, const instance_info &info, const solve_options &options,
                const std::vector<int> &warm, search_summary &summary, const run_hooks &hooks) {
  std::vector<int> init = start_vector(solver, options, warm);
  single_context context{&info,           options.output == output_mode::competition,
                         options.quiet,   options.progress,
                         options.verbose, options.wall_deadline,
                         pacer()};
  context.summary = &summary;
  context.trace = options.trace;
  context.pace.last_cpu = solver.get_runtime();
  context.history = &summary.engine_improvements;
  context.hooks = &hooks;
  context.solver = &solver;
  if (!summary.engine_improvements.empty()) {
    // The warm start found the best so far.
    context.best_engine = -1;
    context.first_feasible = summary.first_feasible_seconds;
  }
  double search_start = context.pace.last_cpu;
  solver.on_improvement = single_improvement;
  solver.on_improvement_context = &context;
  // The hook reads, and never changes, what the search decides; it is
  // always in place for the wall-clock limit.
  solver.on_clock_check = single_clock_check;
  solver.on_clock_check_context = &context;
  strategy_report strategy;
  strategy.engines = summary.engines_before;
  search_strategies strategies = strategies_of(options);
  strategies.turns.observer = [&context](const turn_note &n) { single_turn(context, n); };
  search_in_turns(solver, init, strategies, strategy);
  solver.on_improvement = nullptr;
  solver.on_clock_check = nullptr;
  if (solver.best_soln_feasible != 1) note_penalty_at_top(solver, summary);
  if (options.verbose) print_strategy_events(strategy, "");
  summary.wall_time_reached = context.wall_time_reached;
  print_engine(options, info, "milp", strategy.engines.milp);
  print_engine(options, info, "cdcl", strategy.engines.cdcl);
  print_engine(options, info, "pb", strategy.engines.pb);
  summary.milp_seconds += strategy.engines.milp.seconds;
  summary.cdcl_seconds += strategy.engines.cdcl.seconds;
  summary.pb_seconds += strategy.engines.pb.seconds;
  summary.proved_by_engine = strategy.proved || strategy.proved_infeasible;
  summary.engine_proved_infeasible = strategy.proved_infeasible;
  summary.lower_bound = std::max(
      {summary.lower_bound, strategy.turns.lower_bound, strategy.engines.best.lower_bound});
  summary.first_feasible_seconds = context.first_feasible;
  summary.searched = strategy.searched;
  summary.restarts = strategy.restarts;
  summary.scaled = strategy.scaled;
  summary.stopped_by_signal = solver.stop_requested != 0;
  summary.flips = flips_made(solver);
  summary.flips_per_second = rate(summary.flips, solver.get_runtime() - search_start);
  summary.flip_checksum = solver.flip_checksum;
  summary.seed_of_best = options.seed;
  summary.jobs = 1;
  if (options.in_turns && (strategies.turns.milp || strategies.turns.cdcl || strategies.turns.pb)) {
    summary.search_seconds = strategy.turns.seconds[search_engine];
    for (int e = 0; e < turn_engine_count; ++e) summary.shares[e] = strategy.turns.share[e];
  } else {
    summary.search_seconds = solver.get_runtime() - search_start - summary.milp_seconds;
  }
}

// ---- A job of several ----------------------------------------------------

namespace {

struct job_context {
  job_reporter *reporter = nullptr;
  bool verbose = false;
  double wall_deadline = 0;
  std::string name;  // "job I: ", for --verbose
  int last_try = 0;
  const std::function<void(Tarnwick &)> *transport = nullptr;
};

void job_improvement(Tarnwick &solver, void *context) {
  static_cast<job_context *>(context)->reporter->improved(solver);
}

void job_clock_check(Tarnwick &solver, void *context) {
  auto *c = static_cast<job_context *>(context);
  reach_wall_deadline(solver, c->wall_deadline);
  if (c->verbose) note_new_try(solver, c->last_try, c->name);
  c->reporter->clock_check(solver);
  if (*c->transport) (*c->transport)(solver);
}

}  // namespace

void run_as_job(Tarnwick &solver, const solve_options &options, int job_index,
                const std::vector<int> &warm, job_reporter &reporter, shared_best *shared,
                const std::function<void(Tarnwick &)> &transport) {
  solve_options job = job_options(options, job_index, options.jobs);
  std::vector<int> init = start_vector(solver, job, warm);
  job_context context;
  context.reporter = &reporter;
  context.verbose = options.verbose;
  context.wall_deadline = options.wall_deadline;
  context.name = "job " + std::to_string(job_index) + ": ";
  context.transport = &transport;
  if (options.verbose) print_event(context.name + "role " + role_name(job.role));
  double search_start = solver.get_runtime();
  run_in_role(solver, options, job_index, init, reporter, search_start,
              [&](strategy_report &strategy) {
                solver.on_improvement = job_improvement;
                solver.on_improvement_context = &context;
                solver.on_clock_check = job_clock_check;
                solver.on_clock_check_context = &context;
                search_strategies strategies = job_strategies(job, shared);
                strategies.turns.observer = [&](const turn_note &n) {
                  if (n.improved) reporter.set_source(n.engine);
                  if (n.bound_rose) reporter.bound_rose(n.lower_bound);
                  // A tick of an engine's turn: what has arrived is taken,
                  // and the job's improvements go out, as at a clock check;
                  // a stop from the run ends the turn at once.
                  if (!n.done && !n.improved) job_clock_check(solver, &context);
                };
                search_in_turns(solver, init, strategies, strategy);
                solver.on_improvement = nullptr;
                solver.on_clock_check = nullptr;
                if (options.verbose) print_strategy_events(strategy, context.name);
              });
}

// ---- Portfolio over pipes ---------------------------------------------------

namespace {

// ---- Job side

void write_to_pipe(const std::string &bytes, void *fd) {
  // A parent that has gone away takes the job with it (see the death
  // signal set at the fork); nothing to do here on failure.
  write_all(*static_cast<int *>(fd), bytes.data(), bytes.size());
}

// What the pipe brings a forked job: the run's bests from the parent.
struct pipe_inbox {
  int fd = -1;           // -1: none
  std::string received;  // bytes from it, not yet a whole message
  int num_vars = 0;
  shared_best shared;  // the run's best as this job knows it
};

// Whatever the parent has relayed, without waiting for more.
void read_inbox(pipe_inbox &in) {
  char chunk[65536];
  while (in.fd >= 0) {
    ssize_t n = read(in.fd, chunk, sizeof chunk);
    if (n > 0) {
      in.received.append(chunk, (size_t)n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {
      close(in.fd);
      in.fd = -1;
    }
    break;
  }
  take_best_messages(in.received, in.num_vars, in.shared);
}

[[noreturn]] void run_job(Tarnwick &solver, const solve_options &options,
                          const std::vector<int> &warm, int index, std::uint32_t seed, int fd,
                          int inbox, double used_before_fork) {
  solver.rng.seed(seed);
  // The job's clock goes on from the parent's, so that the reading counts
  // towards the limit as it does in a single run. A forked child's
  // processor time starts from zero.
  solver.start_timing();
  solver.timing.charge(used_before_fork);
  job_reporter reporter(solver, write_to_pipe, &fd, options.progress, kMessageInterval);
  pipe_inbox in;
  in.fd = inbox;
  in.num_vars = solver.num_vars;
  run_as_job(solver, options, index, warm, reporter, &in.shared,
             [&in](Tarnwick &) { read_inbox(in); });
  _exit(0);
}

// ---- Parent side

struct job {
  pid_t pid = -1;
  int fd = -1;
  std::string pending;  // bytes received, not yet a whole message
  bool killed = false;  // silent past the portfolio's deadline
  // The run's bests to the job: the message being sent (of it, `sent`
  // bytes so far) and a newer one, which replaces one not yet begun.
  int to_job = -1;
  std::string out, next;
  size_t sent = 0;
};

void close_to_job(job &j) {
  if (j.to_job >= 0) close(j.to_job);
  j.to_job = -1;
  j.out.clear();
  j.next.clear();
}

void relay_to_jobs(std::vector<job> &jobs, const std::string &message) {
  for (job &j : jobs) {
    if (j.to_job < 0) continue;
    if (j.sent < j.out.size()) {
      j.next = message;
    } else {
      j.out = message;
      j.sent = 0;
    }
  }
}

// Sends what the jobs can take now; true when some of it has to wait.
bool send_to_jobs(std::vector<job> &jobs) {
  bool waiting = false;
  for (job &j : jobs) {
    while (j.to_job >= 0 && (j.sent < j.out.size() || !j.next.empty())) {
      if (j.sent >= j.out.size()) {
        j.out.swap(j.next);
        j.next.clear();
        j.sent = 0;
      }
      ssize_t n =
          send(j.to_job, j.out.data() + j.sent, j.out.size() - j.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        j.sent += (size_t)n;
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        waiting = true;
        break;
      } else {
        close_to_job(j);  // the job has gone
      }
    }
  }
  return waiting;
}

// Kills and reaps every job still running when the portfolio is left by
// any path, so no job outlives the run.
struct job_reaper {
  std::vector<job> &jobs;
  ~job_reaper() {
    for (job &j : jobs) {
      if (j.fd >= 0) close(j.fd);
      close_to_job(j);
      if (j.pid > 0) {
        kill(j.pid, SIGKILL);
        waitpid(j.pid, nullptr, 0);
      }
    }
  }
};

// No job could be started (no pipe, no process): the search runs in this
// process instead, as with --jobs 1.
bool search_without_jobs(Tarnwick &solver, const instance_info &info, const solve_options &options,
                         const std::vector<int> &warm, search_summary &summary,
                         const run_hooks &hooks) {
  std::cerr << "c no job could be started; the search runs in this process" << std::endl;
  run_search(solver, info, options, warm, summary, hooks);
  return true;
}

void stop_jobs(std::vector<job> &jobs, const improvement_collector &collector) {
  for (size_t i = 0; i < jobs.size(); ++i)
    if (jobs[i].pid > 0 && !collector.finished((int)i)) kill(jobs[i].pid, SIGTERM);
}

// Every job whose pipe is still open: its end would never come. One that
// has sent its final report and is just slow to go is killed quietly.
void kill_silent_jobs(std::vector<job> &jobs, const improvement_collector &collector,
                      const std::vector<std::uint32_t> &seeds) {
  for (size_t i = 0; i < jobs.size(); ++i) {
    if (jobs[i].pid <= 0 || jobs[i].fd < 0) continue;
    kill(jobs[i].pid, SIGKILL);
    jobs[i].killed = true;
    if (!collector.finished((int)i))
      std::cerr << "c job " << i << " (seed " << seeds[i]
                << ") was silent past the portfolio's deadline and was killed" << std::endl;
  }
}

// Poll's timeout until the wall-clock reading `until`.
int milliseconds_until(double until, double now) {
  double ms = std::ceil((until - now) * 1000.0);
  return ms <= 0 ? 0 : ms >= 3600e3 ? 3600 * 1000 : (int)ms;
}

}  // namespace

bool run_portfolio(Tarnwick &solver, const instance_info &info, const solve_options &options,
                   const std::vector<int> &warm, search_summary &summary, const run_hooks &hooks,
                   std::string &error) {
  std::vector<job> jobs(options.jobs);
  std::vector<std::uint32_t> seeds = portfolio_seeds(options.seed, options.jobs);
  job_reaper reaper{jobs};

  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::cerr << "c cannot make the portfolio's pipe: " << std::strerror(errno) << std::endl;
    return search_without_jobs(solver, info, options, warm, summary, hooks);
  }
  wake_on_stop(wake[1]);

  // Until a job has its own handler in place, a stop signal must not run
  // the parent's handler in it.
  sigset_t stops, saved_mask;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigprocmask(SIG_BLOCK, &stops, &saved_mask);

  double used = solver.get_runtime();
  pid_t parent = getpid();
  std::cout << std::flush;
  std::cerr << std::flush;

  int started = 0;
  for (int i = 0; i < options.jobs; ++i) {
    job &j = jobs[i];
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      std::cerr << "c cannot start job " << i << ": " << std::strerror(errno) << std::endl;
      continue;
    }
    // The run's bests go the other way; without this socket the job
    // searches on its own.
    int relay[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, relay) != 0)
      relay[0] = relay[1] = -1;
    pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(1);
      close(fds[0]);
      if (relay[0] >= 0) close(relay[0]);
      close(wake[0]);
      close(wake[1]);
      for (int k = 0; k < i; ++k) {
        if (jobs[k].fd >= 0) close(jobs[k].fd);
        if (jobs[k].to_job >= 0) close(jobs[k].to_job);
      }
      solver.stop_requested = 0;
      install_job_stop_handler(&solver.stop_requested);
      sigprocmask(SIG_SETMASK, &saved_mask, nullptr);
      // A job that runs out of memory ends without its report, which the
      // parent says; it never unwinds into the parent's code.
      try {
        run_job(solver, options, warm, i, seeds[i], fds[1], relay[1], used);
      } catch (const std::bad_alloc &) {
        _exit(1);
      }
    }
    close(fds[1]);
    if (relay[1] >= 0) close(relay[1]);
    if (pid < 0) {
      std::cerr << "c cannot start job " << i << ": " << std::strerror(errno) << std::endl;
      close(fds[0]);
      if (relay[0] >= 0) close(relay[0]);
      continue;
    }
    j.pid = pid;
    j.fd = fds[0];
    j.to_job = relay[0];
    ++started;
  }
  sigprocmask(SIG_SETMASK, &saved_mask, nullptr);
  if (started == 0) {
    close(wake[0]);
    close(wake[1]);
    wake_on_stop(-1);
    return search_without_jobs(solver, info, options, warm, summary, hooks);
  }
  if (started < options.jobs)
    std::cerr << "c " << started << " of " << options.jobs
              << " jobs started; the portfolio runs with those" << std::endl;

  // The parent's own copy of the model does not search: it verifies.
  improvement_collector collector(solver, info, options.output == output_mode::competition,
                                  options.verbose, seeds);
  collector.trace_to(options.trace);
  collector.notify(&hooks);
  // The jobs are asked to stop (SIGTERM) at a stop signal, a zero penalty,
  // or when they should long have ended by their processor-time limit; a
  // job that is still silent a grace later is killed, and so is one past
  // the wall-time limit and its grace: a stopped or starved job never holds
  // up the run.
  double ask_at =
      report_deadline(wall_seconds(), options.time_limit - used, started, available_processors());
  double give_up = options.wall_deadline > 0 ? options.wall_deadline + kFinalGrace : ask_at + 1e9;
  bool asked = false, killed = false, optimum = false;
  double next_progress = 0;
  std::vector<struct pollfd> fds;
  std::vector<size_t> owner;
  char chunk[65536];
  for (;;) {
    double now = wall_seconds();
    if (!asked && (solver.stop_requested || optimum || now >= ask_at)) {
      asked = true;
      stop_jobs(jobs, collector);
      give_up = std::min(give_up, now + kFinalGrace);
    }
    if (!killed && now >= give_up) {
      killed = true;
      kill_silent_jobs(jobs, collector, seeds);
    }
    fds.clear();
    owner.clear();
    fds.push_back({wake[0], POLLIN, 0});
    for (size_t i = 0; i < jobs.size(); ++i) {
      if (jobs[i].fd < 0) continue;
      fds.push_back({jobs[i].fd, POLLIN, 0});
      owner.push_back(i);
    }
    if (owner.empty()) break;
    // Once the silent jobs are killed their pipes close within moments; a
    // best that a job could not take yet is offered again soon.
    int wait = killed ? 100 : milliseconds_until(asked ? give_up : std::min(ask_at, give_up), now);
    if (send_to_jobs(jobs)) wait = std::min(wait, 20);
    // The face looks in a few times a second (a stop of its own).
    if (hooks.check) {
      hooks.check(solver);
      wait = std::min(wait, 50);
    }
    int ready = poll(fds.data(), fds.size(), wait);
    if (ready < 0 && errno != EINTR) {
      error = std::string("cannot wait for the jobs: ") + std::strerror(errno);
      return false;
    }
    if (ready > 0 && (fds[0].revents & POLLIN)) {
      while (read(wake[0], chunk, sizeof chunk) > 0) {
      }
    }
    for (size_t k = 1; ready > 0 && k < fds.size(); ++k) {
      if (fds[k].revents == 0) continue;
      job &j = jobs[owner[k - 1]];
      ssize_t n = read(j.fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        close(j.fd);
        j.fd = -1;
        close_to_job(j);
        continue;
      }
      j.pending.append(chunk, (size_t)n);
      bool new_best = false;
      collector.take_stream((int)owner[k - 1], j.pending, new_best);
      if (new_best)
        relay_to_jobs(jobs, best_message(collector.best_penalty(), collector.best_values()));
      // Nothing beats a penalty of 0, nor a proof: the other jobs can stop.
      if ((new_best && collector.best_penalty() == 0) || collector.proved()) optimum = true;
    }
    // Each job sends its status about once a second; the line shows them as
    // soon as a fresh one is in, at most once a second.
    if (options.progress && wall_seconds() >= next_progress) {
      collector.print_progress_if_fresh();
      next_progress = wall_seconds() + 1.0;
    }
  }
  close(wake[0]);
  close(wake[1]);
  wake_on_stop(-1);

  for (size_t i = 0; i < jobs.size(); ++i) {
    job &j = jobs[i];
    if (j.pid <= 0) continue;
    int wstatus = 0;
    while (waitpid(j.pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    j.pid = -1;
    if (j.killed) continue;
    if (WIFSIGNALED(wstatus))
      std::cerr << "c job " << i << " (seed " << seeds[i] << ") was ended by signal "
                << WTERMSIG(wstatus) << std::endl;
    else if (!collector.finished((int)i) || WEXITSTATUS(wstatus) != 0)
      std::cerr << "c job " << i << " (seed " << seeds[i] << ") ended without its report"
                << std::endl;
  }
  collector.finish(summary);
  summary.stopped_by_signal = solver.stop_requested != 0;
  summary.wall_time_reached = options.wall_deadline > 0 && wall_seconds() >= options.wall_deadline;
  summary.jobs = started;
  return true;
}
