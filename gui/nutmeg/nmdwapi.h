#pragma once

// NmDwApi: the immediate-mode 2-D drawing layer through which the GUI, the framework's overlays and
// debug text draw. It wraps one draw queue created on the engine's zvk instance, hands it the compact
// vertices of its callers, picks each texture's sampler from its flags and keeps the process-wide
// draw environment. Render thread only; no locks. Without a queue (before
// initialize, after destroyDrawQueue) the drawing operations do nothing.

#include <cstdint>
#include <functional>
#include <memory>

#include "zu/zvk/drawqueue.h"

namespace nutmeg {

namespace dw {
class NmTexture;
class NmDrawEnv;
class NmShaderSet;
}  // namespace dw

// A caller's vertex: position, texture coordinates and a colour whose bytes read 0xAABBGGRR as a word.
// The draw queue takes it as it is.
using NmDwVertex = zvk::DrawQueue::ByteColorVertex;
static_assert(sizeof(NmDwVertex) == 24);

// The queue operations the drawing layer uses. The layer's own queue forwards them to a
// zvk::DrawQueue; tests put a recording queue in its place through NmDwApi::setQueueFactory.
class NmDwQueue {
 public:
  virtual ~NmDwQueue() = default;
  virtual void flush() = 0;
  virtual void waitAll() = 0;
  virtual void clear(const zvkClearValue* color, const zvkClearValue* depth) = 0;
  virtual zvkStatus setAttachment(zvk::Texture* color, zvk::Texture* depth) = 0;
  virtual void setBlendFunc(zvk::DrawQueue::BlendFunc func) = 0;
  virtual void setColorCorrect(const zuVector& red, const zuVector& green, const zuVector& blue) = 0;
  virtual void setAlphaScale(float scale) = 0;
  virtual void setCullMode(zvkCullMode mode) = 0;
  virtual void setDepthState(zvk::DrawQueue::DepthState state) = 0;
  virtual void setScissor(const zvkRect2D& scissor) = 0;
  virtual void setViewport(const zvkViewport& viewport) = 0;
  virtual void setViewProjection(const float* m) = 0;
  virtual void setSamplerState(zvkFilter filter, zvkAddressMode addressMode) = 0;
  virtual void drawTriStrip(const NmDwVertex* vertices, int32_t count, zvk::Texture* texture) = 0;
  virtual void drawLineStrip(const zvk::DrawQueue::Vertex* vertices, int32_t count) = 0;
};

// Makes the queue for an instance; null when it cannot be made.
using NmDwQueueFactory = std::function<std::unique_ptr<NmDwQueue>(zvk::Instance* instance)>;

class NmDwApi {
 public:
  // Stores the instance, creates the draw environment and shader set and a queue on the instance.
  // 0, or -1 when an instance was given and no queue could be made on it.
  static int32_t initialize(zvk::Instance* instance);
  // Replaces the current queue with a new one on the instance.
  static void setDrawQueue(zvk::Instance* instance);
  static void destroyDrawQueue();
  // Destroys the queue and releases the shader set and the draw environment.
  static void finalize();
  static dw::NmDrawEnv* getDrawEnv();
  // The instance given to initialize (it outlives destroyDrawQueue).
  static zvk::Instance* getInstance();
  // The queue in use, or null.
  static NmDwQueue* queue();

  static void flush();
  static void waitAll();
  // Clears the colour target to a 0xAABBGGRR colour.
  static void clear(uint32_t color);
  // Draws into the texture from now on; null: the default target. zvkERROR_INVALID_OP without a queue.
  static zvkStatus setAttachment(dw::NmTexture* texture);

  static void setBlendFunc(zvk::DrawQueue::BlendFunc func);
  // A 4 x 4 matrix, row by row: columns 0-2 give the output red, green and blue from (r, g, b, 1);
  // m[15] scales alpha. The rest of the fourth column no longer mixes colour into alpha (warned).
  static void setColorMatrix(const float* m);
  // 0 none, 1 front, 2 back.
  static void setCullMode(int32_t mode);
  static void setDepthState(bool test, bool write);
  // With enable clear the whole target (up to 65535 x 65535) is drawn.
  static void setScissor(bool enable, int32_t x, int32_t y, int32_t width, int32_t height);
  static void setViewport(int32_t x, int32_t y, int32_t width, int32_t height);
  static void setViewProjection(const float* m);

  // A triangle strip, textured when a texture is given (its flags choose filter and addressing).
  static void drawTriStrip(const NmDwVertex* vertices, int32_t count, dw::NmTexture* texture);
  // A line strip of (x, y, z, w) points in one 0xAABBGGRR colour; w is not read.
  static void drawLineStrip(const zuVector* points, int32_t count, uint32_t color);

  // How setDrawQueue makes its queue from now on; an empty factory restores the zvk draw queue.
  static void setQueueFactory(NmDwQueueFactory factory);
};

}  // namespace nutmeg
