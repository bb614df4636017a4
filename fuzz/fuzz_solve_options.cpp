// Fuzz target of tarnwick-solve's options: the input, split at NUL bytes,
// is the argument list after the program name. Parsing must end in one of
// its three documented ways, with every option inside its range when the
// run may go on and a message on standard error after a usage error.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "solve_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\0')
      args.emplace_back();
    else
      args.back().push_back((char)data[i]);
  }
  if (args.size() > 16) args.resize(16);
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>("tarnwick-solve"));
  for (std::string &a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);

  solve_options options;
  std::ostringstream out, err;
  std::streambuf *saved_out = std::cout.rdbuf(out.rdbuf());
  std::streambuf *saved_err = std::cerr.rdbuf(err.rdbuf());
  int status = parse_solve_options((int)argv.size() - 1, argv.data(), options);
  std::cout.rdbuf(saved_out);
  std::cerr.rdbuf(saved_err);

  bool ok = true;
  if (status == -1) {
    // An empty INSTANCE passes: its reading fails later with a message. A
    // solution path has been checked, so it is never empty.
    ok = options.time_limit >= 0 && options.wall_time >= 0 && options.jobs >= 1 &&
         options.jobs <= 1024 && (!options.write_solution || !options.solution.empty()) &&
         !(options.quiet && (options.verbose || options.progress));
  } else if (status == 2) {
    ok = !err.str().empty();
  } else {
    ok = status == 0 && !out.str().empty();  // --help or --version
  }
  if (!ok) {
    std::fprintf(stderr, "fuzz: status %d, instance '%s', time %d, jobs %d\nstderr: %s\n", status,
                 options.instance.c_str(), options.time_limit, options.jobs, err.str().c_str());
    std::abort();
  }
  return 0;
}
