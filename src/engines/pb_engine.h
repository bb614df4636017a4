// Pseudo-Boolean engine: our conflict-driven solver (src/pbsolver) on the
// model as it is written, with the objective by solution-improving search.
//
// Hard constraints go in as they are (the solver keeps clauses,
// cardinalities and general constraints apart). A soft constraint of
// degree d and penalty u per unit, in normal form, gets slack literals of
// coefficients 1, 2, 4, ... summing to d on its left side, each costing
// its coefficient times u: the cheapest setting of the slack covers the
// shortfall exactly, so the objective's least value under an assignment of
// the model's variables is its penalty. A soft constraint that is all or
// nothing (one literal, or every coefficient at the degree) costs u * d on
// a single literal instead; one that can never hold is a constant and
// costs on its false literals.
//
// Every assignment is checked by the model before it is offered; an
// incoming better one (another engine's) tightens the bound and becomes
// the phases. Proofs come only from the solver's own refutation: of the
// bound (the best is optimal), or, with no bound but the top's, of every
// admissible assignment.
#ifndef TARNWICK_PB_ENGINE_H
#define TARNWICK_PB_ENGINE_H

#include <functional>
#include <string>
#include <vector>

#include "basis_pms.h"
#include "engine_child.h"

struct pb_settings {
  // Memory the solver's store may take; a model that does not fit is not
  // run (0: no limit). The run gives it its share of the memory budget.
  long long memory_bytes = 0;
  // Cutting-planes analysis (true) or clauses only.
  bool cutting_planes = true;
  // What the engine does, a line at a time, for diagnostics.
  std::function<void(const std::string &)> log;
};

// The engine's body, for an engine child: runs until a proof or until
// killed, reporting every better assignment through `report`; `start`,
// when not empty, is the first incumbent and the first phases.
void pb_search(const Tarnwick &solver, const std::vector<int> &start, engine_result &result,
               const engine_report &report, const incoming_best &incoming,
               const pb_settings &settings = pb_settings());

// The engine in turns (engine_process), from `start`; its settings'
// memory is the process's memory_limit. False when no child could start.
bool start_pb_engine(const Tarnwick &solver, const std::vector<int> &start,
                     engine_process &process);

#endif
