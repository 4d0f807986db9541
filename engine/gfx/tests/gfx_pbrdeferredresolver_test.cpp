// The deferred resolver on the software GPU: each mode's pixels against the lighting computed on
// the CPU (deferred_lighting_eval.h) over a small G-buffer written here, the contact-shadow march,
// the light lists' limits, the white albedo of the lighting-only views, the image-light block of each
// view, a mode with nothing to draw recording nothing, and the assertions.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/gfx/tests/deferred_lighting_eval.h"
#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_posteffect_util.h"
#include "engine/zvk/tests/golden_image.h"
#include "qel_build_paths.h"
#include "engine/gfx/tests/synthetic_gbuffer.h"
#include "engine/zvk/src/dx11/zvk_dx11_commandbufferdx11.h"
#include "zu/gfx/context.h"
#include "zu/gfx/copytask.h"
#include "zu/gfx/device.h"
#include "zu/gfx/gpuprofiler.h"
#include "zu/gfx/ies.h"
#include "engine/gfx/tests/gfx_ies_util.h"
#include "zu/gfx/lightmanager.h"
#include "zu/gfx/pbrdeferredresolver.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/toolkittask.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"
#include "zu/pack/packformat.h"

namespace gfx::testing {
namespace {

// The synthetic scene's size; the targets are allocated at 256 x 128.
constexpr uint32_t kWidth = 160, kHeight = 90;
constexpr float kPi = 3.14159265358979f;

float asFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// The scene's lights on the light manager, added through its operations and uploaded into its own
// buffers; `pointCount`, when set, is written into the point buffer's header in place of the count
// the manager uploads. Colours are given with the light's intensity (all scales 1).
class Lights {
public:
  explicit Lights(zuDevice* device) { manager_.initialize(device, nullptr, nullptr); }
  ~Lights() { manager_.terminate(); }
  zuLightManager* manager() { return &manager_; }
  void clear() {
    manager_.clearLights();
    manager_.clearIESLights();
    manager_.clearProjectiveSpotLights();
    pointCount = -1;
  }
  static std::array<float, 4> rgbi(const Vec3& colour, float intensity) {
    return {colour[0], colour[1], colour[2], intensity};
  }
  // A point light whose negative range casts no shadow (no contact shadows).
  void addPoint(const Vec3& position, const Vec3& colour, float intensity, float range, uint32_t mask = ~0u) {
    const float p[4] = {position[0], position[1], position[2], 1.0f};
    manager_.addPointLight(p, rgbi(colour, intensity).data(), 0.0f, range > 0.0f, std::fabs(range), mask);
  }
  // An IES or projective spot light given as the 96 bytes its pass pushes, through the add that makes
  // them (shadow, reach and mask from its parameters); the entry made must hold those bytes.
  void addIES(const float* data, zuTexture* profile) {
    manager_.addIESLight(data, data + 16, profile, 0.0f, data[20] != 0.0f, data[21], bits(data[22]));
    EXPECT_EQ(std::memcmp(manager_.getIESLights()[manager_.getIESLightCount() - 1].data, data, 96), 0);
  }
  void addProjectiveSpot(const float* data, zuTexture* image) {
    manager_.addProjectiveSpotLight(data, data[20], data + 16, image, 0.0f, data[23] > 0.0f, std::fabs(data[23]),
                                    bits(data[22]));
    EXPECT_EQ(std::memcmp(manager_.getProjectiveSpotLights()[manager_.getProjectiveSpotLightCount() - 1].data, data,
                          96),
              0);
  }
  static uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
  }
  // The bytes of list 0-2 as the last upload sent them.
  std::vector<float> records(uint32_t list) const {
    const void* bytes[3] = {&manager_.pointLights(), &manager_.areaLights(), &manager_.spotLights()};
    const size_t sizes[3] = {sizeof(zuLightManager::PointBuffer), sizeof(zuLightManager::AreaBuffer),
                             sizeof(zuLightManager::SpotBuffer)};
    std::vector<float> out(sizes[list] / 4);
    std::memcpy(out.data(), bytes[list], sizes[list]);
    if (list == 0 && pointCount >= 0) std::memcpy(out.data(), &pointCount, 4);
    return out;
  }
  void upload(zuContext* context) {
    manager_.uploadLights(context);
    if (pointCount < 0) return;
    const std::vector<float> point = records(0);   // a constant buffer is written whole
    context->updateBuffer(manager_.getPointLightBuffer(), 0, uint32_t(point.size() * 4), point.data());
  }

