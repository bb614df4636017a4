// Whole-file output shared by every writer. A regular file is written
// beside its target and renamed over it, so that readers see either the old
// file or the complete new one, never a partial write. Anything else at the
// path (a device, a FIFO, what a symbolic link leads to) is not ours to
// replace: a link is followed, and what is not a regular file is written
// in place.
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {

std::string failure(const std::string &path, int error_number) {
  return "cannot write " + path + ": " + std::strerror(error_number);
}

// Writes `text` into what is at `path` (a device or a FIFO), opened as it
// stands: never created, truncated, renamed or unlinked.
bool write_in_place(const std::string &path, const std::string &text, std::string &error) {
  int fd;
  do {
    fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = failure(path, errno);
    return false;
  }
  bool ok = write_all(fd, text.data(), text.size());
  int saved = errno;
  if (close(fd) != 0 && ok && errno != EINTR) ok = false, saved = errno;
  if (!ok) error = failure(path, saved);
  return ok;
}

// Writes `text` to a temporary file beside `target` and renames it over
// `target`, with permission bits `mode`. `shown` names the file in messages.
bool replace_regular(const std::string &target, const std::string &shown, const std::string &text,
                     mode_t mode, std::string &error) {
  std::string temp = target + ".XXXXXX";
  int fd = mkstemp(&temp[0]);
  if (fd < 0) {
    error = failure(shown, errno);
    return false;
  }
  bool ok = write_all(fd, text.data(), text.size());
  int saved = errno;
  if (ok && fchmod(fd, mode) != 0) ok = false, saved = errno;
  if (close(fd) != 0 && ok && errno != EINTR) ok = false, saved = errno;
  if (ok && std::rename(temp.c_str(), target.c_str()) != 0) ok = false, saved = errno;
  if (!ok) {
    unlink(temp.c_str());
    error = failure(shown, saved);
  }
  return ok;
}

// The descriptor of standard output or standard error when `file` is what
// it writes to (as /dev/stdout is), or -1: such a target is written
// through the stream, after what it already holds, and never replaced
// under it.
int standard_stream_of(const struct stat &file) {
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat s;
    if (fstat(fd, &s) == 0 && s.st_dev == file.st_dev && s.st_ino == file.st_ino) return fd;
  }
  return -1;
}

mode_t default_mode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool replace_file(const std::string &path, const std::string &text, std::string &error) {
  struct stat followed;
  if (stat(path.c_str(), &followed) != 0) {
    int saved = errno;
    struct stat own;
    if (saved == ENOENT && lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode)) {
      error = "cannot write " + path + ": it is a symbolic link to nothing (its target is missing)";
      return false;
    }
    if (saved != ENOENT) {
      error = failure(path, saved);
      return false;
    }
    return replace_regular(path, path, text, default_mode(), error);
  }
  if (S_ISDIR(followed.st_mode)) {
    error = failure(path, EISDIR);
    return false;
  }
  int stream = standard_stream_of(followed);
  if (stream >= 0) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    if (write_all(stream, text.data(), text.size())) return true;
    error = failure(path, errno);
    return false;
  }
  if (!S_ISREG(followed.st_mode)) return write_in_place(path, text, error);
  // A regular file, perhaps behind links: the new file goes beside the one
  // the links lead to, so that they keep leading to it.
  std::string target = path;
  struct stat own;
  if (lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode)) {
    char *resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
      error = failure(path, errno);
      return false;
    }
    target = resolved;
    std::free(resolved);
  }
  return replace_regular(target, path, text, followed.st_mode & 07777, error);
}

bool write_all(int fd, const void *data, size_t size) {
  const char *p = static_cast<const char *>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    p += n;
    size -= (size_t)n;
  }
  return true;
}
