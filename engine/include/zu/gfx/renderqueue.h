#pragma once

// What a rendering pass hands its drawables: the draw item a drawable registers (its callback and
// its subject), the render queues the gathering phase pushes items into with a sort value, the
// eleven-queue set, the queue choice by draw flags and the culling view. The pass owns and drains the
// queues; drawables only push.

#include <cstdint>

struct zuRenderArgument;
struct zuDrawItem;

namespace zu::gfx::scene {
struct zuPrimitive;
}

// Called by the pass once per item and phase.
using zuDrawCallback = void (*)(zuRenderArgument* argument, const zuDrawItem* item);

struct zuDrawItem {
  zuDrawCallback callback = nullptr;
  void* subject = nullptr;   // a mesh's primitive, a quad ...
};

class zuRenderQueue {
public:
  virtual ~zuRenderQueue() = default;
  // Appends a copy of the item. A full queue logs "<DEBUG_ASSERT> registeredCount_ < maxCount_" and
  // keeps what it has; a sort value that is not finite logs
  // "<DEBUG_ASSERT> !std::isnan(sortValue) && !std::isinf(sortValue)".
  virtual void push(const zuDrawItem& item, float sortValue) = 0;
};

class zuRenderQueueSet {
public:
  static constexpr uint32_t kQueueCount = 11;
  virtual ~zuRenderQueueSet() = default;
  // Pushes into queue `index` (0-10) of the set.
  virtual void push(const zuDrawItem& item, uint32_t index, float sortValue) = 0;
};

// The queue of a set a drawable with these flags goes to: 0-3 static objects, 4-10 the others.
uint32_t zuSelectRenderQueueIndex(bool alphaTest, bool opaque, bool geometryCache, bool staticObject, bool skinned,
                                  bool instanced);

class zuCullingView {
public:
  virtual ~zuCullingView() = default;
  // A disabled view culls nothing; a layer outside the view's mask is culled; a radius of 0 or less is
  // never culled; otherwise the sphere is tested against the view (`swept`: the shadow cascades'
  // clip test, else the camera's distance test).
  virtual bool isCulled(const float* centre, float radius, bool swept, uint32_t layer) const = 0;
};

// Receives every primitive a model or mesh holds (the renderer's after-frame walk).
class zuPrimitiveVisitor {
public:
  virtual ~zuPrimitiveVisitor() = default;
  virtual void visitPrimitive(zu::gfx::scene::zuPrimitive* primitive) = 0;
};
