// End-to-end tests of tarnwick-solve: the real executable, run in a fresh
// temporary directory, its output and solution file checked by small
// independent readers of the native, OPB/WBO and WCNF formats.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "instance_gen.h"
#include "process.h"

namespace fs = std::filesystem;

namespace {

const char *const kSolve = TARNWICK_BINARY_DIR "/tarnwick-solve";

// ---- Processes --------------------------------------------------------------

std::string describe(const std::vector<std::string> &args) {
  std::string s = "tarnwick-solve";
  for (const std::string &a : args) s += " " + a;
  return s;
}

outcome run(const std::vector<std::string> &args, const fs::path &dir,
            const std::string &input = std::string(), const char *program = kSolve) {
  process p(program, args, dir, "", input);
  return p.finish();
}

// A fresh directory per test, removed afterwards.
class Solve : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tarnwick-solve-XXXXXX").string();
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string write(const std::string &name, const std::string &text) {
    std::ofstream(dir_ / name) << text;
    return name;
  }
  std::string read(const std::string &name) {
    std::ifstream in(dir_ / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool exists(const std::string &name) { return fs::exists(dir_ / name); }
  // Files left in the directory other than the ones named.
  std::vector<std::string> others(const std::vector<std::string> &expected) {
    std::vector<std::string> found;
    for (const auto &entry : fs::directory_iterator(dir_)) {
      std::string name = entry.path().filename().string();
      if (std::find(expected.begin(), expected.end(), name) == expected.end())
        found.push_back(name);
    }
    return found;
  }
  fs::path dir_;
};

// ---- Independent check of the native format ------------------------------

struct native_instance {
  int vars = 0;
  long long top = 0;
  struct constraint {
    long long weight;
    long long degree;
    std::vector<std::pair<long long, int>> terms;  // coefficient, literal
  };
  std::vector<constraint> constraints;
};

native_instance parse_native(const std::string &text) {
  native_instance inst;
  std::istringstream in(text);
  std::string line;
  bool header = false;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == 'c') continue;
    std::istringstream fields(line);
    if (!header) {
      std::string p, kind;
      int count;
      fields >> p >> kind >> inst.vars >> count >> inst.top;
      header = true;
      continue;
    }
    native_instance::constraint c;
    fields >> c.weight >> c.degree;
    long long coefficient;
    int literal;
    while (fields >> coefficient && coefficient != 0 && fields >> literal)
      c.terms.push_back({coefficient, literal});
    inst.constraints.push_back(c);
  }
  return inst;
}

struct check {
  bool feasible = true;
  long long penalty = 0;
};

// Values are indexed by variable, entry 0 unused. A soft constraint short
// of its degree by d pays d times its weight per unit, rounded up.
check evaluate(const native_instance &inst, const std::vector<int> &values) {
  check r;
  for (const auto &c : inst.constraints) {
    long long sum = 0;
    for (const auto &[coefficient, literal] : c.terms) {
      int v = std::abs(literal);
      if ((values.at(v) == 1) == (literal > 0)) sum += coefficient;
    }
    if (sum >= c.degree) continue;
    if (c.weight == inst.top) {
      r.feasible = false;
    } else {
      long long unit = c.degree > 0 ? (c.weight + c.degree - 1) / c.degree : c.weight;
      r.penalty += (c.degree - sum) * unit;
    }
  }
  return r;
}

// The solution file: the number of variables, then one value each.
std::vector<int> parse_solution(const std::string &text, int vars) {
  std::istringstream in(text);
  int n = -1;
  in >> n;
  EXPECT_EQ(n, vars) << "solution file: " << text.substr(0, 80);
  std::vector<int> values(1, 0);
  int value;
  while (in >> value) values.push_back(value);
  EXPECT_EQ((int)values.size(), vars + 1) << "values in the solution file";
  for (int v : values) EXPECT_TRUE(v == 0 || v == 1);
  values.resize(vars + 1, 0);
  return values;
}

// The "v" line of competition mode in the PB style: x1 -x2 ...
std::vector<int> parse_value_line(const std::string &out, int vars) {
  std::vector<int> values(vars + 1, -1);
  values[0] = 0;
  std::istringstream in(out);
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    if (line.rfind("v", 0) != 0) continue;
    ++lines;
    std::istringstream lits(line.substr(1));
    std::string lit;
    while (lits >> lit) {
      bool negative = lit[0] == '-';
      int v = std::stoi(lit.substr(negative ? 2 : 1));
      EXPECT_EQ(lit[negative ? 1 : 0], 'x') << lit;
      if (v >= 1 && v <= vars) values[v] = negative ? 0 : 1;
    }
  }
  EXPECT_EQ(lines, 1) << "v lines";
  for (int v = 1; v <= vars; ++v) EXPECT_NE(values[v], -1) << "x" << v << " missing";
  return values;
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The cost of the last "o" line, or -1 without one.
// Every "o" line's cost is below the one before.
void expect_falling_costs(const std::string &out) {
  long long previous = -1;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("o ", 0) != 0) continue;
    long long cost = std::stoll(line.substr(2));
    if (previous >= 0) {
      EXPECT_LT(cost, previous) << line;
    }
    previous = cost;
  }
}

long long last_o(const std::string &out) {
  long long cost = -1;
  for (const std::string &line : lines_of(out))
    if (line.rfind("o ", 0) == 0) cost = std::stoll(line.substr(2));
  return cost;
}

std::vector<std::string> status_lines(const std::string &out) {
  std::vector<std::string> s;
  for (const std::string &line : lines_of(out))
    if (line.rfind("s ", 0) == 0) s.push_back(line);
  return s;
}

// ---- Instances ---------------------------------------------------------------

// Optimum 0: x1 and x2 must be 1 (hard); the soft ones agree.
const char *const kZeroOptimum =
    "p pb 4 4 10\n"
    "10 2 1 3 2 1 1 -2 0\n"
    "10 1 1 -1 1 -3 0\n"
    "3 1 1 2 0\n"
    "2 2 2 -4 0\n";
// Optimum 2: soft x1 (weight 3) against soft -x1 (weight 2); hard x2 or x3.
const char *const kPositiveOptimum =
    "p pb 3 3 100\n"
    "3 1 1 1 0\n"
    "2 1 1 -1 0\n"
    "100 1 1 2 1 3 0\n";
// No assignment holds x1 and -x1.
const char *const kInfeasible =
    "p pb 2 3 100\n"
    "100 1 1 1 0\n"
    "100 1 1 -1 0\n"
    "5 1 1 2 0\n";

// Random clauses of three distinct variables over `vars` variables, one in
// `hard_every` hard. With `planted`, every clause holds under a hidden
// assignment, so the optimum is 0; without, two contradicting soft units
// keep it above 0.
std::string random_instance(unsigned seed, int vars, int clauses, int hard_every, bool planted) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> var(1, vars), coin(0, 1), weight(1, 9);
  std::vector<int> hidden(vars + 1);
  for (int &h : hidden) h = coin(gen);
  std::ostringstream body;
  int count = 0;
  const long long top = 1000000;
  if (!planted) {
    body << "4 1 1 1 0\n4 1 1 -1 0\n";
    count += 2;
  }
  for (int k = 0; k < clauses; ++k) {
    int lits[3];
    bool holds = false;
    for (int i = 0; i < 3; ++i) {
      int v;
      do v = var(gen);
      while ((i > 0 && std::abs(lits[0]) == v) || (i > 1 && std::abs(lits[1]) == v));
      lits[i] = coin(gen) ? v : -v;
      holds = holds || (hidden[v] == 1) == (lits[i] > 0);
    }
    if (planted && !holds) lits[0] = -lits[0];
    body << (k % hard_every == 0 ? top : weight(gen)) << " 1";
    for (int l : lits) body << " 1 " << l;
    body << " 0\n";
    ++count;
  }
  return "p pb " + std::to_string(vars) + " " + std::to_string(count) + " " + std::to_string(top) +
         "\n" + body.str();
}

// ---- Option parsing ----------------------------------------------------------

struct usage_case {
  std::vector<std::string> args;  // "INST" stands for a valid instance file
  int status;
  const char *out_pattern;  // searched in standard output ("" for any)
  const char *err_pattern;  // searched in standard error ("" for any)
  bool writes_solution;
};

TEST_F(Solve, OptionTable) {
  const usage_case cases[] = {
      {{"--help"}, 0, "--time S.*=300", "", false},
      {{"-h"}, 0, "--seed N.*=wall clock", "", false},
      {{"--version"}, 0, "^tarnwick-solve [0-9]+\\.[0-9]+\\.[0-9]+\n$", "", false},
      {{}, 2, "", "INSTANCE is required", false},
      {{"--bogus", "INST"}, 2, "", "--bogus", false},
      // A second instance makes a batch, which writes JSON lines only.
      {{"INST", "extra", "-o", "competition"}, 2, "", "JSON lines only", false},
      {{"INST", "--time"}, 2, "", "--time", false},
      {{"--time", "abc", "INST"}, 2, "", "--time: 'abc' is not a whole number", false},
      {{"--time", "-5", "INST"}, 2, "", "--time: '-5' is not a whole number", false},
      {{"--time", "1e3", "INST"}, 2, "", "--time: '1e3' is not a whole number", false},
      {{"--time", "2147483648", "INST"}, 2, "", "--time: '2147483648' is outside", false},
      {{"--seed", "0x10", "INST"}, 2, "", "--seed: '0x10' is not a whole number", false},
      {{"--seed", "4294967296", "INST"}, 2, "", "--seed: '4294967296' is outside", false},
      {{"--jobs", "0", "INST"}, 2, "", "--jobs: '0' is outside 1 .. 1024", false},
      {{"--output", "xml", "INST"}, 2, "", "'xml' is not one of result, competition, json", false},
      {{"--format", "pdf", "INST"},
       2,
       "",
       "'pdf' is not one of auto, native, opb, wbo, wcnf",
       false},
      {{"--init", "sideways", "INST"},
       2,
       "",
       "'sideways' is not one of zero, random, decimation",
       false},
      {{"--progress", "--no-progress", "INST"}, 2, "", "contradict", false},
      {{"--pure", "--warm-start", "1", "INST"}, 2, "", "--pure contradicts", false},
      {{"--pure", "--restart-after", "0", "INST"}, 2, "", "--pure contradicts", false},
      {{"--pure", "--milp", "0", "--cdcl", "0", "INST"}, 2, "", "--pure contradicts", false},
      {{"--milp", "1.5", "INST"}, 2, "", "--milp: '1.5' is not a whole number", false},
      {{"--pure", "--milp-after", "1", "INST"}, 2, "", "--pure contradicts", false},
      {{"--warm-start", "-1", "INST"}, 2, "", "--warm-start: '-1' is not a whole number", false},
      {{"--scale-weights", "1.5", "INST"}, 2, "", "--scale-weights: '1.5' is not a whole", false},
      {{"--restart-after", "x", "INST"}, 2, "", "--restart-after: 'x' is not a whole", false},
      // Valid command lines; the instance's optimum is 0.
      {{"--seed", "4294967295", "INST"}, 0, "^c seed 4294967295\n0\t", "", true},
      {{"-s", "7", "-t", "5", "INST"}, 0, "^c seed 7\n0\t", "", true},
      {{"INST"}, 0, "^c seed [0-9]+\n0\t", "", true},
      {{"--format", "native", "--init", "random", "INST"}, 0, "\n0\t", "", true},
      {{"--init", "decimation", "INST"}, 0, "\n0\t", "", true},
      {{"--pure", "INST"}, 0, "\n0\t", "", true},
      {{"--warm-start", "0", "--scale-weights", "1", "--restart-after", "1", "INST"},
       0,
       "\n0\t",
       "",
       true},
      {{"--solution", "-", "INST"}, 0, "\n0\t[^\n]*\n4 1 1 0 0 \n$", "", false},
      {{"-o", "competition", "-j", "2", "INST"}, 30, "s OPTIMUM FOUND", "", true},
      // Input errors are not usage errors.
      {{"missing.pb"}, 1, "", "missing.pb: cannot be read", false},
      {{"bad.pb"}, 1, "", "bad.pb:2:", false},
      {{"--format", "opb", "INST"}, 1, "", "instance.pb:1:", false},
      // The solution's path is checked before the instance is read.
      {{"--solution", "no/such/dir/out.res", "INST"},
       2,
       "",
       "cannot write no/such/dir/out.res: No such file or directory",
       false},
      {{"--solution", ".", "INST"}, 2, "", "cannot write \\.: Is a directory", false},
      {{"--solution", "", "INST"}, 2, "", "--solution: an empty file name", false},
      {{"--solution", "x.res", "--no-solution", "INST"}, 2, "", "contradict", false},
      {{"--solution", "-", "-o", "json", "INST"}, 2, "", "would mix with the JSON", false},
      {{"--no-solution", "-o", "competition", "INST"}, 30, "s OPTIMUM FOUND", "", false},
      {{"--solution", "-", "-o", "competition", "INST"},
       30,
       "\nv x1 x2 -x3 -x4\n4 1 1 0 0 \n$",
       "",
       false},
      // Unknown options are named, also where the instance belongs.
      {{"-dash.pb"}, 2, "", "unknown option -dash.pb; use ./-dash.pb or -- for a file", false},
      {{"--time", "1", "-dash.pb"}, 2, "", "unknown option -dash.pb", false},
      {{"--", "-dash.pb"}, 1, "", "-dash.pb: cannot be read: No such file", false},
      // Names are read in any case.
      {{"-o", "Competition", "-f", "NATIVE", "--init", "Zero", "INST"}, 30, "s OPTIMUM", "", true},
      // Messages name the cause.
      {{"."}, 1, "", "^tarnwick-solve: \\.: cannot be read: it is a directory\n$", false},
      {{"-q", "-v", "INST"}, 2, "", "--quiet and --verbose contradict", false},
      {{"-q", "--progress", "INST"}, 2, "", "--quiet and --progress contradict", false},
      {{"--wall-time", "-1", "INST"}, 2, "", "--wall-time: '-1' is not a whole number", false},

  };
  for (const usage_case &c : cases) {
    std::vector<std::string> args;
    for (const std::string &a : c.args) args.push_back(a == "INST" ? "instance.pb" : a);
    write("instance.pb", kZeroOptimum);
    write("bad.pb", "p pb 2 1 10\n10 1 1 3 0\n");
    fs::remove(dir_ / "solution.res");
    outcome r = run(args, dir_);
    SCOPED_TRACE(describe(args) + "\nstdout: " + r.out + "\nstderr: " + r.err);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(std::regex_search(r.out, std::regex(c.out_pattern)));
    EXPECT_TRUE(std::regex_search(r.err, std::regex(c.err_pattern)));
    EXPECT_EQ(exists("solution.res"), c.writes_solution);
    if (c.status == 2) {
      EXPECT_EQ(r.out, "") << "a usage error prints only on standard error";
    }
  }
}

TEST_F(Solve, HelpListsEveryOptionWithItsDefault) {
  outcome r = run({"--help"}, dir_);
  for (const char *option : {"--time S.*=300",
                             "--seed N.*=wall clock",
                             "--format FMT=auto",
                             "--output MODE=result",
                             "--solution FILE=solution.res",
                             "--init KIND=zero",
                             "--progress",
                             "--no-progress",
                             "--jobs N.*=1",
                             "--warm-start S.*=3",
                             "--milp S.*=no cap",
                             "--engines LIST.*=search,milp,cdcl",
                             "--shares RULE.*=adaptive",
                             "--milp-after S.*=0",
                             "--scale-weights T.*=10000",
                             "--restart-after S.*=5 with --jobs, else 0",
                             "--roles LIST=by the number of jobs",
                             "--pure",
                             "--version",
                             "--help",
                             "--wall-time S.*=0",
                             "--no-solution",
                             "--trace FILE",
                             "-q,.*--quiet",
                             "-v,.*--verbose"})
    EXPECT_TRUE(std::regex_search(r.out, std::regex(option))) << option << "\n" << r.out;
}

