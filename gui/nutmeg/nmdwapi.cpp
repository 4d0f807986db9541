/*
 * Forwards 2-D drawing calls to one queue held in a process-wide DrawState, turning packed
 * colours, texture flags and small integer modes into the queue's own types on the way. initialize
 * fills that state and goes through setDrawQueue, which asks the installed factory for a queue or
 * else wraps a zvk draw queue in ZvkQueue. The drawing calls then fetch the queue pointer and skip
 * the call when it is null; setAttachment reports an error in that case. finalize takes the queue
 * down first, then the shader set and the draw environment.
 */
#include "gui/nutmeg/nmdwapi.h"

#include <utility>
#include <vector>

#include "gui/nutmeg/nmlog.h"
#include "gui/nutmeg/nmtexture.h"

namespace nutmeg {

namespace {

using QueueVertex = zvk::DrawQueue::Vertex;

// The layer's own queue: the engine's draw queue on the instance.
class ZvkQueue final : public NmDwQueue {
 public:
  explicit ZvkQueue(zvk::UniqueDrawQueue queue) : queue_(std::move(queue)) {}
  void flush() override { queue_->flush(); }
  void waitAll() override { queue_->waitAll(); }
  void clear(const zvkClearValue* color, const zvkClearValue* depth) override { queue_->clear(color, depth); }
  zvkStatus setAttachment(zvk::Texture* color, zvk::Texture* depth) override {
    return queue_->setAttachment(color, depth);
  }
  void setBlendFunc(zvk::DrawQueue::BlendFunc func) override { queue_->setBlendFunc(func); }
  void setColorCorrect(const zuVector& red, const zuVector& green, const zuVector& blue) override {
    queue_->setColorCorrect(red, green, blue);
  }
  void setAlphaScale(float scale) override { queue_->setAlphaScale(scale); }
  void setCullMode(zvkCullMode mode) override { queue_->setCullMode(mode); }
  void setDepthState(zvk::DrawQueue::DepthState state) override { queue_->setDepthState(state); }
  void setScissor(const zvkRect2D& scissor) override { queue_->setScissor(scissor); }
  void setViewport(const zvkViewport& viewport) override { queue_->setViewport(viewport); }
  void setViewProjection(const float* m) override { queue_->setViewProjection(m); }
  void setSamplerState(zvkFilter filter, zvkAddressMode addressMode) override {
    queue_->setSamplerState(filter, addressMode);
  }
  void drawTriStrip(const NmDwVertex* vertices, int32_t count, zvk::Texture* texture) override {
    queue_->drawTriStrip(vertices, count, texture);
  }
  void drawLineStrip(const QueueVertex* vertices, int32_t count) override { queue_->drawLineStrip(vertices, count); }

 private:
  zvk::UniqueDrawQueue queue_;
};

std::unique_ptr<NmDwQueue> makeZvkQueue(zvk::Instance* instance) {
  zvk::UniqueDrawQueue queue = zvk::DrawQueue::create(instance);
  // A null result has to stay null: a ZvkQueue built around an empty handle would pass the null
  // tests in NmDwApi and then be dereferenced by its first forwarded call.
  if (!queue) return nullptr;
  return std::make_unique<ZvkQueue>(std::move(queue));
}

struct DrawState {
  zvk::Instance* targetInstance = nullptr;
  std::unique_ptr<NmDwQueue> queue;
  zvk::Instance* instance = nullptr;
  NmRefCounted<dw::NmDrawEnv> drawEnv;
  NmRefCounted<dw::NmShaderSet> shaderSet;
  NmDwQueueFactory factory;
  // The vertices of the line strip being handed to the queue, kept from call to call so that drawing
  // allocates only when a strip is longer than any before it.
  std::vector<QueueVertex> converted;

