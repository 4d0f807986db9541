#pragma once

// The stand-in that fills a slot of the deferred pass's task table until the slot's own post-effect
// task exists: it keeps the name of the task it stands for, and renders by copying its source into
// the destination's first colour texture when it has both (nothing otherwise). It is also
// a texture copy task.

#include <cstdint>

class zuBuffer;
class zuRenderBuffer;

#include "zu/gfx/texturesave.h"
#include "zu/gfx/toolkittask.h"

class zuPassThroughTask final : public zuToolkitTask, public zuTextureCopyTask {
public:
  // `type`: the stem of the task it stands for ("bloomblur", "copytask" ...), a literal.
  explicit zuPassThroughTask(const char* type) : type_(type) {}

  // Nothing to make: answers true (the owner sets the initialised flag).
  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  // Drops the source.
  void terminate() override { setSrc(nullptr); }

  // zuTextureCopyTask: the source is the task's source; the variant and the render-pass switch are
  // kept (a copy needs neither).
  void setSource(zuTexture* texture) override { setSrc(texture); }
  void setVariant(uint32_t variant) override { variant_ = variant; }
  void setOwnRenderPass(bool own) override { ownRenderPass_ = own; }
  void render(zuContext* context, zuFramebuffer* target) override;

  // Copies `source` into the first colour texture of `target` when there are both (and they differ).
  static void copySource(zuContext* context, zuTexture* source, zuFramebuffer* target);

  // A task that is not built yet is off: the frame skips the steps that run only when their task
  // reports itself enabled. A test turns it on to see such a step run.
  bool isEnabled() const override { return enabled_; }
  void setEnabled(bool on) { enabled_ = on; }

  // What the frame hands the task this slot stands for beside its source, kept as it was given (all
  // borrowed) until that task's own class takes it.
  struct FrameInputs {
    zuBuffer* drawParameter = nullptr;        // the draw records
    zuRenderBuffer* result = nullptr;         // reflections: this frame's result
    zuRenderBuffer* previousResult = nullptr; // reflections: the last frame's
    zuTexture* previousDepth = nullptr;       // reflections: the last frame's depth
    uint32_t width = 0, height = 0;           // mip building: the level drawn
    uint32_t level = 0;                       // mip building: the level read
    // The frame's own steps:
    uint32_t cascadeCount = 0;                 // shadow moments: 1 (single shadow) or 4
    bool shadowsOn = false;                    // shadow resolve
    int32_t filterType = 0;                    // shadow resolve: the shadow filter type
    int32_t viewKind = 0;                      // shadow resolve
  };
  FrameInputs frameInputs;

  const char* type() const { return type_; }
  uint32_t variant() const { return variant_; }
  bool ownRenderPass() const { return ownRenderPass_; }

private:
  const char* type_;
  uint32_t variant_ = 0;
  bool ownRenderPass_ = false;
  bool enabled_ = false;
};
