/*
 * Builds DDS files in memory, loads them through createFromDDSMemory and compares the resulting
 * texture, or the refusal, with what the header and data call for. Most checks run from tables:
 * ddsFile turns a DdsImage and a patterned byte run into a file, and the loop below the table
 * loads it and checks the outcome. Accepted images are judged by format, level count and size, and
 * some are also read back from the device byte by byte. Refused ones must leave no device texture
 * behind and log the expected number of error lines. The device_ they share comes from the
 * GfxDeviceTest fixture.
 */
#include "engine/gfx/tests/gfx_dds_util.h"
#include "engine/gfx/tests/gfx_fixture.h"

namespace {

using gfx::testing::ddsFile;
using gfx::testing::ddsFourCC;
using gfx::testing::ddsFourCCFormat;
using gfx::testing::DdsImage;
using gfx::testing::GfxDeviceTest;
using gfx::testing::readTexels;

// Text of the error line counted for each refused image; a change to the loader's assertion
// wording has to be mirrored here.
const std::string kNotSupported = "<DEBUG_ASSERT> false && !\"Error: createTextureFromDDS (ERROR_NOT_SUPPORTED)\"";

// Fills n bytes with start, start + 7, start + 14 and so on, modulo 256. As 7 is odd, no value
// recurs within 256 consecutive bytes, so texels read from a wrong offset or in a wrong order show
// up in a comparison.
std::vector<uint8_t> counting(size_t n, uint8_t start = 0) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(start + i * 7);
  return bytes;
}

TEST_F(GfxDeviceTest, DdsFormatsLoad) {
  struct Case {
    const char* what;
    DdsImage image;
    // Bytes of the single 4 x 4 level: 16 texels times 4, 2 or 1 bytes, or one block of 8 or 16
    // bytes for the compressed formats.
    uint32_t dataSize;
    zvkFormat format;
  } cases[] = {
      {"A8R8G8B8", {4, 4, 0, 1, 0, 0, gfx::testing::kDdsA8R8G8B8}, 64, zvkFormat::R8G8B8A8_UNORM},
      {"A8B8G8R8", {4, 4, 0, 1, 0, 0, gfx::testing::kDdsA8B8G8R8}, 64, zvkFormat::R8G8B8A8_UNORM},
      {"X8R8G8B8", {4, 4, 0, 1, 0, 0, gfx::testing::kDdsX8R8G8B8}, 64, zvkFormat::R8G8B8A8_UNORM},
      {"R5G6B5", {4, 4, 0, 1, 0, 0, gfx::testing::kDdsR5G6B5}, 32, zvkFormat::B5G6R5_UNORM},
      {"L8", {4, 4, 0, 1, 0, 0, gfx::testing::kDdsL8}, 16, zvkFormat::R8_UNORM},
      {"A8", {4, 4, 0, 1, 0, 0, gfx::testing::kDdsA8}, 16, zvkFormat::R8_UINT},
      {"DXT1", {4, 4, 0, 1, 0, 0, ddsFourCCFormat(ddsFourCC("DXT1"))}, 8, zvkFormat::BC1_RGBA_UNORM},
      {"DXT3", {4, 4, 0, 1, 0, 0, ddsFourCCFormat(ddsFourCC("DXT3"))}, 16, zvkFormat::BC2_UNORM},
      {"DXT5", {4, 4, 0, 1, 0, 0, ddsFourCCFormat(ddsFourCC("DXT5"))}, 16, zvkFormat::BC3_UNORM},
      {"BC4U", {4, 4, 0, 1, 0, 0, ddsFourCCFormat(ddsFourCC("BC4U"))}, 8, zvkFormat::BC4_UNORM},
      {"BC5U", {4, 4, 0, 1, 0, 0, ddsFourCCFormat(ddsFourCC("BC5U"))}, 16, zvkFormat::BC5_UNORM},
      {"mip count 0 is one level", {4, 4, 0, 0, 0, 0, gfx::testing::kDdsA8B8G8R8}, 64, zvkFormat::R8G8B8A8_UNORM},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> texels = counting(c.dataSize);
    const std::vector<uint8_t> file = ddsFile(c.image, texels);
    zuGrab<zuTexture> texture(new zuTexture);
    ASSERT_TRUE(texture->createFromDDSMemory(device_, file.data(), uint32_t(file.size()), 0, nullptr)) << c.what;
    // Building the file again from the same inputs gives an untouched copy to compare with, so a
    // conversion done in place in the caller's buffer would fail here.
    EXPECT_EQ(file, ddsFile(c.image, texels)) << c.what << ": the caller's image is read, never written";
    EXPECT_EQ(texture->getFormat(), c.format) << c.what;
    EXPECT_EQ(texture->getMipLevels(), 1u) << c.what;
    EXPECT_TRUE(texture->isLoaderTracked()) << c.what;
    // No name was passed above, so the texture has to carry the default one.
    EXPECT_STREQ(texture->getName(), "gfx.core.texture(2D,dds)") << c.what;
    // The read-back below works on 32-bit texels, so the 16-bit, 8-bit and block formats stop at
    // the checks above.
    if (c.format != zvkFormat::R8G8B8A8_UNORM) continue;
    // Texels read back equal the source, red and blue exchanged for the B8G8R8 layouts.
    std::vector<uint32_t> expected(16);
    // For the B8G8R8 layouts the first four pattern bytes 00 07 0E 15 form the word 0x150E0700,
    // and exchanging its lowest and third bytes gives 0x1500070E. The top byte stays as it is, for
    // X8R8G8B8 too, although that layout declares no alpha mask.
    std::memcpy(expected.data(), texels.data(), 64);
    if (c.image.format.masks[0] == 0xFF0000)
      for (uint32_t& t : expected) t = (t & 0xFF00FF00) | ((t & 0xFF) << 16) | ((t >> 16) & 0xFF);
    EXPECT_EQ(readTexels(texture->getZvkTexture(), 4, 4), expected) << c.what;
  }
}

