#pragma once

// The bloom composite: up to four images summed with per-input weights in one full-screen draw
// (input i read at the used-part coordinate where component i of the first vector is 1, at the
// whole-texture coordinate where it is 0; weighed by component i of the second; alpha the scalar).
// The pipeline's bindings are refreshed only after an input changed.

#include <cstdint>

#include "zu/gfx/pipeline.h"
#include "zu/gfx/toolkittask.h"

class zuBloomComposite final : public zuToolkitTask {
public:
  static constexpr int32_t kPixelShader = 32;   // "bloomcomposite"
  static constexpr int32_t kInputCount = 4;

  zuBloomComposite() = default;
  ~zuBloomComposite() override;

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;

  // Stores the texture and marks the inputs changed when it differs from input `index`'s.
  void setInput(int32_t index, zuTexture* texture);
  void setWeights(const float first[4], const float second[4], float scalar);
  zuTexture* input(int32_t index) const { return index >= 0 && index < kInputCount ? inputs_[index] : nullptr; }
  bool inputsChanged() const { return inputsChanged_; }
  // How many renders refreshed the pipeline's bindings.
  uint32_t binds() const { return binds_; }
  const float* block() const { return block_; }

private:
  zuRenderStateSet* stateSets_ = nullptr;
  zuDeviceObjectOwner<zuPipeline> pipeline_;
  zuTexture* inputs_[kInputCount] = {};
  float block_[12] = {};
  bool inputsChanged_ = true;
  uint32_t binds_ = 0;
};
