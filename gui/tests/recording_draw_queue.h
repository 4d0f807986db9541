#pragma once

// A draw queue that records what the drawing layer asks of it, and a fixture that puts it under
// NmDwApi for the length of a test.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/tests/null_draw_queue.h"
#include "gui/nutmeg/nmdwapi.h"

namespace nutmeg::testing {

using Vertex = zvk::DrawQueue::Vertex;

// What the drawing layer asked of its queue: every call by name, and the last arguments of each kind.
struct QueueRecord {
  std::vector<std::string> calls;
  std::vector<Vertex> vertices;                  // of the last line strip
  std::vector<std::vector<NmDwVertex>> strips;  // every triangle strip
  int32_t count = -1;
  zvk::Texture* texture = nullptr;
  zvkFilter filter{};
  zvkAddressMode addressMode{};
  zvkClearValue clearColor{};
  bool clearHadDepth = false;
  zvk::Texture* attachment = nullptr;
  zuVector rows[3]{};
  float alphaScale = 0;
  zvkCullMode cull{};
  zvk::DrawQueue::DepthState depth{};
  zvkRect2D scissor{};
  zvkViewport viewport{};
  const float* viewProjection = nullptr;
  int created = 0;
  int destroyed = 0;
};

class RecordingQueue final : public NmDwQueue {
 public:
  explicit RecordingQueue(QueueRecord& r) : r_(r) { ++r_.created; }
  ~RecordingQueue() override { ++r_.destroyed; }
  void flush() override { r_.calls.push_back("flush"); }
  void waitAll() override { r_.calls.push_back("waitAll"); }
  void clear(const zvkClearValue* color, const zvkClearValue* depth) override {
    r_.calls.push_back("clear");
    r_.clearColor = *color;
    r_.clearHadDepth = depth != nullptr;
  }
  zvkStatus setAttachment(zvk::Texture* color, zvk::Texture*) override {
    r_.calls.push_back("setAttachment");
    r_.attachment = color;
    return zvkERROR_INVALID_ARGS;
  }
  void setBlendFunc(zvk::DrawQueue::BlendFunc) override { r_.calls.push_back("setBlendFunc"); }
  void setColorCorrect(const zuVector& red, const zuVector& green, const zuVector& blue) override {
    r_.calls.push_back("setColorCorrect");
    r_.rows[0] = red;
    r_.rows[1] = green;
    r_.rows[2] = blue;
  }
  void setAlphaScale(float scale) override {
    r_.calls.push_back("setAlphaScale");
    r_.alphaScale = scale;
  }
  void setCullMode(zvkCullMode mode) override {
    r_.calls.push_back("setCullMode");
    r_.cull = mode;
  }
  void setDepthState(zvk::DrawQueue::DepthState state) override {
    r_.calls.push_back("setDepthState");
    r_.depth = state;
  }
  void setScissor(const zvkRect2D& scissor) override {
    r_.calls.push_back("setScissor");
    r_.scissor = scissor;
  }
  void setViewport(const zvkViewport& viewport) override {
    r_.calls.push_back("setViewport");
    r_.viewport = viewport;
  }
  void setViewProjection(const float* m) override {
    r_.calls.push_back("setViewProjection");
    r_.viewProjection = m;
  }
  void setSamplerState(zvkFilter filter, zvkAddressMode addressMode) override {
    r_.calls.push_back("setSamplerState");
    r_.filter = filter;
    r_.addressMode = addressMode;
  }
  void drawTriStrip(const NmDwVertex* vertices, int32_t count, zvk::Texture* texture) override {
    r_.calls.push_back("drawTriStrip");
    r_.strips.emplace_back(vertices, vertices + count);
    r_.count = count;
    r_.texture = texture;
  }
  void drawLineStrip(const Vertex* vertices, int32_t count) override {
    r_.calls.push_back("drawLineStrip");
    r_.vertices.assign(vertices, vertices + count);
    r_.count = count;
  }

 private:
  QueueRecord& r_;
};

// Installs a recording queue under the drawing layer on `instance` (may be null) and removes it again.
class RecordingDrawLayer {
 public:
  explicit RecordingDrawLayer(zvk::Instance* instance) {
    NmDwApi::setQueueFactory([this](zvk::Instance*) { return std::make_unique<RecordingQueue>(record); });
    NmDwApi::initialize(instance);
  }
  ~RecordingDrawLayer() {
    NmDwApi::finalize();
    NmDwApi::setQueueFactory(nullptr);
  }
  RecordingDrawLayer(const RecordingDrawLayer&) = delete;
  RecordingDrawLayer& operator=(const RecordingDrawLayer&) = delete;

  QueueRecord record;
};

}  // namespace nutmeg::testing
