// MILP engine: cbc on the model as a binary program. Each hard constraint
// is a row; each soft one a row with a slack column that carries its
// penalty per unit in the objective, so the objective is the penalty
// exactly. On set-partitioning and small integer-programming models the
// LP bound and cbc's cuts reach, and prove, optima that the search does
// not come near.
#ifndef TARNWICK_MILP_ENGINE_H
#define TARNWICK_MILP_ENGINE_H

#include <vector>

#include "basis_pms.h"
#include "engine_child.h"

// Runs cbc on `solver`'s model (true weights) in a child process for at
// most `budget` seconds. `start`, when not empty, is an admissible
// assignment (indexed 1..num_vars) that cbc gets as its first incumbent,
// so that it only looks for better ones and its neighbourhood heuristics
// work around it. Proofs (optimum; nothing admissible) are cbc's own,
// taken only from a child that finished by itself. `own_limit`, when
// above 0, is cbc's own limit in processor seconds from the start of its
// solve instead of the default (85% of the budget, less the time to build
// the model). `memory_bytes` (0: none) is the child's memory limit
// (run_engine_in_child). Returns result.found.
bool milp_engine(const Tarnwick &solver, double budget, const std::vector<int> &start,
                 engine_result &result, double own_limit = 0, long long memory_bytes = 0);

// cbc in turns (engine_process): started in `process` from `start` (as
// above), with `budget` processor seconds as its own limit; the better
// assignments the other engines find lower its cutoff. False when the
// child could not be started.
bool start_milp_engine(const Tarnwick &solver, double budget, const std::vector<int> &start,
                       engine_process &process);

#endif
