#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

namespace {

std::vector<int> neighbours(const Tarnwick &t, int v) {
  return std::vector<int>(t.var_neighbor[v], t.var_neighbor[v] + t.var_neighbor_count[v]);
}

// The lists as they should be, worked out from the constraint lists alone:
// walk the constraints holding v in increasing number, each in line order,
// and take every other variable the first time it is met.
std::vector<int> expected_neighbours(const Tarnwick &t, int v) {
  std::vector<int> out;
  std::vector<char> seen(t.num_vars + 1, 0);
  seen[v] = 1;
  for (int c = 0; c < t.num_clauses; ++c) {
    bool holds_v = false;
    for (int j = 0; j < t.clause_lit_count[c]; ++j) holds_v |= t.clause_lit[c][j].var_num == v;
    if (!holds_v) continue;
    for (int j = 0; j < t.clause_lit_count[c]; ++j) {
      int n = t.clause_lit[c][j].var_num;
      if (!seen[n]) {
        seen[n] = 1;
        out.push_back(n);
      }
    }
  }
  return out;
}

void expect_marks_clear(const Tarnwick &t) {
  for (int v = 0; v <= t.num_vars; ++v) EXPECT_EQ(t.neighbor_flag[v], 0) << "mark of " << v;
}

}  // namespace

TEST(Neighbourhood, ExampleListsInOrderOfFirstMeeting) {
  auto t = read_ok("p pb 4 4 10\n10 2 1 3 2 1 1 -2 0\n10 1 1 -1 1 -3 0\n3 1 1 2 0\n2 2 2 -4 0\n");
  ASSERT_TRUE(t);
  EXPECT_EQ(neighbours(*t, 1), (std::vector<int>{3, 2}));
  EXPECT_EQ(neighbours(*t, 2), (std::vector<int>{3, 1}));
  EXPECT_EQ(neighbours(*t, 3), (std::vector<int>{1, 2}));
  EXPECT_EQ(t->var_neighbor_count[4], 0);
  expect_marks_clear(*t);
}

TEST(Neighbourhood, EdgeCases) {
  struct neighbour_case {
    const char *what;
    const char *text;
    int var;
    std::vector<int> expected;
  };
  const neighbour_case cases[] = {
      {"a variable in no constraint", "p pb 3 1 5\n5 1 1 1 1 2 0\n", 3, {}},
      {"a variable only in constraints that hold it alone",
       "p pb 2 3 5\n5 1 1 1 0\n4 1 2 -1 0\n"
       "5 1 1 2 0\n",
       1,
       {}},
      {"twice in one constraint: not itself, the others once",
       "p pb 4 1 5\n5 1 1 1 1 2 1 -1 1 3 0\n",
       1,
       {2, 3}},
      {"listed once, where its first occurrence is",
       "p pb 4 1 5\n5 1 1 2 1 3 1 -2 1 1 0\n",
       1,
       {2, 3}},
      {"sharing several constraints: listed once",
       "p pb 3 3 5\n5 1 1 1 1 2 0\n5 1 1 -2 1 -1 0\n5 1 1 3 1 2 1 1 0\n",
       1,
       {2, 3}},
      {"line order 7, 5, 9 with itself left out", "p pb 9 1 5\n5 1 1 7 1 5 1 9 0\n", 5, {7, 9}},
      {"constraints met in increasing number",
       "p pb 4 3 5\n5 1 1 4 1 1 0\n5 1 1 3 0\n"
       "5 1 1 2 1 1 1 3 0\n",
       1,
       {4, 2, 3}},
  };
  for (const neighbour_case &c : cases) {
    SCOPED_TRACE(c.what);
    auto t = read_ok(c.text);
    if (!t) continue;
    EXPECT_EQ(neighbours(*t, c.var), c.expected);
    expect_marks_clear(*t);
  }
}

// Generated instances with many shared and repeated variables: every list
// has the first-meeting order, holds no variable twice and not the variable
// itself, and the relation is symmetric.
TEST(Neighbourhood, GeneratedInstancesAreSymmetricAndInFirstMeetingOrder) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 gen(seed);
    int vars = 1 + (int)(gen() % 12), clauses = (int)(gen() % 15);
    std::ostringstream text;
    text << "p pb " << vars << " " << clauses << " 100\n";
    for (int c = 0; c < clauses; ++c) {
      text << (gen() % 2 ? 100 : 1 + gen() % 5) << " 1";
      int length = (int)(gen() % (vars + 1));
      for (int j = 0; j < length; ++j) text << " 1 " << (gen() % 2 ? "-" : "") << 1 + gen() % vars;
      text << " 0\n";
    }
    auto t = read_ok(text.str());
    if (!t) continue;
    for (int v = 1; v <= vars; ++v) {
      std::vector<int> list = neighbours(*t, v);
      EXPECT_EQ(list, expected_neighbours(*t, v)) << "variable " << v << "\n" << text.str();
      for (int n : list) {
        std::vector<int> back = neighbours(*t, n);
        EXPECT_EQ(std::count(back.begin(), back.end(), v), 1)
            << v << " in the list of " << n << "\n"
            << text.str();
      }
    }
    expect_marks_clear(*t);
  }
}

// The marks are cleared before the first scan, so marks left set by anyone
// else cannot hide a neighbour.
TEST(Neighbourhood, StaleMarksDoNotHideNeighbours) {
  auto t = read_ok("p pb 3 2 5\n5 1 1 1 1 2 0\n5 1 1 2 1 3 0\n");
  ASSERT_TRUE(t);
  for (int v = 0; v <= 3; ++v) t->neighbor_flag[v] = 1;
  t->build_neighbor_relation();
  EXPECT_EQ(neighbours(*t, 1), (std::vector<int>{2}));
  EXPECT_EQ(neighbours(*t, 2), (std::vector<int>{1, 3}));
  EXPECT_EQ(neighbours(*t, 3), (std::vector<int>{2}));
  expect_marks_clear(*t);
}
