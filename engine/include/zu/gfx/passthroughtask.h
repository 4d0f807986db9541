#pragma once

// The stand-in that fills a slot of the deferred pass's task table until the slot's own post-effect
// task exists: it keeps the name of the task it stands for, and renders by copying its source into
// the destination's first colour texture when it has both (nothing otherwise). It is also
// a texture copy task.

#include <cstdint>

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

  const char* type() const { return type_; }
  uint32_t variant() const { return variant_; }
  bool ownRenderPass() const { return ownRenderPass_; }

private:
  const char* type_;
  uint32_t variant_ = 0;
  bool ownRenderPass_ = false;
};
