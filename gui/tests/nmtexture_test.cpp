/*
 * Checks texture creation from raw pixels and TGA data, the ownership rules, the registry and
 * drawing into a texture, all on a real zvk instance. The fixture starts a fresh log capture and
 * initializes the drawing API for each test, and pixels are read back through readRgba. The
 * instance and the texture registry outlive a single test, so counts are compared with a reading
 * taken at the start. Raw creation reports failures in the log, whereas bad TGA data gives a null
 * texture without a line, and the tests hold both behaviours fixed.
 */
#include "gui/nutmeg/nmtexture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gui/tests/nmdw_fixture.h"
#include "gui/tests/nmlog_capture.h"
#include "gui/nutmeg/nmdwapi.h"

namespace nutmeg::dw {
namespace {

// Both texts are looked up with countLines, which finds them anywhere inside a logged line.
constexpr char kCreateFailed[] = "<NmTexture::create()> is failed.";
constexpr char kRepeatWarning[] = "iOS\x82\xc5\x82\xcd";

// Uses the API's own queue, not a recording one, because these tests need pixels that were really
// uploaded and drawn.
class NmTextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::captureLog();
    ASSERT_NE(testing::sharedInstance(), nullptr);
    NmDwApi::initialize(testing::sharedInstance());
  }
  void TearDown() override { NmDwApi::finalize(); }

  // Asks the instance for its current memory figures. The code field names the structure and has
  // to be set before the call.
  zvkMemoryUtilizationStatus memory() {
    zvkMemoryUtilizationStatus status{};
    status.code = zvkMEMORY_UTILIZATION_STATUS_CODE;
    EXPECT_EQ(zvkGetMemoryUtilizationStatus(testing::sharedInstance(), &status), zvkSUCCESS);
    return status;
  }
};

TEST_F(NmTextureTest, CompactFormatsExpandToEightBitRgba) {
  // The 16-bit formats are read low byte first. For RGBA4, 3C A5 is the word 0xA53C: red A, green
  // 5, blue 3, alpha C, and a nibble is doubled to fill its byte, so A becomes 0xAA.
  const struct Row {
    int32_t format;
    std::vector<uint8_t> in;
    uint8_t r, g, b, a;
  } rows[] = {
      {NmPixelRGBA8, {1, 2, 3, 4}, 1, 2, 3, 4},
      {NmPixelRGBA4, {0x3C, 0xA5}, 0xAA, 0x55, 0x33, 0xCC},
      // 5-5-5-1: red 31, green 0, blue 1, alpha set; each channel × 255/31, truncated.
      {NmPixelRGB5A1, {0x03, 0xF8}, 255, 0, 8, 255},
      {NmPixelLA8, {0x80, 0x40}, 0x80, 0x80, 0x80, 0x40},
      {NmPixelA8, {0x7F}, 0, 0, 0, 0x7F},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.format);
    // One pixel repeated over a 2 x 2 texture.
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 4; ++i) pixels.insert(pixels.end(), row.in.begin(), row.in.end());
    NmRefCounted<NmTexture> texture = NmTexture::create(row.format, 2, 2, pixels.data(), false, false);
    ASSERT_NE(texture.get(), nullptr);
    EXPECT_EQ(texture->format(), row.format);
    EXPECT_EQ(texture->flags(), NmTexture::kOwns);
    const std::vector<uint8_t> read = testing::readRgba(texture->texture());
    ASSERT_EQ(read.size(), 16u);
    // Checks the last of the four pixels, at bytes 12 to 15. It is right only if the conversion
    // stepped through the input by the format's own pixel size.
    EXPECT_EQ(read[12], row.r);
    EXPECT_EQ(read[13], row.g);
    EXPECT_EQ(read[14], row.b);
    EXPECT_EQ(read[15], row.a);
  }
  EXPECT_TRUE(testing::capturedLines().empty());

  const uint8_t single[4] = {9, 8, 7, 6};  // one 8-bit channel is uploaded as it is
  NmRefCounted<NmTexture> r8 = NmTexture::create(NmPixelR8, 2, 2, single, true, false);
  ASSERT_NE(r8.get(), nullptr);
  // Only the format is checked: readRgba sizes its buffer for four bytes per pixel, which does not
  // fit a one-channel texture.
  EXPECT_EQ(zvkGetTextureDesc(r8->texture())->format, zvkFormat::R8_UNORM);
}

