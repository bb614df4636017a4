/*
 * Loads a small instance from text and checks the counts and weights the reader derives.
 */
#include <gtest/gtest.h>

#include "support.h"

// Weight 10 equals the top, marking two hard lines; soft weights give 3 + 2 = 5, and
// opt_unsat_weight is one more.
TEST(Reader, ReadsTheDocumentedExample) {
  auto t = load_text(
      "c four variables, four constraints, top weight 10\n"
      "p pb 4 4 10\n"
      "10 2 1 3 2 1 1 -2 0\n"
      "c the next line is hard as well\n"
      "10 1 1 -1 1 -3 0\n"
      "3 1 1 2 0\n"
      "2 2 2 -4 0\n");
  EXPECT_EQ(t->num_vars, 4);
  EXPECT_EQ(t->num_hclauses, 2);
  EXPECT_EQ(t->num_sclauses, 2);
  EXPECT_EQ(t->total_soft_weight, 5);
  EXPECT_EQ(t->opt_unsat_weight, 6);
}
