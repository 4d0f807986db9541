#pragma once

// The effects kit's host as the renderer sees it: the camera and light values of each frame, whether a
// render phase has anything to draw, and the bracket and draw of a phase inside a recorded command
// buffer (the draw runs when the command buffer replays, through a pushed function).

#include <cstdint>

struct zvkCommandBufferData;
struct zvkRenderPassData;
class zuTexture;

namespace zu::fx::spfx {

void setViewMatrix(const float matrix[16]);
void setProjectionMatrix(const float matrix[16]);
void setScreenProjectionMatrix(const float matrix[16]);
void setViewportScale(const float scale[4]);
void setScreenSize(int32_t width, int32_t height);
void setLightDirection(const float direction[4]);
void setLightColor(const float color[4]);
void setAmbientColor(const float color[4]);
// Advances the kit by one frame of `deltaTicks` engine ticks.
void update(int32_t deltaTicks);

// True when the kit runs and has a visible instance in render phase `phase` (0-5).
bool hasVisibleEffects(int32_t phase);
void beginRenderRecord(zvkRenderPassData* renderPass, zvkCommandBufferData* commandBuffer, uint64_t frameCounter,
                       uint64_t previousFrameCounter);
void endRenderRecord();
// Called from the pushed function while the command buffer replays.
void setColorSource(zuTexture* texture);
void setDepthSource(zuTexture* texture);
void render(int32_t phase);

// Where no kit runs, a test may stand in for one: while a hook is installed, the visibility query,
// the phase bracket and the replayed draw go to it (the camera and light values are still dropped).
// Null removes it.
class TestHook {
public:
  virtual ~TestHook() = default;
  virtual bool hasVisibleEffects(int32_t phase) = 0;
  virtual void beginRenderRecord(zvkRenderPassData* renderPass, zvkCommandBufferData* commandBuffer,
                                 uint64_t frameCounter, uint64_t previousFrameCounter) = 0;
  virtual void endRenderRecord() = 0;
  virtual void setColorSource(zuTexture* texture) = 0;
  virtual void setDepthSource(zuTexture* texture) = 0;
  virtual void render(int32_t phase) = 0;
};
void setTestHook(TestHook* hook);

}  // namespace zu::fx::spfx
