// The effects kit's host in the game's build (TOV_RODUVA), which hosts no kit: every operation does
// nothing, the kit is never set up, the frame's camera and light values are dropped, nothing is ever
// visible and every count is 0; "vfx:dump" does not exist. The full build's forms are the back end's
// own (engine/effect/src/spfx).

#include "zu/fx/spfx.h"

#if defined(TOV_RODUVA)
namespace zu::fx::spfx {

bool Initialize(const InitializeArgs&) { return false; }
bool isInitialized() { return false; }
void shutdown() {}
void Finalize() {}
void setFogQuery(FogQuery, const void*) {}
void clearFogQuery(const void*) {}
void setPlaySoundProc(PlaySoundProc) {}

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

int32_t drawCallCount(int32_t) { return 0; }
int32_t vertexCount(int32_t) { return 0; }
void memoryStatistics(MemoryStatistics* out) {
  if (out) *out = MemoryStatistics();
}
void registerDebugMethods(zuJsonRpcServer*) {}
void dumpStatistics(zuPackWriter&) {}

}  // namespace zu::fx::spfx
#endif
