// SRAA on the software GPU: its pipelines and the G-buffer slots they read, objects without the
// filter's mask bit passed with alpha 1 (white in the edge view), the reconstruction and the edge
// view against the weights computed here, and the assertion without draw parameters.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/zvk/src/dx11/zvk_dx11_commandbufferdx11.h"
#include "engine/zvk/tests/golden_image.h"
#include "engine/gfx/tests/gfx_fixture.h"
#include "qel_build_paths.h"
#include "engine/gfx/tests/synthetic_gbuffer.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/sraa.h"
#include "zu/gfx/toolkitresourceholder.h"
#include "zu/pack/packformat.h"

namespace gfx::testing {
namespace {

constexpr uint32_t kSraaWidth = 12, kSraaHeight = 10;
constexpr uint32_t kSraaBit = 0x400;

struct DrawRecord {
  uint32_t param0[4];
  float emissive[4];
};
static_assert(sizeof(DrawRecord) == 32);

// Geometry of one pixel as the G-buffer stores it: the normal's SNORM bytes, the draw index, the depth.
struct Geometry {
  int8_t normal[3];
  uint32_t drawIndex;
  float depth;
};

// The stored normal as the shader reads it (SNORM bytes), unit length; none where nothing is drawn.
void decodeNormal(const int8_t b[3], float n[3]) {
  float len2 = 0.0f;
  for (int k = 0; k < 3; ++k) {
    n[k] = std::max(float(b[k]) / 127.0f, -1.0f);
    len2 += n[k] * n[k];
  }
  for (int k = 0; k < 3; ++k) n[k] = len2 > 0.0f ? n[k] / std::sqrt(len2) : 0.0f;
}

// The filter's nine colour shares at pixel (x, y): four geometry samples, each normalising the
// weights of its eight neighbours (and 1 for itself), averaged.
struct Shares {
  float w[9];
};
template <class GeometryAt>
Shares sraaShares(GeometryAt geometryAt, int width, int height, int x, int y, float s, float k) {
  auto at = [&](int dx, int dy, float n[3], float* d) {
    const Geometry g = geometryAt(std::clamp(x + dx, 0, width - 1), std::clamp(y + dy, 0, height - 1));
    decodeNormal(g.normal, n);
    *d = g.depth;
  };
  Shares out{};
  for (int i = 0; i < 4; ++i) {
    const int ox = i & 1, oy = i >> 1;
    float ni[3], di;
    at(ox, oy, ni, &di);
    float w[9], sum = 0.0f;
    for (int r = 0; r < 9; ++r) {
      float nj[3], dj;
      at(ox + r % 3 - 1, oy + r / 3 - 1, nj, &dj);
      const float dot = ni[0] * nj[0] + ni[1] * nj[1] + ni[2] * nj[2];
      w[r] = r == 4 ? 1.0f : std::exp(-s * std::max(1.0f - dot, std::fabs(di - dj) * k));
      sum += w[r];
    }
    for (int r = 0; r < 9; ++r) out.w[r] += w[r] * 0.25f / sum;
  }
  return out;
}

class SRAATest : public GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    ASSERT_TRUE(states_.create(device_));
    ASSERT_TRUE(holder_.create(device_, kSraaWidth, kSraaHeight, 1.0f, 0.5f, 16, 16, 16));
    post_ = holder_.getDoubleBuffer(0);
    ASSERT_NE(post_, nullptr);
    reserveW_ = entry(0)->getWidth(), reserveH_ = entry(0)->getHeight();
    ASSERT_GT(reserveW_, kSraaWidth);
  }
  void TearDown() override {
    drawParameters_ = nullptr;
    holder_.release();
    states_.release();
    collect();
    GfxDeviceTest::TearDown();
  }
  zuTexture* entry(uint32_t i) const { return post_->buffers_[i]->attachment(0); }

