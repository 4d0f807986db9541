#include <algorithm>
#include <iterator>
#include <cstring>

#include "platform/gpu/tests/gpu_fixture.h"
#include "platform/gpu/blend_state.h"
#include "platform/gpu/depth_stencil_state.h"
#include "platform/gpu/input_layout.h"
#include "platform/gpu/query.h"
#include "platform/gpu/rasterizer_state.h"
#include "platform/gpu/sampler_state.h"
#include "platform/gpu/shader.h"
#include "passthrough_gs.spv.h"
#include "textured_ps.spv.h"
#include "triangle_ds.spv.h"
#include "triangle_hs.spv.h"
#include "textured_vs.spv.h"

namespace platform::gpu::testing {
namespace {

struct Vertex {
  float x, y, u, v, depth;
};

constexpr uint32_t kSize = 16;

// Two quads in one 16-bit strip split by the restart index: the left one in front of the cleared
// depth and textured, the right one behind it. The constant buffer that places them is bound at an
// offset, behind a block of values that would move the quads off the target.
class DrawTest : public GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    Texture2DDesc rt;
    rt.width = rt.height = kSize;
    rt.format = Format::R8G8B8A8_UNORM;
    rt.bindFlags = BIND_RENDER_TARGET | BIND_SHADER_RESOURCE;
    ASSERT_EQ(device_->createTexture2D(rt, nullptr, target_.out()), kOk);
    ASSERT_EQ(device_->createRenderTargetView(target_.get(), nullptr, rtv_.out()), kOk);

    Texture2DDesc ds = rt;
    ds.format = Format::R32_TYPELESS;
    ds.bindFlags = BIND_DEPTH_STENCIL | BIND_SHADER_RESOURCE;
    ASSERT_EQ(device_->createTexture2D(ds, nullptr, depth_.out()), kOk);
    DepthStencilViewDesc dsv;
    dsv.format = Format::D32_FLOAT;
    dsv.viewDimension = DsvDimension::TEXTURE2D;
    ASSERT_EQ(device_->createDepthStencilView(depth_.get(), &dsv, dsv_.out()), kOk);

    // 2x2 texture: red, green / blue, white (first row is the top).
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    Texture2DDesc td;
    td.width = td.height = 2;
    td.format = Format::R8G8B8A8_UNORM;
    td.bindFlags = BIND_SHADER_RESOURCE;
    SubresourceData init{texels, 8, 0};
    ASSERT_EQ(device_->createTexture2D(td, &init, image_.out()), kOk);
    ASSERT_EQ(device_->createShaderResourceView(image_.get(), nullptr, srv_.out()), kOk);
    SamplerDesc sd;
    sd.filter = Filter::MIN_MAG_MIP_POINT;
    ASSERT_EQ(device_->createSamplerState(sd, sampler_.out()), kOk);

    ASSERT_EQ(device_->createShader(ShaderStage::VERTEX, textured_vs, sizeof textured_vs, vs_.out()), kOk);
    ASSERT_EQ(device_->createShader(ShaderStage::PIXEL, textured_ps, sizeof textured_ps, ps_.out()), kOk);
    const InputElementDesc elements[] = {
        {"POSITION", 0, Format::R32G32_FLOAT, 0, 0, InputClassification::PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, Format::R32G32_FLOAT, 0, APPEND_ALIGNED_ELEMENT, InputClassification::PER_VERTEX_DATA, 0},
        {"TEXCOORD", 1, Format::R32_FLOAT, 0, APPEND_ALIGNED_ELEMENT, InputClassification::PER_VERTEX_DATA, 0},
    };
    ASSERT_EQ(device_->createInputLayout(elements, 3, textured_vs, sizeof textured_vs, layout_.out()), kOk);

    // Clockwise on screen (first row on top): front faces under the default culling.
    const Vertex vertices[] = {
        {-1, 1, 0, 0, 0.25f}, {0, 1, 1, 0, 0.25f}, {-1, -1, 0, 1, 0.25f}, {0, -1, 1, 1, 0.25f},
        {0, 1, 0, 0, 0.75f},  {1, 1, 1, 0, 0.75f}, {0, -1, 0, 1, 0.75f},  {1, -1, 1, 1, 0.75f},
    };
    const uint16_t indices[] = {0, 1, 2, 3, 0xffff, 4, 5, 6, 7};
    ASSERT_EQ(makeBuffer(BIND_VERTEX_BUFFER, vertices, sizeof vertices, vertexBuffer_), kOk);
    ASSERT_EQ(makeBuffer(BIND_INDEX_BUFFER, indices, sizeof indices, indexBuffer_), kOk);
    float constants[128] = {};
    for (int i = 0; i < 8; ++i) constants[i] = 5.0f;             // constants 0-1: would move the quads away
    const float placement[8] = {0, 0, 1, 1, 1, 1, 1, 0.5f};      // constant 16: offset, scale, tint
    std::memcpy(&constants[16 * 4], placement, sizeof placement);
    ASSERT_EQ(makeBuffer(BIND_CONSTANT_BUFFER, constants, sizeof constants, constants_), kOk);

