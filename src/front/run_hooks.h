// What a run tells the face that shows it (tarnwick-solve, the ranks of
// tarnwick-mpi, Python's Model.solve): the one run (one_run.h) calls these
// as it goes, and each face decides what to make of them. Every hook may
// be empty.
#ifndef TARNWICK_RUN_HOOKS_H
#define TARNWICK_RUN_HOOKS_H

#include <functional>

#include "basis_pms.h"
#include "schedule.h"

struct search_summary;

struct run_hooks {
  // A new best of the run: `holder`'s record (best_soln, opt_unsat_weight,
  // opt_time) shows it while the hook runs; `cost` in the file's terms,
  // `engine` the name of who found it (turn_engine_name: "z3", "search",
  // "cbc", "cdcl"). In a portfolio, only after the independent check.
  std::function<void(const Tarnwick &holder, long long cost, const char *engine)> improved;
  // Every note of the engines' turns in a search of this process.
  std::function<void(const turn_note &)> turn;
  // At every clock check of a search in this process, every few
  // milliseconds of an engine's turn, and in the waits of a portfolio: the
  // face may end the run here (solver.stop_requested, or cutoff_time 0).
  std::function<void(Tarnwick &solver)> check;
  // Once, when the run is over, before anything is reported.
  std::function<void(const search_summary &)> ended;
};

#endif