  // The draw records and a G-buffer of two surfaces meeting along a slanted line, a corner of an
  // object without the filter's bit, and a pixel nothing covers.
  void makeScene() {
    records_ = {DrawRecord{}, DrawRecord{{0, 0, kSraaBit | 0x10, 0}, {}}, DrawRecord{{0, 0, kSraaBit, 0}, {}},
                DrawRecord{{0, 0, 0x10 | 0x4000, 0}, {}}};
    records_.resize(16);
    drawParameters_ = device_->createBuffer(
        {zvkBUFFER_DESC_CODE, sizeof(DrawRecord), uint32_t(records_.size()), zvkBufferUsage::STRUCTURED_BIT, 0},
        nullptr, "drawParam_g");
    geometry_.assign(size_t(reserveW_) * reserveH_, Geometry{{0, 0, 0}, 0, 1.0f});
    for (uint32_t y = 0; y < kSraaHeight; ++y)
      for (uint32_t x = 0; x < kSraaWidth; ++x) {
        Geometry& g = geometry_[y * reserveW_ + x];
        const bool left = float(x) * 0.9f + float(y) * 0.45f < 7.0f;
        if (left) g = Geometry{{0, 0, 127}, 1, 0.30f + 0.004f * float(x)};
        else g = Geometry{{76, 0, 102}, 2, 0.55f};
        if (x >= 9 && y >= 7) g = Geometry{{0, 90, 90}, 3, 0.2f};   // no filter bit
      }
    geometry_[0] = Geometry{{0, 0, 0}, 0, 1.0f};                       // nothing drawn
    colour_.resize(size_t(reserveW_) * reserveH_ * 4);
    for (uint32_t y = 0; y < reserveH_; ++y)
      for (uint32_t x = 0; x < reserveW_; ++x) {
        float* c = &colour_[(y * reserveW_ + x) * 4];
        const bool used = x < kSraaWidth && y < kSraaHeight;
        const uint32_t index = geometry_[y * reserveW_ + x].drawIndex;
        c[0] = used ? (index == 1 ? 0.9f : 0.1f) : 7.0f;
        c[1] = used ? 0.25f + 0.05f * float((x + 2 * y) % 5) : 7.0f;
        c[2] = used ? float(index) * 0.2f : 7.0f;
        c[3] = used ? 0.3f + 0.04f * float(x) : 7.0f;
      }
  }
  const Geometry& geometryAt(int x, int y) const { return geometry_[size_t(y) * reserveW_ + size_t(x)]; }
  float colourAt(int x, int y, int channel) const {
    return zuHalfToFloat(zuFloatToHalf(colour_[(size_t(y) * reserveW_ + size_t(x)) * 4 + size_t(channel)]));
  }

  // Uploads the scene, the frame's sizes and the filter's records (25 and 26), then renders the
  // source (double buffer entry 0) into entry 1.
  void run(zuSRAA& sraa, const float record25[2], const float record26[2]) {
    zuContext* context = device_->getBackBufferContext();
    context->beginCommand(nullptr, 0);
    float frame[576 / 4] = {};
    const float sizes[8] = {float(kSraaWidth), float(kSraaHeight), 1.0f / kSraaWidth, 1.0f / kSraaHeight,
                            float(reserveW_), float(reserveH_), 1.0f / float(reserveW_), 1.0f / float(reserveH_)};
    std::memcpy(frame + 384 / 4, sizes, sizeof sizes);
    context->updateBuffer(holder_.getConstantBuffer(0), 0, sizeof frame, frame);
    float block[3072 / 4] = {};
    std::memcpy(block + 25 * 12, record25, 2 * sizeof(float));
    std::memcpy(block + 26 * 12, record26, 2 * sizeof(float));
    context->updateBuffer(holder_.getConstantBuffer(3), 0, sizeof block, block);
    context->updateBuffer(drawParameters_.get(), 0, uint32_t(records_.size() * sizeof(DrawRecord)), records_.data());
    zuRenderBuffer* gbuffer = holder_.renderTarget(0);
    ASSERT_EQ(gbuffer->attachment(1)->getFormat(), zvkFormat::R8G8B8A8_SNORM);
    std::vector<uint32_t> normals(geometry_.size()), ids(geometry_.size());
    std::vector<float> depths(geometry_.size());
    for (size_t i = 0; i < geometry_.size(); ++i) {
      const Geometry& g = geometry_[i];
      normals[i] = uint32_t(uint8_t(g.normal[0])) | uint32_t(uint8_t(g.normal[1])) << 8 |
                   uint32_t(uint8_t(g.normal[2])) << 16;
      ids[i] = g.drawIndex;
      depths[i] = g.depth;
    }
    context->updateTexture(gbuffer->attachment(1), nullptr, normals.data());
    context->updateTexture(gbuffer->attachment(3), nullptr, ids.data());
    context->updateTexture(gbuffer->attachment(4), nullptr, depths.data());
    std::vector<uint16_t> halves(colour_.size());
    for (size_t i = 0; i < colour_.size(); ++i) halves[i] = zuFloatToHalf(colour_[i]);
    context->updateTexture(entry(0), nullptr, halves.data());
    sraa.setSrc(entry(0));
    sraa.setDrawParameter(drawParameters_.get());
    sraa.render(device_, context, post_->buffers_[1]->framebuffer());
    context->endCommand();
    context->submit();
    zvkQueueWaitIdle(device_->getZvkInstance());
  }
  std::vector<float> result() const {
    std::vector<uint16_t> halves(size_t(reserveW_) * reserveH_ * 4);
    const zvkTextureSubresource sub{0, 0, 1};
    const zvkOffset3D offset{0, 0, 0};
    const zvkExtent3D extent{reserveW_, reserveH_, 1};
    EXPECT_EQ(zvkReadTexture(entry(1)->getZvkTexture(), &sub, &offset, &extent, uint32_t(halves.size() * 2),
                             halves.data()),
              zvkSUCCESS);
    std::vector<float> out(halves.size());
    for (size_t i = 0; i < halves.size(); ++i) out[i] = zuHalfToFloat(halves[i]);
    return out;
  }
  float resultAt(const std::vector<float>& got, int x, int y, int channel) const {
    return got[(size_t(y) * reserveW_ + size_t(x)) * 4 + size_t(channel)];
  }
  bool takesFilter(int x, int y) const { return records_[geometryAt(x, y).drawIndex].param0[2] & kSraaBit; }

