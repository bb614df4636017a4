// The schedule of the engines: each one's processor time on the clock, a
// proof settling the run before the next engine, and the best assignment
// of all as the search's start.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <ctime>

#include "brute_force.h"
#include "instance_gen.h"
#include "roles.h"
#include "schedule.h"
#include "strategy.h"
#include "support.h"

namespace {

const char *const kThree =
    "p pb 3 4 100\n100 2 1 1 1 2 1 3 0\n9 3 3 -1 0\n4 1 1 -2 0\n5 1 1 -3 0\n";

}  // namespace

// z3 spends its budget on the pigeons (its clauses make it slow there);
// cbc's cuts refute them at once. Both engines' time is on the clock.
TEST(Schedule, EveryEnginesTimeIsOnTheClockAndItsProofStands) {
  auto t = load_text(pigeonhole(11));
  t->cutoff_time = 3;
  engine_budgets budgets;
  budgets.warm_start = 1;
  budgets.milp = 5;
  t->start_timing();
  double before = t->get_runtime();
  std::vector<int> init;
  engine_outcome outcome;
  EXPECT_FALSE(run_engines(*t, budgets, init, outcome));
  double charged = t->get_runtime() - before;
  t->start_timing();
  EXPECT_FALSE(outcome.warm.proved_infeasible) << outcome.warm.status;
  EXPECT_LE(outcome.warm.seconds, 0.3) << "a tenth of the limit";
  EXPECT_TRUE(outcome.milp.proved_infeasible) << outcome.milp.status;
  EXPECT_LE(outcome.milp.seconds, 1.5) << "half the limit";
  EXPECT_TRUE(outcome.best.proved_infeasible);
  EXPECT_TRUE(init.empty());
  EXPECT_GE(charged, outcome.warm.seconds + outcome.milp.seconds - 0.02);
}

// What the engines find becomes the start of the search; a proof of the
// first leaves the second unrun.
TEST(Schedule, TheBestAssignmentIsTheStartAndAProofEndsTheSchedule) {
  struct row {
    const char *what;
    double warm, milp;
    bool milp_ran;
  };
  const std::vector<row> rows = {
      {"z3 proves it", 1, 5, false},
      {"cbc alone", 0, 5, true},
  };
  auto t = load_text(kThree);
  t->cutoff_time = 20;
  for (const row &c : rows) {
    SCOPED_TRACE(c.what);
    engine_budgets budgets;
    budgets.warm_start = c.warm;
    budgets.milp = c.milp;
    std::vector<int> init;
    engine_outcome outcome;
    t->start_timing();
    ASSERT_TRUE(run_engines(*t, budgets, init, outcome));
    t->start_timing();
    EXPECT_EQ(init, (std::vector<int>{0, 0, 1, 1}));
    EXPECT_TRUE(outcome.best.optimal);
    EXPECT_EQ(outcome.best.penalty, 9);
    EXPECT_EQ(!outcome.milp.status.empty(), c.milp_ran) << outcome.milp.status;
  }
}

// ---- Engines in turns ---------------------------------------------------------

