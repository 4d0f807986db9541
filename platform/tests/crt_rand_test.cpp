// The C runtime's 15-bit generator: its published sequence, seeding and per-thread state.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/os/crt_rand.h"

namespace {

namespace os = platform::os;

std::vector<int> draw(size_t count) {
  std::vector<int> values;
  for (size_t i = 0; i < count; ++i) values.push_back(os::crtRand());
  return values;
}

TEST(CrtRand, SeedsGiveTheRuntimesSequence) {
  // Expected values from the recurrence state = state * 214013 + 2531011, output (state >> 16) & 0x7FFF.
  struct {
    unsigned int seed;
    std::vector<int> first;
  } cases[] = {
      {1, {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358}},
      {42, {175, 400, 17869, 30056, 16083, 12879, 8016, 7644}},
      {0xFFFFFFFFu, {35, 29739, 3374, 11141, 31308, 7870, 5253, 2445}},
  };
  for (const auto& c : cases) {
    os::crtSrand(c.seed);
    EXPECT_EQ(draw(c.first.size()), c.first) << "seed " << c.seed;
  }
}

TEST(CrtRand, ValuesStayBelowTheRange) {
  os::crtSrand(7);
  for (int i = 0; i < 100000; ++i) {
    int value = os::crtRand();
    ASSERT_GE(value, 0);
    ASSERT_LE(value, os::kCrtRandMax);
  }
}

TEST(CrtRand, EachThreadStartsAsIfSeededWithOne) {
  os::crtSrand(42);
  os::crtRand();
  std::vector<int> fresh;
  std::thread([&] { fresh = draw(3); }).join();
  EXPECT_EQ(fresh, (std::vector<int>{41, 18467, 6334}));
  // The other thread's draws left this thread's sequence where it was.
  EXPECT_EQ(os::crtRand(), 400);
}

}  // namespace
