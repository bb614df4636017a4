#include "solve_signals.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include "output_file.h"

namespace {

volatile int *stop_flag = nullptr;
int wake_descriptor = -1;
bool exit_on_second = true;
volatile sig_atomic_t signals_seen = 0;
struct timespec first_signal_at;

// `timeout` sends its signal to the child and then again to the child's
// process group, and runners do the same: copies that close together are
// one request. Only a signal this much later is the user insisting.
const long copy_window_ns = 500 * 1000 * 1000L;

bool later_than_copy_window() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  long long ns = (long long)(now.tv_sec - first_signal_at.tv_sec) * 1000000000LL +
                 (now.tv_nsec - first_signal_at.tv_nsec);
  return ns >= copy_window_ns;
}

void on_stop_signal(int signal_number) {
  int saved = errno;
  if (signals_seen > 0) {
    if (exit_on_second && later_than_copy_window()) {
      remove_pending_temporary();
      _exit(128 + signal_number);
    }
    errno = saved;
    return;
  }
  signals_seen = 1;
  clock_gettime(CLOCK_MONOTONIC, &first_signal_at);
  if (stop_flag != nullptr) *stop_flag = 1;
  if (wake_descriptor >= 0) {
    char byte = 1;
    ssize_t written = write(wake_descriptor, &byte, 1);
    (void)written;  // a full pipe already holds a wake-up
  }
  errno = saved;
}

// SIGQUIT ends the process at once, as its default does, but not before
// the half-written solution file is gone.
void on_quit(int signal_number) {
  remove_pending_temporary();
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// Whether a stop signal restarts the call it interrupts; off while the
// instance is read, so that a stop ends an open() that waits on a FIFO.
bool restart_calls = true;

void handle(int signal_number, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  // No stop signal interrupts the handler of another.
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaddset(&action.sa_mask, SIGHUP);
  action.sa_flags = restart_calls ? SA_RESTART : 0;
  sigaction(signal_number, &action, nullptr);
}

// A reader that goes away or a file-size limit makes the write fail with
// an error, which the run reports, instead of ending the process.
void ignore_write_signals() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

// An ignored SIGCHLD, inherited from whoever started the run, would reap
// the jobs and the warm start's solver by itself, their ends unseen.
void wait_for_children() { signal(SIGCHLD, SIG_DFL); }

void handle_stop_signals() {
  handle(SIGINT, on_stop_signal);
  handle(SIGTERM, on_stop_signal);
  handle(SIGHUP, on_stop_signal);
}

}  // namespace

void install_stop_handlers(volatile int *flag) {
  stop_flag = flag;
  wake_descriptor = -1;
  exit_on_second = true;
  signals_seen = 0;
  handle_stop_signals();
  handle(SIGQUIT, on_quit);
  ignore_write_signals();
  wait_for_children();
}

void redirect_stop_flag(volatile int *flag) {
  stop_flag = flag;
  // A signal that came before the line above set the previous flag only.
  if (signals_seen > 0 && flag != nullptr) *flag = 1;
}

bool stop_signal_seen() { return signals_seen > 0; }

void wake_on_stop(int fd) { wake_descriptor = fd; }

void interrupt_blocking_calls(bool interrupt) {
  restart_calls = !interrupt;
  handle_stop_signals();
}

void install_job_stop_handler(volatile int *flag) {
  stop_flag = flag;
  wake_descriptor = -1;
  exit_on_second = false;
  signals_seen = 0;
  signal(SIGINT, SIG_IGN);
  signal(SIGHUP, SIG_IGN);
  signal(SIGQUIT, SIG_DFL);
  handle(SIGTERM, on_stop_signal);
}
