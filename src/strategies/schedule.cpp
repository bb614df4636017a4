// The engines before the search, and in turns with it.
#include "schedule.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "cdcl_engine.h"
#include "milp_engine.h"
#include "pb_engine.h"
#include "warm_start.h"

// Takes `r`'s assignment and proofs into the outcome's best. A proof that
// nothing admissible exists stands only while no assignment is known (an
// engine that found one elsewhere was wrong, and none is trusted then).
void merge_engine_result(const engine_result &r, engine_result &best) {
  best.seconds += r.seconds;
  if (r.found && (!best.found || r.penalty < best.penalty)) {
    best.found = true;
    best.assignment = r.assignment;
    best.penalty = r.penalty;
    best.optimal = r.optimal;
    best.status = r.status;
  } else if (r.found && r.optimal && r.penalty == best.penalty) {
    best.optimal = true;
  }
  if (r.proved_infeasible && !best.found) {
    best.proved_infeasible = true;
    best.status = r.status;
  }
  if (best.found) best.proved_infeasible = false;
  // The best of the engines' lower bounds; meeting the best cost, it
  // proves it.
  best.lower_bound = std::max(best.lower_bound, r.lower_bound);
  if (best.found && best.lower_bound >= best.penalty) best.optimal = true;
}

namespace {

bool settled(const engine_result &best) { return best.optimal || best.proved_infeasible; }

}  // namespace

long long memory_alone(const Tarnwick &t, const memory_budget &budget, int engine,
                       engine_result &r) {
  bool on[memory_engine_count] = {};
  on[engine] = true;
  memory_plan plan = plan_memory(t, budget, on, resident_bytes());
  if (plan.skipped[engine]) r.status = memory_refusal(plan, engine);
  return plan.skipped[engine] ? -1 : plan.share[engine];
}

double milp_budget(const Tarnwick &t, const engine_budgets &b) {
  return std::min(b.milp, (double)t.cutoff_time / 2.0);
}

bool run_engines(Tarnwick &t, const engine_budgets &b, std::vector<int> &init,
                 engine_outcome &outcome) {
  outcome = engine_outcome();
  double limit = (double)t.cutoff_time;
  double warm_budget = std::min(b.warm_start, limit / 10.0);
  // When an engine's best was found, on the run's clock.
  auto run = [&](engine_result &r, int engine, const std::function<void(long long)> &body) {
    long long memory = memory_alone(t, b.memory, engine, r);
    if (memory < 0) return;
    double began = t.get_runtime();
    long long before = outcome.best.penalty;
    bool had = outcome.best.found;
    body(memory);
    charge_engine_time(t, r.seconds);
    merge_engine_result(r, outcome.best);
    if (r.found && (!had || r.penalty < before)) outcome.found_at = began + r.best_seconds;
  };
  if (warm_budget > 0)
    run(outcome.warm, memory_z3,
        [&](long long memory) { warm_start(t, warm_budget, outcome.warm, memory); });
  double milp = milp_budget(t, b);
  if (milp > 0 && b.milp_after <= 0 && !settled(outcome.best) && !t.stop_requested)
    run(outcome.milp, memory_cbc, [&](long long memory) {
      milp_engine(t, milp, outcome.best.assignment, outcome.milp, 0, memory);
    });
  double cdcl = std::min(b.cdcl, limit / 2.0);
  if (cdcl > 0 && !settled(outcome.best) && !t.stop_requested)
    run(outcome.cdcl, memory_cdcl, [&](long long memory) {
      cdcl_engine(t, cdcl, outcome.best.assignment, outcome.cdcl, memory);
    });
  if (outcome.best.found) init = outcome.best.assignment;
  return outcome.best.found;
}

// ---- Engines in turns -------------------------------------------------------

const char *turn_engine_name(int engine) {
  switch (engine) {
    case search_engine:
      return "search";
    case milp_engine_index:
      return "cbc";
    case cdcl_engine_index:
      return "cdcl";
    case pb_engine_index:
      return "pb";
    case outside_engine:
      return "exchange";
  }
  return "z3";
}

turn_shares::turn_shares(const share_rule &rule) : rule_(rule) {}

