// The child process of a complete engine and the check of its assignments.
#include "engine_child.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "memory_budget.h"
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

std::string constraint_in_file(const Tarnwick &t, int k) {
  int line = k < (int)t.clause_source_line.size() ? t.clause_source_line[k] : 0;
  return line > 0 ? "the constraint of line " + std::to_string(line)
                  : "constraint " + std::to_string(k + 1);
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
// closing status ('S', the flags, the bound of a proof, the length and the
// text). From the parent to a child that runs in turns: better assignments
// ('B', as 'A').

// Every assignment message has one byte per variable of the model, so that
// the reader can always find the next message; a value that is not 0 or 1,
// or any of a vector of the wrong length, goes as 2, which the parent
// refutes.
std::string assignment_message(char kind, int num_vars, long long penalty,
                               const std::vector<int> &assignment) {
  std::string message(1 + sizeof(long long) + (size_t)num_vars, '\2');
  message[0] = kind;
  std::memcpy(&message[1], &penalty, sizeof(long long));
  if ((int)assignment.size() == num_vars + 1)
    for (int v = 1; v <= num_vars; ++v)
      if (assignment[v] == 0 || assignment[v] == 1)
        message[sizeof(long long) + v] = (char)assignment[v];
  return message;
}

const size_t status_head = 1 + 2 * sizeof(int) + sizeof(long long);

void send_status(int fd, const engine_result &r) {
  std::string message(status_head, '\0');
  message[0] = 'S';
  // The flags: 1 the assignment is optimal, 2 nothing admissible exists.
  int flags = (r.optimal ? 1 : 0) | (r.proved_infeasible ? 2 : 0), length = (int)r.status.size();
  std::memcpy(&message[1], &flags, sizeof(int));
  std::memcpy(&message[1 + sizeof(int)], &r.proof_bound, sizeof(long long));
  std::memcpy(&message[1 + sizeof(int) + sizeof(long long)], &length, sizeof(int));
  message += r.status;
  write_all(fd, message.data(), message.size());
}

// Takes the whole messages at the front of `in` into `result`, keeping the
// best assignment that the model confirms (the penalty is the model's, not
// the child's) and calling `better` for each new best; what is left of `in`
// is an incomplete message (the child was paused or stopped while writing
// it). Counts the assignments the model refuted in `refuted`.
void take_messages(const Tarnwick &t, std::string &in, engine_result &result, int &refuted,
                   const std::function<void()> &better) {
  size_t pos = 0;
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
      if (!values || !model_penalty(t, a, penalty)) {
        ++refuted;
      } else if (result.assignment.empty() || penalty < result.penalty) {
        result.assignment.swap(a);
        result.penalty = penalty;
        result.found = true;
        better();
      }
      pos += assignment_size;
    } else if (in[pos] == 'S' && in.size() - pos >= status_head) {
      int flags, length;
      std::memcpy(&flags, &in[pos + 1], sizeof(int));
      std::memcpy(&result.proof_bound, &in[pos + 1 + sizeof(int)], sizeof(long long));
      std::memcpy(&length, &in[pos + 1 + sizeof(int) + sizeof(long long)], sizeof(int));
      size_t text = pos + status_head;
      if (length < 0 || in.size() - text < (size_t)length) break;
      result.optimal = (flags & 1) != 0;
      result.proved_infeasible = (flags & 2) != 0;
      result.status = in.substr(text, (size_t)length);
      pos = text + (size_t)length;
    } else {
      break;
    }
  }
  in.erase(0, pos);
}

double monotonic_seconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// Processor seconds of process `pid` (a child of this one) so far; -1 when
// they cannot be read.
double processor_seconds_of(pid_t pid) {
  clockid_t clock;
  timespec ts;
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &ts) != 0) return -1;
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// Whether process `pid` is running or ready to run (state R in
// /proc/PID/stat); true when that cannot be read, so that only a child
// seen asleep or stopped counts as idle.
bool runnable(pid_t pid) {
  char path[64], text[512];
  std::snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return true;
  text[n] = '\0';
  const char *end = std::strrchr(text, ')');  // the name may hold anything
  return end == nullptr || end[1] == '\0' || end[2] == 'R';
}

