// The schedule of the complete engines around the search, on one
// processor: every engine's processor time is charged to the run's clock,
// so the engines and the search share the limit.
//
// First z3 (warm_start.h), for at most a tenth of the limit: on tight
// models it reaches a feasible assignment in a fraction of a second. Then,
// in a run of one search, cbc (milp_engine.h) and the clause-learning
// engine (cdcl_engine.h) take turns with the search (turn_schedule below).
// Before the searches of a portfolio they run once each instead, in
// sequence (run_engines): cbc for its budget from the best so far as its
// first incumbent, then the clause-learning engine for its seconds, and
// the searches start from the best of all; with a first search phase
// (engine_budgets::milp_after) cbc runs after it instead
// (search_with_engines).
// A proof (an optimum, or that nothing admissible exists) of any engine
// settles the run.
#ifndef TARNWICK_SCHEDULE_H
#define TARNWICK_SCHEDULE_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "basis_pms.h"
#include "engine_child.h"
#include "memory_budget.h"
#include "restart.h"

struct engine_budgets {
  double warm_start = 0;  // seconds for z3, at most a tenth of the limit; 0: none
  double milp = 0;        // seconds for cbc, at most half the limit; 0: none
  double cdcl = 0;        // seconds for the clause-learning engine after cbc; 0: none
  // Seconds of search before cbc runs; 0: cbc runs before the search.
  double milp_after = 0;
  // The run's memory (memory_budget.h): each engine, run one after the
  // other here, may have what the search leaves of it.
  memory_budget memory;
};

struct engine_outcome {
  engine_result warm;   // z3's
  engine_result milp;   // cbc's
  engine_result cdcl;   // the clause-learning engine's (in turns, or after cbc)
  engine_result pb;     // the pseudo-Boolean engine's (in turns)
  engine_result best;   // the best assignment of all, and the proof if any
  double found_at = 0;  // the run's clock when best was found
};

// Runs the engines on `solver`'s model (true weights; cutoff_time set) and
// charges each one's processor time to the clock. When an engine found an
// assignment, `init_solution` becomes the best one. Returns whether any did.
bool run_engines(Tarnwick &solver, const engine_budgets &budgets, std::vector<int> &init_solution,
                 engine_outcome &outcome);

// The memory share of `engine` (memory_engine) running alone, beside the
// search: 0 for no limit, -1 when it would not fit (r.status says so).
long long memory_alone(const Tarnwick &solver, const memory_budget &budget, int engine,
                       engine_result &r);

// cbc's budget: at most half the limit.
double milp_budget(const Tarnwick &solver, const engine_budgets &budgets);

// Keeps `r` as the outcome's best when it is better, or proves more.
void merge_engine_result(const engine_result &r, engine_result &best);

// ---- Engines in turns -------------------------------------------------------
//
// The search, cbc and the clause-learning engine share the processor in
// rounds: in each round every engine has one turn, the search first. A
// round's turns grow by a constant factor from one round to the next, and
// each engine's part of a round is its share (turn_shares). cbc and the
// clause-learning engine live in children that are paused between turns,
// so that their trees, learnt clauses and bounds are kept; the search's
// turn ends at a clock check, where the other engines' turns run. Every
// better assignment goes to every engine: the search starts its next try
// from it, cbc lowers its cutoff, the clause-learning engine its bound (and
// takes it as its phases); an engine that starts later starts from it
// (the pseudo-Boolean engine from its own phases: pb_own_start). A proof
// ends the run.

// The engines of the schedule, in the order of their turns.
enum engine_index {
  search_engine = 0,
  milp_engine_index = 1,
  cdcl_engine_index = 2,
  pb_engine_index = 3
};
const int turn_engine_count = 4;
// The source of a best that another job of the run found (roles.h).
const int outside_engine = -2;
// "search", "cbc", "cdcl", "pb"; "z3" for the warm start before the turns, and
// "exchange" for another job's best.
const char *turn_engine_name(int engine);

struct share_rule {
  double first_turn = 0.5;  // processor seconds of each turn of the first round
  double growth = 1.5;      // a round's turns are this much longer than the last's
  // The engines' weights where nothing is known yet: the search, which finds
  // the first admissible assignment of most large models, has three times
  // the part of each complete engine (with four engines in turns, 2 left it
  // too little for a long try of its own: rmine11).
  // A weight of 0 leaves the search only the clock checks between the
  // others' turns (the roles of several jobs, roles.h).
  double search_weight = 3;
  // The complete engines' weights (cbc, clause learning, pseudo-Boolean).
  double milp_weight = 1, cdcl_weight = 1, pb_weight = 1;
  // The order of the complete engines' turns in each round (engine_index).
  int order[3] = {milp_engine_index, cdcl_engine_index, pb_engine_index};
  double equal_part = 0.5;  // the part of a round shared by the weights alone
  bool adaptive = true;     // false: equal shares throughout
  double decay = 0.5;       // weight of an engine's past turns against its latest
  // The gain per processor second against which the rates are weighed:
  // the adaptive part of a round goes by the rates as far as they reach
  // it, and by the weights for the rest. An engine that finds a stream of
  // small improvements while the others find none (a fraction of a per
  // cent a turn) takes little from them, one that saves a tenth of the
  // penalty in a second most of the adaptive part.
  double reference_rate = 0.05;
};