  int32_t pointCount = -1;

private:
  zuLightManager manager_;
};

class ResolverTest : public GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    ASSERT_TRUE(states_.create(device_));
    ASSERT_TRUE(holder_.create(device_, kWidth, kHeight, 1.0f, 0.5f, 64, 64, 16));
    lights_ = std::make_unique<Lights>(device_);
    copy_.initialize(device_, &states_, &holder_);
    useScene();
  }
  void TearDown() override {
    copy_.terminate();
    lights_.reset();
    drawParameter_ = nullptr;
    scene_.release();
    holder_.release();
    states_.release();
    collect();
    GfxDeviceTest::TearDown();
  }
  uint32_t reserveWidth() { return holder_.renderTarget(0)->attachment(0)->getWidth(); }
  uint32_t reserveHeight() { return holder_.renderTarget(0)->attachment(0)->getHeight(); }

  // The synthetic scene's camera, frame values, targets and draw records in the CPU's terms.
  void useScene() {
    const SyntheticCamera& c = scene_.camera();
    const SyntheticGBuffer::FrameValues& v = scene_.frame();
    frame_ = FrameValues{};
    std::copy(c.view, c.view + 16, frame_.view.begin());
    std::copy(c.projection, c.projection + 16, frame_.projection.begin());
    std::copy(c.viewProjection, c.viewProjection + 16, frame_.viewProjection.begin());
    std::copy(c.viewInverse, c.viewInverse + 16, frame_.viewInverse.begin());
    frame_.eye = {c.eye[0], c.eye[1], c.eye[2]};
    frame_.lightDir = {v.lightDir[0], v.lightDir[1], v.lightDir[2]};
    frame_.lightBits = v.lightLayers;
    frame_.lightColor = {v.lightColor[0], v.lightColor[1], v.lightColor[2], v.lightColor[3]};
    frame_.width = float(kWidth), frame_.height = float(kHeight);
    frame_.reserveWidth = float(reserveWidth()), frame_.reserveHeight = float(reserveHeight());
    frame_.qualitySwitch = {v.qualitySwitch[0], v.qualitySwitch[1], v.qualitySwitch[2], v.qualitySwitch[3]};
    frame_.fovY = c.fovY, frame_.aspect = c.aspect, frame_.nearZ = c.nearZ, frame_.farZ = c.farZ;
    in_.frame = frame_;
    gbuffer_.width = reserveWidth(), gbuffer_.height = reserveHeight();
    gbuffer_.texels.assign(size_t(gbuffer_.width) * gbuffer_.height, Surface{});
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) {
        const SyntheticPixel& p = scene_.pixel(x, y);
        Surface& s = gbuffer_.at(x, y);
        for (int i = 0; i < 3; ++i) {
          s.albedo[i] = float(p.albedo[i]) / 255.0f;
          s.normal[i] = float(p.normal[i]) / 127.0f;   // as stored; the upload decodes it
        }
        s.flags = p.albedo[3];
        for (int i = 0; i < 4; ++i) s.surface[i] = float(p.surface[i]) / 255.0f;
        s.id = p.drawIndex;
        s.depth = p.depth;
      }
    in_.records.clear();
    for (const SyntheticDrawRecord& r : scene_.drawRecords()) {
      DrawRecord d;
      std::copy(r.param0, r.param0 + 4, d.param0);
      std::copy(r.emissive, r.emissive + 4, d.emissive);
      in_.records.push_back(d);
    }
    in_.gbuffer = &gbuffer_;
  }

  // Writes the G-buffer, the records and the screen-space inputs, and rounds the CPU copy to what the
  // targets hold.
  void uploadInputs(zuContext* context) {
    const uint32_t w = gbuffer_.width, h = gbuffer_.height, n = w * h;
    std::vector<uint32_t> rt0(n), rt1(n), rt2(n), rt3(n);
    std::vector<float> rt4(n);
    const bool unormNormal = zuToolkitResourceHolder::gbufferNormalFormat(device_) == zvkFormat::R8G8B8A8_UNORM;
    const auto u8 = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    for (uint32_t i = 0; i < n; ++i) {
      Surface& s = gbuffer_.texels[i];
      uint32_t a[3], nb[3];
      for (int c = 0; c < 3; ++c) {
        a[c] = u8(s.albedo[c]);
        s.albedo[c] = float(a[c]) / 255.0f;
      }
      rt0[i] = a[0] | a[1] << 8 | a[2] << 16 | (s.flags & 0xFF) << 24;
      float decoded[3];
      for (int c = 0; c < 3; ++c) {
        if (unormNormal) {
          nb[c] = u8(s.normal[c] * 0.5f + 0.5f);
          decoded[c] = float(nb[c]) / 255.0f * 2.0f - 1.0f;
        } else {
          const int32_t v = int32_t(std::lround(s.normal[c] * 127.0f));
          nb[c] = uint32_t(v) & 0xFF;
          decoded[c] = std::max(float(v) / 127.0f, -1.0f);
        }
      }
      const float l = std::sqrt(decoded[0] * decoded[0] + decoded[1] * decoded[1] + decoded[2] * decoded[2]);
      for (int c = 0; c < 3; ++c) s.normal[c] = l > 0.0f ? decoded[c] / l : 0.0f;
      rt1[i] = nb[0] | nb[1] << 8 | nb[2] << 16;
      uint32_t sb[4];
      for (int c = 0; c < 4; ++c) {
        sb[c] = u8(s.surface[c]);
        s.surface[c] = float(sb[c]) / 255.0f;
      }
      rt2[i] = sb[0] | sb[1] << 8 | sb[2] << 16 | sb[3] << 24;
      rt3[i] = s.id;
      rt4[i] = s.depth;
    }
    context->updateTexture(holder_.getDefaultTexture(14), nullptr, rt0.data());
    context->updateTexture(holder_.getDefaultTexture(15), nullptr, rt1.data());
    context->updateTexture(holder_.getDefaultTexture(16), nullptr, rt2.data());
    context->updateTexture(holder_.getDefaultTexture(17), nullptr, rt3.data());
    context->updateTexture(holder_.getDefaultTexture(18), nullptr, rt4.data());

    // Records; the shaders read zero past the last one.
    std::vector<DrawRecord> records = in_.records;
    records.resize(16);
    static_assert(sizeof(DrawRecord) == 32);
    const zuBufferInitData init{records.data()};
    drawParameter_ = device_->createBuffer(
        {zvkBUFFER_DESC_CODE, 32, uint32_t(records.size()), zvkBufferUsage::STRUCTURED_BIT, zvkBufferMemory::GPU},
        &init, "draw parameters");

    // Occlusion and shadow (R32_FLOAT), radiance and irradiance (RGBA16F), exactly as the CPU reads them.
    std::vector<float> ao(n), shadow(n);
    std::vector<uint16_t> radiance(n * 4), irradiance(n * 4);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const uint32_t i = y * w + x;
        ao[i] = aoValue(x, y), shadow[i] = shadowValue(x, y);
        const Vec4 r = radianceValue(x, y), e = irradianceValue(x, y);
        for (int c = 0; c < 4; ++c) {
          radiance[i * 4 + c] = zuFloatToHalf(r[c]);
          irradiance[i * 4 + c] = zuFloatToHalf(e[c]);
        }
      }
    context->updateTexture(holder_.renderTarget(6)->attachment(0), nullptr, ao.data());
    context->updateTexture(holder_.renderTarget(7)->attachment(0), nullptr, shadow.data());
    context->updateTexture(holder_.renderTarget(5)->attachment(0), nullptr, radiance.data());
    context->updateTexture(holder_.renderTarget(5)->attachment(1), nullptr, irradiance.data());
    in_.occlusion = [this](uint32_t x, uint32_t y) { return aoValue(x, y); };
    in_.shadow = [this](uint32_t x, uint32_t y) { return shadowValue(x, y); };
    in_.radiance = [this](uint32_t x, uint32_t y) { return half(radianceValue(x, y)); };
    in_.irradiance = [this](uint32_t x, uint32_t y) { return half(irradianceValue(x, y)); };

    // Record 9's colour blend of the post-effect block.
    std::vector<float> pe(3072 / 4, 0.0f);
    pe[9 * 12 + 1] = in_.colourBlend;
    context->updateBuffer(holder_.getConstantBuffer(3), 0, 3072, pe.data());
    const std::vector<float> block = in_.frame.block();
    context->updateBuffer(holder_.getConstantBuffer(0), 0, 576, block.data());
    lights_->upload(context);
    in_.pointBuffer = lights_->records(0);
    in_.areaBuffer = lights_->records(1);
    in_.spotBuffer = lights_->records(2);
  }
  // The screen-space inputs: patterns over the screen (no directional shadow on every fifth column, a
  // tiny irradiance weight on every third), or, for the reviewed pictures, plain values: no occlusion,
  // no shadow, a sky-blue irradiance and radiance.
  float aoValue(uint32_t x, uint32_t y) const {
    return plain_ ? 1.0f : 0.5f + 0.04f * float((x / 2 + y / 2 * 2) % 10);
  }
  float shadowValue(uint32_t x, uint32_t) const {
    return plain_ ? 1.0f : x % 5 == 0 ? 0.0f : 0.25f + 0.03f * float(x % 24);
  }
  Vec4 radianceValue(uint32_t x, uint32_t y) const {
    if (plain_) return {0.5f, 0.6f, 0.8f, 1.0f};
    x /= 2, y /= 2;
    return {0.4f + 0.02f * float(x % 24), 0.3f, 0.2f + 0.05f * float(y % 12), 0.5f + 0.5f * float(x % 2)};
  }
  Vec4 irradianceValue(uint32_t x, uint32_t y) const {
    if (plain_) return {0.25f, 0.3f, 0.4f, 1.0f};
    return {0.6f, 0.1f + 0.03f * float(y % 12), 0.2f + 0.01f * float(x % 24), x % 3 == 0 ? 0.0005f : 2.0f};
  }
  static Vec4 half(const Vec4& v) {
    Vec4 out;
    for (int c = 0; c < 4; ++c) out[c] = zuHalfToFloat(zuFloatToHalf(v[c]));
    return out;
  }

  // Records `body` after the inputs and runs it.
  template <class Body>
  void run(Body body) {
    recordAndWait(device_, [&](zuContext* context) {
      uploadInputs(context);
      body(context);
    });
  }
  // The resolver over the test lights, initialised, with the copy task and the records.
  std::unique_ptr<zuPBRDeferredResolver> resolver() {
    auto r = std::make_unique<zuPBRDeferredResolver>(lights_->manager());
    EXPECT_TRUE(r->initialize(device_, &states_, &holder_));
    r->setCopyTask(&copy_);
    return r;
  }
  // An RGBA16F attachment read back.
  std::vector<Vec4> readHalf(zuTexture* texture) {
    const std::vector<float> texels = readHalfTexels(texture, texture->getWidth(), texture->getHeight());
    std::vector<Vec4> out(texels.size() / 4);
    for (size_t i = 0; i < out.size(); ++i)
      for (int c = 0; c < 4; ++c) out[i][c] = texels[i * 4 + c];
    return out;
  }
  // A half-float target holds the value to its rounding: 1e-3, or two of its steps (1/512 of the value).
  static void expectNear(const Vec3& got, const Vec3& want, const char* what, uint32_t x, uint32_t y) {
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(got[c], want[c], std::max(1e-3f, std::fabs(want[c]) / 512.0f))
          << what << " at " << x << ", " << y << " channel " << c;
  }
  static Vec3 rgb(const Vec4& v) { return {v[0], v[1], v[2]}; }

  // Mode 0 with the point lights alone (no directional light, no ambient); the diffuse target read back.
  std::vector<Vec4> pointLightsAlone() {
    in_.frame = frame_;
    in_.frame.qualitySwitch = {1.0f, 1.0f, 1.0f, 0.0f};
    in_.frame.lightBits = 0;
    auto r = resolver();
    run([&](zuContext* context) {
      r->setDrawParameter(drawParameter_.get());
      r->render(device_, context, holder_.renderTarget(3)->framebuffer());
    });
    r->terminate();
    return readHalf(holder_.renderTarget(3)->attachment(0));
  }

  // The image-light inputs: the two sums in the diffuse and specular target, the forward colour, the
  // reflections and an affine split-sum table in the holder's table texture.
  static Lit sumsAt(uint32_t x, uint32_t y) {
    x /= 2, y /= 2;
    return {{0.3f + 0.02f * float(x % 24), 0.2f, 0.1f + 0.03f * float(y % 12)},
            {0.05f * float(y % 4), 0.1f, 0.02f * float(x % 6)}};
  }
  // Read through the linear sampler (mode 2 only): affine, which it reads exactly.
  static Vec4 reflectionAt(uint32_t x, uint32_t) {
    return {0.2f + 0.004f * float(x), 0.5f, 0.1f, 0.25f + 0.004f * float(x)};
  }
  static std::array<float, 2> brdfAt(float u, float v, uint32_t size) {
    const float lo = 0.5f / float(size), hi = 1.0f - lo;
    u = std::clamp(u, lo, hi), v = std::clamp(v, lo, hi);
    return {0.2f + 0.5f * u, 0.1f + 0.3f * v};
  }
  void uploadImageLightInputs(zuContext* context) {
    zuRenderBuffer* sums = holder_.renderTarget(3);
    const uint32_t w = sums->attachment(0)->getWidth(), h = sums->attachment(0)->getHeight();
    std::vector<uint16_t> diffuse(size_t(w) * h * 4), specular(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const Lit l = sumsAt(x, y);
        for (int c = 0; c < 3; ++c) {
          diffuse[(y * w + x) * 4 + c] = zuFloatToHalf(l.diffuse[c]);
          specular[(y * w + x) * 4 + c] = zuFloatToHalf(l.specular[c]);
        }
        diffuse[(y * w + x) * 4 + 3] = specular[(y * w + x) * 4 + 3] = zuFloatToHalf(1.0f);
      }
    context->updateTexture(sums->attachment(0), nullptr, diffuse.data());
    context->updateTexture(sums->attachment(1), nullptr, specular.data());
    zuTexture* table = holder_.getDefaultTexture(13);
    const uint32_t n = table->getWidth();
    std::vector<uint16_t> texels(size_t(n) * n * 2);
    for (uint32_t y = 0; y < n; ++y)
      for (uint32_t x = 0; x < n; ++x) {
        const std::array<float, 2> t = brdfAt((float(x) + 0.5f) / float(n), (float(y) + 0.5f) / float(n), n);
        texels[(y * n + x) * 2] = zuFloatToHalf(t[0]);
        texels[(y * n + x) * 2 + 1] = zuFloatToHalf(t[1]);
      }
    context->updateTexture(table, nullptr, texels.data());
    in_.brdfTable = [n](float u, float v) {
      std::array<float, 2> t = brdfAt(u, v, n);
      return std::array<float, 2>{zuHalfToFloat(zuFloatToHalf(t[0])), zuHalfToFloat(zuFloatToHalf(t[1]))};
    };
    in_.reflection = [](uint32_t x, uint32_t y) { return reflectionAt(x, y); };
    in_.forward = [](uint32_t, uint32_t) { return Vec4{0.3f, 0.6f, 0.9f, 1.0f}; };
  }
  // An RGBA32F texture of the targets' size from a function of the texel.
  template <class F>
  zuGrab<zuTexture> floatTexture(F f, const char* name) {
    const uint32_t w = reserveWidth(), h = reserveHeight();
    std::vector<float> texels(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const Vec4 t = f(x, y);
        std::memcpy(&texels[(y * w + x) * 4], t.data(), 16);
      }
    zuGrab<zuTexture> texture(new zuTexture);
    texture->create2DWithData(device_, zvkFormat::R32G32B32A32_FLOAT, w, h, texels.data(), name);
    return texture;
  }

  // Fills both attachments of the diffuse and specular target with one value.
  void fillDiffuseSpecular(zuContext* context, float value) {
    zuRenderBuffer* target = holder_.renderTarget(3);
    const uint32_t n = target->attachment(0)->getWidth() * target->attachment(0)->getHeight();
    const std::vector<uint16_t> texels(size_t(n) * 4, zuFloatToHalf(value));
    context->updateTexture(target->attachment(0), nullptr, texels.data());
    context->updateTexture(target->attachment(1), nullptr, texels.data());
  }
  // A profile through the landed profile reader, baked as the profile textures are: 32 x 32 R32_FLOAT,
  // its radiance rising evenly with the vertical angle, the same at every horizontal angle.
  zuGrab<zuTexture> iesTexture(std::vector<float>* texels) {
    const std::vector<uint8_t> bytes = iesImage(iesGrid(1, iesRange(0.0f, 180.0f, 30.0f), {0.0f}));
    zuIES profile;
    EXPECT_TRUE(profile.loadImage(bytes.data(), bytes.size(), "test.ies"));
    texels->assign(32 * 32, 0.0f);
    profile.bake(texels->data(), 32);
    zuGrab<zuTexture> texture(new zuTexture);
    texture->create2DWithData(device_, zvkFormat::R32_FLOAT, 32, 32, texels->data(), "test.ies");
    return texture;
  }
  // Bilinear over a size x size single-channel image, clamped to the edge texels.
  static float bilinear(const std::vector<float>& texels, uint32_t size, float u, float v) {
    const float fx = std::clamp(u * float(size) - 0.5f, 0.0f, float(size - 1));
    const float fy = std::clamp(v * float(size) - 0.5f, 0.0f, float(size - 1));
    const uint32_t x0 = uint32_t(fx), y0 = uint32_t(fy);
    const uint32_t x1 = std::min(x0 + 1, size - 1), y1 = std::min(y0 + 1, size - 1);
    const float tx = fx - float(x0), ty = fy - float(y0);
    const auto at = [&](uint32_t x, uint32_t y) { return texels[size_t(y) * size + x]; };
    return (at(x0, y0) * (1 - tx) + at(x1, y0) * tx) * (1 - ty) + (at(x0, y1) * (1 - tx) + at(x1, y1) * tx) * ty;
  }
  // The projected test image: 8 x 8 RGBA32F, affine in u and v, so a bilinear read gives the affine
  // value itself (clamped to the edge texels' centres).
  zuGrab<zuTexture> spotImage() {
    std::vector<float> texels(8 * 8 * 4);
    for (uint32_t y = 0; y < 8; ++y)
      for (uint32_t x = 0; x < 8; ++x) {
        const Vec4 t = spotImageAt((float(x) + 0.5f) / 8.0f, (float(y) + 0.5f) / 8.0f);
        std::memcpy(&texels[(y * 8 + x) * 4], t.data(), 16);
      }
    zuGrab<zuTexture> texture(new zuTexture);
    texture->create2DWithData(device_, zvkFormat::R32G32B32A32_FLOAT, 8, 8, texels.data(), "spot image");
    return texture;
  }
  static Vec4 spotImageAt(float u, float v) {
    u = std::clamp(u, 0.5f / 8.0f, 7.5f / 8.0f), v = std::clamp(v, 0.5f / 8.0f, 7.5f / 8.0f);
    return {u, 1.0f - v, 0.5f, 0.5f + 0.5f * u};
  }

  zuRenderStateSet states_;
  zuToolkitResourceHolder holder_;
  SyntheticGBuffer scene_;
  std::unique_ptr<Lights> lights_;
  zuCopyTask copy_;
  FrameValues frame_;
  GBufferImage gbuffer_;
  LightingInputs in_;
  zuGrab<zuBuffer> drawParameter_;
  bool plain_ = false;
};

