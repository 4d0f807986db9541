#include "zu/gfx/passthroughtask.h"

#include <cstring>

#include "zu/gfx/context.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace {

// The holder target the task of this type writes and the lighting reads as a factor; -1 for none.
int32_t factorTargetOf(const char* type) {
  if (std::strcmp(type, "ssao") == 0) return 6;
  if (std::strcmp(type, "shadowresolver") == 0) return 7;
  return -1;
}

}  // namespace

bool zuPassThroughTask::initialize(zuDevice*, zuRenderStateSet*, zuToolkitResourceHolder* holder) {
  holder_ = holder;
  targetWhite_ = false;
  return true;
}

void zuPassThroughTask::render(zuDevice*, zuContext* context, zuFramebuffer* destination) {
  const int32_t factorTarget = factorTargetOf(type_);
  if (factorTarget < 0) {
    render(context, destination);
    return;
  }
  zuRenderBuffer* target = holder_ ? holder_->renderTarget(factorTarget) : nullptr;
  if (targetWhite_ || !context || !target || !target->renderTargetGroup()) return;
  const zvkClearValue white{{1.0f, 1.0f, 1.0f, 1.0f}};
  context->clearRenderTarget(target->renderTargetGroup(), 0, white, {0, 0xFFFFFFFFu, 0, 0xFFFFFFFFu});
  targetWhite_ = true;
}

void zuPassThroughTask::render(zuContext* context, zuFramebuffer* target) { copySource(context, src(), target); }

void zuPassThroughTask::copySource(zuContext* context, zuTexture* source, zuFramebuffer* target) {
  zuTexture* colour = target && target->renderTargetGroup() ? target->renderTargetGroup()->colorAttachment(0) : nullptr;
  if (context && source && colour && source != colour) context->copyTexture(colour, source);
}
