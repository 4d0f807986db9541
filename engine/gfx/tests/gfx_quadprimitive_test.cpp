// The quad primitive in a sprite pass over the pass's shared objects: where its matrix places
// the rectangle (size, fixed width, pivot), its texture coordinates, what it queues and draws, and
// the rectangles and quads that draw nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_shaderpack_util.h"
#include "engine/gfx/tests/pass_resources.h"
#include "sprite_quad_ps.spv.h"
#include "sprite_quad_vs.spv.h"
#include "zu/gfx/context.h"
#include "zu/gfx/quadprimitive.h"
#include "zu/gfx/renderqueue.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/shader.h"

namespace {

using namespace gfx::testing;
using zu::gfx::scene::zuQuadPrimitive;
using zu::sg::zuMatrix;

// The sprite pass's draw list as a list of callbacks.
struct CollectedDrawList final : zuSpriteDrawList {
  struct Entry {
    zuSpriteDrawCallback callback;
    void* subject;
  };
  // Keeps the pair instead of calling it, so frame() can run the callbacks later, inside an open
  // command. Only the subject's address is stored: the quad has to outlive the list.
  void visit(zuSpriteDrawCallback callback, void* subject) override { entries.push_back({callback, subject}); }
  std::vector<Entry> entries;
};

// Fixture that owns what a quad needs to draw: the pass objects, vertex format, two shaders and a
// white texture. A test takes quads from quad(), gathers them into a list, passes that to frame(),
// then reads the target with picture() or the placed vertices with corners().
class QuadPrimitiveTest : public GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    context_ = std::make_unique<PassResources>(device_);
    // The layout has to match the quad's vertex: four position floats fill bytes 0 to 15, so the
    // texture coordinates start at byte 16.
    const zuVertexElement elements[2] = {{"POSITION", 0, zvkFormat::R32G32B32A32_FLOAT, 0, 0, 0, 0},
                                         {"TEXCOORD", 0, zvkFormat::R32G32_FLOAT, 0, 16, 0, 0}};
    format_.reset(device_->createVertexFormat(elements, 2));
    vs_.reset(device_->createVertexShader(sprite_quad_vs, sizeof(sprite_quad_vs), "sprite_quad.vs"));
    // The pixel stage as the pass's shaders come: a pack naming its texture and sampler.
    const auto* code = reinterpret_cast<const uint8_t*>(sprite_quad_ps);
    const std::vector<uint8_t> pack = shaderPack(std::vector<uint8_t>(code, code + sizeof(sprite_quad_ps)),
                                                 {{"gTexture", "Texture2D", 0, 0, true}}, {{"gSampler", "SamplerState", 0}});
    ps_.reset(device_->createPixelShader(pack.data(), uint32_t(pack.size()), false, "sprite_quad.ps"));
    ASSERT_TRUE(format_ && vs_ && ps_);
    white_.reset(new zuTexture);
    white_->createSolid(device_, 0xFFFFFFFF, "white");
  }
  void TearDown() override {
    // The quads go first because they were handed plain pointers to the format, shaders and
    // texture released below. Everything made from the device is let go before the base class
    // tears down.
    quads_.clear();
    white_ = nullptr;
    ps_.reset();
    vs_.reset();
    format_.reset();
    context_.reset();
    GfxDeviceTest::TearDown();
  }

  // Makes a quad with its pipeline built, showing the whole texture. A null texture leaves the
  // rectangle as the quad starts with it. The fixture keeps ownership; each quad is its own
  // allocation, so pointers returned earlier stay valid when the vector grows.
  zuQuadPrimitive* quad(zuTexture* texture) {
    quads_.push_back(std::make_unique<zuQuadPrimitive>());
    zuQuadPrimitive* q = quads_.back().get();
    q->initialize(device_, {format_.get(), vs_.get(), ps_.get()});
    q->setTexture(texture);
    if (texture) q->setTexelRect(0, 0, float(texture->getWidth()), float(texture->getHeight()));
    // Listens only while the pipeline is built; the empty prefix below matches every line, so
    // anything logged there fails the test.
    CapturedLog log;
    q->createPipeline(device_, context_->table());
    EXPECT_NE(q->pipeline(), nullptr);
    for (const auto& [level, line] : log.startingWith("")) ADD_FAILURE() << line;
    return q;
  }

  // One sprite frame: the gathering walk over the draw list, then the queued items recorded into the
  // pass's output (the temporary main buffer), cleared to black, its depth (the scene depth) to 1. The pass's matrices are the identity unless given.
  void frame(zuSpriteDrawList& list, zuRenderQueue& queue, const zuMatrix& view = zuMatrix::identity()) {
    zuContext* c = device_->context();
    zuSpritePassContext pass;
    pass.context = c;
    pass.viewMatrix = view;
    pass.queue = &queue;
    c->beginCommand(nullptr, 0);
    // The cast is unchecked: the list passed in must be a CollectedDrawList.
    for (const auto& e : static_cast<CollectedDrawList&>(list).entries) {
      const zuDrawItem item{nullptr, e.subject};
      // Gathering walk: recording is not yet switched on, so a callback queues its quad here
      // rather than drawing it.
      e.callback(&pass, &item);
    }
    zvkClearValue black{}, far{};
    black.color[3] = 1.0f;
    far.depthStencil.depth = 1.0f;
    c->clearTexture(context_->output()->attachment(0), black, {0, 1, 0, 1});
    c->clearTexture(context_->output()->depthTexture(), far, {0, 1, 0, 1});
    c->beginRenderPass(context_->table()->tmpMainFramebuffer->renderPass(), 0, nullptr, false);
    const uint32_t size = PassResources::kSize;
    c->setViewport({0, 0, size, size, 0.0f, 1.0f});
    const zvkRect2D scissor{0, 0, size, size};
    c->setScissors(1, &scissor);
    // From here the same callbacks draw. The flag has to change between the two walks, since one
    // function serves both.
    pass.recording = true;
    for (uint32_t i = 0; i < queue.count(); ++i) {
      const zuDrawItem& item = queue.items()[i].entry;
      // The queue stores the callback under another function type; it must be cast back to its
      // real type before the call.
      reinterpret_cast<zuSpriteDrawCallback>(item.callback)(&pass, &item);
    }
    c->endRenderPass();
    c->endCommand();
    c->submit();
  }

  // One word per texel, red in the lowest byte, then green and blue.
  std::vector<uint32_t> picture() {
    const uint32_t size = PassResources::kSize;
    return readTexels(context_->output()->attachment(0)->getZvkTexture(), size, size);
  }

  // The four corners the matrix buffer places, as (x, y).
  std::vector<std::pair<float, float>> corners(zuQuadPrimitive* q) {
    // Reads back what the quad uploaded, so a frame must have run for it since its last change.
    // Only x and y are worked out, with no divide by w.
    float m[16];
    EXPECT_EQ(zvkReadBuffer(q->matrixBuffer()->getZvkBuffer(), 0, 64, m), zvkSUCCESS);
    std::vector<std::pair<float, float>> out;
    for (int i = 0; i < 4; ++i) {
      const float* p = q->vertices()[i].position;
      // The buffer holds the matrix column by column.
      out.push_back({p[0] * m[0] + p[1] * m[1] + p[2] * m[2] + p[3] * m[3],
                     p[0] * m[4] + p[1] * m[5] + p[2] * m[6] + p[3] * m[7]});
    }
    return out;
  }

  std::unique_ptr<PassResources> context_;
  zuDeviceObjectOwner<zuVertexFormat> format_;
  zuDeviceObjectOwner<zuShader> vs_, ps_;
  zuGrab<zuTexture> white_;
  std::vector<std::unique_ptr<zuQuadPrimitive>> quads_;
};

