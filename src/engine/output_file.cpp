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

// The temporary file being written, if any, for remove_pending_temporary:
// a signal handler may only read a fixed buffer.
char pending_temporary[4096];

void remember_temporary(const std::string &temp) {
  if (temp.size() < sizeof pending_temporary)
    std::memcpy(pending_temporary, temp.c_str(), temp.size() + 1);
}

void forget_temporary() { pending_temporary[0] = '\0'; }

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
  remember_temporary(temp);
  bool ok = write_all(fd, text.data(), text.size());
  int saved = errno;
  if (ok && fchmod(fd, mode) != 0) ok = false, saved = errno;
  if (close(fd) != 0 && ok && errno != EINTR) ok = false, saved = errno;
  if (ok && std::rename(temp.c_str(), target.c_str()) != 0) ok = false, saved = errno;
  if (!ok) {
    unlink(temp.c_str());
    error = failure(shown, saved);
  }
  forget_temporary();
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

// Creates and removes a temporary file beside `target`, as replace_regular
// would create one: proof that the folder takes the new file.
bool probe_beside(const std::string &target, const std::string &shown, std::string &error) {
  std::string temp = target + ".XXXXXX";
  int fd = mkstemp(&temp[0]);
  if (fd < 0) {
    error = failure(shown, errno);
    return false;
  }
  close(fd);
  unlink(temp.c_str());
  return true;
}

// What is at a path, and how it is written: the one place that decides, for
// the write and for the check before it.
enum class target_kind { missing, stream, in_place, regular, failed };

struct output_target {
  target_kind kind = target_kind::failed;
  std::string file;  // the regular file that is replaced (links followed)
  mode_t mode = 0;   // its permission bits
  int stream = -1;   // standard output or error, for target_kind::stream
};

output_target resolve_target(const std::string &path, std::string &error) {
  output_target t;
  struct stat followed;
  if (stat(path.c_str(), &followed) != 0) {
    int saved = errno;
    struct stat own;
    if (saved == ENOENT && lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode)) {
      error = "cannot write " + path + ": it is a symbolic link to nothing (its target is missing)";
      return t;
    }
    if (saved != ENOENT) {
      error = failure(path, saved);
      return t;
    }
    t.kind = target_kind::missing;
    t.file = path;
    t.mode = default_mode();
    return t;
  }
  if (S_ISDIR(followed.st_mode)) {
    error = failure(path, EISDIR);
    return t;
  }
  t.stream = standard_stream_of(followed);
  if (t.stream >= 0) {
    t.kind = target_kind::stream;
    return t;
  }
  if (!S_ISREG(followed.st_mode)) {
    t.kind = target_kind::in_place;
    return t;
  }
  // A regular file, perhaps behind links: the new file goes beside the one
  // the links lead to, so that they keep leading to it.
  t.file = path;
  struct stat own;
  if (lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode)) {
    char *resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
      error = failure(path, errno);
      return t;
    }
    t.file = resolved;
    std::free(resolved);
  }
  t.kind = target_kind::regular;
  t.mode = followed.st_mode & 07777;
  return t;
}

}  // namespace

bool replace_file(const std::string &path, const std::string &text, std::string &error) {
  output_target t = resolve_target(path, error);
  switch (t.kind) {
    case target_kind::failed:
      return false;
    case target_kind::stream:
      std::cout.flush();
      std::cerr.flush();
      std::fflush(nullptr);
      if (write_all(t.stream, text.data(), text.size())) return true;
      error = failure(path, errno);
      return false;
    case target_kind::in_place:
      return write_in_place(path, text, error);
    case target_kind::missing:
    case target_kind::regular:
      return replace_regular(t.file, path, text, t.mode, error);
  }
  return false;
}

bool check_replaceable(const std::string &path, std::string &error) {
  if (path.empty()) {
    error = "cannot write an empty file name";
    return false;
  }
  output_target t = resolve_target(path, error);
  switch (t.kind) {
    case target_kind::failed:
      return false;
    case target_kind::stream:
      return true;
    case target_kind::in_place:
      // Opening a FIFO here would wait for its reader; the permission is
      // what can be known now.
      if (access(path.c_str(), W_OK) == 0) return true;
      error = failure(path, errno);
      return false;
    case target_kind::missing:
    case target_kind::regular:
      return probe_beside(t.file, path, error);
  }
  return false;
}

bool same_regular_file(const std::string &output, const std::string &input) {
  struct stat out, in;
  if (stat(output.c_str(), &out) != 0 || !S_ISREG(out.st_mode)) return false;
  int read = input == "-" ? fstat(STDIN_FILENO, &in) : stat(input.c_str(), &in);
  return read == 0 && out.st_dev == in.st_dev && out.st_ino == in.st_ino;
}

void remove_pending_temporary() {
  if (pending_temporary[0] != '\0') unlink(pending_temporary);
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

std::string one_line(const std::string &text) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += (char)c;
    }
  }
  return out;
}