TEST_F(NmTextureTest, FailuresLogOnceAndGiveNothing) {
  const int32_t registered = NmTexture::registryCount();
  const uint8_t pixels[64] = {};
  const struct {
    int32_t format, width, height;
  } rows[] = {{NmPixelRGB8, 2, 2}, {NmPixelRGB565, 2, 2}, {8, 2, 2}, {-1, 2, 2}, {NmPixelRGBA8, 0, 2}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.format);
    // Emptied per row, so the count of 1 below means one line for this failure and not a total.
    testing::capturedLines().clear();
    EXPECT_EQ(NmTexture::create(row.format, row.width, row.height, pixels, true, false).get(), nullptr);
    EXPECT_EQ(testing::countLines(NmLogLevelError, kCreateFailed), 1);
  }
  testing::capturedLines().clear();
  EXPECT_EQ(NmTexture::createForAttachment(NmPixelRGBA8, 0, 0).get(), nullptr);
  EXPECT_EQ(testing::countLines(NmLogLevelError, "<NmTexture::createForAttachment()> is failed."), 1);
  // A failed creation must leave no entry behind in the registry.
  EXPECT_EQ(NmTexture::registryCount(), registered);
}

// An 18-byte TGA header naming an identification field of `idLength` bytes, then `body` (the field
// and the pixels) as given.
std::vector<uint8_t> tgaFile(uint16_t width, uint16_t height, uint8_t depth, uint8_t idLength,
                             const std::vector<uint8_t>& body) {
  // Starts from zeros, so fields not set here stay 0. Type 2 is uncompressed true colour, and
  // sizes are stored low byte first: a width of 300 is 2C 01.
  std::vector<uint8_t> file(18, 0);
  file[0] = idLength;
  file[2] = 2;
  file[12] = uint8_t(width);
  file[13] = uint8_t(width >> 8);
  file[14] = uint8_t(height);
  file[15] = uint8_t(height >> 8);
  file[16] = depth;
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// TGA stores blue first, so 10 20 30 becomes 30 20 10, with alpha FF when the file has none. The
// descriptor byte is 0, which in the format means the bottom row comes first; the rows are still
// kept in file order and not flipped.
TEST_F(NmTextureTest, TgaPixelsBecomeRgbaInStoredRowOrder) {
  const struct Row {
    const char* name;
    uint8_t depth, idLength;
    std::vector<uint8_t> body;  // 1 x 2: the id field, the first stored row, then the second
    std::vector<uint8_t> rgba;
  } rows[] = {
      {"24-bit", 24, 0, {0x10, 0x20, 0x30, 0x01, 0x02, 0x03}, {0x30, 0x20, 0x10, 0xFF, 0x03, 0x02, 0x01, 0xFF}},
      {"32-bit after an id field", 32, 3, {0xEE, 0xEE, 0xEE, 0x10, 0x20, 0x30, 0x40, 0x01, 0x02, 0x03, 0x04},
       {0x30, 0x20, 0x10, 0x40, 0x03, 0x02, 0x01, 0x04}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<uint8_t> file = tgaFile(1, 2, row.depth, row.idLength, row.body);
    NmRefCounted<NmTexture> texture = NmTexture::createFromTga(file.data(), file.size(), true, false);
    ASSERT_NE(texture.get(), nullptr);
    EXPECT_EQ(texture->width(), 1);
    EXPECT_EQ(texture->height(), 2);
    EXPECT_EQ(texture->format(), NmPixelRGBA8);
    EXPECT_EQ(texture->flags(), NmTexture::kOwns | NmTexture::kLinear);
    EXPECT_EQ(testing::readRgba(texture->texture()), row.rgba);
  }
  EXPECT_TRUE(testing::capturedLines().empty());
}

TEST_F(NmTextureTest, TgaOfAnotherDepthOrCutShortGivesNothingQuietly) {
  const int32_t registered = NmTexture::registryCount();
  const std::vector<uint8_t> twoPixels24(6, 0x55);
  std::vector<uint8_t> shortHeader = tgaFile(1, 1, 24, 0, {});
  // One byte less than the 18-byte header.
  shortHeader.resize(17);
  // Two 24-bit pixels need 6 bytes after the id field. An id field of 3 leaves only 3 of the 6
  // given, so the length check has to count it. The largest size would need 65535 x 65535 x 4 =
  // 17179344900 bytes, beyond 32 bits, and must still be refused with six bytes present.
  const struct Row {
    const char* name;
    std::vector<uint8_t> file;
  } rows[] = {
      {"16-bit pixels", tgaFile(2, 1, 16, 0, {1, 2, 3, 4})},
      {"8-bit pixels", tgaFile(2, 1, 8, 0, {1, 2})},
      {"header cut short", shortHeader},
      {"id field past the end", tgaFile(2, 1, 24, 200, twoPixels24)},
      {"pixels one byte short", tgaFile(2, 1, 24, 0, {1, 2, 3, 4, 5})},
      {"id field eats the pixels", tgaFile(2, 1, 24, 3, {1, 2, 3, 4, 5, 6})},
      {"largest size, few bytes", tgaFile(0xFFFF, 0xFFFF, 32, 0, twoPixels24)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(NmTexture::createFromTga(row.file.data(), row.file.size(), true, false).get(), nullptr);
  }
  EXPECT_EQ(NmTexture::createFromTga(nullptr, 0, true, false).get(), nullptr);
  // Unlike create, which logs an error, a rejected file leaves no line.
  EXPECT_TRUE(testing::capturedLines().empty());
  EXPECT_EQ(NmTexture::registryCount(), registered);
}

TEST_F(NmTextureTest, RepeatNeedsPowerOfTwoSizes) {
  // Sized for the larger texture; the 100 x 64 one reads only the front part.
  std::vector<uint8_t> pixels(128 * 64 * 4);
  NmRefCounted<NmTexture> odd = NmTexture::create(NmPixelRGBA8, 100, 64, pixels.data(), true, true);
  ASSERT_NE(odd.get(), nullptr);
  // 100 is not a power of two, so the texture is still made but without the repeat flag, and a
  // warning says so.
  EXPECT_EQ(odd->flags(), NmTexture::kOwns | NmTexture::kLinear);
  EXPECT_EQ(testing::countLines(NmLogLevelWarn, kRepeatWarning), 1);
  testing::capturedLines().clear();
  NmRefCounted<NmTexture> even = NmTexture::create(NmPixelRGBA8, 128, 64, pixels.data(), true, true);
  ASSERT_NE(even.get(), nullptr);
  // Ownership, linear filtering and repeat together.
  EXPECT_EQ(even->flags(), 7);
  EXPECT_EQ(even->width(), 128);
  EXPECT_EQ(even->height(), 64);
  EXPECT_TRUE(testing::capturedLines().empty());
}

TEST_F(NmTextureTest, OwnedTexturesAreDestroyedAndWrappedOnesLeftAlone) {
  // The shared instance may hold textures of its own, so only the difference counts.
  const uint32_t before = memory().textures.count;
  const uint8_t pixels[16] = {};
  NmRefCounted<NmTexture> owned = NmTexture::create(NmPixelRGBA8, 2, 2, pixels, true, false);
  ASSERT_NE(owned.get(), nullptr);
  EXPECT_EQ(memory().textures.count, before + 1);
  // A wrapper lacks the ownership flag: releasing it leaves the zvk texture in place. Its format
  // is unknown and reads -1.
  NmRefCounted<NmTexture> wrapped = NmTexture::wrap(owned->texture(), 2, 2);
  EXPECT_EQ(wrapped->format(), -1);
  EXPECT_EQ(wrapped->flags(), NmTexture::kLinear);
  wrapped.release();
  EXPECT_EQ(memory().textures.count, before + 1);
  NmRefCounted<NmTexture> second = owned;  // a second holder keeps it alive
  // Drops one of two references; the zvk texture goes only with the second.
  owned.release();
  EXPECT_EQ(memory().textures.count, before + 1);
  second.release();
  EXPECT_EQ(memory().textures.count, before);

  NmRefCounted<NmTexture> target = NmTexture::createForAttachment(NmPixelRGBA8, 8, 4);
  ASSERT_NE(target.get(), nullptr);
  EXPECT_EQ(target->flags(), NmTexture::kOwns | NmTexture::kLinear);
  EXPECT_EQ(zvkGetTextureDesc(target->texture())->usage & zvkTextureUsage::ATTACHMENT_BIT,
            zvkTextureUsage::ATTACHMENT_BIT);
}

TEST_F(NmTextureTest, RegistryKeepsCreationOrder) {
  const int32_t base = NmTexture::registryCount();
  // Wrapping null is enough here, since the registry lists the NmTexture objects and not what they
  // hold. The different sizes have no part in the check.
  NmRefCounted<NmTexture> a = NmTexture::wrap(nullptr, 1, 1);
  NmRefCounted<NmTexture> b = NmTexture::wrap(nullptr, 2, 2);
  NmRefCounted<NmTexture> c = NmTexture::wrap(nullptr, 3, 3);
  ASSERT_EQ(NmTexture::registryCount(), base + 3);
  b.release();
  ASSERT_EQ(NmTexture::registryCount(), base + 2);
  // With b gone from the middle, c moves down one place and still follows a.
  EXPECT_EQ(NmTexture::registryAt(base), a.get());
  EXPECT_EQ(NmTexture::registryAt(base + 1), c.get());
}

// Through the engine's draw queue: a textured strip drawn into a render target with repeat
// addressing, read back.
TEST_F(NmTextureTest, DrawsIntoAnAttachment) {
  NmRefCounted<NmTexture> target = NmTexture::createForAttachment(NmPixelRGBA8, 8, 8);
  ASSERT_NE(target.get(), nullptr);
  // 2 x 1: red, then green; point filtering, repeat.
  const uint8_t texels[8] = {255, 0, 0, 255, 0, 255, 0, 255};
  // 2 and 1 are both powers of two, so the repeat flag asked for here is kept.
  NmRefCounted<NmTexture> stripes = NmTexture::create(NmPixelRGBA8, 2, 1, texels, false, true);
  ASSERT_NE(stripes.get(), nullptr);
  // Must come before the clear, or the back buffer would be cleared instead of the target.
  ASSERT_EQ(NmDwApi::setAttachment(target.get()), zvkSUCCESS);
  NmDwApi::clear(0xFFFF0000u);  // blue
  // Pixel space of the 8 x 8 target: x right, y down.
  const float ortho[16] = {2.0f / 8, 0, 0, 0, 0, -2.0f / 8, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
  // The matrix maps x 0 to 8 onto -1 to 1 and y 0 to 8 onto 1 to -1. The quad's right edge, x = 4,
  // gives 4 x 0.25 - 1 = 0, the middle of the target.
  NmDwApi::setViewProjection(ortho);
  // Without culling, the winding of the strip under the flipped y does not matter.
  NmDwApi::setCullMode(0);
  // Texels replace the blue underneath instead of mixing with it, so exact colours can be
  // compared.
  NmDwApi::setBlendFunc(zvk::DrawQueue::BLEND_NONE);
  // The left half of the target, u from 0 to 2: the stripes twice over 4 pixels.
  const NmDwVertex quad[4] = {{0, 0, 0, 0, 0, 255, 255, 255, 255},
                              {4, 0, 0, 2, 0, 255, 255, 255, 255},
                              {0, 8, 0, 0, 1, 255, 255, 255, 255},
                              {4, 8, 0, 2, 1, 255, 255, 255, 255}};
  // Pixel centres 0.5, 1.5, 2.5 and 3.5 sample u at 0.25, 0.75, 1.25 and 1.75. Repeat brings the
  // last two back to 0.25 and 0.75, giving red, green, red, green. With clamping, pixel 2 would be
  // green.
  NmDwApi::drawTriStrip(quad, 4, stripes.get());
  // The strip has to be submitted and finished before the target is read back.
  NmDwApi::flush();
  NmDwApi::waitAll();
  const std::vector<uint8_t> pixels = testing::readRgba(target->texture());
  // Returns red, green and blue only; alpha is left out.
  auto at = [&](int x, int y) { return std::vector<uint8_t>(&pixels[(y * 8 + x) * 4], &pixels[(y * 8 + x) * 4 + 3]); };
  EXPECT_EQ(at(0, 3), (std::vector<uint8_t>{255, 0, 0}));
  EXPECT_EQ(at(1, 3), (std::vector<uint8_t>{0, 255, 0}));
  EXPECT_EQ(at(2, 3), (std::vector<uint8_t>{255, 0, 0}));
  EXPECT_EQ(at(3, 3), (std::vector<uint8_t>{0, 255, 0}));
  // Right of the quad, where the clear colour must remain.
  EXPECT_EQ(at(6, 3), (std::vector<uint8_t>{0, 0, 255}));
  // Detaches the target while its holder is still alive.
  NmDwApi::setAttachment(nullptr);
}

}  // namespace
}  // namespace nutmeg::dw
