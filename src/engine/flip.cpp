// The flip: one variable changes value and every sat count, stack, the
// penalty, the scores of its neighbours, its own scores and the good stack
// are brought up to date incrementally.
//
// When a variable of constraint k flips, only the per-unit contributions of
// k's literals can change, and for each kind of transition of k only its
// true literals or only its false ones (both when k crosses its degree).
// Each case below adds u x (contribution after - contribution before).
#include <algorithm>
#include <climits>
#include <functional>

#include "basis_pms.h"

void Tarnwick::sat(int clause) {
  if (org_clause_weight[clause] == top_clause_weight) {
    int last_unsat_clause = hardunsat_stack[--hardunsat_stack_fill_pointer];
    int index = index_in_hardunsat_stack[clause];
    hardunsat_stack[index] = last_unsat_clause;
    index_in_hardunsat_stack[last_unsat_clause] = index;
    hard_unsat_nb--;
  } else {
    int last_unsat_clause = softunsat_stack[--softunsat_stack_fill_pointer];
    int index = index_in_softunsat_stack[clause];
    softunsat_stack[index] = last_unsat_clause;
    index_in_softunsat_stack[last_unsat_clause] = index;
  }
}

void Tarnwick::flip(int flipvar) {
  if (wide_layout) {
    if (count_useful_visits)
      flip_in<long long, true>(flipvar);
    else
      flip_in<long long, false>(flipvar);
  } else {
    if (count_useful_visits)
      flip_in<int, true>(flipvar);
    else
      flip_in<int, false>(flipvar);
  }
}

