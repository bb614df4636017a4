// The child process of a complete engine and the check of its assignments.
#include "engine_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "output_file.h"

double process_seconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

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

bool offer_assignment(const Tarnwick &t, const std::vector<int> &assignment, engine_result &result,
                      const engine_report &report) {
  long long penalty;
  if (!model_penalty(t, assignment, penalty)) return false;
  if (!result.assignment.empty() && penalty >= result.penalty) return false;
  result.assignment = assignment;
  result.penalty = penalty;
  report(result);
  return true;
}

void charge_engine_time(Tarnwick &t, double seconds) {
  // A wall clock ran on while the engine worked: it has counted it already.
  if (seconds > 0 && t.timing.kind != clock_kind::wall) t.timing.charge(seconds);
}

namespace {

// Messages from the child to the parent, in order: any number of
// assignments ('A', the penalty, then one byte per variable), then a
// closing status ('S', the flags, the length and the text).

// Every assignment message has one byte per variable of the model, so that
// the parent can always find the next message; a value that is not 0 or 1,
// or any of a vector of the wrong length, goes as 2, which the parent
// refutes.
void send_assignment(int fd, int num_vars, const engine_result &r) {
  std::string message(1 + sizeof(long long) + (size_t)num_vars, '\2');
  message[0] = 'A';
  std::memcpy(&message[1], &r.penalty, sizeof(long long));
  if ((int)r.assignment.size() == num_vars + 1)
    for (int v = 1; v <= num_vars; ++v)
      if (r.assignment[v] == 0 || r.assignment[v] == 1)
        message[sizeof(long long) + v] = (char)r.assignment[v];
  write_all(fd, message.data(), message.size());
}

void send_status(int fd, const engine_result &r) {
  std::string message(1 + 2 * sizeof(int), '\0');
  message[0] = 'S';
  // The flags: 1 the assignment is optimal, 2 nothing admissible exists.
  int flags = (r.optimal ? 1 : 0) | (r.proved_infeasible ? 2 : 0), length = (int)r.status.size();
  std::memcpy(&message[1], &flags, sizeof(int));
  std::memcpy(&message[1 + sizeof(int)], &length, sizeof(int));
  message += r.status;
  write_all(fd, message.data(), message.size());
}

// Reads the child's messages into `result`, keeping the best assignment
// that the model confirms (the penalty is the model's, not the child's);
// stops at the first incomplete message (the child was stopped while
// writing it). Returns the number of assignments the model refuted.
int parse_messages(const Tarnwick &t, const std::string &in, engine_result &result) {
  size_t pos = 0;
  int refuted = 0;
  const size_t assignment_size = 1 + sizeof(long long) + (size_t)t.num_vars;
  std::vector<int> a;
  while (pos < in.size()) {
    if (in[pos] == 'A' && in.size() - pos >= assignment_size) {
      a.assign(t.num_vars + 1, 0);
      bool values = true;
      for (int v = 1; v <= t.num_vars; ++v) {
        a[v] = in[pos + sizeof(long long) + v];
        values = values && (a[v] == 0 || a[v] == 1);
      }
      long long penalty;
      if (!values || !model_penalty(t, a, penalty))
        ++refuted;
      else if (result.assignment.empty() || penalty < result.penalty) {
        result.assignment.swap(a);
        result.penalty = penalty;
      }
      pos += assignment_size;
    } else if (in[pos] == 'S' && in.size() - pos >= 1 + 2 * sizeof(int)) {
      int flags, length;
      std::memcpy(&flags, &in[pos + 1], sizeof(int));
      std::memcpy(&length, &in[pos + 1 + sizeof(int)], sizeof(int));
      size_t text = pos + 1 + 2 * sizeof(int);
      if (length < 0 || in.size() - text < (size_t)length) break;
      result.optimal = (flags & 1) != 0;
      result.proved_infeasible = (flags & 2) != 0;
      result.status = in.substr(text, (size_t)length);
      pos = text + (size_t)length;
    } else {
      break;
    }
  }
  return refuted;
}

double monotonic_seconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

[[noreturn]] void child_main(const Tarnwick &t, double budget, const engine_body &body, int fd) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  signal(SIGPIPE, SIG_IGN);
  // Whatever goes wrong in here reaches the parent as the status or the
  // child's end, which the parent describes; never as text of its own.
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) dup2(null, STDERR_FILENO);
  engine_result own;
  body(t, budget, own, [&](const engine_result &r) { send_assignment(fd, t.num_vars, r); });
  send_status(fd, own);
  _exit(0);
}

// Reads the child's pipe until it closes, the deadline passes or a stop
// is requested; true when it closed (the child ended by itself).
bool read_until_closed(const Tarnwick &t, int fd, double deadline, std::string &in) {
  char buffer[65536];
  for (;;) {
    double left = deadline - monotonic_seconds();
    if (left <= 0 || t.stop_requested) return false;
    pollfd p = {fd, POLLIN, 0};
    int ready = poll(&p, 1, (int)std::ceil(std::min(left, 0.05) * 1000.0));
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;
    in.append(buffer, (size_t)n);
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

double seconds_of(const rusage &u) {
  return (double)u.ru_utime.tv_sec + (double)u.ru_utime.tv_usec * 1e-6 + (double)u.ru_stime.tv_sec +
         (double)u.ru_stime.tv_usec * 1e-6;
}

}  // namespace

bool run_engine_in_child(const Tarnwick &t, double budget, const engine_body &body,
                         engine_result &result) {
  result = engine_result();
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
  std::fflush(nullptr);  // nothing buffered is written twice
  // An ignored SIGCHLD, inherited from whoever started this process, would
  // reap the child by itself and lose its processor time.
  struct sigaction child_default = {}, inherited;
  child_default.sa_handler = SIG_DFL;
  sigemptyset(&child_default.sa_mask);
  sigaction(SIGCHLD, &child_default, &inherited);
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
    child_main(t, budget, body, fds[1]);
  }
  close(fds[1]);
  std::string in;
  bool closed = read_until_closed(t, fds[0], deadline, in);
  if (!closed) kill(child, SIGKILL);
  close(fds[0]);
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  sigaction(SIGCHLD, &inherited, nullptr);
  result.ran = true;
  result.seconds = seconds_of(usage);
  int refuted = parse_messages(t, in, result);
  bool ended_cleanly = closed && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!ended_cleanly) {
    // A proof is only taken from an engine that finished its own way.
    result.optimal = false;
    result.proved_infeasible = false;
    result.status = !closed ? (t.stop_requested ? "stopped on request" : "stopped at the budget")
                            : describe_end(status);
  } else if (result.status.empty()) {
    result.status = describe_end(status);
  }
  result.found = !result.assignment.empty();
  if (refuted > 0) {
    // An engine whose assignments the model refutes has no proof either.
    result.optimal = false;
    result.proved_infeasible = false;
    result.status += " (" + std::to_string(refuted) +
                     " of its assignments violate a hard constraint and were dropped)";
  }
  if (!result.found) result.optimal = false;
  return result.found;
}
