// Clause-learning engine through CaDiCaL's library, run in an engine child.
#include "cdcl_engine.h"

#include <algorithm>
#include <cadical.hpp>
#include <climits>
#include <memory>
#include <random>
#include <string>

#include "adder.h"
#include "cdcl_cores.h"
#include "model_terms.h"
#include "pb_encode.h"
#include "pb_normal.h"
#include "totalizer.h"

namespace {

// Memory per literal of the encoding, the clause's share, its watches and
// the learnt clauses included: 0.75 to 1.0 GB of processor memory for 7 to
// 9M literals (minisat100, UMTS, netdiversion).
const long long bytes_per_literal = 96;
// The objective's totalizer is rebuilt when one this many times finer fits.
const long long refinement_step = 4;
// At most this share of what the budget has left goes to one totalizer.
const long long totalizer_share = 2;
// and at most this many literals: a larger one slows every propagation
// more than its finer bound gains.
const long long totalizer_most = 2000000;
// Soft constraints up to this degree are relaxed by slack literals, those
// above by an indicator of their failure.
const long long slack_degree = 16;
// The coarsest totalizer tried: bounds of at most this many units.
const long long coarsest_units = 64;
// Search around the best: rounds of this many conflicts with most
// variables assumed at their best values, between full solves whose limit
// starts at first_full_conflicts and doubles, so that a proof stays in
// reach; the rounds together take as many conflicts as the last full one.
const int round_conflicts = 1000;
const long long first_full_conflicts = 10000;
// The share of variables assumed, in thousandths: it falls when a round
// finds nothing better around them, rises when a round runs out of
// conflicts.
const int first_fixed = 800, least_fixed = 200, most_fixed = 990;
// The rounds get from a quarter of the full solves' conflicts to four times
// as many.
const int most_quarters = 16;
// CaDiCaL asks its terminator very often; every this many times it looks
// for an incoming assignment.
const unsigned incoming_poll_every = 256;

// Clauses straight into the solver; fresh variables after the model's.
class solver_sink : public clause_sink {
 public:
  solver_sink(CaDiCaL::Solver &s, int num_vars) : s_(s), last_(num_vars) {}
  int new_var() override { return ++last_; }
  void add_clause(const std::vector<int> &lits) override {
    for (int l : lits) s_.add(l);
    s_.add(0);
    literals_ += (long long)lits.size() + 1;
  }
  long long literals() const { return literals_; }

