// Restarts from the best assignment, and the driver's two hooks that the
// front end's strategies use (end_try, on_tie): absent or inert, the run is
// the plain one, flip for flip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>

#include "restart.h"
#include "support.h"

namespace {

// A random instance with hard clauses and conflicting soft constraints of
// several degrees, so that a short run makes records and meets ties.
std::string conflict_instance(unsigned seed, int vars, int clauses) {
  std::mt19937 gen(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  const long long top = 1000000;
  std::ostringstream out;
  out << "p pb " << vars << " " << clauses << " " << top << "\n";
  for (int c = 0; c < clauses; ++c) {
    bool soft = pick(0, 4) > 0;
    int length = soft ? pick(1, 4) : pick(2, 4);
    out << (soft ? pick(1, 9) : top) << " " << (soft ? pick(1, 3) : 1);
    for (int i = 0; i < length; ++i) {
      int v = pick(1, vars);
      out << " " << (soft ? pick(1, 2) : 1) << " " << (pick(0, 1) ? v : -v);
    }
    out << " 0\n";
  }
  return out.str();
}

struct run_result {
  long long penalty = 0;
  unsigned step = 0;
  int tries = 0;
  long long records = 0;
  unsigned long long best_hash = 0;  // FNV-1a over best_soln[1..num_vars]
  long long ties = 0;
};

void count_record(Tarnwick &, void *c) { ++static_cast<run_result *>(c)->records; }
void count_tie(Tarnwick &, void *c) { ++static_cast<run_result *>(c)->ties; }
bool never_end(Tarnwick &, void *) { return false; }

// A run of exactly 999 flips: with a limit of 0 the first clock check, at
// step 1000, ends it.
run_result short_run(unsigned seed, bool with_hooks) {
  auto t = load_text(conflict_instance(seed, 120, 400));
  run_result r;
  t->cutoff_time = 0;
  t->on_improvement = count_record;
  t->on_improvement_context = &r;
  if (with_hooks) {
    t->on_tie = count_tie;
    t->on_tie_context = &r;
    t->end_try = never_end;
  }
  t->rng.seed(seed);
  std::vector<int> init;
  t->local_search_with_decimation(init);
  r.penalty = t->opt_unsat_weight;
  r.step = t->step;
  r.tries = t->tries;
  r.best_hash = 14695981039346656037ull;
  for (int v = 1; v <= t->num_vars; ++v)
    r.best_hash = (r.best_hash ^ t->best_soln[v]) * 1099511628211ull;
  return r;
}

}  // namespace

// Records of plain runs, taken from the driver before the hooks existed;
// the hooks, absent or inert, must leave them as they were.
TEST(DriverHooks, PlainRunIsUnchanged) {
  struct pinned {
    unsigned seed;
    long long penalty;
    long long records;
    unsigned long long best_hash;
  };
  long long ties = 0;
  for (pinned p : std::vector<pinned>{{2, 371, 3, 6357565944742380ull},
                                      {3, 340, 8, 16452569532096283109ull},
                                      {4, 300, 4, 3544252249887581567ull}}) {
    for (bool with_hooks : {false, true}) {
      SCOPED_TRACE("seed " + std::to_string(p.seed) + (with_hooks ? ", inert hooks" : ""));
      run_result r = short_run(p.seed, with_hooks);
      EXPECT_EQ(r.step, 1000u);
      EXPECT_EQ(r.tries, 1);
      EXPECT_EQ(r.penalty, p.penalty);
      EXPECT_EQ(r.records, p.records);
      EXPECT_EQ(r.best_hash, p.best_hash);
      ties += r.ties;
    }
  }
  EXPECT_GT(ties, 0) << "the runs should meet ties";
}

namespace {

struct try_probe {
  std::vector<int> next;  // the initial vector of the second try
  std::vector<int> *init = nullptr;
  int calls = 0;
  std::vector<int> seen_at_second_start;
};

// First clock check: change the initial vector and end the try. Second:
// stop the search (it ends in that step).
bool end_first_try(Tarnwick &t, void *c) {
  try_probe &p = *static_cast<try_probe *>(c);
  if (++p.calls == 1) {
    *p.init = p.next;
    return true;
  }
  t.stop_requested = 1;
  return false;
}

void watch_second_start(Tarnwick &t, void *c) {
  try_probe &p = *static_cast<try_probe *>(c);
  if (t.tries == 2 && t.step == 1)
    p.seen_at_second_start.assign(t.cur_soln, t.cur_soln + t.num_vars + 1);
}

}  // namespace

TEST(DriverHooks, EndingATryStartsTheNextFromTheChangedVector) {
  // Every assignment is feasible and none is free: the start of the
  // second try is a record or a tie, so one of the two hooks sees it, and
  // no zero penalty ends the search early.
  auto t = load_text("p pb 3 4 100\n5 1 1 1 0\n4 1 1 -1 0\n3 1 1 2 0\n2 1 1 -2 0\n");
  try_probe probe;
  std::vector<int> init;
  probe.init = &init;
  probe.next = {0, 1, 1, 0};  // an optimum, cost 6
  t->cutoff_time = 1000000;
  t->end_try = end_first_try;
  t->end_try_context = &probe;
  t->on_improvement = watch_second_start;
  t->on_improvement_context = &probe;
  t->on_tie = watch_second_start;
  t->on_tie_context = &probe;
  t->rng.seed(3);
  t->local_search_with_decimation(init);
  EXPECT_EQ(probe.calls, 2);
  EXPECT_EQ(t->tries, 2);
  EXPECT_EQ(t->step, 1000u);
  EXPECT_EQ(probe.seen_at_second_start, probe.next);
}

TEST(Restart, RestartsFromTheBestOnlyAfterTheStall) {
  auto t = load_text("p pb 3 2 100\n100 1 1 1 1 2 0\n2 1 1 -3 0\n");
  t->settings();
  std::vector<int> init;
  restart_policy p;
  p.after = 5;
  p.init_solution = &init;
  EXPECT_FALSE(restart_when_stalled(*t, &p)) << "nothing recorded yet";
  t->best_soln_feasible = 1;
  t->best_soln[1] = 1;
  t->best_soln[3] = 1;
  double now = t->get_runtime();
  t->opt_time = now;
  p.last_restart = now - 100;
  EXPECT_FALSE(restart_when_stalled(*t, &p)) << "the record is recent";
  t->opt_time = now - 10;
  p.last_restart = now;
  EXPECT_FALSE(restart_when_stalled(*t, &p)) << "a restart is recent";
  p.last_restart = now - 10;
  EXPECT_TRUE(restart_when_stalled(*t, &p));
  EXPECT_EQ(init, (std::vector<int>{0, 1, 0, 1}));
  EXPECT_EQ(p.restarts, 1);
  EXPECT_FALSE(restart_when_stalled(*t, &p)) << "the restart itself resets the wait";
  p.after = 0;
  p.last_restart = now - 10;
  EXPECT_FALSE(restart_when_stalled(*t, &p)) << "off";
}

// A best shared by other searches is taken only when it costs less than
// the search's own; otherwise the restart is the usual one.
TEST(Restart, TakesTheSharedBestOnlyWhenItIsBetter) {
  auto t = load_text("p pb 3 2 100\n100 1 1 1 1 2 0\n2 1 1 -3 0\n");
  t->settings();
  t->best_soln_feasible = 1;
  t->best_soln[1] = 1;
  t->best_soln[3] = 1;
  t->opt_unsat_weight = 2;
  shared_best shared;
  shared.values = {0, 0, 1, 0};
  const struct {
    bool found;
    long long penalty;
    std::vector<int> expected;
  } cases[] = {
      {false, 0, {0, 1, 0, 1}},
      {true, 2, {0, 1, 0, 1}},
      {true, 3, {0, 1, 0, 1}},
      {true, 0, {0, 0, 1, 0}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << "shared found " << c.found << ", penalty " << c.penalty);
    std::vector<int> init;
    restart_policy p;
    p.after = 5;
    p.init_solution = &init;
    p.shared = &shared;
    shared.found = c.found;
    shared.penalty = c.penalty;
    t->opt_time = t->get_runtime() - 10;
    p.last_restart = t->opt_time;
    ASSERT_TRUE(restart_when_stalled(*t, &p));
    EXPECT_EQ(init, c.expected);
  }
  EXPECT_EQ(shared.taken, 1);
}