TEST_F(ResolverTest, InitialiseBuildsItsPipelinesOnceAndWantsALightManager) {
  auto r = resolver();
  // With the lights' pass for frames without listed lights.
  for (zuPipeline* p : {r->basicLightPipeline(), r->sunOnlyPipeline(), r->iblPipeline(), r->iblPipelineForSSR(),
                        r->iesLightPipeline(), r->projectiveSpotLightPipeline()})
    EXPECT_NE(p, nullptr);
  EXPECT_EQ(r->forward(), holder_.getDefaultTexture(9));
  EXPECT_EQ(r->ssr(), holder_.getDefaultTexture(9));
  {
    ReturningAssertions assertions;
    EXPECT_FALSE(r->initialize(device_, &states_, &holder_));
    zuPBRDeferredResolver orphan(nullptr);
    EXPECT_FALSE(orphan.initialize(device_, &states_, &holder_));
    r->setMode(4);
    run([&](zuContext* context) { r->render(device_, context, holder_.renderTarget(3)->framebuffer()); });
    // Mode 0 without the pass's copy task.
    zuPBRDeferredResolver alone(lights_->manager());
    alone.initialize(device_, &states_, &holder_);
    run([&](zuContext* context) { alone.render(device_, context, holder_.renderTarget(3)->framebuffer()); });
    alone.terminate();
    EXPECT_EQ(assertions.failures,
              (std::vector<std::string>{"lightManager_ && !basicLightPipeline_ && !iblPipeline_",
                                        "lightManager_ && !basicLightPipeline_ && !iblPipeline_", "false",
                                        "copyTask_"}));
  }
  r->terminate();
  EXPECT_EQ(r->basicLightPipeline(), nullptr);
  EXPECT_EQ(r->sunOnlyPipeline(), nullptr);
  EXPECT_EQ(r->lightManager(), nullptr);
}


