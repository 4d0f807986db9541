#pragma once

// zuDebugDrawer: the renderer's one debug-shape queue (zvk::IDebugDrawer). Shapes are kept in six
// lists of pooled requests until their lifetime runs out; once a frame the renderer has the 3-D lists
// recorded into its draw queue (draw3D), then the 2-D lists (draw2D), which also ages every request
// by the frame's elapsed ticks and frees the expired ones. Everything runs under one mutex, so a
// pass never sees a half-filled request, and a 3-D shape queued after this frame's 3-D pass is kept
// for the next frame's instead of expiring undrawn. While a queue lives it is the registered
// debug drawer (zuStonPtr<zvk::IDebugDrawer>); there is at most one at a time. Not in TOV_RODUVA.

#include <cstdint>
#include <mutex>

#include "zu/foundation/pool.h"
#include "zu/zvk/debugdrawer.h"
#include "zu/zvk/drawqueue.h"

namespace zu::gfw {

// What the queue's passes issue, call for call as zvk::DrawQueue takes them: the draw queue itself
// behind zuDrawQueueDebugTarget, a recorder in tests.
class zuDebugDrawTarget {
public:
  virtual ~zuDebugDrawTarget() = default;
  virtual void setBlendFunc(zvk::DrawQueue::BlendFunc func) = 0;
  virtual void setAlphaScale(float scale) = 0;
  virtual void setColorCorrect(const zuVector& red, const zuVector& green, const zuVector& blue) = 0;
  virtual void setDepthState(zvk::DrawQueue::DepthState state) = 0;
  virtual void setCullMode(zvkCullMode mode) = 0;
  virtual void drawLineSegment(const zuVector& a, const zuVector& b, bool arrow, const zvkColor& color) = 0;
  virtual void drawSpatialAxes(const zu::sg::zuMatrix& matrix) = 0;
  virtual void drawBox(const zu::sg::zuMatrix& matrix, const zvkColor& color, bool solid) = 0;
  virtual void drawSphere(const zuVector& center, float radius, const zvkColor& color, bool solid) = 0;
  virtual void drawCapsule(const zuVector& a, const zuVector& b, float radius, const zvkColor& color, bool solid) = 0;
  virtual void drawTextLabel3D(const zuVector& position, const char* text, float size, const zvkColor& color) = 0;
  virtual void drawTriStrip(const zvk::DrawQueue::Vertex* vertices, int32_t count) = 0;
  virtual void drawLineStrip(const zvk::DrawQueue::Vertex* vertices, int32_t count) = 0;
  virtual void drawTextLabel(const zuVector& position, const char* text, float size, const zvkColor& color) = 0;
};

// One queued shape.
struct zuDebugDrawRequest {
  enum Kind : uint8_t { LINE, AXES, BOX, SPHERE, CAPSULE, RECTANGLE, TEXT2D, TEXT3D };
  static constexpr size_t kLabelSize = 52;
  zuDebugDrawRequest* next = nullptr;
  uint8_t kind = 0;
  uint8_t flags = 0;  // bit 0: solid or filled
  uint8_t arrow = 0;
  // Line: from (0-2), to (3-5). Axes, box: the matrix (0-15). Sphere: centre (0-2). Capsule: ends
  // (0-2, 3-5). Rectangle: x0, y0, x1, y1 (0-3). Labels: the position (0-1 or 0-2).
  float data[16] = {};
  float value = 0;  // radius, or the text size
  char label[kLabelSize] = {};
  uint32_t colour = 0;
  int32_t lifetime = 0;
  uint32_t pass3D = 0;  // the 3-D pass count when queued
};

class zuDebugDrawer final : public zvk::IDebugDrawer, public zuMemoryAllocatable<zuDebugDrawer> {
public:
  using zuMemoryAllocatable<zuDebugDrawer>::operator new;
  using zuMemoryAllocatable<zuDebugDrawer>::operator delete;
  using zvk::IDebugDrawer::drawBox;

  static constexpr int kListCount = 6;
  static constexpr int kBlockSize = 128;

  zuDebugDrawer();
  ~zuDebugDrawer() override;
  zuDebugDrawer(const zuDebugDrawer&) = delete;
  zuDebugDrawer& operator=(const zuDebugDrawer&) = delete;

  void drawRectangle(const float corner0[2], const float corner1[2], bool filled, uint32_t colour,
                     int32_t lifetime) override;
  void drawTextLabel(const float position[2], const char* text, float size, uint32_t colour,
                     int32_t lifetime) override;
  void drawLineSegment(const zuVector3& from, const zuVector3& to, bool arrow, uint32_t colour,
                       int32_t lifetime) override;
  void drawSpatialAxes(const zu::sg::zuMatrix& transform, int32_t lifetime) override;
  void drawBox(const zu::sg::zuMatrix& transform, bool solid, uint32_t colour, int32_t lifetime) override;
  void drawSphere(const zuVector3& centre, float radius, bool solid, uint32_t colour, int32_t lifetime) override;
  void drawCapsule(const zuVector3& end0, const zuVector3& end1, float radius, bool solid, uint32_t colour,
                   int32_t lifetime) override;
  void drawTextLabel3D(const zuVector3& position, const char* text, float size, uint32_t colour,
                       int32_t lifetime) override;

  // The 3-D lists (solid shapes, wire shapes, 3-D labels), newest first, in depth-tested state.
  void draw3D(zvk::DrawQueue* queue);
  void draw3D(zuDebugDrawTarget& target);
  // The 2-D lists (filled and outlined rectangles, labels), newest first, then the ageing: a request
  // whose lifetime is at most `elapsed` is freed, the others lose `elapsed`.
  void draw2D(zvk::DrawQueue* queue, int32_t elapsed);
  void draw2D(zuDebugDrawTarget& target, int32_t elapsed);

  // Requests waiting in each list, and the pool's blocks.
  uint32_t pending(int list) const;
  uint32_t blockCount() const;

private:
  zuDebugDrawRequest* take(uint8_t kind, uint8_t flags, uint32_t colour, int32_t lifetime);
  void push(int list, zuDebugDrawRequest* request);
  void expire(int32_t elapsed);

  mutable std::mutex mutex_;
  zuPool<zuDebugDrawRequest, kBlockSize> pool_;
  zuDebugDrawRequest* lists_[kListCount] = {};
  uint32_t passes3D_ = 0;     // 3-D passes run so far
  bool drawn3D_ = false;      // a 3-D pass ran since the last ageing
};

// zvkColor of a 0xAABBGGRR colour.
zvkColor zuDebugColor(uint32_t colour);

}  // namespace zu::gfw
