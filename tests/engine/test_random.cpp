// The solver's generator against the C library's rand(): the flips of a
// seed depend on every value being the same.
#include <gtest/gtest.h>

#include <cstdlib>

#include "random.h"

TEST(Random, DrawsWhatRandDrawsAfterTheSameSeed) {
  // 0 (which the library takes as 1), small seeds, the signed boundary
  // and the top of the range, where the seeding works on negative words.
  const unsigned seeds[] = {0u,          1u,          2u,          7u,         12345u,
                            2147483647u, 2147483648u, 3000000000u, 4294967295u};
  const int draws = 100000;
  for (unsigned seed : seeds) {
    srandom(seed);
    random_generator g(seed);
    for (int i = 0; i < draws; ++i) {
      int expected = rand();
      int got = g.next();
      ASSERT_EQ(got, expected) << "seed " << seed << ", draw " << i;
    }
  }
}

TEST(Random, UnseededDrawsLikeSeedOneAndReseedingStartsOver) {
  random_generator unseeded, one(1);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(unseeded.next(), one.next()) << "draw " << i;
  random_generator g(99);
  int first = g.next();
  for (int i = 0; i < 500; ++i) g.next();
  g.seed(99);
  EXPECT_EQ(g.next(), first);
}
