/*
 * Builds real device objects once and hands them out through the render-context interface, so that
 * drawables can be run in tests and their effects read back. The constructor makes the states,
 * buffers and textures; the numbered lookups then index into them and answer null outside their
 * range. Whatever pass a drawable asks for, it gets the render pass of the one target. The culling
 * view and the light manager answer from values the test sets beforehand. The two matrix setters
 * overwrite constants that the constructor filled with identity.
 */
#include "flat_colour_render_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "flat_colour_ps.spv.h"
#include "zu/foundation/log.h"
#include "zu/gfx/meshshaderfiles.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/scenecommonresourceholder.h"
#include "zu/gfx/shaderlibrary.h"

namespace gfx::testing {

using namespace zu::gfx::scene;

// The frame's block: the view-projection matrix (transposed) and the camera position; constant
// buffers are written whole.
constexpr uint32_t kGlobalBytes = 80;

// ---- Views, lights ------------------------------------------------------------------------------

bool RecordingCullingView::isCulled(const float* centre, float radius, bool useClipTest, uint32_t layer) const {
  Question q{{centre[0], centre[1], centre[2]}, radius, useClipTest, layer};
  // Stored before the decision, so spheres that are kept appear in the list as well as culled
  // ones.
  questions.push_back(q);
  // A radius of zero or less is never culled and the predicate is not asked. An empty predicate
  // culls nothing.
  return radius > 0 && culls && culls(q);
}

RecordingLightManager::RecordingLightManager(zuDevice* device) {
  for (auto& b : buffers_) b = device->createConstantBuffer(256, nullptr, "lights");
}

zuBuffer* RecordingLightManager::getConstantBuffer(uint32_t slot) {
  // The position in this table is the index into buffers_: slot 3 gives buffer 0, slot 6 buffer 1
  // and slot 10 buffer 5. A slot missing here, such as 4 or 5, gives null.
  static constexpr uint32_t kSlots[6] = {3, 6, 7, 8, 9, 10};
  for (int i = 0; i < 6; ++i)
    if (kSlots[i] == slot) return buffers_[i].get();
  return nullptr;
}

zuLocalLightList RecordingLightManager::queryLocalLights(uint32_t list, uint32_t, const float*, float) {
  // Counted before the range test, so a query for list 3 or above adds to the count too. The layer
  // and the sphere play no part in the answer.
  ++queries;
  return list < 3 ? answers[list] : zuLocalLightList{};
}

// ---- Common resources ---------------------------------------------------------------------------

zuShader* FlatColourCommonResources::getPixelShader(int32_t n) {
  // The range is checked although the shader is the same for every valid number, so a bad number
  // still shows up as null and a log entry.
  if (n < 0 || n >= kPixelShaderCount) {
    zuLogError("<zuSceneCommonResourceHolder::getPixelShader(%d)> is failed.", n);
    return nullptr;
  }
  return flatPixel_.get();
}

// ---- Context ------------------------------------------------------------------------------------

namespace {

// Makes a 1 x 1 texture from one packed texel. On a little-endian machine the lowest byte is red,
// so 0xFF404040 means 0x40 in red, green and blue with alpha 0xFF. The init data points at the
// parameter, which lives only until the function returns.
zuGrab<zuTexture> solidTexture(zuDevice* device, uint32_t rgba, const char* name) {
  const zuTextureInitData init{&rgba, 4, 4};
  return device->createTexture2D({1, 1, 1, 1, zvkFormat::R8G8B8A8_UNORM, zvkFormat::UNDEFINED, 1, 0,
                                  zuTextureUsage::DEFAULT, zuBindFlags::SHADER_RESOURCE, 0, 0, name},
                                 &init);
}

// Blend numbers: 0 opaque, 1 alpha, 2 additive, 3 multiplied, 7 the decal's; others opaque.
zuBlendDesc blendOf(int32_t number) {
  zuBlendDesc d{};
  zuRenderTargetBlendDesc& rt = d.renderTarget[0];
  // Set before the switch, so 0, 4, 5 and 6 leave with this state.
  rt = {false, 1, 0, 0, 1, 0, 0, 0xF};
  switch (number) {
  case 1: rt = {true, 4, 5, 0, 1, 5, 0, 0xF}; break;
  case 2: rt = {true, 4, 1, 0, 1, 1, 0, 0xF}; break;
  case 3: rt = {true, 8, 0, 0, 8, 0, 0, 0xF}; break;
  case 7: rt = {true, 4, 5, 0, 1, 5, 0, 0x7}; break;
  default: break;
  }
  return d;
}

}  // namespace

// The order of steps matters: the depth texture comes before the target that takes its pointer,
// and the constant buffers before the first matrix upload. EXPECT_TRUE notes a failure and carries
// on; gtest's ASSERT macros return from the function and cannot be used in a constructor.
FlatColourRenderContext::FlatColourRenderContext(zuDevice* device) : device_(device), lights_(device) {
  EXPECT_TRUE(toolkit_.create(device, kSize, kSize, 1.0f, 0.5f, kSize, kSize, 16));
  // One colour target with depth serves every pass target.
  zuTexture2DDesc depthDesc{kSize, kSize, 1, 1, zvkFormat::D24_UNORM_S8_UINT, zvkFormat::UNDEFINED, 1, 0,
                            zuTextureUsage::DEFAULT, zuBindFlags::DEPTH_STENCIL, 0, 0, "depth"};
  depth_ = device->createTexture2D(depthDesc, nullptr);
  const zvkFormat formats[1] = {zvkFormat::R8G8B8A8_UNORM};
  target_ = std::make_unique<zuRenderBuffer>();
  EXPECT_TRUE(target_->create(device, 1, kSize, kSize, kSize, kSize, formats, depth_.get(), 0, 1, 1, 1, 1, 0, 0, 1.0f,
                              nullptr, 0, false));
  EXPECT_TRUE(common_.create(device));

  // Pushed in number order, because the getters use the number as the vector index.
  for (int32_t n = 0; n < 8; ++n) {
    blends_.emplace_back(device->createBlendState(blendOf(n)));
    zuRasterizerDesc r{};
    r.fillMode = n == 4 ? 0 : 1;
    r.cullMode = uint32_t(zvkCullMode::NONE);   // a silhouette whatever the winding
    r.depthClipEnable = true;
    rasterizers_.emplace_back(device->createRasterizerState(r));
    // Sampler 1 is point and clamped; 3 is point, repeating and compares. The even numbers are
    // linear and repeating, 5 and 7 point and repeating.
    const zvkSamplerDesc s{5500, n % 2 ? zvkFilter::POINT : zvkFilter::LINEAR,
                           n == 1 ? zvkAddressMode::CLAMP_TO_EDGE : zvkAddressMode::REPEAT,
                           n == 3 ? zvkCompareOp::LESS_OR_EQUAL : zvkCompareOp::NEVER};
    samplers_.emplace_back(device->createSampler(s));
  }
  // Depth states by (test, write, alternative 0 or 1).
  for (int32_t i = 0; i < 8; ++i) {
    zuDepthStencilDesc d{};
    // The bits of i form the key that getDepthStencilState rebuilds; the alternative is the one
    // with stencil on. For i = 5, depth test and stencil are on and depth writes are off.
    d.depthEnable = (i & 1) != 0;
    d.depthWriteMask = (i & 2) ? 1 : 0;
    d.depthFunc = uint32_t(zvkCompareOp::LESS_OR_EQUAL);
    d.stencilEnable = (i & 4) != 0;
    d.stencilReadMask = d.stencilWriteMask = 0xFF;
    d.frontFace = d.backFace = {0, 0, 2, 7};
    depths_.emplace_back(device->createDepthStencilState(d));
  }

  global_ = device->createConstantBuffer(kGlobalBytes, nullptr, "global constants");
  custom_ = device->createConstantBuffer(256, nullptr, "custom constants");
  for (auto& c : cascades_) c = device->createConstantBuffer(64, nullptr, "cascade constants");
  for (auto& l : lighting_) l = device->createConstantBuffer(256, nullptr, "lighting constants");
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float origin[4] = {0, 0, 0, 1};
  // A test that never sets a matrix thus draws with identity and the camera at the origin. Both
  // setters write into buffers made just above.
  setViewProjection(identity, origin);
  for (int32_t c = 0; c < kCascadeCount; ++c) setCascadeViewProjection(c, identity);

  environment_[0] = solidTexture(device, 0xFF404040u, "environment 0");
  environment_[1] = solidTexture(device, 0xFF202020u, "environment 1");
  lightingResult_ = solidTexture(device, 0xFF000000u, "lighting result");
  customLighting_[0] = solidTexture(device, 0xFF101010u, "custom lighting 0");
  customLighting_[1] = solidTexture(device, 0xFF101010u, "custom lighting 1");
  shadow_ = solidTexture(device, 0xFFFFFFFFu, "shadow");
  slot80_ = solidTexture(device, 0xFF000000u, "slot 80");

  common_.boxVertices_ = device->createConstantBuffer(36 * 16, nullptr, "primitive.box.vertices");
  {
    static constexpr float kFaces[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    static constexpr float kAcross[6][3] = {{0, 1, 0}, {0, 0, 1}, {0, 0, 1}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    static constexpr float kCorners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    float corners[36][4];
    for (int f = 0; f < 6; ++f) {
      const float* n = kFaces[f];
      const float* u = kAcross[f];
      // v is n x u, so u, v and n are right-handed and the triangles run counter-clockwise seen
      // from outside in right-handed axes. For the first face v = (0, 0, 1), and its corner (-1,
      // -1) becomes (0.5, -0.5, -0.5). The result is a cube of edge 1 around the origin.
      const float v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
      for (int c = 0; c < 6; ++c)
        for (int k = 0; k < 4; ++k)
          corners[f * 6 + c][k] = k == 3 ? 1.0f : 0.5f * (n[k] + kCorners[c][0] * u[k] + kCorners[c][1] * v[k]);
    }
    device->updateBuffer(common_.boxVertices_.get(), 0, sizeof(corners), corners);
    common_.setBoxVertexBuffer(common_.boxVertices_.get());
  }

  common_.flatPixel_.reset(device->createPixelShaderWithoutMeta(flat_colour_ps, sizeof(flat_colour_ps), false,
                                                                "flat colour"));
  // The pointer is tested first, so a failed creation is reported instead of dereferenced.
  EXPECT_TRUE(common_.flatPixel_ && common_.flatPixel_->getZvkShader());
}

FlatColourRenderContext::~FlatColourRenderContext() = default;

zuBlendState* FlatColourRenderContext::getBlendState(int32_t number, int32_t) {
  return number >= 0 && number < 8 ? blends_[size_t(number)].get() : nullptr;
}

// Any nonzero alternative counts as 1, so the key stays within 0 to 7 and needs no range check.
// Test without write in the alternative gives 1 | 0 | 4 = 5.
zuDepthStencilState* FlatColourRenderContext::getDepthStencilState(bool test, bool write, int32_t alternative) {
  return depths_[size_t((test ? 1 : 0) | (write ? 2 : 0) | (alternative ? 4 : 0))].get();
}

zuRasterizerState* FlatColourRenderContext::getRasterizerState(int32_t number) {
  return number >= 0 && number < 8 ? rasterizers_[size_t(number)].get() : nullptr;
}

zuSampler* FlatColourRenderContext::getSampler(int32_t number) {
  return number >= 0 && number < 8 ? samplers_[size_t(number)].get() : nullptr;
}

zuBuffer* FlatColourRenderContext::cascadeConstants(int32_t cascade) {
  return cascade >= 0 && cascade < kCascadeCount ? cascades_[cascade].get() : nullptr;
}

zuBuffer* FlatColourRenderContext::lightingConstants(int32_t n) {
  return n >= 0 && n < kLightingBufferCount ? lighting_[n].get() : nullptr;
}

zuRenderPass* FlatColourRenderContext::getRenderPass(PassTarget) { return target_->currentRenderPass(); }

zuTexture* FlatColourRenderContext::environmentTexture(int32_t n) { return n == 0 || n == 1 ? environment_[n].get() : nullptr; }

zuTexture* FlatColourRenderContext::customLightingTexture(int32_t n) {
  return n == 0 || n == 1 ? customLighting_[n].get() : nullptr;
}

namespace {

// A row-vector matrix stored transposed: its columns one after another.
void transposed(const float* m, float* out) {
  // Elements 12, 13 and 14, the translation of a row-vector matrix, land in 3, 7 and 11. The
  // arrays must not overlap, since out is written while m is still being read.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[c * 4 + r] = m[r * 4 + c];
}

}  // namespace

void FlatColourRenderContext::setViewProjection(const float* viewProjection, const float* cameraPosition) {
  float block[kGlobalBytes / 4] = {};
  transposed(viewProjection, block);
  // Floats 16 to 19 follow the matrix, so cameraPosition must hold four floats; the fourth is
  // passed on as given.
  std::memcpy(block + 16, cameraPosition, 16);
  device_->updateBuffer(global_.get(), 0, sizeof(block), block);
}

// The number indexes the buffers directly, so it must lie between 0 and kCascadeCount - 1.
void FlatColourRenderContext::setCascadeViewProjection(int32_t cascade, const float* viewProjection) {
  float block[16];
  transposed(viewProjection, block);
  device_->updateBuffer(cascades_[cascade].get(), 0, sizeof(block), block);
}

}  // namespace gfx::testing
