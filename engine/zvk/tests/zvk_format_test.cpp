/*
 * Checks the zvk format queries by value: names, block and data sizes, pitches, and the mapping to
 * the GPU layer's formats. No test here creates an instance, so none of them needs a GL context.
 * Expected byte counts are written out as numbers, so a change to a format's block size or to the
 * way mip levels are laid out shows up as a failed comparison.
 */
#include <gtest/gtest.h>

#include "engine/zvk/src/zvk_format.h"
#include "zu/pack/key.h"
#include "zu/zvk/zvk.h"

namespace {

using F = platform::gpu::Format;

// A value with no name gives the text "(unknown)", not null, so the result can be printed even for
// a bad value such as 126.
TEST(ZvkFormat, NamesOutsideTheTableAreUnknown) {
  EXPECT_STREQ(zvkGetFormatName(zvkFormat::UNDEFINED), "(unknown)");
  EXPECT_STREQ(zvkGetFormatName(static_cast<zvkFormat>(126)), "(unknown)");
  EXPECT_STREQ(zvkGetFormatName(static_cast<zvkFormat>(55)), "D24_UNORM_S8_UINT");
  EXPECT_STREQ(zvkGetFormatName(zvkFormat::ASTC_12x12_SFLOAT), "ASTC_12x12_SFLOAT");
  EXPECT_STREQ(zvkGetFormatName(zvkFormat::ASTC_4x4_UNORM), "ASTC_4x4_UNORM");
}

// The round trip from value to name to key to value also proves the names distinct: if two formats
// shared one, the lookup could return only one of them and the other would fail.
TEST(ZvkFormat, EveryNameFindsItsOwnFormat) {
  for (int32_t v = 0; v < zvkFORMAT_COUNT; ++v) {
    zvkFormat f = static_cast<zvkFormat>(v);
    EXPECT_EQ(zvkFindFormatByName(zuKey(zvkGetFormatName(f))), f) << v;
  }
  EXPECT_EQ(zvkFindFormatByName(zuKey("BC7_SRGB")), zvkFormat::BC7_SRGB);
  // Pins the number as well as the name, so an entry inserted ahead of BC7_SRGB fails here.
  EXPECT_EQ(static_cast<int>(zvkFindFormatByName(zuKey("BC7_SRGB"))), 71);
  EXPECT_EQ(zvkFindFormatByName(zuKey("R8G8B8_UNORM")), zvkFormat::UNDEFINED);
}

// `bytes` is the expected total over `mips` levels, with `extent` the size of level 0. Asking for
// 0 levels expects 0 bytes.
struct SizeCase {
  zvkFormat format;
  zvkExtent3D extent;
  uint32_t mips;
  uint32_t bytes;
};

class ZvkFormatDataSize : public ::testing::TestWithParam<SizeCase> {};

// The start of a level is rounded up to a multiple of four, but the end of the last one is not: R8
// at 3x1 with two levels takes bytes 0 to 2, skips byte 3 and puts level 1 at byte 4, giving 5.
TEST_P(ZvkFormatDataSize, LevelsStartAtMultiplesOfFour) {
  const SizeCase& c = GetParam();
  EXPECT_EQ(zvkGetFormatDataSize(c.format, &c.extent, c.mips), c.bytes);
}

// Partial blocks count as whole ones: BC1 at 5x5 is 2x2 blocks of 8 bytes, 32, and the 2x2 and 1x1
// levels add one block each, 48. Depth halves with the level too, so 2x2x4 at 16 bytes a texel
// gives 256, then 1x1x2 gives 32.
INSTANTIATE_TEST_SUITE_P(Cases, ZvkFormatDataSize,
                         ::testing::Values(SizeCase{zvkFormat::BC1_RGB_UNORM, {5, 5, 1}, 1, 32},
                                           SizeCase{zvkFormat::BC1_RGB_UNORM, {5, 5, 1}, 3, 48},
                                           SizeCase{zvkFormat::R8_UNORM, {3, 1, 1}, 2, 5},
                                           SizeCase{zvkFormat::R8G8B8A8_UNORM, {4, 4, 1}, 0, 0},
                                           SizeCase{zvkFormat::R8G8B8A8_UNORM, {256, 64, 1}, 1, 65536},
                                           SizeCase{zvkFormat::R32G32B32A32_FLOAT, {2, 2, 4}, 2, 256 + 2 * 16},
                                           SizeCase{zvkFormat::ASTC_6x5_UNORM, {12, 10, 1}, 1, 4 * 16},
                                           SizeCase{zvkFormat::UNDEFINED, {4, 4, 1}, 2, 0}));

// BC3 at 5x9 is 2 blocks across and 3 down. R16 at 3x3 gives 18, three rows of 6 bytes, so rows
// are not padded.
TEST(ZvkFormat, PitchesCountWholeBlocks) {
  EXPECT_EQ(zvkGetTextureDepthPitch(zvkFormat::BC3_UNORM, 5, 9), 2u * 16 * 3);
  EXPECT_EQ(zvkGetTextureDepthPitch(zvkFormat::R16_FLOAT, 3, 3), 18u);
  EXPECT_EQ(zvkGetFormatRowPitch(zvkFormat::BC1_RGBA_UNORM, 1), 8u);
  EXPECT_EQ(zvkGetTextureDepthPitch(static_cast<zvkFormat>(200), 4, 4), 0u);
}

TEST(ZvkFormat, KindsAndBlocks) {
  EXPECT_TRUE(zvkFormatIsColor(zvkFormat::R8_UNORM));
  EXPECT_TRUE(zvkFormatHasDepth(zvkFormat::X8_D24_UNORM));
  EXPECT_FALSE(zvkFormatHasStencil(zvkFormat::X8_D24_UNORM));
  EXPECT_TRUE(zvkFormatHasStencil(zvkFormat::D32_FLOAT_S8_UINT));
  EXPECT_FALSE(zvkFormatIsColor(zvkFormat::D16_UNORM));
  EXPECT_EQ(zvkGetFormatBlockWidth(zvkFormat::ASTC_10x8_SRGB), 10u);
  EXPECT_EQ(zvkGetFormatBlockHeight(zvkFormat::ASTC_10x8_SRGB), 8u);
  EXPECT_EQ(zvkGetFormatBlockBytes(zvkFormat::EAC_R11G11_SNORM), 16u);
  EXPECT_EQ(zvkGetFormatBlockBytes(zvkFormat::UNDEFINED), 0u);
}

// One depth format maps to different GPU formats by use: typeless for the resource, so that depth
// and shader views can share it, and a concrete one for the depth view. UNKNOWN marks a use the
// format does not have.
TEST(ZvkFormat, ConversionsToTheGpuLayer) {
  EXPECT_EQ(zvkFromDxgiFormat(F::R8G8B8A8_UNORM), zvkFormat::R8G8B8A8_UNORM);
  EXPECT_EQ(zvkFromDxgiFormat(F::R8G8B8A8_UNORM_SRGB), zvkFormat::R8G8B8A8_SRGB);
  EXPECT_EQ(zvkFromDxgiFormat(F::D16_UNORM), zvkFormat::UNDEFINED);
  EXPECT_EQ(zvkFromDxgiFormat(F::UNKNOWN), zvkFormat::R32G32B32_UINT);
  EXPECT_EQ(zvkToDxgiDepthStencilFormat(zvkFormat::R8G8B8A8_UNORM), F::UNKNOWN);
  EXPECT_EQ(zvkToDxgiResourceFormat(zvkFormat::D32_FLOAT), F::R32_TYPELESS);
  EXPECT_EQ(zvkToDxgiDepthStencilFormat(zvkFormat::X8_D24_UNORM), F::D24_UNORM_S8_UINT);
  EXPECT_EQ(zvkToDxgiShaderResourceFormat(zvkFormat::D32_FLOAT_S8_UINT), F::R32_FLOAT_X8X24_TYPELESS);
  EXPECT_EQ(zvkToDxgiUnorderedAccessFormat(zvkFormat::B8G8R8A8_UNORM), F::UNKNOWN);
  EXPECT_EQ(zvkToDxgiFormat(zvkFormat::R32G32B32_FLOAT), F::UNKNOWN);
  EXPECT_EQ(zvkToDxgiResourceFormat(zvkFormat::BC6H_SFLOAT), F::BC6H_SF16);
  EXPECT_EQ(zvkToDxgiFormat(zvkFormat::UNDEFINED), F::UNKNOWN);
  // From 74 upwards no format has a counterpart in the GPU layer, whichever of the five uses is
  // asked for.
  for (int32_t v = 74; v < zvkFORMAT_COUNT; ++v) {
    zvkFormat f = static_cast<zvkFormat>(v);
    EXPECT_EQ(zvkToDxgiFormat(f), F::UNKNOWN) << v;
    EXPECT_EQ(zvkToDxgiResourceFormat(f), F::UNKNOWN) << v;
    EXPECT_EQ(zvkToDxgiShaderResourceFormat(f), F::UNKNOWN) << v;
    EXPECT_EQ(zvkToDxgiUnorderedAccessFormat(f), F::UNKNOWN) << v;
    EXPECT_EQ(zvkToDxgiDepthStencilFormat(f), F::UNKNOWN) << v;
  }
}

}  // namespace
