// Fuzz target of one reader behind load_file, chosen at build time by
// FUZZ_FORMAT (opb, wbo, wcnf): the bytes are loaded as text in that
// format; a load is followed by a checked search, and the recorded assignment must
// also pass the independent check in the file's own terms.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "formats.h"
#include "fuzz_search.h"

namespace {

// Variable numbers beyond the fuzzer's memory budget: in OPB and WBO a
// variable is "x" and digits, and a comment may announce "#variable= N"; in
// WCNF the header announces the count and every number after a clause's
// weight up to its 0 is a literal.
bool too_large(const char *data, size_t size, bool wcnf) {
  auto big = [](const std::string &digits) {
    return digits.size() > 9 || std::strtoll(digits.c_str(), nullptr, 10) > FUZZ_MAX_COUNT;
  };
  std::string text(data, size);
  bool expect_weight = true;  // WCNF: the next number is a clause's weight
  size_t start = 0;
  while (start <= text.size()) {
    size_t eol = text.find('\n', start);
    if (eol == std::string::npos) eol = text.size();
    std::string line = text.substr(start, eol - start);
    start = eol + 1;
    if (!wcnf) {
      size_t announced = line.find("#variable=");
      if (announced != std::string::npos) {
        size_t j = line.find_first_not_of(' ', announced + 10);
        size_t k = j == std::string::npos ? j : line.find_first_not_of("0123456789", j);
        if (j != std::string::npos && big(line.substr(j, k == std::string::npos ? k : k - j)))
          return true;
      }
      for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != 'x') continue;
        size_t k = i + 1;
        while (k < line.size() && line[k] >= '0' && line[k] <= '9') ++k;
        if (k > i + 1 && big(line.substr(i + 1, k - i - 1))) return true;
      }
      continue;
    }
    if (!line.empty() && line[0] == 'c') continue;
    std::istringstream words(line);
    std::string word;
    bool header = !line.empty() && line[0] == 'p';
    for (int index = 0; words >> word; ++index) {
      if (header ? index != 2 : expect_weight) {
        expect_weight = false;
        continue;
      }
      size_t j = word[0] == '-' || word[0] == '+' ? 1 : 0;
      size_t k = j;
      while (k < word.size() && word[k] >= '0' && word[k] <= '9') ++k;
      if (k > j && big(word.substr(j, k - j))) return true;
      // A clause ends at its 0 and may span lines.
      if (!header && k > j && word.find_first_not_of('0', j) == k) expect_weight = true;
    }
    if (header) expect_weight = true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  input_format format = input_format::FUZZ_FORMAT;
  const char *name = format_name(format);
  if (too_large(reinterpret_cast<const char *>(data), size, format == input_format::wcnf)) return 0;
  Tarnwick solver;
  instance_info info;
  std::string error;
  std::string text(reinterpret_cast<const char *>(data), size);
  if (load_buffer(solver, text, "fuzz", format, info, error) != load_status::ok) {
    if (error.empty()) {
      std::fprintf(stderr, "fuzz: %s input refused without a message\n", name);
      std::abort();
    }
    return 0;
  }
  fuzz_search(solver, (unsigned)size);
  if (!solver.wide_layout) {
    Tarnwick wide;
    wide.force_wide_layout = true;
    instance_info wide_info;
    bool loaded = load_buffer(wide, text, "fuzz", format, wide_info, error) == load_status::ok;
    if (loaded) fuzz_search(wide, (unsigned)size);
    fuzz_same_search(solver, wide, loaded);
  }
  if (solver.best_soln_feasible && !info.constraints.empty() && !info.unsatisfiable) {
    long long cost = 0;
    std::string why;
    if (!original_cost(info, solver.best_soln, cost, why)) {
      std::fprintf(stderr, "fuzz: %s: the recorded assignment fails the file's check: %s\n", name,
                   why.c_str());
      std::abort();
    }
    if (cost != solver.opt_unsat_weight + info.offset) {
      std::fprintf(stderr, "fuzz: %s: file cost %lld, model penalty %lld + offset %lld\n", name,
                   cost, solver.opt_unsat_weight, info.offset);
      std::abort();
    }
  }
  return 0;
}
