// Option table of tarnwick-solve, on CLI11. Every option is declared once
// here, with its default and its check; --help is generated from the table.
#include "solve_options.h"

#include <sched.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <ctime>
#include <fstream>
#include <iostream>
#include <vector>

#include "output_file.h"

#ifndef TARNWICK_VERSION
// Fallback for a build that defines no version. The text is shown by --version alone, so "unknown"
// changes nothing in how a run behaves.
#define TARNWICK_VERSION "unknown"
#endif

// These names do double duty: one_of calls this function to learn which words --output accepts. It
// lowers the typed text but not the names, so a name with a capital letter here could never be
// matched.
const char *output_mode_name(output_mode mode) {
  switch (mode) {
    case output_mode::result:
      return "result";
    case output_mode::competition:
      return "competition";
    case output_mode::json:
      return "json";
  }
  // Reached just for a number that is no enumerator. The switch has no default, so a compiler with
  // switch warnings on points out an enumerator added without a name.
  return "?";
}

// Also the source of the words --init accepts, through one_of, so the names must stay in lower
// case.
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

// Dividing by 10.0 keeps fractions of a second. With the defaults the result is min(3, 300 / 10.0)
// = 3; with --time 5 it is 0.5, and with --time 0 it is 0, which warm_start_job takes as no warm
// start.
double warm_start_budget(const solve_options &options) {
  double budget = std::min((double)options.warm_start, options.time_limit / 10.0);
  // A wall_time of 0 stands for no limit, so it must stay out of the minimum: taken as a number it
  // would bring each budget down to 0.
  if (options.wall_time > 0) budget = std::min(budget, options.wall_time / 10.0);
  return std::max(budget, 0.0);
}

namespace {

// An engine's seconds: `seconds` (-1: no cap) within the limits; in turns,
// or in the role of a job of several, up to the whole limit, before the
// jobs at most half of it and `uncapped` without a cap.
double engine_budget(const solve_options &options, bool on, int seconds, double uncapped,
                     bool (*runs)(job_role)) {
  // A result of 0 means the engine does not run: engine_list, for one, tests for more than 0. The
  // switch and the cap are independent, and either of them is enough to turn the engine off.
  if (!on || seconds == 0) return 0;
  bool in_a_role = false;
  // The roles matter only among several jobs. One role that runs the engine is enough, since the
  // engine then works inside that job and needs no share set aside before the jobs start.
  if (options.jobs > 1)
    for (job_role role : job_roles(options, options.jobs)) in_a_role = in_a_role || runs(role);
  double budget;
  // The engine runs as part of a search process here, so the whole limit is its ceiling. With no
  // cap, --time 300 and --wall-time 100 the result is min(300, 100) = 100.
  if (options.in_turns || in_a_role) {
    budget = seconds < 0 ? options.time_limit : std::min(seconds, options.time_limit);
    if (options.wall_time > 0) budget = std::min(budget, (double)options.wall_time);
  } else {
    // The engine runs ahead of the jobs here, and half of the limit is kept for them. With --time
    // 300, a cap of 200 gives min(200, 150) = 150; no cap gives cbc min(10, 150) = 10 and the
    // other two engines 0.
    budget = std::min(seconds < 0 ? uncapped : seconds, options.time_limit / 2.0);
    if (options.wall_time > 0) budget = std::min(budget, options.wall_time / 2.0);
  }
  // Callers compare the budget with 0, so a negative limit in a hand-filled solve_options must not
  // come through as a negative number of seconds.
  return std::max(budget, 0.0);
}

}  // namespace

// The 10.0 applies when cbc has neither a cap nor a role and the engines do not take turns; in the
// other cases engine_budget ignores it.
double milp_budget(const solve_options &options) {
  return engine_budget(options, options.engine_milp, options.milp, 10.0, role_runs_milp);
}

// With 0.0 for the uncapped case, this engine gets no time before the jobs unless --cdcl names a
// number of seconds.
double cdcl_budget(const solve_options &options) {
  return engine_budget(options, options.engine_cdcl, options.cdcl, 0.0, role_runs_cdcl);
}

double pb_budget(const solve_options &options) {
  return engine_budget(options, options.engine_pb, options.pb, 0.0, role_runs_pb);
}

