// `.txb` images written by the project's pack writer, read by both engine builds: the full one and
// the game's stricter one (TOV_RODUVA).

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/zvk/src/zvk_texturefile.h"
#include "zu/pack/packstream.h"
#include "zu/pack/packwriter.h"
#include "engine/zvk/tests/zvk_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using zvk::testing::ZvkTest;

#ifdef TOV_RODUVA
// Picks the column of expected statuses in a case, and turns off the checks that hold for the full
// build alone.
constexpr bool kStrict = true;
#else
constexpr bool kStrict = false;
#endif

// One entry of the "pixels" list. With `withLevels` false the "levels" key is left out altogether,
// which is a different image from one with an empty list.
struct Alternative {
  const char* format;
  std::vector<Bytes> levels;
  bool withLevels = true;
};

// Describes an image to write. The defaults give a 4 × 4 extent under the tag "Texture", so a case
// names just the members in which it differs.
struct Image {
  const char* tag = "Texture";
  std::vector<int64_t> extent{4, 4};
  bool withPixels = true;
  std::vector<Alternative> alternatives;
};

// Writes the image in memory and returns its bytes. Nothing here checks that the blobs suit the
// extent or the format, so broken images can be made on purpose.
Bytes write(const Image& image) {
  zuPackWriterInline<256, 16> out;
  zuPackFileHeaderWriter file(out);
  {
    // The writer and its scopes live in an inner block: their destructors run, innermost first,
    // before `file.finish()` is called on the same stream.
    zuPackWriter w(&out);
    w.setTag(zuKey(image.tag));
    zuPackWriter::DictScope root(w);
    w.writeKey(zuKey("extent"));
    w.writeIntArray(image.extent.data(), uint32_t(image.extent.size()));
    if (image.withPixels) {
      w.writeKey(zuKey("pixels"));
      zuPackWriter::ListScope list(w);
      for (const Alternative& a : image.alternatives) {
        zuPackWriter::DictScope alt(w);
        w.writeKey(zuKey("format"));
        w.writeString(a.format);
        // `continue` still runs the destructor of `alt`, so the dictionary is closed with its
        // format alone.
        if (!a.withLevels) continue;
        w.writeKey(zuKey("levels"));
        zuPackWriter::ListScope levels(w);
        for (const Bytes& level : a.levels) w.writeBlob(level.data(), uint32_t(level.size()));
      }
    }
  }
  file.finish();
  // Copied, because `out` ends with this function.
  return Bytes(out.data(), out.data() + out.position());
}

// Level i of an RGBA8 image of `size` texels square, every byte `i + 1`.
std::vector<Bytes> rgbaLevels(uint32_t size, uint32_t count) {
  std::vector<Bytes> levels;
  // Size 4 and count 3 give blobs of 64, 16 and 4 bytes, filled with 1, 2 and 3. The side stops at
  // 1 however many levels are asked for.
  for (uint32_t i = 0; i < count; ++i, size = std::max(size / 2, 1u)) levels.push_back(Bytes(size * size * 4, uint8_t(i + 1)));
  return levels;
}

// One image with the outcome expected of each build. `extent` and `mipLevels` are compared after a
// success only, so failing cases leave them empty.
struct TxbCase {
  const char* what;
  std::function<Bytes()> image;
  uint32_t maxSize;
  zvkStatus full, strict;   // each build's status
  zvkExtent3D extent;       // of the created texture
  uint32_t mipLevels;
  int warnings;             // warning lines of the full build's reader
};

// Lets gtest name a case by its description in failure messages. It has to stay in the namespace
// of `TxbCase` to be found.
std::ostream& operator<<(std::ostream& os, const TxbCase& c) { return os << c.what; }

class ZvkTxb : public ZvkTest, public ::testing::WithParamInterface<TxbCase> {};

