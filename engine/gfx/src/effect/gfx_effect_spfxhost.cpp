// The effects kit's host where no kit runs. In the game's build (TOV_RODUVA) every operation does
// nothing: the kit is never set up, the frame's camera and light values are dropped, nothing is ever
// visible and every count is 0. In the full build the back end's own units give the values and the
// callbacks their work; the frame's update and the phases stay here, where a test may stand in for
// the kit.

#include "zu/fx/spfx.h"

namespace zu::fx::spfx {

#if defined(TOV_RODUVA)
void setViewMatrix(const float*) {}
void setProjectionMatrix(const float*) {}
void setScreenProjectionMatrix(const float*) {}
void setViewportScale(const float*) {}
void setScreenSize(int32_t, int32_t) {}
void setLightDirection(const float*) {}
void setLightColor(const float*) {}
void setAmbientColor(const float*) {}
void setFogQuery(FogQuery, const void*) {}
void clearFogQuery(const void*) {}
void setPlaySoundProc(PlaySoundProc) {}
#endif

namespace {
TestHook* gTestHook = nullptr;
}

void setTestHook(TestHook* hook) { gTestHook = hook; }

void update(int32_t) {}

bool hasVisibleEffects(int32_t phase) { return gTestHook && gTestHook->hasVisibleEffects(phase); }
void beginRenderRecord(zvkRenderPassData* renderPass, zvkCommandBufferData* commandBuffer, uint64_t frameCounter,
                       uint64_t previousFrameCounter) {
  if (gTestHook) gTestHook->beginRenderRecord(renderPass, commandBuffer, frameCounter, previousFrameCounter);
}
void endRenderRecord() {
  if (gTestHook) gTestHook->endRenderRecord();
}
void setColorSource(zuTexture* texture) {
  if (gTestHook) gTestHook->setColorSource(texture);
}
void setDepthSource(zuTexture* texture) {
  if (gTestHook) gTestHook->setDepthSource(texture);
}
void render(int32_t phase) {
  if (gTestHook) gTestHook->render(phase);
}

}  // namespace zu::fx::spfx
