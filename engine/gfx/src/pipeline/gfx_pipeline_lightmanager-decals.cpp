// The light manager's decal lights: the frame's entries (one per decal light, kept for reuse), the
// decal program's GPU objects, and the draw of every entry that is not one-shot as one screen rectangle
// over the G-buffer's albedo, normal and surface targets, with a copy of the normal target for the
// program to read while it writes that target.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "zu/foundation/log.h"
#include "zu/foundation/memory.h"
#include "zu/gfx/buffer.h"
#include "zu/gfx/context.h"
#include "zu/gfx/copytask.h"
#include "zu/gfx/decallightingpass.h"
#include "zu/gfx/device.h"
#include "zu/gfx/drawcontext.h"
#include "zu/gfx/gpuprofiler.h"
#include "zu/gfx/lightmanager.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/shaderlibrary.h"
#include "zu/gfx/texture.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {

constexpr const char* kRectangleShader = "res://shaders/rectangle.vso";
constexpr const char* kDecalLightShader = "res://shaders/decallight.pso";
constexpr int32_t kDecalTargets = 36;        // the holder's G-buffer RT0-RT2 without depth
constexpr int32_t kGBuffer = 0;
constexpr int32_t kNormalTexture = 15;       // G-buffer RT1
constexpr int32_t kWhiteTexture = 12;
constexpr int32_t kDepthTexture = 0;
constexpr uint32_t kDecalsTextureSlot = 8;    // 8-11: the decal's four textures
constexpr uint32_t kNormalCopySlot = 12;
constexpr uint32_t kDrawRecordsSlot = 15;
constexpr int32_t kPointSampler = 0, kDecalsLinearSampler = 1;
constexpr uint32_t kPushSlot = 7;
constexpr uint32_t kVertexBytes = 24;        // two triangles of 4-byte vertices
constexpr uint32_t kDontCare = 2, kStore = 0;
constexpr uint32_t kPixelStageMask = 1u << uint32_t(zvkShaderStage::PIXEL);

// Members are destroyed in reverse order, so the marker closes inside the profile scope that was
// opened before it.
struct DecalStepScope {
  DecalStepScope(zuContext* context, const char* name) : scope(context, name), marker(context, name) {}
  zuGpuProfileScope scope;
  zuDebugMarkerScope marker;
};

// Copies by bytes, so the offset need not be aligned for T. The argument's type decides how many
// bytes are written: a double passed for a float would overrun the next field.
template <class T>
void put(uint8_t* block, uint32_t offset, const T& value) {
  std::memcpy(block + offset, &value, sizeof value);
}
template <class T>
T get(const uint8_t* block, uint32_t offset) {
  T value;
  std::memcpy(&value, block + offset, sizeof value);
  return value;
}

void put3(uint8_t* block, uint32_t offset, const float* v, float scale) {
  const float scaled[3] = {v[0] * scale, v[1] * scale, v[2] * scale};
  std::memcpy(block + offset, scaled, sizeof scaled);
}

// A shader that is not found gives null, which makes initializeDecals_ stop before it builds the
// pipeline. The code handle lives until the return, so the bytes stay valid while the shader is
// created.
zuShader* loadShader(zuDevice* device, const char* path, bool pixel) {
  zuMemoryBuffer::Handle code = findShaderBinary(path);
  if (!(code && code->data())) return nullptr;
  const uint32_t size = uint32_t(code->size());
  return pixel ? device->createPixelShader(code->data(), size, false, path)
               : device->createVertexShader(code->data(), size, path);
}

}  // namespace

// ---- Entries ------------------------------------------------------------------------------------------

