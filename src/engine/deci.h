// Decimation: builds a complete assignment by unit propagation, as a
// starting point for the search.
//
// Each constraint is read as a cardinality requirement: a number of its
// literals that must still become true. Literals forced by hard
// constraints are assigned first, then those forced by soft constraints,
// and otherwise a random unassigned variable gets a random value; every
// assignment is propagated through the constraints of its variable before
// the next one is chosen. The result is `fix`, 0 or 1 per variable.
//
// Calling order: constructor, make_space, init, unit_prosess, read
// fix[1 .. num_vars], free_memory. init followed by unit_prosess may be
// repeated on the same arrays.
//
// The object works on the instance's arrays, which it receives by reference
// and does not own. It permutes the records inside each constraint's list
// in `clause_lit` (every constraint keeps the same records, in another
// order). The search's choices depend on that order, so a caller that
// searches afterwards should hand it a copy of the lists, as
// decimation_assignment below does.
//
// Random draws come from the generator it is given (the solver's): a
// conflicting queue entry costs one draw, a random step two (position, then
// value).
#ifndef TARNWICK_DECI_H
#define TARNWICK_DECI_H

#include <vector>

#include "basis_pms.h"

// The literal lists a decimation works on: either a caller's array of
// list pointers, held by reference as the variable that holds it, or a
// solver's own lists (list_starts). List i reads the same either way.
class decimation_lists {
 public:
  decimation_lists(lit **&pointers) : pointers_(&pointers) {}
  decimation_lists(list_starts<lit> &starts) : starts_(&starts) {}
  lit *operator[](long long i) const {
    return starts_ != nullptr ? starts_->at(i) : (*pointers_)[i];
  }

 private:
  lit ***pointers_ = nullptr;
  list_starts<lit> *starts_ = nullptr;
};

class Decimation {
 public:
  // Stores the references (the generator's too); allocates nothing. The
  // lists may be arrays of pointers or a solver's own fields, so that
  // Decimation d(s.var_lit, s.var_lit_count, s.clause_lit,
  // s.org_clause_weight, s.top_clause_weight, s.rng) works on a solver s
  // in the narrow layout (s.wide_layout false; a wide solver's records are
  // in s.wide_arrays, which decimation_assignment below reads). On the
  // solver's own lists it reorders the solver's records, so a search after
  // it makes other flips than one without it.
  Decimation(decimation_lists ls_var_lit, int *&ls_var_lit_count, decimation_lists ls_clause_lit,
             long long *&ls_org_clause_weight, long long ls_top_clause_weight,
             random_generator &generator);
  ~Decimation();
  Decimation(const Decimation &) = delete;
  Decimation &operator=(const Decimation &) = delete;

  int *fix;  // [v]: -1 unassigned, else the value 0 or 1

  int num_vars;     // variables 1 .. num_vars
  int num_clauses;  // constraints 0 .. num_clauses-1

  decimation_lists clause_lit;    // [c]: shared; active records first, reordered
  decimation_lists var_lit;       // [v]: shared, read only: occurrences of v
  int *&var_lit_count;            // [v]: shared, read only
  long long *&org_clause_weight;  // [c]: shared, read only: tells hard from soft
  long long top_clause_weight;    // the weight of a hard constraint
  random_generator &rng;          // shared: the solver's generator, drawn as below

  lit *hunit_clause_queue;           // [pos]: FIFO of literals forced by hard constraints
  int *sense_in_hunit_clause_queue;  // [v]: -1 none, 0/1 its entry's sense, -2 forced both ways
  int hunit_beg_pointer;             // next entry to take
  int hunit_end_pointer;             // next free position

  lit *sunit_clause_queue;           // [pos]: FIFO of literals forced by soft constraints
  int *sense_in_sunit_clause_queue;  // [v]: -1 none, 0/1 its entry's sense, -3 forced both ways
  int sunit_beg_pointer;             // next entry to take
  int sunit_end_pointer;             // next free position

  int *unassigned_var;           // [pos]: the unassigned variables, in no order
  int *index_in_unassigned_var;  // [v]: position of unassigned v in unassigned_var
  int unassigned_var_count;      // entries of unassigned_var

  int *clause_delete;       // [c]: 1 once c is satisfied and withdrawn
  int *clause_lit_count;    // [c]: active literals, at positions 0 .. count-1 of clause_lit[c]
  int *clause_cardinality;  // [c]: active literals that must still become true

  // Sets the counts and allocates the ten arrays (num_vars + 10 entries per
  // variable, num_clauses + 10 per constraint), releasing any earlier ones.
  // Returns false, with nothing allocated, for a negative count or when the
  // storage cannot be made.
  bool make_space(int max_c, int max_v);
  // Releases every array make_space made; safe to call more than once.
  void free_memory();

  // Prepares a propagation run: all variables unassigned, both queues empty,
  // the counters copied from the arguments (which are not kept), then every
  // record of the unit list queued in order.
  void init(const lit *ls_unit_clause, int ls_unit_clause_count, const int *ls_clause_lit_count,
            const int *ls_clause_cardinality);
  void push_unit_clause_to_queue(const lit &tem_l);
  void remove_unassigned_var(int v);
  void assign(int v, bool sense);
  bool choose_sense(int v);
  void hunit_propagation();
  void sunit_propagation();
  void random_propagation();
  // Runs steps until every variable is assigned; entries left in the queues
  // are abandoned.
  void unit_prosess();

  // ---- Cardinalities -----------------------------------------------------
  // The number of literals of a constraint (coefficient and literal pairs
  // `lits`, `lit_count` of them, degree `degree`) that must become true
  // before it can hold, as the propagation counts it down:
  //  - degree <= 0: 0. The constraint holds with no true literal; it never
  //    forces anything.
  //  - otherwise the least n such that the n largest coefficients reach the
  //    degree. For a clause this is 1, for a constraint whose coefficients
  //    are all 1 it is its degree. Negative coefficients never help and are
  //    not counted.
  //  - a degree that all positive coefficients together fall short of:
  //    lit_count + 1. That exceeds every active count, so the constraint
  //    never forces and is never withdrawn.
  // Coef is the layout's coefficient type.
  template <class Coef>
  static int literal_cardinality(const basic_lit<Coef> *lits, int lit_count, Coef degree);
  // literal_cardinality of constraints 0 .. num_clauses-1 into cardinality[].
  template <class Coef>
  static void derive_cardinalities(basic_lit<Coef> *const *clause_lit, const int *clause_lit_count,
                                   const Coef *degree, int num_clauses, int *cardinality);
  // The same from a solver's lists.
  template <class Coef>
  static void derive_cardinalities(const list_starts<basic_lit<Coef>> &clause_lit,
                                   const int *clause_lit_count, const Coef *degree, int num_clauses,
                                   int *cardinality);
};

// Builds a starting assignment for Tarnwick::local_search_with_decimation
// from a loaded instance: num_vars + 1 entries, entry 0 unused (0), every
// other 0 or 1. Empty (which the search reads as all 0) when its storage
// cannot be made.
//
// It propagates over a copy of the constraint lists, so the solver's own
// lists keep their order and a search started from any given vector makes
// the same flips whether or not this ran before it. The cardinalities are
// those of Decimation::literal_cardinality. The initial unit list is every
// literal of each constraint that needs all its literals true (cardinality
// equal to its length and positive), in constraint order: for constraints
// of one literal this is the instance's unit list, less the ones that can
// never hold or always hold.
//
// It draws from solver.rng; seed that for a reproducible assignment.
std::vector<int> decimation_assignment(Tarnwick &solver);

#endif