  zuRenderStateSet states_;
  zuToolkitResourceHolder holder_;
  zuDoubleBuffer* post_ = nullptr;
  uint32_t reserveW_ = 0, reserveH_ = 0;
  std::vector<DrawRecord> records_;
  std::vector<Geometry> geometry_;
  std::vector<float> colour_;
  zuGrab<zuBuffer> drawParameters_;
};

TEST_F(SRAATest, BothPipelinesReadTheNormalTheDrawIndexAndTheDepthOfTheGBuffer) {
  zuSRAA sraa;
  ASSERT_TRUE(sraa.initialize(device_, &states_, &holder_));
  EXPECT_NE(sraa.sraaPipeline(), nullptr);
  EXPECT_NE(sraa.sraaEdgePipeline(), nullptr);
  for (int32_t index : {zuSRAA::kPixelShader, zuSRAA::kEdgePixelShader}) {
    SCOPED_TRACE(index);
    zuShader* ps = holder_.getPixelShader(index);
    ASSERT_NE(ps, nullptr);
    zuPipelineCreateInfo info;
    zuToolkitTask::setupFullScreenPipeline(info, zuToolkitTask::postEffectRenderPass(&holder_), &states_, ps, &holder_);
    std::vector<uint32_t> slots;
    for (uint32_t i = 0; i < info.getPixelTextureCount(); ++i) {
      slots.push_back(info.getPixelTextureSlot(i));
      EXPECT_EQ(info.getPixelTexture(i), holder_.renderTarget(0)->attachment(slots.back()));
    }
    EXPECT_EQ(slots, (std::vector<uint32_t>{1, 3, 4}));
  }
  sraa.terminate();
  EXPECT_EQ(sraa.sraaPipeline(), nullptr);
  EXPECT_EQ(sraa.sraaEdgePipeline(), nullptr);
}

// Without the draw parameters (the quoted assertion) or without a source, nothing is drawn.
TEST_F(SRAATest, WithoutDrawParametersOrSourceItIsAFailedAssertionAndNothingIsDrawn) {
  makeScene();
  zuSRAA sraa;
  ASSERT_TRUE(sraa.initialize(device_, &states_, &holder_));
  struct Row {
    bool drawParameters, source;
    const char* failure;
  };
  for (const Row& row : {Row{false, true, "sraaPipeline_ && sraaEdgePipeline_ && drawParameter_"},
                         Row{true, false, "src_ && renderPass"}}) {
    SCOPED_TRACE(row.failure);
    sraa.setDrawParameter(row.drawParameters ? drawParameters_.get() : nullptr);
    sraa.setSrc(row.source ? entry(0) : nullptr);
    ReturningAssertions assertions;
    zuContext* context = device_->getBackBufferContext();
    context->beginCommand(nullptr, 0);
    const size_t before = context->getCurrentCommandBuffer()->dx11.stream.commands().size();
    sraa.render(device_, context, post_->buffers_[1]->framebuffer());
    const size_t after = context->getCurrentCommandBuffer()->dx11.stream.commands().size();
    context->endCommand();
    context->submit();
    EXPECT_EQ(assertions.failures, std::vector<std::string>{row.failure});
    EXPECT_EQ(after, before);
  }
  sraa.terminate();
}

