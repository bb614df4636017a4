// The compiled half of `import tarnwick`: the model, reading and writing,
// and solve, on the same libraries as the executables. The Python half
// (tarnwick/__init__.py) adds literals with ~x and PySAT formulas.
#include <fcntl.h>
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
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
#include "one_run.h"
#include "solve_run.h"
#include "solve_trace.h"
#include "strategy.h"

namespace py = pybind11;

namespace {

// Bad input of any kind; Python sees tarnwick.TarnwickError (a ValueError).
struct tarnwick_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---- Arguments --------------------------------------------------------------

// Python's own errors for arguments, naming the argument: TypeError for a
// value of the wrong type, ValueError for one out of range.
[[noreturn]] void throw_type_error(const std::string &name, const char *wanted, py::handle value) {
  throw py::type_error(name + " must be " + wanted + ", not " + Py_TYPE(value.ptr())->tp_name);
}

// An int or what stands for one (numpy's integers), but not a bool, which
// Python counts as one: True as a weight or a seed is a mistake, not 1.
bool is_integer(py::handle value) {
  PyObject *p = value.ptr();
  return !PyBool_Check(p) && (PyLong_Check(p) || (PyIndex_Check(p) && !PyFloat_Check(p)));
}

// The decimal text of an integer argument (is_integer).
std::string integer_text(py::handle value) {
  py::object number = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  if (!number) throw py::error_already_set();
  return py::str(number).cast<std::string>();
}

// The value of an integer argument (is_integer), and whether it fits.
long long integer_value(py::handle value, bool &fits) {
  py::object number = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  if (!number) throw py::error_already_set();
  int overflow = 0;
  long long v = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
  fits = overflow == 0;
  return v;
}

long long integer_argument(const std::string &name, py::handle value, long long lo, long long hi) {
  if (!is_integer(value)) throw_type_error(name, "an integer", value);
  bool fits = true;
  long long v = integer_value(value, fits);
  if (!fits || v < lo || v > hi)
    throw py::value_error(name + ": " + integer_text(value) + " is outside " + std::to_string(lo) +
                          " .. " + std::to_string(hi));
  return v;
}

// A path as open() takes it: str, bytes or os.PathLike (in the file
// system's encoding), without NUL bytes.
std::string path_argument(py::handle value) {
  py::bytes path = py::module_::import("os").attr("fsencode")(value);
  std::string text = path;
  if (text.find('\0') != std::string::npos) throw py::value_error("embedded null byte in the path");
  return text;
}

// OSError for a failed read or write, with the errno that the message
// names ("...: No such file or directory"), as Python's own file functions
// raise it.
[[noreturn]] void throw_os_error(const std::string &message, const std::string &path) {
  int code = 0;
  for (int e = 1; e < 256 && code == 0; ++e) {
    std::string suffix = std::string(": ") + std::strerror(e);
    if (message.size() >= suffix.size() &&
        message.compare(message.size() - suffix.size(), suffix.size(), suffix) == 0)
      code = e;
  }
  if (code == 0 && message.find("symbolic link to nothing") != std::string::npos) code = ENOENT;
  py::object error =
      py::module_::import("builtins").attr("OSError")(code == 0 ? EIO : code, message, path);
  // OSError's constructor picks the subclass of the errno (FileNotFoundError...).
  PyErr_SetObject((PyObject *)Py_TYPE(error.ptr()), error.ptr());
  throw py::error_already_set();
}

// ---- The model ------------------------------------------------------------

// A model is its constraints as a file states them: the instance
// information that the readers keep, which the formats layer's builder
// turns into the solver's model. A native file has no such form (its soft
// constraints cost per unit of shortfall); its text is kept as read.
struct model {
  instance_info info;
  int num_vars = 0;
  std::string native_text;  // non-empty: a native file, solved as read
  size_t native_constraints = 0;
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
    if (num_vars == INT_MAX)
      throw py::value_error("no variable after " + std::to_string(INT_MAX) +
                            ", the last one a model can have");
    return ++num_vars;
  }

