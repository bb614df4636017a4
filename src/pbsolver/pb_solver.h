// A conflict-driven pseudo-Boolean solver that keeps its constraints as
// they are written and learns by cutting planes. It depends on nothing
// else of ours: the caller converts its model into terms.
//
// Input: literals +v / -v over variables 1..n; constraints as terms
// (coefficient, literal) with a degree, 64-bit coefficients of either
// sign. Every constraint is normalised to sum a_i l_i >= d with
// 0 < a_i <= d and kept as one of three kinds, each propagated its own
// way: clauses (two watched literals), cardinalities and general linear
// constraints (a slack counter each). The objective, a sum of terms to
// minimise, becomes a native constraint `objective <= best - 1` that is
// tightened after every better assignment.
//
// Everything that is a claim is exact: sums in 128-bit integers,
// coefficients of learnt constraints kept below 2^52 (larger ones are
// divided with rounding or weakened to clauses), and an input that cannot
// be handled exactly in this range is refused, never wrapped.
//
// The solver runs in turns: solve() and optimise() return at a conflict
// or propagation budget or when the stop callback (polled every few
// hundred propagations) says so, and the next call goes on with
// everything learnt. There is no clock inside: the caller owns time.
#ifndef TARNWICK_PB_SOLVER_H
#define TARNWICK_PB_SOLVER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pbs {

// +v is variable v true, -v variable v false; v >= 1.
using literal = int;

struct term {
  long long coef;
  literal lit;
};

// What add_* did with a constraint.
enum class added {
  kept,          // stored (or merged into the level-0 facts, for a unit)
  trivial,       // holds under every assignment: nothing stored
  contradiction, // holds under none: the problem is now infeasible
  refused,       // outside the exact range (a degree past 2^63 after
                 // normalisation, a literal 0): nothing stored
};

enum class status {
  sat,        // solve(): a model of the constraints, the bound and the assumptions
  unsat,      // solve(): none under the assumptions (failed() names some of them)
  optimal,    // nothing costs less than upper_bound(): the constraints and
              // `objective <= upper_bound() - 1` have no model (from optimise(),
              // or from solve() when the refutation needs no assumption)
  infeasible, // the constraints alone (no bound) have no model
  unknown,    // a limit or the stop callback ended the call
};

struct limits {
  long long conflicts = -1;     // this call's budget; -1 for none
  long long propagations = -1;  // this call's budget; -1 for none
  std::function<bool()> stop;   // true ends the call with unknown; polled often
};

struct counters {
  long long conflicts = 0;
  long long propagations = 0;  // literals assigned (decisions and implications)
  long long decisions = 0;
  long long restarts = 0;
  long long learnt = 0;              // learnt constraints derived
  long long learnt_kept = 0;         // learnt constraints in the database now
  long long learnt_clauses = 0;      // of `learnt`, those that are clauses
  long long clause_fallbacks = 0;    // reasons weakened to clauses for their size
  long long clause_reanalyses = 0;   // conflicts analysed again into clauses (pb_learnt_limit)
  long long solutions = 0;           // better assignments found by this solver
  long long deleted = 0;             // learnt constraints removed by the reductions
  long long learnt_literals = 0;     // literals of the learnt constraints derived, in all
  long long learnt_literals_kept = 0;  // literals of the learnt constraints in the database now
  long long rounds = 0;              // neighbourhood rounds of optimise()
  long long round_solutions = 0;     // of `solutions`, those found by a round
};

// How conflicts are analysed.
enum class learning {
  cutting_planes,  // generalised resolution with weakening, division and saturation
  clauses,         // every reason weakened to the clause it implies
  mixed,           // clauses in full searches, cutting planes in neighbourhood rounds
  alternate,       // clauses and cutting planes in turns of alternate_conflicts
};

