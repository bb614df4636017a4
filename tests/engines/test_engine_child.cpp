// The engine child: every assignment an engine sends is checked against
// the model, a crashing or hanging engine leaves what it sent intact, and
// the child's processor time is measured for the clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "engine_child.h"
#include "support.h"

namespace {

// Hard: x1 + x2 >= 1. Soft: ~x1 >= 1 (weight 3). Admissible: {x2}, cost 0;
// {x1, x2}, cost 3; {x1}, cost 3. Violating: nothing set.
const char *const kSmall = "p pb 2 2 10\n10 1 1 1 1 2 0\n3 1 1 -1 0\n";

// An engine that reports the given assignments in turn, claims what
// `claim` says, and then ends as `ending` says.
enum class ending { normally, aborts, hangs };

engine_body planted(std::vector<std::vector<int>> sent, bool claim_optimal, ending how) {
  return [=](const Tarnwick &, double, engine_result &r, const engine_report &report) {
    for (const auto &a : sent) {
      r.assignment = a;
      r.penalty = 0;  // what the engine claims; the parent computes its own
      report(r);
    }
    r.optimal = claim_optimal;
    r.status = "done";
    if (how == ending::aborts) std::abort();
    if (how == ending::hangs)
      for (volatile unsigned long i = 0;; ++i) {
      }
  };
}

}  // namespace

// What the parent keeps of an engine's assignments: the best that the
// model confirms, at the model's penalty; a planted wrong one is refused
// and takes the engine's proofs with it.
TEST(EngineChild, KeepsOnlyAssignmentsTheModelConfirms) {
  struct row {
    const char *what;
    std::vector<std::vector<int>> sent;
    bool found;
    std::vector<int> kept;
    long long penalty;
    bool optimal;
  };
  const std::vector<row> rows = {
      {"one admissible", {{0, 1, 1}}, true, {0, 1, 1}, 3, true},
      {"the better of two", {{0, 1, 0}, {0, 0, 1}}, true, {0, 0, 1}, 0, true},
      {"a worse one after a better", {{0, 0, 1}, {0, 1, 1}}, true, {0, 0, 1}, 0, true},
      {"only a violating one", {{0, 0, 0}}, false, {}, 0, false},
      {"a violating one after an admissible", {{0, 1, 1}, {0, 0, 0}}, true, {0, 1, 1}, 3, false},
      {"too short", {{0, 1}}, false, {}, 0, false},
      {"too long, then admissible", {{0, 1, 1, 1}, {0, 0, 1}}, true, {0, 0, 1}, 0, false},
      {"not 0 or 1", {{0, 2, 1}}, false, {}, 0, false},
  };
  auto t = load_text(kSmall);
  for (const row &c : rows) {
    SCOPED_TRACE(c.what);
    engine_result r;
    EXPECT_EQ(run_engine_in_child(*t, 10, planted(c.sent, true, ending::normally), r), c.found);
    EXPECT_EQ(r.assignment, c.kept);
    if (c.found) {
      EXPECT_EQ(r.penalty, c.penalty);
    }
    EXPECT_EQ(r.optimal, c.optimal) << r.status;
    EXPECT_FALSE(r.proved_infeasible);
  }
}

