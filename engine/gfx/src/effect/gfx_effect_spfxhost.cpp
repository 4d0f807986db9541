// The effects kit's host where no kit runs: nothing is ever visible, a phase bracket records nothing,
// and the frame's camera and light values are dropped.

#include "zu/fx/spfx.h"

namespace zu::fx::spfx {

void setViewMatrix(const float*) {}
void setProjectionMatrix(const float*) {}
void setScreenProjectionMatrix(const float*) {}
void setViewportScale(const float*) {}
void setScreenSize(int32_t, int32_t) {}
void setLightDirection(const float*) {}
void setLightColor(const float*) {}
void setAmbientColor(const float*) {}
void update(int32_t) {}

bool hasVisibleEffects(int32_t) { return false; }
void beginRenderRecord(zvkRenderPassData*, zvkCommandBufferData*, uint64_t, uint64_t) {}
void endRenderRecord() {}
void setColorSource(zuTexture*) {}
void setDepthSource(zuTexture*) {}
void render(int32_t) {}

}  // namespace zu::fx::spfx
