#pragma once

// zvk::DrawQueue: immediate-mode drawing over zvk. The caller sets render state and issues
// primitives one call at a time; the queue converts them at once into 24-byte GPU vertices and
// 16-bit indices and groups everything drawn in one state into one indexed draw (a batch). Up to
// four textures share a batch through a per-vertex slot number. `flush` submits the work; up to
// eight submissions may be outstanding before the queue waits for the oldest.
//
// One thread at a time per queue. Textures and attachments are referenced, not retained: they must
// live until the work that uses them has been submitted.
//
// The game's build (TOV_RODUVA) offers no line segments, no scene labels and no camera, and its
// screen labels are drawn at size 1.

#include <cstdint>
#include <memory>

#include "zu/foundation/reference.h"
#include "zu/foundation/vector.h"
#include "zu/sg/transformpiece.h"
#include "zu/zvk/zvk.h"

struct zvkColor {
  float r, g, b, a;
};

namespace zvk {
class DrawQueue;
}

// The queue's owning pointer destroys it through DrawQueue::destroy.
template <>
struct zuOwnsDefaultDelete<zvk::DrawQueue> {
  void operator()(zvk::DrawQueue* queue) const;
};

namespace zvk {

using zu::sg::zuMatrix;

using UniqueDrawQueue = std::unique_ptr<DrawQueue, zuOwnsDefaultDelete<DrawQueue>>;

class ZU_API DrawQueue {
 public:
  struct Vertex {
    float x, y, z;
    float u, v;
    zvkColor color;
  };
  // A vertex whose colour is given as bytes: drawn exactly as the Vertex whose channels are each
  // byte × (1 / 255), without the conversion to floats and back.
  struct ByteColorVertex {
    float x, y, z;
    float u, v;
    uint8_t r, g, b, a;
  };

  // Bit 0: depth test (less or equal); bit 1: depth write.
  enum DepthState : int32_t { DEPTH_NONE = 0, DEPTH_TEST = 1, DEPTH_WRITE = 2, DEPTH_TEST_WRITE = 3 };

  // What pushAttrib saves.
  enum Attrib : uint32_t { ATTRIB_ATTACHMENT = 1, ATTRIB_VIEWPORT = 2, ATTRIB_ALL = 3 };

  // Blend equations; the alpha test discards fragments whose alpha × alpha scale is below 0.01
  // (never for NONE and ADD_DST_BY_ALPHA), and the alpha written is saturate(alpha × scale + bias).
  enum BlendFunc : int32_t {
    BLEND_NONE = 0,               // opaque overwrite, alpha written 0
    BLEND_ALPHA_TEST = 1,         // alpha-tested overwrite, alpha written 1
    BLEND_MULTIPLY = 2,           // destination × source colour
    BLEND_ADD = 3,                // additive, alpha written 1
    BLEND_SUBTRACT = 4,           // subtractive, alpha written 1
    BLEND_ALPHA = 5,              // alpha blending
    BLEND_ADD_ALPHA = 6,          // additive weighted by alpha
    BLEND_SUBTRACT_ALPHA = 7,     // subtractive weighted by alpha
    BLEND_ADD_DST_BY_ALPHA = 8,   // source + destination × source alpha
  };

  // A new queue drawing into the instance's swap-chain texture; empty when it cannot be made.
  static UniqueDrawQueue create(Instance* instance);
  // Waits for all submitted work, releases every GPU object and frees the queue.
  void destroy();

  // Either may be null (null colour: the swap-chain texture). Resets viewport and scissor to the
  // target's size. zvkERROR_INVALID_ARGS when neither target exists or their sizes differ.
  zvkStatus setAttachment(Texture* color, Texture* depth);
  // Clears before the next batch drawn; either pointer may be null. A depth clear without a depth
  // attachment is dropped.
  void clear(const zvkClearValue* color, const zvkClearValue* depth);