// An engine that crashes or overruns its budget keeps what it sent before,
// and no proof it might have claimed is taken.
TEST(EngineChild, ACrashOrAKillLeavesWhatWasSent) {
  auto t = load_text(kSmall);
  for (ending how : {ending::aborts, ending::hangs}) {
    SCOPED_TRACE(how == ending::aborts ? "aborts" : "hangs");
    engine_result r;
    EXPECT_TRUE(run_engine_in_child(*t, 0.3, planted({{0, 1, 1}}, true, how), r));
    EXPECT_EQ(r.assignment, (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(r.penalty, 3);
    EXPECT_FALSE(r.optimal);
    EXPECT_EQ(r.status, how == ending::aborts
                            ? "the solver was ended by signal " + std::to_string(SIGABRT) + " (" +
                                  strsignal(SIGABRT) + ")"
                            : std::string("stopped at the budget"));
  }
}

// The kill bounds the child's processor time, which is measured so that
// the caller can charge it: a busy engine uses a good part of its budget
// (not all of it when other tests share the processors, as under ctest -j).
TEST(EngineChild, MeasuresTheChildsProcessorTime) {
  auto t = load_text(kSmall);
  engine_result r;
  EXPECT_FALSE(run_engine_in_child(*t, 0.5, planted({}, false, ending::hangs), r));
  EXPECT_LE(r.seconds, 0.5);
  EXPECT_GE(r.seconds, 0.1) << "a busy child's time is what the clock is charged";
}

TEST(EngineChild, ModelPenaltyRefusesViolatedHardConstraints) {
  auto t = load_text("p pb 2 2 10\n10 2 1 1 1 2 0\n3 1 1 -1 0\n");
  long long penalty = 0;
  EXPECT_FALSE(model_penalty(*t, {0, 1, 0}, penalty));
  EXPECT_TRUE(model_penalty(*t, {0, 1, 1}, penalty));
  EXPECT_EQ(penalty, 3);
  EXPECT_FALSE(model_penalty(*t, {0, 1}, penalty)) << "too short a vector";
}

// A processor clock is charged the child's time; a wall clock, which ran
// on meanwhile, is not.
TEST(EngineChild, ChargedTimeCountsOnAProcessorClock) {
  auto t = load_text(kSmall);
  for (clock_kind kind : {clock_kind::process_cpu, clock_kind::wall}) {
    t->timing.kind = kind;
    t->start_timing();
    double before = t->get_runtime();
    charge_engine_time(*t, 2.5);
    EXPECT_NEAR(t->get_runtime() - before, kind == clock_kind::wall ? 0 : 2.5, 0.05);
  }
}

// ---- Engines in turns ---------------------------------------------------------

namespace {

// Eight soft unit constraints x_v >= 1 of weight 1: the penalty is the
// number of zeros.
std::string ones_model() {
  std::string text = "p pb 8 8 100\n";
  for (int v = 1; v <= 8; ++v) text += "1 1 1 " + std::to_string(v) + " 0\n";
  return text;
}

void busy(double seconds) {
  double until = process_seconds() + seconds;
  while (process_seconds() < until) {
  }
}

// Sets one more variable after every `work` processor seconds, from
// whatever it was last handed, and reports it; with all set, claims the
// optimum and ends.
persistent_body counting(double work) {
  return [work](const Tarnwick &t, engine_result &r, const engine_report &report,
                const incoming_best &incoming) {
    std::vector<int> a(t.num_vars + 1, 0);
    for (;;) {
      busy(work);
      long long penalty;
      std::vector<int> handed;
      if (incoming(penalty, handed)) a = handed;
      int v = 1;
      while (v <= t.num_vars && a[v] == 1) ++v;
      if (v > t.num_vars) break;
      a[v] = 1;
      offer_assignment(t, a, r, report);
    }
    r.optimal = true;
    r.status = "optimum";
  };
}

std::vector<int> with_ones(int n) {
  std::vector<int> a(9, 0);
  for (int v = 1; v <= n; ++v) a[v] = 1;
  return a;
}

const auto ignore_improvement = [](const engine_result &, double) {};

}  // namespace

// Paused between turns, the engine goes on where it stopped: the second
// turn improves on the first, and a paused child uses no processor time.
TEST(EngineProcess, APausedEngineKeepsItsStateForTheNextTurn) {
  auto t = load_text(ones_model());
  engine_process p;
  ASSERT_TRUE(p.start(*t, counting(0.03)));
  std::vector<long long> seen;
  auto record = [&](const engine_result &r, double) { seen.push_back(r.penalty); };
  // Turns end early where the processors are busy with other tests: as
  // many as it takes.
  for (int turn = 0; turn < 20 && !p.result.found; ++turn) p.run_turn(*t, 0.1, 0, record);
  ASSERT_TRUE(p.result.found) << p.result.status;
  long long first = p.result.penalty;
  p.take_uncharged();
  usleep(200000);
  EXPECT_LT(p.take_uncharged(), 0.02) << "a paused child does not run";
  for (int turn = 0; turn < 20 && p.result.penalty == first; ++turn) p.run_turn(*t, 0.1, 0, record);
  EXPECT_LT(p.result.penalty, first);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i], seen[i - 1]);
  EXPECT_TRUE(p.alive());
  p.finish(*t);
  EXPECT_FALSE(p.result.optimal) << "ended by the parent: no proof";
}

