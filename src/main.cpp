// tarnwick INSTANCE SECONDS: read, search, report, release.
#include <sys/time.h>

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "basis_pms.h"

namespace {
// The limit reads as a formatted stream read of an int does: leading white
// space, optional sign, digits up to the first other character, clamped to
// the int range; text without a number gives 0. Returns false when the
// argument holds no characters other than white space.
bool parse_limit(const char *text, int &limit) {
  std::string s(text);
  if (s.find_first_not_of(" \t\n\v\f\r") == std::string::npos) return false;
  std::istringstream iss(s);
  iss >> limit;  // sets 0 on failure and the range's end on overflow
  return true;
}
}  // namespace

int main(int argc, char *argv[]) {
  int limit = 0;
  if (argc < 3 || !parse_limit(argv[2], limit)) {
    std::cerr << "usage: " << (argc > 0 ? argv[0] : "tarnwick")
              << " INSTANCE SECONDS\n"
                 "  solves INSTANCE within SECONDS of processor time, prints the result line\n"
                 "  and writes the best assignment to solution.res\n";
    return 2;
  }
  srandom((unsigned int)time(nullptr));
  start_timing();
  Tarnwick solver;
  solver.cutoff_time = limit;
  std::vector<int> init_solution;
  solver.build_instance(argv[1]);
  solver.local_search_with_decimation(init_solution);
  solver.print_best_solution();
  solver.free_memory();
  return solver.solution_written ? 0 : 1;
}
