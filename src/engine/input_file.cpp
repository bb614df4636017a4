// Whole-file input shared by every reader, with transparent decompression.
#include "input_file.h"

#include <bzlib.h>
#include <lzma.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

const size_t chunk = 1 << 16;

bool starts_with(const std::string &data, const char *magic, size_t n) {
  return data.size() >= n && std::memcmp(data.data(), magic, n) == 0;
}

// gzip, members one after another as gzip itself writes them for
// concatenated files.
bool gunzip(const std::string &in, std::string &out, std::string &error) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  if (inflateInit2(&z, 15 + 16) != Z_OK) {
    error = "cannot start the gzip decoder";
    return false;
  }
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
  z.avail_in = (uInt)in.size();
  char buffer[chunk];
  int rc = Z_OK;
  for (;;) {
    z.next_out = reinterpret_cast<Bytef *>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
    if (rc == Z_STREAM_END) {
      if (z.avail_in == 0) break;
      // Another member follows.
      if (inflateReset(&z) != Z_OK) break;
      continue;
    }
    if (rc != Z_OK) break;
    if (z.avail_in == 0 && z.avail_out != 0) break;  // input exhausted mid-stream
  }
  inflateEnd(&z);
  if (rc == Z_STREAM_END) return true;
  error =
      rc == Z_OK || rc == Z_BUF_ERROR ? "the gzip data is cut short" : "the gzip data is damaged";
  return false;
}

bool unxz(const std::string &in, std::string &out, std::string &error) {
  lzma_stream z = LZMA_STREAM_INIT;
  if (lzma_stream_decoder(&z, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK) {
    error = "cannot start the xz decoder";
    return false;
  }
  z.next_in = reinterpret_cast<const uint8_t *>(in.data());
  z.avail_in = in.size();
  uint8_t buffer[chunk];
  lzma_ret rc = LZMA_OK;
  for (;;) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    rc = lzma_code(&z, z.avail_in == 0 ? LZMA_FINISH : LZMA_RUN);
    out.append(reinterpret_cast<char *>(buffer), sizeof buffer - z.avail_out);
    if (rc != LZMA_OK) break;
  }
  lzma_end(&z);
  if (rc == LZMA_STREAM_END) return true;
  if (rc == LZMA_MEM_ERROR) throw std::bad_alloc();
  error = rc == LZMA_BUF_ERROR ? "the xz data is cut short" : "the xz data is damaged";
  return false;
}

bool bunzip2(const std::string &in, std::string &out, std::string &error) {
  size_t pos = 0;
  char buffer[chunk];
  // bzip2 writes one stream per file it was given; read them all.
  while (pos < in.size()) {
    bz_stream z;
    std::memset(&z, 0, sizeof z);
    if (BZ2_bzDecompressInit(&z, 0, 0) != BZ_OK) {
      error = "cannot start the bzip2 decoder";
      return false;
    }
    z.next_in = const_cast<char *>(in.data()) + pos;
    z.avail_in = (unsigned int)(in.size() - pos);
    int rc;
    do {
      z.next_out = buffer;
      z.avail_out = sizeof buffer;
      rc = BZ2_bzDecompress(&z);
      out.append(buffer, sizeof buffer - z.avail_out);
    } while (rc == BZ_OK && (z.avail_in > 0 || z.avail_out == 0));
    pos = in.size() - z.avail_in;
    BZ2_bzDecompressEnd(&z);
    if (rc == BZ_MEM_ERROR) throw std::bad_alloc();
    if (rc != BZ_STREAM_END) {
      error = rc == BZ_OK ? "the bzip2 data is cut short" : "the bzip2 data is damaged";
      return false;
    }
  }
  return true;
}

using decoder = bool (*)(const std::string &, std::string &, std::string &);

// The decoder of the data's leading magic bytes; null for plain text.
decoder decoder_of(const std::string &data) {
  if (starts_with(data, "\x1f\x8b", 2)) return gunzip;
  if (starts_with(data,
                  "\xfd"
                  "7zXZ\0",
                  6))
    return unxz;
  if (starts_with(data, "BZh", 3) && data.size() > 3 && data[3] >= '1' && data[3] <= '9')
    return bunzip2;
  return nullptr;
}

// Where the first NUL byte in the last `n` bytes of `data` is, as "line L,
// column C", or "" when there is none.
std::string nul_position(const std::string &data, size_t n) {
  const char *tail = data.data() + data.size() - n;
  const char *nul = static_cast<const char *>(std::memchr(tail, '\0', n));
  if (nul == nullptr) return std::string();
  size_t line = 1;
  const char *line_start = data.data();
  for (const char *p = data.data(); p < nul; ++p)
    if (*p == '\n') ++line, line_start = p + 1;
  return "line " + std::to_string(line) + ", column " + std::to_string(nul - line_start + 1);
}