// ---- Output modes --------------------------------------------------------------

TEST_F(Solve, ResultModePrintsTheResultLineAndWritesTheSolution) {
  write("instance.pb", kZeroOptimum);
  outcome r = run({"--seed", "3", "instance.pb"}, dir_);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(std::regex_match(r.out, std::regex("c seed 3\n0\t[0-9.e+-]+\t1\t[0-9]+\n"))) << r.out;
  std::vector<int> values = parse_solution(read("solution.res"), 4);
  check c = evaluate(parse_native(kZeroOptimum), values);
  EXPECT_TRUE(c.feasible);
  EXPECT_EQ(c.penalty, 0);
  EXPECT_EQ(others({"instance.pb", "solution.res"}), std::vector<std::string>());
}

// Without an admissible assignment nothing is written: zeros would look
// like a result, and the previous file, a good one perhaps, stays. Every
// mode says so.
TEST_F(Solve, WithoutAnAdmissibleAssignmentNoSolutionIsWritten) {
  struct none_case {
    std::vector<std::string> args;
    const char *instance;
    int status;
    const char *out_pattern;
  } cases[] = {
      {{"--seed", "3", "--time", "0"},
       kInfeasible,
       0,
       "^c seed 3\nc no admissible assignment: no solution written, solution.res left as it "
       "was\nno feasible solution\n$"},
      {{"--seed", "3", "--time", "0", "--solution", "-"},
       kInfeasible,
       0,
       "^c seed 3\nc no admissible assignment: no solution written, no solution line\nno "
       "feasible solution\n$"},
      {{"-q", "--time", "0"}, kInfeasible, 0, "^no feasible solution\n$"},
      {{"-o", "competition", "--time", "0"},
       kInfeasible,
       0,
       "\nc result: +no feasible assignment\nc solution: +not written: no admissible "
       "assignment\n(c .*\n)*s UNKNOWN\n$"},
      // An empty hard clause: the reader proves that nothing is admissible.
      {{"-o", "competition", "--time", "0"},
       "h 0\n3 1 0\n",
       20,
       "\nc solution: +not written: no admissible assignment\n(c .*\n)*s UNSATISFIABLE\n$"},
      {{"-o", "json", "--time", "0"},
       kInfeasible,
       0,
       "\"solution_file\":null,\"solution_error\":null,\"solution_not_written\":\"no admissible "
       "assignment\""},
  };
  for (const none_case &c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("instance.pb");
    write("instance.pb", c.instance);
    write("solution.res", "3 1 0 1 \n");
    outcome r = run(args, dir_);
    SCOPED_TRACE(describe(args) + "\nstdout: " + r.out + "\nstderr: " + r.err);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(std::regex_search(r.out, std::regex(c.out_pattern)));
    EXPECT_EQ(read("solution.res"), "3 1 0 1 \n");
  }
}

// A native top binds the penalty: a run that ends without an answer says
// that the top, not the hard constraints, is what it ran into.
TEST_F(Solve, TheTopThatKeepsEveryAssignmentOutIsNamed) {
  struct top_case {
    const char *instance;
    std::vector<std::string> args;
    const char *line;  // "" for no such line
  } cases[] = {
      // x1 is hard; the soft ~x1 of weight 5 alone costs more than the top 3.
      {"p pb 2 3 3\n3 1 1 1 0\n5 1 1 -1 0\n1 1 1 2 0\n",
       {"-t", "0"},
       "c no admissible assignment: the soft constraint of line 3 alone can cost the top weight 3 "
       "or more"},
      // Two soft units of 2 that the hard constraints both violate: 4 >= 3.
      {"p pb 2 4 3\n2 1 1 1 0\n2 1 1 2 0\n3 1 1 -1 0\n3 1 1 -2 0\n",
       {"-t", "0"},
       "c no admissible assignment: the soft constraints together can cost the top weight 3 or "
       "more"},
      // Long enough for a clock check to meet the hard constraints held.
      {"p pb 2 3 3\n3 1 1 1 0\n5 1 1 -1 0\n1 1 1 2 0\n",
       {"-t", "1", "--pure"},
       "c no admissible assignment: every hard constraint held, but the penalty 5 (the least "
       "seen) was not below the top weight 3"},
      // Hard constraints that contradict each other: the top is not to blame.
      {kInfeasible, {"-t", "0"}, ""},
  };
  for (const top_case &c : cases) {
    std::vector<std::string> args{"-s", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("top.pb");
    write("top.pb", c.instance);
    outcome r = run(args, dir_);
    SCOPED_TRACE(describe(args) + "\nstdout: " + r.out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("c no admissible assignment: no solution written") != std::string::npos,
              true);
    if (*c.line == 0) {
      EXPECT_EQ(r.out.find("top weight"), std::string::npos);
    } else {
      EXPECT_NE(r.out.find(c.line), std::string::npos);
    }
  }
  // The same reason in competition mode and in JSON.
  write("top.pb", cases[1].instance);
  outcome competition = run({"-o", "competition", "-t", "0", "top.pb"}, dir_);
  EXPECT_NE(competition.out.find("c inadmissible:  the soft constraints together can cost the top"),
            std::string::npos)
      << competition.out;
  outcome json = run({"-o", "json", "-t", "0", "top.pb"}, dir_);
  EXPECT_NE(json.out.find("\"inadmissible\":\"the soft constraints together can cost the top"),
            std::string::npos)
      << json.out;
}

TEST_F(Solve, ResultModeOnAnInstanceTheReaderRefutes) {
  write("unsat.wcnf", "h 1 0\nh 0\n3 1 0\n");
  outcome r = run({"--seed", "3", "--time", "0", "unsat.wcnf"}, dir_);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "c seed 3\nc the reader proved the instance unsatisfiable\nc no admissible assignment: "
            "no solution written, solution.res left as it was\nno feasible solution\n");
  EXPECT_FALSE(exists("solution.res"));
}

TEST_F(Solve, SolutionGoesWhereItIsAsked) {
  write("instance.pb", kZeroOptimum);
  fs::create_directory(dir_ / "out");
  outcome r = run({"--solution", "out/best.res", "instance.pb"}, dir_);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(exists("solution.res"));
  EXPECT_EQ(read("out/best.res"), "4 1 1 0 0 \n");
}

struct competition_case {
  const char *name;
  const char *instance;
  int status;
  const char *status_line;
  long long cost;  // of the last "o" line; -1: no "o" line, no "v" line
};

// --time 0 stops the search at its first clock check (step 1000), so each
// case is decided in a fixed number of steps.
TEST_F(Solve, CompetitionModeStatusAndExitCode) {
  const competition_case cases[] = {
      {"optimum 0", kZeroOptimum, 30, "s OPTIMUM FOUND", 0},
      {"positive optimum", kPositiveOptimum, 10, "s SATISFIABLE", 2},
      {"nothing feasible", kInfeasible, 0, "s UNKNOWN", -1},
  };
  for (const competition_case &c : cases) {
    SCOPED_TRACE(c.name);
    write("instance.pb", c.instance);
    outcome r = run({"--output", "competition", "--seed", "5", "--time", "0", "instance.pb"}, dir_);
    SCOPED_TRACE(r.out + r.err);
    EXPECT_EQ(r.status, c.status);
    for (const std::string &line : lines_of(r.out))
      EXPECT_TRUE(std::regex_match(line, std::regex("(c .*|o -?[0-9]+|s [A-Z ]+|v( -?x[0-9]+)*)")))
          << line;
    EXPECT_EQ(status_lines(r.out), std::vector<std::string>{c.status_line});
    EXPECT_NE(r.out.find("c seed 5\n"), std::string::npos);
    EXPECT_EQ(last_o(r.out), c.cost);
    if (c.cost >= 0) {
      native_instance inst = parse_native(c.instance);
      std::vector<int> values = parse_value_line(r.out, inst.vars);
      check v = evaluate(inst, values);
      EXPECT_TRUE(v.feasible);
      EXPECT_EQ(v.penalty, c.cost) << "the v line's cost";
      EXPECT_EQ(parse_solution(read("solution.res"), inst.vars), values);
    } else {
      EXPECT_EQ(r.out.find("\nv"), std::string::npos);
    }
  }
}

TEST_F(Solve, CompetitionImprovementsDecrease) {
  write("big.pb", random_instance(17, 300, 1200, 8, false));
  outcome r = run({"-o", "competition", "-s", "9", "-t", "0", "big.pb"}, dir_);
  long long previous = -1;
  int count = 0;
  for (const std::string &line : lines_of(r.out)) {
    if (line.rfind("o ", 0) != 0) continue;
    long long cost = std::stoll(line.substr(2));
    if (count++ > 0) {
      EXPECT_LT(cost, previous);
    }
    previous = cost;
  }
  ASSERT_GT(count, 1) << r.out.substr(0, 2000);
  // The "o" lines precede the status and value lines.
  EXPECT_LT(r.out.rfind("\no "), r.out.find("\ns "));
}

TEST_F(Solve, JsonModeIsOneObject) {
  write("instance.pb", kPositiveOptimum);
  outcome r = run({"--output", "json", "--seed", "12", "--time", "0", "instance.pb"}, dir_);
  EXPECT_EQ(r.status, 0);
  nlohmann::json j = nlohmann::json::parse(r.out);  // throws on anything else
  EXPECT_EQ(j["instance"], "instance.pb");
  EXPECT_EQ(j["format"], "native");
  EXPECT_EQ(j["seed"], 12);
  EXPECT_EQ(j["time_limit"], 0);
  EXPECT_EQ(j["jobs"], 1);
  EXPECT_EQ(j["status"], "SATISFIABLE");
  EXPECT_EQ(j["feasible"], true);
  EXPECT_EQ(j["verified"], true);
  EXPECT_EQ(j["cost"], 2);
  EXPECT_EQ(j["penalty"], 2);
  EXPECT_TRUE(j["time_of_best"].is_number());
  EXPECT_EQ(j["tries"], 1);
  EXPECT_EQ(j["steps"], 1000);
  EXPECT_EQ(j["flips"], 999);
  EXPECT_TRUE(j["flips_per_second"].is_number() || j["flips_per_second"].is_null());
  EXPECT_EQ(j["stopped_by"], "time limit");
  std::vector<int> values = j["assignment"];
  values.insert(values.begin(), 0);
  EXPECT_EQ(values, parse_solution(read("solution.res"), 3));
  EXPECT_EQ(evaluate(parse_native(kPositiveOptimum), values).penalty, 2);
  // The seed line goes to standard error, out of the object's way.
  EXPECT_NE(r.err.find("c seed 12"), std::string::npos);
}

TEST_F(Solve, JsonModeWithoutFeasibleAssignment) {
  write("instance.pb", kInfeasible);
  outcome r = run({"-o", "json", "-t", "0", "--no-solution", "instance.pb"}, dir_);
  nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["status"], "UNKNOWN");
  EXPECT_EQ(j["feasible"], false);
  EXPECT_TRUE(j["cost"].is_null());
  EXPECT_TRUE(j["assignment"].is_null());
  EXPECT_TRUE(j["solution_file"].is_null());
  EXPECT_FALSE(exists("solution.res"));
}

TEST_F(Solve, ProgressGoesToStandardErrorOnly) {
  write("instance.pb", kPositiveOptimum);
  struct {
    std::vector<std::string> flag;
    int lines;
  } cases[] = {{{"--progress"}, 1}, {{"--no-progress"}, 0}, {{}, 0}};  // stderr is a pipe here
  for (const auto &c : cases) {
    std::vector<std::string> args = c.flag;
    for (const char *a : {"-o", "competition", "-t", "0", "instance.pb"}) args.push_back(a);
    outcome r = run(args, dir_);
    SCOPED_TRACE(describe(args) + "\n" + r.err);
    // The first status comes at the first clock check, the one that stops
    // a run with --time 0.
    std::regex progress(
        "c progress [0-9.]+ s \\| best 2 by search \\| search: [-0-9.e+]+ flips/s, try 1, hard "
        "unsat 0\n");
    auto begin = std::sregex_iterator(r.err.begin(), r.err.end(), progress);
    EXPECT_EQ(std::distance(begin, std::sregex_iterator()), c.lines);
    EXPECT_EQ(r.out.find("progress"), std::string::npos);
  }
}

// ---- Reproducibility -------------------------------------------------------------

TEST_F(Solve, SameSeedSameRun) {
  write("planted.pb", random_instance(4, 300, 700, 3, true));
  for (const char *init : {"zero", "random", "decimation"}) {
    std::string first;
    for (int round = 0; round < 2; ++round) {
      // The limit only bounds a broken run; the optimum comes in a few
      // hundred steps.
      outcome r = run({"--pure", "--seed", "2024", "--init", init, "-t", "60", "planted.pb"}, dir_);
      ASSERT_EQ(r.status, 0);
      std::smatch m;
      ASSERT_TRUE(std::regex_match(
          r.out, m, std::regex("c seed 2024\n(-?[0-9]+)\t[^\t]+\t([0-9]+\t[0-9]+)\n")))
          << r.out;
      // Penalty 0, then tries and step: everything but the time.
      EXPECT_EQ(m[1].str(), "0") << init;
      std::string counters = m[1].str() + " " + m[2].str();
      if (round == 0)
        first = counters;
      else
        EXPECT_EQ(counters, first) << init;
      // The search did some work, not a start that already satisfies all
      // (which the decimation may well find).
      if (std::string(init) != "decimation") {
        EXPECT_NE(m[2].str(), "1\t1") << init;
      }
    }
  }
}

// The status output runs at the driver's clock checks; it must not change
// a single flip.
TEST_F(Solve, ProgressLeavesTheSearchAlone) {
  write("planted.pb", random_instance(4, 300, 1100, 3, true));
  std::string counters[2];
  for (int with_progress = 0; with_progress < 2; ++with_progress) {
    outcome r = run({with_progress ? "--progress" : "--no-progress", "--pure", "--seed", "2024",
                     "-t", "60", "planted.pb"},
                    dir_);
    std::smatch m;
    ASSERT_TRUE(
        std::regex_match(r.out, m, std::regex("c seed 2024\n(0)\t[^\t]+\t([0-9]+)\t([0-9]+)\n")))
        << r.out;
    counters[with_progress] = m[2].str() + " " + m[3].str();
    // Past the first clock checks, so the status was printed during the run.
    EXPECT_GT(std::stoll(m[3].str()), 3000);
    EXPECT_EQ(r.err.find("c progress") != std::string::npos, with_progress == 1) << r.err;
  }
  EXPECT_EQ(counters[0], counters[1]);
}

// ---- Signals ------------------------------------------------------------------------

// Starts a search that would run for a long time, waits for its first
// improvement and sends `signal_number`.
// The engines are left out: the signal comes during the search, they would
// only delay it by their seconds, and a proof of theirs on a fast machine
// would end the run before the signal.
outcome interrupt(std::vector<std::string> args, const fs::path &dir, int signal_number) {
  args.insert(args.begin(), {"--warm-start", "0", "--milp", "0", "--cdcl", "0", "--pb", "0"});
  process p(kSolve, args, dir);
  EXPECT_TRUE(p.wait_for_output(std::regex("\no [0-9]+\n"))) << p.out();
  kill(p.pid(), signal_number);
  return p.finish();
}

