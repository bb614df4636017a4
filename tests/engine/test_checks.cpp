// The consistency checks and the short result line. check_new_score ends
// the process, so it runs in death tests, with standard output sent to
// standard error, where the death test matches it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <sstream>

#include "instance_gen.h"
#include "support.h"

namespace {

// Exit status of a child whose check returned instead of ending it.
const int kReturned = 3;

// x1 + x2 + x3 >= 2 (hard), ~x1 + x2 >= 1 (soft 3), 2 ~x2 >= 2 (soft 2);
// x4 occurs nowhere. All 0 leaves the hard constraint unsatisfied.
const char *const kInstance =
    "p pb 4 3 10\n"
    "10 2 1 1 1 2 1 3 0\n"
    "3 1 1 -1 1 2 0\n"
    "2 2 2 -2 0\n";

void stdout_to_stderr() {
  std::cout.flush();
  std::fflush(stdout);
  dup2(STDERR_FILENO, STDOUT_FILENO);
}

// An extended regular expression that matches exactly `text`.
std::string exactly(const std::string &text) {
  std::string re = "^";
  for (char c : text) {
    if (std::string(".[]()*+?{}|^$\\").find(c) != std::string::npos) re += '\\';
    re += c;
  }
  return re + "$";
}

// Runs `f` and returns what it wrote on standard output.
std::string captured_stdout(const std::function<void()> &f) {
  std::cout.flush();
  std::fflush(stdout);
  FILE *sink = std::tmpfile();
  int saved = dup(STDOUT_FILENO);
  dup2(fileno(sink), STDOUT_FILENO);
  f();
  std::cout.flush();
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::rewind(sink);
  std::string text;
  for (int c; (c = std::fgetc(sink)) != EOF;) text += (char)c;
  std::fclose(sink);
  return text;
}

// The report check_new_score prints for variable v of `t`, given the hard
// score it recomputes.
std::string score_report(const Tarnwick &t, int v, long long tem_score) {
  std::ostringstream out;
  out << "score is worng in variable " << v << "\ntem_score is " << tem_score
      << "\nscore function is " << t.score[v] << "\nflip num is " << t.step << "\n";
  for (int i = 0; i < t.var_lit_count[v]; ++i) out << t.var_lit[v][i].clause_num << " ";
  return out.str() + "\n";
}

void check_and_return(Tarnwick &t) {
  stdout_to_stderr();
  t.check_new_score();
  std::exit(kReturned);
}

}  // namespace

TEST(CheckNewScore, ReturnsSilentlyOnAFreshState) {
  auto t = start(kInstance);
  EXPECT_EQ(t->score[4], 0);
  EXPECT_EQ(t->sscore[4], 0);
  EXPECT_EXIT(check_and_return(*t), ::testing::ExitedWithCode(kReturned), exactly(""));
}

TEST(CheckNewScore, ReportsAWrongHardScore) {
  auto t = start(kInstance);
  t->step = 17;
  long long right = t->score[2];
  t->score[2] += 5;
  EXPECT_EXIT(check_and_return(*t), ::testing::ExitedWithCode(0),
              exactly(score_report(*t, 2, right)));
}

TEST(CheckNewScore, AWrongSoftScoreIsReportedWithTheHardValues) {
  auto t = start(kInstance);
  t->step = 4;
  t->sscore[1] -= 2;
  EXPECT_EXIT(check_and_return(*t), ::testing::ExitedWithCode(0),
              exactly(score_report(*t, 1, t->score[1])));
}

TEST(CheckNewScore, ReportsOnlyTheLowestWrongVariable) {
  auto t = start(kInstance);
  long long right = t->score[2];
  t->score[3] += 1;
  t->score[2] -= 1;
  t->soft_unsat_weight += 7;  // never reached
  EXPECT_EXIT(check_and_return(*t), ::testing::ExitedWithCode(0),
              exactly(score_report(*t, 2, right)));
}

TEST(CheckNewScore, ReportsAWrongPenaltyWhenEveryScoreIsRight) {
  auto t = start(kInstance);
  t->soft_unsat_weight += 1;
  EXPECT_EXIT(check_and_return(*t), ::testing::ExitedWithCode(0),
              exactly("verify softunsat weight wrong \n"));
}

TEST(CheckNewScore, AVariableWithoutOccurrencesMustScoreZero) {
  auto t = start(kInstance);
  t->score[4] = 1;
  EXPECT_EXIT(check_and_return(*t), ::testing::ExitedWithCode(0),
              exactly("score is worng in variable 4\ntem_score is 0\nscore function is 1\n"
                      "flip num is " +
                      std::to_string(t->step) + "\n\n"));
}

