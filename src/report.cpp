// End of a run: the verified result line on standard output, then the
// assignment in the solution file.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "basis_pms.h"

void Tarnwick::print_best_solution() {
  print_result_line();
  solution_written = write_solution_file(solution_path);
}

void Tarnwick::print_result_line() {
  if (best_soln_feasible == 1) {
    if (verify_sol())
      std::cout << opt_unsat_weight << '\t' << opt_time << '\t' << tries << '\t' << step
                << std::endl;
    else
      std::cout << "verify solion wrong " << std::endl;
  } else {
    std::cout << "no feasible solution" << std::endl;
  }
}

bool Tarnwick::write_solution_file(const std::string &path) {
  // Written beside the target and renamed over it, so that readers see
  // either the old file or the complete new one.
  std::string temp = path + ".XXXXXX";
  int fd = mkstemp(&temp[0]);
  if (fd < 0) {
    std::cerr << "c cannot write " << path << ": " << std::strerror(errno) << std::endl;
    return false;
  }
  FILE *ofile = fdopen(fd, "w");
  bool ok = ofile != nullptr;
  if (ok) {
    ok = std::fprintf(ofile, "%d ", num_vars) > 0;
    for (int v = 1; ok && v <= num_vars; ++v) ok = std::fprintf(ofile, "%d ", best_soln[v]) > 0;
    ok = ok && std::fputc('\n', ofile) != EOF;
    ok = std::fflush(ofile) == 0 && ok;
  }
  int saved = errno;
  if (ofile != nullptr) {
    if (std::fclose(ofile) != 0 && ok) {
      ok = false;
      saved = errno;
    }
  } else {
    close(fd);
  }
  if (ok) {
    // mkstemp makes the file private; a solution file is ordinary output.
    mode_t mask = umask(0);
    umask(mask);
    chmod(temp.c_str(), 0666 & ~mask);
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
      ok = false;
      saved = errno;
    }
  }
  if (!ok) {
    std::remove(temp.c_str());
    std::cerr << "c cannot write " << path << ": " << std::strerror(saved) << std::endl;
  }
  return ok;
}
