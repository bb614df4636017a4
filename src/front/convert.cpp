// tarnwick-convert IN OUT: an OPB, WBO or WCNF file (compressed or not)
// becomes a native file; a native file becomes OPB. "-" is standard input
// or output.
#include <iostream>
#include <string>

#include "formats.h"
#include "input_file.h"
#include "output_file.h"
#include "run.h"

#ifndef TARNWICK_VERSION
#define TARNWICK_VERSION "unknown"
#endif

namespace {
void print_usage(const char *program, std::ostream &out) {
  out << "Usage: " << program
      << " IN OUT\n"
         "Writes IN (OPB, WBO or WCNF, possibly gzip, xz or bzip2 compressed) as a\n"
         "native instance file OUT, or a native IN as an OPB file OUT. - for IN reads\n"
         "standard input, - for OUT writes standard output (messages then go to\n"
         "standard error).\n"
         "\n"
         "Options:\n"
         "  -h, --help   print this help and exit\n"
         "  --version    print the version and exit\n"
         "\n"
         "Exit status: 0 when OUT is written, 1 when IN cannot be read or OUT written,\n"
         "2 on a usage error (OUT the same file as IN among them).\n";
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
  // "-" is standard output, which the writer appends to through the
  // stream; the messages then go to standard error, beside the file.
  const bool to_stdout = std::string(argv[2]) == "-";
  const std::string out = to_stdout ? "/dev/stdout" : argv[2];
  std::ostream &messages = to_stdout ? std::cerr : std::cout;
  // As cp refuses to copy a file onto itself: the input would be lost.
  if (same_regular_file(out, argv[1])) {
    std::cerr << "tarnwick-convert: " << one_line(argv[2]) << " is the same file as the input "
              << (std::string(argv[1]) == "-" ? "on standard input" : one_line(argv[1]))
              << ": writing it would replace the input" << std::endl;
    return 2;
  }
  Tarnwick solver;
  instance_info info;
  std::string error;
  if (load_file(solver, argv[1], input_format::automatic, info, error) != load_status::ok) {
    messages << "c " << one_line(error) << std::endl;
    return 1;
  }
  bool native = info.format == input_format::native;
  bool ok = native ? write_opb(solver, out, error)
                   : write_native(solver, info, input_name(argv[1]), out, error);
  if (!ok) {
    messages << "c " << one_line(error) << std::endl;
    return 1;
  }
  messages << "c wrote " << (to_stdout ? "standard output" : one_line(argv[2])) << " as "
           << (native ? "opb" : "native") << " from " << format_name(info.format) << ": "
           << solver.num_vars << " variables, " << solver.num_clauses << " constraints";
  if (!native) messages << ", offset " << info.offset;
  messages << std::endl;
  if (info.unsatisfiable)
    messages << "c the instance has no solution: " << info.unsatisfiable_why << std::endl;
  return 0;
}
