/*
 * Checks the counted memory space behind NmMemoryObjectAttr and the reference-counted string that
 * allocates from it. Blocks carry a mark in the 16 bytes in front of them, which deallocate looks
 * at before it frees anything. The block and byte counters belong to the whole process, so the
 * tests take a reading first and compare differences. The switch test likewise puts the space back
 * as it found it, since later tests use the same one.
 */
#include "gui/nutmeg/nmmemory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "gui/tests/nmlog_capture.h"
#include "gui/nutmeg/nmsharedstring.h"

namespace nutmeg {
namespace {

// Inherits its operator new and delete, so plain new and delete expressions go through the counted
// space.
struct Widget : NmMemoryObjectAttr {
  int values[10] = {};
};

// Reads the mark from the start of the 16 bytes in front of a block. Valid only for a pointer that
// has those bytes before it.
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
  // Only the requested size is counted; the bytes holding the mark are left out.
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
    // Calls the operator directly to pass an alignment; 0 asks for the default, which depends on
    // the size.
    void* block = NmMemoryObjectAttr::operator new(row.size, row.alignment);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % row.expectedAlignment, 0u);
    EXPECT_EQ(NmOsMemorySpace::byteCount(), before + row.counted);
    // Writes the whole requested size, so a block that is too short or overlaps its own
    // bookkeeping can show up when it is freed.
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
  // Thread tracking is a count that goes up and down, and suppression overrides it while set: with
  // both on, tracking is inactive.
  space->setThreadTracking(true);
  EXPECT_TRUE(space->isTrackingActive());
  space->setThreadSuppression(true);
  EXPECT_FALSE(space->isTrackingActive());
  space->clearThreadSuppression();
  space->setThreadTracking(false);
  // At 0 already. If the count went to -1, the next enable would only bring it back to 0 and
  // tracking would stay off.
  space->setThreadTracking(false);  // never below 0
  EXPECT_FALSE(space->isTrackingActive());
  // The switch for the space as a whole works without any thread count.
  EXPECT_TRUE(space->setTracking(true));
  EXPECT_TRUE(space->isTrackingActive());
  space->setTracking(false);
}

TEST(NmMemory, ABlockWithoutTheLiveMarkIsReportedAndNotFreed) {
  // A block from another allocator, its 16 bytes in front holding no mark.
  auto* allocation = static_cast<unsigned char*>(std::calloc(1, 48));
  // The zeroed 16 bytes in front can be read but are not the live mark. The text starts right
  // after them.
  unsigned char* block = allocation + 16;
  std::memcpy(block, "still mine", 11);
#ifdef NDEBUG
  nutmeg::testing::captureLog();
  const int32_t blocks = NmOsMemorySpace::blockCount();
  // With NDEBUG the call logs an error and returns, leaving the counters and the block alone. In
  // other builds it ends the process, which the death test below runs in a child.
  NmOsMemorySpace::instance()->deallocate(block);
  EXPECT_EQ(nutmeg::testing::countLines(NmLogLevelError, "is not from this space"), 1);
  EXPECT_EQ(NmOsMemorySpace::blockCount(), blocks);
  EXPECT_STREQ(reinterpret_cast<char*>(block), "still mine");  // left alone (a sanitizer build checks)
#else
  EXPECT_DEATH(NmOsMemorySpace::instance()->deallocate(block), "live mark");
#endif
  // Frees the pointer calloc returned, not the block 16 bytes into it.
  std::free(allocation);
}

TEST(NmSharedString, OwnedAndBorrowedTexts) {
  const int32_t blocks = NmOsMemorySpace::blockCount();
  char text[] = "label";
  const struct {
    bool borrow;
    bool sharesCallersText;
  } rows[] = {{false, false}, {true, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.borrow);
    NmSharedString first = NmSharedString::create(text, row.borrow);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.borrowed(), row.borrow);
    EXPECT_EQ(first.c_str() == text, row.sharesCallersText);
    EXPECT_STREQ(first.c_str(), "label");
    // One block in both modes: a borrowed string still needs its counted record, and an owned one
    // keeps its text without a second block.
    EXPECT_EQ(NmOsMemorySpace::blockCount(), blocks + 1);
    {
      NmSharedString second = first;
      EXPECT_EQ(second.c_str(), first.c_str());
      EXPECT_EQ(first.refCount(), 2u);
    }
    EXPECT_EQ(first.refCount(), 1u);
    first.release();
    EXPECT_TRUE(first.empty());
    EXPECT_STREQ(first.c_str(), "");
    EXPECT_EQ(NmOsMemorySpace::blockCount(), blocks);  // the block went with the last reference
    EXPECT_STREQ(text, "label");                        // the caller's text is untouched either way
  }
}

TEST(NmSharedString, AnOwnedCopyOutlivesTheCallersBufferAndNullIsEmpty) {
  std::string source = "temporary";
  NmSharedString copy = NmSharedString::create(source.c_str(), false);
  source.assign("overwritten");
  EXPECT_STREQ(copy.c_str(), "temporary");
  NmSharedString assigned;
  assigned = copy;
  const NmSharedString& alias = assigned;
  assigned = alias;  // assigning what it holds keeps the count
  // Two holders, copy and assigned; alias is only a reference and adds none.
  EXPECT_EQ(copy.refCount(), 2u);
  EXPECT_STREQ(NmSharedString::create(nullptr, false).c_str(), "");
  EXPECT_STREQ(NmSharedString::create(nullptr, true).c_str(), "");
}

}  // namespace
}  // namespace nutmeg