// The rule: the base shares (the search twice each other engine's) until
// an engine gains, then half the round by the base shares and half by gain
// per second; a retired engine's part goes to the others; turns grow by
// the factor per round; fixed shares stay the base ones.
TEST(TurnShares, SharesFollowGainsPerSecondWithAFloor) {
  share_rule rule;
  rule.search_weight = 2;
  rule.reference_rate = 0;  // the rates alone share the adaptive half
  turn_shares shares(rule);
  for (int e : {search_engine, milp_engine_index, cdcl_engine_index}) shares.add(e);
  const double base[] = {0.5, 0.25, 0.25};
  for (int e = 0; e < 3; ++e) {
    EXPECT_DOUBLE_EQ(shares.share(e), base[e]);
    EXPECT_DOUBLE_EQ(shares.turn_length(e), 0.5 * 3 * base[e]);
  }
  // The search gained 0.3 in 1 s, cbc 0.1 in 1 s, cdcl nothing.
  shares.record(search_engine, 1, 0.3);
  shares.record(milp_engine_index, 1, 0.1);
  shares.record(cdcl_engine_index, 1, 0);
  EXPECT_NEAR(shares.share(search_engine), 0.5 * 0.5 + 0.5 * 0.75, 1e-12);
  EXPECT_NEAR(shares.share(milp_engine_index), 0.5 * 0.25 + 0.5 * 0.25, 1e-12);
  EXPECT_NEAR(shares.share(cdcl_engine_index), 0.5 * 0.25, 1e-12) << "the floor";
  double sum = 0;
  for (int e = 0; e < turn_engine_count; ++e) sum += shares.share(e);
  EXPECT_NEAR(sum, 1, 1e-12);
  // Recent turns weigh more: after a turn without gain, the search's
  // rate is its halved gain (0.15) over 1.5 s.
  shares.record(search_engine, 1, 0);
  EXPECT_NEAR(shares.share(search_engine), 0.5 * 0.5 + 0.5 * 0.1 / 0.2, 1e-12);
  shares.next_round();
  shares.next_round();
  EXPECT_NEAR(shares.turn_length(cdcl_engine_index), 0.5 * 1.5 * 1.5 * 3 * (0.5 * 0.25), 1e-12);
  shares.retire(milp_engine_index);
  EXPECT_EQ(shares.live_count(), 2);
  EXPECT_EQ(shares.share(milp_engine_index), 0);
  EXPECT_NEAR(shares.base_share(search_engine), 2.0 / 3, 1e-12);
  EXPECT_NEAR(shares.share(search_engine) + shares.share(cdcl_engine_index), 1, 1e-12);

  rule.adaptive = false;
  turn_shares fixed(rule);
  fixed.add(search_engine);
  fixed.add(milp_engine_index);
  fixed.record(milp_engine_index, 1, 1);
  EXPECT_DOUBLE_EQ(fixed.share(search_engine), 2.0 / 3);
}

// The adaptive half goes by the rates as far as they reach the reference
// rate and by the weights for the rest: a trickle of gains while the
// others gain nothing moves the shares little, a large gain most of the
// half. Each complete engine has a weight of its own.
TEST(TurnShares, RatesAreWeighedAgainstTheReferenceRate) {
  struct {
    double pb_gain;  // in 1 s; the search and cbc gain nothing
    double pb_weight;
    double pb_share;  // 0.5 * base + 0.5 * (rate + 0.05 * base) / (rate + 0.05)
  } cases[] = {
      {0, 1, 0.25},                                        // no gain: the base share
      {0.005, 1, 0.125 + 0.5 * (0.005 + 0.0125) / 0.055},  // a trickle
      {0.5, 1, 0.125 + 0.5 * (0.5 + 0.0125) / 0.55},       // half the penalty in a second
      {0.005, 2, 0.2 + 0.5 * (0.005 + 0.02) / 0.055},      // base 2/5 by its weight
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("gain " + std::to_string(c.pb_gain) + ", weight " + std::to_string(c.pb_weight));
    share_rule rule;
    rule.search_weight = 2;
    rule.pb_weight = c.pb_weight;
    turn_shares shares(rule);
    for (int e : {search_engine, milp_engine_index, pb_engine_index}) shares.add(e);
    shares.record(search_engine, 1, 0);
    shares.record(milp_engine_index, 1, 0);
    shares.record(pb_engine_index, 1, c.pb_gain);
    EXPECT_NEAR(shares.share(pb_engine_index), c.pb_share, 1e-12);
    double sum = 0;
    for (int e = 0; e < turn_engine_count; ++e) sum += shares.share(e);
    EXPECT_NEAR(sum, 1, 1e-12);
  }
}

// The search leaves its try for an engine's best only when that saves at
// least the margin of its own best penalty, or it has none.
TEST(TurnShares, TheSearchLeavesItsTryOnlyForAMarkedlyBetterBest) {
  struct {
    long long search_best, best;
    double margin;
    bool takes;
  } cases[] = {
      {-1, 50, 0.05, true},    // no best of its own
      {100, 96, 0.05, false},  // 4% better
      {100, 95, 0.05, true},   // 5%
      {100, 99, 0, true},      // any better best without a margin
      {100, 100, 0, false},    // the same
      {0, 0, 0.05, false},     // nothing is cheaper
  };
  for (const auto &c : cases)
    EXPECT_EQ(takes_engine_best(c.search_best, c.best, c.margin), c.takes)
        << c.search_best << " against " << c.best << ", margin " << c.margin;
}

