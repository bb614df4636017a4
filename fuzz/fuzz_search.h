// Shared body of the reader fuzz targets: once an input has loaded, the
// search runs a few hundred steps with a from-scratch recomputation of the
// whole state after each, and the recorded assignment must verify. Any
// disagreement aborts, which the fuzzer reports as a crash.
#ifndef TARNWICK_FUZZ_SEARCH_H
#define TARNWICK_FUZZ_SEARCH_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "basis_pms.h"

// Steps of the search after a successful load.
const int FUZZ_STEPS = 300;

// Largest variable or constraint count a fuzz input may announce: larger
// ones are valid but only cost the fuzzer memory and time.
const long long FUZZ_MAX_COUNT = 1000;

// Runs the steps on a loaded solver and aborts on the first disagreement.
// `seed` seeds the random generator so that a crash reproduces.
void fuzz_search(Tarnwick &solver, unsigned seed);

// For an input that `narrow` read into the narrow layout: `wide`, the same
// input read with the wide layout forced, must have gone through
// fuzz_search with the same seed to the same state, flip for flip. Aborts
// when the wide layout refused the input (`loaded` false) or the two
// differ.
void fuzz_same_search(const Tarnwick &narrow, const Tarnwick &wide, bool loaded);

// True when the native text's header announces counts the fuzzer should
// not spend memory on.
bool native_header_too_large(const char *data, size_t size);

// Writes the bytes to a private temporary file (one per process, rewritten
// each time) and returns its path, for readers that take a path.
const char *fuzz_input_file(const uint8_t *data, size_t size, const char *suffix);

#endif
