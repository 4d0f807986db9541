/*
 * Renders a quad across a 24x1 float target and reads it back to check which texel each pixel
 * samples, inside and outside the 0 to 1 range. The fixture owns the target, shaders, layout and
 * buffers; a test hands draw() a shader resource view and a sampler and gets the pixels as floats.
 * One test compares the address modes with a CPU model of texel selection, and another covers an
 * alpha-only format, its views and the uses it refuses.
 */
#include <cfloat>
#include <cmath>
#include <cstring>

#include "platform/gpu/tests/gpu_fixture.h"
#include "platform/gpu/input_layout.h"
#include "platform/gpu/sampler_state.h"
#include "platform/gpu/shader.h"
#include "textured_ps.spv.h"
#include "textured_vs.spv.h"

namespace platform::gpu::testing {
namespace {

constexpr uint32_t kSamplingTexels = 4;                     // texels of the sampled row
constexpr uint32_t kSamplingWidth = 24;                     // target pixels: 2 per texel over u -1 to 2
constexpr float kSamplingUFrom = -1.0f, kSamplingUTo = 2.0f;

// Twenty bytes: position at 0, texture coordinate at 8, depth at 16. The input layout in SetUp
// lists the same order, so the two have to change together.
struct SamplingVertex {
  float x, y, u, v, depth;
};

// One quad over a float target, its u running from -1 to 2 across it, sampling a one-row texture
// with point filtering through the sampler a test gives: each target pixel is one texel (or the
// border), read back exactly.
class SamplingTest : public GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    Texture2DDesc rt;
    rt.width = kSamplingWidth;
    rt.height = 1;
    rt.format = Format::R32G32B32A32_FLOAT;
    rt.bindFlags = BIND_RENDER_TARGET;
    ASSERT_EQ(device_->createTexture2D(rt, nullptr, target_.out()), kOk);
    ASSERT_EQ(device_->createRenderTargetView(target_.get(), nullptr, rtv_.out()), kOk);
    ASSERT_EQ(device_->createShader(ShaderStage::VERTEX, textured_vs, sizeof textured_vs, vs_.out()), kOk);
    ASSERT_EQ(device_->createShader(ShaderStage::PIXEL, textured_ps, sizeof textured_ps, ps_.out()), kOk);
    const InputElementDesc elements[] = {
        {"POSITION", 0, Format::R32G32_FLOAT, 0, 0, InputClassification::PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, Format::R32G32_FLOAT, 0, APPEND_ALIGNED_ELEMENT, InputClassification::PER_VERTEX_DATA, 0},
        {"TEXCOORD", 1, Format::R32_FLOAT, 0, APPEND_ALIGNED_ELEMENT, InputClassification::PER_VERTEX_DATA, 0},
    };
    ASSERT_EQ(device_->createInputLayout(elements, 3, textured_vs, sizeof textured_vs, layout_.out()), kOk);
    // Strip order: top left, top right, bottom left, bottom right. v stays at 0.5, the middle of
    // the single texture row, so only u picks the texel.
    const SamplingVertex vertices[] = {
        {-1, 1, kSamplingUFrom, 0.5f, 0}, {1, 1, kSamplingUTo, 0.5f, 0},
        {-1, -1, kSamplingUFrom, 0.5f, 0}, {1, -1, kSamplingUTo, 0.5f, 0},
    };
    BufferDesc vb;
    vb.byteWidth = sizeof vertices;
    vb.bindFlags = BIND_VERTEX_BUFFER;
    SubresourceData vbData{vertices, 0, 0};
    ASSERT_EQ(device_->createBuffer(vb, &vbData, vertexBuffer_.out()), kOk);
    const float placement[8] = {0, 0, 1, 1, 1, 1, 1, 1};   // no offset, unit scale, white tint
    BufferDesc cb;
    cb.byteWidth = sizeof placement;
    cb.bindFlags = BIND_CONSTANT_BUFFER;
    SubresourceData cbData{placement, 0, 0};
    ASSERT_EQ(device_->createBuffer(cb, &cbData, constants_.out()), kOk);
  }

