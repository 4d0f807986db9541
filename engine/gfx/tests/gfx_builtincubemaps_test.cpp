// The light manager's built-in cube maps: the single-colour BC6H block decodes back to its colour;
// the images the baker wrote have their sizes and headers, every BC6H block decodes to the texels of
// the RGBA16F twin, and the gradient runs from sky to ground; on the software GPU both forms sample to
// those colours, the device's format support picking BC6H and the override either form; the light
// manager makes both under their names and releases them.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "engine/gfx/tools/bc6h_block.h"
#include "cube_texels_cs.spv.h"
#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/test_cubemap_form.h"
#include "zu/foundation/reference.h"
#include "zu/gfx/builtincubemaps.h"
#include "zu/gfx/context.h"
#include "zu/gfx/lightmanager.h"
#include "zu/gfx/texture.h"
#include "zu/pack/packformat.h"

namespace {

using gfx::testing::GfxDeviceTest;

// ---- a BC6H decoder for the one-region mode with a 16-bit endpoint and 4-bit deltas ----

struct BitReader {
  const uint8_t* bytes;
  // The bit position carries over from one read to the next, so fields must be read in the order
  // the block stores them.
  uint32_t at = 0;
  // Bits come least significant first: with a first byte of 0x2F, read(5) gives 0x0F and the next
  // read starts at bit 5. There is no bounds check; decodeBlock takes 5 + 30 + 30 + 63 = 128 bits,
  // exactly the sixteen bytes of a block.
  uint32_t read(uint32_t bits) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < bits; ++i, ++at) v |= uint32_t((bytes[at / 8] >> (at % 8)) & 1) << i;
    return v;
  }
};

// The sixteen texels (row by row, red, green and blue halves) of a block; false for another mode.
bool decodeBlock(const uint8_t* block, std::array<std::array<uint16_t, 3>, 16>& out) {
  BitReader r{block};
  if (r.read(5) != 0x0F) return false;
  uint32_t a[3], b[3];
  // The low ten bits of all three first endpoints come before anything else; each channel's delta
  // and top six bits follow in the loop below.
  for (uint32_t& c : a) c = r.read(10);
  for (int c = 0; c < 3; ++c) {
    const uint32_t delta = r.read(4);
    // The top six bits are stored in reverse, bit 15 first, so they cannot be taken with one
    // read(6).
    for (int bit = 15; bit >= 10; --bit) a[c] |= r.read(1) << bit;
    // The four-bit delta is two's complement: 7 stays 7, 8 becomes -8 and 15 becomes -1.
    const int32_t signedDelta = delta & 8 ? int32_t(delta) - 16 : int32_t(delta);
    // The second endpoint is the first plus the delta, kept to 16 bits, so 0 with a delta of -1
    // wraps to 0xFFFF.
    b[c] = uint32_t(int32_t(a[c]) + signedDelta) & 0xFFFF;
  }
  // Weights are in 64ths: index 0 gives the first endpoint alone and index 15 the second alone.
  static const uint32_t kWeights[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};
  for (int t = 0; t < 16; ++t) {
    // The first texel's index has an implied zero as its top bit and is stored in three bits;
    // reading four here would shift the other fifteen indices.
    const uint32_t index = r.read(t == 0 ? 3 : 4);
    for (int c = 0; c < 3; ++c) {
      // Adding 32 rounds to nearest. With equal endpoints the mix is (64 * a + 32) >> 6 = a, so a
      // block of one colour loses nothing here.
      const uint32_t mixed = ((64 - kWeights[index]) * a[c] + kWeights[index] * b[c] + 32) >> 6;
      // The last step scales the 16-bit range to finite halves: 0xFFFF * 31 >> 6 = 0x7BFF, the
      // largest finite half, so infinity cannot come out.
      out[t][c] = uint16_t((mixed * 31) >> 6);
    }
  }
  return true;
}

// Encodes one colour, decodes the block and returns the first texel once all sixteen are found
// equal. The checks are EXPECTs because ASSERT cannot be used in a function that returns a value;
// after a failed decode the result is black.
std::array<uint16_t, 3> singleColour(uint16_t r, uint16_t g, uint16_t b) {
  const std::array<uint8_t, 16> block = scenebake::bc6hSingleColourBlock(r, g, b);
  std::array<std::array<uint16_t, 3>, 16> texels{};
  EXPECT_TRUE(decodeBlock(block.data(), texels));
  for (const auto& t : texels) EXPECT_EQ(t, texels[0]);
  return texels[0];
}

