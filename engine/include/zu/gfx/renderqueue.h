#pragma once

// What a rendering pass hands its drawables: the draw item a drawable registers (its callback and
// its subject), the render queues the gathering phase pushes items into with a sort value, the
// eleven-queue set, the queue choice by draw flags and the culling view. The pass owns and drains the
// queues; drawables only push.

#include <cstdint>

#include "zu/sg/transformpiece.h"

struct zuDrawContext;
struct zuDrawItem;

namespace zu::gfx::scene {
struct zuPrimitive;
}

// Called by the pass once per item and phase.
using zuDrawCallback = void (*)(zuDrawContext* argument, const zuDrawItem* item);

struct zuDrawItem {
  zuDrawCallback callback = nullptr;
  void* subject = nullptr;   // a mesh's primitive, a quad ...
};

// A list of draw items with sort values, filled while a pass gathers and drained in the order a
// step needs. The capacity is fixed at construction; the items are copies of what was pushed.
class zuRenderQueue {
public:
  struct Item {
    zuDrawItem entry;
    float sortValue;
  };

  // An item array of `capacity` from the engine allocator; a size the allocator refuses leaves a
  // queue of capacity 0.
  explicit zuRenderQueue(uint32_t capacity);
  ~zuRenderQueue();
  zuRenderQueue(const zuRenderQueue&) = delete;
  zuRenderQueue& operator=(const zuRenderQueue&) = delete;

  // Appends a copy of the item. A full queue logs "<DEBUG_ASSERT> registeredCount_ < maxCount_" and
  // keeps what it has. A sort value that is not finite logs
  // "<DEBUG_ASSERT> !std::isnan(sortValue) && !std::isinf(sortValue)" and is stored as -FLT_MAX or
  // +FLT_MAX (a NaN as +FLT_MAX), so every stored value orders against every other.
  void push(const zuDrawItem& entry, float sortValue);
  // Ascending sort values; items of equal value in no particular order.
  void sort();
  // Calls every item's callback: last to first when the queue is reversed, else first to last. A
  // forward walk reads the count again after each item, so an item pushed onto this queue while it is
  // drawn is drawn in the same walk; a reversed walk draws the items there were at its start. With
  // `clear` the queue is empty afterwards.
  void draw(zuDrawContext* context, bool clear);
  // Draws the items at drawing positions begin to end - 1 (reversed, position p is the item
  // count - 1 - p), then empties the queue when asked. Positions beyond the count are not drawn.
  void drawRange(zuDrawContext* context, uint32_t begin, uint32_t end, bool clear);

  uint32_t count() const { return registeredCount_; }
  uint32_t capacity() const { return maxCount_; }
  bool reverse() const { return reverse_ != 0; }
  void setReverse(bool value) { reverse_ = value ? 1 : 0; }
  void clearCount() { registeredCount_ = 0; }
  // The items in push order, or sorted after `sort`.
  const Item* items() const { return items_; }

private:
  void drawItem(zuDrawContext* context, uint32_t index) const;

  uint8_t reverse_ = 0;
  uint32_t registeredCount_ = 0;
  uint32_t maxCount_ = 0;
  Item* items_ = nullptr;
};

// Eleven queues of one capacity: 0-3 the static objects, 4-10 the others. A mask names queues by
// bit (0x7FF all, 0xF the static group, 0x7F0 the other group); masked operations go in index order.
class zuRenderQueueSet {
public:
  static constexpr uint32_t kQueueCount = 11;
  static constexpr uint32_t kAllMask = 0x7FF;
  static constexpr uint32_t kStaticMask = 0xF;
  static constexpr uint32_t kDynamicMask = 0x7F0;

  explicit zuRenderQueueSet(uint32_t capacity);

