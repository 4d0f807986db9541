/*
 * Turns physics debug lines into line segments on a draw queue; a build with TOV_RODUVA gets a
 * factory that returns null, as the other does for a null queue, so callers must handle having no
 * sink.
 */
#include "zu/amf/physicslinesink.h"

#include "zu/zvk/drawqueue.h"

namespace zu::amf {

#ifndef TOV_RODUVA
namespace {

class zuPhysicsLineSink : public zuPhyDebugLineSink {
public:
  explicit zuPhysicsLineSink(zvk::DrawQueue* queue) : queue_(queue) {}
  void drawLine(const zuVector& from, const zuVector& to, const zuVector& color) override {
    queue_->drawLineSegment(from, to, false, zvkColor{color.x, color.y, color.z, color.w});
  }

private:
  // Not owned: the queue has to outlive the sink.
  zvk::DrawQueue* queue_;
};

}  // namespace

std::unique_ptr<zuPhyDebugLineSink> zuMakePhysicsLineSink(zvk::DrawQueue* queue) {
  if (!queue) return nullptr;
  return std::make_unique<zuPhysicsLineSink>(queue);
}
#else
std::unique_ptr<zuPhyDebugLineSink> zuMakePhysicsLineSink(zvk::DrawQueue*) { return nullptr; }
#endif

}  // namespace zu::amf
