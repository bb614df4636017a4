// Option table of tarnwick-solve, on CLI11. Every option is declared once
// here, with its default and its check; --help is generated from the table.
#include "solve_options.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <ctime>
#include <iostream>
#include <vector>

#ifndef TARNWICK_VERSION
#define TARNWICK_VERSION "unknown"
#endif

const char *output_mode_name(output_mode mode) {
  switch (mode) {
    case output_mode::result:
      return "result";
    case output_mode::competition:
      return "competition";
    case output_mode::json:
      return "json";
  }
  return "?";
}

const char *init_mode_name(init_mode mode) {
  switch (mode) {
    case init_mode::zero:
      return "zero";
    case init_mode::random:
      return "random";
    case init_mode::decimation:
      return "decimation";
  }
  return "?";
}

namespace {

const char *const kFooter =
    "Output modes:\n"
    "  result       the result line of tarnwick: PENALTY<TAB>TIME<TAB>TRIES<TAB>STEP,\n"
    "               or \"no feasible solution\"; exit status 0\n"
    "  competition  \"c\" comments, \"o COST\" at each improvement, one \"s\" status line\n"
    "               and a \"v\" line; exit status 30 (OPTIMUM FOUND), 10 (SATISFIABLE),\n"
    "               20 (UNSATISFIABLE) or 0 (UNKNOWN)\n"
    "  json         one JSON object on standard output; exit status 0\n"
    "Usage errors end with exit status 2. SIGINT or SIGTERM stops the search at its\n"
    "next check and reports what was found; a second signal ends the process at once.";

// Accepts exactly the names `name` gives the values, and turns the text
// into the value's index in `values`, which CLI11 then stores in the enum.
template <typename Enum>
CLI::Validator one_of(std::initializer_list<Enum> values, const char *(*name)(Enum)) {
  std::vector<std::string> names;
  for (Enum v : values) names.push_back(name(v));
  std::vector<int> codes;
  for (Enum v : values) codes.push_back((int)v);
  return CLI::Validator(
      [names, codes](std::string &text) -> std::string {
        std::string list;
        for (size_t i = 0; i < names.size(); ++i) {
          if (text == names[i]) {
            text = std::to_string(codes[i]);
            return std::string();
          }
          list += (i > 0 ? ", " : "") + names[i];
        }
        return "'" + text + "' is not one of " + list;
      },
      "", "one_of");
}

// Decimal digits only (no sign, no hexadecimal, no exponent) within
// [lo, hi]; the message says which of the two is wrong.
CLI::Validator whole_number(unsigned long long lo, unsigned long long hi) {
  std::string range = std::to_string(lo) + " .. " + std::to_string(hi);
  return CLI::Validator(
      [lo, hi, range](std::string &text) -> std::string {
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
          return "'" + text + "' is not a whole number";
        bool too_large = text.size() > 19;
        unsigned long long value = too_large ? 0 : std::stoull(text);
        if (too_large || value < lo || value > hi) return "'" + text + "' is outside " + range;
        return std::string();
      },
      "INT in " + range, "whole_number");
}

}  // namespace