  // Pushes into queue `index` (0-10); another index logs "<DEBUG_ASSERT> index < kQueueCount" and
  // stores nothing.
  void push(const zuDrawItem& entry, uint32_t index, float sortValue);
  // Sorts every queue that holds an item.
  void sortAll();
  void clearCounts();
  void setReverse(bool value);
  void drawAll(zuDrawContext* context, bool clear) { drawMasked(context, kAllMask, clear); }
  void drawStatic(zuDrawContext* context, bool clear) { drawMasked(context, kStaticMask, clear); }
  void drawDynamic(zuDrawContext* context, bool clear) { drawMasked(context, kDynamicMask, clear); }
  void drawStaticRange(zuDrawContext* context, uint32_t begin, uint32_t end, bool clear) {
    drawRangeMasked(context, kStaticMask, begin, end, clear);
  }
  void drawDynamicRange(zuDrawContext* context, uint32_t begin, uint32_t end, bool clear) {
    drawRangeMasked(context, kDynamicMask, begin, end, clear);
  }
  // Draws the items whose positions in the masked queues laid end to end (index order, each queue in
  // its drawing order) lie in begin to end - 1. Only the queues holding such items are drawn, and
  // only they are emptied with `clear`: parallel jobs each draw their own range with `clear` false.
  void drawRangeMasked(zuDrawContext* context, uint32_t mask, uint32_t begin, uint32_t end, bool clear);
  uint32_t countStatic() const { return countMasked(kStaticMask); }
  uint32_t countDynamic() const { return countMasked(kDynamicMask); }

  zuRenderQueue& queue(uint32_t index) { return queues_[index]; }
  const zuRenderQueue& queue(uint32_t index) const { return queues_[index]; }

private:
  void drawMasked(zuDrawContext* context, uint32_t mask, bool clear);
  uint32_t countMasked(uint32_t mask) const;

  zuRenderQueue queues_[kQueueCount];
};

// The queue of a set a drawable with these flags goes to: 0-3 static objects, 4-10 the others.
uint32_t zuSelectRenderQueueIndex(bool alphaTest, bool opaque, bool geometryCache, bool staticObject, bool skinned,
                                  bool instanced);

// The view a drawable tests its bounding sphere against before it pushes itself: a transform to clip
// space (row vectors), the viewer's place and direction, and the layers it shows.
class zuCullingView {
public:
  // Disabled (culls nothing), every layer shown.
  zuCullingView();
  virtual ~zuCullingView() = default;

  // Stores the transform, the viewer position and the layer mask, takes the direction from the
  // position towards `aim` (x, y, z; none when they coincide) and enables the view.
  void set(const zu::sg::zuMatrix& matrix, const float* position, const float* aim, uint32_t layerMask);

  // A layer of 32 or more logs "<DEBUG_ASSERT> layerNum < 32" and stands for its bit (layer mod 32).
  // A disabled view culls nothing; a layer whose bit is clear is culled; a radius of 0 or less is never
  // culled. With `useClipTest` (orthographic views such as the shadow cascades) the sphere's extent
  // along three axes is tested against the clip box; otherwise the sphere point nearest to the
  // viewing axis is tested against the view's frustum, and a viewer inside the sphere culls nothing.
  // Virtual so a test can stand in a view of its own.
  virtual bool isCulled(const float* centre, float radius, bool useClipTest, uint32_t layer) const;

  bool enabled() const { return enabled_ != 0; }
  void setEnabled(bool on) { enabled_ = on ? 1 : 0; }
  uint32_t layerMask() const { return layerMask_; }
  const float* position() const { return position_; }
  const float* direction() const { return direction_; }

private:
  bool distanceTestCulls(const float* centre, float radius) const;
  bool clipTestCulls(const float* centre, float radius) const;

  float matrix_[16];
  float position_[4] = {0, 0, 0, 1};
  float direction_[4] = {0, 0, 0, 0};
  uint8_t enabled_ = 0;
  uint32_t layerMask_ = 0xFFFFFFFFu;
};

// Receives every primitive a model or mesh holds (the renderer's after-frame walk).
class zuPrimitiveVisitor {
public:
  virtual ~zuPrimitiveVisitor() = default;
  virtual void visitPrimitive(zu::gfx::scene::zuPrimitive* primitive) = 0;
};
