/*
 * Texture storage is exercised by sending known bytes or clear values in through the device and
 * context, then reading them back with the fixture's readBack or a map. Most checks compare a
 * whole subresource, so a stray write shows up as well as a missing one. Upload and depth-clear
 * bodies run over tables of formats, while plain tests cover views, region copies, layered targets
 * and format queries. Expected bytes are built on the CPU with the pitch helpers that also size
 * the uploads, and a separate table checks formatSlicePitch against literal sizes. Several tests
 * need textures created without initial data to read as zero.
 */
#include <cstring>

#include "platform/gpu/tests/gpu_fixture.h"

namespace platform::gpu::testing {
namespace {

struct FormatCase {
  const char* name;
  Format format;
  uint32_t width, height;
};

class TextureRoundTrip : public GpuTest, public ::testing::WithParamInterface<FormatCase> {};

// Bytes that exercise every bit of every channel; for BC1 they are arbitrary but valid blocks.
std::vector<uint8_t> pattern(size_t bytes) {
  // The multiplier is odd, so any 256 consecutive bytes are all different and a shifted row or
  // swapped channel cannot match by chance. The first bytes are 11, 48, 85.
  std::vector<uint8_t> p(bytes);
  for (size_t i = 0; i < bytes; ++i) p[i] = uint8_t(i * 37 + 11);
  return p;
}

// The upload goes in as initial data at creation, then a small box is overwritten. The data vector
// is patched in step with the texture, so it stays the expected content for both comparisons.
TEST_P(TextureRoundTrip, UploadedTexelsReadBackUnchanged) {
  const FormatCase& c = GetParam();
  Texture2DDesc desc;
  desc.width = c.width;
  desc.height = c.height;
  desc.format = c.format;
  desc.bindFlags = BIND_SHADER_RESOURCE;
  uint32_t rowPitch = formatRowPitch(c.format, c.width);
  std::vector<uint8_t> data = pattern(formatSlicePitch(c.format, c.width, c.height));
  // The odd bytes are the high halves of little-endian 16-bit values. The mask clears the sign and
  // the top exponent bit, which rules out infinities and NaNs, whose bits need not survive a
  // conversion. At i = 5 the pattern gives 0xC4, kept as 0x04.
  if (c.format == Format::R16_FLOAT)   // keep to finite halves: exponent bits never all set
    for (size_t i = 1; i < data.size(); i += 2) data[i] &= 0x3f;
  // Same reasoning for 32-bit floats, where the sign and the top exponent bits sit in each fourth
  // byte.
  if (c.format == Format::R32G32B32A32_FLOAT)
    for (size_t i = 3; i < data.size(); i += 4) data[i] &= 0x3f;
  SubresourceData init{data.data(), rowPitch, 0};
  Ref<Texture> tex;
  ASSERT_EQ(device_->createTexture2D(desc, &init, tex.out()), kOk);
  EXPECT_EQ(readBack(tex.get()), data);

  // A partial update lands only inside its box.
  if (formatLayout(c.format).blockWidth == 1) {
    // The patch is two tightly packed rows of two texels. Repeated 0x5a bytes form finite numbers
    // in both float formats, so the masking above is not needed here.
    std::vector<uint8_t> patch(formatRowPitch(c.format, 2) * 2, 0x5a);
    // A box lists left, top, front, then right, bottom, back, with the ends exclusive. This one
    // covers columns 1 and 2 of rows 1 and 2, which fits the smallest uncompressed case, 3 x 3.
    Box box{1, 1, 0, 3, 3, 1};
    ctx_->updateSubresource(tex.get(), 0, &box, patch.data(), formatRowPitch(c.format, 2), 0);
    uint32_t bpp = formatLayout(c.format).bytesPerBlock;
    // Adding bpp skips column 0 of the row. For RGBA8 at width 4, rowPitch is 16 and bpp is 4, so
    // row 1 changes bytes 20 to 27 and row 2 bytes 36 to 43.
    for (uint32_t y = 1; y < 3; ++y) std::memset(&data[y * rowPitch + bpp], 0x5a, 2 * bpp);
    EXPECT_EQ(readBack(tex.get()), data);
  }
}

// Odd widths test the row packing: R16F at width 7 has 14-byte rows, not a multiple of GL's
// default alignment of four. Names become part of the test names, so they must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Formats, TextureRoundTrip,
                         ::testing::Values(FormatCase{"RGBA8", Format::R8G8B8A8_UNORM, 4, 4},
                                           FormatCase{"BGRA8", Format::B8G8R8A8_UNORM, 5, 3},
                                           FormatCase{"R16F", Format::R16_FLOAT, 7, 3},
                                           FormatCase{"RGBA32F", Format::R32G32B32A32_FLOAT, 3, 3},
                                           FormatCase{"BC1", Format::BC1_UNORM, 8, 8},
                                           FormatCase{"BC7", Format::BC7_UNORM, 4, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

using TextureTest = GpuTest;

// Subresources are numbered mip first, then layer: index = mip + layer * 3 here, giving six in
// total. Index 4 is mip 1 of layer 1, a 2 x 2 level filled with 14.
TEST_F(TextureTest, MipAndLayerSubresourcesStaySeparate) {
  Texture2DDesc desc;
  desc.width = 4;
  desc.height = 4;
  desc.mipLevels = 3;
  desc.arraySize = 2;
  desc.format = Format::R8_UNORM;
  desc.bindFlags = BIND_SHADER_RESOURCE;
  Ref<Texture> tex;
  ASSERT_EQ(device_->createTexture2D(desc, nullptr, tex.out()), kOk);
  for (uint32_t sub = 0; sub < 6; ++sub) {
    uint32_t side = 4 >> (sub % 3);
    std::vector<uint8_t> fill(side * side, uint8_t(10 + sub));
    // With one byte per texel, the row pitch equals the side length.
    ctx_->updateSubresource(tex.get(), sub, nullptr, fill.data(), side, 0);
  }
  // Reading starts only after all six writes, so a late write that spilled into an earlier
  // subresource is caught too.
  for (uint32_t sub = 0; sub < 6; ++sub) {
    uint32_t side = 4 >> (sub % 3);
    EXPECT_EQ(readBack(tex.get(), sub), std::vector<uint8_t>(side * side, uint8_t(10 + sub))) << "subresource " << sub;
  }
}

struct DepthCase {
  const char* name;
  // The resource may be typeless, in which case the view supplies the depth format that the clear
  // uses.
  Format resource, view;
  uint32_t flags;
  float depth;
  uint8_t stencil;
  std::vector<uint8_t> texel;   // as the interface lays the format out
};

class DepthClear : public GpuTest, public ::testing::WithParamInterface<DepthCase> {};

// Clears through a depth view, then reads the resource itself. The result must be c.texel repeated
// once for each texel of the 3 x 2 texture, in the interface's packing whatever the driver stores.
TEST_P(DepthClear, ClearedValueReadsBackInTheInterfaceLayout) {
  const DepthCase& c = GetParam();
  Texture2DDesc desc;
  desc.width = 3;
  desc.height = 2;
  desc.format = c.resource;
  desc.bindFlags = BIND_DEPTH_STENCIL | BIND_SHADER_RESOURCE;
  Ref<Texture> tex;
  ASSERT_EQ(device_->createTexture2D(desc, nullptr, tex.out()), kOk);
  DepthStencilViewDesc dsv;
  dsv.format = c.view;
  dsv.viewDimension = DsvDimension::TEXTURE2D;
  Ref<DepthStencilView> view;
  ASSERT_EQ(device_->createDepthStencilView(tex.get(), &dsv, view.out()), kOk);
  ctx_->clearDepthStencilView(view.get(), c.flags, c.depth, c.stencil);
  std::vector<uint8_t> expected;
  for (int i = 0; i < 6; ++i) expected.insert(expected.end(), c.texel.begin(), c.texel.end());
  EXPECT_EQ(readBack(tex.get()), expected);
}

// Gives the float's bytes in host order. On a little-endian machine 0.25f, which is 0x3E800000,
// becomes 00 00 80 3E.
std::vector<uint8_t> bytesOf(float f) {
  std::vector<uint8_t> b(4);
  std::memcpy(b.data(), &f, 4);
  return b;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DepthClear,
    ::testing::Values(DepthCase{"D32Typeless", Format::R32_TYPELESS, Format::D32_FLOAT, CLEAR_DEPTH, 0.25f, 0, bytesOf(0.25f)},
                      DepthCase{"D16", Format::D16_UNORM, Format::D16_UNORM, CLEAR_DEPTH, 1.0f, 0, {0xff, 0xff}},
                      // depth 0.5 → 0x800000 in the low 24 bits, stencil 7 in the high byte
                      DepthCase{"D24S8", Format::R24G8_TYPELESS, Format::D24_UNORM_S8_UINT, CLEAR_DEPTH | CLEAR_STENCIL,
                                0.5f, 7, {0x00, 0x00, 0x80, 0x07}}),
    [](const auto& info) { return std::string(info.param.name); });

// One typeless three-layer texture is seen through several views: accepted and refused shader
// views first, then a target view that clears a single layer.
TEST_F(TextureTest, ViewsOfOtherFormatsAndRanges) {
  Texture2DDesc desc;
  desc.width = 4;
  desc.height = 4;
  desc.arraySize = 3;
  desc.format = Format::R8G8B8A8_TYPELESS;
  desc.bindFlags = BIND_SHADER_RESOURCE | BIND_RENDER_TARGET;
  Ref<Texture> tex;
  ASSERT_EQ(device_->createTexture2D(desc, nullptr, tex.out()), kOk);

  // Slices 1 and 2 form the range, which ends exactly at the last of the three layers. The refused
  // descriptions below are copies of this one with a single field changed, so that field alone
  // explains the refusal.
  ShaderResourceViewDesc srgb;
  srgb.format = Format::R8G8B8A8_UNORM_SRGB;
  srgb.viewDimension = SrvDimension::TEXTURE2DARRAY;
  srgb.firstArraySlice = 1;
  srgb.arraySize = 2;
  Ref<ShaderResourceView> srv;
  EXPECT_EQ(device_->createShaderResourceView(tex.get(), &srgb, srv.out()), kOk);

  // A typeless texture needs a format in its views; a different size class is refused.
  Ref<ShaderResourceView> bad;
  EXPECT_EQ(device_->createShaderResourceView(tex.get(), nullptr, bad.out()), kInvalidArg);
  ShaderResourceViewDesc wide = srgb;
  wide.format = Format::R16G16B16A16_FLOAT;
  EXPECT_EQ(device_->createShaderResourceView(tex.get(), &wide, bad.out()), kInvalidArg);
  // Starting at slice 1, three slices would end at 4, one past the array's three.
  ShaderResourceViewDesc past = srgb;
  past.arraySize = 3;
  EXPECT_EQ(device_->createShaderResourceView(tex.get(), &past, bad.out()), kInvalidArg);

  // Clearing one layer through an sRGB target view encodes; the other layers keep their contents.
  RenderTargetViewDesc rtvDesc;
  rtvDesc.format = Format::R8G8B8A8_UNORM_SRGB;
  rtvDesc.viewDimension = RtvDimension::TEXTURE2DARRAY;
  rtvDesc.firstArraySlice = 2;
  rtvDesc.arraySize = 1;
  Ref<RenderTargetView> rtv;
  ASSERT_EQ(device_->createRenderTargetView(tex.get(), &rtvDesc, rtv.out()), kOk);
  const float half[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  ctx_->clearRenderTargetView(rtv.get(), half);
  // The texture has one mip level, so the subresource index is the layer number.
  std::vector<uint8_t> layer2 = readBack(tex.get(), 2);
  ASSERT_EQ(layer2.size(), 64u);
  // The sRGB curve gives 1.055 * 0.5^(1/2.4) - 0.055, about 0.735, and 0.735 * 255 is about 187.5.
  // The tolerance of 1 allows either rounding. Alpha is not encoded, so it must be exactly 255.
  EXPECT_NEAR(layer2[0], 188, 1);   // linear 0.5 stored as sRGB
  EXPECT_EQ(layer2[3], 255);
  EXPECT_EQ(readBack(tex.get(), 1), std::vector<uint8_t>(64, 0));
}

// The copy call's result is not checked here, so a refusal is seen only through the destination's
// bytes. The source holds ones and the destination twos, which makes any copied texel visible.
TEST_F(TextureTest, CopyRegionOutsideEitherTextureIsRefused) {
  Texture2DDesc desc;
  desc.width = 4;
  desc.height = 4;
  desc.format = Format::R8_UNORM;
  desc.bindFlags = BIND_SHADER_RESOURCE;
  std::vector<uint8_t> ones(16, 1), twos(16, 2);
  SubresourceData a{ones.data(), 4, 0}, b{twos.data(), 4, 0};
  Ref<Texture> src, dst;
  ASSERT_EQ(device_->createTexture2D(desc, &a, src.out()), kOk);
  ASSERT_EQ(device_->createTexture2D(desc, &b, dst.out()), kOk);
  // The right edge, 5, lies past the source width of 4. The whole copy must be dropped, not
  // clipped to the two columns that exist.
  Box tooWide{2, 0, 0, 5, 1, 1};
  ctx_->copySubresourceRegion(dst.get(), 0, 0, 0, 0, src.get(), 0, &tooWide);
  Box fits{0, 0, 0, 2, 2, 1};
  ctx_->copySubresourceRegion(dst.get(), 0, 3, 3, 0, src.get(), 0, &fits);   // would end at 5,5
  ctx_->copySubresourceRegion(dst.get(), 1, 0, 0, 0, src.get(), 0, &fits);   // no such subresource
  EXPECT_EQ(readBack(dst.get()), twos);
  // The same box at 2,2 ends exactly at 4,4, which is still inside. This proves that the refusals
  // above came from the position or subresource and not from the box.
  ctx_->copySubresourceRegion(dst.get(), 0, 2, 2, 0, src.get(), 0, &fits);
  std::vector<uint8_t> expected = twos;
  for (int y = 2; y < 4; ++y)
    for (int x = 2; x < 4; ++x) expected[y * 4 + x] = 1;
  EXPECT_EQ(readBack(dst.get()), expected);
}

// A read back into a staging texture lands at its place and nowhere else, whether its rows lie end
// to end in the staging memory (whole rows, at a row or a level of their own) or not (a part of the
// rows): a table of regions over an 8 x 8 texture of two levels.
TEST_F(TextureTest, ACopyIntoAStagingTextureLandsOnlyInItsBox) {
  struct Case {
    const char* name;
    Format format;
    uint32_t mip;
    Box source;
    // Destination in texels. For BC1 it has to be a multiple of the block size, because the
    // expected offsets are computed in whole blocks.
    uint32_t dstX, dstY;
  };
  const Case cases[] = {
      {"whole level", Format::R8G8B8A8_UNORM, 0, {0, 0, 0, 8, 8, 1}, 0, 0},
      {"whole rows lower down", Format::R8G8B8A8_UNORM, 0, {0, 2, 0, 8, 5, 1}, 0, 4},
      {"part of the rows", Format::R8G8B8A8_UNORM, 0, {1, 1, 0, 4, 3, 1}, 3, 5},
      {"second level", Format::R8G8B8A8_UNORM, 1, {0, 0, 0, 4, 4, 1}, 0, 0},
      {"block rows", Format::BC1_UNORM, 0, {0, 0, 0, 8, 4, 1}, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Texture2DDesc desc;
    desc.width = 8;
    desc.height = 8;
    desc.mipLevels = 2;
    desc.format = c.format;
    desc.bindFlags = BIND_SHADER_RESOURCE;
    Ref<Texture> source;
    ASSERT_EQ(device_->createTexture2D(desc, nullptr, source.out()), kOk);
    std::vector<std::vector<uint8_t>> levels;
    // Both levels are filled and their bytes kept, so the expected result can be cut from
    // levels[c.mip] without reading the source back.
    for (uint32_t mip = 0; mip < 2; ++mip) {
      const uint32_t side = 8 >> mip;
      levels.push_back(pattern(formatSlicePitch(c.format, side, side)));
      ctx_->updateSubresource(source.get(), mip, nullptr, levels.back().data(), formatRowPitch(c.format, side), 0);
    }
    Texture2DDesc stagingDesc = desc;
    // The staging copy takes no bind flags and asks for CPU read access, which the READ map below
    // needs.
    stagingDesc.usage = Usage::STAGING;
    stagingDesc.bindFlags = 0;
    stagingDesc.cpuAccessFlags = CPU_ACCESS_READ;
    Ref<Texture> staging;
    ASSERT_EQ(device_->createTexture2D(stagingDesc, nullptr, staging.out()), kOk);
    ctx_->copySubresourceRegion(staging.get(), c.mip, c.dstX, c.dstY, 0, source.get(), c.mip, &c.source);

    // What the level should hold: zero, with the box's rows of the source at the destination.
    const uint32_t side = 8 >> c.mip;
    const FormatLayout layout = formatLayout(c.format);
    const uint32_t rowPitch = formatRowPitch(c.format, side);
    std::vector<uint8_t> expected(formatSlicePitch(c.format, side, side), 0);
    // Rows are counted in block rows, which for uncompressed formats are texel rows. The BC1 case
    // copies four texel rows, so rows is 1.
    const uint32_t rows = (c.source.bottom - c.source.top) / layout.blockHeight;
    const uint32_t rowBytes = formatRowPitch(c.format, c.source.right - c.source.left);
    for (uint32_t r = 0; r < rows; ++r) {
      // formatRowPitch of an x position gives its byte offset within a row. In the partial case
      // rows are 32 bytes, so the first copy moves 12 bytes from offset 1 * 32 + 4 = 36 to offset
      // 5 * 32 + 12 = 172.
      std::memcpy(&expected[(c.dstY / layout.blockHeight + r) * rowPitch + formatRowPitch(c.format, c.dstX)],
                  &levels[c.mip][(c.source.top / layout.blockHeight + r) * rowPitch +
                                 formatRowPitch(c.format, c.source.left)],
                  rowBytes);
    }
    MappedSubresource m;
    ASSERT_EQ(ctx_->map(staging.get(), c.mip, Map::READ, 0, &m), kOk);
    // The bytes are copied out before unmap, since the mapped pointer must not be used afterwards.
    // Taking them as one run requires the mapped rows to be tightly packed, as in expected.
    const std::vector<uint8_t> held(static_cast<uint8_t*>(m.data), static_cast<uint8_t*>(m.data) + expected.size());
    ctx_->unmap(staging.get(), c.mip);
    EXPECT_EQ(held, expected);
  }
}

struct FormatSize {
  Format format;
  uint32_t width, height, slice;
};

// Partial blocks round up: BC1 at 5 x 5 needs 2 x 2 blocks of 8 bytes, hence 32. An unsupported
// format yields 0 instead of failing.
TEST(FormatTable, SlicePitchCountsWholeBlocks) {
  const FormatSize cases[] = {
      {Format::BC1_UNORM, 5, 5, 32},   {Format::BC7_UNORM, 4, 4, 16},        {Format::R8_UNORM, 3, 1, 3},
      {Format::B8G8R8A8_UNORM, 2, 2, 16}, {Format::R32G32B32A32_FLOAT, 1, 1, 16}, {Format::D24_UNORM_S8_UINT, 2, 1, 8},
      {Format::R1_UNORM, 8, 8, 0},     // not supported by this layer
  };
  for (const FormatSize& c : cases)
    EXPECT_EQ(formatSlicePitch(c.format, c.width, c.height), c.slice) << static_cast<uint32_t>(c.format);
}

using LayeredTargetTest = GpuTest;

TEST_F(LayeredTargetTest, ArrayAndVolumeTargetsClearTheirLayers) {
  Texture2DDesc ad;
  ad.width = ad.height = 2;
  ad.arraySize = 3;
  ad.format = Format::R8_UNORM;
  ad.bindFlags = BIND_RENDER_TARGET;
  Ref<Texture> array;
  ASSERT_EQ(device_->createTexture2D(ad, nullptr, array.out()), kOk);
  Ref<RenderTargetView> all;
  ASSERT_EQ(device_->createRenderTargetView(array.get(), nullptr, all.out()), kOk);   // every layer
  // R8 stores only the red component, so a cleared texel is the single byte 255.
  const float one[4] = {1, 0, 0, 0};
  ctx_->clearRenderTargetView(all.get(), one);
  for (uint32_t layer = 0; layer < 3; ++layer)
    EXPECT_EQ(readBack(array.get(), layer), std::vector<uint8_t>(4, 255)) << "layer " << layer;

  Texture3DDesc vd;
  vd.width = vd.height = 2;
  vd.depth = 4;
  vd.format = Format::R8_UNORM;
  vd.bindFlags = BIND_RENDER_TARGET;
  Ref<Texture> volume;
  ASSERT_EQ(device_->createTexture3D(vd, nullptr, volume.out()), kOk);
  RenderTargetViewDesc slice;
  slice.format = Format::R8_UNORM;
  slice.viewDimension = RtvDimension::TEXTURE3D;
  // For a volume target the slice fields select depth slices instead of array layers.
  slice.firstArraySlice = 2;
  slice.arraySize = 1;
  Ref<RenderTargetView> sliceView;
  ASSERT_EQ(device_->createRenderTargetView(volume.get(), &slice, sliceView.out()), kOk);
  ctx_->clearRenderTargetView(sliceView.get(), one);
  // The volume reads back as one subresource of 2 * 2 * 4 = 16 bytes. Slice 2 begins at byte 2 * 4
  // = 8 and the other slices stay zero.
  std::vector<uint8_t> expected(16, 0);
  std::fill(expected.begin() + 8, expected.begin() + 12, 255);
  EXPECT_EQ(readBack(volume.get()), expected);
}

using DynamicTextureTest = GpuTest;

TEST_F(DynamicTextureTest, DiscardingMapReplacesTheLevel) {
  Texture2DDesc desc;
  desc.width = 2;
  desc.height = 2;
  desc.format = Format::R8G8B8A8_UNORM;
  desc.usage = Usage::DYNAMIC;
  desc.cpuAccessFlags = CPU_ACCESS_WRITE;
  desc.bindFlags = BIND_SHADER_RESOURCE;
  Ref<Texture> tex;
  ASSERT_EQ(device_->createTexture2D(desc, nullptr, tex.out()), kOk);
  MappedSubresource m;
  // Both refused maps leave the level unmapped, so the discarding map can follow with no unmap
  // between.
  EXPECT_EQ(ctx_->map(tex.get(), 0, Map::WRITE_NO_OVERWRITE, 0, &m), kInvalidArg);
  EXPECT_EQ(ctx_->map(tex.get(), 0, Map::READ, 0, &m), kInvalidArg);
  ASSERT_EQ(ctx_->map(tex.get(), 0, Map::WRITE_DISCARD, 0, &m), kOk);
  EXPECT_EQ(m.rowPitch, 8u);
  // Filling 16 bytes in one go relies on the pitch of 8 checked above: two rows with no padding.
  // Discarding loses the old contents, so the whole level is written.
  std::memset(m.data, 0x42, 16);
  ctx_->unmap(tex.get(), 0);
  EXPECT_EQ(readBack(tex.get()), std::vector<uint8_t>(16, 0x42));
}

struct SupportCase {
  Format format;
  uint32_t required;   // every one of these bits
  uint32_t absent;     // none of these
};

using FormatSupportTest = GpuTest;

TEST_F(FormatSupportTest, AnswersFollowWhatEachFormatCanDo) {
  const SupportCase cases[] = {
      {Format::R8G8B8A8_UNORM,
       FORMAT_SUPPORT_RENDER_TARGET | FORMAT_SUPPORT_SHADER_SAMPLE | FORMAT_SUPPORT_TYPED_UNORDERED_ACCESS_VIEW |
           FORMAT_SUPPORT_DISPLAY,
       FORMAT_SUPPORT_DEPTH_STENCIL},
      {Format::B8G8R8A8_UNORM, FORMAT_SUPPORT_RENDER_TARGET | FORMAT_SUPPORT_DISPLAY,
       FORMAT_SUPPORT_TYPED_UNORDERED_ACCESS_VIEW},
      {Format::BC1_UNORM, FORMAT_SUPPORT_TEXTURE2D | FORMAT_SUPPORT_SHADER_SAMPLE, FORMAT_SUPPORT_RENDER_TARGET},
      {Format::D32_FLOAT, FORMAT_SUPPORT_DEPTH_STENCIL, FORMAT_SUPPORT_RENDER_TARGET},
      {Format::R32G32B32_FLOAT, FORMAT_SUPPORT_TEXTURE2D,
       FORMAT_SUPPORT_RENDER_TARGET | FORMAT_SUPPORT_TYPED_UNORDERED_ACCESS_VIEW},
      {Format::R32_UINT, FORMAT_SUPPORT_RENDER_TARGET | FORMAT_SUPPORT_IA_INDEX_BUFFER,
       FORMAT_SUPPORT_SHADER_SAMPLE | FORMAT_SUPPORT_BLENDABLE},
  };
  // Bits named in neither mask are left open, so a driver may report more than the table asks for.
  for (const SupportCase& c : cases) {
    uint32_t bits = 0;
    ASSERT_EQ(device_->checkFormatSupport(c.format, &bits), kOk) << static_cast<uint32_t>(c.format);
    EXPECT_EQ(bits & c.required, c.required) << static_cast<uint32_t>(c.format);
    EXPECT_EQ(bits & c.absent, 0u) << static_cast<uint32_t>(c.format);
  }
  // Starting from a nonzero value proves that the failing call clears the output.
  uint32_t bits = 1;
  EXPECT_EQ(device_->checkFormatSupport(Format::R1_UNORM, &bits), kUnsupported);
  EXPECT_EQ(bits, 0u);
}

}  // namespace
}  // namespace platform::gpu::testing