void zuLightManager::addDecalLight(bool oneShot, const float* transform, const float* startSize, const float* endSize,
                                   const float* uvOffsetScale, float thickness, zuTexture* const* textures,
                                   const uint32_t* textureColors, float /*priority*/, uint32_t cullingMask,
                                   void* const* models, uint32_t modelCount) {
  // A zero end extent has no volume: its ratios would be infinite or undefined.
  if (endSize[0] == 0.0f || endSize[1] == 0.0f || endSize[2] == 0.0f) {
    zuLogWarn("zuLightManager: a decal light with a zero end width, height or depth is skipped");
    return;
  }
  // The list grows only when all its entries are in use. Entries past decalCount_ are left from
  // busier frames and keep their vertex buffers for reuse. Growth comes before the reference is
  // taken, since it may move the entries.
  if (size_t(decalCount_) >= decals_.size()) decals_.emplace_back();
  DecalEntry& e = decals_[size_t(decalCount_++)];
  e.oneShot = oneShot ? 1 : 0;
  std::memcpy(e.transform, transform, sizeof e.transform);

  uint8_t* p = e.params;
  // The entry may hold an earlier decal's parameters, and the texture bits are OR-ed in below, so
  // the block has to start from zero.
  std::memset(p, 0, kDecalParamsSize);
  const float* xAxis = transform;
  const float* yAxis = transform + 4;
  const float* zAxis = transform + 8;
  put3(p, kDecalPosition, transform + 12, 1.0f);
  put(p, kDecalCullingMask, cullingMask);
  // Axes are stored as half extents, so position plus or minus the axis reaches the edge: an end
  // width of 4 on a unit axis stores a vector of length 2. With a start width of 1 the ratio is
  // 0.25, and the start face is a quarter as wide as the end face.
  put3(p, kDecalXAxis, xAxis, endSize[0] * 0.5f);
  put(p, kDecalWidthRatio, startSize[0] / endSize[0]);
  // The second size goes with the transform's third axis; the transform's second axis carries the
  // depth.
  put3(p, kDecalZAxis, zAxis, endSize[1] * 0.5f);
  put(p, kDecalHeightRatio, startSize[1] / endSize[1]);
  // Negated: the decal projects against the transform's second axis, and the vector's length is
  // the full depth, not half of it.
  put3(p, kDecalProjection, yAxis, -endSize[2]);
  float v[3];
  std::memcpy(v, p + kDecalProjection, sizeof v);
  // Taken from the stored vector, so a scaled axis is accounted for: a length of 5 gives 0.2. The
  // floor of 0.0001 limits the result to 10000 for a very small depth.
  put(p, kDecalInverseDepth, 1.0f / std::max(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 0.0001f));
  std::memcpy(p + kDecalUVOffsetScale, uvOffsetScale, 16);
  // Colours: red, green, blue and alpha bytes as the caller packed them.
  std::memcpy(p + kDecalColor0, &textureColors[0], 4);
  std::memcpy(p + kDecalColor1, &textureColors[1], 4);
  // Only part of the last two colours is kept: the first byte of each and the fourth byte of
  // colour 2.
  uint8_t colour2[4], colour3[4];
  std::memcpy(colour2, &textureColors[2], 4);
  std::memcpy(colour3, &textureColors[3], 4);
  p[kDecalColor2First] = colour2[0];
  p[kDecalColor3First] = colour3[0];
  p[kDecalColor2Fourth] = colour2[3];
  put(p, kDecalThickness, thickness);

  for (int i = 0; i < 4; ++i) {
    if (!textures || !textures[i]) continue;
    // Bit i tells that texture i is present: textures 0 and 2 alone give 1 + 4 = 5.
    p[kDecalTextureBits] |= uint8_t(1u << i);
    // The new reference is taken before the old one is dropped, so a texture that is already in
    // this slot does not reach a count of zero in between.
    textures[i]->grab();
    if (e.textures[i]) e.textures[i]->release();
    e.textures[i] = textures[i];
  }
  // A null list gives an empty range whatever modelCount says, so the entry's models from an
  // earlier use are still replaced.
  e.models.assign(models, models + (models ? modelCount : 0));
}

// Gives back the textures but keeps the entries, so the next frame reuses their vertex buffers.
// The pointers must become null, because addDecalLight releases whatever it finds in a slot it
// fills.
void zuLightManager::clearDecalLights() {
  for (int32_t i = 0; i < decalCount_; ++i)
    for (zuTexture*& t : decals_[size_t(i)].textures) {
      if (t) t->release();
      t = nullptr;
    }
  decalCount_ = 0;
}

