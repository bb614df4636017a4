// Decimation: queue rules, propagation through cardinalities, random
// steps, the cardinality helper and the starting-assignment helper.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <tuple>
#include <vector>

#include "deci.h"
#include "instance_gen.h"
#include "support.h"

namespace {

// A loaded instance with a decimation over its own lists, sized and
// initialised with the derived cardinalities and the instance's unit list.
// The decimation is made from the solver's fields themselves, or, with
// `pointer_arrays`, from arrays of pointers to the same lists (which the
// decimation reorders in place either way).
struct Prepared {
  std::unique_ptr<Tarnwick> t;
  std::vector<int> cardinality;
  // On the heap: the decimation keeps references to them.
  struct lists {
    std::vector<lit *> var, clause;
    lit **var_lit = nullptr, **clause_lit = nullptr;
  };
  std::unique_ptr<lists> l = std::make_unique<lists>();
  std::unique_ptr<Decimation> d;
};

Prepared prepare(const std::string &text, bool pointer_arrays = false) {
  Prepared p;
  p.t = load_text(text);
  Tarnwick &s = *p.t;
  p.cardinality.assign(s.num_clauses + 1, 0);
  Decimation::derive_cardinalities(s.clause_lit, s.clause_lit_count, s.clause_true_lit_thres,
                                   s.num_clauses, p.cardinality.data());
  if (pointer_arrays) {
    for (int v = 0; v <= s.num_vars; ++v) p.l->var.push_back(s.var_lit[v]);
    for (int k = 0; k < s.num_clauses; ++k) p.l->clause.push_back(s.clause_lit[k]);
    p.l->var_lit = p.l->var.data();
    p.l->clause_lit = p.l->clause.data();
    p.d = std::make_unique<Decimation>(p.l->var_lit, s.var_lit_count, p.l->clause_lit,
                                       s.org_clause_weight, s.top_clause_weight, s.rng);
  } else {
    p.d = std::make_unique<Decimation>(s.var_lit, s.var_lit_count, s.clause_lit,
                                       s.org_clause_weight, s.top_clause_weight, s.rng);
  }
  EXPECT_TRUE(p.d->make_space(s.num_clauses, s.num_vars));
  p.d->init(s.unit_clause, s.unit_clause_count, s.clause_lit_count, p.cardinality.data());
  return p;
}

// The first `n` draws of a generator seeded with `seed`.
std::vector<int> draws(unsigned seed, int n) { return replay(seed, n); }

using record = std::tuple<int, int, bool, int>;

// The records of constraint k at positions 0 .. count-1, sorted.
std::vector<record> records(const Tarnwick &t, int k) {
  std::vector<record> out;
  for (int i = 0; i < t.clause_lit_count[k]; ++i) {
    const lit &l = t.clause_lit[k][i];
    out.emplace_back(l.clause_num, l.var_num, l.sense, l.weight);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<lit> flat_lists(const Tarnwick &t) {
  std::vector<lit> out;
  for (int k = 0; k < t.num_clauses; ++k)
    out.insert(out.end(), t.clause_lit[k], t.clause_lit[k] + t.clause_lit_count[k]);
  return out;
}

bool same_lists(const std::vector<lit> &a, const std::vector<lit> &b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const lit &x, const lit &y) {
    return x.clause_num == y.clause_num && x.var_num == y.var_num && x.sense == y.sense &&
           x.weight == y.weight;
  });
}

// The first broken invariant of a propagation in progress, or "".
std::string invariant_breach(const Decimation &d) {
  std::vector<int> seen(d.num_vars + 1, 0);
  for (int i = 0; i < d.unassigned_var_count; ++i) {
    int v = d.unassigned_var[i];
    if (v < 1 || v > d.num_vars || seen[v]++ || d.index_in_unassigned_var[v] != i || d.fix[v] != -1)
      return "unassigned entry " + std::to_string(i) + " (" + std::to_string(v) + ")";
  }
  for (int v = 1; v <= d.num_vars; ++v) {
    if ((d.fix[v] == -1) != (seen[v] == 1))
      return "variable " + std::to_string(v) + " is " + std::to_string(d.fix[v]);
  }
  for (int k = 0; k < d.num_clauses; ++k) {
    if (d.clause_delete[k]) continue;
    for (int i = 0; i < d.clause_lit_count[k]; ++i) {
      if (d.fix[d.clause_lit[k][i].var_num] != -1)
        return "constraint " + std::to_string(k) + " holds an assigned active literal";
    }
  }
  return "";
}

}  // namespace