TEST(Bc6hSingleColourBlock, EveryFiniteUnsignedHalfDecodesToItself) {
  // Runs through all 31744 finite non-negative halves. The channels get different values, for
  // example 1, 0x7BFE and 0 at h = 1, so channels in the wrong order would show.
  for (uint32_t h = 0; h <= 0x7BFF; ++h) {
    const std::array<uint16_t, 3> got = singleColour(uint16_t(h), uint16_t(0x7BFF - h), uint16_t(h / 2));
    ASSERT_EQ(got, (std::array<uint16_t, 3>{uint16_t(h), uint16_t(0x7BFF - h), uint16_t(h / 2)})) << h;
  }
}

TEST(Bc6hSingleColourBlock, HalvesTheFormatCannotHoldAreClamped) {
  const struct {
    const char* what;
    uint16_t in, out;
  } cases[] = {{"-1", 0xBC00, 0}, {"-0", 0x8000, 0}, {"infinity", 0x7C00, 0x7BFF}, {"not a number", 0x7E00, 0x7BFF}};
  // Green stays at 0x3C00, which is 1.0, to show that clamping red and blue leaves the channel
  // between them alone.
  for (const auto& c : cases)
    EXPECT_EQ(singleColour(c.in, 0x3C00, c.in), (std::array<uint16_t, 3>{c.out, 0x3C00, c.out})) << c.what;
}

// ---- the images ----

uint32_t at32(const uint8_t* bytes, size_t offset) {
  uint32_t v;
  // memcpy reads at any alignment. The bytes are taken in host order, so the expected header
  // values hold on a little-endian machine, the order DDS files use.
  std::memcpy(&v, bytes + offset, 4);
  return v;
}

struct CubeShape {
  zuBuiltinCubemap which;
  uint32_t side, mips;
};
// The radiance chain is 32, 16, 8, 4, 2 and stops before the level of side 1; irradiance has its
// top level only.
constexpr CubeShape kRadiance{zuBuiltinCubemap::RADIANCE, 32, 5}, kIrradiance{zuBuiltinCubemap::IRRADIANCE, 8, 1};

