// The pseudo-Boolean engine through our solver library, run in an engine
// child.
#include "pb_engine.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "model_terms.h"
#include "pb_normal.h"
#include "pb_solver.h"

namespace {

// The solver's stop callback is asked every few hundred propagations; every
// this many times it looks for an incoming assignment.
const unsigned incoming_poll_every = 64;
// While the model is built, its store is measured every this many
// constraints against the memory budget.
const int memory_check_every = 4096;

// cost = offset + the objective's value; offset >= 0 (constant costs of
// soft constraints that can never hold).
struct pb_objective {
  std::vector<pbs::term> terms;
  __int128 offset = 0;
  __int128 magnitude = 0;  // sum of the terms' coefficients
};

struct pb_model {
  pb_objective cost;
  std::string refusal;  // why it is not run; empty when built
  long long hard = 0, soft = 0, slack = 0;
};

std::vector<pbs::term> solver_terms(const std::vector<weighted_lit> &terms) {
  std::vector<pbs::term> out;
  out.reserve(terms.size() + 64);
  for (const auto &w : terms) out.push_back({w.coef, w.lit});
  return out;
}

// The solver takes objectives whose coefficients sum to at most 2^62.
const __int128 most_magnitude = (__int128)1 << 62;

bool add_cost(pb_model &m, int lit, __int128 weight) {
  if (weight <= 0) return true;
  if (lit == 0) {
    m.cost.offset += weight;
  } else {
    m.cost.terms.push_back({(long long)std::min<__int128>(weight, LLONG_MAX), lit});
    m.cost.magnitude += weight;
  }
  if (m.cost.magnitude > most_magnitude || m.cost.offset > LLONG_MAX) {
    m.refusal = "penalties beyond the solver's range (2^62)";
    return false;
  }
  return true;
}

bool added_ok(pbs::added a, pb_model &m) {
  if (a == pbs::added::refused) {
    m.refusal = "outside the solver's exact range";
    return false;
  }
  return true;  // a contradiction is the solver's to prove
}

// Soft constraint k, sum c_i l_i >= d at u per unit short, in normal form
// (which keeps every shortfall below d as it is).
bool add_soft(const Tarnwick &t, int k, pbs::solver &s, int &next_var, pb_model &m) {
  long long u;
  if (!soft_unit(t, k, u, m.refusal)) return false;
  if (u == 0) return true;
  pb_at_least c = normalise_at_least(terms_of(t, k), t.degree(k));
  if (!c.in_range) {
    m.refusal = "a degree beyond the 64-bit range";
    return false;
  }
  if (c.trivial) return true;
  const __int128 unit = u;
  if (c.infeasible) {
    // Never reaches d: the shortfall is d - sum plus every false literal's
    // coefficient.
    __int128 sum = 0;
    for (const auto &term : c.terms) sum += term.coef;
    if (!add_cost(m, 0, unit * (c.degree - sum))) return false;
    for (const auto &term : c.terms)
      if (!add_cost(m, -term.lit, unit * term.coef)) return false;
    return true;
  }
  ++m.soft;
  if (c.terms.back().coef >= c.degree) {
    // All or nothing: one literal, or a clause with a relaxation literal.
    if (c.terms.size() == 1) return add_cost(m, -c.terms[0].lit, unit * c.degree);
    std::vector<pbs::literal> clause;
    for (const auto &term : c.terms) clause.push_back(term.lit);
    clause.push_back(++next_var);
    ++m.slack;
    return add_cost(m, next_var, unit * c.degree) && added_ok(s.add_clause(clause), m);
  }
  // Slack literals of 1, 2, 4, ... (the last one what is left) summing
  // to d: every shortfall 0..d is a sum of some of them.
  std::vector<pbs::term> terms = solver_terms(c.terms);
  long long left = c.degree, part = 1;
  for (;;) {
    long long take = std::min(part, left);
    terms.push_back({take, ++next_var});
    ++m.slack;
    if (!add_cost(m, next_var, unit * take)) return false;
    left -= take;
    if (left == 0) break;
    part *= 2;  // below 2^62 here: 1 + 2 + ... + 2^61 < 2^62 <= left + part
  }
  return added_ok(s.add_at_least(terms, c.degree), m);
}

bool build_model(const Tarnwick &t, pbs::solver &s, const pb_settings &settings, pb_model &m) {
  int next_var = t.num_vars;
  for (int k = 0; k < t.num_clauses; ++k) {
    bool hard = t.org_clause_weight[k] == t.top_clause_weight;
    bool built = true;
    if (hard) {
      ++m.hard;
      built = added_ok(s.add_at_least(solver_terms(terms_of(t, k)), t.degree(k)), m);
    } else {
      built = add_soft(t, k, s, next_var, m);
    }
    if (!built) {
      m.refusal = constraint_in_file(t, k) + ": " + m.refusal;
      return false;
    }
    if (settings.memory_bytes > 0 && k % memory_check_every == 0 &&
        s.memory_bytes() > settings.memory_bytes) {
      m.refusal = "the constraints do not fit its memory share (" +
                  std::to_string(settings.memory_bytes >> 20) + " MB)";
      return false;
    }
  }
  if (!s.set_objective(m.cost.terms)) {
    m.refusal = "an objective beyond the solver's range";
    return false;
  }
  return true;
}

// The model's variables of one of the solver's assignments.
std::vector<int> assignment_of(const std::vector<std::int8_t> &model, int num_vars) {
  std::vector<int> a(num_vars + 1, 0);
  for (int v = 1; v <= num_vars && v < (int)model.size(); ++v) a[v] = model[v] ? 1 : 0;
  return a;
}

std::vector<std::int8_t> phases_of(const std::vector<int> &a) {
  std::vector<std::int8_t> p(a.size(), 0);
  for (size_t v = 1; v < a.size(); ++v) p[v] = (std::int8_t)(a[v] ? 1 : 0);
  return p;
}

std::string summary(const pb_model &m, const pbs::solver &s, double seconds) {
  return "built in " + std::to_string(seconds) + " s: " + std::to_string(m.hard) + " hard, " +
         std::to_string(m.soft) + " soft constraints, " + std::to_string(m.slack) +
         " slack literals, " + std::to_string(m.cost.terms.size()) + " objective terms, " +
         std::to_string(s.memory_bytes() >> 20) + " MB";
}

}  // namespace