void turn_shares::add(int engine) { live_[engine] = true; }

void turn_shares::retire(int engine) { live_[engine] = false; }

bool turn_shares::live(int engine) const { return live_[engine]; }

int turn_shares::live_count() const {
  int n = 0;
  for (bool l : live_) n += l ? 1 : 0;
  return n;
}

double turn_shares::base_share(int engine) const {
  if (!live_[engine]) return 0;
  double weights = 0;
  for (int e = 0; e < turn_engine_count; ++e)
    if (live_[e]) weights += weight(e);
  // A search of weight 0 whose engines have all ended has the processor.
  if (weights <= 0) return 1.0 / live_count();
  return weight(engine) / weights;
}

double turn_shares::weight(int engine) const {
  switch (engine) {
    case search_engine:
      return rule_.search_weight;
    case milp_engine_index:
      return rule_.milp_weight;
    case cdcl_engine_index:
      return rule_.cdcl_weight;
    default:
      return rule_.pb_weight;
  }
}

double turn_shares::share(int engine) const {
  if (!live_[engine]) return 0;
  double q = std::min(std::max(rule_.equal_part, 0.0), 1.0);
  double rates = 0;
  auto rate = [&](int e) { return seconds_[e] > 0 ? gain_[e] / seconds_[e] : 0.0; };
  // An engine of weight 0 gets no share by its gains either: its turns
  // would otherwise be won back by what the others found.
  if (weight(engine) <= 0 && base_share(engine) < 1) return 0;
  for (int e = 0; e < turn_engine_count; ++e)
    if (live_[e] && weight(e) > 0) rates += rate(e);
  if (!rule_.adaptive || rates <= 0) return base_share(engine);
  double m = std::max(rule_.reference_rate, 0.0);
  return q * base_share(engine) + (1.0 - q) * (rate(engine) + m * base_share(engine)) / (rates + m);
}

double turn_shares::turn_length(int engine) const {
  return rule_.first_turn * std::pow(rule_.growth, round_) * live_count() * share(engine);
}

void turn_shares::record(int engine, double seconds, double gain) {
  gain_[engine] = rule_.decay * gain_[engine] + gain;
  seconds_[engine] = rule_.decay * seconds_[engine] + seconds;
}

double improvement_gain(bool had_best, long long before, long long after) {
  if (!had_best) return 1;
  if (after >= before || before <= 0) return 0;
  return (double)(before - after) / (double)before;
}

bool takes_engine_best(long long search_best, long long best, double margin) {
  if (search_best < 0) return true;
  return best < search_best && improvement_gain(true, search_best, best) >= margin;
}

struct turn_schedule::engine_slot {
  engine_process process;
  bool started = false;
  bool retired = false;
  long long known = -1;  // the best penalty this engine has (found or handed); -1: none
  double seconds = 0;    // its processor seconds so far
  int stalls = 0;        // turns in a row that ended with the child idle
};

namespace {

// A child whose turn ended with it idle (neither running nor ready to run:
// stopped, blocked) is stalled. After this many such turns in a row it
// leaves the schedule, so that it costs the run a few seconds of wall time
// at most. One that was ready to run but got little of the processor, on
// a loaded machine, is not stalled: it keeps its share.
const int stall_turns = 2;

}  // namespace

turn_schedule::turn_schedule(Tarnwick &t, const turn_settings &s, const engine_outcome &before,
                             std::vector<int> *init)
    : t_(t), settings_(s), init_(init), shares_(s.rule) {
  for (int e = 0; e < turn_engine_count; ++e) slots_.push_back(std::make_unique<engine_slot>());
  shares_.add(search_engine);
  plan_engine_memory();
  if (s.milp && !memory_.skipped[memory_cbc]) shares_.add(milp_engine_index);
  if (s.cdcl && !memory_.skipped[memory_cdcl]) shares_.add(cdcl_engine_index);
  if (s.pb && !memory_.skipped[memory_pb]) shares_.add(pb_engine_index);
  true_weight_.assign(t.org_clause_weight, t.org_clause_weight + t.num_clauses);
  true_total_soft_ = t.total_soft_weight;
  if (before.best.found) {
    best_.found = true;
    best_.penalty = before.best.penalty;
    best_.values = before.best.assignment;
    best_.seconds = before.found_at;
    best_.engine = -1;
    best_.taken = true;  // the search starts from it anyway
    summary_.improvements.push_back({best_.seconds, best_.penalty, -1});
  }
}