// The RGBA16F twin's texels as floats: face by face, level by level, row by row, four a texel.
std::vector<float> twinTexels(const CubeShape& cube) {
  const zuBuiltinCubemapImage twin = zuGetBuiltinCubemapImage(cube.which, zuBuiltinCubemapForm::RGBA16F);
  std::vector<float> out;
  // A cube without an image gives an empty vector, which the callers catch by an emptiness or size
  // check.
  if (!twin.data) return out;
  // Texels start at byte 148: 4 of magic, 124 of DDS header and 20 of DX10 header.
  const uint16_t* halves = reinterpret_cast<const uint16_t*>(twin.data + 148);
  out.resize((twin.size - 148) / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = zuHalfToFloat(halves[i]);
  return out;
}

TEST(BuiltinCubemapImages, SizesAndHeaders) {
  const struct {
    const char* what;
    zuBuiltinCubemap which;
    zuBuiltinCubemapForm form;
    // A BC6H size is 148 plus sixteen bytes a block. A radiance face has 64 + 16 + 4 + 1 + 1 = 86
    // blocks, so six faces take 8256 bytes and the file 8404; irradiance has 4 blocks a face, 384
    // + 148 = 532.
    uint32_t size, side, mips, dxgiFormat;
  } cases[] = {
      {"radiance, BC6H", zuBuiltinCubemap::RADIANCE, zuBuiltinCubemapForm::BC6H, 8404, 32, 5, 95},
      {"irradiance, BC6H", zuBuiltinCubemap::IRRADIANCE, zuBuiltinCubemapForm::BC6H, 532, 8, 1, 95},
      // 6 faces of 1364 and of 64 texels of 8 bytes.
      {"radiance, RGBA16F", zuBuiltinCubemap::RADIANCE, zuBuiltinCubemapForm::RGBA16F, 148 + 65472, 32, 5, 10},
      {"irradiance, RGBA16F", zuBuiltinCubemap::IRRADIANCE, zuBuiltinCubemapForm::RGBA16F, 148 + 3072, 8, 1, 10},
  };
  for (const auto& c : cases) {
    const zuBuiltinCubemapImage image = zuGetBuiltinCubemapImage(c.which, c.form);
    ASSERT_NE(image.data, nullptr) << c.what;
    EXPECT_EQ(image.size, c.size) << c.what;
    EXPECT_EQ(std::memcmp(image.data, "DDS ", 4), 0) << c.what;
    // Offsets count from the start of the file, magic included: 12 is the height, 16 the width and
    // 28 the number of mip levels.
    EXPECT_EQ(at32(image.data, 12), c.side) << c.what;
    EXPECT_EQ(at32(image.data, 16), c.side) << c.what;
    EXPECT_EQ(at32(image.data, 28), c.mips) << c.what;
    EXPECT_EQ(at32(image.data, 84), 0x30315844u) << c.what << ": the DX10 header follows";
    // 0xFE00 is the cube map bit 0x200 together with the six face bits 0x400 to 0x8000.
    EXPECT_EQ(at32(image.data, 112), 0xFE00u) << c.what << ": a cube of six faces";
    EXPECT_EQ(at32(image.data, 128), c.dxgiFormat) << c.what;
    // The DX10 header has a cube flag of its own, besides the one in the older header.
    EXPECT_EQ(at32(image.data, 136), 0x4u) << c.what;
  }
  // A value past the two cube maps must give a null image.
  EXPECT_EQ(zuGetBuiltinCubemapImage(zuBuiltinCubemap(2), zuBuiltinCubemapForm::BC6H).data, nullptr);
}

TEST(BuiltinCubemapImages, EachBc6hBlockHoldsTheTwinsTexels) {
  for (const CubeShape& cube : {kRadiance, kIrradiance}) {
    SCOPED_TRACE(cube.side);
    const zuBuiltinCubemapImage bc6h = zuGetBuiltinCubemapImage(cube.which, zuBuiltinCubemapForm::BC6H);
    const zuBuiltinCubemapImage twin = zuGetBuiltinCubemapImage(cube.which, zuBuiltinCubemapForm::RGBA16F);
    ASSERT_TRUE(bc6h.data && twin.data);
    // Both images go face by face and level by level, so two pointers can walk them together:
    // block moves on after each block, texel after each whole level.
    const uint8_t* block = bc6h.data + 148;
    const uint16_t* texel = reinterpret_cast<const uint16_t*>(twin.data + 148);
    for (uint32_t face = 0; face < 6; ++face)
      for (uint32_t level = 0, side = cube.side; level < cube.mips; ++level, side /= 2) {
        // A level smaller than a block still takes a whole one: side 2 gives (2 + 3) / 4 = 1.
        const uint32_t blocks = (side + 3) / 4;
        for (uint32_t by = 0; by < blocks; ++by)
          for (uint32_t bx = 0; bx < blocks; ++bx, block += 16) {
            std::array<std::array<uint16_t, 3>, 16> decoded{};
            ASSERT_TRUE(decodeBlock(block, decoded)) << face << " " << level;
            // The side limits skip the padding of a partly used block; at side 2 only four of its
            // sixteen texels have a twin to compare with.
            for (uint32_t y = 0; y < 4 && by * 4 + y < side; ++y)
              for (uint32_t x = 0; x < 4 && bx * 4 + x < side; ++x) {
                const uint16_t* t = texel + ((by * 4 + y) * side + bx * 4 + x) * 4;
                EXPECT_EQ(decoded[y * 4 + x], (std::array<uint16_t, 3>{t[0], t[1], t[2]}))
                    << "face " << face << " level " << level << " texel " << bx * 4 + x << ", " << by * 4 + y;
                EXPECT_EQ(t[3], 0x3C00) << "opaque";
              }
          }
        // The texel pointer moves only here because the lookups above index from the start of the
        // level.
        texel += size_t(side) * side * 4;
      }
    // Both walks must end exactly at the end of their image, so a file with bytes left over or too
    // few fails even when the compared texels match.
    EXPECT_EQ(block, bc6h.data + bc6h.size);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(texel), twin.data + twin.size);
  }
}

// Face f's level-0 texel (x, y) of a twin, as floats.
std::array<float, 3> texelOf(const std::vector<float>& texels, const CubeShape& cube, uint32_t face, uint32_t x,
                             uint32_t y) {
  size_t faceTexels = 0;
  // A face's whole mip chain comes before the next face, so the step between faces is the sum over
  // the levels: 1024 + 256 + 64 + 16 + 4 = 1364 texels for radiance.
  for (uint32_t level = 0, side = cube.side; level < cube.mips; ++level, side /= 2) faceTexels += size_t(side) * side;
  // Four floats a texel: radiance face 2 at (16, 16) starts at (2 * 1364 + 16 * 32 + 16) * 4 =
  // 13024.
  const float* t = &texels[(face * faceTexels + size_t(y) * cube.side + x) * 4];
  return {t[0], t[1], t[2]};
}

