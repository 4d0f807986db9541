// The post-effect block: the 64 slots the post-effect shaders read at constant slot 2, rebuilt from
// zero every full frame.

#include "zu/gfx/pbrrenderingpass.h"

void zuPBRRenderingPass::setupPostEffectValues_(zuDrawContext&, zuDevice*, const void*) {}

bool zuPBRRenderingPass::isSSRAvailable_() const { return false; }
