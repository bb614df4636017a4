// Usage tests of the real `tarnwick` executable, each run in a fresh
// working folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "checker.h"
#include "io_support.h"
#include "process.h"

namespace {

const std::string binary = TARNWICK_BINARY_DIR "/tarnwick";
const std::string data = TARNWICK_TEST_DATA;

struct run_result {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

// Runs the solver with `args` in `dir`/work, with its output in files
// beside that folder so that the folder holds only what the solver made.
run_result run(const scratch_dir &dir, const std::vector<std::string> &args) {
  std::string work = dir / "work", out = dir / "stdout", err = dir / "stderr";
  std::filesystem::create_directories(work);
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(binary.c_str()));
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A file named "stdin" in the scratch folder is standard input.
    int i = open((dir / "stdin").c_str(), O_RDONLY);
    if (i >= 0) dup2(i, 0);
    if (o < 0 || e < 0 || chdir(work.c_str()) != 0) _exit(120);
    dup2(o, 1);
    dup2(e, 2);
    alarm(60);  // a hung run fails the test instead of stalling it
    execv(argv[0], argv.data());
    _exit(121);
  }
  run_result r;
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = read_file(out);
  r.err = read_file(err);
  return r;
}

std::string regex_escape(const std::string &text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

bool is_regular_file(const std::string &path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

}  // namespace

TEST(Checker, AgreesWithHandWorkedAssignments) {
  const std::string instance = read_file(data + "/example.pb");
  struct checker_case {
    const char *solution;
    const char *error_fragment;  // "" when it must read
    bool feasible;
    long long penalty;
  };
  const checker_case cases[] = {
      {"4 1 1 0 0 \n", "", true, 0},
      {"4 1 0 0 1 \n", "", true, 5},
      {"4 0 0 0 0 \n", "", false, 3},
      {"4 1 1 0 0\n", "not in the form", false, 0},
      {"3 1 1 0 \n", "variable count", false, 0},
      {"4 1 2 0 0 \n", "not 0 or 1", false, 0},
  };
  for (const checker_case &c : cases) {
    SCOPED_TRACE(c.solution);
    checked_solution s = check_solution(instance, c.solution);
    if (*c.error_fragment != '\0') {
      EXPECT_NE(s.error.find(c.error_fragment), std::string::npos) << s.error;
      continue;
    }
    EXPECT_EQ(s.error, "");
    EXPECT_EQ(s.feasible, c.feasible);
    EXPECT_EQ(s.penalty, c.penalty);
  }
}

TEST(Usage, CommandLines) {
  const std::string example = data + "/example.pb";
  const std::string bad = data + "/bad/literal-zero.pb";
  const std::string infeasible = data + "/infeasible.pb";
  const std::string usage = "Usage: tarnwick INSTANCE SECONDS\n[\\s\\S]*";
  const std::string time = "[0-9.e+-]+";
  const std::string optimum = "0\t" + time + "\t1\t[0-9]+\n";
  const std::string any_result = "-?[0-9]+\t" + time + "\t[0-9]+\t[0-9]+\n";
  struct usage_case {
    const char *what;
    std::vector<std::string> args;
    bool folder_named_solution;  // a folder is in the way of solution.res
    int status;
    std::string out, err;  // patterns for the whole of each stream
    bool written;          // solution.res holds a solution afterwards
  };
  // The long-standing message, then the system's reason.
  const std::string missing =
      "c the input filename missing.pb is invalid, please input the correct filename.\n"
      "c missing.pb: cannot be read: No such file or directory\n";
  const std::string folder =
      "c the input filename . is invalid, please input the correct filename.\n"
      "c .: cannot be read: it is a directory\n";
  const std::string refused = "c " + bad + ":3: literal 0 names no variable 1..2\n";
  const std::string none = "no feasible solution\n";
  // clang-format off
  const usage_case cases[] = {
      {"no arguments", {}, false, 2, "", usage, false},
      {"only the instance, which is not read", {"missing.pb"}, false, 2, "", usage, false},
      {"empty time limit", {"missing.pb", ""}, false, 2, "", usage, false},
      {"blank time limit", {example, " \t "}, false, 2, "", usage, false},
      {"missing instance", {"missing.pb", "5"}, false, 255, regex_escape(missing), "", false},
      {"a folder as instance", {".", "5"}, false, 255, regex_escape(folder), "", false},
      {"malformed instance", {bad, "5"}, false, 1, regex_escape(refused), "", false},
      {"limit 5", {example, "5"}, false, 0, optimum, "", true},
      {"limit with blanks around it", {example, " 5 "}, false, 0, optimum, "", true},
      {"limit with text after it", {example, "5seconds"}, false, 0, optimum, "", true},
      {"arguments after the second ignored", {example, "5", "x"}, false, 0, optimum, "", true},
      {"limit that is no number: 0", {example, "abc"}, false, 0, any_result, "", true},
      {"negative limit", {example, "-5"}, false, 0, any_result, "", true},
      {"limit beyond 32 bits is clamped", {example, "99999999999"}, false, 0, optimum, "", true},
      // Nothing feasible ends the search early: the limit alone stops it.
      {"limit 0 stops at the first clock check", {infeasible, "abc"}, false, 0, none, "", true},
      {"limit below 32 bits behaves as 0", {infeasible, "-99999999999"}, false, 0, none, "", true},
      {"solution file cannot be written", {example, "5"}, true, 1, optimum,
       "c cannot write solution.res: .*\n", false},
  };
  // clang-format on
  for (const usage_case &c : cases) {
    SCOPED_TRACE(c.what);
    scratch_dir dir;
    if (c.folder_named_solution) {
      std::filesystem::create_directories(dir / "work/solution.res");
      write_file(dir / "work/solution.res/keep", "");
    }
    run_result r = run(dir, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(std::regex_match(r.out, std::regex(c.out))) << "stdout: " << r.out;
    EXPECT_TRUE(std::regex_match(r.err, std::regex(c.err))) << "stderr: " << r.err;
    std::string solution = dir / "work/solution.res";
    EXPECT_EQ(is_regular_file(solution), c.written);
    // Nothing else is left in the working folder, temporary files included.
    std::vector<std::string> left = dir_entries(dir / "work");
    EXPECT_EQ(left, c.written || c.folder_named_solution ? std::vector<std::string>{"solution.res"}
                                                         : std::vector<std::string>{});
    if (!c.written) continue;
    checked_solution s = check_solution(read_file(c.args[0]), read_file(solution));
    ASSERT_EQ(s.error, "");
    if (r.out == "no feasible solution\n") {
      EXPECT_FALSE(s.feasible);
      continue;
    }
    EXPECT_TRUE(s.feasible);
    EXPECT_EQ(std::to_string(s.penalty), r.out.substr(0, r.out.find('\t')));
  }
}

// An instance that is solution.res, by name or by a link, is refused
// before it is read, and stays as it was.
TEST(Usage, TheInstanceIsNeverItsOwnSolutionFile) {
  for (const char *name : {"solution.res", "link.pb"}) {
    SCOPED_TRACE(name);
    scratch_dir dir;
    std::filesystem::create_directories(dir / "work");
    std::string instance = read_file(data + "/example.pb");
    write_file(dir / "work/solution.res", instance);
    if (std::string(name) == "link.pb")
      std::filesystem::create_hard_link(dir / "work/solution.res", dir / "work/link.pb");
    run_result r = run(dir, {name, "1"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("which the result would overwrite"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(dir / "work/solution.res"), instance);
  }
}

// Every malformed fixture ends the real program with status 1 and one
// "c " line naming the file, before any search or solution file.
// "-" is standard input, plain or compressed; messages call it so.
TEST(Usage, StandardInputIsTheInstance) {
  struct stdin_case {
    std::string file;  // fed on standard input
    int status;
    std::string out;  // pattern for the whole of standard output
  };
  const stdin_case cases[] = {
      {data + "/example.pb", 0, "0\t[0-9.e+-]+\t1\t[0-9]+\n"},
      {data + "/formats/example.pb.gz", 0, "0\t[0-9.e+-]+\t1\t[0-9]+\n"},
      {data + "/formats/product.opb", 0, "c cost -2\n2\t[^\n]*\n"},
      {data + "/bad/literal-zero.pb", 1, "c standard input:3: literal 0 names no variable 1..2\n"},
      // The suggested command is the one to type: "-", not the name messages use.
      {data + "/formats/classic.wcnf", 1,
       "c standard input:2: [^\n]*\nc this looks like a classic WCNF file \\(\"p wcnf\" header\\); "
       "read it with tarnwick-solve --format wcnf -\n"},
  };
  for (const stdin_case &c : cases) {
    SCOPED_TRACE(c.file);
    scratch_dir dir;
    write_file(dir / "stdin", read_file(c.file));
    run_result r = run(dir, {"-", "1"});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(std::regex_match(r.out, std::regex(c.out))) << r.out;
    EXPECT_EQ(is_regular_file(dir / "work/solution.res"), c.status == 0);
  }
}

TEST(Usage, EveryMalformedFixtureEndsWithStatusOne) {
  long long memory = (long long)sysconf(_SC_PHYS_PAGES) * sysconf(_SC_PAGESIZE);
  for (const auto &entry : std::filesystem::directory_iterator(data + "/bad")) {
    std::string path = entry.path().string();
    SCOPED_TRACE(path);
    // See the reader's table: that file's arrays take about 150 GB.
    if (entry.path().filename() == "unallocatable-variables.pb" && memory > (100LL << 30)) continue;
    scratch_dir dir;
    run_result r = run(dir, {path, "5"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(std::regex_match(r.out, std::regex("c " + regex_escape(path) + ":[^\n]+\n")))
        << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir_entries(dir / "work"), std::vector<std::string>{});
  }
}

// A stop signal ends the plain run as its time limit would: the verified
// result line, the solution file, status 0; copies of the signal arriving
// together are one request.
// Every variable has a soft constraint for each value, so no assignment is
// free and the search runs until it is stopped; the hard ones hold under
// all ones.
std::string never_free_instance(unsigned seed, int vars, int hard) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> var(1, vars), weight(1, 9);
  std::ostringstream body;
  for (int v = 1; v <= vars; ++v)
    body << weight(gen) << " 1 1 " << v << " 0\n" << weight(gen) << " 1 1 -" << v << " 0\n";
  for (int k = 0; k < hard; ++k)
    body << "1000000 1 1 " << var(gen) << " 1 -" << var(gen) << " 1 -" << var(gen) << " 0\n";
  return "p pb " + std::to_string(vars) + " " + std::to_string(2 * vars + hard) + " 1000000\n" +
         body.str();
}

TEST(Usage, AStopSignalEndsTheRunWithItsResult) {
  const std::string text = never_free_instance(21, 3000, 6000);
  const std::string any_result = "-?[0-9]+\t[0-9.e+-]+\t[0-9]+\t[0-9]+\n";
  for (std::vector<int> signals :
       {std::vector<int>{SIGTERM}, std::vector<int>{SIGINT}, std::vector<int>{SIGTERM, SIGTERM}}) {
    SCOPED_TRACE(std::string(strsignal(signals[0])) + " x" + std::to_string(signals.size()));
    scratch_dir dir;
    write_file(dir / "big.pb", text);
    process p(binary, {"big.pb", "100000"}, dir.path());
    // Past the reading; the search has begun.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (int s : signals) kill(p.pid(), s);
    outcome r = p.finish();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(std::regex_match(r.out, std::regex(any_result))) << r.out;
    checked_solution s = check_solution(text, read_file(dir / "solution.res"));
    ASSERT_EQ(s.error, "");
    EXPECT_TRUE(s.feasible);
    EXPECT_EQ(std::to_string(s.penalty), r.out.substr(0, r.out.find('\t')));
    EXPECT_EQ(dir_entries(dir.path()), (std::vector<std::string>{"big.pb", "solution.res"}));
  }
}
