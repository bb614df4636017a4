// The solver's body: the constraint store, propagation, conflict analysis
// by cutting planes, the search loop and solution-improving optimisation.
//
// Literals inside are 2v (v true) and 2v+1 (v false), so that the
// negation is the lowest bit. A constraint is a header and a stretch of
// one flat literal arena (and, for general constraints, of a parallel
// coefficient arena). Counter constraints keep their slack, the sum of
// the coefficients of literals not false minus the degree, over the
// literals whose falsification has been processed by propagation (the
// trail below qhead_), so that undoing the trail restores it exactly.
#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstdint>
#include <limits>

#include "pb_normal_form.h"
#include "pb_solver.h"

namespace pbs {

namespace {

using i128 = __int128;
using ilit = unsigned;
using cref = unsigned;
constexpr cref no_reason = std::numeric_limits<cref>::max();

// Learnt coefficients stay below this, so that a multiplier times a
// coefficient (each below it) fits 128 bits with room, and their sums 64.
constexpr long long coef_limit = 1LL << 52;
// A conflict whose coefficients pass this (or whose degree passes
// max_degree) is divided down to coefficients of about 2^40.
constexpr long long coef_soft_limit = 1LL << 51;
constexpr long long coef_target = 1LL << 40;

enum kind : unsigned char { clause_kind, card_kind, general_kind };

inline ilit to_ilit(literal l) { return l > 0 ? 2u * unsigned(l) : 2u * unsigned(-l) + 1u; }
inline literal to_literal(ilit l) { return (l & 1) ? -int(l >> 1) : int(l >> 1); }
inline int var_of(ilit l) { return int(l >> 1); }

struct constraint {
  unsigned begin = 0;  // in lits_
  unsigned size = 0;
  unsigned cbegin = 0;  // in coefs_ (general constraints)
  unsigned char type = clause_kind;
  bool learnt = false;
  bool deleted = false;
  unsigned lbd = 0;
  float activity = 0;
  long long degree = 1;
  long long max_coef = 1;
  i128 slack = 0;
  // Where the search for literals to propagate starts: every literal
  // before it is assigned, at levels up to scan_level, and stays so while
  // no backtrack has undone scan_level since scan_stamp.
  unsigned scan_from = 0;
  int scan_level = 0;
  unsigned long long scan_stamp = 0;
};

struct watch {
  cref c;
  ilit blocker;
};

struct occurrence {
  cref c;
  long long coef;
};

long long luby(long long i) {
  // The i-th term (from 0) of 1 1 2 1 1 2 4 ...
  long long size = 1, seq = 0;
  while (size < i + 1) size = 2 * size + 1, ++seq;
  while (size - 1 != i) {
    size = (size - 1) >> 1;
    --seq;
    i = i % size;
  }
  return 1LL << seq;
}

// Max-heap of variables by activity.
class var_heap {
 public:
  explicit var_heap(const std::vector<double> &act) : act_(act) {}
  bool empty() const { return heap_.empty(); }
  bool contains(int v) const { return v < int(index_.size()) && index_[v] >= 0; }
  void grow(int n) { index_.resize(n + 1, -1); }
  void insert(int v) {
    if (contains(v)) return;
    index_[v] = int(heap_.size());
    heap_.push_back(v);
    up(index_[v]);
  }
  void increased(int v) {
    if (contains(v)) up(index_[v]);
  }
  int pop() {
    int top = heap_[0];
    heap_[0] = heap_.back();
    index_[heap_[0]] = 0;
    heap_.pop_back();
    index_[top] = -1;
    if (!heap_.empty()) down(0);
    return top;
  }

 private:
  bool above(int a, int b) const { return act_[a] > act_[b]; }
  void up(int i) {
    int v = heap_[i];
    while (i > 0 && above(v, heap_[(i - 1) / 2])) {
      heap_[i] = heap_[(i - 1) / 2];
      index_[heap_[i]] = i;
      i = (i - 1) / 2;
    }
    heap_[i] = v;
    index_[v] = i;
  }
  void down(int i) {
    int v = heap_[i], n = int(heap_.size());
    for (;;) {
      int c = 2 * i + 1;
      if (c >= n) break;
      if (c + 1 < n && above(heap_[c + 1], heap_[c])) ++c;
      if (!above(heap_[c], v)) break;
      heap_[i] = heap_[c];
      index_[heap_[i]] = i;
      i = c;
    }
    heap_[i] = v;
    index_[v] = i;
  }
  const std::vector<double> &act_;
  std::vector<int> heap_;
  std::vector<int> index_;
};

}  // namespace

struct solver::impl {
  options opts;
  int n = 0;
  // The store.
  std::vector<constraint> cs;
  std::vector<ilit> lits;
  std::vector<long long> coefs;
  std::vector<std::vector<watch>> watches;     // by literal: clauses watching it
  std::vector<std::vector<occurrence>> occurs;  // by literal: counter constraints holding it
  std::vector<cref> learnts;
  // The assignment.
  std::vector<signed char> val;  // by literal: 1 true, -1 false, 0 unassigned
  std::vector<int> level, pos;
  std::vector<cref> reason;
  std::vector<ilit> trail;
  std::vector<unsigned> trail_lim;
  size_t qhead = 0;
  // undone_at[L]: the undo_clock of the last backtrack that undid level L.
  std::vector<unsigned long long> undone_at{0};
  unsigned long long undo_clock = 0;
  // Decisions.
  std::vector<double> activity;
  double var_inc = 1;
  float cla_inc = 1;
  var_heap heap{activity};
  std::vector<signed char> phase;
  // Objective: cost = offset + sum of obj_terms' coefficients over true literals.
  bool has_objective = false;
  std::vector<term> objective_input;
  std::vector<std::pair<long long, ilit>> obj_terms;
  long long obj_offset = 0, obj_sum = 0;
  cref obj_c = no_reason;
  bool has_ub = false;
  long long ub = 0;          // the least cost known
  bool bound_applied = true;  // the objective constraint says < ub
  // Results and state between calls.
  bool root_unsat = false;    // the constraints and the bound have no model
  bool bound_in_proof = false;  // root_unsat came with a bound in the store
  std::vector<std::int8_t> model, best;
  std::vector<literal> failed;
  std::function<void(const std::vector<std::int8_t> &, long long)> on_solution;
  counters st;
  long long next_reduce = 0, reduce_interval = 0;
  // Conflict analysis scratch: signed coefficient per variable (positive
  // on v, negative on ~v), the variables present and the degree.
  std::vector<long long> acc;
  std::vector<int> acc_vars;
  i128 acc_degree = 0;
  std::vector<long long> red_coefs;  // reason scratch
  std::vector<ilit> red_lits;
  std::vector<unsigned> level_stamp;
  unsigned stamp = 0;
  std::vector<char> seen;
  i128 acc_nonfalse = 0;  // sum of acc's coefficients not false below this level
  long long acc_max = 0;  // at least every coefficient of acc
  std::vector<int> here_vars;  // acc's variables falsified at this level (and stale ones)
  std::vector<char> here_mark;