void expect_interrupted_report(const outcome &r, const native_instance &inst,
                               const std::string &solution) {
  EXPECT_EQ(r.status, 10);
  EXPECT_EQ(status_lines(r.out), std::vector<std::string>{"s SATISFIABLE"});
  EXPECT_NE(r.out.find("c stopped by:    signal\n"), std::string::npos);
  std::vector<int> values = parse_value_line(r.out, inst.vars);
  check v = evaluate(inst, values);
  EXPECT_TRUE(v.feasible);
  EXPECT_EQ(v.penalty, last_o(r.out));
  EXPECT_EQ(parse_solution(solution, inst.vars), values);
}

TEST_F(Solve, StopSignalGivesTheReportAndAnIntactSolutionFile) {
  std::string text = random_instance(99, 5000, 20000, 4, false);
  write("big.pb", text);
  native_instance inst = parse_native(text);
  for (int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signal_number));
    outcome r =
        interrupt({"-o", "competition", "-s", "1", "-t", "100000", "big.pb"}, dir_, signal_number);
    SCOPED_TRACE(r.err);
    expect_interrupted_report(r, inst, read("solution.res"));
    EXPECT_EQ(others({"big.pb", "solution.res"}), std::vector<std::string>());
  }
}

// ---- Portfolio ---------------------------------------------------------------------

// Orphans of the portfolio become children of this process, so that a job
// left behind would show up in waitpid.
void adopt_orphans() { ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }

// True when this process has no child left, reaping any that has ended.
bool no_child_left() {
  int wstatus;
  pid_t pid = waitpid(-1, &wstatus, WNOHANG);
  return pid == -1 && errno == ECHILD;
}

TEST_F(Solve, JobsReportAVerifiedAssignmentAndLeaveNoChild) {
  adopt_orphans();
  write("instance.pb", kPositiveOptimum);
  outcome r = run({"-j", "2", "-o", "json", "-s", "40", "-t", "0", "instance.pb"}, dir_);
  EXPECT_EQ(r.status, 0) << r.err;
  nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["jobs"], 2);
  EXPECT_EQ(j["verified"], true);
  EXPECT_EQ(j["cost"], 2);
  EXPECT_TRUE(j["seed_of_best"] == 40 || j["seed_of_best"] == 41) << j["seed_of_best"];
  EXPECT_EQ(j["flips"], 2 * 999) << "both jobs ran to their first clock check";
  std::vector<int> values = parse_solution(read("solution.res"), 3);
  EXPECT_EQ(evaluate(parse_native(kPositiveOptimum), values).penalty, 2);
  EXPECT_TRUE(no_child_left());
}

// Job i searches exactly as a single run with seed N0 + i: the reported
// job's counters are those of the single run with its seed.
TEST_F(Solve, EachJobRunsAsTheSingleRunWithItsSeed) {
  write("planted.pb", random_instance(4, 300, 700, 3, true));
  // From seed 0 the jobs run 0 and 2: 1 would repeat 0's run.
  const std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> firsts = {{70, {70, 71}},
                                                                                    {0, {0, 2}}};
  for (const auto &[first, seeds] : firsts)
    for (const char *init : {"zero", "random"}) {
      SCOPED_TRACE(std::string(init) + ", first seed " + std::to_string(first));
      // Searches alone: with engines the single run settles by z3, the jobs
      // by a search.
      outcome r = run({"-j", "2", "-o", "json", "-s", std::to_string(first), "--init", init, "-t",
                       "60", "--warm-start", "0", "--engines", "search", "planted.pb"},
                      dir_);
      nlohmann::json portfolio = nlohmann::json::parse(r.out);
      ASSERT_EQ(portfolio["cost"], 0);
      std::uint32_t seed = portfolio["seed_of_best"];
      EXPECT_NE(std::find(seeds.begin(), seeds.end(), seed), seeds.end()) << seed;
      outcome single = run({"-o", "json", "-s", std::to_string(seed), "--init", init, "-t", "60",
                            "--warm-start", "0", "--engines", "search", "planted.pb"},
                           dir_);
      nlohmann::json j = nlohmann::json::parse(single.out);
      EXPECT_EQ(j["cost"], 0);
      EXPECT_EQ(j["tries"], portfolio["tries"]);
      EXPECT_EQ(j["steps"], portfolio["steps"]);
      EXPECT_EQ(j["assignment"], portfolio["assignment"]);
    }
}

TEST_F(Solve, JobsStopOnASignalAndLeaveNoChild) {
  adopt_orphans();
  std::string text = random_instance(98, 5000, 20000, 4, false);
  write("big.pb", text);
  outcome r = interrupt({"-j", "2", "-o", "competition", "-s", "1", "-t", "100000", "big.pb"}, dir_,
                        SIGTERM);
  SCOPED_TRACE(r.err);
  expect_interrupted_report(r, parse_native(text), read("solution.res"));
  EXPECT_TRUE(no_child_left());
}

// The children of `parent` whose executable is `name`.
std::vector<pid_t> children_named(pid_t parent, const std::string &name) {
  std::vector<pid_t> found;
  for (const auto &entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    size_t close = line.rfind(')');
    size_t open = line.find('(');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent && line.substr(open + 1, close - open - 1) == name)
      found.push_back(std::stoi(line.substr(0, open)));
  }
  return found;
}

// A stopped job (SIGSTOP) uses no processor time, so its own limit never
// comes: the parent still ends, at the limit and its grace, at the wall
// time, or at a stop signal, with the best verified assignment, and kills
// the silent job.
TEST_F(Solve, AStoppedJobDoesNotHoldUpThePortfolio) {
  adopt_orphans();
  std::string text = random_instance(93, 400, 1700, 4, false);
  write("big.pb", text);
  native_instance inst = parse_native(text);
  struct end_case {
    std::vector<std::string> limits;
    bool signal;
    const char *stopped_by;
  };
  const std::vector<end_case> cases = {
      {{"-t", "2"}, false, "time limit"},
      {{"-t", "100", "--wall-time", "2"}, false, "wall-time limit"},
      {{"-t", "100"}, true, "signal"},
  };
  for (const end_case &c : cases) {
    // No engine, whose proof could end the run before its limit.
    std::vector<std::string> args = {"-j",           "2", "-o",     "competition", "-s",     "1",
                                     "--warm-start", "0", "--milp", "0",           "--cdcl", "0",
                                     "--pb",         "0"};
    args.insert(args.end(), c.limits.begin(), c.limits.end());
    args.push_back("big.pb");
    SCOPED_TRACE(describe(args));
    process p(kSolve, args, dir_);
    ASSERT_TRUE(p.wait_for_output(std::regex("\no [0-9]+\n"))) << p.out();
    std::vector<pid_t> jobs = children_named(p.pid(), "tarnwick-solve");
    ASSERT_EQ(jobs.size(), 2u);
    kill(jobs[0], SIGSTOP);
    auto stopped = std::chrono::steady_clock::now();
    if (c.signal) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      kill(p.pid(), SIGTERM);
    }
    outcome r = p.finish();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
    EXPECT_LT(seconds, 10.0) << "the limit is 2 s, and the grace about 2 s";
    SCOPED_TRACE(r.err);
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(status_lines(r.out), std::vector<std::string>{"s SATISFIABLE"}) << r.out;
    EXPECT_NE(r.out.find(std::string("c stopped by:    ") + c.stopped_by + "\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("was silent past the portfolio's deadline and was killed"),
              std::string::npos);
    std::vector<int> values = parse_value_line(r.out, inst.vars);
    check v = evaluate(inst, values);
    EXPECT_TRUE(v.feasible);
    EXPECT_EQ(v.penalty, last_o(r.out));
    EXPECT_TRUE(no_child_left());
  }
}

