/*
 * Blurs the source along per-pixel velocities in a chain of full-screen passes: an optional
 * velocity pass, a tile maximum, a neighbour maximum and a final gather into the destination. Each
 * pass reads what an earlier one drew, so their order in render is fixed. The quality level picks
 * the tile targets, the tile size and the gather shader. Numeric inputs reach the shaders through
 * writeGlobalValues, which fills records of the post-effect block and must use the same quality
 * and velocity map as render.
 */
#include "zu/gfx/motionblur.h"

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/gfx/buffer.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/posteffectblock.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {
// These are base indices to which tileTarget_ adds the quality: 20 to 22 for the tile maximum and
// 24 to 26 for the neighbour maximum.
constexpr int32_t kTileMaxTarget = 20, kNeighborMaxTarget = 24;
constexpr int32_t kRandom2DTexture = 1, kPlaceholderTexture = 9, kDrawRecordsBuffer = 0;
constexpr int32_t kNeighborSlot = 10, kMotionBlurRandomSlot = 11, kVelocitySlot = 12;
constexpr int32_t kMotionBlurLinearSampler = 1, kMotionBlurPointWrapSampler = 3;
// The velocity pass draws through the state set's blend entry that writes no colour: the map keeps
// the velocities the G-buffer wrote.
constexpr int32_t kNoColourBlend = 5;

zuTexture* motionBlurColourOf(zuRenderBuffer* buffer) { return buffer ? buffer->attachment(0) : nullptr; }

// Dereferences the target unchecked, so render relies on the holder having the tile targets for
// the current quality.
void drawInto(zuRenderStateSet* states, zuContext* context, zuRenderBuffer* target, zuPipeline* pipeline) {
  zuToolkitTask::renderFullScreen(states, context, target->framebuffer(), pipeline);
}
}  // namespace

zuMotionBlur::~zuMotionBlur() { terminate(); }

// A higher quality means smaller tiles. Outside 0 to 2 it logs an error and returns 0, which makes
// scaledTile 0 as well.
uint32_t zuMotionBlur::tileSize(int32_t quality) {
  static constexpr uint32_t kTiles[3] = {20, 15, 10};
  if (quality < 0 || quality > 2) {
    zuLogError("<DEBUG_ASSERT> false");
    return 0;
  }
  return kTiles[quality];
}

float zuMotionBlur::scaledTile(int32_t quality, uint32_t height) {
  // The factor is 1/720, so tile sizes are stated for a height of 720 and grow with the output:
  // quality 0 at 1080 gives 20 * 1.5 = 30.
  return float(tileSize(quality)) * float(height) * 0.0013888889f;
}

zuRenderBuffer* zuMotionBlur::tileTarget_(int32_t kind, int32_t quality) const {
  // Null before initialize and after terminate, which is why callers that can run at those times
  // test the result.
  return resHolder_ ? resHolder_->renderTarget(kind + quality) : nullptr;
}

bool zuMotionBlur::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  zuASSERT(!velocityTileMaxPipeline_ && !velocityNeighborMaxPipeline_);
  stateSets_ = states;
  resHolder_ = holder;
  zuTexture* placeholder = holder->getDefaultTexture(kPlaceholderTexture);
  // The pipelines are built against the quality 0 targets and then draw into those of other
  // qualities, so the render passes of all levels must be compatible.
  zuRenderBuffer* tileMax = tileTarget_(kTileMaxTarget, 0);
  zuRenderBuffer* neighborMax = tileTarget_(kNeighborMaxTarget, 0);
  // Shared setup for the pixel passes: both constant buffers first, then extras adds the textures
  // particular to one pass just before creation.
  const auto build = [&](int32_t shader, zuRenderPass* renderPass, const auto& extras) {
    zuPipelineCreateInfo info;
    setupFullScreenPipeline(info, renderPass, states, holder->getPixelShader(shader), holder);
    info.setPixelConstantBuffer(0, holder->getConstantBuffer(0), false, 0);
    info.setPixelConstantBuffer(kPostEffectBlockSlot, holder->getConstantBuffer(kPostEffectBlock), false, 0);
    extras(info);
    return device->createGraphicsPipeline(info);
  };
  // Without a map yet the placeholder fills the slot; render binds the real velocity texture on
  // every call.
  zuTexture* velocity = velocityMap_ ? motionBlurColourOf(velocityMap_) : placeholder;
  velocityTileMaxPipeline_.reset(build(kTileMaxShader, tileMax ? tileMax->currentRenderPass() : nullptr,
                                       [&](zuPipelineCreateInfo& info) { info.setPixelTexture(kSourceSlot, velocity, 0); }));
  velocityNeighborMaxPipeline_.reset(
      build(kNeighborMaxShader, neighborMax ? neighborMax->currentRenderPass() : nullptr,
            [&](zuPipelineCreateInfo& info) { info.setPixelTexture(kSourceSlot, motionBlurColourOf(tileMax), 0); }));
  // Entry 0 serves quality 0 and entry 1 serves the other levels; setQuality and render repeat the
  // same choice.
  const int32_t gatherShaders[2] = {kGatherBilinearShader, kGatherShader};
  for (int32_t i = 0; i < 2; ++i)
    gatherPipelines_[i].reset(build(gatherShaders[i], postEffectRenderPass(holder), [&](zuPipelineCreateInfo& info) {
      // Puts the state set's sampler 0 into slot 3, the slot that the random texture below is
      // sampled with.
      info.setPixelSampler(kMotionBlurPointWrapSampler, states->getSampler(0));
      info.setPixelTexture(kSourceSlot, placeholder, 0);
      // render does not rebind this slot; after initialize, setQuality is what changes it.
      info.setPixelTexture(kNeighborSlot, motionBlurColourOf(neighborMax), kMotionBlurLinearSampler);
      info.setPixelTexture(kMotionBlurRandomSlot, holder->getDefaultTexture(kRandom2DTexture), kMotionBlurPointWrapSampler);
      info.setPixelTexture(kVelocitySlot, velocity, 0);
      info.setPixelTexture(kDrawParameterSlot, holder->getBuffer(kDrawRecordsBuffer), 0);
    }));
  // This pipeline needs the map's own render pass, so without a map it is left for setVelocityMap
  // to build.
  if (velocityMap_) buildVelocityPipeline_(device);
  return true;
}

