// The flip: one variable changes value and every sat count, stack, the
// penalty, the scores of its neighbours, its own scores and the good stack
// are brought up to date incrementally.
//
// When a variable of constraint k flips, only the per-unit contributions of
// k's literals can change, and for each kind of transition of k only its
// true literals or only its false ones (both when k crosses its degree).
// Each case below adds u x (contribution after - contribution before).
#include <algorithm>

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
  long long org_flipvar_score = score[flipvar];
  long long org_sscore = sscore[flipvar];
  cur_soln[flipvar] = 1 - cur_soln[flipvar];
  const int *value = cur_soln;

  for (int i = 0; i < var_lit_count[flipvar]; ++i) {
    const lit &occurrence = var_lit[flipvar][i];
    int k = occurrence.clause_num;
    bool hard = org_clause_weight[k] == top_clause_weight;
    long long *T = hard ? score : sscore;
    // Differences are formed in 64 bits: equal to 32-bit arithmetic wherever
    // that does not wrap, and exact where it would.
    long long w = occurrence.weight;
    long long d = clause_true_lit_thres[k];
    long long s = sat_count[k];
    long long u = unit_weight[k];
    lits_visited += (unsigned)clause_lit_count[k];
    bool became_true = (int)occurrence.sense == value[flipvar];
    long long s1 = became_true ? s + w : s - w;

    if (!hard) {
      if (became_true) {
        if (s < d) soft_unsat_weight -= std::min(w, d - s) * org_unit_weight[k];
      } else if (s1 < d) {
        soft_unsat_weight += std::min(w, d - s1) * org_unit_weight[k];
      }
    }

    const lit *p = clause_lit[k];
    if (became_true) {
      if (s1 <= d) {  // T1: still short of the degree, false literals gain less
        for (; p->var_num != 0; ++p) {
          int v = p->var_num;
          if (v == flipvar || (int)p->sense == value[v]) continue;
          long long w2 = p->weight;
          T[v] -= (std::min(w2, d - s) - std::min(w2, d - s1)) * u;
        }
      } else if (s > d) {  // T3: satisfied before and after
        for (; p->var_num != 0; ++p) {
          int v = p->var_num;
          if (v == flipvar || (int)p->sense != value[v]) continue;
          long long w2 = p->weight;
          T[v] += (std::max(0LL, w2 + d - s) - std::max(0LL, w2 + d - s1)) * u;
        }
      } else {  // T2: reaches the degree now
        for (; p->var_num != 0; ++p) {
          int v = p->var_num;
          if (v == flipvar) continue;
          long long w2 = p->weight;
          if ((int)p->sense == value[v])
            T[v] += (w2 - std::max(0LL, w2 + d - s1)) * u;
          else
            T[v] -= std::min(w2, d - s) * u;
        }
      }
    } else {
      if (s1 >= d) {  // F1: satisfied before and after
        for (; p->var_num != 0; ++p) {
          int v = p->var_num;
          if (v == flipvar || (int)p->sense != value[v]) continue;
          long long w2 = p->weight;
          T[v] -= (std::max(0LL, w2 + d - s1) - std::max(0LL, w2 + d - s)) * u;
        }
      } else if (s < d) {  // F3: short of the degree before and after
        for (; p->var_num != 0; ++p) {
          int v = p->var_num;
          if (v == flipvar || (int)p->sense == value[v]) continue;
          long long w2 = p->weight;
          T[v] += (std::min(w2, d - s1) - std::min(w2, d - s)) * u;
        }
      } else {  // F2: falls below the degree now
        for (; p->var_num != 0; ++p) {
          int v = p->var_num;
          if (v == flipvar) continue;
          long long w2 = p->weight;
          if ((int)p->sense == value[v])
            T[v] -= (w2 - std::max(0LL, w2 + d - s)) * u;
          else
            T[v] += std::min(w2, d - s1) * u;
        }
      }
    }

    if (s < d && d <= s1)
      sat(k);
    else if (s1 < d && d <= s)
      unsat(k);
    sat_count[k] = (int)s1;
  }

  // Flipping back would undo exactly what the old scores measured. This
  // holds for a variable that a constraint names twice as well: the sum of
  // its per-literal contributions would claim gains in both of its values
  // there, and a search led by it can flip that one variable for ever.
  score[flipvar] = -org_flipvar_score;
  sscore[flipvar] = -org_sscore;
  update_goodvarstack1(flipvar);
}

void Tarnwick::update_goodvarstack1(int flipvar) {
  // From the top down, so an entry moved into a hole has been examined.
  for (int i = goodvar_stack_fill_pointer - 1; i >= 0; --i) {
    int v = goodvar_stack[i];
    if (score[v] + sscore[v] <= 0) {
      int top_v = goodvar_stack[--goodvar_stack_fill_pointer];
      goodvar_stack[i] = top_v;
      already_in_goodvar_stack[top_v] = i;
      already_in_goodvar_stack[v] = -1;
    }
  }
  for (int i = 0; i < var_neighbor_count[flipvar]; ++i) {
    int v = var_neighbor[flipvar][i];
    if (score[v] + sscore[v] > 0 && already_in_goodvar_stack[v] == -1) {
      already_in_goodvar_stack[v] = goodvar_stack_fill_pointer;
      goodvar_stack[goodvar_stack_fill_pointer++] = v;
    }
  }
}
