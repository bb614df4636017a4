// Tarnwick: weighted pseudo-Boolean optimisation by stochastic local search
// with dynamic constraint weighting.
//
// This header is the map of the solver. One object of class `Tarnwick` holds
// the instance, the search state, the settings and the best-solution record;
// every field and method is public so that tests, tools and front ends can
// drive and inspect the search directly.
//
// Numbering: variables 1 .. num_vars (entry 0 of every per-variable array is
// unused); constraints 0 .. num_clauses-1 in file order.
// Widths: weights, scores and penalties are 64-bit. Coefficients, degrees
// and sat counts are 32-bit where the instance fits (the narrow layout) and
// 64-bit where it does not (the wide layout), chosen when it is read.
#ifndef TARNWICK_BASIS_PMS_H
#define TARNWICK_BASIS_PMS_H
// The solver's arrays as tarnwick-bench --arrays lists them (with_arrays,
// list_starts); the bench tool also measures cores from before them.
#define TARNWICK_ARRAY_LAYOUT 1

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "clock.h"
#include "random.h"

// Modulus and scale of the probability draw: a draw of the generator modulo
// MY_RAND_MAX_INT, times BASIC_SCALE in single precision, gives a value in
// [0, 1).
const int MY_RAND_MAX_INT = 10000000;
const float BASIC_SCALE = 0.0000001f;

// One occurrence of a variable in a constraint, copied whole wherever it is
// stored a second time. Coef is the layout's coefficient type. The variable
// and the sense share one word, so that a record takes 12 bytes in the
// narrow layout (16 in the wide one): the two lists of records are most of
// an instance's memory. A variable number takes 31 bits, signed so that it
// reads as an int in every expression: at most max_record_var variables.
// The sense takes the word's low bit, so that either field is one
// instruction away: a shift for the variable, a mask for the sense.
// Made as {clause_num, var_num, sense, weight}.
template <class Coef>
struct basic_lit {
  basic_lit() = default;
  basic_lit(int clause, int var, bool plain, Coef coefficient)
      : clause_num(clause), sense(plain), var_num(var), weight(coefficient) {}

  int clause_num;    // constraint holding it; -1 in a sentinel
  bool sense : 1;    // true: plain literal (true when the variable is 1)
  int var_num : 31;  // variable 1..num_vars; 0 in a constraint's sentinel
  Coef weight;       // coefficient; 0 in a constraint's sentinel
};
const int max_record_var = (1 << 30) - 1;
using lit = basic_lit<int>;             // the narrow layout's
using wide_lit = basic_lit<long long>;  // the wide layout's
static_assert(sizeof(lit) == 12 && sizeof(wide_lit) == 16, "records pack variable and sense");
static_assert(std::is_trivial<lit>::value && std::is_trivial<wide_lit>::value, "plain records");

// One literal of a constraint in the list of its literals by decreasing
// coefficient: the variable and the sense packed in `code` (variable x 2 +
// sense), eight bytes in the narrow layout. A pass that only literals with
// a coefficient above some bound can change walks such a list from the
// front and stops at the first coefficient at or below the bound; the
// sentinel's coefficient is 0.
template <class Coef>
struct ranked_lit {
  Coef weight;
  int code;
  int var() const { return code >> 1; }
  bool sense() const { return (code & 1) != 0; }
};

// One group of a constraint's literals with equal coefficients, in a
// constraint whose few distinct coefficients each cover many literals. The
// group's literals are entries begin .. end - 1 of the constraint's split
// (clause_truth_order), the true ones first: begin .. true_end - 1. Groups
// run by decreasing coefficient, each ending where the next begins; the
// last is followed by one of coefficient 0 that begins at the constraint's
// length. A pass over one truth above a bound walks, in each group above
// the bound, only the literals of that truth.
template <class Coef>
struct truth_group {
  Coef weight;
  int begin;
  int true_end;
};

