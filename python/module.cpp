// The compiled half of `import tarnwick`: the model, reading and writing,
// and solve, on the same libraries as the executables. The Python half
// (tarnwick/__init__.py) adds literals with ~x and PySAT formulas.
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <time.h>

#include <climits>
#include <cmath>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "basis_pms.h"
#include "checked_result.h"
#include "formats.h"
#include "input_file.h"
#include "normalise.h"
#include "solve_run.h"
#include "strategy.h"

namespace py = pybind11;

namespace {

// Bad input of any kind; Python sees tarnwick.TarnwickError (a ValueError).
struct tarnwick_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---- The model ------------------------------------------------------------

// A model is its constraints as a file states them: the instance
// information that the readers keep, which the formats layer's builder
// turns into the solver's model. A native file has no such form (its soft
// constraints cost per unit of shortfall); its text is kept as read.
struct model {
  instance_info info;
  int num_vars = 0;
  std::string native_text;  // non-empty: a native file, solved as read
  std::string name = "model";

  // Stated constraints with soft ones and an objective read as WBO's do,
  // which also has the final check test the assignment against them.
  model() { info.format = input_format::wbo; }

  void require_editable() const {
    if (!native_text.empty())
      throw tarnwick_error(
          "a model read from a native file cannot be changed; write it as OPB "
          "(Model.write(path, \"opb\")) and read that");
  }

  int new_var() {
    require_editable();
    return ++num_vars;
  }

  // Terms (coefficient, literal) as the file's linear terms.
  std::vector<instance_info::term> terms_of(const std::vector<std::pair<long long, int>> &terms) {
    std::vector<instance_info::term> out;
    for (const auto &t : terms) {
      int literal = t.second;
      if (literal == 0 || literal == INT_MIN)
        throw tarnwick_error("a literal is a variable v >= 1 or its negation -v, not " +
                             std::to_string(literal));
      int var = literal < 0 ? -literal : literal;
      if (var > num_vars) num_vars = var;
      out.push_back({t.first, var, literal > 0});
    }
    return out;
  }

  void add_constraint(const std::vector<std::pair<long long, int>> &terms,
                      const std::string &relation, long long degree, py::object weight) {
    require_editable();
    int rel = relation == ">="                      ? 0
              : relation == "=" || relation == "==" ? 1
              : relation == "<="                    ? 2
                                                    : -1;
    if (rel < 0)
      throw py::value_error("relation must be \">=\", \"<=\" or \"=\", not \"" + relation + "\"");
    long long w = 0;
    if (!weight.is_none()) {
      w = weight.cast<long long>();
      if (w <= 0) throw py::value_error("the weight of a soft constraint must be positive");
    }
    std::vector<instance_info::term> kept = terms_of(terms);
    size_t first_term = info.constraint_terms.size();
    info.constraint_terms.insert(info.constraint_terms.end(), kept.begin(), kept.end());
    info.close_constraint(first_term, info.constraint_product_sizes.size(), degree, rel, w,
                          (int)info.constraints.size() + 1);
  }