  // Draws `image` through `sampler` and answers the target's pixels as RGBA floats.
  std::vector<float> draw(ShaderResourceView* image, SamplerState* sampler) {
    // No texel or border used in these tests is -1, so a pixel the quad misses cannot match its
    // expected value.
    const float clear[4] = {-1, -1, -1, -1};
    ctx_->clearRenderTargetView(rtv_.get(), clear);
    Buffer* vb = vertexBuffer_.get();
    Buffer* cb = constants_.get();
    uint32_t stride = sizeof(SamplingVertex), offset = 0;
    ctx_->iaSetInputLayout(layout_.get());
    ctx_->iaSetVertexBuffers(0, 1, &vb, &stride, &offset);
    ctx_->iaSetPrimitiveTopology(PrimitiveTopology::TRIANGLESTRIP);
    ctx_->setShader(ShaderStage::VERTEX, vs_.get());
    ctx_->setShader(ShaderStage::PIXEL, ps_.get());
    // Slots 2, 3 and 1 in these calls have to match the ones the shaders read from.
    ctx_->setConstantBuffers(ShaderStage::VERTEX, 2, 1, &cb);
    ctx_->setShaderResources(ShaderStage::PIXEL, 3, 1, &image);
    ctx_->setSamplers(ShaderStage::PIXEL, 1, 1, &sampler);
    Viewport vp{0, 0, float(kSamplingWidth), 1, 0, 1};
    ctx_->rsSetViewports(1, &vp);
    RenderTargetView* rtv = rtv_.get();
    ctx_->omSetRenderTargets(1, &rtv, nullptr);
    ctx_->draw(4, 0);
    std::vector<uint8_t> bytes = readBack(target_.get());
    // Each pixel is four 32-bit floats, so 24 pixels give 384 bytes and 96 floats.
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
  }

  Ref<SamplerState> pointSampler(TextureAddressMode mode, const float border[4]) {
    SamplerDesc sd;
    sd.filter = Filter::MIN_MAG_MIP_POINT;
    sd.addressU = sd.addressV = sd.addressW = mode;
    // The size comes from the destination, because border is a pointer here despite its array
    // syntax and its sizeof would be that of a pointer.
    std::memcpy(sd.borderColor, border, sizeof sd.borderColor);
    Ref<SamplerState> s;
    EXPECT_EQ(device_->createSamplerState(sd, s.out()), kOk);
    return s;
  }

  Ref<Texture> target_;
  Ref<RenderTargetView> rtv_;
  Ref<Shader> vs_, ps_;
  Ref<InputLayout> layout_;
  Ref<Buffer> vertexBuffer_, constants_;
};

// The texel an address mode picks for texel-space integer coordinate k of a row of n texels, or -1
// for the border, as Direct3D defines the modes.
int samplingAddressedTexel(TextureAddressMode mode, int k, int n) {
  switch (mode) {
    // C++ gives % the sign of its left operand, so n is added before the second %: with n = 4, k =
    // -1 gives (-1 + 4) % 4 = 3.
    case TextureAddressMode::WRAP: return ((k % n) + n) % n;
    case TextureAddressMode::MIRROR: {
      // Folds k into a period of 2n whose second half runs backwards. With n = 4, k = -1 gives m =
      // 7 and texel 0, and k = 5 gives m = 5 and texel 2.
      int m = ((k % (2 * n)) + 2 * n) % (2 * n);
      return m < n ? m : 2 * n - 1 - m;
    }
    case TextureAddressMode::CLAMP: return std::clamp(k, 0, n - 1);
    case TextureAddressMode::BORDER: return k < 0 || k >= n ? -1 : k;
    // Mirrors about zero once and clamps beyond that: with n = 4, k = -2 gives texel 1 and k = 5
    // gives min(5, 3) = 3.
    case TextureAddressMode::MIRROR_ONCE: return std::min(k < 0 ? -k - 1 : k, n - 1);
  }
  return -1;
}

// border affects the expected pixels only in BORDER mode; the table's other rows leave it at zero.
struct SamplingAddressCase {
  const char* name;
  TextureAddressMode mode;
  float border[4];
};

class SamplingAddressTest : public SamplingTest, public ::testing::WithParamInterface<SamplingAddressCase> {};

