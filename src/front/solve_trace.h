// The run's improvements over time (--trace FILE, and Result.history in
// Python): one row per better cost, with the processor and wall seconds at
// which the run had it and the engine that found it, for plotting anytime
// behaviour.
#ifndef TARNWICK_SOLVE_TRACE_H
#define TARNWICK_SOLVE_TRACE_H

#include <string>
#include <vector>

#include "basis_pms.h"
#include "formats.h"
#include "schedule.h"

struct trace_row {
  double cpu_seconds = 0;   // the run's processor clock (reading and engines included)
  double wall_seconds = 0;  // wall clock since the run started
  long long cost = 0;       // in the file's terms
  std::string engine;       // "z3", "search", "cbc" or "cdcl"
};

// The CSV header line, and a row as the trace file holds it (with its
// newline).
extern const char *const kTraceHeader;
std::string trace_line(const trace_row &row);

class improvement_trace {
 public:
  // `wall_start`: the wall_seconds() reading at which the run started.
  explicit improvement_trace(double wall_start) : wall_start_(wall_start) {}
  ~improvement_trace();
  improvement_trace(const improvement_trace &) = delete;
  improvement_trace &operator=(const improvement_trace &) = delete;

  // Writes the rows to `path` too, from the header line on (the file is
  // created or emptied). Each row goes out in one write as it comes, so a
  // reader sees whole rows only; one that cannot be written whole is cut
  // off again, and the trace then stops with the reason in error(). False
  // when the file cannot be created.
  bool write_to(const std::string &path, std::string &error);

  // A row, when `cost` is below the last row's (a later phase of the run
  // records again what an earlier one found; only a better cost counts).
  void improved(double cpu_seconds, long long cost, const char *engine);

  // Rows for what the complete engines found before the search, each at
  // the end of its engine's turn (the engines run one after the other from
  // `cpu_before` on the run's clock and `wall_before` on wall_seconds()).
  void engines_found(const engine_outcome &engines, const instance_info &info, double cpu_before,
                     double wall_before);

  const std::vector<trace_row> &rows() const { return rows_; }
  // Empty unless writing the file failed.
  const std::string &error() const { return error_; }

 private:
  void add(double cpu_seconds, double wall, long long cost, const char *engine);
  void write_line(const std::string &line);

  double wall_start_;
  std::vector<trace_row> rows_;
  int fd_ = -1;
  long long written_ = 0;  // bytes of whole lines in the file
  std::string path_, error_;
};

// Who made the record that the search's improvement hook is shown: the
// search itself records the assignment it stands on; a record elsewhere
// was handed to it, during a search only by cbc's turn in the middle of
// it (--milp-after).
const char *record_source(const Tarnwick &solver);

#endif