void pb_search(const Tarnwick &t, const std::vector<int> &start, engine_result &result,
               const engine_report &report, const incoming_best &incoming,
               const pb_settings &settings) {
  pbs::options options;
  if (!settings.cutting_planes) options.analysis = pbs::learning::clauses;
  pbs::solver s(t.num_vars, options);
  pb_model m;
  auto say = [&settings](const std::string &line) {
    if (settings.log) settings.log(line);
  };
  double began = process_seconds();
  if (!build_model(t, s, settings, m)) {
    result.status = m.refusal + ": not run";
    return;
  }
  say(summary(m, s, process_seconds() - began));
  const long long offset = (long long)m.cost.offset;
  // Only assignments below the top are admissible: a bound from the start
  // where some assignment could reach it.
  const bool top_matters = m.cost.offset + m.cost.magnitude >= t.top_clause_weight;
  if (top_matters) s.tighten(t.top_clause_weight - offset);
  bool refuted = false;
  // The model's verdict on each of the solver's assignments; the
  // solver's own cost must agree with it, or nothing it says is taken.
  auto improve = [&](const std::vector<int> &candidate) {
    if (!offer_assignment(t, candidate, result, report)) return false;
    say("penalty " + std::to_string(result.penalty) + " at " +
        std::to_string(process_seconds() - began) + " s");
    s.set_phases(phases_of(result.assignment));
    s.tighten(result.penalty - offset);
    return true;
  };
  // The solver's bound is on its objective over the models of its
  // constraints and its upper bound. Every admissible assignment extends,
  // with its least slack, to such a model (below the best or the top)
  // whose objective plus the offset is exactly its penalty: so the bound
  // plus the offset bounds the penalty, up to the best known or the top.
  auto bound_rose = [&] {
    __int128 b = (__int128)s.lower_bound() + m.cost.offset;
    if (!result.assignment.empty())
      b = std::min<__int128>(b, result.penalty);
    else if (top_matters)
      b = std::min<__int128>(b, (__int128)t.top_clause_weight - 1);
    if (b <= result.lower_bound || b > LLONG_MAX) return;
    result.lower_bound = (long long)b;
    say("lower bound " + std::to_string(result.lower_bound));
    report(result);
  };
  s.on_solution([&](const std::vector<std::int8_t> &model, long long cost) {
    std::vector<int> a = assignment_of(model, t.num_vars);
    long long penalty;
    bool admissible = model_penalty(t, a, penalty);
    if (!admissible || penalty > cost + offset) {
      refuted = true;  // an encoding or the solver is wrong
      return;
    }
    improve(a);
  });
  if ((int)start.size() == t.num_vars + 1) improve(start);
  incoming_watch watch(incoming, incoming_poll_every);
  pbs::limits limits;
  limits.stop = [&] { return refuted || watch.poll_now_and_then(); };
  std::vector<int> a;
  pbs::status verdict = pbs::status::unknown;
  bound_rose();
  for (;;) {
    if (watch.take(a)) improve(a);
    if (!result.assignment.empty() && result.penalty == 0) {
      verdict = pbs::status::optimal;  // nothing is cheaper
      break;
    }
    verdict = s.optimise(limits);
    if (refuted) {
      result.status = "an assignment of the solver is not what the model says";
      return;
    }
    bound_rose();
    if (verdict != pbs::status::unknown) break;
  }
  result.found = !result.assignment.empty();
  const pbs::counters &c = s.stats();
  std::string counts =
      " (" + std::to_string(c.conflicts) + " conflicts, " + std::to_string(c.learnt) + " learnt)";
  if (result.found && verdict == pbs::status::optimal) {
    result.optimal = true;
    if (result.penalty > result.lower_bound) {
      result.lower_bound = result.penalty;  // the proof is the best bound
      report(result);
    }
    result.status = "optimum" + counts;
  } else if (result.found) {
    // "No model at all" beside a model the model confirms: no claim.
    result.status = "the solver refuted the constraints it has a model of" + counts;
  } else {
    // Infeasible, or nothing under the top's bound.
    result.proved_infeasible = true;
    result.status =
        (top_matters ? "no assignment below the top" : "the hard constraints contradict") + counts;
  }
}

bool start_pb_engine(const Tarnwick &t, const std::vector<int> &start, engine_process &process) {
  pb_settings settings;
  settings.memory_bytes = process.memory_limit;
  return process.start(
      t, [&start, settings](const Tarnwick &solver, engine_result &r, const engine_report &report,
                            const incoming_best &incoming) {
        pb_search(solver, start, r, report, incoming, settings);
      });
}
