// The model's limits: what the reader refuses and with which message, and
// the weight-raise limits that keep every value of a try within 64 bits.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "support.h"

namespace {

struct refusal {
  const char *what;
  std::string text;
  std::string message;
};

}  // namespace

TEST(Limits, RefusedWithTheirMessage) {
  const refusal cases[] = {
      {"count beyond int", "p pb 3000000000 1 1\n",
       "test:1: the header's counts must lie in 0..2147483637"},
      {"negative count", "p pb 2 -1 1\n", "test:1: the header's counts must lie in 0..2147483637"},
      {"constraints beyond the file", "p pb 1 1000 1\n1 1 1 1 0\n",
       "test:1: the header announces 1000 constraints, more than the rest of the file can hold"},
      {"variables beyond memory", "p pb 2000000000 0 1\n",
       "test: 2000000000 variables and 0 constraints need"},
      {"top beyond 64 bits", "p pb 1 1 9223372036854775808\n",
       "test:1: the header's top weight is out of range"},
      {"weight beyond 64 bits", "p pb 1 1 5\n-9223372036854775809 1 1 1 0\n",
       "test:2: the constraint's weight is out of range"},
      {"degree beyond 64 bits", "p pb 1 1 5\n5 9223372036854775808 1 1 0\n",
       "test:2: the constraint's degree is out of range"},
      {"coefficient beyond 64 bits", "p pb 1 1 5\n5 1 9223372036854775808 1 0\n",
       "test:2: coefficient 1 is out of the 64-bit range"},
      {"coefficient sum beyond 64 bits", "p pb 2 1 5\n5 1 9223372036854775807 1 1 2 0\n",
       "test:2: the coefficients sum beyond the 64-bit range"},
      // The search forms differences of degree, sat count and coefficient.
      {"degree and coefficients beyond 64 bits", "p pb 1 1 5\n5 -2 9223372036854775807 1 0\n",
       "test:2: the constraint's degree and coefficients together exceed the 64-bit range"},
      {"soft weights sum beyond 64 bits",
       "p pb 1 2 5\n4611686018427387904 1 1 1 0\n4611686018427387904 1 1 -1 0\n",
       "test:3: the soft weights sum beyond the 64-bit range"},
      {"weight times coefficients", "p pb 1 1 5\n4611686018427387904 1 3 1 0\n",
       "test:2: the constraint's weight times its coefficients exceeds the 64-bit range"},
      // Each bound fits, but variable 1 occurs three times in the line.
      {"score of a variable", "p pb 3 1 5\n2305843009213693951 1 1 1 1 1 1 1 0\n",
       "test: the score of variable 1 could exceed the 64-bit range"},
      // The same bounds with coefficients of the wide layout.
      {"weight times wide coefficients", "p pb 1 1 5\n4611686018427387904 1 4294967296 1 0\n",
       "test:2: the constraint's weight times its coefficients exceeds the 64-bit range"},
      {"score of a variable, wide",
       "p pb 1 2 5\n5 1 6917529027641081856 1 0\n5 1 6917529027641081856 1 0\n",
       "test: the score of variable 1 could exceed the 64-bit range"},
  };
  for (const refusal &c : cases) {
    std::string error = load_error(c.text);
    EXPECT_EQ(error.substr(0, c.message.size()), c.message) << c.what << ": " << error;
  }
}

TEST(Limits, CountsJustWithinTheRangesAreRead) {
  auto t = load_text(
      "p pb 2 2 -9223372036854775808\n"
      "-9223372036854775808 -2147483648 1 1 0\n"
      "1 2147483647 2147483646 1 1 -2 0\n");
  EXPECT_EQ(t->num_hclauses, 1);
  EXPECT_EQ(t->clause_true_lit_thres[0], INT_MIN);
}