    BlendDesc1 bd;
    bd.renderTarget[0].blendEnable = true;
    bd.renderTarget[0].srcBlend = Blend::SRC_ALPHA;
    bd.renderTarget[0].destBlend = Blend::INV_SRC_ALPHA;
    ASSERT_EQ(device_->createBlendState1(bd, blend_.out()), kOk);
    DepthStencilDesc dd;
    ASSERT_EQ(device_->createDepthStencilState(dd, depthState_.out()), kOk);
    RasterizerDesc rd;
    rd.scissorEnable = true;
    ASSERT_EQ(device_->createRasterizerState(rd, rasterizer_.out()), kOk);
  }

  Result makeBuffer(uint32_t bind, const void* data, uint32_t size, Ref<Buffer>& out) {
    BufferDesc desc;
    desc.byteWidth = size;
    desc.bindFlags = bind;
    SubresourceData init{data, 0, 0};
    return device_->createBuffer(desc, &init, out.out());
  }

  void bindAll() {
    Buffer* vb = vertexBuffer_.get();
    uint32_t stride = sizeof(Vertex), offset = 0;
    ctx_->iaSetInputLayout(layout_.get());
    ctx_->iaSetVertexBuffers(0, 1, &vb, &stride, &offset);
    ctx_->iaSetIndexBuffer(indexBuffer_.get(), Format::R16_UINT, 0);
    ctx_->iaSetPrimitiveTopology(PrimitiveTopology::TRIANGLESTRIP);
    ctx_->setShader(ShaderStage::VERTEX, vs_.get());
    ctx_->setShader(ShaderStage::PIXEL, ps_.get());
    Buffer* cb = constants_.get();
    const uint32_t first = 16, count = 16;   // 16-byte constants: bytes 256 to 511
    ctx_->setConstantBuffers1(ShaderStage::VERTEX, 2, 1, &cb, &first, &count);
    ShaderResourceView* srv = srv_.get();
    SamplerState* sampler = sampler_.get();
    ctx_->setShaderResources(ShaderStage::PIXEL, 3, 1, &srv);
    ctx_->setSamplers(ShaderStage::PIXEL, 1, 1, &sampler);
    ctx_->rsSetState(rasterizer_.get());
    Viewport vp{0, 0, float(kSize), float(kSize), 0, 1};
    ctx_->rsSetViewports(1, &vp);
    Rect scissor{0, 0, int32_t(kSize), int32_t(kSize)};
    ctx_->rsSetScissorRects(1, &scissor);
    ctx_->omSetBlendState(blend_.get(), nullptr, 0xffffffffu);
    ctx_->omSetDepthStencilState(depthState_.get(), 0);
    RenderTargetView* rtv = rtv_.get();
    ctx_->omSetRenderTargets(1, &rtv, dsv_.get());
  }

  Ref<Texture> target_, depth_, image_;
  Ref<RenderTargetView> rtv_;
  Ref<DepthStencilView> dsv_;
  Ref<ShaderResourceView> srv_;
  Ref<SamplerState> sampler_;
  Ref<Shader> vs_, ps_;
  Ref<InputLayout> layout_;
  Ref<Buffer> vertexBuffer_, indexBuffer_, constants_;
  Ref<BlendState> blend_;
  Ref<DepthStencilState> depthState_;
  Ref<RasterizerState> rasterizer_;
};

struct Expected {
  uint32_t x, y;
  uint8_t rgba[4];
};

TEST_F(DrawTest, TexturedBlendedDepthTestedStripMatchesReference) {
  const float clear[4] = {0, 0, 0.25f, 1};
  ctx_->clearRenderTargetView(rtv_.get(), clear);
  ctx_->clearDepthStencilView(dsv_.get(), CLEAR_DEPTH, 0.5f, 0);
  Ref<Query> occlusion;
  ASSERT_EQ(device_->createQuery({QueryType::OCCLUSION, 0}, occlusion.out()), kOk);
  bindAll();
  ctx_->begin(occlusion.get());
  ctx_->drawIndexed(9, 0, 0);
  ctx_->end(occlusion.get());

  // Half the texel over the clear colour; alpha is written as the shader's 0.5 (ONE, ZERO).
  const Expected reference[] = {
      {1, 1, {128, 0, 32, 128}},    {6, 2, {0, 128, 32, 128}},    {2, 12, {0, 0, 159, 128}},
      {7, 15, {128, 128, 159, 128}}, {8, 0, {0, 0, 64, 255}},      {15, 15, {0, 0, 64, 255}},
  };
  std::vector<uint8_t> pixels = readBack(target_.get());
  ASSERT_EQ(pixels.size(), kSize * kSize * 4);
  for (const Expected& e : reference)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(pixels[(e.y * kSize + e.x) * 4 + c], e.rgba[c], 2) << "pixel " << e.x << "," << e.y << " channel " << c;

  uint64_t samples = 0;
  Result r;
  while ((r = ctx_->getData(occlusion.get(), &samples, sizeof samples, 0)) == kFalse) {
  }
  EXPECT_EQ(r, kOk);
  EXPECT_EQ(samples, uint64_t(kSize / 2 * kSize));   // the hidden quad adds nothing

  // The depth the front quad wrote reads back through the typeless resource.
  std::vector<uint8_t> depth = readBack(depth_.get());
  float left = 0, right = 0;
  std::memcpy(&left, &depth[(3 * kSize + 2) * 4], 4);
  std::memcpy(&right, &depth[(3 * kSize + 12) * 4], 4);
  EXPECT_FLOAT_EQ(left, 0.25f);
  EXPECT_FLOAT_EQ(right, 0.5f);
}

