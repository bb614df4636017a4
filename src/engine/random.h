// The search's pseudo-random generator, one per solver object.
//
// It yields exactly the sequence of the C library's rand() after
// srand(seed) (glibc's default additive feedback generator: 31 words of
// state, taps 3 apart, 310 discarded outputs after seeding), so a solver
// seeded with S makes the same flips as a process that seeded the shared
// generator with S. Unlike rand() it takes no lock and shares nothing, so
// solvers in different threads draw independently.
#ifndef TARNWICK_RANDOM_H
#define TARNWICK_RANDOM_H

#include <cstdint>

class random_generator {
 public:
  // Unseeded, it gives what rand() gives in a process that never seeds.
  random_generator() { seed(1); }
  explicit random_generator(unsigned int s) { seed(s); }

  void seed(unsigned int s) {
    if (s == 0) s = 1;
    // state[i] = 16807 * state[i-1] mod (2^31 - 1) by Schrage's method, on
    // a signed 32-bit word as the C library computes it: a seed of 2^31 or
    // more starts from a negative word, which the method carries along.
    std::int32_t word = (std::int32_t)s;
    state_[0] = word;
    for (int i = 1; i < degree; ++i) {
      long long hi = word / 127773;
      long long lo = word % 127773;
      word = (std::int32_t)(16807 * lo - 2836 * hi);
      if (word < 0) word += 2147483647;
      state_[i] = word;
    }
    front_ = separation;
    rear_ = 0;
    for (int i = 0; i < 10 * degree; ++i) next();
  }

  // The next value, 0 .. 2147483647.
  int next() {
    std::uint32_t value = (std::uint32_t)state_[front_] + (std::uint32_t)state_[rear_];
    state_[front_] = (std::int32_t)value;
    if (++front_ == degree) front_ = 0;
    if (++rear_ == degree) rear_ = 0;
    return (int)(value >> 1);
  }

 private:
  static const int degree = 31;
  static const int separation = 3;
  std::int32_t state_[degree];
  int front_;
  int rear_;
};

#endif