// Counts that pass the check against physical memory but exceed what the
// process may allocate: the failed allocation is a message, not a crash.
// Address space limits do not mix with AddressSanitizer's shadow memory.
#if defined(__SANITIZE_ADDRESS__)
#define TARNWICK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNWICK_ASAN 1
#endif
#endif
TEST(Limits, AllocationFailureIsAMessage) {
#ifdef TARNWICK_ASAN
  GTEST_SKIP() << "an address space limit does not work with AddressSanitizer";
#else
  long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0 || (double)pages * page_size < 4e9)
    GTEST_SKIP() << "needs 4 GB of memory for the count to pass the first check";
  child_result child = run_in_child([page_size](int out_fd) {
    // 64 MB more address space than the process holds now.
    long vm_pages = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &vm_pages) != 1) vm_pages = 0;
      std::fclose(statm);
    }
    rlim_t room = (rlim_t)vm_pages * page_size + (64L << 20);
    struct rlimit limit = {room, room};
    setrlimit(RLIMIT_AS, &limit);
    // About 3 GB of arrays.
    std::string error = load_error("p pb 30000000 0 1\n");
    ssize_t n = write(out_fd, error.data(), error.size());
    return n == (ssize_t)error.size() ? 0 : 1;
  });
  ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0)
      << "child status " << child.status;
  EXPECT_EQ(child.output, "test: out of memory for 30000000 variables and 0 constraints");
#endif
}

// Soft weights of 2^50 and -2^50 - 50, the first unsatisfied: the mean is
// negative and the penalty above the best, so the soft gate never shuts on
// its own and every weighting step raises the soft unit
// weights by 2^50, which wraps after 8191 raises.
TEST(Limits, SoftRaisesStopBeforeAWeightWraps) {
  auto t = start(
      "p pb 2 3 7\n"
      "1125899906842624 1 1 1 0\n"
      "-1125899906842674 1 1 -2 0\n"
      "7 1 1 1 1 2 0\n");
  // (1 + R) 2^50 <= LLONG_MAX for R <= 8191; the hard figures take a little.
  EXPECT_LE(t->soft_raise_limit, 8191u);
  EXPECT_GE(t->soft_raise_limit, 8180u);
  EXPECT_EQ(t->weighting_step_limit, t->max_flips - 1);
  for (int i = 0; i < 10000; ++i) t->increase_weights();
  EXPECT_EQ(t->soft_raises, t->soft_raise_limit);
  EXPECT_EQ(t->unit_weight[0], 1125899906842624LL * (1 + (long long)t->soft_raise_limit));
  EXPECT_EQ(state_mismatch(*t, {}), "");
  // A new try starts counting again.
  std::vector<int> empty;
  t->init(empty);
  EXPECT_EQ(t->soft_raises, 0u);
  EXPECT_EQ(t->unit_weight[0], 1125899906842624LL);
}

// Forty hard constraints with the largest coefficient on one variable: a
// hard unit weight of about 1.07e8 would let its score wrap, fewer than the
// try's 2e8 steps.
TEST(Limits, WeightingStepsStopBeforeAHardScoreWraps) {
  std::string text = "p pb 1 40 9\n";
  for (int i = 0; i < 40; ++i) text += "9 1 2147483647 1 0\n";
  auto t = start(text);
  const __int128 sum = (__int128)40 * INT_MAX;
  __int128 w = t->weighting_step_limit;
  EXPECT_LE((1 + w) * sum, (__int128)LLONG_MAX);
  EXPECT_GT((1 + w + 2) * sum, (__int128)LLONG_MAX);
  EXPECT_LT(t->weighting_step_limit, t->max_flips - 1);
}

// The same in the wide layout, where one coefficient alone nears the range:
// each weighting step raises variable 1's score by about 2^61, so only a
// few steps are safe, and taking them all keeps every score exact.
TEST(Limits, WideCoefficientsLimitTheWeightingSteps) {
  auto t = start("p pb 1 1 9\n9 2305843009213693952 2305843009213693951 1 0\n");
  ASSERT_TRUE(t->wide_layout);
  const __int128 sum = ((__int128)1 << 61) - 1;
  __int128 w = t->weighting_step_limit;
  EXPECT_LE((1 + w) * sum, (__int128)LLONG_MAX);
  EXPECT_GT((1 + w + 2) * sum, (__int128)LLONG_MAX);
  for (unsigned i = 0; i < t->weighting_step_limit; ++i) t->increase_weights();
  EXPECT_EQ(t->score[1], (long long)((1 + w) * sum));
  EXPECT_EQ(state_mismatch(*t, {}), "");
}

