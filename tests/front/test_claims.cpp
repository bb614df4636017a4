// tarnwick-solve's proofs in competition mode at large magnitudes: on
// generated instances of 8 variables with coefficients and weights of
// 10^9 to 10^18, "s OPTIMUM FOUND" only with the optimum that brute force
// finds, and "s UNSATISFIABLE" only where nothing is admissible; on small
// instances whose penalties z3 only approximates, an "o" line for every
// reported best.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "brute_force.h"
#include "engine_child.h"
#include "instance_gen.h"
#include "io_support.h"
#include "process.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

const char *const kSolve = TARNWICK_BINARY_DIR "/tarnwick-solve";

// The last match of `pattern`'s group in `text`, "" when none.
std::string last(const std::string &text, const std::regex &pattern) {
  std::string found;
  for (std::sregex_iterator i(text.begin(), text.end(), pattern), end; i != end; ++i)
    found = (*i)[1];
  return found;
}

}  // namespace

TEST(SolveClaims, NoWrongProofAtLargeMagnitudes) {
  std::string pattern = (fs::temp_directory_path() / "tarnwick-claims-XXXXXX").string();
  ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
  fs::path dir = pattern;
  struct job {
    std::string name, text;
    std::unique_ptr<process> run;
  };
  std::vector<job> jobs;
  for (long long m : {1000000000LL, 1000000000000LL, 1000000000000000LL, 1000000000000000000LL})
    for (unsigned seed : {1u, 15u}) {
      std::string name = std::to_string(m) + "-" + std::to_string(seed) + ".pb";
      std::string text = big_coefficient_instance(seed, m);
      std::ofstream(dir / name) << text;
      jobs.push_back({name, text, nullptr});
    }
  // All at once: each takes its second of processor time unless it proves.
  for (job &j : jobs)
    j.run = std::make_unique<process>(
        kSolve,
        std::vector<std::string>{"--time", "1", "--seed", "1", "--output", "competition",
                                 "--warm-start", "0", "--no-solution", j.name},
        dir);
  for (job &j : jobs) {
    SCOPED_TRACE(j.name);
    outcome o = j.run->finish();
    auto t = load_text(j.text);
    long long least = 0;
    bool any = brute_force_optimum(*t, least);
    std::string status = last(o.out, std::regex("(?:^|\n)s ([A-Z ]+)"));
    std::string cost = last(o.out, std::regex("(?:^|\n)o (-?[0-9]+)"));
    if (status == "OPTIMUM FOUND") {
      EXPECT_EQ(cost, std::to_string(least)) << o.out;
    }
    if (status == "UNSATISFIABLE") {
      EXPECT_FALSE(any) << "the optimum is " << least << "\n" << o.out;
    }
    EXPECT_EQ(o.status, status == "OPTIMUM FOUND"   ? 30
                        : status == "SATISFIABLE"   ? 10
                        : status == "UNSATISFIABLE" ? 20
                                                    : 0)
        << o.out;
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

namespace {

// Soft constraints of degrees 17 to 60 (beyond what z3's model of a
// penalty counts exactly, so its answer is approximate and cbc or the
// clause-learning engine proves the optimum after it), over 3 to 6
// variables, with a hard clause or two; fixed by the seed.
std::string high_degree_instance(unsigned seed) {
  std::mt19937 gen(seed);
  auto pick = [&gen](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  const int vars = pick(3, 6), hard = pick(1, 2), soft = pick(2, 5);
  std::ostringstream body;
  for (int c = 0; c < hard; ++c)
    body << "1000000 1 1 " << pick(1, vars) << " 1 -" << pick(1, vars) << " 0\n";
  for (int c = 0; c < soft; ++c) {
    int length = pick(1, 3), sum = 0;
    std::ostringstream pairs;
    for (int i = 0; i < length; ++i) {
      int coefficient = pick(9, 30);
      sum += coefficient;
      pairs << coefficient << " " << (pick(0, 1) ? 1 : -1) * pick(1, vars) << " ";
    }
    body << pick(1, 40) << " " << pick(17, std::max(17, sum)) << " " << pairs.str() << "0\n";
  }
  return "p pb " + std::to_string(vars) + " " + std::to_string(hard + soft) + " 1000000\n" +
         body.str();
}

// The values of a "v x1 -x2 ..." line, entry 0 unused; empty without one.
std::vector<int> value_line(const std::string &line, int vars) {
  std::vector<int> values(vars + 1, 0);
  std::istringstream in(line.substr(1));
  std::string literal;
  while (in >> literal) {
    bool negated = literal[0] == '-';
    int v = std::stoi(literal.substr(negated ? 2 : 1));
    if (v >= 1 && v <= vars) values[v] = negated ? 0 : 1;
  }
  return values;
}

}  // namespace

// Every cost a run reports as its best has its "o" line before the status
// line, whichever engine found it (the evaluations score the last "o"), and
// "s OPTIMUM FOUND" goes with the optimum that brute force finds. Each run
// ends by a proof or at its second; what is checked holds either way.
TEST(SolveClaims, EveryReportedBestHasItsOLineBeforeTheStatus) {
  scratch_dir scratch;
  const fs::path dir = scratch.path();
  // The engines as they come, the clause-learning engine's proofs with cbc
  // off, and a portfolio whose jobs have the engines.
  const std::vector<std::vector<std::string>> settings = {{}, {"--milp", "0"}, {"--jobs", "2"}};
  const unsigned files = 20;
  for (unsigned seed = 1; seed <= files; ++seed) {
    std::string name = std::to_string(seed) + ".pb", text = high_degree_instance(seed);
    std::ofstream(dir / name) << text;
    auto t = load_text(text);
    ASSERT_TRUE(t) << text;
    long long least = 0;
    bool any = brute_force_optimum(*t, least);
    std::vector<std::unique_ptr<process>> runs;
    for (const std::vector<std::string> &setting : settings) {
      std::vector<std::string> args = {"--time",   "1",           "--seed",       "1",
                                       "--output", "competition", "--no-solution"};
      args.insert(args.end(), setting.begin(), setting.end());
      args.push_back(name);
      runs.push_back(std::make_unique<process>(kSolve, args, dir));
    }
    for (size_t k = 0; k < runs.size(); ++k) {
      outcome o = runs[k]->finish();
      SCOPED_TRACE("seed " + std::to_string(seed) + ", setting " + std::to_string(k) + "\n" + text +
                   o.out + o.err);
      std::vector<long long> costs;
      std::string status;
      std::vector<int> values;
      std::istringstream lines(o.out);
      for (std::string line; std::getline(lines, line);) {
        if (line.rfind("o ", 0) == 0) {
          EXPECT_TRUE(status.empty()) << "an o line after the status line";
          costs.push_back(std::stoll(line.substr(2)));
          if (costs.size() > 1) {
            EXPECT_LT(costs.back(), costs[costs.size() - 2]);
          }
        } else if (line.rfind("s ", 0) == 0) {
          EXPECT_TRUE(status.empty()) << "a second status line";
          status = line.substr(2);
        } else if (line.rfind("v", 0) == 0) {
          values = value_line(line, t->num_vars);
        }
      }
      if (status == "OPTIMUM FOUND" || status == "SATISFIABLE") {
        if (costs.empty()) {
          ADD_FAILURE() << "a best without its o line";
          continue;
        }
        long long penalty = -1;
        EXPECT_TRUE(model_penalty(*t, values, penalty));
        EXPECT_EQ(penalty, costs.back()) << "the v line costs the last o";
        if (status == "OPTIMUM FOUND") {
          EXPECT_EQ(costs.back(), least);
        }
      } else {
        EXPECT_TRUE(status == "UNSATISFIABLE" || status == "UNKNOWN") << status;
        if (status == "UNSATISFIABLE") {
          EXPECT_FALSE(any);
        }
      }
    }
  }
}