// The better assignments the parent sends a child that runs in turns, read
// without blocking; also the least penalty handed to the engine, which
// bounds what a proof of its can claim.
struct incoming_reader {
  int fd;
  int num_vars;
  std::string pending;
  bool handed = false;
  long long least = 0;

  bool next(long long &penalty, std::vector<int> &assignment) {
    char buffer[65536];
    for (;;) {
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
        pending.append(buffer, (size_t)n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      break;  // nothing more for now, or the parent closed its end
    }
    const size_t size = 1 + sizeof(long long) + (size_t)num_vars;
    bool got = false;
    size_t pos = 0;
    // Only the last whole message matters: each is better than the one before.
    while (pending.size() - pos >= size && pending[pos] == 'B') {
      long long p;
      std::memcpy(&p, &pending[pos + 1], sizeof(long long));
      if (!handed || p < least) {
        assignment.assign(num_vars + 1, 0);
        for (int v = 1; v <= num_vars; ++v) assignment[v] = pending[pos + sizeof(long long) + v];
        penalty = p;
        least = p;
        handed = true;
        got = true;
      }
      pos += size;
    }
    pending.erase(0, pos);
    return got;
  }
};

// What an engine that was handed better assignments can prove: that
// nothing is below the least of its own best and what it was handed. Its
// "nothing admissible" then means that what it was handed is optimal.
void bound_the_proof(engine_result &own, const incoming_reader *incoming) {
  bool handed = incoming != nullptr && incoming->handed;
  if (own.proved_infeasible && handed) {
    own.proved_infeasible = false;
    own.optimal = true;
  }
  if (!own.optimal) return;
  bool has_own = !own.assignment.empty();
  if (!has_own && !handed) {
    own.optimal = false;
    return;
  }
  own.proof_bound = has_own ? own.penalty : incoming->least;
  if (handed && incoming->least < own.proof_bound) own.proof_bound = incoming->least;
}

// In the child: the body, given its report, runs and fills `own`.
using child_run = std::function<void(engine_result &own, const engine_report &report)>;

[[noreturn]] void child_main(const Tarnwick &t, const child_run &run, int fd,
                             const incoming_reader *incoming, long long memory_bytes) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  signal(SIGPIPE, SIG_IGN);
  // Whatever goes wrong in here reaches the parent as the status or the
  // child's end, which the parent describes; never as text of its own.
  // Nor does a solver's own output reach the run's standard output.
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
  }
  limit_child_memory(memory_bytes);
  engine_result own;
  try {
    run(own, [&](const engine_result &r) {
      std::string message = assignment_message('A', t.num_vars, r.penalty, r.assignment);
      write_all(fd, message.data(), message.size());
    });
  } catch (const std::bad_alloc &) {
    // Its share of the memory ran out: what it found stands, no proof.
    own.optimal = own.proved_infeasible = false;
    own.status = "stopped: its memory share of " + std::to_string(memory_bytes >> 20) +
                 " MB ran out";
  }
  bound_the_proof(own, incoming);
  send_status(fd, own);
  _exit(0);
}

// In a child just forked: closes every descriptor but the standard ones and
// `a` and `b`. What the parent holds (the pipes of a portfolio's jobs, the
// connections of an MPI rank to its launcher) must not outlive the parent
// in a child that has not yet seen it go: a launcher waits for them to
// close.
void keep_only_descriptors(int a, int b) {
  DIR *dir = opendir("/proc/self/fd");
  if (dir == nullptr) return;
  std::vector<int> open_fds;
  int own = dirfd(dir);
  while (struct dirent *entry = readdir(dir)) {
    int fd = std::atoi(entry->d_name);
    if (fd > 2 && fd != a && fd != b && fd != own) open_fds.push_back(fd);
  }
  closedir(dir);
  for (int fd : open_fds) close(fd);
}

