/*
 * Exercises an allocator that is set up once for the whole process, either over a caller's buffer
 * or over a pair of host functions, and then reached through a global pointer. Tests follow the
 * same path: fill a memory record, set up, allocate under a module and type label, release, and
 * check the usage counters. Because that state is global, a set-up must be followed by a release
 * before the next one is accepted, and the fixture's tear-down sees to this. The heap that manages
 * a buffer is also driven directly with random requests.
 */
#include "sprite_particles/allocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "spark/sprite_particles/src/allocator_buffer_heap.h"

namespace {

namespace sp = sprite_particles;

// These counters are shared by the whole program, so a test that reads them sets them to 0 first.
std::atomic<int> kitAllocatorHostAllocations{0};
std::atomic<int> kitAllocatorHostReleases{0};
void* kitAllocatorHostAllocate(size_t size, size_t alignment) {
  kitAllocatorHostAllocations.fetch_add(1);
  // The size is rounded up to a multiple of the alignment, as aligned_alloc traditionally demands:
  // 50 bytes at alignment 16 become (50 + 15) / 16 * 16 = 64.
  return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}
void kitAllocatorHostRelease(void* block) {
  kitAllocatorHostReleases.fetch_add(1);
  std::free(block);
}

// A 16-byte aligned buffer for the kit to work in.
struct KitAllocatorTestBuffer {
  // The size must be a multiple of 16 for aligned_alloc. Inside the initialisers the name refers
  // to the parameter, so the order of the members does not matter here.
  explicit KitAllocatorTestBuffer(size_t size) : bytes(static_cast<uint8_t*>(std::aligned_alloc(16, size))), size(size) {}
  ~KitAllocatorTestBuffer() { std::free(bytes); }
  uint8_t* bytes;
  size_t size;
};

sp::MemoryRecord kitAllocatorFunctionsRecord() {
  sp::MemoryRecord record;
  record.allocate = kitAllocatorHostAllocate;
  record.release = kitAllocatorHostRelease;
  return record;
}

class KitAllocatorTest : public testing::Test {
protected:
  // Runs after a failed ASSERT too, so an allocator left behind by one test does not make the next
  // test's set-up fail. It is harmless when the test has already released it.
  void TearDown() override { sp::releaseAllocator(); }
};

struct KitAllocatorRecordCase {
  const char* name;
  bool buffer;
  uint32_t bufferSize;
  bool allocate;
  bool release;
  bool accepted;
};

TEST_F(KitAllocatorTest, SetUpTakesABufferOrBothFunctionsAndRefusesAnythingElse) {
  // When a record offers both, the buffer wins and the functions go unused. One function without
  // the other is refused, and so is a 16-byte buffer, which leaves no room for managing blocks.
  const KitAllocatorRecordCase cases[] = {
      {"buffer", true, 4096, false, false, true},
      {"both functions", false, 0, true, true, true},
      {"buffer before functions", true, 4096, true, true, true},
      {"empty record", false, 0, false, false, false},
      {"allocate only", false, 0, true, false, false},
      {"release only", false, 0, false, true, false},
      {"buffer of size 0", true, 0, false, false, false},
      {"buffer too small to manage", true, 16, false, false, false},
  };
  KitAllocatorTestBuffer buffer(4096);
  for (const KitAllocatorRecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    sp::MemoryRecord record;
    record.buffer = c.buffer ? buffer.bytes : nullptr;
    record.bufferSize = c.bufferSize;
    record.allocate = c.allocate ? kitAllocatorHostAllocate : nullptr;
    record.release = c.release ? kitAllocatorHostRelease : nullptr;
    // Reset before the set-up, so the expected count of 1 below also shows that setting up takes
    // nothing from the host function.
    kitAllocatorHostAllocations = 0;
    EXPECT_EQ(sp::setUpAllocator(record), c.accepted);
    EXPECT_EQ(sp::globalAllocator() != nullptr, c.accepted);
    if (c.accepted) {
      void* block = sp::globalAllocator()->allocate(64, "Kit", "Case", __FILE__, __LINE__);
      ASSERT_NE(block, nullptr);
      // Tells the two modes apart by address: a block from the host functions lies outside the
      // buffer.
      bool inBuffer = block >= buffer.bytes && block < buffer.bytes + buffer.size;
      EXPECT_EQ(inBuffer, c.buffer);
      EXPECT_EQ(kitAllocatorHostAllocations.load(), c.buffer ? 0 : 1);
      sp::globalAllocator()->release(block);
    }
    // Called after refused set-ups as well, where it must do nothing.
    sp::releaseAllocator();
    EXPECT_EQ(sp::globalAllocator(), nullptr);
  }
}

TEST_F(KitAllocatorTest, ASecondSetUpWithoutAReleaseIsRefused) {
  ASSERT_TRUE(sp::setUpAllocator(kitAllocatorFunctionsRecord()));
  sp::Allocator* first = sp::globalAllocator();
  // The refusal must leave the first allocator in place, since blocks already handed out belong to
  // it.
  EXPECT_FALSE(sp::setUpAllocator(kitAllocatorFunctionsRecord()));
  EXPECT_EQ(sp::globalAllocator(), first);
  sp::releaseAllocator();
  EXPECT_TRUE(sp::setUpAllocator(kitAllocatorFunctionsRecord()));
}

TEST_F(KitAllocatorTest, BlocksAreAlignedAndCountedByLabelInBothModes) {
  kitAllocatorHostAllocations = 0;
  kitAllocatorHostReleases = 0;
  KitAllocatorTestBuffer buffer(1 << 16);
  sp::MemoryRecord bufferRecord;
  bufferRecord.buffer = buffer.bytes;
  bufferRecord.bufferSize = uint32_t(buffer.size);
  for (const sp::MemoryRecord& record : {bufferRecord, kitAllocatorFunctionsRecord()}) {
    SCOPED_TRACE(record.buffer != nullptr ? "buffer" : "functions");
    ASSERT_TRUE(sp::setUpAllocator(record));
    sp::Allocator* allocator = sp::globalAllocator();
    std::vector<void*> blocks;
    // The sizes surround the 16-byte alignment step: 15, 16 and 17 show an error in the rounding
    // that round numbers would miss.
    for (uint32_t size : {1u, 15u, 16u, 17u, 100u, 1000u}) {
      void* block = allocator->allocate(size, "Kit", "Emitter", __FILE__, __LINE__);
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << size;
      // Writes the block to its full requested size, so bookkeeping that overlaps it would be
      // damaged and upset the releases below.
      std::memset(block, 0xAB, size);
      blocks.push_back(block);
    }
    // The same label through other copies of the texts counts together.
    std::string module = "Kit", type = "Emitter";
    // Passes label texts stored at other addresses, so labels must be compared by content and not
    // by pointer.
    void* transient = allocator->allocateTransient(50, module.c_str(), type.c_str(), __FILE__, __LINE__);
    void* other = allocator->allocate(7, "Kit", "Sound", __FILE__, __LINE__);
    // Counts the requested bytes, without rounding or bookkeeping: 1199 for this label. With the 7
    // bytes under the other label the total is 1206 in 6 + 1 + 1 = 8 blocks.
    EXPECT_EQ(sp::allocatorBytesByType("Kit", "Emitter"), 1 + 15 + 16 + 17 + 100 + 1000 + 50u);
    EXPECT_EQ(sp::allocatorBytesByType("Kit", "Sound"), 7u);
    EXPECT_EQ(sp::allocatorBytesByType("Kit", "Never"), 0u);
    EXPECT_EQ(sp::allocatorUsage().blocksInUse, 8u);
    EXPECT_EQ(sp::allocatorUsage().bytesInUse, 1 + 15 + 16 + 17 + 100 + 1000 + 50 + 7u);

    // The 1000-byte block. With the 50 transient bytes gone too, the label drops from 1199 to 149,
    // while the peak has to stay at 1206.
    allocator->release(blocks[5]);
    allocator->release(transient);
    EXPECT_EQ(sp::allocatorBytesByType("Kit", "Emitter"), 1 + 15 + 16 + 17 + 100u);
    sp::AllocatorUsage usage = sp::allocatorUsage();
    EXPECT_EQ(usage.bytesInUse, 1 + 15 + 16 + 17 + 100 + 7u);
    EXPECT_EQ(usage.peakBytesInUse, 1 + 15 + 16 + 17 + 100 + 1000 + 50 + 7u);
    for (size_t i = 0; i < 5; ++i) allocator->release(blocks[i]);
    allocator->release(other);
    allocator->release(nullptr);
    EXPECT_EQ(sp::allocatorUsage().blocksInUse, 0u);
    EXPECT_EQ(sp::allocatorUsage().bytesInUse, 0u);
    sp::releaseAllocator();
  }
  // Read after the allocator is released, so memory it took from the host for itself would have to
  // be returned as well.
  EXPECT_EQ(kitAllocatorHostAllocations.load(), kitAllocatorHostReleases.load());
}

TEST_F(KitAllocatorTest, ReleasingTwiceOrReleasingAForeignPointerChangesNothing) {
  KitAllocatorTestBuffer buffer(4096);
  sp::MemoryRecord record;
  record.buffer = buffer.bytes;
  record.bufferSize = 4096;
  ASSERT_TRUE(sp::setUpAllocator(record));
  sp::Allocator* allocator = sp::globalAllocator();
  void* kept = allocator->allocate(32, "Kit", "Kept", __FILE__, __LINE__);
  void* block = allocator->allocate(32, "Kit", "Twice", __FILE__, __LINE__);
  allocator->release(block);
  int outside[8];
  // Capturing starts after the valid release, so just the three wrong ones below can be counted: a
  // block already released, an address on the stack, and an aligned address inside a block that is
  // still in use.
  testing::internal::CaptureStderr();
  allocator->release(block);
  allocator->release(outside);
  allocator->release(static_cast<uint8_t*>(kept) + 16);
  std::string errors = testing::internal::GetCapturedStderr();
  size_t refusals = 0;
  for (size_t at = errors.find("not a kit block in use"); at != std::string::npos;
       at = errors.find("not a kit block in use", at + 1)) {
    ++refusals;
  }
  EXPECT_EQ(refusals, 3u) << errors;
  // The refused calls must not touch the counters: the kept block is still there with its 32
  // bytes.
  EXPECT_EQ(sp::allocatorUsage().blocksInUse, 1u);
  EXPECT_EQ(sp::allocatorBytesByType("Kit", "Kept"), 32u);
  allocator->release(kept);
  EXPECT_EQ(sp::allocatorUsage().blocksInUse, 0u);
}

TEST_F(KitAllocatorTest, ReleaseReportsTheBlocksStillHeldByLabel) {
  ASSERT_TRUE(sp::setUpAllocator(kitAllocatorFunctionsRecord()));
  void* leaked = sp::globalAllocator()->allocate(48, "SPFXEngine", "Leaky", __FILE__, __LINE__);
  ASSERT_NE(leaked, nullptr);
  testing::internal::CaptureStderr();
  sp::releaseAllocator();
  std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("1 blocks (48 bytes) still allocated"), std::string::npos) << errors;
  EXPECT_NE(errors.find("SPFXEngine/Leaky: 48 bytes"), std::string::npos) << errors;
  EXPECT_EQ(sp::allocatorUsage().blocksInUse, 0u);
  // Releasing the allocator reports a held block but does not return it to the host, so the test
  // frees it. The host's block starts 16 bytes before the pointer handed out, and this line has to
  // follow if that distance changes.
  std::free(static_cast<uint8_t*>(leaked) - 16);
}

