// Output of tarnwick-solve. The closing report of every mode is assembled
// first and written in one piece, so that a runner which kills the process
// soon after its stop signal sees either all of it or none.
#include "solve_output.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "input_file.h"
#include "standard_streams.h"

#ifndef TARNWICK_VERSION
#define TARNWICK_VERSION "unknown"
#endif

long long flips_made(const Tarnwick &solver) { return (long long)solver.flips_made; }

namespace {

// A progress line drawn on a terminal without its newline, waiting to be
// redrawn or cleared.
bool progress_line_open = false;

bool stderr_is_terminal() {
  static const bool terminal = isatty(STDERR_FILENO) == 1;
  return terminal;
}

// Clears an open progress line, so that what follows starts on a clean line
// of the terminal (standard output usually shares it).
void end_progress_line() {
  if (!progress_line_open) return;
  progress_line_open = false;
  std::cerr << "\r\033[K" << std::flush;
}

}  // namespace

void print_progress_text(const std::string &text) {
  if (stderr_is_terminal()) {
    std::cerr << "\r\033[K" << text << std::flush;
    progress_line_open = true;
  } else {
    std::cerr << text << "\n" << std::flush;
  }
}

void print_event(const std::string &text) {
  end_progress_line();
  // One piece, so that the lines of several jobs never interleave.
  std::cerr << "c " + text + "\n" << std::flush;
}

void print_opening(const solve_options &options) {
  if (options.quiet) return;
  std::ostream &out = options.output == output_mode::json ? std::cerr : std::cout;
  if (options.output == output_mode::competition)
    out << "c " << options.program << " " << TARNWICK_VERSION << "\n";
  out << "c seed " << options.seed << std::endl;
}

namespace {

// "search, milp, cdcl, search": each job's role, in order.
std::string role_list(const solve_options &options) {
  std::string list;
  for (job_role r : job_roles(options, options.jobs))
    list += std::string(list.empty() ? "" : ", ") + role_name(r);
  return list;
}

}  // namespace

void print_instance(const solve_options &options, const Tarnwick &solver,
                    const instance_info &info) {
  if (options.quiet) return;
  if (options.output == output_mode::result && info.unsatisfiable)
    std::cout << "c the reader proved the instance unsatisfiable" << std::endl;
  if (options.output != output_mode::competition) return;
  // The objective's terms are soft constraints of the model, one each:
  // say how many of the soft ones they are.
  int objective_terms = 0;
  if (info.objective_line > 0)
    for (int line : solver.clause_source_line) objective_terms += line == info.objective_line;
  std::cout << "c instance " << one_line(input_name(options.instance.c_str())) << ": "
            << format_name(info.format) << ", " << info.original_vars << " variables, "
            << solver.num_clauses << " constraints (" << solver.num_hclauses << " hard, "
            << solver.num_sclauses << " soft";
  if (objective_terms > 0)
    std::cout << ", " << objective_terms << " of them the objective's terms";
  std::cout << ")\n"
            << "c time limit " << options.time_limit << " s";
  if (options.wall_time > 0) std::cout << ", wall-time limit " << options.wall_time << " s";
  std::cout << ", init " << init_mode_name(options.init) << ", jobs " << options.jobs << "\n"
            << "c warm start " << warm_start_budget(options) << " s, milp " << milp_budget(options)
            << " s after " << options.milp_after << " s, scale weights " << options.scale_weights
            << ", restart after " << options.restart_after << " s";
  if (options.in_turns)
    std::cout << ", engines " << engine_list(options) << ", shares "
              << (options.adaptive_shares ? "adaptive" : "fixed");
  std::cout << std::endl;
  if (options.jobs > 1) std::cout << "c roles " << role_list(options) << std::endl;
  if (info.maximised) std::cout << "c " << maximised_note() << std::endl;
  if (info.unsatisfiable)
    std::cout << "c the reader proved the instance unsatisfiable" << std::endl;
}

void print_warm_start_begins(const solve_options &options) {
  double budget = warm_start_budget(options);
  if (budget <= 0) return;
  std::ostringstream text;
  text << "warm start: running for up to " << budget << " s";
  if (options.output == output_mode::competition && !options.quiet)
    std::cout << "c " << text.str() << std::endl;
  if (options.progress)
    print_progress_text("c progress " + text.str());
  else if (options.verbose)
    print_event(text.str());
}