// Forks a child that runs `run` with the write end of a pipe (and, when
// `to_child` is not null, one end of a socket for incoming assignments).
// The parent keeps the read end in `from_child` and the other end of the
// socket, non-blocking, in `*to_child`. Returns the
// child's pid, or -1 with the reason in `status`.
pid_t fork_engine(const Tarnwick &t, const child_run &run, int &from_child, int *to_child,
                  incoming_reader *incoming, long long memory_bytes, std::string &status) {
  int fds[2], back[2] = {-1, -1};
  if (pipe(fds) != 0) {
    status = std::string("not run, no pipe for the solver (") + std::strerror(errno) + ")";
    return -1;
  }
  // The way back is a socket, so that the parent's writes to a child that
  // has just died fail with EPIPE instead of raising SIGPIPE.
  if (to_child != nullptr && socketpair(AF_UNIX, SOCK_STREAM, 0, back) != 0) {
    status = std::string("not run, no pipe for the solver (") + std::strerror(errno) + ")";
    close(fds[0]);
    close(fds[1]);
    return -1;
  }
  std::fflush(nullptr);  // nothing buffered is written twice
  pid_t child = fork();
  if (child < 0) {
    status = std::string("not run, no process for the solver (") + std::strerror(errno) + ")";
    for (int fd : {fds[0], fds[1], back[0], back[1]})
      if (fd >= 0) close(fd);
    return -1;
  }
  if (child == 0) {
    close(fds[0]);
    keep_only_descriptors(fds[1], back[0]);
    if (to_child != nullptr) {
      // A child in turns lives as long as the run: signals meant for the
      // run's group (a terminal's, a runner's) reach the parent, which
      // ends it; a SIGCONT to the group must not resume it out of turn.
      setpgid(0, 0);
      close(back[1]);
      fcntl(back[0], F_SETFL, fcntl(back[0], F_GETFL) | O_NONBLOCK);
      incoming->fd = back[0];
    }
    child_main(t, run, fds[1], incoming, memory_bytes);
  }
  close(fds[1]);
  from_child = fds[0];
  fcntl(from_child, F_SETFD, FD_CLOEXEC);
  if (to_child != nullptr) {
    close(back[0]);
    fcntl(back[1], F_SETFL, fcntl(back[1], F_GETFL) | O_NONBLOCK);
    fcntl(back[1], F_SETFD, FD_CLOEXEC);
    *to_child = back[1];
  }
  return child;
}

// Reads the child's pipe until it closes, the deadline passes or a stop
// is requested, taking the messages as they come; true when it closed (the
// child ended by itself).
bool read_until_closed(const Tarnwick &t, int fd, pid_t child, double deadline,
                       std::string &pending, engine_result &result, int &refuted) {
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
    pending.append(buffer, (size_t)n);
    take_messages(t, pending, result, refuted,
                  [&] { result.best_seconds = std::max(0.0, processor_seconds_of(child)); });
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

// The proofs that stand once the child is reaped: only from one that ended
// by itself and had none of its assignments refuted.
void settle_claims(bool closed, int status, int refuted, bool stop_requested,
                   engine_result &result) {
  bool ended_cleanly = closed && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!ended_cleanly) {
    // A proof is only taken from an engine that finished its own way.
    result.optimal = false;
    result.proved_infeasible = false;
    result.status = !closed ? (stop_requested ? "stopped on request" : "stopped at the budget")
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
}

// An ignored SIGCHLD, inherited from whoever started this process, would
// reap a child by itself and lose its processor time: it is the default
// while children run.
struct child_signal_default {
  struct sigaction inherited;
  child_signal_default() {
    struct sigaction child_default = {};
    child_default.sa_handler = SIG_DFL;
    sigemptyset(&child_default.sa_mask);
    sigaction(SIGCHLD, &child_default, &inherited);
  }
  ~child_signal_default() { sigaction(SIGCHLD, &inherited, nullptr); }
};

}  // namespace