TEST(Decimation, NothingToDoWithoutVariables) {
  auto p = prepare("p pb 0 0 10\n");
  int first = draws(9, 1)[0];
  p.t->rng.seed(9);
  p.d->unit_prosess();
  EXPECT_EQ(p.d->unassigned_var_count, 0);
  EXPECT_EQ(p.t->rng.next(), first) << "no draw of the generator";
}

TEST(Decimation, MakeSpaceRefusesNegativeCounts) {
  Tarnwick t;
  lit **none = nullptr;
  Decimation d(none, t.var_lit_count, none, t.org_clause_weight, 0, t.rng);
  EXPECT_FALSE(d.make_space(-1, 3));
  EXPECT_FALSE(d.make_space(3, -1));
  EXPECT_EQ(d.fix, nullptr);
  EXPECT_EQ(d.clause_cardinality, nullptr);
  EXPECT_TRUE(d.make_space(0, 0));
  d.free_memory();
  d.free_memory();
}

TEST(Decimation, AVariableInNoConstraintTakesARandomStep) {
  // x1 is forced by its hard unit; x2 occurs nowhere, so it is the random
  // step: position draw % 1, then the value from the parity of a draw.
  auto p = prepare("p pb 2 1 10\n10 1 1 1 0\n");
  p.t->rng.seed(21);
  p.d->unit_prosess();
  std::vector<int> r = draws(21, 3);
  EXPECT_EQ(p.d->fix[1], 1);
  EXPECT_EQ(p.d->fix[2], r[1] % 2);
  p.t->rng.seed(21);
  p.d->init(p.t->unit_clause, p.t->unit_clause_count, p.t->clause_lit_count, p.cardinality.data());
  p.d->unit_prosess();
  EXPECT_EQ(p.t->rng.next(), r[2]) << "exactly two draws";
}

TEST(Decimation, CardinalityThreeForcesOnlyAfterATrueLiteral) {
  const char *text = "p pb 3 1 10\n10 3 1 1 1 -2 1 3 0\n";
  {
    auto p = prepare(text);
    ASSERT_EQ(p.cardinality[0], 3);
    EXPECT_EQ(p.d->hunit_end_pointer, 0) << "init does not force it";
    p.d->assign(1, true);
    EXPECT_EQ(p.d->clause_lit_count[0], 2);
    EXPECT_EQ(p.d->clause_cardinality[0], 2);
    ASSERT_EQ(p.d->hunit_end_pointer, 2);
    std::vector<std::pair<int, bool>> queued;
    for (int i = 0; i < 2; ++i)
      queued.emplace_back((int)p.d->hunit_clause_queue[i].var_num,
                          (bool)p.d->hunit_clause_queue[i].sense);
    std::sort(queued.begin(), queued.end());
    EXPECT_EQ(queued, (std::vector<std::pair<int, bool>>{{2, false}, {3, true}}));
    p.d->unit_prosess();
    EXPECT_EQ(p.d->fix[2], 0);
    EXPECT_EQ(p.d->fix[3], 1);
  }
  {
    auto p = prepare(text);
    p.d->assign(1, false);
    p.d->assign(2, false);  // its literal true: cardinality 2 of 1 active
    EXPECT_EQ(p.d->clause_cardinality[0], 2);
    EXPECT_EQ(p.d->clause_lit_count[0], 1);
    EXPECT_EQ(p.d->hunit_end_pointer, 0) << "it can never force again";
  }
}

