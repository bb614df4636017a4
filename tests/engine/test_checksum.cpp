// Pins the flip sequence of fixed runs: a fixed seed and a fixed number of
// flips on small instances of the shapes the benchmarks use. Any change to
// the search's choices (a draw, a tie-break, the order of the good stack or
// of a neighbour list) changes a checksum here, so speed work cannot alter
// behaviour unnoticed. When a change is meant to alter the search, the new
// values are printed by the failing assertions.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support.h"

namespace {

// A generator of its own, so that the instances do not depend on the
// library's random sequence (which the search itself draws from).
struct lcg {
  uint64_t state;
  long long below(long long n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (long long)((state >> 33) % (uint64_t)n);
  }
  long long between(long long lo, long long hi) { return lo + below(hi - lo + 1); }
};

// Distinct variables of 1..n.
std::vector<long long> pick(lcg &g, long long n, long long count) {
  std::vector<long long> out;
  while ((long long)out.size() < count) {
    long long v = g.between(1, n);
    bool seen = false;
    for (long long u : out) seen = seen || u == v;
    if (!seen) out.push_back(v);
  }
  return out;
}

struct line {
  long long weight;  // 0: hard
  long long degree;
  std::vector<std::pair<long long, long long>> terms;
};

std::string native(long long vars, const std::vector<line> &lines) {
  long long top = 1;
  for (const line &l : lines) top += l.weight;
  std::ostringstream out;
  out << "p pb " << vars << " " << lines.size() << " " << top << "\n";
  for (const line &l : lines) {
    out << (l.weight == 0 ? top : l.weight) << " " << l.degree;
    for (const auto &t : l.terms) out << " " << t.first << " " << t.second;
    out << " 0\n";
  }
  return out.str();
}

// Hard 3-clauses and soft unit preferences.
std::string clauses(long long n) {
  lcg g{11};
  std::vector<line> lines;
  for (long long i = 0; i < 4 * n; ++i) {
    line l{0, 1, {}};
    for (long long v : pick(g, n, 3)) l.terms.push_back({1, g.below(2) ? v : -v});
    lines.push_back(l);
  }
  for (long long v = 1; v <= n; ++v)
    lines.push_back({g.between(1, 10), 1, {{1, g.below(2) ? v : -v}}});
  return native(n, lines);
}

// Soft clauses only, of mixed lengths and degrees: many variables stay
// good at once, so the good stack is long and sampled.
std::string soft_clauses(long long n) {
  lcg g{15};
  std::vector<line> lines;
  for (long long i = 0; i < 5 * n; ++i) {
    long long length = g.between(2, 6);
    line l{g.between(1, 20), g.between(1, 3), {}};
    for (long long v : pick(g, n, length))
      l.terms.push_back({g.between(1, 3), g.below(2) ? v : -v});
    lines.push_back(l);
  }
  return native(n, lines);
}

// Cardinality rows, at least a third or at most half true, and a soft
// preference for 0.
std::string cardinality(long long n, long long row) {
  lcg g{12};
  std::vector<line> lines;
  for (long long r = 0; r < 3 * n / row * 4; ++r) {
    bool at_least = r % 2 == 0;
    line l{0, at_least ? row / 3 : row - row / 2, {}};
    for (long long v : pick(g, n, row)) l.terms.push_back({1, at_least ? v : -v});
    lines.push_back(l);
  }
  for (long long v = 1; v <= n; ++v) lines.push_back({1, 1, {{1, -v}}});
  return native(n, lines);
}

// Knapsack rows with large coefficients and soft item values; soft rows with
// degrees above 1 as well, so that the soft unit weight is a rounded share.
std::string knapsack(long long n, long long row) {
  lcg g{13};
  std::vector<line> lines;
  for (long long r = 0; r < 3 * n / row; ++r) {
    line l{0, 0, {}};
    long long total = 0;
    for (long long v : pick(g, n, row)) {
      long long a = g.between(100000, 1000000);
      total += a;
      l.terms.push_back({a, -v});
    }
    l.degree = total - total / 2;
    lines.push_back(l);
  }
  for (long long v = 1; v <= n; ++v) lines.push_back({g.between(1, 1000), 1, {{1, v}}});
  for (long long r = 0; r < n / 4; ++r) {
    line l{g.between(5, 50), 0, {}};
    long long total = 0;
    for (long long v : pick(g, n, 4)) {
      long long a = g.between(1, 9);
      total += a;
      l.terms.push_back({a, g.below(2) ? v : -v});
    }
    l.degree = g.between(1, total);
    lines.push_back(l);
  }
  return native(n, lines);
}

// Set cover: every element covered by one of its sets, each set a cost.
std::string cover(long long sets, long long elements, long long per_element) {
  lcg g{14};
  std::vector<line> lines;
  for (long long e = 0; e < elements; ++e) {
    line l{0, 1, {}};
    for (long long v : pick(g, sets, per_element)) l.terms.push_back({1, v});
    lines.push_back(l);
  }
  for (long long v = 1; v <= sets; ++v) lines.push_back({g.between(1, 100), 1, {{1, -v}}});
  return native(sets, lines);
}

struct fixed_run {
  const char *name;
  std::string text;
  unsigned int seed;
  unsigned long long flips;
  // Pinned results.
  unsigned long long flips_made;
  unsigned long long checksum;
  long long best;                // -1: nothing recorded
  unsigned long long best_hash;  // FNV-1a of best_soln[1..num_vars]
};

std::string shipped_example() {
  return "p pb 4 4 10\n"
         "10 2 1 3 2 1 1 -2 0\n"
         "10 1 1 -1 1 -3 0\n"
         "3 1 1 2 0\n"
         "2 2 2 -4 0\n";
}

std::vector<fixed_run> pinned_runs() {
  return {
      {"example", shipped_example(), 1, 1000, 2, 0x08395307b4f1348cULL, 0, 0xb5d445774c80560fULL},
      {"clauses", clauses(150), 7, 30000, 30000, 0x54b216437e381a3cULL, 339, 0x04eddea8bc16f4b3ULL},
      {"clauses, second seed", clauses(150), 8, 30000, 30000, 0x84f53d1a65e1cc63ULL, 339,
       0x04eddea8bc16f4b3ULL},
      {"soft clauses", soft_clauses(400), 7, 30000, 30000, 0xc96c8a48ec486cb9ULL, 897,
       0x8986e7a3c73835fbULL},
      {"cardinality", cardinality(200, 40), 7, 20000, 20000, 0x6bf0cd420b5931b5ULL, 48,
       0xe0ff7c84bf74a063ULL},
      {"knapsack", knapsack(120, 30), 7, 20000, 20000, 0xe04dea8ec1ae109bULL, 15011,
       0x33fae05ccc4f4f04ULL},
      {"cover", cover(300, 600, 6), 7, 30000, 30000, 0x58fb585433e130c8ULL, 2182,
       0x68a3997ce8eb61d8ULL},
  };
}

// What one fixed run makes, for comparison with its pinned figures.
struct run_outcome {
  load_status loaded = load_status::bad_input;
  std::string error;
  bool lists_stored = false;
  bool wide_layout = false;
  unsigned long long flips_made = 0;
  unsigned long long checksum = 0;
  long long best = -1;
  unsigned long long best_hash = 0;
  bool verified = false;
  std::string state_mismatch;
};

run_outcome make_run(const fixed_run &run, long long budget, bool wide = false) {
  run_outcome out;
  Tarnwick t;
  t.rng.seed(run.seed);
  t.neighbor_list_budget = budget;
  t.force_wide_layout = wide;
  out.loaded = t.load_native(run.text.data(), run.text.size(), "test", out.error);
  if (out.loaded != load_status::ok) return out;
  out.lists_stored = t.neighbor_lists_stored;
  out.wide_layout = t.wide_layout;
  std::vector<int> init_solution;
  t.cutoff_time = INT_MAX;
  t.flip_budget = run.flips;
  t.local_search_with_decimation(init_solution);
  out.flips_made = t.flips_made;
  out.checksum = t.flip_checksum;
  out.best = t.best_soln_feasible ? t.opt_unsat_weight : -1;
  out.verified = !t.best_soln_feasible || t.verify_sol();
  // The recorded assignment itself, which a record copies only in part.
  out.best_hash = 14695981039346656037ULL;
  for (int v = 1; v <= t.num_vars; ++v)
    out.best_hash = (out.best_hash ^ (unsigned)t.best_soln[v]) * 1099511628211ULL;
  // Scores and stacks still agree with a recomputation (a variable made
  // good by its own flip may be off the good stack).
  out.state_mismatch = state_mismatch(t, std::vector<char>(t.num_vars + 1, 1));
  return out;
}

void expect_pinned(const fixed_run &run, const run_outcome &out) {
  ASSERT_EQ(out.loaded, load_status::ok) << out.error;
  EXPECT_EQ(out.flips_made, run.flips_made);
  EXPECT_EQ(out.checksum, run.checksum) << std::hex << "0x" << out.checksum;
  EXPECT_EQ(out.best, run.best);
  EXPECT_TRUE(out.verified);
  EXPECT_EQ(out.best_hash, run.best_hash) << std::hex << "0x" << out.best_hash;
  EXPECT_EQ(out.state_mismatch, "");
}

std::string trace(const fixed_run &run, long long budget) {
  return std::string(run.name) + ", seed " + std::to_string(run.seed) + ", " +
         std::to_string(run.flips) + " flips, neighbour budget " + std::to_string(budget);
}

}  // namespace

