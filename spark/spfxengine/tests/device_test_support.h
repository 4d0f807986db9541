/*
 * Gives each test a fresh kit device, while the graphics device beneath it is made once and shared
 * by the whole process. The kit device gets its shaders through four function pointers gathered in
 * one library object. SetUp goes from memory to allocator to graphics device to kit device, and
 * TearDown lets go of the kit device before it counts the allocator's blocks. The read-back
 * helpers copy a resource into a staging twin, map that and return its bytes for comparison on the
 * CPU.
 */
#pragma once

// A kit device over a headless graphics device for the device's rows, with a small shader library of
// the rows' own: the built-in vertex shader (positions to clip space), two built-in pixel shaders
// (family 0: texture 0 times the tint of pixel constant register 0; family 1: red below half depth,
// green above) and compute shader 0 (writes texel coordinates into an integer image). The kit's
// own library is not compiled here. The kit's allocator is set up for each row over a buffer of the
// row's own, as the wrapper sets it up before it builds the device.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "spark/spfxengine/src/engine/allocator.h"
#include "spark/spfxengine/src/engine/device/device.h"
#include "platform/gpu/buffer.h"
#include "platform/gpu/device.h"
#include "platform/gpu/device_context.h"
#include "platform/gpu/render_target_view.h"
#include "platform/gpu/shader_resource_view.h"
#include "platform/gpu/texture.h"
#include "spfx_device_depth_color_ps.spv.h"
#include "spfx_device_fill_cs.spv.h"
#include "spfx_device_position_vs.spv.h"
#include "spfx_device_sample_ps.spv.h"

namespace spfx_device_testing {

namespace gpu = platform::gpu;
namespace dx = SPFXEngine::DirectX11;

// The sizes are right only while these names are arrays: sizeof on a pointer would give the
// pointer's size. An unknown id yields null with size 0, so the caller's size is written on every
// path.
inline const void* spfxDeviceTestCode(uint32_t id, size_t* size) {
  switch (id) {
    case 0: *size = sizeof spfx_device_fill_cs; return spfx_device_fill_cs;
    case 1: *size = sizeof spfx_device_position_vs; return spfx_device_position_vs;
    case 2: *size = sizeof spfx_device_depth_color_ps; return spfx_device_depth_color_ps;
    case 258: *size = sizeof spfx_device_sample_ps; return spfx_device_sample_ps;
    default: *size = 0; return nullptr;
  }
}

inline const char* spfxDeviceTestSource(uint32_t, size_t* length) {
  *length = 0;
  return nullptr;
}

// Described shaders: word 0 of 0x10 (a flipbook-kind description) has sources, every other none.
inline constexpr char kSpfxDeviceTestVertexSource[] = R"(
float4 main(float3 position : POSITION) : SV_Position { return float4(position, 1.0); }
)";
inline constexpr char kSpfxDeviceTestPixelSource[] = R"(
float4 main() : SV_Target { return float4(1, 1, 1, 1); }
)";

// All or nothing: both capacities are checked before the first copy, so a refusal leaves the
// buffers and lengths untouched.
inline bool spfxDeviceTestWriteSources(const sprite_particles::ShaderDescription& description, char* vertexSource,
                                       size_t vertexCapacity, size_t* vertexLength, char* pixelSource,
                                       size_t pixelCapacity, size_t* pixelLength) {
  if (description.words[0] != 0x10) return false;
  // The terminating null is left out of the counts and is not copied, so the caller must go by the
  // lengths.
  const size_t vertexBytes = sizeof kSpfxDeviceTestVertexSource - 1, pixelBytes = sizeof kSpfxDeviceTestPixelSource - 1;
  if (vertexBytes > vertexCapacity || pixelBytes > pixelCapacity) return false;
  std::memcpy(vertexSource, kSpfxDeviceTestVertexSource, vertexBytes);
  std::memcpy(pixelSource, kSpfxDeviceTestPixelSource, pixelBytes);
  *vertexLength = vertexBytes;
  *pixelLength = pixelBytes;
  return true;
}