// ---- The screen rectangle ------------------------------------------------------------------------------

int16_t zuLightManager::decalSnorm16(float v) {
  // Clamps, then rounds to the nearest step on the absolute value, so both signs behave alike: 0.5
  // gives 16384 and -0.5 gives -16384. Anything past 1 ends at 32767 or -32767; -32768 does not
  // occur.
  const int32_t n = int32_t(32767.0f * std::min(std::fabs(v), 1.0f) + 0.5f);
  return int16_t(v > 0.0f ? n : -n);
}

// Projects the eight corners of the decal's volume and returns their bounds as left, top, right,
// bottom, clipped to -1..1 with top the larger y. A volume wholly beside the screen collapses: x
// values from 2 to 3 give left 1 and right 1, a rectangle without area.
void zuLightManager::decalScreenRectangle(const uint8_t* params, const zu::sg::zuMatrix& viewProjection,
                                          float out[4]) {
  float position[3], x[3], z[3], projection[3];
  std::memcpy(position, params + kDecalPosition, 12);
  std::memcpy(x, params + kDecalXAxis, 12);
  std::memcpy(z, params + kDecalZAxis, 12);
  std::memcpy(projection, params + kDecalProjection, 12);
  const float widthRatio = get<float>(params, kDecalWidthRatio), heightRatio = get<float>(params, kDecalHeightRatio);
  float corners[8][3];
  int n = 0;
  for (int end = 0; end < 2; ++end) {
    // The start face is narrowed by the two ratios, the end face has its full size.
    const float sx = end ? 1.0f : widthRatio, sz = end ? 1.0f : heightRatio;
    // Measured in lengths of the projection vector, the volume runs from -0.01 to 1.01: a depth of
    // 10 is covered from 0.1 before the position to 0.1 past the end.
    const float along = end ? 1.02f - 0.01f : -0.01f;   // the base is 0.01 before the position
    for (float a : {-1.0f, 1.0f})
      for (float b : {-1.0f, 1.0f}) {
        for (int k = 0; k < 3; ++k) corners[n][k] = position[k] + along * projection[k] + a * x[k] * sx + b * z[k] * sz;
        ++n;
      }
  }
  float minX = 1.0f, minY = 1.0f, maxX = -1.0f, maxY = -1.0f;
  bool front = false, behind = false;
  for (const float(&c)[3] : corners) {
    float clip[4];
    for (int col = 0; col < 4; ++col)
      clip[col] = c[0] * viewProjection.at(0, col) + c[1] * viewProjection.at(1, col) +
                  c[2] * viewProjection.at(2, col) + viewProjection.at(3, col);
    // Such a corner has no place on the screen, so the whole screen is returned: left -1, top 1,
    // right 1, bottom -1.
    if (clip[3] == 0.0f || std::isnan(clip[3])) {
      out[0] = -1.0f, out[1] = 1.0f, out[2] = 1.0f, out[3] = -1.0f;
      return;
    }
    // Dividing by the absolute value keeps a corner behind the viewer on its own side: x 2 with w
    // -4 gives 0.5, where a plain division would mirror it to -0.5.
    const float w = std::fabs(clip[3]);
    const float sx = clip[0] / w, sy = clip[1] / w;
    minX = std::min(minX, sx), maxX = std::max(maxX, sx);
    minY = std::min(minY, sy), maxY = std::max(maxY, sy);
    front |= clip[3] > 0.0f;
    behind |= clip[3] < 0.0f;
  }
  // With corners on both sides of the viewer, the volume crosses the plane where w is zero and its
  // outline runs off to infinity, so the corners alone do not bound it.
  if (front && behind) {
    const auto widen = [](float& lo, float& hi) {
      // The range is stretched away from the centre: -0.6..-0.2 becomes -1..-0.2, and 0.2..0.6
      // becomes 0.2..1. A range that touches or spans zero takes the full -1..1.
      if (hi < 0.0f) lo = -1.0f;
      else if (lo <= 0.0f) lo = -1.0f, hi = 1.0f;
      else hi = 1.0f;
    };
    widen(minX, maxX);
    widen(minY, maxY);
  }
  out[0] = std::max(minX, -1.0f);
  out[1] = std::min(maxY, 1.0f);
  out[2] = std::min(maxX, 1.0f);
  out[3] = std::max(minY, -1.0f);
}

