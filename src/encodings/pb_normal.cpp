// Merging, cutting and sorting the terms of a constraint.
#include "pb_normal.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>

namespace {

using wide = __int128;

// From terms whose variables are distinct and a degree, both as 128-bit
// values: drops zeros, cuts coefficients to the degree, sorts.
pb_at_least finish(const std::map<int, wide> &by_lit, wide degree) {
  pb_at_least out;
  if (degree <= 0) {
    out.trivial = true;
    return out;
  }
  if (degree > LLONG_MAX) {
    out.in_range = false;
    return out;
  }
  out.degree = (long long)degree;
  wide sum = 0;
  for (const auto &entry : by_lit) {
    if (entry.second <= 0) continue;
    long long c = (long long)std::min(entry.second, degree);
    out.terms.push_back({entry.first, c});
    sum += c;
  }
  out.infeasible = sum < degree;
  std::sort(out.terms.begin(), out.terms.end(), [](const weighted_lit &a, const weighted_lit &b) {
    return a.coef != b.coef ? a.coef > b.coef : a.lit < b.lit;
  });
  return out;
}

pb_at_least normalise(const std::vector<weighted_lit> &terms, wide degree) {
  // Per variable: the coefficient of its positive and of its negative literal.
  std::map<int, std::pair<wide, wide>> by_var;
  for (const weighted_lit &t : terms) {
    if (t.coef <= 0 || t.lit == 0) continue;
    auto &both = by_var[std::abs(t.lit)];
    (t.lit > 0 ? both.first : both.second) += t.coef;
  }
  std::map<int, wide> by_lit;
  for (const auto &entry : by_var) {
    wide pos = entry.second.first, neg = entry.second.second;
    wide common = std::min(pos, neg);  // one of x and ~x is always true
    degree -= common;
    if (pos > neg)
      by_lit[entry.first] = pos - neg;
    else if (neg > pos)
      by_lit[-entry.first] = neg - pos;
  }
  return finish(by_lit, degree);
}

}  // namespace

pb_at_least normalise_at_least(const std::vector<weighted_lit> &terms, long long degree) {
  return normalise(terms, degree);
}

pb_at_least normalise_at_most(const std::vector<weighted_lit> &terms, long long bound) {
  std::vector<weighted_lit> negated;
  wide sum = 0;
  for (const weighted_lit &t : terms) {
    if (t.coef <= 0 || t.lit == 0) continue;
    negated.push_back({-t.lit, t.coef});
    sum += t.coef;
  }
  return normalise(negated, sum - (wide)bound);
}