// Mode 0 at every pixel of the screen against the CPU: one light kind a row, the last rows all of
// them together and the specular switch off (roughness shifted by 1, no specular colour).
TEST_F(ResolverTest, BasicLightsAsComputedForEachLightKind) {
  struct Row {
    const char* name;
    bool directional, ambient, points, area, spots;
    float specularOn;
  };
  const Row rows[] = {{"directional", true, false, false, false, false, 1.0f},
                      {"ambient", false, true, false, false, false, 1.0f},
                      {"point", false, false, true, false, false, 1.0f},
                      {"area", false, false, false, true, false, 1.0f},
                      {"spot", false, false, false, false, true, 1.0f},
                      {"all", true, true, true, true, true, 1.0f},
                      {"all, specular off", true, true, true, true, true, 0.0f}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    lights_->clear();
    std::vector<float> spots;
    in_.frame = frame_;
    in_.frame.qualitySwitch = {1.0f, row.specularOn, 0.8f, row.ambient ? 7.0f : 0.0f};
    in_.colourBlend = 0.3f;
    if (row.directional) {
      const float l = std::sqrt(0.3f * 0.3f + 0.5f * 0.5f + 0.8f * 0.8f);
      in_.frame.lightDir = {0.3f / l, 0.5f / l, 0.8f / l};
      in_.frame.lightBits = 0x2;   // the objects' layer 1
      in_.frame.lightColor = {1.0f, 0.9f, 0.8f, 12.0f};
    }
    if (row.points) {
      zuLightManager* m = lights_->manager();
      lights_->addPoint({-1.0f, 0.5f, 2.0f}, {1.0f, 0.5f, 0.25f}, 30.0f, -20.0f);
      const float game[4] = {1.5f, -0.5f, 1.5f, 1.0f}, hemi[4] = {0.0f, 1.0f, 2.5f, 1.0f}, down[4] = {1, 0, 0, 0};
      m->addGamePointLight(game, 6.0f, 0.1f, Lights::rgbi({0.2f, 0.6f, 1.0f}, 20.0f).data(), 0.0f, false, ~0u);
      m->addHemiSphereLight(hemi, down, Lights::rgbi({1.0f, 1.0f, 1.0f}, 40.0f).data(), 0.0f, false, 20.0f, 0.2f,
                            ~0u);
      // Another layer's light, and one out of its range.
      lights_->addPoint({0.0f, 0.0f, 2.0f}, {1.0f, 1.0f, 1.0f}, 50.0f, -20.0f, 0x4);
      lights_->addPoint({0.0f, 0.0f, 2.0f}, {1.0f, 1.0f, 1.0f}, 50.0f, -0.5f);
    }
    if (row.area) {
      // Facing +z, 0.6 wide along x and 0.3 high along y.
      const float transform[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0.5f, 0.5f, 2.5f, 1};
      const float size[2] = {0.6f, 0.3f};
      lights_->manager()->addAreaLight(transform, size, Lights::rgbi({1.0f, 0.8f, 0.6f}, 40.0f).data(), 0.0f, false,
                                       10.0f, ~0u);
    }
    if (row.spots) {
      // A rim light of intensity 2 (diffuse and specular) and an ordinary spot light (diffuse only).
      const float l = std::sqrt(0.1f * 0.1f + 1.0f);
      const float rimAt[4] = {0.0f, 0.0f, 3.0f, 1.0f}, rimDir[4] = {0.1f / l, 0.0f, -1.0f / l, 0.0f};
      const float at[4] = {-0.5f, 0.5f, 2.0f, 1.0f}, dir[4] = {0.0f, 0.0f, -1.0f, 0.0f};
      const float rimCone = 2.0f * std::acos(0.9f), cone = 2.0f * std::acos(0.8f);
      lights_->manager()->addSpotLight(rimAt, rimDir, rimCone, Lights::rgbi({1.0f, 0.7f, 0.3f}, 2.0f).data(), 0.0f,
                                       false, -1.0f, true, ~0u);
      lights_->manager()->addSpotLight(at, dir, cone, Lights::rgbi({0.3f, 0.9f, 0.4f}, 15.0f).data(), 0.0f, false,
                                       -1.0f, false, 0x2);
      // What the lighting is computed from: the records as the lighting program reads them.
      spots = {0.0f, 0.0f, 3.0f, asFloat(~0u), rimDir[0], 0.0f, rimDir[2], std::cos(rimCone * 0.5f), 1.0f, 0.7f, 0.3f,
               -2.0f, -0.5f, 0.5f, 2.0f, asFloat(0x2), 0.0f, 0.0f, -1.0f, std::cos(cone * 0.5f), 0.3f, 0.9f, 0.4f,
               15.0f};
    }
    auto r = resolver();
    in_.records[1].param0[1] = 1;   // light bit 0x2
    r->setDrawParameter(nullptr);
    run([&](zuContext* context) {
      r->setDrawParameter(drawParameter_.get());
      r->render(device_, context, holder_.renderTarget(3)->framebuffer());
    });
    if (!spots.empty()) {
      uint32_t count;
      std::memcpy(&count, in_.spotBuffer.data(), 4);
      ASSERT_EQ(count, 2u);
      std::copy(spots.begin(), spots.end(), in_.spotBuffer.begin() + 4);
    }
    const std::vector<Vec4> diffuse = readHalf(holder_.renderTarget(3)->attachment(0));
    const std::vector<Vec4> specular = readHalf(holder_.renderTarget(3)->attachment(1));
    uint32_t lit = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) {
        const Lit want = basicLights(in_, x, y);
        const size_t i = size_t(y) * reserveWidth() + x;
        expectNear(rgb(diffuse[i]), want.diffuse, "diffuse", x, y);
        expectNear(rgb(specular[i]), want.specular, "specular", x, y);
        if (want.diffuse[0] + want.diffuse[1] > 0.2f) ++lit;
      }
    EXPECT_GE(lit, 20u);   // the row lights a good part of the screen
    r->terminate();
  }
}


