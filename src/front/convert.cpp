// tarnwick-convert IN OUT: an OPB, WBO or WCNF file (compressed or not)
// becomes a native file; a native file becomes OPB.
#include <iostream>
#include <string>

#include "formats.h"
#include "run.h"

#ifndef TARNWICK_VERSION
#define TARNWICK_VERSION "unknown"
#endif

namespace {
void print_usage(const char *program, std::ostream &out) {
  out << "Usage: " << program
      << " IN OUT\n"
         "Writes IN (OPB, WBO or WCNF, possibly gzip, xz or bzip2 compressed) as a\n"
         "native instance file OUT, or a native IN as an OPB file OUT.\n"
         "\n"
         "Options:\n"
         "  -h, --help   print this help and exit\n"
         "  --version    print the version and exit\n"
         "\n"
         "Exit status: 0 when OUT is written, 1 when IN cannot be read or OUT written,\n"
         "2 on a usage error.\n";
}
}  // namespace

int tarnwick_convert_main(int argc, char **argv) {
  const char *program = program_name(argc, argv, "tarnwick-convert");
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    print_usage(program, std::cout);
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::cout << "tarnwick-convert " << TARNWICK_VERSION << "\n";
    return 0;
  }
  if (argc != 3) {
    print_usage(program, std::cerr);
    return 2;
  }
  Tarnwick solver;
  instance_info info;
  std::string error;
  if (load_file(solver, argv[1], input_format::automatic, info, error) != load_status::ok) {
    std::cout << "c " << error << std::endl;
    return 1;
  }
  bool native = info.format == input_format::native;
  bool ok = native ? write_opb(solver, argv[2], error)
                   : write_native(solver, info, argv[1], argv[2], error);
  if (!ok) {
    std::cout << "c " << error << std::endl;
    return 1;
  }
  std::cout << "c wrote " << argv[2] << " as " << (native ? "opb" : "native") << " from "
            << format_name(info.format) << ": " << solver.num_vars << " variables, "
            << solver.num_clauses << " constraints";
  if (!native) std::cout << ", offset " << info.offset;
  std::cout << std::endl;
  if (info.unsatisfiable)
    std::cout << "c the instance has no solution: " << info.unsatisfiable_why << std::endl;
  return 0;
}