TEST(Decimation, OppositeHardUnitsGiveOneEntryAndARandomValue) {
  auto p = prepare("p pb 1 3 10\n10 1 1 1 0\n10 1 1 -1 0\n10 1 1 1 0\n");
  EXPECT_EQ(p.d->hunit_end_pointer, 1);
  EXPECT_EQ(p.d->sense_in_hunit_clause_queue[1], -2);
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    p.d->init(p.t->unit_clause, p.t->unit_clause_count, p.t->clause_lit_count,
              p.cardinality.data());
    p.t->rng.seed(seed);
    p.d->unit_prosess();
    std::vector<int> r = draws(seed, 2);
    EXPECT_EQ(p.d->fix[1], r[0] % 2) << "seed " << seed;
  }
}

TEST(Decimation, OppositeSoftUnitsGiveOneEntryAndARandomValue) {
  auto p = prepare("p pb 1 2 10\n4 1 1 -1 0\n3 1 1 1 0\n");
  EXPECT_EQ(p.d->sunit_end_pointer, 1);
  EXPECT_EQ(p.d->sense_in_sunit_clause_queue[1], -3);
  p.t->rng.seed(5);
  p.d->unit_prosess();
  EXPECT_EQ(p.d->fix[1], draws(5, 1)[0] % 2);
}

TEST(Decimation, HardEntriesOverrideSoftOnes) {
  // Soft after hard: ignored at once.
  {
    auto p = prepare("p pb 1 2 10\n10 1 1 1 0\n5 1 1 -1 0\n");
    EXPECT_EQ(p.d->sense_in_hunit_clause_queue[1], 1);
    EXPECT_EQ(p.d->sense_in_sunit_clause_queue[1], -1);
    EXPECT_EQ(p.d->sunit_end_pointer, 0);
  }
  // Soft before hard: queued, then dropped once the hard step has assigned
  // the variable, without a draw.
  {
    auto p = prepare("p pb 1 2 10\n5 1 1 -1 0\n10 1 1 1 0\n");
    EXPECT_EQ(p.d->sunit_end_pointer, 1);
    EXPECT_EQ(p.d->hunit_end_pointer, 1);
    int first = draws(8, 1)[0];
    p.t->rng.seed(8);
    p.d->unit_prosess();
    EXPECT_EQ(p.d->fix[1], 1);
    EXPECT_EQ(p.t->rng.next(), first) << "no draw of the generator";
  }
}

TEST(Decimation, ASatisfiedConstraintIsWithdrawn) {
  // x1 + x2 + x3 >= 2: x1 and x2 true use up the cardinality.
  auto p = prepare("p pb 3 1 10\n10 2 1 1 1 2 1 3 0\n");
  p.d->assign(1, true);
  EXPECT_EQ(p.d->clause_lit_count[0], 2);
  EXPECT_EQ(p.d->hunit_end_pointer, 0);
  p.d->assign(2, true);
  EXPECT_EQ(p.d->clause_delete[0], 1);
  EXPECT_EQ(p.d->clause_cardinality[0], 0);
  EXPECT_EQ(p.d->clause_lit_count[0], 2) << "the last true literal stays active";
  p.d->assign(3, false);
  EXPECT_EQ(p.d->clause_lit_count[0], 2) << "a withdrawn constraint is not visited";
  EXPECT_EQ(p.d->hunit_end_pointer, 0);
}

TEST(Decimation, ARepeatedVariableIsNotAssignedTwice) {
  // x1 + x2 + x1 >= 2. Assigning x1 = 0 withdraws its first record, and the
  // forcing test then queues both active records, x1's second one among
  // them; that entry must be dropped when taken. (x3 is forced by its unit,
  // so no random step is needed.)
  auto p = prepare("p pb 3 2 10\n10 2 1 1 1 2 1 1 0\n10 1 1 3 0\n");
  p.d->assign(1, false);
  ASSERT_EQ(p.d->hunit_end_pointer, 3);
  int first = draws(3, 1)[0];
  p.t->rng.seed(3);
  p.d->unit_prosess();
  EXPECT_EQ(p.d->fix[1], 0);
  EXPECT_EQ(p.d->fix[2], 1);
  EXPECT_EQ(p.d->fix[3], 1);
  EXPECT_EQ(p.d->unassigned_var_count, 0);
  EXPECT_EQ(p.t->rng.next(), first) << "no draw of the generator";
  EXPECT_EQ(invariant_breach(*p.d), "");
}

