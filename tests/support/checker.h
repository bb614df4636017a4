// Independent check of a solution file against a native instance file. It
// has its own small parser and shares no code with the solver, so a fault
// in the solver's reader or verification cannot hide itself here.
#ifndef TARNWICK_TESTS_CHECKER_H
#define TARNWICK_TESTS_CHECKER_H

#include <string>

struct checked_solution {
  std::string error;      // empty when both files read and agree in shape
  bool feasible = false;  // every hard constraint holds
  long long penalty = 0;  // shortfall x ceil(weight / degree), summed over soft ones
};

// `instance` and `solution` are the texts of the two files. The solution
// must be exactly "N v1 ... vN \n" with N the instance's variable count and
// each value 0 or 1.
checked_solution check_solution(const std::string &instance, const std::string &solution);

#endif