// Mode 3 adds one pass per IES and per projective spot light onto what the target holds; a light
// without a texture is skipped. Every pixel against the CPU: the sum of the lights it lets through.
TEST_F(ResolverTest, IESAndProjectiveSpotLightsAddTheirShareAsComputed) {
  std::vector<float> profile;
  zuGrab<zuTexture> ies = iesTexture(&profile);
  zuGrab<zuTexture> image = spotImage();
  const float all = asFloat(~0u);
  zuLightManager::ExLight iesLight{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.3f, 0.2f, 2.0f, 1,
                                    1.0f, 0.8f, 0.6f, 0.3f, 0.0f, 10.0f, all, 0.0f},
                                   ies.get()};
  zuLightManager::ExLight spotLight{{1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, -0.3f, 0.1f, 4.0f, 1,
                                     0.9f, 1.0f, 0.7f, 4.0f, 60.0f, 1.0f, all, -8.0f},
                                    image.get()};
  lights_->addIES(iesLight.data, iesLight.texture);
  lights_->addIES(iesLight.data, nullptr);
  lights_->addProjectiveSpot(spotLight.data, spotLight.texture);
  auto r = resolver();
  r->setMode(zuPBRDeferredResolver::MODE_EX_LIGHTS);
  run([&](zuContext* context) {
    fillDiffuseSpecular(context, 0.125f);
    r->setDrawParameter(drawParameter_.get());
    r->render(device_, context, holder_.renderTarget(3)->framebuffer());
  });
  const std::vector<Vec4> diffuse = readHalf(holder_.renderTarget(3)->attachment(0));
  const std::vector<Vec4> specular = readHalf(holder_.renderTarget(3)->attachment(1));
  const auto profileAt = [&](float u, float v) { return Vec4{bilinear(profile, 32, u, v), 0.0f, 0.0f, 1.0f}; };
  uint32_t byIES = 0, bySpot = 0;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      Lit a, b;
      byIES += gfx::testing::iesLight(in_, iesLight.data, profileAt, x, y, &a) && a.diffuse[0] > 0.01f;
      bySpot += projectiveSpotLight(in_, spotLight.data, spotImageAt, x, y, &b) && b.diffuse[0] > 0.01f;
      Vec3 wantDiffuse, wantSpecular;
      for (int c = 0; c < 3; ++c) {
        wantDiffuse[c] = 0.125f + a.diffuse[c] + b.diffuse[c];
        wantSpecular[c] = 0.125f + a.specular[c] + b.specular[c];
      }
      const size_t i = size_t(y) * reserveWidth() + x;
      expectNear(rgb(diffuse[i]), wantDiffuse, "diffuse", x, y);
      expectNear(rgb(specular[i]), wantSpecular, "specular", x, y);
    }
  // Both lights reach a part of the screen, and the spot's cone leaves some of it out.
  EXPECT_GE(byIES, 20u);
  EXPECT_GE(bySpot, 10u);
  EXPECT_LT(bySpot, kWidth * kHeight - 2 * kHeight);
  r->terminate();
}


// The one-target forms of the two light programs (holder pixel shaders 11 and 13, which the resolver
// does not use) add a light's diffuse and specular share together into one target, drawn as the
// resolver draws the separate ones (additive, the light's block pushed, its texture at slot 8).
TEST_F(ResolverTest, TheOneTargetLightProgramsAddTheDiffuseAndSpecularShareIntoOneTarget) {
  std::vector<float> profile;
  zuGrab<zuTexture> ies = iesTexture(&profile);
  zuGrab<zuTexture> image = spotImage();
  const float all = asFloat(~0u);
  const zuLightManager::ExLight iesLight{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.3f, 0.2f, 2.0f, 1,
                                          1.0f, 0.8f, 0.6f, 0.3f, 0.0f, 10.0f, all, 0.0f},
                                         ies.get()};
  const zuLightManager::ExLight spotLight{{1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, -0.3f, 0.1f, 4.0f, 1,
                                           0.9f, 1.0f, 0.7f, 4.0f, 60.0f, 1.0f, all, -8.0f},
                                          image.get()};
  const auto profileAt = [&](float u, float v) { return Vec4{bilinear(profile, 32, u, v), 0.0f, 0.0f, 1.0f}; };
  struct Case {
    int32_t shader;
    const char* name;
    const zuLightManager::ExLight* light;
    std::function<bool(uint32_t, uint32_t, Lit*)> share;
  };
  const Case cases[] = {
      {11, "ieslight", &iesLight,
       [&](uint32_t x, uint32_t y, Lit* lit) { return gfx::testing::iesLight(in_, iesLight.data, profileAt, x, y, lit); }},
      {13, "projectivespotlight", &spotLight,
       [&](uint32_t x, uint32_t y, Lit* lit) {
         return projectiveSpotLight(in_, spotLight.data, spotImageAt, x, y, lit);
       }},
  };
  zuRenderBuffer* target = holder_.getDoubleBuffer(0)->buffers_[0].get();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_STREQ(zuToolkitResourceHolder::kPixelShaderNames[c.shader], c.name);
    zuPipelineCreateInfo info;
    zuToolkitTask::setupFullScreenPipeline(info, zuToolkitTask::postEffectRenderPass(&holder_), &states_,
                                           holder_.getPixelShader(c.shader), &holder_);
    info.setBlendState(states_.getBlendState(3, true));   // added onto the target
    info.setPixelConstantBuffer(0, holder_.getConstantBuffer(0), false, 0);
    info.setPixelPushConstants(7, 96, 0);
    info.setPixelTexture(8, c.light->texture, 1);
    info.setPixelTexture(15, drawParameter_.get(), 0);
    zuDeviceObjectOwner<zuPipeline> pipeline(device_->createGraphicsPipeline(info));
    ASSERT_TRUE(pipeline);
    run([&](zuContext* context) {
      const uint32_t n = target->attachment(0)->getWidth() * target->attachment(0)->getHeight();
      const std::vector<uint16_t> texels(size_t(n) * 4, zuFloatToHalf(0.125f));
      context->updateTexture(target->attachment(0), nullptr, texels.data());
      context->pushConstants({zvkCMD_PUSH_CONSTANTS_ARGS_CODE, pipeline->getZvkPipeline(), 16, 0, 96, c.light->data});
      zuToolkitTask::renderFullScreen(&states_, context, target->framebuffer(), pipeline.get());
    });
    const std::vector<Vec4> got = readHalf(target->attachment(0));
    uint32_t lit = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) {
        Lit share;
        const bool drawn = c.share(x, y, &share);
        if (!drawn) share = Lit{};   // discarded: the target keeps its value
        lit += drawn && share.diffuse[0] > 0.01f;
        Vec3 want;
        for (int k = 0; k < 3; ++k) want[k] = 0.125f + share.diffuse[k] + share.specular[k];
        expectNear(rgb(got[size_t(y) * reserveWidth() + x]), want, "light", x, y);
      }
    EXPECT_GE(lit, 10u);
  }
}