  void setViewport(const zvkViewport& viewport);
  // Applied as its intersection with the viewport.
  void setScissor(const zvkRect2D& scissor);
  void setBlendFunc(BlendFunc func);
  void setBlendEnable(bool enable);   // BLEND_ALPHA or BLEND_NONE
  void setColorWriteMask(uint32_t mask);
  void setAlphaScale(float scale);
  void setCullMode(zvkCullMode mode);
  void setDepthState(DepthState state);
  // Output red, green, blue = each row dotted with (r, g, b, 1).
  void setColorCorrect(const zuVector& red, const zuVector& green, const zuVector& blue);
  // (r, g, b, 1) times the upper 4 × 3 part of m (row after row); m[15] becomes the alpha scale.
  void setColorCorrectMatrix(const float* m);
  void setViewProjection(const float* m);
  void setViewProjection(const zuMatrix& m);
  // Pixel coordinates of the viewport: origin top left, y down, depth -z/1024.
  void setOrthoView();
#ifndef TOV_RODUVA
  // Where arrow heads and axes are sized from.
  void setCamera(const zuVector3& position, zuRadian angle);
#endif
  // Takes effect for textured primitives queued afterwards.
  void setSamplerState(zvkFilter filter, zvkAddressMode addressMode);
  // Perspective x is scaled by viewport height / width when on (the default).
  void setAdjustAspectRatio(bool adjust);
  bool isAdjustAspectRatio() const;

  void pushAttrib(Attrib attrib);
  void popAttrib();

  void drawLineStrip(const Vertex* vertices, int32_t count);
  void drawTriStrip(const Vertex* vertices, int32_t count, Texture* texture);
  void drawTriStrip(const ByteColorVertex* vertices, int32_t count, Texture* texture);
#ifndef TOV_RODUVA
  void drawLineSegment(const zuVector& a, const zuVector& b, bool arrow, const zvkColor& color);
  void drawLineSegment(const zuVector& a, const zuVector& b, const zvkColor& color);
#endif
  // Rows 0-2 of the matrix are the half-extent axes, row 3 the centre.
  void drawBox(const zuMatrix& matrix, const zvkColor& color, bool solid);
  void drawSphere(const zuVector& center, float radius, const zvkColor& color, bool solid);
  void drawCapsule(const zuVector& a, const zuVector& b, float radius, const zvkColor& color, bool solid);
  void drawCone(const zuVector& a, const zuVector& b, float radius, const zvkColor& color, bool solid);
  void drawCylinder(const zuVector& a, const zuVector& b, float radius, const zvkColor& color, bool solid);
  // Red, green and blue arrows along rows 0-2 from row 3.
  void drawSpatialAxes(const zuMatrix& matrix);
  // Shift-JIS text in the built-in 16-pixel debug font, with a black shadow. Sets blend func
  // BLEND_ALPHA and depth state DEPTH_TEST.
#ifndef TOV_RODUVA
  void drawTextLabel(const zuVector& position, const char* text, float size, const zvkColor& color);
  // Centred on a scene point, of constant size on the screen.
  void drawTextLabel3D(const zuVector& position, const char* text, float size, const zvkColor& color);
#else
  void drawTextLabel(const zuVector& position, const char* text, const zvkColor& color);
#endif

  // Closes the open batch and submits the queued work.
  void flush();
  // Wait for the oldest submitted work set, respectively all of them; call them after flush.
  void wait();
  void waitAll();

 protected:
  DrawQueue() = default;
  ~DrawQueue() = default;
  DrawQueue(const DrawQueue&) = delete;
  DrawQueue& operator=(const DrawQueue&) = delete;

 private:
  static DrawQueue* _create(Instance* instance);
};

}  // namespace zvk

inline void zuOwnsDefaultDelete<zvk::DrawQueue>::operator()(zvk::DrawQueue* queue) const {
  if (queue) queue->destroy();
}
