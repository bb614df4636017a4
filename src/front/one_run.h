// The run between reading and reporting, the same behind every face:
// tarnwick-solve, each rank of tarnwick-mpi and Python's Model.solve call
// it and differ only in how they show what it reports (run_hooks.h).
#ifndef TARNWICK_ONE_RUN_H
#define TARNWICK_ONE_RUN_H

#include <functional>
#include <string>

#include "basis_pms.h"
#include "exchange.h"
#include "formats.h"
#include "run_hooks.h"
#include "solve_options.h"
#include "solve_output.h"

// A process that is one job of a run whose other jobs it did not start
// (a rank of tarnwick-mpi): which job it is, and the transport between it
// and the others.
struct run_place {
  int job = 0;                       // of options.jobs
  job_reporter *reporter = nullptr;  // where its improvements and reports go
  shared_best *shared = nullptr;     // the run's best as the transport brings it; null: none
  // Every process of the run must settle alike: takes this process's
  // verdict (the engines before the search settled the run) and returns
  // the run's.
  std::function<bool(bool)> agree;
};

// Everything between the reading and the report, on `solver` (loaded,
// seeded, its clock started, its limits set): the complete engines before
// the search (the warm start), then one search with the engines in turns,
// or options.jobs jobs in their roles sharing their bests, or, with a
// place, this process's job. On return the solver's record is the run's
// best (for a place: this job's; the collecting side has the run's) and
// `summary` tells the rest; summary.settled_early when no search ran.
// False, with the reason in `error`, when no job could be started.
bool one_run(Tarnwick &solver, instance_info &info, const solve_options &options,
             const run_hooks &hooks, search_summary &summary, std::string &error,
             const run_place *place = nullptr);

#endif
