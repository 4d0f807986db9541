// The effects kit's host where no kit runs: nothing is ever visible, a phase bracket records nothing,
// and the frame's camera and light values are dropped; unless a test has installed its stand-in.

#include "zu/fx/spfx.h"

namespace zu::fx::spfx {

namespace {
TestHook* gTestHook = nullptr;
}

void setTestHook(TestHook* hook) { gTestHook = hook; }

void setViewMatrix(const float*) {}
void setProjectionMatrix(const float*) {}
void setScreenProjectionMatrix(const float*) {}
void setViewportScale(const float*) {}
void setScreenSize(int32_t, int32_t) {}
void setLightDirection(const float*) {}
void setLightColor(const float*) {}
void setAmbientColor(const float*) {}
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
