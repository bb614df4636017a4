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

void Tarnwick::unsat(int clause) {
  if (org_clause_weight[clause] == top_clause_weight) {
    index_in_hardunsat_stack[clause] = hardunsat_stack_fill_pointer;
    hardunsat_stack[hardunsat_stack_fill_pointer++] = clause;
    hard_unsat_nb++;
  } else {
    index_in_softunsat_stack[clause] = softunsat_stack_fill_pointer;
    softunsat_stack[softunsat_stack_fill_pointer++] = clause;
  }
}

namespace {
// The literal of `occurrence` swaps places with the entry at the border on
// its old side of a split whose true entries end at `true_end`, and the
// border moves past it.
__attribute__((always_inline)) inline void swap_to_border(Tarnwick::truth_entry *order,
                                                          int &true_end, int *slots, int occurrence,
                                                          bool became_true) {
  int t = true_end;
  int slot = slots[occurrence];
  int border = became_true ? t : t - 1;
  Tarnwick::truth_entry moved = order[border];
  order[border] = order[slot];
  order[slot] = moved;
  slots[moved.occurrence] = slot;
  slots[occurrence] = border;
  true_end = became_true ? t + 1 : t - 1;
}
}  // namespace

// Both are inlined into the flip, whose loop would otherwise keep its
// values in memory across the call.
__attribute__((always_inline)) inline void Tarnwick::move_across_split(int k, int occurrence,
                                                                       bool became_true) {
  swap_to_border(clause_truth_order[k], clause_true_count[k], occurrence_slot.data(), occurrence,
                 became_true);
}

template <class Coef>
__attribute__((always_inline)) inline void Tarnwick::move_across_group(int k, int occurrence,
                                                                       bool became_true,
                                                                       Coef weight) {
  truth_group<Coef> *g = group_of(arrays<Coef>().clause_groups[k], clause_true_count[k], weight);
  swap_to_border(clause_truth_order[k], g->true_end, occurrence_slot.data(), occurrence,
                 became_true);
}

void Tarnwick::flip(int flipvar) {
  bool in_short = var_in_short[flipvar] != 0;
  if (wide_layout) {
    if (count_useful_visits)
      in_short ? flip_in<long long, true, true>(flipvar) : flip_in<long long, true, false>(flipvar);
    else
      in_short ? flip_in<long long, false, true>(flipvar)
               : flip_in<long long, false, false>(flipvar);
  } else {
    if (count_useful_visits)
      in_short ? flip_in<int, true, true>(flipvar) : flip_in<int, true, false>(flipvar);
    else
      in_short ? flip_in<int, false, true>(flipvar) : flip_in<int, false, false>(flipvar);
  }
}