TEST(Decimation, LiteralCardinality) {
  struct Case {
    std::vector<int> coefficients;
    int degree;
    int expected;
  };
  const Case cases[] = {
      {{1, 1, 1}, 1, 1},      // clause
      {{3, 1}, 1, 1},         // clause with a larger coefficient
      {{1, 1, 1, 1}, 3, 3},   // cardinality constraint: its degree
      {{1, 1, 1}, 3, 3},      // needs every literal
      {{1, 1, 1}, 4, 4},      // unreachable: one more than its length
      {{2, 5, 1, 3}, 5, 1},   // 5
      {{2, 5, 1, 3}, 6, 2},   // 5 + 3
      {{2, 5, 1, 3}, 10, 3},  // 5 + 3 + 2
      {{2, 5, 1, 3}, 11, 4},  // all of them
      {{2, 5, 1, 3}, 12, 5},  // unreachable
      {{-4, 2, 1}, 3, 2},     // a negative coefficient never helps
      {{-4, 2}, 3, 3},        // unreachable
      {{1, 1}, 0, 0},         // holds with nothing true
      {{1, 1}, -3, 0},        // likewise
      {{}, 1, 1},             // empty: unreachable
      {{}, 0, 0},             // empty, always holds
  };
  for (const Case &c : cases) {
    std::vector<lit> lits;
    for (int w : c.coefficients) lits.push_back(lit{0, (int)lits.size() + 1, true, w});
    EXPECT_EQ(Decimation::literal_cardinality(lits.data(), (int)lits.size(), c.degree), c.expected)
        << "degree " << c.degree << ", " << c.coefficients.size() << " coefficients";
  }
}

TEST(Decimation, DeriveCardinalitiesCoversEveryConstraint) {
  auto t = load_text(
      "p pb 3 4 10\n"
      "10 1 1 1 1 2 0\n"
      "3 2 1 1 1 2 1 -3 0\n"
      "10 4 3 1 2 2 2 3 0\n"
      "2 0 1 1 0\n");
  std::vector<int> cardinality(4, -9);
  Decimation::derive_cardinalities(t->clause_lit, t->clause_lit_count, t->clause_true_lit_thres, 4,
                                   cardinality.data());
  EXPECT_EQ(cardinality, (std::vector<int>{1, 2, 2, 0}));
}

TEST(Decimation, PropertiesOnGeneratedInstances) {
  bool reordered = false;
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::string text = random_instance(seed);
    auto p = prepare(text);
    std::vector<std::vector<record>> before;
    for (int k = 0; k < p.t->num_clauses; ++k) before.push_back(records(*p.t, k));
    std::vector<lit> order = flat_lists(*p.t);

    p.t->rng.seed(seed);
    // The steps of unit_prosess, one at a time, with the invariants after each.
    while (p.d->unassigned_var_count > 0) {
      if (p.d->hunit_beg_pointer != p.d->hunit_end_pointer)
        p.d->hunit_propagation();
      else if (p.d->sunit_beg_pointer != p.d->sunit_end_pointer)
        p.d->sunit_propagation();
      else
        p.d->random_propagation();
      std::string breach = invariant_breach(*p.d);
      ASSERT_EQ(breach, "");
    }
    std::vector<int> fix(p.d->fix + 1, p.d->fix + 1 + p.t->num_vars);
    for (int v = 1; v <= p.t->num_vars; ++v)
      ASSERT_TRUE(p.d->fix[v] == 0 || p.d->fix[v] == 1) << "variable " << v;
    for (int k = 0; k < p.t->num_clauses; ++k)
      ASSERT_EQ(records(*p.t, k), before[k]) << "constraint " << k;
    reordered = reordered || !same_lists(order, flat_lists(*p.t));

    // Made from arrays of pointers to the lists, the same draws give the
    // same assignment.
    auto again = prepare(text, true);
    again.t->rng.seed(seed);
    again.d->unit_prosess();
    EXPECT_EQ(std::vector<int>(again.d->fix + 1, again.d->fix + 1 + again.t->num_vars), fix);
    EXPECT_TRUE(same_lists(flat_lists(*again.t), flat_lists(*p.t))) << "the same reordering";

    // A second run on the same, now reordered, arrays is just as complete.
    p.d->init(p.t->unit_clause, p.t->unit_clause_count, p.t->clause_lit_count,
              p.cardinality.data());
    p.d->unit_prosess();
    for (int v = 1; v <= p.t->num_vars; ++v)
      ASSERT_TRUE(p.d->fix[v] == 0 || p.d->fix[v] == 1) << "rerun, variable " << v;
    for (int k = 0; k < p.t->num_clauses; ++k)
      ASSERT_EQ(records(*p.t, k), before[k]) << "rerun, constraint " << k;
  }
  EXPECT_TRUE(reordered) << "the propagation reorders the lists it is given";
}

