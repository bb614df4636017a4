// The solver against brute force on small generated instances of every
// shape (fixed seeds, printed on failure): the answer, the optimum and its
// proof, models under assumptions and their cores, and that every learnt
// constraint holds on every assignment it may not cut off.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "pb_instances.h"
#include "pb_solver.h"

namespace {

using pbt::instance;
using pbt::truth;

constexpr int seeds_per_shape = 60;

// Every learnt constraint holds on every solution of cost below `bound`
// (all solutions when there is no bound).
void expect_learnts_sound(const pbs::solver &s, const truth &t, bool bounded, long long bound) {
  for (const pbs::normal_constraint &c : s.learnt_constraints()) {
    for (size_t k = 0; k < t.solutions.size(); ++k) {
      if (bounded && t.costs[k] >= bound) continue;
      ASSERT_TRUE(pbt::satisfies(c, t.solutions[k])) << "learnt " << pbt::describe(c);
    }
  }
}

void expect_model(const instance &in, const std::vector<std::int8_t> &m) {
  ASSERT_GE(int(m.size()), in.n + 1);
  for (const pbt::row &r : in.rows) ASSERT_TRUE(pbt::holds(r, m));
}

pbs::options learning_by(pbs::learning how, bool weaken = true) {
  pbs::options o;
  o.analysis = how;
  o.weaken_learnt = weaken;
  return o;
}

pbs::options small_intervals(pbs::learning how, bool weaken = true) {
  pbs::options o = learning_by(how, weaken);
  o.restart_unit = 3;  // restarts, rephasing and reductions in tiny runs
  o.first_reduce = 8;
  o.reduce_increment = 2;
  o.first_full_search = 20;  // neighbourhood rounds early
  o.neighbourhood_conflicts = 3;
  return o;
}

struct mode {
  const char *name;
  pbs::options opts;
};

std::vector<mode> modes() {
  return {{"cutting planes", learning_by(pbs::learning::cutting_planes, false)},
          {"cutting planes, weakened, busy", small_intervals(pbs::learning::cutting_planes)},
          {"cutting planes, not weakened, busy",
           small_intervals(pbs::learning::cutting_planes, false)},
          {"clauses, busy", small_intervals(pbs::learning::clauses)},
          {"mixed, busy", small_intervals(pbs::learning::mixed)},
          {"alternate, busy", [] {
             pbs::options o = small_intervals(pbs::learning::alternate);
             o.alternate_conflicts = 2;
             return o;
           }()}};
}

TEST(PbSolver, OptimumAndProofAgainstBruteForce) {
  int refused = 0, infeasible = 0, runs = 0;
  long long learnt = 0, learnt_clauses = 0, conflicts = 0, round_solutions = 0;
  for (const mode &md : modes()) {
    for (const pbt::shape &sh : pbt::shapes()) {
      for (int seed = 1; seed <= seeds_per_shape; ++seed) {
        SCOPED_TRACE(std::string(md.name) + " / " + sh.name + " seed " + std::to_string(seed));
        instance in = pbt::generate(sh, seed);
        truth t = pbt::brute_force(in);
        pbs::solver s(0, md.opts);
        if (!pbt::load(s, in)) {
          ++refused;
          continue;
        }
        bool with_objective = s.set_objective(in.objective);
        EXPECT_TRUE(with_objective);
        long long last_cost = LLONG_MAX;
        s.on_solution([&](const std::vector<std::int8_t> &m, long long c) {
          expect_model(in, m);
          EXPECT_EQ(c, with_objective ? pbt::cost(in, m) : 0);
          EXPECT_LT(c, last_cost);
          // Learnts so far were derived under bounds no lower than the last cost.
          expect_learnts_sound(s, t, last_cost != LLONG_MAX, last_cost);
          last_cost = c;
        });
        ++runs;
        pbs::status st = s.optimise(pbs::limits());
        learnt += s.stats().learnt;
        learnt_clauses += s.stats().learnt_clauses;
        conflicts += s.stats().conflicts;
        round_solutions += s.stats().round_solutions;
        if (!t.feasible) {
          ++infeasible;
          EXPECT_EQ(st, pbs::status::infeasible);
          EXPECT_TRUE(s.best_model().empty());
          expect_learnts_sound(s, t, false, 0);
          continue;
        }
        ASSERT_EQ(st, pbs::status::optimal);
        expect_model(in, s.best_model());
        if (with_objective) {
          EXPECT_EQ(s.upper_bound(), t.optimum);
          EXPECT_EQ(s.lower_bound(), t.optimum);
          EXPECT_EQ(s.cost_of(s.best_model()), t.optimum);
        }
      }
    }
  }
  // The table is meant to reach every outcome.
  EXPECT_GT(infeasible, 0);
  EXPECT_GT(runs - infeasible, 0);
  EXPECT_GT(learnt - learnt_clauses, 0);  // learnt constraints that are not clauses
  EXPECT_GT(round_solutions, 0);          // better assignments from neighbourhood rounds
  std::printf("%d runs, %d infeasible, %d refused; %lld conflicts, %lld learnt, %lld clauses, "
              "%lld solutions from rounds\n",
              runs, infeasible, refused, conflicts, learnt, learnt_clauses, round_solutions);
}

// Stepwise optimisation in turns of one conflict: after every turn the
// learnt constraints hold on every solution cheaper than the bound of
// that moment, and the turns end the way one long call does.
TEST(PbSolver, TurnsKeepLearntsSoundAndReachTheOptimum) {
  for (const pbt::shape &sh : pbt::shapes()) {
    for (int seed = 1; seed <= seeds_per_shape / 2; ++seed) {
      SCOPED_TRACE(std::string(sh.name) + " seed " + std::to_string(seed));
      instance in = pbt::generate(sh, 1000 + seed);
      truth t = pbt::brute_force(in);
      pbs::solver s(0, small_intervals(pbs::learning::cutting_planes, seed % 2 == 0));
      if (!pbt::load(s, in) || !s.set_objective(in.objective)) continue;
      pbs::limits one;
      one.conflicts = 1;
      pbs::status st = pbs::status::unknown;
      for (int turn = 0; turn < 100000 && st == pbs::status::unknown; ++turn) {
        st = s.optimise(one);
        expect_learnts_sound(s, t, s.has_upper_bound(), s.upper_bound());
      }
      ASSERT_EQ(st, t.feasible ? pbs::status::optimal : pbs::status::infeasible);
      if (t.feasible) {
        EXPECT_EQ(s.upper_bound(), t.optimum);
      }
    }
  }
}

// A bound from outside: tighten(c) asks for cost < c only; at the optimum
// that is a proof with no model of the solver's own.
TEST(PbSolver, OutsideBoundIsTakenAndProvedOptimal) {
  for (int seed = 1; seed <= seeds_per_shape; ++seed) {
    const pbt::shape &sh = pbt::shapes()[seed % pbt::shapes().size()];
    SCOPED_TRACE(std::string(sh.name) + " seed " + std::to_string(seed));
    instance in = pbt::generate(sh, 2000 + seed);
    truth t = pbt::brute_force(in);
    if (!t.feasible) continue;
    pbs::solver s;
    if (!pbt::load(s, in) || !s.set_objective(in.objective)) continue;
    s.tighten(t.optimum);
    EXPECT_EQ(s.optimise(pbs::limits()), pbs::status::optimal);
    EXPECT_TRUE(s.best_model().empty());
    EXPECT_EQ(s.upper_bound(), t.optimum);
    EXPECT_EQ(s.lower_bound(), t.optimum);
    // A weaker bound later changes nothing.
    s.tighten(t.optimum + 5);
    EXPECT_EQ(s.upper_bound(), t.optimum);
  }
}

// solve() under assumptions: a model that satisfies them, or a core of
// them that no solution satisfies.
TEST(PbSolver, AssumptionsGiveModelsOrCores) {
  std::mt19937_64 g(7);
  for (const pbt::shape &sh : pbt::shapes()) {
    for (int seed = 1; seed <= seeds_per_shape / 2; ++seed) {
      SCOPED_TRACE(std::string(sh.name) + " seed " + std::to_string(seed));
      instance in = pbt::generate(sh, 3000 + seed);
      truth t = pbt::brute_force(in);
      pbs::solver s;
      if (!pbt::load(s, in)) continue;
      for (int round = 0; round < 6; ++round) {
        std::vector<int> as;
        int k = int(pbt::draw(g, 1, in.n / 2));
        for (int i = 0; i < k; ++i) {
          int v = int(pbt::draw(g, 1, in.n));
          as.push_back(pbt::draw(g, 0, 1) ? v : -v);
        }
        SCOPED_TRACE("round " + std::to_string(round));
        pbs::status st = s.solve(pbs::limits(), as);
        if (st == pbs::status::infeasible) {
          EXPECT_FALSE(t.feasible);
          break;
        }
        if (st == pbs::status::sat) {
          expect_model(in, s.model());
          for (int a : as) EXPECT_EQ(s.model()[std::abs(a)], a > 0 ? 1 : 0);
          continue;
        }
        ASSERT_EQ(st, pbs::status::unsat);
        for (int f : s.failed()) EXPECT_NE(std::find(as.begin(), as.end(), f), as.end());
        for (const auto &m : t.solutions) {
          bool all = true;
          for (int f : s.failed()) all = all && m[std::abs(f)] == (f > 0 ? 1 : 0);
          ASSERT_FALSE(all) << "a solution satisfies the core";
        }
      }
      expect_learnts_sound(s, t, false, 0);
    }
  }
}

// Budgets end a call with unknown and the next call goes on; the stop
// callback ends it too.
TEST(PbSolver, LimitsEndACallWithUnknown) {
  // The pigeonhole principle with 7 pigeons and 6 holes as clauses takes
  // clause learning many conflicts.
  pbs::solver s(0, learning_by(pbs::learning::clauses));
  const int p = 7, h = 6;
  auto x = [&](int i, int j) { return i * h + j + 1; };
  for (int i = 0; i < p; ++i) {
    std::vector<int> c;
    for (int j = 0; j < h; ++j) c.push_back(x(i, j));
    s.add_clause(c);
  }
  for (int j = 0; j < h; ++j) {
    for (int a = 0; a < p; ++a) {
      for (int b = a + 1; b < p; ++b) s.add_clause({-x(a, j), -x(b, j)});
    }
  }
  pbs::limits few;
  few.conflicts = 5;
  EXPECT_EQ(s.solve(few), pbs::status::unknown);
  EXPECT_GE(s.stats().conflicts, 5);
  pbs::limits props;
  props.propagations = 10;
  EXPECT_EQ(s.solve(props), pbs::status::unknown);
  pbs::limits stopped;
  int polls = 0;
  stopped.stop = [&] { return ++polls >= 2; };
  EXPECT_EQ(s.solve(stopped), pbs::status::unknown);
  EXPECT_EQ(s.solve(pbs::limits()), pbs::status::infeasible);
  EXPECT_EQ(s.solve(pbs::limits()), pbs::status::infeasible);  // and stays so
}

// Cutting planes refute the pigeonhole principle written as cardinalities
// at once, where clause learning needs exponentially many conflicts.
TEST(PbSolver, CuttingPlanesRefutePigeonholeQuickly) {
  const int p = 12, h = 11;
  pbs::solver s(0, learning_by(pbs::learning::cutting_planes, false));
  auto x = [&](int i, int j) { return i * h + j + 1; };
  for (int i = 0; i < p; ++i) {
    std::vector<pbs::term> t;
    for (int j = 0; j < h; ++j) t.push_back({1, x(i, j)});
    s.add_at_least(t, 1);
  }
  for (int j = 0; j < h; ++j) {
    std::vector<pbs::term> t;
    for (int i = 0; i < p; ++i) t.push_back({1, x(i, j)});
    s.add_at_most(t, 1);
  }
  pbs::limits lim;
  lim.conflicts = 5000;
  EXPECT_EQ(s.solve(lim), pbs::status::infeasible);
}

struct add_case {
  const char *what;
  std::vector<pbs::term> terms;
  long long degree;
  pbs::added expected;
};

TEST(PbSolver, AddReportsWhatItDid) {
  const long long big = LLONG_MAX;
  std::vector<add_case> cases = {
      {"a clause", {{1, 1}, {1, -2}}, 1, pbs::added::kept},
      {"degree 0", {{3, 1}}, 0, pbs::added::trivial},
      {"negative coefficients make it trivial", {{-2, 1}, {-2, 2}}, -4, pbs::added::trivial},
      {"too little", {{2, 1}, {3, 2}}, 6, pbs::added::contradiction},
      {"x + ~x", {{1, 1}, {1, -1}}, 1, pbs::added::trivial},
      {"literal 0", {{1, 0}}, 1, pbs::added::refused},
      {"degree past 2^62", {{big, 1}, {big, 2}}, big, pbs::added::refused},
      {"large but exact", {{big / 4, 1}, {big / 4, 2}, {3, 3}}, big / 4, pbs::added::kept},
  };
  for (const add_case &c : cases) {
    SCOPED_TRACE(c.what);
    pbs::solver s;
    EXPECT_EQ(s.add_at_least(c.terms, c.degree), c.expected);
    if (c.expected == pbs::added::contradiction) {
      EXPECT_EQ(s.solve(pbs::limits()), pbs::status::infeasible);
    } else {
      EXPECT_EQ(s.solve(pbs::limits()), pbs::status::sat);
    }
  }
  pbs::solver s;
  EXPECT_FALSE(s.set_objective({{big, 1}, {big, 2}}));  // magnitudes past 2^62
  EXPECT_TRUE(s.set_objective({{-5, 1}, {3, -2}, {2, 2}}));
  EXPECT_FALSE(s.set_objective({{1, 1}}));  // once only
  // -5 x1 + 3 (1 - x2) + 2 x2: least -5 with x2 true.
  EXPECT_EQ(s.lower_bound(), -5 + 2);
  EXPECT_EQ(s.optimise(pbs::limits()), pbs::status::optimal);
  EXPECT_EQ(s.upper_bound(), -3);
}

// Phases given from outside lead the first descent: with no constraint
// at all the first model is the phases.
TEST(PbSolver, PhasesLeadTheFirstModel) {
  pbs::solver s(6);
  std::vector<std::int8_t> want = {0, 1, 0, 1, 1, 0, 1};
  s.set_phases(want);
  ASSERT_EQ(s.solve(pbs::limits()), pbs::status::sat);
  EXPECT_EQ(s.model(), want);
}

}  // namespace