TEST(CheckNewScore, ASurplusAtLeastTheCoefficientContributesNothing) {
  // 3 x1 + 1 x2 >= 1 with both true: s - d = 3, so x2 (w = 1) and x1
  // (w = 3) lose nothing by a flip.
  auto t = start("p pb 2 1 10\n10 1 3 1 1 2 0\n", {0, 1, 1});
  EXPECT_EQ(t->score[1], 0);
  EXPECT_EQ(t->score[2], 0);
  EXPECT_EXIT(check_and_return(*t), ::testing::ExitedWithCode(kReturned), exactly(""));
}

TEST(CheckNewScore, TheDriverRunsItEveryCheckInterval) {
  // All 0 is feasible with penalty 8, so step 1 records it; the callback
  // then corrupts a score, which the check of that same step must catch.
  auto t = load_text(
      "p pb 2 3 100\n"
      "100 1 1 -1 1 -2 0\n"
      "5 1 1 1 0\n"
      "3 1 1 2 0\n");
  t->check_interval = 1;
  t->cutoff_time = 60;
  t->on_improvement = [](Tarnwick &s, void *) { s.score[1] += 1000; };
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        std::vector<int> init;
        t->local_search_with_decimation(init);
        std::exit(kReturned);
      },
      ::testing::ExitedWithCode(0),
      "^score is worng in variable 1\ntem_score is -?[0-9]+\nscore function is -?[0-9]+\n"
      "flip num is 1\n0 1 \n$");
}

TEST(CheckNewScore, AnAgreeingSearchPassesEveryCheck) {
  // A limit of 0 stops the search at its first clock check, step 1000.
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("instance seed " + std::to_string(seed));
    auto t = load_text(random_instance(seed, {12, 24}));
    t->check_interval = 1;
    t->cutoff_time = 0;
    t->rng.seed(seed);
    EXPECT_EXIT(
        {
          stdout_to_stderr();
          std::vector<int> init;
          t->local_search_with_decimation(init);
          std::exit(kReturned);
        },
        ::testing::ExitedWithCode(kReturned), exactly(""));
  }
}

TEST(CheckNewScore, IntervalDefaultsToTheBuildOption) {
  Tarnwick t;
  EXPECT_EQ(t.check_interval, (unsigned)TARNWICK_CHECK_EVERY);
}

TEST(CheckSoftunsatWeight, PrintsTheStepAndBothPenaltiesOnADifference) {
  auto t = start("p pb 1 1 100\n57 1 1 1 0\n");
  ASSERT_EQ(t->soft_unsat_weight, 57);
  t->soft_unsat_weight = 60;
  t->step = 42;
  EXPECT_EQ(captured_stdout([&] { t->check_softunsat_weight(); }),
            "42\nverify unsat weight is57 and soft unsat weight is 60\n");
  EXPECT_EQ(t->soft_unsat_weight, 60);
}

TEST(CheckSoftunsatWeight, SilentWhenThePenaltiesAgree) {
  auto t = start(kInstance, {0, 1, 1, 0, 0});
  EXPECT_EQ(captured_stdout([&] { t->check_softunsat_weight(); }), "");
}

TEST(SimplePrint, PrintsPenaltyAndTimeOfAVerifiedAssignment) {
  auto t = start(kInstance);
  // x1 = x2 = 1: the hard constraint and ~x1 + x2 hold; 2 ~x2 >= 2 falls
  // short by 2 at a unit weight of 1.
  t->best_soln[1] = 1;
  t->best_soln[2] = 1;
  t->best_soln_feasible = 1;
  t->opt_unsat_weight = 2;
  t->opt_time = 3.25;
  EXPECT_EQ(captured_stdout([&] { t->simple_print(); }), "2\t3.25\n");
}

TEST(SimplePrint, SaysSoWhenTheAssignmentDoesNotVerify) {
  auto t = start(kInstance);
  t->best_soln[1] = 1;
  t->best_soln[2] = 1;
  t->best_soln_feasible = 1;
  t->opt_unsat_weight = 1;
  EXPECT_EQ(captured_stdout([&] { t->simple_print(); }),
            "c Error: find opt=1, but verified opt=2\nsolution is wrong \n");
}

TEST(SimplePrint, PrintsMinusOnesWithoutAnAssignment) {
  auto t = start(kInstance);
  t->best_soln_feasible = 0;
  EXPECT_EQ(captured_stdout([&] { t->simple_print(); }), "-1\t-1\n");
}