// The image-light block by view: the reflection weight only with the reflections on and outside views
// 4 and 14; a (the lit colour's offset) on the lighting-only views and 34; b (no emissive colour) on the
// lighting-only views; mode 1 has no reflections and a in both places.
TEST_F(ResolverTest, TheImageLightBlockOfEachView) {
  struct Row {
    int32_t mode, view;
    bool ssr;
    float s, a, b;
  };
  const Row rows[] = {{2, 0, true, 1, 0, 0},  {2, 0, false, 0, 0, 0}, {2, 4, true, 0, 1, 1},  {2, 14, true, 0, 1, 1},
                      {2, 13, true, 1, 1, 1}, {2, 3, false, 0, 1, 1}, {2, 34, true, 1, 1, 0}, {2, 12, true, 1, 0, 0},
                      {2, 16, true, 1, 1, 1}, {2, 17, true, 1, 0, 0}, {1, 0, true, 0, 0, 0},  {1, 34, true, 0, 0, 0},
                      {1, 11, true, 0, 1, 1}, {1, 4, false, 0, 1, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.mode) + " view " + std::to_string(row.view));
    const zuPBRDeferredResolver::IBLParams p = zuPBRDeferredResolver::iblParams(row.mode, row.view, row.ssr, 0.375f);
    EXPECT_EQ(p.peParam0[0], row.s);
    EXPECT_EQ(p.peParam0[1], 0.375f);
    EXPECT_EQ(p.peParam0[2], row.a);
    EXPECT_EQ(p.peParam0[3], row.b);
  }
}

// Modes 2 and 1 inside the render pass the caller began, against the CPU composite: with and without
// the reflections and their weight, the lighting-only views (13 on a white copy of the albedo, which
// every mode lights; 4 and 14 with the reflections on), the emissive-only view 34; unlit pixels show
// the forward colour.
TEST_F(ResolverTest, TheImageLightCompositeAsComputedForEachView) {
  struct Row {
    int32_t mode, view;
    bool ssr;
  };
  const Row rows[] = {{2, 0, true}, {2, 0, false}, {2, 13, true}, {2, 4, true}, {2, 14, true}, {2, 34, true},
                      {1, 0, false}, {1, 13, false}};
  zuGrab<zuTexture> forward = floatTexture([](uint32_t, uint32_t) { return Vec4{0.3f, 0.6f, 0.9f, 1.0f}; }, "forward");
  zuGrab<zuTexture> reflections = floatTexture(reflectionAt, "reflections");
  const GBufferImage original = gbuffer_;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.mode) + " view " + std::to_string(row.view) + (row.ssr ? " ssr" : ""));
    gbuffer_ = original;
    auto r = resolver();
    r->setMode(row.mode);
    r->setDebugView(row.view);
    r->setSSREnabled(row.ssr);
    r->setSSAOColorBlendRatio(0.4f);
    r->setForward(forward.get());
    r->setSSR(reflections.get());
    in_.frame.qualitySwitch = {1.0f, 1.0f, 0.9f, 1.0f};
    zuDoubleBuffer* post = holder_.getDoubleBuffer(0);
    // Mode 1 draws into the half-size target for the reflections in the frame; here into the
    // full-size colour buffer, where each pixel reads its own G-buffer texel.
    zuRenderBuffer* dst = post->buffers_[post->current_].get();
    const uint32_t current = post->current_;
    run([&](zuContext* context) {
      uploadImageLightInputs(context);
      r->setDrawParameter(drawParameter_.get());
      const uint32_t w = dst->getViewportWidth(), h = dst->getViewportHeight();
      zuSetViewportAndScissor(&states_, context, 0, 0, w, h, 0.0f, 1.0f);
      context->beginRenderPass(dst->currentRenderPass(), 0, nullptr, false);
      r->render(device_, context, dst->framebuffer());
      context->endRenderPass();
    });
    // The white copy went to the other half of the double buffer, and the index says so.
    const bool white = row.view >= 13 && row.view <= 16;
    EXPECT_EQ(post->current_, white ? current ^ 1u : current);
    if (white)
      for (Surface& t : gbuffer_.texels) t.albedo = {1.0f, 1.0f, 1.0f};
    const zuPBRDeferredResolver::IBLParams p = zuPBRDeferredResolver::iblParams(row.mode, row.view, row.ssr, 0.4f);
    const Vec4 pe{p.peParam0[0], p.peParam0[1], p.peParam0[2], p.peParam0[3]};
    in_.colourBlend = 0.4f;
    const std::vector<Vec4> got = readHalf(dst->attachment(0));
    const uint32_t w = dst->getViewportWidth(), h = dst->getViewportHeight();
    const uint32_t stride = dst->attachment(0)->getWidth();
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        expectNear(rgb(got[size_t(y) * stride + x]), composite(in_, sumsAt(x, y), pe, row.mode == 2, x, y), "colour",
                   x, y);
      }
    r->terminate();
  }
}


// The contact-shadow march of a point light lying across the screen from the surface (140 pixels,
// more than one a step, so every step reads the depth): an occluder just in front of step k's point
// shadows it. A hit at step 64 removes the light, at step 1 or 127 it keeps 7/8; no occluder, or the
// march off (a negative range), keeps all of it.
TEST_F(ResolverTest, AContactShadowKeepsWhatTheStepOfItsHitLeaves) {
  struct Row {
    int step;            // the step whose point the occluder covers; 0 none
    float range;         // negative: no contact shadows
    int hit;             // the step the march stops at
    float kept;          // the share of the light that is left
  };
  const Row rows[] = {{0, 20.0f, 0, 1.0f},   {1, 20.0f, 1, 0.875f},   {64, 20.0f, 64, 0.0f},
                      {127, 20.0f, 127, 0.875f}, {64, -20.0f, 0, 1.0f}};
  const uint32_t px = 150, py = 45;
  const Vec3 P = worldPosition(frame_, px, py, 0.4f);
  const Vec3 light = worldPosition(frame_, 11, py, 0.38f);
  float unshadowed = 0.0f;
  for (const Row& row : rows) {
    SCOPED_TRACE("step " + std::to_string(row.step) + " range " + std::to_string(row.range));
    for (Surface& t : gbuffer_.texels) t.depth = 1.0f;   // nothing in front of the march
    Surface& surface = gbuffer_.at(px, py);
    surface.depth = 0.4f;
    surface.id = SyntheticGBuffer::kFloor;
    surface.flags = 0x4;
    surface.albedo = {0.8f, 0.8f, 0.8f};
    surface.surface = {1.0f, 0.5f, 0.0f, 1.0f};
    const Vec3 toLight{light[0] - P[0], light[1] - P[1], light[2] - P[2]};
    const float l = std::sqrt(toLight[0] * toLight[0] + toLight[1] * toLight[1] + toLight[2] * toLight[2]);
    surface.normal = {toLight[0] / l * 0.8f, toLight[1] / l * 0.8f, 0.6f};
    const float dist = l;
    if (row.step > 0) {
      const float t = float(row.step) / 128.0f;
      const Vec3 Q{light[0] + (P[0] - light[0]) * t, light[1] + (P[1] - light[1]) * t,
                   light[2] + (P[2] - light[2]) * t};
      float u, v;
      ASSERT_TRUE(frame_.project(Q, &u, &v));
      const float sx = u * kWidth, sy = v * kHeight;
      // Well inside its pixel, so the GPU and the CPU read the same one.
      ASSERT_GT(sx - std::floor(sx), 0.1f);
      ASSERT_LT(sx - std::floor(sx), 0.9f);
      const float gap = dist / 128.0f / (frame_.farZ - frame_.nearZ);
      gbuffer_.at(uint32_t(sx), uint32_t(sy)).depth = frame_.storedDepth(Q) - gap;
    }
    lights_->clear();
    lights_->addPoint(light, {1.0f, 0.9f, 0.8f}, 200.0f, row.range);
    const std::vector<Vec4> diffuse = pointLightsAlone();
    if (row.range > 0.0f) {
      int hit = -1;
      EXPECT_FLOAT_EQ(contactShadow(in_.frame, gbuffer_, light, P, &hit), row.kept);
      EXPECT_EQ(hit, row.hit);
    }
    const Lit want = basicLights(in_, px, py);
    const Vec4 got = diffuse[size_t(py) * reserveWidth() + px];
    expectNear(rgb(got), want.diffuse, "diffuse", px, py);
    if (row.step == 0) unshadowed = got[0];
    ASSERT_GT(unshadowed, 0.1f);
    EXPECT_NEAR(got[0], unshadowed * row.kept, 2e-3f);
  }
}

