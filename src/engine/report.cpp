// End of a run: the verified result line on standard output, then the
// assignment in the solution file.
#include <iostream>
#include <string>

#include "basis_pms.h"
#include "output_file.h"

// Writes the solution file even when no feasible solution was found or the check failed; only the
// printed line depends on those outcomes.
void Tarnwick::print_best_solution() {
  print_result_line();
  solution_written = write_solution_file(solution_path);
}

void Tarnwick::print_result_line() {
  if (best_soln_feasible == 1) {
    // A record line needs every hard constraint to hold under best_soln and the recomputed soft
    // weight to equal opt_unsat_weight.
    if (verify_sol())
      print_record_line();
    else
      std::cout << "verify solion wrong " << std::endl;
  } else {
    std::cout << "no feasible solution" << std::endl;
  }
}

void Tarnwick::print_record_line() {
  std::cout << opt_unsat_weight << '\t' << opt_time << '\t' << tries << '\t' << step << std::endl;
}

bool Tarnwick::write_solution_file(const std::string &path) {
  std::string error;
  if (write_solution_file(path, error)) return true;
  std::cerr << "c " << one_line(error) << std::endl;
  return false;
}

bool Tarnwick::write_solution_file(const std::string &path, std::string &error) {
  std::string text = std::to_string(num_vars) + " ";
  // Room for a digit and a space per variable, plus the count and newline; widening before
  // doubling avoids int overflow. Values 1, 0, 1 give "3 1 0 1 ".
  text.reserve(2 * (size_t)num_vars + 16);
  for (int v = 1; v <= num_vars; ++v) {
    text += std::to_string(best_soln[v]);
    text += ' ';
  }
  text += '\n';
  return replace_file(path, text, error);
}
