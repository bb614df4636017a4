// Construction, allocation and release of every array of the solver.
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <type_traits>

#include "basis_pms.h"

#ifndef TARNWICK_CHECK_EVERY
// The default applies only when the build has not defined the macro; the constructor copies the
// value into check_interval.
#define TARNWICK_CHECK_EVERY 0
#endif

// Puts the object in a state that can be destroyed or passed to free_memory before anything is
// allocated: every array pointer starts null. The two weighting limits start at the largest
// unsigned value, so they restrict nothing until set_weight_limits computes them from the loaded
// instance.
Tarnwick::Tarnwick()
    : num_vars(0),
      num_clauses(0),
      num_hclauses(0),
      num_sclauses(0),
      wide_layout(false),
      force_wide_layout(false),
      var_lit_count(nullptr),
      clause_lit_count(nullptr),
      var_neighbor(nullptr),
      var_neighbor_count(nullptr),
      neighbor_flag(nullptr),
      temp_neighbor(nullptr),
      neighbor_list_budget(-1),
      neighbor_lists_stored(false),
      neighbor_stamp(0),
      top_clause_weight(0),
      org_clause_weight(nullptr),
      total_soft_weight(0),
      unit_clause_count(0),
      temp_lit(nullptr),
      clause_truth_order(nullptr),
      clause_true_count(nullptr),
      clause_kind(nullptr),
      repeated_drift_limit(0),
      score(nullptr),
      sscore(nullptr),
      time_stamp(nullptr),
      unit_weight(nullptr),
      org_unit_weight(nullptr),
      ave_soft_weight(0),
      ave_hard_weight(0),
      inc_hard_weight(0),
      hardunsat_stack(nullptr),
      index_in_hardunsat_stack(nullptr),
      hardunsat_stack_fill_pointer(0),
      softunsat_stack(nullptr),
      index_in_softunsat_stack(nullptr),
      softunsat_stack_fill_pointer(0),
      goodvar_stack(nullptr),
      goodvar_stack_fill_pointer(0),
      already_in_goodvar_stack(nullptr),
      temp_goodvar(nullptr),
      offstack_good(nullptr),
      offstack_good_limit(64),
      fetch_ahead(true),
      offstack_good_count(0),
      offstack_good_overflow(false),
      offstack_good_wait(0),
      touched(nullptr),
      touched_count(-1),
      var_mark(nullptr),
      var_mark_stamp(0),
      push_key(nullptr),
      cur_soln(nullptr),
      best_soln(nullptr),
      flipped_since_record(nullptr),
      flipped_since_record_count(-1),
      hard_unsat_nb(0),
      soft_unsat_weight(0),
      weighting_steps(0),
      soft_raises(0),
      weighting_step_limit(~0u),
      soft_raise_limit(~0u),
      max_hard_occurrence_sum(0),
      max_soft_occurrence_sum(0),
      max_soft_unit_weight(0),
      max_tries(0),
      max_flips(0),
      rdprob(0),
      rwprob(0),
      hd_count_threshold(0),
      h_inc(0),
      best_soln_feasible(0),
      opt_unsat_weight(0),
      opt_time(0),
      tries(0),
      step(0),
      cutoff_time(300),
      solution_path("solution.res"),
      solution_written(true),
      on_improvement(nullptr),
      on_improvement_context(nullptr),
      on_clock_check(nullptr),
      on_clock_check_context(nullptr),
      on_tie(nullptr),
      on_tie_context(nullptr),
      end_try(nullptr),
      end_try_context(nullptr),
      stop_requested(0),
      clock_visit_interval(0),
      next_clock_visit(~0ULL),
      check_interval(TARNWICK_CHECK_EVERY),
      flip_budget(~0ULL),
      flips_made(0),
      flip_checksum(14695981039346656037ULL),
      lits_visited(0),
      walk_visits(0),
      count_useful_visits(false),
      useful_visits(0),
      weighting_visits(0),
      useful_walk_visits(0),
      escape_steps(0),
      good_stack_sum(0) {}

// Needs no test for whether allocation ever ran or was already undone, because free_memory accepts
// null pointers and empty vectors.
Tarnwick::~Tarnwick() { free_memory(); }

