#include <algorithm>
#include <ctime>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/tests/returning_assertions.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/random.h"

namespace {

TEST(Random, Seed5489GivesThePublishedSequence) {
  zuRandom g;
  g.seed(5489u);
  const uint32_t first[] = {3499211612u, 581869302u, 3890346734u, 3586334585u, 545404204u};
  for (uint32_t expected : first) EXPECT_EQ(static_cast<uint32_t>(g.next(-1)), expected);
  for (int i = 5; i < 9999; ++i) g.next(-1);
  EXPECT_EQ(static_cast<uint32_t>(g.next(-1)), 4123659995u);  // the 10000th draw
}

class RandomSeeds : public ::testing::TestWithParam<uint32_t> {};

TEST_P(RandomSeeds, RawDrawsMatchReferenceAcrossSeveralTwists) {
  zuRandom g;
  g.seed(GetParam());
  std::mt19937 reference(GetParam());
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(static_cast<uint32_t>(g.next(-1)), reference()) << "draw " << i;
}

TEST_P(RandomSeeds, BoundedDrawsFollowTheRawSequence) {
  zuRandom g;
  g.seed(GetParam());
  std::mt19937 reference(GetParam());
  for (int i = 0; i < 500; ++i) {
    ASSERT_EQ(g.next(5), static_cast<int>(reference() % 6));
    // 2^31 values divide 2^32 evenly: never redrawn.
    ASSERT_EQ(g.next(0x7FFFFFFF), static_cast<int>(reference() & 0x7FFFFFFFu));
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomSeeds, ::testing::Values(0u, 1u, 5489u, 0xFFFFFFFFu));

TEST(Random, ZeroRangeAlwaysGivesZeroWithoutDrawing) {
  zuRandom g, h;
  g.seed(7);
  h.seed(7);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(g.next(0), 0);
  EXPECT_EQ(g.next(-1), h.next(-1));
}

TEST(Random, CoinIsFair) {
  zuRandom g;
  g.seed(99);
  int counts[2] = {0, 0};
  for (int i = 0; i < 20000; ++i) {
    const int v = g.next(1);
    ASSERT_TRUE(v == 0 || v == 1);
    ++counts[v];
  }
  EXPECT_NEAR(counts[1], 10000, 400);
}

TEST(Random, LastIncompleteBlockIsRedrawn) {
  // For m = 2^31 - 1 only the draws 0xFFFFFFFE and 0xFFFFFFFF fall into the incomplete block; every
  // result must still be below m.
  zuRandom g;
  g.seed(3);
  for (int i = 0; i < 10000; ++i) {
    const int v = g.next(0x7FFFFFFE);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 0x7FFFFFFF);
  }
}

TEST(Random, NegativeRangeIsRefused) {
  ReturningAssertions assertions;
  zuRandom g;
  EXPECT_EQ(g.next(-2), 0);
  EXPECT_EQ(assertions.failures.size(), 1u);
}

struct UnitCase {
  uint32_t draw;
  float unit;
};

class RandomUnit : public ::testing::TestWithParam<UnitCase> {};

TEST_P(RandomUnit, DrawMapsToUnitInterval) { EXPECT_EQ(zuRandom::unitFromDraw(GetParam().draw), GetParam().unit); }

INSTANTIATE_TEST_SUITE_P(Table, RandomUnit,
                         ::testing::Values(UnitCase{0u, 0.0f}, UnitCase{0x80000000u, 0.5f},
                                           UnitCase{0x40000000u, 0.25f}, UnitCase{0xFFFFFFFFu, 1.0f},
                                           UnitCase{0xFFFFFF7Fu, 0.99999994f}));

TEST(Random, FloatsScaleTheUnitValue) {
  zuRandom g;
  g.seed(11);
  std::mt19937 reference(11);
  for (int i = 0; i < 100; ++i) {
    const float u = zuRandom::unitFromDraw(reference());
    ASSERT_EQ(g.nextFloat(-2.0f, 6.0f), u * 8.0f - 2.0f);
  }
  EXPECT_EQ(g.nextFloat(3.5f, 3.5f), 3.5f);
}

TEST(Random, SharedGeneratorHandsEveryDrawOutOnceAcrossThreads) {
  zuRandom g;
  g.seed(2024);
  constexpr int kThreads = 4, kDraws = 20000;
  std::vector<std::vector<uint32_t>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kDraws; ++i) got[t].push_back(static_cast<uint32_t>(g.next(-1)));
    });
  }
  for (auto& th : threads) th.join();
  std::vector<uint32_t> all;
  for (auto& v : got) all.insert(all.end(), v.begin(), v.end());
  std::mt19937 reference(2024);
  std::vector<uint32_t> expected(kThreads * kDraws);
  for (auto& v : expected) v = reference();
  std::sort(all.begin(), all.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(all, expected);
}

TEST(Random, GeneratorsMadeInTheSameSecondDrawAlike) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::time_t before = std::time(nullptr);
    zuRandom a, b;
    if (std::time(nullptr) != before) continue;
    zuRandom bySeconds;
    bySeconds.seed(static_cast<uint32_t>(before));
    for (int i = 0; i < 10; ++i) {
      const int v = a.next(-1);
      EXPECT_EQ(v, b.next(-1));
      EXPECT_EQ(v, bySeconds.next(-1));
    }
    return;
  }
}

TEST(Random, GlobalIsOneInstance) { EXPECT_EQ(&zuRandom::global(), &zuRandom::global()); }

}  // namespace