// Three passes in order of preference, so a later job with a preferred engine beats an earlier job
// with another. If job 1 runs cbc and job 2 the clause-learning engine, the answer is 2. The
// number of jobs is an argument, so the result follows it and not options.jobs.
int warm_start_job(const solve_options &options, int jobs) {
  // A single job has no other job to leave the work to, and without a budget there is nothing to
  // place; both give -1.
  if (jobs < 2 || warm_start_budget(options) <= 0) return -1;
  std::vector<job_role> roles = job_roles(options, jobs);
  // The role alone does not decide: the engine must also be switched on and have a cap other than
  // 0, so a job whose role names an engine that is off is passed over.
  bool cdcl = options.engine_cdcl && options.cdcl != 0;
  bool milp = options.engine_milp && options.milp != 0;
  for (int j = 0; j < jobs; ++j)
    if (cdcl && role_runs_cdcl(roles[j])) return j;
  for (int j = 0; j < jobs; ++j)
    if (milp && role_runs_milp(roles[j])) return j;
  // The pseudo-Boolean engine is the last choice, asked for when no job runs one of the other two.
  // If this pass finds none either, the result is -1.
  for (int j = 0; j < jobs; ++j)
    if (options.engine_pb && options.pb != 0 && role_runs_pb(roles[j])) return j;
  return -1;
}

// The count comes as an argument because tarnwick-mpi has no --jobs and the parse leaves
// options.jobs at 1 there. warm_start_job indexes the result from 0 to jobs - 1, so it relies on
// one role for each job.
std::vector<job_role> job_roles(const solve_options &options, int jobs) {
  // An engine is on unless --engines leaves it out or its cap is 0.
  return roles_for(jobs, options.engine_milp && options.milp != 0,
                   options.engine_cdcl && options.cdcl != 0, options.engine_pb && options.pb != 0,
                   options.roles);
}

// Works in bytes, from a field in MB. With --memory 4096 and --jobs 4, 4096 << 20 is 4294967296,
// and each job gets 1073741824.
memory_budget job_memory(const solve_options &options) {
  memory_budget budget;
  // A negative field means --memory was not given; by_default passes that on, so that a chosen
  // budget can be told from the machine's default.
  budget.by_default = options.memory_mb < 0;
  // The shift binds tighter than the conditional, so it applies to the megabytes alone and not to
  // default_memory_bytes(). A memory_mb of 0 stays 0, which is no budget.
  budget.bytes = budget.by_default ? default_memory_bytes() : options.memory_mb << 20;
  // The division cannot turn a chosen budget into 0, which would mean none: the smallest, 1 MB,
  // over the most jobs --jobs takes, 1024, still leaves 1024 bytes. The max keeps a jobs field of
  // 0 from dividing by zero.
  budget.bytes /= std::max(1, options.jobs);
  return budget;
}

// Goes by the budgets and not by the switches, so an engine that is on but gets no time is left
// out: with several jobs, no role for it and no cap, cdcl does not appear.
std::string engine_list(const solve_options &options) {
  std::string list = "search";
  if (milp_budget(options) > 0) list += ",cbc";
  if (cdcl_budget(options) > 0) list += ",cdcl";
  if (pb_budget(options) > 0) list += ",pb";
  return list;
}

