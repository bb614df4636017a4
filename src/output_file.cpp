// Whole-file output shared by every writer: a file is written beside its
// target and renamed over it, so that readers see either the old file or
// the complete new one, never a partial write.
#include "output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// Replaces `path` with `text` as a whole or not at all.
bool replace_file(const std::string &path, const std::string &text, std::string &error) {
  std::string temp = path + ".XXXXXX";
  int fd = mkstemp(&temp[0]);
  if (fd < 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  FILE *f = fdopen(fd, "w");
  bool ok = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = f != nullptr && std::fflush(f) == 0 && ok;
  int saved = errno;
  if (f != nullptr) {
    if (std::fclose(f) != 0 && ok) ok = false, saved = errno;
  } else {
    close(fd);
  }
  if (ok) {
    mode_t mask = umask(0);
    umask(mask);
    chmod(temp.c_str(), 0666 & ~mask);
    if (std::rename(temp.c_str(), path.c_str()) != 0) ok = false, saved = errno;
  }
  if (!ok) {
    std::remove(temp.c_str());
    error = "cannot write " + path + ": " + std::strerror(saved);
  }
  return ok;
}

bool write_all(int fd, const void *data, size_t size) {
  const char *p = static_cast<const char *>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= (size_t)n;
  }
  return true;
}