TEST(TurnShares, GainIsTheFractionOfThePenaltySaved) {
  EXPECT_EQ(improvement_gain(false, 0, 100), 1);
  EXPECT_DOUBLE_EQ(improvement_gain(true, 100, 75), 0.25);
  EXPECT_EQ(improvement_gain(true, 100, 100), 0);
  EXPECT_EQ(improvement_gain(true, 100, 0), 1);
}

namespace {

// Hard: x1 + x2 + x3 >= 2. Optimum x2 = x3 = 1, penalty 9; {x1, x2}
// costs 13 and {x1, x3} 14.
const std::vector<int> kOptimum = {0, 0, 1, 1}, kWorse = {0, 1, 0, 1};

// A planted engine for every slot of the schedule: reports `sent`, then
// claims the optimum, then ends as `then` says.
std::function<bool(int, const Tarnwick &, const std::vector<int> &, engine_process &)> planted(
    std::vector<int> sent, bool claim, std::function<void()> then) {
  return [=](int, const Tarnwick &t, const std::vector<int> &, engine_process &p) {
    return p.start(t, [=](const Tarnwick &model, engine_result &r, const engine_report &report,
                          const incoming_best &) {
      offer_assignment(model, sent, r, report);
      r.assignment = sent;  // whatever the model says
      r.penalty = 9;
      report(r);
      r.optimal = claim;
      r.status = "planted";
      then();
    });
  };
}

struct turns_run {
  strategy_report report;
  double wall = 0;
  std::unique_ptr<Tarnwick> t;
};

turns_run run_in_turns(const turn_settings &settings, int limit) {
  turns_run run;
  run.t = load_text(kThree);
  run.t->cutoff_time = limit;
  run.t->start_timing();
  search_strategies s;
  s.in_turns = true;
  s.turns = settings;
  std::vector<int> init;
  timespec a, b;
  clock_gettime(CLOCK_MONOTONIC, &a);
  search_in_turns(*run.t, init, s, run.report);
  clock_gettime(CLOCK_MONOTONIC, &b);
  run.wall = (double)(b.tv_sec - a.tv_sec) + (double)(b.tv_nsec - a.tv_nsec) * 1e-9;
  return run;
}

}  // namespace

// An engine's proof in its first turn ends the run before the search;
// the record is its assignment, verified by the model.
TEST(TurnSchedule, AProofEndsTheRun) {
  turn_settings settings;
  settings.milp = true;
  settings.start_engine = planted(kOptimum, true, [] {});
  turns_run run = run_in_turns(settings, 20);
  EXPECT_TRUE(run.report.proved);
  EXPECT_FALSE(run.report.searched);
  EXPECT_LT(run.wall, 5);
  ASSERT_EQ(run.t->best_soln_feasible, 1);
  std::vector<int> record(run.t->best_soln, run.t->best_soln + 4);
  EXPECT_EQ(record, kOptimum);
  long long penalty;
  EXPECT_TRUE(model_penalty(*run.t, record, penalty));
  EXPECT_EQ(penalty, run.t->opt_unsat_weight);
  ASSERT_FALSE(run.report.turns.improvements.empty());
  EXPECT_EQ(run.report.turns.improvements.front().engine, milp_engine_index);
}

