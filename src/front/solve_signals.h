// Stop requests by SIGINT and SIGTERM, which evaluation runners send at
// their time limit. A handler only sets the solver's flag (and wakes a
// waiting process); the search reads the flag at its next clock check.
#ifndef TARNWICK_SOLVE_SIGNALS_H
#define TARNWICK_SOLVE_SIGNALS_H

// In the main process: the first SIGINT or SIGTERM sets *flag; a second one
// ends the process at once with status 128 + the signal's number.
void install_stop_handlers(volatile int *flag);

// From now on a stop signal also writes one byte to `fd` (when it is not
// negative), so that a process waiting in poll wakes up.
void wake_on_stop(int fd);

// In a job of a portfolio: SIGTERM, which the parent sends to stop it, sets
// *flag, however often it comes; SIGINT is ignored, since a terminal sends
// it to the parent as well and the parent forwards the stop.
void install_job_stop_handler(volatile int *flag);

#endif