 private:
  CaDiCaL::Solver &s_;
  int last_;
  long long literals_ = 0;
};

// cost = offset + the weights of the true literals; the least cost of an
// assignment of the model's variables is its penalty.
struct objective {
  std::vector<weighted_lit> terms;
  __int128 offset = 0;                                 // may be negative; the cost never is
  __int128 weights = 0;                                // of the terms, at most 2^63 - 1
  __int128 total() const { return offset + weights; }  // the most it can be
};

struct encoded_model {
  objective cost;
  std::string refusal;  // why the model is not run; empty when it was built
  long long used[(int)pb_encoding::adder + 1] = {};  // constraints per encoding
};

std::string memory_text(long long bytes) {
  return bytes >= (1LL << 20) ? std::to_string(bytes >> 20) + " MB"
                              : std::to_string(bytes) + " bytes";
}

bool add_cost(objective &o, int lit, __int128 weight, std::string &refusal) {
  if (o.weights + weight > LLONG_MAX || o.offset + weight > LLONG_MAX) {
    refusal = "penalties beyond the 64-bit range";
    return false;
  }
  if (lit == 0)
    o.offset += weight;
  else if (weight > 0) {
    o.terms.push_back({lit, (long long)weight});
    o.weights += weight;
  }
  return true;
}

// Whether an encoding was built; the refusal when it was not.
bool fits(pb_encoding e, const char *kind, encoded_model &m) {
  ++m.used[(int)e];
  if (e != pb_encoding::none) return true;
  m.refusal = std::string("a ") + kind + " constraint does not fit the memory budget";
  return false;
}

__int128 coefficient_sum(const pb_at_least &c) {
  __int128 sum = 0;
  for (const auto &term : c.terms) sum += term.coef;
  return sum;
}

// Slack literals of 1, 2, 4, ... (the last one what is left) summing to d
// join the left side; each costs its share of u * d. Few literals for a
// small degree, but the solver may set them beyond the shortfall.
bool relax_by_slack(const pb_at_least &c, __int128 unit, solver_sink &sink, long long budget,
                    encoded_model &m) {
  std::vector<weighted_lit> terms = c.terms;
  long long left = c.degree, part = 1;
  for (;;) {
    long long take = std::min(part, left);
    terms.push_back({sink.new_var(), take});
    if (!add_cost(m.cost, terms.back().lit, unit * take, m.refusal)) return false;
    left -= take;
    if (left == 0) break;
    part *= 2;  // below 2^62 here: 1 + 2 + ... + 2^61 < 2^62 <= left + part
  }
  return fits(encode_at_least(terms, c.degree, sink, budget - sink.literals()), "soft", m);
}

// A literal r that holds exactly when the constraint fails, and for each
// term y_i = r and not l_i: the shortfall d - lhs is then
// sum c_i y_i - (sum c - d) r, as costs u c_i on y_i, u (sum c - d) on ~r
// and the constant -u (sum c - d). Every auxiliary literal follows from
// the model's variables, so large degrees leave the solver no freedom.
bool relax_by_indicator(const pb_at_least &c, __int128 unit, solver_sink &sink, long long budget,
                        encoded_model &m) {
  const long long excess = (long long)(coefficient_sum(c) - c.degree);  // >= 0: c can hold
  int r = sink.new_var();
  // ~r -> lhs >= d, and r -> lhs <= d - 1 (sum c_i ~l_i >= excess + 1).
  std::vector<weighted_lit> holds = c.terms, fails;
  holds.push_back({r, c.degree});
  for (const auto &term : c.terms) fails.push_back({-term.lit, term.coef});
  fails.push_back({-r, excess + 1});
  if (!fits(encode_at_least(holds, c.degree, sink, budget - sink.literals()), "soft", m) ||
      !fits(encode_at_least(fails, excess + 1, sink, budget - sink.literals()), "soft", m))
    return false;
  for (const auto &term : c.terms) {
    int y = sink.new_var();
    sink.add_clause({-y, r});
    sink.add_clause({-y, -term.lit});
    sink.add_clause({y, -r, term.lit});
    if (!add_cost(m.cost, y, unit * term.coef, m.refusal)) return false;
  }
  if (!add_cost(m.cost, -r, unit * excess, m.refusal)) return false;
  m.cost.offset -= unit * excess;
  return true;
}

// Soft constraint k, sum c_i l_i >= d at u per unit short, in normal form
// (which keeps every deficit below d as it is): its cheapest relaxation
// costs u * (d - lhs) exactly.
bool relax_soft(const Tarnwick &t, int k, solver_sink &sink, long long budget, encoded_model &m) {
  long long u;
  if (!soft_unit(t, k, u, m.refusal)) return false;
  if (u == 0) return true;
  pb_at_least c = normalise_at_least(terms_of(t, k), t.degree(k));
  if (c.trivial) return true;
  __int128 unit = u;
  if (c.infeasible) {
    // Never reaches d: the shortfall is d - sum plus every false literal's
    // coefficient.
    if (!add_cost(m.cost, 0, unit * (c.degree - coefficient_sum(c)), m.refusal)) return false;
    for (const auto &term : c.terms)
      if (!add_cost(m.cost, -term.lit, unit * term.coef, m.refusal)) return false;
    return true;
  }
  if (c.terms.back().coef >= c.degree) {
    // All or nothing: one literal, or a clause with a relaxation literal.
    if (c.terms.size() == 1) return add_cost(m.cost, -c.terms[0].lit, unit * c.degree, m.refusal);
    std::vector<int> clause;
    for (const auto &term : c.terms) clause.push_back(term.lit);
    clause.push_back(sink.new_var());
    if (!add_cost(m.cost, clause.back(), unit * c.degree, m.refusal)) return false;
    sink.add_clause(clause);
    return true;
  }
  // The indicator needs sum c - d + 1 in range, which the reader's bound
  // on a soft constraint's coefficients gives; slack literals need nothing.
  bool indicator = c.degree > slack_degree && coefficient_sum(c) - c.degree < LLONG_MAX;
  return indicator ? relax_by_indicator(c, unit, sink, budget, m)
                   : relax_by_slack(c, unit, sink, budget, m);
}

bool encode_model(const Tarnwick &t, solver_sink &sink, long long budget, encoded_model &m) {
  for (int k = 0; k < t.num_clauses; ++k) {
    bool hard = t.org_clause_weight[k] == t.top_clause_weight;
    bool built =
        hard ? fits(encode_at_least(terms_of(t, k), t.degree(k), sink, budget - sink.literals()),
                    "hard", m)
             : relax_soft(t, k, sink, budget, m);
    if (!built) {
      m.refusal = constraint_in_file(t, k) + ": " + m.refusal;
      return false;
    }
  }
  return true;
}

std::string summary(const encoded_model &m, const solver_sink &sink, double seconds) {
  std::string line = "encoded in " + std::to_string(seconds) + " s:";
  for (int e = (int)pb_encoding::trivial; e <= (int)pb_encoding::adder; ++e)
    if (m.used[e] > 0)
      line += std::string(" ") + encoding_name((pb_encoding)e) + " " + std::to_string(m.used[e]);
  return line + "; " + std::to_string(sink.literals()) + " literals, " +
         std::to_string(m.cost.terms.size()) + " objective terms";
}

// "cost <= k", as tight as the budget allows, by clauses that every
// assignment of cost <= k satisfies; exact() when they also rule out
// every assignment of a higher cost.
class cost_bound {
 public:
  cost_bound(const objective &o, solver_sink &sink, long long budget,
             const std::function<void(const std::string &)> &log)
      : o_(o), sink_(sink), budget_(budget), log_(log) {}

