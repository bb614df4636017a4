// The search's clock, one per solver object: every time a solver reports
// and its time limit are seconds on this clock since start().
//
// The executables measure processor time of the process (user + system,
// in clock ticks, as times() counts it). A library caller that runs several
// solvers in one process chooses the processor time of the calling thread,
// or wall time; start() and every reading must then come from the thread
// that runs the search.
#ifndef TARNWICK_CLOCK_H
#define TARNWICK_CLOCK_H

#include <sys/times.h>

enum class clock_kind {
  process_cpu,  // processor time of the whole process
  thread_cpu,   // processor time of the calling thread
  wall,         // monotonic wall time
};

class solver_clock {
 public:
  clock_kind kind = clock_kind::process_cpu;

  // Takes the snapshot from which seconds() counts.
  void start();
  // Seconds since start() on this clock.
  double seconds() const;
  // Moves the start back by `s` seconds, so that the readings (and with
  // them the time limit) count time spent elsewhere, such as in a child
  // process or before a fork.
  void charge(double s);

 private:
  struct tms start_ticks_ = {};  // process_cpu
  double start_seconds_ = 0;     // thread_cpu and wall
};

#endif