// The group of coefficient w among the `count` groups from `first`.
template <class Coef>
inline truth_group<Coef> *group_of(truth_group<Coef> *first, int count, Coef w) {
  // By halves: the groups run by decreasing coefficient.
  while (count > 1) {
    int half = count >> 1;
    if (first[half].weight >= w) {
      first += half;
      count -= half;
    } else {
      count = half;
    }
  }
  return first;
}

// One soft constraint in the soft half of a weight raise. A constraint of
// one literal changes that literal's soft score by `change` per unit of
// raise, up when the literal is false and down when it is true, whatever
// the assignment (its sat count is either 0 or its coefficient); its entry
// holds the literal in `code` (variable x 2 + sense). Any other constraint
// has code soft_raise_walk and is walked literal by literal; one that no
// raise changes (no literals, or one literal and a degree of 0 or less)
// has soft_raise_none.
struct soft_raise_entry {
  int code;
  int change;  // per-unit change of the literal's soft score, at least 1
};
const int soft_raise_walk = -1;
const int soft_raise_none = -2;

// Where each list of a family (one per constraint, or per variable) starts
// in the pool that holds them all: 32-bit offsets, half the size of
// pointers, read and assigned like an array of pointers into the pool
// (list[i] converts to the list's first entry, list[i][j] is its entry j,
// list[i] = pointer sets it). A pool has fewer than 2^32 entries (the
// reader refuses more literals).
template <class T>
class list_starts {
 public:
  explicit list_starts(std::vector<T> &pool) : pool_(&pool) {}
  list_starts(const list_starts &) = delete;
  list_starts &operator=(const list_starts &) = delete;

  // One start, as an assignable pointer.
  class start {
   public:
    start(const list_starts &owner, long long i) : owner_(owner), i_(i) {}
    operator T *() const { return owner_.at(i_); }
    T &operator[](long long j) const { return owner_.at(i_)[j]; }
    T *operator->() const { return owner_.at(i_); }
    start &operator=(const T *p) {
      owner_.offsets[i_] = (unsigned)(p - owner_.pool_->data());
      return *this;
    }
    start &operator=(const start &other) { return *this = (const T *)other; }

   private:
    const list_starts &owner_;
    long long i_;
  };
  start operator[](long long i) { return start(*this, i); }
  T *operator[](long long i) const { return at(i); }
  T *at(long long i) const { return pool_->data() + offsets[i]; }
  T *base() const { return pool_->data(); }

  unsigned *offsets = nullptr;  // [i]: entries of the pool before list i

 private:
  std::vector<T> *pool_;
};

// The arrays whose entries are coefficients, degrees or sat counts: the
// only part of the solver whose types depend on the layout. Every other
// array has one type in both.
template <class Coef>
struct coefficient_arrays {
  using lit_type = basic_lit<Coef>;

  // Backing storage of the lists below: one block each, so the search walks
  // contiguous memory and the lists are released in one piece.
  std::vector<lit_type> clause_lit_pool;
  std::vector<lit_type> var_lit_pool;

  list_starts<lit_type> var_lit{var_lit_pool};  // [v]: occurrences of v, sentinel clause_num -1
  list_starts<lit_type> clause_lit{
      clause_lit_pool};                   // [c]: literals of c in line order, sentinel var_num 0
  Coef *clause_true_lit_thres = nullptr;  // [c]: degree of c
  Coef *clause_max_weight = nullptr;      // [c]: largest coefficient of c (0 without literals)
  lit_type *unit_clause = nullptr;        // [pos]: the literal of every constraint of length 1
  Coef *sat_count = nullptr;              // [c]: sum of the coefficients of c's true literals
  // [c]: hard c only: the mean of its coefficients, which fits a coefficient.
  Coef *clause_weight = nullptr;
  // [c]: c's literals by decreasing coefficient, for constraints whose
  // coefficients are not all equal; the empty list at the front of the pool
  // (offset 0) for the others, where every pass changes all literals of the
  // sense it updates or none.
  list_starts<ranked_lit<Coef>> clause_lit_ranked{ranked_pool};
  // [c]: c's groups of equal coefficients (see truth_group), for long
  // constraints with few distinct coefficients, which then have no ranked
  // list; null for the others.
  truth_group<Coef> **clause_groups = nullptr;