namespace {

// The memory_engine of an engine of the turns.
int memory_engine_of(int engine) {
  return engine == milp_engine_index   ? memory_cbc
         : engine == cdcl_engine_index ? memory_cdcl
                                       : memory_pb;
}

}  // namespace

// The shares of the engines in turns, which hold their memory together;
// one that would not fit is left out, with the reason as its status.
void turn_schedule::plan_engine_memory() {
  bool on[memory_engine_count] = {};
  on[memory_cbc] = settings_.milp;
  on[memory_cdcl] = settings_.cdcl;
  on[memory_pb] = settings_.pb;
  memory_ = plan_memory(t_, settings_.memory, on, resident_bytes());
  for (int e = 1; e < turn_engine_count; ++e) {
    int m = memory_engine_of(e);
    slots_[e]->process.memory_limit = memory_.share[m];
    if (on[m] && memory_.skipped[m]) slots_[e]->process.result.status = memory_refusal(memory_, m);
  }
}

turn_schedule::~turn_schedule() {
  if (installed_) restore_hooks();
}

// The hooks as they were before install().
void turn_schedule::restore_hooks() {
  t_.on_improvement = forward_improvement_;
  t_.on_improvement_context = forward_improvement_context_;
  t_.on_clock_check = forward_clock_;
  t_.on_clock_check_context = forward_clock_context_;
  t_.end_try = forward_end_try_;
  t_.end_try_context = forward_end_try_context_;
}

void turn_schedule::install() {
  forward_improvement_ = t_.on_improvement;
  forward_improvement_context_ = t_.on_improvement_context;
  forward_clock_ = t_.on_clock_check;
  forward_clock_context_ = t_.on_clock_check_context;
  forward_end_try_ = t_.end_try;
  forward_end_try_context_ = t_.end_try_context;
  t_.on_improvement = improvement_hook;
  t_.on_improvement_context = this;
  t_.on_clock_check = clock_hook;
  t_.on_clock_check_context = this;
  t_.end_try = end_try_hook;
  t_.end_try_context = this;
  installed_ = true;
  saved_cutoff_ = t_.cutoff_time;
  // The first round's other turns come before the search, which then
  // starts from their best; with a first search turn of its own, after it.
  take_outside();
  if (settings_.search_first <= 0) {
    in_turns_ = true;
    run_round_turns();
    in_turns_ = false;
    if (best_.found && init_ != nullptr) {
      *init_ = best_.values;
      best_.taken = true;
    }
    ended_before_search_ = ended_;
  }
  search_turn_began_ = process_seconds();
  search_turn_length_ = std::max(shares_.turn_length(search_engine), settings_.search_first);
}

// The engines' children and the model checks see the model's true weights,
// whatever weights the search runs on; swapped in and out around them.
void turn_schedule::swap_true_weights() {
  for (int k = 0; k < t_.num_clauses; ++k) std::swap(t_.org_clause_weight[k], true_weight_[k]);
  std::swap(t_.total_soft_weight, true_total_soft_);
}

void turn_schedule::improvement_hook(Tarnwick &t, void *context) {
  turn_schedule &s = *static_cast<turn_schedule *>(context);
  // The record shows the search's best by true cost (strategy.h).
  if (s.search_best_ < 0 || t.opt_unsat_weight < s.search_best_)
    s.search_best_ = t.opt_unsat_weight;
  if (!s.best_.found || t.opt_unsat_weight < s.best_.penalty) {
    s.turn_gain_ += improvement_gain(s.best_.found, s.best_.penalty, t.opt_unsat_weight);
    s.best_.found = true;
    s.best_.penalty = t.opt_unsat_weight;
    s.best_.values.assign(t.best_soln, t.best_soln + t.num_vars + 1);
    s.best_.seconds = t.opt_time;
    s.best_.engine = search_engine;
    s.best_.taken = true;
    s.summary_.improvements.push_back({t.opt_time, t.opt_unsat_weight, search_engine});
    s.take_bound(s.summary_.lower_bound);
  }
  if (s.forward_improvement_ != nullptr) s.forward_improvement_(t, s.forward_improvement_context_);
}

