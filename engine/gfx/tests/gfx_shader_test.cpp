/*
 * Checks how shader packs are read into reflection data and how the device makes shaders and
 * vertex formats. The GfxShaderPack tests need no device: they build a pack in memory with
 * shaderPack, read it back with zuReadShaderPack and compare the result and the error lines in the
 * log. The GfxDeviceTest ones hand compiled SPIR-V to the factories of device_, wrapped in a pack
 * or plain, and look at what the finished objects kept.
 */
#include <cstring>
#include <string>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_shaderpack_util.h"
#include "zu/foundation/crc.h"
#include "zvk_placed_vs.spv.h"
#include "zvk_textured_ps.spv.h"

namespace {

using gfx::testing::GfxDeviceTest;
using gfx::testing::PackTexture;
using gfx::testing::shaderPack;

// N counts 32-bit words, so the end lies N * 4 bytes on: an array of 5 words gives 20 bytes, in
// the host's byte order.
template <size_t N>
std::vector<uint8_t> bytesOf(const uint32_t (&words)[N]) {
  return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(words), reinterpret_cast<const uint8_t*>(words) + N * 4);
}

TEST(GfxShaderPack, ReflectionRows) {
  // The SPIR-V magic number 0x07230203 in little-endian order. The reader hands the code back as
  // it is, so four bytes are enough here.
  const std::vector<uint8_t> code = {3, 2, 0x23, 7};
  // The second sampler has index 1 but slot 2, so mixing up index and slot would fail the checks
  // on samplers[1].
  const std::vector<zuShaderPackSampler> samplers = {{"linear", "SamplerState", 0}, {"shadow", "SamplerComparisonState", 2}};
  struct Case {
    const char* what;
    PackTexture texture;
    int32_t slot, type, samplerIndex;
    bool used;
    int32_t samplerSlot;
    // Only a sampler index past the list costs a log line: index 2 with two samplers becomes -1
    // with one line, while a left-out index gives -1 silently. Type names match by exact case, so
    // "texture2d" reads as type 0, just like a missing type.
    int errorLines;
  } cases[] = {
      {"slot 8 with sampler 0", {"albedo", "Texture2D", 8, 0, true}, 8, 3, 0, true, 0, 0},
      {"second sampler", {"depth", "Texture2DArray", 4, 1, true}, 4, 4, 1, true, 2, 0},
      {"not used", {"unused", "TextureCube", 5, 0, false}, 5, 6, 0, false, -1, 0},
      {"no sampler index", {"loaded", "Texture3D", 6, -1, true}, 6, 5, -1, true, -1, 0},
      {"unknown type", {"odd", "texture2d", 7, 0, true}, 7, 0, 0, true, 0, 0},
      {"index out of range", {"far", "Texture1D", 9, 2, true}, 9, 1, -1, true, -1, 1},
      {"no type and no slot", {"bare", nullptr, -1, -1, true}, -1, 0, -1, true, -1, 0},
  };
  // Each pack holds one texture, so textures[0] is the row's own, and the log is captured anew per
  // row so that its count covers that read alone. A bad index or type must not fail the read.
  for (const Case& c : cases) {
    const std::vector<uint8_t> pack = shaderPack(code, {c.texture}, samplers);
    CapturedLog log;
    zuShaderReflection info;
    ASSERT_TRUE(zuReadShaderPack(pack.data(), pack.size(), info)) << c.what;
    ASSERT_EQ(info.textures.size(), 1u) << c.what;
    ASSERT_EQ(info.samplers.size(), 2u) << c.what;
    const zuShaderTextureInfo& t = info.textures[0];
    EXPECT_STREQ(t.name, c.texture.name.c_str()) << c.what;
    EXPECT_EQ(t.slot, c.slot) << c.what;
    EXPECT_EQ(t.type, c.type) << c.what;
    EXPECT_EQ(t.samplerIndex, c.samplerIndex) << c.what;
    EXPECT_EQ(t.used, c.used) << c.what;
    EXPECT_EQ(log.startingWith("<zuShader>").size(), size_t(c.errorLines)) << c.what;
    EXPECT_EQ(info.codeSize, code.size()) << c.what;
    EXPECT_EQ(std::memcmp(info.code, code.data(), code.size()), 0) << c.what;
    EXPECT_EQ(info.samplers[1].type, 2) << c.what;
    EXPECT_EQ(info.samplers[1].slot, 2) << c.what;
  }

  // Long names are cut to 127 bytes.
  const std::string longName(300, 'n');
  const std::vector<uint8_t> pack = shaderPack(code, {{longName, "Texture2D", 0, 0, true}}, samplers);
  zuShaderReflection info;
  ASSERT_TRUE(zuReadShaderPack(pack.data(), pack.size(), info));
  EXPECT_EQ(std::string(info.textures[0].name), longName.substr(0, 127));
}

