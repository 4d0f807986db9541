// The debug-shape queue. The game's build (TOV_RODUVA) has none: its draw queue lacks the scene
// shapes the queue draws.
#ifndef TOV_RODUVA

#include "zu/gfw/debugdrawer.h"

#include <cstring>
#include <vector>

#include "zu/foundation/singleton.h"
#include "zu/foundation/textencoder.h"

namespace zu::gfw {

namespace {

// 1/255 as a float: a byte of 255 comes out as exactly 1.0 and 128 as about 0.502.
constexpr float kByteToUnit = 0.003921568859368563f;

// Lists: 0 solid shapes, 1 wire shapes (lines and axes too), 2 scene labels, 3 filled rectangles,
// 4 outlined rectangles, 5 screen labels.
constexpr int kSolid = 0, kWire = 1, kLabel3D = 2, kFilled = 3, kOutlined = 4, kLabel2D = 5;

void put3(float* out, const zuVector3& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

// The fourth component is 1, so the request's three stored floats are handed on as a position and
// not as a direction.
zuVector point(const float* p) { return zuVector{p[0], p[1], p[2], 1.0f}; }

// Copies a whole matrix out of a request's data. The axes and box requests fill that field with
// sizeof(r->data) bytes of a matrix, so the field and the matrix must stay the same size: if
// either changes, one of the two copies runs past its source.
zu::sg::zuMatrix matrixOf(const float* data) {
  zu::sg::zuMatrix m;
  std::memcpy(m.m, data, sizeof(m.m));
  return m;
}

// The label as Shift-JIS in the request's field: UTF-8 sequences converted, other bytes as they are,
// cut at a character boundary so that it fits with its terminator.
void copyLabel(char (&field)[zuDebugDrawRequest::kLabelSize], const char* text) {
  if (!text) return;
  // Shift-JIS never takes more bytes than the UTF-8 it came from, and other bytes are copied as they are.
  std::vector<char> converted(std::strlen(text) + 1);
  const char* sjis = zuTextEncoder::encodeUTF8toSJIS(converted.data(), text, converted.size());
  // When the encoder returns null the original text is used, and the cut below then works over its
  // bytes instead.
  if (!sjis) sjis = text;
  // Number of bytes up to the end of the last whole character that still leaves room for the
  // terminator. With a field of 8 bytes and four two-byte characters the ends are 2, 4, 6 and 8; 8
  // exceeds 7, so 6 bytes are kept and no character is split.
  size_t kept = 0;
  for (const char* p = sjis; *p;) {
    uint32_t code = 0;
    const char* after = zuTextEncoder::decodeSJISChar(&code, p);
    // A decoder that does not advance would keep this loop running for ever, so the label ends
    // there.
    if (after == p) break;
    const size_t end = size_t(after - sjis);
    if (end > sizeof(field) - 1) break;
    kept = end;
    p = after;
  }
  std::memcpy(field, sjis, kept);
  field[kept] = '\0';
}

// Forwards each call to a draw queue, so that the passes below are written against
// zuDebugDrawTarget alone and run with another target too. The queue is borrowed: the public
// draw3D and draw2D build one of these on the stack for a single pass.
class DrawQueueTarget final : public zuDebugDrawTarget {
public:
  explicit DrawQueueTarget(zvk::DrawQueue* queue) : q_(queue) {}
  void setBlendFunc(zvk::DrawQueue::BlendFunc func) override { q_->setBlendFunc(func); }
  void setAlphaScale(float scale) override { q_->setAlphaScale(scale); }
  void setColorCorrect(const zuVector& r, const zuVector& g, const zuVector& b) override {
    q_->setColorCorrect(r, g, b);
  }
  void setDepthState(zvk::DrawQueue::DepthState state) override { q_->setDepthState(state); }
  void setCullMode(zvkCullMode mode) override { q_->setCullMode(mode); }
  void drawLineSegment(const zuVector& a, const zuVector& b, bool arrow, const zvkColor& color) override {
    q_->drawLineSegment(a, b, arrow, color);
  }
  void drawSpatialAxes(const zu::sg::zuMatrix& m) override { q_->drawSpatialAxes(m); }
  void drawBox(const zu::sg::zuMatrix& m, const zvkColor& color, bool solid) override { q_->drawBox(m, color, solid); }
  void drawSphere(const zuVector& c, float radius, const zvkColor& color, bool solid) override {
    q_->drawSphere(c, radius, color, solid);
  }
  void drawCapsule(const zuVector& a, const zuVector& b, float radius, const zvkColor& color, bool solid) override {
    q_->drawCapsule(a, b, radius, color, solid);
  }
  void drawTextLabel3D(const zuVector& p, const char* text, float size, const zvkColor& color) override {
    q_->drawTextLabel3D(p, text, size, color);
  }
  void drawTriStrip(const zvk::DrawQueue::Vertex* v, int32_t count) override { q_->drawTriStrip(v, count, nullptr); }
  void drawLineStrip(const zvk::DrawQueue::Vertex* v, int32_t count) override { q_->drawLineStrip(v, count); }
  void drawTextLabel(const zuVector& p, const char* text, float size, const zvkColor& color) override {
    q_->drawTextLabel(p, text, size, color);
  }

private:
  zvk::DrawQueue* q_;
};

// Sets the blending, alpha scale, colour correction, depth and culling that a pass relies on,
// whatever the queue was left with. Nothing puts the former state back afterwards, so whoever
// draws next on the same queue has to set its own.
void setUpState(zuDebugDrawTarget& target, bool depth) {
  target.setBlendFunc(zvk::DrawQueue::BLEND_NONE);
  target.setAlphaScale(1.0f);
  // Identity rows: red, green and blue each pass through unmixed.
  target.setColorCorrect(zuVector{1, 0, 0, 0}, zuVector{0, 1, 0, 0}, zuVector{0, 0, 1, 0});
  target.setDepthState(depth ? zvk::DrawQueue::DEPTH_TEST_WRITE : zvk::DrawQueue::DEPTH_NONE);
  target.setCullMode(zvkCullMode(0));
}

}  // namespace

// The lowest byte gives the first component and the highest the fourth, so 0x80FF0000 becomes {0,
// 0, 1, 0.502}. The top byte needs no mask, since the shift leaves nothing else.
zvkColor zuDebugColor(uint32_t c) {
  return zvkColor{float(c & 0xFF) * kByteToUnit, float((c >> 8) & 0xFF) * kByteToUnit,
                  float((c >> 16) & 0xFF) * kByteToUnit, float(c >> 24) * kByteToUnit};
}

// Registers this object as the IDebugDrawer singleton; the destructor withdraws it again.
zuDebugDrawer::zuDebugDrawer() { zuStonPtr<zvk::IDebugDrawer>::set(this); }

zuDebugDrawer::~zuDebugDrawer() {
  {
    // The inner scope releases the mutex before the singleton is cleared, so that call does not
    // run under the lock.
    std::lock_guard<std::mutex> hold(mutex_);
    // Pending requests are dropped undrawn, and silently: the pool takes them all back at once.
    for (zuDebugDrawRequest*& head : lists_) head = nullptr;
    pool_.reset();
  }
  zuStonPtr<zvk::IDebugDrawer>::clear(this);
}

// Called with the mutex held.
zuDebugDrawRequest* zuDebugDrawer::take(uint8_t kind, uint8_t flags, uint32_t colour, int32_t lifetime) {
  // A null from the pool makes the public calls return without queueing anything: the shape is
  // lost and the caller is not told.
  zuDebugDrawRequest* r = pool_.allocate();
  if (!r) return nullptr;
  r->kind = kind;
  r->flags = flags;
  r->colour = colour;
  r->lifetime = lifetime;
  // The number of 3-D passes finished so far. expire() compares it with the counter to tell
  // whether a scene shape arrived before or after the frame's pass.
  r->pass3D = passes3D_;
  return r;
}

// Puts the request at the head, so a list is walked newest first: A, B, C queued in that order are
// drawn C, B, A. The caller holds the mutex.
void zuDebugDrawer::push(int list, zuDebugDrawRequest* request) {
  request->next = lists_[list];
  lists_[list] = request;
}

// The filled choice is kept twice: the list decides when the rectangle is drawn, and bit 0 of the
// flags tells draw2D whether to make a strip or an outline. Both must agree.
void zuDebugDrawer::drawRectangle(const float corner0[2], const float corner1[2], bool filled, uint32_t colour,
                                  int32_t lifetime) {
  std::lock_guard<std::mutex> hold(mutex_);
  zuDebugDrawRequest* r = take(zuDebugDrawRequest::RECTANGLE, filled ? 1 : 0, colour, lifetime);
  if (!r) return;
  r->data[0] = corner0[0];
  r->data[1] = corner0[1];
  r->data[2] = corner1[0];
  r->data[3] = corner1[1];
  push(filled ? kFilled : kOutlined, r);
}

// The text is copied into the request, so the caller's string need not outlive the call, even when
// the lifetime spans many frames.
void zuDebugDrawer::drawTextLabel(const float position[2], const char* text, float size, uint32_t colour,
                                  int32_t lifetime) {
  std::lock_guard<std::mutex> hold(mutex_);
  zuDebugDrawRequest* r = take(zuDebugDrawRequest::TEXT2D, 0, colour, lifetime);
  if (!r) return;
  r->data[0] = position[0];
  r->data[1] = position[1];
  // One field serves several kinds: the text size here, the radius for spheres and capsules.
  r->value = size;
  copyLabel(r->label, text);
  push(kLabel2D, r);
}

void zuDebugDrawer::drawLineSegment(const zuVector3& from, const zuVector3& to, bool arrow, uint32_t colour,
                                    int32_t lifetime) {
  std::lock_guard<std::mutex> hold(mutex_);
  zuDebugDrawRequest* r = take(zuDebugDrawRequest::LINE, 0, colour, lifetime);
  if (!r) return;
  put3(r->data, from);
  // The two ends lie at floats 0 to 2 and 3 to 5, which is where draw3D reads them; capsules use
  // the same layout.
  put3(r->data + 3, to);
  r->arrow = arrow ? 1 : 0;
  push(kWire, r);
}

void zuDebugDrawer::drawSpatialAxes(const zu::sg::zuMatrix& transform, int32_t lifetime) {
  std::lock_guard<std::mutex> hold(mutex_);
  // The axes have colours of their own; the stored one is never drawn.
  zuDebugDrawRequest* r = take(zuDebugDrawRequest::AXES, 0, 0xFF000000u, lifetime);
  if (!r) return;
  std::memcpy(r->data, transform.m, sizeof(r->data));
  push(kWire, r);
}

void zuDebugDrawer::drawBox(const zu::sg::zuMatrix& transform, bool solid, uint32_t colour, int32_t lifetime) {
  std::lock_guard<std::mutex> hold(mutex_);
  zuDebugDrawRequest* r = take(zuDebugDrawRequest::BOX, solid ? 1 : 0, colour, lifetime);
  if (!r) return;
  std::memcpy(r->data, transform.m, sizeof(r->data));
  // Solid shapes go into the list that is drawn first; the flag set above is what the target
  // receives as its solid argument.
  push(solid ? kSolid : kWire, r);
}

void zuDebugDrawer::drawSphere(const zuVector3& centre, float radius, bool solid, uint32_t colour,
                               int32_t lifetime) {
  std::lock_guard<std::mutex> hold(mutex_);
  zuDebugDrawRequest* r = take(zuDebugDrawRequest::SPHERE, solid ? 1 : 0, colour, lifetime);
  if (!r) return;
  put3(r->data, centre);
  r->value = radius;
  push(solid ? kSolid : kWire, r);
}

void zuDebugDrawer::drawCapsule(const zuVector3& end0, const zuVector3& end1, float radius, bool solid,
                                uint32_t colour, int32_t lifetime) {
  std::lock_guard<std::mutex> hold(mutex_);
  zuDebugDrawRequest* r = take(zuDebugDrawRequest::CAPSULE, solid ? 1 : 0, colour, lifetime);
  if (!r) return;
  put3(r->data, end0);
  put3(r->data + 3, end1);
  r->value = radius;
  push(solid ? kSolid : kWire, r);
}

void zuDebugDrawer::drawTextLabel3D(const zuVector3& position, const char* text, float size, uint32_t colour,
                                    int32_t lifetime) {
  std::lock_guard<std::mutex> hold(mutex_);
  zuDebugDrawRequest* r = take(zuDebugDrawRequest::TEXT3D, 0, colour, lifetime);
  if (!r) return;
  put3(r->data, position);
  r->value = size;
  copyLabel(r->label, text);
  push(kLabel3D, r);
}

void zuDebugDrawer::draw3D(zvk::DrawQueue* queue) {
  // A null queue returns before the pass counter moves, so the next ageing treats the frame as one
  // without a 3-D pass.
  if (!queue) return;
  DrawQueueTarget target(queue);
  draw3D(target);
}

// Draws the three scene lists but removes nothing; requests leave only through the ageing at the
// end of draw2D. The mutex is held during the calls to the target, so a target must not queue
// shapes on this drawer: the mutex is not recursive.
void zuDebugDrawer::draw3D(zuDebugDrawTarget& target) {
  std::lock_guard<std::mutex> hold(mutex_);
  setUpState(target, true);
  // Solid shapes come first, then the wires, and the labels last, over both.
  for (int list : {kSolid, kWire, kLabel3D}) {
    for (const zuDebugDrawRequest* r = lists_[list]; r; r = r->next) {
      const zvkColor colour = zuDebugColor(r->colour);
      const bool solid = (r->flags & 1) != 0;
      switch (r->kind) {
        case zuDebugDrawRequest::LINE:
          target.drawLineSegment(point(r->data), point(r->data + 3), r->arrow != 0, colour);
          break;
        case zuDebugDrawRequest::AXES: target.drawSpatialAxes(matrixOf(r->data)); break;
        case zuDebugDrawRequest::BOX: target.drawBox(matrixOf(r->data), colour, solid); break;
        case zuDebugDrawRequest::SPHERE: target.drawSphere(point(r->data), r->value, colour, solid); break;
        case zuDebugDrawRequest::CAPSULE:
          target.drawCapsule(point(r->data), point(r->data + 3), r->value, colour, solid);
          break;
        case zuDebugDrawRequest::TEXT3D: target.drawTextLabel3D(point(r->data), r->label, r->value, colour); break;
        default: break;
      }
    }
  }
  // Shapes queued from here on were not in this pass: the ageing after it leaves them to the next.
  ++passes3D_;
  // Together with the counter this tells expire() that a pass took place since the last ageing.
  drawn3D_ = true;
}

void zuDebugDrawer::draw2D(zvk::DrawQueue* queue, int32_t elapsed) {
  // Without a queue the requests are not aged either: they stay pending with their lifetimes
  // unchanged.
  if (!queue) return;
  DrawQueueTarget target(queue);
  draw2D(target, elapsed);
}

// Draws the screen lists and then ages all six lists under the same lock. No request can slip in
// between, so a screen shape is drawn at least once before it can expire. In a frame with both
// passes draw3D has to come first.
void zuDebugDrawer::draw2D(zuDebugDrawTarget& target, int32_t elapsed) {
  std::lock_guard<std::mutex> hold(mutex_);
  setUpState(target, false);
  for (int list : {kFilled, kOutlined, kLabel2D}) {
    for (const zuDebugDrawRequest* r = lists_[list]; r; r = r->next) {
      const zvkColor colour = zuDebugColor(r->colour);
      // Labels fill only the first two floats; x1 and y1 are used by the rectangle branch alone.
      const float x0 = r->data[0], y0 = r->data[1], x1 = r->data[2], y1 = r->data[3];
      switch (r->kind) {
        case zuDebugDrawRequest::RECTANGLE:
          if (r->flags & 1) {
            // Corners in zigzag order, as a strip needs them: vertices 0, 1, 2 and 1, 2, 3 make
            // the two triangles.
            const zvk::DrawQueue::Vertex strip[4] = {{x0, y0, 0, 0, 0, colour},
                                                     {x1, y0, 0, 0, 0, colour},
                                                     {x0, y1, 0, 0, 0, colour},
                                                     {x1, y1, 0, 0, 0, colour}};
            target.drawTriStrip(strip, 4);
          } else {
            // Corners in order round the edge, with the first repeated to close the outline.
            const zvk::DrawQueue::Vertex outline[5] = {{x0, y0, 0, 0, 0, colour},
                                                       {x1, y0, 0, 0, 0, colour},
                                                       {x1, y1, 0, 0, 0, colour},
                                                       {x0, y1, 0, 0, 0, colour},
                                                       {x0, y0, 0, 0, 0, colour}};
            target.drawLineStrip(outline, 5);
          }
          break;
        case zuDebugDrawRequest::TEXT2D:
          target.drawTextLabel(zuVector{x0, y0, 0, 1}, r->label, r->value, colour);
          break;
        default: break;
      }
    }
  }
  expire(elapsed);
}

// Called with the mutex held, after the frame's passes.
void zuDebugDrawer::expire(int32_t elapsed) {
  for (int list = 0; list < kListCount; ++list) {
    // Points at the link that leads to the current request, so removing the head needs no case of
    // its own.
    zuDebugDrawRequest** link = &lists_[list];
    while (zuDebugDrawRequest* r = *link) {
      // A scene shape that arrived after this frame's 3-D pass waits for the next one.
      const bool undrawn = list <= kLabel3D && drawn3D_ && r->pass3D == passes3D_;
      if (undrawn) {
        link = &r->next;
      } else if (elapsed >= r->lifetime) {
        *link = r->next;
        // Freed only once it is unlinked, as the pool may hand the memory out again.
        pool_.free(r);
      } else {
        // What remains stays above zero. A lifetime of 50 with 16 elapsed per frame goes 34, 18, 2
        // and is freed at the fourth ageing, after four draws; a lifetime of 0 is freed after its
        // first.
        r->lifetime -= elapsed;
        link = &r->next;
      }
    }
  }
  // Cleared for the next frame, whose ageing must depend on its own 3-D pass.
  drawn3D_ = false;
}

// Walks the list to count it; an index outside the six lists gives 0.
uint32_t zuDebugDrawer::pending(int list) const {
  std::lock_guard<std::mutex> hold(mutex_);
  uint32_t count = 0;
  if (list >= 0 && list < kListCount)
    for (const zuDebugDrawRequest* r = lists_[list]; r; r = r->next) ++count;
  return count;
}

uint32_t zuDebugDrawer::blockCount() const {
  std::lock_guard<std::mutex> hold(mutex_);
  // Counts the pool's chunks, not the requests in use.
  return uint32_t(pool_.chunkCount());
}

}  // namespace zu::gfw

#endif  // TOV_RODUVA
