// Memory blocks of the flat interface.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/foundation/tests/captured_log.h"
#include "zu/tov/memory.h"

namespace {

// Covers both origins of a block: memory allocated by the call, and a reference to the caller's
// own bytes. Zero is a valid size for an allocation, while negative and very large sizes are
// refused.
TEST(MemoryBlocks, AllocateAndReference) {
  struct Row {
    int32_t size;
    tovStatus status;
  } rows[] = {{0, tovSUCCESS}, {100, tovSUCCESS}, {-1, tovERROR_INVALID_ARGS}, {1 << 30, tovERROR_INVALID_ARGS}};
  for (const Row& r : rows) {
    tov::Memory* block = nullptr;
    EXPECT_EQ(tovMemoryAllocate(r.size, &block), r.status) << r.size;
    if (r.status != tovSUCCESS) {
      EXPECT_EQ(block, nullptr);
      continue;
    }
    void* p = nullptr;
    EXPECT_EQ(tovGetMemoryPointer(block, &p), tovSUCCESS);
    EXPECT_NE(p, nullptr);   // even for 0 bytes
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    // The size reported is the one asked for, so 0 stays 0 although the pointer is valid.
    EXPECT_EQ(tovGetMemorySize(block), uint32_t(r.size));
    EXPECT_EQ(tovMemoryRelease(block), tovSUCCESS);
  }
  EXPECT_EQ(tovMemoryAllocate(4, nullptr), tovERROR_INVALID_ARGS);

  char text[] = "borrowed";
  tov::Memory* ref = nullptr;
  ASSERT_EQ(tovMemoryReference(text, sizeof(text), &ref), tovSUCCESS);
  void* p = nullptr;
  tovGetMemoryPointer(ref, &p);
  // The very address passed in, so nothing was copied and text must outlive the block.
  EXPECT_EQ(p, text);
  EXPECT_EQ(tovGetMemorySize(ref), sizeof(text));
  // Both refused calls must leave ref as it was: the lock below still expects the borrowed block.
  EXPECT_EQ(tovMemoryReference(text, 1u << 30, &ref), tovERROR_INVALID_ARGS);
  EXPECT_EQ(tovMemoryReference(nullptr, 4, &ref), tovERROR_INVALID_ARGS);
  {
    CapturedLog log;
    EXPECT_EQ(tovMemoryLock(ref, &p), tovERROR_NO_INSTANCE);
    // p held the address of text until now, so null shows that the refused lock cleared it.
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> !\"読み取り専用バッファはロック不可\""), 1);
  }
  tovMemoryRelease(ref);
  EXPECT_STREQ(text, "borrowed");   // not freed, not changed
}

TEST(MemoryBlocks, LockingAndCounting) {
  tov::Memory* block = nullptr;
  ASSERT_EQ(tovMemoryAllocate(8, &block), tovSUCCESS);
  CapturedLog log;
  void* p = nullptr;
  EXPECT_EQ(tovMemoryLock(block, &p), tovSUCCESS);
  ASSERT_NE(p, nullptr);
  // Seven digits and the closing zero fill the eight bytes exactly.
  std::memcpy(p, "1234567", 8);
  void* again = reinterpret_cast<void*>(1);
  EXPECT_EQ(tovMemoryLock(block, &again), tovERROR_NO_INSTANCE);
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> !\"多重ロック不可\""), 1);
  // A locked block still answers.
  void* seen = nullptr;
  EXPECT_EQ(tovGetMemoryPointer(block, &seen), tovSUCCESS);
  EXPECT_EQ(seen, p);
  EXPECT_EQ(tovGetMemorySize(block), 8u);
  EXPECT_EQ(tovMemoryUnlock(block), tovSUCCESS);
  // The extra unlock still returns success; only the log line checked below tells it apart.
  EXPECT_EQ(tovMemoryUnlock(block), tovSUCCESS);
  EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> !\"ロックされていない\""), 1);
  // Two grabs and three releases: freed by the third.
  tovMemoryGrab(block);
  tovMemoryGrab(block);
  tovMemoryRelease(block);
  tovMemoryRelease(block);
  // The count went from 1 to 3 and back to 1, so the bytes must still be there.
  EXPECT_STREQ(static_cast<const char*>(seen), "1234567");
  tovMemoryRelease(block);
  EXPECT_EQ(tovMemoryLock(nullptr, &p), tovERROR_INVALID_ARGS);
  EXPECT_EQ(tovMemoryLock(block, nullptr), tovERROR_INVALID_ARGS);
  EXPECT_EQ(tovGetMemoryPointer(nullptr, &p), tovERROR_INVALID_ARGS);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(tovGetMemorySize(nullptr), 0u);
}

}  // namespace
