#pragma once

// A draw queue for the drawing layer that does nothing with what it is given, for tests and
// benchmarks that watch only some of its calls.

#include "gui/nutmeg/nmdwapi.h"

namespace nutmeg::testing {

// A queue that does nothing with what it is given; a test's queue overrides what it watches.
class NullQueue : public NmDwQueue {
 public:
  void flush() override {}
  void waitAll() override {}
  void clear(const zvkClearValue*, const zvkClearValue*) override {}
  zvkStatus setAttachment(zvk::Texture*, zvk::Texture*) override { return zvkSUCCESS; }
  void setBlendFunc(zvk::DrawQueue::BlendFunc) override {}
  void setColorCorrect(const zuVector&, const zuVector&, const zuVector&) override {}
  void setAlphaScale(float) override {}
  void setCullMode(zvkCullMode) override {}
  void setDepthState(zvk::DrawQueue::DepthState) override {}
  void setScissor(const zvkRect2D&) override {}
  void setViewport(const zvkViewport&) override {}
  void setViewProjection(const float*) override {}
  void setSamplerState(zvkFilter, zvkAddressMode) override {}
  void drawTriStrip(const NmDwVertex*, int32_t, zvk::Texture*) override {}
  void drawLineStrip(const zvk::DrawQueue::Vertex*, int32_t) override {}
};

}  // namespace nutmeg::testing
