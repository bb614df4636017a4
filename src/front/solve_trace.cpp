// The improvement trace.
#include "solve_trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "checked_result.h"
#include "output_file.h"
#include "solve_run.h"

const char *const kTraceHeader = "cpu_seconds,wall_seconds,cost,engine\n";

// The engine name is appended outside the fixed buffer, so its length cannot truncate the row:
// 1.5, 2.25, 40 and "search" give "1.500,2.250,40,search".
std::string trace_line(const trace_row &row) {
  char numbers[96];
  std::snprintf(numbers, sizeof numbers, "%.3f,%.3f,%lld,", row.cpu_seconds, row.wall_seconds,
                row.cost);
  return numbers + row.engine + "\n";
}

improvement_trace::~improvement_trace() {
  if (fd_ >= 0) close(fd_);
}

// Call this before the first row, since rows already held are not copied into the file. A header
// that fails to write is reported through error_, which also blocks later rows.
bool improvement_trace::write_to(const std::string &path, std::string &error) {
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    error = "cannot write the trace " + one_line(path) + ": " + std::strerror(errno);
    return false;
  }
  path_ = path;
  write_line(kTraceHeader);
  if (!error_.empty()) {
    error = error_;
    return false;
  }
  return true;
}

// Does nothing without a file or after a first failure. written_ grows by whole lines only, so it
// is the length to cut back to.
void improvement_trace::write_line(const std::string &line) {
  if (fd_ < 0 || !error_.empty()) return;
  if (write_all(fd_, line.data(), line.size())) {
    written_ += (long long)line.size();
    return;
  }
  error_ = "cannot write the trace " + one_line(path_) + ": " + std::strerror(errno);
  // Whatever part of the row went out is taken back, so that the file
  // ends with a whole row (a device or a pipe keeps what it took).
  struct stat st;
  if (fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fd_, (off_t)written_) != 0)
    error_ += " (and a part of a row is left)";
}

void improvement_trace::add(double cpu_seconds, double wall, long long cost, const char *engine) {
  if (!rows_.empty() && cost >= rows_.back().cost) return;
  // The jobs of a portfolio each have their own processor clock, and a
  // job's better find can come at a lower reading than another's earlier
  // one: the trace keeps the run's order, its seconds never going back.
  if (!rows_.empty()) cpu_seconds = std::max(cpu_seconds, rows_.back().cpu_seconds);
  rows_.push_back(trace_row{cpu_seconds, wall, cost, engine});
  write_line(trace_line(rows_.back()));
}

void improvement_trace::improved(double cpu_seconds, long long cost, const char *engine) {
  add(cpu_seconds, wall_seconds() - wall_start_, cost, engine);
}

void improvement_trace::engines_found(const engine_outcome &engines, const instance_info &info,
                                      double cpu_before, double wall_before) {
  // An engine's child has a processor to itself, so its processor seconds
  // are its wall seconds as well.
  double cpu = cpu_before, wall = wall_before - wall_start_;
  struct turn {
    const engine_result &result;
    const char *name;
  };
  for (const turn &t : {turn{engines.warm, "z3"}, turn{engines.milp, "cbc"}}) {
    // An engine's time counts even when it found nothing: from 1 s, z3 taking 2 s in vain and cbc
    // then succeeding in 3 s give one row, at 6 s.
    cpu += t.result.seconds;
    wall += t.result.seconds;
    if (t.result.found) add(cpu, wall, file_cost(info, t.result.penalty), t.name);
  }
}

const char *record_source(const Tarnwick &solver) {
  // Variables count from 1, and a single differing value is enough to name cbc.
  for (int v = 1; v <= solver.num_vars; ++v)
    if (solver.best_soln[v] != solver.cur_soln[v]) return "cbc";
  return "search";
}