// The shares of the schedule. An engine's rate is its recent gain per
// processor second: after each of its turns, gain = decay * gain + the
// turn's gain and seconds = decay * seconds + the turn's seconds. Its base
// share is its weight over the live engines' weights (the search 3, the
// others 1). Its share of a round is q * base + (1 - q) * (rate + m *
// base) / (sum of the rates + m), with q the part shared by the weights
// alone (so no engine starves) and m the reference rate; the base shares
// while no engine has gained, and always with fixed shares. A turn lasts
// first_turn * growth^round * n * share, with n the live engines.
class turn_shares {
 public:
  explicit turn_shares(const share_rule &rule);
  void add(int engine);     // a live engine
  void retire(int engine);  // ended: the others share its part
  bool live(int engine) const;
  int live_count() const;
  double share(int engine) const;
  double base_share(int engine) const;
  double turn_length(int engine) const;
  void record(int engine, double seconds, double gain);  // after its turn
  void next_round() { ++round_; }
  double weight(int engine) const;
  int round() const { return round_; }

 private:
  share_rule rule_;
  bool live_[turn_engine_count] = {};
  double gain_[turn_engine_count] = {};
  double seconds_[turn_engine_count] = {};
  int round_ = 0;
};

// The gain of an improvement of the run's best: 1 for the first admissible
// assignment, otherwise the fraction of the penalty it saved.
double improvement_gain(bool had_best, long long before, long long after);

// Whether the search leaves its try for an engine's best of penalty `best`:
// when it has none of its own (search_best < 0), or `best` saves at least
// `margin` of its own best penalty.
bool takes_engine_best(long long search_best, long long best, double margin);

// One improvement of the run's best.
struct improvement_record {
  double seconds = 0;  // the run's clock when it was found
  long long penalty = 0;
  int engine = search_engine;  // turn_engine_name; -1 for z3
};

// What the schedule reports while it runs: at the end of each turn
// (`done`), and now and then during an engine's turn.
struct turn_note {
  int engine = search_engine;
  double seconds = 0;      // processor seconds of the turn so far
  double run_seconds = 0;  // the run's clock
  bool found = false;      // the run's best so far
  long long penalty = 0;
  int best_engine = search_engine;  // which engine found it (-1: z3)
  bool done = false;
  bool improved = false;      // an engine improved the run's best (the "o" line follows)
  long long lower_bound = 0;  // the run's lower bound on the penalty so far
  bool bound_rose = false;    // the note is that lower_bound rose
};
using turn_observer = std::function<void(const turn_note &)>;

struct turn_settings {
  bool milp = false;      // cbc takes turns
  bool cdcl = false;      // the clause-learning engine takes turns
  bool pb = false;        // the pseudo-Boolean engine takes turns
  double milp_limit = 0;  // most processor seconds cbc may have; 0: no cap but the limit
  double cdcl_limit = 0;  // the same for the clause-learning engine
  double pb_limit = 0;    // and for the pseudo-Boolean engine
  // The pseudo-Boolean engine starts from its own phases rather than the
  // run's best: from a poor first assignment (z3's, the clause-learning
  // engine's) as its phases and bound it crawls, where from its own it
  // finds far better ones within a second (minisat100, ran14x18). The
  // better bests of its later turns reach it as to every engine.
  bool pb_own_start = true;
  // The search leaves its try for another engine's better best only when
  // that saves at least this fraction of the search's own best penalty
  // (takes_engine_best): an engine that improves the run's best by a little
  // in every turn would otherwise cut every try of the search short.
  double new_try_margin = 0.05;
  double search_first = 0;   // seconds of the search's first turn, when longer than the rule's
  double wall_deadline = 0;  // monotonic seconds at which turns end; 0: none
  // The run's memory (memory_budget.h), shared by the engines in turns,
  // which live at the same time; an engine that would not fit its share
  // is left out, with the reason as its status.
  memory_budget memory;
  // The run's best as the other jobs found it, filled in by the front end
  // between clock checks; taken at every clock check when it is better,
  // like an engine's (the search starts its next try from it, the engines
  // tighten their bounds). None when the job runs alone.
  const shared_best *outside = nullptr;
  share_rule rule;
  turn_observer observer;  // may be empty
  // Starts engine `engine` (milp, cdcl or pb) in `process` from `start`;
  // by default cbc, the clause-learning and the pseudo-Boolean engine. Tests plant their own.
  std::function<bool(int engine, const Tarnwick &, const std::vector<int> &start,
                     engine_process &process)>
      start_engine;
};