  void minimize(const std::vector<std::pair<long long, int>> &terms) {
    require_editable();
    info.objective = terms_of(terms);
    info.objective_product_sizes.clear();
    info.objective_line = (int)info.constraints.size() + 1;
  }
};

// The builder's input for the terms of one kept constraint.
void file_terms(array_range<instance_info::term> terms, array_range<int> sizes,
                std::vector<file_term> &out, std::vector<file_literal> &pool) {
  out.clear();
  pool.clear();
  for (const instance_info::term &t : terms) pool.push_back({t.var, t.sense});
  size_t at = 0;
  for (size_t i = 0; at < terms.size(); ++i) {
    int size = sizes.empty() ? 1 : sizes[i];
    out.push_back({(__int128)terms[at].coefficient, (int)at, size});
    at += (size_t)size;
  }
}

// Loads `m` into `solver` through the same builder as the file readers;
// `info` receives what the result needs to read the cost in the model's
// terms.
void load_model(const model &m, Tarnwick &solver, instance_info &info) {
  std::string error;
  load_status status;
  if (!m.native_text.empty()) {
    status = load_buffer(solver, m.native_text, m.name.c_str(), input_format::native, info, error);
  } else {
    info.format = m.info.format;
    model_builder builder(m.name.c_str(), info);
    std::vector<file_term> terms;
    std::vector<file_literal> pool;
    for (const instance_info::constraint &c : m.info.constraints) {
      file_terms(m.info.terms_of(c), m.info.product_sizes_of(c), terms, pool);
      if (!builder.add_constraint(terms, pool, c.relation, (__int128)c.degree, c.weight, c.line,
                                  error))
        throw tarnwick_error(error);
    }
    if (m.info.objective_line > 0) {
      file_terms(range_of(m.info.objective), range_of(m.info.objective_product_sizes), terms, pool);
      if (!builder.set_objective(terms, pool, m.info.objective_line, error))
        throw tarnwick_error(error);
    }
    auto meaning = m.info.format == input_format::wbo ? model_builder::top_meaning::bounds_cost
                                                      : model_builder::top_meaning::marks_hard;
    status = builder.build(solver, m.num_vars, m.info.top, meaning, error);
    if (status == load_status::ok) status = solver.finish_instance(error);
  }
  if (status != load_status::ok) throw tarnwick_error(error);
}

model read_model(const std::string &path, const std::string &format_text) {
  input_format format;
  if (!parse_format_name(format_text, format))
    throw py::value_error("unknown format \"" + format_text + "\"");
  model m;
  m.name = path;
  std::string data, error;
  input_status read = read_input(path.c_str(), data, error);
  if (read != input_status::ok) error = path + ": " + error;
  if (read == input_status::cannot_open) {
    PyErr_SetString(PyExc_OSError, error.c_str());
    throw py::error_already_set();
  }
  if (read != input_status::ok) throw tarnwick_error(error);
  if (format == input_format::automatic) format = detect_format(data, path.c_str());
  if (format == input_format::native) {
    // Read once here so that a bad file fails now, with its line.
    Tarnwick scratch;
    instance_info info;
    if (load_buffer(scratch, data, path.c_str(), format, info, error) != load_status::ok)
      throw tarnwick_error(error);
    m.num_vars = scratch.num_vars;
    m.native_text = std::move(data);
    return m;
  }
  Tarnwick scratch;
  instance_info info;
  if (load_buffer(scratch, data, path.c_str(), format, info, error) != load_status::ok)
    throw tarnwick_error(error);
  m.num_vars = info.original_vars;
  m.info.format = info.format;
  m.info.constraints = std::move(info.constraints);
  m.info.constraint_terms = std::move(info.constraint_terms);
  m.info.constraint_product_sizes = std::move(info.constraint_product_sizes);
  m.info.objective = std::move(info.objective);
  m.info.objective_product_sizes = std::move(info.objective_product_sizes);
  m.info.objective_line = info.objective_line;
  m.info.top = info.top;
  return m;
}

void write_model(const model &m, const std::string &path, const std::string &format_text) {
  input_format format;
  if (!parse_format_name(format_text, format) || format == input_format::automatic)
    throw py::value_error("format must be \"opb\", \"wbo\", \"wcnf\" or \"native\", not \"" +
                          format_text + "\"");
  std::string error;
  bool ok;
  if (format == input_format::native || !m.native_text.empty()) {
    if (format != input_format::native && format != input_format::opb)
      throw tarnwick_error("a model read from a native file is written as native or OPB only");
    Tarnwick solver;
    instance_info info;
    load_model(m, solver, info);
    ok = format == input_format::native ? write_native(solver, info, m.name.c_str(), path, error)
                                        : write_opb(solver, path, error);
  } else {
    instance_info info = m.info;
    info.original_vars = m.num_vars;
    ok = write_original(info, format, path, error);
  }
  if (!ok) throw tarnwick_error(error);
}

// ---- Solving --------------------------------------------------------------

std::mutex check_lock;

struct result {
  std::string status = "unknown";  // optimum, feasible, unsatisfiable, unknown
  py::object cost = py::none();    // in the model's terms; None without an assignment
  std::vector<int> assignment;     // signed literals of variables 1..num_vars
  py::object time_of_best = py::none();
  bool interrupted = false;  // Ctrl-C or a stop ended the search
  py::dict statistics;
};

struct solve_request {
  double time = 300;
  bool wall = false;  // the limit is wall time, not the thread's processor time
  unsigned int seed = 1;
  unsigned long long flips = ~0ULL;
  solve_options options;  // the strategies and the start, as tarnwick-solve takes them
  py::object on_improvement;
};

// What the search's hooks share; they run without the interpreter lock
// and take it only to call Python.
struct search_context {
  const solve_request *request = nullptr;
  const instance_info *info = nullptr;
  // Only the main thread runs signal handlers, so only a solve there
  // looks for Ctrl-C (and takes the lock to do so).
  bool main_thread = false;
  double next_signal_check = 0;
  bool interrupted = false;
  std::unique_ptr<py::error_already_set> callback_error;  // set: rethrown after the search
};

double monotonic() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

std::vector<int> literals_of(const Tarnwick &solver, int num_vars) {
  std::vector<int> out;
  out.reserve((size_t)num_vars);
  for (int v = 1; v <= num_vars; ++v) out.push_back(solver.best_soln[v] ? v : -v);
  return out;
}

void on_clock_check(Tarnwick &solver, void *context) {
  auto *c = static_cast<search_context *>(context);
  if (solver.get_runtime() >= c->request->time) solver.stop_requested = 1;
  // Ctrl-C: the interpreter only notes the signal; asking it a few times
  // a second to run its handlers turns that into KeyboardInterrupt here.
  if (!c->main_thread) return;
  double now = monotonic();
  if (now < c->next_signal_check) return;
  c->next_signal_check = now + 0.05;
  py::gil_scoped_acquire locked;
  if (PyErr_CheckSignals() != 0) {
    if (PyErr_ExceptionMatches(PyExc_KeyboardInterrupt)) {
      PyErr_Clear();
      c->interrupted = true;
    } else {
      c->callback_error = std::make_unique<py::error_already_set>();
    }
    solver.stop_requested = 1;
  }
}

void on_improvement(Tarnwick &solver, void *context) {
  auto *c = static_cast<search_context *>(context);
  if (c->request->on_improvement.is_none() || c->callback_error != nullptr || c->interrupted)
    return;
  py::gil_scoped_acquire locked;
  result r;
  r.status = "feasible";
  r.cost = py::int_(file_cost(*c->info, solver.opt_unsat_weight));
  r.assignment = literals_of(solver, c->info->original_vars);
  r.time_of_best = py::float_(solver.opt_time);
  try {
    c->request->on_improvement(r);
  } catch (py::error_already_set &e) {
    // Ctrl-C while the callback runs is Ctrl-C during the search.
    if (e.matches(PyExc_KeyboardInterrupt)) {
      c->interrupted = true;
      solver.stop_requested = 1;
      return;
    }
    c->callback_error = std::make_unique<py::error_already_set>(std::move(e));
    solver.stop_requested = 1;
  }
}

result solve_model(const model &m, const solve_request &request) {
  Tarnwick solver;
  instance_info info;
  load_model(m, solver, info);
  result r;
  if (info.unsatisfiable) {
    r.status = "unsatisfiable";
    return r;
  }
  search_context context;
  context.request = &request;
  context.info = &info;
  py::module_ threading = py::module_::import("threading");
  context.main_thread =
      threading.attr("get_ident")().equal(threading.attr("main_thread")().attr("ident"));
  search_summary summary;
  strategy_report strategy;
  {
    py::gil_scoped_release unlocked;
    solver.rng.seed(request.seed);
    solver.timing.kind = request.wall ? clock_kind::wall : clock_kind::thread_cpu;
    solver.start_timing();
    solver.cutoff_time = request.time >= (double)INT_MAX ? INT_MAX : (int)std::ceil(request.time);
    solver.flip_budget = request.flips;
    std::vector<int> warm;
    search_strategies strategies = strategies_of(request.options);
    // The module offers the warm start only: no cbc until solve() has an
    // option for it.
    strategies.milp = 0;
    apply_engines(solver, strategies, warm, strategy);
    if (settle_by_engines(solver, info, strategy.engines.best, summary, strategy.engines.found_at)) {
      if (solver.best_soln_feasible == 1) on_improvement(solver, &context);
    } else {
      std::vector<int> init = start_vector(solver, request.options, warm);
      solver.on_improvement = on_improvement;
      solver.on_improvement_context = &context;
      solver.on_clock_check = on_clock_check;
      solver.on_clock_check_context = &context;
      search_with_strategies(solver, init, strategies, strategy);
      summary.searched = true;
    }
  }
  if (context.callback_error != nullptr)
    throw py::error_already_set(std::move(*context.callback_error));
  r.interrupted = context.interrupted;
  double seconds = solver.get_runtime();
  if (info.unsatisfiable) {
    r.status = "unsatisfiable";
  } else if (solver.best_soln_feasible == 1) {
    checked_best best;
    {
      // The check captures the verification's messages by swapping
      // std::cout's buffer, which solves in other threads must not see.
      std::lock_guard<std::mutex> one_at_a_time(check_lock);
      best = check_best(solver, info);
    }
    if (!best.verified)
      throw std::runtime_error("the best assignment failed the independent check:\n" +
                               best.diagnostics);
    r.status =
        best.optimum || (summary.proved_by_engine && !info.unsatisfiable) ? "optimum" : "feasible";
    r.cost = py::int_(best.cost);
    r.assignment = literals_of(solver, info.original_vars);
    r.time_of_best = py::float_(solver.opt_time);
  }
  py::dict s;
  s["flips"] = flips_made(solver);
  s["tries"] = solver.tries;
  s["steps"] = solver.step;
  s["seconds"] = seconds;
  s["flips_per_second"] = seconds > 0 ? (double)flips_made(solver) / seconds : -1.0;
  s["restarts"] = strategy.restarts;
  s["scaled"] = strategy.scaled;
  s["warm_start_seconds"] = strategy.engines.warm.seconds;
  s["warm_start_found"] = strategy.engines.warm.found;
  s["proved_by_warm_start"] = summary.proved_by_engine;
  s["variables"] = solver.num_vars;
  s["constraints"] = solver.num_clauses;
  r.statistics = s;
  solver.free_memory();
  return r;
}

init_mode parse_init(const std::string &text) {
  if (text == "zero") return init_mode::zero;
  if (text == "random") return init_mode::random;
  if (text == "decimation") return init_mode::decimation;
  throw py::value_error("init must be \"zero\", \"random\" or \"decimation\", not \"" + text +
                        "\"");
}

result solve(const model &m, py::object time, py::object wall_time, unsigned int seed,
             py::object flips, const std::string &init, double warm_start, long long scale_weights,
             double restart_after, bool pure, py::object callback) {
  solve_request request;
  if (!time.is_none() && !wall_time.is_none())
    throw py::value_error("give time= (processor seconds) or wall_time=, not both");
  request.wall = !wall_time.is_none();
  request.time = request.wall     ? wall_time.cast<double>()
                 : time.is_none() ? 300
                                  : time.cast<double>();
  if (!(request.time >= 0)) throw py::value_error("the time limit must be 0 or more seconds");
  if (!flips.is_none()) request.flips = flips.cast<unsigned long long>();
  request.seed = seed;
  request.options.init = parse_init(init);
  request.options.warm_start = pure ? 0 : (int)std::ceil(warm_start);
  request.options.scale_weights = pure ? 0 : scale_weights;
  request.options.restart_after = pure ? 0 : (int)std::ceil(restart_after);
  request.on_improvement = callback;
  return solve_model(m, request);
}

}  // namespace