// The raw bytes of `f` into `data`. A stream that is no regular file (a
// device, a pipe) stops at its first NUL byte when it is not compressed:
// no instance text holds one, and /dev/zero or /dev/urandom given as the
// instance would otherwise be read until memory runs out. A regular file
// ends, and its reader says where a NUL byte is and what follows it.
input_status read_raw(FILE *f, std::string &data, std::string &error) {
  // Sized once from the file's length where it has one, so that the text
  // is never copied into a larger block while it grows.
  struct stat st;
  bool has_stat = fstat(fileno(f), &st) == 0;
  if (has_stat && S_ISDIR(st.st_mode)) {
    error = "it is a directory";
    return input_status::cannot_open;
  }
  if (has_stat && S_ISREG(st.st_mode) && st.st_size > 0) data.reserve((size_t)st.st_size);
  char buffer[chunk];
  size_t n, checked = 0;
  // Compressed data is told by its first six bytes, which a pipe may
  // deliver in pieces; until then nothing is checked.
  const size_t magic_length = 6;
  bool decided = false, check_nul = !(has_stat && S_ISREG(st.st_mode));
  auto holds_nul = [&]() {
    if (!check_nul) return false;
    std::string where = nul_position(data, data.size() - checked);
    checked = data.size();
    if (where.empty()) return false;
    error = where + ": a NUL byte: the file is not text";
    return true;
  };
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    data.append(buffer, n);
    if (!decided && data.size() < magic_length) continue;
    if (!decided) check_nul = check_nul && decoder_of(data) == nullptr;
    decided = true;
    if (holds_nul()) return input_status::bad_data;
  }
  if (holds_nul()) return input_status::bad_data;
  if (std::ferror(f) != 0) {
    error = std::string("read error: ") + std::strerror(errno);
    return input_status::cannot_open;
  }
  return input_status::ok;
}

}  // namespace

input_status read_input(const char *path, std::string &data, std::string &error) {
  bool from_stdin = std::strcmp(path, "-") == 0;
  FILE *f = from_stdin ? stdin : std::fopen(path, "rb");
  if (f == nullptr) {
    error = std::strerror(errno);
    return input_status::cannot_open;
  }
  data.clear();
  input_status raw;
  try {
    raw = read_raw(f, data, error);
  } catch (const std::bad_alloc &) {
    data = std::string();
    error = "out of memory while reading";
    raw = input_status::bad_data;
  }
  if (!from_stdin) std::fclose(f);
  if (raw != input_status::ok) return raw;
  decoder decode = decoder_of(data);
  if (decode != nullptr) {
    std::string plain;
    try {
      if (!decode(data, plain, error)) return input_status::bad_data;
    } catch (const std::bad_alloc &) {
      error = "out of memory while decompressing";
      return input_status::bad_data;
    }
    data.swap(plain);
  }
  data.erase(0, byte_order_mark_length(data.data(), data.size()));
  return input_status::ok;
}

size_t byte_order_mark_length(const char *data, size_t size) {
  return size >= 3 && std::memcmp(data, "\xef\xbb\xbf", 3) == 0 ? 3 : 0;
}

bool lines_end_in_cr_alone(const char *data, size_t size) {
  if (std::memchr(data, '\n', size) != nullptr) return false;
  for (const char *p = data, *end = data + size;
       (p = static_cast<const char *>(std::memchr(p, '\r', end - p))) != nullptr;) {
    while (p < end && *p == '\r') ++p;
    if (p < end) return true;
  }
  return false;
}

std::string cr_line_ends_message(const char *name) {
  return std::string(name) +
         ": the lines end in a carriage return alone (CR, no line feed), so the file reads as one "
         "line; convert the line ends to LF (tr '\\r' '\\n') or CR LF";
}

void name_nul_byte(const char *data, size_t size, const char *name, std::string &error) {
  const char *nul = static_cast<const char *>(std::memchr(data, '\0', size));
  if (nul == nullptr) return;
  size_t line = 1;
  const char *line_start = data;
  for (const char *p = data; p < nul; ++p)
    if (*p == '\n') ++line, line_start = p + 1;
  // The reader's own finding follows, without the name it repeats; its
  // line number, when it has one, is said to be one.
  std::string prefix = std::string(name) + ":";
  std::string then =
      error.compare(0, prefix.size(), prefix) == 0 ? error.substr(prefix.size()) : " " + error;
  bool has_line = !then.empty() && then[0] >= '0' && then[0] <= '9';
  error = std::string(name) + ":" + std::to_string(line) + ": a NUL byte at column " +
          std::to_string(nul - line_start + 1) + ": the file is not text (then " +
          (has_line ? "line " + then : "the reader says:" + then) + ")";
}

const char *input_name(const char *path) {
  return std::strcmp(path, "-") == 0 ? "standard input" : path;
}

bool read_input_file(const char *path, std::string &data, std::string &error) {
  return read_input(path, data, error) == input_status::ok;
}