TEST_F(KitAllocatorTest, AFullBufferAnswersNullAndEverythingFreedCoalescesBackToOneBlock) {
  KitAllocatorTestBuffer buffer(1 << 14);
  sp::MemoryRecord record;
  record.buffer = buffer.bytes;
  record.bufferSize = 1 << 14;
  ASSERT_TRUE(sp::setUpAllocator(record));
  sp::Allocator* allocator = sp::globalAllocator();
  std::vector<void*> blocks;
  while (void* block = allocator->allocate(100, "Kit", "Fill", __FILE__, __LINE__)) blocks.push_back(block);
  // A loose lower bound, which leaves room for each block's bookkeeping: 16384 bytes would hold
  // 163 blocks of 100 without it.
  EXPECT_GT(blocks.size(), 50u);
  EXPECT_EQ(allocator->allocate(100, "Kit", "Fill", __FILE__, __LINE__), nullptr);
  // Every other block, then the rest: the gaps merge with both neighbours.
  for (size_t i = 0; i < blocks.size(); i += 2) allocator->release(blocks[i]);
  // About half of the buffer is free by now, but in separate gaps of roughly 100 bytes, so 1000
  // contiguous bytes cannot be found.
  EXPECT_EQ(allocator->allocate(1000, "Kit", "Big", __FILE__, __LINE__), nullptr);
  for (size_t i = 1; i < blocks.size(); i += 2) allocator->release(blocks[i]);
  // 16320 of the 16384 bytes fit only if the gaps have merged into a single block, with 64 bytes
  // left for bookkeeping.
  void* whole = allocator->allocate((1 << 14) - 64, "Kit", "Big", __FILE__, __LINE__);
  EXPECT_NE(whole, nullptr);
  allocator->release(whole);
}

