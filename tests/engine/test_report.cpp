#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "io_support.h"
#include "support.h"

namespace {

const char *const example =
    "p pb 4 4 10\n10 2 1 3 2 1 1 -2 0\n10 1 1 -1 1 -3 0\n3 1 1 2 0\n2 2 2 -4 0\n";

// A solver that recorded `values` (one character per variable) at penalty
// `opt`, found at `time` in try `tries`, stopped at `step`; it writes its
// solution file into `dir`.
std::unique_ptr<Tarnwick> recorded(const std::string &text, const std::string &values,
                                   long long opt, const scratch_dir &dir, double time = 3.25,
                                   int tries = 1, unsigned step = 987) {
  auto t = start(text);
  for (int v = 1; v <= t->num_vars; ++v) t->best_soln[v] = values[v - 1] - '0';
  t->best_soln_feasible = 1;
  t->opt_unsat_weight = opt;
  t->opt_time = time;
  t->tries = tries;
  t->step = step;
  t->solution_path = dir / "solution.res";
  return t;
}

struct report {
  std::string out, err;
};

report print(Tarnwick &t) {
  capture_stream out(std::cout), err(std::cerr);
  t.print_best_solution();
  return {out.text(), err.text()};
}

}  // namespace

TEST(Report, ResultLineIsTabSeparatedWithDefaultNumberForms) {
  struct line_case {
    double time;
    int tries;
    unsigned step;
    const char *line;
  };
  const line_case cases[] = {
      {3.25, 1, 987, "120\t3.25\t1\t987\n"},
      {12.345678, 2, 5, "120\t12.3457\t2\t5\n"},
      {0, 1, 1, "120\t0\t1\t1\n"},
      {0.5, 1, 1, "120\t0.5\t1\t1\n"},
      {1234567.0, 1, 1, "120\t1.23457e+06\t1\t1\n"},
      {100, 3, 4294967295u, "120\t100\t3\t4294967295\n"},
  };
  for (const line_case &c : cases) {
    SCOPED_TRACE(c.line);
    scratch_dir dir;
    auto t = recorded("p pb 1 1 1000\n120 1 1 1 0\n", "0", 120, dir, c.time, c.tries, c.step);
    report r = print(*t);
    EXPECT_EQ(r.out, c.line);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(t->solution_written);
  }
}

