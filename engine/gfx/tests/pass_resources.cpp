/*
 * Creates the objects a mesh pass draws with and writes the constant blocks its programs read,
 * while the culling view and the light manager log what they are asked. Construction goes from the
 * holders to the output buffer to the shared table, since the later steps use what the earlier
 * ones made. A test then calls fillDrawContext to point a context at these members, and targetOf
 * for the render target of a draw mode. Matrices come in for row vectors and are stored
 * transposed.
 */
#include "engine/gfx/tests/pass_resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "zu/foundation/log.h"
#include "zu/gfx/frameconstants.h"
#include "zu/gfx/primitivebox.h"
#include "zu/gfx/toolkitsizes.h"

namespace gfx::testing {

// ---- Views, lights ------------------------------------------------------------------------------

bool RecordingCullingView::isCulled(const float* centre, float radius, bool useClipTest, uint32_t layer) const {
  // The question is logged before it is answered, so a test sees the spheres that were kept too. A
  // radius of 0 or less is never culled, whatever the predicate says, and an empty predicate culls
  // nothing.
  Question q{{centre[0], centre[1], centre[2]}, radius, useClipTest, layer};
  questions.push_back(q);
  return radius > 0 && culls && culls(q);
}

namespace {

zuGrab<zuTexture> solidTexture(zuDevice* device, uint32_t rgba, const char* name) {
  const zuTextureInitData init{&rgba, 4, 4};
  return device->createTexture2D({1, 1, 1, 1, zvkFormat::R8G8B8A8_UNORM, zvkFormat::UNDEFINED, 1, 0,
                                  zuTextureUsage::DEFAULT, zuBindFlags::SHADER_RESOURCE, 0, 0, name},
                                 &init);
}

}  // namespace

RecordingLightManager::RecordingLightManager(zuDevice* device) {
  for (auto& b : buffers_) b = device->createConstantBuffer(256, nullptr, "lights");
  radiance = solidTexture(device, 0xFF404040u, "radiance");
  irradiance = solidTexture(device, 0xFF202020u, "irradiance");
}

zuBuffer* RecordingLightManager::getConstantBuffer(uint32_t slot) {
  // The position of the slot in kLightingSlots picks the buffer; a slot outside that list gets
  // null.
  for (int i = 0; i < 6; ++i)
    if (kLightingSlots[i] == slot) return buffers_[i].get();
  return nullptr;
}

zuLocalLightList RecordingLightManager::queryLocalLights(uint32_t list, uint32_t, const float*, float) {
  // Counted before the range check, so a query for list 3 or above still shows, answered with a
  // default list.
  ++queries;
  return list < 3 ? answers[list] : zuLocalLightList{};
}

// ---- The pass's objects -------------------------------------------------------------------------

namespace {

// A row-vector matrix stored transposed: its columns one after another.
void transposed(const float* m, float* out) {
  // The translation of a row-vector matrix sits in m[12] to m[14] and lands in out[3], out[7] and
  // out[11]. The two arrays must not overlap.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[c * 4 + r] = m[r * 4 + c];
}

zuFramebuffer* framebufferOf(zuRenderBuffer* target) { return target ? target->framebuffer() : nullptr; }
zuTexture* firstColourOf(zuRenderBuffer* target) { return target ? target->attachment(0) : nullptr; }

}  // namespace

PassResources::PassResources(zuDevice* device, uint32_t width, uint32_t height)
    : device_(device), width_(width), height_(height), lights_(device) {
  EXPECT_TRUE(common_.create(device));
  EXPECT_TRUE(states_.create(device));
  EXPECT_TRUE(toolkit_.create(device, width, height, 1.0f, 0.5f, kSize, kSize, 16));
  for (auto& b : singleShadow_) b = device->createConstantBuffer(96, nullptr, "zuConstantBufferSingleShadow");
  // The box drawers' programs and unit-box table of the device, which the meshes' occlusion pipelines read.
  EXPECT_TRUE(zuPrimitive::initialize(device));
  // The temporary main buffer as the pass keeps it: its loading pass, toolkit texture 0 as depth.
  const zvkFormat format = zvkFormat::R8G8B8A8_UNORM;
  const char* const name = "Tmp Main Buffer";
  EXPECT_TRUE(output_.create(device, 1, width, height, zuReserveSize(width), zuReserveSize(height), &format,
                             toolkit_.getDefaultTexture(0), 0, 1, 1, 0, 0, 0, 0, 1.0f, &name, 1, false));
  // The table has to be filled before the first constant upload: setViewProjection finds its
  // buffer through table_.everyFrameConstants.
  fillTable_();
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float origin[4] = {0, 0, 0, 1};
  setViewProjection(identity, origin);
  for (int32_t c = 0; c < 4; ++c) setCascadeViewProjection(c, identity);
}

PassResources::~PassResources() {
  zuPrimitive::terminate(device_);
  // The output buffer goes before the toolkit, whose texture 0 it has as its depth.
  output_.release();
  toolkit_.release();
  states_.release();
  common_.release();
}

// The table holds the addresses of members such as common_ and lights_, so it is valid just as
// long as this object lives. It also reads toolkit_ and output_, which must have been created by
// then.
void PassResources::fillTable_() {
  zuPBRSharedResources& t = table_;
  t.sceneCommonResources = &common_;
  t.renderStates = &states_;
  t.device = device_;
  t.everyFrameConstants = toolkit_.getConstantBuffer(0);
  t.shadowConstants = toolkit_.getConstantBuffer(1);
  for (int c = 0; c < 4; ++c) t.singleShadowConstants[c] = singleShadow_[c].get();
  t.gBufferFramebuffer = framebufferOf(toolkit_.renderTarget(0));
  t.compositeAlphaFramebuffer = framebufferOf(toolkit_.renderTarget(29));
  t.varianceShadowFramebuffer = framebufferOf(toolkit_.renderTarget(28));
  t.forwardFramebuffer = framebufferOf(toolkit_.renderTarget(34));
  t.forwardWithIdFramebuffer = framebufferOf(toolkit_.renderTarget(35));
  t.occlusionQueryFramebuffer[0] = t.occlusionQueryFramebuffer[1] = framebufferOf(toolkit_.renderTarget(33));
  t.tmpMainFramebuffer = output_.framebuffer();
  t.radianceCubeMap = lights_.radiance.get();
  t.irradianceCubeMap = lights_.irradiance.get();
  t.refractionTexture = firstColourOf(toolkit_.renderTarget(31));
  t.linearDepth = toolkit_.getDefaultTexture(18);
  t.brdfLut = toolkit_.getDefaultTexture(13);
  t.ssShadowTexture = firstColourOf(toolkit_.renderTarget(7));
  t.ssaoTexture = firstColourOf(toolkit_.renderTarget(6));
  t.lightManager = &lights_;
}

namespace {

// A constant buffer is written whole: the given start, zeros after it.
void writeWhole(zuDevice* device, zuBuffer* buffer, const float* start, uint32_t bytes) {
  // The size comes from the buffer itself: a shorter start is padded with zeros and a longer one
  // is cut, so nothing of an earlier update stays behind.
  std::vector<uint8_t> block(zvkGetBufferDesc(buffer->getZvkBuffer())->elementSize, 0);
  std::memcpy(block.data(), start, std::min<size_t>(bytes, block.size()));
  device->updateBuffer(buffer, 0, uint32_t(block.size()), block.data());
}

}  // namespace

void PassResources::setViewProjection(const float* viewProjection, const float* cameraPosition, float zNear,
                                      float zFar) {
  zuConstantBufferEvryFrame block{};
  transposed(viewProjection, block.viewProjection_g);
  std::memcpy(block.eye_g, cameraPosition, 16);
  block.cameraParam_g[2] = zNear;
  block.cameraParam_g[3] = zFar;
  // zFar must differ from zNear. Near 0.1 and far 100 give 1 / 99.9, about 0.01001; the defaults 0
  // and 1 give 1.
  block.cameraParamPreCalc_g[0] = 1.0f / (zFar - zNear);
  block.cameraParamPreCalc_g[3] = 1.0f;
  // Passing view_g with the size of the whole block relies on view_g being its first member.
  writeWhole(device_, table_.everyFrameConstants, block.view_g, sizeof block);
}

void PassResources::writeFrameBlock(const zuConstantBufferEvryFrame& block) {
  writeWhole(device_, table_.everyFrameConstants, block.view_g, sizeof block);
}

void PassResources::setCascadeViewProjection(int32_t cascade, const float* viewProjection) {
  // cascade must be 0 to 3. The matrix fills the first 64 bytes of the block and writeWhole zeros
  // the rest.
  float start[16];
  transposed(viewProjection, start);
  writeWhole(device_, singleShadow_[cascade].get(), start, sizeof(start));
}

void PassResources::fillDrawContext(zuDrawContext& context) {
  context.device = device_;
  context.context = device_->context();
  context.sharedResources = &table_;
  context.sceneCommonResources = &common_;
  context.renderStates = &states_;
  context.resourceHolder = &toolkit_;
}

zuRenderBuffer* PassResources::targetOf(uint32_t drawMode) {
  switch (drawMode) {
  case 1:
  case 2: return toolkit_.renderTarget(33);
  case 3:
  case 4:
  case 5:
  case 6: return toolkit_.renderTarget(28);
  case 7:
  case 8: return toolkit_.renderTarget(0);
  case 9: return toolkit_.renderTarget(29);
  case 15: return &output_;
  // A mode without a target is a test failure and yields null.
  default: ADD_FAILURE() << "no target for draw mode " << drawMode; return nullptr;
  }
}

}  // namespace gfx::testing