// ---- GPU objects ---------------------------------------------------------------------------------------

void zuLightManager::initializeDecals_(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  // The pipeline goes first, before the shaders and states it was built from are replaced.
  decalPipeline_.reset();
  decalVertexShader_.reset(loadShader(device, kRectangleShader, false));
  decalPixelShader_.reset(loadShader(device, kDecalLightShader, true));
  // One element of two 16-bit values, which matches the pairs decalSnorm16 produces and the 4-byte
  // stride given to the pipeline.
  const zuVertexElement location{"LOCATION", 0, zvkFormat::R16G16_SNORM, 0, 0, 0, 0};
  decalVertexFormat_.reset(device->createVertexFormat(&location, 1));

  zuDepthStencilDesc depth{};
  // The rectangle must cover its pixels whatever lies there; the target has no depth attachment,
  // and depth reaches the program as a texture in slot 5.
  depth.depthEnable = false;
  depth.depthWriteMask = 0;
  depth.depthFunc = uint32_t(zvkCompareOp::ALWAYS);
  decalDepthStencil_.reset(device->createDepthStencilState(depth));
  // Albedo and normal keep their alpha (the flags, the normal's spare); the surface target takes only
  // roughness and metallic. Colour: source over the target by the source's alpha; alpha kept.
  zuBlendDesc blend{};
  // Needed because the third target has another write mask than the first two.
  blend.independentBlendEnable = true;
  constexpr uint8_t kRGB = 0x1 | 0x2 | 0x4, kGB = 0x2 | 0x4;
  for (int i = 0; i < 3; ++i)
    blend.renderTarget[i] = {true, 4, 5, uint32_t(zvkBlendOp::ADD), 0, 1, uint32_t(zvkBlendOp::ADD), i < 2 ? kRGB : kGB};
  decalBlend_.reset(device->createBlendState(blend));
  zuRasterizerDesc raster{};
  if (states && states->getRasterizerState(0)) raster = states->getRasterizerState(0)->desc();
  decalRasterizer_.reset(device->createRasterizerState(raster));

  decalTarget_ = holder ? holder->renderTarget(kDecalTargets) : nullptr;
  // decalTarget_ is null when there is no holder, so the holder can be used below without another
  // test. Leaving here keeps decalPipeline_ null, and renderDecalLights then draws no rectangles.
  if (!decalVertexShader_ || !decalPixelShader_ || !decalTarget_ || !states) return;
  zuPipelineCreateInfo info;
  info.setRenderPass(decalTarget_->currentRenderPass());
  info.setDepthStencilState(decalDepthStencil_.get(), 0);
  info.setBlendState(decalBlend_.get());
  info.setRasterizerState(decalRasterizer_.get());
  info.setVertexFormat(decalVertexFormat_.get(), 4);
  info.setVertexShader(decalVertexShader_.get());
  info.setPixelShader(decalPixelShader_.get());
  info.setPrimitiveTopology(4);
  info.setVertexConstantBuffer(0, holder->getConstantBuffer(0), false, 0);
  info.setPixelConstantBuffer(0, holder->getConstantBuffer(0), false, 0);
  // The push range has to match the pushConstants call in renderDecalLights, which sends the whole
  // parameter block to the pixel stage.
  info.setPixelPushConstants(int32_t(kPushSlot), kDecalParamsSize, 0);
  zuRenderBuffer* gbuffer = holder->renderTarget(kGBuffer);
  for (uint32_t slot = 0; slot <= 5; ++slot) {
    // Slots the program does not declare are left unset.
    if (!decalPixelShader_->hasTextureSlot(int32_t(slot))) continue;
    // Slots 0 to 4 read the G-buffer's attachments of the same number, slot 5 the depth texture.
    zuTexture* texture = slot < 5 ? (gbuffer ? gbuffer->attachment(slot) : nullptr) : holder->getDefaultTexture(kDepthTexture);
    // A negative answer, for a texture without a sampler of its own, becomes sampler 0.
    info.setPixelTexture(slot, texture, std::max(decalPixelShader_->findSamplerSlot(int32_t(slot)), 0));
  }
  zuTexture* white = holder->getDefaultTexture(kWhiteTexture);
  // White fills the slots until the draw: 8 to 11 are set anew for each decal, and 12 when the
  // normal copy is created.
  for (uint32_t i = 0; i < 4; ++i) info.setPixelTexture(kDecalsTextureSlot + i, white, kDecalsLinearSampler);
  info.setPixelTexture(kNormalCopySlot, white, kPointSampler);
  info.setPixelTexture(kDrawRecordsSlot, holder->getBuffer(0), kPointSampler);
  info.setPixelSampler(kPointSampler, states->getSampler(3));
  info.setPixelSampler(kDecalsLinearSampler, states->getSampler(1));
  decalPipeline_.reset(device->createGraphicsPipeline(info));
}

