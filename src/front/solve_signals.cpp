#include "solve_signals.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

volatile int *stop_flag = nullptr;
int wake_descriptor = -1;
bool exit_on_second = true;
volatile sig_atomic_t signals_seen = 0;

void on_stop_signal(int signal_number) {
  if (signals_seen > 0 && exit_on_second) _exit(128 + signal_number);
  signals_seen = 1;
  if (stop_flag != nullptr) *stop_flag = 1;
  if (wake_descriptor >= 0) {
    int saved = errno;
    char byte = 1;
    ssize_t written = write(wake_descriptor, &byte, 1);
    (void)written;  // a full pipe already holds a wake-up
    errno = saved;
  }
}

void handle(int signal_number) {
  struct sigaction action = {};
  action.sa_handler = on_stop_signal;
  // Neither stop signal interrupts the handler of the other.
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

void install_stop_handlers(volatile int *flag) {
  stop_flag = flag;
  wake_descriptor = -1;
  exit_on_second = true;
  signals_seen = 0;
  handle(SIGINT);
  handle(SIGTERM);
}

void wake_on_stop(int fd) { wake_descriptor = fd; }

void install_job_stop_handler(volatile int *flag) {
  stop_flag = flag;
  wake_descriptor = -1;
  exit_on_second = false;
  signals_seen = 0;
  signal(SIGINT, SIG_IGN);
  handle(SIGTERM);
}