// Where the pixel's object lacks the filter's bit (or nothing covers it) the source comes back with
// alpha 1, and the edge view is white there; the others are filtered.
TEST_F(SRAATest, PixelsWithoutTheMaskBitPassWithAlphaOneAndShowWhiteInTheEdgeView) {
  makeScene();
  zuSRAA sraa;
  ASSERT_TRUE(sraa.initialize(device_, &states_, &holder_));
  const float record[2] = {8.0f, 20.0f}, other[2] = {0.5f, 0.5f};
  for (bool edges : {false, true}) {
    SCOPED_TRACE(edges);
    sraa.setShowEdges(edges);
    run(sraa, edges ? other : record, edges ? record : other);
    const std::vector<float> got = result();
    int passed = 0;
    for (int y = 0; y < int(kSraaHeight); ++y)
      for (int x = 0; x < int(kSraaWidth); ++x) {
        if (takesFilter(x, y)) continue;
        ++passed;
        for (int c = 0; c < 4; ++c) {
          const float want = edges || c == 3 ? 1.0f : colourAt(x, y, c);
          ASSERT_NEAR(resultAt(got, x, y, c), want, 1e-3f) << x << ", " << y << " channel " << c;
        }
      }
    EXPECT_EQ(passed, 1 + 3 * 3);
  }
  sraa.terminate();
}

// At chosen pixels (flat parts of each surface, along the edge between them, at the used border and
// beside the object without the bit) against the shares computed here; the edge view is the share
// that stays on the pixel. Each view reads its own record: the other one holds different values.
TEST_F(SRAATest, TheReconstructionAndTheEdgeViewAsComputed) {
  makeScene();
  zuSRAA sraa;
  ASSERT_TRUE(sraa.initialize(device_, &states_, &holder_));
  const float record[2] = {6.0f, 15.0f}, other[2] = {0.25f, 1.0f};
  struct Pixel {
    int x, y;
  };
  const Pixel pixels[] = {{1, 1}, {2, 5}, {4, 4}, {5, 3}, {6, 2}, {3, 8}, {9, 1}, {11, 3}, {8, 8}, {11, 0}, {1, 9}};
  for (bool edges : {false, true}) {
    SCOPED_TRACE(edges);
    sraa.setShowEdges(edges);
    run(sraa, edges ? other : record, edges ? record : other);
    const std::vector<float> got = result();
    float lowest = 1.0f, highest = 0.0f;
    for (const Pixel p : pixels) {
      ASSERT_TRUE(takesFilter(p.x, p.y)) << p.x << ", " << p.y;
      const Shares shares = sraaShares([&](int x, int y) { return geometryAt(x, y); }, int(kSraaWidth), int(kSraaHeight), p.x,
                                       p.y, record[0], record[1]);
      for (int c = 0; c < 4; ++c) {
        float want = 0.0f;
        for (int r = 0; r < 9; ++r)
          want += shares.w[r] * colourAt(std::clamp(p.x + r % 3 - 1, 0, int(kSraaWidth) - 1),
                                         std::clamp(p.y + r / 3 - 1, 0, int(kSraaHeight) - 1), c);
        if (edges) want = c == 3 ? 1.0f : shares.w[4];
        EXPECT_NEAR(resultAt(got, p.x, p.y, c), want, 1e-3f) << p.x << ", " << p.y << " channel " << c;
      }
      lowest = std::min(lowest, shares.w[4]), highest = std::max(highest, shares.w[4]);
    }
    // Flat parts keep a ninth on the pixel, the edge more: the rows see both.
    EXPECT_NEAR(lowest, 1.0f / 9.0f, 1e-4f);
    EXPECT_GT(highest, 0.15f);
  }
  sraa.terminate();
}