template <class Coef, bool Count>
void Tarnwick::flip_in(int flipvar) {
  // The layout's arrays, under the names the body uses.
  using lit = basic_lit<Coef>;
  lit *const *const var_lit = arrays<Coef>().var_lit;
  lit *const *const clause_lit = arrays<Coef>().clause_lit;
  const ranked_lit<Coef> *const *const clause_lit_ranked = arrays<Coef>().clause_lit_ranked;
  const Coef *const clause_true_lit_thres = arrays<Coef>().clause_true_lit_thres;
  const Coef *const clause_max_weight = arrays<Coef>().clause_max_weight;
  Coef *const sat_count = arrays<Coef>().sat_count;

  long long org_flipvar_score = score[flipvar];
  long long org_sscore = sscore[flipvar];
  cur_soln[flipvar] = 1 - cur_soln[flipvar];
  const int *value = cur_soln;
  bool untouched = true;
  unsigned long long visits = 0, useful = 0;

  // Every score change of a neighbour goes through here.
  auto add = [&](long long *T, int v, long long delta) {
    T[v] += delta;
    untouched = false;
    if constexpr (Count) useful += delta != 0;
  };
  // Calls f(v, w) for every literal of k but the flipped variable's whose
  // truth is `truth` and whose coefficient w exceeds `bound`: the only
  // literals whose contribution the passes below can change. The ranked
  // list reaches them without walking the others; a constraint without one
  // has equal coefficients, which all exceed the bound when this is called.
  auto literals_above = [&](int k, bool truth, long long bound, auto f) {
    const ranked_lit<Coef> *r = clause_lit_ranked[k];
    const truth_entry *order = clause_truth_order[k];
    if (order != nullptr) {
      int t = clause_true_count[k];
      const truth_entry *first = truth ? order : order + t;
      const truth_entry *last = truth ? order + t : order + clause_lit_count[k];
      for (const truth_entry *e = first; e != last; ++e) {
        int v = e->code >> 1;
        if (v != flipvar) f(v, clause_max_weight[k]);
      }
      visits += (unsigned long long)(last - first);
    } else if (r != nullptr) {
      const ranked_lit<Coef> *first = r;
      for (; r->weight > bound; ++r) {
        int v = r->var();
        if (v != flipvar && (r->sense() == (value[v] != 0)) == truth) f(v, (long long)r->weight);
      }
      visits += (unsigned long long)(r - first);
    } else {
      for (const lit *p = clause_lit[k]; p->var_num != 0; ++p) {
        int v = p->var_num;
        if (v != flipvar && ((int)p->sense == value[v]) == truth) f(v, (long long)p->weight);
      }
      visits += (unsigned)clause_lit_count[k];
    }
  };

  const lit *const occurrences = arrays<Coef>().var_lit_pool.data();
  const int count = var_lit_count[flipvar];
  for (int i = 0; i < count; ++i) {
    const lit &occurrence = var_lit[flipvar][i];
    int k = occurrence.clause_num;
    // The constraints of a variable lie anywhere in memory; the data of the
    // one after next is fetched while this one is handled. Its literals are
    // fetched too when the variable is in few constraints: with many, most
    // of their passes are skipped and the fetches only crowd the cache.
    if (i + 2 < count) {
      int ahead = var_lit[flipvar][i + 2].clause_num;
      __builtin_prefetch(&org_clause_weight[ahead]);
      __builtin_prefetch(&sat_count[ahead]);
      __builtin_prefetch(&clause_true_lit_thres[ahead]);
      __builtin_prefetch(&clause_max_weight[ahead]);
      __builtin_prefetch(&unit_weight[ahead]);
      if (count <= 32) __builtin_prefetch(clause_lit[ahead]);
    }
    bool hard = org_clause_weight[k] == top_clause_weight;
    long long *T = hard ? score : sscore;
    // Differences are formed in 64 bits: equal to 32-bit arithmetic wherever
    // that does not wrap, and exact where it would. In the wide layout the
    // reader's limits keep |degree| + the coefficients within 64 bits.
    long long w = occurrence.weight;
    long long d = clause_true_lit_thres[k];
    long long s = sat_count[k];
    long long u = unit_weight[k];
    bool became_true = (int)occurrence.sense == value[flipvar];
    long long s1 = became_true ? s + w : s - w;
    if (clause_truth_order[k] != nullptr)
      move_across_split(k, (int)(&occurrence - occurrences), became_true);

    if (!hard) {
      if (became_true) {
        if (s < d) soft_unsat_weight -= std::min(w, d - s) * org_unit_weight[k];
      } else if (s1 < d) {
        soft_unsat_weight += std::min(w, d - s1) * org_unit_weight[k];
      }
    }

    // Only literals whose coefficient exceeds a bound can change: false
    // literals whose coefficient exceeds the deficit after (T1) or before
    // (F3), true ones whose coefficient exceeds the slack before (T3) or
    // after (F1). When the largest coefficient does not, the pass is
    // skipped without touching the literals. T2 and F2 change every
    // literal.
    long long m = clause_max_weight[k];
    if (became_true) {
      if (s1 <= d) {  // T1: still short of the degree, false literals gain less
        if (m > d - s1)
          literals_above(k, false, d - s1, [&](int v, long long w2) {
            add(T, v, -(std::min(w2, d - s) - std::min(w2, d - s1)) * u);
          });
      } else if (s > d) {  // T3: satisfied before and after
        if (m > s - d)
          literals_above(k, true, s - d, [&](int v, long long w2) {
            add(T, v, (std::max(0LL, w2 + d - s) - std::max(0LL, w2 + d - s1)) * u);
          });
      } else if (clause_truth_order[k] != nullptr) {  // T2 over the split
        // True literals change; false ones only when the constraint was
        // short of its degree before.
        literals_above(k, true, -1, [&](int v, long long w2) {
          add(T, v, (w2 - std::max(0LL, w2 + d - s1)) * u);
        });
        if (s < d)
          literals_above(k, false, -1,
                         [&](int v, long long w2) { add(T, v, -std::min(w2, d - s) * u); });
      } else {  // T2: reaches the degree now
        for (const lit *p = clause_lit[k]; p->var_num != 0; ++p) {
          int v = p->var_num;
          if (v == flipvar) continue;
          long long w2 = p->weight;
          if ((int)p->sense == value[v])
            add(T, v, (w2 - std::max(0LL, w2 + d - s1)) * u);
          else
            add(T, v, -std::min(w2, d - s) * u);
        }
        visits += (unsigned)clause_lit_count[k];
      }
    } else {
      if (s1 >= d) {  // F1: satisfied before and after
        if (m > s1 - d)
          literals_above(k, true, s1 - d, [&](int v, long long w2) {
            add(T, v, -(std::max(0LL, w2 + d - s1) - std::max(0LL, w2 + d - s)) * u);
          });
      } else if (s < d) {  // F3: short of the degree before and after
        if (m > d - s)
          literals_above(k, false, d - s, [&](int v, long long w2) {
            add(T, v, (std::min(w2, d - s1) - std::min(w2, d - s)) * u);
          });
      } else if (clause_truth_order[k] != nullptr) {  // F2 over the split
        // False literals change; true ones only when the constraint was
        // above its degree before.
        if (s > d)
          literals_above(k, true, -1, [&](int v, long long w2) {
            add(T, v, -(w2 - std::max(0LL, w2 + d - s)) * u);
          });
        literals_above(k, false, -1,
                       [&](int v, long long w2) { add(T, v, std::min(w2, d - s1) * u); });
      } else {  // F2: falls below the degree now
        for (const lit *p = clause_lit[k]; p->var_num != 0; ++p) {
          int v = p->var_num;
          if (v == flipvar) continue;
          long long w2 = p->weight;
          if ((int)p->sense == value[v])
            add(T, v, -(w2 - std::max(0LL, w2 + d - s)) * u);
          else
            add(T, v, std::min(w2, d - s1) * u);
        }
        visits += (unsigned)clause_lit_count[k];
      }
    }

    if (s < d && d <= s1)
      sat(k);
    else if (s1 < d && d <= s)
      unsat(k);
    sat_count[k] = (Coef)s1;
  }
  lits_visited += visits;
  if constexpr (Count) useful_visits += useful;

  // Flipping back would undo exactly what the old scores measured. This
  // holds for a variable that a constraint names twice as well: the sum of
  // its per-literal contributions would claim gains in both of its values
  // there, and a search led by it can flip that one variable for ever.
  score[flipvar] = -org_flipvar_score;
  sscore[flipvar] = -org_sscore;
  neighbours_untouched = untouched;
  update_goodvarstack1_in<Coef>(flipvar);
}

