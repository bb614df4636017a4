// The recorded best assignment checked from scratch: the solver's own
// verification, then the file's own constraints; and the result line of
// `tarnwick`, which only a record that passes gets.
#ifndef TARNWICK_CHECKED_RESULT_H
#define TARNWICK_CHECKED_RESULT_H

#include <string>

#include "basis_pms.h"
#include "formats.h"

// The recorded best assignment, checked from scratch.
struct checked_best {
  bool feasible = false;    // an assignment was recorded
  bool verified = false;    // it holds every hard constraint, at the recorded penalty
  bool optimum = false;     // verified, with no soft constraint unsatisfied
  long long penalty = 0;    // the model's penalty of the record
  long long cost = 0;       // the same in the file's terms (meaningful when verified)
  std::string diagnostics;  // why it failed, as "c " lines
};

// Cost in the file's terms of a model penalty.
long long file_cost(const instance_info &info, long long penalty);

// Checks solver.best_soln: the solver's own verification, then, where the
// format keeps its original constraints, the independent cost check.
checked_best check_best(Tarnwick &solver, const instance_info &info);

// The comment that costs of a "max:" file are those of the minimisation.
const char *maximised_note();

// The result line of `tarnwick` and of result mode: for a recorded
// assignment that passes check_best, the cost in the file's terms ("c cost
// N", not for native files) and the record line; when it fails, the
// check's diagnostics and "verify solion wrong ", and false; otherwise "no
// feasible solution".
bool print_checked_result(Tarnwick &solver, const instance_info &info);

#endif