// The run's best assignment while the engines take turns.
struct turn_best {
  bool found = false;
  long long penalty = 0;
  std::vector<int> values;  // [v]: 0/1, entry 0 unused
  double seconds = 0;       // the run's clock when it was found
  int engine = search_engine;
  bool taken = false;  // the search has started a try from it
};

// What the turns did, for the report.
struct turn_summary {
  double seconds[turn_engine_count] = {};  // processor seconds of each engine's turns
  int turns[turn_engine_count] = {};
  double share[turn_engine_count] = {};  // each engine's share in the last round
  std::vector<improvement_record> improvements;
  long long restarts_from_engines = 0;  // tries of the search from another engine's best
  bool proved_optimal = false;
  bool proved_infeasible = false;
  // No admissible assignment has a smaller penalty: the best of the
  // engines' bounds (engine_result::lower_bound).
  long long lower_bound = 0;
};

// The engines of a search in turns: installed on the solver's hooks around
// the search (search_in_turns, strategy.h), it runs the other engines'
// turns at the search's clock checks.
class turn_schedule {
 public:
  // `before` is what the warm start found (its `found_at` on the run's
  // clock); `init` the vector of the search's tries. Takes the model's
  // weights as they are now as the true ones.
  turn_schedule(Tarnwick &solver, const turn_settings &settings, const engine_outcome &before,
                std::vector<int> *init);
  ~turn_schedule();
  turn_schedule(const turn_schedule &) = delete;
  turn_schedule &operator=(const turn_schedule &) = delete;

  // Puts the schedule on the solver's hooks (on_improvement,
  // on_clock_check, end_try), forwarding to those set before, and runs the
  // first round's turns of the other engines unless the search has the
  // first turn (settings.search_first); the vector of the tries is then
  // their best, if any.
  void install();
  void restore_hooks();
  // A proof ended the run (before the search, when right after install).
  bool ended() const { return ended_; }
  // Takes the hooks back, ends the children and charges their time; the
  // engines' results go into `outcome` (milp, cdcl, pb) and the turns into
  // `summary`.
  void finish(engine_outcome &outcome, turn_summary &summary);
  const turn_best &best() const { return best_; }

  // The hooks (context: the schedule).
  static void improvement_hook(Tarnwick &solver, void *schedule);
  static void clock_hook(Tarnwick &solver, void *schedule);
  static bool end_try_hook(Tarnwick &solver, void *schedule);

 private:
  struct engine_slot;
  void run_other_turns();
  void run_round_turns();
  void run_turn(int engine);
  void take_improvement(int engine, const std::vector<int> &values, long long penalty, double when);
  void take_outside();
  double milp_time_left() const;
  void check_proof(int engine);
  void take_bound(long long bound);
  void notify_bound();
  void end_the_run();
  void notify(int engine, double seconds, bool done, bool improved = false);
  void swap_true_weights();
  void forward_improvement();
  void plan_engine_memory();

  Tarnwick &t_;
  turn_settings settings_;
  std::vector<int> *init_;
  turn_shares shares_;
  turn_best best_;
  turn_summary summary_;
  std::vector<long long> true_weight_;
  long long true_total_soft_ = 0;
  std::vector<std::unique_ptr<engine_slot>> slots_;
  memory_plan memory_;
  long long search_best_ = -1;  // the search's own best penalty; -1: none yet
  double turn_gain_ = 0;        // of the turn under way
  double search_turn_began_ = 0, search_turn_length_ = 0;
  bool in_turns_ = false, ended_ = false, installed_ = false;
  bool ended_before_search_ = false;  // a proof in the first turns: no search
  int saved_cutoff_ = 0;
  // The hooks as set before install().
  void (*forward_improvement_)(Tarnwick &, void *) = nullptr;
  void *forward_improvement_context_ = nullptr;
  void (*forward_clock_)(Tarnwick &, void *) = nullptr;
  void *forward_clock_context_ = nullptr;
  bool (*forward_end_try_)(Tarnwick &, void *) = nullptr;
  void *forward_end_try_context_ = nullptr;
};

#endif