  explicit impl(const options &o) : opts(o) {
    reduce_interval = o.first_reduce;
    next_reduce = o.first_reduce;
    grow(0);
  }

  // ---- variables and values ----
  void grow(int m) {
    if (m <= n && !val.empty()) return;
    int old = n;
    n = std::max(n, m);
    size_t nl = 2 * size_t(n) + 2;
    val.resize(nl, 0);
    watches.resize(nl);
    occurs.resize(nl);
    level.resize(n + 1, 0);
    pos.resize(n + 1, 0);
    reason.resize(n + 1, no_reason);
    activity.resize(n + 1, 0);
    phase.resize(n + 1, 0);
    acc.resize(n + 1, 0);
    seen.resize(n + 1, 0);
    here_mark.resize(n + 1, 0);
    level_stamp.resize(n + 2, 0);
    heap.grow(n);
    for (int v = old + 1; v <= n; ++v) heap.insert(v);
  }
  int decision_level() const { return int(trail_lim.size()); }
  void new_level() {
    trail_lim.push_back(unsigned(trail.size()));
    if (undone_at.size() <= trail_lim.size()) undone_at.push_back(0);
  }
  signed char value(ilit l) const { return val[l]; }
  bool is_false(ilit l) const { return val[l] < 0; }
  bool is_true(ilit l) const { return val[l] > 0; }

  void assign(ilit l, cref r) {
    int v = var_of(l);
    val[l] = 1;
    val[l ^ 1] = -1;
    level[v] = decision_level();
    reason[v] = r;
    pos[v] = int(trail.size());
    trail.push_back(l);
    ++st.propagations;
  }

  void backtrack(int to) {
    if (decision_level() <= to) return;
    ++undo_clock;
    for (int L = to + 1; L <= decision_level(); ++L) undone_at[L] = undo_clock;
    size_t stop = trail_lim[to];
    for (size_t i = trail.size(); i-- > stop;) {
      ilit l = trail[i];
      int v = var_of(l);
      if (i < qhead) {
        for (const occurrence &o : occurs[l ^ 1]) cs[o.c].slack += o.coef;
      }
      phase[v] = (l & 1) ? 0 : 1;
      val[l] = val[l ^ 1] = 0;
      reason[v] = no_reason;
      heap.insert(v);
    }
    trail.resize(stop);
    trail_lim.resize(to);
    qhead = std::min(qhead, trail.size());
  }

  // ---- the store ----
  long long coef_at(const constraint &c, unsigned i) const {
    return c.type == general_kind ? coefs[c.cbegin + i] : 1;
  }

  // Slack over the processed part of the trail; counter constraints only.
  i128 processed_slack(const constraint &c) const {
    i128 s = -i128(c.degree);
    for (unsigned i = 0; i < c.size; ++i) {
      ilit l = lits[c.begin + i];
      if (!(is_false(l) && size_t(pos[var_of(l)]) < qhead)) s += coef_at(c, i);
    }
    return s;
  }

  // Stores a normal-form constraint over inner literals (sorted by
  // decreasing coefficient) and returns its reference.
  cref store(const std::vector<std::pair<long long, ilit>> &t, long long degree, bool learnt) {
    constraint c;
    c.begin = unsigned(lits.size());
    c.size = unsigned(t.size());
    c.degree = degree;
    c.learnt = learnt;
    bool unit = true;
    for (const auto &p : t) unit = unit && p.first == t[0].first;
    long long max = t.empty() ? 0 : t[0].first;
    if (unit && max == degree) {
      c.type = clause_kind;
      c.degree = 1;
    } else if (unit && max == 1) {
      c.type = card_kind;
    } else {
      c.type = general_kind;
      c.cbegin = unsigned(coefs.size());
      for (const auto &p : t) coefs.push_back(p.first);
    }
    c.max_coef = c.type == general_kind ? max : 1;
    for (const auto &p : t) lits.push_back(p.second);
    cs.push_back(c);
    return cref(cs.size() - 1);
  }

  void attach(cref r) {
    constraint &c = cs[r];
    if (c.type == clause_kind) {
      watches[lits[c.begin]].push_back({r, lits[c.begin + 1]});
      watches[lits[c.begin + 1]].push_back({r, lits[c.begin]});
      return;
    }
    for (unsigned i = 0; i < c.size; ++i) occurs[lits[c.begin + i]].push_back({r, coef_at(c, i)});
    c.slack = processed_slack(c);
  }

  // Assigns what a counter constraint implies at its slack; no conflict.
  void propagate_counter(cref r) {
    constraint &c = cs[r];
    if (c.slack >= c.max_coef) return;
    if (undone_at[c.scan_level] > c.scan_stamp) c.scan_from = 0, c.scan_level = 0;
    // Every literal scanned is assigned afterwards, so the prefix grows.
    for (unsigned i = c.scan_from; i < c.size; ++i) {
      if (coef_at(c, i) <= c.slack) break;  // sorted by decreasing coefficient
      ilit l = lits[c.begin + i];
      if (value(l) == 0) assign(l, r);
      c.scan_from = i + 1;
      c.scan_level = std::max(c.scan_level, level[var_of(l)]);
    }
    c.scan_stamp = ++undo_clock;
  }

  // ---- propagation ----
  cref propagate() {
    cref conflict = no_reason;
    while (qhead < trail.size() && conflict == no_reason) {
      ilit p = trail[qhead++];
      ilit f = p ^ 1;
      for (const occurrence &o : occurs[f]) {
        constraint &c = cs[o.c];
        c.slack -= o.coef;
        if (conflict != no_reason) continue;
        if (c.slack < 0) {
          conflict = o.c;
        } else if (c.slack < c.max_coef) {
          propagate_counter(o.c);
        }
      }
      if (conflict == no_reason) conflict = propagate_clauses(f);
    }
    return conflict;
  }