// Texel i holds (i + 1, 10 (i + 1), 0.5, 1); the border can be any float, FLT_MAX included, and comes
// back unchanged in a float target.
TEST_P(SamplingAddressTest, EachPixelReadsTheTexelTheModePicks) {
  const SamplingAddressCase& c = GetParam();
  float texels[kSamplingTexels * 4];
  for (uint32_t i = 0; i < kSamplingTexels; ++i) {
    texels[i * 4 + 0] = float(i + 1);
    texels[i * 4 + 1] = float(10 * (i + 1));
    texels[i * 4 + 2] = 0.5f;
    texels[i * 4 + 3] = 1.0f;
  }
  Texture2DDesc td;
  td.width = kSamplingTexels;
  td.height = 1;
  td.format = Format::R32G32B32A32_FLOAT;
  td.bindFlags = BIND_SHADER_RESOURCE;
  SubresourceData init{texels, sizeof texels, 0};
  Ref<Texture> image;
  ASSERT_EQ(device_->createTexture2D(td, &init, image.out()), kOk);
  Ref<ShaderResourceView> srv;
  ASSERT_EQ(device_->createShaderResourceView(image.get(), nullptr, srv.out()), kOk);
  Ref<SamplerState> sampler = pointSampler(c.mode, c.border);
  ASSERT_TRUE(sampler);

  std::vector<float> pixels = draw(srv.get(), sampler.get());
  ASSERT_EQ(pixels.size(), kSamplingWidth * 4);
  const int n = int(kSamplingTexels);
  for (uint32_t x = 0; x < kSamplingWidth; ++x) {
    // Pixel centres sit a quarter texel inside a texel: u = -1 + 3 (x + 0.5) / 24.
    float u = kSamplingUFrom + (kSamplingUTo - kSamplingUFrom) * (float(x) + 0.5f) / float(kSamplingWidth);
    // Neighbouring pixels share a texel: x = 0 and 1 give u * 4 = -3.75 and -3.25, both floored to
    // -4, and x = 23 gives 7.75, floored to 7. A plain cast would turn -3.75 into -3.
    int texel = samplingAddressedTexel(c.mode, int(std::floor(u * float(n))), n);
    const float* want = texel < 0 ? c.border : &texels[texel * 4];
    // Exact comparison works because point filtering returns one stored value without mixing
    // neighbours.
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(pixels[x * 4 + ch], want[ch]) << "pixel " << x << " channel " << ch;
  }
}

// The large border values would not survive being clamped to 0 to 1 or held in a half-precision
// float.
const SamplingAddressCase kSamplingAddressCases[] = {
    {"Wrap", TextureAddressMode::WRAP, {0, 0, 0, 0}},
    {"Mirror", TextureAddressMode::MIRROR, {0, 0, 0, 0}},
    {"MirrorOnce", TextureAddressMode::MIRROR_ONCE, {0, 0, 0, 0}},
    {"Clamp", TextureAddressMode::CLAMP, {0, 0, 0, 0}},
    {"BorderOfFltMax", TextureAddressMode::BORDER, {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX}},
    {"BorderOfMixedFloats", TextureAddressMode::BORDER, {-FLT_MAX, 0.25f, 1e30f, 2.0f}},
};

INSTANTIATE_TEST_SUITE_P(Modes, SamplingAddressTest, ::testing::ValuesIn(kSamplingAddressCases),
                         [](const ::testing::TestParamInfo<SamplingAddressCase>& info) { return info.param.name; });

