// The rule for believing a floating-point engine's claims.
#include "exact_claims.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// 2^53: the doubles hold every integer up to here, and no longer beyond.
const double exact_integers = 9007199254740992.0;

// Rounding within the tolerance stays this far below one unit.
const double unit_share = 0.25;

}  // namespace

long long cost_step(const Tarnwick &t) {
  long long step = 0;
  for (int k = 0; k < t.num_clauses; ++k)
    if (t.org_clause_weight[k] != t.top_clause_weight && t.degree(k) > 0)
      step = std::gcd(step, t.soft_unit_weight(k));
  return step > 0 ? step : 1;
}

double floating_point_scale(const Tarnwick &t) {
  // Sums in doubles: their own rounding is far below the factor of four
  // that the rule leaves.
  double largest_row = 0, cost = 0;
  for (int k = 0; k < t.num_clauses; ++k) {
    double coefficients = 0;
    t.with_arrays([&](const auto &a) {
      for (int i = 0; i < t.clause_lit_count[k]; ++i)
        coefficients += std::fabs((double)a.clause_lit[k][i].weight);
    });
    double degree = std::fabs((double)t.degree(k));
    double row = 2 * coefficients + degree;
    if (t.org_clause_weight[k] != t.top_clause_weight) {
      row += degree;
      if (t.degree(k) > 0) cost += std::fabs((double)t.soft_unit_weight(k)) * degree;
    }
    largest_row = std::max(largest_row, row);
  }
  double step = (double)cost_step(t);
  return std::max({largest_row, cost / step, std::fabs((double)t.top_clause_weight) / step});
}

double exact_claims_tolerance(const Tarnwick &t) {
  double scale = floating_point_scale(t);
  if (scale >= exact_integers) return 0;
  return unit_share / std::max(scale, 1.0);
}

bool floating_point_claims_hold(const Tarnwick &t, double tolerance) {
  double most = exact_claims_tolerance(t);
  return most > 0 && tolerance <= most;
}

bool safe_penalty_bound(double b, double error, long long step, long long &bound) {
  if (!std::isfinite(b) || !std::isfinite(error) || step <= 0 || std::fabs(b) >= exact_integers)
    return false;
  double steps = std::ceil((b - error) / (double)step);
  if (!(steps >= 1) || steps * (double)step >= exact_integers) return false;
  bound = (long long)steps * step;
  return true;
}