struct options {
  // The default measured best over the bench's files (tarnwick-pbbench,
  // docs/developing.md); every mode is exact.
  learning analysis = learning::mixed;
  // With cutting planes: a conflict whose derived constraint grows past
  // this many literals is analysed again into a clause (long constraints
  // cost more to propagate and analyse than they prune); 0 for no limit.
  int pb_learnt_limit = 0;
  // With cutting planes: the learnt constraint is weakened on its literals
  // that the trail does not falsify (which leaves its slack at every level,
  // and so what it asserts, as it is), keeping it short.
  bool weaken_learnt = true;
  int alternate_conflicts = 2000;  // length of a turn of learning::alternate
  double var_decay = 0.95;
  int restart_unit = 100;          // Luby restarts, in conflicts
  bool rephase_at_restart = true;  // phases back to the best assignment at every restart
  int first_reduce = 2000;         // conflicts before the first reduction of learnts
  int reduce_increment = 300;      // added to the interval after each reduction
  // Literals the learnt constraints may hold in all before a reduction
  // comes early (at the next restart); 0: four times the input's literals,
  // at least 2^22.
  long long learnt_literal_budget = 0;
  // optimise(): once an assignment is known, full searches alternate with
  // rounds that assume a random share of the variables at their best
  // values (a neighbourhood of the best), about as many propagations each.
  bool neighbourhoods = true;
  int neighbourhood_conflicts = 50;   // budget of one round
  long long first_full_search = 0;    // propagations of the first full search; 0: 20 per
                                      // literal of the store, at least 200000
  unsigned seed = 1;                  // of the rounds' choices
};

// A constraint in normal form: sum coef_i lit_i >= degree, 0 < coef_i <= degree.
struct normal_constraint {
  std::vector<term> terms;
  long long degree = 0;
};

class solver {
 public:
  explicit solver(int num_vars = 0, const options &opts = options());
  ~solver();
  solver(const solver &) = delete;
  solver &operator=(const solver &) = delete;

  // Variables 1..n; adding a constraint over a larger variable grows it.
  void reserve_vars(int n);
  int num_vars() const;

  // sum coef_i lit_i >= degree (or <=, or =). Repeated variables are
  // merged. Between calls of solve() only.
  added add_at_least(const std::vector<term> &terms, long long degree);
  added add_at_most(const std::vector<term> &terms, long long bound);
  added add_equal(const std::vector<term> &terms, long long value);
  added add_clause(const std::vector<literal> &lits);

  // Minimise sum coef_i lit_i (either sign). False when the sum of the
  // coefficients' magnitudes passes 2^62 (nothing set). Once only.
  bool set_objective(const std::vector<term> &terms);
  bool has_objective() const;

  // The objective's value under an assignment (index 1..n, value 0 or 1).
  long long cost_of(const std::vector<std::int8_t> &assignment) const;

  // Phases for the decisions: value of variable v at index v (0 or 1);
  // index 0 unused, shorter vectors leave the rest as they are.
  void set_phases(const std::vector<std::int8_t> &assignment);

  // Only assignments cheaper than `upper` are wanted from now on (a
  // better cost known outside). Ignored unless below upper_bound().
  void tighten(long long upper);

  // Satisfiability of the constraints (and of `objective <= upper - 1`
  // once an upper bound exists) under the assumptions.
  status solve(const limits &lim, const std::vector<literal> &assumptions = {});

  // Solution-improving search: every better assignment is reported to the
  // callback (if any), recorded as the best and becomes the bound. Ends
  // with optimal (a proof from this call's own search), infeasible, or
  // unknown at a limit (the best so far is kept).
  status optimise(const limits &lim);

  // Called with every better assignment optimise() finds and its cost.
  void on_solution(std::function<void(const std::vector<std::int8_t> &, long long)> callback);

  // The last model of solve() (index 1..n, values 0/1; index 0 unused).
  const std::vector<std::int8_t> &model() const;
  // After solve() returned unsat: assumptions whose conjunction the
  // constraints (and the bound) refute; empty when they are refuted alone.
  const std::vector<literal> &failed() const;

  // The best assignment this solver found (empty if none) and the bound:
  // upper_bound() is the least cost known (from this solver or tighten()),
  // has_upper_bound() false before any.
  const std::vector<std::int8_t> &best_model() const;
  bool has_upper_bound() const;
  long long upper_bound() const;
  // A proven lower bound on the cost of every model: the least value the
  // objective can take, and upper_bound() once optimality is proven.
  long long lower_bound() const;

  const counters &stats() const;

  // The learnt constraints in the database now, in normal form (for tests
  // and diagnostics: each follows from the constraints and the bound).
  std::vector<normal_constraint> learnt_constraints() const;
  // Bytes the constraint store takes (arena, watches and occurrences).
  long long memory_bytes() const;

 private:
  struct impl;
  std::unique_ptr<impl> d_;
};

}  // namespace pbs

#endif
