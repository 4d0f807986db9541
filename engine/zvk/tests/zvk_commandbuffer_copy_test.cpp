/*
 * Records copies, clears, buffer updates and debug markers into a command buffer, then checks both
 * the recorded command kinds and the contents left behind by a submit. A typical test begins
 * recording, calls the zvkCmd entries, compares recordedKinds(), ends and submits, and reads
 * textures or buffers back. Refused calls are checked by their status, their log line and a stream
 * that stays empty. The last tests look at ownership and storage: the unique holder of a command
 * buffer, and how its command stream grows and is reused. The marker replay test makes its own
 * diagnostic instance; the others share the fixture's instance and command buffer.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/gpu/device_context.h"
#include "zu/foundation/memory.h"
#include "engine/zvk/tests/zvk_commandbuffer_fixture.h"

namespace {

using zvk::testing::bufferArgs;
using zvk::testing::textureArgs;
using Kinds = std::vector<zvk::CommandKind>;

class ZvkCommandBufferCopyTest : public zvk::testing::ZvkCommandBufferFixture {
 protected:
  // A nonzero status from ending the recording is returned at once and nothing is submitted. Reads
  // of the results belong after this call, as recording alone does not touch the resources.
  zvkStatus endAndSubmit() {
    if (zvkStatus s = zvkEndCommandBuffer(cb_)) return s;
    return submit();
  }
  // The size is in bytes and is cut into 4-byte elements, so it should be a multiple of 4: 76
  // bytes become 19 elements. The buffer is kept in buffers_, and callers use the pointer without
  // destroying it.
  zvkBufferData* buffer(uint32_t size, const void* data = nullptr, uint32_t memory = zvkBufferMemory::GPU) {
    zvkCreateBufferArgs args = bufferArgs(4, size / 4, zvkBufferUsage::STRUCTURED_BIT, memory, data);
    zvkBufferData* b = nullptr;
    EXPECT_EQ(zvkCreateBuffer(instance_, &args, &b), zvkSUCCESS);
    buffers_.push_back(b);
    return b;
  }
  // A failed read is reported but does not stop the test; the caller then compares whatever is in
  // bytes, zeros if nothing was written.
  std::vector<uint8_t> readBuffer(zvkBufferData* b, uint32_t size) {
    std::vector<uint8_t> bytes(size);
    EXPECT_EQ(zvkReadBuffer(b, 0, size, bytes.data()), zvkSUCCESS);
    return bytes;
  }
  // Reads a box at the origin of one level and one layer. T is the type of one channel and the
  // vector has four per texel, so this suits RGBA formats: uint8_t for RGBA8, float for RGBA32F. A
  // 4 x 4 level gives 64 values.
  template <class T>
  std::vector<T> readTexture(zvkTextureData* t, uint32_t mip, uint32_t layer, uint32_t width, uint32_t height) {
    std::vector<T> texels(width * height * 4);   // four channels
    zvkTextureSubresource sub{mip, layer, 1};
    zvkOffset3D origin{0, 0, 0};
    zvkExtent3D extent{width, height, 1};
    EXPECT_EQ(zvkReadTexture(t, &sub, &origin, &extent, uint32_t(texels.size() * sizeof(T)), texels.data()),
              zvkSUCCESS);
    return texels;
  }
};

// ---- Copies ------------------------------------------------------------------------------------

struct FormatCase {
  // The size in texelBytes must agree with the format, as the test computes every buffer size and
  // offset from it.
  zvkFormat format;
  uint32_t texelBytes;
  // Also used as the suffix of the generated test name, so it may hold only letters, digits and
  // underscores.
  const char* name;
};

std::ostream& operator<<(std::ostream& os, const FormatCase& c) { return os << c.name; }

// Bytes that every format keeps exactly: half floats finite and positive, floats small integers
// and halves, so no value is a NaN that a driver could rewrite.
std::vector<uint8_t> patternOf(const FormatCase& f, size_t texels, uint32_t seed) {
  std::vector<uint8_t> bytes(texels * f.texelBytes);
  if (f.format == zvkFormat::R16_FLOAT) {
    for (size_t i = 0; i < texels; ++i) {
      // 0x7C00 is the bit pattern of infinity in a half float, so the remainder always stays below
      // it. With seed 3 the first two values are 39 and 136.
      uint16_t h = uint16_t((i * 97 + seed * 13) % 0x7C00);
      std::memcpy(&bytes[i * 2], &h, 2);
    }
  } else if (f.format == zvkFormat::R32G32B32A32_FLOAT) {
    for (size_t i = 0; i < texels * 4; ++i) {
      // The remainder runs from 0 to 999, which gives -250 to 249.5 in steps of one half, all
      // exact in a float. With seed 3 the first value is (3 - 500) * 0.5 = -248.5.
      float v = float(int(i * 7 + seed) % 1000 - 500) * 0.5f;
      std::memcpy(&bytes[i * 4], &v, 4);
    }
  } else {
    // The sum wraps to a byte. As 31 is odd, 256 bytes in a row all differ, so a copy from a
    // shifted position does not match by chance. With seed 3 the bytes begin 22, 53, 84.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 31 + seed * 7 + 1);
  }
  return bytes;
}

class ZvkCommandBufferRoundTripTest : public ZvkCommandBufferCopyTest,
                                      public ::testing::WithParamInterface<FormatCase> {};

// Buffer -> texture (a region at an offset into mip 1, layers 1 and 2), texture -> texture (one layer
// into mip 2 of another texture), texture -> buffer (at an offset): every texel comes back as it went
// in, and bytes outside the written range are left alone.
TEST_P(ZvkCommandBufferRoundTripTest, RegionsSurviveBufferTextureTextureBuffer) {
  const FormatCase& f = GetParam();
  const uint32_t tb = f.texelBytes;
  // 16 x 16 with three levels and three layers: level 1 is 8 x 8 and level 2 is 4 x 4, the sizes
  // the regions below are chosen against.
  zvkCreateTextureArgs args = textureArgs(f.format, 16, 16, 1, 3, 3);
  zvk::UniqueTexture a = zvk::createUniqueTexture(instance_, &args);
  zvk::UniqueTexture b = zvk::createUniqueTexture(instance_, &args);
  ASSERT_TRUE(a && b);

  // Two layers of a 5 x 3 region, 16 bytes into the source buffer.
  const zvkExtent3D extent{5, 3, 1};
  // For RGBA8 a layer takes 5 * 3 * 4 = 60 bytes, so the source buffer is 16 + 120 = 136 bytes
  // long. The two layers lie one after the other without padding.
  const uint32_t layerBytes = extent.width * extent.height * tb;
  std::vector<uint8_t> source(16 + 2 * layerBytes);
  std::vector<uint8_t> pattern = patternOf(f, 2 * extent.width * extent.height, 3);
  std::memcpy(source.data() + 16, pattern.data(), pattern.size());
  zvkBufferData* src = buffer(uint32_t(source.size()), source.data());
  // Room for 4 x 3 texels with 8 guard bytes on either side, 64 bytes in all for RGBA8. The guards
  // keep 0xCD only if the download stays inside its range.
  std::vector<uint8_t> sentinel(8 + 12 * tb + 8, 0xCD);
  zvkBufferData* dst = buffer(uint32_t(sentinel.size()), sentinel.data());

  zvkBufferTextureCopyRegion in;
  in.bufferOffset = 16;
  in.offset = {2, 1, 0};
  in.extent = extent;
  // Level 1, starting at layer 1, two layers. The 5 x 3 box at (2, 1) covers columns 2 to 6 and
  // rows 1 to 3 of the 8 x 8 level, so it touches no edge and a wrong offset shows.
  in.subresource = {1, 1, 2};
  zvkCmdCopyBufferToTextureArgs upload{zvkCMD_COPY_BUFFER_TO_TEXTURE_ARGS_CODE, src, a.get(), 1, &in};
  zvkTextureCopyRegion across;
  // Starts at the same corner as the upload but is one column narrower, so the fifth column of the
  // uploaded region is left behind.
  across.srcOffset = {2, 1, 0};
  across.srcSubresource = {1, 2, 1};   // the second uploaded layer
  across.dstOffset = {0, 1, 0};
  across.dstSubresource = {2, 1, 1};   // mip 2 is 4 x 4: the region reaches its right edge
  across.extent = {4, 3, 1};
  zvkCmdCopyTextureArgs copy{zvkCMD_COPY_TEXTURE_ARGS_CODE, a.get(), b.get(), 1, &across};
  // The same box, level and layer that the texture copy wrote. Texture b was made without data, so
  // what arrives in dst has to come from that copy.
  zvkTextureBufferCopyRegion out;
  out.offset = {0, 1, 0};
  out.extent = {4, 3, 1};
  out.subresource = {2, 1, 1};
  out.bufferOffset = 8;
  zvkCmdCopyTextureToBufferArgs download{zvkCMD_COPY_TEXTURE_TO_BUFFER_ARGS_CODE, b.get(), dst, 1, &out};

  ASSERT_EQ(begin(), zvkSUCCESS);
  ASSERT_EQ(zvkCmdCopyBufferToTexture(cb_, &upload), zvkSUCCESS);
  ASSERT_EQ(zvkCmdCopyTexture(cb_, &copy), zvkSUCCESS);
  ASSERT_EQ(zvkCmdCopyTextureToBuffer(cb_, &download), zvkSUCCESS);
  // One command per call, in call order; the upload of two layers is a single command as well.
  EXPECT_EQ(recordedKinds(), (Kinds{zvk::CommandKind::CopyBufferToTexture, zvk::CommandKind::CopyTexture,
                                    zvk::CommandKind::CopyTextureToBuffer}));
  ASSERT_EQ(endAndSubmit(), zvkSUCCESS);

  // The first uploaded layer, read directly.
  std::vector<uint8_t> layer1(layerBytes);
  zvkTextureSubresource sub{1, 1, 1};
  ASSERT_EQ(zvkReadTexture(a.get(), &sub, &in.offset, &extent, layerBytes, layer1.data()), zvkSUCCESS);
  EXPECT_EQ(std::memcmp(layer1.data(), pattern.data(), layerBytes), 0);

  // The second layer's first four columns made the round trip.
  std::vector<uint8_t> got = readBuffer(dst, uint32_t(sentinel.size()));
  const uint8_t* second = pattern.data() + layerBytes;
  // The rows have different strides: the download packs 4 texels to a row, the pattern 5. For
  // RGBA8, row 1 compares byte 8 + 16 = 24 of the buffer with byte 20 of the second layer.
  for (uint32_t y = 0; y < 3; ++y)
    EXPECT_EQ(std::memcmp(&got[8 + y * 4 * tb], second + y * extent.width * tb, 4 * tb), 0) << "row " << y;
  // The guard bytes before and after the 12 texels must be unchanged.
  EXPECT_EQ(std::memcmp(got.data(), sentinel.data(), 8), 0);
  EXPECT_EQ(std::memcmp(got.data() + 8 + 12 * tb, sentinel.data(), 8), 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, ZvkCommandBufferRoundTripTest,
                         ::testing::Values(FormatCase{zvkFormat::R8G8B8A8_UNORM, 4, "RGBA8"},
                                           FormatCase{zvkFormat::R16_FLOAT, 2, "R16F"},
                                           FormatCase{zvkFormat::R32G32B32A32_FLOAT, 16, "RGBA32F"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without regions the whole texture is copied: every level of every layer.
TEST_F(ZvkCommandBufferCopyTest, WholeCopyTakesEveryLevelAndLayer) {
  const FormatCase f{zvkFormat::R8G8B8A8_UNORM, 4, "RGBA8"};
  zvkCreateTextureArgs args = textureArgs(f.format, 8, 8, 1, 2, 2);
  // Two layers, each with 8 x 8 = 64 texels for level 0 and 4 x 4 = 16 for level 1: 160 texels or
  // 640 bytes.
  std::vector<uint8_t> data = patternOf(f, 2 * (64 + 16), 9);
  args.data = data.data();
  args.dataSize = uint32_t(data.size());
  zvk::UniqueTexture a = zvk::createUniqueTexture(instance_, &args);
  // The args are used again for b without the data, so b can match a only through the copy.
  args.data = nullptr;
  args.dataSize = 0;
  zvk::UniqueTexture b = zvk::createUniqueTexture(instance_, &args);
  ASSERT_TRUE(a && b);
  zvkCmdCopyTextureArgs copy{zvkCMD_COPY_TEXTURE_ARGS_CODE, a.get(), b.get(), 0, nullptr};
  ASSERT_EQ(begin(), zvkSUCCESS);
  ASSERT_EQ(zvkCmdCopyTexture(cb_, &copy), zvkSUCCESS);
  ASSERT_EQ(endAndSubmit(), zvkSUCCESS);
  for (uint32_t layer = 0; layer < 2; ++layer) {
    for (uint32_t mip = 0; mip < 2; ++mip) {
      uint32_t size = 8 >> mip;
      EXPECT_EQ(readTexture<uint8_t>(b.get(), mip, layer, size, size),
                readTexture<uint8_t>(a.get(), mip, layer, size, size))
          << "layer " << layer << " mip " << mip;
    }
  }
}

// ---- Clears ------------------------------------------------------------------------------------

constexpr uint32_t kAllLevels = 0xFFFF, kAllLayers = 0x7FFF;

// The range is written as base level, level count, base layer, layer count.
zvkCmdClearTextureArgs clearArgs(zvkTextureData* texture, zvkClearValue value, zvkTextureSubresourceRange range) {
  return zvkCmdClearTextureArgs{zvkCMD_CLEAR_TEXTURE_ARGS_CODE, texture, value, range};
}

// A clear of every layer uses the texture's own views; a clear of some layers a view made for it.
TEST_F(ZvkCommandBufferCopyTest, ColorClearReachesTheChosenLevelsAndLayers) {
  zvkCreateTextureArgs args =
      textureArgs(zvkFormat::R8G8B8A8_UNORM, 4, 4, 1, 2, 3, zvkTextureUsage::ATTACHMENT_BIT);
  zvk::UniqueTexture t = zvk::createUniqueTexture(instance_, &args);
  ASSERT_TRUE(t);
  // The first clear paints everything red, the second paints level 1 of layers 1 and 2 blue. They
  // must be recorded in this order, or the red would cover the blue.
  zvkCmdClearTextureArgs all = clearArgs(t.get(), {{1.0f, 0.0f, 0.0f, 1.0f}}, {0, kAllLevels, 0, kAllLayers});
  zvkCmdClearTextureArgs some = clearArgs(t.get(), {{0.0f, 0.0f, 1.0f, 1.0f}}, {1, kAllLevels, 1, 2});
  ASSERT_EQ(begin(), zvkSUCCESS);
  ASSERT_EQ(zvkCmdClearTexture(cb_, &all), zvkSUCCESS);
  ASSERT_EQ(zvkCmdClearTexture(cb_, &some), zvkSUCCESS);
  // The full clear takes one command for each of the two levels. The partial one covers a single
  // level, and its two layers share one command.
  EXPECT_EQ(recordedKinds(), (Kinds{zvk::CommandKind::ClearColorView, zvk::CommandKind::ClearColorView,
                                    zvk::CommandKind::ClearColorLayers}));
  ASSERT_EQ(endAndSubmit(), zvkSUCCESS);

  const std::vector<uint8_t> red = {255, 0, 0, 255}, blue = {0, 0, 255, 255};
  for (uint32_t layer = 0; layer < 3; ++layer) {
    for (uint32_t mip = 0; mip < 2; ++mip) {
      uint32_t size = 4 >> mip;
      // Blue is expected at level 1 of layers 1 and 2 and red everywhere else, so a clear that
      // spills into level 0 or layer 0 fails.
      const std::vector<uint8_t>& expected = (mip == 1 && layer >= 1) ? blue : red;
      std::vector<uint8_t> texels = readTexture<uint8_t>(t.get(), mip, layer, size, size);
      for (uint32_t i = 0; i < size * size; ++i)
        ASSERT_EQ(std::vector<uint8_t>(texels.begin() + i * 4, texels.begin() + i * 4 + 4), expected)
            << "layer " << layer << " mip " << mip << " texel " << i;
    }
  }
}

TEST_F(ZvkCommandBufferCopyTest, DepthClearWritesDepthOfTheChosenLayers) {
  zvkCreateTextureArgs args = textureArgs(zvkFormat::D32_FLOAT, 4, 4, 1, 1, 2, zvkTextureUsage::ATTACHMENT_BIT);
  zvk::UniqueTexture t = zvk::createUniqueTexture(instance_, &args);
  ASSERT_TRUE(t);
  zvkClearValue near{}, far{};
  // The value is used through its depthStencil member because the format is a depth format. Both
  // depths are exact in a float.
  near.depthStencil = {0.25f, 0};
  far.depthStencil = {0.75f, 0};
  zvkCmdClearTextureArgs all = clearArgs(t.get(), near, {0, kAllLevels, 0, kAllLayers});
  zvkCmdClearTextureArgs second = clearArgs(t.get(), far, {0, 1, 1, 1});
  ASSERT_EQ(begin(), zvkSUCCESS);
  ASSERT_EQ(zvkCmdClearTexture(cb_, &all), zvkSUCCESS);
  ASSERT_EQ(zvkCmdClearTexture(cb_, &second), zvkSUCCESS);
  // As with colors, the full clear and the clear of some layers take different commands; with a
  // single level there is one of each.
  EXPECT_EQ(recordedKinds(), (Kinds{zvk::CommandKind::ClearDepthView, zvk::CommandKind::ClearDepthLayers}));
  ASSERT_EQ(endAndSubmit(), zvkSUCCESS);

  for (uint32_t layer = 0; layer < 2; ++layer) {
    // Read directly instead of through readTexture, which makes room for four channels. A depth
    // texel is one float: 16 texels of 4 bytes give the 64 passed below.
    std::vector<float> depths(16);
    zvkTextureSubresource sub{0, layer, 1};
    zvkOffset3D origin{0, 0, 0};
    zvkExtent3D extent{4, 4, 1};
    ASSERT_EQ(zvkReadTexture(t.get(), &sub, &origin, &extent, 64, depths.data()), zvkSUCCESS);
    for (float d : depths) EXPECT_FLOAT_EQ(d, layer == 0 ? 0.25f : 0.75f) << "layer " << layer;
  }
}

TEST_F(ZvkCommandBufferCopyTest, StorageClearWritesEveryLevel) {
  zvkCreateTextureArgs args =
      textureArgs(zvkFormat::R32G32B32A32_FLOAT, 4, 4, 1, 2, 1, zvkTextureUsage::STORAGE_BIT);
  zvk::UniqueTexture t = zvk::createUniqueTexture(instance_, &args);
  ASSERT_TRUE(t);
  // Negative values and values above 1 show that nothing is clamped on the way. Each is exact in a
  // float, so the comparison below can ask for equality.
  zvkCmdClearTextureArgs clear = clearArgs(t.get(), {{1.5f, -2.0f, 0.25f, 8.0f}}, {0, kAllLevels, 0, kAllLayers});
  ASSERT_EQ(begin(), zvkSUCCESS);
  ASSERT_EQ(zvkCmdClearTexture(cb_, &clear), zvkSUCCESS);
  // One command for each of the two levels.
  EXPECT_EQ(recordedKinds(), (Kinds{zvk::CommandKind::ClearStorageView, zvk::CommandKind::ClearStorageView}));
  ASSERT_EQ(endAndSubmit(), zvkSUCCESS);
  for (uint32_t mip = 0; mip < 2; ++mip) {
    uint32_t size = 4 >> mip;
    std::vector<float> texels = readTexture<float>(t.get(), mip, 0, size, size);
    for (uint32_t i = 0; i < size * size; ++i)
      EXPECT_EQ(std::vector<float>(texels.begin() + i * 4, texels.begin() + i * 4 + 4),
                (std::vector<float>{1.5f, -2.0f, 0.25f, 8.0f}))
          << "mip " << mip << " texel " << i;
  }
}

// A texture with no view to clear through is refused with a warning, not an error line.
TEST_F(ZvkCommandBufferCopyTest, PlainTextureClearIsRefusedWithAWarning) {
  // Created with neither ATTACHMENT_BIT nor STORAGE_BIT, in contrast to the clear tests above.
  zvkCreateTextureArgs args = textureArgs(zvkFormat::R8G8B8A8_UNORM, 4, 4);
  zvk::UniqueTexture t = zvk::createUniqueTexture(instance_, &args);
  ASSERT_TRUE(t);
  zvkCmdClearTextureArgs clear = clearArgs(t.get(), {{0, 0, 0, 0}}, {0, kAllLevels, 0, kAllLayers});
  ASSERT_EQ(begin(), zvkSUCCESS);
  CapturedLog log;
  EXPECT_EQ(zvkCmdClearTexture(cb_, &clear), zvkERROR_INVALID_OP);
  EXPECT_EQ(log.count(zuLOG_WARN, "zvkCmdClearTexture() is not supported to clear TEXTURE."), 1);
  EXPECT_TRUE(recordedKinds().empty());
}

// ---- Refused recordings ------------------------------------------------------------------------

// Each refused call of the copy and clear entries: its status, its one error line, nothing recorded.
TEST_F(ZvkCommandBufferCopyTest, RefusedRecordingsLeaveTheStreamUnchanged) {
  // Two levels and two layers, the source or target of many cases below: level 1 is 4 x 4, so
  // level 2, layer 2 and a fifth column of level 1 are all out of range.
  zvkCreateTextureArgs plainArgs = textureArgs(zvkFormat::R8G8B8A8_UNORM, 8, 8, 1, 2, 2);
  zvk::UniqueTexture plain = zvk::createUniqueTexture(instance_, &plainArgs);
  zvkCreateTextureArgs smallArgs = textureArgs(zvkFormat::R8G8B8A8_UNORM, 4, 4);
  zvk::UniqueTexture small = zvk::createUniqueTexture(instance_, &smallArgs);
  // Same size, levels and layers as plain but 2 bytes per texel instead of 4. A whole copy between
  // the two passes the size check, so the block size is what refuses it.
  zvkCreateTextureArgs halfArgs = textureArgs(zvkFormat::R16_FLOAT, 8, 8, 1, 2, 2);
  zvk::UniqueTexture half = zvk::createUniqueTexture(instance_, &halfArgs);
  // 8 * 8 * 4 * 2 bytes for level 0 of both layers and 16 * 4 * 2 for level 1, 640 in all: the
  // complete contents the immutable texture is created with. The immutable buffer takes its first
  // 256 bytes.
  std::vector<uint8_t> zeros(8 * 8 * 4 * 2 + 16 * 4 * 2);
  zvkCreateTextureArgs fixedArgs = textureArgs(zvkFormat::R8G8B8A8_UNORM, 8, 8, 1, 2, 2);
  fixedArgs.desc.immutable = 1;
  fixedArgs.data = zeros.data();
  fixedArgs.dataSize = uint32_t(zeros.size());
  zvk::UniqueTexture fixed = zvk::createUniqueTexture(instance_, &fixedArgs);
  zvkCreateTextureArgs targetArgs = textureArgs(zvkFormat::R8G8B8A8_UNORM, 4, 4, 1, 1, 1, zvkTextureUsage::ATTACHMENT_BIT);
  zvk::UniqueTexture target = zvk::createUniqueTexture(instance_, &targetArgs);
  zvkCreateTextureArgs storageArgs =
      textureArgs(zvkFormat::R32G32B32A32_FLOAT, 4, 4, 1, 1, 2, zvkTextureUsage::STORAGE_BIT);
  zvk::UniqueTexture storage = zvk::createUniqueTexture(instance_, &storageArgs);
  ASSERT_TRUE(plain && small && half && fixed && target && storage);
  // 256 bytes hold exactly one 8 x 8 layer of RGBA8, so a bufferOffset of 4 already makes such a
  // copy run past the end.
  zvkBufferData* bytes = buffer(256);
  zvkBufferData* immutableBuffer = buffer(256, zeros.data(), zvkBufferMemory::IMMUTABLE);

  // With a count of 0 the region is still pointed to but not used: the call asks for a whole copy.
  auto copy = [&](zvkTextureData* src, zvkTextureData* dst, zvkTextureCopyRegion region, uint32_t count = 1) {
    zvkCmdCopyTextureArgs a{zvkCMD_COPY_TEXTURE_ARGS_CODE, src, dst, count, &region};
    return zvkCmdCopyTexture(cb_, &a);
  };
  auto upload = [&](zvkBufferData* src, zvkTextureData* dst, zvkBufferTextureCopyRegion region, uint32_t count = 1) {
    zvkCmdCopyBufferToTextureArgs a{zvkCMD_COPY_BUFFER_TO_TEXTURE_ARGS_CODE, src, dst, count, &region};
    return zvkCmdCopyBufferToTexture(cb_, &a);
  };
  auto download = [&](zvkTextureData* src, zvkBufferData* dst, zvkTextureBufferCopyRegion region) {
    zvkCmdCopyTextureToBufferArgs a{zvkCMD_COPY_TEXTURE_TO_BUFFER_ARGS_CODE, src, dst, 1, &region};
    return zvkCmdCopyTextureToBuffer(cb_, &a);
  };
  auto clear = [&](zvkTextureData* t, zvkTextureSubresourceRange range) {
    zvkCmdClearTextureArgs a = clearArgs(t, {{0, 0, 0, 0}}, range);
    return zvkCmdClearTexture(cb_, &a);
  };
  // The destination is fixed at level 0, layer 0 and the default offset, so a case varies the
  // source side and the extent, which applies to both textures.
  auto texelRegion = [](uint32_t mip, uint32_t layer, zvkOffset3D offset, zvkExtent3D extent) {
    zvkTextureCopyRegion r;
    r.srcSubresource = {mip, layer, 1};
    r.dstSubresource = {0, 0, 1};
    r.srcOffset = offset;
    r.extent = extent;
    return r;
  };
  auto bufferRegion = [](uint32_t bufferOffset, zvkTextureSubresource sub, zvkExtent3D extent) {
    zvkBufferTextureCopyRegion r;
    r.bufferOffset = bufferOffset;
    r.subresource = sub;
    r.extent = extent;
    return r;
  };
  const std::string args = "[zvkERROR_INVALID_ARGS]", op = "[zvkERROR_INVALID_OP]";
  // The call is kept as a function, so it runs in the loop below, after begin() and under its own
  // log capture, and not while the table is built.
  struct Case {
    const char* what;
    std::function<zvkStatus()> call;
    zvkStatus status;
    std::string line;
  };
  // The ranges miss by as little as possible. A copy from column 2 of level 1, three wide, ends at
  // 5 where the level has 4; one that is five wide fits the 8 wide source but not the 4 wide
  // destination. An upload to layers 1 and 2 needs three layers and finds two. A region count of 0
  // means a whole copy between textures but is refused for an upload.
  const std::vector<Case> cases = {
      {"copy: null record", [&] { return zvkCmdCopyTexture(cb_, nullptr); }, zvkERROR_INVALID_ARGS, args},
      {"copy: wrong code",
       [&] {
         // The textures are real and differ in size, yet the expected status is the version
         // mismatch: the code is judged before the rest of the record.
         zvkCmdCopyTextureArgs a{3200, plain.get(), small.get(), 0, nullptr};
         return zvkCmdCopyTexture(cb_, &a);
       },
       zvkERROR_VERSION_MISMATCH, "[zvkERROR_VERSION_MISMATCH]"},
      {"copy: no source", [&] { return copy(nullptr, small.get(), {}); }, zvkERROR_INVALID_ARGS, args},
      {"copy: immutable destination", [&] { return copy(plain.get(), fixed.get(), {}); }, zvkERROR_INVALID_OP,
       op + " immutableテクスチャへはコピーできません"},
      {"copy: whole copy of different sizes", [&] { return copy(plain.get(), small.get(), {}, 0); },
       zvkERROR_INVALID_OP, op + " 全体コピーは解像度・レイヤー数・ミップレベルが同一である必要があります"},
      {"copy: different block sizes", [&] { return copy(half.get(), plain.get(), {}, 0); }, zvkERROR_INVALID_ARGS,
       args + " コピー元とコピー先のフォーマットのブロックサイズが異なります"},
      {"copy: source mip past the texture", [&] { return copy(plain.get(), small.get(), texelRegion(2, 0, {}, {1, 1, 1})); },
       zvkERROR_INVALID_ARGS, args + " regions[0] のミップレベルまたはレイヤーがテクスチャの範囲外です"},
      {"copy: source layer past the texture",
       [&] { return copy(plain.get(), small.get(), texelRegion(0, 2, {}, {1, 1, 1})); }, zvkERROR_INVALID_ARGS,
       args + " regions[0] のミップレベルまたはレイヤーがテクスチャの範囲外です"},
      {"copy: source box past mip 1", [&] { return copy(plain.get(), small.get(), texelRegion(1, 1, {2, 0, 0}, {3, 1, 1})); },
       zvkERROR_INVALID_ARGS, args + " regions[0] のコピー範囲がテクスチャの大きさを超えています"},
      {"copy: destination box past the texture",
       [&] { return copy(plain.get(), small.get(), texelRegion(0, 0, {0, 0, 0}, {5, 1, 1})); }, zvkERROR_INVALID_ARGS,
       args + " regions[0] のコピー範囲がテクスチャの大きさを超えています"},
      {"copy: empty extent", [&] { return copy(plain.get(), small.get(), texelRegion(0, 0, {}, {0, 1, 1})); },
       zvkERROR_INVALID_ARGS, args + " regions[0] のコピー範囲が空か、ブロック境界に揃っていません"},
      {"upload: null record", [&] { return zvkCmdCopyBufferToTexture(cb_, nullptr); }, zvkERROR_INVALID_ARGS,
       args},
      {"upload: no buffer", [&] { return upload(nullptr, plain.get(), {}); }, zvkERROR_INVALID_ARGS,
       args + " srcBuffer/dstTextureが指定されていません"},
      {"upload: no region", [&] { return upload(bytes, plain.get(), {}, 0); }, zvkERROR_INVALID_ARGS,
       args + " コピー範囲がひとつも指定されていません"},
      {"upload: immutable texture", [&] { return upload(bytes, fixed.get(), {}); }, zvkERROR_INVALID_OP,
       op + " immutableテクスチャへはコピーできません"},
      {"upload: layers past the texture",
       [&] { return upload(bytes, plain.get(), bufferRegion(0, {0, 1, 2}, {1, 1, 1})); }, zvkERROR_INVALID_ARGS,
       args + " regions[0] のミップレベルまたはレイヤーがテクスチャの範囲外です"},
      {"upload: no layer", [&] { return upload(bytes, plain.get(), bufferRegion(0, {0, 0, 0}, {1, 1, 1})); },
       zvkERROR_INVALID_ARGS, args + " regions[0] のミップレベルまたはレイヤーがテクスチャの範囲外です"},
      {"upload: box past mip 1", [&] { return upload(bytes, plain.get(), bufferRegion(0, {1, 0, 1}, {5, 1, 1})); },
       zvkERROR_INVALID_ARGS, args + " regions[0] のコピー範囲がテクスチャの大きさを超えています"},
      {"upload: bytes past the buffer",
       [&] { return upload(bytes, plain.get(), bufferRegion(4, {0, 0, 1}, {8, 8, 1})); }, zvkERROR_INVALID_ARGS,
       args + " regions[0] のコピー範囲がバッファの大きさを超えています"},
      {"download: no texture", [&] { return download(nullptr, bytes, {}); }, zvkERROR_INVALID_ARGS,
       args + " srcTexture/dstBufferが指定されていません"},
      {"download: immutable buffer", [&] { return download(plain.get(), immutableBuffer, {}); }, zvkERROR_INVALID_OP,
       op + " immutableバッファへはコピーできません"},
      {"download: bytes past the buffer",
       [&] {
         zvkTextureBufferCopyRegion r;
         r.extent = {8, 8, 1};
         // The box needs 8 * 8 * 4 = 256 bytes, so from offset 4 it would end at 260 in a buffer
         // of 256.
         r.bufferOffset = 4;
         return download(plain.get(), bytes, r);
       },
       zvkERROR_INVALID_ARGS, args + " regions[0] のコピー範囲がバッファの大きさを超えています"},
      {"clear: wrong code",
       [&] {
         zvkCmdClearTextureArgs a = clearArgs(target.get(), {}, {0, 1, 0, 1});
         // Texture and range are valid here, so the code is the one thing left to refuse.
         a.code = 4401;
         return zvkCmdClearTexture(cb_, &a);
       },
       zvkERROR_VERSION_MISMATCH, "[zvkERROR_VERSION_MISMATCH]"},
      {"clear: no texture", [&] { return clear(nullptr, {0, 1, 0, 1}); }, zvkERROR_INVALID_ARGS, args},
      {"clear: second layer of a single-layer texture", [&] { return clear(target.get(), {0, 1, 1, 1}); },
       zvkERROR_INVALID_ARGS, args + " [dx11] <CommandBufferDX11::clearTexture()> レイヤー指定がおかしい"},
      {"clear: base layer past the layers", [&] { return clear(storage.get(), {0, 1, 5, 1}); },
       zvkERROR_INVALID_ARGS, args + " [dx11] <CommandBufferDX11::clearTexture()> レイヤー指定がおかしい"},
      {"clear: base level past the levels", [&] { return clear(target.get(), {3, 1, 0, 1}); },
       zvkERROR_INVALID_ARGS, args + " [dx11] <CommandBufferDX11::clearTexture()> ミップレベル指定がおかしい"},
      {"clear: some layers of a storage texture", [&] { return clear(storage.get(), {0, 1, 1, 1}); },
       zvkERROR_INVALID_OP,
       op + " [dx11] <CommandBufferDX11::clearTexture()> dx11実装でのUAVテクスチャのクリアはすべてのレイヤーを含む必要があります"},
  };
  ASSERT_EQ(begin(), zvkSUCCESS);
  for (const Case& c : cases) {
    // A fresh capture for each case, so the count of 1 belongs to this call alone.
    CapturedLog log;
    EXPECT_EQ(c.call(), c.status) << c.what;
    EXPECT_EQ(log.count(zuLOG_ERROR, c.line), 1) << c.what;
    // Each case can expect an empty stream because none before it recorded anything. The accepted
    // calls therefore come after the loop.
    EXPECT_TRUE(recordedKinds().empty()) << c.what;
  }
  // A region that ends exactly at the edges is accepted.
  EXPECT_EQ(upload(bytes, plain.get(), bufferRegion(0, {1, 1, 1}, {4, 4, 1})), zvkSUCCESS);
  // Level 1 of plain and level 0 of small are both 4 x 4, so the extent reaches the last row and
  // column on both sides.
  EXPECT_EQ(copy(plain.get(), small.get(), texelRegion(1, 1, {0, 0, 0}, {4, 4, 1})), zvkSUCCESS);

  // Inside a render pass a clear is refused.
  auto pass = zvk::testing::colorPass(instance_, target.get());
  ASSERT_TRUE(pass);
  // The pass draws nothing. It is opened only to put the command buffer in the state in which a
  // clear must be refused.
  zvkCmdBeginRenderPassArgs beginPass{zvkCMD_BEGIN_RENDER_PASS_ARGS_CODE, {0, 0, 4, 4}, 0, nullptr, 0};
  ASSERT_EQ(zvkCmdBeginRenderPass(cb_, pass.get(), &beginPass), zvkSUCCESS);
  {
    CapturedLog log;
    EXPECT_EQ(clear(target.get(), {0, 1, 0, 1}), zvkERROR_INVALID_OP);
    EXPECT_EQ(log.count(zuLOG_ERROR, op + " レンダーパスの間は呼びだせない"), 1);
  }
  ASSERT_EQ(zvkCmdEndRenderPass(cb_), zvkSUCCESS);
  // The pass has to be ended before the recording. The same clear is then refused for another
  // reason: nothing is being recorded any more.
  ASSERT_EQ(zvkEndCommandBuffer(cb_), zvkSUCCESS);
  {
    CapturedLog log;
    EXPECT_EQ(clear(target.get(), {0, 1, 0, 1}), zvkERROR_INVALID_OP);
    EXPECT_EQ(log.count(zuLOG_ERROR, op + " コマンドバッファの記録が開始されていない"), 1);
  }
}

// A scratch heap that cannot grow fails the call with -96 and records nothing.
TEST_F(ZvkCommandBufferCopyTest, ScratchThatCannotGrowRecordsNothing) {
  zvkCreateTextureArgs args = textureArgs(zvkFormat::R8G8B8A8_UNORM, 64, 64);
  zvk::UniqueTexture t = zvk::createUniqueTexture(instance_, &args);
  ASSERT_TRUE(t);
  zvkBufferData* bytes = buffer(64 * 64 * 4);
  // The update has to stage its 8192 bytes as well, so both calls need scratch memory that the
  // locked heap cannot supply.
  std::vector<uint8_t> data(8192);
  zvkBufferTextureCopyRegion whole;
  whole.extent = {64, 64, 1};   // 16 KiB of staging: more than the heap holds
  zvkCmdCopyBufferToTextureArgs upload{zvkCMD_COPY_BUFFER_TO_TEXTURE_ARGS_CODE, bytes, t.get(), 1, &whole};
  zvkCmdUpdateBufferArgs update{zvkCMD_UPDATE_BUFFER_ARGS_CODE, bytes, 0, uint32_t(data.size()), data.data()};

  ASSERT_EQ(begin(), zvkSUCCESS);
  zvk::CommandStream& stream = cb_->dx11.stream;
  // Taken before the failing calls: each of them must leave the mark here, so a refused call does
  // not use up scratch space.
  uint32_t fill = stream.scratch().fillMark();
  stream.scratch().lock();
  for (const auto& call : std::vector<std::function<zvkStatus()>>{
           [&] { return zvkCmdCopyBufferToTexture(cb_, &upload); },
           [&] { return zvkCmdUpdateBuffer(cb_, &update); }}) {
    CapturedLog log;
    EXPECT_EQ(call(), zvkERROR_OUTOFMEMORY);
    EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_OUTOFMEMORY]"), 1);
    EXPECT_TRUE(recordedKinds().empty());
    EXPECT_EQ(stream.scratch().fillMark(), fill);
  }
  stream.scratch().unlock();
  // The same upload succeeds once the heap may grow, which shows that its arguments were good and
  // the lock alone made it fail. The single recorded kind confirms that the failed calls left
  // nothing behind.
  EXPECT_EQ(zvkCmdCopyBufferToTexture(cb_, &upload), zvkSUCCESS);
  EXPECT_EQ(recordedKinds(), (Kinds{zvk::CommandKind::CopyBufferToTexture}));
}

// ---- Markers -----------------------------------------------------------------------------------

TEST_F(ZvkCommandBufferCopyTest, MarkersWithoutDiagnosticFlagRecordNothing) {
  zvkCmdDebugMarkerArgs marker{zvkCMD_DEBUG_MARKER_ARGS_CODE, "frame", {1, 1, 1, 1}};
  ASSERT_EQ(begin(), zvkSUCCESS);
  // Both calls still report success, so a caller need not know whether the instance is diagnostic.
  EXPECT_EQ(zvkCmdDebugMarkerBegin(cb_, &marker), zvkSUCCESS);
  EXPECT_EQ(zvkCmdDebugMarkerEnd(cb_), zvkSUCCESS);
  EXPECT_TRUE(recordedKinds().empty());
}

// On a diagnostic instance markers are recorded with their names in wide characters and replay as
// debug groups; an end without a begin raises no GL error.
TEST(ZvkCommandBufferMarkerTest, DiagnosticInstanceRecordsAndReplaysMarkers) {
  zvkCreateInstanceArgs instanceArgs = zvk::testing::windowlessArgs(16, 16);
  instanceArgs.diagnostic = 1;
  instanceArgs.debugLayer = 1;   // GL errors reach stderr
  zvkInstanceData* instance = nullptr;
  ASSERT_EQ(zvkCreateInstance(&instanceArgs, &instance), zvkSUCCESS);
  {
    zvkCreateCommandBufferArgs args{zvkCREATE_COMMAND_BUFFER_ARGS_CODE, 0, 0};
    // Held in an inner block so that the command buffer is destroyed before the instance it was
    // made from.
    zvk::UniqueCommandBuffer cb = zvk::createUniqueCommandBuffer(instance, &args);
    ASSERT_TRUE(cb);
    zvkBeginCommandBufferArgs beginArgs{zvkBEGIN_COMMAND_BUFFER_ARGS_CODE, nullptr, 0};
    ASSERT_EQ(zvkBeginCommandBuffer(cb.get(), &beginArgs), zvkSUCCESS);

    // setlocale returns a pointer to storage that the next call may overwrite, so the name is
    // copied before the locale is changed.
    std::string previous = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    zvkCmdDebugMarkerArgs named{zvkCMD_DEBUG_MARKER_ARGS_CODE, "影frame", {1, 1, 1, 1}};
    EXPECT_EQ(zvkCmdDebugMarkerBegin(cb.get(), &named), zvkSUCCESS);
    // The name is converted while the marker is recorded, so the locale that counts is the one set
    // at the time of each call. The C locale has no character for the byte 0xE5 below.
    std::setlocale(LC_CTYPE, "C");
    // Bytes the locale cannot convert stand in as U+FFFD; the rest of the name is kept.
    zvkCmdDebugMarkerArgs raw{zvkCMD_DEBUG_MARKER_ARGS_CODE, "a\xE5z", {1, 1, 1, 1}};
    EXPECT_EQ(zvkCmdDebugMarkerBegin(cb.get(), &raw), zvkSUCCESS);
    std::setlocale(LC_CTYPE, previous.c_str());
    EXPECT_EQ(zvkCmdDebugMarkerEnd(cb.get()), zvkSUCCESS);
    EXPECT_EQ(zvkCmdDebugMarkerEnd(cb.get()), zvkSUCCESS);
    EXPECT_EQ(zvkCmdDebugMarkerEnd(cb.get()), zvkSUCCESS);   // one more than was begun
    // Names longer than the driver takes, and groups nested deeper than its stack, are no errors.
    const std::string longName(10000, 'x');
    // The first of the 100 nested markers has the 10000 character name, the others a short one.
    // All are closed again by the next loop, which keeps this part balanced.
    for (int i = 0; i < 100; ++i) {
      zvkCmdDebugMarkerArgs deep{zvkCMD_DEBUG_MARKER_ARGS_CODE, i == 0 ? longName.c_str() : "deep", {1, 1, 1, 1}};
      ASSERT_EQ(zvkCmdDebugMarkerBegin(cb.get(), &deep), zvkSUCCESS);
    }
    for (int i = 0; i < 100; ++i) ASSERT_EQ(zvkCmdDebugMarkerEnd(cb.get()), zvkSUCCESS);
    {
      CapturedLog log;
      // A marker without a name is refused and must not be recorded; the total below would
      // otherwise be 206.
      zvkCmdDebugMarkerArgs nameless{zvkCMD_DEBUG_MARKER_ARGS_CODE, nullptr, {1, 1, 1, 1}};
      EXPECT_EQ(zvkCmdDebugMarkerBegin(cb.get(), &nameless), zvkERROR_INVALID_ARGS);
      EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_ARGS]"), 1);
    }

    const zvk::CommandStream& stream = cb.get()->dx11.stream;
    Kinds kinds;
    for (const zvk::Command& c : stream.commands()) kinds.push_back(zvk::kindOf(c));
    // Two begins and three ends, then 100 begins and 100 ends: 205. The surplus end is recorded
    // like any other, so the submit below has to cope with it.
    ASSERT_EQ(kinds.size(), 205u);
    EXPECT_EQ(Kinds(kinds.begin(), kinds.begin() + 5),
              (Kinds{zvk::CommandKind::DebugMarkerBegin, zvk::CommandKind::DebugMarkerBegin,
                     zvk::CommandKind::DebugMarkerEnd, zvk::CommandKind::DebugMarkerEnd,
                     zvk::CommandKind::DebugMarkerEnd}));
    // The command holds a reference into the stream's storage, which resolve() turns into a
    // pointer. std::get throws if command i is not a begin marker, so this fits indices 0 and 1
    // but not 2.
    auto nameOf = [&](size_t i) {
      const auto& c = std::get<zvk::CmdDebugMarkerBegin>(stream.commands()[i]);
      return std::wstring(reinterpret_cast<const wchar_t*>(stream.resolve(c.name)));
    };
    // U+5F71 is the first character of the UTF-8 name, so its three bytes became one wide
    // character.
    EXPECT_EQ(nameOf(0), L"\u5f71frame");
    EXPECT_EQ(nameOf(1), L"a\uFFFDz");

    ASSERT_EQ(zvkEndCommandBuffer(cb.get()), zvkSUCCESS);
    zvkSubmitCommandBufferArgs submit{};
    submit.code = zvkSUBMIT_COMMAND_BUFFER_ARGS_CODE;
    // The driver's errors reach the log (or, without a sink for them, stderr).
    std::vector<std::string> lines;
    std::mutex linesLock;
    // The global sink and threshold are saved here and put back after the submits. The temporary
    // sink refers to lines and linesLock, so it must not outlive this block.
    zuLogSink saved = zuGetLogSink();
    int threshold = zuLogLevelThreshold();
    zuLogSetLevelThreshold(zuLOG_DEBUG);
    zuSetLogSink(zuLogSink([&](int level, const char* text) {
      // Guards lines in case the sink is called from another thread.
      std::lock_guard<std::mutex> lock(linesLock);
      if (level >= zuLOG_ERROR) lines.emplace_back(text);
    }));
    ::testing::internal::CaptureStderr();
    // Submitted twice, so the recording is replayed a second time after the surplus end and the
    // deep nesting of the first.
    EXPECT_EQ(zvkSubmitCommandBuffer(cb.get(), &submit), zvkSUCCESS);
    EXPECT_EQ(zvkSubmitCommandBuffer(cb.get(), &submit), zvkSUCCESS);
    std::string errors = ::testing::internal::GetCapturedStderr();
    zuSetLogSink(saved);
    zuLogSetLevelThreshold(threshold);
    EXPECT_EQ(errors.find("GL error"), std::string::npos) << errors;
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(lines.empty()) << lines.front();
    EXPECT_EQ(instance->dx11.getAnnotation(), instance->dx11.context());
  }
  zvkDestroyInstance(instance);
}

// ---- Holder and stream storage -----------------------------------------------------------------

TEST_F(ZvkCommandBufferCopyTest, UniqueCommandBufferDestroysWhatItHolds) {
  // Every engine block made while the holder lives, still live afterwards, would be a leak.
  std::set<void*> live;
  // A negative delta marks a block being freed, anything else a block that is in use. Erasing a
  // block made before the hook was set changes nothing.
  zuMemoryProvider::setAllocationHook([&live](zuMemoryHeap*, void* block, int32_t delta) {
    if (delta >= 0)
      live.insert(block);
    else
      live.erase(block);
  });
  zvkCreateCommandBufferArgs args{zvkCREATE_COMMAND_BUFFER_ARGS_CODE, 0, 0};
  {
    zvk::UniqueCommandBuffer first = zvk::createUniqueCommandBuffer(instance_, &args);
    ASSERT_TRUE(first);
    EXPECT_EQ(live.count(first.get()), 1u);
    // Moving hands the command buffer over and leaves first empty, so it is destroyed once, when
    // second goes out of scope.
    zvk::UniqueCommandBuffer second = std::move(first);
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
  }
  // Removed after the holders are gone, so that their frees are counted, and before live is
  // destroyed, as the hook refers to it.
  zuMemoryProvider::setAllocationHook(nullptr);
  EXPECT_TRUE(live.empty()) << live.size() << " blocks left";

  // A refused creation gives an empty holder.
  CapturedLog log;
  // The code is not the one a creation expects. The helper returns no status, so the reason
  // appears only in the log.
  zvkCreateCommandBufferArgs wrong{1101, 0, 0};
  EXPECT_FALSE(zvk::createUniqueCommandBuffer(instance_, &wrong));
  EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_VERSION_MISMATCH]"), 1);
}

// 2048 commands fit without growing; beyond, the stream grows by half; a new recording keeps the room.
TEST_F(ZvkCommandBufferCopyTest, StreamGrowsByHalfAndKeepsItsRoom) {
  // A pushed function that does nothing and takes no data is enough here, as the test counts
  // commands and never submits them.
  auto nothing = [](uint32_t, void*) {};
  zvk::CommandStream& stream = cb_->dx11.stream;
  EXPECT_EQ(stream.capacity(), 2048u);
  ASSERT_EQ(begin(), zvkSUCCESS);
  struct Step {
    uint32_t commands;
    size_t capacity;
  };
  // Carries on across the steps: each one adds only the commands missing up to its total.
  uint32_t recorded = 0;
  // The totals sit on both sides of each limit. The 2049th command grows 2048 to 3072, and the
  // 3073rd grows 3072 to 4608.
  for (const Step& step : {Step{2048, 2048}, Step{2049, 3072}, Step{3072, 3072}, Step{3073, 4608}}) {
    for (; recorded < step.commands; ++recorded) ASSERT_EQ(zvkCmdPushFunction(cb_, nothing, 0, nullptr), zvkSUCCESS);
    EXPECT_EQ(stream.capacity(), step.capacity) << step.commands << " commands";
  }
  ASSERT_EQ(zvkEndCommandBuffer(cb_), zvkSUCCESS);
  // Beginning again drops the recorded commands but not their storage, so a recording of the same
  // length does not have to grow the stream again.
  ASSERT_EQ(begin(), zvkSUCCESS);
  EXPECT_TRUE(stream.commands().empty());
  EXPECT_EQ(stream.capacity(), 4608u);
}

}  // namespace
