// Constraint weighting: when no variable is good the landscape changes
// instead of the assignment. Unsatisfied hard constraints always gain
// h_inc per unit; all soft constraints gain their initial unit weight, but
// only while the penalty is no better than the best recorded and the soft
// average stays less than 100 above the hard one.
//
// The order of the good-stack pushes and removals decides later flips, so
// every pass below changes the scores in constraint order, then literal
// order, exactly as a walk of every literal of every constraint would; it
// only leaves out what would change nothing.
#include <algorithm>

#include "basis_pms.h"

namespace {
// The good stack, what its checks read and the visit counts of one
// weighting pass, held in locals and passed by value: the score updates
// are 64-bit stores that the compiler must assume may hit any 64-bit
// field (the counts among them), and the stack updates int stores that may
// hit any int one (the fill pointer), so anything read through the solver
// or through a reference would be reloaded at every literal. store() puts
// the fill pointer and the counts back.
struct weighting_walk {
  const long long *score;
  const long long *sscore;
  const int *cur_soln;
  int *stack;
  int *index;
  int fill;
  unsigned long long visits = 0;
  unsigned long long useful = 0;

  explicit weighting_walk(const Tarnwick &t)
      : score(t.score),
        sscore(t.sscore),
        cur_soln(t.cur_soln),
        stack(t.goodvar_stack),
        index(t.already_in_goodvar_stack),
        fill(t.goodvar_stack_fill_pointer) {}

  void store(Tarnwick &t) const {
    t.goodvar_stack_fill_pointer = fill;
    t.walk_visits += visits;
    t.weighting_visits += visits;
    t.useful_walk_visits += useful;
  }

  void after_rise(int v) {
    if (score[v] + sscore[v] > 0 && index[v] == -1) {
      index[v] = fill;
      stack[fill++] = v;
    }
  }

  void after_fall(int v) {
    if (index[v] != -1 && score[v] + sscore[v] <= 0) {
      int i = index[v];
      int top_v = stack[--fill];
      stack[i] = top_v;
      index[top_v] = i;
      index[v] = -1;
    }
  }

  // The same with a branch on the literal's truth, for walks where it is
  // predictable (the literals of an unsatisfied constraint are mostly
  // false, or mostly true).
  void shift_branching(long long *T, int v, long long change, bool down, bool raising) {
    if (down) {
      T[v] -= change;
      if (raising)
        after_fall(v);
      else
        after_rise(v);
    } else {
      T[v] += change;
      if (raising)
        after_rise(v);
      else
        after_fall(v);
    }
  }

  // T[v] (score or sscore) moves down (a true literal) or up (a false
  // one) by change. A raise (delta >= 0, as every raise of the search is)
  // then checks the direction the score moved, a lowering the other: a
  // check after a rise pushes v when it is good and off the stack, one
  // after a fall removes it when it is on the stack and no longer good.
  // Whether a literal is true is a coin toss on many instances, so the
  // move and the choice of check take no branch on it.
  void shift(long long *T, int v, long long change, bool down, bool raising) {
    T[v] += down ? -change : change;
    bool check_fall = down == raising;
    bool good = score[v] + sscore[v] > 0;
    int i = index[v];
    bool on = i != -1;
    // Only a check whose test holds changes the stack: after a fall, on
    // and not good; after a rise, good and not on.
    if (on != good && on == check_fall) {
      if (on) {
        int top_v = stack[--fill];
        stack[i] = top_v;
        index[top_v] = i;
        index[v] = -1;
      } else {
        index[v] = fill;
        stack[fill++] = v;
      }
    }
  }