  // Backing storage of the lists above, as for the literals.
  std::vector<ranked_lit<Coef>> ranked_pool;
  std::vector<truth_group<Coef>> group_pool;
};

// What a load reports when it cannot produce a model.
enum class load_status {
  ok,
  cannot_open,  // the file could not be opened at all
  bad_input,    // malformed, outside the model's limits, or out of memory
};

// The narrow layout's arrays are the base (t.clause_lit, t.sat_count, ...);
// the wide layout's are the member wide_arrays. Only the arrays of the
// layout in use are made; the others stay null.
class Tarnwick : public coefficient_arrays<int> {
 public:
  Tarnwick();
  ~Tarnwick();
  Tarnwick(const Tarnwick &) = delete;
  Tarnwick &operator=(const Tarnwick &) = delete;

  // ---- Generator and clock (random.h, clock.h) ---------------------------
  // Every random draw of this solver (initialisation, selection,
  // decimation) comes from its own generator, and every time it reports is
  // read from its own clock, so solvers in one process do not disturb each
  // other: one seeded with S makes the flips of a lone run with seed S.
  random_generator rng;
  solver_clock timing;  // processor time of the process unless chosen otherwise
  void start_timing() { timing.start(); }
  double get_runtime() const { return timing.seconds(); }

  // ---- Instance (memory.cpp, reader.cpp, neighbourhood.cpp) -------------
  int num_vars;      // number of variables, from the header
  int num_clauses;   // number of constraints, from the header
  int num_hclauses;  // hard constraint lines read
  int num_sclauses;  // soft constraint lines read

  // The layout: false for 32-bit coefficients, degrees and sat counts
  // (the arrays of the base), true for 64-bit ones (wide_arrays). The
  // readers set it from the instance; it does not change after the read.
  bool wide_layout;
  // Set before a read to have the instance read into the wide layout even
  // when it fits the narrow one (the search then makes the same flips).
  bool force_wide_layout;
  coefficient_arrays<long long> wide_arrays;

  // Every operation that reads these arrays has its body written once, as
  // a template `name_in<Coef>` instantiated for both layouts; the plain
  // `name` runs the one of the layout in use. The arrays of layout Coef:
  template <class Coef>
  coefficient_arrays<Coef> &arrays() {
    if constexpr (std::is_same<Coef, int>::value)
      return *this;
    else
      return wide_arrays;
  }
  template <class Coef>
  const coefficient_arrays<Coef> &arrays() const {
    if constexpr (std::is_same<Coef, int>::value)
      return *this;
    else
      return wide_arrays;
  }
  // Calls f with the arrays of the layout in use; for code off the search's
  // path, which takes either as `auto &`.
  template <class F>
  decltype(auto) with_arrays(F &&f) {
    if (wide_layout) return f(wide_arrays);
    return f(arrays<int>());
  }
  template <class F>
  decltype(auto) with_arrays(F &&f) const {
    if (wide_layout) return f(wide_arrays);
    return f(arrays<int>());
  }
  // The degree of constraint c in either layout.
  long long degree(int c) const {
    return wide_layout ? wide_arrays.clause_true_lit_thres[c] : clause_true_lit_thres[c];
  }

  int *var_lit_count;     // [v]: occurrences of v before the sentinel
  int *clause_lit_count;  // [c]: literals of c (its length)

