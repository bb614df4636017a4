// The recorded best assignment checked from scratch: the solver's own
// verification, then the file's own constraints; and the result line of
// `tarnwick`, which only a record that passes gets.
#ifndef TARNWICK_CHECKED_RESULT_H
#define TARNWICK_CHECKED_RESULT_H

#include <string>
#include <vector>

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

// What the best assignment pays for, in the file's terms: the soft
// constraints it violates and, for OPB and WBO, the objective terms it
// pays, from the file's own constraints; for a native file, whose model
// is the file's constraints, from the model (a constraint there costs its
// shortfall times its penalty per unit). For a verified record the costs
// add up to its cost.
std::vector<cost_item> cost_items(const Tarnwick &solver, const instance_info &info);

// Calls field(name, value) for each field of `item` as the reports name
// them (the JSON output and the Python module share the names): line,
// kind ("soft" or "objective"), then weight and shortfall, or coefficient
// and literals, then cost.
template <class Field>
void for_each_field(const cost_item &item, Field &&field) {
  field("line", item.line);
  if (item.objective) {
    field("kind", "objective");
    field("coefficient", item.weight);
    field("literals", item.literals);
  } else {
    field("kind", "soft");
    field("weight", item.weight);
    field("shortfall", item.shortfall);
  }
  field("cost", item.cost);
}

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
