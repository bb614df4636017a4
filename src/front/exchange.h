// The portfolio's exchange of improvements, written once for every
// transport (pipes between forked jobs, MPI between ranks): what a search
// sends, and how the collecting side verifies each better assignment
// before it shows it and chooses the run's best.
#ifndef TARNWICK_EXCHANGE_H
#define TARNWICK_EXCHANGE_H

#include <cstdint>
#include <string>
#include <vector>

#include "basis_pms.h"
#include "formats.h"
#include "restart.h"
#include "run_hooks.h"
#include "solve_output.h"

class improvement_trace;

enum message_kind : int { improvement = 1, status = 2, final_report = 3 };

// What a job's final report claims its engines proved.
enum proof_claim : int { no_proof = 0, proved_optimal = 1, proved_nothing_admissible = 2 };

// What a search sends. An improvement is followed by num_vars bytes, the
// values of variables 1 .. num_vars in the new record. Both ends run the
// same build on the same kind of machine, so the layout is the wire format.
struct job_message {
  int kind;
  int tries;
  unsigned int step;
  int hard_unsat;
  int feasible;
  long long penalty;  // the record's penalty (meaningful when feasible)
  long long flips;
  unsigned long long checksum;  // of the flips so far
  double cpu;                   // the job's processor time when sent
  double opt_time;              // processor time of the record
  double rate;                  // flips per second (status: recent; final: whole search)
  int engine;                   // improvement: who found it (turn_engine_name)
  int proof;                    // final report: a proof_claim (optimal: of `penalty`)
};

// Flips per second; negative when the processor clock has not moved (it
// ticks in hundredths of a second).
double rate(long long flips, double seconds);

// A search sends at most one improvement per this many seconds of wall
// time; a flood of early records costs neither side more than that.
constexpr double kMessageInterval = 0.02;

// After the collecting side has asked every search to stop (a signal, a
// zero penalty, the wall-time limit), it waits this many seconds of wall
// time for their final reports and then ends the run without them.
constexpr double kFinalGrace = 1.0;

// A search's limit is its own processor time, which a stopped or starved
// search does not use up: the collecting side stops waiting for the final
// reports at this reading of wall_seconds(), `start` plus the processor
// seconds left to each search (`cpu_seconds`) stretched by the share of a
// processor each of `searches` gets on `processors`, plus a tenth and a
// second for the scheduler. A search still running then is asked to stop.
double report_deadline(double start, double cpu_seconds, int searches, int processors);

// The seeds of a portfolio of `searches` searches: first, first + 1, ...
// (modulo 2^32), leaving out a seed whose stream is one already taken. The
// generator treats 0 as 1, so after 0 the seed 1 is skipped; a search with
// a given seed makes the same flips as ever.
std::vector<std::uint32_t> portfolio_seeds(std::uint32_t first, int searches);

// Where a search's messages go, one whole message at a time.
using message_sink = void (*)(const std::string &bytes, void *context);

// The search side. An improvement is copied when it happens (the record may
// change under scaling before the next check) and sent at the next clock
// check at most once per `interval` seconds of wall time: the latest
// record of an interval stands for those before it.
class job_reporter {
 public:
  job_reporter(const Tarnwick &solver, message_sink sink, void *context, bool progress,
               double interval);
  void improved(const Tarnwick &solver);
  // The engine that found the next improvement (the search unless set
  // before each).
  void set_source(int engine) { source_ = engine; }
  void clock_check(const Tarnwick &solver);
  // Sends what is pending and the final report of the whole search, with
  // what the job's engines proved.
  void finish(const Tarnwick &solver, double search_start, proof_claim proof = no_proof);

 private:
  void send_pending();
  message_sink sink_;
  void *context_;
  bool progress_;
  double interval_;
  double next_send_ = 0;
  double next_status_ = 0;
  double last_cpu_ = 0;
  long long last_flips_ = 0;
  bool pending_ = false;
  int source_ = 0;
  std::string buffer_;  // the pending improvement, or the message being sent
};