namespace {
// Every array is zeroed: the search sets each entry before it reads it,
// but zeroed storage keeps a value that was never set from ever reaching a
// report (best_soln when nothing is recorded, for one). calloc hands out
// large blocks as fresh zero pages, so the parts of an array the search
// never writes (most of unit_clause, the depths of the stacks it never
// reaches) take no memory.
template <typename T>
T *make_array(long long n) {
  // calloc runs no constructors and free runs no destructors, so a type that relies on either
  // would be broken here.
  static_assert(std::is_trivial<T>::value, "arrays hold plain values");
  // calloc takes the count and the size separately and fails when their product overflows, so a
  // huge count cannot yield a block that is too small.
  void *p = std::calloc((size_t)n, sizeof(T));
  // Turns calloc's null into the exception that allocate_checked catches, so the callers in
  // between need no test after each array.
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<T *>(p);
}
template <typename T>
void release(T *&p) {
  // free ignores null, which lets release run on an array that was never made.
  std::free(p);
  // The pointer is taken by reference, so the owner's own copy is cleared and a second release of
  // it does nothing.
  p = nullptr;
}

// Makes the arrays whose element type depends on the layout. The literal and group pools are
// vectors and get no storage here. A throw partway leaves the earlier arrays in place for
// free_memory to release.
template <class Coef>
void allocate_coefficients(coefficient_arrays<Coef> &a, long long var_length,
                           long long clause_length) {
  using lit_type = basic_lit<Coef>;
  a.unit_clause = make_array<lit_type>(clause_length);
  a.var_lit.offsets = make_array<unsigned>(var_length);
  a.clause_lit.offsets = make_array<unsigned>(clause_length);
  a.clause_true_lit_thres = make_array<Coef>(clause_length);
  a.clause_max_weight = make_array<Coef>(clause_length);
  a.sat_count = make_array<Coef>(clause_length);
  a.clause_weight = make_array<Coef>(clause_length);
  a.clause_lit_ranked.offsets = make_array<unsigned>(clause_length);
  a.clause_groups = make_array<truth_group<Coef> *>(clause_length);
}

// Works on a layout that was never allocated, since its vectors are empty and its pointers null.
// The offset and group tables are separate blocks from the pools, so both have to be given back.
template <class Coef>
void release_coefficients(coefficient_arrays<Coef> &a) {
  std::vector<basic_lit<Coef>>().swap(a.clause_lit_pool);
  std::vector<basic_lit<Coef>>().swap(a.var_lit_pool);
  std::vector<ranked_lit<Coef>>().swap(a.ranked_pool);
  release(a.clause_lit_ranked.offsets);
  std::vector<truth_group<Coef>>().swap(a.group_pool);
  release(a.clause_groups);
  release(a.unit_clause);
  release(a.var_lit.offsets);
  release(a.clause_lit.offsets);
  release(a.clause_true_lit_thres);
  release(a.clause_max_weight);
  release(a.sat_count);
  release(a.clause_weight);
}
}  // namespace

// Needs num_vars, num_clauses and wide_layout to be final, since they fix every size. It
// overwrites the pointers without freeing them, so arrays from an earlier call must be released
// first. It can throw std::bad_alloc halfway, which allocate_checked cleans up after.
void Tarnwick::allocate_memory() {
  // Variables are numbered from 1, so at least num_vars + 1 entries are needed; 100 variables give
  // 110 entries, indices 0 to 109. The cast comes before the addition so that a count near the top
  // of int cannot overflow.
  long long malloc_var_length = (long long)num_vars + 10;
  long long malloc_clause_length = (long long)num_clauses + 10;

  // Only the chosen layout gets storage; the other one's pointers stay as they were.
  if (wide_layout)
    allocate_coefficients(wide_arrays, malloc_var_length, malloc_clause_length);
  else
    allocate_coefficients(arrays<int>(), malloc_var_length, malloc_clause_length);
  var_lit_count = make_array<int>(malloc_var_length);
  clause_lit_count = make_array<int>(malloc_clause_length);

  score = make_array<long long>(malloc_var_length);
  sscore = make_array<long long>(malloc_var_length);
  var_neighbor = make_array<int *>(malloc_var_length);
  var_neighbor_count = make_array<int>(malloc_var_length);
  time_stamp = make_array<long long>(malloc_var_length);
  neighbor_flag = make_array<int>(malloc_var_length);
  temp_neighbor = make_array<int>(malloc_var_length);
  clause_truth_order = make_array<truth_entry *>(malloc_clause_length);
  clause_kind = make_array<unsigned char>(malloc_clause_length);
  clause_true_count = make_array<int>(malloc_clause_length);

  org_clause_weight = make_array<long long>(malloc_clause_length);
  unit_weight = make_array<long long>(malloc_clause_length);
  org_unit_weight = make_array<long long>(malloc_clause_length);

  // Each stack has room for all the constraints at once, so pushing a constraint no more than once
  // cannot overrun it.
  hardunsat_stack = make_array<int>(malloc_clause_length);
  index_in_hardunsat_stack = make_array<int>(malloc_clause_length);
  softunsat_stack = make_array<int>(malloc_clause_length);
  // A constraint is hard or soft for good and only ever on its own stack,
  // so the positions on both stacks share one array.
  index_in_softunsat_stack = index_in_hardunsat_stack;

  goodvar_stack = make_array<int>(malloc_var_length);
  already_in_goodvar_stack = make_array<int>(malloc_var_length);
  temp_goodvar = make_array<int>(malloc_var_length);
  touched = make_array<int>(malloc_var_length);
  var_mark = make_array<int>(malloc_var_length);
  push_key = make_array<long long>(malloc_var_length);
  // The marks were just zeroed, so their stamp starts over with them, and touched_count returns to
  // the value the constructor gives it.
  var_mark_stamp = 0;
  touched_count = -1;
  // The one array here with a fixed capacity, independent of the size of the instance.
  offstack_good = make_array<int>(offstack_good_capacity);
  cur_soln = make_array<int>(malloc_var_length);
  best_soln = make_array<int>(malloc_var_length);
  flipped_since_record = make_array<int>(malloc_var_length);
  temp_lit = make_array<int>(malloc_var_length);
}