template <class Coef, bool Count, bool Short>
void Tarnwick::flip_in(int flipvar) {
  // The layout's arrays, under the names the body uses.
  using lit = basic_lit<Coef>;
  // The constraints' literals: the pool and each one's offset in it.
  const lit *const clause_base = arrays<Coef>().clause_lit.base();
  const unsigned *const clause_start = arrays<Coef>().clause_lit.offsets;
  const ranked_lit<Coef> *const ranked_base = arrays<Coef>().clause_lit_ranked.base();
  const unsigned *const ranked_start = arrays<Coef>().clause_lit_ranked.offsets;
  const truth_group<Coef> *const *const clause_groups = arrays<Coef>().clause_groups;
  const Coef *const clause_true_lit_thres = arrays<Coef>().clause_true_lit_thres;
  Coef *const sat_count = arrays<Coef>().sat_count;

  // Kept in a local: the score updates store 64-bit values, which the
  // compiler must otherwise assume may change the member.
  long long penalty = soft_unsat_weight;

  long long org_flipvar_score = score[flipvar];
  long long org_sscore = sscore[flipvar];
  cur_soln[flipvar] = 1 - cur_soln[flipvar];
  const int *value = cur_soln;
  bool untouched = true;
  unsigned long long visits = 0, useful = 0;
  // Without stored neighbour lists, meeting the neighbours means walking
  // every constraint of the flipped variable, so the variables whose
  // scores change are listed for the good-stack update, which then walks
  // only to put the ones to push in order. With stored lists the walk is
  // cheaper than the listing.
  const bool listing = !neighbor_lists_stored;
  const int stamp = listing ? next_var_mark() : 0;
  int *const mark = var_mark;
  int *const touched_list = touched;
  int touched_fill = 0;

  // Every score change of a neighbour goes through here.
  // Both helpers are inlined wherever they are used: a call would take the
  // addresses of the locals they update and keep those in memory for the
  // whole flip.
  auto add = [&](long long *T, int v, long long delta) __attribute__((always_inline)) {
    T[v] += delta;
    untouched = false;
    if (listing) {
      // Without a branch: whether v is new here is a coin toss to the
      // processor on long constraints that share many variables.
      bool fresh = mark[v] != stamp;
      mark[v] = stamp;
      touched_list[touched_fill] = v;
      touched_fill += fresh;
    }
    if constexpr (Count) useful += delta != 0;
  };
  // Calls f(v, w) for every literal of k but the flipped variable's whose
  // truth is `truth` and whose coefficient w exceeds `bound`: the only
  // literals whose contribution the passes below can change. The groups
  // reach them without walking the others, the ranked list without those
  // of lower coefficients; a constraint without either has equal
  // coefficients, which all exceed the bound when this is called.
  auto literals_above = [&](int k, unsigned char kind, bool truth, long long bound, long long m,
                            auto f) __attribute__((always_inline)) {
    if (kind & kind_split) {
      const truth_entry *order = clause_truth_order[k];
      int t = clause_true_count[k];
      const truth_entry *first = truth ? order : order + t;
      const truth_entry *last = truth ? order + t : order + clause_lit_count[k];
      for (const truth_entry *e = first; e != last; ++e) {
        int v = e->code >> 1;
        if (v != flipvar) f(v, m);
      }
      visits += (unsigned long long)(last - first);
    } else if (kind & kind_grouped) {
      const truth_entry *order = clause_truth_order[k];
      for (const truth_group<Coef> *g = clause_groups[k]; g->weight > bound; ++g) {
        const truth_entry *first = order + (truth ? g->begin : g->true_end);
        const truth_entry *last = order + (truth ? g->true_end : g[1].begin);
        long long w2 = g->weight;
        for (const truth_entry *e = first; e != last; ++e) {
          int v = e->code >> 1;
          if (v != flipvar) f(v, w2);
        }
        visits += (unsigned long long)(last - first);
      }
    } else if (kind & kind_ranked) {
      const ranked_lit<Coef> *r = ranked_base + ranked_start[k];
      const ranked_lit<Coef> *first = r;
      for (; r->weight > bound; ++r) {
        int v = r->var();
        if (v != flipvar && (r->sense() == (value[v] != 0)) == truth) f(v, (long long)r->weight);
      }
      visits += (unsigned long long)(r - first);
    } else {
      for (const lit *p = clause_base + clause_start[k]; p->var_num != 0; ++p) {
        int v = p->var_num;
        if (v != flipvar && ((int)p->sense == value[v]) == truth) f(v, (long long)p->weight);
      }
      visits += (unsigned)clause_lit_count[k];
    }
  };

  const lit *const occurrences = arrays<Coef>().var_lit_pool.data();
  const int count = var_lit_count[flipvar];
  const bool fetch = fetch_ahead;
  const lit *const flipped = arrays<Coef>().var_lit.at(flipvar);
  for (int i = 0; i < count; ++i) {
    const lit &occurrence = flipped[i];
    int k = occurrence.clause_num;
    // The constraints of a variable lie anywhere in memory; the data of the
    // one after next is fetched while this one is handled. Its literals are
    // fetched too when the variable is in few constraints: with many, most
    // of their passes are skipped and the fetches only crowd the cache.
    // Which list a pass walks is told by the constraint's kind and read
    // from an array of pointers; the kind and the pointers are fetched four
    // constraints ahead, so that two ahead the list can be fetched without
    // waiting for them.
    if (!Short && fetch && i + 4 < count) {
      int further = flipped[i + 4].clause_num;
      __builtin_prefetch(&clause_kind[further]);
      __builtin_prefetch(&clause_truth_order[further]);
      __builtin_prefetch(&ranked_start[further]);
      __builtin_prefetch(&clause_groups[further]);
      __builtin_prefetch(&clause_start[further]);
    }
    if (fetch && i + 2 < count) {
      int ahead = flipped[i + 2].clause_num;
      __builtin_prefetch(&sat_count[ahead]);
      __builtin_prefetch(&clause_true_lit_thres[ahead]);
      __builtin_prefetch(&unit_weight[ahead]);
      unsigned char ahead_kind = Short ? 0 : clause_kind[ahead];
      const void *list =
          ahead_kind & (kind_split | kind_grouped) ? (const void *)clause_truth_order[ahead]
          : ahead_kind & kind_ranked ? (const void *)(ranked_base + ranked_start[ahead])
                                     : (const void *)(clause_base + clause_start[ahead]);
      __builtin_prefetch(list);
      if (ahead_kind & kind_grouped) __builtin_prefetch(clause_groups[ahead]);
    }
    // The constraints of a variable in short ones only have no split, no
    // groups, and their ranked lists are not worth the bounds' tests: each
    // pass walks the few literals in line order.
    const unsigned char kind = Short ? clause_kind[k] & kind_hard : clause_kind[k];
    bool hard = (kind & kind_hard) != 0;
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
    if (kind & kind_split) move_across_split(k, (int)(&occurrence - occurrences), became_true);
    if (kind & kind_grouped)
      move_across_group<Coef>(k, (int)(&occurrence - occurrences), became_true, occurrence.weight);

    if (!hard) {
      if (became_true) {
        if (s < d) penalty -= std::min(w, d - s) * org_unit_weight[k];
      } else if (s1 < d) {
        penalty += std::min(w, d - s1) * org_unit_weight[k];
      }
    }

    // Only literals whose coefficient exceeds a bound can change: false
    // literals whose coefficient exceeds the deficit after (T1) or before
    // (F3), true ones whose coefficient exceeds the slack before (T3) or
    // after (F1). When the largest coefficient does not, the pass is
    // skipped without touching the literals. T2 and F2 change every
    // literal.
    // The largest coefficient: the flipped literal's when they are all
    // equal, the first group's or the first of the ranked list otherwise.
    long long m = kind & kind_grouped  ? (long long)clause_groups[k]->weight
                  : kind & kind_ranked ? (long long)ranked_base[ranked_start[k]].weight
                                       : w;
    // Whether a pass may change anything: always taken in short
    // constraints, whose largest coefficient is not at hand.
    auto above = [&](long long bound) { return Short || m > bound; };
    if (became_true) {
      if (s1 <= d) {  // T1: still short of the degree, false literals gain less
        if (above(d - s1))
          literals_above(k, kind, false, d - s1, m, [&](int v, long long w2) {
            add(T, v, -(std::min(w2, d - s) - std::min(w2, d - s1)) * u);
          });
      } else if (s > d) {  // T3: satisfied before and after
        if (above(s - d))
          literals_above(k, kind, true, s - d, m, [&](int v, long long w2) {
            add(T, v, (std::max(0LL, w2 + d - s) - std::max(0LL, w2 + d - s1)) * u);
          });
      } else if (kind & (kind_split | kind_grouped)) {  // T2 over the splits
        // True literals change; false ones only when the constraint was
        // short of its degree before. Every coefficient exceeds 0.
        literals_above(k, kind, true, 0, m, [&](int v, long long w2) {
          add(T, v, (w2 - std::max(0LL, w2 + d - s1)) * u);
        });
        if (s < d)
          literals_above(k, kind, false, 0, m,
                         [&](int v, long long w2) { add(T, v, -std::min(w2, d - s) * u); });
      } else {  // T2: reaches the degree now
        for (const lit *p = clause_base + clause_start[k]; p->var_num != 0; ++p) {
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
        if (above(s1 - d))
          literals_above(k, kind, true, s1 - d, m, [&](int v, long long w2) {
            add(T, v, -(std::max(0LL, w2 + d - s1) - std::max(0LL, w2 + d - s)) * u);
          });
      } else if (s < d) {  // F3: short of the degree before and after
        if (above(d - s))
          literals_above(k, kind, false, d - s, m, [&](int v, long long w2) {
            add(T, v, (std::min(w2, d - s1) - std::min(w2, d - s)) * u);
          });
      } else if (kind & (kind_split | kind_grouped)) {  // F2 over the splits
        // False literals change; true ones only when the constraint was
        // above its degree before.
        if (s > d)
          literals_above(k, kind, true, 0, m, [&](int v, long long w2) {
            add(T, v, -(w2 - std::max(0LL, w2 + d - s)) * u);
          });
        literals_above(k, kind, false, 0, m,
                       [&](int v, long long w2) { add(T, v, std::min(w2, d - s1) * u); });
      } else {  // F2: falls below the degree now
        for (const lit *p = clause_base + clause_start[k]; p->var_num != 0; ++p) {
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
  soft_unsat_weight = penalty;
  lits_visited += visits;
  if constexpr (Count) useful_visits += useful;

  // Flipping back would undo exactly what the old scores measured. This
  // holds for a variable that a constraint names twice as well: the sum of
  // its per-literal contributions would claim gains in both of its values
  // there, and a search led by it can flip that one variable for ever.
  score[flipvar] = -org_flipvar_score;
  sscore[flipvar] = -org_sscore;
  if (repeated_in_clause[flipvar]) bound_drift_in<Coef>(flipvar);
  // An untouched neighbourhood is an empty list of touched variables.
  touched_count = listing ? touched_fill : untouched ? 0 : -1;
  update_goodvarstack1_in<Coef>(flipvar);
}

template <class Coef>
void Tarnwick::bound_drift_in(int v) {
  // The sums are within the weighting's limits, and each drift within
  // repeated_drift_limit, which leaves room for both in 64 bits; their
  // difference is formed wider, as the negated scores include the old drift.
  long long hard, soft;
  compute_scores_in<Coef>(v, hard, soft);
  const __int128 limit = repeated_drift_limit;
  auto bounded = [&](long long kept, long long sum) {
    __int128 drift = std::clamp((__int128)kept - sum, -limit, limit);
    return (long long)(sum + drift);
  };
  score[v] = bounded(score[v], hard);
  sscore[v] = bounded(sscore[v], soft);
}

void Tarnwick::update_goodvarstack1(int flipvar) {
  if (wide_layout)
    update_goodvarstack1_in<long long>(flipvar);
  else
    update_goodvarstack1_in<int>(flipvar);
}

int Tarnwick::next_var_mark() {
  if (var_mark_stamp == INT_MAX) {
    for (int v = 0; v <= num_vars; ++v) var_mark[v] = 0;
    var_mark_stamp = 0;
  }
  return ++var_mark_stamp;
}

template <class Coef>
void Tarnwick::update_goodvarstack1_in(int flipvar) {
  // Between flips every variable on the stack is good, and a flip changes
  // the scores of the flipped variable and its neighbours only, so only
  // those can have to leave. A scan of the whole stack from the top down
  // removes the bad entries in decreasing order of position, each replaced
  // by the entry then on top, which is good; removing the same entries in
  // the same order leaves the same stack. Their positions gather at the
  // front of temp_goodvar, the neighbours to push, in the order of the
  // flipped variable's neighbour list, at its back.
  int removals = 0, additions = num_vars + 1;
  if (already_in_goodvar_stack[flipvar] != -1 && score[flipvar] + sscore[flipvar] <= 0)
    temp_goodvar[removals++] = already_in_goodvar_stack[flipvar];

  // Calls f on the neighbours of flipvar in the order of its neighbour
  // list until f returns false: the stored list, or the walk that builds
  // it, with a stamp for this flip in place of marks to clear.
  auto for_each_neighbour = [&](auto f) {
    if (neighbor_lists_stored) {
      const int *list = var_neighbor[flipvar];
      for (int i = 0; i < var_neighbor_count[flipvar]; ++i)
        if (!f(list[i])) return;
      return;
    }
    int walk_stamp = next_neighbor_stamp();
    neighbor_flag[flipvar] = walk_stamp;
    // The constraints lie anywhere in memory: their starts are fetched some
    // iterations ahead, so the walk does not wait for each in turn.
    const basic_lit<Coef> *occurrence = arrays<Coef>().var_lit[flipvar];
    int count = var_lit_count[flipvar];
    const int *const pool = clause_var_pool.data();
    const unsigned *const starts = clause_var.data();
    for (int i = 0; i < count; ++i) {
      if (i + 8 < count) __builtin_prefetch(&starts[occurrence[i + 8].clause_num]);
      if (i + 4 < count) __builtin_prefetch(pool + starts[occurrence[i + 4].clause_num]);
      for (const int *p = pool + starts[occurrence[i].clause_num]; *p != 0; ++p) {
        int v = *p;
        if (neighbor_flag[v] != walk_stamp) {
          neighbor_flag[v] = walk_stamp;
          if (!f(v)) return;
        }
      }
    }
  };

  // Only what the flip touched can leave or join, besides off-stack good
  // neighbours, which the list of them names unless it overflowed. With
  // that list short and the touched ones known, the variables to push are
  // marked and found in neighbour order, and with at most one of them no
  // walk is needed at all. Otherwise every neighbour is examined.
  bool by_touched = touched_count >= 0 && !offstack_good_overflow;
  if (by_touched) {
    drop_stale_offstack(flipvar);
    by_touched = offstack_good_count <= 8 || !neighbor_lists_stored;
  }
  if (by_touched) {
    int stamp = next_var_mark();
    int found = 0;
    for (int i = 0; i < touched_count; ++i) {
      int v = touched[i];
      long long total = score[v] + sscore[v];
      int position = already_in_goodvar_stack[v];
      if (position != -1) {
        if (total <= 0) temp_goodvar[removals++] = position;
      } else if (total > 0) {
        var_mark[v] = stamp;
        temp_goodvar[--additions] = v;
        ++found;
      }
    }
    if (neighbor_lists_stored) {
      // Listed off-stack good neighbours join; a walk of the stored list
      // puts two or more in order.
      for (int j = 0; j < offstack_good_count; ++j) {
        int v = offstack_good[j];
        if (var_mark[v] != stamp && shares_constraint_in<Coef>(v, flipvar)) {
          var_mark[v] = stamp;
          temp_goodvar[--additions] = v;
          ++found;
        }
      }
      if (found > 1) {
        additions = num_vars + 1;
        for_each_neighbour([&](int v) {
          if (var_mark[v] != stamp) return true;
          temp_goodvar[--additions] = v;
          return --found > 0;
        });
      }
    } else {
      order_additions_in<Coef>(flipvar, stamp, found, additions);
    }
  } else {
    for_each_neighbour([&](int v) {
      long long total = score[v] + sscore[v];
      int position = already_in_goodvar_stack[v];
      // One test that is rarely true: whether v is on the stack and bad or
      // off it and good.
      if ((position != -1) != (total > 0)) {
        if (position != -1)
          temp_goodvar[removals++] = position;
        else
          temp_goodvar[--additions] = v;
      }
      return true;
    });
  }
  touched_count = -1;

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
    if (offstack_good_count == offstack_good_limit) drop_stale_offstack(flipvar);
    if (offstack_good_count < offstack_good_limit)
      offstack_good[offstack_good_count++] = flipvar;
    else
      offstack_good_overflow = true;
  }
  // A full list has lost track; once every num_vars flips, at a cost of
  // one pass over the variables, it is rebuilt if it fits again.
  if (offstack_good_overflow && ++offstack_good_wait >= num_vars) {
    offstack_good_wait = 0;
    int count = 0;
    for (int v = 1; v <= num_vars && count <= offstack_good_limit; ++v) {
      if (already_in_goodvar_stack[v] == -1 && score[v] + sscore[v] > 0) {
        if (count < offstack_good_limit) offstack_good[count] = v;
        ++count;
      }
    }
    if (count <= offstack_good_limit) {
      offstack_good_count = count;
      offstack_good_overflow = false;
    }
  }
}

template <class Coef>
void Tarnwick::order_additions_in(int flipvar, int stamp, int found, int &additions) {
  // The variables to push sit in temp_goodvar from `additions` up, marked
  // with `stamp`; listed off-stack good variables join them if they are
  // neighbours. They must be pushed in the order in which the walk over
  // the flipped variable's constraints (constraint order, then line order)
  // first meets them. Either that walk is made, or, when it is longer
  // than finding each one's first meeting, those are found and sorted.
  const basic_lit<Coef> *occurrence = arrays<Coef>().var_lit[flipvar];
  int count = var_lit_count[flipvar];
  long long walk = 0;
  for (int i = 0; i < count; ++i) walk += clause_lit_count[occurrence[i].clause_num];
  int candidates = found + offstack_good_count;
  if (candidates == 0 || (found == 1 && offstack_good_count == 0)) return;
  // Finding one first meeting costs about a merge of two occurrence lists
  // and a scan of half a line.
  if ((long long)candidates * (2LL * count + 32 + walk / (2 * count)) >= walk) {
    for (int j = 0; j < offstack_good_count; ++j) var_mark[offstack_good[j]] = stamp;
    bool all_known = offstack_good_count == 0;
    additions = num_vars + 1;
    int walk_stamp = next_neighbor_stamp();
    neighbor_flag[flipvar] = walk_stamp;
    for (int i = 0; i < count; ++i) {
      for (const int *p = clause_var_pool.data() + clause_var[occurrence[i].clause_num]; *p != 0;
           ++p) {
        int v = *p;
        if (neighbor_flag[v] == walk_stamp) continue;
        neighbor_flag[v] = walk_stamp;
        if (var_mark[v] != stamp) continue;
        temp_goodvar[--additions] = v;
        if (all_known && --found == 0) return;
      }
    }
    return;
  }
  for (int j = 0; j < offstack_good_count; ++j) {
    int v = offstack_good[j];
    if (var_mark[v] == stamp) continue;
    var_mark[v] = stamp;
    temp_goodvar[--additions] = v;
  }
  // The first meeting of v: the first constraint the two share (both
  // occurrence lists run in increasing constraint order), then v's first
  // position in its line. Those that share none are not neighbours.
  int kept = num_vars + 1;
  for (int j = num_vars; j >= additions; --j) {
    int v = temp_goodvar[j];
    const basic_lit<Coef> *p = occurrence, *p_end = occurrence + count;
    const basic_lit<Coef> *q = arrays<Coef>().var_lit[v], *q_end = q + var_lit_count[v];
    while (p < p_end && q < q_end && p->clause_num != q->clause_num) {
      if (p->clause_num < q->clause_num)
        ++p;
      else
        ++q;
    }
    if (p == p_end || q == q_end) continue;
    int c = p->clause_num;
    const int *start = clause_var_pool.data() + clause_var[c], *at = start;
    while (*at != v) ++at;
    push_key[v] = ((long long)c << 32) | (long long)(at - start);
    temp_goodvar[--kept] = v;
  }
  additions = kept;
  // Pushed from the top of temp_goodvar down: the first met goes last.
  std::sort(temp_goodvar + additions, temp_goodvar + num_vars + 1,
            [&](int x, int y) { return push_key[x] > push_key[y]; });
}

int Tarnwick::next_neighbor_stamp() {
  if (neighbor_stamp == INT_MAX) {
    for (int v = 0; v <= num_vars; ++v) neighbor_flag[v] = 0;
    neighbor_stamp = 0;
  }
  return ++neighbor_stamp;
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
  const auto &var_lit = arrays<Coef>().var_lit;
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
