// The pseudo-Boolean engine against brute force: its optimum and
// infeasibility claims on small models (random ones, large coefficients,
// the top, soft constraints that never hold), its start, an incoming
// assignment and its memory share. The claims at magnitudes 10^6 to 10^18
// beside cbc and z3 are in test_exact_claims.cpp.
#include <gtest/gtest.h>

#include "brute_force.h"
#include "instance_gen.h"
#include "pb_engine.h"
#include "support.h"

namespace {

// Runs the engine in this process until it ends by itself, which it does
// on models this small.
engine_result search(const Tarnwick &t, const std::vector<int> &start = {},
                     const incoming_best &incoming = incoming_best(),
                     const pb_settings &settings = pb_settings()) {
  engine_result r;
  pb_search(
      t, start, r, [](const engine_result &) {}, incoming, settings);
  return r;
}

// The engine reaches a claim on every model this small, and it is right.
void expect_agrees(const Tarnwick &t, const engine_result &r) {
  long long least = 0;
  bool any = brute_force_optimum(t, least);
  if (!any) {
    EXPECT_TRUE(r.proved_infeasible) << r.status;
    EXPECT_FALSE(r.found);
    EXPECT_FALSE(r.optimal);
    return;
  }
  ASSERT_TRUE(r.found) << r.status;
  EXPECT_TRUE(r.optimal) << r.status;
  EXPECT_FALSE(r.proved_infeasible);
  EXPECT_EQ(r.penalty, least) << r.status;
  long long penalty;
  ASSERT_TRUE(model_penalty(t, r.assignment, penalty));
  EXPECT_EQ(penalty, r.penalty);
}

}  // namespace

TEST(PbEngine, AgreesWithBruteForce) {
  const std::vector<std::pair<const char *, const char *>> rows = {
      {"contradicting hard constraints", "p pb 1 2 10\n10 1 1 1 0\n10 1 1 -1 0\n"},
      // Every assignment pays at least 6 + 6 against a top of 10.
      {"the top rules everything out",
       "p pb 2 4 10\n6 1 1 1 0\n6 1 1 -1 0\n6 1 1 2 0\n6 1 1 -2 0\n"},
      {"the top rules some out", "p pb 2 3 10\n6 1 1 1 0\n3 1 1 -1 0\n3 1 1 -2 0\n"},
      {"a soft constraint that never holds", "p pb 2 2 100\n9 5 1 1 2 2 0\n1 1 1 -1 0\n"},
      // Soft 4 x1 + 3 x2 + 2 x3 >= 6 at 10 a unit: every shortfall of 1 to 6.
      {"a soft general constraint",
       "p pb 3 3 100\n10 6 4 1 3 2 2 3 0\n100 1 1 -1 1 -2 0\n1 1 1 -3 0\n"},
  };
  for (const auto &[what, text] : rows) {
    SCOPED_TRACE(what);
    auto t = load_text(text);
    expect_agrees(*t, search(*t));
  }
  instance_shape shape;
  shape.num_vars = 10;
  shape.num_clauses = 16;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("random_instance seed " + std::to_string(seed));
    auto t = load_text(random_instance(seed, shape));
    expect_agrees(*t, search(*t));
  }
  for (long long magnitude : {1LL, 1000LL, 1000000000LL, 1000000000000000000LL})
    for (unsigned seed = 1; seed <= 5; ++seed) {
      SCOPED_TRACE("big_coefficient_instance seed " + std::to_string(seed) + ", magnitude " +
                   std::to_string(magnitude));
      auto t = load_text(big_coefficient_instance(seed, magnitude));
      expect_agrees(*t, search(*t));
    }
}

// A start is its first incumbent: the engine proves the optimum below it
// or the start itself; an incoming assignment tightens the bound, and a
// proof then stands for what it was handed.
TEST(PbEngine, TakesItsStartAndAnIncomingAssignment) {
  for (unsigned seed = 1; seed <= 10; ++seed) {
    SCOPED_TRACE("random_instance seed " + std::to_string(seed));
    instance_shape shape;
    shape.num_vars = 10;
    shape.num_clauses = 16;
    auto t = load_text(random_instance(seed, shape));
    long long least = 0;
    if (!brute_force_optimum(*t, least)) continue;
    std::vector<int> best(t->num_vars + 1, 0);
    for (unsigned bits = 0; bits < (1u << t->num_vars); ++bits) {
      for (int v = 1; v <= t->num_vars; ++v) best[v] = (bits >> (v - 1)) & 1;
      long long p;
      if (model_penalty(*t, best, p) && p == least) break;
    }
    engine_result started = search(*t, best);
    EXPECT_TRUE(started.optimal) << started.status;
    EXPECT_EQ(started.penalty, least);
    bool handed = false;
    engine_result given = search(*t, {}, [&](long long &penalty, std::vector<int> &a) {
      if (handed) return false;
      handed = true;
      penalty = least;
      a = best;
      return true;
    });
    EXPECT_TRUE(handed);
    EXPECT_TRUE(given.optimal) << given.status;
    EXPECT_EQ(given.penalty, least);
  }
}

// A model whose store passes the memory share is not run.
TEST(PbEngine, AModelBeyondItsMemoryShareIsNotRun) {
  auto t = load_text(pigeonhole(6));
  pb_settings tiny;
  tiny.memory_bytes = 1;
  engine_result r = search(*t, {}, incoming_best(), tiny);
  EXPECT_FALSE(r.found);
  EXPECT_FALSE(r.optimal || r.proved_infeasible);
  EXPECT_NE(r.status.find("memory share"), std::string::npos) << r.status;
}