// No proof stands from an engine that was ended, stalled, died, or sent a
// refuted assignment: the run goes on to its limit and no further, and its
// answer is the best verified one.
TEST(TurnSchedule, NoEngineStallsTheRunOrProvesWithoutEndingCleanly) {
  struct row {
    const char *what;
    std::vector<int> sent;
    std::function<void()> then;
    const char *status;
  };
  const char *const stalled = "stalled: it did not run in its turns";
  const std::vector<row> rows = {
      {"stops itself", kWorse,
       [] {
         for (;;) raise(SIGSTOP);
       },
       stalled},
      {"hangs", kWorse,
       [] {
         for (;;) pause();
       },
       stalled},
      {"aborts", kWorse, [] { std::abort(); }, nullptr},
      {"sends a violating assignment", {0, 1, 0, 0}, [] {}, nullptr},
  };
  for (const row &c : rows) {
    SCOPED_TRACE(c.what);
    turn_settings settings;
    settings.milp = true;
    settings.cdcl = true;
    settings.start_engine = planted(c.sent, true, c.then);
    turns_run run = run_in_turns(settings, 1);
    EXPECT_FALSE(run.report.proved);
    EXPECT_TRUE(run.report.searched);
    // A stalled engine costs two tenths of a second of idle turns; the
    // bound allows for processors shared with other tests.
    EXPECT_LT(run.wall, 1 * 4) << "the limit holds";
    if (c.status != nullptr) {
      EXPECT_EQ(run.report.engines.milp.status, c.status);
      EXPECT_EQ(run.report.engines.cdcl.status, c.status);
    }
    ASSERT_EQ(run.t->best_soln_feasible, 1);
    std::vector<int> record(run.t->best_soln, run.t->best_soln + 4);
    long long penalty;
    EXPECT_TRUE(model_penalty(*run.t, record, penalty));
    EXPECT_EQ(penalty, run.t->opt_unsat_weight);
    EXPECT_EQ(penalty, 9) << "the search finds the optimum itself";
    EXPECT_FALSE(run.report.engines.milp.optimal) << run.report.engines.milp.status;
  }
}

// What an engine finds is the search's start, and the time of the best is
// when it was first found, not when the search found it again.
TEST(TurnSchedule, AnEnginesBestIsTheSearchsStartAndKeepsItsTime) {
  turn_settings settings;
  settings.milp = true;
  settings.start_engine = planted(kOptimum, false, [] {
    for (;;) pause();
  });
  turns_run run = run_in_turns(settings, 1);
  ASSERT_EQ(run.t->best_soln_feasible, 1);
  EXPECT_EQ(run.t->opt_unsat_weight, 9);
  ASSERT_FALSE(run.report.turns.improvements.empty());
  const improvement_record &first = run.report.turns.improvements.front();
  EXPECT_EQ(first.engine, milp_engine_index);
  EXPECT_EQ(first.penalty, 9);
  EXPECT_EQ(run.report.turns.improvements.size(), 1u) << "the search found nothing better";
  EXPECT_LE(run.t->opt_time, first.seconds + 0.01);
  EXPECT_GT(run.report.turns.seconds[search_engine], 0.5) << "the idle engine left the schedule";
  EXPECT_EQ(run.report.engines.milp.status, "stalled: it did not run in its turns");
}

// The pseudo-Boolean engine starts from its own phases, the others from
// the run's best (cbc's, found in the round's first turn).
TEST(TurnSchedule, ThePseudoBooleanEngineStartsFromItsOwnPhases) {
  for (bool own : {true, false}) {
    SCOPED_TRACE(own ? "own start" : "the run's best");
    turn_settings settings;
    settings.milp = settings.cdcl = settings.pb = true;
    settings.pb_own_start = own;
    std::vector<int> starts[turn_engine_count];
    settings.start_engine = [&starts](int e, const Tarnwick &t, const std::vector<int> &start,
                                      engine_process &p) {
      starts[e] = start;
      return p.start(t, [e](const Tarnwick &model, engine_result &r, const engine_report &report,
                            const incoming_best &) {
        if (e == milp_engine_index) offer_assignment(model, kWorse, r, report);
        for (;;) pause();
      });
    };
    turns_run run = run_in_turns(settings, 1);
    EXPECT_TRUE(starts[milp_engine_index].empty()) << "nothing was known before cbc";
    EXPECT_EQ(starts[cdcl_engine_index], kWorse);
    EXPECT_EQ(starts[pb_engine_index], own ? std::vector<int>() : kWorse);
  }
}

