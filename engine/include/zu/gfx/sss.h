#pragma once

// The subsurface blur of the diffuse light (task slot 37): an x pass from "Diffuse" (the first
// colour texture of holder render target 3) into a work target the pass hands it, and a y pass from
// there back into "Diffuse". The renderer keeps the effect switched off; its two programs write
// (1, 1, 1, 1) and read nothing.

#include <memory>

#include "zu/gfx/deviceobject.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkittask.h"

class zuPipeline;

class zuSSS final : public zuToolkitTask {
public:
  static constexpr int32_t kXPixelShader = 40, kYPixelShader = 41;   // "sssblur_x", "sssblur_y"
  static constexpr int32_t kDiffuseTarget = 3;                       // holder render target

  zuSSS() = default;
  ~zuSSS() override;

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  // The two passes (`destination` is not used).
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;

  // The intermediate target, set by the pass before every render (borrowed).
  void setWork(zuRenderBuffer* work) { work_ = work; }
  zuRenderBuffer* diffuseTarget() const { return diffuseTarget_.get(); }
  zuPipeline* xPipeline() const { return xPipeline_.get(); }
  zuPipeline* yPipeline() const { return yPipeline_.get(); }

private:
  zuRenderStateSet* stateSets_ = nullptr;
  zuDeviceObjectOwner<zuPipeline> xPipeline_, yPipeline_;
  std::unique_ptr<zuRenderBuffer> diffuseTarget_;
  zuRenderBuffer* work_ = nullptr;
};