  // Terms (coefficient, literal) as the file's linear terms; `what` names
  // the argument in errors.
  std::vector<instance_info::term> terms_of(py::handle terms, const std::string &what) {
    if (PyUnicode_Check(terms.ptr()) || !py::isinstance<py::iterable>(terms))
      throw_type_error(what, "a sequence of (coefficient, literal) pairs", terms);
    std::vector<instance_info::term> out;
    size_t i = 0;
    for (py::handle t : terms) {
      std::string name = what + "[" + std::to_string(i++) + "]";
      if (!py::isinstance<py::sequence>(t) || PyUnicode_Check(t.ptr()) || py::len(t) != 2)
        throw_type_error(name, "a (coefficient, literal) pair", t);
      py::sequence pair = py::reinterpret_borrow<py::sequence>(t);
      long long coefficient =
          integer_argument(name + " coefficient", pair[0], LLONG_MIN, LLONG_MAX);
      py::object literal_object = pair[1];
      if (!is_integer(literal_object))
        throw_type_error(name + " literal", "an integer", literal_object);
      bool fits = true;
      long long literal = integer_value(literal_object, fits);
      if (!fits || literal == 0 || literal > INT_MAX || literal < -(long long)INT_MAX)
        throw tarnwick_error(name + ": a literal is a variable v in 1 .. " +
                             std::to_string(INT_MAX) + " or its negation -v, not " +
                             integer_text(literal_object));
      int var = (int)(literal < 0 ? -literal : literal);
      if (var > num_vars) num_vars = var;
      out.push_back({coefficient, var, literal > 0});
    }
    return out;
  }

  void add_constraint(py::handle terms, const std::string &relation, py::handle degree_object,
                      py::object weight) {
    require_editable();
    long long degree = integer_argument("degree", degree_object, LLONG_MIN, LLONG_MAX);
    int rel = relation == ">="                      ? 0
              : relation == "=" || relation == "==" ? 1
              : relation == "<="                    ? 2
                                                    : -1;
    if (rel < 0)
      throw py::value_error("relation must be \">=\", \"<=\" or \"=\", not \"" + relation + "\"");
    // A soft constraint's weight is positive.
    long long w = weight.is_none() ? 0 : integer_argument("weight", weight, 1, LLONG_MAX);
    std::vector<instance_info::term> kept = terms_of(terms, "terms");
    size_t first_term = info.constraint_terms.size();
    for (const instance_info::term &t : kept) info.constraint_terms.push_back(t);
    info.close_constraint(first_term, info.constraint_product_sizes.size(), degree, rel, w,
                          (int)info.constraints.size() + 1);
  }

  void minimize(py::handle terms) {
    require_editable();
    info.objective = terms_of(terms, "terms");
    info.objective_product_sizes.clear();
    info.objective_constant = 0;  // a read file's constant goes with its objective
    info.objective_line = (int)info.constraints.size() + 1;
  }
};

// The builder's input for the terms of one kept constraint.
void file_terms(instance_info::term_range terms, array_range<int> sizes,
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
      // A file's objective constant (min: ... +7 ;) is the offset's part.
      builder.add_offset(m.info.objective_constant);
      info.objective_constant = m.info.objective_constant;
    }
    auto meaning = m.info.format == input_format::wbo ? model_builder::top_meaning::bounds_cost
                                                      : model_builder::top_meaning::marks_hard;
    status = builder.build(solver, m.num_vars, m.info.top, meaning, error);
    if (status == load_status::ok) status = solver.finish_instance(error);
  }
  if (status != load_status::ok) throw tarnwick_error(error);
}

