// Helpers for the tests of output: capture a standard stream, a scratch
// folder that removes itself, and whole-file reads and writes.
#ifndef TARNWICK_TESTS_IO_SUPPORT_H
#define TARNWICK_TESTS_IO_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

// Redirects `stream` into a string for the lifetime of the object.
class capture_stream {
 public:
  explicit capture_stream(std::ostream &stream)
      : stream_(stream), old_(stream.rdbuf(buffer_.rdbuf())) {}
  ~capture_stream() { stream_.rdbuf(old_); }
  capture_stream(const capture_stream &) = delete;
  capture_stream &operator=(const capture_stream &) = delete;
  std::string text() const { return buffer_.str(); }

 private:
  std::ostream &stream_;
  std::ostringstream buffer_;
  std::streambuf *old_;
};

// A fresh, empty folder under the test's temporary directory, removed with
// everything in it when the object goes.
class scratch_dir {
 public:
  scratch_dir() {
    std::string pattern = testing::TempDir() + "tarnwick-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) ADD_FAILURE() << "cannot make " << pattern;
    path_ = pattern;
  }
  ~scratch_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  scratch_dir(const scratch_dir &) = delete;
  scratch_dir &operator=(const scratch_dir &) = delete;
  const std::string &path() const { return path_; }
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void write_file(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Names in a folder, sorted.
inline std::vector<std::string> dir_entries(const std::string &path) {
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(path))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

#endif
