// Whole-file input shared by every reader.
#ifndef TARNWICK_INPUT_FILE_H
#define TARNWICK_INPUT_FILE_H

#include <string>

// Outcome of read_input.
enum class input_status {
  ok,
  cannot_open,  // the file could not be opened or read
  bad_data,     // compressed data that is damaged or cut short
};

// Reads the file at `path` into `data`; "-" reads standard input. Data compressed with gzip, xz or
// bzip2 is recognised by its leading magic bytes, whatever the file's name,
// and decompressed whole. On failure the reason is in `error` (the system's,
// or "it is a directory").
input_status read_input(const char *path, std::string &data, std::string &error);

// How messages name what read_input(path) reads: the path, or "standard
// input" for "-".
const char *input_name(const char *path);

// read_input without the distinction between the two failures.
bool read_input_file(const char *path, std::string &data, std::string &error);

#endif
