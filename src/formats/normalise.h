// Normalisation shared by the OPB, WBO and WCNF readers: every constraint of
// the file becomes one or two model constraints "sum of positive
// coefficients of literals >= degree", an objective becomes soft unit
// constraints plus a constant offset, products of literals get one
// auxiliary variable each, and soft constraints that are not clauses are
// relaxed by a variable of their own. The builder then fills the solver's
// arrays as the native reader does.
#ifndef TARNWICK_NORMALISE_H
#define TARNWICK_NORMALISE_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "basis_pms.h"
#include "formats.h"

// One literal as the file writes it: variable 1..n and sign.
struct file_literal {
  int var;
  bool sense;  // true: plain literal
};

// One term as the file writes it: a coefficient times the product of
// `size` literals starting at `first` in the statement's literal pool (a
// linear term has one).
struct file_term {
  __int128 coefficient;
  int first;
  int size;
};

// Appends a value-initialised element and returns it, to be filled in
// field by field: a record built aside and copied in whole is stored in
// narrow parts and loaded wide, a stall per record on the path that a
// large read takes millions of times.
template <class T>
T &append_entry(std::vector<T> &v) {
  v.emplace_back();
  return v.back();
}

// Where a model variable comes from; the numbers are assigned at the end,
// file variables first, then products, then relaxations.
enum class var_kind : unsigned char { file, product, relaxation };

class model_builder {
 public:
  model_builder(const char *name, instance_info &info) : name_(name), info_(info) {}

  // Room for about `constraints` constraints of `literals` literals in
  // all, estimates from the text that save the copies of growing arrays.
  void reserve(size_t constraints, size_t literals);
  // A constraint of the file: terms, relation (0: >=, 1: =, 2: <=),
  // degree, weight (0: hard), and the line where it starts. It is kept in
  // the instance information as written. False with a message when a
  // value does not fit the model.
  bool add_constraint(const std::vector<file_term> &terms, const std::vector<file_literal> &pool,
                      int relation, __int128 degree, long long weight, int line,
                      std::string &error);
  // add_constraint of a constraint of linear terms alone, as a reader of
  // plain rows gives them (the terms are kept as they are).
  bool add_linear(const std::vector<instance_info::term> &terms, int relation, long long degree,
                  long long weight, int line, std::string &error);
  // The objective to minimise; at most one per file.
  bool set_objective(const std::vector<file_term> &terms, const std::vector<file_literal> &pool,
                     int line, std::string &error);
  // set_objective of linear terms alone (kept as they are).
  bool set_linear_objective(const std::vector<instance_info::term> &terms, int line,
                            std::string &error);
  // Adds the objective's constant (its terms without a literal) to the
  // offset: the file's cost of every assignment is that much higher.
  void add_offset(__int128 constant) { offset_ += constant; }
  // The highest file variable named so far.
  int max_file_var() const { return max_file_var_; }

  // What a file's top cost means: in WCNF it only marks the clauses that
  // are hard; in WBO an assignment is admissible only while its cost stays
  // below it.
  enum class top_meaning { marks_hard, bounds_cost };

  // Fills `solver` with the model. `original_vars` is the file's variable
  // count (at least max_file_var()), `top` the file's top cost or 0 when it
  // has none; a soft constraint that would cost the top or more is made
  // hard, since no admissible assignment violates it. A bounding top
  // becomes the model's top_clause_weight in penalty terms (the top less
  // the offset), so that every part of the solver, which admits only
  // penalties below top_clause_weight, sees it.
  // The solver's constraint lists are complete then; its occurrence and
  // neighbour lists are left to finish_instance, so that the caller can
  // release what it no longer needs (the file's text) before they take
  // memory.
  load_status build(Tarnwick &solver, int original_vars, long long top, top_meaning meaning,
                    std::string &error);

 private:
  struct model_lit {
    int var;
    var_kind kind;
    bool sense;
    __int128 coefficient;
  };
  // A constraint in normal form, or the reason it has none.
  enum class part_state { normal, always_true, always_false };
  // How many of the one or two constraints ">=" of a file's constraint
  // have a normal form (in parts_ and part_degrees_), and whether one can
  // never hold.
  struct normal_form {
    int parts = 0;
    bool always_false = false;
  };