bool run_engine_in_child(const Tarnwick &t, double budget, const engine_body &body,
                         engine_result &result, long long memory_bytes) {
  result = engine_result();
  if (budget <= 0) {
    result.status = "no budget";
    return false;
  }
  // Margin for the child's start (its copy-on-write pages) and its end
  // after the kill, both charged to it.
  double deadline = monotonic_seconds() + budget - std::max(0.02, budget * 0.01);
  child_signal_default signals;
  int from_child = -1;
  pid_t child = fork_engine(
      t, [&](engine_result &own, const engine_report &report) { body(t, budget, own, report); },
      from_child, nullptr, nullptr, memory_bytes, result.status);
  if (child < 0) return false;
  std::string pending;
  int refuted = 0;
  bool closed = read_until_closed(t, from_child, child, deadline, pending, result, refuted);
  if (!closed) kill(child, SIGKILL);
  close(from_child);
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.ran = true;
  result.seconds = seconds_of(usage);
  settle_claims(closed, status, refuted, t.stop_requested != 0, result);
  if (!result.found) result.optimal = false;
  return result.found;
}

// ---- An engine in turns -------------------------------------------------------

bool engine_process::start(const Tarnwick &t, const persistent_body &body) {
  result = engine_result();
  // Reaped by this object, never by an inherited SIG_IGN (which would lose
  // its processor time): from here on the default, as this process waits
  // for every child it starts.
  struct sigaction current;
  if (sigaction(SIGCHLD, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
    struct sigaction child_default = {};
    child_default.sa_handler = SIG_DFL;
    sigemptyset(&child_default.sa_mask);
    sigaction(SIGCHLD, &child_default, nullptr);
  }
  incoming_reader incoming{-1, t.num_vars, {}, false, 0};
  pid_ = fork_engine(
      t,
      [&](engine_result &own, const engine_report &report) {
        body(t, own, report, [&](long long &penalty, std::vector<int> &assignment) {
          return incoming.next(penalty, assignment);
        });
      },
      from_child_, &to_child_, &incoming, memory_limit, result.status);
  if (pid_ < 0) return false;
  fcntl(from_child_, F_SETFL, fcntl(from_child_, F_GETFL) | O_NONBLOCK);
  result.ran = true;
  return true;
}

double engine_process::child_seconds() const {
  if (reaped_) return result.seconds;
  double s = processor_seconds_of(pid_);
  return s < 0 ? result.seconds : std::max(s, result.seconds);
}

void engine_process::read_available(
    const Tarnwick &t, double clock_at_start, double cpu_at_start,
    const std::function<void(const engine_result &, double)> &improved) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(from_child_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return;  // nothing more for now
    if (n == 0) {
      ended_ = true;
      return;
    }
    pending_.append(buffer, (size_t)n);
    take_messages(t, pending_, result, refuted_, [&] {
      double cpu = child_seconds();
      result.best_seconds = cpu;
      improved(result, clock_at_start + std::max(0.0, cpu - cpu_at_start));
    });
  }
}