void print_engine(const solve_options &options, const instance_info &info, const char *name,
                  const engine_result &r) {
  if (r.status.empty()) return;  // the engine did not run
  // The processor time only of an engine that ran.
  std::ostringstream text;
  text << name << ": " << r.status;
  if (r.ran) text << " after " << r.seconds << " s";
  if (r.found) text << ", cost " << file_cost(info, r.penalty);
  if (options.verbose) print_event(text.str());
  end_progress_line();
  if (options.output != output_mode::competition || options.quiet) return;
  std::cout << "c " << text.str() << std::endl;
}

namespace {
// The last "o" line of the instance being solved, in the file's terms.
struct printed_improvement {
  bool any = false;
  long long cost = 0;
};
printed_improvement last_printed;
}  // namespace

void print_improvement(long long cost) {
  if (last_printed.any && cost >= last_printed.cost) return;
  last_printed = {true, cost};
  end_progress_line();
  std::cout << "o " << cost << std::endl;
}

void print_lower_bound(long long cost) {
  end_progress_line();
  std::cout << "c lower bound " << cost << std::endl;
}

std::string progress_best(bool feasible, long long cost, const char *engine, bool bounded,
                          long long bound) {
  std::string text = feasible ? "best " + std::to_string(cost) + " by " + engine : "best none";
  if (bounded) text += " | lower bound " + std::to_string(bound);
  return text;
}

void print_progress(const progress_figures &f) {
  std::ostringstream line;
  line << "c progress " << std::fixed << std::setprecision(1) << f.seconds << " s | "
       << progress_best(f.feasible, f.best_cost, f.best_engine, f.bounded, f.lower_bound)
       << " | search";
  if (f.jobs > 1) line << " of " << f.jobs << " jobs";
  line << ": ";
  line.unsetf(std::ios::floatfield);
  line << std::setprecision(3);
  // The processor clock ticks in hundredths of a second; a shorter
  // interval has no measurable rate.
  if (f.flips_per_second >= 0)
    line << f.flips_per_second;
  else
    line << "-";
  line << " flips/s, try " << f.tries << ", hard unsat " << f.hard_unsat;
  print_progress_text(line.str());
}

void note_penalty_at_top(const Tarnwick &solver, search_summary &summary) {
  if (solver.hard_unsat_nb != 0 || solver.soft_unsat_weight < solver.top_clause_weight) return;
  if (summary.least_penalty_at_top < 0 || solver.soft_unsat_weight < summary.least_penalty_at_top)
    summary.least_penalty_at_top = solver.soft_unsat_weight;
}

