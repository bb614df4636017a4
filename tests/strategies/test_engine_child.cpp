// The engine child: every assignment an engine sends is checked against
// the model, a crashing or hanging engine leaves what it sent intact, and
// the child's processor time is measured for the clock.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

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
