// The roles of the jobs of a run on several processors (forked jobs of
// tarnwick-solve, ranks of tarnwick-mpi). One job runs every engine in
// turns on its processor; with more, the engines run at the same time,
// each on a processor of its own, and share their bests through the run's
// exchange.
#ifndef TARNWICK_ROLES_H
#define TARNWICK_ROLES_H

#include <string>
#include <vector>

#include "schedule.h"

enum class job_role {
  turns,     // the search and every complete engine in turns (one job)
  search,    // the search alone
  milp,      // cbc, with the search only as its heartbeat
  cdcl,      // the clause-learning engine, likewise
  pb,        // the pseudo-Boolean engine, likewise
  learning,  // the clause-learning and the pseudo-Boolean engine in turns, likewise
  engines,   // cbc, the clause-learning and the pseudo-Boolean engine in turns, likewise
};

// "turns", "search", "milp", "cdcl", "pb", "learning", "engines".
const char *role_name(job_role role);

// A comma-separated list of role names. False, with the reason in `error`,
// on an unknown or empty name.
bool parse_roles(const std::string &text, std::vector<job_role> &roles, std::string &error);

// The roles of `jobs` jobs, given which complete engines are on:
//   1 job:            turns
//   2 jobs:           search, engines (or the one engine that is on)
//   3 jobs:           search, milp, learning
//   4 jobs or more:   search, milp, cdcl, pb, then search for the rest
// leaving out the role of an engine that is off: the search, then a job
// for each engine that is on, in the order cbc, clause learning,
// pseudo-Boolean, as long as there are jobs for them; when there are
// fewer, the last of those jobs runs the engines left in turns. With no
// engine on every job searches. `given` (from --roles) takes the first
// jobs; the jobs past it search.
std::vector<job_role> roles_for(int jobs, bool milp, bool cdcl, bool pb,
                                const std::vector<job_role> &given = {});

// Whether the role runs cbc, the clause-learning or the pseudo-Boolean
// engine.
bool role_runs_milp(job_role role);
bool role_runs_cdcl(job_role role);
bool role_runs_pb(job_role role);

// The turns of a role whose search is only the heartbeat of its engines:
// the search gets no share, and turns of a constant length, so that a best
// from another job reaches the engines within about a second. Other roles
// keep `rule`.
share_rule role_share_rule(job_role role, const share_rule &rule);

#endif