TEST_F(QuadPrimitiveTest, TheMatrixSizesAndPlacesTheRectangle) {
  zuGrab<zuTexture> wide = device_->createTexture2D(texture2D(256, 128), nullptr);
  struct Case {
    const char* name;
    float rect[4];
    float fixedWidth;
    float pivot[2];
    float minX, minY, maxX, maxY;
  };
  // With a fixed width the height follows the rectangle's ratio: width 2 over 64 x 32 gives 2 * 32
  // / 64 = 1, hence -1 to 1 across and -0.5 to 0.5 up. The pivot is the fraction of the rectangle
  // that lands on the origin.
  const Case cases[] = {
      {"the texture's size, centred", {0, 0, 256, 128}, 0, {0.5f, 0.5f}, -128, -64, 128, 64},
      {"a fixed width keeps the aspect", {0, 0, 64, 32}, 2, {0.5f, 0.5f}, -1, -0.5f, 1, 0.5f},
      {"pivot at the left-bottom corner", {0, 0, 64, 32}, 0, {0, 0}, 0, 0, 64, 32},
      {"pivot at the right-top corner", {0, 0, 64, 32}, 0, {1, 1}, -64, -32, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zuQuadPrimitive* q = quad(wide.get());
    q->setTexelRect(c.rect[0], c.rect[1], c.rect[2], c.rect[3]);
    q->setFixedWidth(c.fixedWidth);
    q->setPivot(c.pivot[0], c.pivot[1]);
    CollectedDrawList list;
    q->gather(list);
    zuRenderQueue queue{16};
    frame(list, queue);
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (const auto& [x, y] : corners(q)) {
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    EXPECT_NEAR(minX, c.minX, 1e-4f);
    EXPECT_NEAR(minY, c.minY, 1e-4f);
    EXPECT_NEAR(maxX, c.maxX, 1e-4f);
    EXPECT_NEAR(maxY, c.maxY, 1e-4f);
  }
  // The whole texture spans its coordinates 0 to 1.
  zuQuadPrimitive* q = quads_.front().get();
  const float uv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(q->vertices()[i].uv[0], uv[i][0]);
    EXPECT_FLOAT_EQ(q->vertices()[i].uv[1], uv[i][1]);
  }
  // Drawing the quad brought its geometry up to date, which clears the mark the setters left.
  EXPECT_FALSE(q->geometryDirty());
}

TEST_F(QuadPrimitiveTest, AVisibleQuadIsQueuedByDepthAndDrawsItsTintedTexture) {
  zuQuadPrimitive* q = quad(white_.get());
  q->setFixedWidth(1);   // half the target in each direction, centred
  const uint8_t orange[4] = {255, 128, 0, 255};
  q->setColor(orange);
  EXPECT_NEAR(q->getColor()[1], 128.0f / 255.0f, 1e-6f);
  zuMatrix world = zuMatrix::identity();
  world.at(3, 2) = 0.25f;
  q->setWorldMatrix(world);
  CollectedDrawList list;
  q->gather(list);
  // Stops the test here on a wrong count, as the next line indexes the first entry.
  ASSERT_EQ(list.entries.size(), 1u);
  EXPECT_EQ(list.entries[0].subject, q);
  zuRenderQueue queue{16};
  zuMatrix view = zuMatrix::identity();
  view.at(3, 2) = 0.5f;
  frame(list, queue, view);
  ASSERT_EQ(queue.count(), 1u);
  EXPECT_EQ(queue.items()[0].entry.subject, q);
  // The quad's z (0.25) from a camera at the origin, through the view's z column (+0.5).
  EXPECT_FLOAT_EQ(queue.items()[0].sortValue, 0.75f);
  const std::vector<uint32_t> image = picture();
  const uint32_t size = PassResources::kSize;
  uint32_t inside = 0;
  for (uint32_t y = 0; y < size; ++y)
    for (uint32_t x = 0; x < size; ++x) {
      // The quad spans -0.5 to 0.5 of a view 2 wide, pixels 16 to 48 of a 64-pixel target. Pixels
      // 15, 16, 47 and 48 belong to neither set, so rounding at the edges cannot fail the test.
      const bool in = x >= 17 && x < 47 && y >= 17 && y < 47;
      const bool out = x < 15 || x >= 49 || y < 15 || y >= 49;
      const uint32_t texel = image[y * size + x];
      if (in) {
        EXPECT_EQ(texel & 0xFF, 0xFFu) << x << "," << y;
        // Green passes through a float and back to a byte, so it may be off by one.
        EXPECT_NEAR(int((texel >> 8) & 0xFF), 128, 1) << x << "," << y;
        EXPECT_EQ((texel >> 16) & 0xFF, 0u) << x << "," << y;
        ++inside;
      } else if (out) {
        EXPECT_EQ(texel & 0x00FFFFFF, 0u) << x << "," << y;
      }
    }
  // Shows that the inner square was really visited, 47 - 17 = 30 pixels each way; a smaller target
  // would leave checks out unnoticed.
  EXPECT_EQ(inside, 30u * 30u);
}

TEST_F(QuadPrimitiveTest, HiddenEmptyOrPipelineLessQuadsDrawNothing) {
  zuQuadPrimitive* hidden = quad(white_.get());
  hidden->setFixedWidth(1);
  hidden->setVisible(false);
  zuQuadPrimitive* empty = quad(nullptr);   // the rectangle stays (0, 0, 0, 0)
  empty->setFixedWidth(1);
  zuQuadPrimitive* flat = quad(white_.get());
  flat->setTexelRect(0, 0, 1, 0);   // no height: its fixed width would have no ratio
  flat->setFixedWidth(1);
  CollectedDrawList list;
  for (zuQuadPrimitive* q : {hidden, empty, flat}) q->gather(list);
  zuRenderQueue queue{16};
  frame(list, queue);
  EXPECT_EQ(queue.count(), 0u);
  // Alpha is masked off because the clear sets it to opaque.
  for (uint32_t texel : picture()) ASSERT_EQ(texel & 0x00FFFFFF, 0u);

  // Initialized but never given createPipeline(), so the callback, called directly here, logs its
  // assert once and queues nothing.
  zuQuadPrimitive bare;
  bare.initialize(device_, {format_.get(), vs_.get(), ps_.get()});
  CapturedLog log;
  zuSpritePassContext pass;
  pass.context = device_->context();
  pass.queue = &queue;
  const zuDrawItem item{nullptr, &bare};
  zuQuadPrimitive::drawCallback(&pass, &item);
  EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> pipeline_"), 1);
  EXPECT_EQ(queue.count(), 0u);
}

TEST_F(QuadPrimitiveTest, UvRectanglesFollowTheTextureSize) {
  // Never initialized with a device: the rectangle arithmetic does not need one.
  zuQuadPrimitive q;
  q.setUvRect(0.25f, 0.5f, 0.75f, 1.0f);   // no texture: taken as 1 x 1
  EXPECT_EQ(std::vector<float>(q.getTexelRect(), q.getTexelRect() + 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
  zuGrab<zuTexture> wide = device_->createTexture2D(texture2D(256, 128), nullptr);
  q.setTexture(wide.get());
  // The rectangle is kept in texels, so the same fractions now scale by 256 x 128: 0.25 * 256 =
  // 64, 0.5 * 128 = 64, 0.75 * 256 = 192 and 1 * 128 = 128. Sizes that are powers of two make the
  // way back exact, which allows the plain equality below.
  q.setUvRect(0.25f, 0.5f, 0.75f, 1.0f);
  EXPECT_EQ(std::vector<float>(q.getTexelRect(), q.getTexelRect() + 4), (std::vector<float>{64, 64, 192, 128}));
  float uv[4];
  q.getUvRect(uv);
  EXPECT_EQ(std::vector<float>(uv, uv + 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
  // Nothing has drawn this quad, so the change is still pending.
  EXPECT_TRUE(q.geometryDirty());
}

}  // namespace