  int **var_neighbor;       // [v]: variables sharing a constraint with v
  int *var_neighbor_count;  // [v]: length of var_neighbor[v]
  int *neighbor_flag;       // [v]: marks while the neighbour lists are built
  int *temp_neighbor;       // [pos]: scratch neighbour list of one variable
  // The lists cost the sum over the variables of their neighbour counts,
  // up to the sum of the squared constraint lengths, so they are stored
  // only while they fit neighbor_list_budget entries (negative: twice the
  // literal occurrences plus 2^25, 128 MB, so that only large instances go
  // without them). Otherwise var_neighbor[v] is null,
  // var_neighbor_count[v] is -1, and the flip meets the same neighbours in
  // the same order by walking the flipped variable's constraints, marking
  // each variable met with a fresh stamp in neighbor_flag.
  long long neighbor_list_budget;
  bool neighbor_lists_stored;
  int neighbor_stamp;  // the last stamp given out in neighbor_flag
  // For that walk, when the lists are not stored: the variables of each
  // constraint in line order, ending with 0, four bytes an entry; the
  // starts are offsets into the pool, four bytes a constraint.
  std::vector<int> clause_var_pool;
  std::vector<unsigned> clause_var;  // [c]: where c's variables start in the pool

  long long top_clause_weight;   // weight that marks a constraint hard
  long long *org_clause_weight;  // [c]: weight of c as read
  long long total_soft_weight;   // sum of the weights of soft lines read

  int unit_clause_count;  // entries of unit_clause

  int *temp_lit;  // [pos]: scratch of the reader, literals of one line

  std::vector<int> neighbor_pool;  // backing storage of var_neighbor

  // Long constraints with equal coefficients keep their literals split by
  // truth under the current assignment: the true ones first, then the
  // false ones. A pass over the literals of one truth (all of which change
  // when any does, the coefficients being equal) then walks only those.
  // Long constraints with few distinct coefficients keep each group of
  // equal ones split the same way (clause_groups; clause_true_count is not
  // used for them). Each entry names the literal (variable x 2 + sense)
  // and its occurrence (the index of its record in the layout's
  // var_lit_pool), whose position in the constraint's entries
  // occurrence_slot holds. init makes the splits and the flip moves each
  // flipped literal across its border.
  struct truth_entry {
    int code;
    int occurrence;
  };
  static const int truth_order_min_length = 6;
  // A constraint gets groups when it has at least group_min_length
  // literals and at least group_min_size per distinct coefficient on
  // average; otherwise the ranked list, which tests each literal's truth,
  // costs less than keeping the groups' borders at every flip.
  static const int group_min_length = 32;
  static const int group_min_size = 2;
  truth_entry **clause_truth_order;  // [c]: c's entries, null when c has no split or groups
  int *clause_true_count;            // [c]: true literals of a split c, groups of a grouped one
  std::vector<truth_entry> truth_order_pool;
  std::vector<int> occurrence_slot;  // [occurrence]: its position in its split

  // [c]: what the flip must know of c before it touches c's lists, in one
  // byte, so that the walk over a variable's constraints reads one small
  // array instead of the weights and two arrays of pointers: whether c is
  // hard, has a split by truth, has a ranked list, has groups. Set by init.
  enum : unsigned char { kind_hard = 1, kind_split = 2, kind_ranked = 4, kind_grouped = 8 };
  unsigned char *clause_kind;
  // [v]: 1 when every constraint of v has at most short_length literals.
  // Their flip walks each in full: the bounds that skip passes and lists
  // cost more than they save on two or three literals. Set with the
  // neighbour lists.
  static const int short_length = 4;
  std::vector<unsigned char> var_in_short;

  // [v]: 1 when v occurs more than once in some constraint. Its flip
  // negates its scores like any other's, but no sum of per-literal
  // contributions gives that value again, so the score checks skip it.
  // Its scores are those sums plus a drift that only its own flips change:
  // each makes it the negation of the old drift less the sums before and
  // after, which for such a variable do not cancel. Nothing else bounds
  // that walk, so the flip keeps each of the two drifts within
  // repeated_drift_limit (set with the weighting's limits, 0 when no
  // variable repeats); below it the flips are those of the plain negation.
  std::vector<char> repeated_in_clause;
  long long repeated_drift_limit;

