// The portfolio's exchange of improvements: what the collecting side does
// with the messages of its jobs, whatever the transport.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iostream>
#include <sstream>
#include <vector>

#include "exchange.h"
#include "random.h"
#include "support.h"

namespace {

// Optimum 2: soft x1 (weight 3) against soft -x1 (weight 2); hard x2 or x3.
const char *const kInstance =
    "p pb 3 3 100\n"
    "3 1 1 1 0\n"
    "2 1 1 -1 0\n"
    "100 1 1 2 1 3 0\n";

// One message as a search sends it; `values` ("0"/"1" per variable) only
// for an improvement.
std::string message_bytes(int kind, long long penalty, const std::string &values, int tries,
                          unsigned step, unsigned long long checksum) {
  job_message m = {};
  m.kind = kind;
  m.penalty = penalty;
  m.tries = tries;
  m.step = step;
  m.feasible = kind == improvement ? 1 : 0;
  m.checksum = checksum;
  m.flips = 100;
  std::string bytes(reinterpret_cast<const char *>(&m), sizeof m);
  for (char c : values) bytes += (char)(c - '0');
  return bytes;
}

std::string improvement_bytes(long long penalty, const std::string &values, int tries = 1,
                              unsigned step = 7) {
  return message_bytes(improvement, penalty, values, tries, step,
                       (unsigned long long)penalty * 10 + tries);
}

std::string final_bytes(int tries, unsigned step, unsigned long long checksum) {
  return message_bytes(final_report, 0, "", tries, step, checksum);
}

struct captured_output {
  std::ostringstream out, err;
  std::streambuf *saved_out = std::cout.rdbuf(out.rdbuf());
  std::streambuf *saved_err = std::cerr.rdbuf(err.rdbuf());
  ~captured_output() {
    std::cout.rdbuf(saved_out);
    std::cerr.rdbuf(saved_err);
  }
};

// Only what verifies is shown and chosen, however a job's stream is cut;
// a later equal penalty does not displace the first; the report gets the
// chosen job's counters at its end.
TEST(Exchange, CollectorShowsAndChoosesOnlyVerifiedBests) {
  std::unique_ptr<Tarnwick> verifier = load_text(kInstance);
  instance_info info;
  info.format = input_format::native;
  captured_output capture;
  improvement_collector c(*verifier, info, true, false, {10, 11});
  // Job 0: penalty 3 with x1=0, x2=1 holds (3 is the weight of soft x1).
  // Job 1 claims 0 for an assignment that breaks the hard constraint, then
  // sends a true 2; job 0 then sends another 2, which arrives later.
  std::string stream0 = improvement_bytes(3, "010") + improvement_bytes(2, "110", 2, 9);
  std::string stream1 =
      improvement_bytes(0, "100") + improvement_bytes(2, "101", 1, 5) + final_bytes(4, 11, 77);
  bool new_best = false;
  // Byte by byte: whole messages only, whatever the chunks.
  std::string pending0;  // job 0's part of a message, kept for its next chunk
  for (char byte : stream0.substr(0, stream0.size() / 2 + 3)) {
    pending0 += byte;
    c.take_stream(0, pending0, new_best);
  }
  EXPECT_TRUE(new_best);
  EXPECT_EQ(c.best_penalty(), 3);
  std::string pending = stream1;
  new_best = false;
  c.take_stream(1, pending, new_best);
  EXPECT_TRUE(pending.empty());
  EXPECT_TRUE(new_best);
  EXPECT_EQ(c.best_penalty(), 2);
  EXPECT_EQ(c.best_values(), std::vector<char>({1, 0, 1}));
  pending0 += stream0.substr(stream0.size() / 2 + 3) + final_bytes(3, 20, 55);
  new_best = false;
  c.take_stream(0, pending0, new_best);
  EXPECT_FALSE(new_best) << "an equal penalty is not a new best";
  EXPECT_TRUE(c.all_finished());
  EXPECT_EQ(capture.out.str(), "o 3\no 2\n");
  EXPECT_NE(capture.err.str().find("job 1 (seed 11) reported an assignment that does not verify"),
            std::string::npos)
      << capture.err.str();

  search_summary summary;
  c.finish(summary);
  EXPECT_EQ(summary.seed_of_best, 11u);
  EXPECT_EQ(summary.flips, 200);
  EXPECT_EQ(summary.flip_checksum, 77u);
  EXPECT_EQ(verifier->tries, 4);
  EXPECT_EQ(verifier->step, 11u);
  EXPECT_EQ(verifier->opt_unsat_weight, 2);
  EXPECT_EQ(verifier->best_soln_feasible, 1);
  EXPECT_EQ(std::vector<int>(verifier->best_soln + 1, verifier->best_soln + 4),
            std::vector<int>({1, 0, 1}));
}

// Nothing verifies: the best claim is still what the report shows, so that
// it says NOT VERIFIED instead of pretending nothing was found.
TEST(Exchange, CollectorKeepsTheBestRejectedClaimForTheReport) {
  std::unique_ptr<Tarnwick> verifier = load_text(kInstance);
  instance_info info;
  captured_output capture;
  improvement_collector c(*verifier, info, true, false, {5});
  std::string stream = improvement_bytes(1, "110") + improvement_bytes(0, "100");
  bool new_best = false;
  c.take_stream(0, stream, new_best);
  EXPECT_FALSE(new_best);
  EXPECT_FALSE(c.found());
  EXPECT_EQ(capture.out.str(), "");
  search_summary summary;
  c.finish(summary);
  EXPECT_EQ(verifier->best_soln_feasible, 1);
  EXPECT_EQ(verifier->opt_unsat_weight, 0);
}

// A search's improvements go out at most once an interval, the latest
// standing for those before it, and all that is pending goes before the
// final report.
TEST(Exchange, ReporterSendsTheLatestImprovementOncePerInterval) {
  std::unique_ptr<Tarnwick> t = start(kInstance);
  std::vector<std::string> sent;
  auto sink = [](const std::string &bytes, void *into) {
    static_cast<std::vector<std::string> *>(into)->push_back(bytes);
  };
  job_reporter r(*t, sink, &sent, false, 3600);
  t->best_soln_feasible = 1;
  t->opt_unsat_weight = 3;
  r.improved(*t);
  r.clock_check(*t);
  ASSERT_EQ(sent.size(), 1u);
  t->opt_unsat_weight = 2;
  r.improved(*t);
  t->opt_unsat_weight = 1;
  r.improved(*t);
  r.clock_check(*t);
  EXPECT_EQ(sent.size(), 1u) << "within the interval";
  r.finish(*t, 0);
  ASSERT_EQ(sent.size(), 3u);
  job_message m;
  std::memcpy(&m, sent[1].data(), sizeof m);
  EXPECT_EQ(m.kind, improvement);
  EXPECT_EQ(m.penalty, 1);
  EXPECT_EQ(sent[1].size(), sizeof m + 3);
  std::memcpy(&m, sent[2].data(), sizeof m);
  EXPECT_EQ(m.kind, final_report);

  // An engine's find keeps its name when the search records it again
  // before it goes out.
  t->opt_unsat_weight = 0;
  r.set_source(cdcl_engine_index);
  r.improved(*t);
  r.improved(*t);
  r.finish(*t, 0, proved_optimal);
  ASSERT_EQ(sent.size(), 5u);
  std::memcpy(&m, sent[3].data(), sizeof m);
  EXPECT_EQ(m.engine, cdcl_engine_index);
  std::memcpy(&m, sent[4].data(), sizeof m);
  EXPECT_EQ(m.proof, proved_optimal);
}

// A job's proof settles the run only where the run's verified assignments
// agree with it: an optimum of exactly the run's best, or nothing
// admissible while nothing was found.
TEST(Exchange, CollectorTakesOnlyTheProofsTheRunAgreesWith) {
  auto claim = [](proof_claim proof, long long penalty) {
    std::string bytes = message_bytes(final_report, penalty, "", 1, 1, 0);
    job_message m;
    std::memcpy(&m, bytes.data(), sizeof m);
    m.proof = proof;
    m.feasible = proof == proved_optimal ? 1 : 0;
    std::memcpy(&bytes[0], &m, sizeof m);
    return bytes;
  };
  struct row {
    const char *what;
    std::string first;  // job 0's stream, then job 1's claim
    std::string second;
    bool proved, infeasible;
  };
  const std::vector<row> rows = {
      {"an optimum of the run's best", improvement_bytes(2, "110"), claim(proved_optimal, 2), true,
       false},
      {"an optimum above the run's best", improvement_bytes(2, "110"), claim(proved_optimal, 3),
       false, false},
      {"nothing admissible, nothing found", "", claim(proved_nothing_admissible, 0), true, true},
      {"nothing admissible, but found", improvement_bytes(3, "010"),
       claim(proved_nothing_admissible, 0), false, false},
      {"no claim", improvement_bytes(2, "110"), claim(no_proof, 2), false, false},
  };
  for (const row &c : rows) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Tarnwick> verifier = load_text(kInstance);
    instance_info info;
    captured_output capture;
    improvement_collector collector(*verifier, info, false, false, {1, 2});
    std::string first = c.first, second = c.second;
    bool new_best = false;
    collector.take_stream(0, first, new_best);
    collector.take_stream(1, second, new_best);
    EXPECT_EQ(collector.proved(), c.proved);
    EXPECT_EQ(collector.proved_infeasible(), c.infeasible);
    bool refused = capture.err.str().find("it is not taken") != std::string::npos;
    EXPECT_EQ(refused, !c.proved && std::string(c.what) != "no claim") << capture.err.str();
    search_summary summary;
    collector.finish(summary);
    EXPECT_EQ(summary.proved_by_engine, c.proved);
    EXPECT_EQ(summary.engine_proved_infeasible, c.infeasible);
  }
}

