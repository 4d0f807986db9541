/*
 * Lights the environment map target from cube maps. One render pass holds everything: a
 * full-screen draw applies the light manager's default maps, then a box for each visible local map
 * adds its contribution on top. Local maps are filtered by layer and by the culling view before
 * drawing. Cube maps are looked up again on every render, with a black texture standing in for
 * missing ones, so changes in the light manager show without rebuilding pipelines.
 */
#include "zu/gfx/envmap.h"

#include <cstring>
#include <vector>

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/gfx/boxvertices.h"
#include "zu/gfx/buffer.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/gpuprofiler.h"
#include "zu/gfx/lightmanager.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/renderqueue.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {

constexpr int32_t kEnvMapBlackTexture = 9;
constexpr int32_t kEnvMapPlaceholderBuffer = 0;
constexpr uint32_t kRadianceSlot = 8, kEnvMapIrradianceSlot = 9, kEnvMapDrawParameterSlot = 15;
constexpr int32_t kEnvMapLinearSamplerSlot = 1;
constexpr int32_t kEnvMapPushSlot = 2;
// The box constants are read by both stages, so the push must name both, matching the two push
// ranges declared in initialize.
constexpr uint32_t kBoxStages = (1u << uint32_t(zvkShaderStage::VERTEX)) | (1u << uint32_t(zvkShaderStage::PIXEL));
const char* const kScopeName = "Write Local Envmap";

// The light manager's current cube maps, the black texture where it has none.
zuTexture* cubeOr(zuTexture* cube, zuToolkitResourceHolder* holder) {
  return cube ? cube : holder->getDefaultTexture(kEnvMapBlackTexture);
}

// The index of the lowest set bit; 32 for none.
uint32_t lowestBit(uint32_t mask) {
  for (uint32_t b = 0; b < 32; ++b)
    if (mask & (1u << b)) return b;
  return 32;
}

}  // namespace

zuEnvMap::zuEnvMap(zuLightManager* lightManager) : lightManager_(lightManager) {}

zuEnvMap::~zuEnvMap() { terminate(); }

zuEnvMap::BoxParam zuEnvMap::boxParam(const float centre[4], float radius, float second, uint32_t layerMask) {
  BoxParam p{};
  p.boxParam0[1] = 7.0f;
  std::memcpy(p.boxParam1, centre, sizeof p.boxParam1);
  p.boxParam2[0] = second;
  p.boxParam2[1] = radius;
  // The bits are copied, not converted: a float holds 24 significant bits, so converting a wide
  // mask would lose some layers.
  std::memcpy(&p.boxParam2[2], &layerMask, 4);
  p.boxParam2[3] = 1.0f;
  // Scale by h and move to the centre (rows of a row-vector matrix), stored transposed.
  const float h = kBoxScale * radius;
  const float m[16] = {h, 0, 0, 0, 0, h, 0, 0, 0, 0, h, 0, centre[0], centre[1], centre[2], 1};
  // The transpose moves the translation from the last row to the last column: centre x, y and z
  // end up at indices 3, 7 and 11.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) p.boxTransform[c * 4 + r] = m[r * 4 + c];
  return p;
}

bool zuEnvMap::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  // The light manager is needed below for the first cube maps, and an existing pipeline must be
  // terminated first.
  if (!zuASSERT(!fillDefaultEnvMapPipeline_ && lightManager_)) return false;
  stateSets_ = states;
  resHolder_ = holder;
  zuRenderBuffer* target = holder->renderTarget(kTarget);
  zuRenderPass* renderPass = target ? target->currentRenderPass() : nullptr;
  // Initial bindings for both pipelines; render replaces them with the maps current at that time.
  zuTexture* radiance = cubeOr(lightManager_->getRadianceCubemap(), holder);
  zuTexture* irradiance = cubeOr(lightManager_->getIrradianceCubemap(), holder);
  {
    zuShader* pixelShader = holder->getPixelShader(kFillPixelShader);
    zuPipelineCreateInfo info;
    setupFullScreenPipeline(info, renderPass, states, pixelShader, holder);
    info.setPixelConstantBuffer(0, holder->getConstantBuffer(0), false, 0);
    info.setPixelTexture(kRadianceSlot, radiance, kEnvMapLinearSamplerSlot);
    info.setPixelTexture(kEnvMapIrradianceSlot, irradiance, kEnvMapLinearSamplerSlot);
    fillDefaultEnvMapPipeline_.reset(device->createGraphicsPipeline(info));
  }
  {
    boxVertices_ = zuCreateBoxVertexTable(device);
    zuShader* pixelShader = holder->getPixelShader(kBoxPixelShader);
    zuPipelineCreateInfo info;
    info.setRenderPass(renderPass);
    // Adds colour and alpha: the maps' weighted colours and weights accumulate.
    info.setBlendState(states->getBlendState(3, true), 0.0f, 0.0f, 0.0f, 0.0f);
    // Depth is neither tested nor written, as far as the flags go, with every option turned off.
    info.setDepthStencilState(states->getDepthStencilState(false, false, false), 0);
    info.setRasterizerState(states->getRasterizerState(2));
    info.setPixelSampler(0, states->getSampler(0));
    info.setPixelSampler(1, states->getSampler(1));
    info.setVertexShader(holder->getVertexShader(kBoxVertexShader));
    info.setPixelShader(pixelShader);
    info.setVertexConstantBuffer(0, holder->getConstantBuffer(0), false, 0);
    info.setVertexConstantBuffer(1, boxVertices_.get(), false, 0);
    info.setPixelConstantBuffer(0, holder->getConstantBuffer(0), false, 0);
    info.setVertexPushConstants(kEnvMapPushSlot, sizeof(BoxParam), 0);
    info.setPixelPushConstants(kEnvMapPushSlot, sizeof(BoxParam), 0);
    bindGBufferTextures(info, pixelShader, holder);
    info.setPixelTexture(kRadianceSlot, radiance, kEnvMapLinearSamplerSlot);
    info.setPixelTexture(kEnvMapIrradianceSlot, irradiance, kEnvMapLinearSamplerSlot);
    // Holder buffer 0 fills the slot, and render falls back to it when no draw parameters are set.
    info.setPixelTexture(kEnvMapDrawParameterSlot, holder->getBuffer(kEnvMapPlaceholderBuffer), 0);
    info.setPrimitiveTopology(4);
    localCubemapPipeline_.reset(device->createGraphicsPipeline(info));
  }
  return true;
}

