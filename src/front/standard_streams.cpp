#include "standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace {

bool reported = false;

// Both the C++ stream and the C file are flushed first, since buffered text may fail only then;
// their error states also keep earlier failures.
bool lost(int fd) {
  std::ostream &stream = fd == STDOUT_FILENO ? std::cout : std::cerr;
  FILE *file = fd == STDOUT_FILENO ? stdout : stderr;
  stream.flush();
  std::fflush(file);
  return stream.fail() || std::ferror(file) != 0;
}

const char *stream_name(int fd) {
  return fd == STDOUT_FILENO ? "standard output" : "standard error";
}

}  // namespace

void guard_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0) continue;
    // Writes to /dev/full fail, so a closed output counts as lost only
    // once something was to be written to it.
    int null = open(fd == 0 ? "/dev/null" : "/dev/full", fd == 0 ? O_RDONLY : O_WRONLY);
    // open returns the lowest free number, which is usually fd itself; only otherwise is it
    // duplicated.
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

int finish_standard_streams(const char *program, int status, bool comment_on_stdout) {
  bool out_lost = lost(STDOUT_FILENO), err_lost = lost(STDERR_FILENO);
  if (!out_lost && !err_lost) return status;
  if (!reported) {
    reported = true;
    int failed = out_lost ? STDOUT_FILENO : STDERR_FILENO;
    std::string message = std::string(program) + ": " + stream_name(failed) +
                          " could not be written (closed, full or without a reader)\n";
    if (!err_lost) {
      std::cerr << message << std::flush;
    } else if (!out_lost && comment_on_stdout) {
      std::cout << "c " << message << std::flush;
    }
  }
  // For example, 10 becomes 3, while 1 stays 1.
  bool success = status == 0 || status == 10 || status == 20 || status == 30;
  return success ? output_lost_status : status;
}