// Another job's best, there before the first turn, is the engines' start;
// it counts as no gain of this job's and is not reported back as its own.
// An engine's proof of it ends the run before the search.
TEST(TurnSchedule, AnotherJobsBestIsTheEnginesStartAndIsNotReportedBack) {
  turn_settings settings;
  settings.cdcl = true;
  settings.rule = role_share_rule(job_role::cdcl, settings.rule);
  std::vector<int> started_from;
  settings.start_engine = [&started_from](int, const Tarnwick &t, const std::vector<int> &start,
                                          engine_process &p) {
    started_from = start;
    return p.start(t, [start](const Tarnwick &model, engine_result &r, const engine_report &report,
                              const incoming_best &) {
      offer_assignment(model, start, r, report);
      r.optimal = true;
      r.status = "planted";
    });
  };
  shared_best outside;
  outside.found = true;
  outside.penalty = 9;
  outside.values = kOptimum;
  settings.outside = &outside;
  turns_run run = run_in_turns(settings, 20);
  EXPECT_EQ(started_from, kOptimum);
  EXPECT_TRUE(run.report.proved) << run.report.engines.cdcl.status;
  EXPECT_FALSE(run.report.searched);
  ASSERT_EQ(run.t->best_soln_feasible, 1);
  EXPECT_EQ(run.t->opt_unsat_weight, 9);
  EXPECT_TRUE(run.report.turns.improvements.empty()) << "nothing of this job's";
}

// The pseudo-Boolean engine in the schedule, alone beside the search, on
// generated models at magnitudes 1 to 10^18: whatever ends the run, a
// proof is right (brute force), and the record is the model's.
TEST(TurnSchedule, ThePseudoBooleanEnginesProofsInTurnsAreRight) {
  int proofs = 0, runs = 0;
  for (long long magnitude : {1LL, 1000000LL, 1000000000000LL, 1000000000000000000LL})
    for (unsigned seed = 1; seed <= 3; ++seed) {
      std::string where =
          "magnitude " + std::to_string(magnitude) + ", seed " + std::to_string(seed);
      SCOPED_TRACE(where);
      auto t = load_text(big_coefficient_instance(seed, magnitude));
      long long least = 0;
      bool any = brute_force_optimum(*t, least);
      t->cutoff_time = 20;
      t->start_timing();
      search_strategies s;
      s.in_turns = true;
      s.turns.pb = true;
      std::vector<int> init;
      strategy_report report;
      search_in_turns(*t, init, s, report);
      ++runs;
      proofs += report.proved || report.proved_infeasible;
      if (report.proved_infeasible) {
        EXPECT_FALSE(any);
      }
      if (report.proved) {
        ASSERT_TRUE(any);
        ASSERT_EQ(t->best_soln_feasible, 1);
        EXPECT_EQ(t->opt_unsat_weight, least);
      }
      if (t->best_soln_feasible == 1) {
        long long penalty;
        std::vector<int> record(t->best_soln, t->best_soln + t->num_vars + 1);
        ASSERT_TRUE(model_penalty(*t, record, penalty));
        EXPECT_EQ(penalty, t->opt_unsat_weight);
      }
    }
  std::printf("proofs in %d of %d runs\n", proofs, runs);
}

// An engine's lower bound is the run's; one that meets the best cost
// proves it optimal although the engine never ends, one below it proves
// nothing, and none is taken from an engine whose assignment the model
// refuted.
TEST(TurnSchedule, ALowerBoundThatMeetsTheBestProvesIt) {
  struct row {
    const char *what;
    std::vector<int> sent;
    long long bound;
    bool proved;
    long long run_bound;
  };
  const std::vector<row> rows = {
      {"meets the best", kOptimum, 9, true, 9},
      {"below the best", kWorse, 5, false, 5},
      {"after a refuted assignment", {0, 1, 0, 0}, 9, false, 0},
  };
  for (const row &c : rows) {
    SCOPED_TRACE(c.what);
    turn_settings settings;
    settings.cdcl = true;
    settings.start_engine = [&c](int, const Tarnwick &t, const std::vector<int> &,
                                 engine_process &p) {
      return p.start(t, [&c](const Tarnwick &, engine_result &r, const engine_report &report,
                             const incoming_best &) {
        r.assignment = c.sent;
        report(r);
        r.lower_bound = c.bound;
        report(r);
        for (;;) pause();
      });
    };
    turns_run run = run_in_turns(settings, 1);
    EXPECT_EQ(run.report.proved, c.proved);
    EXPECT_EQ(run.report.turns.lower_bound, c.run_bound);
    EXPECT_FALSE(run.report.engines.cdcl.optimal) << "the engine claimed nothing itself";
    ASSERT_EQ(run.t->best_soln_feasible, 1);
    EXPECT_EQ(run.t->opt_unsat_weight, 9);
  }
}
