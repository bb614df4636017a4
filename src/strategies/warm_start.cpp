// Warm start through z3: hard constraints as native pseudo-Boolean
// constraints, each soft one as weighted soft constraints whose violated
// weights add up to its penalty; solved in a child process that the caller
// kills at the budget (see warm_start at the end).
#include "warm_start.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <z3++.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

#include "output_file.h"

namespace {

double process_seconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// A soft constraint of degree d costs (d - lhs) units when lhs < d. Up to
// this many degrees, one soft constraint "lhs >= j" per j = 1..d expresses
// that exactly; beyond, the levels are spread evenly over the degree and
// each carries its share of the penalty, which is close enough to steer a
// starting point (the search itself counts the exact penalty).
const int exact_levels = 16;

// z3 answers an interrupt after a short delay; stopping it this much before
// the deadline keeps the whole warm start within its budget.
const double stop_margin = 0.05;

// Interrupts z3 once the process has used its processor-time deadline.
// z3's own timeout counts wall time, which is never less than the processor
// time of a single thread, so it mostly fires first; the watchdog covers
// processor time spent in z3's own threads.
class watchdog {
 public:
  watchdog(z3::context &ctx, double deadline)
      : ctx_(ctx), deadline_(deadline), thread_([this] { run(); }) {}
  ~watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  watchdog(const watchdog &) = delete;
  watchdog &operator=(const watchdog &) = delete;

 private:
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done_) {
      if (process_seconds() >= deadline_) {
        ctx_.interrupt();
        // Keep interrupting: an interrupt that arrives between two of z3's
        // own checks of its flag could otherwise be lost.
      }
      wake_.wait_for(lock, std::chrono::milliseconds(5));
    }
  }

  z3::context &ctx_;
  double deadline_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

// The literals, coefficients and degree of constraint k in z3's terms.
struct z3_constraint {
  z3::expr_vector lits;
  std::vector<long long> coefs;
  explicit z3_constraint(z3::context &ctx) : lits(ctx) {}
};

void build_constraint(const Tarnwick &t, int k, const std::vector<z3::expr> &var,
                      z3_constraint &out) {
  t.with_arrays([&](const auto &a) {
    for (int i = 0; i < t.clause_lit_count[k]; ++i) {
      const auto &l = a.clause_lit[k][i];
      out.lits.push_back(l.sense ? var[l.var_num] : !var[l.var_num]);
      out.coefs.push_back(l.weight);
    }
  });
}

// "The coefficients of c's true literals reach `bound`": z3's
// pseudo-Boolean form where the values fit its int arguments, an integer
// sum where they do not (instances of the wide layout).
z3::expr at_least(z3::context &ctx, const z3_constraint &c, long long bound) {
  if (c.coefs.empty()) return ctx.bool_val(false);
  bool fits = bound >= INT_MIN && bound <= INT_MAX;
  for (long long w : c.coefs) fits = fits && w >= INT_MIN && w <= INT_MAX;
  if (fits) {
    std::vector<int> coefs(c.coefs.begin(), c.coefs.end());
    return z3::pbge(c.lits, coefs.data(), (int)bound);
  }
  z3::expr sum = ctx.int_val(0);
  for (unsigned i = 0; i < c.lits.size(); ++i)
    sum = sum + z3::ite(c.lits[i], ctx.int_val((int64_t)c.coefs[i]), ctx.int_val(0));
  return sum >= ctx.int_val((int64_t)bound);
}

}  // namespace

bool model_penalty(const Tarnwick &t, const std::vector<int> &assignment, long long &penalty) {
  penalty = 0;
  if ((int)assignment.size() < t.num_vars + 1) return false;
  bool feasible = true;
  for (int k = 0; k < t.num_clauses; ++k) {
    long long s = t.with_arrays([&](const auto &a) {
      long long sum = 0;
      for (int i = 0; i < t.clause_lit_count[k]; ++i) {
        const auto &l = a.clause_lit[k][i];
        if (assignment[l.var_num] == (int)l.sense) sum += l.weight;
      }
      return sum;
    });
    long long d = t.degree(k);
    if (s >= d) continue;
    if (t.org_clause_weight[k] == t.top_clause_weight)
      feasible = false;
    else
      penalty += (d - s) * t.soft_unit_weight(k);
  }
  // As in the search's record: a penalty at the top is not admissible.
  return feasible && penalty < t.top_clause_weight;
}