  // A soft constraint of one literal, from its entry: the literal changes
  // whatever the assignment.
  void shift_single(const soft_raise_entry &e, long long delta, long long *sscore_out) {
    int v = e.code >> 1;
    long long change = delta * e.change;
    ++visits;
    ++useful;
    shift(sscore_out, v, change, (e.code & 1) == cur_soln[v], delta >= 0);
  }
};

// The literals of a constraint short of its degree by gap: a true one
// changes by its coefficient per unit, a false one by the coefficient up
// to the gap.
template <class Coef, bool Raising>
__attribute__((always_inline)) inline weighting_walk shift_short(weighting_walk w,
                                                                 const basic_lit<Coef> *p,
                                                                 long long delta, long long gap,
                                                                 long long *T) {
  for (; p->var_num != 0; ++p) {
    int v = p->var_num;
    long long c = p->weight;
    bool is_true = (int)p->sense == w.cur_soln[v];
    w.shift_branching(T, v, delta * (is_true ? c : std::min(c, gap)), is_true, Raising);
  }
  return w;
}

// Changes T (score or sscore) of every literal of k by delta times its
// per-unit contribution, each change followed by its good-stack check.
// Inlined into every loop that calls it, so that the walk's fields stay in
// registers across the calls: a call would copy them through memory for
// every constraint, which costs more than the pass on a short one.
template <class Coef>
__attribute__((always_inline)) inline weighting_walk shift_constraint(const Tarnwick &t,
                                                                      weighting_walk w, int k,
                                                                      long long delta,
                                                                      long long *T) {
  const coefficient_arrays<Coef> &a = t.arrays<Coef>();
  long long d = a.clause_true_lit_thres[k];
  long long s = a.sat_count[k];
  // At or above the degree only true literals with coefficient + d - s > 0
  // change; when not even the largest coefficient does, none does and the
  // literals are not visited.
  if (s >= d && a.clause_max_weight[k] + d - s <= 0) return w;
  unsigned n = (unsigned)t.clause_lit_count[k];
  w.visits += n;
  bool raising = delta >= 0;
  const basic_lit<Coef> *p = a.clause_lit[k];
  if (s < d) {
    // Short of the degree every literal's contribution changes.
    w.useful += n;
    return raising ? shift_short<Coef, true>(w, p, delta, d - s, T)
                   : shift_short<Coef, false>(w, p, delta, d - s, T);
  }
  for (; p->var_num != 0; ++p) {
    int v = p->var_num;
    long long c = p->weight;
    if ((int)p->sense == w.cur_soln[v] && c + d - s > 0) {
      ++w.useful;
      w.shift(T, v, delta * (c + d - s), true, raising);
    }
  }
  return w;
}

// The soft half of a raise: every soft constraint gains its initial unit
// weight, in constraint order.
template <class Coef>
weighting_walk raise_soft_weights(Tarnwick &t, weighting_walk w) {
  const soft_raise_entry *e = t.soft_raise_entries.data();
  const int *runs = t.soft_runs.data();
  const int *runs_end = runs + t.soft_runs.size();
  const long long *org_unit_weight = t.org_unit_weight;
  long long *unit_weight = t.unit_weight;
  long long *sscore = t.sscore;
  for (; runs != runs_end; runs += 2) {
    for (int k = runs[0], end = runs[1]; k < end; ++k, ++e) {
      long long delta = org_unit_weight[k];
      unit_weight[k] += delta;
      if (e->code >= 0)
        w.shift_single(*e, delta, sscore);
      else if (e->code == soft_raise_walk)
        w = shift_constraint<Coef>(t, w, k, delta, sscore);
    }
  }
  return w;
}
}  // namespace

void Tarnwick::build_soft_raise() {
  if (wide_layout)
    build_soft_raise_in<long long>();
  else
    build_soft_raise_in<int>();
}