namespace {

// Which bound made a run end without an answer, in the file's terms:
// the search met assignments that held every hard constraint but reached
// the top, or the top is one that the soft constraints can reach. Empty
// when the top cannot be the cause (or the reader or an engine settled
// the run, and said why).
std::string inadmissible_by_top(const Tarnwick &solver, const instance_info &info,
                                const search_summary &summary, const checked_best &best) {
  if (best.feasible || info.unsatisfiable || summary.proved_by_engine) return "";
  int alone_line = 0;
  __int128 largest = largest_penalty(solver, &alone_line);
  if (summary.least_penalty_at_top < 0 && largest < solver.top_clause_weight) return "";
  // A WBO top bounds the file's cost; the model's top is that less the offset.
  bool wbo = info.format == input_format::wbo && info.top > 0;
  const char *bound = wbo ? "the top cost " : "the top weight ";
  long long top = wbo ? info.top : solver.top_clause_weight;
  std::ostringstream text;
  if (summary.least_penalty_at_top >= 0) {
    text << "every hard constraint held, but the " << (wbo ? "cost " : "penalty ")
         << file_cost(info, summary.least_penalty_at_top) << " (the least seen) was not below "
         << bound << top;
  } else if (alone_line > 0) {
    text << "the soft constraint of line " << alone_line << " alone can cost " << bound << top
         << " or more: an assignment that holds every hard constraint but not it is no answer";
  } else {
    text << "the soft constraints together can cost " << bound << top
         << " or more: an assignment that holds every hard constraint may be no answer for that";
  }
  return text.str();
}

const char *stop_reason(const search_summary &summary, const checked_best &best) {
  if (summary.proved_by_engine) return "the complete solver's proof";
  if (!summary.searched) return "not searched";
  if (best.feasible && best.penalty == 0) return "zero penalty";
  if (summary.stopped_by_signal) return "signal";
  if (summary.wall_time_reached) return "wall-time limit";
  return "time limit";
}

const char *status_text(const instance_info &info, const checked_best &best) {
  if (info.unsatisfiable) return "UNSATISFIABLE";
  if (best.verified) return best.optimum ? "OPTIMUM FOUND" : "SATISFIABLE";
  return "UNKNOWN";
}

int status_code(const instance_info &info, const checked_best &best) {
  if (info.unsatisfiable) return 20;
  if (best.verified) return best.optimum ? 30 : 10;
  // A record that fails its check is an internal error, never an answer.
  if (best.feasible) return 1;
  return 0;
}

std::string value_line(const instance_info &info, const Tarnwick &solver) {
  std::string line = "v";
  if (info.format == input_format::wcnf) {
    line += ' ';
    for (int v = 1; v <= info.original_vars; ++v) line += solver.best_soln[v] ? '1' : '0';
  } else {
    for (int v = 1; v <= info.original_vars; ++v) {
      line += solver.best_soln[v] ? " x" : " -x";
      line += std::to_string(v);
    }
  }
  return line + "\n";
}

void statistic(std::ostringstream &out, const char *name, const std::string &value) {
  out << "c " << std::left << std::setw(15) << (std::string(name) + ":") << value << "\n";
}

std::string number(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// A run without an admissible assignment has nothing to write: an
// all-zero assignment would look like a result, and a previous good file
// at the path would be lost.
bool writes_nothing(const Tarnwick &solver, const solve_options &options) {
  return options.write_solution && solver.best_soln_feasible != 1;
}

// The run's lower bound for the report: an engine's, or the cost itself
// once it is proved optimal; `gap` is (cost - bound) / cost on the
// penalty (the cost above the least its terms can take), 0 at a penalty of 0.
struct run_bound {
  bool bounded = false;
  long long penalty = 0;
  bool has_gap = false;
  double gap = 0;
};

run_bound bound_of(const search_summary &summary, const checked_best &best) {
  run_bound b;
  b.bounded = summary.lower_bound > 0 || (best.verified && best.optimum);
  b.penalty = best.verified && best.optimum ? best.penalty : summary.lower_bound;
  b.has_gap = b.bounded && best.verified;
  if (b.has_gap)
    b.gap = best.penalty <= 0 ? 0.0 : (double)(best.penalty - b.penalty) / (double)best.penalty;
  return b;
}

int competition_report(Tarnwick &solver, const instance_info &info, const solve_options &options,
                       const search_summary &summary, const checked_best &best) {
  // The evaluations score the last "o" line: the reported best has one,
  // also when an engine found it and its proof ended the run before any
  // other part printed it.
  if (best.verified) print_improvement(best.cost);
  last_printed = {};
  std::ostringstream out;
  out << best.diagnostics;
  if (options.quiet) {
    // Only the lines the mode defines.
  } else if (best.feasible) {
    statistic(out, "result", best.verified ? "verified" : "NOT VERIFIED");
    if (best.verified) statistic(out, "cost", std::to_string(best.cost));
    statistic(out, "penalty", std::to_string(best.penalty));
    statistic(out, "time of best", number(solver.opt_time) + " s");
  } else {
    statistic(out, "result", "no feasible assignment");
    std::string why = inadmissible_by_top(solver, info, summary, best);
    if (!why.empty()) statistic(out, "inadmissible", why);
    if (writes_nothing(solver, options))
      statistic(out, "solution", "not written: no admissible assignment");
  }
  run_bound bound = bound_of(summary, best);
  if (!options.quiet && bound.bounded) {
    statistic(out, "lower bound", std::to_string(file_cost(info, bound.penalty)));
    if (bound.has_gap) statistic(out, "gap", number(bound.gap));
  }
  if (summary.searched && !options.quiet) {
    statistic(out, "tries", std::to_string(solver.tries));
    statistic(out, "steps", std::to_string(solver.step));
    statistic(out, "flips", std::to_string(summary.flips));
    if (summary.flips_per_second >= 0) statistic(out, "flips/s", number(summary.flips_per_second));
    if (summary.jobs > 1) statistic(out, "seed of best", std::to_string(summary.seed_of_best));
  }
  if (!options.quiet) statistic(out, "stopped by", stop_reason(summary, best));
  out << "s " << status_text(info, best) << "\n";
  if (best.verified) out << value_line(info, solver);
  std::cout << out.str() << std::flush;
  return status_code(info, best);
}

// --verbose: one line for each thing the answer pays for.
void print_cost_items(const std::vector<cost_item> &items) {
  for (const cost_item &item : items) {
    std::ostringstream text;
    if (item.objective && item.literals.empty()) {
      text << "pays the objective's constant, line " << item.line;
    } else if (item.objective) {
      text << "pays the objective term";
      for (int literal : item.literals) text << (literal < 0 ? " -x" : " x") << std::abs(literal);
      text << " of line " << item.line << ": coefficient " << item.weight;
    } else {
      text << "violates the soft constraint of line " << item.line << ": weight " << item.weight
           << ", shortfall " << item.shortfall;
    }
    text << ", cost " << item.cost;
    print_event(text.str());
  }
}

nlohmann::ordered_json cost_items_json(const std::vector<cost_item> &items) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const cost_item &item : items) {
    nlohmann::ordered_json j;
    for_each_field(item, [&](const char *name, const auto &value) { j[name] = value; });
    list.push_back(std::move(j));
  }
  return list;
}

