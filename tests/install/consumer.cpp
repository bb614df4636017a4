// Reads an OPB text, searches it for a fixed number of steps and prints the
// checked cost: the installed headers and libraries, all linked.
#include <iostream>
#include <string>
#include <vector>

#include "basis_pms.h"
#include "checked_result.h"
#include "formats.h"
#include "strategy.h"

int main() {
  const std::string text = "min: +2 x1 +3 x2 ;\n+1 x1 +1 x2 >= 1 ;\n";
  Tarnwick solver;
  instance_info info;
  std::string error;
  if (load_buffer(solver, text, "consumer", input_format::opb, info, error) != load_status::ok) {
    std::cerr << error << "\n";
    return 1;
  }
  solver.rng.seed(1);
  solver.start_timing();
  solver.cutoff_time = 0;  // the first clock check ends the search
  std::vector<int> init;
  strategy_report report;
  search_with_strategies(solver, init, search_strategies(), report);
  checked_best best = check_best(solver, info);
  if (!best.verified) return 1;
  std::cout << "cost " << best.cost << "\n";
  return 0;
}