// Over the synthetic G-buffer scene (three spheres on a floor) with a colour image of the scene's
// hard silhouettes and a checker inside each object.
class SRAASceneTest : public GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    ASSERT_TRUE(states_.create(device_));
    ASSERT_TRUE(holder_.create(device_, scene_.width(), scene_.height(), 1.0f, 0.5f, 16, 16, 16));
    post_ = holder_.getDoubleBuffer(0);
    ASSERT_NE(post_, nullptr);
    ASSERT_EQ(holder_.renderTarget(0)->attachment(1)->getFormat(), zvkFormat::R8G8B8A8_SNORM);
    reserveW_ = post_->buffers_[0]->attachment(0)->getWidth();
    reserveH_ = post_->buffers_[0]->attachment(0)->getHeight();
    colour_.assign(size_t(reserveW_) * reserveH_ * 4, 0.0f);
    for (uint32_t y = 0; y < scene_.height(); ++y)
      for (uint32_t x = 0; x < scene_.width(); ++x) {
        const SyntheticPixel& p = scene_.pixel(x, y);
        const float shade = ((x / 3 + y / 3) % 2) ? 1.0f : 0.6f;
        float* c = &colour_[(size_t(y) * reserveW_ + x) * 4];
        for (int k = 0; k < 3; ++k) c[k] = p.drawIndex ? float(p.albedo[k]) / 255.0f * shade : 0.15f + 0.1f * float(k);
        c[3] = 0.5f + 0.125f * float(x % 5);
      }
  }
  void TearDown() override {
    scene_.release();
    holder_.release();
    states_.release();
    collect();
    GfxDeviceTest::TearDown();
  }
  Geometry geometryAt(int x, int y) const {
    const SyntheticPixel& p = scene_.pixel(uint32_t(x), uint32_t(y));
    return Geometry{{p.normal[0], p.normal[1], p.normal[2]}, p.drawIndex, p.depth};
  }
  bool takesFilter(int x, int y) const {
    return scene_.drawRecords()[scene_.pixel(uint32_t(x), uint32_t(y)).drawIndex].param0[2] & kSraaBit;
  }
  float colourAt(int x, int y, int channel) const {
    return zuHalfToFloat(zuFloatToHalf(colour_[(size_t(y) * reserveW_ + size_t(x)) * 4 + size_t(channel)]));
  }
  // The scene and its frame block, records 25 and 26, the colour into entry 0; then entry 0 into 1.
  std::vector<float> run(bool edges, const float record25[2], const float record26[2]) {
    scene_.uploadAndWait(device_, &holder_);
    zuSRAA sraa;
    EXPECT_TRUE(sraa.initialize(device_, &states_, &holder_));
    zuContext* context = device_->getBackBufferContext();
    context->beginCommand(nullptr, 0);
    float block[3072 / 4] = {};
    std::memcpy(block + 25 * 12, record25, 2 * sizeof(float));
    std::memcpy(block + 26 * 12, record26, 2 * sizeof(float));
    context->updateBuffer(holder_.getConstantBuffer(3), 0, sizeof block, block);
    std::vector<uint16_t> halves(colour_.size());
    for (size_t i = 0; i < colour_.size(); ++i) halves[i] = zuFloatToHalf(colour_[i]);
    zuTexture* source = post_->buffers_[0]->attachment(0);
    context->updateTexture(source, nullptr, halves.data());
    sraa.setSrc(source);
    sraa.setDrawParameter(scene_.drawParameterBuffer(device_));
    sraa.setShowEdges(edges);
    sraa.render(device_, context, post_->buffers_[1]->framebuffer());
    context->endCommand();
    context->submit();
    zvkQueueWaitIdle(device_->getZvkInstance());
    sraa.terminate();
    std::vector<uint16_t> got(size_t(reserveW_) * reserveH_ * 4);
    const zvkTextureSubresource sub{0, 0, 1};
    const zvkOffset3D offset{0, 0, 0};
    const zvkExtent3D extent{reserveW_, reserveH_, 1};
    EXPECT_EQ(zvkReadTexture(post_->buffers_[1]->attachment(0)->getZvkTexture(), &sub, &offset, &extent,
                             uint32_t(got.size() * 2), got.data()),
              zvkSUCCESS);
    std::vector<float> out(got.size());
    for (size_t i = 0; i < got.size(); ++i) out[i] = zuHalfToFloat(got[i]);
    return out;
  }
  float resultAt(const std::vector<float>& got, int x, int y, int channel) const {
    return got[(size_t(y) * reserveW_ + size_t(x)) * 4 + size_t(channel)];
  }
  // The used W x H of a result as 8-bit RGBA.
  std::vector<uint8_t> pixels(const std::vector<float>& got) const {
    std::vector<uint8_t> out(size_t(scene_.width()) * scene_.height() * 4);
    for (uint32_t y = 0; y < scene_.height(); ++y)
      for (uint32_t x = 0; x < scene_.width(); ++x)
        for (int c = 0; c < 4; ++c)
          out[(size_t(y) * scene_.width() + x) * 4 + size_t(c)] =
              uint8_t(std::lround(std::clamp(resultAt(got, int(x), int(y), c), 0.0f, 1.0f) * 255.0f));
    return out;
  }

  SyntheticGBuffer scene_;
  zuRenderStateSet states_;
  zuToolkitResourceHolder holder_;
  zuDoubleBuffer* post_ = nullptr;
  uint32_t reserveW_ = 0, reserveH_ = 0;
  std::vector<float> colour_;
};