namespace {

// The solver run itself, in the process that calls it; `report` is called
// with every better assignment as soon as it is known.
template <class Report>
void solve_here(const Tarnwick &t, double budget, warm_start_result &result, Report report) {
  double start = process_seconds();
  double deadline = start + budget;
  try {
    z3::context ctx;
    z3::solver feasibility(ctx);
    z3::optimize opt(ctx);
    bool approximate = false;  // some penalty is only approximated
    std::vector<z3::expr> var;
    var.reserve(t.num_vars + 1);
    var.push_back(ctx.bool_val(false));
    for (int v = 1; v <= t.num_vars; ++v)
      var.push_back(ctx.bool_const(("x" + std::to_string(v)).c_str()));

    for (int k = 0; k < t.num_clauses; ++k) {
      if (process_seconds() >= deadline) {
        result.status = "budget spent building the model";
        return;
      }
      long long d = t.degree(k);
      if (d <= 0) continue;  // holds under every assignment
      z3_constraint c(ctx);
      build_constraint(t, k, var, c);
      if (t.org_clause_weight[k] == t.top_clause_weight) {
        z3::expr holds = at_least(ctx, c, d);
        feasibility.add(holds);
        opt.add(holds);
        continue;
      }
      long long unit = t.soft_unit_weight(k);
      if (unit <= 0) continue;
      int levels = (int)std::min<long long>(d, exact_levels);
      if (levels < d) approximate = true;
      for (int j = 1; j <= levels; ++j) {
        // Level j stands for the units of deficit between the previous
        // level's bound and its own.
        long long lo = (long long)((__int128)d * (j - 1) / levels);
        long long hi = (long long)((__int128)d * j / levels);
        z3::expr holds = at_least(ctx, c, hi);
        opt.add_soft(holds, std::to_string((hi - lo) * unit).c_str());
      }
    }

    // Two phases: a feasible assignment first, from the hard constraints
    // alone (the optimisation engine reaches one far later on tight
    // models), then the optimisation engine for the rest of the budget.
    auto take = [&](const z3::model &m) {
      std::vector<int> a(t.num_vars + 1, 0);
      for (int v = 1; v <= t.num_vars; ++v) a[v] = m.eval(var[v], true).is_true() ? 1 : 0;
      long long penalty;
      if (!model_penalty(t, a, penalty)) return;
      if (!result.assignment.empty() && penalty >= result.penalty) return;
      result.assignment = a;
      result.penalty = penalty;
      report(result);
    };
    auto run = [&](auto &engine) {
      double left = deadline - process_seconds() - stop_margin;
      if (left <= 0) return z3::unknown;
      z3::params p(ctx);
      p.set("timeout", (unsigned)std::max(1.0, left * 1000.0));
      engine.set(p);
      watchdog dog(ctx, deadline - stop_margin);
      return engine.check();
    };
    z3::check_result r = run(feasibility);
    if (r == z3::unsat) {
      result.proved_infeasible = true;
      result.status = "unsatisfiable";
    } else if (r == z3::unknown) {
      result.status = "stopped before a feasible assignment";
    } else {
      take(feasibility.get_model());
      r = run(opt);
      result.optimal = r == z3::sat && !approximate;
      result.status = r != z3::sat  ? "stopped"
                      : approximate ? "solved, with penalties of high degrees approximated"
                                    : "optimum";
      // After a stop the engine still holds the best model it found, if any.
      if (r != z3::unsat) {
        z3::model m = opt.get_model();
        if (m.size() > 0 || t.num_vars == 0) take(m);
      }
      // An exact optimum at or above the top leaves nothing admissible.
      if (result.optimal && result.assignment.empty()) {
        result.optimal = false;
        result.proved_infeasible = true;
        result.status = "unsatisfiable (the least penalty reaches the top)";
      }
    }
  } catch (const z3::exception &e) {
    result.status = std::string("z3: ") + e.msg();
  } catch (const std::bad_alloc &) {
    result.status = "out of memory";
  } catch (const std::exception &e) {
    // A thread z3 or the watchdog could not start, say.
    result.status = std::string("the solver failed: ") + e.what();
  }
}

// Messages from the solving child to the parent, in order: any number of
// assignments ('A', the penalty, then one byte per variable), then a
// closing status ('S', the optimality flag, the length and the text).

void send_assignment(int fd, const warm_start_result &r) {
  std::string message(1 + sizeof(long long) + r.assignment.size() - 1, '\0');
  message[0] = 'A';
  std::memcpy(&message[1], &r.penalty, sizeof(long long));
  for (size_t v = 1; v < r.assignment.size(); ++v)
    message[sizeof(long long) + v] = (char)r.assignment[v];
  write_all(fd, message.data(), message.size());
}

void send_status(int fd, const warm_start_result &r) {
  std::string message(1 + 2 * sizeof(int), '\0');
  message[0] = 'S';
  // The flags: 1 the assignment is optimal, 2 nothing admissible exists.
  int optimal = (r.optimal ? 1 : 0) | (r.proved_infeasible ? 2 : 0), length = (int)r.status.size();
  std::memcpy(&message[1], &optimal, sizeof(int));
  std::memcpy(&message[1 + sizeof(int)], &length, sizeof(int));
  message += r.status;
  write_all(fd, message.data(), message.size());
}

// Reads the child's messages into `result`; stops at the first incomplete
// one (the child was stopped while writing it).
void parse_messages(const std::string &in, int num_vars, warm_start_result &result) {
  size_t pos = 0;
  const size_t assignment_size = 1 + sizeof(long long) + (size_t)num_vars;
  while (pos < in.size()) {
    if (in[pos] == 'A' && in.size() - pos >= assignment_size) {
      std::memcpy(&result.penalty, &in[pos + 1], sizeof(long long));
      result.assignment.assign(num_vars + 1, 0);
      for (int v = 1; v <= num_vars; ++v) result.assignment[v] = in[pos + sizeof(long long) + v];
      pos += assignment_size;
    } else if (in[pos] == 'S' && in.size() - pos >= 1 + 2 * sizeof(int)) {
      int optimal, length;
      std::memcpy(&optimal, &in[pos + 1], sizeof(int));
      std::memcpy(&length, &in[pos + 1 + sizeof(int)], sizeof(int));
      size_t text = pos + 1 + 2 * sizeof(int);
      if (length < 0 || in.size() - text < (size_t)length) break;
      result.optimal = (optimal & 1) != 0;
      result.proved_infeasible = (optimal & 2) != 0;
      result.status = in.substr(text, (size_t)length);
      pos = text + (size_t)length;
    } else {
      break;
    }
  }
}

// What the child's end says when it sent no status of its own.
std::string describe_end(int wait_status) {
  if (WIFSIGNALED(wait_status))
    return std::string("the solver was ended by signal ") + std::to_string(WTERMSIG(wait_status)) +
           " (" + strsignal(WTERMSIG(wait_status)) + ")";
  if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) != 0)
    return "the solver ended with status " + std::to_string(WEXITSTATUS(wait_status));
  return "the solver ended without its report";
}

