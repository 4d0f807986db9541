/*
 * Each override appends a short text to one public list, so a test can compare the order of the
 * calls and see whether a pointer argument was null.
 */
#pragma once

// Scene-object test doubles: a drawer that records the calls it gets and counts its destruction.

#include <string>
#include <vector>

#include "game/scene/draw/adv_sprite.h"

namespace brisk::game::testing {

class RecordingSprite : public AdvSprite {
 public:
  explicit RecordingSprite(int* destroyed = nullptr) : AdvSprite(nullptr, "RecordingSprite"), destroyed_(destroyed) {}
  ~RecordingSprite() override {
    if (destroyed_) ++*destroyed_;
  }
  void prepare(zvkCommandBufferData*) override { calls.push_back("prepare"); }
  const AdvPassState* record(zvkCommandBufferData*, const AdvPassState* previous) override {
    calls.push_back(previous ? "record after" : "record");
    // The double's own address is a distinct non-null token for the next drawer's `previous`. No
    // AdvPassState lives there, so it may be compared but not read.
    return reinterpret_cast<const AdvPassState*>(this);
  }
  void setTarget(zvkTextureData* target) override { calls.push_back(target ? "target" : "target none"); }
  void setMaskTexture(zvkTextureData* mask) override { calls.push_back(mask ? "mask" : "mask none"); }
  // Logged in tenths, cut toward zero: 0.5 gives "level 5" and 0.25 gives "level 2".
  void setLevel(float level) override { calls.push_back("level " + std::to_string(static_cast<int>(level * 10))); }

  std::vector<std::string> calls;

 private:
  int* destroyed_;
};

}  // namespace brisk::game::testing