void engine_process::write_available() {
  while (to_child_ >= 0 && !current_.empty()) {
    ssize_t n = send(to_child_, current_.data() + sent_, current_.size() - sent_,
                     MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the pipe is full (or gone): the rest goes later
    sent_ += (size_t)n;
    if (sent_ < current_.size()) continue;
    current_.swap(queued_);
    queued_.clear();
    sent_ = 0;
  }
}

void engine_process::offer(long long penalty, const std::vector<int> &assignment, int num_vars) {
  if (!alive()) return;
  // A message begun is finished first; one not begun is replaced by the newer.
  (current_.empty() || sent_ == 0 ? current_ : queued_) =
      assignment_message('B', num_vars, penalty, assignment);
  write_available();
}

double engine_process::run_turn(const Tarnwick &t, double seconds, double clock_at_start,
                                const std::function<void(const engine_result &, double)> &improved,
                                const std::function<void(double)> &tick) {
  if (!alive() || seconds <= 0) return 0;
  double cpu_at_start = child_seconds();
  double wall_deadline = monotonic_seconds() + 2 * seconds + 0.2;
  // A child that is neither running nor ready to run for this long in its
  // turn (stopped, or blocked on something else than its pipe) is idle:
  // the turn ends.
  const double idle_limit = 0.1;
  double idle_since = -1;
  idle_in_last_turn_ = false;
  kill(pid_, SIGCONT);
  while (!ended_ && !t.stop_requested) {
    double cpu = child_seconds();
    double now = monotonic_seconds();
    if (cpu - cpu_at_start >= seconds || now >= wall_deadline) break;
    if (runnable(pid_))
      idle_since = -1;
    else if (idle_since < 0)
      idle_since = now;
    else if (now - idle_since >= idle_limit) {
      idle_in_last_turn_ = true;
      break;
    }
    if (tick) tick(cpu - cpu_at_start);
    // Wakes as soon as the child writes, or at least every 10 ms to read
    // its clock; the processor it waits for is the child's.
    pollfd p[2] = {{from_child_, POLLIN, 0}, {to_child_, POLLOUT, 0}};
    int n = current_.empty() || to_child_ < 0 ? 1 : 2;
    double left = seconds - (cpu - cpu_at_start);
    int wait_ms = (int)std::ceil(std::min(0.01, std::max(left, 0.001)) * 1000.0);
    int ready = poll(p, (nfds_t)n, wait_ms);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    if (p[0].revents != 0) read_available(t, clock_at_start, cpu_at_start, improved);
    if (n == 2 && p[1].revents != 0) write_available();
  }
  if (!ended_) {
    kill(pid_, SIGSTOP);
    read_available(t, clock_at_start, cpu_at_start, improved);
  }
  if (ended_) reap(t, false);
  return std::max(0.0, child_seconds() - cpu_at_start);
}

void engine_process::reap(const Tarnwick &t, bool killed) {
  if (pid_ <= 0 || reaped_) return;
  if (killed) {
    kill(pid_, SIGKILL);
  } else {
    // It closed its pipe: it has ended, or is about to.
    kill(pid_, SIGCONT);
  }
  int status = 0;
  rusage usage{};
  // A child that closed its pipe ends within moments; one that does not
  // is killed after a wall deadline.
  double deadline = monotonic_seconds() + 2.0;
  for (;;) {
    pid_t r = wait4(pid_, &status, killed ? 0 : WNOHANG, &usage);
    if (r == pid_) break;
    if (r < 0 && errno != EINTR) break;
    if (r == 0 && monotonic_seconds() >= deadline) {
      kill(pid_, SIGKILL);
      killed = true;
      ended_ = false;
      continue;
    }
    if (r == 0) usleep(1000);
  }
  reaped_ = true;
  if (from_child_ >= 0) {
    if (!killed) read_available(t, 0, 0, [](const engine_result &, double) {});
    close(from_child_);
    from_child_ = -1;
  }
  if (to_child_ >= 0) close(to_child_);
  to_child_ = -1;
  result.seconds = seconds_of(usage);
  settle_claims(ended_ && !killed, status, refuted_, t.stop_requested != 0, result);
  if (killed && !ended_ && result.status == "stopped at the budget")
    result.status = t.stop_requested ? "stopped on request" : "stopped at the end of the run";
}

void engine_process::finish(const Tarnwick &t) {
  if (pid_ <= 0 || reaped_) return;
  reap(t, !ended_);
}

double engine_process::take_uncharged() {
  double used = child_seconds();
  double delta = used - charged_;
  if (delta <= 0) return 0;
  charged_ = used;
  return delta;
}

void engine_process::kill_child() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }
  for (int *fd : {&from_child_, &to_child_})
    if (*fd >= 0) {
      close(*fd);
      *fd = -1;
    }
}