TEST_F(Solve, JobsDoNotOutliveAKilledParent) {
  adopt_orphans();
  write("big.pb", random_instance(97, 5000, 20000, 4, false));
  {
    process p(kSolve,
              {"-j", "2", "-o", "competition", "-t", "100000", "--warm-start", "0", "--engines",
               "search", "big.pb"},
              dir_);
    ASSERT_TRUE(p.wait_for_output(std::regex("\no [0-9]+\n")));
    kill(p.pid(), SIGKILL);
    p.finish();
  }
  // Both jobs were adopted by this process when the parent died; they must
  // end on their own, long before their time limit.
  int reaped = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kDeadlineSeconds);
  while (std::chrono::steady_clock::now() < deadline) {
    int wstatus;
    pid_t pid = waitpid(-1, &wstatus, WNOHANG);
    if (pid == -1 && errno == ECHILD) break;
    if (pid > 0) {
      ++reaped;
      EXPECT_TRUE(WIFSIGNALED(wstatus));
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(reaped, 2);
  EXPECT_TRUE(no_child_left());
}

// ---- Other formats ----------------------------------------------------------------

// Independent cost of an assignment under an OPB or WBO file (linear
// constraints only): the objective's value for OPB, the weight of the
// violated soft constraints for WBO; `feasible` false when a hard one fails.
check evaluate_pb(const std::string &text, const std::vector<int> &values) {
  std::string statements;
  for (const std::string &line : lines_of(text))
    if (line.empty() || line[0] != '*') statements += line + " ";
  check r;
  std::istringstream all(statements);
  std::string statement;
  while (std::getline(all, statement, ';')) {
    std::istringstream in(statement);
    std::string token;
    if (!(in >> token)) continue;
    if (token == "soft:") continue;
    bool objective = token == "min:";
    long long weight = 0;  // 0: hard
    if (token[0] == '[') weight = std::stoll(token.substr(1, token.size() - 2));
    if (!objective && weight == 0) in.seekg(0);
    long long sum = 0, coefficient = 0;
    std::string relation;
    long long degree = 0;
    while (in >> token) {
      if (token == ">=" || token == "=" || token == "<=") {
        relation = token;
        in >> degree;
        break;
      }
      if (token[0] == 'x' || token[0] == '~') {
        bool negated = token[0] == '~';
        int v = std::stoi(token.substr(negated ? 2 : 1));
        if ((values.at(v) == 1) != negated) sum += coefficient;
      } else {
        coefficient = std::stoll(token);
      }
    }
    if (objective) {
      r.penalty += sum;
      continue;
    }
    bool holds = relation == ">="   ? sum >= degree
                 : relation == "<=" ? sum <= degree
                                    : sum == degree;
    if (holds) continue;
    if (weight == 0)
      r.feasible = false;
    else
      r.penalty += weight;
  }
  return r;
}

// Independent cost under a WCNF file, classic ("p wcnf N M TOP") or not
// ("h" for hard).
check evaluate_wcnf(const std::string &text, const std::vector<int> &values) {
  check r;
  long long top = -1;
  for (const std::string &line : lines_of(text)) {
    std::istringstream in(line);
    std::string first;
    if (!(in >> first) || first == "c") continue;
    if (first == "p") {
      std::string kind;
      long long vars, clauses;
      if (in >> kind >> vars >> clauses >> top) continue;
      top = -1;
      continue;
    }
    bool hard = first == "h";
    long long weight = hard ? 0 : std::stoll(first);
    if (top >= 0 && weight >= top) hard = true;
    bool holds = false;
    int literal;
    while (in >> literal && literal != 0)
      holds = holds || (values.at(std::abs(literal)) == 1) == (literal > 0);
    if (holds) continue;
    if (hard)
      r.feasible = false;
    else
      r.penalty += weight;
  }
  return r;
}

// The "v" line of a WCNF run: one 0/1 character per variable.
std::vector<int> parse_bit_line(const std::string &out, int vars) {
  std::vector<int> values(1, 0);
  for (const std::string &line : lines_of(out)) {
    if (line.rfind("v ", 0) != 0) continue;
    for (char ch : line.substr(2)) values.push_back(ch == '1' ? 1 : 0);
    EXPECT_EQ(line.size(), 2 + (size_t)vars) << line;
  }
  values.resize(vars + 1, 0);
  return values;
}

struct format_case {
  const char *name;  // file name, which tells the format
  const char *text;
  int vars;
  int status;
  const char *status_line;
  long long cost;  // optimum, reached within 999 flips; ignored without a "v" line
};

// --time 0: decided within the 999 flips before the first clock check.
TEST_F(Solve, CompetitionModeOnTheOtherFormats) {
  const format_case cases[] = {
      {"negative.opb",
       "* #variable= 3 #constraint= 2\nmin: +2 x1 -3 x2 +1 x3 ;\n+1 x1 +1 x2 >= 1 ;\n"
       "+1 ~x2 +1 x3 >= 1 ;\n",
       3, 10, "s SATISFIABLE", -2},
      {"zero.opb", "* #variable= 2 #constraint= 1\nmin: +1 x1 +1 x2 ;\n+1 ~x1 >= 1 ;\n", 2, 30,
       "s OPTIMUM FOUND", 0},
      {"contradiction.opb", "* #variable= 2 #constraint= 2\n+1 x1 >= 1 ;\n+1 ~x1 >= 1 ;\n", 2, 0,
       "s UNKNOWN", 0},
      {"unreachable.opb", "* #variable= 2 #constraint= 1\n+1 x1 +1 ~x1 +1 x2 >= 3 ;\n", 2, 20,
       "s UNSATISFIABLE", 0},
      {"soft.wbo", "* #variable= 2 #constraint= 2\nsoft: 10 ;\n[3] +1 x1 >= 1 ;\n+1 ~x1 >= 1 ;\n",
       2, 10, "s SATISFIABLE", 3},
      {"top.wbo", "soft: 10 ;\n[6] +1 x1 >= 2 ;\n[4] +9 ~x1 >= 2 ;\n+1 x1 +1 x2 >= 2 ;\n", 2, 0,
       "s UNKNOWN", 0},
      {"new.wcnf", "h 1 2 0\nh -1 -2 0\n3 1 0\n2 2 0\n", 2, 10, "s SATISFIABLE", 2},
      {"low-top.wcnf", "p wcnf 2 4 3\n2 1 0\n2 2 0\n3 -1 0\n3 -2 0\n", 2, 10, "s SATISFIABLE", 4},
      {"classic.wcnf", "p wcnf 3 3 10\n10 1 2 0\n4 -1 0\n4 -2 3 0\n", 3, 30, "s OPTIMUM FOUND", 0},
      {"empty-hard.wcnf", "h 1 0\n4 -1 0\nh 0\n", 1, 20, "s UNSATISFIABLE", 0},
  };
  for (const format_case &c : cases) {
    SCOPED_TRACE(c.name);
    write(c.name, c.text);
    outcome r = run({"-o", "competition", "-s", "3", "-t", "0", c.name}, dir_);
    SCOPED_TRACE(r.out + r.err);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(status_lines(r.out), std::vector<std::string>{c.status_line});
    bool valued = c.status == 10 || c.status == 30;
    EXPECT_EQ(r.out.find("\nv") != std::string::npos, valued);
    if (!valued) {
      EXPECT_EQ(last_o(r.out), -1);
      continue;
    }
    bool wcnf = std::string(c.name).find(".wcnf") != std::string::npos;
    std::vector<int> values =
        wcnf ? parse_bit_line(r.out, c.vars) : parse_value_line(r.out, c.vars);
    check v = wcnf ? evaluate_wcnf(c.text, values) : evaluate_pb(c.text, values);
    EXPECT_TRUE(v.feasible);
    EXPECT_EQ(v.penalty, c.cost) << "the v line's cost in the file's terms";
    EXPECT_EQ(last_o(r.out), c.cost) << "the last o line";
  }
}

// What the complete solver proves ends the run at once: here that the WBO
// top leaves nothing admissible, in competition and in json mode.
TEST_F(Solve, WarmStartProofOfNoAdmissibleAssignmentEndsTheRun) {
  write("top.wbo", "soft: 10 ;\n[6] +1 x1 >= 2 ;\n[4] +9 ~x1 >= 2 ;\n+1 x1 +1 x2 >= 2 ;\n");
  outcome r =
      run({"-o", "competition", "-s", "3", "-t", "20", "--warm-start", "1", "top.wbo"}, dir_);
  SCOPED_TRACE(r.out + r.err);
  EXPECT_EQ(r.status, 20);
  EXPECT_EQ(status_lines(r.out), std::vector<std::string>{"s UNSATISFIABLE"});
  EXPECT_EQ(last_o(r.out), -1);
  EXPECT_NE(r.out.find("c stopped by:    the complete solver's proof\n"), std::string::npos);
  outcome j = run({"-o", "json", "-s", "3", "-t", "20", "--warm-start", "1", "top.wbo"}, dir_);
  nlohmann::json parsed = nlohmann::json::parse(j.out);
  EXPECT_EQ(parsed["status"], "UNSATISFIABLE");
  EXPECT_EQ(parsed["feasible"], false);
}

// What the run says of the instance is in the file's terms: standard input
// by that name, the objective's terms counted among the soft constraints
// by name, and a text that no reader takes named with the formats tried.
TEST_F(Solve, TheInstanceIsDescribedInTheFilesTerms) {
  struct describe_case {
    const char *what, *input;
    int status;
    const char *out, *err;  // searched in standard output and error
  };
  const describe_case cases[] = {
      {"an OPB objective", "min: -3 x1 +2 x2 ;\n+1 x1 +1 x2 >= 1 ;\n", 30,
       "\nc instance standard input: opb, 2 variables, 3 constraints (1 hard, 2 soft, 2 of them "
       "the objective's terms)\n",
       ""},
      {"no objective", "p pb 2 2 10\n10 1 1 1 0\n3 1 1 2 0\n", 30,
       "\nc instance standard input: native, 2 variables, 2 constraints (1 hard, 1 soft)\n", ""},
      {"no format", "hello\n", 1, "",
       "standard input: no format read here fits the file: native needs a \"p\" header line, "
       "OPB and WBO statements"},
  };
  for (const describe_case &c : cases) {
    SCOPED_TRACE(c.what);
    write("input.txt", c.input);
    process p(kSolve, {"-o", "competition", "-t", "0", "--pure", "-s", "1", "--no-solution", "-"},
              dir_, "", "input.txt");
    outcome r = p.finish();
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

TEST_F(Solve, JsonCostIsInTheFilesTerms) {
  write("negative.opb",
        "* #variable= 3 #constraint= 2\nmin: +2 x1 -3 x2 +1 x3 ;\n+1 x1 +1 x2 >= 1 ;\n"
        "+1 ~x2 +1 x3 >= 1 ;\n");
  outcome r = run({"-o", "json", "-s", "3", "-t", "0", "negative.opb"}, dir_);
  nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["format"], "opb");
  EXPECT_EQ(j["verified"], true);
  EXPECT_EQ(j["cost"], -2);
  // The model counts -3 x2 as 3 for x2 = 0 plus a constant -3.
  EXPECT_EQ(j["penalty"], 1);
  EXPECT_EQ(j["assignment"], nlohmann::json::array({0, 1, 1}));
}

// A public instance (known optimum 18): the cost of the reported
// assignment, recomputed here, is what the "o" line says and never below
// the optimum.
TEST_F(Solve, PublicInstanceCostIsConfirmed) {
  const std::string path = std::string(TARNWICK_TEST_DATA) + "/formats/public/stein27.opb";
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  for (const char *jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("jobs ") + jobs);
    outcome r = run({"-o", "competition", "-s", "1", "-t", "0", "-j", jobs, path}, dir_);
    ASSERT_EQ(r.status, 10) << r.out << r.err;
    std::vector<int> values = parse_value_line(r.out, 27);
    check v = evaluate_pb(text.str(), values);
    EXPECT_TRUE(v.feasible);
    EXPECT_EQ(v.penalty, last_o(r.out));
    EXPECT_GE(v.penalty, 18);
  }
}

// Coefficients near 10^12 (the wide layout): the search alone (with its
// scaled weights) and the warm start (whose solver then gets integer sums,
// not its 32-bit pseudo-Boolean form) report costs that the file confirms;
// the warm start proves the optimum.
TEST_F(Solve, CoefficientsNearTenToTheTwelveGetConfirmedCosts) {
  const std::string path = std::string(TARNWICK_TEST_DATA) + "/formats/big.opb";
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  const long long optimum = -3560000000340;
  struct run_case {
    std::vector<std::string> options;
    int status;
  } cases[] = {
      {{"-t", "0", "--warm-start", "0"}, 10},
      {{"-t", "10", "--warm-start", "1"}, 30},
  };
  for (const run_case &c : cases) {
    std::vector<std::string> args{"-o", "competition", "-s", "1"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(path);
    SCOPED_TRACE(args[5] + " " + args[6] + " " + args[7]);
    outcome r = run(args, dir_);
    if (c.status == 10) {
      ASSERT_TRUE(r.status == 10 || r.status == 30) << r.out << r.err;
    } else {
      ASSERT_EQ(r.status, c.status) << r.out << r.err;
    }
    std::vector<int> values = parse_value_line(r.out, 10);
    check v = evaluate_pb(text.str(), values);
    EXPECT_TRUE(v.feasible);
    EXPECT_EQ(v.penalty, last_o(r.out));
    EXPECT_GE(v.penalty, optimum);
    if (c.status == 30) {
      EXPECT_EQ(v.penalty, optimum);
    }
  }
}

// ---- Strategies around the search ------------------------------------------------------

// Three options at nearly the same cost: scaled to at most 1 the search
// cannot tell them apart, and only the true costs of its ties find the
// cheapest. What is printed is always the true cost, and never rises.
TEST_F(Solve, ScaledSearchReportsTrueCosts) {
  const std::string text =
      "* #variable= 3 #constraint= 1\nmin: +1000003 x1 +1000001 x2 +1000002 x3 ;\n"
      "+1 x1 +1 x2 +1 x3 >= 1 ;\n";
  write("options.opb", text);
  outcome r = run({"-o", "competition", "-s", "1", "-t", "0", "--warm-start", "0",
                   "--scale-weights", "1", "options.opb"},
                  dir_);
  ASSERT_EQ(r.status, 10) << r.out << r.err;
  EXPECT_EQ(last_o(r.out), 1000001);
  std::vector<int> values = parse_value_line(r.out, 3);
  check v = evaluate_pb(text, values);
  EXPECT_TRUE(v.feasible);
  EXPECT_EQ(v.penalty, 1000001);
  expect_falling_costs(r.out);
}

// The warm start solves a small planted instance outright: the search
// records its assignment at its first step and stops there.
TEST_F(Solve, WarmStartOptimumEndsTheRunWithoutASearch) {
  write("planted.pb", random_instance(4, 300, 700, 3, true));
  outcome r =
      run({"-o", "competition", "-s", "1", "-t", "20", "--warm-start", "2", "planted.pb"}, dir_);
  ASSERT_EQ(r.status, 30) << r.out << r.err;
  EXPECT_NE(r.out.find("c warm start: optimum after "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\no 0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("c stopped by:    the complete solver's proof\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("c steps:"), std::string::npos) << "no search after the proof\n" << r.out;
  outcome pure = run({"-o", "json", "-s", "1", "-t", "20", "--pure", "planted.pb"}, dir_);
  nlohmann::json j = nlohmann::json::parse(pure.out);
  EXPECT_EQ(j["cost"], 0);
  EXPECT_EQ(j["warm_start"], 0);
  EXPECT_NE(j["steps"], 1) << "the plain run searches";
}

// ---- Unix command line --------------------------------------------------------

// "-" reads standard input, plain or compressed, and messages call it so.
TEST_F(Solve, InstanceFromStandardInput) {
  struct stdin_case {
    const char *what;
    std::string text;  // fed on standard input
    int status;
    const char *out, *err;  // searched
  };
  std::ifstream gz(std::string(TARNWICK_TEST_DATA) + "/formats/mixed.opb.gz", std::ios::binary);
  std::stringstream compressed;
  compressed << gz.rdbuf();
  const stdin_case cases[] = {
      {"native", kZeroOptimum, 0, "^c seed 1\n0\t", "^$"},
      {"gzip OPB, detected by content", compressed.str(), 0, "\nc cost 1\n", "^$"},
      {"malformed", "p pb 2 1 10\n10 1 1 3 0\n", 1, "", "^tarnwick-solve: standard input:2: "},
      {"empty", "", 1, "", "standard input:1: empty file"},
  };
  for (const stdin_case &c : cases) {
    SCOPED_TRACE(c.what);
    write("input", c.text);
    fs::remove(dir_ / "solution.res");
    outcome r = run({"-s", "1", "-t", "0", "-"}, dir_, "input");
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(c.out))) << r.out;
    EXPECT_TRUE(std::regex_search(r.err, std::regex(c.err))) << r.err;
    EXPECT_EQ(exists("solution.res"), c.status == 0);
  }
}

// Costs are in the file's terms in every mode; a "max:" objective is
// minimised negated, said once, and its "o" lines still decrease.
TEST_F(Solve, CostsInTheFilesTerms) {
  struct cost_case {
    const char *what;
    const char *text;
    std::vector<std::string> args;
    int status;
    std::string out;  // the whole of standard output
  };
  const char *const minimise = "min: +2 x1 +3 x2 ;\n+1 x1 +1 x2 >= 1 ;\n";
  // Maximum 7 at x2 = x3 = 1; x1 costs the two others their room.
  const char *const maximise = "max: +2 x1 +3 x2 +4 x3 ;\n+1 x1 +1 x2 +1 x3 <= 2 ;\n";
  const char *const note =
      "c the objective is maximised: costs are those of minimising its negation\n";
  const cost_case cases[] = {
      {"result mode, min:", minimise, {}, 0, "^c seed 1\nc cost 2\n[0-9]+\t[^\n]*\n$"},
      {"result mode, max:",
       maximise,
       {},
       0,
       std::string("^c seed 1\n") + note + "c cost -7\n[0-9]+\t[^\n]*\n$"},
      // The warm start's proof ends the run; its budget leaves the proof
      // ample time on a slow (sanitized, loaded) build.
      {"competition, max:",
       maximise,
       {"-o", "competition", "-t", "30", "--warm-start", "3"},
       30,
       (std::string("^c tarnwick-solve[^]*\n") + note +
        "(?:(?!the objective is maximised)[^])*\no -7\n[^]*\nc cost:          -7\n[^]*"
        "s OPTIMUM FOUND\nv -x1 x2 x3\n$")},
      {"competition, max:, no warm start",
       maximise,
       {"-o", "competition", "--warm-start", "0", "--milp", "0", "--cdcl", "0", "--pb", "0"},
       10,  // the search proves nothing: a soft constraint is unsatisfied
       "\no -7\n(?:c [^\n]*\n)*s SATISFIABLE\nv -x1 x2 x3\n$"},
  };
  for (const cost_case &c : cases) {
    SCOPED_TRACE(c.what);
    write("instance.opb", c.text);
    std::vector<std::string> args = c.args;
    if (std::find(args.begin(), args.end(), "-t") == args.end())
      args.insert(args.end(), {"-t", "1"});
    for (const char *a : {"-s", "1", "instance.opb"}) args.push_back(a);
    outcome r = run(args, dir_);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(c.out))) << r.out;
    long long previous = 0;
    bool first = true;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("o ", 0) != 0) continue;
      long long cost = std::stoll(line.substr(2));
      if (!first) {
        EXPECT_LT(cost, previous);
      }
      previous = cost;
      first = false;
    }
  }
  write("instance.opb", maximise);
  nlohmann::json j = nlohmann::json::parse(run({"-o", "json", "instance.opb"}, dir_).out);
  EXPECT_EQ(j["cost"], -7);
  EXPECT_EQ(j["maximised"], true);
  EXPECT_EQ(j["assignment"], nlohmann::json::array({0, 1, 1}));
}