// The point buffer holds 200 records; a count above that uses those 200 and reads nothing past the
// buffer. The bright light is the last record: a count of 250 lights the screen as 200 does, 199 leaves
// it out (the other 199 are out of their range everywhere).
TEST_F(ResolverTest, OnlyTheFirst200PointLightsAreUsed) {
  for (const int32_t count : {250, 200, 199}) {
    SCOPED_TRACE(count);
    lights_->clear();
    for (int i = 0; i < 200; ++i)
      lights_->addPoint({0.0f, 0.0f, 2.0f}, {1.0f, 1.0f, 1.0f}, 30.0f, i == 199 ? -20.0f : -1.0e-3f);
    lights_->pointCount = count;
    const std::vector<Vec4> diffuse = pointLightsAlone();
    float brightest = 0.0f;
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) {
        const Vec3 got = rgb(diffuse[size_t(y) * reserveWidth() + x]);
        expectNear(got, basicLights(in_, x, y).diffuse, "diffuse", x, y);
        brightest = std::max(brightest, got[0]);
      }
    if (count >= 200) {
      EXPECT_GT(brightest, 0.5f);
    } else {
      EXPECT_EQ(brightest, 0.0f);
    }
  }
}

// What each mode records. Mode 3 with no IES and no projective spot light records nothing at all;
// with one it draws inside one render pass of its own. Mode 0 draws in a pass of its own; modes 1 and
// 2 draw into the caller's, and in view 13 they end it for the white copy (a pass of the copy task's)
// and begin it again on the destination.
TEST_F(ResolverTest, WhatEachModeRecords) {
  using K = zvk::CommandKind;
  zuGrab<zuTexture> image = spotImage();
  const zuLightManager::ExLight spot{
      {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 3, 1, 1, 1, 1, 1, 60, 1, asFloat(~0u), -8}, image.get()};
  struct Row {
    const char* name;
    int32_t mode, view;
    bool withLight, callerPass;
    std::vector<K> kinds;
  };
  const std::vector<K> ownPass = {K::SetScissor, K::SetViewport, K::BeginRenderPass, K::Draw, K::EndRenderPass};
  const std::vector<K> copyThenOwn = {K::SetScissor, K::SetViewport, K::BeginRenderPass, K::Draw, K::EndRenderPass,
                                      K::SetScissor, K::SetViewport, K::BeginRenderPass, K::Draw, K::EndRenderPass};
  const Row rows[] = {
      {"extra lights, none", 3, 0, false, false, {}},
      {"extra lights, one", 3, 0, true, false, ownPass},
      {"basic lights", 0, 0, false, false, ownPass},
      {"basic lights, white", 0, 13, false, false, copyThenOwn},
      {"image lights", 2, 0, false, true, {K::Draw}},
      {"image lights, white", 2, 13, false, true,
       {K::EndRenderPass, K::SetScissor, K::SetViewport, K::BeginRenderPass, K::Draw, K::EndRenderPass, K::SetScissor,
        K::SetViewport, K::BeginRenderPass, K::Draw}},
      {"image lights for the reflections", 1, 0, false, true, {K::Draw}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    lights_->clear();
    if (row.withLight) lights_->addProjectiveSpot(spot.data, spot.texture);
    auto r = resolver();
    r->setMode(row.mode);
    r->setDebugView(row.view);
    zuRenderBuffer* dst = row.callerPass ? holder_.getDoubleBuffer(0)->buffers_[0].get() : holder_.renderTarget(3);
    std::vector<K> kinds;
    run([&](zuContext* context) {
      r->setDrawParameter(drawParameter_.get());
      if (row.callerPass) context->beginRenderPass(dst->currentRenderPass(), 0, nullptr, false);
      const auto& commands = context->getCurrentCommandBuffer()->dx11.stream.commands();
      const size_t before = commands.size();
      r->render(device_, context, dst->framebuffer());
      for (size_t i = before; i < commands.size(); ++i) {
        const K kind = zvk::kindOf(commands[i]);
        // Only the pass and draw structure: bindings and pushed blocks are left out.
        if (kind == K::SetScissor || kind == K::SetViewport || kind == K::BeginRenderPass || kind == K::Draw ||
            kind == K::EndRenderPass)
          kinds.push_back(kind);
      }
      if (row.callerPass) context->endRenderPass();
    });
    EXPECT_EQ(kinds, row.kinds);
    r->terminate();
  }
}

// Debug view 13 lights a white surface in every mode: the basic and the extra lights as computed over
// the G-buffer with a white albedo (the composite's rows show the image-light modes).
TEST_F(ResolverTest, View13LightsAWhiteSurface) {
  zuGrab<zuTexture> image = spotImage();
  const zuLightManager::ExLight spot{{1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, -0.3f, 0.1f, 4.0f, 1,
                                      0.9f, 1.0f, 0.7f, 4.0f, 60.0f, 1.0f, asFloat(~0u), -8.0f},
                                     image.get()};
  lights_->clear();
  lights_->addProjectiveSpot(spot.data, spot.texture);
  lights_->addPoint({-1.0f, 0.5f, 2.0f}, {1.0f, 0.5f, 0.25f}, 30.0f, -20.0f);
  in_.frame = frame_;
  in_.frame.qualitySwitch = {1.0f, 1.0f, 1.0f, 3.0f};
  const GBufferImage original = gbuffer_;
  for (const int32_t mode : {0, 3}) {
    SCOPED_TRACE(mode);
    gbuffer_ = original;
    auto r = resolver();
    r->setMode(mode);
    r->setDebugView(13);
    run([&](zuContext* context) {
      fillDiffuseSpecular(context, 0.0f);
      r->setDrawParameter(drawParameter_.get());
      r->render(device_, context, holder_.renderTarget(3)->framebuffer());
    });
    for (Surface& t : gbuffer_.texels) t.albedo = {1.0f, 1.0f, 1.0f};
    const std::vector<Vec4> diffuse = readHalf(holder_.renderTarget(3)->attachment(0));
    uint32_t lit = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) {
        Lit want;
        if (mode == 0) want = basicLights(in_, x, y);
        else projectiveSpotLight(in_, spot.data, spotImageAt, x, y, &want);
        lit += want.diffuse[2] > 0.05f;
        expectNear(rgb(diffuse[size_t(y) * reserveWidth() + x]), want.diffuse, "diffuse", x, y);
      }
    EXPECT_GT(lit, 50u);
    r->terminate();
  }
}