  void require_at_most(long long k) {
    exact_ = true;
    if ((__int128)k >= o_.total()) return;
    // For the weights of the terms, below their sum (2^63) here.
    const long long rest = (long long)std::max<__int128>(-1, (__int128)k - o_.offset);
    if (rest < 0) {
      sink_.add_clause({});
      return;
    }
    refine(rest);
    if (divisor_ > 0) sum_.assert_at_most(rest / divisor_, sink_);
    if (divisor_ == 1) return;
    if (!adder_tried_) {
      adder_tried_ = true;
      adder_built_ = adder_.build(o_.terms, sink_, budget_ - sink_.literals());
      say(adder_built_ ? "objective adder: " + std::to_string(adder_.bits().size()) + " bits"
                       : std::string("objective adder: over the memory budget"));
    }
    if (adder_built_) {
      adder_.assert_at_most(rest, sink_);
      return;
    }
    exact_ = false;
  }
  bool exact() const { return exact_; }

 private:
  std::vector<weighted_lit> divided(long long d) const {
    std::vector<weighted_lit> out;
    for (const auto &term : o_.terms)
      if (term.coef / d > 0) out.push_back({term.lit, term.coef / d});
    return out;
  }
  void say(const std::string &line) const {
    if (log_) log_(line);
  }
  long long room() const {
    return std::min(totalizer_most, (budget_ - sink_.literals()) / totalizer_share);
  }
  bool fits(long long d, long long rest) const {
    return totalizer::size(divided(d), rest / d, room()) >= 0;
  }

  // Builds a totalizer at the finest divisor that fits, when it is at
  // least refinement_step times finer than the present one.
  void refine(long long rest) {
    if (divisor_ == 1) return;
    long long d = 1;
    while (d < (1LL << 61) && rest / d > coarsest_units) d *= 2;
    if (!fits(d, rest)) return;
    while (d > 1 && fits(d / 2, rest)) d /= 2;
    if (divisor_ > 0 && d * refinement_step > divisor_) return;
    totalizer finer;
    if (!finer.build(divided(d), rest / d, sink_, room())) return;
    sum_ = std::move(finer);
    divisor_ = d;
    say("objective totalizer: weights / " + std::to_string(d) + ", cap " +
        std::to_string(rest / d) + ", " + std::to_string(sum_.literals()) + " literals");
  }

  const objective &o_;
  solver_sink &sink_;
  long long budget_;
  const std::function<void(const std::string &)> &log_;
  totalizer sum_;
  long long divisor_ = 0;  // of the totalizer's weights; 0 before it is built
  binary_sum adder_;
  bool adder_tried_ = false, adder_built_ = false;
  bool exact_ = true;
};

// CaDiCaL's terminator: asks for what another engine found now and then
// from inside a solve, which then stops so that the engine can take it.
class incoming_terminator : public CaDiCaL::Terminator {
 public:
  explicit incoming_terminator(incoming_watch &watch) : watch_(watch) {}
  bool terminate() override { return watch_.poll_now_and_then(); }

