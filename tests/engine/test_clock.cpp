// The solver's clock: each kind counts its own time from start(), and a
// charge moves the start back.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "clock.h"

namespace {

// Spends about `seconds` of processor time in the calling thread.
void burn(double seconds) {
  solver_clock c;
  c.kind = clock_kind::thread_cpu;
  c.start();
  volatile unsigned long long x = 0;
  while (c.seconds() < seconds) x = x + 1;
}

std::string name(clock_kind k) {
  return k == clock_kind::process_cpu ? "process" : k == clock_kind::thread_cpu ? "thread" : "wall";
}

}  // namespace

TEST(Clock, EveryKindCountsFromStartAndTakesCharges) {
  for (clock_kind kind : {clock_kind::process_cpu, clock_kind::thread_cpu, clock_kind::wall}) {
    SCOPED_TRACE(name(kind));
    solver_clock c;
    c.kind = kind;
    c.start();
    double first = c.seconds();
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 0.5);
    burn(0.05);
    EXPECT_GE(c.seconds(), first);
    double before = c.seconds();
    c.charge(2.5);
    EXPECT_NEAR(c.seconds() - before, 2.5, 0.05);
    c.charge(-1);  // nothing to charge
    EXPECT_NEAR(c.seconds() - before, 2.5, 0.05);
  }
}

TEST(Clock, ThreadTimeLeavesOutSleepAndOtherThreads) {
  solver_clock thread, wall;
  thread.kind = clock_kind::thread_cpu;
  wall.kind = clock_kind::wall;
  thread.start();
  wall.start();
  std::thread other([] { burn(0.2); });
  other.join();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_LT(thread.seconds(), 0.1) << "the thread only waited";
  EXPECT_GE(wall.seconds(), 0.3);
}