TEST(BuiltinCubemapImages, TheGradientRunsFromSkyToGround) {
  for (const CubeShape& cube : {kRadiance, kIrradiance}) {
    SCOPED_TRACE(cube.side);
    const std::vector<float> texels = twinTexels(cube);
    ASSERT_FALSE(texels.empty());
    const uint32_t mid = cube.side / 2, last = cube.side - 1;
    // Faces follow the cube order +X, -X, +Y, -Y, +Z, -Z, so face 2 looks up and face 3 down.
    const std::array<float, 3> up = texelOf(texels, cube, 2, mid, mid), down = texelOf(texels, cube, 3, mid, mid);
    EXPECT_GT(up[2], up[0]) << "the zenith is blue";
    EXPECT_GT(down[0], down[2]) << "the nadir is brown";
    EXPECT_GT(up[2], down[2]);
    // On a side face the top row is the sky's, the bottom row the ground's, the middle between.
    const std::array<float, 3> top = texelOf(texels, cube, 4, mid, 0), bottom = texelOf(texels, cube, 4, mid, last);
    EXPECT_GT(top[2], bottom[2]);
    for (float v : {up[0], up[1], up[2], down[0], down[1], down[2]}) {
      EXPECT_GT(v, 0.15f) << "no black sky or ground";
      EXPECT_LE(v, 1.0f) << "a neutral light, no brighter than white";
    }
  }
  // Irradiance averages a hemisphere: its zenith is paler than the radiance's.
  EXPECT_LT(texelOf(twinTexels(kIrradiance), kIrradiance, 2, 4, 4)[2], texelOf(twinTexels(kRadiance), kRadiance, 2, 16, 16)[2]);
}

// ---- on the device ----

// The device picks the form (the test binary's own form is forced again at the end).
class BuiltinCubemapDeviceTest : public GfxDeviceTest {
protected:
  void SetUp() override {
    // Null clears the override. It comes before the base set-up, so nothing made there sees a
    // forced form.
    zuOverrideBuiltinCubemapForm(nullptr);
    GfxDeviceTest::SetUp();
  }
  void TearDown() override {
    // The override outlives a test, so it is put back for the tests that follow in the same
    // process.
    gfx::testing::useTestCubemapForm();
    GfxDeviceTest::TearDown();
  }