PYBIND11_MODULE(_core, mod) {
  mod.doc() = "The compiled core of tarnwick; import tarnwick instead.";
  auto error = py::register_exception<tarnwick_error>(mod, "TarnwickError", PyExc_ValueError);
  error.doc() = "Bad input: the reader's message, with file and line where it has them.";

  py::class_<result>(mod, "Result", "What a solve found.")
      .def_readonly("status", &result::status,
                    "\"optimum\", \"feasible\", \"unsatisfiable\" or \"unknown\".")
      .def_readonly("cost", &result::cost,
                    "Cost of the assignment in the model's terms (objective value plus the "
                    "weights of the unsatisfied soft constraints); None without one.")
      .def_readonly("assignment", &result::assignment,
                    "The assignment as signed literals of variables 1..n: v true, -v false.")
      .def_readonly("time_of_best", &result::time_of_best,
                    "Seconds on the solve's clock at which the assignment was found.")
      .def_readonly("interrupted", &result::interrupted, "True when Ctrl-C ended the search early.")
      .def_readonly("statistics", &result::statistics,
                    "Counters of the search: flips, tries, steps, seconds, flips_per_second, "
                    "restarts, scaled, warm_start_seconds, warm_start_found, "
                    "proved_by_warm_start, variables, constraints.")
      .def(
          "value",
          [](const result &r, int literal) {
            int v = literal < 0 ? -literal : literal;
            if (v < 1 || v > (int)r.assignment.size())
              throw py::index_error("no variable " + std::to_string(v) + " in the assignment");
            bool value = r.assignment[(size_t)v - 1] > 0;
            return literal > 0 ? value : !value;
          },
          py::arg("literal"), "Truth of a literal under the assignment.")
      .def("__repr__", [](const result &r) {
        return "Result(status=" + r.status + ", cost=" + py::str(r.cost).cast<std::string>() + ")";
      });

  py::class_<model>(mod, "Model", "A weighted pseudo-Boolean model.")
      .def(py::init<>())
      .def_readonly("num_vars", &model::num_vars, "Number of variables, 1..num_vars.")
      .def("new_var", &model::new_var, "A fresh variable: its number.")
      .def("add_constraint", &model::add_constraint, py::arg("terms"), py::arg("relation"),
           py::arg("degree"), py::arg("weight") = py::none(),
           "Adds sum(coefficient * literal) RELATION degree; hard without weight, soft "
           "(costing weight when violated) with one.")
      .def("minimize", &model::minimize, py::arg("terms"),
           "Sets the objective: sum(coefficient * literal) to minimise.")
      .def("write", &write_model, py::arg("path"), py::arg("format") = "opb",
           "Writes the model as \"opb\", \"wbo\", \"wcnf\" or \"native\".")
      .def("solve", &solve, py::arg("time") = py::none(), py::arg("wall_time") = py::none(),
           py::arg("seed") = 1, py::arg("flips") = py::none(), py::arg("init") = "zero",
           py::arg("warm_start") = 3.0, py::arg("scale_weights") = 10000LL,
           py::arg("restart_after") = 0.0, py::arg("pure") = false,
           py::arg("on_improvement") = py::none(), "Searches the model; see tarnwick.Model.solve.")
      .def_property_readonly(
          "num_constraints", [](const model &m) { return m.info.constraints.size(); },
          "Number of constraints as added or read.");

  mod.def(
      "read_into",
      [](py::object target, const std::string &path, const std::string &format) {
        target.cast<model &>() = read_model(path, format);
        return target;
      },
      py::arg("target"), py::arg("path"), py::arg("format") = "auto",
      "Reads a file in any format the executables read into the Model `target`; see "
      "tarnwick.read.");
}
