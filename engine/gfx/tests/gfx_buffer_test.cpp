/*
 * Creates constant, index and vertex buffers and state objects through the fixture's device, and
 * compares the wrappers' getters with the description or handle the zvk layer keeps beneath them.
 * Each test makes its own objects, so none depends on another having run. Reference counts matter
 * only for the buffer view, which has to hold its source until the view itself has been collected.
 */
#include "engine/gfx/tests/gfx_fixture.h"

namespace {

using gfx::testing::GfxDeviceTest;

TEST_F(GfxDeviceTest, ConstantBuffersRoundToSixteenWithAZeroedHostCopy) {
  zuGrab<zuConstantBuffer> buffer = device_->createConstantBuffer(20, nullptr, "constants");
  ASSERT_NE(buffer->getZvkBuffer(), nullptr);
  const zvkBufferDesc* desc = zvkGetBufferDesc(buffer->getZvkBuffer());
  // 20 bytes round up to the next multiple of sixteen, 32, and the zvk buffer, the host copy and
  // the data size must agree on that.
  EXPECT_EQ(desc->elementSize, 32u);
  EXPECT_EQ(desc->usage, zvkBufferUsage::CONSTANT_BIT);
  EXPECT_EQ(desc->memory, zvkBufferMemory::HOST_WRITABLE);
  EXPECT_EQ(buffer->hostCopySize(), 32u);
  for (uint32_t i = 0; i < 32; ++i) ASSERT_EQ(buffer->hostCopy()[i], 0);
  EXPECT_EQ(buffer->getDataSize(), 32u);
  EXPECT_EQ(buffer->range().layerCount, 1u);
  EXPECT_EQ(buffer->getResourceKind(), 0u);
}

TEST_F(GfxDeviceTest, AConstantBufferViewUsesAndHoldsItsSource) {
  zuGrab<zuBuffer> source(device_->createBuffer({zvkBUFFER_DESC_CODE, 256, 1, zvkBufferUsage::CONSTANT_BIT, 2}, nullptr,
                                                nullptr));
  ASSERT_EQ(source->referenceCount(), 1);
  zuGrab<zuConstantBuffer> view = device_->createConstantBufferView(source.get(), 64, 32);
  EXPECT_EQ(source->referenceCount(), 2);
  EXPECT_EQ(view->getZvkBuffer(), source->getZvkBuffer());
  EXPECT_EQ(view->getNativeHandle(), source->getZvkBuffer());
  // A view reports no data of its own; what it covers is its offset and size, here bytes 64 to 95
  // of the 256.
  EXPECT_EQ(view->getDataSize(), 0u);
  EXPECT_EQ(view->offset(), 64u);
  EXPECT_EQ(view->size(), 32u);
  view.reset();
  // The source's count is read only after collect(), so the view may keep its reference until
  // then.
  collect();
  EXPECT_EQ(source->referenceCount(), 1);
}

TEST_F(GfxDeviceTest, VertexAndIndexBuffersDescribeTheirElements) {
  struct Case {
    uint32_t stride;
    zvkFormat format;
  } cases[] = {{2, zvkFormat::R16_UINT}, {4, zvkFormat::R32_UINT}, {3, zvkFormat::R32_UINT}};
  // Of these strides only 2 gives 16-bit indices; 3 matches neither format and takes the 32-bit
  // one.
  for (const Case& c : cases) {
    zuGrab<zuIndexBuffer> indices(device_->createIndexBuffer(c.stride, 6, 0, nullptr));
    EXPECT_EQ(indices->getIndexFormat(), c.format) << c.stride;
  }
  zuGrab<zuIndexBuffer> indices(device_->createIndexBuffer(2, 6, 0, nullptr));
  EXPECT_EQ(zvkGetBufferDesc(indices->getZvkBuffer())->usage, zvkBufferUsage::INDEX_BIT);
  zuGrab<zuVertexBuffer> vertices(device_->createVertexBuffer(16, 4, 0, nullptr));
  EXPECT_EQ(zvkGetBufferDesc(vertices->getZvkBuffer())->usage, zvkBufferUsage::VERTEX_BIT);
  EXPECT_EQ(vertices->getDataSize(), 64u);
  EXPECT_EQ(vertices->stride(), 16u);
}

TEST_F(GfxDeviceTest, StateObjectsKeepTheirDescriptionAndSamplersOwnAZvkSampler) {
  zuRasterizerDesc rasterizer{};
  rasterizer.fillMode = 1;
  rasterizer.cullMode = 2;
  rasterizer.depthBias = -3;
  zuDeviceObjectOwner<zuRasterizerState> state(device_->createRasterizerState(rasterizer));
  EXPECT_EQ(state->desc().cullMode, 2u);
  EXPECT_EQ(state->desc().depthBias, -3);
  EXPECT_EQ(state->asResource(), nullptr);

  zuDeviceObjectOwner<zuSampler> sampler(device_->createSampler(
      {zvkSAMPLER_DESC_CODE, zvkFilter::LINEAR, zvkAddressMode::CLAMP_TO_EDGE, zvkCompareOp::NEVER}));
  EXPECT_NE(sampler->getZvkSampler(), nullptr);
  zuSampler refused;
  CapturedLog log;
  // The zero stands where zvkSAMPLER_DESC_CODE belongs, so create must return an error and leave
  // the handle null.
  EXPECT_NE(refused.create(device_, {0, zvkFilter::LINEAR, zvkAddressMode::REPEAT, zvkCompareOp::NEVER}), zvkSUCCESS);
  EXPECT_EQ(refused.getZvkSampler(), nullptr);
}

}  // namespace