// A better assignment handed in is where the engine goes on from; its
// proof then stands for the better of its own and what it was handed.
TEST(EngineProcess, AnIncomingBestIsTakenAndBoundsTheProof) {
  auto t = load_text(ones_model());
  engine_process p;
  ASSERT_TRUE(p.start(*t, counting(0.02)));
  p.run_turn(*t, 0.03, 0, ignore_improvement);
  p.offer(1, with_ones(7), t->num_vars);
  double when = -1;
  for (int turn = 0; turn < 50 && !p.ended(); ++turn)
    p.run_turn(*t, 0.05, 10, [&](const engine_result &, double w) { when = w; });
  ASSERT_TRUE(p.ended()) << p.result.status;
  p.finish(*t);
  EXPECT_EQ(p.result.penalty, 0);
  EXPECT_GE(when, 10) << "the time of an improvement is on the run's clock";
  EXPECT_TRUE(p.result.optimal) << p.result.status;
  EXPECT_EQ(p.result.proof_bound, 0);

  // "Nothing better than what I was handed": the handed one is optimal.
  engine_process q;
  ASSERT_TRUE(q.start(*t, [](const Tarnwick &, engine_result &r, const engine_report &,
                             const incoming_best &incoming) {
    long long penalty;
    std::vector<int> handed;
    while (!incoming(penalty, handed)) usleep(1000);
    r.proved_infeasible = true;
    r.status = "nothing below the bound";
  }));
  q.offer(3, with_ones(5), t->num_vars);
  for (int turn = 0; turn < 50 && !q.ended(); ++turn) q.run_turn(*t, 0.05, 0, ignore_improvement);
  q.finish(*t);
  EXPECT_FALSE(q.result.proved_infeasible);
  EXPECT_TRUE(q.result.optimal) << q.result.status;
  EXPECT_EQ(q.result.proof_bound, 3);
}

// Whatever the child does, a turn ends by its wall deadline, and the end
// of the run ends the child; only an engine that ended by itself with
// nothing refuted keeps its proof.
TEST(EngineProcess, AStoppedHungOrDeadEngineNeverStallsTheRun) {
  struct row {
    const char *what;
    persistent_body body;
    bool ends;
    bool optimal;
  };
  auto report_then = [](std::function<void()> then, std::vector<int> sent) {
    return [=](const Tarnwick &t, engine_result &r, const engine_report &report,
               const incoming_best &) {
      r.assignment = sent;
      r.penalty = 0;
      report(r);
      (void)t;
      r.optimal = true;
      r.status = "claims the optimum";
      then();
    };
  };
  const std::vector<row> rows = {
      {"stops itself whenever resumed",
       report_then(
           [] {
             for (;;) raise(SIGSTOP);
           },
           with_ones(8)),
       false, false},
      {"sleeps", report_then([] { sleep(100); }, with_ones(8)), false, false},
      {"aborts", report_then([] { std::abort(); }, with_ones(8)), true, false},
      {"ends with a refuted assignment", report_then([] {}, {0, 2}), true, false},
      {"ends with its proof", report_then([] {}, with_ones(8)), true, true},
  };
  auto t = load_text(ones_model());
  for (const row &c : rows) {
    SCOPED_TRACE(c.what);
    engine_process p;
    ASSERT_TRUE(p.start(*t, c.body));
    timespec a, b;
    clock_gettime(CLOCK_MONOTONIC, &a);
    for (int turn = 0; turn < 2 && !p.ended(); ++turn) p.run_turn(*t, 0.05, 0, ignore_improvement);
    p.finish(*t);
    clock_gettime(CLOCK_MONOTONIC, &b);
    double wall = (double)(b.tv_sec - a.tv_sec) + (double)(b.tv_nsec - a.tv_nsec) * 1e-9;
    EXPECT_LT(wall, 2 * (2 * 0.05 + 0.2) + 0.5);
    EXPECT_EQ(p.ended(), c.ends) << p.result.status;
    EXPECT_EQ(p.result.optimal, c.optimal) << p.result.status;
    EXPECT_FALSE(p.alive());
  }
}

// A child that has ended unseen (between two turns) may still be handed an
// assignment: the write fails quietly instead of raising SIGPIPE here.
TEST(EngineProcess, HandingToAnEndedChildIsHarmless) {
  auto t = load_text(ones_model());
  engine_process p;
  ASSERT_TRUE(p.start(*t, [](const Tarnwick &, engine_result &r, const engine_report &,
                             const incoming_best &) { r.status = "done"; }));
  usleep(200000);
  ASSERT_TRUE(p.alive()) << "not seen to end yet";
  for (int i = 0; i < 4; ++i) p.offer(8 - i, with_ones(i), t->num_vars);
  p.run_turn(*t, 0.05, 0, ignore_improvement);
  EXPECT_TRUE(p.ended());
  p.finish(*t);
  EXPECT_EQ(p.result.status, "done");
}