// Needs velocityMap_, stateSets_ and resHolder_ to be set; both callers check or assign them
// first.
void zuMotionBlur::buildVelocityPipeline_(zuDevice* device) {
  zuPipelineCreateInfo info;
  setupFullScreenPipeline(info, velocityMap_->currentRenderPass(), stateSets_,
                          resHolder_->getPixelShader(kVelocityShader), resHolder_);
  info.setBlendState(stateSets_->getBlendState(kNoColourBlend, false));
  info.setPixelConstantBuffer(0, resHolder_->getConstantBuffer(0), false, 0);
  info.setPixelConstantBuffer(kPostEffectBlockSlot, resHolder_->getConstantBuffer(kPostEffectBlock), false, 0);
  // Temporary input, replaced by prevDepth_ in render.
  info.setPixelTexture(kSourceSlot, resHolder_->getDefaultTexture(0), 0);
  velocityPipeline_.reset(device->createGraphicsPipeline(info));
}

void zuMotionBlur::setVelocityMap(zuDevice* device, zuRenderBuffer* map) {
  // Stored before the build, which reads velocityMap_. If this is called before initialize, the
  // map is just kept and initialize builds the pipeline.
  velocityMap_ = map;
  // Built once and kept when the map changes, so later maps need a render pass compatible with the
  // first one.
  if (!velocityPipeline_ && map && stateSets_) buildVelocityPipeline_(device);
}

// Must follow initialize, because the neighbour pipeline is dereferenced without a check.
void zuMotionBlur::setQuality(zuDevice* device, int32_t quality) {
  if (quality == quality_) return;
  quality_ = quality;
  // The neighbour pass reads the tile target, so its input has to move along with the quality.
  if (zuRenderBuffer* tileMax = tileTarget_(kTileMaxTarget, quality))
    velocityNeighborMaxPipeline_->setPixelTexture(kSourceSlot, motionBlurColourOf(tileMax), 0);
  if (zuRenderBuffer* neighborMax = tileTarget_(kNeighborMaxTarget, quality))
    gatherPipelines_[quality == 0 ? 0 : 1]->setPixelTexture(kNeighborSlot, motionBlurColourOf(neighborMax), kMotionBlurLinearSampler);
  // Only the neighbour pipeline needs an update here; render updates the gather pipeline itself
  // before drawing.
  velocityNeighborMaxPipeline_->update(device);
}

void zuMotionBlur::render(zuDevice* device, zuContext* context, zuFramebuffer* destination) {
  if (!zuASSERT(src_ && prevDepth_ && velocityMap_ && drawParameter_)) return;
  // Runs first because the tile pass below reads the same map.
  if (velocityPipeline_) {
    velocityPipeline_->setPixelTexture(kSourceSlot, prevDepth_.get(), 0);
    velocityPipeline_->update(device);
    drawInto(stateSets_, context, velocityMap_, velocityPipeline_.get());
  }
  velocityTileMaxPipeline_->setPixelTexture(kSourceSlot, motionBlurColourOf(velocityMap_), 0);
  velocityTileMaxPipeline_->update(device);
  drawInto(stateSets_, context, tileTarget_(kTileMaxTarget, quality_), velocityTileMaxPipeline_.get());
  // No binding or update precedes this draw: the input was set by initialize or by the last
  // quality change.
  drawInto(stateSets_, context, tileTarget_(kNeighborMaxTarget, quality_), velocityNeighborMaxPipeline_.get());
  // Must use the same index rule as setQuality, or the neighbour texture would be bound to a
  // pipeline that is not drawn with.
  zuPipeline* gather = gatherPipelines_[quality_ == 0 ? 0 : 1].get();
  gather->setPixelTexture(kSourceSlot, src_.get(), 0);
  gather->setPixelTexture(kVelocitySlot, motionBlurColourOf(velocityMap_), 0);
  gather->setPixelTexture(kDrawParameterSlot, drawParameter_, 0);
  gather->update(device);
  renderFullScreen(stateSets_, context, destination, gather);
}