// Returns how many elements the description needs, not how many were written: with capacity 0 it
// still returns 1 and leaves the array alone. The layout must match the POSITION input of the
// vertex source above, and the word tested must stay the same in both functions.
inline uint32_t spfxDeviceTestVertexElements(const sprite_particles::ShaderDescription& description,
                                             sprite_particles::VertexElement* elements, uint32_t capacity) {
  if (description.words[0] != 0x10) return 0;
  if (capacity > 0) elements[0] = {0, 0, 2, 0, 0};  // POSITION 0, three floats, slot 0, offset 0
  return 1;
}

// The static object lasts until the process ends, so the reference outlives every device built in
// a test.
inline const dx::KitShaderLibrary& spfxDeviceTestLibrary() {
  static const dx::KitShaderLibrary library{&spfxDeviceTestSource, &spfxDeviceTestCode, &spfxDeviceTestWriteSources,
                                            &spfxDeviceTestVertexElements};
  return library;
}

class SpfxDeviceTest : public ::testing::Test {
protected:
  static constexpr uint32_t kTargetSize = 8;

  // The lambda runs on the first call only. A failed creation leaves a null reference that later
  // calls return again without another try; SetUp turns it into a test failure.
  static gpu::Device* spfxSharedGpuDevice() {
    static gpu::Ref<gpu::Device> device = [] {
      gpu::DeviceDesc desc;
      desc.debug = true;
      gpu::Ref<gpu::Device> made;
      gpu::Device::create(desc, made.out());
      return made;
    }();
    return device.get();
  }

  // A failed ASSERT leaves SetUp early, but gtest still runs TearDown, which is why TearDown tests
  // each thing before undoing it.
  void SetUp() override {
    memory_.resize(kKitMemoryBytes / 16);
    sprite_particles::MemoryRecord record;
    record.buffer = memory_.data();
    record.bufferSize = kKitMemoryBytes;
    ASSERT_TRUE(sprite_particles::setUpAllocator(record));
    allocatorSetUp_ = true;
    gpu_ = spfxSharedGpuDevice();
    ASSERT_NE(gpu_, nullptr);
    ctx_ = gpu_->immediateContext();
    // The context belongs to the shared graphics device, so bindings from an earlier test could
    // otherwise reach this one.
    ctx_->clearState();
    SPFXEngine::DeviceDescription description;
    description.device = gpu_;
    // The tagged new draws on the kit's allocator, so it must come after setUpAllocator; it can
    // return null when there is no room.
    device_ = new (SPFX_TAG("DirectX11::Device")) dx::Device(description, 0, spfxDeviceTestLibrary());
    ASSERT_NE(device_, nullptr);
    device_->initialise();
  }

  void TearDown() override {
    // The device has to go before the count below, since its own object is a block in the kit's
    // memory.
    if (device_) device_->release();
    device_ = nullptr;
    if (ctx_) ctx_->clearState();
    if (allocatorSetUp_) {
      // EXPECT rather than ASSERT, so that the allocator is released even after a leak and the
      // next test can set it up again.
      EXPECT_EQ(sprite_particles::allocatorUsage().blocksInUse, 0u) << "the device left blocks in the kit's memory";
      sprite_particles::releaseAllocator();
    }
  }

  // An 8 x 8 colour target, cleared to `clear` and bound with its viewport on the host's context.
  void bindTarget(const float clear[4]) {
    gpu::Texture2DDesc desc;
    desc.width = desc.height = kTargetSize;
    desc.format = gpu::Format::R8G8B8A8_UNORM;
    desc.bindFlags = gpu::BIND_RENDER_TARGET | gpu::BIND_SHADER_RESOURCE;
    // A failed ASSERT returns from this helper only; the calling test carries on unless it checks
    // for fatal failures itself.
    ASSERT_EQ(gpu_->createTexture2D(desc, nullptr, target_.out()), gpu::kOk);
    ASSERT_EQ(gpu_->createRenderTargetView(target_.get(), nullptr, targetView_.out()), gpu::kOk);
    ctx_->clearRenderTargetView(targetView_.get(), clear);
    gpu::RenderTargetView* views[] = {targetView_.get()};
    ctx_->omSetRenderTargets(1, views, nullptr);
    gpu::Viewport viewport;
    viewport.width = viewport.height = static_cast<float>(kTargetSize);
    ctx_->rsSetViewports(1, &viewport);
  }

