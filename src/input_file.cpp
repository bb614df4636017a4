// Whole-file input shared by every reader.
#include "input_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

// A failed open leaves `data` as it was; a read error leaves the bytes read before it.
bool read_input_file(const char *path, std::string &data, std::string &error) {
  FILE *f = std::fopen(path, "rb");
  if (f == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  data.clear();
  char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data.append(buffer, n);
  // A zero count means end of file or error; only the stream tells which, until it is closed.
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    error = "read error";
    return false;
  }
  return true;
}