// The run's best as the collecting side relays it to the jobs: the penalty
// (8 bytes), then the values of variables 1 .. num_vars, one byte each.
std::string best_message(long long penalty, const std::vector<char> &values);
// Takes every whole message at the front of `bytes` (each 8 + num_vars
// bytes long) into `best` when it is better, and erases them. True when
// `best` changed.
bool take_best_messages(std::string &bytes, int num_vars, shared_best &best);

job_message describe(const Tarnwick &solver, int kind);

// The collecting side: one entry per job (a forked process or a rank).
class improvement_collector {
 public:
  // `verifier` is a loaded model that does not search; it checks every
  // better assignment from scratch and ends up holding the chosen one.
  // `verbose`: each new best is also an event line on standard error.
  improvement_collector(Tarnwick &verifier, const instance_info &info, bool competition,
                        bool verbose, const std::vector<std::uint32_t> &seeds);

  // One whole message of job `j`; `values` holds num_vars bytes after an
  // improvement. True when it made a new best of the run, which has then
  // been verified, passed to the hooks (notify) and, in competition mode,
  // printed as an "o" line.
  bool take(int j, const job_message &m, const char *values);
  // Takes every whole message at the front of `bytes` and erases them;
  // `new_best` is set when one of them made a new best.
  void take_stream(int j, std::string &bytes, bool &new_best);

  bool found() const { return verified_.found; }
  long long best_penalty() const { return verified_.penalty; }
  // Values of variables 1 .. num_vars in the best verified assignment.
  const std::vector<char> &best_values() const { return verified_.values; }
  bool finished(int j) const { return jobs_[j].finished; }
  bool all_finished() const;
  // A job's engines proved the run settled: the run's verified best
  // optimal (a claim for exactly its penalty), or that nothing admissible
  // exists while no job found anything. A claim that the run's best
  // contradicts is refused, with a comment line.
  bool proved() const;
  bool proved_infeasible() const { return infeasible_claim_ && !verified_.found; }

  // Every new best also becomes a row of `trace` (none: null).
  void trace_to(improvement_trace *trace) { trace_ = trace; }
  // Every new best, once verified, also goes to hooks->improved, with the
  // verifier's record showing it (none: null).
  void notify(const run_hooks *hooks) { hooks_ = hooks; }

  // The status line over every job, when a fresh status has come in.
  void print_progress_if_fresh();

  // Puts the chosen record (the best verified, or else the best that failed
  // its check, which the report then shows as such) into the verifier, with
  // the counters of its job, and fills the summary's totals and what was
  // proved. Messages taken
  // after it still mark their jobs finished, but make no new best.
  void finish(search_summary &summary);

 private:
  struct job_view {
    std::uint32_t seed = 0;
    bool feasible = false;
    double opt_time = 0;
    int tries = 0;
    unsigned int step = 0;
    unsigned long long checksum = 0;
    bool reported = false;  // a status or final message has arrived
    bool finished = false;  // the final message has arrived
    job_message last = {};
  };
  struct candidate {
    bool found = false;
    int job = 0;
    long long penalty = 0;
    double opt_time = 0;
    int engine = 0;  // turn_engine_name
    std::vector<char> values;
  };
  bool verifies(const job_message &m, const char *values);
  void take_claim(int j, const job_message &m);
  void keep(candidate &c, int j, const job_message &m, const char *values);
  void load_into_verifier(const candidate &c);

  Tarnwick &verifier_;
  const instance_info &info_;
  bool competition_;
  bool verbose_;
  bool finished_ = false;  // finish() has chosen the record
  std::vector<job_view> jobs_;
  candidate verified_, rejected_;
  bool fresh_status_ = false;
  bool optimal_claim_ = false;  // for the penalty optimal_penalty_
  long long optimal_penalty_ = 0;
  bool infeasible_claim_ = false;
  improvement_trace *trace_ = nullptr;
  const run_hooks *hooks_ = nullptr;
};

#endif