// The header shows the warm start's budget as used: --warm-start, at most
// a tenth of each limit; the run says that it is under way.
TEST_F(Solve, WarmStartBudgetIsTheOneUsed) {
  struct budget_case {
    std::vector<std::string> limits;
    const char *seconds;
  };
  const budget_case cases[] = {
      {{"-t", "5"}, "0.5"},
      {{"-t", "300"}, "3"},
      {{"-t", "300", "--wall-time", "20"}, "2"},
      {{"-t", "300", "--warm-start", "1"}, "1"},
  };
  write("instance.pb", kInfeasible);
  for (const budget_case &c : cases) {
    std::vector<std::string> args = c.limits;
    for (const char *a : {"-o", "competition", "--no-progress", "instance.pb"}) args.push_back(a);
    SCOPED_TRACE(describe(args));
    // The instance is infeasible; stop the search once it has begun.
    process p(kSolve, args, dir_);
    ASSERT_TRUE(p.wait_for_output(std::regex("c warm start: [a-z]")));
    kill(p.pid(), SIGTERM);
    outcome r = p.finish();
    std::string s = c.seconds;
    EXPECT_NE(r.out.find("\nc warm start " + s + " s, milp "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nc warm start: running for up to " + s + " s\n"), std::string::npos)
        << r.out;
  }
}

// A stop while the instance is still being opened (a FIFO whose writer
// never comes) ends the run with a message instead of going unheard.
TEST_F(Solve, StopWhileOpeningAFifoEndsTheRun) {
  ASSERT_EQ(mkfifo((dir_ / "pipe.pb").c_str(), 0600), 0);
  struct fifo_case {
    const char *program;
    std::vector<std::string> args;
    const char *waits_after;  // printed before the open
    int status;
    const char *message;
  };
  const std::string tarnwick = TARNWICK_BINARY_DIR "/tarnwick";
  const fifo_case cases[] = {
      {kSolve, {"-t", "100", "pipe.pb"}, "c seed", 1, "Interrupted system call"},
      {tarnwick.c_str(), {"pipe.pb", "100"}, nullptr, 255, "Interrupted system call"},
  };
  for (const fifo_case &c : cases) {
    SCOPED_TRACE(c.program);
    process p(c.program, c.args, dir_);
    if (c.waits_after != nullptr) {
      ASSERT_TRUE(p.wait_for_output(std::regex(c.waits_after)));
    }
    // Long enough for the open to be under way; a stop before it is read at
    // the first check after the open would still not end this run.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(p.pid(), SIGTERM);
    outcome r = p.finish();
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
  }
}

// --wall-time ends the search at whichever limit comes first, in one
// process and in a portfolio.
TEST_F(Solve, WallTimeStopsTheSearch) {
  write("instance.pb", kInfeasible);
  for (const char *jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    outcome r = run({"-o", "competition", "-j", jobs, "--wall-time", "1", "-t", "100000",
                     "--warm-start", "0", "--milp", "0", "--cdcl", "0", "--pb", "0", "instance.pb"},
                    dir_);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("c stopped by:    wall-time limit\ns UNKNOWN\n"), std::string::npos)
        << r.out;
  }
}

// --quiet leaves only the lines of the output mode; --verbose adds events
// on standard error and leaves standard output as it was.
TEST_F(Solve, QuietAndVerbose) {
  struct noise_case {
    std::vector<std::string> args;  // INST: optimum 0; NONE: nothing feasible
    int status;
    const char *out;  // the whole of standard output
    const char *err;  // searched in standard error
  };
  const noise_case cases[] = {
      {{"-q", "INST"}, 0, "^0\t[^\n]*\n$", "^$"},
      {{"-q", "-o", "competition", "INST"}, 30, "^(o [0-9]+\n)+s OPTIMUM FOUND\nv [^\n]*\n$", "^$"},
      {{"-q", "-o", "competition", "-t", "0", "--warm-start", "0", "--milp", "0", "--cdcl", "0",
        "--pb", "0", "NONE"},
       0,
       "^s UNKNOWN\n$",
       "^$"},
      {{"-q", "-o", "json", "INST"}, 0, "^\\{[^\n]*\\}\n$", "^$"},
      {{"-v", "--pure", "-t", "0", "NONE"},
       0,
       "^c seed 1\nc no admissible assignment: no solution written[^\n]*\nno feasible solution\n$",
       "^c try 1 under way at [0-9.e+-]+ s\nc strategies: weights as in the file"},
      {{"-v", "--pure", "-t", "0", "INST"},
       0,
       "^c seed 1\n0\t",
       "(^|\n)c try 1 step [0-9]+: cost 0 at "},
      {{"-v", "--pure", "-t", "0", "-j", "2", "NONE"},
       0,
       "^c seed 1\nc no admissible assignment: no solution written[^\n]*\nno feasible solution\n$",
       "c job 1: try 1 under way"},
      {{"-v", "-t", "10", "INST"}, 0, "^c seed 1\n0\t", "c warm start: running for up to 1 s\n"},
  };
  write("instance.pb", kZeroOptimum);
  write("none.pb", kInfeasible);
  for (const noise_case &c : cases) {
    std::vector<std::string> args{"-s", "1", "--no-progress"};
    if (c.args[0] == "-q") args = {"-s", "1"};
    for (const std::string &a : c.args)
      args.push_back(a == "INST" ? "instance.pb" : a == "NONE" ? "none.pb" : a);
    SCOPED_TRACE(describe(args));
    outcome r = run(args, dir_);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(std::regex_search(r.out, std::regex(c.out))) << r.out;
    EXPECT_TRUE(std::regex_search(r.err, std::regex(c.err))) << r.err;
  }
}

// What the answer gives up, on each format: the JSON list adds up to the
// reported cost, and -v prints one line for each of its entries.
TEST_F(Solve, ViolatedConstraintsAddUpToTheCost) {
  const std::string formats = std::string(TARNWICK_TEST_DATA) + "/formats/";
  const char *const files[] = {"soft_native.pb", "mixed.opb",    "max.opb", "product.opb",
                               "soft.wbo",       "classic.wcnf", "new.wcnf"};
  for (const char *file : files) {
    std::vector<std::string> args{"-o", "json",          "-s",          "1",      "-t",
                                  "0",  "--warm-start",  "0",           "--milp", "0",
                                  "-v", "--no-solution", formats + file};
    SCOPED_TRACE(describe(args));
    outcome r = run(args, dir_);
    ASSERT_EQ(r.status, 0) << r.err;
    nlohmann::json j = nlohmann::json::parse(r.out);
    ASSERT_EQ(j["verified"], true);
    long long sum = 0;
    int soft = 0, objective = 0;
    for (const nlohmann::json &item : j["violated"]) {
      sum += item["cost"].get<long long>();
      EXPECT_GT(item["line"].get<int>(), 0);
      if (item["kind"] == "objective") {
        ++objective;
        EXPECT_EQ(item["cost"], item["coefficient"]);
      } else {
        ++soft;
        EXPECT_EQ(item["kind"], "soft");
        EXPECT_GT(item["shortfall"].get<long long>(), 0);
      }
    }
    EXPECT_EQ(sum, j["cost"].get<long long>());
    auto count = [&](const std::string &what) {
      std::regex line(what);
      return std::distance(std::sregex_iterator(r.err.begin(), r.err.end(), line),
                           std::sregex_iterator());
    };
    EXPECT_EQ(count("c violates the soft constraint of line [0-9]+: weight [0-9]+, shortfall "
                    "[0-9]+, cost [0-9]+\n"),
              soft);
    EXPECT_EQ(count("c pays the objective term( -?x[0-9]+)+ of line [0-9]+: coefficient "
                    "-?[0-9]+, cost -?[0-9]+\n"),
              objective);
  }
}

// --trace: a header, then one row per better cost, ending at the reported
// one, each with the engine that found it.
TEST_F(Solve, TraceHasARowPerImprovement) {
  struct trace_case {
    const char *what;
    std::vector<std::string> args;
    const char *engines;  // the engine column, a pattern for every row
  };
  write("random.pb", random_instance(7, 60, 400, 5, false));
  write("positive.pb", kPositiveOptimum);
  const trace_case cases[] = {
      {"the search alone", {"--pure", "-t", "0", "random.pb"}, "search"},
      {"a portfolio", {"--pure", "-t", "0", "-j", "2", "random.pb"}, "search"},
      {"z3's proof settles the run", {"-t", "10", "--milp", "0", "positive.pb"}, "z3"},
      {"the engines, then the search", {"-t", "1", "random.pb"}, "z3|cbc|cdcl|search"},
  };
  for (const trace_case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args{"-o", "json", "-s", "1", "--trace", "trace.csv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    outcome r = run(args, dir_);
    ASSERT_EQ(r.status, 0) << r.err;
    nlohmann::json j = nlohmann::json::parse(r.out);
    std::vector<std::string> lines = lines_of(read("trace.csv"));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "cpu_seconds,wall_seconds,cost,engine");
    std::regex row(std::string("([0-9]+\\.[0-9]{3}),([0-9]+\\.[0-9]{3}),(-?[0-9]+),(") + c.engines +
                   ")");
    long long last = LLONG_MAX;
    for (size_t i = 1; i < lines.size(); ++i) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(lines[i], m, row)) << lines[i];
      long long cost = std::stoll(m[3]);
      EXPECT_LT(cost, last) << lines[i];
      last = cost;
    }
    EXPECT_EQ(last, j["cost"].get<long long>());
  }
}

TEST_F(Solve, TraceThatCannotBeWrittenFails) {
  write("instance.pb", kZeroOptimum);
  fs::create_directory(dir_ / "folder");
  outcome full = run({"-s", "1", "--pure", "--trace", "/dev/full", "instance.pb"}, dir_);
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("cannot write the trace /dev/full: No space left on device"),
            std::string::npos)
      << full.err;
  outcome folder = run({"--trace", "folder", "instance.pb"}, dir_);
  EXPECT_EQ(folder.status, 2);
  EXPECT_NE(folder.err.find("--trace: cannot write folder"), std::string::npos) << folder.err;
  // A file-size limit cuts a row: the part that went out is taken back.
  write("random.pb", random_instance(3, 3000, 12000, 5, false));
  process p(kSolve, {"-s", "1", "--pure", "-t", "1", "--trace", "cut.csv", "random.pb"}, dir_,
            "ulimit -f 1");
  outcome cut = p.finish();
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(cut.err.find("cannot write the trace cut.csv: File too large"), std::string::npos)
      << cut.err;
  std::string rows = read("cut.csv");
  EXPECT_GT(rows.size(), 400u);
  EXPECT_LE(rows.size(), 512u);
  EXPECT_EQ(rows.back(), '\n');
  for (const std::string &line : lines_of(rows))
    EXPECT_TRUE(line == "cpu_seconds,wall_seconds,cost,engine" ||
                std::regex_match(line, std::regex("[0-9.]+,[0-9.]+,-?[0-9]+,search")))
        << line;
  outcome dash = run({"--trace", "-", "instance.pb"}, dir_);
  EXPECT_EQ(dash.status, 2);
  EXPECT_NE(dash.err.find("--trace needs a file name, not -"), std::string::npos) << dash.err;
  EXPECT_FALSE(exists("-"));
  outcome batch = run({"--trace", "t.csv", "instance.pb", "instance.pb"}, dir_);
  EXPECT_EQ(batch.status, 2);
  EXPECT_NE(batch.err.find("--trace takes one INSTANCE"), std::string::npos) << batch.err;
  EXPECT_FALSE(exists("t.csv"));
}

// On a terminal the progress line is redrawn in place and cleared before
// the report; it never ends in a newline of its own.
TEST_F(Solve, ProgressOnATerminalStaysInPlace) {
  write("none.pb", kInfeasible);
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(slave, 2);
    close(master);
    if (chdir(dir_.c_str()) != 0) _exit(126);
    execl(kSolve, kSolve, "--progress", "-t", "3", "--warm-start", "0", "--milp", "0", "--cdcl",
          "0", "none.pb", nullptr);
    _exit(127);
  }
  close(slave);
  std::string text;
  char chunk[4096];
  for (;;) {
    ssize_t n = ::read(master, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EIO once the child has closed the terminal
    text.append(chunk, (size_t)n);
  }
  close(master);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
  EXPECT_NE(text.find("\r\033[Kc progress "), std::string::npos) << text;
  EXPECT_FALSE(std::regex_search(text, std::regex("hard unsat [0-9]+\r?\n"))) << text;
  EXPECT_EQ(text.substr(text.size() - 4), "\r\033[K") << "cleared at the end";
}

