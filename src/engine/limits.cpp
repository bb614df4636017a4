// How far the weighting may raise weights within one try before some value
// could leave the signed 64-bit range.
//
// The reader already refuses an instance whose penalty or scores at the
// start of a try could wrap. Within a try only the weighting raises values:
// after W weighting steps, R of them with a soft raise (R <= W), with
// M = LLONG_MAX, h = |h_inc|, a = |total_soft_weight / num_sclauses|:
//
//  - a hard unit weight is at most 1 + h W, a soft one |u0| (1 + R), u0 its
//    initial unit weight;
//  - a variable's per-unit contribution to a constraint is at most its
//    coefficient there, so |score| + |sscore| <= (1 + h W) H + (1 + R) S,
//    H and S the largest per-variable sums max_hard_occurrence_sum and
//    max_soft_occurrence_sum (every partial sum the flip and the weighting
//    form is bounded the same way);
//  - ave_soft_weight is at most a (1 + R) in size; inc_hard_weight stays
//    below num_hclauses after each fold and gains at most the hard means'
//    sum HS plus a in one step (a (1 + R) in all when there is no hard
//    constraint); ave_hard_weight is at most HS / nh + |inc at start| +
//    W ceil(HS / nh) + R a, so the gate's difference is bounded by the sum.
//
// Proving a tighter bound on R from the gate is not possible in general: with
// a single hard constraint every soft raise lifts ave_hard_weight by as much
// as ave_soft_weight, and the gate can stay open for the whole try. Refusing
// every instance the bound with R = W = max_flips - 1 does not clear would
// refuse realistic ones (a variable in fifty soft clauses of weight 10^6
// already fails it), so instead:
//
//  - weighting_step_limit is the largest W <= max_flips - 1 that is safe
//    with no soft raise; the driver ends the try rather than take a
//    weighting step beyond it;
//  - soft_raise_limit is the largest R <= that W that is safe with it; the
//    soft gate stays shut once a try has made that many soft raises.
//
// On every instance whose values cannot approach the range both limits are
// at least max_flips - 1 and the search is exactly the unlimited one.
//
// The score bound is that of the per-literal sums. A variable that one
// constraint names twice keeps the negation of its old scores at its own
// flip, which is not such a sum: its scores are the sums plus a drift that
// changes at each of its flips by an amount of the sums' size, in either
// direction, so no number of steps bounds it. When the instance has such a
// variable, the sums get half the range (the limits above with M / 2), and
// what their bound at the chosen limits leaves is split between the two
// drifts, which the flip keeps within it (repeated_drift_limit). On an
// instance without one the limits are those of the whole range.
#include <algorithm>
#include <climits>

#include "basis_pms.h"

namespace {

using wide = __int128;

wide magnitude(long long x) { return x < 0 ? -(wide)x : (wide)x; }

// Largest n in 0..cap with base + n * slope <= room (slope >= 0); -1 when
// even n = 0 does not fit.
long long largest_fitting(wide base, wide slope, wide room, long long cap) {
  if (base > room) return -1;
  if (slope == 0) return cap;
  wide n = (room - base) / slope;
  return n > cap ? cap : (long long)n;
}

}  // namespace

void Tarnwick::measure_raise_bounds() {
  if (wide_layout)
    measure_raise_bounds_in<long long>();
  else
    measure_raise_bounds_in<int>();
}

template <class Coef>
void Tarnwick::measure_raise_bounds_in() {
  const auto &var_lit = arrays<Coef>().var_lit;
  max_hard_occurrence_sum = 0;
  max_soft_occurrence_sum = 0;
  max_soft_unit_weight = 0;
  const wide limit = LLONG_MAX;
  for (int c = 0; c < num_clauses; ++c)
    if (org_clause_weight[c] != top_clause_weight)
      max_soft_unit_weight =
          (long long)std::max<wide>(max_soft_unit_weight, magnitude(soft_unit_weight(c)));
  for (int v = 1; v <= num_vars; ++v) {
    wide hard = 0, soft = 0;
    for (int i = 0; i < var_lit_count[v]; ++i) {
      const auto &l = var_lit[v][i];
      if (org_clause_weight[l.clause_num] == top_clause_weight)
        hard += l.weight;
      else
        soft += magnitude(soft_unit_weight(l.clause_num)) * l.weight;
    }
    // check_value_range has bounded both sums by the 64-bit range, in
    // either layout.
    max_hard_occurrence_sum =
        (long long)std::min(limit, std::max<wide>(max_hard_occurrence_sum, hard));
    max_soft_occurrence_sum =
        (long long)std::min(limit, std::max<wide>(max_soft_occurrence_sum, soft));
  }
}

void Tarnwick::set_weight_limits() {
  const wide room = LLONG_MAX;
  const bool repeats = std::find(repeated_in_clause.begin(), repeated_in_clause.end(), 1) !=
                       repeated_in_clause.end();
  const wide sums_room = repeats ? room / 2 : room;
  const long long flips = max_flips > 0 ? (long long)max_flips - 1 : 0;
  const wide h = magnitude(h_inc);
  const wide H = max_hard_occurrence_sum, S = max_soft_occurrence_sum, U = max_soft_unit_weight;
  const wide a = num_sclauses > 0 ? magnitude(total_soft_weight / num_sclauses) : 0;
  const wide nh = num_hclauses;
  // The hard means, as init has just set them.
  wide hs = 0;
  for (int k = 0; k < num_clauses; ++k)
    if (org_clause_weight[k] == top_clause_weight)
      hs += with_arrays([&](const auto &a) { return (long long)a.clause_weight[k]; });
  const wide hard_mean = nh > 0 ? hs / nh : 0;
  const wide hard_step = nh > 0 ? (hs + nh - 1) / nh : 0;  // ceil(HS / nh)
  const wide start_inc = (nh > 0 ? nh : 0) + a;            // |inc_hard_weight| at the start

  // Weighting steps with no soft raise: scores, and the averages' sum.
  long long w = largest_fitting(H + S, h * H, sums_room, flips);
  w = std::min(w, largest_fitting(a + hard_mean + start_inc, hard_step, room, flips));
  w = std::min(w, largest_fitting(nh + hs + a, 0, room, flips));
  // Negative only when the figures alone, taken from different variables,
  // fill the range: then no weighting step is safe.
  if (w < 0) w = 0;
  weighting_step_limit = (unsigned int)w;

  // Soft raises given those steps.
  const wide hard_part = (1 + h * w) * H;
  long long r = largest_fitting(hard_part + S, S, sums_room, w);
  r = std::min(r, largest_fitting(U, U, room, w));
  r = std::min(r, largest_fitting(a + hard_mean + start_inc + w * hard_step, 2 * a, room, w));
  r = std::min(r, largest_fitting(nh + hs + a, a, room, w));
  soft_raise_limit = (unsigned int)std::max(0LL, r);

  // What the sums' bound leaves, for the drifts of the two scores.
  const wide sums_bound = hard_part + (1 + (wide)soft_raise_limit) * S;
  repeated_drift_limit = repeats && sums_bound < room ? (long long)((room - sums_bound) / 2) : 0;
}
