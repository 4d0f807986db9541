#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/returning_assertions.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/memory.h"
#include "zu/foundation/memorybuffer.h"

namespace {

using Handle = zuMemoryBuffer::Handle;

// Counts engine allocations and releases and assertion failures while it lives.
class MemoryBufferTest : public ::testing::Test {
protected:
  void SetUp() override {
    zuMemoryProvider::setAllocationHook([this](zuMemoryHeap*, void*, int32_t delta) {
      (delta >= 0 ? allocations_ : releases_)++;
    });
  }
  void TearDown() override { zuMemoryProvider::setAllocationHook(nullptr); }
  int softChecks(const char* text) { return log_.count(zuLOG_ERROR, std::string("<DEBUG_ASSERT> !\"") + text + "\""); }
  CapturedLog log_;
  int allocations_ = 0;
  int releases_ = 0;
  ReturningAssertions assertions_;
  std::vector<std::string>& failures_ = assertions_.failures;
};

struct WriteCase {
  uint32_t offset;
  uint32_t length;
  int copied;
};

class MemoryBufferWrite : public MemoryBufferTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(MemoryBufferWrite, CopiesUpToTheEnd) {
  const WriteCase c = GetParam();
  Handle h;
  ASSERT_TRUE(zuMemoryBuffer::allocate(h, 16, 0));
  std::memset(zuMemoryBuffer::lock(h), 0xAA, 16);
  zuMemoryBuffer::unlock(h);
  const uint8_t source[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  EXPECT_EQ(zuMemoryBuffer::write(h, c.offset, source, c.length), c.copied);
  const uint8_t* bytes = static_cast<const uint8_t*>(h->data());
  for (uint32_t i = 0; i < 16; ++i) {
    const bool written = i >= c.offset && i < c.offset + uint32_t(c.copied);
    EXPECT_EQ(bytes[i], written ? source[i - c.offset] : 0xAA) << "byte " << i;
  }
  EXPECT_FALSE(h->isLocked());
  EXPECT_TRUE(failures_.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, MemoryBufferWrite,
                         ::testing::Values(WriteCase{10, 8, 6}, WriteCase{0, 16, 16}, WriteCase{0, 32, 16},
                                           WriteCase{15, 1, 1}, WriteCase{16, 4, 0}, WriteCase{40, 4, 0},
                                           WriteCase{3, 0, 0}));

TEST_F(MemoryBufferTest, CreateCopiesIntoAnOwnedWritableBuffer) {
  Handle h;
  ASSERT_TRUE(zuMemoryBuffer::create(h, "hello", 5, 0));
  EXPECT_EQ(h->size(), 5u);
  EXPECT_EQ(std::memcmp(h->data(), "hello", 5), 0);
  EXPECT_TRUE(h->ownsData());
  EXPECT_FALSE(h->isReadOnly());
  EXPECT_EQ(h->referenceCount(), 1);
}

TEST_F(MemoryBufferTest, AllocateHonoursAlignment) {
  for (int alignment : {16, 64, 256}) {
    Handle h;
    ASSERT_TRUE(zuMemoryBuffer::allocate(h, 40, alignment));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h->data()) % alignment, 0u) << alignment;
  }
}

TEST_F(MemoryBufferTest, AttachedBytesAreReadOnly) {
  uint8_t borrowed[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  Handle h;
  ASSERT_TRUE(zuMemoryBuffer::attach(h, borrowed, sizeof borrowed));
  EXPECT_TRUE(h->isReadOnly());
  EXPECT_FALSE(h->ownsData());
  EXPECT_EQ(h->data(), borrowed);
  EXPECT_EQ(zuMemoryBuffer::write(h, 0, "xx", 2), -1);
  EXPECT_EQ(zuMemoryBuffer::lock(h), nullptr);
  EXPECT_EQ(borrowed[0], 1);
  EXPECT_EQ(softChecks("バッファが読み取り専用です"), 1);
  EXPECT_EQ(softChecks("読み取り専用バッファはロック不可"), 1);
  EXPECT_FALSE(h->isLocked());
}

TEST_F(MemoryBufferTest, SecondLockIsRefusedUntilUnlocked) {
  Handle h;
  ASSERT_TRUE(zuMemoryBuffer::allocate(h, 8, 0));
  void* first = zuMemoryBuffer::lock(h);
  EXPECT_EQ(first, h->data());
  EXPECT_EQ(zuMemoryBuffer::lock(h), nullptr);
  // write cannot lock either: an assertion failure, nothing copied
  EXPECT_EQ(zuMemoryBuffer::write(h, 0, "ab", 2), 0);
  EXPECT_EQ(failures_, std::vector<std::string>{"false"});
  EXPECT_EQ(softChecks("多重ロック不可"), 2);
  zuMemoryBuffer::unlock(h);
  EXPECT_FALSE(h->isLocked());
  EXPECT_EQ(zuMemoryBuffer::lock(h), first);
  zuMemoryBuffer::unlock(h);
}

TEST_F(MemoryBufferTest, UnlockWithoutLockChangesNothing) {
  Handle none;
  zuMemoryBuffer::unlock(none);
  Handle h;
  ASSERT_TRUE(zuMemoryBuffer::allocate(h, 8, 0));
  zuMemoryBuffer::unlock(h);
  EXPECT_FALSE(h->isLocked());
  EXPECT_TRUE(failures_.empty());
  EXPECT_EQ(softChecks("ロックされていない"), 2);
}

TEST_F(MemoryBufferTest, LastReleaseOfAttachedBufferFreesOnlyTheRecord) {
  uint8_t borrowed[4] = {9, 9, 9, 9};
  {
    Handle h;
    ASSERT_TRUE(zuMemoryBuffer::attach(h, borrowed, 4));
    Handle copy = h;
    EXPECT_EQ(h->referenceCount(), 2);
  }
  EXPECT_EQ(allocations_, 1);
  EXPECT_EQ(releases_, 1);
  EXPECT_EQ(borrowed[3], 9);
}

TEST_F(MemoryBufferTest, LastReleaseOfAllocatedBufferFreesBytesAndRecord) {
  {
    Handle h;
    ASSERT_TRUE(zuMemoryBuffer::allocate(h, 100, 16));
    zuMemoryBuffer* raw = h.get();
    raw->grab();
    EXPECT_FALSE(raw->release());
  }
  EXPECT_EQ(allocations_, 2);
  EXPECT_EQ(releases_, 2);
}

TEST_F(MemoryBufferTest, AttachOverALockedBufferIsRefused) {
  Handle h;
  ASSERT_TRUE(zuMemoryBuffer::allocate(h, 8, 0));
  zuMemoryBuffer* locked = h.get();
  ASSERT_NE(zuMemoryBuffer::lock(h), nullptr);
  const int allocationsBefore = allocations_, releasesBefore = releases_;
  uint8_t other[2] = {};
  EXPECT_FALSE(zuMemoryBuffer::attach(h, other, 2));
  EXPECT_FALSE(zuMemoryBuffer::allocate(h, 32, 0));
  EXPECT_EQ(h.get(), locked);
  EXPECT_EQ(softChecks("ロック状態でメモリ解放はできません"), 2);
  // The bytes allocate made for the refused buffer were given back.
  EXPECT_EQ(allocations_ - allocationsBefore, releases_ - releasesBefore);
  zuMemoryBuffer::unlock(h);
  EXPECT_TRUE(zuMemoryBuffer::attach(h, other, 2));
  EXPECT_NE(h.get(), locked);
}

TEST_F(MemoryBufferTest, LockedBufferIsNotFreedByItsLastRelease) {
  Handle h;
  ASSERT_TRUE(zuMemoryBuffer::allocate(h, 8, 0));
  zuMemoryBuffer* raw = h.get();
  uint8_t* bytes = static_cast<uint8_t*>(zuMemoryBuffer::lock(h));
  ASSERT_NE(bytes, nullptr);
  h.detach();
  EXPECT_FALSE(raw->release());
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_EQ(failures_[0], "!locked && \"ロック状態でメモリ解放はできません\"");
  bytes[7] = 1;  // the user of the lock still holds valid bytes
  Handle again(raw);
  zuMemoryBuffer::unlock(again);
  const int releasesBefore = releases_;
  again.reset();
  EXPECT_EQ(releases_ - releasesBefore, 2);
}

TEST_F(MemoryBufferTest, OversizedOrMissingBytesAreRefused) {
  Handle h;
  uint8_t byte = 0;
  EXPECT_FALSE(zuMemoryBuffer::attach(h, &byte, zuMemoryBuffer::kMaxSize + 1));
  EXPECT_FALSE(zuMemoryBuffer::allocate(h, zuMemoryBuffer::kMaxSize + 1, 0));
  EXPECT_FALSE(zuMemoryBuffer::attach(h, nullptr, 4));
  EXPECT_FALSE(h);
  EXPECT_EQ(failures_.size(), 3u);
}

TEST_F(MemoryBufferTest, WriteWithoutBufferIsRefused) {
  Handle none;
  EXPECT_EQ(zuMemoryBuffer::write(none, 0, "a", 1), -1);
  EXPECT_EQ(failures_.size(), 1u);
}

}  // namespace