template <class Coef>
void Tarnwick::build_soft_raise_in() {
  const coefficient_arrays<Coef> &a = arrays<Coef>();
  soft_runs.clear();
  soft_raise_entries.clear();
  soft_raise_entries.reserve(num_sclauses);
  for (int k = 0; k < num_clauses; ++k) {
    if (org_clause_weight[k] == top_clause_weight) continue;
    if (soft_runs.empty() || soft_runs.back() != k) {
      soft_runs.push_back(k);
      soft_runs.push_back(k + 1);
    } else {
      soft_runs.back() = k + 1;
    }
    long long d = a.clause_true_lit_thres[k];
    soft_raise_entry e{soft_raise_walk, 0};
    if (clause_lit_count[k] == 0) {
      e.code = soft_raise_none;
    } else if (clause_lit_count[k] == 1) {
      // Its sat count is the coefficient w when the literal is true and 0
      // when it is false, so by the rules of shift_constraint the literal
      // changes by min(w, d) per unit, down when true and up when false,
      // whatever the assignment; with a degree of 0 or less it never does.
      const basic_lit<Coef> &l = a.clause_lit[k][0];
      long long change = d > 0 ? std::min<long long>(l.weight, d) : 0;
      if (change == 0)
        e.code = soft_raise_none;
      else if (change <= INT32_MAX)
        e = soft_raise_entry{l.var_num * 2 + (l.sense ? 1 : 0), (int)change};
    }
    soft_raise_entries.push_back(e);
  }
}

void Tarnwick::update_clause_weights() { increase_weights(); }

void Tarnwick::increase_weights() {
  if (wide_layout)
    increase_weights_in<long long>();
  else
    increase_weights_in<int>();
}

template <class Coef>
void Tarnwick::increase_weights_in() {
  ++weighting_steps;
  const Coef *clause_weight = arrays<Coef>().clause_weight;
  weighting_walk w(*this);
  for (int i = 0; i < hardunsat_stack_fill_pointer; ++i) {
    int k = hardunsat_stack[i];
    inc_hard_weight += clause_weight[k];
    unit_weight[k] += h_inc;
    w = shift_constraint<Coef>(*this, w, k, h_inc, score);
  }

  // The raise count keeps every weight within range (limits.cpp); on
  // ordinary instances it never binds.
  if (soft_unsat_weight >= opt_unsat_weight && ave_soft_weight - ave_hard_weight < 100 &&
      num_sclauses > 0 && soft_raises < soft_raise_limit) {
    ++soft_raises;
    long long a = total_soft_weight / num_sclauses;
    ave_soft_weight += a;
    inc_hard_weight += a;
    w = raise_soft_weights<Coef>(*this, w);
  }
  w.store(*this);

  if (num_hclauses > 0) {
    ave_hard_weight += inc_hard_weight / num_hclauses;
    inc_hard_weight %= num_hclauses;
  }
}

void Tarnwick::smooth_weights() {
  if (wide_layout)
    smooth_weights_in<long long>();
  else
    smooth_weights_in<int>();
}

template <class Coef>
void Tarnwick::smooth_weights_in() {
  // The layout's arrays, under the names the body uses.
  const Coef *clause_true_lit_thres = arrays<Coef>().clause_true_lit_thres;
  const Coef *sat_count = arrays<Coef>().sat_count;
  long long a = num_sclauses > 0 ? total_soft_weight / num_sclauses : 0;
  bool lower_soft = soft_unsat_weight < opt_unsat_weight && ave_soft_weight > a;
  if (lower_soft) {
    ave_soft_weight -= a;
    inc_hard_weight = std::max(0LL, inc_hard_weight - a);
  }
  weighting_walk w(*this);
  for (int k = 0; k < num_clauses; ++k) {
    bool unsatisfied = sat_count[k] < clause_true_lit_thres[k];
    if (org_clause_weight[k] == top_clause_weight) {
      if (unit_weight[k] == 1 && unsatisfied) continue;
      unit_weight[k] -= 1;
      w = shift_constraint<Coef>(*this, w, k, -1, score);
    } else if (lower_soft) {
      unit_weight[k] -= 1;
      w = shift_constraint<Coef>(*this, w, k, -1, sscore);
    }
  }
  w.store(*this);
}
