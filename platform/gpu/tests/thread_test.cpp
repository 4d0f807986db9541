/*
 * Four threads each create and fill buffers and textures on one shared device, and the test thread
 * reads the last ones back after joining them. Each thread stores into its own array slot, so the
 * arrays need no lock.
 */
#include <thread>
#include <vector>

#include "platform/gpu/tests/gpu_fixture.h"

namespace platform::gpu::testing {
namespace {

using DeviceThreadTest = GpuTest;

// Loader threads create and fill resources while the test thread uses the same device: the one GL
// context moves to whichever thread holds the device lock.
TEST_F(DeviceThreadTest, ResourcesMadeOnOtherThreadsReadBackHere) {
  constexpr int kThreads = 4;
  Ref<Buffer> buffers[kThreads];
  Ref<Texture> textures[kThreads];
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([this, i, &buffers, &textures] {
      for (int round = 0; round < 10; ++round) {
        // Rounds stay below 16, so no two uploads share a value: thread 3 in round 9 writes 57.
        std::vector<uint8_t> bytes(64, uint8_t(i * 16 + round));
        BufferDesc bd;
        bd.byteWidth = 64;
        bd.bindFlags = BIND_VERTEX_BUFFER;
        SubresourceData init{bytes.data(), 0, 0};
        Ref<Buffer> b;
        // A failure ends the thread quietly; the main thread then finds an empty slot or an older
        // round's bytes.
        if (device_->createBuffer(bd, &init, b.out()) != kOk) return;
        Texture2DDesc td;
        td.width = td.height = 4;
        td.format = Format::R8G8B8A8_UNORM;
        td.bindFlags = BIND_SHADER_RESOURCE;
        Ref<Texture> t;
        if (device_->createTexture2D(td, nullptr, t.out()) != kOk) return;
        ctx_->updateSubresource(t.get(), 0, nullptr, bytes.data(), 16, 0);
        buffers[i] = std::move(b);
        textures[i] = std::move(t);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    ASSERT_TRUE(buffers[i]);
    ASSERT_TRUE(textures[i]);
    // Only round 9, the last, should remain.
    std::vector<uint8_t> expected(64, uint8_t(i * 16 + 9));
    EXPECT_EQ(readBack(buffers[i].get()), expected);
    EXPECT_EQ(readBack(textures[i].get()), expected);
  }
}

}  // namespace
}  // namespace platform::gpu::testing
