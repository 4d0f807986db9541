/*
 * Checks how kit objects, plain structs and containers draw on one shared allocator, and how each
 * reports a lack of room. Counting functions sit between the allocator and the host's memory, so a
 * test can compare the bytes filed under a type name with the calls that reached the host. The
 * fixture sets the allocator up and releases it around each of its tests; the no-room test does
 * this itself because it also needs the state before set-up. The last test only compares records
 * and sets up no allocator.
 */
#include "spark/spfxengine/src/engine/allocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "spark/spfxengine/tests/spfx_host_memory.h"
#include "spfxengine/spfxengine.h"

namespace {

namespace sp = sprite_particles;

// Globals, because the record takes plain functions whose arguments leave no place for a counter.
// The fixture sets both to zero before each of its tests.
int spfxAllocatorHostAllocations = 0;
int spfxAllocatorHostReleases = 0;
void* spfxAllocatorHostAllocate(size_t size, size_t alignment) {
  ++spfxAllocatorHostAllocations;
  return spfxHostAllocate(size, alignment);
}
void spfxAllocatorHostRelease(void* block) {
  ++spfxAllocatorHostReleases;
  spfxHostRelease(block);
}

class SpfxAllocatorTest : public testing::Test {
protected:
  void SetUp() override {
    spfxAllocatorHostAllocations = spfxAllocatorHostReleases = 0;
    sp::MemoryRecord record;
    record.allocate = spfxAllocatorHostAllocate;
    record.release = spfxAllocatorHostRelease;
    ASSERT_TRUE(sp::setUpAllocator(record));
  }
  void TearDown() override { sp::releaseAllocator(); }
};

// Deriving from KitObject lets the tagged new and plain delete work on it; the flag makes the
// constructor throw after its memory has been obtained.
struct SpfxAllocatorProbe : SPFXEngine::KitObject {
  explicit SpfxAllocatorProbe(bool fail) {
    if (fail) throw std::runtime_error("refused");
  }
  virtual ~SpfxAllocatorProbe() = default;
  double payload[5] = {};
};

TEST_F(SpfxAllocatorTest, ObjectsComeFromTheKitUnderTheirTypeNameAndGoBackOnDelete) {
  auto* probe = new (SPFX_TAG("Probe")) SpfxAllocatorProbe(false);
  ASSERT_NE(probe, nullptr);
  // The match is exact, so the count by type holds the object's size without any bookkeeping of
  // the allocator.
  EXPECT_EQ(sp::allocatorBytesByType("SPFXEngine", "Probe"), sizeof(SpfxAllocatorProbe));
  EXPECT_EQ(spfxAllocatorHostAllocations, 1);
  delete probe;
  EXPECT_EQ(sp::allocatorBytesByType("SPFXEngine", "Probe"), 0u);
  EXPECT_EQ(spfxAllocatorHostReleases, 1);
}

TEST_F(SpfxAllocatorTest, AThrowingConstructorGivesItsMemoryBackAndTheExceptionPassesOn) {
  // When a constructor throws, the language calls the operator delete that matches the tagged new;
  // without that match the block would stay in use.
  EXPECT_THROW((void)new (SPFX_TAG("Probe")) SpfxAllocatorProbe(true), std::runtime_error);
  EXPECT_EQ(spfxAllocatorHostAllocations, 1);
  EXPECT_EQ(spfxAllocatorHostReleases, 1);
  EXPECT_EQ(sp::allocatorUsage().blocksInUse, 0u);

  // Has no KitObject base, so it goes through createObject and destroyObject, which must give the
  // same guarantee.
  struct Plain {
    explicit Plain(int value) {
      if (value < 0) throw std::invalid_argument("negative");
    }
  };
  EXPECT_THROW(SPFXEngine::createObject<Plain>(SPFX_TAG("Plain"), -1), std::invalid_argument);
  Plain* plain = SPFXEngine::createObject<Plain>(SPFX_TAG("Plain"), 1);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(sp::allocatorBytesByType("SPFXEngine", "Plain"), sizeof(Plain));
  SPFXEngine::destroyObject(plain);
  EXPECT_EQ(sp::allocatorUsage().blocksInUse, 0u);
}

TEST_F(SpfxAllocatorTest, ContainersAllocateUnderTheStlLabel) {
  {
    SPFXEngine::Vector<int32_t> numbers;
    numbers.reserve(100);
    // 100 elements of 4 bytes each.
    EXPECT_EQ(sp::allocatorBytesByType("SPFXEngine", "STL"), 400u);
    SPFXEngine::Map<int, SPFXEngine::String> names;
    names[1] = SPFXEngine::String(100, 'x');
    // A lower bound, since the size of a map node depends on the standard library: 400 for the
    // vector plus at least 101 for the string's characters and terminator already makes 501.
    EXPECT_GT(sp::allocatorBytesByType("SPFXEngine", "STL"), 500u);
  }
  EXPECT_EQ(sp::allocatorBytesByType("SPFXEngine", "STL"), 0u);
  EXPECT_EQ(spfxAllocatorHostAllocations, spfxAllocatorHostReleases);
}

// Uses no fixture, so the first line meets the kit with no allocator set up.
TEST(SpfxAllocatorNoRoom, WithoutRoomObjectsAreNullAndContainersThrow) {
  EXPECT_EQ(new (SPFX_TAG("Probe")) SpfxAllocatorProbe(false), nullptr);  // no allocator set up
  alignas(16) static uint8_t small[256];
  sp::MemoryRecord record;
  record.buffer = small;
  record.bufferSize = sizeof(small);
  ASSERT_TRUE(sp::setUpAllocator(record));
  EXPECT_EQ(SPFXEngine::allocateBlock(1024, SPFX_TAG("Big")), nullptr);
  SPFXEngine::Vector<int32_t> numbers;
  // 4000 bytes can't fit in 256. A container has no way to pass on a null, so its allocator must
  // throw; the vector stays empty and has nothing to give back when it is destroyed after
  // releaseAllocator.
  EXPECT_THROW(numbers.reserve(1000), std::bad_alloc);
  void* transient = SPFXEngine::allocateTransientBlock(64, SPFX_TAG("FileInfo"));
  EXPECT_NE(transient, nullptr);
  SPFXEngine::releaseBlock(transient);
  SPFXEngine::releaseBlock(nullptr);
  EXPECT_EQ(sp::allocatorUsage().blocksInUse, 0u);
  sp::releaseAllocator();
}

// Serves only as an address to compare, distinct from the counting function.
void* spfxAllocatorOtherAllocate(size_t, size_t) { return nullptr; }

// Every case fills in both the buffer and the functions, so the record has to pick by mode. Mode 0
// takes the buffer and rounds its size down to 16: 1000 becomes 62 * 16 = 992, and 15 becomes 0
// with the pointer kept. Mode 1 takes the functions, and the other modes tried leave all four
// fields empty.
TEST(SpfxAllocatorMemoryRecord, TheConfigsMemoryModeChoosesTheKitsRecord) {
  // May be smaller than the sizes claimed in the table, because the record is compared and never
  // handed to setUpAllocator.
  alignas(16) static uint8_t buffer[64];
  struct Case {
    int32_t mode;
    uint32_t bufferSize;
    bool expectBuffer;
    uint32_t expectSize;
    bool expectFunctions;
  };
  const Case cases[] = {
      {0, 1000, true, 992, false},  // rounded down to 16
      {0, 1024, true, 1024, false},
      {0, 15, true, 0, false},
      {1, 1000, false, 0, true},
      {2, 1000, false, 0, false},
      {-1, 1000, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SPFXEngine::Config config;
    config.memoryMode = c.mode;
    config.buffer = buffer;
    config.bufferSize = c.bufferSize;
    config.allocate = spfxAllocatorOtherAllocate;
    config.release = spfxAllocatorHostRelease;
    sp::MemoryRecord record = SPFXEngine::memoryRecordFor(config);
    EXPECT_EQ(record.buffer, c.expectBuffer ? static_cast<void*>(buffer) : nullptr);
    EXPECT_EQ(record.bufferSize, c.expectSize);
    EXPECT_EQ(record.allocate, c.expectFunctions ? spfxAllocatorOtherAllocate : nullptr);
    EXPECT_EQ(record.release, c.expectFunctions ? spfxAllocatorHostRelease : nullptr);
  }
}

}  // namespace
