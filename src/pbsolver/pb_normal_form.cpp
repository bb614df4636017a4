#include "pb_normal_form.h"

#include <algorithm>
#include <cstdlib>

namespace pbs {

namespace {

// Coefficient per variable on its positive literal, the constants moved
// into the degree: c * -v is c - c * v.
struct merged_term {
  int var;
  __int128 coef;
};

}  // namespace

normalised normalise(const std::vector<term> &terms, __int128 degree) {
  normalised out;
  std::vector<merged_term> m;
  m.reserve(terms.size());
  for (const term &t : terms) {
    if (t.lit == 0 || t.lit == INT32_MIN) {
      out.verdict = added::refused;
      return out;
    }
    if (t.coef == 0) continue;
    if (t.lit > 0) {
      m.push_back({t.lit, t.coef});
    } else {
      m.push_back({-t.lit, -static_cast<__int128>(t.coef)});
      degree -= t.coef;
    }
  }
  std::sort(m.begin(), m.end(), [](const merged_term &a, const merged_term &b) { return a.var < b.var; });
  std::vector<merged_term> positive;  // (var, magnitude) on the literal of the sign
  __int128 sum = 0;
  for (size_t i = 0; i < m.size();) {
    __int128 c = 0;
    int v = m[i].var;
    for (; i < m.size() && m[i].var == v; ++i) c += m[i].coef;
    if (c == 0) continue;
    if (c < 0) {
      degree -= c;  // c v = c + (-c) ~v
      positive.push_back({-v, -c});
      sum += -c;
    } else {
      positive.push_back({v, c});
      sum += c;
    }
  }
  if (degree <= 0) {
    out.verdict = added::trivial;
    return out;
  }
  if (sum < degree) {
    out.verdict = added::contradiction;
    return out;
  }
  if (degree > max_degree) {
    out.verdict = added::refused;
    return out;
  }
  // Equal coefficients divide out exactly: c (sum l) >= d is sum l >= ceil(d / c).
  bool equal = true;
  for (const merged_term &t : positive) equal = equal && t.coef == positive[0].coef;
  if (equal && positive[0].coef > 1) {
    __int128 c = positive[0].coef;
    degree = (degree + c - 1) / c;
    for (merged_term &t : positive) t.coef = 1;
  }
  out.form.degree = static_cast<long long>(degree);
  out.form.terms.reserve(positive.size());
  for (const merged_term &t : positive) {
    out.form.terms.push_back({static_cast<long long>(std::min(t.coef, degree)), t.var});
  }
  std::stable_sort(out.form.terms.begin(), out.form.terms.end(),
                   [](const term &a, const term &b) { return a.coef > b.coef; });
  return out;
}

}  // namespace pbs
