// Restarts from the best assignment: when the record has not improved for
// a while, the current try ends and the next one starts from the best
// assignment found so far instead of the run's initial assignment.
#ifndef TARNWICK_RESTART_H
#define TARNWICK_RESTART_H

#include <vector>

#include "basis_pms.h"
#include "weight_scaling.h"

// The best assignment of the whole run where several searches share theirs
// (filled in by the front end between clock checks). A restart takes it
// instead of the search's own best when it costs less.
struct shared_best {
  bool found = false;
  long long penalty = 0;    // true penalty
  std::vector<int> values;  // [v]: 0/1, entry 0 unused
  long long taken = 0;      // restarts that started from it
};

struct restart_policy {
  double after = 0;  // processor seconds without a gain before a restart
  // The vector the driver hands to init at every try.
  std::vector<int> *init_solution = nullptr;
  // When set and active, the record by true cost is the best assignment.
  const weight_scaling *scaling = nullptr;
  shared_best *shared = nullptr;  // none when the search runs alone
  double last_restart = 0;  // processor time of the last restart
  long long restarts = 0;
};

// end_try hook (context: a restart_policy): true, with the initial vector
// set to the best assignment (the shared one when it costs less than the
// search's own), when neither a record nor a restart has happened for
// `after` seconds. Never restarts before a first record.
bool restart_when_stalled(Tarnwick &solver, void *policy);

#endif