// Returns the object's arrays to the state before allocate_memory, from a full, partial or absent
// allocation alike. It leaves the counts, such as num_vars, unchanged.
void Tarnwick::free_memory() {
  // The lists hang off these pools; swapping with empty vectors returns
  // their storage at once.
  release_coefficients(arrays<int>());
  // Both layouts are released without consulting wide_layout, so the flag's current value does not
  // matter here.
  release_coefficients(wide_arrays);
  std::vector<int>().swap(neighbor_pool);
  std::vector<int>().swap(clause_var_pool);
  std::vector<unsigned>().swap(clause_var);
  std::vector<int>().swap(clause_source_line);
  std::vector<char>().swap(repeated_in_clause);
  std::vector<unsigned char>().swap(var_in_short);
  std::vector<int>().swap(soft_runs);
  std::vector<soft_raise_entry>().swap(soft_raise_entries);

  release(var_lit_count);
  release(clause_lit_count);
  release(score);
  release(sscore);
  release(var_neighbor);
  release(var_neighbor_count);
  release(time_stamp);
  release(neighbor_flag);
  release(temp_neighbor);
  release(clause_truth_order);
  release(clause_kind);
  release(clause_true_count);
  std::vector<truth_entry>().swap(truth_order_pool);
  std::vector<int>().swap(occurrence_slot);
  release(org_clause_weight);
  release(unit_weight);
  release(org_unit_weight);
  release(hardunsat_stack);
  release(index_in_hardunsat_stack);
  release(softunsat_stack);
  // Releasing this alias would free the shared block twice: release has cleared only the pointer
  // it was given, and this one still holds the old address.
  index_in_softunsat_stack = nullptr;  // index_in_hardunsat_stack's
  release(goodvar_stack);
  release(already_in_goodvar_stack);
  release(temp_goodvar);
  release(touched);
  release(var_mark);
  release(push_key);
  release(offstack_good);
  release(cur_soln);
  release(best_soln);
  release(flipped_since_record);
  release(temp_lit);
}

// Refuses an instance by estimate before asking for memory, because calloc can succeed on
// untouched pages that the machine could not back once they are written. Whichever step fails, the
// arrays are not left allocated and `error` names the source.
load_status Tarnwick::allocate_checked(std::string &error) {
  // Bytes of the arrays made per variable and per constraint.
  const long long per_var = 2 * sizeof(void *) + 3 * sizeof(long long) + 11 * sizeof(int);
  // Four arrays per constraint hold coefficients, so this term comes to 16 bytes with a 4-byte int
  // and 32 in the wide layout.
  const long long coefficient = wide_layout ? sizeof(long long) : sizeof(int);
  const long long per_clause = (wide_layout ? sizeof(wide_lit) : sizeof(lit)) + sizeof(void *) +
                               3 * sizeof(long long) + 4 * sizeof(int) + 4 * coefficient;
  long long need =
      ((long long)num_vars + 10) * per_var + ((long long)num_clauses + 10) * per_clause;
  // sysconf gives -1 for a figure it cannot supply; the test below is then skipped and allocation
  // itself decides.
  long long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
  // Dividing the need avoids multiplying pages by page size. The division rounds down, so with
  // 4096-byte pages and 1000 of them, a need of 4,100,000 bytes is 1000 whole pages and still
  // passes.
  if (pages > 0 && page_size > 0 && need / page_size > pages) {
    // The shift by 20 divides by 1,048,576 and rounds down: 3,500,000,000 bytes are reported as
    // 3337 MB.
    error = source_name + ": " + std::to_string(num_vars) + " variables and " +
            std::to_string(num_clauses) + " constraints need " + std::to_string(need >> 20) +
            " MB, more than this machine's memory";
    return load_status::bad_input;
  }
  // Only a machine with some hundred gigabytes gets this far with so many.
  if (num_vars > max_record_var) {
    // A count equal to max_record_var is still accepted. The memory test comes first, so an
    // instance that fails both gets the memory message.
    error = source_name + ": " + std::to_string(num_vars) + " variables, more than the " +
            std::to_string(max_record_var) + " a literal record holds";
    return load_status::bad_input;
  }
  try {
    allocate_memory();
  } catch (const std::bad_alloc &) {
    // Frees the arrays made before the one that failed, and does so before the message is built,
    // since its strings need memory too. This also empties the vectors, clause_source_line among
    // them.
    free_memory();
    error = source_name + ": out of memory for " + std::to_string(num_vars) + " variables and " +
            std::to_string(num_clauses) + " constraints";
    return load_status::bad_input;
  }
  // The arrays are now zeroed and ready to fill.
  return load_status::ok;
}
