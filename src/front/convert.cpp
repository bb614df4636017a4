// tarnwick-convert [--to FORMAT] IN OUT: an OPB, WBO or WCNF file
// (compressed or not) becomes a native file, or OPB, WBO or WCNF again as
// its constraints are stated; a native file becomes OPB. The written format
// is --to's, else the one OUT's extension names, else the other side of
// IN's. "-" is standard input or output.
#include <iostream>
#include <string>
#include <vector>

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
      << " [--to FORMAT] IN OUT\n"
         "Writes IN (OPB, WBO, WCNF or native, possibly gzip, xz or bzip2 compressed)\n"
         "as OUT in FORMAT: native, opb, wbo or wcnf. Without --to, OUT's extension\n"
         "(.pb for native, .opb, .wbo, .wcnf) names the format, and a name that names\n"
         "none gets a native file for an OPB, WBO or WCNF IN and an OPB file for a\n"
         "native one. A native IN is written as OPB or native only; OPB, WBO and WCNF\n"
         "are written with the constraints as IN states them (OPB without soft\n"
         "constraints, WCNF with clauses only). - for IN reads standard input, - for\n"
         "OUT writes standard output (the informational c lines then go to standard\n"
         "error).\n"
         "\n"
         "Options:\n"
         "  --to FORMAT  the format written: native, opb, wbo or wcnf\n"
         "  -h, --help   print this help and exit\n"
         "  --version    print the version and exit\n"
         "\n"
         "Exit status: 0 when OUT is written, 1 when IN cannot be read or OUT not\n"
         "written (the reason on standard error), 2 on a usage error (an unknown\n"
         "FORMAT, an OUT whose extension names another format or a compressed file,\n"
         "OUT the same file as IN).\n";
}

struct convert_args {
  std::string in, out;
  input_format to = input_format::automatic;  // --to, automatic without
};

// Parses the command line; false with a message on standard error.
bool parse_args(int argc, char **argv, convert_args &args) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--to") {
      if (i + 1 == argc || !parse_format_name(argv[i + 1], args.to)) {
        std::cerr << "tarnwick-convert: --to needs a format: native, opb, wbo or wcnf" << std::endl;
        return false;
      }
      ++i;
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::cerr << "tarnwick-convert: unknown option " << one_line(arg) << std::endl;
      return false;
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 2) return false;
  args.in = files[0];
  args.out = files[1];
  return true;
}

// The format OUT gets: --to's, else the one its name's extension names
// ("-" names none), else automatic (decided by IN's). A name whose extension
// contradicts --to, or names a compressed file, is refused: the message on
// standard error, false.
bool choose_format(convert_args &args) {
  if (args.out == "-") return true;
  bool compressed = false;
  input_format named = format_of_extension(args.out, &compressed);
  if (compressed) {
    std::cerr << "tarnwick-convert: " << one_line(args.out)
              << " names a compressed file, but OUT is written as plain text" << std::endl;
    return false;
  }
  if (args.to == input_format::automatic) {
    args.to = named;
  } else if (named != input_format::automatic && named != args.to) {
    std::cerr << "tarnwick-convert: " << one_line(args.out) << " names the " << format_name(named)
              << " format, but --to " << format_name(args.to) << " writes " << format_name(args.to)
              << std::endl;
    return false;
  }
  return true;
}

// Writes the loaded IN as `format` to `path`; false with the reason in
// `error`.
bool write_as(const Tarnwick &solver, const instance_info &info, const char *source,
              input_format format, const std::string &path, std::string &error) {
  bool native_in = info.format == input_format::native;
  if (format == input_format::native) return write_native(solver, info, source, path, error);
  if (native_in && format == input_format::opb) return write_opb(solver, path, error);
  if (native_in) {
    error = std::string(source) + ": a native file is written as opb or native, not as " +
            format_name(format) + "; nothing written";
    return false;
  }
  return write_original(info, format, path, error);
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
  convert_args args;
  if (!parse_args(argc, argv, args)) {
    print_usage(program, std::cerr);
    return 2;
  }
  if (!choose_format(args)) return 2;
  // "-" is standard output, which the writer appends to through the
  // stream; the informational lines then go to standard error, beside the
  // file. Errors always go to standard error.
  const bool to_stdout = args.out == "-";
  const std::string out = to_stdout ? "/dev/stdout" : args.out;
  std::ostream &messages = to_stdout ? std::cerr : std::cout;
  // As cp refuses to copy a file onto itself: the input would be lost.
  if (same_regular_file(out, args.in.c_str())) {
    std::cerr << "tarnwick-convert: " << one_line(args.out) << " is the same file as the input "
              << (args.in == "-" ? "on standard input" : one_line(args.in))
              << ": writing it would replace the input" << std::endl;
    return 2;
  }
  Tarnwick solver;
  instance_info info;
  std::string error;
  if (load_file(solver, args.in.c_str(), input_format::automatic, info, error) != load_status::ok) {
    std::cerr << "tarnwick-convert: " << one_line(error) << std::endl;
    return 1;
  }
  bool native_in = info.format == input_format::native;
  input_format format = args.to;
  if (format == input_format::automatic)
    format = native_in ? input_format::opb : input_format::native;
  if (!write_as(solver, info, input_name(args.in.c_str()), format, out, error)) {
    std::cerr << "tarnwick-convert: " << one_line(error) << std::endl;
    return 1;
  }
  // The counts of what was written: the model's, or for the constraints as
  // stated, the file's own.
  bool as_stated = !native_in && format != input_format::native;
  messages << "c wrote " << (to_stdout ? "standard output" : one_line(args.out)) << " as "
           << format_name(format) << " from " << format_name(info.format) << ": "
           << (as_stated ? info.original_vars : solver.num_vars) << " variables, "
           << (as_stated ? (long long)info.constraints.size() : (long long)solver.num_clauses)
           << " constraints";
  if (format == input_format::native && !native_in) messages << ", offset " << info.offset;
  messages << std::endl;
  if (info.unsatisfiable)
    messages << "c the instance has no solution: " << info.unsatisfiable_why << std::endl;
  return 0;
}