  // Where each constraint came from, for messages: the file's name and the
  // (1-based) line of each constraint.
  std::string source_name;
  std::vector<int> clause_source_line;

  // ---- Search state (search_state.cpp, flip.cpp, weighting.cpp) ---------
  long long *score;            // [v]: hard score
  long long *sscore;           // [v]: soft score
  long long *time_stamp;       // [v]: step of v's last flip in this try
  long long *unit_weight;      // [c]: dynamic weight of one unit of deficit
  long long *org_unit_weight;  // [c]: initial unit weight (soft: penalty/unit)
  long long ave_soft_weight;   // running average soft weight
  long long ave_hard_weight;   // running average hard weight
  long long inc_hard_weight;   // weight not yet folded into ave_hard_weight

  int *hardunsat_stack;           // [pos]: unsatisfied hard constraints
  int *index_in_hardunsat_stack;  // [c]: position of c on that stack
  int hardunsat_stack_fill_pointer;
  int *softunsat_stack;           // [pos]: unsatisfied soft constraints
  int *index_in_softunsat_stack;  // [c]: position of c on that stack (the hard one's array)
  int softunsat_stack_fill_pointer;
  int *goodvar_stack;  // [pos]: good variables
  int goodvar_stack_fill_pointer;
  int *already_in_goodvar_stack;  // [v]: position on the good stack or -1
  int *temp_goodvar;              // [pos]: scratch of the good-stack update after a flip
  // A variable that its own flip made good stays off the good stack until
  // a neighbour's flip or a weight rise puts it there. Every such variable
  // is listed here, unless offstack_good_overflow is set (the list may also
  // hold variables that have since been pushed or stopped being good, or
  // one twice; the good-stack update drops those when it needs the list).
  static const int offstack_good_capacity = 256;
  int *offstack_good;  // [pos], offstack_good_capacity entries
  // How many are listed before the list overflows: a longer list costs
  // every flip a look at each entry, which pays only when the alternative
  // is the walk over the flipped variable's constraints (lists not stored).
  int offstack_good_limit;
  // Whether the flip fetches the data of constraints ahead of their turn:
  // not when the instance fits in the cache, where it only costs time.
  bool fetch_ahead;
  int offstack_good_count;
  bool offstack_good_overflow;  // more than the capacity: the list is not used
  int offstack_good_wait;       // flips since the list overflowed or was last rebuilt
  // The variables whose scores the flip's passes changed, each once (the
  // flipped one never): only they can have to leave the good stack or join
  // it, besides listed off-stack good neighbours. The flip lists them when
  // the neighbour lists are not stored; with stored lists touched_count is
  // 0 when no neighbour's score changed and -1 otherwise, and then every
  // neighbour is examined.
  int *touched;  // [pos]
  int touched_count;
  // Stamps per variable: the flip marks what it touched with one, the
  // update marks the variables it will push with the next.
  int *var_mark;       // [v]
  int var_mark_stamp;  // the last stamp given out
  // [v]: where the walk over the flipped variable's constraints first
  // meets v (constraint x 2^32 + position), for the variables to push.
  long long *push_key;

  int *cur_soln;   // [v]: current value, 0 or 1
  int *best_soln;  // [v]: best recorded assignment (all 0 until a record)
  // Variables flipped since the last record, so that a record copies only
  // what changed; -1 when the whole assignment has to be copied (a new
  // try, or more flips than variables since the last record).
  int *flipped_since_record;  // [pos]
  int flipped_since_record_count;

  int hard_unsat_nb;            // unsatisfied hard constraints
  long long soft_unsat_weight;  // total penalty of the unsatisfied soft ones

  // Weight raises within the try (limits.cpp): weighting steps so far and
  // soft raises among them, and how many of each the try may make without
  // any weight, score or average leaving the 64-bit range. init sets the
  // limits from the instance's figures below and the settings.
  unsigned int weighting_steps;
  unsigned int soft_raises;
  unsigned int weighting_step_limit;  // the try ends before a step beyond it
  unsigned int soft_raise_limit;      // the soft gate stays shut beyond it

