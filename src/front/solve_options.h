// Command line of tarnwick-solve: one table of options, which also
// generates --help.
#ifndef TARNWICK_SOLVE_OPTIONS_H
#define TARNWICK_SOLVE_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "formats.h"
#include "memory_budget.h"
#include "roles.h"

class improvement_trace;

enum class output_mode { result, competition, json };
enum class init_mode { zero, random, decimation };

struct solve_options {
  std::string program = "tarnwick-solve";  // the executable, as its output names it
  std::string instance;                    // the one being solved
  // Every instance of the command line and of --list, in order; more than
  // one makes a batch.
  std::vector<std::string> instances;
  bool batch = false;
  input_format format = input_format::automatic;
  int time_limit = 300;    // processor seconds, per search process
  int wall_time = 0;       // wall-clock seconds from the start; 0: none
  std::uint32_t seed = 0;  // meaningful once parse_solve_options returns
  output_mode output = output_mode::result;
  // Where the assignment goes: a file, "-" for standard output, or nowhere
  // (write_solution false, after --no-solution).
  std::string solution = "solution.res";
  bool write_solution = true;
  init_mode init = init_mode::zero;
  bool progress = false;
  bool quiet = false;    // only the lines the output mode defines
  bool verbose = false;  // per-try and strategy events on standard error
  int jobs = 1;
  bool cooperate = true;  // tarnwick-mpi: ranks share their best
  // --roles: the roles of the first jobs (ranks); empty: the rule of
  // roles_for (roles.h).
  std::vector<job_role> roles;
  // Strategies around the search (strategy.h); the defaults are the
  // combination that measured best (bench/QUALITY.md). --pure turns them all
  // off, which is the run of tarnwick.
  int warm_start = 3;  // seconds of z3; 0: none
  // The engines that take turns with the search (one job): cbc ("milp")
  // and the clause-learning engine ("cdcl").
  bool engine_milp = true;
  bool engine_cdcl = true;
  bool engine_pb = true;  // the pseudo-Boolean engine ("pb")
  bool adaptive_shares = true;      // --shares adaptive; false: equal
  int milp = -1;                    // most seconds of cbc; 0: none; -1: no cap (10 before jobs)
  int milp_after = 0;               // seconds of the search's first turn; 0: the engines first
  int cdcl = -1;                    // most seconds of the clause-learning engine; 0: none;
                                    // -1: no cap (none before jobs)
  // --memory: the run's memory budget in MB (memory_budget.h); -1: the
  // machine's default (half of what is available); 0: none.
  long long memory_mb = -1;
  int pb = -1;  // most seconds of the pseudo-Boolean engine; 0: none; -1: no cap
  long long scale_weights = 10000;  // largest soft weight searched; 0: true
  int restart_after = 0;            // seconds without gain; 0: never
  std::string trace_file;           // --trace: the CSV of improvements; empty: none
  // Given on the command line: the searches of several jobs vary only the
  // settings that were not (job_options, solve_run.h).
  bool init_given = false, scale_given = false, restart_given = false;
  // Set from the command line: the engines take turns with the search in
  // one process (tarnwick-solve with one job); otherwise cbc runs before
  // the searches.
  bool in_turns = false;
  // Set by the run, not the command line: the reading of wall_seconds() at
  // which --wall-time ends the search (0: none), and the trace that every
  // improvement goes to (none without --trace).
  double wall_deadline = 0;
  improvement_trace *trace = nullptr;
  job_role role = job_role::turns;  // of a job of several (job_options)
};

const char *output_mode_name(output_mode mode);
const char *init_mode_name(init_mode mode);

// Seconds the warm start may run: --warm-start, at most a tenth of --time
// and of --wall-time (when set).
double warm_start_budget(const solve_options &options);

// Processor seconds cbc may have: --milp (no cap: the limit), at most
// --time and --wall-time, in turns and in a job whose role runs it; before
// the jobs of a portfolio or the ranks when no role runs it, --milp (no
// cap: 10) and at most half of either limit. 0 when cbc is not among the
// engines.
double milp_budget(const solve_options &options);

// The same for the clause-learning engine (before the jobs: --cdcl, none
// without a cap, at most half of either limit).
double cdcl_budget(const solve_options &options);

// The same for the pseudo-Boolean engine (--pb; before the jobs: none).
double pb_budget(const solve_options &options);

// The roles of the `jobs` jobs (or ranks) of a run: --roles, and the rule
// of roles_for for the rest, with the engines that are on.
std::vector<job_role> job_roles(const solve_options &options, int jobs);

// The job of several that runs the z3 warm start, at its start: the
// first whose role runs the clause-learning engine, or else cbc, so that
// no processor waits for it; -1 when none does (or there is no warm start),
// and it runs before the jobs.
int warm_start_job(const solve_options &options, int jobs);

// The memory budget of one job (or rank) of the run: --memory, or the
// machine's default, split evenly between the jobs.
memory_budget job_memory(const solve_options &options);

// "search,cbc,cdcl,pb": the engines that run, for the report.
std::string engine_list(const solve_options &options);

// Parses the command line into `options`. Returns -1 when the run should go
// on; otherwise the exit status the process should end with (0 after --help
// or --version, 2 after a usage error, whose message has been printed on
// standard error). Without --seed the seed is the wall clock, as in the
// two-argument program; without --progress or --no-progress, progress is on
// when standard error is a terminal (never with --quiet). The solution's
// path is checked here, before anything is read: a path that cannot be
// written is a usage error.
// `program` names the executable in messages; "tarnwick-mpi" takes one
// instance, no --jobs and no batch, and has --no-cooperation.
int parse_solve_options(int argc, char **argv, solve_options &options,
                        const std::string &program = "tarnwick-solve");

// For a library that takes these options as arguments of a call: parses
// `args` (options as on the command line, each as one word "--name=value"
// or a flag; no instance) into `options`, with the same defaults and
// checks. Returns the usage error's message, or "" when the options are
// good. Prints nothing; the seed defaults to the wall clock as on the
// command line. Not for two threads at once.
std::string parse_library_options(const std::vector<std::string> &args, solve_options &options);

// Processors this process may run on.
int available_processors();

// Appends the instances listed in `path` (one per line; blank lines and
// lines starting with '#' skipped) to `instances`. False, with the reason
// in `error`, when it cannot be read.
bool read_instance_list(const std::string &path, std::vector<std::string> &instances,
                        std::string &error);

#endif