int parse_solve_options(int argc, char **argv, solve_options &options) {
  CLI::App app{
      "Weighted pseudo-Boolean optimisation by stochastic local search: reads INSTANCE,\n"
      "searches within a processor-time limit, reports the best verified assignment.",
      "tarnwick-solve"};
  app.set_version_flag("--version", std::string("tarnwick-solve ") + TARNWICK_VERSION,
                       "Print the version and exit");
  app.set_help_flag("-h,--help", "Print this help and exit");
  app.footer(kFooter);
  app.get_formatter()->column_width(34);

  std::string seed_text;

  app.add_option("INSTANCE", options.instance, "Instance file (native, OPB, WBO or WCNF)")
      ->required()
      ->type_name("FILE");
  app.add_option("-t,--time", options.time_limit, "Processor-time limit in seconds")
      ->capture_default_str()
      ->check(whole_number(0, 2147483647))
      ->type_name("S");
  CLI::Option *seed = app.add_option("-s,--seed", options.seed,
                                     "Seed of the random generator, printed as \"c seed N\"")
                          ->default_str("wall clock")
                          ->check(whole_number(0, 4294967295ULL))
                          ->type_name("N");
  app.add_option("-f,--format", options.format, "Instance format: auto, native, opb, wbo, wcnf")
      ->transform(one_of({input_format::automatic, input_format::native, input_format::opb,
                          input_format::wbo, input_format::wcnf},
                         format_name))
      ->default_str("auto")
      ->type_name("FMT");
  app.add_option("-o,--output", options.output, "Output mode: result, competition, json")
      ->transform(one_of({output_mode::result, output_mode::competition, output_mode::json},
                         output_mode_name))
      ->default_str("result")
      ->type_name("MODE");
  app.add_option("--solution", options.solution, "Where the assignment is written; - for none")
      ->capture_default_str()
      ->type_name("FILE");
  app.add_option("--init", options.init, "Start of every try: zero, random, decimation")
      ->transform(
          one_of({init_mode::zero, init_mode::random, init_mode::decimation}, init_mode_name))
      ->default_str("zero")
      ->type_name("KIND");
  CLI::Option *progress_on = app.add_flag("--progress",
                                          "Status line on standard error about once a second\n"
                                          "(default: when standard error is a terminal)");
  CLI::Option *progress_off = app.add_flag("--no-progress", "No status line");
  app.add_option("-j,--jobs", options.jobs,
                 "Searches in N processes, seeds S, S+1, ... (S: --seed)")
      ->capture_default_str()
      ->check(whole_number(1, 1024))
      ->type_name("N");

  CLI::Option *warm = app.add_option("--warm-start", options.warm_start,
                                     "Seconds (at most a tenth of --time) of a complete\n"
                                     "solver whose best assignment the search starts from;\n"
                                     "0 for none")
                          ->capture_default_str()
                          ->check(whole_number(0, 2147483647))
                          ->type_name("S");
  CLI::Option *scale = app.add_option("--scale-weights", options.scale_weights,
                                      "Largest soft weight the search sees (true costs kept\n"
                                      "for every candidate); 0 for the true weights")
                           ->capture_default_str()
                           ->check(whole_number(0, 9223372036854775807ULL))
                           ->type_name("T");
  CLI::Option *restart = app.add_option("--restart-after", options.restart_after,
                                        "Seconds without a better assignment after which the\n"
                                        "next try starts from the best; 0 for never")
                             ->capture_default_str()
                             ->check(whole_number(0, 2147483647))
                             ->type_name("S");
  CLI::Option *pure =
      app.add_flag("--pure", "The plain search of tarnwick: no warm start, scaling or\nrestarts");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp &e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion &e) {
    return app.exit(e);
  } catch (const CLI::ParseError &e) {
    std::cerr << "tarnwick-solve: " << e.what() << "\n"
              << "Run 'tarnwick-solve --help' for the options." << std::endl;
    return 2;
  }
  if (progress_on->count() > 0 && progress_off->count() > 0) {
    std::cerr << "tarnwick-solve: --progress and --no-progress contradict each other\n"
              << "Run 'tarnwick-solve --help' for the options." << std::endl;
    return 2;
  }
  if (pure->count() > 0) {
    if (warm->count() + scale->count() + restart->count() > 0) {
      std::cerr << "tarnwick-solve: --pure contradicts --warm-start, --scale-weights and "
                   "--restart-after\n"
                << "Run 'tarnwick-solve --help' for the options." << std::endl;
      return 2;
    }
    options.warm_start = 0;
    options.scale_weights = 0;
    options.restart_after = 0;
  }
  if (seed->count() == 0) options.seed = (std::uint32_t)time(nullptr);
  if (progress_on->count() > 0)
    options.progress = true;
  else if (progress_off->count() > 0)
    options.progress = false;
  else
    options.progress = isatty(STDERR_FILENO) == 1;
  return -1;
}