// Releases the framebuffer, pass and group before the texture they refer to. The empty group is
// also what makes renderDecalLights create the copy again.
void zuLightManager::releaseNormalCopy_() {
  decalNormalFramebuffer_.reset();
  decalNormalPass_.reset();
  decalNormalGroup_.reset();
  decalNormalCopy_ = nullptr;
}

// clearDecalLights must run before the list is emptied, because the entries hold their textures as
// plain pointers that are released by hand. The pipeline goes before the states and shaders it
// uses.
void zuLightManager::terminateDecals_() {
  clearDecalLights();
  decals_.clear();   // the vertex buffers and model lists with them
  releaseNormalCopy_();
  decalKeepAlive_ = 0;
  decalPipeline_.reset();
  decalRasterizer_.reset();
  decalBlend_.reset();
  decalDepthStencil_.reset();
  decalVertexFormat_.reset();
  decalPixelShader_.reset();
  decalVertexShader_.reset();
  decalTarget_ = nullptr;
}

// ---- The frame's draw ------------------------------------------------------------------------------------

void zuLightManager::renderDecalLights(zuPBRRenderingPass* pass, zuToolkitResourceHolder* holder,
                                       zuDrawContext& drawContext) {
  if (decalCount_ <= 0) {
    // The normal copy outlives the last decal for a while, so decals that come and go do not
    // recreate it each time. If the count were 3, the third call in a row without decals would
    // release it.
    if (decalNormalCopy_ && --decalKeepAlive_ <= 0) releaseNormalCopy_();
    return;
  }
  // Any frame with decals starts the countdown afresh.
  decalKeepAlive_ = kDecalKeepAliveFrames;
  zuContext* frame = drawContext.context;
  zuDevice* device = drawContext.device ? drawContext.device : device_;
  if (!frame || !device || !holder) return;
  DecalStepScope scope(frame, "RenderDecalLight");

  // The normal copy follows the render size.
  const uint32_t width = drawContext.renderWidth, height = drawContext.renderHeight;
  zuTexture* normal = holder->getDefaultTexture(kNormalTexture);
  if (!normal) return;
  if (!decalNormalGroup_ || decalNormalGroup_->getViewportWidth() != width ||
      decalNormalGroup_->getViewportHeight() != height) {
    releaseNormalCopy_();
    // Taking the normal target's own description gives the copy the same format; only the name
    // changes.
    zuTexture2DDesc desc = normal->desc2D();
    desc.name = "zuLightManager.decalNormalCopy";
    decalNormalCopy_ = device->createTexture2D(desc, nullptr);
    // The pipeline still refers to the texture released above, so its slot has to be pointed at
    // the new copy.
    if (decalPipeline_) decalPipeline_->setPixelTexture(kNormalCopySlot, decalNormalCopy_.get(), kPointSampler);
    decalNormalGroup_.reset(device->createRenderTargetGroup(zuSIZE_RULE_FIXED, 1.0f, {0, 0, width, height, 0.0f, 1.0f}));
    // The copy covers the whole image, so old contents need not be loaded, but the result must be
    // stored for the decals to sample.
    decalNormalGroup_->setColorAttachment(0, decalNormalCopy_.get(), kDontCare, kStore);
    decalNormalPass_.reset(device->createRenderPass(decalNormalGroup_.get(), {0, 0, 1}));
    decalNormalFramebuffer_.reset(device->createFramebuffer(decalNormalPass_.get(), decalNormalGroup_.get()));
  }
  // The copy is made once, before the first decal, so overlapping decals all read the normals as
  // they were before any of them was drawn. A null pass or a task of another type skips the copy.
  if (auto* copy = dynamic_cast<zuCopyTask*>(pass ? pass->getTask(zuPBRRenderingPass::kCopyTask) : nullptr)) {
    copy->setSrc(normal);
    copy->setMode(zuCopyTask::MODE_POINT);
    copy->setBeginPass(true);
    copy->render(device, frame, decalNormalFramebuffer_.get());
  }
  if (!decalPipeline_) return;

  // Every rectangle first (buffer updates stay outside the render passes), then the draws.
  const zu::sg::zuMatrix viewProjection = zu::sg::zuMatrixMultiply(drawContext.viewMatrix, drawContext.projectionMatrix);
  for (int32_t i = 0; i < decalCount_; ++i) {
    DecalEntry& e = decals_[size_t(i)];
    if (e.oneShot) continue;
    // Six vertices of 4 bytes, created at the entry's first use and kept with it. An entry whose
    // buffer cannot be created is passed over here and again in the draw loop.
    if (!e.vertexBuffer) e.vertexBuffer = zuGrab<zuBuffer>(device->createVertexBuffer(4, 6, zvkBufferMemory::GPU, nullptr));
    if (!e.vertexBuffer) continue;
    decalScreenRectangle(e.params, viewProjection, e.screenRect);
    const int16_t left = decalSnorm16(e.screenRect[0]), top = decalSnorm16(e.screenRect[1]),
                  right = decalSnorm16(e.screenRect[2]), bottom = decalSnorm16(e.screenRect[3]);
    // Two triangles that share the diagonal from bottom left to top right, both wound the same
    // way.
    const int16_t vertices[12] = {left, bottom, left, top, right, top, left, bottom, right, top, right, bottom};
    frame->updateBuffer(e.vertexBuffer.get(), 0, kVertexBytes, vertices);
  }
  zuTexture* white = holder->getDefaultTexture(kWhiteTexture);
  // The context's slot 15 override is used when it is set, otherwise its own draw parameter
  // buffer.
  zuDeviceResource* records = drawContext.textureSlot15 ? static_cast<zuDeviceResource*>(drawContext.textureSlot15)
                                                        : drawContext.drawParameterBuffer;
  zuPipeline* pipeline = decalPipeline_.get();
  for (int32_t i = 0; i < decalCount_; ++i) {
    DecalEntry& e = decals_[size_t(i)];
    if (e.oneShot || !e.vertexBuffer) continue;
    // All four slots are set for each decal, since they share one pipeline: a slot left alone
    // would still show the previous decal's texture.
    for (uint32_t t = 0; t < 4; ++t)
      pipeline->setPixelTexture(kDecalsTextureSlot + t, e.textures[t] ? e.textures[t] : white, kDecalsLinearSampler);
    pipeline->setPixelTexture(kDrawRecordsSlot, records, kPointSampler);
    // Has to follow the texture changes and come before the pipeline is bound.
    pipeline->update(device);
    // No clear values are passed: the decal blends over what the G-buffer already holds.
    frame->beginRenderPass(decalTarget_->currentRenderPass(), 0, nullptr, false);
    frame->bindVertexBuffer(0, e.vertexBuffer.get(), 0);
    frame->pushConstants({zvkCMD_PUSH_CONSTANTS_ARGS_CODE, pipeline->getZvkPipeline(), kPixelStageMask, 0,
                          kDecalParamsSize, e.params});
    frame->bindPipeline(pipeline);
    frame->draw(6, 0);
    frame->endRenderPass();
  }
}