// Runs Python's signal handlers after a wait that a signal interrupted:
// Ctrl-C raises KeyboardInterrupt as in Python's own open(); otherwise
// the caller waits again.
void raise_pending_signals() {
  if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

// The file's bytes, read without the interpreter lock, so that other
// threads run meanwhile; an open that waits (a FIFO without a writer)
// ends on Ctrl-C.
std::string read_file(const std::string &path) {
  std::string data, error;
  for (;;) {
    input_status read;
    {
      py::gil_scoped_release unlocked;
      read = read_input(path.c_str(), data, error);
    }
    if (read == input_status::cannot_open && error == std::strerror(EINTR)) {
      raise_pending_signals();
      continue;
    }
    if (read == input_status::cannot_open) {
      raise_pending_signals();
      throw_os_error(path + ": " + error, path);
    }
    if (read != input_status::ok) throw tarnwick_error(path + ": " + error);
    return data;
  }
}

// A FIFO at `path` is opened for writing here first, which waits for a
// reader without the interpreter lock and ends on Ctrl-C; the writer's own
// open then finds the reader there. -1 for anything else.
int open_fifo_for_writing(const std::string &path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return -1;
  for (;;) {
    int fd, saved;
    {
      py::gil_scoped_release unlocked;
      fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      saved = errno;
    }
    if (fd >= 0) return fd;
    if (saved != EINTR) return -1;  // the writer says why
    raise_pending_signals();
  }
}

// Holds the FIFO open until the writer is done.
struct reader_wait {
  int fd;
  ~reader_wait() {
    if (fd >= 0) close(fd);
  }
};

model read_model(const std::string &path, const std::string &format_text) {
  input_format format;
  if (!parse_format_name(format_text, format))
    throw py::value_error("unknown format \"" + format_text + "\"");
  model m;
  m.name = path;
  std::string data = read_file(path), error;
  if (format == input_format::automatic) format = detect_format(data, path.c_str());
  if (format == input_format::native) {
    // Read once here so that a bad file fails now, with its line.
    Tarnwick scratch;
    instance_info info;
    if (load_buffer(scratch, data, path.c_str(), format, info, error) != load_status::ok)
      throw tarnwick_error(error);
    m.num_vars = scratch.num_vars;
    m.native_constraints = (size_t)scratch.num_clauses;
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
  m.info.objective_constant = info.objective_constant;
  m.info.objective_line = info.objective_line;
  m.info.top = info.top;
  return m;
}

// The writers' work, which needs no interpreter: false with the reason.
bool write_model_file(const model &m, const std::string &path, input_format format,
                      std::string &error) {
  if (format == input_format::native || !m.native_text.empty()) {
    Tarnwick solver;
    instance_info info;
    load_model(m, solver, info);
    return format == input_format::native ? write_native(solver, info, m.name.c_str(), path, error)
                                          : write_opb(solver, path, error);
  }
  instance_info info = m.info;
  info.original_vars = m.num_vars;
  return write_original(info, format, path, error);
}

void write_model(const model &m, py::handle path_object, const std::string &format_text) {
  std::string path = path_argument(path_object);
  input_format format;
  if (!parse_format_name(format_text, format) || format == input_format::automatic)
    throw py::value_error("format must be \"opb\", \"wbo\", \"wcnf\" or \"native\", not \"" +
                          format_text + "\"");
  if (!m.native_text.empty() && format != input_format::native && format != input_format::opb)
    throw tarnwick_error("a model read from a native file is written as native or OPB only");
  reader_wait fifo{open_fifo_for_writing(path)};
  std::string error;
  bool ok;
  {
    py::gil_scoped_release unlocked;
    ok = write_model_file(m, path, format, error);
  }
  if (ok) return;
  if (error.compare(0, 13, "cannot write ") == 0) throw_os_error(error, path);
  throw tarnwick_error(error);
}

// ---- Solving --------------------------------------------------------------

std::mutex check_lock;

struct result {
  std::string status = "unknown";  // optimum, feasible, unsatisfiable, unknown
  py::object cost = py::none();    // in the model's terms; None without an assignment
  std::vector<int> assignment;     // signed literals of variables 1..num_vars
  py::object time_of_best = py::none();
  // No assignment costs less, in the model's terms; None without a bound.
  py::object lower_bound = py::none();
  bool interrupted = false;  // Ctrl-C or a stop ended the search
  py::dict statistics;
  py::list violated;  // what the assignment pays for, as the JSON output lists it
  // (cpu_seconds, wall_seconds, cost, engine) per improvement, as --trace writes them
  py::list history;
};

// The parts of the cost, as dicts with the keys of the JSON output.
py::list violated_list(const std::vector<cost_item> &items) {
  py::list out;
  for (const cost_item &item : items) {
    py::dict d;
    for_each_field(item, [&](const char *name, const auto &value) { d[name] = py::cast(value); });
    out.append(d);
  }
  return out;
}

struct solve_request {
  solve_options options;  // as tarnwick-solve takes them, checked by its parser
  double time = 300;      // processor seconds, fractions and all (options: rounded up)
  double wall_time = 0;   // wall seconds; 0: none
  unsigned long long flips = ~0ULL;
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

// ---- Ctrl-C at any moment of a solve

// Python's own SIGINT handler only notes the signal for the interpreter,
// which looks at it when it next runs Python code. The complete engines
// and the portfolio's parent wait on children for seconds without running
// any, so while a solve of the main thread runs, SIGINT also sets the
// solver's stop flag at once, after Python's handler has noted it. Only
// with Python's default handler, which turns the signal into
// KeyboardInterrupt and so into a stop: a handler of the program's own
// decides for itself, at the search's next clock check.
class interrupt_bridge {
 public:
  interrupt_bridge(volatile int *flag, bool main_thread) {
    if (!main_thread) return;
    py::module_ signal_module = py::module_::import("signal");
    if (!signal_module.attr("getsignal")(SIGINT).is(signal_module.attr("default_int_handler")))
      return;
    active_ = true;
    // A solve in a callback of another: the handler is in place already,
    // and the inner solve's flag stands until it returns.
    outer_flag_ = flag_;
    if (flag_ == nullptr) {
      struct sigaction bridge = {};
      bridge.sa_handler = on_interrupt;
      sigemptyset(&bridge.sa_mask);
      // No SA_RESTART: a wait of this thread ends on the signal, as with
      // Python's own handler.
      bridge.sa_flags = SA_ONSTACK;
      if (sigaction(SIGINT, &bridge, &python_action_) != 0) {
        active_ = false;
        return;
      }
    }
    flag_ = flag;
  }
  ~interrupt_bridge() {
    if (!active_) return;
    flag_ = outer_flag_;
    if (flag_ == nullptr) sigaction(SIGINT, &python_action_, nullptr);
  }
  interrupt_bridge(const interrupt_bridge &) = delete;
  interrupt_bridge &operator=(const interrupt_bridge &) = delete;

 private:
  static void on_interrupt(int signal_number) {
    const struct sigaction &python = python_action_;
    if ((python.sa_flags & SA_SIGINFO) == 0 && python.sa_handler != SIG_DFL &&
        python.sa_handler != SIG_IGN)
      python.sa_handler(signal_number);
    if (flag_ != nullptr) *flag_ = 1;
  }
  static volatile int *volatile flag_;
  static struct sigaction python_action_;  // Python's handler, which the bridge calls first
  bool active_ = false;
  volatile int *outer_flag_ = nullptr;
};
volatile int *volatile interrupt_bridge::flag_ = nullptr;
struct sigaction interrupt_bridge::python_action_ = {};

// Runs the interpreter's pending signal handlers: KeyboardInterrupt (from
// Ctrl-C) is noted as the end of the search, any other exception of a
// handler is kept to be raised. Needs the interpreter lock.
void take_pending_signals(search_context &c) {
  if (PyErr_CheckSignals() == 0) return;
  if (PyErr_ExceptionMatches(PyExc_KeyboardInterrupt)) {
    PyErr_Clear();
    c.interrupted = true;
  } else if (c.callback_error == nullptr) {
    c.callback_error = std::make_unique<py::error_already_set>();
  } else {
    PyErr_Clear();
  }
}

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

// The run's clock checks: the limit in fractions of a second, the wall
// limit, Ctrl-C and a callback's exception.
void check_run(Tarnwick &solver, search_context &c) {
  // The limit in fractions of a second ends the search as the whole
  // seconds of cutoff_time would.
  if (solver.get_runtime() >= c.request->time) solver.cutoff_time = 0;
  reach_wall_deadline(solver, c.request->options.wall_deadline);
  // Ctrl-C: the interpreter only notes the signal; asking it a few times
  // a second to run its handlers turns that into KeyboardInterrupt here.
  if (!c.main_thread) return;
  double now = monotonic();
  if (now < c.next_signal_check) return;
  c.next_signal_check = now + 0.05;
  py::gil_scoped_acquire locked;
  take_pending_signals(c);
  if (c.interrupted || c.callback_error != nullptr) solver.stop_requested = 1;
}

// A new best of the run, for on_improvement.
void show_improvement(const Tarnwick &holder, long long cost, search_context &c, Tarnwick &solver) {
  if (c.request->on_improvement.is_none() || c.callback_error != nullptr || c.interrupted) return;
  py::gil_scoped_acquire locked;
  result r;
  r.status = "feasible";
  r.cost = py::int_(cost);
  r.assignment = literals_of(holder, c.info->original_vars);
  r.time_of_best = py::float_(holder.opt_time);
  try {
    c.request->on_improvement(r);
  } catch (py::error_already_set &e) {
    // Ctrl-C while the callback runs is Ctrl-C during the search.
    if (e.matches(PyExc_KeyboardInterrupt)) {
      c.interrupted = true;
      solver.stop_requested = 1;
      return;
    }
    c.callback_error = std::make_unique<py::error_already_set>(std::move(e));
    solver.stop_requested = 1;
  }
}

// The one run of tarnwick-solve on the loaded model (one_run.h), shown
// through the Python hooks. Runs without the interpreter lock.
void run_request(Tarnwick &solver, instance_info &info, solve_request &request,
                 search_context &context, search_summary &summary) {
  solve_options &options = request.options;
  solver.rng.seed(options.seed);
  solver.timing.kind = clock_kind::thread_cpu;
  solver.start_timing();
  solver.cutoff_time = options.time_limit;
  solver.flip_budget = request.flips;
  if (request.wall_time > 0) options.wall_deadline = wall_seconds() + request.wall_time;
  run_hooks hooks;
  hooks.improved = [&](const Tarnwick &holder, long long cost, const char *) {
    show_improvement(holder, cost, context, solver);
  };
  hooks.check = [&context](Tarnwick &s) { check_run(s, context); };
  std::string error;
  if (!one_run(solver, info, options, hooks, summary, error)) throw std::runtime_error(error);
}

py::dict statistics_of(const Tarnwick &solver, const search_summary &summary, double seconds) {
  py::dict s;
  s["flips"] = summary.flips;
  // Of the search whose assignment is returned: equal checksums, the same flips.
  s["flip_checksum"] = summary.flip_checksum;
  s["tries"] = solver.tries;
  s["steps"] = solver.step;
  s["seconds"] = seconds;
  s["flips_per_second"] = seconds > 0 ? (double)summary.flips / seconds : -1.0;
  s["jobs"] = summary.jobs;
  s["restarts"] = summary.restarts;
  s["scaled"] = summary.scaled;
  s["warm_start_seconds"] = summary.warm_start_seconds;
  s["warm_start_found"] = summary.engines_before.best.found;
  s["milp_seconds"] = summary.milp_seconds;
  s["cdcl_seconds"] = summary.cdcl_seconds;
  s["pb_seconds"] = summary.pb_seconds;
  s["proved_by_warm_start"] = summary.proved_by_engine;
  s["variables"] = solver.num_vars;
  s["constraints"] = solver.num_clauses;
  return s;
}

result solve_model(const model &m, solve_request &request) {
  Tarnwick solver;
  instance_info info;
  result r;
  search_context context;
  context.request = &request;
  context.info = &info;
  py::module_ threading = py::module_::import("threading");
  context.main_thread =
      threading.attr("get_ident")().equal(threading.attr("main_thread")().attr("ident"));
  search_summary summary;
  summary.jobs = request.options.jobs;
  improvement_trace trace(wall_seconds());
  request.options.trace = &trace;
  {
    // From before the model is loaded, so that no moment of the solve
    // misses a Ctrl-C.
    interrupt_bridge bridge(&solver.stop_requested, context.main_thread);
    load_model(m, solver, info);
    if (!info.unsatisfiable) {
      py::gil_scoped_release unlocked;
      run_request(solver, info, request, context, summary);
    }
  }
  // A Ctrl-C that came while no hook looked (in the engines, in the
  // portfolio's wait, after the search) ends the solve as well: its
  // result is what was found by then.
  if (context.main_thread) take_pending_signals(context);
  if (context.callback_error != nullptr)
    throw py::error_already_set(std::move(*context.callback_error));
  r.interrupted = context.interrupted;
  for (const trace_row &row : trace.rows())
    r.history.append(py::make_tuple(row.cpu_seconds, row.wall_seconds, row.cost, row.engine));
  double seconds = solver.get_runtime();
  if (info.unsatisfiable || summary.engine_proved_infeasible) {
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
    bool optimum = best.optimum || summary.proved_by_engine || summary.lower_bound >= best.penalty;
    r.status = optimum ? "optimum" : "feasible";
    if (optimum) r.lower_bound = py::int_(best.cost);
    r.cost = py::int_(best.cost);
    r.assignment = literals_of(solver, info.original_vars);
    r.time_of_best = py::float_(solver.opt_time);
    r.violated = violated_list(cost_items(solver, info));
  }
  if (r.lower_bound.is_none() && summary.lower_bound > 0)
    r.lower_bound = py::int_(file_cost(info, summary.lower_bound));
  r.statistics = statistics_of(solver, summary, seconds);
  solver.free_memory();
  return r;
}

// ---- The arguments of solve

// How a keyword's value becomes the text of its command-line option.
enum class value_kind { whole, seconds, name, flag };

// The keywords of solve that are options of tarnwick-solve, which its own
// parser checks, with its defaults: one line here adds one.
struct solve_keyword {
  const char *name;
  const char *option;
  value_kind kind;
};
const solve_keyword solve_keywords[] = {
    {"time", "--time", value_kind::seconds},
    {"wall_time", "--wall-time", value_kind::seconds},
    {"seed", "--seed", value_kind::whole},
    {"init", "--init", value_kind::name},
    {"jobs", "--jobs", value_kind::whole},
    {"roles", "--roles", value_kind::name},
    {"warm_start", "--warm-start", value_kind::seconds},
    {"milp", "--milp", value_kind::seconds},
    {"milp_after", "--milp-after", value_kind::seconds},
    {"cdcl", "--cdcl", value_kind::seconds},
    {"pb", "--pb", value_kind::seconds},
    {"engines", "--engines", value_kind::name},
    {"shares", "--shares", value_kind::name},
    {"memory", "--memory", value_kind::whole},
    {"scale_weights", "--scale-weights", value_kind::whole},
    {"restart_after", "--restart-after", value_kind::seconds},
    {"pure", "--pure", value_kind::flag},
};

// The parser's message in the keywords' names: "--warm-start: ..." becomes
// "warm_start: ...".
std::string in_keyword_names(std::string message) {
  for (const solve_keyword &k : solve_keywords) {
    std::string option = k.option;
    for (size_t at = message.find(option); at != std::string::npos;
         at = message.find(option, at + 1)) {
      size_t end = at + option.size();
      bool whole = end == message.size() ||
                   !(std::isalnum((unsigned char)message[end]) || message[end] == '-');
      if (whole) message.replace(at, option.size(), k.name);
    }
  }
  return message;
}

// Seconds as the command line takes them: whole, a fraction rounded up.
// What the parser must refuse (negative, not finite) is passed as written.
std::string seconds_text(const std::string &name, py::handle value) {
  if (is_integer(value)) return integer_text(value);
  if (!PyFloat_Check(value.ptr())) throw_type_error(name, "a number of seconds", value);
  double seconds = PyFloat_AsDouble(value.ptr());
  if (!(seconds >= 0) || std::isinf(seconds)) return py::repr(value).cast<std::string>();
  char text[64];
  std::snprintf(text, sizeof text, "%.0f", std::ceil(seconds) + 0.0);
  return text;
}

// The command-line words of one keyword: "--name=value" (which no value
// starting with '-' can be mistaken in), the option alone for a flag that
// is set, nothing for one that is not.
std::vector<std::string> option_words(const solve_keyword &k, py::handle value) {
  std::string name = k.name, option = k.option;
  switch (k.kind) {
    case value_kind::whole:
      if (!is_integer(value)) throw_type_error(name, "an integer", value);
      return {option + "=" + integer_text(value)};
    case value_kind::seconds:
      return {option + "=" + seconds_text(name, value)};
    case value_kind::name: {
      if (!PyUnicode_Check(value.ptr())) throw_type_error(name, "a str", value);
      std::string text = value.cast<std::string>();
      // "--name=" with nothing after it would take the next word.
      if (text.empty()) return {option, text};
      return {option + "=" + text};
    }
    case value_kind::flag:
      if (!PyBool_Check(value.ptr())) throw_type_error(name, "True or False", value);
      if (value.ptr() == Py_True) return {option};
      return {};
  }
  return {};
}

// Exact seconds of `time` or `wall_time`, already checked by the parser.
double exact_seconds(py::handle value) {
  return py::float_(py::reinterpret_borrow<py::object>(value));
}

solve_request request_of(py::args args, py::kwargs kwargs) {
  if (args.size() > 1)
    throw py::type_error("solve() takes the time limit as its only positional argument");
  py::dict given;
  if (args.size() == 1) given["time"] = args[0];
  for (auto item : kwargs) {
    if (given.contains(item.first))
      throw py::type_error("solve() got multiple values for argument 'time'");
    given[item.first] = item.second;
  }
  solve_request request;
  std::vector<std::string> words;
  // Reproducible unless asked otherwise, where the command line's seed is
  // the clock.
  if (!given.contains("seed") || given["seed"].is_none()) words.push_back("--seed=1");
  for (auto item : given) {
    std::string name = py::str(item.first);
    py::handle value = item.second;
    if (value.is_none()) continue;  // the default
    if (name == "on_improvement") {
      if (!PyCallable_Check(value.ptr())) throw_type_error(name, "callable or None", value);
      request.on_improvement = py::reinterpret_borrow<py::object>(value);
      continue;
    }
    if (name == "flips") {
      request.flips = (unsigned long long)integer_argument(name, value, 0, LLONG_MAX);
      continue;
    }
    const solve_keyword *k = nullptr;
    for (const solve_keyword &candidate : solve_keywords)
      if (name == candidate.name) k = &candidate;
    if (k == nullptr)
      throw py::type_error("solve() got an unexpected keyword argument '" + name + "'");
    for (std::string &word : option_words(*k, value)) words.push_back(std::move(word));
  }
  std::string error = parse_library_options(words, request.options);
  if (!error.empty()) throw py::value_error("solve(): " + in_keyword_names(error));
  if (given.contains("time") && !given["time"].is_none())
    request.time = exact_seconds(given["time"]);
  else
    request.time = request.options.time_limit;
  if (given.contains("wall_time") && !given["wall_time"].is_none())
    request.wall_time = exact_seconds(given["wall_time"]);
  if (request.options.wall_time == 0) request.wall_time = 0;
  if (request.on_improvement.ptr() == nullptr) request.on_improvement = py::none();
  return request;
}

result solve(const model &m, py::args args, py::kwargs kwargs) {
  solve_request request = request_of(std::move(args), std::move(kwargs));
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
      .def_readonly("lower_bound", &result::lower_bound,
                    "No assignment costs less (model's terms): an engine's bound, or the cost "
                    "itself once proved optimal; None when no engine gave one.")
      .def_readonly("interrupted", &result::interrupted, "True when Ctrl-C ended the search early.")
      .def_readonly("history", &result::history,
                    "One (cpu_seconds, wall_seconds, cost, engine) tuple per improvement, as "
                    "tarnwick-solve --trace writes them (without the lower bound): seconds on "
                    "the solve's clock and on "
                    "the wall clock, the cost, and \"z3\", \"search\", \"cbc\" or \"cdcl\".")
      .def_readonly("violated", &result::violated,
                    "What the assignment pays for, adding up to cost: a dict per violated soft "
                    "constraint (line, kind \"soft\", weight, shortfall, cost) and per paid "
                    "objective term (line, kind \"objective\", coefficient, literals, cost).")
      .def_readonly(
          "statistics", &result::statistics,
          "Counters of the search: flips, flip_checksum, tries, steps, seconds, "
          "flips_per_second, jobs, restarts, scaled, warm_start_seconds, warm_start_found, "
          "milp_seconds, proved_by_warm_start, variables, constraints.")
      .def(
          "value",
          [](const result &r, py::handle literal_object) {
            if (!is_integer(literal_object))
              throw_type_error("literal", "an integer", literal_object);
            bool fits = true;
            long long literal = integer_value(literal_object, fits);
            // Negated in 64 bits, where no literal of a variable overflows.
            long long v = !fits || literal == LLONG_MIN ? 0 : literal < 0 ? -literal : literal;
            if (v < 1 || v > (long long)r.assignment.size())
              throw py::index_error("no variable " + integer_text(literal_object) +
                                    " in the assignment (literals are v or -v for v in 1 .. " +
                                    std::to_string(r.assignment.size()) + ")");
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
      .def("solve", &solve, "Searches the model; see tarnwick.Model.solve.")
      .def_property_readonly(
          "num_constraints",
          [](const model &m) {
            return m.native_text.empty() ? m.info.constraints.size() : m.native_constraints;
          },
          "Number of constraints as added or read.");

  mod.def(
      "read_into",
      [](py::object target, py::handle path, const std::string &format) {
        target.cast<model &>() = read_model(path_argument(path), format);
        return target;
      },
      py::arg("target"), py::arg("path"), py::arg("format") = "auto",
      "Reads a file in any format the executables read into the Model `target`; see "
      "tarnwick.read.");
}