void Tarnwick::move_across_split(int k, int occurrence, bool became_true) {
  // The literal swaps places with the entry at the border on its old side,
  // and the border moves past it.
  truth_entry *order = clause_truth_order[k];
  int t = clause_true_count[k];
  int slot = occurrence_slot[occurrence];
  int border = became_true ? t : t - 1;
  truth_entry moved = order[border];
  order[border] = order[slot];
  order[slot] = moved;
  occurrence_slot[moved.occurrence] = slot;
  occurrence_slot[occurrence] = border;
  clause_true_count[k] = became_true ? t + 1 : t - 1;
}

void Tarnwick::update_goodvarstack1(int flipvar) {
  if (wide_layout)
    update_goodvarstack1_in<long long>(flipvar);
  else
    update_goodvarstack1_in<int>(flipvar);
}

template <class Coef>
void Tarnwick::update_goodvarstack1_in(int flipvar) {
  // Between flips every variable on the stack is good, and a flip changes
  // the scores of the flipped variable and its neighbours only, so only
  // those can have to leave. A scan of the whole stack from the top down
  // removes the bad entries in decreasing order of position, each replaced
  // by the entry then on top, which is good; removing the same entries in
  // the same order leaves the same stack. Their positions gather at the
  // front of temp_goodvar, the neighbours to push, in list order, at its
  // back.
  int removals = 0, additions = num_vars + 1;
  auto examine = [&](int v) {
    long long total = score[v] + sscore[v];
    int position = already_in_goodvar_stack[v];
    if (position != -1) {
      if (total <= 0) temp_goodvar[removals++] = position;
    } else if (total > 0) {
      temp_goodvar[--additions] = v;
    }
  };
  if (already_in_goodvar_stack[flipvar] != -1 && score[flipvar] + sscore[flipvar] <= 0)
    temp_goodvar[removals++] = already_in_goodvar_stack[flipvar];

  // When no neighbour's score changed, no neighbour on the stack can have
  // to leave, and the only neighbours to push are listed off-stack good
  // ones. With at most one of them the order of the neighbours does not
  // matter and no walk is needed.
  bool walk = true;
  if (neighbours_untouched && !offstack_good_overflow) {
    drop_stale_offstack(flipvar);
  }
  if (neighbours_untouched && !offstack_good_overflow && offstack_good_count <= 8) {
    int found = 0, only = 0;
    for (int j = 0; j < offstack_good_count && found < 2; ++j) {
      if (shares_constraint_in<Coef>(offstack_good[j], flipvar)) {
        ++found;
        only = offstack_good[j];
      }
    }
    if (found < 2) {
      walk = false;
      if (found == 1) temp_goodvar[--additions] = only;
    }
  }
  neighbours_untouched = false;

  if (!walk) {
    // Nothing to examine beyond the flipped variable and the one listed.
  } else if (neighbor_lists_stored) {
    for (int i = 0; i < var_neighbor_count[flipvar]; ++i) examine(var_neighbor[flipvar][i]);
  } else {
    // The walk that builds a stored list, with a stamp for this flip in
    // place of marks that would have to be cleared again.
    if (neighbor_stamp == INT_MAX) {
      for (int v = 0; v <= num_vars; ++v) neighbor_flag[v] = 0;
      neighbor_stamp = 0;
    }
    int stamp = ++neighbor_stamp;
    neighbor_flag[flipvar] = stamp;
    // The constraints lie anywhere in memory: their starts are fetched some
    // iterations ahead, so the walk does not wait for each in turn.
    const basic_lit<Coef> *occurrence = arrays<Coef>().var_lit[flipvar];
    int count = var_lit_count[flipvar];
    int *const *starts = clause_var.data();
    for (int i = 0; i < count; ++i) {
      if (i + 8 < count) __builtin_prefetch(&starts[occurrence[i + 8].clause_num]);
      if (i + 4 < count) __builtin_prefetch(starts[occurrence[i + 4].clause_num]);
      for (const int *p = starts[occurrence[i].clause_num]; *p != 0; ++p) {
        int v = *p;
        if (neighbor_flag[v] != stamp) {
          neighbor_flag[v] = stamp;
          examine(v);
        }
      }
    }
  }

  if (removals > 0 && (long long)removals * 8 > goodvar_stack_fill_pointer) {
    // Many leave a short stack: the scan of the whole stack from the top
    // down is cheaper than sorting their positions, and removes the same
    // entries in the same order.
    for (int i = goodvar_stack_fill_pointer - 1; i >= 0; --i) {
      int v = goodvar_stack[i];
      if (score[v] + sscore[v] <= 0) {
        int top_v = goodvar_stack[--goodvar_stack_fill_pointer];
        goodvar_stack[i] = top_v;
        already_in_goodvar_stack[top_v] = i;
        already_in_goodvar_stack[v] = -1;
      }
    }
    removals = 0;
  }
  if (removals > 1) std::sort(temp_goodvar, temp_goodvar + removals, std::greater<int>());
  for (int r = 0; r < removals; ++r) {
    int i = temp_goodvar[r];
    int v = goodvar_stack[i];
    int top_v = goodvar_stack[--goodvar_stack_fill_pointer];
    goodvar_stack[i] = top_v;
    already_in_goodvar_stack[top_v] = i;
    already_in_goodvar_stack[v] = -1;
  }
  for (int j = num_vars; j >= additions; --j) {
    int v = temp_goodvar[j];
    already_in_goodvar_stack[v] = goodvar_stack_fill_pointer;
    goodvar_stack[goodvar_stack_fill_pointer++] = v;
  }
  if (score[flipvar] + sscore[flipvar] > 0 && !offstack_good_overflow) {
    if (offstack_good_count == offstack_good_capacity) drop_stale_offstack(flipvar);
    if (offstack_good_count < offstack_good_capacity)
      offstack_good[offstack_good_count++] = flipvar;
    else
      offstack_good_overflow = true;
  }
  // A full list has lost track; once every num_vars flips, at a cost of
  // one pass over the variables, it is rebuilt if it fits again.
  if (offstack_good_overflow && ++offstack_good_wait >= num_vars) {
    offstack_good_wait = 0;
    int count = 0;
    for (int v = 1; v <= num_vars && count <= offstack_good_capacity; ++v) {
      if (already_in_goodvar_stack[v] == -1 && score[v] + sscore[v] > 0) {
        if (count < offstack_good_capacity) offstack_good[count] = v;
        ++count;
      }
    }
    if (count <= offstack_good_capacity) {
      offstack_good_count = count;
      offstack_good_overflow = false;
    }
  }
}

void Tarnwick::drop_stale_offstack(int flipvar) {
  // Entries of the flipped variable go too: it is listed afresh when good.
  int kept = 0;
  for (int j = 0; j < offstack_good_count; ++j) {
    int v = offstack_good[j];
    if (v != flipvar && already_in_goodvar_stack[v] == -1 && score[v] + sscore[v] > 0)
      offstack_good[kept++] = v;
  }
  offstack_good_count = kept;
}

bool Tarnwick::shares_constraint(int a, int b) const {
  return wide_layout ? shares_constraint_in<long long>(a, b) : shares_constraint_in<int>(a, b);
}

template <class Coef>
bool Tarnwick::shares_constraint_in(int a, int b) const {
  // Both occurrence lists run in increasing constraint order.
  const basic_lit<Coef> *const *var_lit = arrays<Coef>().var_lit;
  const basic_lit<Coef> *p = var_lit[a], *q = var_lit[b];
  const basic_lit<Coef> *p_end = p + var_lit_count[a], *q_end = q + var_lit_count[b];
  while (p < p_end && q < q_end) {
    if (p->clause_num == q->clause_num) return true;
    if (p->clause_num < q->clause_num)
      ++p;
    else
      ++q;
  }
  return false;
}
