// tarnwick-solve's proofs in competition mode at large magnitudes: on
// generated instances of 8 variables with coefficients and weights of
// 10^9 to 10^18, "s OPTIMUM FOUND" only with the optimum that brute force
// finds, and "s UNSATISFIABLE" only where nothing is admissible.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "brute_force.h"
#include "engine_child.h"
#include "instance_gen.h"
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