// The resolved image of each mode over the scene, against its reviewed reference (the colour shown as
// c / (1 + c)): the basic lights' diffuse plus specular (directional, sky ambient, two point lights,
// one of them with contact shadows, an area and a spot light), the extra lights' share alone (an IES
// and a projective spot light), the image-light composite into the colour buffer (the holder's own
// split-sum table, no reflections on) and its form for the reflections in the half-size target 13.
TEST_F(ResolverTest, TheResolvedImageOfEachModeAsReviewed) {
  plain_ = true;
  lights_->clear();
  lights_->addPoint({-0.9f, 1.4f, 1.3f}, {1.0f, 0.6f, 0.3f}, 3.0f, -10.0f);
  lights_->addPoint({0.9f, 1.9f, 0.2f}, {0.4f, 0.7f, 1.0f}, 3.0f, 10.0f);
  // Facing down, 0.6 wide along x and 0.4 deep along z.
  const float area[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0.0f, 2.4f, 1.2f, 1};
  const float areaSize[2] = {0.6f, 0.4f};
  lights_->manager()->addAreaLight(area, areaSize, Lights::rgbi({1.0f, 0.95f, 0.8f}, 2.0f).data(), 0.0f, false, 8.0f,
                                   ~0u);
  // A rim light of intensity 6.
  const float spotAt[4] = {2.6f, 1.8f, 1.6f, 1.0f}, spotDir[4] = {-0.66f, -0.45f, -0.6f, 0.0f};
  lights_->manager()->addSpotLight(spotAt, spotDir, 2.0f * std::acos(0.9f),
                                   Lights::rgbi({0.2f, 1.0f, 0.4f}, 6.0f).data(), 0.0f, false, -1.0f, true, ~0u);
  std::vector<float> profile;
  zuGrab<zuTexture> ies = iesTexture(&profile);
  zuGrab<zuTexture> image = spotImage();
  const float all = asFloat(~0u);
  const float iesData[24] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, -1.6f, 1.8f, 1.0f, 1,
                             1.0f, 0.85f, 0.6f, 0.25f, 0.0f, 8.0f, all, 0.0f};
  const float spotData[24] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0.6f, 1.2f, 2.2f, 1,
                              1.0f, 1.0f, 1.0f, 1.5f, 50.0f, 1.0f, all, -8.0f};
  lights_->addIES(iesData, ies.get());
  lights_->addProjectiveSpot(spotData, image.get());
  auto r = resolver();
  r->setSSAOColorBlendRatio(0.3f);
  zuRenderBuffer* sums = holder_.renderTarget(3);
  zuDoubleBuffer* post = holder_.getDoubleBuffer(0);
  zuRenderBuffer* colour = post->buffers_[post->current_].get();
  zuRenderBuffer* forSSR = holder_.renderTarget(13);
  struct Picture {
    std::vector<Vec4> a, b;   // summed
    uint32_t width, height, stride;
  };
  const auto picture = [&](zuRenderBuffer* target, bool both) {
    Picture p{readHalf(target->attachment(0)), both ? readHalf(target->attachment(1)) : std::vector<Vec4>{},
              target->getViewportWidth(), target->getViewportHeight(), target->attachment(0)->getWidth()};
    return p;
  };
  std::vector<Picture> pictures;
  // The extra lights alone, onto zero.
  r->setMode(zuPBRDeferredResolver::MODE_EX_LIGHTS);
  run([&](zuContext* context) {
    fillDiffuseSpecular(context, 0.0f);
    r->setDrawParameter(drawParameter_.get());
    r->render(device_, context, sums->framebuffer());
  });
  const Picture extra = picture(sums, true);
  // The basic lights, then the extra ones onto them, then both composites.
  r->setMode(zuPBRDeferredResolver::MODE_BASIC_LIGHTS);
  run([&](zuContext* context) {
    r->setDrawParameter(drawParameter_.get());
    r->render(device_, context, sums->framebuffer());
  });
  const Picture basic = picture(sums, true);
  run([&](zuContext* context) {
    r->setDrawParameter(drawParameter_.get());
    r->setMode(zuPBRDeferredResolver::MODE_BASIC_LIGHTS);
    r->render(device_, context, sums->framebuffer());
    r->setMode(zuPBRDeferredResolver::MODE_EX_LIGHTS);
    r->render(device_, context, sums->framebuffer());
    for (zuRenderBuffer* target : {colour, forSSR}) {
      r->setMode(target == colour ? zuPBRDeferredResolver::MODE_IBL : zuPBRDeferredResolver::MODE_IBL_FOR_SSR);
      zuSetViewportAndScissor(&states_, context, 0, 0, target->getViewportWidth(), target->getViewportHeight(), 0.0f,
                              1.0f);
      context->beginRenderPass(target->currentRenderPass(), 0, nullptr, false);
      r->render(device_, context, target->framebuffer());
      context->endRenderPass();
    }
  });
  const Picture composite = picture(colour, false), composite1 = picture(forSSR, false);
  struct Reviewed {
    const Picture* picture;
    const char* file;
  };
  for (const Reviewed& reviewed : {Reviewed{&basic, "deferred_resolver_basic_lights.png"},
                                   Reviewed{&extra, "deferred_resolver_extra_lights.png"},
                                   Reviewed{&composite, "deferred_resolver_image_lights.png"},
                                   Reviewed{&composite1, "deferred_resolver_image_lights_for_ssr.png"}}) {
    SCOPED_TRACE(reviewed.file);
    const Picture& p = *reviewed.picture;
    std::vector<uint8_t> rgba(size_t(p.width) * p.height * 4, 255);
    for (uint32_t y = 0; y < p.height; ++y)
      for (uint32_t x = 0; x < p.width; ++x)
        for (int c = 0; c < 3; ++c) {
          float v = p.a[size_t(y) * p.stride + x][c];
          if (!p.b.empty()) v += p.b[size_t(y) * p.stride + x][c];
          v = std::max(v, 0.0f);
          rgba[(size_t(y) * p.width + x) * 4 + c] = uint8_t(std::lround(v / (1.0f + v) * 255.0f));
        }
    zvk::testing::compareWithReference(rgba, p.width, p.height, std::string(QEL_GFX_TEST_DATA_DIR) + "/" + reviewed.file,
                                       reviewed.file);
  }
  r->terminate();
}

// Each mode runs inside a profiler scope (while the profiler exists and is on) named after its
// operation, as its debug marker is; mode 3 opens it even when it has no light to draw.
TEST_F(ResolverTest, EachModeIsAProfilerScopeOfItsName) {
  struct Row {
    int32_t mode;
    const char* name;
  };
  const Row rows[] = {{0, "zuPBRDeferredResolver::renderBasicLights_()"},
                      {1, "zuPBRDeferredResolver::renderIBLForSSR_()"},
                      {2, "zuPBRDeferredResolver::renderIBL_()"},
                      {3, "zuPBRDeferredResolver::renderExLights_()"}};
  zuGpuProfiler* profiler = new zuGpuProfiler(device_);
  for (const bool enabled : {true, false}) {
    profiler->enabled = enabled;
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (enabled ? "" : ", profiler off"));
      auto r = resolver();
      r->setMode(row.mode);
      const bool callerPass = row.mode == 1 || row.mode == 2;
      zuRenderBuffer* dst = callerPass ? holder_.getDoubleBuffer(0)->buffers_[0].get() : holder_.renderTarget(3);
      const uint32_t from = profiler->writeIndex();
      run([&](zuContext* context) {
        r->setDrawParameter(drawParameter_.get());
        if (callerPass) context->beginRenderPass(dst->currentRenderPass(), 0, nullptr, false);
        r->render(device_, context, dst->framebuffer());
        if (callerPass) context->endRenderPass();
      });
      std::vector<std::string> scopes;
      for (uint32_t i = from; i != profiler->writeIndex(); i = (i + 1) % zuGpuProfiler::kEventCount)
        if (profiler->event(i).kind == zuGpuProfileEvent::SCOPE_BEGIN) scopes.push_back(profiler->event(i).name.str());
      EXPECT_EQ(scopes, enabled ? std::vector<std::string>{row.name} : std::vector<std::string>{});
      r->terminate();
    }
  }
  profiler->destroy();
}

}  // namespace
}  // namespace gfx::testing
