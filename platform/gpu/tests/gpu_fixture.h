#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/gpu/buffer.h"
#include "platform/gpu/device.h"
#include "platform/gpu/device_context.h"
#include "platform/gpu/depth_stencil_view.h"
#include "platform/gpu/render_target_view.h"
#include "platform/gpu/shader_resource_view.h"
#include "platform/gpu/texture.h"

namespace platform::gpu::testing {

// One headless device for a test; reads textures back through a staging copy as callers do.
class GpuTest : public ::testing::Test {
 protected:
  // One device for the whole binary: making a GL context is the slow part of every test. GL
  // debug output is on, so a GL error in any test shows on stderr.
  static Device* sharedDevice() {
    static Ref<Device> device = [] {
      DeviceDesc desc;
      desc.debug = true;
      Ref<Device> d;
      Device::create(desc, d.out());
      return d;
    }();
    return device.get();
  }

  void SetUp() override {
    device_ = sharedDevice();
    ASSERT_NE(device_, nullptr);
    ctx_ = device_->immediateContext();
    ctx_->clearState();
  }

  // Every texel of one subresource, tightly packed, through a staging texture and a read map.
  std::vector<uint8_t> readBack(Texture* texture, uint32_t subresource = 0) {
    Texture2DDesc desc = texture->desc2D();
    desc.usage = Usage::STAGING;
    desc.bindFlags = 0;
    desc.cpuAccessFlags = CPU_ACCESS_READ;
    desc.miscFlags = 0;
    Ref<Texture> staging;
    if (texture->is3D()) {
      Texture3DDesc d3 = texture->desc3D();
      d3.usage = Usage::STAGING;
      d3.bindFlags = 0;
      d3.cpuAccessFlags = CPU_ACCESS_READ;
      EXPECT_EQ(device_->createTexture3D(d3, nullptr, staging.out()), kOk);
    } else {
      EXPECT_EQ(device_->createTexture2D(desc, nullptr, staging.out()), kOk);
    }
    if (!staging) return {};
    ctx_->copyResource(staging.get(), texture);
    MappedSubresource m;
    EXPECT_EQ(ctx_->map(staging.get(), subresource, Map::READ, 0, &m), kOk);
    uint32_t mip = subresource % texture->mipLevels();
    size_t bytes = size_t(m.depthPitch) * texture->mipDepth(mip);
    std::vector<uint8_t> out(static_cast<uint8_t*>(m.data), static_cast<uint8_t*>(m.data) + bytes);
    ctx_->unmap(staging.get(), subresource);
    return out;
  }

  std::vector<uint8_t> readBack(Buffer* buffer) {
    BufferDesc desc;
    desc.byteWidth = buffer->desc().byteWidth;
    desc.usage = Usage::STAGING;
    desc.cpuAccessFlags = CPU_ACCESS_READ;
    Ref<Buffer> staging;
    EXPECT_EQ(device_->createBuffer(desc, nullptr, staging.out()), kOk);
    if (!staging) return {};
    ctx_->copyResource(staging.get(), buffer);
    MappedSubresource m;
    EXPECT_EQ(ctx_->map(staging.get(), 0, Map::READ, 0, &m), kOk);
    std::vector<uint8_t> out(static_cast<uint8_t*>(m.data), static_cast<uint8_t*>(m.data) + desc.byteWidth);
    ctx_->unmap(staging.get(), 0);
    return out;
  }

  Device* device_ = nullptr;
  DeviceContext* ctx_ = nullptr;
};

}  // namespace platform::gpu::testing