double monotonic_seconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

}  // namespace

// z3 does not always answer its timeout or an interrupt promptly: on some
// models its optimisation engine went on for seconds past both. So it runs
// in a child process that the parent kills at the deadline; the child
// sends every better assignment the moment it has one, so a kill loses
// only the work in progress. The deadline is kept in wall time, which is
// never less than the child's processor time.
bool warm_start(const Tarnwick &t, double budget, warm_start_result &result) {
  result = warm_start_result();
  if (budget <= 0) {
    result.status = "no budget";
    return false;
  }
  // Margin for the child's start (its copy-on-write pages) and its end
  // after the kill, both charged to it.
  double deadline = monotonic_seconds() + budget - std::max(0.02, budget * 0.01);
  int fds[2];
  if (pipe(fds) != 0) {
    result.status = std::string("not run, no pipe for the solver (") + std::strerror(errno) + ")";
    return false;
  }
  // An ignored SIGCHLD, inherited from whoever started this process, would
  // reap the child by itself and lose its processor time.
  struct sigaction child_default = {}, inherited;
  child_default.sa_handler = SIG_DFL;
  sigemptyset(&child_default.sa_mask);
  sigaction(SIGCHLD, &child_default, &inherited);
  std::fflush(nullptr);  // nothing buffered is written twice
  pid_t child = fork();
  if (child < 0) {
    result.status =
        std::string("not run, no process for the solver (") + std::strerror(errno) + ")";
    sigaction(SIGCHLD, &inherited, nullptr);
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (child == 0) {
    close(fds[0]);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGPIPE, SIG_IGN);
    sigaction(SIGCHLD, &inherited, nullptr);
    // Whatever goes wrong in here reaches the parent as the status or the
    // child's end, which the parent describes; never as text of its own.
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) dup2(null, STDERR_FILENO);
    warm_start_result own;
    solve_here(t, budget, own, [&](const warm_start_result &r) { send_assignment(fds[1], r); });
    send_status(fds[1], own);
    _exit(0);
  }
  close(fds[1]);
  std::string in;
  char buffer[65536];
  bool open = true;
  while (open) {
    double left = deadline - monotonic_seconds();
    if (left <= 0 || t.stop_requested) break;
    pollfd p = {fds[0], POLLIN, 0};
    int ready = poll(&p, 1, (int)std::ceil(std::min(left, 0.05) * 1000.0));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) open = false;
    if (n > 0) in.append(buffer, (size_t)n);
  }
  if (open) kill(child, SIGKILL);
  close(fds[0]);
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  sigaction(SIGCHLD, &inherited, nullptr);
  result.ran = true;
  result.seconds = (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec * 1e-6 +
                   (double)usage.ru_stime.tv_sec + (double)usage.ru_stime.tv_usec * 1e-6;
  parse_messages(in, t.num_vars, result);
  if (open) {
    result.optimal = false;
    result.proved_infeasible = false;
    result.status = t.stop_requested ? "stopped on request" : "stopped at the budget";
  } else if (result.status.empty()) {
    result.status = describe_end(status);
  }
  result.found = !result.assignment.empty();
  // An assignment that the model refutes (it never should) is not offered.
  if (result.found && !model_penalty(t, result.assignment, result.penalty)) {
    result.found = false;
    result.assignment.clear();
    result.status = "the solver's assignment violates a hard constraint";
  }
  if (!result.found) result.optimal = false;
  return result.found;
}
