// A solver executable run as a real child process, its standard output and
// error read through pipes, for the end-to-end tests of every executable.
#ifndef TARNWICK_TESTS_PROCESS_H
#define TARNWICK_TESTS_PROCESS_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

// Far beyond what any run here needs; only a hung process reaches it.
const int kDeadlineSeconds = 120;

struct outcome {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

// A running executable with its standard output and error on pipes. With
// a `shell` prefix the executable is started by /bin/sh after running
// those commands (ulimit, a closed descriptor), in its place by exec.
// Descriptors beyond the standard three are closed, so that limits on
// their number mean the same in every run.
class process {
 public:
  // `input`, when given, is a file of `dir` that becomes standard input.
  process(const std::string &binary, const std::vector<std::string> &args,
          const std::filesystem::path &dir, const std::string &shell = "",
          const std::string &input = "") {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) std::abort();
    std::vector<std::string> words;
    if (!shell.empty()) words = {"/bin/sh", "-c", shell + "\nexec \"$0\" \"$@\""};
    words.push_back(binary);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      if (!input.empty()) {
        int in = open((dir / input).c_str(), O_RDONLY);
        if (in < 0 || dup2(in, 0) < 0) _exit(125);
      }
      dup2(out[1], 1);
      dup2(err[1], 2);
      for (int fd = 3; fd < 1024; ++fd) close(fd);
      if (chdir(dir.c_str()) != 0) _exit(126);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    out_fd_ = out[0];
    err_fd_ = err[0];
    deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(kDeadlineSeconds);
  }
  ~process() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_fd_ >= 0) close(out_fd_);
    if (err_fd_ >= 0) close(err_fd_);
  }
  pid_t pid() const { return pid_; }
  // Closes the reading end of standard output, as a reader that goes away
  // (`| head -1`) does.
  void close_output() {
    if (out_fd_ >= 0) close(out_fd_);
    out_fd_ = -1;
  }
  const std::string &out() const { return result_.out; }

  // Reads until standard output holds a match of `pattern`; false at the
  // end of the output or at the deadline.
  bool wait_for_output(const std::regex &pattern) {
    while (!std::regex_search(result_.out, pattern))
      if (!pump()) return false;
    return true;
  }
  // True once the process has ended within `limit` (its status is kept
  // for finish()); its output stays in the pipes until finish() reads it.
  bool ends_within(std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0 && std::chrono::steady_clock::now() < until) {
      int wstatus = 0;
      if (waitpid(pid_, &wstatus, WNOHANG) == pid_) {
        ended_status_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        pid_ = -1;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pid_ <= 0;
  }
  // Reads everything, then reaps the process.
  outcome finish() {
    while (pump()) {
    }
    if (pid_ > 0) {
      int wstatus = 0;
      // The output is closed; the exit follows at once unless it hangs.
      while (waitpid(pid_, &wstatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline_) {
          kill(pid_, SIGKILL);
          waitpid(pid_, &wstatus, 0);
          ADD_FAILURE() << "the process did not end before the deadline";
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      result_.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
      pid_ = -1;
    } else if (ended_status_ >= 0) {
      result_.status = ended_status_;
    }
    return result_;
  }

 private:
  // One round of reading; false once both pipes are at their end or the
  // deadline has passed.
  bool pump() {
    struct pollfd fds[2];
    int n = 0;
    if (out_fd_ >= 0) fds[n++] = {out_fd_, POLLIN, 0};
    if (err_fd_ >= 0) fds[n++] = {err_fd_, POLLIN, 0};
    if (n == 0) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline_ - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      ADD_FAILURE() << "no end of output before the deadline";
      return false;
    }
    int ready = poll(fds, n, (int)left);
    if (ready < 0 && errno == EINTR) return true;
    if (ready <= 0) return ready == 0 ? pump() : false;
    char chunk[65536];
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      int &fd = fds[i].fd == out_fd_ ? out_fd_ : err_fd_;
      std::string &into = fds[i].fd == out_fd_ ? result_.out : result_.err;
      ssize_t got = read(fd, chunk, sizeof chunk);
      if (got > 0) {
        into.append(chunk, (size_t)got);
      } else {
        close(fd);
        fd = -1;
      }
    }
    return true;
  }

  pid_t pid_ = -1;
  int ended_status_ = -1;  // the status ends_within reaped, if it did
  int out_fd_ = -1, err_fd_ = -1;
  std::chrono::steady_clock::time_point deadline_;
  outcome result_;
};

#endif