  // Figures of the instance behind those limits, measured by the reader:
  // the largest sum over a variable's occurrences of its coefficient in
  // hard constraints, and of |initial soft unit weight| x coefficient in
  // soft ones; the largest |initial soft unit weight|.
  long long max_hard_occurrence_sum;
  long long max_soft_occurrence_sum;
  long long max_soft_unit_weight;

  // ---- Settings and best-solution record (driver.cpp) -------------------
  int max_tries;           // tries run while tries < max_tries
  unsigned int max_flips;  // steps run while step < max_flips
  float rdprob;            // probability of a random good variable
  float rwprob;            // probability of a random literal when escaping
  int hd_count_threshold;  // full scan below, sampling from this many on
  int h_inc;               // raise of a hard unit weight per weighting step

  int best_soln_feasible;      // 1 once an assignment has been recorded
  long long opt_unsat_weight;  // penalty of the recorded assignment
  double opt_time;             // processor time of the last record
  int tries;                   // current try, from 1
  unsigned int step;           // current step within the try, from 1

  int cutoff_time;  // processor-time limit in whole seconds

  // ---- Run support -------------------------------------------------------
  // Where the report writes the assignment; the two-argument program uses
  // "solution.res" in the working directory.
  std::string solution_path;
  // False when the report could not write the solution file.
  bool solution_written;
  // Called at every record of a better assignment, after best_soln has
  // been updated; front ends use it for anytime output. Null in a plain run.
  void (*on_improvement)(Tarnwick &solver, void *context);
  void *on_improvement_context;
  // Called at every clock check of the driver (every 1000 steps, and at the
  // checks paced by work, see read_clock_by_work), before the limit is
  // tested; front ends use it for periodic status output and limits of
  // their own. It must not draw random numbers or touch the search state.
  // Null in a plain run.
  void (*on_clock_check)(Tarnwick &solver, void *context);
  void *on_clock_check_context;
  // Called when the search reaches a feasible assignment whose penalty
  // equals the recorded one, which is therefore not recorded again; front
  // ends that search on other weights than they report use it to weigh such
  // ties by their own measure. Null in a plain run.
  void (*on_tie)(Tarnwick &solver, void *context);
  void *on_tie_context;
  // Asked at every clock check that does not end the search; when it
  // returns true the current try ends there and the next one starts from
  // the initial-assignment vector, which the front end may have changed
  // (restarts from the best assignment). Null in a plain run.
  bool (*end_try)(Tarnwick &solver, void *context);
  void *end_try_context;
  // Set asynchronously (for example by a signal handler) to end the search
  // at its next step, as if the time limit had been reached.
  volatile int stop_requested;
  // The clock is read every 1000 steps; when clock_visit_interval is not 0
  // it is also read each time the flips and selections have visited that
  // many more literals (lits_visited), so that the limit holds within a
  // fraction of a second however long one step takes. Set both through
  // read_clock_by_work; 0, the default, reads it by steps alone.
  unsigned long long clock_visit_interval;
  unsigned long long next_clock_visit;
  void read_clock_by_work(unsigned long long literal_visits);
  // When positive, the driver runs check_new_score every this many steps.
  unsigned int check_interval;

