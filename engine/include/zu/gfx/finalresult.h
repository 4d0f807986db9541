#pragma once

// The deferred pass's last task: what the frame shows. Normally the finished image of the post-effect
// chain; for the other view kinds a picture of one of the frame's buffers (albedo, normals, depth,
// velocity, occlusion, shadows, object ids, the depth-of-field focus field ...), drawn through the
// holder's post-effect double buffer 0. It then copies the chosen image into the output framebuffer,
// forcing alpha to one while the pass captures frames to files.
//
// Each of its 22 pipelines is built the first time a view asks for it and then kept; a build that
// gives nothing is not kept, so it is tried again at the next request. A view whose pipeline cannot
// be built draws nothing: the task says so in one line and shows the finished image instead.

#include <cstddef>
#include <cstdint>

#include "zu/gfx/deviceobject.h"
#include "zu/gfx/toolkittask.h"
#include "zu/gfx/viewkind.h"

class zuBuffer;
class zuRenderBuffer;

class zuFinalResult : public zuToolkitTask {
public:
  // The pipeline variants, in table order.
  enum Variant : int32_t {
    COVERAGE_COPY = 0,     // "emissive", first draw
    OUTPUT_COPY,           // the output copy of render
    OPAQUE_ALPHA_COPY,     // "albedo"; the capture step
    BLENDED_COPY,          // "emissive", second draw
    FLAGGED_RED,           // "ssao"
    COLOR_ONLY_REMOVAL,    // "ambient", "rawambient", second draw
    LIT_DIFFUSE,           // the lighting views, first draw
    DIFFUSE_REMOVAL,       // the specular and reflection views, second draw
    WORLD_NORMAL,
    FOCUS_FIELD,           // "doffield"
    SUBSURFACE,            // "sss"
    DEPTH,
    VIEW_NORMAL,           // "tangentspacenormal"
    OBJECT_ID,             // "id"
    SHADOW_RED,            // "dlightshadow", "shadow", "staticshadow"
    BLUE_CHANNEL,          // "metallic"
    GREEN_CHANNEL,         // "roughness"
    RED_CHANNEL,           // "staticao"
    LIGHT_MASK,            // "gbuffermask"
    COLOR_ONLY_MASK,       // "coloronlymask"
    VELOCITY,
    WORLD_POSITION,        // "worldpos"
    kVariantCount
  };

  // The 48-byte block pushed to the pixel stage (peParam0_g to peParam2_g): the copy's bias and
  // scale, or the channel views' flag mask (the bits of word 0) and their grey where it fails.
  struct PushParams {
    float param0[4];
    float param1[4];
    float param2[4];
  };
  static_assert(sizeof(PushParams) == 48);
  static_assert(offsetof(PushParams, param0) == 0 && offsetof(PushParams, param1) == 16 &&
                offsetof(PushParams, param2) == 32);

  // The kinds whose pictures are colour images: only they are made opaque for a capture.
  static bool isColorKind(int32_t kind);

  zuFinalResult();
  ~zuFinalResult() override;

  // Keeps the device, states and holder (the variants' builders); builds no pipeline.
  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  // The picture of the output kind, an opaque copy of it while capturing, then its copy into
  // `destination`.
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  // Gives every pipeline to the releaser and forgets the device, states, holder and inputs; the task
  // must be initialised again before it renders.
  void terminate() override;

  // Draws the picture of `kind` where one is needed, starting from double buffer 0's entry 0, and
  // answers the texture that holds it (also `result()`).
  zuTexture* selectOutput(zuDevice* device, zuContext* context, int32_t kind);
  // The variant's pipeline, built on first use; null while it cannot be built.
  zuPipeline* getPipeline(int32_t variant);
  bool hasPipeline(int32_t variant) const { return pipelines_[variant].get() != nullptr; }

  // The inputs the pass assigns before each render (all borrowed; `setSrc` holds the finished image).
  void setOutputKind(int32_t kind) { outputKind_ = kind; }
  int32_t outputKind() const { return outputKind_; }
  void setCaptureActive(bool active) { captureActive_ = active; }
  bool captureActive() const { return captureActive_; }
  void setVelocity(zuTexture* texture) { velocity_ = texture; }
  void setSsrResult(zuTexture* texture) { ssrResult_ = texture; }
  void setDrawIds(zuBuffer* buffer) { drawIds_ = buffer; }
  void setDrawColors(zuBuffer* buffer) { drawColors_ = buffer; }
  void setDrawParameter(zuBuffer* buffer) { drawParameter_ = buffer; }

  // What the pass reads afterwards: the texture holding the output so far (after render, the
  // destination's colour texture), and the texture the last render copied into the destination.
  zuTexture* result() const { return result_; }
  zuTexture* presented() const { return presented_; }

protected:
  // The variant's builder: a new pipeline, or null when it cannot be made (the holder lacks the
  // variant's pixel shader, or the device refused it).
  virtual zuPipeline* buildPipeline(int32_t variant);

private:
  // The double-buffer steps of the views.
  zuRenderBuffer* step();
  void drawIntoNextEntry(zuContext* context, zuPipeline* pipeline, bool clear);
  void push(zuContext* context, zuPipeline* pipeline, const PushParams& params);
  // Whether the pipelines of a use are built; if not, one line (until the variant builds) says the
  // view (or, with no view, the copy) draws nothing, and the caller draws nothing.
  bool pipelinesFor(const char* view, zuPipeline** first, int32_t firstVariant, zuPipeline** second = nullptr,
                    int32_t secondVariant = -1);

  zuDevice* device_ = nullptr;
  zuRenderStateSet* stateSets_ = nullptr;
  zuToolkitResourceHolder* resHolder_ = nullptr;
  int32_t outputKind_ = 0;
  zuTexture* result_ = nullptr;
  zuTexture* presented_ = nullptr;
  zuTexture* velocity_ = nullptr;
  zuTexture* ssrResult_ = nullptr;
  zuBuffer* drawIds_ = nullptr;
  zuBuffer* drawColors_ = nullptr;
  zuBuffer* drawParameter_ = nullptr;
  bool captureActive_ = false;
  zuDeviceObjectOwner<zuPipeline> pipelines_[kVariantCount];
  uint32_t reported_ = 0;   // variants whose failed build has been reported since they last built
};
