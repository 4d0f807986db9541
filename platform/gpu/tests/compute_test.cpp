/*
 * Runs a compute shader and the view clears, then reads the resources back to check each texel or
 * word that should have changed and, for partial views, those that should not. Resources are
 * created on the fixture's device_, reached through unordered access views and written by ctx_.
 * The shader test depends on slots, formats and constants agreeing with the precompiled shader in
 * fill_cs.spv.h, so a change on one side needs the same change on the other.
 */
#include <cstdint>
#include <cstring>

#include "fill_cs.spv.h"
#include "platform/gpu/tests/gpu_fixture.h"
#include "platform/gpu/shader.h"
#include "platform/gpu/unordered_access_view.h"

namespace platform::gpu::testing {
namespace {

using ComputeTest = GpuTest;

TEST_F(ComputeTest, DispatchWritesImageAndStructuredBuffer) {
  Texture2DDesc td;
  td.width = td.height = 8;
  td.format = Format::R32G32B32A32_FLOAT;   // the format the shader's float4 image is declared with
  td.bindFlags = BIND_UNORDERED_ACCESS | BIND_SHADER_RESOURCE;
  Ref<Texture> image;
  ASSERT_EQ(device_->createTexture2D(td, nullptr, image.out()), kOk);
  Ref<UnorderedAccessView> imageView;
  ASSERT_EQ(device_->createUnorderedAccessView(image.get(), nullptr, imageView.out()), kOk);

  BufferDesc bd;
  // One 4-byte number for each of the 8 * 8 texels, 256 bytes in all.
  bd.byteWidth = 64 * 4;
  bd.bindFlags = BIND_UNORDERED_ACCESS | BIND_SHADER_RESOURCE;
  bd.miscFlags = RESOURCE_MISC_BUFFER_STRUCTURED;
  bd.structureByteStride = 4;
  Ref<Buffer> values;
  ASSERT_EQ(device_->createBuffer(bd, nullptr, values.out()), kOk);
  Ref<UnorderedAccessView> valuesView;
  // A null description makes a view of the whole resource, with the element size taken from the
  // buffer's stride.
  ASSERT_EQ(device_->createUnorderedAccessView(values.get(), nullptr, valuesView.out()), kOk);

  // Four words fill the 16 bytes of the constant buffer. The 1000 comes back as the offset in the
  // numbers expected below.
  const uint32_t params[4] = {1000, 8, 0, 0};
  BufferDesc cd;
  cd.byteWidth = 16;
  cd.bindFlags = BIND_CONSTANT_BUFFER;
  SubresourceData init{params, 0, 0};
  Ref<Buffer> constants;
  ASSERT_EQ(device_->createBuffer(cd, &init, constants.out()), kOk);

  Ref<Shader> cs;
  ASSERT_EQ(device_->createShader(ShaderStage::COMPUTE, fill_cs, sizeof fill_cs, cs.out()), kOk);
  ctx_->setShader(ShaderStage::COMPUTE, cs.get());
  Buffer* cb = constants.get();
  ctx_->setConstantBuffers(ShaderStage::COMPUTE, 0, 1, &cb);
  UnorderedAccessView* uavs[2] = {imageView.get(), valuesView.get()};
  // The first argument is the starting slot, so the image is bound at slot 1 and the buffer at
  // slot 2.
  ctx_->csSetUnorderedAccessViews(1, 2, uavs, nullptr);
  // The 2 * 2 groups have to reach all 64 texels, which leaves 16 texels to each group.
  ctx_->dispatch(2, 2, 1);

  std::vector<uint8_t> texels = readBack(image.get());
  ASSERT_EQ(texels.size(), 8u * 8u * 16u);
  std::vector<uint8_t> numbers = readBack(values.get());
  ASSERT_EQ(numbers.size(), 256u);
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      float t[4];
      // Rows are packed without padding at 16 bytes a texel. Texel (3, 2) is number 2 * 8 + 3 =
      // 19, at byte 304; it should hold 0.375 and 0.25, and its number should be 300 + 2 + 1000 =
      // 1302.
      std::memcpy(t, &texels[(y * 8 + x) * 16], 16);
      EXPECT_FLOAT_EQ(t[0], x / 8.0f);
      EXPECT_FLOAT_EQ(t[1], y / 8.0f);
      EXPECT_FLOAT_EQ(t[3], 1.0f);
      uint32_t v = 0;
      std::memcpy(&v, &numbers[(y * 8 + x) * 4], 4);
      EXPECT_EQ(v, x * 100 + y + 1000);
    }
  }
}

