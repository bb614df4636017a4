// Whole-file input shared by every reader.
#ifndef TARNWICK_INPUT_FILE_H
#define TARNWICK_INPUT_FILE_H

#include <string>

// Reads the file at `path` into `data`. Returns false when it cannot be
// opened or read, with the reason in `error`.
bool read_input_file(const char *path, std::string &data, std::string &error);

#endif