// A one-level image read 1:1 through an anisotropic sampler gives its texels exactly: a
// checkerboard of single texels comes back black and white, not blurred towards grey.
TEST_F(DrawTest, AnisotropicSamplerReadsAOneLevelImageExactlyAtOneToOne) {
  uint8_t texels[kSize * kSize * 4];
  for (uint32_t y = 0; y < kSize; ++y)
    for (uint32_t x = 0; x < kSize; ++x)
      for (int c = 0; c < 4; ++c) texels[(y * kSize + x) * 4 + c] = c == 3 || (x + y) % 2 ? 255 : 0;
  Texture2DDesc td;
  td.width = td.height = kSize;
  td.format = Format::R8G8B8A8_UNORM;
  td.bindFlags = BIND_SHADER_RESOURCE;
  SubresourceData init{texels, kSize * 4, 0};
  ASSERT_EQ(device_->createTexture2D(td, &init, image_.out()), kOk);
  ASSERT_EQ(device_->createShaderResourceView(image_.get(), nullptr, srv_.out()), kOk);
  SamplerDesc sd;
  sd.filter = Filter::ANISOTROPIC;
  sd.maxAnisotropy = 16;
  sd.addressU = sd.addressV = sd.addressW = TextureAddressMode::CLAMP;
  ASSERT_EQ(device_->createSamplerState(sd, sampler_.out()), kOk);
  // The left quad stretched over the whole target: one texel per pixel.
  float constants[128] = {};
  const float placement[8] = {1, 0, 2, 1, 1, 1, 1, 1};
  std::memcpy(&constants[16 * 4], placement, sizeof placement);
  ASSERT_EQ(makeBuffer(BIND_CONSTANT_BUFFER, constants, sizeof constants, constants_), kOk);

  const float black[4] = {0, 0, 0, 1};
  ctx_->clearRenderTargetView(rtv_.get(), black);
  ctx_->clearDepthStencilView(dsv_.get(), CLEAR_DEPTH, 1.0f, 0);
  bindAll();
  ctx_->drawIndexed(4, 0, 0);
  const std::vector<uint8_t> pixels = readBack(target_.get());
  ASSERT_EQ(pixels.size(), sizeof texels);
  for (uint32_t i = 0; i < kSize * kSize; ++i)
    ASSERT_EQ(int(pixels[i * 4]), int(texels[i * 4])) << "pixel " << i % kSize << "," << i / kSize;
}