  std::string at(int line) const;
  void to_model_terms(const std::vector<file_term> &terms, const std::vector<file_literal> &pool,
                      int line, std::vector<model_lit> &out);
  // Normal form of "terms >= degree" in `out` (coefficients saturated at
  // the degree).
  // `terms` is used as scratch.
  part_state normalise_ge(std::vector<model_lit> &terms, __int128 degree,
                          std::vector<model_lit> &out, __int128 &out_degree);
  // The normal forms of lits_ under `relation` and `degree`.
  normal_form normal_parts(int relation, __int128 degree);
  // The same for linear terms on distinct variables in increasing order,
  // without the grouping that normalise_ge does.
  normal_form linear_parts(const std::vector<instance_info::term> &terms, int relation,
                           long long degree);
  // `terms` in increasing order of variable (itself or a sorted copy),
  // or null when a variable occurs twice.
  const std::vector<instance_info::term> *by_distinct_variables(
      const std::vector<instance_info::term> &terms);
  // Marks the objective read; false with a message for a second one.
  bool open_objective(int line, std::string &error);
  // The objective's model terms in lits_ as soft unit constraints and the
  // offset.
  bool objective_units(int line, std::string &error);
  // The model constraints of a file's constraint in normal form: hard,
  // soft, or relaxed by a variable of its own.
  bool add_parts(normal_form form, long long weight, int line, std::string &error);
  static void append_lit(std::vector<model_lit> &lits, int var, var_kind kind, bool sense,
                         __int128 coefficient) {
    model_lit &l = append_entry(lits);
    l.var = var;
    l.kind = kind;
    l.sense = sense;
    l.coefficient = coefficient;
  }
  bool add_model(const std::vector<model_lit> &lits, __int128 degree, __int128 weight, int line,
                 std::string &error);
  // add_model of the one-literal constraint "lit >= 1", the form of every
  // objective term and relaxation, without a vector of its own.
  bool add_unit(const model_lit &lit, __int128 weight, int line, std::string &error);
  // True when every stored constraint fits the narrow layout; otherwise,
  // when dividing the hard ones that do not by the gcd of their
  // coefficients makes them fit, that division is made and true returned.
  bool fit_narrow();
  // From the narrow records to the wide ones, for good: from the first
  // constraint that does not fit them on.
  void widen();
  // The stored records into the solver's arrays of layout Coef, taken
  // over whole where the layouts agree.
  template <class Coef>
  void fill(Tarnwick &solver, long long model_top, int original_vars);
  template <class Terms>
  void keep_original(const std::vector<file_term> &terms, const std::vector<file_literal> &pool,
                     Terms &out, std::vector<int> &sizes);

  std::string name_;
  instance_info &info_;
  int max_file_var_ = 0;
  bool have_objective_ = false;
  std::map<std::vector<std::pair<int, bool>>, int> products_;
  int relaxations_ = 0;
  __int128 offset_ = 0;
  __int128 always_paid_ = 0;  // weight of the soft constraints no assignment satisfies
  int always_paid_line_ = 0;  // the last of them
  // The model's constraints as the solver holds them: every literal's
  // record in constraint order, each constraint followed by its sentinel,
  // in the narrow records while every constraint fits them and in the
  // wide ones from the first that does not. Constraint numbers are final;
  // the records of auxiliary variables hold their index among their kind
  // until the file's variable count is known, and are listed to be
  // renumbered then.
  std::vector<basic_lit<int>> narrow_lits_;
  std::vector<basic_lit<long long>> wide_lits_;
  bool narrow_ = true;  // the records are narrow_lits_
  std::vector<size_t> product_records_, relaxation_records_;
  // [c]: length, degree, weight (0: hard) and line of model constraint c.
  std::vector<int> counts_;
  std::vector<long long> degrees_, weights_;
  std::vector<int> lines_;
  // Scratch of add_constraint, kept to save allocations per constraint.
  std::vector<model_lit> lits_, sided_, parts_[2], unit_, sorted_;
  std::vector<unsigned long long> sort_keys_, sort_scratch_;
  std::vector<instance_info::term> ordered_;
  __int128 part_degrees_[2] = {0, 0};
};

#endif