// A job's lower bound (any message carries it) is the run's when higher:
// a comment line in competition mode, the summary's, and a proof of the
// run's verified best when it meets it, whichever job found that.
TEST(Exchange, CollectorKeepsTheJobsLowerBounds) {
  auto bound = [](long long b) {
    std::string bytes = message_bytes(status, 0, "", 1, 1, 0);
    job_message m;
    std::memcpy(&m, bytes.data(), sizeof m);
    m.lower_bound = b;
    std::memcpy(&bytes[0], &m, sizeof m);
    return bytes;
  };
  struct row {
    const char *what;
    std::string first, second;  // job 0's stream, then job 1's
    bool proved;
    long long lower_bound;
    const char *out;  // the comment lines of the bounds
  };
  const std::vector<row> rows = {
      {"below the best", improvement_bytes(2, "110"), bound(1), false, 1, "c lower bound 1\n"},
      {"meets the best", improvement_bytes(2, "110"), bound(1) + bound(2), true, 2,
       "c lower bound 1\nc lower bound 2\n"},
      {"a lower one later", bound(2), bound(1) + improvement_bytes(2, "110"), true, 2,
       "c lower bound 2\n"},
      {"nothing found", "", bound(2), false, 2, "c lower bound 2\n"},
  };
  for (const row &c : rows) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Tarnwick> verifier = load_text(kInstance);
    instance_info info;
    info.format = input_format::native;
    captured_output capture;
    improvement_collector collector(*verifier, info, true, false, {1, 2});
    std::string first = c.first, second = c.second;
    bool new_best = false;
    collector.take_stream(0, first, new_best);
    collector.take_stream(1, second, new_best);
    EXPECT_EQ(collector.proved(), c.proved);
    std::string bounds;
    std::istringstream lines(capture.out.str());
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("c lower bound", 0) == 0) bounds += line + "\n";
    EXPECT_EQ(bounds, c.out);
    search_summary summary;
    collector.finish(summary);
    EXPECT_EQ(summary.proved_by_engine, c.proved);
    EXPECT_EQ(summary.lower_bound, c.lower_bound);
  }
}

