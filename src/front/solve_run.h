// The searches of tarnwick-solve: one in this process, or a portfolio of
// independent searches in child processes. Both run the solver's own
// driver on the instance already read; they differ only in where the
// record ends up and how improvements reach the output.
#ifndef TARNWICK_SOLVE_RUN_H
#define TARNWICK_SOLVE_RUN_H

#include <functional>
#include <string>
#include <vector>

#include "basis_pms.h"
#include "exchange.h"
#include "formats.h"
#include "run_hooks.h"
#include "solve_options.h"
#include "solve_output.h"
#include "strategy.h"

// Seconds of the monotonic wall clock, for --wall-time and the pacing of
// the progress output; the search's own decisions use processor time.
double wall_seconds();

// At a clock check past the wall-clock deadline (a reading of
// wall_seconds(); 0 for none), the processor-time limit is brought down to
// zero, so the driver ends the search at this very check by the rule that
// ends it at --time; no flip differs before it. True when it did.
bool reach_wall_deadline(Tarnwick &solver, double deadline);

// The vector handed to init at every try: empty for zero (every variable
// starts at 0), 2 for every variable for random (init draws each value),
// the decimation's assignment for decimation. Random draws, if any, come
// from the generator as it stands.
std::vector<int> initial_assignment(Tarnwick &solver, init_mode mode);

// The strategies that the options ask for.
search_strategies strategies_of(const solve_options &options);

// The options of job `job` of `jobs`: its role (in `role`) and the role's
// engines; a searching job other than the first varies what the command
// line left open: the k-th searching job (k from 0) searches the true
// weights when k % 4 == 1, starts from random values when k % 4 == 2, and
// restarts from the best after 2 s without a gain when k % 4 == 3.
solve_options job_options(const solve_options &options, int job, int jobs);

// A job's strategies (`job` from job_options): its engines in turns, with
// the other jobs' bests from `shared`, which its restarts take too.
search_strategies job_strategies(const solve_options &job, shared_best *shared);

// The proof that a job's engines made, for its final report.
proof_claim claim_of(const strategy_report &report);

// The vector of every try: the warm start's assignment when there is one
// (`warm` non-empty), otherwise initial_assignment's.
std::vector<int> start_vector(Tarnwick &solver, const solve_options &options,
                              const std::vector<int> &warm);

// Makes `proved` (an engine's optimum, found at `found_at` on the run's
// clock) the solver's record, as a search that starts from it has it.
void record_proved_optimum(Tarnwick &solver, const engine_result &proved, double found_at);

// Job `job` of several that runs the warm start (warm_start_job): z3 at the
// start of the job, its assignment the start of the job's tries, the
// outcome in strategy.engines. True when z3 settled the run, `claim` saying
// how: its optimum is then the solver's record, or nothing is admissible.
bool job_warm_start(Tarnwick &solver, const solve_options &options, int job, std::vector<int> &init,
                    strategy_report &strategy, proof_claim &claim);

// Sends the warm start's assignment, when it found one, at once.
void report_warm_start(Tarnwick &solver, const engine_outcome &engines, job_reporter &reporter);

// Job `job` of several after its start vector: its warm start if it has
// one, then `search` (its search in its role, with the front end's hooks)
// unless the warm start settled the run, then its final report with what
// it proved.
void run_in_role(Tarnwick &solver, const solve_options &options, int job, std::vector<int> &init,
                 job_reporter &reporter, double search_start,
                 const std::function<void(strategy_report &)> &search);

// Job `job` of options.jobs from the start vector `warm` on: run_in_role,
// its improvements and status going out through `reporter`, the run's
// best as the transport brings it in `shared` (none: null), and
// `transport` (may be empty) called at every clock check of its search
// and every few milliseconds of an engine's turn, where it takes what has
// arrived and may stop the job (solver.stop_requested).
void run_as_job(Tarnwick &solver, const solve_options &options, int job,
                const std::vector<int> &warm, job_reporter &reporter, shared_best *shared,
                const std::function<void(Tarnwick &)> &transport);

// Settles the run on what the warm start proved, so that no search
// follows: no admissible assignment (the instance is then marked
// unsatisfiable in `info`), or an optimum, which becomes the solver's record.
// False when it proved neither.
// `found_at` is the run's clock when the assignment was found.
bool settle_by_engines(Tarnwick &solver, instance_info &info, const engine_result &warm,
                       search_summary &summary, double found_at);

// What every front end does between the reading and the search: the
// complete engines (once, before any search process starts; their time
// counts towards the limit of each), with their comment lines and the "o"
// line of a proved optimum when `print`.
// True when the run needs no search: the reader or the complete solver
// settled it. `warm` is then, or else, the start vector it found, if any.
bool settle_before_search(Tarnwick &solver, instance_info &info, const solve_options &options,
                          std::vector<int> &warm, search_summary &summary, bool print);

// An engine's proof that nothing admissible exists (summary's
// engine_proved_infeasible) makes the instance unsatisfiable in `info`.
void note_engine_proof(instance_info &info, const search_summary &summary);

// One search in this process, seeded by the caller. Improvements become
// "o" lines in competition mode; progress lines and --verbose events go to
// standard error. The search also stops at options.wall_deadline.
// `hooks` (run_hooks.h) see every new best, turn and clock check.
void run_search(Tarnwick &solver, const instance_info &info, const solve_options &options,
                const std::vector<int> &warm, search_summary &summary, const run_hooks &hooks);

// options.jobs searches in as many child processes, with the seeds of
// portfolio_seeds(options.seed, ...); the children are stopped, and
// waited for, before this returns. The best verified assignment of any job
// is left in the solver's record, with that job's counters. False, with the
// reason in `error`, when no job could be started. `hooks.improved` sees
// every new verified best, `hooks.check` the waits for the jobs.
bool run_portfolio(Tarnwick &solver, const instance_info &info, const solve_options &options,
                   const std::vector<int> &warm, search_summary &summary, const run_hooks &hooks,
                   std::string &error);

#endif