  // ---- Run accounting (driver.cpp, flip.cpp, selection.cpp) --------------
  // Kept in every build: each is one add or compare per step or per
  // constraint walked, so the benchmarks measure the same code users run.
  // The search ends (as at the time limit) once flips_made reaches
  // flip_budget; all ones, the default, means no budget.
  unsigned long long flip_budget;
  unsigned long long flips_made;     // flips of the run, over all tries
  unsigned long long flip_checksum;  // FNV-1a over the flipped variables
  unsigned long long lits_visited;   // literals of the constraints flips walked
  unsigned long long walk_visits;    // literals that selection and weighting walked
  // The visits whose contribution to a score actually changed:
  // useful_visits of the flips' lits_visited, counted only with
  // count_useful_visits set (tarnwick-bench sets it for a second run of the
  // same flips), and useful_walk_visits of the weighting's visits, always
  // counted (one add where a score changes anyway).
  bool count_useful_visits;
  unsigned long long useful_visits;
  unsigned long long weighting_visits;  // the weighting's share of walk_visits
  unsigned long long useful_walk_visits;
  unsigned long long escape_steps;    // steps that found no good variable
  unsigned long long good_stack_sum;  // good stack sizes summed over the steps

  // ---- Instance model and memory (memory.cpp) ---------------------------
  void allocate_memory();
  void free_memory();
  // allocate_memory behind the checks a file's counts need: refuses counts
  // whose arrays would not fit this machine's memory, and turns an
  // allocation failure into a message.
  load_status allocate_checked(std::string &error);

  // ---- Reader (reader.cpp) -----------------------------------------------
  // Reads the native instance file; on any failure it prints its message on
  // standard output and ends the process (255 when the file cannot be
  // opened, 1 for bad input).
  void build_instance(char *filename);
  // The same read without ending the process: on failure `error` holds the
  // message (without the leading "c ") and the object can only be released.
  load_status load_instance(const char *filename, std::string &error);
  // Parses native text that is already in memory; `name` is used in messages.
  load_status load_native(const char *data, size_t size, const char *name, std::string &error);
  // load_native up to the complete constraint lists, without
  // finish_instance.
  load_status parse_native(const char *data, size_t size, const char *name, std::string &error);
  // Builds occurrence lists, neighbour lists and the record's starting
  // values once the constraint lists are complete. Shared by every format.
  load_status finish_instance(std::string &error);
  // Refuses an instance whose penalties or starting scores could exceed
  // the 64-bit range.
  bool check_value_range(std::string &error);
  // Measures the figures the weight-raise limits need (limits.cpp).
  void measure_raise_bounds();
  // Sets weighting_step_limit, soft_raise_limit and repeated_drift_limit
  // from those figures, the hard means in clause_weight and the settings
  // max_flips and h_inc (limits.cpp). Called by init.
  void set_weight_limits();
  // After the flip of a variable that a constraint names twice: brings
  // each of its drifts back within repeated_drift_limit.
  template <class Coef>
  void bound_drift_in(int v);
  // The bodies of the reader's steps, one per layout. parse_native_in sets
  // `too_wide` (and fails) when the narrow layout meets a value beyond it.
  template <class Coef>
  load_status parse_native_in(const char *data, size_t size, const char *name, std::string &error,
                              bool &too_wide);
  template <class Coef>
  load_status finish_instance_in(std::string &error);
  template <class Coef>
  bool check_value_range_in(std::string &error);
  template <class Coef>
  void measure_raise_bounds_in();

  // ---- Neighbourhood (neighbourhood.cpp) --------------------------------
  void build_neighbor_relation();
  template <class Coef>
  void build_neighbor_relation_in();

  // ---- Search state (search_state.cpp) ----------------------------------
  void init(std::vector<int> &init_solution);
  // Penalty of one unit of deficit of soft constraint `clause`: the ceiling
  // of weight / degree, exact in integers; the weight itself when the degree
  // is 0 or negative.
  long long soft_unit_weight(int clause) const;
  template <class Coef>
  void init_in(std::vector<int> &init_solution);

