// The depth reprojection and the GPU occlusion culling on the software GPU, exactly: the previous
// depth of a 16 x 16 (and a 20 x 16) screen moved into the word image with an atomic minimum and
// converted into the pyramid's level 0; a list of spheres before, behind and across a Hi-Z wall,
// the hidden ones' indirect records zeroed. Beside them the dispatch sizes and the sphere capacity,
// (the pass handing the culling its grown
// indirect buffer is a row of the pass's own tests).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "engine/gfx/tests/holder_device_test.h"
#include "engine/gfx/tests/gfx_posteffect_util.h"
#include "zu/gfx/buffer.h"
#include "zu/gfx/calccurrentdepth.h"
#include "zu/gfx/hizocclusionculling.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace gfx::testing {
namespace {

TEST(OcclusionSizes, DispatchesRoundUpAndTheSphereCapacityGrowsInThousands) {
  const struct {
    uint32_t size, groups16;
  } tiles[] = {{0, 0}, {1, 1}, {16, 1}, {17, 2}, {20, 2}, {1280, 80}, {720, 45}, {1080, 68}, {0x100000, 0xFFFF}};
  for (const auto& t : tiles) EXPECT_EQ(zuCalcCurrentDepthTask::groupCount(t.size), t.groups16) << t.size;
  const struct {
    uint32_t count, groups64, capacity;
  } spheres[] = {{0, 0, 1024},     {1, 1, 1024},        {64, 1, 1024},          {65, 2, 1024},
                 {1024, 16, 1024}, {1025, 17, 2048},     {1500, 24, 2048},       {0xFFFF * 64 + 1, 0xFFFF, 4194304}};
  for (const auto& s : spheres) {
    EXPECT_EQ(zuHiZOcclusionCulling::groupCount(s.count), s.groups64) << s.count;
    EXPECT_EQ(zuHiZOcclusionCulling::capacityFor(s.count), s.capacity) << s.count;
  }
}

class OcclusionTest : public HolderDeviceTest {
protected:
  template <class T>
  std::vector<T> readLevel(zuTexture* texture, uint32_t level) {
    const uint32_t w = std::max(texture->getWidth() >> level, 1u), h = std::max(texture->getHeight() >> level, 1u);
    std::vector<T> out(size_t(w) * h);
    const zvkTextureSubresource sub{level, 0, 1};
    const zvkOffset3D at{0, 0, 0};
    const zvkExtent3D extent{w, h, 1};
    EXPECT_EQ(zvkReadTexture(texture->getZvkTexture(), &sub, &at, &extent, uint32_t(out.size() * 4), out.data()),
              zvkSUCCESS);
    return out;
  }
  template <class T>
  void writeLevel(zuTexture* texture, uint32_t level, const std::vector<T>& texels) {
    const uint32_t w = std::max(texture->getWidth() >> level, 1u), h = std::max(texture->getHeight() >> level, 1u);
    const zvkTextureSubresource sub{level, 0, 1};
    const zvkOffset3D at{0, 0, 0};
    const zvkExtent3D extent{w, h, 1};
    ASSERT_EQ(zvkUpdateTexture(texture->getZvkTexture(), &sub, &at, &extent, uint32_t(texels.size() * 4),
                               texels.data()),
              zvkSUCCESS);
  }
};

// ---- The depth reprojection ----------------------------------------------------------------------------

// Linear depths in 32nds (exact words), one sky texel.
float previousDepth(uint32_t x, uint32_t y) {
  if (x == 3 && y == 5) return 1.0f;
  return float(((x + 3 * y) % 8) * 2 + 1) / 32.0f;
}

TEST_F(OcclusionTest, TheReprojectionKeepsTheNearestWordOfEachTexelWholeTilesAndPartialOnes) {
  const struct {
    const char* name;
    uint32_t width, height;
    float squeeze;   // the current projection's x and y scale: below 1 several points share a texel
  } rows[] = {{"16 x 16, a point a texel", 16, 16, 1.0f},
              {"16 x 16, points sharing texels", 16, 16, 1.0f / 37.0f},
              {"20 x 16, a partial column of tiles", 20, 16, 1.0f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    makeHolder(r.width, r.height);
    zuTexture* words = holder_.getDefaultTexture(zuCalcCurrentDepthTask::kDepthWords);
    zuTexture* hiZ = holder_.getDefaultTexture(3);
    zuRenderBuffer* previous = holder_.renderTarget(zuCalcCurrentDepthTask::kPreviousDepth);
    ASSERT_TRUE(words && hiZ && previous);
    const uint32_t ow = words->getWidth(), oh = words->getHeight();
    // The previous depth; the word image and the pyramid's level 0 start as zeros.
    zuTexture* depth = previous->attachment(0);
    std::vector<float> source(size_t(depth->getWidth()) * depth->getHeight(), 0.0f);
    for (uint32_t y = 0; y < r.height; ++y)
      for (uint32_t x = 0; x < r.width; ++x) source[size_t(y) * depth->getWidth() + x] = previousDepth(x, y);
    writeLevel(depth, 0, source);
    writeLevel(words, 0, std::vector<uint32_t>(size_t(ow) * oh, 0u));
    writeLevel(hiZ, 0, std::vector<float>(size_t(ow) * oh, 0.0f));

    // The previous camera: tan 1, aspect 1, near 0, far 1 (view depth = linear depth); the previous
    // view the world's; the current view-projection keeps x and y (times the squeeze) and puts the
    // view depth in both z and w.
    zuCalcCurrentDepthTask task;
    ASSERT_TRUE(task.initialize(device_, &states_, &holder_));
    const float camera[4] = {1.0f, 1.0f, 0.0f, 1.0f};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Stored rows (the shader's coordinate k is the dot product with row k).
    const float wvp[16] = {r.squeeze, 0, 0, 0, 0, r.squeeze, 0, 0, 0, 0, -1, 0, 0, 0, -1, 0};
    task.setReprojection(identity, wvp, camera, r.width, r.height);
    recordAndWait(device_, [&](zuContext* context) { task.render(device_, context, nullptr); });
    EXPECT_EQ(task.lastGroupsX(), (r.width + 15) / 16);
    EXPECT_EQ(task.lastGroupsY(), (r.height + 15) / 16);

    // Expected: each point's texel keeps the smallest word; texels a point may reach either side of
    // an edge (within 1e-3 of it) are not judged.
    std::map<uint32_t, uint32_t> want;
    std::set<uint32_t> unsure;
    const float points[5][2] = {{0.1666f, 0.1666f}, {0.8333f, 0.1666f}, {0.1666f, 0.8333f}, {0.8333f, 0.8333f},
                                {0.5f, 0.5f}};
    for (uint32_t y = 0; y < r.height; ++y)
      for (uint32_t x = 0; x < r.width; ++x) {
        const float d = previousDepth(x, y);
        if (d > 0.9999f) continue;
        const uint32_t word = uint32_t(double(d) * 4294967296.0);
        for (const auto& p : points) {
          const float sx = (float(x) + p[0]) / float(r.width), sy = (float(y) + p[1]) / float(r.height);
          const float u = 0.5f * (2.0f * sx - 1.0f) * r.squeeze + 0.5f;
          const float v = 0.5f - 0.5f * (1.0f - 2.0f * sy) * r.squeeze;
          const float tx = u * float(ow), ty = v * float(oh);
          const uint32_t key = uint32_t(ty) * ow + uint32_t(tx);
          if (std::fabs(tx - std::round(tx)) < 1e-3f || std::fabs(ty - std::round(ty)) < 1e-3f) {
            unsure.insert(key);
            unsure.insert(key - 1);
            unsure.insert(key - ow);
            continue;
          }
          auto [it, fresh] = want.emplace(key, word);
          if (!fresh) it->second = std::min(it->second, word);
        }
      }
    const std::vector<uint32_t> gotWords = readLevel<uint32_t>(words, 0);
    const std::vector<float> gotDepth = readLevel<float>(hiZ, 0);
    uint32_t judged = 0, reached = 0, mismatches = 0;
    for (uint32_t i = 0; i < ow * oh; ++i) {
      if (unsure.count(i)) continue;
      const auto it = want.find(i);
      const uint32_t expected = it == want.end() ? 0xFFFFFFFFu : it->second;
      ++judged;
      reached += it != want.end();
      EXPECT_EQ(gotWords[i], expected) << "texel " << i % ow << ", " << i / ow;
      EXPECT_FLOAT_EQ(gotDepth[i], it == want.end() ? 1.0f : float(double(expected) / 4294967296.0))
          << "texel " << i % ow << ", " << i / ow;
      if (gotWords[i] != expected && ++mismatches > 8) break;
    }
    EXPECT_GT(judged, ow * oh / 2);
    EXPECT_GT(reached, r.squeeze < 1.0f ? 20u : r.width * r.height * 3);
    // Columns 16 and up of the 20-wide screen reach their texels too.
    if (r.width == 20) {
      uint32_t lastColumns = 0;
      for (const auto& [key, word] : want)
        if ((key % ow) >= 16 * ow / 20 + ow / 40 && gotWords[key] == word) ++lastColumns;
      EXPECT_GT(lastColumns, 4u * 16u * 3u);
    }
    task.terminate();
    releaseHolder();
  }
}

// ---- The occlusion culling ---------------------------------------------------------------------------

TEST_F(OcclusionTest, HiddenSpheresGetTheirIndirectCountsZeroedAndTheOthersKeepThem) {
  makeHolder(64, 64);
  zuTexture* hiZ = holder_.getDefaultTexture(zuHiZOcclusionCulling::kHiZ);
  ASSERT_NE(hiZ, nullptr);
  // A wall at depth 0.5 over the left half of every level, the far plane over the right half.
  for (uint32_t level = 0; level < hiZ->getMipLevels(); ++level) {
    const uint32_t w = std::max(hiZ->getWidth() >> level, 1u), h = std::max(hiZ->getHeight() >> level, 1u);
    std::vector<float> texels(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) texels[size_t(y) * w + x] = w > 1 && x < w / 2 ? 0.5f : 1.0f;
    writeLevel(hiZ, level, texels);
  }
  struct Sphere {
    const char* name;
    float centre[3], radius;
    bool hidden;
  };
  // View = world; the projection keeps x and y, depth = view distance / 10, w = view distance.
  const Sphere spheres[] = {
      {"before the wall", {-2.0f, 0.0f, -2.0f}, 0.5f, false},
      {"behind the wall", {-4.0f, 0.0f, -8.0f}, 0.5f, true},
      {"behind, over the far half", {4.0f, 0.0f, -8.0f}, 0.5f, false},
      {"behind, across the wall's edge", {0.0f, 0.0f, -8.0f}, 0.5f, false},
      {"through the near plane", {-0.1f, 0.0f, -0.2f}, 0.5f, false},
      {"far behind, small", {-6.0f, 1.0f, -15.0f}, 0.1f, true},
  };
  const uint32_t count = uint32_t(std::size(spheres));
  const auto arguments = [&](uint32_t records) {
    std::vector<uint32_t> words(size_t(records) * 5);
    for (uint32_t i = 0; i < records; ++i) {
      const uint32_t record[5] = {100 + i, 1, 7 * i, 11, 13};
      std::memcpy(&words[size_t(i) * 5], record, sizeof record);
    }
    const zuBufferInitData init{words.data()};
    return zuGrab<zuBuffer>(device_->createBuffer(
        {zvkBUFFER_DESC_CODE, 4, records * 5, zvkBufferUsage::RAW_BIT | zvkBufferUsage::INDIRECT_BIT,
         zvkBufferMemory::GPU},
        &init, "indirect arguments"));
  };
  const auto readWords = [&](zuBuffer* buffer, uint32_t records) {
    std::vector<uint32_t> words(size_t(records) * 5);
    EXPECT_EQ(zvkReadBuffer(buffer->getZvkBuffer(), 0, uint32_t(words.size() * 4), words.data()), zvkSUCCESS);
    return words;
  };
  zuGrab<zuBuffer> first = arguments(count + 2), second = arguments(count + 2);
  auto task = std::make_unique<zuHiZOcclusionCulling>(first.get());
  EXPECT_EQ(first->referenceCount(), 2);   // the task holds its own reference
  ASSERT_TRUE(task->initialize(device_, &states_, &holder_));
  const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -0.1f, 0, 0, 0, -1, 0};
  task->setMatrices(view, projection);

  // No spheres: nothing recorded.
  task->reserve(device_, 0);
  recordAndWait(device_, [&](zuContext* context) { task->render(device_, context, nullptr); });
  EXPECT_EQ(task->lastGroupCount(), 0u);

  for (zuBuffer* target : {first.get(), second.get()}) {
    SCOPED_TRACE(target == first.get() ? "the first buffer" : "the buffer handed on");
    if (target == second.get()) task->setIndirectBuffer(second.get());
    float* out = task->reserve(device_, count);
    ASSERT_EQ(task->capacity(), 1024u);
    for (uint32_t i = 0; i < count; ++i) {
      std::memcpy(out + i * 4, spheres[i].centre, 12);
      out[i * 4 + 3] = spheres[i].radius;
    }
    recordAndWait(device_, [&](zuContext* context) { task->render(device_, context, nullptr); });
    EXPECT_EQ(task->lastGroupCount(), 1u);
    const std::vector<uint32_t> words = readWords(target, count + 2);
    for (uint32_t i = 0; i < count + 2; ++i) {
      const bool hidden = i < count && spheres[i].hidden;
      SCOPED_TRACE(i < count ? spheres[i].name : "past the count");
      EXPECT_EQ(words[i * 5 + 0], hidden ? 0u : 100 + i);
      EXPECT_EQ(words[i * 5 + 1], hidden ? 0u : 1u);
      EXPECT_EQ(words[i * 5 + 2], hidden ? 0u : 7 * i);
      EXPECT_EQ(words[i * 5 + 3], 11u);
      EXPECT_EQ(words[i * 5 + 4], 13u);
    }
  }
  // The buffer handed on took the first one's place.
  EXPECT_EQ(task->indirectBuffer(), second.get());
  // A smaller list keeps the capacity.
  task->reserve(device_, 1500);
  EXPECT_EQ(task->capacity(), 2048u);
  task->reserve(device_, 1000);
  EXPECT_EQ(task->capacity(), 2048u);
  EXPECT_EQ(task->count(), 1000u);
  task->terminate();
  EXPECT_EQ(task->indirectBuffer(), nullptr);
}

}  // namespace
}  // namespace gfx::testing