// What became of the solution file is in the JSON object.
TEST_F(Solve, JsonSaysWhatBecameOfTheSolutionFile) {
  struct file_case {
    std::vector<std::string> args;
    int status;
    const char *file;   // expected solution_file; nullptr: null
    const char *error;  // searched in solution_error; nullptr: null
  };
  const file_case cases[] = {
      {{}, 0, "solution.res", nullptr},
      {{"--solution", "best.res"}, 0, "best.res", nullptr},
      {{"--no-solution"}, 0, nullptr, nullptr},
      // A full device of the test's own (never the system's /dev).
      {{"--solution", "full"}, 1, nullptr, "^cannot write full: No space left on device$"},
  };
  write("instance.pb", kZeroOptimum);
  bool have_full = mknod((dir_ / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
  for (const file_case &c : cases) {
    if (c.args.size() == 2 && c.args[1] == "full" && !have_full) {
      std::printf("skipped the full-device case: mknod is not permitted here\n");
      continue;
    }
    std::vector<std::string> args = c.args;
    for (const char *a : {"-o", "json", "-t", "1", "instance.pb"}) args.push_back(a);
    SCOPED_TRACE(describe(args));
    fs::remove(dir_ / "solution.res");
    outcome r = run(args, dir_);
    EXPECT_EQ(r.status, c.status);
    nlohmann::json j = nlohmann::json::parse(r.out);
    if (c.file == nullptr) {
      EXPECT_TRUE(j["solution_file"].is_null()) << j;
    } else {
      EXPECT_EQ(j["solution_file"], c.file);
      EXPECT_EQ(read(c.file), "4 1 1 0 0 \n");
    }
    if (c.error == nullptr) {
      EXPECT_TRUE(j["solution_error"].is_null()) << j;
    } else {
      EXPECT_TRUE(std::regex_search(j["solution_error"].get<std::string>(), std::regex(c.error)))
          << j;
    }
    EXPECT_EQ(exists("solution.res"), c.args.empty());
  }
}

// More jobs than processors is allowed, with a warning.
TEST_F(Solve, JobsBeyondTheProcessorsAreWarnedOf) {
  cpu_set_t set;
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  int jobs = CPU_COUNT(&set) + 1;
  ASSERT_LE(jobs, 1024);
  write("instance.pb", kZeroOptimum);
  outcome r = run({"-j", std::to_string(jobs), "--pure", "-t", "0", "instance.pb"}, dir_);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("warning: --jobs " + std::to_string(jobs) + " is more than the " +
                       std::to_string(jobs - 1) + " processor"),
            std::string::npos)
      << r.err;
  outcome fits = run({"-j", "1", "--pure", "-t", "0", "instance.pb"}, dir_);
  EXPECT_EQ(fits.err.find("warning"), std::string::npos) << fits.err;
}

// ---- The world around the run -------------------------------------------------

// Signals not yet delivered to `pid` (its own and its group's pending
// sets); false once it has ended, when none ever will be.
bool signal_pending(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  bool pending = false;
  while (std::getline(status, line)) {
    if (line.rfind("State:", 0) == 0 && line.find_first_of("ZX", 6) != std::string::npos)
      return false;
    if ((line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) &&
        line.find_first_not_of("0\t ", 7) != std::string::npos)
      pending = true;
  }
  return pending;
}

// Sends `signal_number` and waits until the process has taken it, so that
// a copy sent next reaches the handler again rather than merging with it.
void deliver(pid_t pid, int signal_number) {
  kill(pid, signal_number);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kDeadlineSeconds);
  while (signal_pending(pid) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A FIFO as the solution file holds the run at its very end, after its
// report, until someone reads it: there a second signal can be sent while
// the process still lives. The reader is a child that copies the FIFO into
// `copy`; `collect` waits for it, or ends it when the run died before
// opening the FIFO (then nothing would ever come).
class fifo_reader {
 public:
  fifo_reader(const fs::path &fifo, const fs::path &copy) : copy_(copy) {
    pid_ = fork();
    if (pid_ == 0) {
      alarm(kDeadlineSeconds);
      std::ifstream in(fifo);
      std::ofstream(copy) << in.rdbuf();
      _exit(0);
    }
  }
  std::string collect(bool writer_died) {
    if (writer_died) kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    std::ifstream in(copy_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  pid_t pid_;
  fs::path copy_;
};

TEST_F(Solve, CopiesOfAStopSignalAreOneRequestAndOnlyALaterOneEndsAtOnce) {
  std::string text = random_instance(99, 5000, 20000, 4, false);
  write("big.pb", text);
  native_instance inst = parse_native(text);
  struct signal_case {
    const char *name;
    int first, second;
    bool second_later;  // sent well after the report, not as a copy
    int status;
  } const cases[] = {
      {"SIGTERM and its copy, as timeout sends them", SIGTERM, SIGTERM, false, 10},
      {"SIGHUP of a closed terminal and its copy", SIGHUP, SIGHUP, false, 10},
      {"SIGINT with SIGTERM", SIGINT, SIGTERM, false, 10},
      {"SIGTERM, later another", SIGTERM, SIGTERM, true, 128 + SIGTERM},
      {"SIGHUP, later SIGINT", SIGHUP, SIGINT, true, 128 + SIGINT},
  };
  for (const signal_case &c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / "best.fifo");
    ASSERT_EQ(mkfifo((dir_ / "best.fifo").c_str(), 0600), 0);
    process p(kSolve,
              {"-o", "competition", "-s", "1", "-t", "100000", "--warm-start", "0", "--milp", "0",
               "--cdcl", "0", "--pb", "0", "--solution", "best.fifo", "big.pb"},
              dir_);
    ASSERT_TRUE(p.wait_for_output(std::regex("\no [0-9]+\n"))) << p.out();
    deliver(p.pid(), c.first);
    if (c.second_later) {
      ASSERT_TRUE(p.wait_for_output(std::regex("\ns [A-Z ]+\n"))) << p.out();
      std::this_thread::sleep_for(std::chrono::milliseconds(800));
    }
    deliver(p.pid(), c.second);
    fifo_reader reader(dir_ / "best.fifo",
                       dir_.parent_path() / (dir_.filename().string() + ".res"));
    outcome r = p.finish();
    std::string solution = reader.collect(r.status > 128);
    fs::remove(dir_.parent_path() / (dir_.filename().string() + ".res"));
    SCOPED_TRACE(r.out + r.err);
    EXPECT_EQ(r.status, c.status);
    if (c.status == 10) expect_interrupted_report(r, inst, solution);
    EXPECT_EQ(others({"big.pb", "best.fifo"}), std::vector<std::string>());
  }
}

TEST_F(Solve, SigquitEndsAtOnceAndLeavesNoTemporaryFile) {
  write("big.pb", random_instance(99, 5000, 20000, 4, false));
  process p(kSolve, {"-o", "competition", "-s", "1", "-t", "100000", "big.pb"}, dir_);
  ASSERT_TRUE(p.wait_for_output(std::regex("\no [0-9]+\n"))) << p.out();
  kill(p.pid(), SIGQUIT);
  outcome r = p.finish();
  EXPECT_EQ(r.status, 128 + SIGQUIT);
  std::vector<std::string> left = others({"big.pb", "solution.res", "core"});
  EXPECT_EQ(left, std::vector<std::string>());
}

// Output that cannot be written is reported once on the other stream and
// in the exit status; the search still ends as it would and its solution
// file is written.
TEST_F(Solve, LostOutputIsReportedAndTheSolutionFileStillWritten) {
  std::string text = random_instance(5, 300, 1200, 4, false);
  write("mid.pb", text);
  native_instance inst = parse_native(text);
  const std::string lost_out = "tarnwick-solve: standard output could not be written";
  struct stream_case {
    const char *name;
    const char *shell;   // run before the solver
    bool reader_leaves;  // the test closes its end of standard output
    std::vector<std::string> extra;
    const char *message_on;  // "out" or "err"
    std::string message;
  } const cases[] = {
      {"a reader that goes away (| head -1)", "", true, {}, "err", lost_out},
      {"standard output closed", "exec >&-", false, {}, "err", lost_out},
      {"standard output full", "exec >/dev/full", false, {}, "err", lost_out},
      {"standard error closed under progress",
       "exec 2>&-",
       false,
       {"--progress"},
       "out",
       "c tarnwick-solve: standard error could not be written"},
  };
  for (const stream_case &c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / "solution.res");
    std::vector<std::string> args = {"-o", "competition", "-s", "2", "-t", "1"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    args.push_back("mid.pb");
    process p(kSolve, args, dir_, c.shell);
    if (c.reader_leaves) p.close_output();
    outcome r = p.finish();
    SCOPED_TRACE("stdout: " + r.out + "\nstderr: " + r.err);
    EXPECT_EQ(r.status, 3);
    const std::string &where = std::string(c.message_on) == "out" ? r.out : r.err;
    size_t at = where.find(c.message);
    EXPECT_NE(at, std::string::npos);
    EXPECT_EQ(where.find(c.message, at + 1), std::string::npos) << "reported once";
    check v = evaluate(inst, parse_solution(read("solution.res"), inst.vars));
    EXPECT_TRUE(v.feasible);
    EXPECT_EQ(others({"mid.pb", "solution.res"}), std::vector<std::string>());
  }
}

// A file-size limit makes the solution's write fail like a full disk: a
// message, no temporary file, and no death by SIGXFSZ.
TEST_F(Solve, AFileSizeLimitIsAFailedWrite) {
  write("big.pb", random_instance(99, 5000, 20000, 4, false));
  outcome r = [&] {
    process p(kSolve, {"-o", "competition", "-s", "1", "-t", "1", "big.pb"}, dir_, "ulimit -f 1");
    return p.finish();
  }();
  EXPECT_NE(r.status, 128 + SIGXFSZ);
  EXPECT_EQ(status_lines(r.out).size(), 1u) << r.out;
  EXPECT_NE(r.err.find("cannot write solution.res: File too large"), std::string::npos) << r.err;
  EXPECT_EQ(others({"big.pb"}), std::vector<std::string>());
}

#if defined(__SANITIZE_ADDRESS__)
const bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const bool kAddressSanitizer = true;
#else
const bool kAddressSanitizer = false;
#endif
#else
const bool kAddressSanitizer = false;
#endif

// Memory that runs out while reading, and inputs that never end, are
// messages naming the file with status 1: never an abort.
TEST_F(Solve, MemoryAndEndlessInputsAreMessages) {
  std::ostringstream opb, wcnf;
  const int n = 200000;
  opb << "min:";
  for (int i = 1; i <= n; ++i) opb << " +" << i % 7 + 1 << " x" << i;
  opb << " ;\n";
  for (int i = 1; i < n; i += 2) opb << "+1 x" << i << " +1 x" << i + 1 << " >= 1 ;\n";
  wcnf << "p wcnf " << n << " " << n << " 100\n";
  for (int i = 1; i < n; i += 2) wcnf << "100 " << i << " " << i + 1 << " 0\n";
  for (int i = 1; i < n; i += 2) wcnf << i % 7 + 1 << " -" << i << " 0\n";
  write("wide.opb", opb.str());
  write("wide.wcnf", wcnf.str());
  // A 5 GB file of nothing but holes, whose text cannot be sized.
  { std::ofstream(dir_ / "sparse.opb"); }
  fs::resize_file(dir_ / "sparse.opb", 5LL << 30);
  struct memory_case {
    const char *instance;
    const char *shell;
    const char *message;
  } const cases[] = {
      // The limits leave room for the executable and its libraries (cbc's
      // with them take about 50 MB of address space), not for the model.
      {"wide.opb", "ulimit -v 60000", "wide.opb: out of memory"},
      {"wide.wcnf", "ulimit -v 60000", "wide.wcnf: out of memory"},
      {"sparse.opb", "ulimit -v 1000000", "sparse.opb: out of memory"},
      {"/dev/zero", "", "/dev/zero: line 1, column 1: a NUL byte: the file is not text"},
      {"/dev/urandom", "", "/dev/urandom: line "},
  };
  for (const memory_case &c : cases) {
    SCOPED_TRACE(std::string(c.instance) + " " + c.shell);
    // The sanitizer reserves more address space than any such limit.
    if (kAddressSanitizer && c.shell[0] != '\0') continue;
    process p(kSolve, {"-o", "competition", "-t", "1", "--warm-start", "0", c.instance}, dir_,
              c.shell);
    outcome r = p.finish();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
    EXPECT_FALSE(exists("solution.res"));
  }
}

// A name is printed as it is, but a byte that is not UTF-8 never breaks
// the JSON, and a control character never starts a line of its own.
TEST_F(Solve, NamesNeitherBreakJsonNorStartALine) {
  const std::string latin1 = "caf\xe9.pb", newline = "a\nb.pb";
  write(latin1, kZeroOptimum);
  write(newline, kZeroOptimum);
  for (const char *mode : {"json", "competition", "result"}) {
    for (const std::string &name : {latin1, newline, std::string("missing\nfile.pb")}) {
      SCOPED_TRACE(std::string(mode) + " " + name);
      fs::remove(dir_ / "solution.res");
      outcome r = run({"-o", mode, "-t", "1", name}, dir_);
      bool missing = name.rfind("missing", 0) == 0;
      if (!missing && std::string(mode) == "json") {
        EXPECT_EQ(r.status, 0) << r.err;
        nlohmann::json j = nlohmann::json::parse(r.out);
        EXPECT_EQ(j["status"], "OPTIMUM FOUND");
        EXPECT_TRUE(exists("solution.res"));
      }
      if (missing) {
        EXPECT_EQ(r.status, 1);
      }
      for (const std::string &out : {r.out, r.err})
        for (const std::string &line : lines_of(out))
          EXPECT_TRUE(line.rfind("b.pb", 0) != 0 && line.rfind("file.pb", 0) != 0) << line;
    }
  }
}

// A portfolio that cannot start all its jobs runs with those that did,
// and with none, searches in this process; the result is never lost.
TEST_F(Solve, APortfolioRunsWithTheJobsItCouldStart) {
  write("mid.pb", random_instance(5, 300, 1200, 4, false));
  struct job_case {
    const char *shell;  // with 0, 1, 2 open: 5 leaves the wake-up pipe alone
    const char *said;
  } const cases[] = {
      {"ulimit -n 5", "c no job could be started; the search runs in this process"},
      {"ulimit -n 7", "c 1 of 4 jobs started; the portfolio runs with those"},
  };
  for (const job_case &c : cases) {
    SCOPED_TRACE(c.shell);
    fs::remove(dir_ / "solution.res");
    process p(kSolve, {"-o", "competition", "-s", "1", "-t", "1", "-j", "4", "mid.pb"}, dir_,
              c.shell);
    outcome r = p.finish();
    SCOPED_TRACE(r.out + r.err);
    // An engine may prove the optimum within the second on a fast machine.
    ASSERT_TRUE(r.status == 10 || r.status == 30);
    EXPECT_EQ(status_lines(r.out),
              std::vector<std::string>{r.status == 10 ? "s SATISFIABLE" : "s OPTIMUM FOUND"});
    EXPECT_NE(r.err.find(c.said), std::string::npos);
    EXPECT_TRUE(exists("solution.res"));
  }
}

// The warm start's line says what became of its solver, in every case.
TEST_F(Solve, EveryEndOfTheWarmStartHasAClearLine) {
  write("big.pb", random_instance(99, 5000, 20000, 4, false));
  const std::vector<std::string> args = {"-o", "competition",  "-s", "1",     "-t",
                                         "30", "--warm-start", "1",  "big.pb"};
  std::smatch m;
  // The line of its outcome, not the one that says it has begun.
  const std::regex warm_start_outcome("\nc warm start: (?!running)[^\n]*\n");
  // The sanitizers' runtime itself fails without a spare descriptor.
  if (!kAddressSanitizer) {
    SCOPED_TRACE("no descriptor for its pipe");
    process p(kSolve, args, dir_, "ulimit -n 4");
    ASSERT_TRUE(p.wait_for_output(warm_start_outcome)) << p.out();
    kill(p.pid(), SIGTERM);
    outcome r = p.finish();
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex("\nc warm start: not run, no pipe for the solver \\(Too many open "
                          "files\\)\n")))
        << r.out;
  }
  {
    SCOPED_TRACE("killed from outside");
    process p(kSolve, args, dir_);
    // The solver is the only child while the warm start runs.
    std::string children =
        "/proc/" + std::to_string(p.pid()) + "/task/" + std::to_string(p.pid()) + "/children";
    pid_t child = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kDeadlineSeconds);
    while (child == 0 && std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(children);
      if (!(in >> child)) child = 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_GT(child, 0) << "the warm start's solver never started";
    kill(child, SIGKILL);
    ASSERT_TRUE(p.wait_for_output(warm_start_outcome)) << p.out();
    kill(p.pid(), SIGTERM);
    outcome r = p.finish();
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex("\nc warm start: the solver was ended by signal 9 \\([^)]*\\) after "
                          "[0-9.e+-]+ s\n")))
        << r.out;
  }
  {
    SCOPED_TRACE("SIGCHLD ignored by whoever started the run");
    process p(kSolve, args, dir_, "trap '' CHLD");
    ASSERT_TRUE(p.wait_for_output(warm_start_outcome)) << p.out();
    kill(p.pid(), SIGTERM);
    outcome r = p.finish();
    ASSERT_TRUE(
        std::regex_search(r.out, m, std::regex("\nc warm start: [^\n]* after ([0-9.e+-]+) s")))
        << r.out;
    EXPECT_GT(std::stod(m[1].str()), 0.0) << "its processor time is counted";
  }
}

// Two of three options, at costs 9, 4 and 5: the optimum is 9.
const char *const kThreeOptions =
    "* #variable= 3 #constraint= 1\nmin: +9 x1 +4 x2 +5 x3 ;\n+1 ~x1 +1 ~x2 +1 ~x3 >= 1 ;\n"
    "+1 x1 +1 x2 +1 x3 >= 2 ;\n";

// What the complete engines prove at once: an optimum, and a WBO top that
// leaves nothing admissible.
struct proof_case {
  const char *file;
  const char *text;
  int status;
  const char *line;
  long long cost;
};
const proof_case kProofCases[] = {
    {"three.opb", kThreeOptions, 30, "s OPTIMUM FOUND", 9},
    {"top.wbo", "soft: 10 ;\n[6] +1 x1 >= 2 ;\n[4] +9 ~x1 >= 2 ;\n+1 x1 +1 x2 >= 2 ;\n", 20,
     "s UNSATISFIABLE", -1},
};

// cbc's proofs end the run as the warm start's do, with their status and
// before any search.
TEST_F(Solve, MilpProofsEndTheRunWithTheirStatus) {
  // cbc's proofs, and the clause-learning engine's with cbc off.
  const std::vector<std::vector<std::string>> engines = {{"--milp", "4"},
                                                         {"--milp", "0", "--cdcl", "4"}};
  for (const auto &engine : engines) {
    for (const proof_case &c : kProofCases) {
      SCOPED_TRACE(std::string(c.file) + " " + engine.back());
      write(c.file, c.text);
      std::vector<std::string> args = {"-o", "competition", "-s",           "1",
                                       "-t", "10",          "--warm-start", "0"};
      args.insert(args.end(), engine.begin(), engine.end());
      args.push_back(c.file);
      outcome r = run(args, dir_);
      SCOPED_TRACE(r.out + r.err);
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(status_lines(r.out), std::vector<std::string>{c.line});
      EXPECT_EQ(last_o(r.out), c.cost);
      EXPECT_NE(r.out.find("c stopped by:    the complete solver's proof\n"), std::string::npos);
      EXPECT_EQ(r.out.find("c steps:"), std::string::npos) << "no search after the proof";
      if (engine.size() > 2) {
        EXPECT_NE(r.out.find("c cdcl: "), std::string::npos);
      }
    }
  }
}

// With several jobs the engines have jobs of their own, and a job's proof
// settles the run: the others are stopped at once, long before the limit.
TEST_F(Solve, AJobsProofSettlesTheRunOfSeveral) {
  // The warm start runs in the clause-learning engine's job (or cbc's), and
  // its proof settles the run as theirs do.
  const std::vector<std::vector<std::string>> roles = {
      {"-j", "3", "--warm-start", "0"},
      {"-j", "2", "--roles", "search,milp", "--warm-start", "0"},
      {"-j", "2", "--roles", "cdcl,search", "--engines", "search,cdcl", "--warm-start", "0"},
      {"-j", "3", "--warm-start", "1", "--milp", "0", "--cdcl", "1"}};
  for (const auto &jobs : roles) {
    for (const proof_case &c : kProofCases) {
      SCOPED_TRACE(std::string(c.file) + " " + describe(jobs));
      write(c.file, c.text);
      std::vector<std::string> args = {"-o", "competition", "-s", "1", "-t", "60", "-v"};
      args.insert(args.end(), jobs.begin(), jobs.end());
      args.push_back(c.file);
      auto began = std::chrono::steady_clock::now();
      outcome r = run(args, dir_);
      double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
      SCOPED_TRACE(r.out + r.err);
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(status_lines(r.out), std::vector<std::string>{c.line});
      EXPECT_LT(seconds, 30) << "the limit is 60 s";
      EXPECT_TRUE(std::regex_search(r.err, std::regex("c job [0-9]: role (milp|cdcl)\n")));
      EXPECT_TRUE(no_child_left());
    }
  }
}

// cbc after a first phase of search: it starts from the search's best
// (found at once) and proves it optimal, which ends the run with that
// status; the cost on the "o" lines only falls.
TEST_F(Solve, MilpAfterTheSearchProvesItsBest) {
  write("three.opb", kThreeOptions);
  outcome r = run({"-o", "competition", "-s", "1", "-t", "10", "--warm-start", "0", "--milp", "4",
                   "--milp-after", "1", "three.opb"},
                  dir_);
  SCOPED_TRACE(r.out + r.err);
  EXPECT_EQ(r.status, 30);
  EXPECT_EQ(status_lines(r.out), std::vector<std::string>{"s OPTIMUM FOUND"});
  EXPECT_EQ(last_o(r.out), 9);
  EXPECT_NE(r.out.find("c milp: optimum after "), std::string::npos);
  EXPECT_NE(r.out.find("c steps:"), std::string::npos) << "the search ran first";
  EXPECT_NE(r.out.find("c stopped by:    the complete solver's proof\n"), std::string::npos);
  expect_falling_costs(r.out);
}

