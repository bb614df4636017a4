// Whole-file output shared by every writer.
#ifndef TARNWICK_OUTPUT_FILE_H
#define TARNWICK_OUTPUT_FILE_H

#include <cstddef>
#include <string>

// Replaces the file at `path` with `text` as a whole or not at all (a
// temporary file beside it, renamed over it). False on failure, with
// "cannot write PATH: reason" in `error`; the old file is then untouched.
bool replace_file(const std::string &path, const std::string &text, std::string &error);

// Writes all `size` bytes to the descriptor `fd`, going on after
// interruptions and short writes. False when the descriptor fails.
bool write_all(int fd, const void *data, size_t size);

#endif