TEST(DecimationAssignment, IsACompleteVectorThatHonoursForcedConstraints) {
  // x1 + x2 + x3 >= 3 and ~x4 are hard and forced from the start; x5 is
  // free.
  auto t = load_text(
      "p pb 5 3 10\n"
      "10 3 1 1 1 2 1 3 0\n"
      "10 1 1 -4 0\n"
      "1 1 1 5 1 -5 0\n");
  t->rng.seed(4);
  std::vector<int> a = decimation_assignment(*t);
  ASSERT_EQ(a.size(), 6u);
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(std::vector<int>(a.begin() + 1, a.begin() + 5), (std::vector<int>{1, 1, 1, 0}));
  EXPECT_TRUE(a[5] == 0 || a[5] == 1);
}

TEST(DecimationAssignment, WithoutVariables) {
  auto t = load_text("p pb 0 0 10\n");
  EXPECT_EQ(decimation_assignment(*t), std::vector<int>{0});
}

TEST(DecimationAssignment, LeavesTheSearchUnchanged) {
  // The same search from the same vector and seed, once after the helper
  // has run and once on a fresh load, must flip the same variables.
  const int steps = 2000;
  for (unsigned seed : {31u, 32u, 33u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::string text = random_instance(seed, {14, 26});
    auto with = load_text(text);
    std::vector<lit> order = flat_lists(*with);
    with->rng.seed(seed);
    std::vector<int> init = decimation_assignment(*with);
    ASSERT_EQ((int)init.size(), with->num_vars + 1);
    for (int v = 1; v <= with->num_vars; ++v) ASSERT_TRUE(init[v] == 0 || init[v] == 1);
    EXPECT_TRUE(same_lists(order, flat_lists(*with)));

    auto without = load_text(text);
    std::vector<int> flips[2];
    Tarnwick *solvers[2] = {with.get(), without.get()};
    for (int i = 0; i < 2; ++i) {
      Tarnwick &s = *solvers[i];
      s.rng.seed(seed * 7);
      s.settings();
      s.init(init);
      for (s.step = 1; s.step <= (unsigned)steps; ++s.step) {
        int v = s.pick_var();
        s.flip(v);
        s.time_stamp[v] = s.step;
        flips[i].push_back(v);
      }
    }
    EXPECT_EQ(flips[0], flips[1]);
  }
}

// The propagation reads the wide layout's lists as it reads the narrow
// ones: the same draws give the same vector.
TEST(DecimationAssignment, IsTheSameInBothLayouts) {
  for (unsigned seed : {51u, 52u, 53u, 54u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::string text = random_instance(seed, {14, 26});
    std::vector<int> assignment[2];
    for (int wide = 0; wide < 2; ++wide) {
      Tarnwick t;
      t.force_wide_layout = wide == 1;
      std::string error;
      ASSERT_EQ(t.load_native(text.data(), text.size(), "test", error), load_status::ok) << error;
      t.rng.seed(seed);
      assignment[wide] = decimation_assignment(t);
    }
    EXPECT_EQ(assignment[0], assignment[1]);
  }
}

TEST(DecimationAssignment, IsTheStartOfTheSearch) {
  auto t = load_text(random_instance(41, {14, 26}));
  t->rng.seed(41);
  std::vector<int> init = decimation_assignment(*t);
  t->settings();
  t->init(init);
  for (int v = 1; v <= t->num_vars; ++v) EXPECT_EQ(t->cur_soln[v], init[v]) << "variable " << v;
  EXPECT_EQ(state_mismatch(*t, {}), "");
}
