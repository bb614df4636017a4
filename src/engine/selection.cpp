// Variable selection: greedy among the good variables, or, when there is
// none, raise the weights and take a variable from a random unsatisfied
// constraint (hard ones first). Ties on the combined score go to the
// variable flipped longest ago.
#include "basis_pms.h"

namespace {
inline float probability_draw(random_generator &rng) {
  return (float)(rng.next() % MY_RAND_MAX_INT) * BASIC_SCALE;
}

inline bool better(const Tarnwick &t, int v, int best_var) {
  long long a = t.score[v] + t.sscore[v];
  long long b = t.score[best_var] + t.sscore[best_var];
  return a > b || (a == b && t.time_stamp[v] < t.time_stamp[best_var]);
}
}  // namespace

int Tarnwick::pick_var() { return wide_layout ? pick_var_in<long long>() : pick_var_in<int>(); }

template <class Coef>
int Tarnwick::pick_var_in() {
  if (goodvar_stack_fill_pointer > 0) {
    if (probability_draw(rng) < rdprob)
      return goodvar_stack[rng.next() % goodvar_stack_fill_pointer];
    int best_var;
    if (goodvar_stack_fill_pointer < hd_count_threshold) {
      best_var = goodvar_stack[0];
      for (int i = 1; i < goodvar_stack_fill_pointer; ++i) {
        int v = goodvar_stack[i];
        if (better(*this, v, best_var)) best_var = v;
      }
    } else {
      best_var = goodvar_stack[rng.next() % goodvar_stack_fill_pointer];
      for (int i = 1; i < hd_count_threshold; ++i) {
        int v = goodvar_stack[rng.next() % goodvar_stack_fill_pointer];
        if (better(*this, v, best_var)) best_var = v;
      }
    }
    return best_var;
  }

  ++escape_steps;
  update_clause_weights();

  int sel_c;
  if (hardunsat_stack_fill_pointer > 0) {
    sel_c = hardunsat_stack[rng.next() % hardunsat_stack_fill_pointer];
  } else if (softunsat_stack_fill_pointer > 0) {
    sel_c = softunsat_stack[rng.next() % softunsat_stack_fill_pointer];
  } else {
    // Every constraint holds and no flip improves: any variable will do.
    return num_vars > 0 ? rng.next() % num_vars + 1 : 0;
  }
  // The layout's constraint lists, under the name the body uses.
  const auto &clause_lit = arrays<Coef>().clause_lit;
  if (clause_lit_count[sel_c] == 0) {
    // A constraint without literals can never be repaired by a flip.
    return num_vars > 0 ? rng.next() % num_vars + 1 : 0;
  }
  if (probability_draw(rng) < rwprob)
    return clause_lit[sel_c][rng.next() % clause_lit_count[sel_c]].var_num;
  int best_var = clause_lit[sel_c][0].var_num;
  walk_visits += (unsigned)clause_lit_count[sel_c];
  for (const basic_lit<Coef> *p = clause_lit[sel_c] + 1; p->var_num != 0; ++p) {
    if (better(*this, p->var_num, best_var)) best_var = p->var_num;
  }
  return best_var;
}