TEST_P(ZvkTxb, ReadsEachAlternativeAsTheBuildSays) {
  const TxbCase& c = GetParam();
  // Must outlive the call below, since `args` holds a bare pointer into it.
  Bytes bytes = c.image();
  CapturedLog log;
  zvkCreateTextureArgs args{zvkCREATE_TEXTURE_ARGS_CODE, {}, uint32_t(bytes.size()), bytes.data(), "test.txb"};
  zvkTextureData* texture = nullptr;
  zvkStatus status = zvkCreateTextureFromFile(instance_, &args, &texture, c.maxSize);
  EXPECT_EQ(status, kStrict ? c.strict : c.full);
  if (status == zvkSUCCESS) {
    ASSERT_NE(texture, nullptr);
    const zvkTextureDesc* desc = zvkGetTextureDesc(texture);
    // With a size limit, the strict build is held to its status alone; the extent and level count
    // expected of the 1024 case apply to the full build.
    if (!kStrict || c.maxSize == 0xFFFFFFFFu) {
      EXPECT_EQ(desc->extent.width, c.extent.width);
      EXPECT_EQ(desc->extent.height, c.extent.height);
      EXPECT_EQ(desc->mipLevels, c.mipLevels);
    }
    zvkDestroyTexture(texture);
  } else {
    EXPECT_EQ(texture, nullptr);
  }
  if (!kStrict) {
    EXPECT_EQ(log.startingWith("<createTextureArgsFromTxb(test.txb)>").size(), size_t(c.warnings));
  }
}

// Changes the size of level 1 alone, 16 bytes when whole: -4 leaves 12, and 4 gives 20 with zeros
// at the end. A negative count works because the unsigned sum wraps back to the smaller size.
Bytes rgba4(int extraBytes) {
  std::vector<Bytes> levels = rgbaLevels(4, 3);
  levels[1].resize(levels[1].size() + extraBytes);
  return write({.alternatives = {{"R8G8B8A8_UNORM", levels}}});
}