void turn_schedule::clock_hook(Tarnwick &t, void *context) {
  turn_schedule &s = *static_cast<turn_schedule *>(context);
  if (!s.in_turns_) s.take_outside();
  if (!s.in_turns_ && !s.ended_ &&
      process_seconds() - s.search_turn_began_ >= s.search_turn_length_)
    s.run_other_turns();
  if (s.forward_clock_ == nullptr) return;
  // The front end's output shows the run's best, whoever found it.
  long long record = t.opt_unsat_weight;
  int feasible = t.best_soln_feasible;
  if (s.best_.found && (feasible != 1 || s.best_.penalty < record)) {
    t.opt_unsat_weight = s.best_.penalty;
    t.best_soln_feasible = 1;
  }
  s.forward_clock_(t, s.forward_clock_context_);
  t.opt_unsat_weight = record;
  t.best_soln_feasible = feasible;
}

bool turn_schedule::end_try_hook(Tarnwick &t, void *context) {
  turn_schedule &s = *static_cast<turn_schedule *>(context);
  if (s.best_.found && !s.best_.taken && s.init_ != nullptr &&
      takes_engine_best(s.search_best_, s.best_.penalty, s.settings_.new_try_margin)) {
    *s.init_ = s.best_.values;
    s.best_.taken = true;
    ++s.summary_.restarts_from_engines;
    return true;
  }
  return s.forward_end_try_ != nullptr && s.forward_end_try_(t, s.forward_end_try_context_);
}

void turn_schedule::notify(int engine, double seconds, bool done, bool improved) {
  if (!settings_.observer) return;
  turn_note n;
  n.engine = engine;
  n.seconds = seconds;
  n.run_seconds = t_.get_runtime();
  n.found = best_.found;
  n.penalty = best_.penalty;
  n.best_engine = best_.engine;
  n.done = done;
  n.improved = improved;
  n.lower_bound = summary_.lower_bound;
  settings_.observer(n);
}

void turn_schedule::run_other_turns() {
  in_turns_ = true;
  double searched = process_seconds() - search_turn_began_;
  shares_.record(search_engine, searched, turn_gain_);
  summary_.seconds[search_engine] += searched;
  ++summary_.turns[search_engine];
  notify(search_engine, searched, true);
  turn_gain_ = 0;
  // The round is over; the next one's other turns come before the
  // search's.
  shares_.next_round();
  run_round_turns();
  search_turn_began_ = process_seconds();
  search_turn_length_ = shares_.turn_length(search_engine);
  in_turns_ = false;
}

// The complete engines' turns of a round, in the rule's order.
void turn_schedule::run_round_turns() {
  for (int e : settings_.rule.order)
    if (!ended_ && shares_.live(e)) run_turn(e);
}

namespace {

double monotonic_now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

}  // namespace

// The clause-learning engine in turns, from `start` as its first incumbent
// and phases.
// Its encodings are built within its memory share, when it has one.
static bool start_cdcl_engine(const Tarnwick &t, const std::vector<int> &start,
                              engine_process &process) {
  cdcl_settings settings;
  if (process.memory_limit > 0) settings.memory_bytes = process.memory_limit;
  return process.start(
      t, [&start, settings](const Tarnwick &solver, engine_result &r, const engine_report &report,
                            const incoming_best &incoming) {
        cdcl_search(solver, start, r, report, incoming, settings);
      });
}

