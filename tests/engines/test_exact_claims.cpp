// Claims of the complete engines at large magnitudes: the rule for a
// floating-point engine, and on generated instances of 8 variables with
// coefficients and weights from 1 to 10^18 (their optimum by brute force)
// no engine (cbc, z3, the pseudo-Boolean engine) claims a wrong optimum or
// that nothing is admissible, and no lower bound (the clause-learning
// engine's cores, cbc's best possible objective, the pseudo-Boolean
// engine's) passes the optimum, at magnitudes from 1 to 10^18.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "brute_force.h"
#include "cdcl_engine.h"
#include "exact_claims.h"
#include "instance_gen.h"
#include "milp_engine.h"
#include "pb_engine.h"
#include "support.h"
#include "warm_start.h"

namespace {

// What is wrong with the engine's claims, "" when nothing is.
std::string wrong_claim(const engine_result &r, bool any, long long least) {
  if (r.proved_infeasible && any)
    return "claims nothing admissible; the optimum is " + std::to_string(least);
  if (r.optimal && !any) return "claims an optimum where nothing is admissible";
  if (r.optimal && r.penalty != least)
    return "claims " + std::to_string(r.penalty) + " optimal; the optimum is " +
           std::to_string(least);
  return "";
}

}  // namespace

TEST(ExactClaims, TheRuleWeighsEveryMagnitudeAgainstTheTolerance) {
  struct row {
    const char *what;
    const char *text;
    double scale;
    bool at_default, at_finest;  // the rule at 1e-7 and at 1e-9
  };
  const std::vector<row> rows = {
      // Row: 2 x (3 + 4) + 5 = 19; cost 2 x 1 + 6 x 1 = 8; top 10.
      {"small", "p pb 2 3 10\n10 5 3 1 4 -2 0\n2 1 1 1 0\n6 1 1 2 0\n", 19, true, true},
      // The soft row's shortfall column counts its degree again: 2 x 2 + 4
      // x 2; its cost is its degree at 1 per unit.
      {"a soft row of large degree", "p pb 2 1 5000001\n4000000 4000000 2000000 1 2000000 2 0\n",
       16000000, false, true},
      {"the cost", "p pb 2 2 20000000002\n10000000000 1 1 1 0\n10000000001 1 1 -1 0\n", 20000000002,
       false, false},
      // Costs in steps of 10^9: 3 and 2 steps; the top 5 steps and a unit.
      {"the cost in steps", "p pb 2 2 5000000001\n3000000000 1 1 1 0\n2000000000 1 1 -1 0\n",
       5.000000001, true, true},
      {"beyond 2^53", "p pb 1 1 10\n10 1 9007199254740993 1 0\n", 2 * 9007199254740993.0 + 1, false,
       false},
  };
  for (const row &c : rows) {
    SCOPED_TRACE(c.what);
    auto t = load_text(c.text);
    EXPECT_DOUBLE_EQ(floating_point_scale(*t), c.scale);
    EXPECT_EQ(floating_point_claims_hold(*t, 1e-7), c.at_default);
    EXPECT_EQ(floating_point_claims_hold(*t, 1e-9), c.at_finest);
  }
  EXPECT_FALSE(floating_point_claims_hold(*load_text(rows.back().text), 0));
}

// A floating-point bound becomes the least multiple of the step not below
// it less its error; nothing where that is not above 0 or out of range.
TEST(ExactClaims, AFloatingPointBoundIsRoundedDownSafely) {
  struct row {
    double b, error;
    long long step;
    bool taken;
    long long bound;
  };
  const double nan = std::nan("");
  const std::vector<row> rows = {
      {22.0, 0.5, 1, true, 22},                      // an integer survives its error below a unit
      {21.9999999, 0.5, 1, true, 22},                // cbc's rounding just below it too
      {22.4, 0.5, 1, true, 22},                      // never above b
      {22.0, 1.5, 1, true, 21},                      // a larger error costs a unit
      {7e9 - 1, 5e8, 1000000000, true, 7000000000},  // in steps of the costs' gcd
      {7.4e9, 5e8, 1000000000, true, 7000000000},
      {6.6e9, 5e8, 1000000000, true, 7000000000},  // 6.1e9 rounds up to the next step
      {0.4, 0.5, 1, false, 0},                     // nothing above 0
      {-3, 0.5, 1, false, 0},
      {1e300, 0.5, 1, false, 0},  // beyond the doubles' integers
      {nan, 0.5, 1, false, 0},
      {HUGE_VAL, 0.5, 1, false, 0},
  };
  for (const row &c : rows) {
    SCOPED_TRACE("b " + std::to_string(c.b) + ", error " + std::to_string(c.error));
    long long bound = 0;
    EXPECT_EQ(safe_penalty_bound(c.b, c.error, c.step, bound), c.taken);
    if (c.taken) {
      EXPECT_EQ(bound, c.bound);
    }
  }
}

