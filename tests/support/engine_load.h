// Runs of a complete engine under load, for the tests of its claims: many
// budgets at once from several threads, optionally with the engine
// children killed from outside at random moments.
#ifndef TARNWICK_TESTS_ENGINE_LOAD_H
#define TARNWICK_TESTS_ENGINE_LOAD_H

#include <dirent.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine_child.h"

using engine_run = std::function<void(const Tarnwick &, double budget, engine_result &)>;

struct loaded_run {
  int instance;
  double budget;
  engine_result result;
};

// The children of this process (of all its threads), from /proc.
inline std::vector<pid_t> child_processes() {
  std::vector<pid_t> children;
  DIR *tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return children;
  while (dirent *e = readdir(tasks)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(std::string("/proc/self/task/") + e->d_name + "/children");
    pid_t pid;
    while (in >> pid) children.push_back(pid);
  }
  closedir(tasks);
  return children;
}

// Kills `pid` if it is still a child of this process: through a pidfd
// opened first, so that a number reused by another process once the child
// was reaped is never signalled.
inline void kill_child(pid_t pid) {
  int fd = (int)syscall(SYS_pidfd_open, pid, 0);
  if (fd < 0) return;
  std::vector<pid_t> children = child_processes();
  if (std::find(children.begin(), children.end(), pid) != children.end())
    syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0);
  close(fd);
}

// Runs `engine` on every instance with every budget, `threads` runs at a
// time. With `kill_seed` not 0, a thread kills (SIGKILL) one engine child
// at a time after delays drawn from that seed, until every run is done.
inline std::vector<loaded_run> run_under_load(const std::vector<const Tarnwick *> &instances,
                                              const std::vector<double> &budgets,
                                              const engine_run &engine, int threads,
                                              unsigned kill_seed = 0) {
  std::vector<loaded_run> runs;
  for (int i = 0; i < (int)instances.size(); ++i)
    for (double b : budgets) runs.push_back({i, b, {}});
  std::atomic<int> next{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> workers;
  for (int w = 0; w < threads; ++w)
    workers.emplace_back([&] {
      for (int i = next++; i < (int)runs.size(); i = next++)
        engine(*instances[runs[i].instance], runs[i].budget, runs[i].result);
    });
  std::thread killer;
  if (kill_seed != 0)
    killer = std::thread([&] {
      std::mt19937 gen(kill_seed);
      std::uniform_int_distribution<int> delay_ms(5, 150);
      while (!done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(gen)));
        std::vector<pid_t> children = child_processes();
        if (children.empty()) continue;
        kill_child(children[gen() % children.size()]);
      }
    });
  for (std::thread &w : workers) w.join();
  done = true;
  if (killer.joinable()) killer.join();
  return runs;
}

// What is wrong with the claims of runs on instances that all have an
// admissible assignment: any proof that none exists, and any optimum that
// another run beat or that differs from another claimed optimum. Empty
// when nothing is.
inline std::vector<std::string> claim_faults(const std::vector<loaded_run> &runs) {
  std::vector<std::string> faults;
  for (const loaded_run &r : runs) {
    std::string where = "instance " + std::to_string(r.instance) + ", budget " +
                        std::to_string(r.budget) + " (" + r.result.status + "): ";
    if (r.result.proved_infeasible) faults.push_back(where + "claims nothing admissible");
    if (!r.result.optimal) continue;
    for (const loaded_run &other : runs)
      if (other.instance == r.instance && other.result.found &&
          (other.result.penalty < r.result.penalty ||
           (other.result.optimal && other.result.penalty != r.result.penalty)))
        faults.push_back(where + "claims " + std::to_string(r.result.penalty) +
                         " optimal; another run has " + std::to_string(other.result.penalty));
  }
  return faults;
}

#endif