TEST_F(KitAllocatorTest, TransientBlocksComeFromTheOtherEndOfTheBuffer) {
  KitAllocatorTestBuffer buffer(1 << 14);
  sp::MemoryRecord record;
  record.buffer = buffer.bytes;
  record.bufferSize = 1 << 14;
  ASSERT_TRUE(sp::setUpAllocator(record));
  sp::Allocator* allocator = sp::globalAllocator();
  void* lasting = allocator->allocate(64, "Kit", "Lasting", __FILE__, __LINE__);
  void* transient = allocator->allocateTransient(64, "Kit", "Request", __FILE__, __LINE__);
  // The margin of 1024 bytes at either end allows for bookkeeping without fixing its exact size.
  EXPECT_LT(lasting, static_cast<void*>(buffer.bytes + 1024));
  EXPECT_GT(transient, static_cast<void*>(buffer.bytes + (1 << 14) - 1024));
  allocator->release(lasting);
  allocator->release(transient);
}

TEST(KitAllocatorBufferHeap, RandomTakesAndReleasesNeverOverlapAndEndInOneFreeBlock) {
  KitAllocatorTestBuffer buffer(1 << 16);
  sp::BufferHeap heap;
  ASSERT_TRUE(heap.attach(buffer.bytes + 3, buffer.size - 3));  // an unaligned start is rounded up
  const uint64_t capacity = heap.capacity();
  EXPECT_EQ(capacity % 16, 0u);
  // A fixed seed repeats the same sequence in each run, so a failing step can be reproduced.
  std::mt19937 random(1234);
  struct Held {
    uint8_t* block;
    uint32_t size;
    uint8_t fill;
  };
  std::vector<Held> held;
  for (int step = 0; step < 20000; ++step) {
    // Takes are about twice as likely as releases, so the heap fills up and a null answer is an
    // expected result, skipped below.
    if (held.empty() || random() % 3 != 0) {
      uint32_t size = 1 + random() % 700;
      auto* block = static_cast<uint8_t*>(heap.allocate(size, random() % 2 == 0));
      if (block == nullptr) continue;
      ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
      // The low byte of the step number, so step 300 gives 44. Blocks taken close together in time
      // get different values, and an overlap overwrites bytes that the count at release then
      // finds.
      uint8_t fill = uint8_t(step);
      std::memset(block, fill, size);
      held.push_back({block, size, fill});
    } else {
      size_t index = random() % held.size();
      Held victim = held[index];
      // Fills the hole with the last entry, which is cheap and needs no order; the victim was
      // copied out first.
      held[index] = held.back();
      held.pop_back();
      ASSERT_EQ(std::count(victim.block, victim.block + victim.size, victim.fill), victim.size) << step;
      ASSERT_TRUE(heap.release(victim.block));
      // The second release follows at once, before another take could hand out the same address
      // again.
      ASSERT_FALSE(heap.release(victim.block));
    }
  }
  for (const Held& h : held) {
    ASSERT_EQ(std::count(h.block, h.block + h.size, h.fill), h.size);
    ASSERT_TRUE(heap.release(h.block));
  }
  EXPECT_EQ(heap.freeBlockCount(), 1u);
  EXPECT_EQ(heap.freeBytes(), capacity);
  // Even a single free block gives up one tag's worth of bytes, while the free byte count above
  // includes it.
  EXPECT_EQ(heap.largestFreeBlock(), capacity - sp::BufferHeap::kTagBytes);
}