// The generated instances turn on a few units at these magnitudes, which
// cbc's tolerances of 10^-7 and its doubles do not resolve: before its
// claims were weighed it proved wrong optima and "nothing admissible" on
// them. The exact engine claims what it can and is right.
// fuzz/explore.sh runs it long with other seeds: TARNWICK_CLAIMS_SEED (the
// first, 1 by default) and TARNWICK_CLAIMS_SEEDS (how many, 16).
TEST(ExactClaims, NoWrongClaimAtLargeMagnitudes) {
  // At 10^6 cbc's claims are taken; from 10^7 on they are not: at 10^7 with
  // the finer tolerance that its rule would have allowed, cbc claimed a wrong
  // optimum (seed 1798239199, kept among the jobs below).
  const std::vector<long long> magnitudes = {1LL,
                                             1000000LL,
                                             10000000LL,
                                             1000000000LL,
                                             1000000000000LL,
                                             4000000000000LL,
                                             1000000000000000LL,
                                             1000000000000000000LL};
  auto setting = [](const char *name, unsigned fallback) {
    const char *value = std::getenv(name);
    return value != nullptr ? (unsigned)std::strtoul(value, nullptr, 10) : fallback;
  };
  const unsigned first = setting("TARNWICK_CLAIMS_SEED", 1),
                 seeds = setting("TARNWICK_CLAIMS_SEEDS", 16);
  struct job {
    long long magnitude;
    unsigned seed;
  };
  std::vector<job> jobs;
  for (long long m : magnitudes)
    for (unsigned seed = first; seed < first + seeds; ++seed) jobs.push_back({m, seed});
  // Finds of the long runs.
  jobs.push_back({10000000LL, 1798239199u});
  std::mutex mutex;
  std::vector<std::string> failures;
  std::atomic<int> next{0}, z3_claims{0}, pb_claims{0};
  auto work = [&] {
    for (int i = next++; i < (int)jobs.size(); i = next++) {
      std::string text = big_coefficient_instance(jobs[i].seed, jobs[i].magnitude);
      auto t = read_ok(text);
      if (t == nullptr) return;
      long long least = 0;
      bool any = brute_force_optimum(*t, least);
      engine_result cbc, z3, pb;
      milp_engine(*t, 10, {}, cbc);
      warm_start(*t, 10, z3);
      run_engine_in_child(
          *t, 10,
          [](const Tarnwick &model, double, engine_result &r, const engine_report &report) {
            pb_search(model, {}, r, report, incoming_best());
          },
          pb);
      if (z3.optimal || z3.proved_infeasible) ++z3_claims;
      if (pb.optimal || pb.proved_infeasible) ++pb_claims;
      std::string where = "magnitude " + std::to_string(jobs[i].magnitude) + ", seed " +
                          std::to_string(jobs[i].seed) + ": ";
      std::lock_guard<std::mutex> lock(mutex);
      for (auto [name, r] : {std::pair{"cbc", &cbc}, std::pair{"z3", &z3}, std::pair{"pb", &pb}}) {
        std::string wrong = wrong_claim(*r, any, least);
        if (!wrong.empty()) failures.push_back(where + name + " " + wrong + " (" + r->status + ")");
      }
      // The highest bound each sent (the parent keeps the highest).
      for (auto [name, r] : {std::pair{"cbc", &cbc}, std::pair{"pb", &pb}})
        if (any && r->lower_bound > least)
          failures.push_back(where + name + " bound " + std::to_string(r->lower_bound) +
                             " above the optimum " + std::to_string(least));
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back(work);
  for (std::thread &th : threads) th.join();
  for (const std::string &f : failures) ADD_FAILURE() << f;
  EXPECT_GT(z3_claims, (int)jobs.size() / 4) << "the exact engine proves most of them";
  std::printf("pb claims on %d of %d\n", pb_claims.load(), (int)jobs.size());
  EXPECT_GT(pb_claims, (int)jobs.size() / 2) << "so does the pseudo-Boolean engine";
}

// Below the magnitudes where rounding matters cbc keeps its proofs.
TEST(ExactClaims, SmallMagnitudesKeepTheirProofs) {
  int claims = 0;
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    auto t = load_text(big_coefficient_instance(seed, 1000));
    long long least = 0;
    bool any = brute_force_optimum(*t, least);
    engine_result r;
    milp_engine(*t, 10, {}, r);
    EXPECT_EQ(wrong_claim(r, any, least), "");
    claims += r.optimal || r.proved_infeasible;
  }
  EXPECT_EQ(claims, 6);
}

// Every bound the cores report (engine_result::lower_bound, as it rises)
// is at most the brute-force optimum, and the engine, which ends by itself
// on models this small, proves the optimum or that nothing is admissible.
TEST(ExactClaims, NoLowerBoundAboveTheOptimum) {
  const std::vector<long long> magnitudes = {1,
                                             1000LL,
                                             1000000LL,
                                             1000000000LL,
                                             1000000000000LL,
                                             1000000000000000LL,
                                             1000000000000000000LL};
  for (long long m : magnitudes)
    for (unsigned seed = 1; seed <= 12; ++seed) {
      SCOPED_TRACE("magnitude " + std::to_string(m) + ", seed " + std::to_string(seed));
      auto t = read_ok(big_coefficient_instance(seed, m));
      ASSERT_NE(t, nullptr);
      long long least = 0;
      bool any = brute_force_optimum(*t, least);
      std::vector<long long> bounds;
      engine_result r;
      cdcl_search(
          *t, {}, r,
          [&](const engine_result &now) {
            if (bounds.empty() || now.lower_bound != bounds.back())
              bounds.push_back(now.lower_bound);
          },
          incoming_best());
      EXPECT_EQ(wrong_claim(r, any, least), "") << r.status;
      EXPECT_TRUE(r.optimal || r.proved_infeasible) << r.status;
      for (size_t i = 0; i < bounds.size(); ++i) {
        if (any) {
          EXPECT_LE(bounds[i], least) << "bound " << i;
        }
        if (i > 0) {
          EXPECT_GT(bounds[i], bounds[i - 1]) << "bounds only rise";
        }
      }
      // A proof of the optimum is reported as a bound too.
      if (any) {
        EXPECT_EQ(bounds.empty() ? -1 : bounds.back(), least);
      }
    }
}

// The Steiner triple system on the 15 nonzero vectors of GF(2)^4 (the
// triples a, b, a xor b) as a covering at 1 per chosen point: its
// relaxation (5) lies far below the optimum, which cbc reaches by
// branching.
std::string steiner_covering_15() {
  std::string rows;
  int triples = 0;
  for (int a = 1; a < 16; ++a)
    for (int b = a + 1; b < 16; ++b)
      if ((a ^ b) > b) {
        rows += "100 1 1 " + std::to_string(a) + " 1 " + std::to_string(b) + " 1 " +
                std::to_string(a ^ b) + " 0\n";
        ++triples;
      }
  for (int v = 1; v < 16; ++v) rows += "1 1 1 -" + std::to_string(v) + " 0\n";
  return "p pb 15 " + std::to_string(triples + 15) + " 100\n" + rows;
}

// Small models whose linear relaxation lies below the optimum (a triangle's
// vertex cover: 3/2 against 2), with negated literals, weights per unit and
// a top: cbc's bound is never above the brute-force optimum, and the
// optimum it proves is its bound.
TEST(ExactClaims, CbcBoundIsNeverAboveTheOptimum) {
  struct row {
    const char *what, *text;
  };
  const std::string steiner = steiner_covering_15();
  const std::vector<row> rows = {
      {"a Steiner triple covering", steiner.c_str()},
      {"a triangle's vertex cover",
       "p pb 3 6 100\n100 1 1 1 1 2 0\n100 1 1 2 1 3 0\n100 1 1 1 1 3 0\n"
       "3 1 1 -1 0\n3 1 1 -2 0\n3 1 1 -3 0\n"},
      {"a knapsack of negated literals",
       "p pb 4 5 1000\n1000 4 3 -1 2 -2 2 -3 3 -4 0\n"
       "7 1 1 1 0\n5 1 1 2 0\n4 1 1 3 0\n6 1 1 4 0\n"},
      {"a soft constraint of degree 3 at 2 per unit",
       "p pb 3 3 50\n2 3 1 1 1 2 1 3 0\n50 1 1 -1 1 -2 0\n9 1 1 -3 0\n"},
  };
  for (const row &c : rows) {
    SCOPED_TRACE(c.what);
    auto t = load_text(c.text);
    long long least = 0;
    ASSERT_TRUE(brute_force_optimum(*t, least));
    engine_result r;
    milp_engine(*t, 10, {}, r);
    EXPECT_LE(r.lower_bound, least) << r.status;
    // Models this small cbc settles, and its proof is reported as a bound.
    EXPECT_TRUE(r.optimal) << r.status;
    EXPECT_EQ(r.lower_bound, least);
  }
}