namespace {

// --engines: names among search, milp (or cbc), cdcl and pb; the search
// always runs.
bool parse_engines(const std::string &text, solve_options &options, std::string &error) {
  // The list replaces the defaults and does not add to them, so "--engines cdcl" turns milp and pb
  // off, and "--engines search" leaves no engine on. After an error the flags stay partly set, and
  // the caller must give up on the options.
  options.engine_milp = options.engine_cdcl = options.engine_pb = false;
  size_t pos = 0;
  // Equality is let in so that an empty name is looked at too: for "milp," the second round starts
  // at pos 5, the size of the text, finds "" and refuses it. An empty list is refused in the same
  // way.
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    std::string name =
        text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    // The comparison is exact, so "MILP" is refused, unlike the values that go through one_of.
    if (name == "milp" || name == "cbc")
      options.engine_milp = true;
    else if (name == "cdcl")
      options.engine_cdcl = true;
    else if (name == "pb")
      options.engine_pb = true;
    else if (name != "search") {
      error = "--engines: '" + name + "' is not one of search, milp, cdcl, pb";
      return false;
    }
    // The last name has no comma after it and ends the loop. Otherwise comma + 1 is at most
    // text.size(), which keeps the next substr within the text.
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return true;
}

// Paragraphs are separated by blank lines and lists are indented, so that
// help2man's man page keeps them apart.
const char *const kFooter =
    "INSTANCE - reads standard input; plain or compressed (gzip, xz, bzip2), the\n"
    "format found by content. A file whose name begins with - is given as ./-NAME\n"
    "or after --.\n"
    "\n"
    "Output modes:\n"
    "  result       the result line of tarnwick, PENALTY TIME TRIES STEP separated by\n"
    "               tabs, or \"no feasible solution\"; exit status 0\n"
    "  competition  \"c\" comments, \"o COST\" at each improvement, one \"s\" status line\n"
    "               and a \"v\" line; exit status 30 (OPTIMUM FOUND), 10 (SATISFIABLE),\n"
    "               20 (UNSATISFIABLE) or 0 (UNKNOWN)\n"
    "  json         one JSON object on standard output; exit status 0\n"
    "\n"
    "Names of formats, output modes and starts are read in any case.\n"
    "\n"
    "Usage errors, a --solution path that cannot be written among them, end with\n"
    "exit status 2 before anything is read; an instance that cannot be read or a\n"
    "result that fails its check or cannot be written, with 1; output that could not\n"
    "be written, with 3.\n"
    "\n"
    "SIGINT, SIGTERM or SIGHUP stops the search and reports what was found; copies\n"
    "within half a second are one request, a later signal ends the process at once.";

std::string lower(std::string text) {
  // The cast matters: std::tolower is undefined for a negative value other than EOF, and a plain
  // char beyond ASCII may be negative.
  for (char &c : text) c = (char)std::tolower((unsigned char)c);
  return text;
}

// Accepts the names `name` gives the values, in any case, and turns the text
// into the value's index in `values`, which CLI11 then stores in the enum.
template <typename Enum>
CLI::Validator one_of(std::initializer_list<Enum> values, const char *(*name)(Enum)) {
  // Both lists are built here and copied into the lambda below, because the validator is called
  // during the parse, long after this function has returned.
  std::vector<std::string> names;
  for (Enum v : values) names.push_back(name(v));
  std::vector<int> codes;
  // The enumerator's own number is stored, so the order in which a caller lists the values affects
  // the error message but not the result.
  for (Enum v : values) codes.push_back((int)v);
  return CLI::Validator(
      [names, codes](std::string &text) -> std::string {
        std::string list;
        for (size_t i = 0; i < names.size(); ++i) {
          if (lower(text) == names[i]) {
            // Rewriting the text is how the choice reaches CLI11: "JSON" becomes "2", which it
            // converts to output_mode::json. This needs the validator to be registered with
            // transform(), whose validators may change the text.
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
  // Built once and used both in the error message and in the description that --help prints for
  // the option.
  std::string range = std::to_string(lo) + " .. " + std::to_string(hi);
  return CLI::Validator(
      [lo, hi, range](std::string &text) -> std::string {
        // The digits are tested first, so that std::stoull below never meets a sign, a blank or a
        // text it cannot convert, and "-5", "0x10" and "1e3" are all reported as no whole number.
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
          return "'" + text + "' is not a whole number";
        // std::stoull throws once a number passes 18446744073709551615, which has 20 digits. Any
        // 19 digits fit, and so does each upper bound used in the table, the largest being
        // 9223372036854775807. Leading zeros count towards the length.
        bool too_large = text.size() > 19;
        unsigned long long value = too_large ? 0 : std::stoull(text);
        if (too_large || value < lo || value > hi) return "'" + text + "' is outside " + range;
        return std::string();
      },
      "INT in " + range, "whole_number");
}

// The first argument before "--" that names no option, or "": CLI11 would
// take such a word for the instance's place and say only that INSTANCE is
// missing. An option's value, when given as the next argument, is skipped.
std::string unknown_option(const CLI::App &app, int argc, char **argv) {
  // Runs after CLI11 has refused the command line, to find a better message. It walks the words as
  // the parser would, with the same table, so a new option needs no change here.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--") break;
    // A lone "-" is standard input as the instance, and a word without a leading dash is an
    // operand or a file name; neither can be an unknown option.
    if (arg.size() < 2 || arg[0] != '-') continue;
    bool long_form = arg[1] == '-';
    // "--time=60" is looked up as "--time" and "-t60" as "-t". Without an equals sign find returns
    // npos, and substr then keeps the whole word.
    std::string name = long_form ? arg.substr(0, arg.find('=')) : arg.substr(0, 2);
    const CLI::Option *option = app.get_option_no_throw(name);
    if (option == nullptr) return arg;
    bool attached = long_form ? arg.find('=') != std::string::npos : arg.size() > 2;
    // Flags have a type size of 0 and take no word. For "--seed -5" the "-5" is stepped over, so
    // the user hears that the seed is wrong and not that -5 is an unknown option.
    if (option->get_type_size() != 0 && !attached) ++i;
  }
  return std::string();
}

// The executable whose options are parsed, for its messages.
std::string program_name = "tarnwick-solve";
// Set while a library parses its arguments: usage errors go here instead of
// standard error.
std::string *usage_message = nullptr;

// Returns the exit status itself, so that a check can report and leave in one return statement.
// With usage_message set, the text goes to the library call and nothing is printed.
int usage_error(const std::string &message) {
  if (usage_message != nullptr) {
    *usage_message = message;
    return 2;
  }
  std::cerr << program_name << ": " << message << "\n"
            << "Run '" << program_name << " --help' for the options." << std::endl;
  return 2;
}

// What the options say about the solution file, checked before any work:
// a path that cannot be written now would only fail after the search.
int check_solution(const solve_options &options, bool both_given) {
  // The result follows parse_solve_options: -1 to go on, otherwise an exit status. This test comes
  // first because --no-solution has already cleared write_solution, and the next line would let
  // the contradiction pass.
  if (both_given) return usage_error("--solution and --no-solution contradict each other");
  // Ends the checks for a batch as well, whose settings, "-" together with JSON, would otherwise
  // be refused a few lines below.
  if (!options.write_solution) return -1;
  if (options.solution.empty())
    return usage_error("--solution: an empty file name; --no-solution writes none");
  // "-" is not a path, so neither the comparison with the instances nor the test for a replaceable
  // file applies to it.
  if (options.solution == "-") {
    if (options.output == output_mode::json)
      return usage_error("--solution - would mix with the JSON object on standard output");
    return -1;
  }
  // As cp refuses to copy a file onto itself: the instance would be lost.
  for (const std::string &instance : options.instances)
    if (same_regular_file(options.solution, instance))
      return usage_error("--solution " + one_line(options.solution) +
                         " is the same file as the instance " +
                         (instance == "-" ? "on standard input" : one_line(instance)) +
                         ": writing it would replace the instance");
  // Comes after the comparison with the instances, so that a path which is also an instance gets
  // the message that says so.
  std::string error;
  if (!check_replaceable(options.solution, error)) return usage_error(error);
  return -1;
}

}  // namespace

int available_processors() {
  cpu_set_t set;
  // The affinity mask is asked first because it counts the processors this process is allowed to
  // use, as under taskset, while sysconf counts those online in the machine. The call can fail
  // where the kernel's mask is larger than cpu_set_t.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 on failure; callers get at least 1.
  return n > 0 ? (int)n : 1;
}

bool read_instance_list(const std::string &path, std::vector<std::string> &instances,
                        std::string &error) {
  // Instances read before a failure stay in the vector, so after false the caller must not use it
  // as a complete list.
  std::ifstream in(path);
  if (!in) {
    error = "cannot read the list " + path;
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    // The '\r' takes care of lists with Windows line ends, which std::getline leaves at the end of
    // the line.
    size_t first = line.find_first_not_of(" \t\r");
    // The test is on the first character that is not blank, so an indented '#' starts a comment
    // too, while a '#' further on belongs to the file name.
    if (first == std::string::npos || line[first] == '#') continue;
    size_t last = line.find_last_not_of(" \t\r");
    // Blanks inside a name are kept: for "  a b.opb " first is 2 and last is 8, and the 7
    // characters "a b.opb" are added.
    instances.push_back(line.substr(first, last - first + 1));
  }
  // The loop ends at the end of the file and on a read error alike. The end of the file does not
  // set badbit, so bad() picks out a list that was cut short.
  if (in.bad()) {
    error = "cannot read the list " + path;
    return false;
  }
  return true;
}

// Works in three stages: the table is built, CLI11 fills the bound fields, and then the rules
// between options are applied. The last stage depends on its order, since later steps read what
// earlier ones set, such as batch and write_solution.
int parse_solve_options(int argc, char **argv, solve_options &options, const std::string &program) {
  // Set before anything can fail, because usage_error takes the name from this variable.
  program_name = program;
  options.program = program;
  bool mpi = program == "tarnwick-mpi";
  CLI::App app{
      "Weighted pseudo-Boolean optimisation by stochastic local search: reads INSTANCE,\n"
      "searches within a processor-time limit, reports the best verified assignment.",
      program};
  app.set_version_flag("--version", program + " " + TARNWICK_VERSION, "Print the version and exit");
  app.set_help_flag("-h,--help", "Print this help and exit");
  app.footer(kFooter);
  app.get_formatter()->column_width(34);

  std::string seed_text;

  // CLI11 keeps a reference to each variable given to add_option and writes it during the parse,
  // so this one and the other texts below must live until then. INSTANCE is not marked as
  // required, because the list may supply the instances; that is checked after the parse.
  std::string list;
  app.add_option("INSTANCE", options.instances,
                 mpi ? "Instance file (native, OPB, WBO or WCNF)"
                     : "Instance files (native, OPB, WBO or WCNF); more than one\n"
                       "makes a batch: one JSON line per instance")
      ->type_name("FILE");
  if (!mpi)
    app.add_option("--list", list, "File listing instances, one per line: a batch")
        ->type_name("FILE");
  // The upper bound is the largest int, so a text that passes the check also fits the field. The
  // same holds for the other options in seconds.
  app.add_option("-t,--time", options.time_limit, "Processor-time limit in seconds")
      ->capture_default_str()
      ->check(whole_number(0, 2147483647))
      ->type_name("S");
  app.add_option("--wall-time", options.wall_time,
                 "Wall-clock limit in seconds from the start, beside\n"
                 "--time: the search stops at whichever comes first; 0 for none")
      ->capture_default_str()
      ->check(whole_number(0, 2147483647))
      ->type_name("S");
  // The pointer is kept for its count(), which tells a seed that was given, even 0, from none.
  // "wall clock" is text for --help; the value is set after the parse.
  CLI::Option *seed =
      app.add_option("-s,--seed", options.seed,
                     mpi ? "Seed of rank 0's generator, printed as \"c seed N\";\nrank r has N + r"
                         : "Seed of the random generator, printed as \"c seed N\"")
          ->default_str("wall clock")
          ->check(whole_number(0, 4294967295ULL))
          ->type_name("N");
  app.add_option("-f,--format", options.format, "Instance format: auto, native, opb, wbo, wcnf")
      ->transform(one_of({input_format::automatic, input_format::native, input_format::opb,
                          input_format::wbo, input_format::wcnf},
                         format_name))
      ->default_str("auto")
      ->type_name("FMT");
  CLI::Option *output =
      app.add_option("-o,--output", options.output, "Output mode: result, competition, json")
          ->transform(one_of({output_mode::result, output_mode::competition, output_mode::json},
                             output_mode_name))
          ->default_str("result")
          ->type_name("MODE");
  CLI::Option *solution = app.add_option("--solution", options.solution,
                                         "Where the assignment is written (replaced whole);\n"
                                         "- for standard output")
                              ->capture_default_str()
                              ->type_name("FILE");
  CLI::Option *no_solution = app.add_flag("--no-solution", "Write no solution file");
  // An option that is not added does not exist for CLI11, so tarnwick-mpi refuses --trace as
  // unknown and leaves it out of its --help.
  if (!mpi)
    app.add_option("--trace", options.trace_file,
                   "CSV file with one row per improvement: processor and\n"
                   "wall seconds, cost, the engine that found it")
        ->type_name("FILE");
  CLI::Option *init =
      app.add_option("--init", options.init, "Start of every try: zero, random, decimation")
          ->transform(
              one_of({init_mode::zero, init_mode::random, init_mode::decimation}, init_mode_name))
          ->default_str("zero")
          ->type_name("KIND");
  CLI::Option *progress_on = app.add_flag("--progress",
                                          "Status line on standard error about once a second\n"
                                          "(default: when standard error is a terminal)");
  CLI::Option *progress_off = app.add_flag("--no-progress", "No status line");
  CLI::Option *quiet = app.add_flag("-q,--quiet",
                                    "Only the lines the output mode defines: no comments,\n"
                                    "no progress (messages and warnings still on stderr)");
  CLI::Option *verbose =
      app.add_flag("-v,--verbose", "Events of every try and strategy on standard error");
  // The two programs differ in how they get several searches: ranks are started from outside, so
  // tarnwick-mpi has just the switch for cooperation, while tarnwick-solve is told the number of
  // processes. The callback clears cooperate when the flag is met.
  if (mpi)
    app.add_flag("--no-cooperation",
                 "Ranks search independently: no shared best, no\n"
                 "restart from another rank's best")
        ->each([&options](const std::string &) { options.cooperate = false; });
  else
    app.add_option("-j,--jobs", options.jobs,
                   "Jobs in N processes, seeds S, S+1, ... (S: --seed), each\n"
                   "in a role (--roles); --time is each job's")
        ->capture_default_str()
        ->check(whole_number(1, 1024))
        ->type_name("N");
  std::string roles_text;
  CLI::Option *roles = app.add_option("--roles", roles_text,
                                      mpi ? "Roles of the first ranks: turns, search, milp, cdcl,\n"
                                            "pb, learning, engines; the ranks past the list search"
                                          : "Roles of the first jobs: turns, search, milp, cdcl,\n"
                                            "pb, learning, engines; the jobs past the list search")
                           ->default_str("by the number of jobs")
                           ->type_name("LIST");

  CLI::Option *warm = app.add_option("--warm-start", options.warm_start,
                                     "Seconds (at most a tenth of --time) of a complete\n"
                                     "solver whose best assignment the search starts from;\n"
                                     "0 for none")
                          ->capture_default_str()
                          ->check(whole_number(0, 2147483647))
                          ->type_name("S");
  std::string engines_text;
  CLI::Option *engines = app.add_option("--engines", engines_text,
                                        "Engines that share the processor in turns, or with\n"
                                        "--jobs have jobs of their own: search, milp (cbc), cdcl\n"
                                        "(clause learning), pb (pseudo-Boolean, constraints as\n"
                                        "written); the search always runs")
                             ->default_str("search,milp,cdcl,pb")
                             ->type_name("LIST");
  // The initial value is needed twice: capture_default_str shows it in --help, and without
  // --shares the comparison after the parse must find "adaptive".
  std::string shares_text = "adaptive";
  CLI::Option *shares = app.add_option("--shares", shares_text,
                                       "Shares of the turns: adaptive (half of each round by\n"
                                       "weights, search 2 and others 1, half by recent gains\n"
                                       "per second) or fixed (the weights alone)")
                            ->capture_default_str()
                            ->check(CLI::IsMember({"adaptive", "fixed"}))
                            ->type_name("RULE");
  // The field's -1 for no cap cannot be typed, since whole_number refuses a sign. "no cap" is
  // therefore shown as the default in place of the number.
  CLI::Option *milp = app.add_option("--milp", options.milp,
                                     "Most processor seconds of cbc over the run (with\n"
                                     "--jobs and no role for it: before the jobs, at most\n"
                                     "half of --time, 10 without a cap); 0 for none")
                          ->default_str("no cap")
                          ->check(whole_number(0, 2147483647))
                          ->type_name("S");
  CLI::Option *milp_after = app.add_option("--milp-after", options.milp_after,
                                           "Seconds of the search's first turn, before cbc and\n"
                                           "cdcl start; 0 for the engines' turns first")
                                ->capture_default_str()
                                ->check(whole_number(0, 2147483647))
                                ->type_name("S");
  CLI::Option *cdcl = app.add_option("--cdcl", options.cdcl,
                                     "Most processor seconds of the clause-learning engine\n"
                                     "over the run (with --jobs and no role for it: after cbc\n"
                                     "before the jobs, at most half of --time, none without a\n"
                                     "cap); 0 for none")
                          ->default_str("no cap")
                          ->check(whole_number(0, 2147483647))
                          ->type_name("S");
  // The bound of 1 << 40 MB protects the shift in job_memory: 2^40 << 20 is 2^60, which still fits
  // a long long.
  app.add_option("--memory", options.memory_mb,
                 "Memory budget of the run in MB, shared by the search and\n"
                 "the engines (with --jobs, evenly by the jobs): an engine\n"
                 "that would not fit its share is skipped (-v says so);\n"
                 "0 for none")
      ->default_str("half of the available memory")
      ->check(whole_number(0, 1LL << 40))
      ->type_name("MB");
  CLI::Option *pb = app.add_option("--pb", options.pb,
                                   "Most processor seconds of the pseudo-Boolean engine over\n"
                                   "the run (in turns, or in a job whose role runs it); 0\n"
                                   "for none")
                        ->default_str("no cap")
                        ->check(whole_number(0, 2147483647))
                        ->type_name("S");
  CLI::Option *scale = app.add_option("--scale-weights", options.scale_weights,
                                      "Largest soft weight the search sees (true costs kept\n"
                                      "for every candidate); 0 for the true weights")
                           ->capture_default_str()
                           ->check(whole_number(0, 9223372036854775807ULL))
                           ->type_name("T");
  CLI::Option *restart =
      app.add_option("--restart-after", options.restart_after,
                     mpi ? "Seconds without a better assignment after which the\n"
                           "next try starts from the best (the run's best when\n"
                           "it is better); 0 for never"
                         : "Seconds without a better assignment after which the\n"
                           "next try starts from the best (with --jobs: the run's\n"
                           "best when it is better); 0 for never")
          ->default_str(mpi ? "5 with cooperation, else 0" : "5 with --jobs, else 0")
          ->check(whole_number(0, 2147483647))
          ->type_name("S");
  CLI::Option *pure =
      app.add_flag("--pure", "The plain search of tarnwick: no engines, scaling or\nrestarts");

  // Help and version requests arrive as exceptions derived from ParseError, so their handlers must
  // come before the general one, or --help would end as a usage error with status 2.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp &e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion &e) {
    return app.exit(e);
  } catch (const CLI::ParseError &e) {
    // CLI11's own text is the fallback, used when every option on the line is known and the fault
    // lies elsewhere, such as in a value.
    std::string unknown = unknown_option(app, argc, argv);
    if (!unknown.empty())
      return usage_error("unknown option " + unknown + "; use ./" + unknown + " or -- for a file");
    return usage_error(e.what());
  }
  // These flags are bound to no field, so what was typed is read from count(). The contradictions
  // are settled here, which lets the code further down set quiet, verbose and progress without
  // looking for conflicts.
  if (progress_on->count() > 0 && progress_off->count() > 0)
    return usage_error("--progress and --no-progress contradict each other");
  if (quiet->count() > 0 && verbose->count() > 0)
    return usage_error("--quiet and --verbose contradict each other");
  if (quiet->count() > 0 && progress_on->count() > 0)
    return usage_error("--quiet and --progress contradict each other");
  // parse_engines begins by turning each engine off, so calling it without --engines would lose
  // the defaults.
  if (engines->count() > 0) {
    std::string error;
    if (!parse_engines(engines_text, options, error)) return usage_error(error);
  }
  options.adaptive_shares = shares_text == "adaptive";
  // The number of ranks is not known from the command line, so the demand for two or more jobs is
  // made of tarnwick-solve alone.
  if (roles->count() > 0) {
    std::string error;
    if (!parse_roles(roles_text, options.roles, error)) return usage_error("--roles: " + error);
    if (!mpi && options.jobs < 2) return usage_error("--roles needs --jobs 2 or more");
  }
  // Records what was typed and not what the values are, so a default given explicitly still counts
  // as given and is not varied between jobs.
  options.init_given = init->count() > 0;
  options.scale_given = scale->count() > 0;
  options.restart_given = restart->count() > 0;
  // Occurrences are summed, so even a value that agrees with --pure, such as "--milp 0", is
  // refused along with it.
  if (pure->count() > 0) {
    if (warm->count() + milp->count() + milp_after->count() + cdcl->count() + pb->count() +
            scale->count() + restart->count() + engines->count() + shares->count() >
        0)
      return usage_error(
          "--pure contradicts --warm-start, --engines, --shares, --milp, --milp-after, --cdcl, "
          "--pb, --scale-weights and --restart-after");
    // Runs after --engines and the defaults have been applied, so nothing above can switch a
    // strategy back on; the default for restarts below leaves --pure out for the same reason.
    options.warm_start = 0;
    options.engine_milp = options.engine_cdcl = options.engine_pb = false;
    options.milp = 0;
    options.milp_after = 0;
    options.cdcl = 0;
    options.pb = 0;
    options.scale_weights = 0;
    options.restart_after = 0;
  }
  // Restarts are how a searching job takes up the best of another:
  // without them cooperation would share costs only.
  if ((mpi ? options.cooperate : options.jobs > 1) && pure->count() == 0 && restart->count() == 0)
    options.restart_after = 5;
  // The listed instances follow those of the command line. A list makes a batch even when it names
  // a single instance, so the form of the output does not depend on its length.
  if (!list.empty()) {
    std::string error;
    if (!read_instance_list(list, options.instances, error)) return usage_error(error);
    options.batch = true;
  }
  // Comes after the list has been read, so a list with nothing but comments and blank lines also
  // ends here unless an instance was given beside it. It also guards instances[0] below.
  if (options.instances.empty()) return usage_error("INSTANCE is required");
  if (mpi && options.instances.size() > 1) return usage_error("one INSTANCE only");
  options.batch = options.batch || options.instances.size() > 1;
  options.instance = options.instances[0];
  if (options.batch) {
    // The runs of a batch are one JSON line each; the assignment is in it.
    if (output->count() > 0 && options.output != output_mode::json)
      return usage_error("a batch writes JSON lines only: --output json");
    if (solution->count() + no_solution->count() > 0)
      return usage_error("a batch writes no solution file: the assignment is in the JSON");
    // An --output given with another mode was refused above, so this overrides nothing the user
    // asked for. Clearing write_solution keeps check_solution from testing a path.
    options.output = output_mode::json;
    options.write_solution = false;
    options.solution = "-";
  }
  if (!options.trace_file.empty()) {
    if (options.batch) return usage_error("--trace takes one INSTANCE, not a batch");
    // Standard output carries the report; a file named "-" would surprise.
    if (options.trace_file == "-") return usage_error("--trace needs a file name, not -");
    std::string error;
    if (!check_replaceable(options.trace_file, error)) return usage_error("--trace: " + error);
  }
  // Must come before check_solution, which reads the field. The "and" keeps the false that a batch
  // has set.
  options.write_solution = options.write_solution && no_solution->count() == 0;
  int status = check_solution(options, solution->count() > 0 && no_solution->count() > 0);
  if (status >= 0) return status;
  // Done after the parse so that a given seed is never replaced. The cast keeps the low 32 bits of
  // the time, the width of the field.
  if (seed->count() == 0) options.seed = (std::uint32_t)time(nullptr);
  options.quiet = quiet->count() > 0;
  options.verbose = verbose->count() > 0;
  // --progress together with --quiet was refused above, so the first branch cannot overrule quiet.
  // Without either flag the terminal decides, which keeps the status line out of a redirected
  // standard error.
  if (progress_on->count() > 0)
    options.progress = true;
  else if (progress_off->count() > 0 || options.quiet)
    options.progress = false;
  else
    options.progress = isatty(STDERR_FILENO) == 1;
  // Turns need a single process. tarnwick-mpi is excluded by name, because its jobs field is 1
  // here whatever the number of ranks.
  options.in_turns = !mpi && options.jobs == 1;
  int processors = available_processors();
  // A warning and not an error: the run goes on with the number asked for. It is held back during
  // a library call, which reports through its return value.
  if (options.jobs > processors && usage_message == nullptr)
    std::cerr << program << ": warning: --jobs " << options.jobs << " is more than the "
              << processors << " processor" << (processors == 1 ? "" : "s")
              << " available; the jobs share them and each searches slower" << std::endl;
  return -1;
}

std::string parse_library_options(const std::vector<std::string> &args, solve_options &options) {
  // The instance is the library's own; no solution file is written, and
  // nothing is shown on the terminal.
  std::vector<std::string> words = {"tarnwick-solve", "--no-solution", "--quiet"};
  // The caller's words go between the fixed flags and the closing "--" and "-", where "-" stands
  // in for the INSTANCE that the parse demands. An instance or a list among them makes a batch,
  // which is refused here because of --no-solution.
  words.insert(words.end(), args.begin(), args.end());
  words.push_back("--");
  words.push_back("-");
  std::vector<char *> argv;
  // The pointers lead into the strings of words, so words must not grow or change from here until
  // the parse is done.
  for (std::string &w : words) argv.push_back(&w[0]);
  std::string message;
  // While this is set, usage_error stores its text in message and prints nothing. The pointer is a
  // global shared by the process, which is why two threads must not parse at once.
  usage_message = &message;
  int status = parse_solve_options((int)argv.size(), argv.data(), options);
  // message is local to this call, so the pointer must be cleared before it goes, and later usage
  // errors go to standard error again.
  usage_message = nullptr;
  // --help and --version stop the parse with status 0 and no usage error. An empty result would
  // tell the caller that the options are good, so a message is supplied.
  if (status >= 0 && message.empty()) message = "the options were not accepted";
  return message;
}