  // Whatever is still held at exit goes the way finalize would take it.
  ~DrawState() {
    // Reset by hand because members are destroyed in reverse order of declaration, which would
    // release the shader set and the draw environment before the queue.
    queue.reset();
    shaderSet.release();
    drawEnv.release();
  }
};

DrawState& state() {
  static DrawState drawState;
  return drawState;
}

constexpr float kByteScale = 1.0f / 255.0f;

// "zvk::DrawQueue::setColorMatrix's behaviour has changed" (Shift-JIS).
constexpr char kColorMatrixChanged[] =
    "zvk::DrawQueue::setColorMatrix\x82\xcc\x8e\x64\x97\x6c\x82\xaa\x95\xcf\x82\xed\x82\xe8\x82\xdc\x82\xb5\x82\xbd";

}  // namespace

// The instance, draw environment and shader set stay held when this returns -1, until finalize or
// another initialize. With a null instance the result is 0 whether or not a queue was made.
int32_t NmDwApi::initialize(zvk::Instance* instance) {
  DrawState& s = state();
  s.instance = instance;
  s.drawEnv.assign(new dw::NmDrawEnv);
  s.shaderSet.assign(new dw::NmShaderSet);
  setDrawQueue(instance);
  // A start that draws nothing is a failed start.
  return instance && !s.queue ? -1 : 0;
}

void NmDwApi::setDrawQueue(zvk::Instance* instance) {
  DrawState& s = state();
  // The old queue is gone before its successor is made, so the two never exist together; if making
  // the new one fails, no queue is left. getInstance still answers the instance given to
  // initialize.
  s.queue.reset();
  s.targetInstance = instance;
  s.queue = s.factory ? s.factory(instance) : makeZvkQueue(instance);
}

void NmDwApi::destroyDrawQueue() {
  DrawState& s = state();
  s.targetInstance = nullptr;
  s.queue.reset();
}

void NmDwApi::finalize() {
  destroyDrawQueue();
  DrawState& s = state();
  s.shaderSet.release();
  s.drawEnv.release();
  // The instance is destroyed after this: textures made later must fail, not reach into it.
  s.instance = nullptr;
}

dw::NmDrawEnv* NmDwApi::getDrawEnv() { return state().drawEnv.get(); }

zvk::Instance* NmDwApi::getInstance() { return state().instance; }

// Borrowed: the pointer dies with the next setDrawQueue, destroyDrawQueue, initialize or finalize,
// so fetch it anew rather than keep it.
NmDwQueue* NmDwApi::queue() { return state().queue.get(); }

// The queue in use is untouched; the factory survives finalize and serves the next initialize too.
void NmDwApi::setQueueFactory(NmDwQueueFactory factory) { state().factory = std::move(factory); }

void NmDwApi::flush() {
  if (NmDwQueue* queue = state().queue.get()) queue->flush();
}

void NmDwApi::waitAll() {
  if (NmDwQueue* queue = state().queue.get()) queue->waitAll();
}

void NmDwApi::clear(uint32_t color) {
  zvkClearValue value{};
  // Takes the lowest byte first: 0x80FF0000 gives red 0, green 0, blue about 1 and alpha 128/255,
  // about 0.502.
  for (int i = 0; i < 4; ++i) value.color[i] = float((color >> (8 * i)) & 0xFF) * kByteScale;
  if (NmDwQueue* queue = state().queue.get()) queue->clear(&value, nullptr);
}

zvkStatus NmDwApi::setAttachment(dw::NmTexture* texture) {
  NmDwQueue* queue = state().queue.get();
  if (queue == nullptr) return zvkERROR_INVALID_OP;
  return queue->setAttachment(texture ? texture->texture() : nullptr, nullptr);
}

void NmDwApi::setBlendFunc(zvk::DrawQueue::BlendFunc func) {
  if (NmDwQueue* queue = state().queue.get()) queue->setBlendFunc(func);
}

void NmDwApi::setColorMatrix(const float* m) {
  // A NaN is not 0 either.
  if (!(m[3] == 0.0f) || !(m[7] == 0.0f) || !(m[11] == 0.0f)) NmLogWarn("%s", kColorMatrixChanged);
  NmDwQueue* queue = state().queue.get();
  if (queue == nullptr) return;
  // With m[0] = 0.5, m[12] = 0.25 and the other red terms 0, an input red of 1 comes out as 0.75.
  queue->setColorCorrect({m[0], m[4], m[8], m[12]}, {m[1], m[5], m[9], m[13]}, {m[2], m[6], m[10], m[14]});
  queue->setAlphaScale(m[15]);
}

void NmDwApi::setCullMode(int32_t mode) {
  static constexpr zvkCullMode kModes[] = {zvkCullMode::NONE, zvkCullMode::FRONT, zvkCullMode::BACK};
  NmDwQueue* queue = state().queue.get();
  // A mode outside 0 to 2 is dropped before it can index past the table, and the earlier cull mode
  // stays in force.
  if (queue == nullptr || mode < 0 || mode > 2) return;
  queue->setCullMode(kModes[mode]);
}

void NmDwApi::setDepthState(bool test, bool write) {
  // Bit 0 is the test and bit 1 the write: test alone gives 1, write alone 2, both 3.
  if (NmDwQueue* queue = state().queue.get()) queue->setDepthState(zvk::DrawQueue::DepthState((test ? 1 : 0) | (write ? 2 : 0)));
}

void NmDwApi::setScissor(bool enable, int32_t x, int32_t y, int32_t width, int32_t height) {
  const zvkRect2D rect = enable ? zvkRect2D{x, y, uint32_t(width), uint32_t(height)} : zvkRect2D{0, 0, 65535, 65535};
  if (NmDwQueue* queue = state().queue.get()) queue->setScissor(rect);
}

void NmDwApi::setViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (NmDwQueue* queue = state().queue.get()) queue->setViewport(zvkViewport{x, y, uint32_t(width), uint32_t(height), 0.0f, 1.0f});
}

void NmDwApi::setViewProjection(const float* m) {
  if (NmDwQueue* queue = state().queue.get()) queue->setViewProjection(m);
}

void NmDwApi::drawTriStrip(const NmDwVertex* vertices, int32_t count, dw::NmTexture* texture) {
  NmDwQueue* queue = state().queue.get();
  if (queue == nullptr) return;
  // The sampler state has to be set before the draw that uses it; an untextured strip leaves it as
  // it was.
  if (texture != nullptr) {
    const uint16_t flags = texture->flags();
    queue->setSamplerState((flags & dw::NmTexture::kLinear) ? zvkFilter::LINEAR : zvkFilter::POINT,
                           (flags & dw::NmTexture::kRepeat) ? zvkAddressMode::REPEAT : zvkAddressMode::CLAMP_TO_EDGE);
  }
  queue->drawTriStrip(vertices, count, texture ? texture->texture() : nullptr);
}

void NmDwApi::drawLineStrip(const zuVector* points, int32_t count, uint32_t color) {
  NmDwQueue* queue = state().queue.get();
  if (queue == nullptr) return;
  const zvkColor shared{float(color & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
                        float((color >> 16) & 0xFF) / 255.0f, float(color >> 24) / 255.0f};
  std::vector<QueueVertex>& converted = state().converted;
  // Shrinking keeps the capacity for later strips. A count of zero or below gives an empty buffer,
  // and the next strip overwrites whatever is stored here.
  converted.resize(size_t(count > 0 ? count : 0));
  for (int32_t i = 0; i < count; ++i) converted[i] = {points[i].x, points[i].y, points[i].z, 0.0f, 0.0f, shared};
  queue->drawLineStrip(converted.data(), count);
}

}  // namespace nutmeg