// The engines take turns: -v prints each turn, the JSON output lists each
// improvement with the engine that found it, and the time of the best is
// when it was found.
TEST_F(Solve, EachTurnAndEachImprovementNameTheirEngine) {
  write("three.opb", kThreeOptions);
  outcome r =
      run({"-o", "json", "-v", "-s", "1", "-t", "5", "--warm-start", "0", "three.opb"}, dir_);
  SCOPED_TRACE(r.out + r.err);
  EXPECT_EQ(r.status, 0);
  nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["status"], "OPTIMUM FOUND");
  EXPECT_EQ(j["engines"], "search,cbc,cdcl,pb");
  EXPECT_EQ(j["shares"], "adaptive");
  ASSERT_TRUE(j["improvements"].is_array());
  ASSERT_FALSE(j["improvements"].empty());
  const nlohmann::json &last = j["improvements"].back();
  EXPECT_EQ(last["cost"], 9);
  EXPECT_TRUE(last["engine"] == "cbc" || last["engine"] == "cdcl" || last["engine"] == "search")
      << last;
  EXPECT_DOUBLE_EQ(j["time_of_best"].get<double>(), last["seconds"].get<double>());
  EXPECT_TRUE(std::regex_search(r.err, std::regex("c turn: (cbc|cdcl) [0-9.e-]+ s, best ")))
      << "each turn under -v";
}

// The budgets shown are those the run has, not those asked for: cbc's is
// cut by --time and --wall-time, and none without cbc.
TEST_F(Solve, TheMilpBudgetShownIsTheOneUsed) {
  write("instance.pb", kZeroOptimum);
  struct row {
    std::vector<std::string> args;
    double milp;
  };
  const std::vector<row> rows = {
      {{"-t", "7"}, 7},
      {{"-t", "7", "--milp", "3"}, 3},
      {{"-t", "30", "--milp", "10", "--wall-time", "2"}, 2},
      {{"-t", "7", "--engines", "search,cdcl"}, 0},
      // A job's role runs cbc for the whole limit; with no role for it, cbc
      // runs before the jobs, for half the limit and at most 10 s.
      {{"-t", "7", "--jobs", "2"}, 7},
      {{"-t", "7", "--jobs", "2", "--roles", "search,search"}, 3.5},
      {{"-t", "30", "--jobs", "2", "--roles", "search,cdcl"}, 10},
  };
  for (const row &c : rows) {
    std::vector<std::string> args = c.args;
    for (const char *a : {"-o", "json", "--warm-start", "0", "instance.pb"}) args.push_back(a);
    SCOPED_TRACE(describe(args));
    outcome r = run(args, dir_);
    nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_DOUBLE_EQ(j["milp"].get<double>(), c.milp);
  }
}

// An engine that would not fit its share of --memory is skipped, which -v
// says with what it needed; the search answers all the same. --memory 0
// is no budget: every engine runs.
TEST_F(Solve, AnEngineBeyondTheMemoryBudgetIsSkippedAndSaysSo) {
  write("instance.pb", kZeroOptimum);
  struct row {
    const char *memory;
    bool skipped;
  };
  for (const row &c : {row{"1", true}, row{"0", false}}) {
    std::vector<std::string> args = {
        "-v", "-t", "2", "--warm-start", "1", "--memory", c.memory, "--no-solution", "instance.pb"};
    SCOPED_TRACE(describe(args));
    outcome r = run(args, dir_);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\n0\t"), std::string::npos) << "the optimum, 0\n" << r.out;
    for (const char *engine : {"warm start", "milp", "cdcl"}) {
      std::regex said(std::string("c ") + engine +
                      ": skipped: needs about [0-9]+ MB, its share [0-9]+ MB of the 1 MB budget");
      EXPECT_EQ(std::regex_search(r.err, said), c.skipped) << engine << "\n" << r.err;
    }
  }
}

// --engines pb --warm-start 0: the pseudo-Boolean engine by itself beside
// the search's clock keeping. It proves these at once (the search alone
// can prove neither), so the statuses are its proofs.
TEST_F(Solve, ThePseudoBooleanEngineAloneProves) {
  struct row {
    const char *what, *text;
    int status;
    const char *status_line, *cost_line;
  };
  const std::vector<row> rows = {
      {"an optimum", kPositiveOptimum, 30, "s OPTIMUM FOUND", "o 2"},
      {"nothing admissible", kInfeasible, 20, "s UNSATISFIABLE", nullptr},
  };
  for (const row &c : rows) {
    SCOPED_TRACE(c.what);
    write("instance.pb", c.text);
    outcome r = run({"--engines", "pb", "--warm-start", "0", "-t", "60", "-o", "competition",
                     "--no-solution", "instance.pb"},
                    dir_);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    std::vector<std::string> lines = lines_of(r.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.status_line), lines.end()) << r.out;
    if (c.cost_line != nullptr) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.cost_line), lines.end()) << r.out;
    }
    EXPECT_NE(r.out.find(" engines search,pb,"), std::string::npos) << r.out;
  }
}

// While an engine has its turn, the progress line names it, its time in
// the turn and the best so far.
// A turn's line shows the turn as it was: the seconds that -v reports at
// its end (not those of its first moment), and the run's best.
TEST_F(Solve, TheProgressLineNamesTheEngineWhoseTurnItIs) {
  write("pigeons.pb", pigeonhole(12));
  outcome r = run({"--progress", "-v", "-t", "3", "--warm-start", "0", "--engines", "milp",
                   "--no-solution", "pigeons.pb"},
                  dir_);
  SCOPED_TRACE(r.err);
  std::regex event("c turn: cbc ([0-9.e-]+) s, best none");
  std::regex progress("c progress [0-9.]+ s \\| cbc's turn ([0-9.]+) s \\| best none");
  double turn = -1;
  int shown = 0;
  for (const std::string &line : lines_of(r.err)) {
    std::smatch m;
    if (std::regex_match(line, m, event)) turn = std::stod(m[1]);
    if (!std::regex_match(line, m, progress)) continue;
    ++shown;
    ASSERT_GE(turn, 0) << "a turn's line follows the end of the turn";
    EXPECT_NEAR(std::stod(m[1]), turn, 0.0051) << line;
  }
  // The engines have the first turn, whose end has the first line.
  EXPECT_GT(shown, 0);
}

}  // namespace

// ---- Batches -------------------------------------------------------------------------

// One JSON line per instance, in the order given, each run with the whole
// limit; an instance that cannot be read keeps its line and makes the exit
// status 1; the list file skips blank and comment lines.
TEST_F(Solve, BatchWritesOneJsonLinePerInstance) {
  write("a.pb", kPositiveOptimum);
  write("b.pb", kInfeasible);
  write("list.txt", "# campaign\n a.pb \n\nmissing.pb\nb.pb\n");
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"-s", "3", "-t", "0", "a.pb", "missing.pb", "b.pb"},
        std::vector<std::string>{"-s", "3", "-t", "0", "--list", "list.txt"}}) {
    SCOPED_TRACE(describe(args));
    outcome r = run(args, dir_);
    EXPECT_EQ(r.status, 1) << r.err;
    std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    nlohmann::json a = nlohmann::json::parse(lines[0]), missing = nlohmann::json::parse(lines[1]),
                   b = nlohmann::json::parse(lines[2]);
    EXPECT_EQ(a["instance"], "a.pb");
    EXPECT_EQ(a["cost"], 2);
    EXPECT_EQ(a["flips"], 999) << "the first instance has the whole limit";
    EXPECT_EQ(missing["instance"], "missing.pb");
    EXPECT_EQ(missing["status"], "ERROR");
    EXPECT_NE(missing["error"].get<std::string>().find("missing.pb"), std::string::npos);
    EXPECT_EQ(b["instance"], "b.pb");
    EXPECT_EQ(b["verified"], false);
    EXPECT_EQ(b["flips"], 999) << "so has the last";
    EXPECT_EQ(others({"a.pb", "b.pb", "list.txt"}), std::vector<std::string>());
  }
}

// A stop signal ends the instance being solved, which keeps its report, and
// the batch with it: every instance not reached still gets its line, an
// unreadable one too, since it was never opened.
TEST_F(Solve, AStoppedBatchKeepsALinePerInstance) {
  write("zero.pb", kZeroOptimum);
  write("big.pb", random_instance(91, 400, 1700, 4, false));
  write("a.pb", kPositiveOptimum);
  write("list.txt", "zero.pb\nbig.pb\na.pb\nmissing.pb\n");
  // No engine, whose proof of big.pb could come before the signal.
  const std::vector<std::string> limits = {"-s",     "3", "-t",     "100000", "--warm-start", "0",
                                           "--milp", "0", "--cdcl", "0",      "--pb",         "0"};
  for (const std::vector<std::string> &instances :
       {std::vector<std::string>{"zero.pb", "big.pb", "a.pb", "missing.pb"},
        std::vector<std::string>{"--list", "list.txt"}}) {
    std::vector<std::string> args = limits;
    args.insert(args.end(), instances.begin(), instances.end());
    SCOPED_TRACE(describe(args));
    process p(kSolve, args, dir_);
    // The first line is out: the long search of big.pb is under way.
    ASSERT_TRUE(p.wait_for_output(std::regex("\n"))) << p.out();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(p.pid(), SIGTERM);
    outcome r = p.finish();
    EXPECT_EQ(r.status, 1) << r.err;
    std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    nlohmann::json zero = nlohmann::json::parse(lines[0]), big = nlohmann::json::parse(lines[1]);
    EXPECT_EQ(zero["cost"], 0);
    EXPECT_EQ(big["instance"], "big.pb");
    EXPECT_EQ(big["verified"], true);
    EXPECT_EQ(big["stopped_by"], "signal");
    for (size_t k : {2u, 3u}) {
      nlohmann::json j = nlohmann::json::parse(lines[k]);
      EXPECT_EQ(j["instance"], k == 2 ? "a.pb" : "missing.pb");
      EXPECT_EQ(j["seed"], 3);
      EXPECT_EQ(j["status"], "stopped");
      EXPECT_EQ(j["stopped_by"], "signal");
    }
  }
  // A stop while an instance is being opened (a FIFO without a writer)
  // ends the batch as well.
  ASSERT_EQ(mkfifo((dir_ / "wait.fifo").c_str(), 0600), 0);
  process p(kSolve, {"-s", "3", "-t", "100000", "wait.fifo", "a.pb"}, dir_);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(p.pid(), SIGTERM);
  outcome r = p.finish();
  EXPECT_EQ(r.status, 1) << r.err;
  std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_EQ(nlohmann::json::parse(lines[0])["status"], "ERROR");
  EXPECT_EQ(nlohmann::json::parse(lines[1])["status"], "stopped");
}

TEST_F(Solve, BatchUsageErrors) {
  write("a.pb", kPositiveOptimum);
  const std::vector<std::vector<std::string>> cases = {
      {"-o", "competition", "a.pb", "a.pb"},
      {"--solution", "s.res", "a.pb", "a.pb"},
      {"--list", "absent.txt"},
      {},
  };
  for (const std::vector<std::string> &args : cases) {
    outcome r = run(args, dir_);
    EXPECT_EQ(r.status, 2) << describe(args) << "\n" << r.err;
    EXPECT_EQ(r.out, "") << describe(args);
  }
}

// ---- tarnwick-mpi ----------------------------------------------------------------------

#ifdef TARNWICK_MPIRUN
const char *const kMpirun = TARNWICK_MPIRUN;
const char *const kMpi = TARNWICK_BINARY_DIR "/tarnwick-mpi";