// Forgets the velocity map and the previous depth as well, so both must be supplied again before
// rendering after a new initialize.
void zuMotionBlur::terminate() {
  velocityTileMaxPipeline_.reset();   // to the releaser
  velocityNeighborMaxPipeline_.reset();
  for (auto& p : gatherPipelines_) p.reset();
  velocityPipeline_.reset();
  velocityMap_ = nullptr;
  stateSets_ = nullptr;
  resHolder_ = nullptr;
  setSrc(nullptr);
  prevDepth_ = nullptr;
}

void zuMotionBlur::writeGlobalValues(uint8_t* block, int32_t sampleCount, bool frontBlur, bool historyInvalid,
                                     uint32_t width, uint32_t height, uint32_t reserveWidth,
                                     uint32_t reserveHeight) const {
  // Without a map the block is left untouched, since the tile record needs the map's viewport.
  if (!velocityMap_) return;
  const float o = scaledTile(quality_, height);
  // The sample count scales with height in the same way as the tiles: 8 samples at 1080 give u =
  // 12, and param0[3] becomes 1/13.
  const float u = float(sampleCount) * float(height) * 0.0013888889f;
  const float w = float(width), h = float(height);
  zuTexture* random = resHolder_ ? resHolder_->getDefaultTexture(kRandom2DTexture) : nullptr;
  // Falls back to 32x32 so that the ratios below stay finite. With that size, 1920x1080 gives 60
  // and 33.75 repeats of the random texture across the screen.
  const float rw = random ? float(random->getWidth()) : 32.0f, rh = random ? float(random->getHeight()) : 32.0f;
  zuRenderBuffer* tileMax = tileTarget_(kTileMaxTarget, quality_);
  zuTexture* tileColour = motionBlurColourOf(tileMax);
  const float tileW = tileMax ? float(tileMax->getViewportWidth()) : 0.0f;
  const float tileH = tileMax ? float(tileMax->getViewportHeight()) : 0.0f;
  // The part of the tile target's attachment its viewport covers.
  const float scaleX = tileColour ? tileW / float(tileColour->getWidth()) : 1.0f;
  // A viewport 54 high in an attachment 64 high gives 0.84375, which keeps lookups inside the part
  // that was drawn.
  const float scaleY = tileColour ? tileH / float(tileColour->getHeight()) : 1.0f;
  zuPostEffectRecord gather{};
  // The blur direction is passed as a sign: -1 for front blur, 1 otherwise.
  gather.param0[0] = o, gather.param0[1] = u, gather.param0[2] = frontBlur ? -1.0f : 1.0f, gather.param0[3] = 1.0f / (u + 1.0f);
  gather.param1[0] = w, gather.param1[1] = h, gather.param1[2] = w / rw, gather.param1[3] = h / rh;
  // Both reserve dimensions must be nonzero, or the reciprocals become infinite.
  gather.param2[0] = 1.0f / float(reserveWidth), gather.param2[1] = 1.0f / float(reserveHeight);
  gather.param2[2] = scaleX, gather.param2[3] = scaleY;
  zuPostEffectPS::write(block, kGatherRecord, gather);
  // Unlike the gather record, which is replaced whole, this one is read back first so that its
  // other fields survive. The neighbour and tile records below are handled the same way.
  zuPostEffectRecord history = zuPostEffectPS::read(block, kHistoryRecord);
  // An invalid history writes 1 here, a valid one 0.5.
  history.param0[2] = 0.01f, history.param0[3] = historyInvalid ? 1.0f : 0.5f;
  zuPostEffectPS::write(block, kHistoryRecord, history);
  zuPostEffectRecord neighbour = zuPostEffectPS::read(block, kNeighborRecord);
  neighbour.param0[0] = tileW, neighbour.param0[1] = tileH, neighbour.param0[2] = o;
  zuPostEffectPS::write(block, kNeighborRecord, neighbour);
  zuPostEffectRecord tile = zuPostEffectPS::read(block, kTileRecord);
  // Takes the map's viewport rather than its texture size, so it describes the area actually
  // drawn.
  tile.param0[0] = float(velocityMap_->getViewportWidth()), tile.param0[1] = float(velocityMap_->getViewportHeight());
  tile.param0[2] = o;
  zuPostEffectPS::write(block, kTileRecord, tile);
}