  cref propagate_clauses(ilit f) {
    std::vector<watch> &ws = watches[f];
    size_t i = 0, j = 0, e = ws.size();
    cref conflict = no_reason;
    while (i < e) {
      watch w = ws[i++];
      if (is_true(w.blocker)) {
        ws[j++] = w;
        continue;
      }
      constraint &c = cs[w.c];
      ilit *ls = &lits[c.begin];
      if (ls[0] == f) std::swap(ls[0], ls[1]);
      ilit first = ls[0];
      if (first != w.blocker && is_true(first)) {
        ws[j++] = {w.c, first};
        continue;
      }
      bool moved = false;
      for (unsigned k = 2; k < c.size; ++k) {
        if (!is_false(ls[k])) {
          std::swap(ls[1], ls[k]);
          watches[ls[1]].push_back({w.c, first});
          moved = true;
          break;
        }
      }
      if (moved) continue;
      ws[j++] = {w.c, first};
      if (is_false(first)) {
        conflict = w.c;
        while (i < e) ws[j++] = ws[i++];
      } else {
        assign(first, w.c);
      }
    }
    ws.resize(j);
    return conflict;
  }

  // ---- conflict analysis ----
  long long acc_coef(int v) const { return std::llabs(acc[v]); }
  ilit acc_lit(int v) const { return acc[v] > 0 ? ilit(2 * v) : ilit(2 * v + 1); }

  void acc_clear() {
    for (int v : acc_vars) acc[v] = 0, seen[v] = 0;
    for (int v : here_vars) here_mark[v] = 0;
    acc_vars.clear();
    here_vars.clear();
    acc_degree = 0;
    acc_nonfalse = 0;
    acc_max = 0;
  }

  // Whether acc's literal on v (of sign `signed_coef`) counts towards the
  // slack without this level's assignments: not false below this level.
  bool counts_below(int v, long long signed_coef) const {
    ilit l = signed_coef > 0 ? ilit(2 * v) : ilit(2 * v + 1);
    return !(is_false(l) && level[v] < decision_level());
  }

  // Keeps acc_nonfalse, acc_max and the literals of this level in step
  // with a change of acc[v].
  void acc_changed(int v, long long before) {
    long long after = acc[v];
    if (before != 0 && counts_below(v, before)) acc_nonfalse -= std::llabs(before);
    if (after == 0) return;
    if (counts_below(v, after)) acc_nonfalse += std::llabs(after);
    acc_max = std::max(acc_max, std::llabs(after));
    if (!here_mark[v] && level[v] == decision_level() && is_false(acc_lit(v))) {
      here_mark[v] = 1;
      here_vars.push_back(v);
    }
  }

  // acc += a * l, with the facts of level 0 used at once: a false literal
  // of level 0 goes (a * ~l >= a is a fact), a true one takes a from the
  // degree.
  void acc_add(ilit l, long long a) {
    int v = var_of(l);
    if (value(l) != 0 && level[v] == 0) {
      if (is_true(l)) acc_degree -= a;
      return;
    }
    if (!seen[v]) {
      seen[v] = 1;
      acc_vars.push_back(v);
      bump_var(v);
    }
    long long signed_a = (l & 1) ? -a : a;
    long long cur = acc[v];
    // x + ~x = 1: where the signs differ the smaller magnitude cancels
    // into the degree.
    if (cur != 0 && (cur > 0) != (signed_a > 0)) acc_degree -= std::min(std::llabs(cur), a);
    acc[v] = cur + signed_a;
    acc_changed(v, cur);
  }

  // Literals of constraint r that were false before trail position `at`.
  bool false_before(ilit l, int at) const { return is_false(l) && pos[var_of(l)] < at; }

  void load_conflict(cref r) {
    const constraint &c = cs[r];
    acc_clear();
    if (clausal || c.type == clause_kind) {
      for (unsigned i = 0; i < c.size; ++i) {
        ilit l = lits[c.begin + i];
        if (is_false(l)) acc_add(l, 1);
      }
      acc_degree += 1;
      return;
    }
    acc_degree = c.degree;
    for (unsigned i = 0; i < c.size; ++i) {
      acc_add(lits[c.begin + i], std::min(coef_at(c, i), c.degree));
    }
  }

  // The reason of p (at trail position `at`) as a constraint in which p
  // has coefficient 1, into red_lits/red_coefs with its degree: weakened
  // on the literals not false before p whose coefficient the one of p
  // does not divide, then divided by it with rounding up. Sets `clause`
  // to the implied clause instead when asked to or when the result,
  // multiplied by `mult`, would pass the coefficient limit.
  i128 reduced_reason(cref r, ilit p, int at, long long mult, bool &clause) {
    const constraint &c = cs[r];
    red_lits.clear();
    red_coefs.clear();
    if (!clause && c.type != general_kind) {
      // p's coefficient is already 1: the clause or cardinality as it is.
      for (unsigned i = 0; i < c.size; ++i) red_lits.push_back(lits[c.begin + i]), red_coefs.push_back(1);
      return c.degree;
    }
    if (!clause) {
      i128 degree = divided_reason(c, p, at, mult);
      if (degree > 0) return degree;
      clause = true;
      ++st.clause_fallbacks;
    }
    // The clause the reason implies: p or a literal false before it.
    red_lits.clear();
    red_coefs.clear();
    red_lits.push_back(p);
    red_coefs.push_back(1);
    for (unsigned i = 0; i < c.size; ++i) {
      ilit l = lits[c.begin + i];
      if (false_before(l, at)) red_lits.push_back(l), red_coefs.push_back(1);
    }
    return 1;
  }

  // The weakened and divided general reason; 0 when its coefficients
  // times `mult` would pass the limit.
  i128 divided_reason(const constraint &c, ilit p, int at, long long mult) {
    long long cp = 0;
    for (unsigned i = 0; i < c.size; ++i) {
      if (lits[c.begin + i] == p) cp = std::min(coef_at(c, i), c.degree);
    }
    i128 degree = c.degree;
    long long max = 0;
    for (unsigned i = 0; i < c.size; ++i) {
      ilit l = lits[c.begin + i];
      long long a = std::min(coef_at(c, i), c.degree);
      if (!false_before(l, at) && a % cp != 0) {
        degree -= a;
        continue;
      }
      long long q = a / cp + (a % cp != 0);
      max = std::max(max, q);
      red_lits.push_back(l);
      red_coefs.push_back(q);
    }
    if (i128(max) * mult >= coef_limit) return 0;
    return (degree + cp - 1) / cp;
  }

