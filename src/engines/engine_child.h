// What every complete engine shares: its result, the child process it runs
// in, and the check of its assignments against the model.
//
// Complete solvers do not always keep to their own time limits (z3 and cbc
// have both gone on for seconds past theirs), so each runs in a child
// process that the parent kills at the budget. The child sends every better
// assignment the moment it has one, so a kill loses only the work in
// progress; the parent checks each against the model before it is offered.
#ifndef TARNWICK_ENGINE_CHILD_H
#define TARNWICK_ENGINE_CHILD_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "basis_pms.h"

struct engine_result {
  bool found = false;              // an assignment satisfying every hard constraint
  std::vector<int> assignment;     // [v] 0 or 1 for v = 1..num_vars; entry 0 unused
  long long penalty = 0;           // its soft penalty under the model's weights
  bool optimal = false;            // the engine proved it optimal
  bool proved_infeasible = false;  // the engine proved that no admissible assignment exists
  bool ran = false;                // the engine's process was started
  double seconds = 0;              // processor seconds the engine's child used
  // The child's processor seconds when the parent received the best
  // assignment, so that the run can tell when it was found.
  double best_seconds = 0;
  // With `optimal`: the penalty the engine proved least. Its own best's, or
  // that of a better assignment it was handed (engine_process::offer); the
  // proof stands only for a run whose best has exactly this penalty.
  long long proof_bound = 0;
  std::string status;  // what the engine said, for diagnostics
};

// Called by an engine with every better assignment (assignment and penalty
// set in the result it is given) as soon as it has one.
using engine_report = std::function<void(const engine_result &)>;

// The engine itself, run in the child: fills `result` (status, proofs and
// its best assignment) within `budget` processor seconds, calling `report`
// at every better assignment.
using engine_body =
    std::function<void(const Tarnwick &, double budget, engine_result &, const engine_report &)>;

// In an engine that runs in turns: hands it the latest better assignment
// that another engine found (already checked by the model), when there is
// one it has not had; false when there is none. The engine tightens its
// bound to below `penalty` and may search around `assignment`. Cheap to
// call often: it never blocks.
using incoming_best = std::function<bool(long long &penalty, std::vector<int> &assignment)>;

// An engine that runs in turns: it has no budget of its own (the parent
// pauses, resumes and finally kills it), polls `incoming` for what the
// others found, and ends by itself only when it has finished.
using persistent_body = std::function<void(const Tarnwick &, engine_result &, const engine_report &,
                                           const incoming_best &)>;

// Model constraint k as a message names it, in the file's terms: "the
// constraint of line L" (an objective term's line is the objective's), or
// "constraint k+1" where no line is known.
std::string constraint_in_file(const Tarnwick &solver, int k);

// In an engine: keeps `assignment` as result's best and reports it when
// the model confirms it (model_penalty) and it is better than the best so
// far. Returns whether it did.
bool offer_assignment(const Tarnwick &solver, const std::vector<int> &assignment,
                      engine_result &result, const engine_report &report);

// Runs `body` on `solver`'s model in a child process for at most `budget`
// seconds of wall time (never less than the child's processor time), then
// kills it. The child's processor time is in result.seconds, not in this
// solver's clock: see charge_engine_time. Every assignment is checked by
// model_penalty; one the model refutes is dropped (result.status says so).
// Returns result.found. A budget of 0 or less runs nothing. Ends early
// when solver.stop_requested is set. `memory_bytes` (0: none) limits what
// the child may allocate (limit_child_memory, memory_budget.h); an engine
// that runs out of it ends with what it found and no proof.
bool run_engine_in_child(const Tarnwick &solver, double budget, const engine_body &body,
                         engine_result &result, long long memory_bytes = 0);

// A complete engine kept in a child process for the whole run and run in
// turns: between turns it is paused (SIGSTOP), so that its tree, learnt
// clauses and bound are there for the next one. The guarantees of
// run_engine_in_child hold: every assignment is checked by the model, a
// proof is taken only from a child that ended by itself with nothing
// refuted, the child dies with this process, and no wait of the parent
// lasts past a wall deadline, so a child that stalls stalls nothing.
class engine_process {
 public:
  engine_process() = default;
  engine_process(const engine_process &) = delete;
  engine_process &operator=(const engine_process &) = delete;
  ~engine_process() { kill_child(); }

  // Forks the child, which starts `body` at once. False (with the reason
  // in result.status) when no child could be started.
  bool start(const Tarnwick &solver, const persistent_body &body);

  // Resumes the child until its processor time has grown by `seconds`, it
  // ends, a stop is requested, it has been idle (neither running nor ready
  // to run) for a tenth of a second, or twice `seconds` of wall time and a
  // margin have passed (it did not get the processor); then pauses it. Every
  // better assignment the model confirms is in `result` and is passed to
  // `improved` with the run's clock reading at which it arrived
  // (`clock_at_start` plus the child's processor time since). Returns the
  // processor seconds the child used in this turn.
  // `tick`, when set, is called now and then with the turn's processor
  // seconds so far.
  double run_turn(const Tarnwick &solver, double seconds, double clock_at_start,
                  const std::function<void(const engine_result &, double when)> &improved,
                  const std::function<void(double)> &tick = nullptr);

  // Queues a better assignment (checked by the caller) for the child,
  // which reads it in its next turn; a newer one replaces one not yet sent.
  void offer(long long penalty, const std::vector<int> &assignment, int num_vars);

  // Kills the child (if it still runs) and reaps it; result then holds its
  // final status, processor time and the proofs that stand.
  void finish(const Tarnwick &solver);

  // Processor seconds used since the last call (to charge to the clock).
  double take_uncharged();

  // Set before start(): the child's memory limit, as for
  // run_engine_in_child; 0 for none.
  long long memory_limit = 0;

  bool alive() const { return pid_ > 0 && !ended_ && !reaped_; }  // started, not ended
  bool ended() const { return ended_; }                           // the child ended by itself
  // The last turn ended because the child was idle (stopped, or blocked),
  // not because the machine's load left it short of the processor.
  bool idle_in_last_turn() const { return idle_in_last_turn_; }
  engine_result result;

 private:
  void kill_child();
  double child_seconds() const;
  void read_available(const Tarnwick &solver, double clock_at_start, double cpu_at_start,
                      const std::function<void(const engine_result &, double)> &improved);
  void write_available();
  void reap(const Tarnwick &solver, bool killed);

  pid_t pid_ = -1;
  int from_child_ = -1, to_child_ = -1;
  bool ended_ = false;  // the child closed its pipe by itself
  bool idle_in_last_turn_ = false;
  bool reaped_ = false;
  std::string pending_;  // bytes from the child, not yet a whole message
  std::string current_;  // the message being written to the child
  size_t sent_ = 0;      // of it, the bytes written
  std::string queued_;   // a newer one, not begun
  int refuted_ = 0;
  double charged_ = 0;  // processor seconds already taken by take_uncharged
};

// Charges an engine child's processor `seconds` to the solver's clock, so
// that get_runtime (and with it the time limit) counts them; a wall clock
// has counted them already.
void charge_engine_time(Tarnwick &solver, double seconds);

// Penalty of `assignment` (indexed 1..num_vars) under the model's current
// weights, and whether it is admissible: every hard constraint holds and
// the penalty is below the top. Computed from the constraint lists alone.
bool model_penalty(const Tarnwick &solver, const std::vector<int> &assignment, long long &penalty);

// Processor seconds of this process (all its threads).
double process_seconds();

#endif
