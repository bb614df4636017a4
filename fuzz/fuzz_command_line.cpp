// Fuzz target of the two-argument command line. The input is split at NUL
// bytes: every piece but the last is an argument after the program name,
// and the last is the text of the instance. The limit must read exactly as
// a formatted stream read of an int (checked against a reading of its own
// here), and the instance, put in a file that stands in for the first
// argument, must load or be refused with a message.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_search.h"
#include "run.h"

namespace {

bool is_space(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

// -1: usage (nothing but white space); otherwise 0 with the limit.
int expected_limit(const char *text, long long &limit) {
  const char *p = text;
  while (*p != '\0' && is_space(*p)) ++p;
  if (*p == '\0') return -1;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = std::min(value * 10 + (*p - '0'), 1LL << 40);
  limit = negative ? -value : value;
  limit = std::max(-2147483648LL, std::min(2147483647LL, limit));
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\0')
      pieces.emplace_back();
    else
      pieces.back().push_back((char)data[i]);
  }
  std::string instance = pieces.back();
  pieces.pop_back();
  if (pieces.size() > 8) pieces.resize(8);
  if (native_header_too_large(instance.data(), instance.size())) return 0;
  const char *path =
      fuzz_input_file(reinterpret_cast<const uint8_t *>(instance.data()), instance.size(), ".pb");
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>("tarnwick"));
  for (size_t i = 0; i < pieces.size(); ++i)
    argv.push_back(i == 0 ? const_cast<char *>(path) : &pieces[i][0]);
  argv.push_back(nullptr);
  int argc = (int)argv.size() - 1;

  std::ostringstream out, err;
  int limit = 12345;
  int status = parse_command_line(argc, argv.data(), limit, out, err);
  long long expected = 0;
  int expected_status = argc < 3 ? -1 : expected_limit(argv[2], expected);
  if (expected_status == -1) {
    if (status != 2 || err.str().find("Usage: tarnwick INSTANCE SECONDS") != 0) {
      std::fprintf(stderr, "fuzz: expected the usage and status 2, got status %d\n", status);
      std::abort();
    }
    return 0;
  }
  if (status != -1 || limit != expected || !err.str().empty() || !out.str().empty()) {
    std::fprintf(stderr, "fuzz: limit \"%s\": status %d limit %d, expected %lld\n", argv[2], status,
                 limit, expected);
    std::abort();
  }
  Tarnwick solver;
  std::string error;
  if (solver.load_instance(argv[1], error) != load_status::ok && error.empty()) {
    std::fprintf(stderr, "fuzz: refused without a message\n");
    std::abort();
  }
  return 0;
}