 private:
  incoming_watch &watch_;
};

// The variables a round assumes at their best values: a random share,
// from a fixed seed.
class neighbourhood {
 public:
  void assume(CaDiCaL::Solver &s, const std::vector<int> &best, int num_vars) {
    for (int v = 1; v <= num_vars; ++v)
      if ((int)(random_() % 1000) < fixed_) s.assume(best[v] ? v : -v);
  }
  void after(int verdict) {
    if (verdict == 20)
      fixed_ = std::max(least_fixed, fixed_ - 100);
    else if (verdict == 0)
      fixed_ = std::min(most_fixed, fixed_ + 20);
  }

 private:
  std::mt19937 random_{1};
  int fixed_ = first_fixed;
};

// How the conflicts are split between full solves and rounds: after each
// full solve, rounds for `quarters` quarters of its limit (a round that
// improves does not count). The share doubles after a cycle in which the
// rounds gained more than the full solve, and halves after one in which
// they gained less.
class conflict_split {
 public:
  bool round_next() const { return rounds_left_ > 0; }
  // The next full solve's limit; the cycle before it is over.
  int next_full() {
    if (round_gain_ > full_gain_) quarters_ = std::min(most_quarters, quarters_ * 2);
    if (round_gain_ < full_gain_) quarters_ = std::max(1, quarters_ / 2);
    round_gain_ = full_gain_ = 0;
    int limit = (int)std::min<long long>(full_limit_, INT_MAX);
    rounds_left_ = full_limit_ / 4 * quarters_;
    full_limit_ *= 2;
    return limit;
  }
  void round_spent(bool improved) {
    if (!improved) rounds_left_ -= round_conflicts;
  }
  void gained(bool round, long long gain) { (round ? round_gain_ : full_gain_) += gain; }