// Weights of realistic size are kept: soft weights around 10^6 and
// coefficients around 10^3, with a variable in two hundred soft constraints.
// Hard steps are not limited, and the soft raises only beyond 10^8 in one
// try, minutes of search.
TEST(Limits, RealisticWeightsAreNotLimited) {
  std::string text = "p pb 20 300 1000000000\n";
  for (int c = 0; c < 300; ++c) {
    bool hard = c % 3 == 0;
    text += std::to_string(hard ? 1000000000 : 1000000 + c) + " " + std::to_string(1 + c % 7) +
            " " + std::to_string(900 + c) + " 1 " + std::to_string(1000 - c) + " -" +
            std::to_string(2 + c % 19) + " 0\n";
  }
  auto t = start(text);
  EXPECT_EQ(t->weighting_step_limit, t->max_flips - 1);
  EXPECT_GE(t->soft_raise_limit, 100000000u);
}

TEST(Limits, DriverEndsATryAtTheWeightingLimit) {
  // Contradicting hard constraints keep the search weighting.
  const char *text = "p pb 1 3 5\n5 1 1 1 0\n5 1 1 -1 0\n3 1 1 1 0\n";
  std::vector<int> empty;
  auto plain = load_text(text);
  plain->cutoff_time = 0;
  plain->local_search_with_decimation(empty);
  EXPECT_EQ(plain->weighting_step_limit, plain->max_flips - 1);
  EXPECT_EQ(plain->step, 1000u);  // stopped by the clock check

  // Pretend the hard coefficients were large enough for a limit of about 10
  // weighting steps: the try ends there, and with no time left so does the
  // search, long before the first clock check of the steps.
  auto t = load_text(text);
  t->max_hard_occurrence_sum = LLONG_MAX / 11;
  t->cutoff_time = 0;
  t->local_search_with_decimation(empty);
  EXPECT_GE(t->weighting_step_limit, 5u);
  EXPECT_LE(t->weighting_step_limit, 10u);
  EXPECT_EQ(t->weighting_steps, t->weighting_step_limit);
  EXPECT_EQ(t->tries, 1);
  EXPECT_LT(t->step, 1000u);
}

// Found by the native reader's fuzz target: one soft raise of this weight
// wrapped its unit weight. The sanitized build turns a relapse into a crash.
TEST(Limits, HugeSoftWeightSearchStaysInRange) {
  auto t = load_text(
      "p pb 2 2 9223372036854775807\n"
      "4611686000030947443 1 1 1 0\n"
      "9223372036854775807 1 1 -1 0\n");
  t->cutoff_time = 0;
  std::vector<int> empty;
  t->local_search_with_decimation(empty);
  EXPECT_EQ(t->soft_raise_limit, 0u);
  EXPECT_EQ(t->unit_weight[0], 4611686000030947443LL);
  EXPECT_EQ(state_mismatch(*t, {}), "");
}

// Variable 3 is named twice by the soft constraint (once negated): its
// scores drift from the sums of its literals' contributions at each of its
// own flips, with no weight raised at all, and in this search without the
// drift limit a neighbour's flip wrapped its soft score within a few
// thousand steps (the native reader's fuzz target found the shape, with a
// weight of 10^17 and a wrap after about 4*10^7 steps). The drift reaches
// the limit and stays there; the sanitized build turns a wrap into a crash.
TEST(Limits, DriftOfAVariableNamedTwiceStaysInRange) {
  const std::string text =
      "p pb 4 4 1000000000000000\n"
      "1500000000000000101 3000000000000 999999999989 1 2000000000017 -3 1500000000001 3 0\n"
      "70000000000 20000 0\n"
      "5 1 1 2 0\n"
      "1000000000000000 -5000000000 1 1 0\n";
  auto t = load_text(text);
  t->rng.seed(3);
  t->settings();
  t->tries = 1;
  std::vector<int> empty;
  t->init(empty);
  ASSERT_TRUE(t->repeated_in_clause[3]);
  ASSERT_GT(t->repeated_drift_limit, LLONG_MAX / 4);
  const std::vector<char> any_off_stack(t->num_vars + 1, 1);
  __int128 widest = 0;
  for (t->step = 1; t->step <= 5000; ++t->step) {
    ASSERT_LT(t->weighting_steps, t->weighting_step_limit);
    int v = t->pick_var();
    t->flip(v);
    t->time_stamp[v] = t->step;
    ASSERT_EQ(state_mismatch(*t, any_off_stack), "") << "step " << t->step;
    long long hard, soft;
    t->compute_scores(3, hard, soft);
    widest = std::max(widest, (__int128)t->sscore[3] - soft);
    widest = std::max(widest, (__int128)soft - t->sscore[3]);
  }
  EXPECT_EQ(widest, (__int128)t->repeated_drift_limit);
}