  // Saturates the accumulated constraint, drops zeros and reports its
  // shape at the current level: slack without this level's assignments,
  // the largest coefficient of a literal this level falsified, the
  // largest coefficient overall.
  struct acc_shape {
    i128 slack_below = 0;
    long long max_here = 0;
    long long max_coef = 0;
    int here = 0;  // literals falsified at this level
  };
  // The shape from what acc_changed keeps, when no coefficient passes the
  // degree (nothing to saturate); the full pass otherwise.
  acc_shape quick_shape() {
    if (acc_max > acc_degree) return shape_acc();
    acc_shape s;
    s.slack_below = acc_nonfalse - acc_degree;
    s.max_coef = acc_max;
    int dl = decision_level();
    size_t j = 0;
    for (int v : here_vars) {
      if (acc[v] == 0 || level[v] != dl || !is_false(acc_lit(v))) {
        here_mark[v] = 0;
        continue;
      }
      here_vars[j++] = v;
      ++s.here;
      s.max_here = std::max(s.max_here, acc_coef(v));
    }
    here_vars.resize(j);
    return s;
  }

  acc_shape shape_acc() {
    acc_shape s;
    int dl = decision_level();
    size_t j = 0;
    acc_max = 0;
    for (int v : acc_vars) {
      if (acc[v] == 0) {
        seen[v] = 0;
        continue;
      }
      acc_vars[j++] = v;
      long long a = acc_coef(v);
      if (i128(a) > acc_degree) {
        a = acc_degree > 0 ? static_cast<long long>(acc_degree) : 0;
        acc[v] = acc[v] > 0 ? a : -a;
      }
      s.max_coef = std::max(s.max_coef, a);
      ilit l = acc_lit(v);
      if (is_false(l) && level[v] == dl) {
        ++s.here;
        s.max_here = std::max(s.max_here, a);
      }
      if (!(is_false(l) && level[v] < dl)) s.slack_below += a;
    }
    acc_vars.resize(j);
    acc_nonfalse = s.slack_below;
    acc_max = s.max_coef;
    s.slack_below -= acc_degree;
    return s;
  }

  // Divides the accumulated constraint (conflicting) by k after weakening
  // its non-false literals that k does not divide: it stays conflicting.
  void divide_acc(long long k) {
    for (int v : acc_vars) {
      long long a = acc_coef(v);
      if (a == 0) continue;
      ilit l = acc_lit(v);
      if (!is_false(l) && a % k != 0) {
        acc_degree -= a;
        acc[v] = 0;
        continue;
      }
      long long q = (a + k - 1) / k;
      acc[v] = acc[v] > 0 ? q : -q;
    }
    acc_degree = acc_degree <= 0 ? 0 : (acc_degree + k - 1) / k;
  }

  // True when it divided (the shape is then stale).
  bool keep_acc_small(const acc_shape &s) {
    if (s.max_coef <= coef_soft_limit && acc_degree <= max_degree / 2) return false;
    i128 k1 = (s.max_coef + coef_target - 1) / coef_target;
    i128 k2 = (acc_degree + (max_degree / 4) - 1) / (max_degree / 4);
    i128 k = std::max(std::max(k1, k2), i128(2));
    divide_acc(static_cast<long long>(k));
    return true;
  }

  // Analyses the conflict into acc (asserting, or conflicting at a lower
  // level) by resolving on the trail from its end.
  // Whether the analysis under way learns a clause.
  bool clausal = false;
  bool in_round = false;  // a neighbourhood round is under way

  void analyse(cref confl) {
    clausal = opts.analysis == learning::clauses || (opts.analysis == learning::mixed && !in_round) ||
              (opts.analysis == learning::alternate &&
               (st.conflicts / std::max(1, opts.alternate_conflicts)) % 2 == 0);
    if (!analyse_once(confl)) {
      ++st.clause_reanalyses;
      clausal = true;
      analyse_once(confl);
    }
  }

  // False when a cutting-planes analysis passed pb_learnt_limit.
  bool analyse_once(cref confl) {
    load_conflict(confl);
    bump_constraint(confl);
    int i = int(trail.size()) - 1;
    for (;;) {
      if (!clausal && opts.pb_learnt_limit > 0 && acc_vars.size() > size_t(opts.pb_learnt_limit)) {
        acc_clear();
        return false;
      }
      acc_shape s = quick_shape();
      if (keep_acc_small(s)) s = shape_acc();
      if (s.here == 0 || s.slack_below < 0 || s.max_here > s.slack_below) break;
      while (i >= 0 && !(acc[var_of(trail[i])] != 0 && is_false(acc_lit(var_of(trail[i]))))) --i;
      if (i < 0) break;
      ilit p = trail[i];
      int v = var_of(p);
      if (reason[v] == no_reason || level[v] != decision_level()) break;
      long long mult = acc_coef(v);
      bool clause = clausal;
      i128 rdeg = reduced_reason(reason[v], p, pos[v], mult, clause);
      bump_constraint(reason[v]);
      acc_degree += rdeg * mult;
      for (size_t k = 0; k < red_lits.size(); ++k) acc_add(red_lits[k], red_coefs[k] * mult);
      --i;
    }
    return true;
  }

  // Where to go back to with the analysed constraint: the lowest level at
  // which it propagates or is falsified. Sets `conflicting` for the latter.
  struct level_entry {
    int level;
    long long coef;
    bool falsified;
  };
  std::vector<level_entry> es;          // backjump_level's scratch, kept between conflicts
  std::vector<long long> suffix_max;

  int backjump_level(bool &conflicting) {
    es.clear();
    i128 total = 0;
    for (int v : acc_vars) {
      long long a = acc_coef(v);
      if (a == 0) continue;
      ilit l = acc_lit(v);
      bool assigned = value(l) != 0;
      es.push_back({assigned ? level[v] : std::numeric_limits<int>::max(), a, is_false(l)});
      total += a;
    }
    std::sort(es.begin(), es.end(),
              [](const level_entry &a, const level_entry &b) { return a.level < b.level; });
    // Suffix maxima of the coefficients by level.
    suffix_max.assign(es.size() + 1, 0);
    for (size_t k = es.size(); k-- > 0;) suffix_max[k] = std::max(suffix_max[k + 1], es[k].coef);
    i128 slack = total - acc_degree;
    size_t k = 0;
    int dl = decision_level();
    for (int L = 0; L < dl; ++L) {
      while (k < es.size() && es[k].level <= L) {
        if (es[k].falsified) slack -= es[k].coef;
        ++k;
      }
      if (slack < 0) {
        conflicting = true;
        return L;
      }
      if (suffix_max[k] > slack) {
        conflicting = false;
        return L;
      }
    }
    conflicting = true;
    return std::max(dl - 1, 0);
  }

