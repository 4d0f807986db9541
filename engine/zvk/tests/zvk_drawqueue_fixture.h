#pragma once

// The draw queue tests' fixture: a queue on the shared windowless instance, read back through its
// internal object. The tests both builds run from one compile and those of what differs between the
// builds share it (one fixture class for the one test suite of both).

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <vector>

#include "engine/zvk/src/zvk_drawqueue_internal.h"
#include "engine/zvk/tests/zvk_fixture.h"

namespace zvk::testing {

constexpr zvkColor kWhite{1, 1, 1, 1};

// A small visible triangle strip of four vertices (identity view: inside the clip volume).
inline std::array<DrawQueue::Vertex, 4> quad(float x = 0.0f, float y = 0.0f) {
  return {{{x, y, 0.5f, 0, 0, kWhite},
           {x + 0.1f, y, 0.5f, 1, 0, kWhite},
           {x, y + 0.1f, 0.5f, 0, 1, kWhite},
           {x + 0.1f, y + 0.1f, 0.5f, 1, 1, kWhite}}};
}

struct BatchRange {
  uint32_t first, count;
  bool operator==(const BatchRange&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const BatchRange& b) {
  return os << "{" << b.first << "," << b.count << "}";
}

}  // namespace zvk::testing

namespace zvk {
inline std::ostream& operator<<(std::ostream& os, const SlotRun& r) {
  return os << "{" << r.firstIndex << "," << r.indexCount << ",slot " << r.slot << "}";
}
}  // namespace zvk

namespace zvk::testing {

class DrawQueueTest : public ZvkTest {
 public:
  void SetUp() override {
    ZvkTest::SetUp();
    queue_ = DrawQueue::create(instance_);
    ASSERT_TRUE(queue_);
    q_ = DrawQueueImpl::of(queue_.get());
    for (auto& t : textures_) {
      zvkCreateTextureArgs args = textureArgs(zvkFormat::R8G8B8A8_UNORM, 4, 4);
      t = createUniqueTexture(instance_, &args);
      ASSERT_TRUE(t);
    }
  }
  void TearDown() override { queue_.reset(); }

  void tri(zvkTextureData* texture = nullptr) {
    auto v = quad();
    queue_->drawTriStrip(v.data(), 4, texture);
  }
  void line() {
    auto v = quad();
    queue_->drawLineStrip(v.data(), 2);
  }

  // Closes the open batch and lists the index ranges of the current work set's batches.
  std::vector<BatchRange> batches() {
    q_->closeBatch(false);
    const WorkSet& w = q_->workSets[q_->currentWorkSet];
    std::vector<BatchRange> out;
    for (uint32_t i = 0; i < w.batchCount; ++i) out.push_back({w.batches[i].firstIndex, w.batches[i].indexCount});
    return out;
  }
  // The pixel stage of each batch of the current work set, read back from the pipeline cache.
  std::vector<DrawQueueImpl::PixelStage> stages() {
    q_->closeBatch(false);
    const WorkSet& w = q_->workSets[q_->currentWorkSet];
    std::vector<DrawQueueImpl::PixelStage> out;
    for (uint32_t i = 0; i < w.batchCount; ++i)
      for (const auto& [key, pipeline] : q_->pipelineCache)
        if (pipeline == w.batches[i].pipeline) out.push_back(DrawQueueImpl::PixelStage(key.pixelStage));
    return out;
  }
  // The runs of one slot of each batch of the current work set (none for a batch drawn whole).
  std::vector<std::vector<SlotRun>> runs() {
    q_->closeBatch(false);
    const WorkSet& w = q_->workSets[q_->currentWorkSet];
    std::vector<std::vector<SlotRun>> out;
    for (uint32_t i = 0; i < w.batchCount; ++i)
      out.emplace_back(w.batches[i].runs, w.batches[i].runs + w.batches[i].runCount);
    return out;
  }
  std::vector<uint16_t> indices() const { return {q_->indices.begin(), q_->indices.end()}; }
  // The texture slot of each queued vertex, every fourth one (one per quad).
  std::vector<int> quadSlots() const {
    std::vector<int> out;
    for (size_t i = 0; i < q_->vertices.size(); i += 4) {
      uint16_t h = q_->vertices[i].slot;
      out.push_back(h == zuFloatToHalf(-2.0f) ? -2 : h == 0 ? 0 : h == zuFloatToHalf(1.0f) ? 1
                                                          : h == zuFloatToHalf(2.0f) ? 2
                                                          : h == zuFloatToHalf(3.0f) ? 3 : 99);
    }
    return out;
  }

  UniqueDrawQueue queue_;
  DrawQueueImpl* q_ = nullptr;
  UniqueTexture textures_[5];
};

// The main quad's left edge of each character (every eighth vertex from the fifth).
inline std::vector<float> mainQuadLefts(const DrawQueueImpl& q) {
  std::vector<float> out;
  for (size_t i = 4; i < q.vertices.size(); i += 8) out.push_back(q.vertices[i].x);
  return out;
}
// "A", a double-byte character and "B" at x = 10, drawn at size 1.
inline const std::vector<float> kSizeOneLefts = {8, 16, 32};

}  // namespace zvk::testing
