// What tarnwick-solve prints: the opening comments, the anytime "o" lines,
// the progress line, and the closing report in each output mode.
#ifndef TARNWICK_SOLVE_OUTPUT_H
#define TARNWICK_SOLVE_OUTPUT_H

#include <cstdint>
#include <string>
#include <vector>

#include "basis_pms.h"
#include "checked_result.h"
#include "formats.h"
#include "schedule.h"
#include "solve_options.h"

// How the search went, beside the solver's best-solution record.
struct search_summary {
  bool searched = false;                 // false when the reader proved the instance unsatisfiable
  bool settled_early = false;            // the reader or the engines before the search settled it
  bool stopped_by_signal = false;        // SIGINT or SIGTERM ended it
  bool proved_by_engine = false;         // a complete engine settled it
  bool wall_time_reached = false;        // --wall-time ended it
  long long flips = 0;                   // summed over the jobs
  double flips_per_second = -1;          // summed over the jobs; negative: too short to measure
  std::uint32_t seed_of_best = 0;        // seed of the job whose assignment is reported
  unsigned long long flip_checksum = 0;  // of that job's flips
  // The solution file goes before the report: a launcher that holds the
  // output while it ends the job may cut the report, never the file.
  bool solution_written_first = false;
  int jobs = 1;
  double warm_start_seconds = 0;  // processor seconds of the engines' children
  double milp_seconds = 0;
  double cdcl_seconds = 0;
  double pb_seconds = 0;
  double search_seconds = 0;              // processor seconds of the search (its turns)
  long long restarts = 0;                 // of a search in this process: restarts from the best
  bool scaled = false;                    // and whether it searched scaled weights
  double shares[turn_engine_count] = {};  // each engine's share in the last round of turns
  bool engine_proved_infeasible = false;  // an engine in turns proved it
  double first_feasible_seconds = -1;     // processor time of the first record; negative: none
  // What the engines before the search found (the warm start).
  engine_outcome engines_before;
  // Every improvement of the best while the engines took turns (or the
  // warm start's), with the engine that found it.
  struct improvement {
    double seconds;
    long long cost;
    std::string engine;
  };
  std::vector<improvement> engine_improvements;
  // The least penalty seen (at clock checks and at the end of a search in
  // this process) of an assignment that held every hard constraint but
  // reached the top, so was no answer; negative: none seen.
  long long least_penalty_at_top = -1;
  // No admissible assignment has a smaller penalty: the best of the
  // engines' lower bounds, any job's (0: none beyond the trivial one).
  long long lower_bound = 0;
};

// Notes in `summary` an assignment of the search that holds every hard
// constraint but whose penalty reaches the top: the top, not the hard
// constraints, is then what keeps it from being an answer.
void note_penalty_at_top(const Tarnwick &solver, search_summary &summary);

// Flips made so far by the search (or at its end), over every try: the
// engine counts them, since a try may end early (a restart, the weighting
// limit) and the try and step counters alone cannot tell.
long long flips_made(const Tarnwick &solver);

// The first comment lines, before the instance is read: the version (in
// competition mode) and "c seed N". On standard output, except in json
// mode, where they go to standard error so that the object stays the only
// thing on standard output.
void print_opening(const solve_options &options);

// Competition mode: what was read and with which settings the search runs;
// result mode: only that the reader proved the instance unsatisfiable.
void print_instance(const solve_options &options, const Tarnwick &solver,
                    const instance_info &info);

// "o COST", flushed at once, for a cost below every one printed so far for
// the instance being solved (none repeats or rises, whichever engine or job
// reports it); the competition report prints its best's line if it has not
// been printed yet, and starts the next instance afresh.
void print_improvement(long long cost);

// "c lower bound COST" (in the file's terms), flushed at once: no
// admissible assignment costs less.
void print_lower_bound(long long cost);

// Before the warm start: "c warm start: running for up to S s" in
// competition mode, and the same as a progress line when progress is on,
// so that its seconds are not silent.
void print_warm_start_begins(const solve_options &options);

// One comment line on an engine that ran (`r` has a status): in
// competition mode unless quiet, and as an event with --verbose.
void print_engine(const solve_options &options, const instance_info &info, const char *name,
                  const engine_result &r);

// "c progress ..." on standard error. On a terminal the line is redrawn in
// place (carriage return, cleared to its end) until other output follows;
// in a file or a pipe every line stands on its own.
// The line shows the run's best and who found it, then the search's own
// counts (of a portfolio: the rates summed, the latest try, the fewest
// unsatisfied hard constraints of its jobs).
struct progress_figures {
  double seconds = 0;  // the run's processor clock
  bool feasible = false;
  long long best_cost = 0;             // in the file's terms
  const char *best_engine = "search";  // turn_engine_name
  bool bounded = false;                // an engine gave a lower bound
  long long lower_bound = 0;           // in the file's terms
  double flips_per_second = -1;        // negative: too short to measure
  int tries = 0;
  int hard_unsat = 0;
  int jobs = 1;
};
void print_progress(const progress_figures &f);
void print_progress_text(const std::string &text);
// "best C by ENGINE", or "best none"; " | lower bound B" after it when
// `bounded`.
std::string progress_best(bool feasible, long long cost, const char *engine, bool bounded = false,
                          long long bound = 0);

// "c TEXT" on standard error, for --verbose (the progress line, if any, is
// cleared first).
void print_event(const std::string &text);

// The closing report in the chosen mode, and the solution file unless
// --no-solution ("-": the solution line on standard output). Returns the
// exit status of the run.
int print_report(Tarnwick &solver, const instance_info &info, const solve_options &options,
                 const search_summary &summary);

#endif