TEST(Report, VerifiedRunWritesItsAssignment) {
  scratch_dir dir;
  auto t = recorded(example, "1001", 5, dir);
  report r = print(*t);
  EXPECT_EQ(r.out, "5\t3.25\t1\t987\n");
  EXPECT_EQ(read_file(dir / "solution.res"), "4 1 0 0 1 \n");
  EXPECT_EQ(dir_entries(dir.path()), std::vector<std::string>{"solution.res"});
  // An ordinary output file, not the private mode of a temporary one.
  mode_t mask = umask(0);
  umask(mask);
  struct stat st;
  ASSERT_EQ(stat((dir / "solution.res").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(Report, PenaltyZeroAndNoVariables) {
  scratch_dir dir;
  auto t = recorded(example, "1100", 0, dir, 0.02, 1, 3);
  EXPECT_EQ(print(*t).out, "0\t0.02\t1\t3\n");
  EXPECT_EQ(read_file(dir / "solution.res"), "4 1 1 0 0 \n");

  auto empty = recorded("p pb 0 0 1\n", "", 0, dir, 0, 1, 1);
  EXPECT_EQ(print(*empty).out, "0\t0\t1\t1\n");
  EXPECT_EQ(read_file(dir / "solution.res"), "0 \n");
}

TEST(Report, NeverFeasiblePrintsOneMessageAndWritesZeros) {
  for (int feasible : {0, 2}) {
    SCOPED_TRACE(feasible);
    scratch_dir dir;
    // Nothing was ever recorded: best_soln is as the load left it, and the
    // all-0 assignment breaks a hard constraint, so a verification called
    // by mistake would print.
    auto t = load_text(example);
    t->best_soln_feasible = feasible;
    t->solution_path = dir / "solution.res";
    report r = print(*t);
    EXPECT_EQ(r.out, "no feasible solution\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir / "solution.res"), "4 0 0 0 0 \n");
    EXPECT_TRUE(t->solution_written);
  }
}

TEST(Report, FailedVerificationFollowsItsDiagnosticsAndStillWritesTheFile) {
  scratch_dir dir;
  auto hard = recorded(example, "0000", 0, dir);
  EXPECT_EQ(print(*hard).out,
            "c Error: hard clause 0 is not satisfied\nc 3 1 -2 \nc 0 0 0 \n"
            "verify solion wrong \n");
  EXPECT_EQ(read_file(dir / "solution.res"), "4 0 0 0 0 \n");

  auto mismatch = recorded(example, "1001", 7, dir);
  EXPECT_EQ(print(*mismatch).out,
            "c Error: find opt=7, but verified opt=5\nverify solion wrong \n");
  EXPECT_EQ(read_file(dir / "solution.res"), "4 1 0 0 1 \n");
}

TEST(Report, ExistingFileIsReplacedWhole) {
  scratch_dir dir;
  write_file(dir / "solution.res", "12 1 1 1 1 1 1 1 1 1 1 1 1 \nsecond line\n");
  auto t = recorded(example, "1001", 5, dir);
  print(*t);
  EXPECT_EQ(read_file(dir / "solution.res"), "4 1 0 0 1 \n");
  EXPECT_EQ(dir_entries(dir.path()), std::vector<std::string>{"solution.res"});
}

TEST(Report, UnwritableTargetIsReportedOnStandardError) {
  struct target_case {
    const char *what;
    bool folder_in_the_way;         // the target's name is taken by a non-empty folder
    std::string path;               // relative to the scratch folder
    std::vector<std::string> left;  // what the scratch folder holds afterwards
  };
  const target_case cases[] = {
      {"a folder that does not exist", false, "missing/solution.res", {}},
      {"a target that is a folder in use", true, "taken/solution.res", {"taken"}},
  };
  for (const target_case &c : cases) {
    SCOPED_TRACE(c.what);
    scratch_dir dir;
    if (c.folder_in_the_way) {
      std::filesystem::create_directories(dir / "taken/solution.res");
      write_file(dir / "taken/solution.res/keep", "kept");
    }
    auto t = recorded(example, "1001", 5, dir);
    t->solution_path = dir / c.path;
    report r = print(*t);
    EXPECT_EQ(r.out, "5\t3.25\t1\t987\n");
    EXPECT_NE(r.err.find("cannot write " + t->solution_path), std::string::npos) << r.err;
    EXPECT_FALSE(t->solution_written);
    EXPECT_EQ(dir_entries(dir.path()), c.left);
    if (c.folder_in_the_way) {
      // Neither the folder nor its contents were touched, and no temporary
      // file was left beside it.
      EXPECT_EQ(dir_entries(dir / "taken"), std::vector<std::string>{"solution.res"});
      EXPECT_EQ(read_file(dir / "taken/solution.res/keep"), "kept");
    }
  }
}

// A full disk, simulated with a file size limit in a child process: the
// write fails part way, the old file stays as it was and no temporary file
// is left behind.
TEST(Report, FailedWriteKeepsTheOldFile) {
  scratch_dir dir;
  const std::string path = dir / "solution.res";
  write_file(path, "old\n");
  auto t = load_text("p pb 200 0 5\n");
  child_result child = run_in_child([&](int out_fd) {
    dup2(out_fd, STDERR_FILENO);
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {64, 64};
    setrlimit(RLIMIT_FSIZE, &limit);
    return t->write_solution_file(path) ? 0 : 1;
  });
  EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 1)
      << "child status " << child.status;
  EXPECT_EQ(child.output, "c cannot write " + path + ": File too large\n");
  EXPECT_EQ(read_file(path), "old\n");
  EXPECT_EQ(dir_entries(dir.path()), std::vector<std::string>{"solution.res"});
}
