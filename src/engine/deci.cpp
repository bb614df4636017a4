// Decimation: hard unit propagation, then soft, then random decisions,
// until every variable has a value.
#include "deci.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <new>

namespace {
template <typename T>
void release(T *&p) {
  delete[] p;
  p = nullptr;
}

template <typename T>
bool make(T *&p, long long n) {
  p = new (std::nothrow) T[n];
  return p != nullptr;
}

// literal_cardinality with a caller's scratch, so that a pass over every
// constraint reuses one buffer.
template <class Coef>
int cardinality_with(const basic_lit<Coef> *lits, int lit_count, long long degree,
                     std::vector<Coef> &coefficients) {
  if (degree <= 0) return 0;
  coefficients.clear();
  for (int i = 0; i < lit_count; ++i)
    if (lits[i].weight > 0) coefficients.push_back(lits[i].weight);
  std::sort(coefficients.begin(), coefficients.end(), std::greater<Coef>());
  // The reader keeps every constraint's coefficients within 64 bits.
  long long reached = 0;
  for (size_t n = 0; n < coefficients.size(); ++n) {
    reached += coefficients[n];
    if (reached >= degree) return (int)n + 1;
  }
  return lit_count + 1;
}
}  // namespace

Decimation::Decimation(decimation_lists ls_var_lit, int *&ls_var_lit_count,
                       decimation_lists ls_clause_lit, long long *&ls_org_clause_weight,
                       long long ls_top_clause_weight, random_generator &generator)
    : fix(nullptr),
      num_vars(0),
      num_clauses(0),
      clause_lit(ls_clause_lit),
      var_lit(ls_var_lit),
      var_lit_count(ls_var_lit_count),
      org_clause_weight(ls_org_clause_weight),
      top_clause_weight(ls_top_clause_weight),
      rng(generator),
      hunit_clause_queue(nullptr),
      sense_in_hunit_clause_queue(nullptr),
      hunit_beg_pointer(0),
      hunit_end_pointer(0),
      sunit_clause_queue(nullptr),
      sense_in_sunit_clause_queue(nullptr),
      sunit_beg_pointer(0),
      sunit_end_pointer(0),
      unassigned_var(nullptr),
      index_in_unassigned_var(nullptr),
      unassigned_var_count(0),
      clause_delete(nullptr),
      clause_lit_count(nullptr),
      clause_cardinality(nullptr) {}

Decimation::~Decimation() { free_memory(); }

bool Decimation::make_space(int max_c, int max_v) {
  free_memory();
  if (max_c < 0 || max_v < 0) return false;
  num_clauses = max_c;
  num_vars = max_v;
  long long var_length = (long long)max_v + 10;
  long long clause_length = (long long)max_c + 10;
  bool ok = make(fix, var_length) && make(hunit_clause_queue, var_length) &&
            make(sense_in_hunit_clause_queue, var_length) && make(sunit_clause_queue, var_length) &&
            make(sense_in_sunit_clause_queue, var_length) && make(unassigned_var, var_length) &&
            make(index_in_unassigned_var, var_length) && make(clause_delete, clause_length) &&
            make(clause_lit_count, clause_length) && make(clause_cardinality, clause_length);
  if (!ok) free_memory();
  return ok;
}

void Decimation::free_memory() {
  release(fix);
  release(hunit_clause_queue);
  release(sense_in_hunit_clause_queue);
  release(sunit_clause_queue);
  release(sense_in_sunit_clause_queue);
  release(unassigned_var);
  release(index_in_unassigned_var);
  release(clause_delete);
  release(clause_lit_count);
  release(clause_cardinality);
}

void Decimation::init(const lit *ls_unit_clause, int ls_unit_clause_count,
                      const int *ls_clause_lit_count, const int *ls_clause_cardinality) {
  hunit_beg_pointer = 0;
  hunit_end_pointer = 0;
  sunit_beg_pointer = 0;
  sunit_end_pointer = 0;

  unassigned_var_count = num_vars;
  for (int v = 1; v <= num_vars; ++v) {
    unassigned_var[v - 1] = v;
    index_in_unassigned_var[v] = v - 1;
    fix[v] = -1;
    sense_in_hunit_clause_queue[v] = -1;
    sense_in_sunit_clause_queue[v] = -1;
  }
  for (int k = 0; k < num_clauses; ++k) {
    clause_lit_count[k] = ls_clause_lit_count[k];
    clause_cardinality[k] = ls_clause_cardinality[k];
    clause_delete[k] = 0;
  }
  for (int i = 0; i < ls_unit_clause_count; ++i) push_unit_clause_to_queue(ls_unit_clause[i]);
}