// A point list draws one pixel per vertex (GL_POINTS is mode 0, which once read as "no mode").
// A direct or indirect indexed draw whose index range reaches past the bound index buffer (nine
// 16-bit indices) is left out, and said once; a hardware device reads such a range robustly, the
// software one may crash. The draws that fit draw the left quad.
TEST_F(DrawTest, IndexedDrawsPastTheIndexBufferAreLeftOutWithOneLine) {
  const struct {
    const char* what;
    bool indirect;
    uint32_t count, first;
    bool drawn;
  } rows[] = {
      {"direct, the left quad", false, 4, 0, true},
      {"direct, one index past the end", false, 10, 0, false},
      {"direct, from past the end", false, 4, 6, false},
      {"indirect, the left quad", true, 4, 0, true},
      {"indirect, one index past the end", true, 9, 1, false},
      {"indirect, a range that wraps around", true, 4, 0xFFFFFFFEu, false},
  };
  ::testing::internal::CaptureStderr();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const float clear[4] = {0, 0, 0, 0};
    ctx_->clearRenderTargetView(rtv_.get(), clear);
    ctx_->clearDepthStencilView(dsv_.get(), CLEAR_DEPTH, 1.0f, 0);
    bindAll();
    if (row.indirect) {
      const uint32_t record[5] = {row.count, 1, row.first, 0, 0};
      BufferDesc desc;
      desc.byteWidth = sizeof record;
      desc.miscFlags = RESOURCE_MISC_DRAWINDIRECT_ARGS;
      SubresourceData init{record, 0, 0};
      Ref<Buffer> args;
      ASSERT_EQ(device_->createBuffer(desc, &init, args.out()), kOk);
      ctx_->drawIndexedInstancedIndirect(args.get(), 0);
    } else {
      ctx_->drawIndexed(row.count, row.first, 0);
    }
    const std::vector<uint8_t> pixels = readBack(target_.get());
    EXPECT_EQ(pixels[(8 * kSize + 2) * 4 + 3] != 0, row.drawn);
  }
  const std::string said = ::testing::internal::GetCapturedStderr();
  size_t lines = 0;
  for (size_t at = said.find("reaches past its index buffer"); at != std::string::npos;
       at = said.find("reaches past its index buffer", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << said;
}

TEST_F(DrawTest, PointListDrawsAPixelPerVertex) {
  float constants[128] = {};
  const float placement[8] = {0.0625f, -0.0625f, 0.5f, 0.5f, 1, 1, 1, 1};   // half a pixel in, half size
  std::memcpy(&constants[16 * 4], placement, sizeof placement);
  ASSERT_EQ(makeBuffer(BIND_CONSTANT_BUFFER, constants, sizeof constants, constants_), kOk);
  const float clear[4] = {0, 0, 0, 0};
  ctx_->clearRenderTargetView(rtv_.get(), clear);
  ctx_->clearDepthStencilView(dsv_.get(), CLEAR_DEPTH, 1.0f, 0);
  bindAll();
  ctx_->iaSetPrimitiveTopology(PrimitiveTopology::POINTLIST);
  ctx_->drawIndexed(4, 0, 0);
  ctx_->draw(2, 6);   // the second quad's lower corners, without indices
  std::vector<uint8_t> pixels = readBack(target_.get());
  std::vector<std::pair<uint32_t, uint32_t>> lit;
  for (uint32_t i = 0; i < kSize * kSize; ++i)
    if (pixels[i * 4 + 3] != 0) lit.push_back({i % kSize, i / kSize});
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {{4, 4}, {8, 4}, {4, 12}, {8, 12}, {12, 12}};
  EXPECT_EQ(lit, expected);
}

TEST_F(DrawTest, GeometryStageBetweenVertexAndPixelStages) {
  Ref<Shader> gs;
  ASSERT_EQ(device_->createShader(ShaderStage::GEOMETRY, passthrough_gs, sizeof passthrough_gs, gs.out()), kOk);
  const float clear[4] = {0, 0, 0, 0};
  ctx_->clearRenderTargetView(rtv_.get(), clear);
  ctx_->clearDepthStencilView(dsv_.get(), CLEAR_DEPTH, 1.0f, 0);
  bindAll();
  ctx_->setShader(ShaderStage::GEOMETRY, gs.get());
  ctx_->drawIndexed(4, 0, 0);
  std::vector<uint8_t> pixels = readBack(target_.get());
  EXPECT_NEAR(pixels[(1 * kSize + 1) * 4], 128, 2);          // red texel at half strength
  EXPECT_NEAR(pixels[(12 * kSize + 6) * 4 + 1], 128, 2);     // white texel: green at half strength
}

TEST_F(DrawTest, TypelessDepthIsSampledThroughAColourView) {
  const float black[4] = {0, 0, 0, 0};
  ctx_->clearRenderTargetView(rtv_.get(), black);
  ctx_->clearDepthStencilView(dsv_.get(), CLEAR_DEPTH, 0.25f, 0);
  ShaderResourceViewDesc desc;
  desc.format = Format::R32_FLOAT;
  desc.viewDimension = SrvDimension::TEXTURE2D;
  ASSERT_EQ(device_->createShaderResourceView(depth_.get(), &desc, srv_.out()), kOk);
  bindAll();
  RenderTargetView* rtv = rtv_.get();
  ctx_->omSetRenderTargets(1, &rtv, nullptr);   // the depth texture is read now, not written
  ctx_->omSetDepthStencilState(nullptr, 0);
  ctx_->drawIndexed(4, 0, 0);
  std::vector<uint8_t> pixels = readBack(target_.get());
  // (depth, 0, 0, 1) · tint (alpha 0.5), blended over black: red 0.125.
  EXPECT_NEAR(pixels[(5 * kSize + 3) * 4], 32, 2);
  EXPECT_NEAR(pixels[(5 * kSize + 3) * 4 + 1], 0, 1);
}

TEST_F(DrawTest, TessellatedPatchesWithoutPixelShaderWriteDepth) {
  Ref<Shader> hs, ds;
  ASSERT_EQ(device_->createShader(ShaderStage::HULL, triangle_hs, sizeof triangle_hs, hs.out()), kOk);
  ASSERT_EQ(device_->createShader(ShaderStage::DOMAIN, triangle_ds, sizeof triangle_ds, ds.out()), kOk);
  const uint16_t patches[] = {0, 1, 2, 2, 1, 3};   // the left quad as two triangle patches
  Ref<Buffer> indices;
  ASSERT_EQ(makeBuffer(BIND_INDEX_BUFFER, patches, sizeof patches, indices), kOk);
  RasterizerDesc rd;
  rd.cullMode = CullMode::NONE;
  Ref<RasterizerState> noCull;
  ASSERT_EQ(device_->createRasterizerState(rd, noCull.out()), kOk);
  ctx_->clearDepthStencilView(dsv_.get(), CLEAR_DEPTH, 1.0f, 0);
  bindAll();
  ctx_->setShader(ShaderStage::PIXEL, nullptr);
  ctx_->setShader(ShaderStage::HULL, hs.get());
  ctx_->setShader(ShaderStage::DOMAIN, ds.get());
  ctx_->rsSetState(noCull.get());
  ctx_->iaSetIndexBuffer(indices.get(), Format::R16_UINT, 0);
  ctx_->iaSetPrimitiveTopology(static_cast<PrimitiveTopology>(static_cast<uint32_t>(PrimitiveTopology::CONTROL_POINT_PATCHLIST_1) + 2));
  ctx_->drawIndexed(6, 0, 0);
  std::vector<uint8_t> depth = readBack(depth_.get());
  float left = 0, right = 0;
  std::memcpy(&left, &depth[(9 * kSize + 3) * 4], 4);
  std::memcpy(&right, &depth[(9 * kSize + 12) * 4], 4);
  EXPECT_FLOAT_EQ(left, 0.25f);
  EXPECT_FLOAT_EQ(right, 1.0f);
}

TEST_F(DrawTest, ScissorLimitsDrawsButNotClears) {
  const float clear[4] = {0, 0, 0, 0};
  bindAll();
  Rect scissor{0, 0, 2, 2};
  ctx_->rsSetScissorRects(1, &scissor);
  ctx_->clearRenderTargetView(rtv_.get(), clear);
  ctx_->clearDepthStencilView(dsv_.get(), CLEAR_DEPTH, 1.0f, 0);
  ctx_->drawIndexed(4, 0, 0);
  std::vector<uint8_t> pixels = readBack(target_.get());
  EXPECT_NEAR(pixels[(1 * kSize + 1) * 4], 128, 2);   // inside: drawn
  EXPECT_EQ(pixels[(3 * kSize + 3) * 4], 0);          // outside: clear only
}

TEST_F(DrawTest, WithoutAPixelShaderNoColourIsWritten) {
  // A depth-only draw: the depth buffer takes the quad, the colour target keeps its clear.
  const float clear[4] = {0.25f, 0.5f, 0.75f, 1};
  bindAll();
  ctx_->clearRenderTargetView(rtv_.get(), clear);
  ctx_->clearDepthStencilView(dsv_.get(), CLEAR_DEPTH, 1.0f, 0);
  ctx_->setShader(ShaderStage::PIXEL, nullptr);
  ctx_->drawIndexed(4, 0, 0);
  std::vector<uint8_t> pixels = readBack(target_.get());
  const int expected[4] = {64, 128, 191, 255};
  for (size_t i = 0; i < pixels.size(); ++i) ASSERT_NEAR(pixels[i], expected[i % 4], 1) << i;
  std::vector<uint8_t> depth = readBack(depth_.get());
  float written = 0;
  std::memcpy(&written, &depth[(3 * kSize + 2) * 4], 4);
  EXPECT_FLOAT_EQ(written, 0.25f);   // the left quad
}

TEST_F(DrawTest, TextureBoundAsTargetReadsAsNothing) {
  // Sample the target itself while drawing into it: the texture reads as zeros in every channel, not
  // as feedback, as a null view does.
  ASSERT_EQ(device_->createShaderResourceView(target_.get(), nullptr, srv_.out()), kOk);
  const float white[4] = {1, 1, 1, 1};
  ctx_->clearRenderTargetView(rtv_.get(), white);
  ctx_->clearDepthStencilView(dsv_.get(), CLEAR_DEPTH, 1.0f, 0);
  bindAll();
  ctx_->drawIndexed(4, 0, 0);
  std::vector<uint8_t> pixels = readBack(target_.get());
  // Alpha 0 too: the blended quad leaves the white target as it was (an alpha of 1 would give 0.5·0 + 0.5·1).
  EXPECT_NEAR(pixels[(4 * kSize + 4) * 4], 255, 2);
  EXPECT_NEAR(pixels[(4 * kSize + 4) * 4 + 3], 0, 2);   // the alpha written (ONE, ZERO): the texel's 0
}

TEST_F(DrawTest, AnotherLevelOfTheTargetTextureReadsAsItIs) {
  // A two-level texture: level 0 solid green, level 1 drawn into while a view of level 0 (or of
  // both levels) is sampled. The level-0 view reads green; the view that covers the drawn level
  // reads as nothing, as the whole texture does.
  Texture2DDesc td;
  td.width = td.height = kSize;
  td.mipLevels = 2;
  td.format = Format::R8G8B8A8_UNORM;
  td.bindFlags = BIND_RENDER_TARGET | BIND_SHADER_RESOURCE;
  Ref<Texture> pyramid;
  ASSERT_EQ(device_->createTexture2D(td, nullptr, pyramid.out()), kOk);
  RenderTargetViewDesc level0{Format::R8G8B8A8_UNORM, RtvDimension::TEXTURE2D, 0, 0, 1};
  RenderTargetViewDesc level1{Format::R8G8B8A8_UNORM, RtvDimension::TEXTURE2D, 1, 0, 1};
  Ref<RenderTargetView> rtv0, rtv1;
  ASSERT_EQ(device_->createRenderTargetView(pyramid.get(), &level0, rtv0.out()), kOk);
  ASSERT_EQ(device_->createRenderTargetView(pyramid.get(), &level1, rtv1.out()), kOk);
  const struct {
    const char* name;
    uint32_t mostDetailedMip, mipLevels;
    uint8_t red;   // level 1's red after the half-transparent quad over its white
  } rows[] = {{"level 0 alone", 0, 1, 128}, {"both levels", 0, ~0u, 255}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    ShaderResourceViewDesc sd;
    sd.format = Format::R8G8B8A8_UNORM;
    sd.viewDimension = SrvDimension::TEXTURE2D;
    sd.mostDetailedMip = r.mostDetailedMip;
    sd.mipLevels = r.mipLevels;
    ASSERT_EQ(device_->createShaderResourceView(pyramid.get(), &sd, srv_.out()), kOk);
    const float green[4] = {0, 1, 0, 1}, white[4] = {1, 1, 1, 1};
    ctx_->clearRenderTargetView(rtv0.get(), green);
    ctx_->clearRenderTargetView(rtv1.get(), white);
    bindAll();
    RenderTargetView* target = rtv1.get();
    ctx_->omSetRenderTargets(1, &target, nullptr);
    Viewport vp{0, 0, float(kSize / 2), float(kSize / 2), 0, 1};
    ctx_->rsSetViewports(1, &vp);
    ctx_->drawIndexed(4, 0, 0);
    ctx_->omSetRenderTargets(0, nullptr, nullptr);
    const std::vector<uint8_t> pixels = readBack(pyramid.get(), 1);
    // The left quad at texel (1, 1) of the 8 x 8 level: green at alpha 0.5 over white halves the
    // red; a texel read as nothing has alpha 0 and leaves the white.
    const uint8_t* texel = &pixels[(1 * (kSize / 2) + 1) * 4];
    EXPECT_NEAR(texel[0], r.red, 2);
    EXPECT_NEAR(texel[1], 255, 2);
  }
}

TEST_F(DrawTest, ClearStateUnbindsEverything) {
  bindAll();
  ctx_->clearState();
  const ContextState& s = ctx_->state();
  EXPECT_EQ(s.stages[0].shader, nullptr);
  EXPECT_EQ(s.stages[4].resources[3], nullptr);
  EXPECT_EQ(s.stages[0].constantBuffers[2], nullptr);
  EXPECT_EQ(s.renderTargets[0], nullptr);
  EXPECT_EQ(s.depthTarget, nullptr);
  EXPECT_EQ(s.vertexBuffers[0], nullptr);
  EXPECT_EQ(s.viewportCount, 0u);
  EXPECT_EQ(s.scissorCount, 0u);
  // The bindings held references; they are let go.
  EXPECT_EQ(rtv_->refCount(), 1u);
  EXPECT_EQ(vs_->refCount(), 1u);
}

// What a caller saves of the bound state through the reads, and sets back in one go.
struct DrawTestSavedState {
  struct Stage {
    Shader* shader = nullptr;
    Buffer* constants[kConstantBufferSlots] = {};
    uint32_t first[kConstantBufferSlots] = {}, num[kConstantBufferSlots] = {};
    ShaderResourceView* views[kShaderResourceSlots] = {};
    SamplerState* samplers[kSamplerSlots] = {};
  } stages[kShaderStageCount];
  InputLayout* layout = nullptr;
  PrimitiveTopology topology = PrimitiveTopology::UNDEFINED;
  Buffer* vertexBuffers[kVertexBufferSlots] = {};
  uint32_t strides[kVertexBufferSlots] = {}, offsets[kVertexBufferSlots] = {};
  Buffer* indexBuffer = nullptr;
  Format indexFormat = Format::UNKNOWN;
  uint32_t indexOffset = 0;
  RasterizerState* rasterizer = nullptr;
  BlendState* blend = nullptr;
  float blendFactor[4] = {};
  uint32_t sampleMask = 0;
  DepthStencilState* depthStencil = nullptr;
  uint32_t stencilRef = 0;

  void save(const DeviceContext& ctx) {
    for (uint32_t s = 0; s < kShaderStageCount; ++s) {
      auto stage = static_cast<ShaderStage>(s);
      ctx.getShader(stage, &stages[s].shader);
      ctx.getConstantBuffers1(stage, 0, kConstantBufferSlots, stages[s].constants, stages[s].first, stages[s].num);
      ctx.getShaderResources(stage, 0, kShaderResourceSlots, stages[s].views);
      ctx.getSamplers(stage, 0, kSamplerSlots, stages[s].samplers);
    }
    ctx.iaGetInputLayout(&layout);
    ctx.iaGetPrimitiveTopology(&topology);
    ctx.iaGetVertexBuffers(0, kVertexBufferSlots, vertexBuffers, strides, offsets);
    ctx.iaGetIndexBuffer(&indexBuffer, &indexFormat, &indexOffset);
    ctx.rsGetState(&rasterizer);
    ctx.omGetBlendState(&blend, blendFactor, &sampleMask);
    ctx.omGetDepthStencilState(&depthStencil, &stencilRef);
  }

  // Sets everything back, then lets go of the references the reads gave.
  void restore(DeviceContext& ctx) {
    for (uint32_t s = 0; s < kShaderStageCount; ++s) {
      auto stage = static_cast<ShaderStage>(s);
      ctx.setShader(stage, stages[s].shader);
      ctx.setConstantBuffers1(stage, 0, kConstantBufferSlots, stages[s].constants, stages[s].first, stages[s].num);
      ctx.setShaderResources(stage, 0, kShaderResourceSlots, stages[s].views);
      ctx.setSamplers(stage, 0, kSamplerSlots, stages[s].samplers);
    }
    ctx.iaSetInputLayout(layout);
    ctx.iaSetPrimitiveTopology(topology);
    ctx.iaSetVertexBuffers(0, kVertexBufferSlots, vertexBuffers, strides, offsets);
    ctx.iaSetIndexBuffer(indexBuffer, indexFormat, indexOffset);
    ctx.rsSetState(rasterizer);
    ctx.omSetBlendState(blend, blendFactor, sampleMask);
    ctx.omSetDepthStencilState(depthStencil, stencilRef);
    const auto let = [](auto*& p) { if (p) p->release(); p = nullptr; };
    for (Stage& st : stages) {
      let(st.shader);
      for (auto*& b : st.constants) let(b);
      for (auto*& v : st.views) let(v);
      for (auto*& v : st.samplers) let(v);
    }
    for (auto*& b : vertexBuffers) let(b);
    let(layout);
    let(indexBuffer);
    let(rasterizer);
    let(blend);
    let(depthStencil);
  }
};

// The whole pipeline, every stage included, read back and set again on a cleared context draws the
// same picture; the reads count their references as the setters do.
TEST_F(DrawTest, BoundStateReadBackAndSetAgainDrawsTheSamePicture) {
  Ref<Shader> gs;
  ASSERT_EQ(device_->createShader(ShaderStage::GEOMETRY, passthrough_gs, sizeof passthrough_gs, gs.out()), kOk);
  BlendDesc1 bd;   // the blend factor decides the picture, so it has to come back too
  bd.renderTarget[0].blendEnable = true;
  bd.renderTarget[0].srcBlend = Blend::BLEND_FACTOR;
  bd.renderTarget[0].destBlend = Blend::INV_BLEND_FACTOR;
  Ref<BlendState> factorBlend;
  ASSERT_EQ(device_->createBlendState1(bd, factorBlend.out()), kOk);
  const float factor[4] = {0.75f, 0.25f, 0.5f, 1.0f};
  const float clear[4] = {0, 0, 0.25f, 1};
  Buffer* cb = constants_.get();
  ShaderResourceView* srv = srv_.get();
  SamplerState* sampler = sampler_.get();
  const auto bindTargets = [&] {   // targets, viewports and scissors are the caller's, not saved
    Viewport vp{0, 0, float(kSize), float(kSize), 0, 1};
    ctx_->rsSetViewports(1, &vp);
    Rect scissor{0, 0, int32_t(kSize), int32_t(kSize)};
    ctx_->rsSetScissorRects(1, &scissor);
    RenderTargetView* rtv = rtv_.get();
    ctx_->omSetRenderTargets(1, &rtv, dsv_.get());
  };
  const auto drawPicture = [&] {
    ctx_->clearRenderTargetView(rtv_.get(), clear);
    ctx_->clearDepthStencilView(dsv_.get(), CLEAR_DEPTH, 0.5f, 0);
    ctx_->drawIndexed(9, 0, 0);
    return readBack(target_.get());
  };

  bindAll();
  ctx_->setShader(ShaderStage::GEOMETRY, gs.get());
  ctx_->setConstantBuffers(ShaderStage::GEOMETRY, 13, 1, &cb);
  ctx_->setConstantBuffers(ShaderStage::COMPUTE, 0, 1, &cb);
  ctx_->setShaderResources(ShaderStage::COMPUTE, 127, 1, &srv);
  ctx_->setSamplers(ShaderStage::COMPUTE, 15, 1, &sampler);
  ctx_->omSetBlendState(factorBlend.get(), factor, 0x0000ffffu);
  ctx_->omSetDepthStencilState(depthState_.get(), 7);
  const std::vector<uint8_t> before = drawPicture();
  const uint32_t vbRefs = vertexBuffer_->refCount(), cbRefs = constants_->refCount(), srvRefs = srv_->refCount();

  DrawTestSavedState saved;
  saved.save(*ctx_);
  EXPECT_EQ(vertexBuffer_->refCount(), vbRefs + 1);
  EXPECT_EQ(constants_->refCount(), cbRefs + 3);   // vertex b2, geometry b13, compute b0
  EXPECT_EQ(srv_->refCount(), srvRefs + 2);        // pixel t3, compute t127
  EXPECT_EQ(saved.stages[0].constants[2], constants_.get());
  EXPECT_EQ(saved.stages[0].first[2], 16u);
  EXPECT_EQ(saved.stages[0].num[2], 16u);
  EXPECT_EQ(saved.stages[1].shader, gs.get());
  EXPECT_EQ(saved.stages[5].views[127], srv_.get());
  EXPECT_EQ(saved.stages[5].samplers[15], sampler_.get());
  EXPECT_EQ(saved.stages[4].views[3], srv_.get());
  EXPECT_EQ(saved.strides[0], uint32_t(sizeof(Vertex)));
  EXPECT_EQ(saved.indexBuffer, indexBuffer_.get());
  EXPECT_EQ(saved.indexFormat, Format::R16_UINT);
  EXPECT_EQ(saved.topology, PrimitiveTopology::TRIANGLESTRIP);
  EXPECT_EQ(saved.rasterizer, rasterizer_.get());
  EXPECT_EQ(saved.blendFactor[1], 0.25f);
  EXPECT_EQ(saved.sampleMask, 0x0000ffffu);
  EXPECT_EQ(saved.stencilRef, 7u);

  ctx_->clearState();
  EXPECT_EQ(vertexBuffer_->refCount(), vbRefs);   // the context's own references went, the reads' stay
  bindTargets();
  saved.restore(*ctx_);
  EXPECT_EQ(vertexBuffer_->refCount(), vbRefs);
  EXPECT_EQ(constants_->refCount(), cbRefs);
  EXPECT_EQ(ctx_->state().stages[5].resources[127], srv_.get());
  const std::vector<uint8_t> after = drawPicture();
  ASSERT_EQ(before.size(), kSize * kSize * 4);
  EXPECT_EQ(after, before);
  EXPECT_NEAR(before[(1 * kSize + 1) * 4], 191, 2);   // red texel by the factor over the clear colour
}

// Reads past a register file answer null and zeros, as reads of empty slots do.
TEST_F(DrawTest, ReadsPastTheRegisterFilesAnswerNull) {
  bindAll();
  Buffer* buffers[32];
  uint32_t strides[32], offsets[32];
  std::fill(std::begin(buffers), std::end(buffers), constants_.get());
  std::fill(std::begin(strides), std::end(strides), 99u);
  std::fill(std::begin(offsets), std::end(offsets), 99u);
  ctx_->iaGetVertexBuffers(0, 32, buffers, strides, offsets);
  EXPECT_EQ(buffers[0], vertexBuffer_.get());
  for (uint32_t i = 1; i < 32; ++i) {
    EXPECT_EQ(buffers[i], nullptr) << i;
    EXPECT_EQ(strides[i], 0u) << i;
    EXPECT_EQ(offsets[i], 0u) << i;
  }
  buffers[0]->release();
  Buffer* constants[4] = {vertexBuffer_.get(), vertexBuffer_.get(), vertexBuffer_.get(), vertexBuffer_.get()};
  ctx_->getConstantBuffers(ShaderStage::VERTEX, 12, 4, constants);   // slots 12-15 of 0-13
  for (Buffer* b : constants) EXPECT_EQ(b, nullptr);
  SamplerState* samplers[2] = {sampler_.get(), sampler_.get()};
  ctx_->getSamplers(ShaderStage::PIXEL, 16, 2, samplers);
  EXPECT_EQ(samplers[0], nullptr);
  EXPECT_EQ(samplers[1], nullptr);
  ShaderResourceView* views[2] = {srv_.get(), srv_.get()};
  ctx_->getShaderResources(ShaderStage::PIXEL, 127, 2, views);
  EXPECT_EQ(views[0], nullptr);
  EXPECT_EQ(views[1], nullptr);
  const uint32_t refs = vertexBuffer_->refCount();
  ctx_->iaGetVertexBuffers(0, 1, nullptr, strides, nullptr);   // nothing handed out, nothing counted
  EXPECT_EQ(strides[0], uint32_t(sizeof(Vertex)));
  EXPECT_EQ(vertexBuffer_->refCount(), refs);
}

TEST_F(DrawTest, ShaderReflectionMapsRegistersToGlBindings) {
  const ShaderBindings& ps = ps_->bindings();
  ASSERT_EQ(ps.pairs.size(), 1u);
  EXPECT_EQ(ps.pairs[0].texture, 3u);
  EXPECT_EQ(ps.pairs[0].sampler, 1);
  EXPECT_EQ(ps.pairs[0].unit, 4u * 16u);   // the pixel stage's first unit
  const ShaderBindings& vs = vs_->bindings();
  ASSERT_EQ(vs.constantBuffers.size(), 1u);
  EXPECT_EQ(vs.constantBuffers[0].reg, 2u);
  EXPECT_EQ(vs.constantBuffers[0].binding, 2u);   // the vertex stage's range starts at 0
  ASSERT_EQ(vs.inputs.size(), 3u);
  EXPECT_EQ(vs.inputs[2].semantic, "TEXCOORD");
  EXPECT_EQ(vs.inputs[2].index, 1u);
  EXPECT_NE(vs_->glsl().find("binding = 2"), std::string::npos);
}

TEST_F(DrawTest, BadShaderCodeAndLayoutsAreRefused) {
  Ref<Shader> s;
  const uint32_t junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(device_->createShader(ShaderStage::VERTEX, junk, sizeof junk, s.out()), kInvalidArg);
  EXPECT_EQ(device_->createShader(ShaderStage::VERTEX, textured_vs, 12, s.out()), kInvalidArg);
  // Pixel code offered as a vertex shader.
  EXPECT_EQ(device_->createShader(ShaderStage::VERTEX, textured_ps, sizeof textured_ps, s.out()), kInvalidArg);
  // A layout that leaves a shader input unfed.
  const InputElementDesc partial[] = {{"POSITION", 0, Format::R32G32_FLOAT, 0, 0, InputClassification::PER_VERTEX_DATA, 0}};
  Ref<InputLayout> l;
  EXPECT_EQ(device_->createInputLayout(partial, 1, textured_vs, sizeof textured_vs, l.out()), kInvalidArg);
}

// Every stencil operation makes a state, zeroing included; numbers outside the eight are refused.
TEST_F(DrawTest, EveryStencilOperationMakesADepthStencilState) {
  for (uint32_t op = 0; op <= 9; ++op) {
    DepthStencilDesc desc;
    desc.stencilEnable = true;
    desc.frontFace.stencilFailOp = static_cast<StencilOp>(op);
    desc.backFace.stencilPassOp = static_cast<StencilOp>(op);
    Ref<DepthStencilState> state;
    EXPECT_EQ(device_->createDepthStencilState(desc, state.out()), op >= 1 && op <= 8 ? kOk : kInvalidArg) << op;
  }
}

}  // namespace
}  // namespace platform::gpu::testing