  // Every texel of every level of the cube as the GPU samples it at its centre, laid out as the twin.
  std::vector<float> sampled(zuTexture* cube, const CubeShape& shape) {
    // Binds the cube and a storage buffer to a compute shader, runs it once for each face and
    // level, and reads the buffer back. Failures are EXPECTs, since the function returns a value,
    // and the objects made here are destroyed by hand at the end.
    zvkInstanceData* instance = device_->getZvkInstance();
    uint32_t faceTexels = 0;
    for (uint32_t level = 0, side = shape.side; level < shape.mips; ++level, side /= 2) faceTexels += side * side;
    zvkCreateBufferArgs bufferArgs{};
    bufferArgs.code = zvkCREATE_BUFFER_ARGS_CODE;
    // One element of 16 bytes holds a texel's four floats; radiance needs 1364 * 6 = 8184 of them.
    bufferArgs.desc = {zvkBUFFER_DESC_CODE, 16, faceTexels * 6, zvkBufferUsage::STRUCTURED_BIT, zvkBufferMemory::GPU};
    bufferArgs.name = "sampled texels";
    zvkBufferData* out = nullptr;
    EXPECT_EQ(zvkCreateBuffer(instance, &bufferArgs, &out), zvkSUCCESS);
    // Point filtering returns a stored texel unblended, which the exact comparison with the twin
    // depends on.
    zvkCreateSamplerArgs samplerArgs{zvkCREATE_SAMPLER_ARGS_CODE,
                                     {zvkSAMPLER_DESC_CODE, zvkFilter::POINT, zvkAddressMode::CLAMP_TO_EDGE,
                                      zvkCompareOp::NEVER}};
    zvkSamplerData* sampler = nullptr;
    EXPECT_EQ(zvkCreateSampler(instance, &samplerArgs, &sampler), zvkSUCCESS);
    constexpr uint32_t kCompute = 1u << 5;
    zvkDescriptorItem items[2];
    items[0].stages = kCompute;
    items[0].texture = cube->getZvkTexture();
    items[0].sampler = sampler;
    items[1].stages = kCompute;
    items[1].buffer = out;
    items[1].storage = zvkStorage::READ_WRITE;
    zvkCreateDescriptorSetArgs setArgs{zvkCREATE_DESCRIPTOR_SET_ARGS_CODE, 2, items};
    zvkDescriptorSetData* set = nullptr;
    EXPECT_EQ(zvkCreateDescriptorSet(instance, &setArgs, &set), zvkSUCCESS);
    zvkCreateShaderArgs shaderArgs{zvkCREATE_SHADER_ARGS_CODE, zvkShaderStage::COMPUTE, uint32_t(sizeof(cube_texels_cs)),
                                   cube_texels_cs, "cube texels"};
    zvkShaderData* shader = nullptr;
    EXPECT_EQ(zvkCreateShader(instance, &shaderArgs, &shader), zvkSUCCESS);
    zvkCreateComputePipelineArgs pipelineArgs;
    pipelineArgs.shader = shader;
    pipelineArgs.layout.pushConstantRangeCount = 1;
    // The 16 bytes are the four uint32_t values pushed for each dispatch; range, stage mask and
    // push must agree.
    pipelineArgs.layout.pushConstantRanges[0] = {kCompute, 0, 16};
    pipelineArgs.layout.pushConstantSlot = 1;
    zvkPipelineData* pipeline = nullptr;
    EXPECT_EQ(zvkCreateComputePipeline(instance, &pipelineArgs, &pipeline), zvkSUCCESS);

    zuContext* context = device_->getBackBufferContext();
    context->beginCommand(nullptr, 0);
    zvkCommandBufferData* cb = context->getCurrentCommandBuffer();
    EXPECT_EQ(zvkCmdBindPipeline(cb, pipeline), zvkSUCCESS);
    // The twin's layout puts face f's level l at f x faceTexels + the texels of the levels before l.
    for (uint32_t face = 0; face < 6; ++face)
      for (uint32_t level = 0, side = shape.side, before = 0; level < shape.mips; before += side * side, ++level, side /= 2) {
        // The third value is the first element to write: radiance face 1, level 2 starts at 1364 +
        // 1024 + 256 = 2644. The loop's step adds side * side to before ahead of halving side, so
        // it counts the level just done.
        const uint32_t values[4] = {side, level, face * faceTexels + before, face};
        zvkCmdPushConstantsArgs push{zvkCMD_PUSH_CONSTANTS_ARGS_CODE, pipeline, kCompute, 0, 16, values};
        // The set again before each dispatch: the layer drops the compute views after a dispatch.
        EXPECT_EQ(zvkCmdBindDescriptorSets(cb, 0, 1, &set, 0, nullptr), zvkSUCCESS);
        EXPECT_EQ(zvkCmdPushConstants(cb, &push), zvkSUCCESS);
        // The group count rounds up in steps of eight: side 32 takes 4 by 4 groups, side 2 still
        // takes one.
        EXPECT_EQ(zvkCmdDispatch(cb, (side + 7) / 8, (side + 7) / 8, 1), zvkSUCCESS);
      }
    context->endCommand();
    context->submit();
    // The read-back and the destroy calls need the GPU to have finished the submitted work.
    zvkQueueWaitIdle(instance);
    std::vector<float> texels(size_t(faceTexels) * 6 * 4);
    EXPECT_EQ(zvkReadBuffer(out, 0, uint32_t(texels.size() * 4), texels.data()), zvkSUCCESS);
    zvkDestroyPipeline(pipeline);
    zvkDestroyShader(shader);
    zvkDestroyDescriptorSet(set);
    zvkDestroySampler(sampler);
    zvkDestroyBuffer(out);
    return texels;
  }
};

TEST_F(BuiltinCubemapDeviceTest, TheSoftwareGpuSamplesBc6hCubes) {
  EXPECT_EQ(zuBuiltinCubemapFormFor(device_), zuBuiltinCubemapForm::BC6H);
  const zuBuiltinCubemapForm forced = zuBuiltinCubemapForm::RGBA16F;
  zuOverrideBuiltinCubemapForm(&forced);
  EXPECT_EQ(zuBuiltinCubemapFormFor(device_), zuBuiltinCubemapForm::RGBA16F);
  zuOverrideBuiltinCubemapForm(nullptr);
  // Clearing the override brings back the device's own choice, so a forced form does not stick.
  EXPECT_EQ(zuBuiltinCubemapFormFor(device_), zuBuiltinCubemapForm::BC6H);
}