  // The RGBA bytes of the target's texel (x, y).
  std::vector<uint8_t> targetTexel(uint32_t x, uint32_t y) {
    std::vector<uint8_t> all = readTexture(target_.get());
    // Four bytes a texel: (3, 2) gives (2 * 8 + 3) * 4 = 76, so bytes 76 to 79. This holds for
    // rows 32 bytes apart, because readTexture keeps the mapped layout as it is.
    const size_t at = (size_t(y) * kTargetSize + x) * 4;
    return all.size() >= at + 4 ? std::vector<uint8_t>(all.begin() + at, all.begin() + at + 4) : std::vector<uint8_t>{};
  }

  // Returns subresource 0 only, in its mapped layout with any row padding included. The staging
  // texture takes the source's description, so size, format and mip count agree as copyResource
  // requires; bind flags are cleared because a staging resource can't have them.
  std::vector<uint8_t> readTexture(gpu::Texture* texture) {
    gpu::Ref<gpu::Texture> staging;
    if (texture->is3D()) {
      gpu::Texture3DDesc desc = texture->desc3D();
      desc.usage = gpu::Usage::STAGING;
      desc.bindFlags = 0;
      desc.cpuAccessFlags = gpu::CPU_ACCESS_READ;
      desc.miscFlags = 0;
      EXPECT_EQ(gpu_->createTexture3D(desc, nullptr, staging.out()), gpu::kOk);
    } else {
      gpu::Texture2DDesc desc = texture->desc2D();
      desc.usage = gpu::Usage::STAGING;
      desc.bindFlags = 0;
      desc.cpuAccessFlags = gpu::CPU_ACCESS_READ;
      desc.miscFlags = 0;
      EXPECT_EQ(gpu_->createTexture2D(desc, nullptr, staging.out()), gpu::kOk);
    }
    // The EXPECTs above don't leave the function, so a failed creation has to be caught here.
    if (!staging) return {};
    ctx_->copyResource(staging.get(), texture);
    gpu::MappedSubresource mapped;
    EXPECT_EQ(ctx_->map(staging.get(), 0, gpu::Map::READ, 0, &mapped), gpu::kOk);
    const size_t bytes = size_t(mapped.depthPitch) * texture->mipDepth(0);
    // The bytes are copied out before unmap, after which the mapped pointer is no longer valid.
    std::vector<uint8_t> out(static_cast<uint8_t*>(mapped.data), static_cast<uint8_t*>(mapped.data) + bytes);
    ctx_->unmap(staging.get(), 0);
    return out;
  }

  // Only the byte width is taken from the source, since a whole-buffer copy needs equal sizes; the
  // returned vector has exactly that many bytes.
  std::vector<uint8_t> readBuffer(gpu::Buffer* buffer) {
    gpu::BufferDesc desc;
    desc.byteWidth = buffer->desc().byteWidth;
    desc.usage = gpu::Usage::STAGING;
    desc.cpuAccessFlags = gpu::CPU_ACCESS_READ;
    gpu::Ref<gpu::Buffer> staging;
    EXPECT_EQ(gpu_->createBuffer(desc, nullptr, staging.out()), gpu::kOk);
    if (!staging) return {};
    ctx_->copyResource(staging.get(), buffer);
    gpu::MappedSubresource mapped;
    EXPECT_EQ(ctx_->map(staging.get(), 0, gpu::Map::READ, 0, &mapped), gpu::kOk);
    std::vector<uint8_t> out(static_cast<uint8_t*>(mapped.data), static_cast<uint8_t*>(mapped.data) + desc.byteWidth);
    ctx_->unmap(staging.get(), 0);
    return out;
  }

  static constexpr uint32_t kKitMemoryBytes = 4u << 20;
  // The 16-byte alignment of the unit carries over to the vector's storage, which a vector of
  // plain bytes would not promise.
  struct alignas(16) KitMemoryUnit {
    uint8_t bytes[16];
  };
  // The allocator works inside this storage, so it must not be resized between SetUp and TearDown.
  std::vector<KitMemoryUnit> memory_;
  bool allocatorSetUp_ = false;
  gpu::Device* gpu_ = nullptr;
  gpu::DeviceContext* ctx_ = nullptr;
  dx::Device* device_ = nullptr;
  gpu::Ref<gpu::Texture> target_;
  gpu::Ref<gpu::RenderTargetView> targetView_;
};

}  // namespace spfx_device_testing
