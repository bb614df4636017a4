// Whole-file output shared by every writer.
#ifndef TARNWICK_OUTPUT_FILE_H
#define TARNWICK_OUTPUT_FILE_H

#include <cstddef>
#include <string>

// Writes `text` as the whole content of `path`. A regular file, or a
// missing one, is replaced as a whole or not at all (a temporary file
// beside it, renamed over it, with the old file's permission bits); behind
// a symbolic link, the file the link leads to is replaced and the link
// stays. A device or a FIFO (itself or behind a link) is opened and
// written in place, never replaced. False on failure, with "cannot write
// PATH: reason" in `error` (a folder, a link to nothing, a failed write);
// a replaced file is then untouched.
bool replace_file(const std::string &path, const std::string &text, std::string &error);

// Whether replace_file(path, ...) can succeed, known before the work that
// produces the text: the folder takes a new file (one is created and
// removed), a device or FIFO is writable, the path is no folder. False with
// the same "cannot write PATH: reason" in `error`; nothing is left behind.
bool check_replaceable(const std::string &path, std::string &error);

// True when `output` and `input` ("-": standard input) are one regular
// file (same device and inode, through links of either kind), which
// writing the output would replace.
bool same_regular_file(const std::string &output, const std::string &input);

// Removes the temporary file that replace_file is writing, if any; safe
// in a signal handler that ends the process.
void remove_pending_temporary();

// `text` with every control character (a newline in a file name, say)
// written as \xNN, so that a name in a message never starts a line of its
// own.
std::string one_line(const std::string &text);

// Writes all `size` bytes to the descriptor `fd`, going on after
// interruptions and short writes. False when the descriptor fails.
bool write_all(int fd, const void *data, size_t size);

#endif