TEST_F(GfxDeviceTest, DdsImagesAreRefusedAsTheirHeadersSay) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    bool result;
    // How many times kNotSupported must be logged. Files too short for their own header are
    // refused silently (0); the other refusals log it once.
    int lines;
  } cases[] = {
      {"127 bytes", [] {
         auto f = ddsFile({}, {});
         // One byte short of the 128-byte header.
         f.resize(127);
         return f;
       }(), false, 0},
      {"147 bytes with the extension", [] {
         DdsImage d;
         d.dx10 = true;
         auto f = ddsFile(d, {});
         // One byte short of the 148 bytes that the header and its extension take together.
         f.resize(147);
         return f;
       }(), false, 0},
      {"mip count 16", ddsFile({4, 4, 0, 16}, counting(64)), false, 1},
      {"no width", ddsFile({0, 4, 0, 1}, counting(64)), false, 1},
      {"DX10 dimension 4", [] {
         DdsImage d;
         d.dx10 = true;
         d.dxgiFormat = 28;
         d.dimension = 4;
         d.flags = 0x00800000;
         return ddsFile(d, counting(64));
       }(), false, 1},
      {"24-bit RGB", [] {
         DdsImage d;
         d.format = {0x40, 0, 24, {0xFF0000, 0xFF00, 0xFF, 0}};
         // 16 texels of 3 bytes make 48, so the data is complete and only the pixel format is left
         // as a reason to refuse.
         return ddsFile(d, counting(48));
       }(), false, 1},
      {"truncated", ddsFile({4, 4, 0, 1}, counting(60)), false, 1},
      // Sizes checked against the largest texture and the file's bytes before anything is allocated.
      {"width 0xFFFFFFFF", ddsFile({0xFFFFFFFF, 1, 0, 1, 0, 0, ddsFourCCFormat(ddsFourCC("DXT1"))}, counting(64)),
       false, 1},
      {"height 0x7FFFFFFF", ddsFile({4, 0x7FFFFFFF, 0, 1}, counting(64)), false, 1},
      {"16385 wide", ddsFile({16385, 1, 0, 1, 0, 0, gfx::testing::kDdsL8}, counting(16385)), false, 1},
      {"16384 wide", ddsFile({16384, 1, 0, 1, 0, 0, gfx::testing::kDdsL8}, counting(16384)), true, 0},
      {"volume depth 2049", [] {
         DdsImage d{1, 1, 2049, 1, 0x00800000, 0, gfx::testing::kDdsL8};
         // One byte per texel, so all 2049 slices are present and the refusal can't be put down to
         // missing data.
         return ddsFile(d, counting(2049));
       }(), false, 1},
      {"16384 x 16384 of 16-byte texels: 4 GiB in one level", [] {
         // 16384 x 16384 x 16 is exactly 2^32, which wraps to 0 in 32 bits: a size computed that
         // way would seem to fit the 64 bytes supplied.
         DdsImage d{16384, 16384};
         d.dx10 = true;
         d.dxgiFormat = 2;
         return ddsFile(d, counting(64));
       }(), false, 1},
  };
  for (const Case& c : cases) {
    // Declared inside the loop so that each case counts its own error lines only.
    CapturedLog log;
    zuGrab<zuTexture> texture(new zuTexture);
    EXPECT_EQ(texture->createFromDDSMemory(device_, c.file.data(), uint32_t(c.file.size()), 0, nullptr), c.result)
        << c.what;
    EXPECT_EQ(texture->getZvkTexture() != nullptr, c.result) << c.what;
    EXPECT_EQ(log.count(zuLOG_ERROR, kNotSupported), c.lines) << c.what;
  }
  // A null pointer with a nonzero size has to be refused as well.
  zuTexture none;
  EXPECT_FALSE(none.createFromDDSMemory(device_, nullptr, 10, 0, nullptr));
}