void Decimation::push_unit_clause_to_queue(const lit &tem_l) {
  int v = tem_l.var_num;
  int s = tem_l.sense;
  if (org_clause_weight[tem_l.clause_num] == top_clause_weight) {
    int &mark = sense_in_hunit_clause_queue[v];
    if (mark == -1) {
      mark = s;
      hunit_clause_queue[hunit_end_pointer++] = tem_l;
    } else if (mark != s) {
      // Forced both ways: the one entry stays and gets a random value.
      mark = -2;
    }
  } else {
    // A variable with a hard entry ignores what soft constraints want.
    if (sense_in_hunit_clause_queue[v] != -1) return;
    int &mark = sense_in_sunit_clause_queue[v];
    if (mark == -1) {
      mark = s;
      sunit_clause_queue[sunit_end_pointer++] = tem_l;
    } else if (mark != s) {
      mark = -3;
    }
  }
}

void Decimation::remove_unassigned_var(int v) {
  int i = index_in_unassigned_var[v];
  --unassigned_var_count;
  int last_v = unassigned_var[unassigned_var_count];
  unassigned_var[i] = last_v;
  index_in_unassigned_var[last_v] = i;
}

void Decimation::assign(int v, bool sense) {
  fix[v] = sense;
  remove_unassigned_var(v);
  for (int i = 0; i < var_lit_count[v]; ++i) {
    const lit &occurrence = var_lit[v][i];
    int k = occurrence.clause_num;
    if (clause_delete[k] == 1) continue;
    if (occurrence.sense == sense) {
      // Satisfied once its cardinality is used up. The literal then stays
      // among the active ones: a withdrawn constraint is never visited again.
      if (--clause_cardinality[k] == 0) {
        clause_delete[k] = 1;
        continue;
      }
    }
    // Withdraw v's literal (the first record of v, whatever its sense) by
    // exchange with the last active one, keeping the active ones in front.
    lit *lits = clause_lit[k];
    for (int j = 0; j < clause_lit_count[k]; ++j) {
      if (lits[j].var_num == v) {
        int last = --clause_lit_count[k];
        std::swap(lits[j], lits[last]);
        break;
      }
    }
    // Every remaining active literal is needed: queue them all.
    if (clause_lit_count[k] == clause_cardinality[k] && clause_lit_count[k] > 0) {
      for (int j = 0; j < clause_lit_count[k]; ++j) push_unit_clause_to_queue(lits[j]);
    }
  }
}

bool Decimation::choose_sense(int /*v*/) { return rng.next() % 2 == 1; }

void Decimation::hunit_propagation() {
  const lit &entry = hunit_clause_queue[hunit_beg_pointer++];
  int v = entry.var_num;
  // A variable that occurs twice in one constraint can be queued by the
  // forcing test that runs between its two occurrences, after it has been
  // assigned; such an entry is dropped, as the soft step drops its own.
  if (fix[v] != -1) return;
  bool sense = sense_in_hunit_clause_queue[v] == -2 ? choose_sense(v) : entry.sense;
  assign(v, sense);
}

void Decimation::sunit_propagation() {
  const lit &entry = sunit_clause_queue[sunit_beg_pointer++];
  int v = entry.var_num;
  if (fix[v] != -1) return;
  bool sense = sense_in_sunit_clause_queue[v] == -3 ? choose_sense(v) : entry.sense;
  assign(v, sense);
}

void Decimation::random_propagation() {
  int v = unassigned_var[rng.next() % unassigned_var_count];
  bool sense = choose_sense(v);
  assign(v, sense);
}

void Decimation::unit_prosess() {
  while (unassigned_var_count > 0) {
    if (hunit_beg_pointer != hunit_end_pointer)
      hunit_propagation();
    else if (sunit_beg_pointer != sunit_end_pointer)
      sunit_propagation();
    else
      random_propagation();
  }
}

template <class Coef>
int Decimation::literal_cardinality(const basic_lit<Coef> *lits, int lit_count, Coef degree) {
  std::vector<Coef> coefficients;
  return cardinality_with(lits, lit_count, degree, coefficients);
}
template int Decimation::literal_cardinality(const lit *, int, int);
template int Decimation::literal_cardinality(const wide_lit *, int, long long);

namespace {
// Lists: pointers to the lists, or a solver's list_starts.
template <class Coef, class Lists>
void cardinalities_of(const Lists &clause_lit, const int *clause_lit_count, const Coef *degree,
                      int num_clauses, int *cardinality) {
  std::vector<Coef> coefficients;
  for (int k = 0; k < num_clauses; ++k)
    cardinality[k] = cardinality_with(clause_lit[k], clause_lit_count[k], degree[k], coefficients);
}
}  // namespace

