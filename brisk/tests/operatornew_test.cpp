#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <new>
#include <thread>

#include "brisk/fw/programcode.h"
#include "zu/foundation/memory.h"

namespace {

// What the engine allocator was last told on the test's own thread.
struct SeenBlock {
  std::atomic<void*> block{nullptr};
  std::atomic<int32_t> delta{-1};
  std::thread::id thread;
};
SeenBlock seen;

void watchEngineBlocks() {
  seen.thread = std::this_thread::get_id();
  zuMemoryProvider::setAllocationHook([](zuMemoryHeap*, void* block, int32_t delta) {
    if (std::this_thread::get_id() != seen.thread) return;
    seen.block.store(block);
    seen.delta.store(delta);
  });
}

TEST(ProgramAllocation, EveryNewAndDeleteIsTheEnginesEvenForSizeZero) {
  watchEngineBlocks();
  const struct {
    const char* name;
    size_t size;
    size_t alignment;  // 0: the default
  } cases[] = {{"size 0", 0, 0}, {"a small object", 24, 0}, {"over-aligned", 100, 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    seen.block.store(nullptr);
    void* block = c.alignment ? ::operator new(c.size, std::align_val_t(c.alignment)) : ::operator new(c.size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(seen.block.load(), block) << "allocated by the engine allocator";
    EXPECT_GE(seen.delta.load(), int32_t(c.size));
    if (c.alignment) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % c.alignment, 0u);
    }
    seen.block.store(nullptr);
    if (c.alignment) {
      ::operator delete(block, std::align_val_t(c.alignment));
    } else {
      ::operator delete(block);
    }
    EXPECT_EQ(seen.block.load(), block) << "released to the engine allocator";
    EXPECT_LE(seen.delta.load(), 0);
  }
  zuMemoryProvider::setAllocationHook({});
}

TEST(ProgramAllocation, TheProgramsModulesAreItsOwnCode) {
  using brisk::fw::isProgramCode;
  const struct {
    const char* name;
    const void* code;
    bool own;
  } cases[] = {
      {"the program", reinterpret_cast<const void*>(&watchEngineBlocks), true},
      {"the engine library beside it", reinterpret_cast<const void*>(&zuMemoryAllocate), true},
      {"the C++ runtime", reinterpret_cast<const void*>(&std::terminate), true},
      {"a library of the system", reinterpret_cast<const void*>(&SDL_GetTicks), false},
      {"another one", reinterpret_cast<const void*>(&png_access_version_number), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isProgramCode(c.code), c.own);
  }
}

}  // namespace