// mpirun with N ranks of tarnwick-mpi; allowed as root, as in CI.
std::vector<std::string> mpi_args(int ranks, const std::vector<std::string> &args) {
  setenv("OMPI_ALLOW_RUN_AS_ROOT", "1", 1);
  setenv("OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1", 1);
  // Open MPI's plugins keep allocations to the end that LeakSanitizer
  // reports as leaks of unloaded modules, which no suppression can name;
  // the rest of the sanitizers stay on.
  const char *asan = getenv("ASAN_OPTIONS");
  std::string options = asan != nullptr ? asan : "";
  if (options.find("detect_leaks=0") == std::string::npos)
    setenv("ASAN_OPTIONS", (options + (options.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
  std::vector<std::string> all = {"-np", std::to_string(ranks), "--oversubscribe", kMpi};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

std::vector<long long> o_lines(const std::string &out) {
  std::vector<long long> costs;
  for (const std::string &line : lines_of(out))
    if (line.rfind("o ", 0) == 0) costs.push_back(std::stoll(line.substr(2)));
  return costs;
}

// Every "o" that rank 0 prints is verified and never rises, and the last
// is the independent cost of the "v" line, with cooperation and without.
TEST_F(Solve, MpiRanksPrintVerifiedImprovementsOnly) {
  const std::string path = std::string(TARNWICK_TEST_DATA) + "/cluster/p0282.opb";
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  for (bool cooperate : {true, false}) {
    SCOPED_TRACE(cooperate ? "cooperation" : "no cooperation");
    std::vector<std::string> args = {"-o", "competition",  "-s", "5", "-t",
                                     "2",  "--warm-start", "0",  path};
    if (!cooperate) args.insert(args.begin(), "--no-cooperation");
    outcome r = run(mpi_args(4, args), dir_, "", kMpirun);
    ASSERT_EQ(status_lines(r.out).size(), 1u) << r.out << r.err;
    // mpirun passes on the first status that is not 0: rank 0's, if every
    // other rank ended well.
    EXPECT_TRUE(r.status == 10 || r.status == 30) << r.status << "\n" << r.err;
    EXPECT_TRUE(r.out.find("s SATISFIABLE\n") != std::string::npos ||
                r.out.find("s OPTIMUM FOUND\n") != std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.rfind("c tarnwick-mpi ", 0), 0u) << "it names itself";
    EXPECT_NE(r.out.find("c seed 5\n"), std::string::npos) << "printed once, by rank 0";
    EXPECT_EQ(r.out.find("c seed 5\n"), r.out.rfind("c seed 5\n"));
    std::vector<long long> costs = o_lines(r.out);
    ASSERT_FALSE(costs.empty()) << r.out;
    for (size_t i = 1; i < costs.size(); ++i) EXPECT_LT(costs[i], costs[i - 1]) << r.out;
    check v = evaluate_pb(text.str(), parse_value_line(r.out, 282));
    EXPECT_TRUE(v.feasible);
    EXPECT_EQ(v.penalty, costs.back());
    EXPECT_GE(v.penalty, 258411) << "the known optimum";
    std::vector<int> file = parse_solution(read("solution.res"), 282);
    EXPECT_EQ(file, parse_value_line(r.out, 282));
  }
}

// One rank without cooperation is tarnwick-solve's single search, flip for
// flip, whatever the strategies.
TEST_F(Solve, MpiOneRankIsTheSingleSearch) {
  write("planted.pb", random_instance(4, 300, 700, 3, true));
  const std::vector<std::vector<std::string>> settings = {
      {"--pure"},
      {"--init", "random", "--warm-start", "0", "--milp", "0", "--cdcl", "0", "--pb", "0",
       "--restart-after", "1"},
  };
  for (const std::vector<std::string> &setting : settings) {
    std::vector<std::string> args = {"-o", "json", "-s", "70", "-t", "60"};
    args.insert(args.end(), setting.begin(), setting.end());
    args.push_back("planted.pb");
    SCOPED_TRACE(describe(args));
    nlohmann::json single = nlohmann::json::parse(run(args, dir_).out);
    args.insert(args.begin(), "--no-cooperation");
    outcome r = run(mpi_args(1, args), dir_, "", kMpirun);
    EXPECT_EQ(r.status, 0) << r.err;
    nlohmann::json rank = nlohmann::json::parse(r.out);
    ASSERT_EQ(single["cost"], 0);
    for (const char *key : {"cost", "tries", "steps", "flips", "flip_checksum", "assignment"})
      EXPECT_EQ(rank[key], single[key]) << key;
    EXPECT_NE(single["flips"], 0);
  }
}

// Rank r of several searches as tarnwick-solve does with its seed; from
// seed 0 the ranks run 0 and 2, since 1 would repeat 0's run.
TEST_F(Solve, MpiRanksRunDistinctSeeds) {
  write("planted.pb", random_instance(4, 300, 700, 3, true));
  std::vector<std::string> args = {"--no-cooperation", "-o",        "json", "-s", "0", "-t", "60",
                                   "--pure",           "planted.pb"};
  outcome r = run(mpi_args(2, args), dir_, "", kMpirun);
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json ranks = nlohmann::json::parse(r.out);
  std::uint32_t seed = ranks["seed_of_best"];
  EXPECT_TRUE(seed == 0 || seed == 2) << seed;
  args.erase(args.begin());
  args[3] = std::to_string(seed);
  nlohmann::json single = nlohmann::json::parse(run(args, dir_).out);
  for (const char *key : {"cost", "tries", "steps", "assignment"})
    EXPECT_EQ(ranks[key], single[key]) << key;
}

// A search of `ranks` ranks on `text` (written to dir/big.pb) that would
// run for a day, once its first "o" line is out; null, with the failure
// reported, when none comes.
std::unique_ptr<process> start_long_mpi_search(int ranks, const std::string &text,
                                               const fs::path &dir) {
  std::ofstream(dir / "big.pb") << text;
  auto p = std::make_unique<process>(
      kMpirun,
      mpi_args(ranks, {"-o", "competition", "-s", "1", "-t", "100000", "--warm-start", "0",
                       "--milp", "0", "--cdcl", "0", "--pb", "0", "big.pb"}),
      dir);
  if (p->wait_for_output(std::regex("\no [0-9]+\n"))) return p;
  ADD_FAILURE() << "no improvement: " << p->out();
  return nullptr;
}

// SIGTERM to mpirun, as Slurm sends at its limit: the report of the best
// verified assignment, and no rank left. Open MPI passes the signal on to
// the ranks after one second and forwards their output again when it kills
// them a second later. The bound is only there to catch a run that does not
// end: the report before the kill is what shows that rank 0 answered at once.
TEST_F(Solve, MpiStopSignalToMpirunGivesTheReport) {
  adopt_orphans();
  std::string text = random_instance(96, 400, 1700, 4, false);
  std::unique_ptr<process> started = start_long_mpi_search(4, text, dir_);
  ASSERT_TRUE(started);
  process &p = *started;
  auto sent = std::chrono::steady_clock::now();
  kill(p.pid(), SIGTERM);
  outcome r = p.finish();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
  EXPECT_LT(seconds, 10.0);
  SCOPED_TRACE(r.err);
  EXPECT_EQ(status_lines(r.out), std::vector<std::string>{"s SATISFIABLE"}) << r.out;
  EXPECT_NE(r.out.find("c stopped by:    signal\n"), std::string::npos) << r.out;
  native_instance inst = parse_native(text);
  std::vector<int> values = parse_value_line(r.out, inst.vars);
  check v = evaluate(inst, values);
  EXPECT_TRUE(v.feasible);
  EXPECT_EQ(v.penalty, last_o(r.out));
  EXPECT_EQ(parse_solution(read("solution.res"), inst.vars), values);
  // Ranks that outlived mpirun would be this process's children now.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!no_child_left() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(no_child_left());
}

// The children of `parent` that run tarnwick-mpi.
std::vector<pid_t> ranks_of(pid_t parent) { return children_named(parent, "tarnwick-mpi"); }

// mpirun reads none of the ranks' output between a signal and its kill, so
// a report longer than the terminal it gives rank 0 is cut (a "v" line of
// 3000 variables is about 17 kB); sent to a file by rank 0 itself, as
// docs/cluster.md shows, the report printed at once on the signal is whole.
TEST_F(Solve, MpiReportToAFileIsWholeAfterASignal) {
  adopt_orphans();
  std::string text = random_instance(95, 3000, 12750, 4, false);
  write("big.pb", text);
  std::vector<std::string> args =
      mpi_args(2, {"-o", "competition", "-s", "1", "-t", "100000", "--warm-start", "0", "--milp",
                   "0", "--cdcl", "0", "--pb", "0", "big.pb"});
  auto program = std::find(args.begin(), args.end(), std::string(kMpi));
  args.insert(program, {"sh", "-c", "exec \"$0\" \"$@\" > report-$OMPI_COMM_WORLD_RANK.txt"});
  process p(kMpirun, args, dir_);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (read("report-0.txt").find("\no ") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  kill(p.pid(), SIGTERM);
  outcome r = p.finish();
  std::string report = read("report-0.txt");
  SCOPED_TRACE(r.err);
  EXPECT_EQ(status_lines(report), std::vector<std::string>{"s SATISFIABLE"});
  native_instance inst = parse_native(text);
  std::vector<int> values = parse_value_line(report, inst.vars);
  check v = evaluate(inst, values);
  EXPECT_TRUE(v.feasible);
  EXPECT_EQ(v.penalty, last_o(report));
  EXPECT_EQ(parse_solution(read("solution.res"), inst.vars), values);
  EXPECT_EQ(read("report-1.txt"), "");
}

// The rank of a process of tarnwick-mpi, from the environment mpirun gave it.
int rank_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ");
  std::string entry;
  const std::string key = "OMPI_COMM_WORLD_RANK=";
  while (std::getline(in, entry, '\0'))
    if (entry.rfind(key, 0) == 0) return std::stoi(entry.substr(key.size()));
  return -1;
}

// A stopped rank (SIGSTOP) neither uses processor time nor answers: rank 0
// still reports the best verified assignment at the limit and its grace,
// at the wall time, and at once at a stop signal (before mpirun's kill a
// second after it passes the signal on), and then ends the job, which
// would otherwise wait for the silent rank in MPI_Finalize.
TEST_F(Solve, MpiAStoppedRankDoesNotHoldUpTheRun) {
  adopt_orphans();
  std::string text = random_instance(92, 400, 1700, 4, false);
  write("big.pb", text);
  native_instance inst = parse_native(text);
  struct end_case {
    std::vector<std::string> limits;
    bool signal;
    const char *stopped_by;
  };
  const std::vector<end_case> cases = {
      {{"-t", "2"}, false, "time limit"},
      {{"-t", "100", "--wall-time", "2"}, false, "wall-time limit"},
      {{"-t", "100"}, true, "signal"},
  };
  for (const end_case &c : cases) {
    // No engine, whose proof could end the run before its limit.
    std::vector<std::string> args = {"-o",     "competition", "-s",     "1", "--warm-start", "0",
                                     "--milp", "0",           "--cdcl", "0", "--pb",         "0"};
    args.insert(args.end(), c.limits.begin(), c.limits.end());
    args.push_back("big.pb");
    SCOPED_TRACE(describe(args));
    process p(kMpirun, mpi_args(3, args), dir_);
    ASSERT_TRUE(p.wait_for_output(std::regex("\no [0-9]+\n"))) << p.out();
    std::vector<pid_t> ranks = ranks_of(p.pid());
    ASSERT_EQ(ranks.size(), 3u);
    kill(rank_of(ranks[0]) == 0 ? ranks[1] : ranks[0], SIGSTOP);
    auto stopped = std::chrono::steady_clock::now();
    if (c.signal) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      kill(p.pid(), SIGTERM);
    }
    outcome r = p.finish();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
    EXPECT_LT(seconds, 10.0) << "the limit is 2 s, and the grace about 2 s";
    SCOPED_TRACE(r.err);
    EXPECT_EQ(status_lines(r.out), std::vector<std::string>{"s SATISFIABLE"}) << r.out;
    EXPECT_NE(r.out.find(std::string("c stopped by:    ") + c.stopped_by + "\n"), std::string::npos)
        << r.out;
    if (!c.signal) {
      // Rank 0's status, passed on by MPI_Abort; now and then Open MPI's
      // mpirun crashes in its own shutdown after the abort, when the report
      // is out.
      bool mpirun_crashed = r.err.find("PMIx_server_finalize") != std::string::npos;
      EXPECT_TRUE(r.status == 10 || mpirun_crashed) << r.status;
      EXPECT_NE(r.err.find("sent no final report; the job is ended without it"), std::string::npos);
    }
    std::vector<int> values = parse_value_line(r.out, inst.vars);
    check v = evaluate(inst, values);
    EXPECT_TRUE(v.feasible);
    EXPECT_EQ(v.penalty, last_o(r.out));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!no_child_left() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(no_child_left());
  }
}

// True once process `pid` has more than one thread: a rank of tarnwick-mpi
// is inside MPI_Init, which starts Open MPI's threads, or past it.
bool in_mpi_init(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8)) > 1;
  return false;
}

// SIGTERM to every rank as it starts: as MPI_Init starts its threads, and
// later in the start (the parsing, the reading). Every rank stops as at
// any other moment, rank 0 reports, the others end with 0, and mpirun's
// status is the report's, never that of a rank killed by the signal.
TEST_F(Solve, MpiAStopSignalAsTheRanksStartGivesTheReportsStatus) {
  adopt_orphans();
  std::string text = random_instance(97, 400, 1700, 4, false);
  write("big.pb", text);
  native_instance inst = parse_native(text);
  for (int delay_ms : {0, 100, 300}) {
    SCOPED_TRACE(std::to_string(delay_ms) + " ms after MPI_Init began");
    process p(kMpirun,
              mpi_args(3, {"-o", "competition", "-s", "1", "-t", "100000", "--warm-start", "0",
                           "--milp", "0", "--cdcl", "0", "--pb", "0", "big.pb"}),
              dir_);
    std::vector<pid_t> ranks;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kDeadlineSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
      ranks = ranks_of(p.pid());
      if (ranks.size() == 3 && std::all_of(ranks.begin(), ranks.end(), in_mpi_init)) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_EQ(ranks.size(), 3u) << p.out();
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    for (pid_t rank : ranks) kill(rank, SIGTERM);
    outcome r = p.finish();
    SCOPED_TRACE(r.out + r.err);
    std::vector<std::string> status = status_lines(r.out);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_NE(r.out.find("c stopped by:    signal\n"), std::string::npos);
    if (status[0] == "s SATISFIABLE") {
      EXPECT_EQ(r.status, 10);
      check v = evaluate(inst, parse_value_line(r.out, inst.vars));
      EXPECT_TRUE(v.feasible);
      EXPECT_EQ(v.penalty, last_o(r.out));
    } else {
      EXPECT_EQ(status[0], "s UNKNOWN");
      EXPECT_EQ(r.status, 0);
    }
    auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!no_child_left() && std::chrono::steady_clock::now() < gone)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(no_child_left());
  }
}

// A rank that dies makes Open MPI end the job (its default): it stops the
// others a second later, and rank 0 reports the best verified assignment
// at once. What was printed stays verified and the solution file, kept up
// with the run's best, holds one of the printed costs.
TEST_F(Solve, MpiDeadRankLeavesTheVerifiedBestBehind) {
  adopt_orphans();
  std::string text = random_instance(94, 400, 1700, 4, false);
  std::unique_ptr<process> started = start_long_mpi_search(2, text, dir_);
  ASSERT_TRUE(started);
  process &p = *started;
  // Long enough for the file to follow the first improvements.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  std::vector<pid_t> ranks = ranks_of(p.pid());
  ASSERT_EQ(ranks.size(), 2u);
  kill(rank_of(ranks[0]) == 1 ? ranks[0] : ranks[1], SIGKILL);
  outcome r = p.finish();
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(status_lines(r.out), std::vector<std::string>{"s SATISFIABLE"}) << r.out;
  native_instance inst = parse_native(text);
  check reported = evaluate(inst, parse_value_line(r.out, inst.vars));
  EXPECT_TRUE(reported.feasible);
  EXPECT_EQ(reported.penalty, last_o(r.out));
  check v = evaluate(inst, parse_solution(read("solution.res"), inst.vars));
  EXPECT_TRUE(v.feasible);
  std::vector<long long> costs = o_lines(r.out);
  EXPECT_NE(std::find(costs.begin(), costs.end(), v.penalty), costs.end())
      << v.penalty << " is not a printed cost:\n"
      << r.out;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!no_child_left() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(no_child_left());
}

// n + 1 pigeons, n holes: each pigeon in a hole or paying 1, no hole with
// two. cbc's bound proves the optimum 1 at once; the clause-learning engine
// would need to refute the pigeonhole principle, which it cannot in any
// time a test has.
std::string pigeonhole_opb(int holes) {
  int pigeons = holes + 1;
  auto x = [&](int p, int h) { return "x" + std::to_string(p * holes + h + 1); };
  auto left_out = [&](int p) { return "x" + std::to_string(pigeons * holes + p + 1); };
  std::ostringstream text;
  text << "* #variable= " << pigeons * holes + pigeons << " #constraint= " << pigeons + holes
       << "\nmin:";
  for (int p = 0; p < pigeons; ++p) text << " +1 " << left_out(p);
  text << " ;\n";
  for (int p = 0; p < pigeons; ++p) {
    for (int h = 0; h < holes; ++h) text << "+1 " << x(p, h) << " ";
    text << "+1 " << left_out(p) << " >= 1 ;\n";
  }
  for (int h = 0; h < holes; ++h) {
    for (int p = 0; p < pigeons; ++p) text << "+1 ~" << x(p, h) << " ";
    text << ">= " << pigeons - 1 << " ;\n";
  }
  return text.str();
}

// Ranks have roles as jobs do: cbc's rank proves the optimum, and the run
// ends with that status, every rank at once: on the pigeons the
// clause-learning engine's rank is in the middle of a turn that would go
// on, and must end it on rank 0's word, send its final report and leave
// without an abort.
TEST_F(Solve, MpiARanksProofSettlesTheRun) {
  struct proof_case {
    const char *name;
    std::string text;
    long long cost;
  };
  const proof_case cases[] = {{"three.opb", kThreeOptions, 9},
                              {"pigeons.opb", pigeonhole_opb(14), 1}};
  for (const proof_case &c : cases) {
    SCOPED_TRACE(c.name);
    write(c.name, c.text);
    auto began = std::chrono::steady_clock::now();
    outcome r =
        run(mpi_args(3, {"-o", "competition", "-s", "1", "-t", "60", "--warm-start", "0", c.name}),
            dir_, "", kMpirun);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    SCOPED_TRACE(r.out + r.err);
    EXPECT_EQ(r.status, 30);
    EXPECT_EQ(status_lines(r.out), std::vector<std::string>{"s OPTIMUM FOUND"});
    EXPECT_EQ(last_o(r.out), c.cost);
    EXPECT_NE(r.out.find("c stopped by:    the complete solver's proof\n"), std::string::npos);
    EXPECT_EQ((r.out + r.err).find("sent no final report"), std::string::npos);
    EXPECT_EQ((r.out + r.err).find("MPI_ABORT"), std::string::npos);
    EXPECT_LT(seconds, 30) << "the limit is 60 s";
  }
}
#else
TEST_F(Solve, MpiRanksPrintVerifiedImprovementsOnly) { GTEST_SKIP() << "built without MPI"; }
TEST_F(Solve, MpiARanksProofSettlesTheRun) { GTEST_SKIP() << "built without MPI"; }
#endif
