// For the solver's tests: small generated instances of several shapes
// (fixed seeds), their brute-force answers, and the checks of a run
// against them.
#ifndef TARNWICK_TEST_PB_INSTANCES_H
#define TARNWICK_TEST_PB_INSTANCES_H

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pb_solver.h"

namespace pbt {

// How a row compares its weighted sum with rhs. generate picks it, holds evaluates it directly for
// brute_force, and load turns it into the matching add call, so a new value needs a branch in all
// three.
enum class relation { at_least, at_most, equal };

struct row {
  std::vector<pbs::term> terms;
  relation rel;
  long long rhs;
};

// Variables are numbered 1 to n. load hands over only the rows, so the objective must reach the
// solver separately.
struct instance {
  int n = 0;
  std::vector<row> rows;
  std::vector<pbs::term> objective;
};

struct shape {
  const char *name;
  int vars;
  int rows;
  int min_len, max_len;
  long long max_coef;  // 1: clauses and cardinalities
  bool clauses;        // rows are clauses
  // generate draws 0 to 99 and makes an equality when the draw is below this, so 40 means 40 draws
  // in 100. Clause shapes never get that far.
  int equalities;      // in 100: share of equalities
  bool negative;       // coefficients of either sign
};

inline const std::vector<shape> &shapes() {
  static const std::vector<shape> s = {
      {"clauses", 10, 40, 2, 3, 1, true, 0, false},
      {"cardinalities", 10, 12, 3, 7, 1, false, 0, false},
      {"general", 10, 8, 3, 6, 10, false, 0, false},
      {"general signed", 10, 8, 2, 6, 20, false, 0, true},
      {"equalities", 10, 5, 2, 5, 7, false, 40, false},
      {"wide", 11, 8, 2, 6, 1000000, false, 10, true},
      {"huge", 9, 6, 2, 5, 1000000000000000000LL, false, 20, true},
      // Larger ones, near the edge of feasibility, for many conflicts.
      {"clauses 14", 14, 60, 3, 3, 1, true, 0, false},
      {"general 16", 16, 24, 4, 9, 30, false, 30, true},
      {"huge 14", 14, 16, 3, 8, 1000000000000000000LL, false, 30, true},
  };
  return s;
}

// Both ends are included. The standard leaves the distribution's algorithm open, so one seed may
// give other instances with another standard library.
inline long long draw(std::mt19937_64 &g, long long lo, long long hi) {
  return std::uniform_int_distribution<long long>(lo, hi)(g);
}

inline std::vector<pbs::term> random_terms(std::mt19937_64 &g, const shape &s, int len,
                                           long long max_coef) {
  std::vector<pbs::term> t;
  for (int k = 0; k < len; ++k) {
    // Variables are drawn with replacement, so a row can hold the same variable twice, even with
    // opposite signs.
    int v = int(draw(g, 1, s.vars));
    long long c = draw(g, 1, max_coef);
    if (s.negative && draw(g, 0, 3) == 0) c = -c;
    t.push_back({c, draw(g, 0, 1) ? v : -v});
  }
  return t;
}

// Adds the coefficients of the true literals; a negative lit counts when its variable is 0. With
// x1 = 1 and x2 = 0, the terms 3*x1 and 5*(not x2) give 8.
inline __int128 lhs(const std::vector<pbs::term> &terms, const std::vector<std::int8_t> &a) {
  __int128 s = 0;
  for (const pbs::term &t : terms) {
    int v = t.lit > 0 ? t.lit : -t.lit;
    if ((a[v] != 0) == (t.lit > 0)) s += t.coef;
  }
  return s;
}

inline bool holds(const row &r, const std::vector<std::int8_t> &a) {
  __int128 s = lhs(r.terms, a);
  if (r.rel == relation::at_least) return s >= r.rhs;
  if (r.rel == relation::at_most) return s <= r.rhs;
  return s == r.rhs;
}

// The same shape and seed repeat the same draws in the same order, so adding, removing or moving a
// draw changes the instances that follow from it.
inline instance generate(const shape &s, std::uint64_t seed) {
  std::mt19937_64 g(seed);
  instance in;
  in.n = s.vars;
  // A planted assignment makes most instances feasible, so the optimum is
  // tested as well as infeasibility.
  std::vector<std::int8_t> planted(s.vars + 1, 0);
  for (int v = 1; v <= s.vars; ++v) planted[v] = std::int8_t(draw(g, 0, 1));
  bool plant = draw(g, 0, 3) != 0;
  for (int k = 0; k < s.rows; ++k) {
    row r;
    int len = int(draw(g, s.min_len, s.max_len));
    r.terms = random_terms(g, s, len, s.clauses ? 1 : s.max_coef);
    __int128 at_planted = lhs(r.terms, planted);
    __int128 total = 0;
    // The positive coefficients alone bound the sum from above. The 128-bit type matters below:
    // eight terms of 10^18 make total * 2 too large for long long.
    for (const auto &t : r.terms) total += t.coef > 0 ? t.coef : 0;
    if (s.clauses) {
      r.rel = relation::at_least;
      r.rhs = 1;
    } else if (draw(g, 0, 99) < s.equalities) {
      r.rel = relation::equal;
      r.rhs = plant ? (long long)at_planted : (long long)(total / 2);
    } else if (draw(g, 0, 1)) {
      r.rel = relation::at_least;
      long long hi = (long long)(total * 2 / 3);
      // The planted sum caps the bound, so the planted assignment keeps satisfying the row.
      // Coefficients 3, 5 and -2 give total 8 and hi 5; a planted sum of 3 lowers rhs to 3.
      r.rhs = plant ? (long long)std::min<__int128>(at_planted, hi) : hi;
    } else {
      r.rel = relation::at_most;
      long long lo = (long long)(total / 3);
      r.rhs = plant ? (long long)std::max<__int128>(at_planted, lo) : lo;
    }
    in.rows.push_back(r);
  }
  // Objective magnitudes within the solver's 2^62 (about 4.6 * 10^18) in all.
  long long obj_max = s.max_coef > 1 ? std::min(s.max_coef, 400000000000000000LL) : 9;
  in.objective = random_terms(g, s, s.vars, obj_max);
  return in;
}

// solutions and costs run in parallel, and optimum means something only when feasible is true.
struct truth {
  bool feasible = false;
  long long optimum = 0;
  std::vector<std::vector<std::int8_t>> solutions;
  std::vector<long long> costs;
};

inline long long cost(const instance &in, const std::vector<std::int8_t> &a) {
  return (long long)lhs(in.objective, a);
}

inline truth brute_force(const instance &in) {
  truth t;
  std::vector<std::int8_t> a(in.n + 1, 0);
  // Tries all 2^n assignments, with variable 1 in the lowest bit: bits = 5 sets variables 1 and 3.
  // Time and stored solutions can double with each variable, and n must stay below the width of
  // unsigned.
  for (unsigned bits = 0; bits < (1u << in.n); ++bits) {
    for (int v = 1; v <= in.n; ++v) a[v] = std::int8_t((bits >> (v - 1)) & 1);
    bool ok = true;
    for (const row &r : in.rows) ok = ok && holds(r, a);
    if (!ok) continue;
    long long c = cost(in, a);
    // feasible must still hold its old value here, so that the first solution sets the optimum
    // whatever its cost.
    if (!t.feasible || c < t.optimum) t.optimum = c;
    t.feasible = true;
    t.solutions.push_back(a);
    t.costs.push_back(c);
  }
  return t;
}

// Adds the rows; false when the solver refused one (outside its range).
inline bool load(pbs::solver &s, const instance &in) {
  s.reserve_vars(in.n);
  for (const row &r : in.rows) {
    pbs::added a = r.rel == relation::at_least ? s.add_at_least(r.terms, r.rhs)
                   : r.rel == relation::at_most ? s.add_at_most(r.terms, r.rhs)
                                                : s.add_equal(r.terms, r.rhs);
    // Rows added before the refused one have already gone to the solver.
    if (a == pbs::added::refused) return false;
  }
  return true;
}

// Evaluates a constraint in the solver's own form with the same lhs as the rows, so it can be
// tested against the brute-force solutions.
inline bool satisfies(const pbs::normal_constraint &c, const std::vector<std::int8_t> &a) {
  return lhs(c.terms, a) >= c.degree;
}

inline std::string describe(const pbs::normal_constraint &c) {
  std::string s;
  for (const auto &t : c.terms) s += std::to_string(t.coef) + "*" + std::to_string(t.lit) + " ";
  return s + ">= " + std::to_string(c.degree);
}

}  // namespace pbt

#endif
