/*
 * Checks textures from creation to destruction through the library's public calls, on the instance
 * the shared fixture provides. Refusals are table-driven: a case breaks a request that would
 * otherwise pass, then the test compares the status and the logged line. Contents are checked by
 * writing a known byte pattern, reading it back and comparing bytes, so creation, update and read
 * must agree on one packed layout. The later tests watch the view cache and the memory counters,
 * comparing them with a snapshot taken first because the counters belong to the instance and not
 * to one texture.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <thread>

#include "engine/zvk/src/zvk_internal.h"
#include "engine/zvk/tests/zvk_fixture.h"

namespace {

using zvk::testing::RecordCase;
using zvk::testing::textureArgs;
using zvk::testing::ZvkTest;

// Fills n bytes with seed, seed + 7, seed + 14 and so on, modulo 256; seed 1 gives 1, 8, 15, 22.
// As 7 is odd, 256 consecutive bytes are all different, so a shifted or swapped row shows up in a
// comparison.
std::vector<uint8_t> pattern(size_t n, uint8_t seed = 1) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

// ---- creation checks ----

using TextureCase = RecordCase<zvkCreateTextureArgs>;

// Joins the instance fixture to a table of cases, so the one test body below runs once per table
// entry.
class ZvkCreateTextureChecks : public ZvkTest, public ::testing::WithParamInterface<TextureCase> {};

// The starting request is valid: 8x8 texels of 4 bytes need 256 bytes and 1024 are offered.
// Whatever the case changes is therefore the reason for the refusal.
TEST_P(ZvkCreateTextureChecks, RefusesWithOneLineAndCreatesNothing) {
  const TextureCase& c = GetParam();
  static const uint8_t data[1024] = {};
  zvkCreateTextureArgs args = textureArgs(zvkFormat::R8G8B8A8_UNORM, 8, 8);
  args.data = data;
  args.dataSize = sizeof(data);
  // Runs after the data fields are filled, so a case can also replace the data pointer, its size
  // or the name.
  c.mutate(args);
  // Taken before the attempt; the equal count at the end shows that a refused creation leaves
  // nothing counted.
  zvkMemoryUtilizationStatus before = memoryStatus();
  CapturedLog log;
  zvkTextureData* texture = nullptr;
  EXPECT_EQ(zvkCreateTexture(instance_, &args, &texture), c.status);
  EXPECT_EQ(texture, nullptr);
  EXPECT_EQ(log.count(zuLOG_ERROR, c.line), 1);
  EXPECT_EQ(memoryStatus().textures.count, before.textures.count);
}

// The numbers pair with the names in the messages: -97 is a version mismatch, -98 invalid
// arguments, -95 not supported. A wrong record code is reported without the texture's name, while
// a wrong description code already quotes it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZvkCreateTextureChecks,
    ::testing::Values(
        TextureCase{"record code", [](zvkCreateTextureArgs& a) { a.code = 1801; }, -97,
                    "[zvkERROR_VERSION_MISMATCH] <zvkCreateTexture()> is failed."},
        TextureCase{"description code", [](zvkCreateTextureArgs& a) { a.desc.code = 5399; }, -97,
                    "[zvkERROR_VERSION_MISMATCH] <zvkCreateTexture('test')> is failed."},
        TextureCase{"no area", [](zvkCreateTextureArgs& a) { a.desc.extent.height = 0; }, -98,
                    "[zvkERROR_INVALID_ARGS] <zvkCreateTexture('test')> テクスチャの面積が無い"},
        TextureCase{"staging attachment",
                    [](zvkCreateTextureArgs& a) { a.desc.usage = zvkTextureUsage::STAGING_BIT | zvkTextureUsage::ATTACHMENT_BIT; },
                    -98, "[zvkERROR_INVALID_ARGS] <zvkCreateTexture('test')> STAGINGテクスチャは他の用途には使用不可"},
        TextureCase{"staging immutable",
                    [](zvkCreateTextureArgs& a) {
                      // The starting request carries enough data, so the rule that immutable
                      // textures need data is met and only the clash with staging remains.
                      a.desc.usage = zvkTextureUsage::STAGING_BIT;
                      a.desc.immutable = 1;
                    },
                    -98, "[zvkERROR_INVALID_ARGS] <zvkCreateTexture('test')> STAGINGテクスチャはimmutable不可"},
        TextureCase{"cube of five",
                    [](zvkCreateTextureArgs& a) {
                      // Five 8x8 layers would need 1280 bytes, more than the 1024 offered. The
                      // expected line speaks of the layer count, so that check has to come before
                      // the one on the data size.
                      a.desc.usage = zvkTextureUsage::CUBE_BIT;
                      a.desc.arrayLayers = 5;
                    },
                    -98, "[zvkERROR_INVALID_ARGS] <zvkCreateTexture('test')> CUBEテクスチャは arrayLayers は 6 限定"},
        TextureCase{"no layers", [](zvkCreateTextureArgs& a) { a.desc.arrayLayers = 0; }, -98,
                    "[zvkERROR_INVALID_ARGS] <zvkCreateTexture('test')> arrayLayers は 1 以上"},
        TextureCase{"layered volume",
                    [](zvkCreateTextureArgs& a) {
                      // A depth above 1 makes this a volume, which may have just one array layer.
                      a.desc.extent.depth = 4;
                      a.desc.arrayLayers = 2;
                    },
                    -98, "[zvkERROR_INVALID_ARGS] <zvkCreateTexture('test')> 3Dテクスチャは arrayLayers は 1 限定"},
        TextureCase{"too many levels",
                    [](zvkCreateTextureArgs& a) {
                      // The longer side sets the limit: 256, 128, 64, 32, 16, 8, 4, 2, 1 makes 9
                      // levels, so 10 is one too many. The data would also be short for this
                      // extent, so the level check must report first.
                      a.desc.extent = {256, 64, 1};
                      a.desc.mipLevels = 10;
                    },
                    -95, "[zvkERROR_NOTSUPPORTED] <zvkCreateTexture('test')> mipLevelsが多すぎる(max:9 < 10)"},
        TextureCase{"immutable without data size",
                    [](zvkCreateTextureArgs& a) {
                      // The data pointer stays set and only the size is zero: a pointer alone does
                      // not count as initial data for an immutable texture.
                      a.desc.immutable = 1;
                      a.dataSize = 0;
                    },
                    -98, "[zvkERROR_INVALID_ARGS] <zvkCreateTexture('test')> immutableなリソースには初期化データ指定が必須"},
        TextureCase{"short data", [](zvkCreateTextureArgs& a) { a.dataSize = 255; }, -98,
                    "[zvkERROR_INVALID_ARGS] <zvkCreateTexture('test')> 初期化に必要なデータが不足(255 < 256)"},
        TextureCase{"unnamed short data",
                    [](zvkCreateTextureArgs& a) {
                      // A null name is allowed and is printed as (noname); the refusal itself
                      // comes from 10 bytes being offered where 256 are needed.
                      a.dataSize = 10;
                      a.name = nullptr;
                    },
                    -98, "[zvkERROR_INVALID_ARGS] <zvkCreateTexture('(noname)')> 初期化に必要なデータが不足(10 < 256)"},
        TextureCase{"format without this back end",
                    [](zvkCreateTextureArgs& a) {
                      // Without data the size check has nothing to refuse, which leaves the format
                      // as the cause.
                      a.desc.format = zvkFormat::ASTC_4x4_UNORM;
                      a.data = nullptr;
                    },
                    -95, "[zvkERROR_NOTSUPPORTED] <zvkCreateTexture('test')> is failed."},
        TextureCase{"storage in BGRA",
                    [](zvkCreateTextureArgs& a) {
                      // The expected line names _getDX11TextureArgs and not zvkCreateTexture, so
                      // the refusal is tied to that inner step.
                      a.desc.format = zvkFormat::B8G8R8A8_UNORM;
                      a.desc.usage = zvkTextureUsage::STORAGE_BIT;
                    },
                    -95, "[zvkERROR_NOTSUPPORTED] <_getDX11TextureArgs()> is failed."}));

// Each missing argument gives the same line without a texture name, hence the count of three after
// three calls.
TEST_F(ZvkTest, CreateRefusesNullAndAFilledResult) {
  CapturedLog log;
  zvkCreateTextureArgs args = textureArgs(zvkFormat::R8_UNORM, 4, 4);
  zvkTextureData* texture = nullptr;
  EXPECT_EQ(zvkCreateTexture(nullptr, &args, &texture), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(zvkCreateTexture(instance_, &args, nullptr), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(zvkCreateTexture(instance_, nullptr, &texture), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_ARGS] <zvkCreateTexture()> is failed."), 3);
  // A made-up address stands for a handle the caller already holds. It is compared but not
  // dereferenced here, and it must come back unchanged, since overwriting it would lose the
  // caller's only reference.
  auto* filled = reinterpret_cast<zvkTextureData*>(uintptr_t(0x10));
  EXPECT_EQ(zvkCreateTexture(instance_, &args, &filled), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(filled, reinterpret_cast<zvkTextureData*>(uintptr_t(0x10)));
  EXPECT_EQ(log.count(zuLOG_ERROR,
                      "[zvkERROR_INVALID_ARGS] <zvkCreateTexture('test')> 結果代入先のポインタ(*texture)がクリアされていません"),
            1);
  // Null is answered and not followed: destroying returns an error, the description is null and
  // the swap chain index is -1.
  EXPECT_EQ(zvkDestroyTexture(nullptr), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(zvkGetTextureDesc(nullptr), nullptr);
  EXPECT_EQ(zvkGetSwapchainIndex(nullptr), -1);
}

// ---- contents ----

struct TextureFormatCase {
  // One format with the usage flags it is created with; zero asks for no special usage.
  zvkFormat format;
  uint32_t usage;
};

class ZvkTextureRoundTrip : public ZvkTest, public ::testing::WithParamInterface<TextureFormatCase> {};

// Creates a texture from known bytes, reads the whole of it back, then reads one quarter and
// compares that row by row with the matching part of the source.
TEST_P(ZvkTextureRoundTrip, InitialDataReadsBackTexelExact) {
  const TextureFormatCase& c = GetParam();
  zvkExtent3D extent{8, 8, 1};
  // The library computes the size, so block formats work too: 8x8 is 256 bytes in R8G8B8A8 but 32
  // in BC1, being four blocks of 8 bytes.
  uint32_t size = zvkGetFormatDataSize(c.format, &extent, 1);
  std::vector<uint8_t> data = pattern(size);
  // Masking a float's top byte with 0x3F clears the sign and the highest exponent bit, so the
  // exponent cannot reach the all-ones value that means infinity or NaN. For 16-bit floats the top
  // byte is the odd one in little-endian order, and the even bytes keep their full pattern; for
  // 32-bit floats each byte is masked.
  if (c.format == zvkFormat::R16_FLOAT || c.format == zvkFormat::R32G32B32A32_FLOAT) {
    // Finite values only: NaN payloads need not survive.
    for (size_t i = 0; i < data.size(); ++i) data[i] &= (i % 2 || c.format == zvkFormat::R32G32B32A32_FLOAT) ? 0x3F : 0xFF;
  }
  // Depth gets the values 0/64 to 63/64, which stay inside the 0 to 1 range and are exact in
  // binary, so a byte comparison is fair.
  if (c.format == zvkFormat::D32_FLOAT) {
    float* f = reinterpret_cast<float*>(data.data());
    for (uint32_t i = 0; i < 64; ++i) f[i] = float(i) / 64.0f;
  }
  zvkCreateTextureArgs args = textureArgs(c.format, 8, 8, 1, 1, 1, c.usage);
  args.data = data.data();
  args.dataSize = size;
  zvkTextureData* texture = nullptr;
  ASSERT_EQ(zvkCreateTexture(instance_, &args, &texture), zvkSUCCESS);
  std::vector<uint8_t> back(size);
  zvkTextureSubresource sub{0, 0, 1};
  zvkOffset3D offset{0, 0, 0};
  ASSERT_EQ(zvkReadTexture(texture, &sub, &offset, &extent, size, back.data()), zvkSUCCESS);
  EXPECT_EQ(back, data);

  // A region in the middle comes back in the same packed layout.
  zvkExtent3D half{4, 4, 1};
  // Offset 4,4 with a 4x4 extent is the lower right quarter, and it starts on a block boundary as
  // the BC formats require.
  zvkOffset3D at{4, 4, 0};
  uint32_t part = zvkGetFormatDataSize(c.format, &half, 1);
  std::vector<uint8_t> region(part);
  ASSERT_EQ(zvkReadTexture(texture, &sub, &at, &half, part, region.data()), zvkSUCCESS);
  // Rows of blocks: 8 texel rows for plain formats, 2 block rows for 4x4 blocks.
  bool blocks = c.format >= zvkFormat::BC1_RGB_UNORM && c.format <= zvkFormat::BC7_SRGB;
  uint32_t rows = blocks ? 2 : 8, partRows = rows / 2;
  uint32_t rowBytes = size / rows, partRow = part / partRows;
  // The region's rows are packed without gaps, while the source rows are full width. For R8G8B8A8
  // a full row is 32 bytes and a region row 16, so region row 0 is compared with source byte 4 *
  // 32 + 16 = 144. For BC1 there is one region row of 8 bytes, compared with byte 1 * 16 + 8 = 24,
  // the last block.
  for (uint32_t r = 0; r < partRows; ++r)
    EXPECT_EQ(0, std::memcmp(region.data() + r * partRow, data.data() + (partRows + r) * rowBytes + rowBytes / 2, partRow))
        << "row " << r;
  zvkDestroyTexture(texture);
}

INSTANTIATE_TEST_SUITE_P(Formats, ZvkTextureRoundTrip,
                         ::testing::Values(TextureFormatCase{zvkFormat::R8G8B8A8_UNORM, 0},
                                           TextureFormatCase{zvkFormat::B8G8R8A8_UNORM, zvkTextureUsage::ATTACHMENT_BIT},
                                           TextureFormatCase{zvkFormat::R16_FLOAT, 0},
                                           TextureFormatCase{zvkFormat::R32G32B32A32_FLOAT, zvkTextureUsage::STORAGE_BIT},
                                           TextureFormatCase{zvkFormat::BC1_RGBA_UNORM, 0},
                                           TextureFormatCase{zvkFormat::D32_FLOAT, zvkTextureUsage::ATTACHMENT_BIT},
                                           TextureFormatCase{zvkFormat::D16_UNORM, zvkTextureUsage::ATTACHMENT_BIT},
                                           TextureFormatCase{zvkFormat::R8_UNORM, zvkTextureUsage::STAGING_BIT}));

// A level count of zero asks for the complete chain. It follows the longer side: 256 halves down
// to 1 in 9 levels, where 64 alone would give 7.
TEST_F(ZvkTest, FullChainIsMadeForZeroLevels) {
  zvkCreateTextureArgs args = textureArgs(zvkFormat::R8G8B8A8_UNORM, 256, 64, 1, 0);
  zvkTextureData* texture = nullptr;
  ASSERT_EQ(zvkCreateTexture(instance_, &args, &texture), zvkSUCCESS);
  EXPECT_EQ(zvkGetTextureDesc(texture)->mipLevels, 9u);
  zvkDestroyTexture(texture);
}

// Initial data is ordered by level first and by layer inside a level, and each level's block
// starts at a multiple of four bytes.
TEST_F(ZvkTest, LayeredLevelsReadTheirBlocksAtMultiplesOfFour) {
  // 2 layers of 3x3, 3 levels: level blocks of 18, 2 (at 20) and 2 (at 24) bytes.
  std::vector<uint8_t> data = pattern(26, 9);
  zvkCreateTextureArgs args = textureArgs(zvkFormat::R8_UNORM, 3, 3, 1, 2, 2);
  args.desc.mipLevels = 2;
  args.data = data.data();
  args.dataSize = static_cast<uint32_t>(data.size());
  zvkTextureData* texture = nullptr;
  ASSERT_EQ(zvkCreateTexture(instance_, &args, &texture), zvkSUCCESS);
  struct Expect {
    uint32_t level, layer, offset, size;
  };
  // Level 0 holds two layers of 9 bytes, at 0 and 9, and ends at 18. The next multiple of four is
  // 20, so the single texels of level 1 lie at 20 and 21; there is no padding between layers of
  // one level.
  for (Expect e : {Expect{0, 0, 0, 9}, Expect{0, 1, 9, 9}, Expect{1, 0, 20, 1}, Expect{1, 1, 21, 1}}) {
    uint32_t edge = e.level == 0 ? 3 : 1;
    zvkExtent3D extent{edge, edge, 1};
    zvkTextureSubresource sub{e.level, e.layer, 1};
    zvkOffset3D offset{0, 0, 0};
    std::vector<uint8_t> back(e.size);
    ASSERT_EQ(zvkReadTexture(texture, &sub, &offset, &extent, e.size, back.data()), zvkSUCCESS);
    EXPECT_EQ(back, std::vector<uint8_t>(data.begin() + e.offset, data.begin() + e.offset + e.size))
        << "level " << e.level << " layer " << e.layer;
  }
  zvkDestroyTexture(texture);
}

// The subresource is level, first layer and layer count, so this writes layers 1 and 2 of three in
// one call. The 2x2 region at 2,1 touches the right edge without crossing it.
TEST_F(ZvkTest, UpdateWritesARegionOfEveryLayer) {
  zvkCreateTextureArgs args = textureArgs(zvkFormat::R8G8B8A8_UNORM, 4, 4, 1, 1, 3);
  zvkTextureData* texture = nullptr;
  ASSERT_EQ(zvkCreateTexture(instance_, &args, &texture), zvkSUCCESS);
  // 2 * 2 texels of 4 bytes for two layers make 32 bytes, with the second layer's region directly
  // after the first's.
  std::vector<uint8_t> data = pattern(2 * 2 * 4 * 2, 3);
  zvkTextureSubresource sub{0, 1, 2};
  zvkOffset3D offset{2, 1, 0};
  zvkExtent3D extent{2, 2, 1};
  ASSERT_EQ(zvkUpdateTexture(texture, &sub, &offset, &extent, static_cast<uint32_t>(data.size()), data.data()),
            zvkSUCCESS);
  std::vector<uint8_t> back(data.size());
  ASSERT_EQ(zvkReadTexture(texture, &sub, &offset, &extent, static_cast<uint32_t>(back.size()), back.data()),
            zvkSUCCESS);
  EXPECT_EQ(back, data);
  zvkDestroyTexture(texture);
}

// A slice is 4 * 4 = 16 bytes. Reading two slices from z = 1 must therefore return source bytes 16
// to 47.
TEST_F(ZvkTest, StagingVolumeReadsFromASlice) {
  std::vector<uint8_t> data = pattern(4 * 4 * 3, 5);
  zvkCreateTextureArgs args = textureArgs(zvkFormat::R8_UNORM, 4, 4, 3, 1, 1, zvkTextureUsage::STAGING_BIT);
  args.data = data.data();
  args.dataSize = static_cast<uint32_t>(data.size());
  zvkTextureData* texture = nullptr;
  ASSERT_EQ(zvkCreateTexture(instance_, &args, &texture), zvkSUCCESS);
  zvkTextureSubresource sub{0, 0, 1};
  zvkOffset3D offset{0, 0, 1};
  zvkExtent3D extent{4, 4, 2};
  std::vector<uint8_t> back(32);
  ASSERT_EQ(zvkReadTexture(texture, &sub, &offset, &extent, 32, back.data()), zvkSUCCESS);
  EXPECT_EQ(back, std::vector<uint8_t>(data.begin() + 16, data.end()));
  // Written in place through a plain write map, then read again.
  std::vector<uint8_t> row = {1, 2};
  // Column 1, row 2 of slice 2. The read starts at slice 1, so in its result this is byte 16 + 2 *
  // 4 + 1 = 25. The checks cover both written texels and the one after them, which must keep its
  // source value.
  zvkOffset3D at{1, 2, 2};
  zvkExtent3D two{2, 1, 1};
  ASSERT_EQ(zvkUpdateTexture(texture, &sub, &at, &two, 2, row.data()), zvkSUCCESS);
  ASSERT_EQ(zvkReadTexture(texture, &sub, &offset, &extent, 32, back.data()), zvkSUCCESS);
  EXPECT_EQ(back[16 + 2 * 4 + 1], 1);
  EXPECT_EQ(back[16 + 2 * 4 + 2], 2);
  EXPECT_EQ(back[16 + 2 * 4 + 3], data[32 + 2 * 4 + 3]);
  zvkDestroyTexture(texture);
}

// ---- region checks ----

struct RegionCase {
  const char* what;
  zvkTextureSubresource sub;
  zvkOffset3D offset;
  zvkExtent3D extent;
  // The byte count handed to the call, which can be smaller than the region needs.
  uint32_t size;
  // The two calls word some refusals differently, such as "extent area is 0" against "extent is
  // 0", so each has its own expected line.
  const char* updateLine;
  const char* readLine;
};

// GoogleTest prints a parameter through this operator, so a failure shows the case's text and not
// the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const RegionCase& c) { return os << c.what; }

class ZvkTextureRegionChecks : public ZvkTest, public ::testing::WithParamInterface<RegionCase> {
 protected:
  // The base setup must run first because creating the texture uses instance_.
  void SetUp() override {
    ZvkTest::SetUp();
    // BC1, 16x8, 2 levels, 2 layers.
    zvkCreateTextureArgs args = textureArgs(zvkFormat::BC1_RGBA_UNORM, 16, 8, 1, 2, 2);
    ASSERT_EQ(zvkCreateTexture(instance_, &args, &texture_), zvkSUCCESS);
  }
  void TearDown() override { zvkDestroyTexture(texture_); }
  // Stays null if the setup fails before the texture exists. The teardown still runs then, and
  // destroying null only returns an error.
  zvkTextureData* texture_ = nullptr;
};

// Update and read receive identical arguments, so both must apply the same region rules. The
// buffer is larger than any size in the table.
TEST_P(ZvkTextureRegionChecks, RefuseBothWays) {
  const RegionCase& c = GetParam();
  std::vector<uint8_t> data(4096);
  CapturedLog log;
  EXPECT_EQ(zvkUpdateTexture(texture_, &c.sub, &c.offset, &c.extent, c.size, data.data()), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(zvkReadTexture(texture_, &c.sub, &c.offset, &c.extent, c.size, data.data()), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(log.count(zuLOG_ERROR, c.updateLine), 1);
  EXPECT_EQ(log.count(zuLOG_ERROR, c.readLine), 1);
}

// Level 0 is 16x8 and level 1 is 8x4, with two layers each. "layers" asks for 1 + 2 = 3 layers,
// "outside" reaches x = 4 + 8 = 12 in a level 8 wide, and "half block" starts at x = 2 inside a
// 4x4 block. "short data" covers two 8-byte blocks in two layers, 32 bytes, and offers 31.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZvkTextureRegionChecks,
    ::testing::Values(
        RegionCase{"empty extent", {0, 0, 1}, {0, 0, 0}, {4, 0, 1}, 64,
                   "[zvkERROR_INVALID_ARGS] <zvkUpdateTexture()> extent area is 0.",
                   "[zvkERROR_INVALID_ARGS] <zvkReadTexture()> extent is 0."},
        RegionCase{"mip level", {2, 0, 1}, {0, 0, 0}, {4, 4, 1}, 64,
                   "[zvkERROR_INVALID_ARGS] <zvkUpdateTexture()> 指定されたミップレベルが範囲外",
                   "[zvkERROR_INVALID_ARGS] <zvkReadTexture()> 指定されたミップレベルが範囲外"},
        RegionCase{"no layers", {0, 0, 0}, {0, 0, 0}, {4, 4, 1}, 64,
                   "[zvkERROR_INVALID_ARGS] <zvkUpdateTexture()> subresource.layerCount is 0.",
                   "[zvkERROR_INVALID_ARGS] <zvkReadTexture()> subresource.layerCount is 0."},
        RegionCase{"layers", {0, 1, 2}, {0, 0, 0}, {4, 4, 1}, 64,
                   "[zvkERROR_INVALID_ARGS] <zvkUpdateTexture()> 指定された配列レイヤーが範囲外",
                   "[zvkERROR_INVALID_ARGS] <zvkReadTexture()> 指定された配列レイヤーが範囲外"},
        RegionCase{"half block", {0, 0, 1}, {2, 0, 0}, {4, 4, 1}, 64,
                   "[zvkERROR_INVALID_ARGS] <zvkUpdateTexture()> offset.xy/extent.whは４の倍数（BCフォーマットのみ）",
                   "[zvkERROR_INVALID_ARGS] <zvkReadTexture()> offset.xy/extent.whは４の倍数（BCフォーマットのみ）"},
        RegionCase{"outside", {1, 0, 1}, {4, 0, 0}, {8, 4, 1}, 64,
                   "[zvkERROR_INVALID_ARGS] <zvkUpdateTexture()> 指定された矩形が範囲外",
                   "[zvkERROR_INVALID_ARGS] <zvkReadTexture()> 指定された矩形が範囲外"},
        RegionCase{"short data", {0, 0, 2}, {0, 0, 0}, {8, 4, 1}, 31,
                   "[zvkERROR_INVALID_ARGS] <zvkUpdateTexture()> コピーに必要なデータが不足(31 < 32)",
                   "[zvkERROR_INVALID_ARGS] <zvkReadTexture()> コピーに必要なバッファが不足(31 < 32)"}));

// Uses the fixture for its texture but is not a parameterized test, so GetParam must not be called
// here.
TEST_F(ZvkTextureRegionChecks, NullsAreRefusedFirst) {
  CapturedLog log;
  zvkTextureSubresource sub{0, 0, 1};
  zvkOffset3D offset{0, 0, 0};
  // One BC1 block is 4x4 texels in 8 bytes, so the size passed below fits and the null argument is
  // what gets each call refused.
  zvkExtent3D extent{4, 4, 1};
  uint8_t data[8];
  EXPECT_EQ(zvkUpdateTexture(nullptr, &sub, &offset, &extent, 8, data), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(zvkUpdateTexture(texture_, &sub, &offset, &extent, 8, nullptr), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(zvkReadTexture(nullptr, &sub, &offset, &extent, 8, data), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(zvkReadTexture(texture_, &sub, &offset, &extent, 8, nullptr), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(zvkReadTexture(texture_, nullptr, &offset, &extent, 8, data), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_ARGS] <zvkUpdateTexture()> dstTexture is nullptr."), 1);
  EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_ARGS] <zvkUpdateTexture()> srcData is nullptr."), 1);
  EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_ARGS] <zvkReadTexture()> srcTexture is nullptr."), 1);
  EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_ARGS] <zvkReadTexture()> dstData is nullptr."), 1);
  // A whole block at x = 4 is accepted.
  zvkOffset3D four{4, 4, 0};
  EXPECT_EQ(zvkUpdateTexture(texture_, &sub, &four, &extent, 8, data), zvkSUCCESS);
  uint8_t back[8];
  EXPECT_EQ(zvkReadTexture(texture_, &sub, &four, &extent, 8, back), zvkSUCCESS);
  EXPECT_EQ(std::memcmp(back, data, 8), 0);
}

// Region and size are valid here, 4 * 4 * 4 = 64 bytes, so what remains is the texture's
// immutability. It has its own status, an invalid operation, where a bad region gives invalid
// arguments.
TEST_F(ZvkTest, ImmutableTexturesRefuseUpdatesAfterTheRegionChecks) {
  std::vector<uint8_t> data(64);
  zvkCreateTextureArgs args = textureArgs(zvkFormat::R8G8B8A8_UNORM, 4, 4);
  args.desc.immutable = 1;
  args.data = data.data();
  args.dataSize = 64;
  zvkTextureData* texture = nullptr;
  ASSERT_EQ(zvkCreateTexture(instance_, &args, &texture), zvkSUCCESS);
  CapturedLog log;
  zvkTextureSubresource sub{0, 0, 1};
  zvkOffset3D offset{0, 0, 0};
  zvkExtent3D extent{4, 4, 1};
  EXPECT_EQ(zvkUpdateTexture(texture, &sub, &offset, &extent, 64, data.data()), zvkERROR_INVALID_OP);
  EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_OP] <zvkUpdateTexture()> dstTexture is immutable."), 1);
  zvkDestroyTexture(texture);
}

// ---- views ----

TEST_F(ZvkTest, ViewsFollowTheUsage) {
  // Usage and format decide which views exist: a colour attachment has a render target view but
  // neither a depth nor an unordered access view, a depth attachment has a depth view and can
  // still be sampled, and a staging texture has no shader view.
  zvkCreateTextureArgs color = textureArgs(zvkFormat::R8G8B8A8_UNORM, 8, 8, 1, 2, 1, zvkTextureUsage::ATTACHMENT_BIT);
  zvkCreateTextureArgs depth = textureArgs(zvkFormat::D24_UNORM_S8_UINT, 8, 8, 1, 1, 1, zvkTextureUsage::ATTACHMENT_BIT);
  zvkCreateTextureArgs staging = textureArgs(zvkFormat::R8G8B8A8_UNORM, 8, 8, 1, 1, 1, zvkTextureUsage::STAGING_BIT);
  zvkTextureData *c = nullptr, *d = nullptr, *s = nullptr;
  ASSERT_EQ(zvkCreateTexture(instance_, &color, &c), zvkSUCCESS);
  ASSERT_EQ(zvkCreateTexture(instance_, &depth, &d), zvkSUCCESS);
  ASSERT_EQ(zvkCreateTexture(instance_, &staging, &s), zvkSUCCESS);
  EXPECT_NE(zvkGetNativeRenderTargetViewDX11(c), nullptr);
  EXPECT_EQ(zvkGetNativeDepthStencilViewDX11(c), nullptr);
  EXPECT_EQ(zvkGetNativeTextureUnorderedAccessViewDX11(c), nullptr);
  EXPECT_NE(zvkGetNativeDepthStencilViewDX11(d), nullptr);
  EXPECT_EQ(zvkGetNativeRenderTargetViewDX11(d), nullptr);
  EXPECT_NE(zvkGetNativeTextureShaderResourceViewDX11(d), nullptr);
  EXPECT_EQ(zvkGetNativeTextureShaderResourceViewDX11(s), nullptr);
  EXPECT_EQ(zvkGetSwapchainIndex(c), -1);

  // The whole-range view is cached at creation; a new range adds one entry, asked twice.
  EXPECT_EQ(c->dx11.shaderResourceViewCount(), 1u);
  // Asking twice must return the same pointer, and the count after it shows that neither call
  // added an entry.
  EXPECT_EQ(zvkGetNativeTextureShaderResourceViewDX11(c), zvkGetNativeTextureShaderResourceViewDX11(c));
  EXPECT_EQ(c->dx11.shaderResourceViewCount(), 1u);
  // The range is first level, level count, first layer, layer count. This one covers level 1
  // alone, so it differs from the cached whole range and adds a second entry.
  auto* level1 = c->dx11.getShaderResourceView(c->instance->dx11, {1, 1, 0, 1});
  // Five levels and nine layers exceed what is left, one level and one layer. Counts are cut to
  // the texture before the lookup, so this finds the same view and the cache stays at two entries.
  EXPECT_EQ(c->dx11.getShaderResourceView(c->instance->dx11, {1, 5, 0, 9}), level1);
  EXPECT_EQ(c->dx11.shaderResourceViewCount(), 2u);
  zvkDestroyTexture(c);
  zvkDestroyTexture(d);
  zvkDestroyTexture(s);
}

// First layers 0 and 256 have the same low eight bits. A lookup key that kept just eight bits per
// field would return the view of layer 0 for layer 256.
TEST_F(ZvkTest, RangesDifferingAboveEightBitsGetTheirOwnViews) {
  zvkCreateTextureArgs args = textureArgs(zvkFormat::R8_UNORM, 4, 4, 1, 1, 300);
  zvkTextureData* texture = nullptr;
  ASSERT_EQ(zvkCreateTexture(instance_, &args, &texture), zvkSUCCESS);
  auto* a = texture->dx11.getShaderResourceView(instance_->dx11, {0, 1, 0, 1});
  auto* b = texture->dx11.getShaderResourceView(instance_->dx11, {0, 1, 256, 1});
  EXPECT_NE(a, nullptr);
  EXPECT_NE(a, b);
  zvkDestroyTexture(texture);
}

// ---- resize ----

TEST_F(ZvkTest, ResizeKeepsTheHandleAndRecountsTheBytes) {
  zvkMemoryUtilizationStatus before = memoryStatus();
  zvkCreateTextureArgs args = textureArgs(zvkFormat::R8G8B8A8_UNORM, 4, 4);
  zvkTextureData* texture = nullptr;
  ASSERT_EQ(zvkCreateTexture(instance_, &args, &texture), zvkSUCCESS);
  // Growing from 4x4 to 8x8 takes the texture from 64 to 256 bytes. The counter must then stand
  // 256 above the start, not 320, so the old bytes have to be taken off.
  args.desc.extent = {8, 8, 1};
  ASSERT_EQ(zvkResizeTexture(&args, texture), zvkSUCCESS);
  EXPECT_EQ(zvkGetTextureDesc(texture)->extent.width, 8u);
  EXPECT_EQ(memoryStatus().textures.bytes, before.textures.bytes + 256);

  // A failed re-creation leaves the texture uncounted, and destroying it afterwards keeps the
  // counters whole.
  CapturedLog log;
  // A width of zero makes the re-creation fail. The old contents are gone by then, but the handle
  // remains: reading it is an invalid operation, and the caller still has to destroy it.
  args.desc.extent = {0, 8, 1};
  EXPECT_EQ(zvkResizeTexture(&args, texture), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(memoryStatus().textures.count, before.textures.count);
  zvkTextureSubresource sub{0, 0, 1};
  zvkOffset3D offset{0, 0, 0};
  zvkExtent3D extent{1, 1, 1};
  uint8_t texel[4];
  EXPECT_EQ(zvkReadTexture(texture, &sub, &offset, &extent, 4, texel), zvkERROR_INVALID_OP);
  // The failed resize has already taken the texture out of the counters, so destroying it must not
  // subtract a second time.
  EXPECT_EQ(zvkDestroyTexture(texture), zvkSUCCESS);
  zvkMemoryUtilizationStatus after = memoryStatus();
  EXPECT_EQ(after.textures.count, before.textures.count);
  EXPECT_EQ(after.textures.bytes, before.textures.bytes);
  EXPECT_EQ(zvkResizeTexture(&args, nullptr), zvkERROR_INVALID_ARGS);
}

// The answer depends on the whole description and not on the format alone: BC7 can be sampled, but
// Direct3D 11 cannot render to a block-compressed format.
TEST_F(ZvkTest, CheckFormatSupportAnswersPerDescription) {
  zvkTextureDesc desc = textureArgs(zvkFormat::BC7_UNORM, 16, 16).desc;
  EXPECT_EQ(zvkCheckFormatSupport(instance_, &desc), zvkSUCCESS);
  desc.usage = zvkTextureUsage::ATTACHMENT_BIT;
  EXPECT_EQ(zvkCheckFormatSupport(instance_, &desc), zvkERROR_NOTSUPPORTED);
  desc = textureArgs(zvkFormat::ETC2_R8G8B8_UNORM, 16, 16).desc;
  EXPECT_EQ(zvkCheckFormatSupport(instance_, &desc), zvkERROR_NOTSUPPORTED);
  // 16384 is the largest 2D side in Direct3D 11, so 16385 is just over the limit.
  desc = textureArgs(zvkFormat::R8G8B8A8_UNORM, 16385, 4).desc;
  EXPECT_EQ(zvkCheckFormatSupport(instance_, &desc), zvkERROR_NOTSUPPORTED);
  CapturedLog log;
  // An impossible extent is an argument error, not a missing feature. The expected line carries
  // zvkCreateTexture with the name (check), so the query reports through the same validation as a
  // creation.
  desc = textureArgs(zvkFormat::R8G8B8A8_UNORM, 0, 4).desc;
  EXPECT_EQ(zvkCheckFormatSupport(instance_, &desc), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_ARGS] <zvkCreateTexture('(check)')> テクスチャの面積が無い"), 1);
}

TEST_F(ZvkTest, UniqueTextureDestroysItsTexture) {
  zvkMemoryUtilizationStatus before = memoryStatus();
  zvkCreateTextureArgs args = textureArgs(zvkFormat::R8_UNORM, 4, 4);
  {
    // The wrapper owns the texture for this scope: the count is one higher inside and back to the
    // start once the scope ends.
    zvk::UniqueTexture t = zvk::createUniqueTexture(instance_, &args);
    EXPECT_TRUE(t);
    EXPECT_EQ(memoryStatus().textures.count, before.textures.count + 1);
  }
  EXPECT_EQ(memoryStatus().textures.count, before.textures.count);
  // A wrong record code makes the creation fail, and the failure shows as an empty wrapper that
  // tests false.
  args.code = 0;
  CapturedLog log;
  EXPECT_FALSE(zvk::createUniqueTexture(instance_, &args));
}

}  // namespace

namespace {

// Two threads create, read and destroy textures on one instance at the same time; the contents and
// the final count must come out as if they had run in turn.
TEST_F(ZvkTest, TexturesFromSeveralThreads) {
  zvkMemoryUtilizationStatus before = memoryStatus();
  // Each thread reports through its own flag, so the threads share the instance but no test
  // variable.
  auto work = [this](uint8_t seed, bool* ok) {
    *ok = true;
    for (int round = 0; round < 8; ++round) {
      // The seeds run from 1 to 8 in one thread and from 100 to 107 in the other, so data that
      // crossed between their textures would not match.
      std::vector<uint8_t> data = pattern(16 * 16 * 4, uint8_t(seed + round));
      zvkCreateTextureArgs args = zvk::testing::textureArgs(zvkFormat::R8G8B8A8_UNORM, 16, 16);
      args.data = data.data();
      args.dataSize = uint32_t(data.size());
      zvkTextureData* texture = nullptr;
      if (zvkCreateTexture(instance_, &args, &texture) != zvkSUCCESS) {
        *ok = false;
        // A refused creation leaves nothing to destroy, so the thread can stop here with its flag
        // cleared.
        return;
      }
      std::vector<uint8_t> back(data.size());
      zvkTextureSubresource sub{0, 0, 1};
      zvkOffset3D offset{0, 0, 0};
      zvkExtent3D extent{16, 16, 1};
      *ok &= zvkReadTexture(texture, &sub, &offset, &extent, uint32_t(back.size()), back.data()) == zvkSUCCESS;
      *ok &= back == data;
      zvkDestroyTexture(texture);
    }
  };
  bool okA = false, okB = false;
  std::thread a(work, uint8_t(1), &okA);
  std::thread b(work, uint8_t(100), &okB);
  // Both joins must come before the flags and the count are read; until then the threads may still
  // be writing them.
  a.join();
  b.join();
  EXPECT_TRUE(okA);
  EXPECT_TRUE(okB);
  EXPECT_EQ(memoryStatus().textures.count, before.textures.count);
}

}  // namespace
