// Helpers shared by the tests: load an instance from text, and recompute
// the whole search state from scratch to compare with the maintained one.
#ifndef TARNWICK_TESTS_SUPPORT_H
#define TARNWICK_TESTS_SUPPORT_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "basis_pms.h"

// Loads native text into a fresh solver; fails the current test on error.
std::unique_ptr<Tarnwick> load_text(const std::string &text);

// Loads native text into a fresh solver; on error fails the current test
// and returns null, so the caller can stop before reading a partial model.
std::unique_ptr<Tarnwick> read_ok(const std::string &text);

// Loads native text and returns the error message (empty on success).
std::string load_error(const std::string &text);

// Loads, applies settings() and init() with the given initial vector.
std::unique_ptr<Tarnwick> start(const std::string &text, std::vector<int> init = {});

// Recomputes sat counts, scores, penalty and every stack from scratch and
// returns a description of the first difference, or "" when the state
// agrees. A good variable may be off the good stack only where
// `allowed_off_stack[v]` is set (it became good through its own flip and no
// neighbour has flipped since); pass an empty vector to allow none.
std::string state_mismatch(const Tarnwick &t, const std::vector<char> &allowed_off_stack);

// First n draws of a generator seeded with seed (those of rand() after
// srandom(seed)).
std::vector<int> replay(unsigned seed, int n);

// Runs `body` in a forked child with the write end of a pipe; the child
// exits with what `body` returns. Gives the child's wait status and all
// it wrote to the pipe.
struct child_result {
  int status;
  std::string output;
};
child_result run_in_child(const std::function<int(int out_fd)> &body);

#endif