TEST_F(ComputeTest, UnorderedAccessClearsFillViews) {
  BufferDesc bd;
  bd.byteWidth = 32;
  bd.bindFlags = BIND_UNORDERED_ACCESS;
  bd.miscFlags = RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS;
  Ref<Buffer> raw;
  ASSERT_EQ(device_->createBuffer(bd, nullptr, raw.out()), kOk);
  UnorderedAccessViewDesc ud;
  ud.format = Format::R32_TYPELESS;
  ud.viewDimension = UavDimension::BUFFER;
  // Elements of a raw view are 4-byte words, so the view covers words 2 to 5, bytes 8 to 23 of the
  // 32.
  ud.firstElement = 2;
  ud.numElements = 4;
  ud.flags = BUFFER_UAV_FLAG_RAW;
  Ref<UnorderedAccessView> view;
  ASSERT_EQ(device_->createUnorderedAccessView(raw.get(), &ud, view.out()), kOk);
  // The view has one component, so only the first of the four clear values is used.
  const uint32_t seven[4] = {7, 0, 0, 0};
  ctx_->clearUnorderedAccessViewUint(view.get(), seven);
  std::vector<uint8_t> bytes = readBack(raw.get());
  uint32_t words[8];
  std::memcpy(words, bytes.data(), 32);
  // The zeros on both sides show that the clear stays inside the view, and also rely on a buffer
  // made without data starting at zero.
  const uint32_t expected[8] = {0, 0, 7, 7, 7, 7, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(words[i], expected[i]) << i;
  // A view past the end of its buffer is refused.
  ud.numElements = 7;
  Ref<UnorderedAccessView> past;
  // Starting at word 2, seven words would end at 9, but the buffer has 8.
  EXPECT_EQ(device_->createUnorderedAccessView(raw.get(), &ud, past.out()), kInvalidArg);
}

TEST_F(ComputeTest, UnorderedAccessClearsFillTextureLayers) {
  Texture2DDesc td;
  td.width = td.height = 2;
  td.arraySize = 2;
  td.format = Format::R32_UINT;
  td.bindFlags = BIND_UNORDERED_ACCESS;
  Ref<Texture> integers;
  ASSERT_EQ(device_->createTexture2D(td, nullptr, integers.out()), kOk);
  UnorderedAccessViewDesc ud;
  ud.format = Format::R32_UINT;
  ud.viewDimension = UavDimension::TEXTURE2DARRAY;
  // The view covers only the second of two layers, so a clear that ignored the view's range would
  // show in layer 0.
  ud.firstArraySlice = 1;
  ud.arraySize = 1;
  Ref<UnorderedAccessView> secondLayer;
  ASSERT_EQ(device_->createUnorderedAccessView(integers.get(), &ud, secondLayer.out()), kOk);
  const uint32_t nine[4] = {9, 0, 0, 0};
  ctx_->clearUnorderedAccessViewUint(secondLayer.get(), nine);
  std::vector<uint8_t> ninesBytes(16);
  for (int i = 0; i < 4; ++i) std::memcpy(&ninesBytes[i * 4], &nine[0], 4);
  // The second argument picks the layer: 2 * 2 texels of 4 bytes make the 16 bytes compared.
  EXPECT_EQ(readBack(integers.get(), 1), ninesBytes);
  EXPECT_EQ(readBack(integers.get(), 0), std::vector<uint8_t>(16, 0)) << "the other layer keeps its texels";

  // A float view takes float values, and unsigned ones as their float values.
  td.arraySize = 1;
  td.format = Format::R32_FLOAT;
  Ref<Texture> floats;
  ASSERT_EQ(device_->createTexture2D(td, nullptr, floats.out()), kOk);
  Ref<UnorderedAccessView> whole;
  ASSERT_EQ(device_->createUnorderedAccessView(floats.get(), nullptr, whole.out()), kOk);
  // Reads the texture again on each call, so the same lambda serves after both clears.
  auto texels = [&] {
    std::vector<uint8_t> bytes = readBack(floats.get());
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
  };
  const float half[4] = {0.5f, 0, 0, 0};
  ctx_->clearUnorderedAccessViewFloat(whole.get(), half);
  EXPECT_EQ(texels(), std::vector<float>(4, 0.5f));
  const uint32_t three[4] = {3, 0, 0, 0};
  ctx_->clearUnorderedAccessViewUint(whole.get(), three);
  // The integer 3 must arrive as 3.0f. Copying its bits instead would give a tiny number close to
  // zero.
  EXPECT_EQ(texels(), std::vector<float>(4, 3.0f));
}

}  // namespace
}  // namespace platform::gpu::testing
