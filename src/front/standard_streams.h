// Standard output and standard error as the run layer sees them: a closed
// descriptor, a reader that went away or a full disk is output lost, which
// the run reports once, on whatever still works, and in its exit status;
// the search and the solution file go on regardless.
#ifndef TARNWICK_STANDARD_STREAMS_H
#define TARNWICK_STANDARD_STREAMS_H

#include "output_file.h"

// The exit status of a run whose result could not be fully written to
// standard output or standard error.
const int output_lost_status = 3;

// Call first thing: a standard descriptor that is closed is opened (on
// /dev/null for input, /dev/full for output), so that no file the run
// opens takes its number (the result would land in the solution file),
// and what is written to a closed output counts as lost.
void guard_standard_streams();

// Flushes both streams. When either could not be written, says so once on
// the other (when it works) and returns output_lost_status in place of a
// `status` of 0 or a competition status; other failures keep their own.
// `program` starts the message; it goes to standard output, as a "c"
// line, only when `comment_on_stdout`.
int finish_standard_streams(const char *program, int status, bool comment_on_stdout);

#endif
