// Our generator against the C library's rand() where that is the GNU C
// library's: the same first draws for seeds all over the 32-bit range (0,
// which both take as 1, the seeds of 2^31 and above that a SOURCE_DATE_EPOCH
// past 2038 or cut from 64 bits gives), and a long run of one seed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "random_draws.h"

namespace {

bool is_glibc() {
#ifdef __GLIBC__
  return true;
#else
  return false;
#endif
}

// Seeds in steps of a prime across the whole range, and the edges.
std::vector<uint32_t> seeds() {
  std::vector<uint32_t> s{0,          1,          2,          127773,     2147483646, 2147483647,
                          2147483648, 2147483649, 3000000000, 4294967294, 4294967295};
  for (uint64_t seed = 3; seed <= UINT32_MAX; seed += 21467)
    s.push_back(static_cast<uint32_t>(seed));
  return s;
}

TEST(Draws, EqualTheGnuCLibraryRandOverTheSeedRange) {
  if (!is_glibc()) GTEST_SKIP() << "the C library is not the GNU C library";
  const std::vector<uint32_t> all = seeds();
  ASSERT_GT(all.size(), 200000u);
  for (const uint32_t seed : all) {
    std::srand(seed);
    seed_draws(seed);
    for (int i = 0; i < 8; ++i)
      ASSERT_EQ(next_draw(), std::rand()) << "seed " << seed << " draw " << i;
  }
}

TEST(Draws, EqualTheGnuCLibraryRandOverALongRun) {
  if (!is_glibc()) GTEST_SKIP() << "the C library is not the GNU C library";
  for (const uint32_t seed : {1u, 2147483648u, 4294967295u}) {
    std::srand(seed);
    seed_draws(seed);
    for (int i = 0; i < 1000000; ++i)
      ASSERT_EQ(next_draw(), std::rand()) << "seed " << seed << " draw " << i;
  }
}

// What the tables rest on whatever the C library is: seed 1's first draws.
TEST(Draws, SeedOneStartsWithTheKnownSequence) {
  seed_draws(1);
  for (const int32_t expected : {1804289383, 846930886, 1681692777, 1714636915, 1957747793})
    EXPECT_EQ(next_draw(), expected);
}

}  // namespace
