/*
 * Exercises zuArray, which keeps up to its template count of elements inline and moves to the heap
 * beyond that. The tests pin down the exact growth steps, the return to inline storage, element
 * lifetime and order, and arguments that refer to the array's own elements. The last ones cover
 * failed checks, which throw by default but are recorded and refused while a ReturningAssertions
 * object is alive.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/tests/returning_assertions.h"
#include "zu/foundation/array.h"
#include "zu/foundation/assert.h"

namespace {

TEST(Array, InlineUntilItGrowsPastItsCapacity) {
  zuArray<int, 4> a;
  for (int i = 0; i < 4; ++i) a.push_back(i);
  EXPECT_FALSE(a.isHeapStored());
  EXPECT_EQ(a.capacity(), 4u);
  a.push_back(4);
  EXPECT_TRUE(a.isHeapStored());
  // From 4 this is 4 + 5 / 2 = 6 in integer division.
  EXPECT_EQ(a.capacity(), 6u);  // c + (c + 1) / 2
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a[i], i);
}

TEST(Array, ReserveNineThenShrinkBackInline) {
  zuArray<void*, 8> a;
  int values[9];
  for (int i = 0; i < 8; ++i) a.push_back(&values[i]);
  // An explicit reserve gives exactly 9, where growth by appending would have gone from 8 to 12.
  a.reserve(9);
  a.push_back(&values[8]);
  EXPECT_TRUE(a.isHeapStored());
  EXPECT_EQ(a.capacity(), 9u);
  a.pop_back();
  // The eight remaining elements fit inline again, so the heap block is given up.
  a.shrink();
  EXPECT_FALSE(a.isHeapStored());
  EXPECT_EQ(a.capacity(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(a[i], &values[i]);
}

struct GrowthCase {
  int appended;
  size_t capacity;
};

class HeapOnlyGrowth : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(HeapOnlyGrowth, CapacityFollowsOneAndAHalf) {
  zuArray<int> a;
  for (int i = 0; i < GetParam().appended; ++i) a.push_back(i);
  EXPECT_EQ(a.capacity(), GetParam().capacity);
  EXPECT_EQ(a.size(), size_t(GetParam().appended));
}

// The capacity steps are 0, 1, 2, 3, 5, 8, 12, 18. The formula yields 0 from 0, so the first
// append must take the needed count instead.
INSTANTIATE_TEST_SUITE_P(Cases, HeapOnlyGrowth,
                         ::testing::Values(GrowthCase{0, 0}, GrowthCase{1, 1}, GrowthCase{2, 2},
                                           GrowthCase{3, 3}, GrowthCase{4, 5}, GrowthCase{6, 8},
                                           GrowthCase{9, 12}, GrowthCase{13, 18}));

TEST(Array, ShrinkTrimsTheHeapBlockToTheCount) {
  zuArray<std::string, 2> a;
  for (int i = 0; i < 7; ++i) a.push_back(std::to_string(i));
  a.erase(0);
  a.shrink();
  // Seven appends grow the capacity 2, 3, 5, 8; shrinking after the erase cuts it to the six
  // elements left.
  EXPECT_EQ(a.capacity(), 6u);
  EXPECT_EQ(a.front(), "1");
  EXPECT_EQ(a.back(), "6");
  zuArray<int> empty;
  empty.push_back(1);
  empty.pop_back();
  empty.shrink();
  EXPECT_EQ(empty.capacity(), 0u);
}

TEST(Array, ClearKeepsTheStorage) {
  zuArray<std::shared_ptr<int>, 2> a;
  auto counted = std::make_shared<int>(5);
  for (int i = 0; i < 5; ++i) a.push_back(counted);
  const size_t capacity = a.capacity();
  a.clear();
  // Just the test's own handle remains, which proves that clear() destroyed the five copies
  // although the storage stayed.
  EXPECT_EQ(counted.use_count(), 1);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.capacity(), capacity);
}

TEST(Array, InsertAndEraseKeepOrder) {
  zuArray<std::string, 3> a{"a", "c"};
  EXPECT_TRUE(a.insert(1, "b"));
  EXPECT_TRUE(a.insert(3, "d"));  // at the end, growing past the inline storage
  // The argument refers to "d" inside the array, so its value must be secured before the elements
  // shift.
  EXPECT_TRUE(a.insert(0, a[3]));  // an element of the array itself
  std::string joined;
  for (const auto& s : a) joined += s;
  EXPECT_EQ(joined, "dabcd");
  // Index 2 of "dabcd" is the "b".
  EXPECT_TRUE(a.erase(2));
  joined.clear();
  for (const auto& s : a) joined += s;
  EXPECT_EQ(joined, "dacd");
}

// With one inline slot both appends outgrow the storage, so the argument refers to memory being
// replaced and must be read before that is released.
TEST(Array, AppendingAnElementOfTheArrayWhileGrowing) {
  zuArray<std::string, 1> a{"only"};
  a.push_back(a[0]);
  a.emplace_back(a.back());
  EXPECT_EQ(a.size(), 3u);
  for (const auto& s : a) EXPECT_EQ(s, "only");
}

TEST(Array, CopiesAndMovesAcrossStorageKinds) {
  zuArray<std::string, 2> small{"x"};
  zuArray<std::string, 2> big{"a", "b", "c"};
  zuArray<std::string, 2> copy = big;
  EXPECT_EQ(copy.size(), 3u);
  zuArray<std::string, 2> moved = std::move(big);
  EXPECT_TRUE(big.empty());
  EXPECT_EQ(moved[2], "c");
  moved = std::move(small);
  EXPECT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0], "x");
  // The target held a heap block before the assignment and ends up inline like its source.
  EXPECT_FALSE(moved.isHeapStored());
}

// With a returning hook, a failed check refuses the access: nothing outside the elements is read or
// written, and mutating calls leave the array as it was.
TEST(Array, FailedChecksRefuseTheOperation) {
  ReturningAssertions hook;
  zuArray<int, 2> a{10, 20};
  a[2] = 99;        // goes to the spare element, not past the end
  // Must give 0 and not the 99 just written to the spare element.
  EXPECT_EQ(a[5], 0);  // reads a default value
  zuArray<int, 2> empty;
  EXPECT_EQ(empty.front(), 0);
  EXPECT_EQ(empty.back(), 0);
  empty.pop_back();
  EXPECT_FALSE(a.erase(2));
  // Index 2 would be a valid insert at the end; 3 lies beyond it.
  EXPECT_FALSE(a.insert(3, 1));
  // One each for the two indexings, front, back, pop_back, erase and insert.
  EXPECT_EQ(hook.failures.size(), 7u);
  EXPECT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0], 10);
  EXPECT_EQ(a[1], 20);
  EXPECT_TRUE(empty.empty());
}

TEST(Array, OutOfRangeWithoutHookRaises) {
  zuArray<int> a;
  EXPECT_THROW(a[0], std::runtime_error);
  EXPECT_THROW(a.back(), std::runtime_error);
}

TEST(Array, OversizedReserveIsRefused) {
  ReturningAssertions hook;
  zuArray<int, 4> a{1, 2};
  EXPECT_FALSE(a.reserve(size_t(1) << 40));
  EXPECT_EQ(a.size(), 2u);
  EXPECT_FALSE(a.isHeapStored());
  EXPECT_FALSE(hook.failures.empty());
}

}  // namespace
