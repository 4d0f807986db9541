/*
 * Fills the mip chain of hiZ_'s first attachment with one downsample draw per level, each reading
 * the level before it. It needs initialize and a hiZ_ target, and ignores the framebuffer passed
 * to render.
 */
#include "zu/gfx/hizbuilder.h"

#include <algorithm>

#include "zu/foundation/assert.h"
#include "zu/gfx/downsampledepth.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/texture.h"

// Halves once per level, rounding down but never below 1: size 5 gives 2 at level 1 and 1 at level
// 3. The shift stops at 31 because shifting a 32-bit value by 32 or more is undefined.
uint32_t zuHiZBuilder::levelSize(uint32_t size, uint32_t level) { return std::max(size >> std::min(level, 31u), 1u); }

zuHiZBuilder::~zuHiZBuilder() { terminate(); }

bool zuHiZBuilder::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  if (!zuASSERT(!stateSets_ && !downSampler_)) return false;
  stateSets_ = states;
  downSampler_.reset(new zuDownsampleDepth);
  downSampler_->initialize(device, states, holder);
  return true;
}

void zuHiZBuilder::render(zuDevice* device, zuContext* context, zuFramebuffer*) {
  lastDraws_ = 0;
  if (!zuASSERT(hiZ_) || !downSampler_) return;
  zuTexture* pyramid = hiZ_->attachment(0);
  const uint32_t levels = pyramid ? pyramid->getMipLevels() : 0;
  if (levels <= 1) return;
  // Levels must go upwards, since level n is made from the finished level n - 1; level 0 has to be
  // filled beforehand.
  for (uint32_t level = 1; level < levels; ++level) {
    // Narrows the view to the single source mip, so that the draw does not sample the mip it is
    // rendering to.
    pyramid->setViewRange(level - 1, 1, 0, 1);
    zuRenderPass* renderPass = hiZ_->getRenderPass(device, zuSubresource{level, 0, 1});
    downSampler_->setSrc(pyramid);
    downSampler_->render(device, context, renderPass);
    ++lastDraws_;
  }
}

void zuHiZBuilder::terminate() {
  downSampler_.reset();   // to the releaser
  stateSets_ = nullptr;
}