TEST_F(BuiltinCubemapDeviceTest, BothFormsSampleToTheTwinsColours) {
  const struct {
    const char* what;
    zuBuiltinCubemapForm form;
    zvkFormat format;
  } forms[] = {{"BC6H", zuBuiltinCubemapForm::BC6H, zvkFormat::BC6H_UFLOAT},
               {"RGBA16F", zuBuiltinCubemapForm::RGBA16F, zvkFormat::R16G16B16A16_FLOAT}};
  for (const auto& f : forms)
    for (const CubeShape& shape : {kRadiance, kIrradiance}) {
      SCOPED_TRACE(std::string(f.what) + (shape.side == 32 ? " radiance" : " irradiance"));
      zuOverrideBuiltinCubemapForm(&f.form);
      zuGrab<zuTexture> cube(zuCreateBuiltinCubemap(device_, shape.which, "built-in cube"));
      ASSERT_TRUE(cube);
      EXPECT_EQ(cube->referenceCount(), 2) << "the new one's reference and the grab's";
      // Drops the creation reference, leaving the grab as the only owner, so the texture goes at
      // the end of each round.
      cube->release();
      EXPECT_EQ(cube->getFormat(), f.format);
      EXPECT_EQ(cube->getWidth(), shape.side);
      EXPECT_EQ(cube->getArrayLayers(), 6u);
      EXPECT_EQ(cube->getMipLevels(), shape.mips);
      EXPECT_STREQ(cube->getName(), "built-in cube");
      // Exact equality is right here: each half has an exact float value, and the BC6H blocks
      // decode to the twin's halves.
      const std::vector<float> want = twinTexels(shape), got = sampled(cube.get(), shape);
      ASSERT_EQ(got.size(), want.size());
      // Counts every mismatch but prints only the first eight, as a radiance cube has 32736
      // values.
      size_t wrong = 0;
      for (size_t i = 0; i < want.size(); ++i)
        if (got[i] != want[i] && wrong++ < 8) ADD_FAILURE() << "value " << i << ": " << got[i] << " not " << want[i];
      EXPECT_EQ(wrong, 0u);
    }
}

// The manager's own defaults, as the getters of the full manager hand them out.
struct DefaultsOfLightManager : zuLightManager {
  // Both getters hand out plain pointers without adding a reference, so the count of 1 checked
  // below is the manager's own.
  zuTexture* radiance() const { return defaultRadianceCubemap_; }
  zuTexture* irradiance() const { return defaultIrradianceCubemap_; }
};

TEST_F(BuiltinCubemapDeviceTest, TheLightManagerMakesBothDefaultsAndReleasesThem) {
  const auto baseline = gfx::testing::liveTotals(device_->getZvkInstance());
  {
    // The inner scope destroys the manager before the live totals are compared with the baseline.
    DefaultsOfLightManager lights;
    ASSERT_TRUE(lights.initialize(device_, nullptr, nullptr));
    ASSERT_TRUE(lights.radiance() && lights.irradiance());
    EXPECT_STREQ(lights.radiance()->getName(), "zuLightManager.defaultRadianceCubemap_");
    EXPECT_STREQ(lights.irradiance()->getName(), "zuLightManager.defaultIrradianceCubemap_");
    EXPECT_EQ(lights.radiance()->getFormat(), zvkFormat::BC6H_UFLOAT);
    EXPECT_EQ(lights.radiance()->getMipLevels(), 5u);
    EXPECT_EQ(lights.irradiance()->getWidth(), 8u);
    EXPECT_EQ(lights.radiance()->referenceCount(), 1);

    // A second initialisation replaces both and releases the first ones.
    zuGrab<zuTexture> first(lights.radiance());
    // The grab keeps the first cube alive across this call, so its count can still be read and its
    // address cannot be reused by the new cube, which would defeat the comparison below.
    ASSERT_TRUE(lights.initialize(device_, nullptr, nullptr));
    EXPECT_NE(lights.radiance(), first.get());
    EXPECT_EQ(first->referenceCount(), 1);
    // Without this reset the grab would keep the first cube in the live totals.
    first.reset();

    lights.terminate();
    EXPECT_EQ(lights.radiance(), nullptr);
    EXPECT_EQ(lights.irradiance(), nullptr);
  }
  collect();
  EXPECT_EQ(gfx::testing::liveTotals(device_->getZvkInstance()), baseline);
}

}  // namespace