void turn_schedule::run_turn(int e) {
  engine_slot &slot = *slots_[e];
  double length = shares_.turn_length(e);
  double left = (double)t_.cutoff_time - t_.get_runtime();
  if (settings_.wall_deadline > 0) left = std::min(left, settings_.wall_deadline - monotonic_now());
  double cap = e == milp_engine_index   ? settings_.milp_limit
               : e == cdcl_engine_index ? settings_.cdcl_limit
                                        : settings_.pb_limit;
  if (cap > 0) left = std::min(left, cap - slot.seconds);
  length = std::min(length, left);
  if (length <= 0.01 || t_.stop_requested) {
    if (cap > 0 && slot.seconds >= cap - 0.01) {
      // The engine has had all it may have: the others share its part.
      slot.retired = true;
      shares_.retire(e);
    }
    return;
  }
  swap_true_weights();
  if (!slot.started) {
    slot.started = true;
    bool given = best_.found && !(e == pb_engine_index && settings_.pb_own_start);
    std::vector<int> start = given ? best_.values : std::vector<int>();
    bool ok = settings_.start_engine ? settings_.start_engine(e, t_, start, slot.process)
              : e == milp_engine_index
                  ? start_milp_engine(t_, milp_time_left(), start, slot.process)
              : e == cdcl_engine_index ? start_cdcl_engine(t_, start, slot.process)
                                       : start_pb_engine(t_, start, slot.process);
    if (given) slot.known = best_.penalty;
    if (!ok) {
      slot.retired = true;
      shares_.retire(e);
      swap_true_weights();
      return;
    }
  } else if (best_.found && (slot.known < 0 || best_.penalty < slot.known)) {
    slot.process.offer(best_.penalty, best_.values, t_.num_vars);
    slot.known = best_.penalty;
  }
  turn_gain_ = 0;
  double began = t_.get_runtime();
  double used = slot.process.run_turn(
      t_, length, began,
      [&](const engine_result &r, double when) {
        if (slot.known < 0 || r.penalty < slot.known) slot.known = r.penalty;
        take_improvement(e, r.assignment, r.penalty, when);
      },
      [&](double so_far) { notify(e, so_far, false); });
  charge_engine_time(t_, slot.process.take_uncharged());
  swap_true_weights();
  slot.seconds += used;
  summary_.seconds[e] += used;
  ++summary_.turns[e];
  shares_.record(e, used, turn_gain_);
  turn_gain_ = 0;
  notify(e, used, true);
  take_bound(slot.process.result.lower_bound);
  if (ended_) return;
  if (slot.process.ended()) {
    check_proof(e);
    return;
  }
  bool stalled = !t_.stop_requested && slot.process.idle_in_last_turn();
  slot.stalls = stalled ? slot.stalls + 1 : 0;
  if (slot.stalls >= stall_turns) {
    swap_true_weights();
    slot.process.finish(t_);
    swap_true_weights();
    charge_engine_time(t_, slot.process.take_uncharged());
    slot.process.result.status = "stalled: it did not run in its turns";
    slot.retired = true;
    shares_.retire(e);
  }
}

void turn_schedule::take_improvement(int e, const std::vector<int> &values, long long penalty,
                                     double when) {
  if (best_.found && penalty >= best_.penalty) return;
  bool own = e != outside_engine;
  if (own) turn_gain_ += improvement_gain(best_.found, best_.penalty, penalty);
  best_.found = true;
  best_.penalty = penalty;
  best_.values = values;
  best_.seconds = when;
  best_.engine = e;
  best_.taken = false;
  // Another job's best is the run's already: no gain of this job's
  // engines, and nothing to report back.
  if (!own) return;
  summary_.improvements.push_back({when, penalty, e});
  notify(e, 0, false, true);
  forward_improvement();
  take_bound(summary_.lower_bound);
}

// A lower bound of an engine: the run's when it is higher; once it meets
// the best cost, that cost is proved optimal.
void turn_schedule::take_bound(long long bound) {
  if (bound > summary_.lower_bound) {
    summary_.lower_bound = bound;
    notify_bound();
  }
  if (!ended_ && best_.found && summary_.lower_bound >= best_.penalty) {
    summary_.proved_optimal = true;
    end_the_run();
  }
}

void turn_schedule::notify_bound() {
  if (!settings_.observer) return;
  turn_note n;
  n.engine = cdcl_engine_index;
  n.run_seconds = t_.get_runtime();
  n.found = best_.found;
  n.penalty = best_.penalty;
  n.best_engine = best_.engine;
  n.lower_bound = summary_.lower_bound;
  n.bound_rose = true;
  settings_.observer(n);
}

