// The pass's output copied onto the back buffer or into a caller's texture.

#include "zu/gfx/pbrrenderingpass.h"

void zuPBRRenderingPass::copyToBackBuffer(zuDevice*) {}

void zuPBRRenderingPass::copyToBackBuffer(zuDevice*, int32_t, int32_t, int32_t, int32_t) {}

void zuPBRRenderingPass::copyToTexture(zuDevice*, zvkTextureData*, bool, bool) {}

void zuPBRRenderingPass::copyToTexture(zuDevice*, zvkTextureData*, int32_t, int32_t, int32_t, int32_t, bool, bool) {}
