// Readings of the solver's clock.
#include "clock.h"

#include <time.h>
#include <unistd.h>

#include <cmath>

namespace {

double clock_seconds(clockid_t id) {
  timespec ts;
  clock_gettime(id, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

}  // namespace

// Only the snapshot belonging to the current kind is filled, so kind must be set before this call
// and left alone until the last reading.
void solver_clock::start() {
  switch (kind) {
    case clock_kind::process_cpu:
      times(&start_ticks_);
      break;
    case clock_kind::thread_cpu:
      start_seconds_ = clock_seconds(CLOCK_THREAD_CPUTIME_ID);
      break;
    case clock_kind::wall:
      start_seconds_ = clock_seconds(CLOCK_MONOTONIC);
      break;
  }
}

double solver_clock::seconds() const {
  switch (kind) {
    case clock_kind::process_cpu: {
      // Whole clock ticks, as the run's reports have always counted them.
      struct tms stop;
      times(&stop);
      // The tms_cutime and tms_cstime fields are not read, so a child's time counts only through
      // charge().
      long long ticks = (long long)(stop.tms_utime - start_ticks_.tms_utime) +
                        (long long)(stop.tms_stime - start_ticks_.tms_stime);
      return (double)ticks / (double)sysconf(_SC_CLK_TCK);
    }
    case clock_kind::thread_cpu:
      return clock_seconds(CLOCK_THREAD_CPUTIME_ID) - start_seconds_;
    case clock_kind::wall:
      return clock_seconds(CLOCK_MONOTONIC) - start_seconds_;
  }
  return 0;
}

// Call it after start(), which overwrites the snapshot and with it any earlier charge.
void solver_clock::charge(double s) {
  if (s <= 0) return;
  // Taking ticks from the user part alone suffices, since seconds() sums both parts. At 100 ticks
  // per second, 0.257 s becomes 26 ticks and 0.004 s becomes none.
  if (kind == clock_kind::process_cpu)
    start_ticks_.tms_utime -= (clock_t)std::llround(s * (double)sysconf(_SC_CLK_TCK));
  else
    start_seconds_ -= s;
}
