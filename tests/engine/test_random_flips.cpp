// Randomised comparison of the incrementally maintained search state with a
// recomputation from scratch, after every flip and every weighting step, on
// generated instances of many shapes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <random>
#include <sstream>

#include "support.h"

namespace {

// Generated native text; std::mt19937 keeps the shapes independent of the
// solver's own generator. `scale` multiplies every coefficient and degree
// (the same draws, so the same shapes): 2^40 takes them into the wide
// layout, with sat counts and deficits far beyond 32 bits.
std::string generate_instance(unsigned seed, long long scale = 1) {
  std::mt19937 gen(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  int vars = pick(1, 30);
  int clauses = pick(1, 40);
  // 0: mixed, 1: no soft, 2: no hard, 3: large values, 4: long constraints
  // with one to three distinct coefficients, long enough for groups
  int shape = pick(0, 4);
  if (shape == 4) vars += 30;
  long long top = 1000000;
  std::ostringstream out;
  out << "p pb " << vars << " " << clauses << " " << top << "\n";
  for (int c = 0; c < clauses; ++c) {
    bool hard = shape == 1 || (shape != 2 && pick(0, 2) == 0);
    // A line holds at most num_vars pairs.
    int length = pick(0, std::min(shape == 4 ? 50 : 8, vars));
    int equal = pick(1, 3), kinds = pick(1, 3);
    std::vector<int> coefficients;
    long long sum = 0;
    std::ostringstream pairs;
    for (int i = 0; i < length; ++i) {
      int w = shape == 3 ? pick(1, 100000) : shape == 4 ? equal * (1 + i % kinds) : pick(1, 5);
      int v = pick(1, vars);  // repeats within one constraint happen
      sum += w;
      pairs << w * scale << " " << (pick(0, 1) ? v : -v) << " ";
    }
    long long degree = pick(-1, (int)sum + 1);
    if (pick(0, 5) == 0) degree = 1;
    long long weight = hard ? top : (shape == 3 ? pick(1, 1000000) : pick(1, 20));
    if (!hard && weight == top) weight = top + 1;
    out << weight << " " << degree * scale << " " << pairs.str() << "0\n";
  }
  return out.str();
}

// check_new_score ends the process with status 0 on a mismatch, which a
// test runner would take for success; turn such an exit into a failure.
bool inside_check = false;
void fail_if_inside_check() {
  if (inside_check) _exit(1);
}

void run_full_checks(Tarnwick &t) {
  static bool registered = (std::atexit(fail_if_inside_check), true);
  (void)registered;
  inside_check = true;
  t.check_new_score();
  inside_check = false;
  std::ostringstream report;
  std::streambuf *saved = std::cout.rdbuf(report.rdbuf());
  t.check_softunsat_weight();
  std::cout.rdbuf(saved);
  ASSERT_EQ(report.str(), "");
}

// Flips, weighting and smoothing steps on instance `seed`, the whole state
// compared with a recomputation after each. `searched` is false, without a
// search, when the scaled instance is refused for a value beyond the 64-bit
// range.
void check_random_run(unsigned seed, long long scale, bool &searched) {
  searched = false;
  const int steps = 400;
  {
    std::string text = generate_instance(seed, scale);
    std::string refusal = load_error(text);
    if (!refusal.empty()) {
      EXPECT_NE(refusal.find("the 64-bit range"), std::string::npos) << refusal;
      return;
    }
    searched = true;
    auto t = load_text(text);
    t->rng.seed(seed);
    ASSERT_FALSE(::testing::Test::HasFailure()) << text;
    t->settings();
    std::vector<int> start(t->num_vars + 1, 2);
    std::vector<int> empty;
    t->init(seed % 2 ? start : empty);
    std::vector<char> allowed(t->num_vars + 1, 0);
    ASSERT_EQ(state_mismatch(*t, allowed), "") << "after init\n" << text;
    for (int s = 1; s <= steps; ++s) {
      // As the driver does, the run ends before a weighting step beyond
      // the limit that keeps every value within 64 bits (a step makes at
      // most two: the one below and one in pick_var). It binds only on
      // the scaled instances.
      if (t->weighting_steps + 2 > t->weighting_step_limit) break;
      t->step = s;
      if (s % 17 == 0) {
        t->increase_weights();
        ASSERT_EQ(state_mismatch(*t, allowed), "") << "after increase_weights, step " << s << "\n"
                                                   << text;
      }
      if (s % 53 == 0) {
        t->smooth_weights();
        ASSERT_EQ(state_mismatch(*t, allowed), "") << "after smooth_weights, step " << s << "\n"
                                                   << text;
      }
      int v = t->pick_var();
      ASSERT_EQ(state_mismatch(*t, allowed), "") << "after pick_var, step " << s << "\n" << text;
      ASSERT_GE(v, t->num_vars > 0 ? 1 : 0);
      ASSERT_LE(v, t->num_vars);
      t->flip(v);
      t->time_stamp[v] = s;
      for (int i = 0; i < t->var_neighbor_count[v]; ++i) allowed[t->var_neighbor[v][i]] = 0;
      allowed[v] = 1;
      ASSERT_EQ(state_mismatch(*t, allowed), "") << "after flip of " << v << ", step " << s << "\n"
                                                 << text;
      run_full_checks(*t);
    }
  }
}

}  // namespace

TEST(RandomFlips, MaintainedStateMatchesRecomputation) {
  const int instances = 300;
  for (unsigned seed = 1; seed <= (unsigned)instances; ++seed) {
    SCOPED_TRACE("instance seed " + std::to_string(seed));
    bool searched = false;
    check_random_run(seed, 1, searched);
    EXPECT_TRUE(searched);
    if (HasFatalFailure()) return;
  }
}

TEST(RandomFlips, WideCoefficientsKeepTheStateExact) {
  // The shapes with weights and coefficients near 10^6 leave 64 bits once
  // scaled and are refused; the others all run.
  const int instances = 100;
  int searched = 0;
  for (unsigned seed = 1; seed <= (unsigned)instances; ++seed) {
    SCOPED_TRACE("instance seed " + std::to_string(seed) + ", coefficients x 2^40");
    bool ran = false;
    check_random_run(seed, 1LL << 40, ran);
    if (ran) ++searched;
    if (HasFatalFailure()) return;
  }
  EXPECT_GE(searched, instances / 2);
}

// A flip followed by the same flip restores every count, score and
// membership; only stack orders may differ.
TEST(RandomFlips, FlipTwiceRestoresTheState) {
  for (unsigned seed = 1000; seed < 1100; ++seed) {
    SCOPED_TRACE("instance seed " + std::to_string(seed));
    auto t = load_text(generate_instance(seed));
    t->settings();
    std::vector<int> empty;
    t->init(empty);
    std::mt19937 gen(seed);
    for (int round = 0; round < 20; ++round) {
      int v = std::uniform_int_distribution<int>(1, t->num_vars)(gen);
      std::vector<long long> score(t->score, t->score + t->num_vars + 1);
      std::vector<long long> sscore(t->sscore, t->sscore + t->num_vars + 1);
      std::vector<int> sat(t->sat_count, t->sat_count + t->num_clauses);
      long long penalty = t->soft_unsat_weight;
      int hard = t->hard_unsat_nb;
      t->flip(v);
      t->flip(v);
      EXPECT_EQ(std::vector<long long>(t->score, t->score + t->num_vars + 1), score);
      EXPECT_EQ(std::vector<long long>(t->sscore, t->sscore + t->num_vars + 1), sscore);
      EXPECT_EQ(std::vector<int>(t->sat_count, t->sat_count + t->num_clauses), sat);
      EXPECT_EQ(t->soft_unsat_weight, penalty);
      EXPECT_EQ(t->hard_unsat_nb, hard);
    }
  }
}
