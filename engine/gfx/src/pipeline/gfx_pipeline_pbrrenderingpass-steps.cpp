// The frame's lighting, lens and finishing steps, the alpha-queue routine and the effects draw.

#include "zu/gfx/pbrrenderingpass.h"

zuTexture* zuPBRRenderingPass::renderLighting_(zuDrawContext&) { return nullptr; }

zuTexture* zuPBRRenderingPass::renderLensEffects_(zuDrawContext&, zuTexture* current) { return current; }

zuTexture* zuPBRRenderingPass::finishImage_(zuDrawContext&, zuTexture* current) { return current; }

zuTexture* zuPBRRenderingPass::renderAlphaQueue_(zuTexture* current, bool, bool, zuDrawContext&, zuRenderQueue*,
                                                 zuRenderBuffer*) {
  return current;
}

void zuPBRRenderingPass::drawEffects_(int32_t, zuRenderBuffer*, zuTexture*, zuTexture*) {}
