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
// and decompressed whole; a UTF-8 byte-order mark at the start is dropped. On failure the reason is
// in `error` (the system's, or "it is a directory").
input_status read_input(const char *path, std::string &data, std::string &error);

// How messages name what read_input(path) reads: the path, or "standard
// input" for "-".
const char *input_name(const char *path);

// The length of a UTF-8 byte-order mark at the start of the text (3), or
// 0. Editors on some systems put one there; no format gives it meaning.
size_t byte_order_mark_length(const char *data, size_t size);

// True when the text's lines end in a carriage return alone (old Mac
// style): no line feed anywhere, and a carriage return with more text
// after it. Every reader would take the whole text for its first line.
bool lines_end_in_cr_alone(const char *data, size_t size);

// The message for text that ends in CR alone: "NAME: ...".
std::string cr_line_ends_message(const char *name);

// When the text holds a NUL byte, a reader's failure is put down to it:
// `error` ("NAME:LINE: ..." or "NAME: ...") becomes "NAME:L: a NUL byte at
// column C: the file is not text (then ...)", with the reader's finding
// after "then". Unchanged when there is no NUL byte.
void name_nul_byte(const char *data, size_t size, const char *name, std::string &error);

// read_input without the distinction between the two failures.
bool read_input_file(const char *path, std::string &data, std::string &error);

#endif
