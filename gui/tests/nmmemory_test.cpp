#include "nutmeg/nmmemory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace nutmeg {
namespace {

struct Widget : NmMemoryObjectAttr {
  int values[10] = {};
};

uint64_t markOf(void* block) {
  uint64_t mark;
  std::memcpy(&mark, static_cast<unsigned char*>(block) - 16, sizeof mark);
  return mark;
}

TEST(NmMemory, ObjectsLiveInTheCountedSpace) {
  NmOsMemorySpace* space = NmOsMemorySpace::instance();
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(NmOsMemorySpace::current(), space);
  const int32_t blocks = NmOsMemorySpace::blockCount();
  const uint64_t bytes = NmOsMemorySpace::byteCount();
  auto* widget = new Widget;
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(widget) % 16, 0u);
  EXPECT_EQ(markOf(widget), NmOsMemorySpace::kLiveMark);
  EXPECT_EQ(NmOsMemorySpace::blockCount(), blocks + 1);
  EXPECT_EQ(NmOsMemorySpace::byteCount(), bytes + sizeof(Widget));
  delete widget;
  EXPECT_EQ(NmOsMemorySpace::blockCount(), blocks);
  EXPECT_EQ(NmOsMemorySpace::byteCount(), bytes);
}

TEST(NmMemory, GeneralAllocationSizesAndAlignments) {
  const struct {
    size_t size, alignment;
    size_t expectedAlignment;
    uint64_t counted;
  } rows[] = {
      {0, 0, 4, 1},        // size 0 counts as 1
      {15, 0, 4, 15},      // below 16: alignment 4
      {16, 0, 16, 16},     // otherwise 16
      {40, 64, 64, 40},    // a larger alignment is kept by the block itself
      {8, 4096, 4096, 8},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.size);
    const uint64_t before = NmOsMemorySpace::byteCount();
    void* block = NmMemoryObjectAttr::operator new(row.size, row.alignment);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % row.expectedAlignment, 0u);
    EXPECT_EQ(NmOsMemorySpace::byteCount(), before + row.counted);
    std::memset(block, 0xAB, row.size);
    NmMemoryObjectAttr::operator delete(block);
    EXPECT_EQ(NmOsMemorySpace::byteCount(), before);
  }
  EXPECT_EQ(NmOsMemorySpace::instance()->allocate(8, 24), nullptr);  // not a power of two
}

TEST(NmMemory, SwitchesAndThreadCounts) {
  NmOsMemorySpace* space = NmOsMemorySpace::instance();
  EXPECT_TRUE(space->getOption1());
  EXPECT_FALSE(space->getOption2());
  EXPECT_FALSE(space->isTrackingActive());
  space->setThreadTracking(true);
  EXPECT_TRUE(space->isTrackingActive());
  space->setThreadSuppression(true);
  EXPECT_FALSE(space->isTrackingActive());
  space->clearThreadSuppression();
  space->setThreadTracking(false);
  space->setThreadTracking(false);  // never below 0
  EXPECT_FALSE(space->isTrackingActive());
  EXPECT_TRUE(space->setTracking(true));
  EXPECT_TRUE(space->isTrackingActive());
  space->setTracking(false);
}

}  // namespace
}  // namespace nutmeg
