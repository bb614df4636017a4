// For the encodings' tests: a clause sink that keeps the clauses, the
// constraints to check them on (a fixed table and random ones from a fixed
// seed), and the check itself: for every assignment of the inputs, CaDiCaL
// under assumptions finds the auxiliary variables exactly when the
// original constraint holds.
#ifndef TARNWICK_TEST_BRUTE_FORCE_H
#define TARNWICK_TEST_BRUTE_FORCE_H

#include <gtest/gtest.h>

#include <cadical.hpp>
#include <climits>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "clause_sink.h"

class collecting_sink : public clause_sink {
 public:
  explicit collecting_sink(int inputs) : next_(inputs) {}
  int new_var() override { return ++next_; }
  void add_clause(const std::vector<int> &lits) override {
    clauses.push_back(lits);
    for (int l : lits) literals += 1, max_var = std::max(max_var, std::abs(l));
  }
  std::vector<std::vector<int>> clauses;
  long long literals = 0;
  int max_var = 0;

 private:
  int next_;
};

struct pb_case {
  std::string what;
  std::vector<weighted_lit> terms;  // over variables 1..inputs
  long long degree;                 // sum >= degree (or the bound of an at-most)
  int inputs;
};

inline std::string describe(const pb_case &c) {
  std::string s = c.what + ":";
  for (const auto &t : c.terms) s += " " + std::to_string(t.coef) + "*" + std::to_string(t.lit);
  return s + " vs " + std::to_string(c.degree);
}

// sum of the coefficients of the true literals under `bits` (bit v-1 is
// variable v), exactly.
inline __int128 lhs(const std::vector<weighted_lit> &terms, unsigned bits) {
  __int128 s = 0;
  for (const auto &t : terms) {
    bool value = ((bits >> (std::abs(t.lit) - 1)) & 1) != 0;
    if (value == (t.lit > 0)) s += t.coef;
  }
  return s;
}

// The table: edge cases by hand, then random constraints from seed 24.
inline std::vector<pb_case> pb_cases() {
  const long long big = 1LL << 62;
  std::vector<pb_case> cases = {
      {"degree 0", {{1, 3}, {-2, 5}}, 0, 2},
      {"negative degree", {{1, 3}}, -4, 1},
      {"degree above the sum", {{1, 2}, {2, 2}, {-3, 1}}, 6, 3},
      {"a clause", {{1, 1}, {-2, 1}, {3, 1}}, 1, 3},
      {"a clause by saturation", {{1, 5}, {-2, 7}, {3, 9}}, 5, 3},
      {"all needed", {{1, 1}, {2, 1}, {-3, 1}}, 3, 3},
      {"cardinality", {{1, 1}, {2, 1}, {3, 1}, {-4, 1}, {5, 1}}, 3, 5},
      {"cardinality of equal coefficients", {{1, 4}, {-2, 4}, {3, 4}, {4, 4}}, 9, 4},
      {"at least one of many", {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}}, 2, 6},
      {"duplicates", {{1, 2}, {1, 1}, {2, 1}, {2, 3}}, 4, 2},
      {"opposite literals", {{1, 3}, {-1, 2}, {2, 2}, {-2, 5}, {3, 1}}, 6, 3},
      {"x and not x only", {{1, 4}, {-1, 4}}, 4, 1},
      {"general", {{1, 5}, {-2, 3}, {3, 3}, {4, 2}, {-5, 1}}, 7, 5},
      {"large coefficients",
       {{1, big}, {2, big - 1}, {-3, big / 3}, {4, 12345678901234567LL}, {5, 3}},
       big + 5,
       5},
      {"large degree below the sum", {{1, big}, {2, big}, {3, big}}, LLONG_MAX, 3},
      {"coefficients summing past 64 bits",
       {{1, big}, {1, big}, {2, big}, {-3, big}, {4, 1}},
       LLONG_MAX,
       4},
      {"zero coefficient", {{1, 0}, {2, 3}, {3, 2}}, 3, 3},
      {"no terms", {}, 1, 1},
      {"powers of two", {{1, 1}, {2, 2}, {3, 4}, {4, 8}, {5, 16}, {6, 32}}, 37, 6},
  };
  std::mt19937_64 random(24);
  for (int i = 0; i < 60; ++i) {
    pb_case c;
    c.what = "random " + std::to_string(i);
    c.inputs = 1 + (int)(random() % 7);
    int terms = 1 + (int)(random() % 9);  // more terms than variables: repeats
    long long scale = i % 3 == 0 ? 4 : i % 3 == 1 ? 1000 : (1LL << 61);
    __int128 sum = 0;
    for (int j = 0; j < terms; ++j) {
      int v = 1 + (int)(random() % c.inputs);
      long long coef = 1 + (long long)(random() % (unsigned long long)scale);
      c.terms.push_back({random() % 2 ? v : -v, coef});
      sum += coef;
    }
    // Degrees from below 0 to past the sum.
    long long top = (long long)std::min<__int128>(sum, (__int128)1 << 62);
    c.degree = (long long)(random() % (unsigned long long)(top + 2)) - (i % 10 == 0 ? 2 : 0);
    cases.push_back(c);
  }
  return cases;
}

// The clauses in `sink`, with the inputs 1..inputs fixed one assignment at a
// time: satisfiable exactly when holds(bits). Returns the first mismatch.
inline std::string first_mismatch(const collecting_sink &sink, int inputs,
                                  const std::function<bool(unsigned)> &holds) {
  CaDiCaL::Solver s;
  s.set("quiet", 1);
  for (const auto &clause : sink.clauses) {
    for (int l : clause) s.add(l);
    s.add(0);
  }
  for (unsigned bits = 0; bits < (1u << inputs); ++bits) {
    for (int v = 1; v <= inputs; ++v) s.assume(((bits >> (v - 1)) & 1) ? v : -v);
    bool sat = s.solve() == 10;
    if (sat != holds(bits))
      return "inputs " + std::to_string(bits) + ": the clauses are " +
             (sat ? "satisfiable" : "unsatisfiable");
  }
  return "";
}

#endif