 private:
  long long full_limit_ = first_full_conflicts, rounds_left_ = 0;
  int quarters_ = 4;
  __int128 round_gain_ = 0, full_gain_ = 0;
};

void set_phases(CaDiCaL::Solver &s, const std::vector<int> &a, int num_vars) {
  for (int v = 1; v <= num_vars; ++v) s.phase(a[v] ? v : -v);
}

// Rules out one assignment of the model's variables: a clause that every
// other assignment satisfies, so it takes nothing from a cheaper one.
void block(solver_sink &sink, const std::vector<int> &a, int num_vars) {
  std::vector<int> clause;
  for (int v = 1; v <= num_vars; ++v) clause.push_back(a[v] ? -v : v);
  sink.add_clause(clause);
}

void search(const Tarnwick &t, const std::vector<int> &start, engine_result &result,
            const engine_report &report, const incoming_best &incoming,
            const cdcl_settings &settings) {
  auto s = std::make_unique<CaDiCaL::Solver>();
  s->set("quiet", 1);
  s->reserve(t.num_vars);
  solver_sink sink(*s, t.num_vars);
  long long budget = settings.memory_bytes / bytes_per_literal;
  encoded_model m;
  auto say = [&settings](const std::string &line) {
    if (settings.log) settings.log(line);
  };
  double began = process_seconds();
  if (!encode_model(t, sink, budget, m)) {
    result.status = m.refusal + " (" + memory_text(settings.memory_bytes) + "): not run";
    return;
  }
  say(summary(m, sink, process_seconds() - began));
  cost_bound bound(m.cost, sink, budget, settings.log);
  // The top rules out costs at or above it; it bounds the search from the
  // start where some assignment could reach it.
  const bool top_matters = m.cost.total() >= t.top_clause_weight;
  if (top_matters) bound.require_at_most(t.top_clause_weight - 1);
  incoming_watch watch(incoming, incoming_poll_every);
  incoming_terminator terminator(watch);
  s->connect_terminator(&terminator);
  std::vector<int> a;
  auto improve = [&](const std::vector<int> &candidate) {
    if (!offer_assignment(t, candidate, result, report)) return false;
    say("penalty " + std::to_string(result.penalty) + " at " +
        std::to_string(process_seconds() - began) + " s");
    set_phases(*s, result.assignment, t.num_vars);
    if (result.penalty > 0) bound.require_at_most(result.penalty - 1);
    return true;
  };
  core_bounds cores(m.cost.terms, m.cost.offset, *s, sink,
                    (budget - sink.literals()) / totalizer_share);
  const bool cores_on = settings.cores && !m.cost.terms.empty();
  // The bound as a penalty: never above the best known, nor (when the
  // top matters) above the top's last admissible penalty.
  auto best_known = [&]() -> __int128 {
    return result.assignment.empty() ? (__int128)-1 : (__int128)result.penalty;
  };
  auto rose = [&](__int128 b) {
    __int128 most = best_known() >= 0 ? best_known()
                    : top_matters     ? (__int128)t.top_clause_weight - 1
                                      : b;
    b = std::min(b, most);
    if (b <= result.lower_bound) return;
    result.lower_bound = (long long)b;
    say("lower bound " + std::to_string(result.lower_bound) + " after " +
        std::to_string(cores.cores()) + " cores");
    report(result);
  };
  auto found = [&] {
    a.assign(t.num_vars + 1, 0);
    for (int v = 1; v <= t.num_vars; ++v) a[v] = s->val(v) > 0 ? 1 : 0;
    if (improve(a)) cores.reopen();
  };
  if ((int)start.size() == t.num_vars + 1) improve(start);
  neighbourhood around;
  conflict_split split;
  // The core phase and the solution-improving search take turns: a core
  // turn before every full solve, until one of its solves reaches the
  // limit (which doubles each time) or it has had its time.
  bool core_turn_due = cores_on;
  int core_limit = (int)first_full_conflicts;
  double linear_since = 0;
  for (;;) {
    if (watch.take(a)) improve(a);
    const bool known = !result.assignment.empty();
    if (known && result.penalty == 0) break;              // nothing is cheaper
    if (known && cores.bound() >= result.penalty) break;  // the bound meets the best
    // Without an assignment the full search has no limit, or with the
    // cores the core turns'.
    const bool round = known && split.round_next();
    if (!round && core_turn_due) {
      core_turn_due = false;
      auto v = cores.run(core_limit, std::max(settings.least_core_turn, linear_since), found,
                         best_known, rose);
      linear_since = 0;
      if (v == core_bounds::verdict::refuted) break;  // a proof, as below
      if (v == core_bounds::verdict::paused)
        core_limit = (int)std::min<long long>(INT_MAX, 2LL * core_limit);
      continue;
    }
    const double step_began = process_seconds();
    if (round) {
      around.assume(*s, result.assignment, t.num_vars);
      s->limit("conflicts", round_conflicts);
    } else if (known) {
      s->limit("conflicts", split.next_full());
    } else if (cores_on) {
      s->limit("conflicts", core_limit);  // then the cores again
    }
    int verdict = s->solve();
    linear_since += process_seconds() - step_began;
    if (!round) core_turn_due = cores_on;
    if (round) around.after(verdict);
    if (verdict == 20 && !round) break;  // a proof: nothing assumed
    if (round) split.round_spent(verdict == 10);
    if (!round && known && verdict == 0) say("full solve at its limit; rounds around the best");
    if (verdict != 10) continue;  // a limit, or an incoming assignment
    a.assign(t.num_vars + 1, 0);
    for (int v = 1; v <= t.num_vars; ++v) a[v] = s->val(v) > 0 ? 1 : 0;
    long long before = known ? result.penalty : 0;
    if (improve(a)) {
      cores.reopen();
      if (known) split.gained(round, before - result.penalty);
      continue;
    }
    if (bound.exact()) {
      // Impossible unless an encoding is wrong; then no proof either.
      result.status = "an assignment of the clauses is not better under the model";
      return;
    }
    block(sink, a, t.num_vars);
  }
  result.found = !result.assignment.empty();
  if (result.found) {
    result.optimal = true;
    result.lower_bound = result.penalty;
    report(result);
    result.status = "optimum";
  } else {
    result.proved_infeasible = true;
    result.status = top_matters ? "no assignment below the top" : "the hard constraints contradict";
  }
}

}  // namespace

void cdcl_search(const Tarnwick &t, const std::vector<int> &start, engine_result &result,
                 const engine_report &report, const incoming_best &incoming,
                 const cdcl_settings &settings) {
  search(t, start, result, report, incoming, settings);
}

void cdcl_search(const Tarnwick &t, const std::vector<int> &start, engine_result &result,
                 const engine_report &report, const incoming_best &incoming) {
  search(t, start, result, report, incoming, cdcl_settings());
}

bool cdcl_engine(const Tarnwick &t, double budget, const std::vector<int> &start,
                 engine_result &result, long long memory_bytes) {
  cdcl_settings settings;
  if (memory_bytes > 0) settings.memory_bytes = memory_bytes;
  return run_engine_in_child(
      t, budget,
      [&start, &settings](const Tarnwick &solver, double, engine_result &r,
                          const engine_report &report) {
        cdcl_search(solver, start, r, report, incoming_best(), settings);
      },
      result, memory_bytes);
}
