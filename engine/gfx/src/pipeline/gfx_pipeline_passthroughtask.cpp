/*
 * Copies a source texture into the first colour attachment of the target framebuffer; both render
 * overloads end in copySource.
 */
#include "zu/gfx/passthroughtask.h"

#include "zu/gfx/context.h"
#include "zu/gfx/rendertarget.h"

bool zuPassThroughTask::initialize(zuDevice*, zuRenderStateSet*, zuToolkitResourceHolder*) { return true; }

void zuPassThroughTask::render(zuDevice*, zuContext* context, zuFramebuffer* destination) { render(context, destination); }

void zuPassThroughTask::render(zuContext* context, zuFramebuffer* target) { copySource(context, src(), target); }

void zuPassThroughTask::copySource(zuContext* context, zuTexture* source, zuFramebuffer* target) {
  zuTexture* colour = target && target->renderTargetGroup() ? target->renderTargetGroup()->colorAttachment(0) : nullptr;
  // A missing context, source or attachment, or a source that is the attachment itself, means no
  // copy.
  if (context && source && colour && source != colour) context->copyTexture(colour, source);
}