// A refused pack returns false and logs exactly one line, even for input of size 0. The noCode
// pack is complete but has no "shader" entry, so it shows that a pack without code is refused as
// well.
TEST(GfxShaderPack, BrokenPacksAreRefused) {
  std::vector<uint8_t> pack = shaderPack({1, 2, 3, 4}, {}, {});
  const std::vector<uint8_t> noCode = shaderPack({}, {}, {});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"no pack", {'D', 'X', 'B', 'C', 0, 0, 0, 0}},
      {"cut short", std::vector<uint8_t>(pack.begin(), pack.begin() + pack.size() / 2)},
      {"no shader code", noCode},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    CapturedLog log;
    zuShaderReflection info;
    EXPECT_FALSE(zuReadShaderPack(c.bytes.data(), c.bytes.size(), info)) << c.what;
    EXPECT_EQ(log.startingWith("<zuShader>").size(), 1u) << c.what;
  }
}

TEST_F(GfxDeviceTest, ShadersOwnTheirZvkShaderAndPixelShadersTheirReflection) {
  const std::vector<uint8_t> spirv = bytesOf(zvk_textured_ps);
  const std::vector<uint8_t> pack =
      shaderPack(spirv, {{"picture", "Texture2D", 8, 0, true}, {"mask", "Texture2D", 1, 0, false}},
                 {{"pointSampler", "SamplerState", 0}});
  zuDeviceObjectOwner<zuShader> pixel(device_->createPixelShader(pack.data(), uint32_t(pack.size()), true, nullptr));
  ASSERT_NE(pixel->getZvkShader(), nullptr);
  // Slot 8 names sampler index 0, which sits at slot 0. Slot 3 is not in the pack at all. Slot 1
  // is listed but marked unused, so hasTextureSlot still finds it while its sampler slot is -1.
  EXPECT_EQ(pixel->findSamplerSlot(8), 0);
  EXPECT_TRUE(pixel->hasTextureSlot(8));
  EXPECT_EQ(pixel->findSamplerSlot(3), -1);
  EXPECT_FALSE(pixel->hasTextureSlot(3));
  EXPECT_TRUE(pixel->hasTextureSlot(1));
  EXPECT_EQ(pixel->findSamplerSlot(1), -1);
  // What is kept is the SPIR-V taken out of the pack, not the pack's own bytes. The size is
  // asserted first because memcmp reads that many bytes from both sides.
  ASSERT_EQ(pixel->keptCodeSize(), spirv.size());
  EXPECT_EQ(std::memcmp(pixel->keptCode(), spirv.data(), spirv.size()), 0);
  EXPECT_EQ(pixel->keptCodeHash(), zuCrc32(spirv.data(), spirv.size(), 0));

  const std::vector<uint8_t> vsCode = bytesOf(zvk_placed_vs);
  zuDeviceObjectOwner<zuShader> vertex(device_->createVertexShader(vsCode.data(), uint32_t(vsCode.size()), nullptr));
  EXPECT_NE(vertex->getZvkShader(), nullptr);
  EXPECT_EQ(vertex->reflection(), nullptr);
  EXPECT_EQ(vertex->keptCode(), nullptr);
  // Captured from here on, so the two asserts counted below come from the two lookups on a shader
  // without reflection, one each. The same log also takes the refusal at the end of the test.
  CapturedLog log;
  EXPECT_EQ(vertex->findSamplerSlot(0), -1);
  EXPECT_FALSE(vertex->hasTextureSlot(0));
  EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> info_.get() != nullptr"), 2);

  // Plain code through the pixel factory without reflection.
  zuDeviceObjectOwner<zuShader> plain(
      device_->createPixelShaderWithoutMeta(spirv.data(), uint32_t(spirv.size()), false, nullptr));
  EXPECT_NE(plain->getZvkShader(), nullptr);
  EXPECT_EQ(plain->reflection(), nullptr);

  // Plain code where a pack is expected makes no zvk shader.
  zuDeviceObjectOwner<zuShader> refused(device_->createPixelShader(spirv.data(), uint32_t(spirv.size()), false, "x"));
  // The factory still returns an object when it refuses the code, so callers have to look at
  // getZvkShader() and not only at the pointer.
  EXPECT_EQ(refused->getZvkShader(), nullptr);
  EXPECT_EQ(log.startingWith("<zuShader> the pixel-shader code is no valid shader pack").size(), 1u);
}

TEST_F(GfxDeviceTest, VertexFormatsCopyTheirElements) {
  zuVertexElement elements[2] = {{"LOCATION", 0, zvkFormat::R32G32_FLOAT, 0, 0, 0, 0},
                                 {"LOCATION", 1, zvkFormat::R8G8B8A8_UNORM, 0, 8, 0, 0}};
  zuDeviceObjectOwner<zuVertexFormat> format(device_->createVertexFormat(elements, 2));
  // Changing the caller's array after creation must not reach the format: it still reports offset
  // 8, the size of the two floats before it, and not 99.
  elements[1].byteOffset = 99;
  ASSERT_EQ(format->elements().size(), 2u);
  EXPECT_EQ(format->elements()[1].byteOffset, 8u);
  EXPECT_EQ(format->elements()[1].format, zvkFormat::R8G8B8A8_UNORM);
  zuDeviceObjectOwner<zuVertexFormat> empty(device_->createVertexFormat(nullptr, 0));
  EXPECT_TRUE(empty->elements().empty());
}

}  // namespace
