#pragma once

// The effects kit as a test sees it where no kit runs: which phases are visible, and each call in
// order, those made while a frame records apart from those made when the command buffer replays.
// Installed for its life.

#include <cstdint>
#include <string>
#include <vector>

#include "zu/fx/spfx.h"

namespace gfx::testing {

class FakeEffectsHost final : public zu::fx::spfx::TestHook {
public:
  FakeEffectsHost() { zu::fx::spfx::setTestHook(this); }
  ~FakeEffectsHost() override { zu::fx::spfx::setTestHook(nullptr); }

  bool hasVisibleEffects(int32_t phase) override { return phase >= 0 && phase < 6 && visible[phase]; }
  void beginRenderRecord(zvkRenderPassData* renderPass, zvkCommandBufferData* commandBuffer, uint64_t frameCounter,
                         uint64_t previousFrameCounter) override {
    calls.push_back("begin");
    beginRenderPass = renderPass, beginCommandBuffer = commandBuffer;
    counters[0] = frameCounter, counters[1] = previousFrameCounter;
  }
  void endRenderRecord() override { calls.push_back("end"); }
  void setColorSource(zuTexture* texture) override {
    calls.push_back("colour");
    colour = texture;
  }
  void setDepthSource(zuTexture* texture) override {
    calls.push_back("depth");
    depth = texture;
  }
  void render(int32_t phase) override { calls.push_back("render " + std::to_string(phase)); }

  bool visible[6] = {};
  std::vector<std::string> calls;
  zvkRenderPassData* beginRenderPass = nullptr;
  zvkCommandBufferData* beginCommandBuffer = nullptr;
  uint64_t counters[2] = {};
  zuTexture* colour = nullptr;
  zuTexture* depth = nullptr;
};

}  // namespace gfx::testing
