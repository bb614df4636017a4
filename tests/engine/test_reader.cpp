/*
 * Checks what the instance reader stores, by loading small texts and data files and comparing
 * counts, lists and totals with values worked out by hand. Accepted inputs go through read_ok or a
 * load call on a solver object, and the resulting arrays are then read directly or flattened into
 * tuples or one descriptive string. Refused inputs are checked by status and by the position and
 * wording of the error text. The last test also initialises the search, because the choice between
 * 32-bit and 64-bit storage must hold for the satisfied sums as well as for the coefficients.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support.h"

namespace {

// A list entry as (clause_num, var_num, sense, weight).
using entry = std::tuple<int, int, bool, int>;

// Flattens a literal list into tuples, which compare with == as whole vectors and so check order
// as well as content. The last tuple field is an int, so this suits coefficients within 32 bits;
// the wide-layout test gathers its weights as long long instead.
std::vector<entry> entries(const lit *list, int count) {
  std::vector<entry> out;
  for (int i = 0; i < count; ++i)
    out.emplace_back(list[i].clause_num, list[i].var_num, list[i].sense, list[i].weight);
  return out;
}
// The stored count bounds the copy, so the sentinel after the last literal is left out and has to
// be tested separately.
std::vector<entry> clause_entries(const Tarnwick &t, int c) {
  return entries(t.clause_lit[c], t.clause_lit_count[c]);
}
std::vector<entry> var_entries(const Tarnwick &t, int v) {
  return entries(t.var_lit[v], t.var_lit_count[v]);
}
std::vector<entry> unit_entries(const Tarnwick &t) {
  return entries(t.unit_clause, t.unit_clause_count);
}

// Everything the reader sets, sentinels included, as one text, so that two
// reads can be compared whole and a difference shows where it is.
std::string describe(const Tarnwick &t) {
  // Two solvers whose texts are equal agree on each total, each literal in its order and the
  // closing sentinels. A field that is not written here goes uncompared, so a new reader field
  // needs adding to this text.
  std::ostringstream out;
  auto put = [&out](const lit &l) {
    out << " (" << l.clause_num << "," << l.var_num << "," << l.sense << "," << l.weight << ")";
  };
  out << "vars " << t.num_vars << " clauses " << t.num_clauses << " hard " << t.num_hclauses
      << " soft " << t.num_sclauses << " top " << t.top_clause_weight << " soft total "
      << t.total_soft_weight << " opt " << t.opt_unsat_weight << " feasible "
      << t.best_soln_feasible << "\n";
  for (int c = 0; c < t.num_clauses; ++c) {
    out << "clause " << c << " w " << t.org_clause_weight[c] << " d " << t.clause_true_lit_thres[c]
        << " n " << t.clause_lit_count[c] << ":";
    for (int i = 0; i < t.clause_lit_count[c]; ++i) put(t.clause_lit[c][i]);
    // Reads one place past the counted literals on purpose: the list must have room for count + 1
    // entries, and code that walks it without a count relies on this terminator.
    const lit &end = t.clause_lit[c][t.clause_lit_count[c]];
    out << " end " << end.clause_num << "," << end.var_num << "," << end.weight << "\n";
  }
  // Variables are numbered from 1, so index 0 is not visited. For the occurrence lists only the
  // sentinel's constraint number is printed, as that is the field checked for -1.
  for (int v = 1; v <= t.num_vars; ++v) {
    out << "var " << v << " n " << t.var_lit_count[v] << ":";
    for (int i = 0; i < t.var_lit_count[v]; ++i) put(t.var_lit[v][i]);
    out << " end " << t.var_lit[v][t.var_lit_count[v]].clause_num << "\n";
  }
  out << "units " << t.unit_clause_count << ":";
  for (int i = 0; i < t.unit_clause_count; ++i) put(t.unit_clause[i]);
  out << "\n";
  return out.str();
}

// Each constraint line gives weight, degree, then pairs of coefficient and literal up to a 0, a
// negative literal meaning the negated variable. The first one has weight 10 and degree 2 over 1
// x3, 2 x1 and 1 not-x2; its weight equals the top weight, so it is hard.
const char *const example_text =
    "c four variables, four constraints, top weight 10\n"
    "p pb 4 4 10\n"
    "10 2 1 3 2 1 1 -2 0\n"
    "c the next line is hard as well\n"
    "10 1 1 -1 1 -3 0\n"
    "3 1 1 2 0\n"
    "2 2 2 -4 0\n";

}  // namespace

TEST(Reader, ReadsTheDocumentedExample) {
  auto t = read_ok(example_text);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->num_vars, 4);
  EXPECT_EQ(t->num_clauses, 4);
  EXPECT_EQ(t->top_clause_weight, 10);
  EXPECT_EQ(t->num_hclauses, 2);
  EXPECT_EQ(t->num_sclauses, 2);
  EXPECT_EQ(t->total_soft_weight, 5);
  EXPECT_EQ(t->best_soln_feasible, 0);
  // The starting best penalty is the soft total plus one, here 3 + 2 + 1 = 6, so that even an
  // assignment breaking both soft constraints, at penalty 5, counts as an improvement.
  EXPECT_EQ(t->opt_unsat_weight, 6);

  const int degree[] = {2, 1, 1, 2};
  const long long weight[] = {10, 10, 3, 2};
  // Literals keep the order of the line and are not sorted by variable: the first constraint names
  // 3, 1, 2. Constraints are numbered from 0 in file order, with comment lines not counted.
  const std::vector<entry> clause[] = {
      {{0, 3, true, 1}, {0, 1, true, 2}, {0, 2, false, 1}},
      {{1, 1, false, 1}, {1, 3, false, 1}},
      {{2, 2, true, 1}},
      {{3, 4, false, 2}},
  };
  for (int c = 0; c < 4; ++c) {
    SCOPED_TRACE("constraint " + std::to_string(c));
    EXPECT_EQ(t->clause_true_lit_thres[c], degree[c]);
    EXPECT_EQ(t->org_clause_weight[c], weight[c]);
    EXPECT_EQ(clause_entries(*t, c), clause[c]);
    // The terminator is marked by constraint number -1 and variable 0, neither of which a real
    // literal can have.
    const lit &end = t->clause_lit[c][t->clause_lit_count[c]];
    EXPECT_EQ(end.clause_num, -1);
    EXPECT_EQ(end.var_num, 0);
    EXPECT_EQ(end.weight, 0);
  }
  // Entry 0 is a filler because variables start at 1. Each list runs in constraint order and
  // carries the coefficient and sign along, so variable 1 appears as 2 x1 in constraint 0 and as 1
  // not-x1 in constraint 1.
  const std::vector<entry> occurrences[] = {
      {},
      {{0, 1, true, 2}, {1, 1, false, 1}},
      {{0, 2, false, 1}, {2, 2, true, 1}},
      {{0, 3, true, 1}, {1, 3, false, 1}},
      {{3, 4, false, 2}},
  };
  for (int v = 1; v <= 4; ++v) {
    SCOPED_TRACE("variable " + std::to_string(v));
    EXPECT_EQ(var_entries(*t, v), occurrences[v]);
    EXPECT_EQ(t->var_lit[v][t->var_lit_count[v]].clause_num, -1);
  }
  // A unit constraint is one with a single pair, whatever its coefficient or degree: constraint 3
  // counts with coefficient 2 and degree 2.
  EXPECT_EQ(unit_entries(*t), (std::vector<entry>{{2, 2, true, 1}, {3, 4, false, 2}}));
}

// Goes through the path-based load, while the other side reads from memory, so the two ways in
// must agree on the whole description.
TEST(Reader, TheShippedExampleFileReadsLikeTheText) {
  Tarnwick from_file;
  std::string error;
  ASSERT_EQ(from_file.load_instance(TARNWICK_TEST_DATA "/example.pb", error), load_status::ok)
      << error;
  auto from_text = read_ok(example_text);
  ASSERT_TRUE(from_text);
  EXPECT_EQ(describe(from_file), describe(*from_text));
}

// Every text here spells the example instance differently; each must read
// exactly as the plain one does.
TEST(Reader, EquivalentSpellingsReadTheSameInstance) {
  // The baseline has no comments, blank lines or odd spacing. Some variants are cut from it:
  // substr(4) drops "p pb" and keeps " 4 4 10" and the rest, while substr from the first newline
  // replaces the header line alone.
  const std::string plain =
      "p pb 4 4 10\n"
      "10 2 1 3 2 1 1 -2 0\n"
      "10 1 1 -1 1 -3 0\n"
      "3 1 1 2 0\n"
      "2 2 2 -4 0\n";
  struct variant {
    const char *what;
    std::string text;
  };
  const variant variants[] = {
      {"the documented file with its comments", example_text},
      {"a preamble of anything, numbers included",
       "10 2 1 3 0\nx junk\n\nc comment\n  p not a header: p is not first\n" + plain},
      {"comments after the header, between lines and at the end",
       "p pb 4 4 10\nc\nc 1 1 1 1 0\n10 2 1 3 2 1 1 -2 0\nc x\n10 1 1 -1 1 -3 0\n"
       "3 1 1 2 0\nccc\n2 2 2 -4 0\nc last\n"},
      {"blank lines of white space anywhere after the header",
       "p pb 4 4 10\n\n   \n10 2 1 3 2 1 1 -2 0\n\t\n10 1 1 -1 1 -3 0\n \r \n3 1 1 2 0\n"
       "2 2 2 -4 0\n\n"},
      {"plus signs and leading zeros",
       "p pb 4 4 10\n+10 +2 +1 +3 +2 +1 +1 -2 +0\n010 1 1 -1 01 -03 0\n3 1 +1 +2 0\n"
       "2 2 2 -4 00\n"},
      {"CRLF line ends, a CRLF blank line included",
       "p pb 4 4 10\r\n10 2 1 3 2 1 1 -2 0\r\n\r\n10 1 1 -1 1 -3 0\r\n3 1 1 2 0\r\n"
       "2 2 2 -4 0\r\n"},
      {"no newline after the last line",
       "p pb 4 4 10\n10 2 1 3 2 1 1 -2 0\n10 1 1 -1 1 -3 0\n3 1 1 2 0\n2 2 2 -4 0"},
      {"text after the final 0 of a line",
       "p pb 4 4 10\n10 2 1 3 2 1 1 -2 0 7 9\n10 1 1 -1 1 -3 0 x\n3 1 1 2 0 0 0 5\n"
       "2 2 2 -4 0 -4\n"},
      {"tabs and runs of blanks between the numbers",
       "p\tpb  4\t\t4 10\n  10\t2 1  3 2 1 1 -2 0\n10 1 1 -1 1 -3 0  \n\t3 1 1 2 0\n"
       "2 2 2 -4 0\n"},
      {"a UTF-8 byte-order mark before the first line", "\xef\xbb\xbf" + plain},
      // The header's two words are read and not used; only a clause
      // format's header is refused (MalformedFilesAreRefusedWithFileAndLine).
      {"a second header word that names WBO", "p wbo 4 4 10" + plain.substr(plain.find('\n'))},
      {"a second header word of nine characters", "p anyformat" + plain.substr(4)},
      {"a first header word of nine characters and text after the top weight",
       "pbbbbbbbb pb 4 4 10 and more\n10 2 1 3 2 1 1 -2 0\n10 1 1 -1 1 -3 0\n"
       "3 1 1 2 0\n2 2 2 -4 0\n"},
  };
  auto reference = read_ok(plain);
  ASSERT_TRUE(reference);
  const std::string expected = describe(*reference);
  for (const variant &v : variants) {
    SCOPED_TRACE(v.what);
    auto t = read_ok(v.text);
    // A spelling that fails to load is skipped, so the remaining ones are still compared.
    if (!t) continue;
    EXPECT_EQ(describe(*t), expected);
  }
}

// Degree 1 with no literals can never be reached, yet the reader accepts the line and keeps it as
// hard constraint 0. Its list is then the sentinel alone, at index 0.
TEST(Reader, LineWithoutPairsIsAConstraintOfLengthZero) {
  auto t = read_ok("p pb 1 2 5\n5 1 0\n3 1 1 1 0\n");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->clause_lit_count[0], 0);
  EXPECT_EQ(t->clause_true_lit_thres[0], 1);
  EXPECT_EQ(t->org_clause_weight[0], 5);
  EXPECT_EQ(t->clause_lit[0][0].var_num, 0);
  EXPECT_EQ(t->clause_lit[0][0].clause_num, -1);
  // Not a unit constraint; the other line is.
  EXPECT_EQ(unit_entries(*t), (std::vector<entry>{{1, 1, true, 1}}));
  EXPECT_EQ(var_entries(*t, 1), (std::vector<entry>{{1, 1, true, 1}}));
}

// In each line the pair "1 2" is complete before the stray token, so exactly that literal survives
// and the constraint becomes a unit. Reading does not resume after the token: the later 4 never
// becomes a literal, even where "1 4" would form a valid pair. A bad token in a literal's place is
// refused instead, as the malformed files show.
TEST(Reader, NonNumberWhereACoefficientBelongsEndsThePairs) {
  for (const char *line : {"3 1 1 2 x 4 0", "3 1 1 2 x", "3 1 1 2 -x 4 0", "3 1 1 2 + 1 4 0"}) {
    SCOPED_TRACE(line);
    auto t = read_ok(std::string("p pb 4 1 10\n") + line + "\n");
    if (!t) continue;
    EXPECT_EQ(t->org_clause_weight[0], 3);
    EXPECT_EQ(t->clause_true_lit_thres[0], 1);
    EXPECT_EQ(clause_entries(*t, 0), (std::vector<entry>{{0, 2, true, 1}}));
    EXPECT_EQ(t->unit_clause_count, 1);
    EXPECT_EQ(t->var_lit_count[4], 0);
  }
}

// Hardness is decided by equality, not by size: with top 10, a weight of 11 is soft just as 9 is.
TEST(Reader, WeightEqualToTopIsHardWhateverItsValue) {
  struct weight_case {
    long long top, weight;
    bool hard;
  };
  const weight_case cases[] = {
      {10, 10, true},  {0, 0, true},   {-5, -5, true}, {LLONG_MAX, LLONG_MAX, true},
      {10, 11, false}, {10, 9, false}, {10, 0, false}, {10, -3, false},
  };
  for (const weight_case &c : cases) {
    // The second line always carries the top weight, so there is one hard constraint even when the
    // tested weight is soft.
    std::string text = "p pb 1 2 " + std::to_string(c.top) + "\n" + std::to_string(c.weight) +
                       " 1 1 1 0\n" + std::to_string(c.top) + " 1 1 -1 0\n";
    SCOPED_TRACE(text);
    auto t = read_ok(text);
    if (!t) continue;
    EXPECT_EQ(t->num_hclauses, c.hard ? 2 : 1);
    EXPECT_EQ(t->num_sclauses, c.hard ? 0 : 1);
    EXPECT_EQ(t->total_soft_weight, c.hard ? 0 : c.weight);
    // Holds for negative totals too: weight -3 under top 10 gives a soft total of -3 and a
    // starting best of -2.
    EXPECT_EQ(t->opt_unsat_weight, t->total_soft_weight + 1);
  }
}

// Repeats are neither merged nor cancelled, even with opposite signs: 1 x1 and 3 not-x1 stay
// separate entries in both the constraint and the occurrence list. The header needs three
// variables although only two are used, because a line may hold at most as many pairs as there are
// variables.
TEST(Reader, VariableNamedTwiceInALineIsKeptTwiceInLineOrder) {
  auto t = read_ok("p pb 3 2 5\n5 2 1 1 1 2 3 -1 0\n4 1 1 1 0\n");
  ASSERT_TRUE(t);
  EXPECT_EQ(clause_entries(*t, 0),
            (std::vector<entry>{{0, 1, true, 1}, {0, 2, true, 1}, {0, 1, false, 3}}));
  EXPECT_EQ(var_entries(*t, 1),
            (std::vector<entry>{{0, 1, true, 1}, {0, 1, false, 3}, {1, 1, true, 1}}));
  // A variable in no line has the sentinel alone.
  EXPECT_EQ(t->var_lit_count[3], 0);
  EXPECT_EQ(t->var_lit[3][0].clause_num, -1);
}

TEST(Reader, NumbersAtTheEdgesOfTheirRangesAreTakenExactly) {
  // Both weights equal the top, which makes the lines hard and keeps the smallest 64-bit value out
  // of the soft total. In the second line the coefficients sum to 2147483646 + 1 = 2147483647, the
  // largest sum that still fits 32 bits.
  auto t = read_ok(
      "p pb 2 2 -9223372036854775808\n"
      "-9223372036854775808 -2147483648 2147483647 -2 0\n"
      "-9223372036854775808 2147483647 2147483646 1 1 -2 0\n");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->top_clause_weight, LLONG_MIN);
  EXPECT_EQ(t->num_hclauses, 2);
  EXPECT_EQ(t->clause_true_lit_thres[0], INT_MIN);
  EXPECT_EQ(t->clause_true_lit_thres[1], INT_MAX);
  EXPECT_EQ(clause_entries(*t, 0), (std::vector<entry>{{0, 2, false, INT_MAX}}));
  EXPECT_EQ(clause_entries(*t, 1),
            (std::vector<entry>{{1, 1, true, INT_MAX - 1}, {1, 2, false, 1}}));
}

// With nothing to sum, the starting best is 0 + 1 = 1, and the per-variable counts must still be
// set to zero.
TEST(Reader, InstanceWithoutConstraints) {
  auto t = read_ok("p pb 3 0 1\n");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->num_vars, 3);
  EXPECT_EQ(t->num_clauses, 0);
  EXPECT_EQ(t->unit_clause_count, 0);
  EXPECT_EQ(t->total_soft_weight, 0);
  EXPECT_EQ(t->opt_unsat_weight, 1);
  for (int v = 1; v <= 3; ++v) EXPECT_EQ(t->var_lit_count[v], 0);
}

// Each file under data/bad holds one fault; the message must name the file
// and, where the fault sits on one line, that line (0: no line applies).
TEST(Reader, MalformedFilesAreRefusedWithFileAndLine) {
  struct bad_case {
    const char *file;
    int line;
    const char *fragment;
  };
  // The fragments are matched as substrings, so they fix the part of the message that identifies
  // the fault and leave the rest of the wording free.
  const bad_case cases[] = {
      {"no-header.pb", 0, "no header line"},
      {"header-missing-words.pb", 2, "the header needs five fields"},
      {"header-missing-top.pb", 1, "top weight is missing"},
      {"header-top-beyond-1023-characters.pb", 1, "top weight is missing"},
      {"header-count-not-number.pb", 1, "number of variables is not a number"},
      {"header-word-too-long.pb", 1, "longer than nine characters"},
      {"header-first-word-too-long.pb", 1, "longer than nine characters"},
      {"header-second-word-not-pb.pb", 2, "second word is 'cnf': a DIMACS CNF header"},
      {"header-negative-variables.pb", 1, "counts must lie in 0.."},
      {"header-negative-constraints.pb", 1, "counts must lie in 0.."},
      {"header-count-too-large.pb", 1, "counts must lie in 0.."},
      {"header-count-beyond-32-bits.pb", 1, "counts must lie in 0.."},
      {"header-top-out-of-range.pb", 1, "top weight is out of range"},
      {"more-constraints-than-file-holds.pb", 1, "more than the rest of the file can hold"},
      {"literal-zero.pb", 3, "literal 0 names no variable 1..2"},
      {"literal-beyond-variables.pb", 2, "literal 3 names no variable 1..2"},
      {"negative-literal-beyond-variables.pb", 2, "literal -3 names no variable"},
      {"literal-beyond-32-bits.pb", 2, "literal of pair 1 is out of range"},
      {"literal-not-number.pb", 2, "literal of pair 1 is not a number"},
      {"literal-missing.pb", 2, "literal of pair 1 is missing"},
      {"more-pairs-than-variables.pb", 2, "more pairs than the header's 2 variables"},
      {"line-ends-before-zero.pb", 5, "ends before its final 0"},
      {"weight-not-number.pb", 2, "weight is not a number"},
      {"comment-not-in-first-column.pb", 2, "weight is not a number"},
      {"weight-out-of-range.pb", 2, "weight is out of range"},
      {"degree-missing.pb", 3, "degree is missing"},
      {"degree-not-number.pb", 2, "degree is not a number"},
      {"degree-out-of-range.pb", 2, "degree is out of range"},
      {"coefficient-out-of-range.pb", 2, "coefficient 2 is out of the 64-bit range"},
      {"coefficients-sum-past-64-bits.pb", 2, "coefficients sum beyond the 64-bit range"},
      {"degree-and-coefficients-past-64-bits.pb", 2,
       "degree and coefficients together exceed the 64-bit range"},
      {"negative-coefficient.pb", 2, "coefficient -2 is negative"},
      {"more-constraint-lines.pb", 4, "more constraint lines than the header's 1"},
      {"nul-bytes.pb", 3, "a NUL byte at column 1: the file is not text (then line 3: more"},
      {"nul-bytes-only.pb", 1,
       "a NUL byte at column 1: the file is not text (then the reader says: no header line"},
      {"cr-line-ends.pb", 0, "the lines end in a carriage return alone"},
      {"fewer-constraint-lines.pb", 4, "announces 3 constraints but the file holds 2"},
      {"soft-weights-sum-past-64-bits.pb", 3, "soft weights sum beyond the 64-bit range"},
      {"penalty-past-64-bits.pb", 3, "exceeds the 64-bit range"},
      {"score-past-64-bits.pb", 0, "score of variable 1 could exceed the 64-bit range"},
      {"unallocatable-variables.pb", 0, "more than this machine's memory"},
  };
  for (const bad_case &c : cases) {
    std::string path = std::string(TARNWICK_TEST_DATA "/bad/") + c.file;
    SCOPED_TRACE(path);
    if (std::string(c.file) == "unallocatable-variables.pb") {
      // The arrays of 2^31 variables take about 150 GB; a machine that has
      // that much would really try to make them.
      long long bytes = (long long)sysconf(_SC_PHYS_PAGES) * sysconf(_SC_PAGESIZE);
      // 100 GiB is set below the estimated need, so the refusal is expected only on machines
      // clearly too small for it; larger ones skip this case.
      if (bytes > (100LL << 30)) continue;
    }
    Tarnwick t;
    std::string error;
    ASSERT_EQ(t.load_instance(path.c_str(), error), load_status::bad_input) << error;
    std::string where = path + (c.line > 0 ? ":" + std::to_string(c.line) + ": " : ": ");
    // Comparing from position 0 requires the location to open the message, not merely to occur in
    // it.
    EXPECT_EQ(error.compare(0, where.size(), where), 0) << error;
    EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
  }
}

// The narrow layout holds every instance whose degrees, coefficients and
// coefficient sums fit 32 bits; the first value beyond them has the whole
// file read into the wide layout, where every value is kept exactly.
TEST(Reader, ValuesBeyond32BitsAreReadIntoTheWideLayout) {
  // The cases go past 32 bits one value at a time. In the coefficient-sum case, 2147483647 and 1
  // each fit, but their sum 2147483648 does not, and that alone selects the wide layout. The
  // forced case repeats the edge text, so the flag is the only difference.
  struct layout_case {
    const char *what;
    std::string text;
    bool force_wide;
    bool wide;
    long long degree;                   // of constraint 1 (the second line)
    std::vector<long long> weights;     // its coefficients
    std::vector<long long> sat_counts;  // of both constraints, all variables 0
  } cases[] = {
      {"at the edges",
       "p pb 2 2 5\n5 1 1 1 0\n5 -2147483648 2147483646 -1 1 2 0\n",
       false,
       false,
       INT_MIN,
       {2147483646, 1},
       {0, 2147483646}},
      {"forced wide",
       "p pb 2 2 5\n5 1 1 1 0\n5 -2147483648 2147483646 -1 1 2 0\n",
       true,
       true,
       INT_MIN,
       {2147483646, 1},
       {0, 2147483646}},
      {"a coefficient",
       "p pb 2 2 5\n5 1 1 1 0\n5 3 2147483648 -1 1 2 0\n",
       false,
       true,
       3,
       {2147483648LL, 1},
       {0, 2147483648LL}},
      {"a degree",
       "p pb 2 2 5\n5 1 1 1 0\n5 -2147483649 1 -1 0\n",
       false,
       true,
       -2147483649LL,
       {1},
       {0, 1}},
      {"a coefficient sum",
       "p pb 2 2 5\n5 1 1 1 0\n5 1 2147483647 -1 1 -2 0\n",
       false,
       true,
       1,
       {2147483647, 1},
       {0, 2147483648LL}},
      {"near 10^12",
       "p pb 2 2 5\n5 1 1 1 0\n5 999999999999 999999999989 -1 7 2 0\n",
       false,
       true,
       999999999999LL,
       {999999999989LL, 7},
       {0, 999999999989LL}},
  };
  for (const layout_case &c : cases) {
    SCOPED_TRACE(c.what);
    Tarnwick t;
    // Set before loading, since the layout is chosen while the text is read.
    t.force_wide_layout = c.force_wide;
    std::string error;
    ASSERT_EQ(t.load_native(c.text.data(), c.text.size(), "test", error), load_status::ok) << error;
    EXPECT_EQ(t.wide_layout, c.wide);
    EXPECT_EQ(t.degree(1), c.degree);
    // An empty start vector makes init begin with all variables at 0, which the expected satisfied
    // sums assume.
    std::vector<int> zero;
    t.settings();
    t.init(zero);
    // The generic lambda receives the arrays of whichever layout is in use, so one body serves
    // both. Copying into long long lets 32-bit and 64-bit elements be compared with the same
    // expected values. Variable 1 occurs in both constraints, so its last occurrence is the one in
    // constraint 1.
    t.with_arrays([&](const auto &a) {
      std::vector<long long> weights, sat_counts;
      for (int i = 0; i < t.clause_lit_count[1]; ++i) weights.push_back(a.clause_lit[1][i].weight);
      for (int k = 0; k < 2; ++k) sat_counts.push_back(a.sat_count[k]);
      EXPECT_EQ(weights, c.weights);
      // With all variables 0 only negated literals count. Constraint 0 has just x1 and gives 0; in
      // the coefficient-sum case both literals of constraint 1 are negated, giving 2147483647 + 1
      // = 2147483648, while near 10^12 the 7 on x2 adds nothing.
      EXPECT_EQ(sat_counts, c.sat_counts);
      // The occurrence lists copy the coefficients whole.
      EXPECT_EQ(a.var_lit[1][t.var_lit_count[1] - 1].weight, c.weights[0]);
    });
    // Finally the whole initial state is compared with a recomputation, which covers the scores
    // and other values not listed in the table.
    EXPECT_EQ(state_mismatch(t, {}), "");
  }
}