// A8_UNORM holds alpha alone: written bytes read back as written, and a shader sees (0, 0, 0, a).
// It is never a render target or a writable view.
TEST_F(SamplingTest, AlphaOnlyTextureSamplesAsZeroColourAndItsAlpha) {
  Texture2DDesc td;
  td.width = kSamplingTexels;
  td.height = 1;
  td.format = Format::A8_UNORM;
  td.bindFlags = BIND_SHADER_RESOURCE;
  Ref<Texture> image;
  ASSERT_EQ(device_->createTexture2D(td, nullptr, image.out()), kOk);
  const uint8_t alphas[kSamplingTexels] = {0, 51, 204, 255};
  // The texels are filled after creation, so the readback below also covers updateSubresource, at
  // one byte per texel.
  ctx_->updateSubresource(image.get(), 0, nullptr, alphas, sizeof alphas, 0);
  EXPECT_EQ(readBack(image.get()), std::vector<uint8_t>(alphas, alphas + kSamplingTexels));

  Ref<ShaderResourceView> srv;
  ASSERT_EQ(device_->createShaderResourceView(image.get(), nullptr, srv.out()), kOk);
  const float noBorder[4] = {0, 0, 0, 0};
  Ref<SamplerState> clamp = pointSampler(TextureAddressMode::CLAMP, noBorder);
  std::vector<float> pixels = draw(srv.get(), clamp.get());
  ASSERT_EQ(pixels.size(), kSamplingWidth * 4);
  for (uint32_t x = 0; x < kSamplingWidth; ++x) {
    float u = kSamplingUFrom + (kSamplingUTo - kSamplingUFrom) * (float(x) + 0.5f) / float(kSamplingWidth);
    // With clamping, pixels 0 to 9 read texel 0, 10 and 11 texel 1, 12 and 13 texel 2, and the
    // rest texel 3.
    int texel = std::clamp(int(std::floor(u * float(kSamplingTexels))), 0, int(kSamplingTexels) - 1);
    const float want[4] = {0, 0, 0, float(alphas[texel]) / 255.0f};
    // The conversion from byte to float may differ in the last bits, for instance for 51 / 255, so
    // this allows a few units of rounding.
    for (int ch = 0; ch < 4; ++ch) EXPECT_FLOAT_EQ(pixels[x * 4 + ch], want[ch]) << "pixel " << x << " channel " << ch;
  }

  // An R8 texture viewed as A8 reads through the swizzle too; the A8 texture viewed as R8 does not.
  Texture2DDesc r8 = td;
  // Both textures hold the same bytes, so differences between the draws below come from the
  // formats and not from the data.
  r8.format = Format::R8_UNORM;
  Ref<Texture> redImage;
  SubresourceData init{alphas, sizeof alphas, 0};
  ASSERT_EQ(device_->createTexture2D(r8, &init, redImage.out()), kOk);
  ShaderResourceViewDesc asAlpha;
  asAlpha.format = Format::A8_UNORM;
  asAlpha.viewDimension = SrvDimension::TEXTURE2D;
  Ref<ShaderResourceView> alphaView;
  ASSERT_EQ(device_->createShaderResourceView(redImage.get(), &asAlpha, alphaView.out()), kOk);
  pixels = draw(alphaView.get(), clamp.get());
  EXPECT_FLOAT_EQ(pixels[kSamplingWidth * 4 - 1], 1.0f);   // last pixel: texel 3, alpha 255
  // Index 24 * 4 - 4 = 92 is the last pixel's red, and 95 its alpha.
  EXPECT_FLOAT_EQ(pixels[kSamplingWidth * 4 - 4], 0.0f);
  ShaderResourceViewDesc asRed = asAlpha;
  asRed.format = Format::R8_UNORM;
  Ref<ShaderResourceView> redView;
  ASSERT_EQ(device_->createShaderResourceView(image.get(), &asRed, redView.out()), kOk);
  pixels = draw(redView.get(), clamp.get());
  EXPECT_FLOAT_EQ(pixels[kSamplingWidth * 4 - 4], 1.0f);   // red 255, alpha 1 as R8 reads
  EXPECT_FLOAT_EQ(pixels[kSamplingWidth * 4 - 1], 1.0f);
  // Pixel 0 reads texel 0, whose byte is 0, which shows that red follows the data and is not
  // constantly 1.
  EXPECT_FLOAT_EQ(pixels[0], 0.0f);

  Texture2DDesc target = td;
  // Refusal is expected when the texture is created, before any view is asked for, and the
  // sampling flag beside the render target flag does not change that.
  target.bindFlags = BIND_SHADER_RESOURCE | BIND_RENDER_TARGET;
  Ref<Texture> refused;
  EXPECT_EQ(device_->createTexture2D(target, nullptr, refused.out()), kUnsupported);
  target.bindFlags = BIND_UNORDERED_ACCESS;
  EXPECT_EQ(device_->createTexture2D(target, nullptr, refused.out()), kUnsupported);
  uint32_t support = 0;
  ASSERT_EQ(device_->checkFormatSupport(Format::A8_UNORM, &support), kOk);
  EXPECT_NE(support & FORMAT_SUPPORT_SHADER_SAMPLE, 0u);
  // The reported support has to agree with the refusals above, so a caller who asks first gets the
  // same answer.
  EXPECT_EQ(support & (FORMAT_SUPPORT_RENDER_TARGET | FORMAT_SUPPORT_TYPED_UNORDERED_ACCESS_VIEW), 0u);
}

}  // namespace
}  // namespace platform::gpu::testing