// What became of the solution file, for the report.
struct solution_outcome {
  bool asked = false;
  bool written = false;
  bool nothing_to_write = false;  // asked, but no admissible assignment was found
  std::string error;
  bool failed() const { return asked && !written && !nothing_to_write; }
};

solution_outcome write_solution(Tarnwick &solver, const solve_options &options) {
  solution_outcome o;
  o.asked = options.write_solution;
  if (!o.asked) return o;
  o.nothing_to_write = writes_nothing(solver, options);
  if (o.nothing_to_write) return o;
  // "-" is standard output, which the writer appends to through the stream.
  const std::string path = options.solution == "-" ? "/dev/stdout" : options.solution;
  o.written = solver.write_solution_file(path, o.error);
  if (!o.written) {
    end_progress_line();
    std::cerr << "c " << o.error << std::endl;
  }
  return o;
}

void json_report(Tarnwick &solver, const instance_info &info, const solve_options &options,
                 const search_summary &summary, const checked_best &best,
                 const solution_outcome &file) {
  // The verification's diagnostics would break the object on standard output.
  std::cerr << best.diagnostics << std::flush;
  nlohmann::ordered_json j;
  j["instance"] = options.instance;
  j["format"] = format_name(info.format);
  j["seed"] = options.seed;
  j["jobs"] = options.jobs;
  j["time_limit"] = options.time_limit;
  j["init"] = init_mode_name(options.init);
  j["wall_time"] = options.wall_time;
  j["warm_start"] = warm_start_budget(options);
  j["milp"] = milp_budget(options);
  j["milp_after"] = options.milp_after;
  j["cdcl"] = cdcl_budget(options);
  j["engines"] = engine_list(options);
  nlohmann::ordered_json roles = nlohmann::ordered_json::array();
  for (job_role r : job_roles(options, options.jobs)) roles.push_back(role_name(r));
  j["roles"] = roles;
  j["shares"] = options.adaptive_shares ? "adaptive" : "fixed";
  j["scale_weights"] = options.scale_weights;
  j["restart_after"] = options.restart_after;
  j["status"] = status_text(info, best);
  j["feasible"] = best.feasible;
  j["verified"] = best.verified;
  j["cost"] = best.verified ? nlohmann::ordered_json(best.cost) : nullptr;
  j["penalty"] = best.feasible ? nlohmann::ordered_json(best.penalty) : nullptr;
  j["time_of_best"] = best.feasible ? nlohmann::ordered_json(solver.opt_time) : nullptr;
  run_bound bound = bound_of(summary, best);
  j["lower_bound"] =
      bound.bounded ? nlohmann::ordered_json(file_cost(info, bound.penalty)) : nullptr;
  j["gap"] = bound.has_gap ? nlohmann::ordered_json(bound.gap) : nullptr;
  j["tries"] = summary.searched ? solver.tries : 0;
  j["steps"] = summary.searched ? solver.step : 0;
  j["flips"] = summary.flips;
  j["flips_per_second"] =
      summary.flips_per_second >= 0 ? nlohmann::ordered_json(summary.flips_per_second) : nullptr;
  j["seed_of_best"] = summary.seed_of_best;
  j["flip_checksum"] = summary.flip_checksum;
  j["warm_start_seconds"] = summary.warm_start_seconds;
  j["milp_seconds"] = summary.milp_seconds;
  j["cdcl_seconds"] = summary.cdcl_seconds;
  j["pb_seconds"] = summary.pb_seconds;
  j["search_seconds"] = summary.search_seconds;
  nlohmann::ordered_json shares;
  for (int e = 0; e < turn_engine_count; ++e) shares[turn_engine_name(e)] = summary.shares[e];
  j["last_shares"] = shares;
  nlohmann::ordered_json improvements = nlohmann::ordered_json::array();
  for (const auto &i : summary.engine_improvements)
    improvements.push_back({{"seconds", i.seconds}, {"cost", i.cost}, {"engine", i.engine}});
  j["improvements"] = improvements;
  j["first_feasible_seconds"] = summary.first_feasible_seconds >= 0
                                    ? nlohmann::ordered_json(summary.first_feasible_seconds)
                                    : nullptr;
  j["stopped_by"] = stop_reason(summary, best);
  // The path only when the file was written; otherwise null, with the
  // reason when a write was asked for and failed.
  j["solution_file"] = file.written ? nlohmann::ordered_json(options.solution) : nullptr;
  j["solution_error"] = file.error.empty() ? nullptr : nlohmann::ordered_json(file.error);
  j["solution_not_written"] =
      file.nothing_to_write ? nlohmann::ordered_json("no admissible assignment") : nullptr;
  std::string why = inadmissible_by_top(solver, info, summary, best);
  j["inadmissible"] = why.empty() ? nullptr : nlohmann::ordered_json(why);
  j["maximised"] = info.maximised;
  j["violated"] = best.verified ? cost_items_json(cost_items(solver, info)) : nullptr;
  if (best.feasible) {
    std::vector<int> values(solver.best_soln + 1, solver.best_soln + 1 + info.original_vars);
    j["assignment"] = values;
  } else {
    j["assignment"] = nullptr;
  }
  // A name need not be UTF-8: its stray bytes become U+FFFD.
  std::cout << j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n"
            << std::flush;
}

}  // namespace