TEST_F(GfxDeviceTest, DdsCubesAreRepackedLevelByLevel) {
  // 4 x 4 R8G8B8A8 cube with 3 levels: each face holds 64 + 16 + 4 bytes in the file.
  DdsImage d;
  d.mips = 3;
  // Nothing else in this header asks for a cube, so the six layers expected below depend on this
  // field.
  d.caps2 = 0xFE00;
  d.dx10 = true;
  d.dxgiFormat = 28;
  // Counts whole cubes, not faces: 1 here gives 6 array layers.
  d.arraySize = 1;
  // A face is 84 bytes and 84 x 7 is 76 modulo 256, so the six faces start with 1, 77, 153, 229,
  // 49 and 125 and a swapped pair is noticed.
  const std::vector<uint8_t> data = counting(6 * 84, 1);
  const std::vector<uint8_t> file = ddsFile(d, data);
  zuGrab<zuTexture> cube(new zuTexture);
  ASSERT_TRUE(cube->createFromDDSMemory(device_, file.data(), uint32_t(file.size()), 0, "cube"));
  EXPECT_EQ(cube->getArrayLayers(), 6u);
  EXPECT_EQ(cube->getMipLevels(), 3u);
  // The file stores a face with all its levels before the next face. Within one, offset runs 0,
  // 64, 80: it must grow by the current level's bytes before size is halved. Face 2, level 1 is
  // thus found at 2 x 84 + 64 = 232.
  for (uint32_t face = 0; face < 6; ++face)
    for (uint32_t mip = 0, size = 4, offset = 0; mip < 3; offset += size * size * 4, size /= 2, ++mip) {
      std::vector<uint8_t> got(size * size * 4);
      const zvkTextureSubresource sub{mip, face, 1};
      const zvkOffset3D origin{0, 0, 0};
      const zvkExtent3D extent{size, size, 1};
      ASSERT_EQ(zvkReadTexture(cube->getZvkTexture(), &sub, &origin, &extent, uint32_t(got.size()), got.data()),
                zvkSUCCESS);
      const auto from = data.begin() + face * 84 + offset;
      EXPECT_EQ(got, std::vector<uint8_t>(from, from + got.size())) << face << " " << mip;
    }

  // The same layout in BC6H: 32 x 32, 5 levels, 1376 bytes a face.
  DdsImage bc6 = d;
  bc6.width = bc6.height = 32;
  bc6.mips = 5;
  bc6.dxgiFormat = 95;
  const std::vector<uint8_t> bc6File = ddsFile(bc6, counting(6 * 1376));
  zuGrab<zuTexture> hdr(new zuTexture);
  ASSERT_TRUE(hdr->createFromDDSMemory(device_, bc6File.data(), uint32_t(bc6File.size()), 0, nullptr));
  EXPECT_EQ(hdr->getFormat(), zvkFormat::BC6H_UFLOAT);
  // The levels are 32, 16, 8, 4 and 2 texels wide. The last still takes a whole 4 x 4 block, hence
  // 16 bytes twice.
  EXPECT_EQ(hdr->getDataSize(), 6u * (1024 + 256 + 64 + 16 + 16));

  // A classic volume.
  DdsImage volume;
  volume.depth = 4;
  volume.flags = 0x00800000;
  const std::vector<uint8_t> volumeFile = ddsFile(volume, counting(4 * 64));
  zuGrab<zuTexture> v(new zuTexture);
  ASSERT_TRUE(v->createFromDDSMemory(device_, volumeFile.data(), uint32_t(volumeFile.size()), 0, nullptr));
  EXPECT_EQ(v->dimension(), zuTexture::Dimension::TEXTURE3D);
  EXPECT_EQ(v->getDepth(), 4u);
}

