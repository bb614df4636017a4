// The least penalty of a small model over every assignment, the reference
// that the complete engines' claims are held to.
#ifndef TARNWICK_TESTS_BRUTE_FORCE_H
#define TARNWICK_TESTS_BRUTE_FORCE_H

#include <vector>

#include "engine_child.h"

// False when no assignment is admissible; otherwise `least` is the least
// penalty under model_penalty. For models of up to about 20 variables.
inline bool brute_force_optimum(const Tarnwick &t, long long &least) {
  bool any = false;
  std::vector<int> a(t.num_vars + 1, 0);
  for (long bits = 0; bits < (1L << t.num_vars); ++bits) {
    for (int v = 1; v <= t.num_vars; ++v) a[v] = (int)((bits >> (v - 1)) & 1);
    long long penalty;
    if (model_penalty(t, a, penalty) && (!any || penalty < least)) {
      any = true;
      least = penalty;
    }
  }
  return any;
}

#endif