  // ---- Flip (flip.cpp) ---------------------------------------------------
  void flip(int flipvar);
  // Take constraint `clause` off, or put it on, its unsatisfied stack.
  void sat(int clause);
  void unsat(int clause);
  void update_goodvarstack1(int flipvar);
  // Both scores of v from its occurrences and the current sat counts.
  void compute_scores(int v, long long &hard, long long &soft) const;
  // True when variables a and b occur in a common constraint.
  bool shares_constraint(int a, int b) const;
  // Drops from offstack_good what is no longer good off the stack, and
  // the flipped variable.
  void drop_stale_offstack(int flipvar);
  // A stamp for var_mark that no variable holds yet, and one for
  // neighbor_flag.
  int next_var_mark();
  int next_neighbor_stamp();
  // Puts the variables the good-stack update will push in the order of the
  // flipped variable's neighbours, when the lists are not stored.
  template <class Coef>
  void order_additions_in(int flipvar, int stamp, int found, int &additions);
  // Moves the literal of `occurrence` in constraint k to the other side of
  // k's split by truth.
  void move_across_split(int k, int occurrence, bool became_true);
  // The same within the group of coefficient `weight` of a grouped k.
  template <class Coef>
  void move_across_group(int k, int occurrence, bool became_true, Coef weight);
  // Short: every constraint of flipvar is short (var_in_short).
  template <class Coef, bool Count, bool Short>
  void flip_in(int flipvar);
  // Builds the splits by truth with the groups, and clause_lit_ranked for
  // the constraints with neither (neighbourhood.cpp),
  // and makes the splits for the current assignment (search_state.cpp).
  template <class Coef>
  void build_ranked_lists_in();
  template <class Coef>
  void build_truth_orders_in();
  // Sets var_in_short from the constraints' lengths.
  template <class Coef>
  void mark_short_variables_in();
  template <class Coef>
  void split_by_truth_in();
  template <class Coef>
  void update_goodvarstack1_in(int flipvar);
  template <class Coef>
  void compute_scores_in(int v, long long &hard, long long &soft) const;
  template <class Coef>
  bool shares_constraint_in(int a, int b) const;

  // ---- Weighting (weighting.cpp) ----------------------------------------
  void update_clause_weights();
  void increase_weights();
  // The soft half of a raise walks the soft constraints alone, and those
  // of one literal from an entry of 8 bytes instead of their literal list:
  // soft_runs holds them as runs of consecutive numbers ([2i] the first of
  // run i, [2i + 1] one past its last), soft_raise_entries one entry each,
  // in constraint order. init builds both (build_soft_raise), from the
  // hardness, degrees and coefficients, which a try does not change.
  std::vector<int> soft_runs;
  std::vector<soft_raise_entry> soft_raise_entries;
  void build_soft_raise();
  template <class Coef>
  void build_soft_raise_in();
  void smooth_weights();
  template <class Coef>
  void increase_weights_in();
  template <class Coef>
  void smooth_weights_in();

  // ---- Selection (selection.cpp) ----------------------------------------
  int pick_var();
  template <class Coef>
  int pick_var_in();

  // ---- Driver (driver.cpp) -----------------------------------------------
  void settings();
  void local_search_with_decimation(std::vector<int> &init_solution);
  void local_search(std::vector<int> &init_solution);

  // ---- Verification (verification.cpp) ---------------------------------
  bool verify_sol();
  template <class Coef>
  bool verify_sol_in();

  // ---- Report (report.cpp) -----------------------------------------------
  void print_best_solution();
  // The standard-output half of print_best_solution: the verified result
  // line, or the message that says why there is none.
  void print_result_line();
  // The result line itself: penalty, time of the record, tries, step.
  void print_record_line();
  // Writes best_soln to `path` through a temporary file and a rename, so an
  // interrupted write never leaves a partial file. False on failure, with
  // the reason printed as a "c" line on standard error.
  bool write_solution_file(const std::string &path);
  // The same, with the reason in `error` and nothing printed.
  bool write_solution_file(const std::string &path, std::string &error);

  // ---- Consistency checks (checks.cpp) ----------------------------------
  void check_new_score();
  void check_softunsat_weight();
  template <class Coef>
  void check_new_score_in();
  template <class Coef>
  void check_softunsat_weight_in();
  void simple_print();
};

#endif