TEST(Checksum, FixedRunsMakeThePinnedFlips) {
  // Each run with the neighbour lists stored and with them met on the fly
  // (a budget of 0 entries), in the narrow layout and in the wide one: all
  // must make the same flips.
  for (bool wide : {false, true}) {
    for (long long budget : {-1LL, 0LL}) {
      for (const fixed_run &run : pinned_runs()) {
        SCOPED_TRACE(trace(run, budget) + (wide ? ", wide layout" : ", narrow layout"));
        run_outcome out = make_run(run, budget, wide);
        EXPECT_EQ(out.lists_stored, budget != 0);
        EXPECT_EQ(out.wide_layout, wide);
        expect_pinned(run, out);
      }
    }
  }
}

// Solvers share nothing: every fixed run at once, one thread each, makes
// the flips it makes alone.
TEST(Checksum, SolversInThreadsMakeTheirOwnFlips) {
  const std::vector<fixed_run> runs = pinned_runs();
  std::vector<run_outcome> outcomes(runs.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < runs.size(); ++i)
    threads.emplace_back([&, i] { outcomes[i] = make_run(runs[i], -1); });
  for (std::thread &th : threads) th.join();
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(trace(runs[i], -1) + ", in a thread");
    expect_pinned(runs[i], outcomes[i]);
  }
}