TEST_F(GfxDeviceTest, DdsLevelsAboveTheSizeLimitAreSkipped) {
  struct Limiter : zuTextureSizeLimiter {
    uint32_t maxTextureSize(const char*) override { return 1024; }
  } limiter;
  device_->setTextureSizeLimiter(&limiter);
  DdsImage d;
  d.width = 4096;
  d.height = 2048;
  d.mips = 13;
  d.format = ddsFourCCFormat(ddsFourCC("DXT1"));
  uint32_t bytes = 0;
  // Halving rounds up so that a side stays at 1 once it gets there, as the height does one level
  // before the width. Blocks round up too, so the smallest levels still count 8 bytes each.
  for (uint32_t w = 4096, h = 2048, i = 0; i < 13; ++i, w = (w + 1) / 2, h = (h + 1) / 2)
    bytes += ((w + 3) / 4) * ((h + 3) / 4) * 8;
  const std::vector<uint8_t> file = ddsFile(d, counting(bytes));
  zuGrab<zuTexture> texture(new zuTexture);
  ASSERT_TRUE(texture->createFromDDSMemory(device_, file.data(), uint32_t(file.size()), 0, nullptr));
  EXPECT_EQ(texture->getWidth(), 1024u);
  EXPECT_EQ(texture->getHeight(), 512u);
  // Going from 4096 to 1024 drops two levels, which leaves 11 of the 13.
  EXPECT_EQ(texture->getMipLevels(), 11u);
  device_->setTextureSizeLimiter(nullptr);
}

TEST_F(GfxDeviceTest, DdsSrgbRequestsTakeEachFormatsTwin) {
  struct Case {
    DdsImage image;
    uint32_t dataSize;
    zvkFormat format;
  } cases[] = {
      {{4, 4, 0, 1, 0, 0, gfx::testing::kDdsA8B8G8R8}, 64, zvkFormat::R8G8B8A8_SRGB},
      {{4, 4, 0, 1, 0, 0, ddsFourCCFormat(ddsFourCC("DXT1"))}, 8, zvkFormat::BC1_RGBA_SRGB},
      {{4, 4, 0, 1, 0, 0, gfx::testing::kDdsL8}, 16, zvkFormat::R8_UNORM},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> file = ddsFile(c.image, counting(c.dataSize));
    zuGrab<zuTexture> texture(new zuTexture);
    // The 1 asks for sRGB, where the other tests pass 0. L8 keeps R8_UNORM even so, and the load
    // still succeeds.
    ASSERT_TRUE(texture->createFromDDSMemory(device_, file.data(), uint32_t(file.size()), 1, nullptr));
    EXPECT_EQ(texture->getFormat(), c.format);
  }
}

}  // namespace