// At the middle of each sphere that takes the filter, on its silhouettes against the floor, the
// background and the other sphere, and on the floor (which does not take it), both views against the
// values computed here.
TEST_F(SRAASceneTest, AtChosenPixelsOfTheSceneAsComputed) {
  struct Pixel {
    int x, y;
  };
  std::vector<Pixel> chosen;
  for (uint32_t index : {uint32_t(SyntheticGBuffer::kSphereLeft), uint32_t(SyntheticGBuffer::kSphereMiddle),
                         uint32_t(SyntheticGBuffer::kFloor)}) {
    uint32_t x = 0, y = 0;
    scene_.findPixel(index, &x, &y);
    chosen.push_back({int(x), int(y)});
  }
  // Silhouette pixels: a filtered pixel whose right or lower neighbour is another object; a few of each
  // kind of neighbour.
  std::vector<uint32_t> seen;
  for (int y = 0; y + 1 < int(scene_.height()); ++y)
    for (int x = 0; x + 1 < int(scene_.width()); ++x) {
      if (!takesFilter(x, y)) continue;
      const uint32_t self = scene_.pixel(uint32_t(x), uint32_t(y)).drawIndex;
      for (const Pixel n : {Pixel{x + 1, y}, Pixel{x, y + 1}}) {
        const uint32_t other = scene_.pixel(uint32_t(n.x), uint32_t(n.y)).drawIndex;
        if (other == self || std::count(seen.begin(), seen.end(), self * 16 + other) >= 2) continue;
        seen.push_back(self * 16 + other);
        chosen.push_back({x, y});
        break;
      }
    }
  ASSERT_GE(chosen.size(), 7u);
  const float record[2] = {10.0f, 40.0f}, other[2] = {0.5f, 2.0f};
  for (bool edges : {false, true}) {
    SCOPED_TRACE(edges);
    const std::vector<float> got = edges ? run(true, other, record) : run(false, record, other);
    for (const Pixel p : chosen) {
      float want[4];
      if (!takesFilter(p.x, p.y)) {
        for (int c = 0; c < 4; ++c) want[c] = edges || c == 3 ? 1.0f : colourAt(p.x, p.y, c);
      } else {
        const Shares shares = sraaShares([&](int x, int y) { return geometryAt(x, y); }, int(scene_.width()),
                                         int(scene_.height()), p.x, p.y, record[0], record[1]);
        for (int c = 0; c < 4; ++c) {
          want[c] = 0.0f;
          for (int r = 0; r < 9; ++r)
            want[c] += shares.w[r] * colourAt(std::clamp(p.x + r % 3 - 1, 0, int(scene_.width()) - 1),
                                              std::clamp(p.y + r / 3 - 1, 0, int(scene_.height()) - 1), c);
          if (edges) want[c] = c == 3 ? 1.0f : shares.w[4];
        }
      }
      for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(resultAt(got, p.x, p.y, c), want[c], 1e-3f) << p.x << ", " << p.y << " channel " << c;
    }
  }
}

// The filter and its edge view over the whole scene: sraa_scene.png and sraa_scene_edges.png.
TEST_F(SRAASceneTest, TheFilteredSceneAndItsEdgesMatchTheReferences) {
  const float record[2] = {10.0f, 40.0f};
  const std::string data = QEL_GFX_TEST_DATA_DIR;
  zvk::testing::compareWithReference(pixels(run(false, record, record)), scene_.width(), scene_.height(),
                                     data + "/sraa_scene.png", "sraa_scene.png");
  zvk::testing::compareWithReference(pixels(run(true, record, record)), scene_.width(), scene_.height(),
                                     data + "/sraa_scene_edges.png", "sraa_scene_edges.png");
}

}  // namespace
}  // namespace gfx::testing
