// Stop requests by SIGINT, SIGTERM and SIGHUP, which evaluation runners
// send at their time limit and a closing terminal sends. A handler only
// sets the solver's flag (and wakes a waiting process); the search reads
// the flag at its next step.
#ifndef TARNWICK_SOLVE_SIGNALS_H
#define TARNWICK_SOLVE_SIGNALS_H

// In the main process: the first SIGINT, SIGTERM or SIGHUP sets *flag, and
// so do copies that follow within half a second (`timeout` signals the
// process and then its group); a stop signal after that ends the process
// at once with status 128 + the signal's number. SIGQUIT ends it at once.
// Either way no temporary solution file is left. SIGPIPE and SIGXFSZ are
// ignored, so that a closed reader or a file-size limit is a failed write;
// SIGCHLD gets its default, so that children can be waited for.
void install_stop_handlers(volatile int *flag);

// From now on a stop signal sets *flag instead, at once if one has already
// come: a batch keeps its handlers and points them at each instance's
// solver in turn.
void redirect_stop_flag(volatile int *flag);

// Whether a stop signal has come since install_stop_handlers.
bool stop_signal_seen();

// From now on a stop signal also writes one byte to `fd` (when it is not
// negative), so that a process waiting in poll wakes up.
void wake_on_stop(int fd);

// While on (after install_stop_handlers), a stop signal interrupts the
// system call it arrives in instead of restarting it: the reading of the
// instance turns it on, so that a stop ends an open() waiting for a FIFO's
// writer, or a read of a terminal, with a message.
void interrupt_blocking_calls(bool interrupt);

// In a job of a portfolio: SIGTERM, which the parent sends to stop it, sets
// *flag, however often it comes; SIGINT and SIGHUP are ignored, since a
// terminal sends them to the parent as well and the parent forwards the
// stop.
void install_job_stop_handler(volatile int *flag);

#endif
