// Clause-learning engine: CaDiCaL on the model as clauses, with the
// objective by solution-improving search.
//
// Hard constraints become clauses through the encodings (clauses as they
// are; cardinality and general constraints by totalizer, BDD or adder,
// whichever pb_encode picks). A soft constraint of degree d and penalty u
// per unit is relaxed: a single relaxation literal of weight u * d where
// only "all or nothing" is possible, otherwise (small degrees) slack
// literals of weights u, 2u, 4u, ... summing to u * d added to its left
// side, or (large ones) an indicator of its failure with the shortfall
// as costs on the false literals; the cheapest relaxation costs exactly
// the penalty the model charges.
//
// After every assignment (checked by the model before it counts) the
// solver is told "strictly cheaper" by new clauses on the same solver, so
// its learnt clauses are kept: units on a totalizer over the weights
// divided by a power of two (coarse where the exact one would not fit the
// memory budget: sum floor(w/D) x <= floor((best-1)/D) follows from
// cost < best, so it may only let through too much), and where D > 1 also
// a comparator on a binary adder, which is exact. The totalizer is rebuilt
// finer as the bound falls. Phases follow the best assignment known, so
// the search stays around it; once one is known, full solves under a
// growing conflict limit alternate with short rounds that assume most
// variables at their best values.
//
// Proofs (only from a full solve, never from a round): unsatisfiable
// under a bound proves the best optimal; unsatisfiable with no bound, or
// only the top's, proves that nothing admissible exists.
#ifndef TARNWICK_CDCL_ENGINE_H
#define TARNWICK_CDCL_ENGINE_H

#include <functional>
#include <string>
#include <vector>

#include "basis_pms.h"
#include "engine_child.h"

// `incoming` (engine_child.h) is polled between solver calls, and from
// CaDiCaL's terminator (rarely).

struct cdcl_settings {
  // Memory the clauses may take (96 bytes per literal, as measured with
  // CaDiCaL's watches and learnt clauses on models of 7 to 9M); an
  // encoding that would pass it is not built, and a model whose hard
  // constraints do not fit is not run. The run gives it its share of the
  // memory budget (memory_budget.h); 1 GB without one.
  long long memory_bytes = 1LL << 30;
  // What the engine does (its encodings, each assignment), a line at a
  // time, for diagnostics; nothing when empty.
  std::function<void(const std::string &)> log;
};

// The engine's body, for an engine child (engine_child.h): runs until a
// proof or until killed by its parent, reporting every better assignment
// through `report`. `start`, when not empty, is the first incumbent and
// the first phases.
void cdcl_search(const Tarnwick &solver, const std::vector<int> &start, engine_result &result,
                 const engine_report &report, const incoming_best &incoming);
void cdcl_search(const Tarnwick &solver, const std::vector<int> &start, engine_result &result,
                 const engine_report &report, const incoming_best &incoming,
                 const cdcl_settings &settings);

// One-shot, like milp_engine: cdcl_search in an engine child for `budget`
// seconds, with nothing incoming. `memory_bytes`, when above 0, is its
// settings' memory_bytes and the child's limit. Returns result.found.
bool cdcl_engine(const Tarnwick &solver, double budget, const std::vector<int> &start,
                 engine_result &result, long long memory_bytes = 0);

#endif