// cbc's own limit: the time the run has left, by both clocks, within its
// cap. cbc sizes its effort at the root by its limit: with one far beyond
// the run's end it may not reach a first incumbent before the end.
double turn_schedule::milp_time_left() const {
  double left = (double)saved_cutoff_ - t_.get_runtime();
  if (settings_.wall_deadline > 0) left = std::min(left, settings_.wall_deadline - monotonic_now());
  if (settings_.milp_limit > 0) left = std::min(left, settings_.milp_limit);
  return std::max(left, 0.1);
}

void turn_schedule::take_outside() {
  const shared_best *o = settings_.outside;
  if (o == nullptr || !o->found || (best_.found && o->penalty >= best_.penalty)) return;
  take_improvement(outside_engine, o->values, o->penalty, t_.get_runtime());
}

// The front end's improvement hook, shown the run's new best as the record.
void turn_schedule::forward_improvement() {
  if (forward_improvement_ == nullptr) return;
  long long record = t_.opt_unsat_weight;
  double time = t_.opt_time;
  int feasible = t_.best_soln_feasible;
  std::vector<int> saved(t_.best_soln, t_.best_soln + t_.num_vars + 1);
  for (int v = 1; v <= t_.num_vars; ++v) t_.best_soln[v] = best_.values[v];
  t_.opt_unsat_weight = best_.penalty;
  t_.opt_time = best_.seconds;
  t_.best_soln_feasible = 1;
  forward_improvement_(t_, forward_improvement_context_);
  for (int v = 1; v <= t_.num_vars; ++v) t_.best_soln[v] = saved[v];
  t_.opt_unsat_weight = record;
  t_.opt_time = time;
  t_.best_soln_feasible = feasible;
}

// An engine that ended by itself: its proof ends the run when it stands
// for the run's best (an optimum of exactly that penalty), or when nothing
// admissible was found anywhere; otherwise it just leaves the schedule.
void turn_schedule::check_proof(int e) {
  engine_slot &slot = *slots_[e];
  swap_true_weights();
  slot.process.finish(t_);
  swap_true_weights();
  charge_engine_time(t_, slot.process.take_uncharged());
  slot.retired = true;
  shares_.retire(e);
  const engine_result &r = slot.process.result;
  if (r.optimal && best_.found && r.proof_bound == best_.penalty) {
    summary_.proved_optimal = true;
    end_the_run();
  } else if (r.proved_infeasible && !best_.found) {
    summary_.proved_infeasible = true;
    end_the_run();
  }
}

// The search ends at its next clock check, by the rule that ends it at
// the limit.
void turn_schedule::end_the_run() {
  ended_ = true;
  t_.cutoff_time = 0;
}

void turn_schedule::finish(engine_outcome &outcome, turn_summary &summary) {
  if (installed_ && !ended_before_search_) {
    // The search's last turn, cut short by the end of the run.
    summary_.seconds[search_engine] += std::max(0.0, process_seconds() - search_turn_began_);
    ++summary_.turns[search_engine];
  }
  if (installed_) {
    restore_hooks();
    installed_ = false;
    if (ended_) t_.cutoff_time = saved_cutoff_;
  }
  for (int e = 1; e < turn_engine_count; ++e) {
    engine_slot &slot = *slots_[e];
    if (slot.started) {
      swap_true_weights();
      slot.process.finish(t_);
      swap_true_weights();
      charge_engine_time(t_, slot.process.take_uncharged());
    }
    engine_result &r = e == milp_engine_index   ? outcome.milp
                       : e == cdcl_engine_index ? outcome.cdcl
                                                : outcome.pb;
    r = slot.process.result;
    r.seconds = std::max(r.seconds, slot.seconds);
    // What arrived as the child was ended.
    if (r.found) take_improvement(e, r.assignment, r.penalty, t_.get_runtime());
  }
  for (int e = 0; e < turn_engine_count; ++e) summary_.share[e] = shares_.share(e);
  summary = summary_;
}