TEST_F(KitAllocatorTest, ManyThreadsShareTheBufferWithoutLosingABlock) {
  KitAllocatorTestBuffer buffer(1 << 20);
  sp::MemoryRecord record;
  record.buffer = buffer.bytes;
  record.bufferSize = 1 << 20;
  ASSERT_TRUE(sp::setUpAllocator(record));
  // The threads only count damaged blocks, and the main thread asserts on the total after joining
  // them.
  std::atomic<int> corrupted{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &corrupted] {
      std::mt19937 random(t);
      sp::Allocator* allocator = sp::globalAllocator();
      std::vector<std::pair<uint8_t*, uint32_t>> held;
      for (int step = 0; step < 3000; ++step) {
        // Holds at most 20 blocks of up to 500 bytes per thread, so 8 threads ask for at most
        // 80000 bytes at a time, far below the 1 MiB buffer.
        if (held.size() < 20 && random() % 2 == 0) {
          uint32_t size = 1 + random() % 500;
          auto* block = static_cast<uint8_t*>(
              random() % 2 ? allocator->allocate(size, "Kit", "Threads", __FILE__, __LINE__)
                           : allocator->allocateTransient(size, "Kit", "Threads", __FILE__, __LINE__));
          if (block == nullptr) continue;
          // Each thread writes its own value, 1 to 8, so a block handed to two threads shows up as
          // a wrong count.
          std::memset(block, t + 1, size);
          held.emplace_back(block, size);
        } else if (!held.empty()) {
          auto [block, size] = held.back();
          held.pop_back();
          if (std::count(block, block + size, uint8_t(t + 1)) != size) corrupted.fetch_add(1);
          allocator->release(block);
        }
      }
      for (auto [block, size] : held) allocator->release(block);
    });
  }
  // The counters are exact only once the threads have released what they still held.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(corrupted.load(), 0);
  EXPECT_EQ(sp::allocatorUsage().blocksInUse, 0u);
  EXPECT_EQ(sp::allocatorBytesByType("Kit", "Threads"), 0u);
  EXPECT_GT(sp::allocatorUsage().peakBytesInUse, 0u);
  // Succeeds only if the blocks of all the threads merged back into one, leaving 64 bytes for
  // bookkeeping.
  void* whole = sp::globalAllocator()->allocate((1 << 20) - 64, "Kit", "Whole", __FILE__, __LINE__);
  EXPECT_NE(whole, nullptr);
  sp::globalAllocator()->release(whole);
}

// Does without the fixture because nothing is set up; it relies on earlier tests having released
// the global allocator. The queries must answer zero instead of needing an allocator.
TEST(KitAllocatorOutsideSetUp, UsageIsZeroAndThereIsNoAllocator) {
  EXPECT_EQ(sp::globalAllocator(), nullptr);
  EXPECT_EQ(sp::allocatorUsage().bytesInUse, 0u);
  EXPECT_EQ(sp::allocatorBytesByType("Kit", "Emitter"), 0u);
  sp::releaseAllocator();  // nothing set up: nothing happens
}

}  // namespace
