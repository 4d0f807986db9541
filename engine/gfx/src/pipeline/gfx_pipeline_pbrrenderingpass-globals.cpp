// The frame's global shader values: the current view's camera, the frame block every shader of the
// pass reads at constant slot 0, and the effects kit's view of the camera.

#include "zu/gfx/pbrrenderingpass.h"
#include "zu/tov/tov.h"

void zuPBRRenderingPass::setupGlobalShaderValues_(zuContext*, zuDrawContext&) {}

void zuPBRRenderingPass::updateEffectFromView() {}

void zuPBRRenderingPass::updateEffect(const tov::UpdateEffectArg&) {}
