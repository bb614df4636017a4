/*
 * Checks the solver's final verification of a recorded assignment, both its verdict and the exact
 * text it prints. A table pairs an instance with a 0/1 string and a recorded penalty; each row
 * gets a fresh solver whose running counters are then overwritten with nonsense. A verdict can
 * therefore be right only if it is recomputed from the constraints and the best assignment.
 */
#include <gtest/gtest.h>

#include <string>

#include "io_support.h"
#include "support.h"

namespace {

// After the header, each line is weight, degree, then coefficient and literal pairs up to 0;
// weight 10 equals the top, so the first two are hard. For 1001, x2 misses 1 at 3 per unit and
// not-x4 misses 2 at 2/2 = 1 per unit: 3 + 2 = 5.
const char *const example =
    "p pb 4 4 10\n10 2 1 3 2 1 1 -2 0\n10 1 1 -1 1 -3 0\n3 1 1 2 0\n2 2 2 -4 0\n";

// Prepares a solver whose best assignment is `values` (one character 0 or 1
// per variable) with recorded penalty `opt`, and scrambles the search state
// so that a verification that leans on it goes wrong.
std::unique_ptr<Tarnwick> recorded(const std::string &text, const std::string &values,
                                   long long opt) {
  auto t = start(text);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and this function returns a
  // pointer.
  EXPECT_EQ((int)values.size(), t->num_vars);
  for (int v = 1; v <= t->num_vars; ++v) {
    t->best_soln[v] = values[v - 1] - '0';
    // The complement differs in every variable, so reading the current assignment instead of the
    // best one shows up.
    t->cur_soln[v] = 1 - t->best_soln[v];
  }
  for (int k = 0; k < t->num_clauses; ++k) {
    t->sat_count[k] = 12345;
    t->unit_weight[k] = 777;
  }
  t->soft_unsat_weight = -1;
  // Set even for rows whose values break a hard constraint, so verification has to find that
  // itself.
  t->best_soln_feasible = 1;
  t->opt_unsat_weight = opt;
  return t;
}

}  // namespace

TEST(Verification, ResultAndLinesPrinted) {
  struct verify_case {
    const char *what;
    std::string text;
    std::string values;
    long long opt;
    bool verified;
    std::string output;
  };
  const std::string two_hard = "p pb 2 2 9\n9 1 1 1 0\n9 1 1 2 0\n";
  // Constraints count from 0, so the eighth line is number 7. The report's last row gives variable
  // values, not literal truth: -5 shows 1 because x5 is 1, which makes not-x5 false.
  const std::string seventh_fails =
      "p pb 5 8 9\n9 0 0\n9 -1 0\n9 0 1 1 0\n9 1 1 1 0\n9 1 1 2 0\n9 1 1 3 1 -4 0\n9 1 1 -3 0\n"
      "9 1 1 3 1 -5 0\n";
  const verify_case cases[] = {
      {"example at penalty 0", example, "1100", 0, true, ""},
      {"example at penalty 5: 1 x 3 for x2, 2 x 1 for x4", example, "1001", 5, true, ""},
      {"penalty mismatch: one line", example, "1001", 4, false,
       "c Error: find opt=4, but verified opt=5\n"},
      {"negative recorded penalty", example, "1100", -3, false,
       "c Error: find opt=-3, but verified opt=0\n"},
      {"first hard constraint fails", example, "0000", 0, false,
       "c Error: hard clause 0 is not satisfied\nc 3 1 -2 \nc 0 0 0 \n"},
      {"second hard constraint fails, penalty not compared", example, "1010", 99, false,
       "c Error: hard clause 1 is not satisfied\nc -1 -3 \nc 1 1 \n"},
      {"two failing: only the lower index", two_hard, "00", 7, false,
       "c Error: hard clause 0 is not satisfied\nc 1 \nc 0 \n"},
      {"the documented report of constraint 7", seventh_fails, "11001", 0, false,
       "c Error: hard clause 7 is not satisfied\nc 3 -5 \nc 0 1 \n"},
      {"degree 0 and negative hold with no true literal",
       "p pb 2 3 9\n9 0 1 1 0\n9 -4 2 2 0\n5 -1 1 1 1 2 0\n", "00", 0, true, ""},
      {"empty hard constraint with positive degree fails", "p pb 1 1 9\n9 1 0\n", "1", 0, false,
       "c Error: hard clause 0 is not satisfied\nc \nc \n"},
      {"empty soft constraint costs its degree in units", "p pb 1 1 9\n4 2 0\n", "1", 4, true, ""},
      {"left side equal to the degree holds", "p pb 2 1 9\n9 3 1 1 2 2 0\n", "11", 0, true, ""},
      {"a surplus contributes nothing", "p pb 2 2 9\n4 1 5 1 0\n3 2 1 2 0\n", "10", 4, true, ""},
      {"no constraints, penalty 0", "p pb 2 0 9\n", "01", 0, true, ""},
      {"no constraints, penalty 1 recorded", "p pb 2 0 9\n", "01", 1, false,
       "c Error: find opt=1, but verified opt=0\n"},
      {"shortfall 2^30 times unit weight 2^30, widened",
       "p pb 1 1 100\n1152921504606846976 1073741824 1 1 0\n", "0", 1LL << 60, true, ""},
  };
  for (const verify_case &c : cases) {
    SCOPED_TRACE(c.what);
    auto t = recorded(c.text, c.values, c.opt);
    bool verified;
    // Declared outside the block because the capture object ends with it, before the comparisons
    // run.
    std::string output;
    {
      capture_stream out(std::cout);
      verified = t->verify_sol();
      output = out.text();
    }
    EXPECT_EQ(verified, c.verified);
    EXPECT_EQ(output, c.output);
  }
}
