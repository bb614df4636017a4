// The improvement trace: which rows it keeps, where the engines' rows fall,
// the file it writes, and who made a record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io_support.h"
#include "solve_run.h"
#include "solve_trace.h"
#include "support.h"

namespace {

std::vector<long long> costs_of(const improvement_trace &trace) {
  std::vector<long long> costs;
  for (const trace_row &row : trace.rows()) costs.push_back(row.cost);
  return costs;
}

// Only a better cost makes a row: a later phase of the run records again
// what an earlier one found.
TEST(Trace, KeepsOnlyBetterCosts) {
  improvement_trace trace(wall_seconds());
  const long long costs[] = {9, 9, 7, 8, 7, -2, -2};
  for (long long cost : costs) trace.improved(0.5, cost, "search");
  EXPECT_EQ(costs_of(trace), (std::vector<long long>{9, 7, -2}));
  EXPECT_EQ(trace.rows()[0].engine, "search");
  EXPECT_GE(trace.rows()[0].wall_seconds, 0);
}

// Each engine's row at the end of its turn, in the file's terms; cbc's only
// when it found better than z3, and the search's same cost makes no row.
TEST(Trace, EnginesRowsAtTheEndOfEachTurn) {
  instance_info info;
  info.offset = -10;
  engine_outcome engines;
  engines.warm.found = true;
  engines.warm.penalty = 15;
  engines.warm.seconds = 0.25;
  engines.milp.found = true;
  engines.milp.penalty = 12;
  engines.milp.seconds = 2;
  double start = wall_seconds();
  improvement_trace trace(start);
  trace.engines_found(engines, info, 1.0, start + 1.0);
  trace.improved(3.5, 2, "search");
  trace.improved(4.0, 1, "search");
  ASSERT_EQ(trace.rows().size(), 3u);
  EXPECT_EQ(trace.rows()[0].engine, "z3");
  EXPECT_DOUBLE_EQ(trace.rows()[0].cpu_seconds, 1.25);
  EXPECT_DOUBLE_EQ(trace.rows()[0].wall_seconds, 1.25);
  EXPECT_EQ(trace.rows()[0].cost, 5);
  EXPECT_EQ(trace.rows()[1].engine, "cbc");
  EXPECT_DOUBLE_EQ(trace.rows()[1].cpu_seconds, 3.25);
  EXPECT_EQ(trace.rows()[1].cost, 2);
  EXPECT_EQ(trace.rows()[2].cost, 1);

  engine_outcome none;
  improvement_trace empty(start);
  empty.engines_found(none, info, 0, start);
  EXPECT_TRUE(empty.rows().empty());
}

TEST(Trace, FileHoldsTheHeaderAndEveryRow) {
  scratch_dir dir;
  std::string error;
  {
    improvement_trace trace(wall_seconds());
    ASSERT_TRUE(trace.write_to(dir / "t.csv", error)) << error;
    EXPECT_EQ(read_file(dir / "t.csv"), kTraceHeader);
    trace.improved(0.125, 40, "search");
    trace.improved(1.5, 39, "cbc");
    // A higher bound is a row of the file, a lower one none; later rows carry it.
    trace.bound_rose(1.25, 30, "cdcl");
    trace.bound_rose(1.75, 29, "cdcl");
    trace.improved(2, 38, "search");
    EXPECT_EQ(trace.rows().size(), 3u) << "the rows of better costs";
    EXPECT_TRUE(trace.error().empty());
  }
  std::string text = read_file(dir / "t.csv");
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), kTraceHeader);
  EXPECT_NE(text.find("\n0.125,"), std::string::npos) << text;
  EXPECT_NE(text.find(",40,search,\n1.500,"), std::string::npos) << text;
  EXPECT_NE(text.find(",39,cbc,\n1.500,"), std::string::npos) << "seconds never go back: " << text;
  EXPECT_NE(text.find(",39,cdcl,30\n2.000,"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 14), ",38,search,30\n");

  improvement_trace missing(wall_seconds());
  EXPECT_FALSE(missing.write_to(dir / "no/such/folder/t.csv", error));
  EXPECT_NE(error.find("cannot write the trace "), std::string::npos) << error;
}

TEST(Trace, FullDeviceStopsTheTraceWithTheReason) {
  improvement_trace trace(wall_seconds());
  std::string error;
  EXPECT_FALSE(trace.write_to("/dev/full", error));
  EXPECT_EQ(error, "cannot write the trace /dev/full: No space left on device");
  // The rows are still kept for the caller.
  trace.improved(0, 3, "search");
  EXPECT_EQ(trace.rows().size(), 1u);
}

// The search records the assignment it stands on; a record elsewhere came
// from cbc's turn in the middle of the search.
TEST(Trace, RecordSourceTellsTheSearchFromCbc) {
  std::unique_ptr<Tarnwick> solver = load_text("p pb 3 1 10\n1 1 1 1 1 2 1 3 0\n");
  std::vector<int> start;
  solver->settings();
  solver->init(start);
  for (int v = 1; v <= 3; ++v) solver->best_soln[v] = solver->cur_soln[v];
  EXPECT_STREQ(record_source(*solver), "search");
  solver->best_soln[2] = 1 - solver->cur_soln[2];
  EXPECT_STREQ(record_source(*solver), "cbc");
}

}  // namespace
