// The programs as library functions over one run layer, so that each
// executable is a one-line main and tests and fuzzers can run the
// command-line handling in-process.
#ifndef TARNWICK_RUN_H
#define TARNWICK_RUN_H

#include <ostream>

// The limit reads as a formatted stream read of an int does: leading white
// space, optional sign, digits up to the first other character, clamped to
// the int range; text without a number gives 0. Returns false when the
// argument holds no characters other than white space.
bool parse_limit(const char *text, int &limit);

// The name a usage line shows: the last component of argv[0] (a build
// folder's path means nothing to the reader), or `fallback` without one.
const char *program_name(int argc, char **argv, const char *fallback);

// Checks the arguments of `tarnwick INSTANCE SECONDS`. Returns -1 with the
// limit in `limit` when the run can start; 0 after writing the usage (for
// --help or -h) or the version (--version) to `out`; otherwise writes the
// usage to `err` and returns the exit status, 2.
int parse_command_line(int argc, char **argv, int &limit, std::ostream &out, std::ostream &err);

// The whole program: arguments, seed, clock, read, search, report, release.
// Returns the exit status (the reader itself ends the process on an
// instance it cannot read).
int tarnwick_main(int argc, char **argv);

// tarnwick-solve [OPTIONS] INSTANCE (solve.cpp).
int tarnwick_solve_main(int argc, char **argv);

// tarnwick-convert IN OUT (convert.cpp).
int tarnwick_convert_main(int argc, char **argv);

#endif
