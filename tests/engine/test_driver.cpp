// The search driver: when assignments are recorded, how the search ends,
// and what tries, step and the time stamps hold afterwards. Flips are
// counted through the time stamps the driver writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support.h"

namespace {

struct Record {
  unsigned step;
  long long penalty;
  std::vector<int> best;
};

// Hook that keeps what the driver had recorded at each call.
void keep_record(Tarnwick &t, void *context) {
  auto *records = static_cast<std::vector<Record> *>(context);
  EXPECT_EQ(t.best_soln_feasible, 1);
  EXPECT_EQ(t.opt_unsat_weight, t.soft_unsat_weight);
  EXPECT_EQ(t.hard_unsat_nb, 0);
  std::vector<int> current(t.cur_soln + 1, t.cur_soln + t.num_vars + 1);
  std::vector<int> best(t.best_soln + 1, t.best_soln + t.num_vars + 1);
  EXPECT_EQ(best, current) << "best_soln is copied before the hook runs";
  records->push_back(Record{t.step, t.opt_unsat_weight, best});
}

struct Run {
  std::unique_ptr<Tarnwick> t;
  std::vector<Record> records;
};

// Searches `text` from the all-zero assignment with the given limit.
std::unique_ptr<Run> run(const std::string &text, int cutoff_time, unsigned seed = 1) {
  auto r = std::make_unique<Run>();
  r->t = load_text(text);
  r->t->cutoff_time = cutoff_time;
  r->t->on_improvement = keep_record;
  r->t->on_improvement_context = &r->records;
  std::vector<int> init;
  r->t->rng.seed(seed);
  r->t->local_search_with_decimation(init);
  return r;
}

long long last_flip(const Tarnwick &t) {
  return *std::max_element(t.time_stamp + 1, t.time_stamp + t.num_vars + 1);
}

TEST(Driver, AnInitialAssignmentThatSatisfiesEverythingEndsAtStepOne) {
  auto r = run("p pb 2 2 10\n10 1 1 -1 0\n3 1 1 -2 0\n", 0);
  const Tarnwick &t = *r->t;
  EXPECT_EQ(t.tries, 1);
  EXPECT_EQ(t.step, 1u);
  EXPECT_EQ(t.best_soln_feasible, 1);
  EXPECT_EQ(t.opt_unsat_weight, 0);
  EXPECT_GE(t.opt_time, 0.0);
  EXPECT_EQ(last_flip(t), 0) << "no flip was made";
  ASSERT_EQ(r->records.size(), 1u);
  EXPECT_EQ(r->records[0].step, 1u);
  EXPECT_EQ(r->records[0].best, (std::vector<int>{0, 0}));
}

// x1 >= 1 and not-x1 >= 1, both soft: every assignment costs exactly 1.
const char *always_one = "p pb 1 2 10\n1 1 1 1 0\n1 1 1 -1 0\n";

TEST(Driver, AnExpiredLimitEndsAtStep1000After999Flips) {
  for (int cutoff : {0, -5}) {
    SCOPED_TRACE("cutoff " + std::to_string(cutoff));
    auto r = run(always_one, cutoff);
    const Tarnwick &t = *r->t;
    EXPECT_EQ(t.tries, 1);
    EXPECT_EQ(t.step, 1000u);
    // Every step flips x1: the last flip is step 999 and the count is odd.
    EXPECT_EQ(t.time_stamp[1], 999);
    EXPECT_EQ(t.cur_soln[1], 1);
  }
}

TEST(Driver, AnEqualPenaltyIsNotRecordedAgain) {
  auto r = run(always_one, 0);
  // Recorded at step 1; the 999 feasible assignments after it cost the same.
  ASSERT_EQ(r->records.size(), 1u);
  EXPECT_EQ(r->records[0].step, 1u);
  EXPECT_EQ(r->records[0].best, std::vector<int>{0});
  EXPECT_EQ(r->t->opt_unsat_weight, 1);
  EXPECT_EQ(r->t->best_soln[1], 0);
}

TEST(Driver, APenaltyAtOrAboveTheTopWeightIsNeverRecorded) {
  // Soft lines whose penalty never falls below the top weight: weights above
  // it (soft all the same), or deficit 2 at unit weight 1 against top 2.
  for (const char *text :
       {"p pb 1 2 1\n2 1 1 1 0\n2 1 1 -1 0\n", "p pb 1 2 2\n1 2 2 1 0\n1 2 2 -1 0\n"}) {
    SCOPED_TRACE(text);
    auto r = run(text, 0);
    const Tarnwick &t = *r->t;
    EXPECT_EQ(t.step, 1000u);
    EXPECT_EQ(t.best_soln_feasible, 0);
    EXPECT_EQ(t.opt_unsat_weight, t.total_soft_weight + 1);
    EXPECT_TRUE(r->records.empty());
    EXPECT_EQ(t.time_stamp[1], 999);
  }
}

TEST(Driver, EveryImprovementIsRecordedAndReported) {
  // Three independent soft unit constraints: each flip lowers the penalty,
  // whichever good variable is taken, until it reaches 0.
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    auto r = run("p pb 3 3 100\n1 1 1 1 0\n2 1 1 2 0\n4 1 1 3 0\n", 0, seed);
    const Tarnwick &t = *r->t;
    ASSERT_EQ(r->records.size(), 4u);
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(r->records[i].step, i + 1);
    EXPECT_EQ(r->records[0].penalty, 7);
    for (int i = 1; i < 4; ++i) EXPECT_LT(r->records[i].penalty, r->records[i - 1].penalty);
    EXPECT_EQ(r->records[3].penalty, 0);
    EXPECT_EQ(r->records[3].best, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(t.tries, 1);
    EXPECT_EQ(t.step, 4u);
    EXPECT_EQ(last_flip(t), 3);
  }
}

TEST(Driver, WithoutVariablesTheSearchEndsAtOnce) {
  struct Case {
    const char *text;
    int feasible;
    long long penalty;
  };
  // Nothing at all; an unsatisfiable hard line; an unsatisfiable soft line.
  for (const Case &c : {Case{"p pb 0 0 10\n", 1, 0}, Case{"p pb 0 1 10\n10 1 0\n", 0, 1},
                        Case{"p pb 0 1 10\n3 2 0\n", 1, 4}}) {
    SCOPED_TRACE(c.text);
    auto r = run(c.text, 0);
    const Tarnwick &t = *r->t;
    EXPECT_EQ(t.tries, 1);
    EXPECT_EQ(t.step, 1u);
    EXPECT_EQ(t.best_soln_feasible, c.feasible);
    EXPECT_EQ(t.opt_unsat_weight, c.penalty);
  }
}

TEST(Driver, ARequestToStopEndsAtTheNextClockCheck) {
  auto t = load_text(always_one);
  t->cutoff_time = 100;
  t->stop_requested = 1;
  std::vector<int> init;
  t->local_search_with_decimation(init);
  EXPECT_EQ(t->step, 1000u);
  EXPECT_EQ(t->time_stamp[1], 999);
}

TEST(Driver, SettingsHoldTheirFixedValues) {
  auto r = run(always_one, 0);
  const Tarnwick &t = *r->t;
  EXPECT_EQ(t.max_tries, 100000000);
  EXPECT_EQ(t.max_flips, 200000000u);
  EXPECT_EQ(t.rdprob, 0.01f);
  EXPECT_EQ(t.rwprob, 0.1f);
  EXPECT_EQ(t.hd_count_threshold, 15);
  EXPECT_EQ(t.h_inc, 1);
}

TEST(Driver, LocalSearchReportsTheInitialStateWithoutFlipping) {
  auto t = load_text("p pb 3 3 10\n10 1 1 1 0\n3 2 2 2 0\n5 1 1 -3 0\n");
  std::vector<int> init;
  testing::internal::CaptureStdout();
  t->local_search(init);
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(out.rfind("time is ", 0), 0u) << out;
  std::string rest = out.substr(out.find('\n') + 1);
  EXPECT_EQ(rest, "hard unsat nb is 1\nsoft unsat nb is 4\ngoodvar nb is 2\n");
  EXPECT_EQ(t->best_soln_feasible, 0);
  EXPECT_EQ(t->opt_unsat_weight, 9);
}

}  // namespace
