// The search driver: when assignments are recorded, how the search ends,
// and what tries, step and the time stamps hold afterwards. Flips are
// counted through the time stamps the driver writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "instance_gen.h"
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

// Sets the stop flag at the first record and keeps that step: the search
// must end in it, before its flip.
void stop_at_first_record(Tarnwick &t, void *context) {
  if (t.stop_requested == 0) *static_cast<unsigned *>(context) = t.step;
  t.stop_requested = 1;
}

TEST(Driver, ARequestToStopEndsInTheStepItIsSeen) {
  struct stop_case {
    const char *name;
    bool before_the_run;
  } const cases[] = {{"set before the run", true}, {"set by the hook of a record", false}};
  for (const stop_case &c : cases) {
    SCOPED_TRACE(c.name);
    // All-zero violates the hard constraint: the first record comes later.
    auto t =
        load_text(c.before_the_run ? always_one : "p pb 3 2 100\n100 1 1 1 1 2 0\n2 1 1 -3 0\n");
    t->cutoff_time = 100;
    t->stop_requested = c.before_the_run ? 1 : 0;
    unsigned stopped_at = 1;
    t->on_improvement = stop_at_first_record;
    t->on_improvement_context = &stopped_at;
    std::vector<int> init;
    srandom(7);
    t->local_search_with_decimation(init);
    EXPECT_EQ(t->tries, 1);
    EXPECT_EQ(t->step, stopped_at);
    EXPECT_EQ(t->flips_made, (unsigned long long)stopped_at - 1) << "no flip after the request";
    if (!c.before_the_run) {
      EXPECT_GT(stopped_at, 1u) << "the record should come after a flip";
    }
  }
}

// The clock paced by work: read as soon as the literal visits pass the
// interval, it ends an expired limit long before step 1000, and the flips
// up to there are those of a run that reads the clock by steps alone.
TEST(Driver, AClockPacedByWorkEndsEarlyWithTheSameFlips) {
  const unsigned seed = 11;
  instance_shape shape;
  shape.num_vars = 40;
  shape.num_clauses = 120;
  const std::string text = random_instance(seed, shape);
  for (unsigned long long interval : {1ULL, 64ULL, 4096ULL}) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", interval " + std::to_string(interval));
    auto paced = load_text(text);
    paced->cutoff_time = 0;
    paced->read_clock_by_work(interval);
    std::vector<int> init;
    srandom(seed);
    paced->local_search_with_decimation(init);
    ASSERT_FALSE(paced->best_soln_feasible == 1 && paced->opt_unsat_weight == 0)
        << "a free assignment ends the search before any clock";
    EXPECT_LT(paced->step, 1000u);
    EXPECT_GT(paced->lits_visited + paced->walk_visits, 0u);

    auto by_steps = load_text(text);
    by_steps->cutoff_time = 1000000;
    by_steps->flip_budget = paced->flips_made;
    std::vector<int> init2;
    srandom(seed);
    by_steps->local_search_with_decimation(init2);
    EXPECT_EQ(by_steps->flips_made, paced->flips_made);
    EXPECT_EQ(by_steps->flip_checksum, paced->flip_checksum);
  }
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

namespace {

// A constraint of the generated instance as written: weight (0: hard),
// degree, and (coefficient, literal) pairs.
struct big_line {
  long long weight;
  long long degree;
  std::vector<std::pair<long long, int>> terms;
};

// Knapsack rows and soft constraints whose coefficients and degrees lie near
// 10^12, so that sat counts, deficits and penalties all leave 32 bits; the
// soft ones of degree above their smallest coefficient can be partly
// satisfied, at (degree - sum) x ceil(weight / degree).
std::vector<big_line> big_instance(unsigned seed, int n) {
  std::mt19937_64 gen(seed);
  auto between = [&gen](long long lo, long long hi) {
    return std::uniform_int_distribution<long long>(lo, hi)(gen);
  };
  std::vector<big_line> lines;
  for (int row = 0; row < 2; ++row) {
    // sum a x <= capacity, written as sum a ~x >= total - capacity.
    big_line l{0, 0, {}};
    long long total = 0;
    for (int v = 1; v <= n; ++v) {
      long long a = between(100000000000LL, 1000000000000LL);
      total += a;
      l.terms.push_back({a, -v});
    }
    l.degree = total - total / 3;
    lines.push_back(l);
  }
  for (int v = 1; v <= n; ++v) {
    long long d = between(500000000000LL, 2000000000000LL);
    lines.push_back({between(1000000000000LL, 9000000000000LL), d, {{d, v}}});
  }
  for (int k = 0; k < n / 2; ++k) {
    int a = (int)between(1, n), b = (int)between(1, n);
    if (a == b) b = a % n + 1;
    long long d = between(1000000000000LL, 3000000000000LL);
    lines.push_back({between(1000000000LL, 5000000000000LL),
                     d,
                     {{between(d / 3, d), a}, {between(d / 3, d), -b}}});
  }
  return lines;
}

std::string native_text(int n, const std::vector<big_line> &lines, long long top) {
  std::ostringstream out;
  out << "p pb " << n << " " << lines.size() << " " << top << "\n";
  for (const big_line &l : lines) {
    out << (l.weight == 0 ? top : l.weight) << " " << l.degree;
    for (const auto &t : l.terms) out << " " << t.first << " " << t.second;
    out << " 0\n";
  }
  return out.str();
}

// The penalty of `value` (1-based) from the lines themselves, in 128 bits;
// -1 when a hard line fails.
__int128 big_cost(const std::vector<big_line> &lines, const std::vector<int> &value) {
  __int128 cost = 0;
  for (const big_line &l : lines) {
    __int128 sum = 0;
    for (const auto &t : l.terms)
      if ((t.second > 0) == (value[std::abs(t.second)] == 1)) sum += t.first;
    if (sum >= l.degree) continue;
    if (l.weight == 0) return -1;
    __int128 unit = (l.weight + l.degree - 1) / l.degree;
    cost += (l.degree - sum) * unit;
  }
  return cost;
}

}  // namespace

TEST(Driver, CoefficientsNearTenToTheTwelveAreSolvedExactly) {
  const int n = 12;
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::vector<big_line> lines = big_instance(seed, n);
    __int128 optimum = -1;
    for (int bits = 0; bits < (1 << n); ++bits) {
      std::vector<int> value(n + 1, 0);
      for (int v = 1; v <= n; ++v) value[v] = (bits >> (v - 1)) & 1;
      __int128 cost = big_cost(lines, value);
      if (cost >= 0 && (optimum < 0 || cost < optimum)) optimum = cost;
    }
    ASSERT_GE(optimum, 0) << "the generated instance has a feasible assignment";
    std::string text = native_text(n, lines, LLONG_MAX);
    auto t = load_text(text);
    ASSERT_TRUE(t->wide_layout);
    t->rng.seed(seed);
    t->cutoff_time = INT_MAX;
    t->flip_budget = 200000;
    std::vector<int> init;
    t->local_search_with_decimation(init);
    ASSERT_EQ(t->best_soln_feasible, 1);
    EXPECT_EQ(t->opt_unsat_weight, (long long)optimum);
    EXPECT_TRUE(t->verify_sol());
    std::vector<int> best(t->best_soln, t->best_soln + n + 1);
    EXPECT_EQ((long long)big_cost(lines, best), t->opt_unsat_weight);
    EXPECT_EQ(state_mismatch(*t, std::vector<char>(n + 1, 1)), "");
  }
}