void zuEnvMap::render(zuDevice* device, zuContext* context, zuFramebuffer*) {
  zuGpuProfileScope profile(context, kScopeName);
  zuDebugMarkerScope marker(context, kScopeName);
  // Checked before resHolder_ is used, because terminate clears both.
  if (!zuASSERT(fillDefaultEnvMapPipeline_)) return;
  zuRenderBuffer* target = resHolder_->renderTarget(kTarget);
  if (!target) return;
  zuSetViewportAndScissor(stateSets_, context, 0, 0, target->getViewportWidth(), target->getViewportHeight(), 0.0f,
                          1.0f);
  context->beginRenderPass(target->currentRenderPass(), 0, nullptr, false);

  zuPipeline* fill = fillDefaultEnvMapPipeline_.get();
  fill->setPixelTexture(kRadianceSlot, cubeOr(lightManager_->getRadianceCubemap(), resHolder_), kEnvMapLinearSamplerSlot);
  fill->setPixelTexture(kEnvMapIrradianceSlot, cubeOr(lightManager_->getIrradianceCubemap(), resHolder_),
                        kEnvMapLinearSamplerSlot);
  // The fill draw comes first in the pass, so the additive boxes build on its result.
  fill->update(device);
  drawFullScreen(context, fill);

  // The local maps the view sees: a layer in common, then the sphere of the box against the view.
  const uint32_t listed = lightManager_->getLocalEnvMapCount();
  const zuLightManager::LocalEnvMap* maps = lightManager_->getLocalEnvMaps();
  if (listed > kMaxLocalEnvMaps) {
    // Logged once per overflow: the flag stays set while the list is too long and is cleared when
    // it fits again, so a persistent excess does not fill the log.
    if (!tooManyLogged_)
      zuLogError("zuEnvMap: %u local environment maps listed; only the first %u are drawn", listed,
                 kMaxLocalEnvMaps);
    tooManyLogged_ = true;
  } else {
    tooManyLogged_ = false;
  }
  const uint32_t count = listed < kMaxLocalEnvMaps ? listed : kMaxLocalEnvMaps;
  zuPipeline* box = localCubemapPipeline_.get();
  if (maps && cullingView_ && box) {
    const uint32_t viewMask = cullingView_->layerMask();
    // With an empty view mask this is 32, but the layer test below then skips each map, so that
    // value does not reach isCulled.
    const uint32_t layer = lowestBit(viewMask);
    // A member list of indices, emptied and refilled on each render so its storage can be reused.
    visible_.clear();
    for (uint32_t j = 0; j < count; ++j) {
      const zuLightManager::LocalEnvMap& map = maps[j];
      if ((viewMask & map.layerMask) == 0) continue;
      // Uses the same kBoxScale * radius that boxParam scales the box by, so a change to one
      // belongs in the other.
      if (cullingView_->isCulled(map.centre, kBoxScale * map.radius, false, layer)) continue;
      visible_.push_back(j);
    }
    for (uint32_t j : visible_) {
      const zuLightManager::LocalEnvMap& map = maps[j];
      // The boxes share one pipeline, so each map's textures are set and updated just before its
      // own draw.
      box->setPixelTexture(kRadianceSlot, cubeOr(map.radiance, resHolder_), kEnvMapLinearSamplerSlot);
      box->setPixelTexture(kEnvMapIrradianceSlot, cubeOr(map.irradiance, resHolder_), kEnvMapLinearSamplerSlot);
      box->setPixelTexture(kEnvMapDrawParameterSlot,
                           drawParameter_ ? static_cast<zuDeviceResource*>(drawParameter_)
                                          : resHolder_->getBuffer(kEnvMapPlaceholderBuffer),
                           0);
      box->update(device);
      context->bindPipeline(box);
      // Pushed per box, since the transform, radius and layer mask differ from map to map.
      const BoxParam param = boxParam(map.centre, map.radius, map.second, map.layerMask);
      context->pushConstants(
          {zvkCMD_PUSH_CONSTANTS_ARGS_CODE, box->getZvkPipeline(), kBoxStages, 0, sizeof(BoxParam), &param});
      context->draw(zuBOX_VERTEX_COUNT, 0);
    }
  }
  // Reached even when no local map is drawn, which keeps the begin and end of the pass paired.
  context->endRenderPass();
}

void zuEnvMap::terminate() {
  fillDefaultEnvMapPipeline_.reset();
  localCubemapPipeline_.reset();
  boxVertices_ = nullptr;
  // initialize asserts on this pointer, so a terminated task cannot be initialised again while it
  // is null.
  lightManager_ = nullptr;
  drawParameter_ = nullptr;
  cullingView_ = nullptr;
  stateSets_ = nullptr;
  resHolder_ = nullptr;
  setSrc(nullptr);
}