int print_report(Tarnwick &solver, const instance_info &info, const solve_options &options,
                 const search_summary &summary) {
  end_progress_line();
  // A file (not standard output) may have to go before the report: see
  // solution_written_first.
  bool file_first = summary.solution_written_first && options.solution != "-";
  solution_outcome early;
  if (file_first && options.output != output_mode::json) early = write_solution(solver, options);
  if (options.output == output_mode::result) {
    std::string why = inadmissible_by_top(solver, info, summary, check_best(solver, info));
    if (!options.quiet && !why.empty()) std::cout << "c no admissible assignment: " << why << "\n";
    if (!options.quiet && writes_nothing(solver, options))
      std::cout << "c no admissible assignment: no solution written, "
                << (options.solution == "-" ? "no solution line"
                                            : one_line(options.solution) + " left as it was")
                << std::endl;
    bool checked = print_checked_result(solver, info);
    if (checked && options.verbose && solver.best_soln_feasible == 1)
      print_cost_items(cost_items(solver, info));
    solution_outcome file = file_first ? early : write_solution(solver, options);
    return checked && !file.failed() ? 0 : 1;
  }
  checked_best best = check_best(solver, info);
  // The complete solver's optimum, once verified, is an optimum here too,
  // and so is a cost that a lower bound meets.
  if (best.verified && summary.proved_by_engine) best.optimum = true;
  if (best.verified && summary.lower_bound >= best.penalty) best.optimum = true;
  if (options.verbose && best.verified) print_cost_items(cost_items(solver, info));
  // A record that fails its check is never a success, in any mode.
  bool failed_check = best.feasible && !best.verified;
  if (options.output == output_mode::json) {
    // Written first, so that the object can say what became of it.
    solution_outcome file = write_solution(solver, options);
    json_report(solver, info, options, summary, best, file);
    return file.failed() || failed_check ? 1 : 0;
  }
  int status = competition_report(solver, info, options, summary, best);
  if (!file_first) write_solution(solver, options);
  if (failed_check) status = 1;
  return status;
}
