// Fuzz target of the native reader: any bytes either load, and then survive
// a checked search, or are refused with a message.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_search.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *text = reinterpret_cast<const char *>(data);
  if (native_header_too_large(text, size)) return 0;
  Tarnwick solver;
  std::string error;
  if (solver.load_native(text, size, "fuzz", error) == load_status::ok) {
    fuzz_search(solver, (unsigned)size);
    if (!solver.wide_layout) {
      Tarnwick wide;
      wide.force_wide_layout = true;
      bool loaded = wide.load_native(text, size, "fuzz", error) == load_status::ok;
      if (loaded) fuzz_search(wide, (unsigned)size);
      fuzz_same_search(solver, wide, loaded);
    }
  } else if (error.empty()) {
    std::fprintf(stderr, "fuzz: refused without a message\n");
    std::abort();
  }
  return 0;
}