// Tests are named by position (Case0, Case1 and so on), so a case inserted in the middle renames
// those after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZvkTxb,
    ::testing::Values(
        TxbCase{"an unknown format, then a supported one",
                [] { return write({.alternatives = {{"NO_SUCH_FORMAT", rgbaLevels(4, 1)}, {"R8G8B8A8_UNORM", rgbaLevels(4, 1)}}}); },
                0xFFFFFFFFu, zvkSUCCESS, zvkERROR_INVALID_ARGS, {4, 4, 1}, 1, 1},
        TxbCase{"a device-unsupported format, then a supported one",
                [] { return write({.alternatives = {{"ASTC_4x4_UNORM", {Bytes(16)}}, {"R8G8B8A8_UNORM", rgbaLevels(4, 3)}}}); },
                0xFFFFFFFFu, zvkSUCCESS, zvkSUCCESS, {4, 4, 1}, 3, 0},
        TxbCase{"4096 square in BC1 with 13 levels, at most 1024",
                [] {
                  std::vector<Bytes> levels;
                  // BC1 takes 8 bytes a 4 × 4 block, and sides 2 and 1 still need one whole block.
                  // Halving 1 gives 0, which ends the loop after 13 levels. The limit of 1024
                  // drops sides 4096 and 2048, hence the 11 levels expected.
                  for (uint32_t s = 4096; s >= 1; s /= 2) levels.push_back(Bytes(std::max(s / 4, 1u) * std::max(s / 4, 1u) * 8, uint8_t(s & 0xFF)));
                  return write({.extent = {4096, 4096}, .alternatives = {{"BC1_RGBA_UNORM", levels}}});
                },
                1024, zvkSUCCESS, zvkSUCCESS, {1024, 1024, 1}, 11, 0},
        TxbCase{"another tag", [] { return write({.tag = "Model", .alternatives = {{"R8G8B8A8_UNORM", rgbaLevels(4, 1)}}}); },
                0xFFFFFFFFu, zvkERROR_INVALID_ARGS, zvkERROR_INVALID_ARGS, {}, 0, 0},
        TxbCase{"no pixels", [] { return write({.withPixels = false, .alternatives = {}}); }, 0xFFFFFFFFu, zvkERROR_INVALID_ARGS,
                zvkERROR_INVALID_ARGS, {}, 0, 0},
        TxbCase{"no levels", [] { return write({.alternatives = {{"R8G8B8A8_UNORM", {}, false}}}); }, 0xFFFFFFFFu,
                zvkSUCCESS, zvkSUCCESS, {4, 4, 1}, 1, 0},
        TxbCase{"a short blob", [] { return rgba4(-4); }, 0xFFFFFFFFu, zvkSUCCESS, zvkERROR_BROKENDATA, {4, 4, 1}, 3, 1},
        TxbCase{"a long blob", [] { return rgba4(4); }, 0xFFFFFFFFu, zvkSUCCESS, zvkERROR_BROKENDATA, {4, 4, 1}, 3, 1},
        TxbCase{"a truncated image",
                [] {
                  Bytes b = rgba4(0);
                  // Cut after writing, so the image is well formed up to its end and `args`
                  // carries the shorter size.
                  b.resize(b.size() - 20);
                  return b;
                },
                0xFFFFFFFFu, zvkERROR_INVALID_ARGS, zvkERROR_INVALID_ARGS, {}, 0, 0},
        TxbCase{"a root offset past the bytes",
                [] {
                  Bytes b = rgba4(0);
                  b[6] = 0xF0;
                  b[7] = 0xFF;
                  return b;
                },
                0xFFFFFFFFu, zvkERROR_INVALID_ARGS, zvkERROR_INVALID_ARGS, {}, 0, 0},
        TxbCase{"an extent of one number",
                [] { return write({.extent = {4}, .alternatives = {{"R8G8B8A8_UNORM", {Bytes(16)}}}}); },
                0xFFFFFFFFu, zvkSUCCESS, zvkERROR_BROKENDATA, {4, 1, 1}, 1, 0}),
    [](const ::testing::TestParamInfo<TxbCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(ZvkTest, TxbTexelsReadBackAsWritten) {
  // A chain of levels is copied out of the image; a single level is read where it lies.
  for (uint32_t count : {3u, 1u}) {
    SCOPED_TRACE(count);
    std::vector<Bytes> levels = rgbaLevels(4, count);
    // Gives the 64 bytes of level 0 distinct values, so texels read from a wrong place show up,
    // which a uniform fill would hide.
    for (size_t i = 0; i < levels[0].size(); ++i) levels[0][i] = uint8_t(i * 7);
    Bytes bytes = write({.alternatives = {{"R8G8B8A8_UNORM", levels}}});
    zvkCreateTextureArgs args{zvkCREATE_TEXTURE_ARGS_CODE, {}, uint32_t(bytes.size()), bytes.data(), "test.txb"};
    zvkTextureData* texture = nullptr;
    ASSERT_EQ(zvkCreateTextureFromFileImage(instance_, &args, &texture), zvkSUCCESS);
    EXPECT_EQ(zvkGetTextureDesc(texture)->immutable, 1);
    for (uint32_t level = 0; level < count; ++level) {
      // Sides 4, 2 and 1 for levels 0 to 2, matching the sizes `rgbaLevels` made.
      uint32_t size = 4 >> level;
      Bytes read(size * size * 4);
      zvkTextureSubresource sub{level, 0, 1};
      zvkOffset3D offset{0, 0, 0};
      zvkExtent3D extent{size, size, 1};
      ASSERT_EQ(zvkReadTexture(texture, &sub, &offset, &extent, uint32_t(read.size()), read.data()), zvkSUCCESS);
      EXPECT_EQ(read, levels[level]) << level;
    }
    zvkDestroyTexture(texture);
  }
}

// The calls share one `args`, spoiled one field at a time, so each failure has a single cause.
TEST_F(ZvkTest, TxbEntryChecks) {
  CapturedLog log;
  Bytes bytes = rgba4(0);
  zvkCreateTextureArgs args{zvkCREATE_TEXTURE_ARGS_CODE, {}, uint32_t(bytes.size()), bytes.data(), "test.txb"};
  zvkTextureData* texture = nullptr;
  EXPECT_EQ(zvkCreateTextureFromFileImage(nullptr, &args, &texture), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(zvkCreateTextureFromFileImage(instance_, &args, nullptr), zvkERROR_INVALID_ARGS);
  args.code = 1801;
  EXPECT_EQ(zvkCreateTextureFromFileImage(instance_, &args, &texture), zvkERROR_VERSION_MISMATCH);
  EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_VERSION_MISMATCH] <zvkCreateTextureFromFile()> is failed."), 1);
  // Restored first, or the null data below would meet the version mismatch again.
  args.code = zvkCREATE_TEXTURE_ARGS_CODE;
  args.data = nullptr;
  EXPECT_EQ(zvkCreateTextureFromFileImage(instance_, &args, &texture), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_ARGS] <zvkCreateTextureFromFile()> テクスチャフォーマットが不正です"), 1);
  // Covers all the failed calls above that were given `&texture`: none may leave a pointer in it.
  EXPECT_EQ(texture, nullptr);
}

}  // namespace
