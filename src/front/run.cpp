// tarnwick INSTANCE SECONDS: read, search, report, release.
#include "run.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "basis_pms.h"
#include "checked_result.h"
#include "formats.h"
#include "input_file.h"
#include "solve_signals.h"
#include "standard_streams.h"

#ifndef TARNWICK_VERSION
#define TARNWICK_VERSION "unknown"
#endif

namespace {
// Reads the instance: a file with a "p" header line by the native reader,
// any other by the reader of the format it reads as. On failure prints the
// message and ends the process as the native reader does.
void read_instance(Tarnwick &solver, const char *path, instance_info &info) {
  std::string data, error;
  input_status read = read_input(path, data, error);
  if (read == input_status::cannot_open) {
    // The long-standing message as it stands, then the cause in the system's words.
    std::cout << "c the input filename " << one_line(path)
              << " is invalid, please input the correct filename." << std::endl;
    std::cout << "c " << one_line(std::string(input_name(path)) + ": cannot be read: " + error)
              << std::endl;
    std::exit(-1);
  }
  // Messages name standard input so; the suggested command keeps "-".
  const char *typed = path;
  path = input_name(path);
  if (read == input_status::bad_data) {
    std::cout << "c " << one_line(std::string(path) + ": " + error) << std::endl;
    std::exit(1);
  }
  load_status status;
  if (has_header_line(data)) {
    info = instance_info();
    info.format = input_format::native;
    status = solver.load_native(data.data(), data.size(), path, error);
    info.original_vars = solver.num_vars;
    if (status != load_status::ok && has_wcnf_header(data) &&
        !lines_end_in_cr_alone(data.data(), data.size())) {
      std::cout << "c " << one_line(error) << std::endl;
      std::cout << "c this looks like a classic WCNF file (\"p wcnf\" header); read it with "
                   "tarnwick-solve --format wcnf "
                << one_line(typed) << std::endl;
      std::exit(1);
    }
  } else {
    status = load_buffer(solver, data, path, input_format::automatic, info, error);
    input_format read_as = detect_format(data, path);
    // Say which reader spoke: without a header the format is a guess.
    if (status != load_status::ok && read_as != input_format::native &&
        data.find_first_not_of(" \t\r\n") != std::string::npos)
      error += std::string(" (read as ") + format_name(read_as) +
               ", since the file has no \"p\" header line)";
  }
  if (status != load_status::ok) {
    std::cout << "c " << one_line(error) << std::endl;
    std::exit(1);
  }
}
}  // namespace

bool parse_limit(const char *text, int &limit) {
  std::string s(text);
  if (s.find_first_not_of(" \t\n\v\f\r") == std::string::npos) return false;
  std::istringstream iss(s);
  iss >> limit;  // sets 0 on failure and the range's end on overflow
  return true;
}

const char *program_name(int argc, char **argv, const char *fallback) {
  if (argc < 1 || argv[0] == nullptr || argv[0][0] == '\0') return fallback;
  const char *slash = std::strrchr(argv[0], '/');
  return slash != nullptr && slash[1] != '\0' ? slash + 1 : argv[0];
}

namespace {
// Blank lines between paragraphs and option lines of the form "  -x  text",
// so that help2man's man page keeps them apart.
void print_usage(const char *program, std::ostream &out) {
  out << "Usage: " << program
      << " INSTANCE SECONDS\n"
         "Solves INSTANCE within SECONDS of processor time, prints the result line and\n"
         "writes the best assignment to solution.res.\n"
         "\n"
         "INSTANCE is a native, OPB, WBO or WCNF file, plain or compressed (gzip, xz,\n"
         "bzip2); - reads standard input.\n"
         "\n"
         "Options:\n"
         "  -h, --help   print this help and exit\n"
         "  --version    print the version and exit\n"
         "\n"
         "Result line: PENALTY<TAB>TIME<TAB>TRIES<TAB>STEP, or \"no feasible solution\".\n"
         "\n"
         "Exit status: 0 after a result, 1 on bad input or a failed check or write,\n"
         "2 on a usage error, 255 when INSTANCE cannot be opened.\n";
}
}  // namespace

int parse_command_line(int argc, char **argv, int &limit, std::ostream &out, std::ostream &err) {
  limit = 0;
  const char *program = program_name(argc, argv, "tarnwick");
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    print_usage(program, out);
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "--version") {
    out << "tarnwick " << TARNWICK_VERSION << "\n";
    return 0;
  }
  if (argc >= 3 && parse_limit(argv[2], limit)) return -1;
  print_usage(program, err);
  return 2;
}

namespace {
// Reads, searches, reports. A stop signal ends the search as the time
// limit does, so the result line and the file are those of that moment.
int solve_plain(const char *path, int limit) {
  Tarnwick solver;
  solver.rng.seed((unsigned int)time(nullptr));
  solver.start_timing();
  install_stop_handlers(&solver.stop_requested);
  solver.cutoff_time = limit;
  std::vector<int> init_solution;
  instance_info info;
  // The result would replace the instance it came from.
  if (same_regular_file(solver.solution_path, path)) {
    std::cout << "c " << one_line(path) << " is " << solver.solution_path
              << ", which the result would overwrite; nothing read" << std::endl;
    return 2;
  }
  interrupt_blocking_calls(true);
  read_instance(solver, path, info);
  interrupt_blocking_calls(false);
  if (info.unsatisfiable) {
    // Proved while reading: nothing to search.
    std::cout << "c the instance has no solution: " << info.unsatisfiable_why << std::endl;
    std::cout << "no feasible solution" << std::endl;
    solver.solution_written = solver.write_solution_file(solver.solution_path);
    solver.free_memory();
    return solver.solution_written ? 0 : 1;
  }
  solver.local_search_with_decimation(init_solution);
  // A record that fails the check gets no result line, and the run a
  // failing status, though the file gets the record as ever.
  bool checked = print_checked_result(solver, info);
  solver.solution_written = solver.write_solution_file(solver.solution_path);
  solver.free_memory();
  return checked && solver.solution_written ? 0 : 1;
}
}  // namespace

int tarnwick_main(int argc, char **argv) {
  guard_standard_streams();
  int limit = 0;
  int status = parse_command_line(argc, argv, limit, std::cout, std::cerr);
  if (status >= 0) return status;
  try {
    return finish_standard_streams("tarnwick", solve_plain(argv[1], limit), true);
  } catch (const std::bad_alloc &) {
    std::cout << "c " << one_line(argv[1]) << ": out of memory" << std::endl;
    return 1;
  }
}