  unsigned lbd_of(const std::vector<std::pair<long long, ilit>> &t) {
    ++stamp;
    unsigned count = 0;
    for (const auto &p : t) {
      if (value(p.second) == 0) continue;
      int lv = level[var_of(p.second)];
      if (level_stamp[lv] != stamp) level_stamp[lv] = stamp, ++count;
    }
    return count;
  }

  // The analysed constraint as a stored one, in normal form with its
  // coefficients sorted, equal ones divided out.
  std::vector<std::pair<long long, ilit>> acc_terms(long long &degree) {
    std::vector<std::pair<long long, ilit>> t;
    t.reserve(acc_vars.size());
    for (int v : acc_vars) {
      if (acc[v] != 0) t.push_back({acc_coef(v), acc_lit(v)});
    }
    std::sort(t.begin(), t.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    degree = static_cast<long long>(acc_degree);
    bool equal = !t.empty();
    for (const auto &p : t) equal = equal && p.first == t[0].first;
    if (equal && t[0].first > 1) {
      long long k = t[0].first;
      for (auto &p : t) p.first = 1;
      degree = (degree + k - 1) / k;
    }
    for (auto &p : t) p.first = std::min(p.first, degree);
    return t;
  }

  // Learns from a conflict; returns a new conflict to analyse or none.
  // Weakening on a literal not false removes its coefficient from the sum
  // and the degree alike: the slack under the trail, at every level, stays.
  void weaken_unfalsified() {
    for (int v : acc_vars) {
      if (acc[v] != 0 && !is_false(acc_lit(v))) acc_degree -= acc_coef(v), acc[v] = 0;
    }
  }

  cref learn(cref confl) {
    analyse(confl);
    if (opts.weaken_learnt && !clausal) weaken_unfalsified();
    bool conflicting = false;
    int back = backjump_level(conflicting);
    long long degree = 0;
    std::vector<std::pair<long long, ilit>> t = acc_terms(degree);
    acc_clear();
    i128 sum = 0;
    for (const auto &p : t) sum += p.first;
    if (sum < degree) {
      // Holds under no assignment: the constraints (and the bound) are refuted.
      backtrack(0);
      root_unsat = true;
      return no_reason;
    }
    // Order the literals so that clause watches are the best two: non-false
    // first, then false ones of the highest level.
    unsigned lbd = lbd_of(t);
    backtrack(back);
    ++st.learnt;
    st.learnt_literals += (long long)t.size();
    decay_activities();
    if (t.size() == 1) {
      ilit l = t[0].second;
      backtrack(0);
      if (is_false(l)) {
        root_unsat = true;
        return no_reason;
      }
      if (value(l) == 0) assign(l, no_reason);
      ++st.learnt_clauses;
      return no_reason;
    }
    cref r = store(t, degree, true);
    constraint &c = cs[r];
    c.lbd = lbd;
    c.activity = cla_inc;
    learnts.push_back(r);
    ++st.learnt_kept;
    st.learnt_literals_kept += c.size;
    if (c.type == clause_kind) {
      ++st.learnt_clauses;
      order_clause_watches(c);
      attach(r);
      if (is_false(lits[c.begin])) return r;
      if (is_false(lits[c.begin + 1]) && value(lits[c.begin]) == 0) assign(lits[c.begin], r);
      return no_reason;
    }
    attach(r);
    if (cs[r].slack < 0) return r;
    propagate_counter(r);
    (void)conflicting;
    return no_reason;
  }

  void order_clause_watches(const constraint &c) {
    ilit *ls = &lits[c.begin];
    auto rank = [&](ilit l) { return is_false(l) ? level[var_of(l)] : std::numeric_limits<int>::max(); };
    for (unsigned w = 0; w < 2; ++w) {
      unsigned best = w;
      for (unsigned k = w + 1; k < c.size; ++k) {
        if (rank(ls[k]) > rank(ls[best])) best = k;
      }
      std::swap(ls[w], ls[best]);
    }
  }

  // ---- activities ----
  void bump_var(int v) {
    activity[v] += var_inc;
    if (activity[v] > 1e100) {
      for (double &a : activity) a *= 1e-100;
      var_inc *= 1e-100;
    }
    heap.increased(v);
  }
  void bump_constraint(cref r) {
    constraint &c = cs[r];
    if (!c.learnt) return;
    c.activity += cla_inc;
    if (c.activity > 1e20f) {
      for (cref l : learnts) cs[l].activity *= 1e-20f;
      cla_inc *= 1e-20f;
    }
  }
  void decay_activities() {
    var_inc /= opts.var_decay;
    cla_inc /= 0.999f;
  }

  // ---- the database between searches (at level 0) ----
  long long input_literals = -1;  // of the store, without learnt constraints; -1: not yet known
  long long last_reduce = 0;      // conflicts at the last reduction
  long long learnt_budget() {
    if (opts.learnt_literal_budget > 0) return opts.learnt_literal_budget;
    if (input_literals < 0) input_literals = (long long)lits.size() - st.learnt_literals_kept;
    return std::max(4 * input_literals, 1LL << 22);
  }

  void reduce_learnts() {
    std::vector<cref> cand;
    for (cref r : learnts) {
      if (cs[r].lbd > 2) cand.push_back(r);
    }
    std::sort(cand.begin(), cand.end(), [&](cref a, cref b) {
      if (cs[a].lbd != cs[b].lbd) return cs[a].lbd > cs[b].lbd;
      return cs[a].activity < cs[b].activity;
    });
    for (size_t k = 0; k < cand.size() / 2; ++k) cs[cand[k]].deleted = true, ++st.deleted;
    collect_garbage();
  }

  // Rebuilds the arenas and lists without deleted constraints (level 0:
  // no reason is needed, every slack is recomputed).
  void collect_garbage() {
    std::vector<constraint> ncs;
    std::vector<ilit> nl;
    std::vector<long long> nc;
    ncs.reserve(cs.size());
    std::vector<cref> remap(cs.size(), no_reason);
    for (cref r = 0; r < cs.size(); ++r) {
      constraint c = cs[r];
      if (c.deleted) continue;
      unsigned b = unsigned(nl.size());
      for (unsigned i = 0; i < c.size; ++i) nl.push_back(lits[c.begin + i]);
      if (c.type == general_kind) {
        unsigned cb = unsigned(nc.size());
        for (unsigned i = 0; i < c.size; ++i) nc.push_back(coefs[c.cbegin + i]);
        c.cbegin = cb;
      }
      c.begin = b;
      remap[r] = cref(ncs.size());
      ncs.push_back(c);
    }
    cs.swap(ncs);
    lits.swap(nl);
    coefs.swap(nc);
    if (obj_c != no_reason) obj_c = remap[obj_c];
    std::vector<cref> nlearnts;
    for (cref r : learnts) {
      if (remap[r] != no_reason) nlearnts.push_back(remap[r]);
    }
    learnts.swap(nlearnts);
    st.learnt_kept = (long long)learnts.size();
    st.learnt_literals_kept = 0;
    for (cref r : learnts) st.learnt_literals_kept += cs[r].size;
    input_literals = (long long)lits.size() - st.learnt_literals_kept;
    for (auto &w : watches) w.clear();
    for (auto &o : occurs) o.clear();
    for (cref r = 0; r < cs.size(); ++r) attach(r);
  }

  // ---- the objective's constraint ----
  // Makes the store say cost <= ub - 1; false when that is impossible.
  bool apply_bound() {
    if (!has_objective || !has_ub || bound_applied) return true;
    bound_applied = true;
    // sum w_i x_i <= ub - 1 - offset  as  sum w_i ~x_i >= W - (ub - 1 - offset)
    i128 degree = i128(obj_sum) - (i128(ub) - 1 - obj_offset);
    if (degree <= 0) return true;
    if (degree > obj_sum) return false;
    if (obj_c == no_reason) {
      std::vector<std::pair<long long, ilit>> t;
      for (const auto &p : obj_terms) t.push_back({p.first, p.second ^ 1});
      std::sort(t.begin(), t.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
      obj_c = store(t, static_cast<long long>(degree), false);
      constraint &c = cs[obj_c];
      if (c.type != general_kind) {
        // Equal weights: kept general anyway, so that its degree can rise.
        c.type = general_kind;
        c.cbegin = unsigned(coefs.size());
        c.degree = static_cast<long long>(degree);
        for (const auto &p : t) coefs.push_back(p.first);
        c.max_coef = t[0].first;
      }
      attach(obj_c);
    } else {
      constraint &c = cs[obj_c];
      c.slack -= degree - c.degree;
      c.degree = static_cast<long long>(degree);
    }
    if (cs[obj_c].slack < 0) return false;
    propagate_counter(obj_c);
    return true;
  }

  long long cost_inner(const std::vector<std::int8_t> &m) const {
    long long c = obj_offset;
    for (const auto &p : obj_terms) {
      int v = var_of(p.second);
      bool truth = v < int(m.size()) && m[v] == ((p.second & 1) ? 0 : 1);
      if (truth) c += p.first;
    }
    return c;
  }

  // ---- the search ----
  struct budget {
    long long conflicts_end, propagations_end;
    const limits *lim;
  };
  bool out_of_budget(const budget &b) const {
    if (b.conflicts_end >= 0 && st.conflicts >= b.conflicts_end) return true;
    if (b.propagations_end >= 0 && st.propagations >= b.propagations_end) return true;
    return false;
  }

  void refute_at_root() {
    root_unsat = true;
    bound_in_proof = bound_in_proof || (has_ub && has_objective);
  }

  status root_status() const { return bound_in_proof ? status::optimal : status::infeasible; }

  ilit pick_branch() {
    while (!heap.empty()) {
      int v = heap.pop();
      if (val[2 * v] == 0) return phase[v] ? ilit(2 * v) : ilit(2 * v + 1);
    }
    return 0;
  }

  void analyse_final(ilit falsified_assumption) {
    failed.clear();
    failed.push_back(to_literal(falsified_assumption));
    int v0 = var_of(falsified_assumption);
    if (level[v0] == 0) return;
    std::vector<int> marked;
    seen[v0] = 1;
    marked.push_back(v0);
    for (size_t i = trail.size(); i-- > trail_lim[0];) {
      int v = var_of(trail[i]);
      if (!seen[v]) continue;
      if (reason[v] == no_reason) {
        // A decision below the assumptions' end is an assumption (for v0:
        // its opposite was assumed earlier).
        failed.push_back(to_literal(trail[i]));
        continue;
      }
      const constraint &c = cs[reason[v]];
      for (unsigned k = 0; k < c.size; ++k) {
        ilit l = lits[c.begin + k];
        int u = var_of(l);
        if (!seen[u] && false_before(l, pos[v]) && level[u] > 0) seen[u] = 1, marked.push_back(u);
      }
    }
    for (int v : marked) seen[v] = 0;
  }

  status search(const limits &lim, const std::vector<literal> &assumptions) {
    failed.clear();
    backtrack(0);
    if (root_unsat) return root_status();
    if (!apply_bound()) {
      refute_at_root();
      return root_status();
    }
    budget b{lim.conflicts >= 0 ? st.conflicts + lim.conflicts : -1,
             lim.propagations >= 0 ? st.propagations + lim.propagations : -1, &lim};
    std::vector<ilit> assume;
    for (literal a : assumptions) {
      grow(std::abs(a));
      assume.push_back(to_ilit(a));
    }
    long long restart_count = 0;
    long long conflicts_to_restart = opts.restart_unit * luby(restart_count);
    unsigned poll = 0;
    for (;;) {
      cref confl = propagate();
      if (confl != no_reason) {
        ++st.conflicts;
        --conflicts_to_restart;
        if (decision_level() == 0) {
          refute_at_root();
          return root_status();
        }
        while (confl != no_reason && !root_unsat) {
          confl = learn(confl);
          if (confl != no_reason && decision_level() == 0) {
            refute_at_root();
            return root_status();
          }
          if (confl != no_reason) ++st.conflicts;
        }
        if (root_unsat) {
          refute_at_root();
          return root_status();
        }
        if (out_of_budget(b)) return status::unknown;
        continue;
      }
      if ((++poll & 63) == 0 && lim.stop && lim.stop()) return status::unknown;
      if (out_of_budget(b)) return status::unknown;
      if (conflicts_to_restart <= 0) {
        ++st.restarts;
        conflicts_to_restart = opts.restart_unit * luby(++restart_count);
        backtrack(0);
        if (!best.empty() && opts.rephase_at_restart) rephase_best();
        bool over = st.learnt_literals_kept > learnt_budget() && st.conflicts >= last_reduce + 500;
        if (st.conflicts >= next_reduce || over) {
          reduce_interval += opts.reduce_increment;
          next_reduce = st.conflicts + reduce_interval;
          last_reduce = st.conflicts;
          reduce_learnts();
        }
        continue;
      }
      ilit next = 0;
      while (decision_level() < int(assume.size())) {
        ilit a = assume[decision_level()];
        if (is_true(a)) {
          new_level();
        } else if (is_false(a)) {
          analyse_final(a);
          return status::unsat;
        } else {
          next = a;
          break;
        }
      }
      if (next == 0) {
        next = pick_branch();
        if (next == 0) {
          record_model();
          return status::sat;
        }
      }
      ++st.decisions;
      new_level();
      assign(next, no_reason);
    }
  }

  void rephase_best() {
    for (int v = 1; v <= n && v < int(best.size()); ++v) phase[v] = best[v];
  }

  void record_model() {
    model.assign(n + 1, 0);
    for (int v = 1; v <= n; ++v) model[v] = val[2 * v] > 0 ? 1 : 0;
  }

  // Takes the model of a search as the best if it is better; true when
  // nothing can cost less (the least value of the objective, or none).
  bool take_model() {
    long long c = cost_inner(model);
    if (!has_ub || c < ub) {
      has_ub = true;
      ub = c;
      bound_applied = false;
      best = model;
      ++st.solutions;
      rephase_best();
      if (on_solution) on_solution(best, c);
    }
    if (has_objective && c > obj_offset) return false;
    root_unsat = true;
    bound_in_proof = true;
    return true;
  }

  // What is left of a call's limits after what it has used.
  limits remaining(const limits &lim, long long conflicts0, long long props0) const {
    limits rest = lim;
    if (lim.conflicts >= 0) rest.conflicts = std::max(0LL, lim.conflicts - (st.conflicts - conflicts0));
    if (lim.propagations >= 0) {
      rest.propagations = std::max(0LL, lim.propagations - (st.propagations - props0));
    }
    return rest;
  }
  static bool spent(const limits &rest) { return rest.conflicts == 0 || rest.propagations == 0; }
  static long long at_most(long long budget, long long cap) { return budget < 0 ? cap : std::min(budget, cap); }

  std::uint64_t rng_state = 0;
  double fix_share = 0.7;
  long long chunk_props = 0;

  std::uint64_t next_random() {
    // xorshift64*
    rng_state ^= rng_state >> 12;
    rng_state ^= rng_state << 25;
    rng_state ^= rng_state >> 27;
    return rng_state * 2685821657736338717ULL;
  }

  std::vector<literal> neighbourhood() {
    std::vector<literal> as;
    std::uint64_t threshold = std::uint64_t(fix_share * 18446744073709551615.0);
    for (int v = 1; v <= n && v < int(best.size()); ++v) {
      // A variable fixed at level 0 is left out: the bound may have fixed
      // it against the best, and such an assumption would end the round
      // at once.
      if (val[2 * v] != 0 && level[v] == 0) continue;
      if (next_random() < threshold) as.push_back(best[v] ? v : -v);
    }
    return as;
  }

  // Neighbourhood rounds for about `props` propagations; unknown when the
  // call's limits end them, sat-like progress otherwise (status::sat), or
  // a proof found on the way.
  status neighbourhood_rounds(const limits &lim, long long conflicts0, long long props0, long long props) {
    long long until = st.propagations + props;
    while (st.propagations < until) {
      limits rest = remaining(lim, conflicts0, props0);
      if (spent(rest) || (lim.stop && lim.stop())) return status::unknown;
      long long before = st.propagations;
      limits round = rest;
      round.conflicts = at_most(rest.conflicts, opts.neighbourhood_conflicts);
      round.propagations = at_most(rest.propagations, until - st.propagations);
      ++st.rounds;
      in_round = true;
      status r = search(round, neighbourhood());
      in_round = false;
      if (r == status::sat) {
        ++st.round_solutions;
        if (take_model()) return status::optimal;
        continue;
      }
      if (r == status::unsat) {
        fix_share = std::max(0.2, fix_share - 0.02);  // nothing better here: look wider
      } else if (r == status::unknown) {
        if (lim.stop && lim.stop()) return status::unknown;
        fix_share = std::min(0.98, fix_share + 0.02);  // too wide to finish: look closer
      } else {
        return r;  // refuted with no assumption
      }
      if (st.propagations == before) break;  // rounds that assign nothing: a full search instead
    }
    return status::sat;
  }

  status optimise(const limits &lim) {
    long long conflicts0 = st.conflicts, props0 = st.propagations;
    if (rng_state == 0) rng_state = 0x9E3779B97F4A7C15ULL ^ opts.seed;
    if (chunk_props == 0) {
      chunk_props = opts.first_full_search > 0 ? opts.first_full_search
                                               : std::max<long long>(200000, 20 * (long long)lits.size());
    }
    for (;;) {
      limits rest = remaining(lim, conflicts0, props0);
      if (spent(rest)) return status::unknown;
      if (st.solutions > 0 && lim.stop && lim.stop()) return status::unknown;
      bool rounds = opts.neighbourhoods && has_objective && !best.empty();
      if (rounds) rest.propagations = at_most(rest.propagations, chunk_props);
      status s = search(rest, {});
      if (s == status::sat) {
        if (take_model()) return status::optimal;
        continue;
      }
      if (s != status::unknown || !rounds) return s;
      if (lim.stop && lim.stop()) return status::unknown;
      s = neighbourhood_rounds(lim, conflicts0, props0, chunk_props);
      if (s != status::sat) return s;
      chunk_props += std::max(chunk_props / 2, 1LL);
    }
  }
};

solver::solver(int num_vars, const options &opts) : d_(new impl(opts)) { d_->grow(num_vars); }
solver::~solver() = default;

void solver::reserve_vars(int n) { d_->grow(n); }
int solver::num_vars() const { return d_->n; }

added solver::add_at_least(const std::vector<term> &terms, long long degree) {
  normalised nf = normalise(terms, degree);
  if (nf.verdict == added::refused) return added::refused;
  impl &s = *d_;
  s.backtrack(0);
  if (nf.verdict == added::trivial) return nf.verdict;
  if (nf.verdict == added::contradiction) {
    s.root_unsat = true;
    return nf.verdict;
  }
  int maxv = 0;
  for (const term &t : nf.form.terms) maxv = std::max(maxv, std::abs(t.lit));
  s.grow(maxv);
  std::vector<std::pair<long long, ilit>> t;
  t.reserve(nf.form.terms.size());
  for (const term &x : nf.form.terms) t.push_back({x.coef, to_ilit(x.lit)});
  i128 sum = 0;
  for (const auto &p : t) sum += p.first;
  if (sum == nf.form.degree) {
    // Every literal is forced: units.
    for (const auto &p : t) {
      if (s.is_false(p.second)) {
        s.root_unsat = true;
        return added::contradiction;
      }
      if (s.value(p.second) == 0) s.assign(p.second, no_reason);
    }
    return added::kept;
  }
  cref r = s.store(t, nf.form.degree, false);
  constraint &c = s.cs[r];
  if (c.type == clause_kind) {
    s.order_clause_watches(c);
    s.attach(r);
    ilit a = s.lits[c.begin], b = s.lits[c.begin + 1];
    if (s.is_false(a)) {
      s.root_unsat = true;
      return added::contradiction;
    }
    if (s.is_false(b) && s.value(a) == 0) s.assign(a, no_reason);
    return added::kept;
  }
  s.attach(r);
  if (s.cs[r].slack < 0) {
    s.root_unsat = true;
    return added::contradiction;
  }
  s.propagate_counter(r);
  return added::kept;
}

added solver::add_at_most(const std::vector<term> &terms, long long bound) {
  std::vector<term> neg;
  neg.reserve(terms.size());
  for (const term &t : terms) {
    if (t.coef == std::numeric_limits<long long>::min()) return added::refused;
    neg.push_back({-t.coef, t.lit});
  }
  if (bound == std::numeric_limits<long long>::min()) return added::refused;
  return add_at_least(neg, -bound);
}

added solver::add_equal(const std::vector<term> &terms, long long value) {
  // Both halves are checked for range before either is stored.
  std::vector<term> neg;
  for (const term &t : terms) {
    if (t.coef == std::numeric_limits<long long>::min()) return added::refused;
    neg.push_back({-t.coef, t.lit});
  }
  if (value == std::numeric_limits<long long>::min()) return added::refused;
  if (normalise(terms, value).verdict == added::refused ||
      normalise(neg, -static_cast<__int128>(value)).verdict == added::refused) {
    return added::refused;
  }
  added a = add_at_least(terms, value);
  added b = add_at_least(neg, -value);
  if (a == added::contradiction || b == added::contradiction) return added::contradiction;
  if (a == added::trivial && b == added::trivial) return added::trivial;
  return added::kept;
}

added solver::add_clause(const std::vector<literal> &lits) {
  std::vector<term> t;
  t.reserve(lits.size());
  for (literal l : lits) t.push_back({1, l});
  return add_at_least(t, 1);
}

bool solver::set_objective(const std::vector<term> &terms) {
  impl &s = *d_;
  if (s.has_objective) return false;
  // Merge repeated variables: coefficient on the positive literal.
  std::vector<std::pair<int, i128>> m;
  for (const term &t : terms) {
    if (t.lit == 0 || t.lit == INT32_MIN) return false;
    if (t.coef == 0) continue;
    m.push_back({std::abs(t.lit), t.lit > 0 ? i128(t.coef) : -i128(t.coef)});
  }
  i128 offset = 0;
  for (const term &t : terms) {
    if (t.lit < 0) offset += t.coef;  // c * ~v = c - c * v
  }
  std::sort(m.begin(), m.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  std::vector<std::pair<long long, ilit>> out;
  i128 sum = 0;
  for (size_t i = 0; i < m.size();) {
    int v = m[i].first;
    i128 c = 0;
    for (; i < m.size() && m[i].first == v; ++i) c += m[i].second;
    if (c == 0) continue;
    if (c > 0) {
      out.push_back({0, ilit(2 * v)});
    } else {
      offset += c;  // c v = c + (-c) ~v
      c = -c;
      out.push_back({0, ilit(2 * v + 1)});
    }
    sum += c;
    if (sum > max_degree || c > max_degree) return false;
    out.back().first = static_cast<long long>(c);
  }
  if (offset > max_degree || offset < -max_degree) return false;
  s.grow(m.empty() ? 0 : m.back().first);
  s.has_objective = true;
  s.objective_input = terms;
  s.obj_terms = out;
  s.obj_offset = static_cast<long long>(offset);
  s.obj_sum = static_cast<long long>(sum);
  return true;
}

bool solver::has_objective() const { return d_->has_objective; }

long long solver::cost_of(const std::vector<std::int8_t> &assignment) const {
  return d_->cost_inner(assignment);
}

void solver::set_phases(const std::vector<std::int8_t> &assignment) {
  impl &s = *d_;
  for (int v = 1; v <= s.n && v < int(assignment.size()); ++v) s.phase[v] = assignment[v] ? 1 : 0;
}

void solver::tighten(long long upper) {
  impl &s = *d_;
  if (s.has_ub && upper >= s.ub) return;
  s.has_ub = true;
  s.ub = upper;
  s.bound_applied = false;
  s.backtrack(0);
}

status solver::solve(const limits &lim, const std::vector<literal> &assumptions) {
  return d_->search(lim, assumptions);
}

status solver::optimise(const limits &lim) { return d_->optimise(lim); }

void solver::on_solution(std::function<void(const std::vector<std::int8_t> &, long long)> callback) {
  d_->on_solution = std::move(callback);
}

const std::vector<std::int8_t> &solver::model() const { return d_->model; }
const std::vector<literal> &solver::failed() const { return d_->failed; }
const std::vector<std::int8_t> &solver::best_model() const { return d_->best; }
bool solver::has_upper_bound() const { return d_->has_ub; }
long long solver::upper_bound() const { return d_->ub; }

long long solver::lower_bound() const {
  const impl &s = *d_;
  if (s.root_unsat && s.bound_in_proof && s.has_ub) return s.ub;
  return s.obj_offset;
}

const counters &solver::stats() const { return d_->st; }

std::vector<normal_constraint> solver::learnt_constraints() const {
  const impl &s = *d_;
  std::vector<normal_constraint> out;
  for (cref r : s.learnts) {
    const constraint &c = s.cs[r];
    if (c.deleted) continue;
    normal_constraint nc;
    nc.degree = c.degree;
    for (unsigned i = 0; i < c.size; ++i) {
      nc.terms.push_back({s.coef_at(c, i), to_literal(s.lits[c.begin + i])});
    }
    out.push_back(nc);
  }
  return out;
}

long long solver::memory_bytes() const {
  const impl &s = *d_;
  long long b = (long long)(s.cs.capacity() * sizeof(constraint) + s.lits.capacity() * sizeof(ilit) +
                            s.coefs.capacity() * sizeof(long long));
  for (const auto &w : s.watches) b += (long long)(w.capacity() * sizeof(watch));
  for (const auto &o : s.occurs) b += (long long)(o.capacity() * sizeof(occurrence));
  return b;
}

}  // namespace pbs