template <class Coef>
void Decimation::derive_cardinalities(basic_lit<Coef> *const *clause_lit,
                                      const int *clause_lit_count, const Coef *degree,
                                      int num_clauses, int *cardinality) {
  cardinalities_of(clause_lit, clause_lit_count, degree, num_clauses, cardinality);
}
template <class Coef>
void Decimation::derive_cardinalities(const list_starts<basic_lit<Coef>> &clause_lit,
                                      const int *clause_lit_count, const Coef *degree,
                                      int num_clauses, int *cardinality) {
  cardinalities_of(clause_lit, clause_lit_count, degree, num_clauses, cardinality);
}
template void Decimation::derive_cardinalities(lit *const *, const int *, const int *, int, int *);
template void Decimation::derive_cardinalities(wide_lit *const *, const int *, const long long *,
                                               int, int *);
template void Decimation::derive_cardinalities(const list_starts<lit> &, const int *, const int *,
                                               int, int *);
template void Decimation::derive_cardinalities(const list_starts<wide_lit> &, const int *,
                                               const long long *, int, int *);

namespace {
// The propagation reads no coefficient once the cardinalities are known, so
// it runs on narrow records in both layouts: the narrow layout's copied
// whole, the wide layout's with their coefficients left at 0.
lit narrow_record(const lit &l) { return l; }
lit narrow_record(const wide_lit &l) { return lit{l.clause_num, l.var_num, l.sense, 0}; }

// Copies `count[k] + 1` records (the sentinel included) of every list into
// one pool; lists[k] points at list k's copy.
// Lists k = first .. first + n - 1 of `from` (a solver's list_starts).
template <class Lit>
void copy_lists(const list_starts<Lit> &from, const int *count, int first, int n,
                std::vector<lit> &pool, std::vector<lit *> &lists) {
  long long records = 0;
  for (int k = first; k < first + n; ++k) records += count[k] + 1;
  pool.resize(records);
  lists.assign(n + 1, nullptr);
  size_t at = 0;
  for (int k = 0; k < n; ++k) {
    lists[k] = pool.data() + at;
    const Lit *list = from[first + k];
    std::transform(list, list + count[first + k] + 1, lists[k],
                   [](const Lit &l) { return narrow_record(l); });
    at += count[first + k] + 1;
  }
}
}  // namespace

std::vector<int> decimation_assignment(Tarnwick &solver) {
  int num_vars = solver.num_vars, num_clauses = solver.num_clauses;
  std::vector<int> assignment(num_vars + 1, 0);
  if (num_vars == 0) return assignment;

  // The propagation reorders the lists it is given; it gets a copy, sentinels
  // included, so that the solver's lists keep the order the search relies on.
  std::vector<lit> pool, var_pool;
  std::vector<lit *> lists, var_lists;
  std::vector<int> cardinality(num_clauses + 1);
  solver.with_arrays([&](auto &a) {
    copy_lists(a.clause_lit, solver.clause_lit_count, 0, num_clauses, pool, lists);
    Decimation::derive_cardinalities(a.clause_lit, solver.clause_lit_count, a.clause_true_lit_thres,
                                     num_clauses, cardinality.data());
  });
  if (solver.wide_layout) {
    // Each occurrence list ends with its sentinel, after var_lit_count[v].
    copy_lists(solver.wide_arrays.var_lit, solver.var_lit_count, 1, num_vars, var_pool, var_lists);
    var_lists.insert(var_lists.begin(), nullptr);
  } else {
    // The propagation only reads the occurrence lists: it walks the
    // solver's own.
    var_lists.assign(num_vars + 1, nullptr);
    for (int v = 1; v <= num_vars; ++v) var_lists[v] = solver.var_lit[v];
  }
  lit **var_lit = var_lists.data();
  lit **clause_lit = lists.data();

  std::vector<lit> units;
  for (int k = 0; k < num_clauses; ++k) {
    if (cardinality[k] > 0 && cardinality[k] == solver.clause_lit_count[k])
      units.insert(units.end(), clause_lit[k], clause_lit[k] + solver.clause_lit_count[k]);
  }

  Decimation deci(var_lit, solver.var_lit_count, clause_lit, solver.org_clause_weight,
                  solver.top_clause_weight, solver.rng);
  if (!deci.make_space(num_clauses, num_vars)) return {};
  deci.init(units.data(), (int)units.size(), solver.clause_lit_count, cardinality.data());
  deci.unit_prosess();
  for (int v = 1; v <= num_vars; ++v) assignment[v] = deci.fix[v];
  deci.free_memory();
  return assignment;
}