// The run's bests to the jobs: whole messages only, however the stream is
// cut, and only a better one replaces what a job has.
TEST(Exchange, RelayedBestsArriveWholeAndOnlyBetter) {
  std::string stream =
      best_message(5, {1, 0, 1}) + best_message(7, {0, 0, 0}) + best_message(2, {0, 1, 1});
  shared_best best;
  std::string pending;
  std::vector<long long> seen;
  for (char byte : stream) {
    pending += byte;
    if (take_best_messages(pending, 3, best)) seen.push_back(best.penalty);
  }
  EXPECT_TRUE(pending.empty());
  EXPECT_EQ(seen, std::vector<long long>({5, 2}));
  EXPECT_EQ(best.values, std::vector<int>({0, 0, 1, 1}));
}

// The generator treats seed 0 as seed 1: a portfolio never runs both, and
// every other seed is its own stream.
TEST(Exchange, PortfolioSeedsAreDistinctStreams) {
  struct seeds_case {
    std::uint32_t first;
    int searches;
    std::vector<std::uint32_t> seeds;
  };
  const std::vector<seeds_case> cases = {
      {5, 3, {5, 6, 7}},
      {0, 1, {0}},
      {0, 3, {0, 2, 3}},
      {1, 3, {1, 2, 3}},
      {4294967294u, 4, {4294967294u, 4294967295u, 0, 2}},
  };
  for (const seeds_case &c : cases)
    EXPECT_EQ(portfolio_seeds(c.first, c.searches), c.seeds) << c.first << " x " << c.searches;
  random_generator zero(0), one(1);
  EXPECT_EQ(zero.next(), one.next()) << "the coincidence the seeds avoid";
}

// The wall-clock deadline stretches the processor seconds by the share of a
// processor each search gets, never below one.
TEST(Exchange, ReportDeadlineFollowsTheProcessorShare) {
  EXPECT_DOUBLE_EQ(report_deadline(100, 10, 4, 8), 100 + 10 * 1.1 + 1);
  EXPECT_DOUBLE_EQ(report_deadline(100, 10, 8, 4), 100 + 10 * 2 * 1.1 + 1);
  EXPECT_DOUBLE_EQ(report_deadline(100, -3, 2, 2), 101) << "nothing left to search";
}

}  // namespace
