/*
 * Runs the static drawing API against a queue that only records, so that what a drawing call
 * forwards can be compared field by field without looking at pixels. The fixture installs a
 * factory and then initializes the API, which takes its queue from that factory. Queues made
 * during a test write into one record owned by the fixture, and the tests call the API and read
 * that record back. The zvk instance is real and shared with the other drawing tests, because the
 * sampler test creates real textures on it.
 */
#include "gui/nutmeg/nmdwapi.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gui/tests/nmdw_fixture.h"
#include "gui/tests/nmlog_capture.h"
#include "gui/tests/recording_draw_queue.h"
#include "gui/nutmeg/nmtexture.h"

namespace nutmeg {
namespace {

using testing::QueueRecord;
using testing::RecordingQueue;
using Vertex = zvk::DrawQueue::Vertex;

// Gives a test an initialized API whose queue writes into record_. Tests may finalize, replace the
// queue or change the factory themselves; TearDown copes with the state they leave.
class NmDwApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::captureLog();
    zvk::Instance* instance = testing::sharedInstance();
    ASSERT_NE(instance, nullptr);
    // The factory has to be in place before initialize, which makes the queue through it; set
    // later, the first queue would not be a recording one.
    NmDwApi::setQueueFactory([this](zvk::Instance*) { return std::make_unique<RecordingQueue>(record_); });
    ASSERT_EQ(NmDwApi::initialize(instance), 0);
    EXPECT_EQ(NmDwApi::getInstance(), instance);
    ASSERT_NE(NmDwApi::queue(), nullptr);
  }
  void TearDown() override {
    // Some tests have already finalized by now, so this call must also work on a layer that is
    // down. The factory is taken out because its lambda holds this fixture's address, which is no
    // longer valid once the test object is gone.
    NmDwApi::finalize();
    NmDwApi::setQueueFactory(nullptr);
  }

  // Lives in the fixture and not in the queue, so the created and destroyed counts carry on when
  // one queue replaces another.
  QueueRecord record_;
};

// Copies the representation with memcpy, which avoids an aliasing violation. Comparing bits pins
// the exact rounding of a colour conversion.
uint32_t bitsOf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

TEST_F(NmDwApiTest, LifecycleMakesAndDropsQueuesAndResources) {
  dw::NmDrawEnv* env = NmDwApi::getDrawEnv();
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(env->refCount(), 1u);
  EXPECT_EQ(env->colorWord(), 0xFFFFFFFFu);
  EXPECT_EQ(record_.created, 1);
  // Null asks for a fresh queue: the factory runs a second time and the first queue is destroyed,
  // hence two created and one destroyed.
  NmDwApi::setDrawQueue(nullptr);
  EXPECT_EQ(record_.created, 2);
  EXPECT_EQ(record_.destroyed, 1);
  NmDwApi::destroyDrawQueue();
  EXPECT_EQ(NmDwApi::queue(), nullptr);
  EXPECT_EQ(record_.destroyed, 2);
  // Without a queue the drawing calls do nothing.
  const NmDwVertex vertex{};
  NmDwApi::drawTriStrip(&vertex, 1, nullptr);
  NmDwApi::clear(0xFFFFFFFFu);
  NmDwApi::flush();
  // The API answers by itself here. With a queue present the same null argument gives the queue's
  // own status, zvkERROR_INVALID_ARGS, as the pipeline state test shows.
  EXPECT_EQ(NmDwApi::setAttachment(nullptr), zvkERROR_INVALID_OP);
  EXPECT_EQ(NmDwApi::getDrawEnv(), env);  // the resources outlive the queue
  NmDwApi::finalize();
  EXPECT_EQ(NmDwApi::getDrawEnv(), nullptr);
  EXPECT_EQ(NmDwApi::getInstance(), nullptr);
}

TEST_F(NmDwApiTest, StartWithoutAQueueOnTheInstanceFails) {
  // SetUp has already initialized with a working factory, so that state is dropped before the
  // failing one is tried.
  NmDwApi::finalize();
  NmDwApi::setQueueFactory([](zvk::Instance*) { return nullptr; });
  EXPECT_EQ(NmDwApi::initialize(testing::sharedInstance()), -1);
  NmDwApi::finalize();
  // Without an instance there is nothing to draw on: no failure.
  EXPECT_EQ(NmDwApi::initialize(nullptr), 0);
}

TEST_F(NmDwApiTest, TriangleStripsReachTheQueueAsGivenAndChooseTheSampler) {
  // The fields run x, y, z, u, v, r, g, b, a. The colour bytes differ from one another so that a
  // swapped channel would show.
  const NmDwVertex in[2] = {{1, 2, 3, 0.25f, 0.75f, 255, 3, 0, 128}, {4, 5, 6, 1, 0, 0, 0, 0, 0}};
  NmDwApi::drawTriStrip(in, 2, nullptr);
  EXPECT_EQ(record_.calls, std::vector<std::string>{"drawTriStrip"});  // no sampler without a texture
  ASSERT_EQ(record_.count, 2);
  EXPECT_EQ(record_.texture, nullptr);
  ASSERT_EQ(record_.strips.size(), 1u);
  const NmDwVertex& v = record_.strips[0][0];
  EXPECT_EQ(v.x, 1);
  EXPECT_EQ(v.z, 3);
  EXPECT_EQ(v.u, 0.25f);
  EXPECT_EQ(v.v, 0.75f);
  EXPECT_EQ((std::array<int, 4>{v.r, v.g, v.b, v.a}), (std::array<int, 4>{255, 3, 0, 128}));
  EXPECT_EQ(record_.strips[0][1].x, 4);

  NmDwApi::drawTriStrip(in, 0, nullptr);  // an empty strip still reaches the queue
  EXPECT_EQ(record_.count, 0);

  const struct {
    uint16_t flags;
    zvkFilter filter;
    zvkAddressMode address;
  } rows[] = {
      {2, zvkFilter::LINEAR, zvkAddressMode::CLAMP_TO_EDGE},
      {6, zvkFilter::LINEAR, zvkAddressMode::REPEAT},
      {0, zvkFilter::POINT, zvkAddressMode::CLAMP_TO_EDGE},
      {4, zvkFilter::POINT, zvkAddressMode::REPEAT},
  };
  // 4 x 4 is a power of two in both directions, which lets the repeat flag survive creation; an
  // odd size would lose it.
  const uint8_t pixels[4 * 4 * 4] = {};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.flags);
    NmRefCounted<dw::NmTexture> texture =
        dw::NmTexture::create(dw::NmPixelRGBA8, 4, 4, pixels, row.flags & 2, row.flags & 4);
    ASSERT_NE(texture.get(), nullptr);
    // The row's bits come back with the ownership bit added, so row 6 reads 7.
    ASSERT_EQ(texture->flags(), row.flags | dw::NmTexture::kOwns);
    record_.calls.clear();
    NmDwApi::drawTriStrip(in, 2, texture.get());
    // Compares the order as well as the names: the sampler state must be set before the strip that
    // uses it.
    EXPECT_EQ(record_.calls, (std::vector<std::string>{"setSamplerState", "drawTriStrip"}));
    EXPECT_EQ(record_.filter, row.filter);
    EXPECT_EQ(record_.addressMode, row.address);
    EXPECT_EQ(record_.texture, texture->texture());
  }
}

TEST_F(NmDwApiTest, LineStripsShareOneDividedColour) {
  const zuVector points[3] = {{1, 2, 3, 9}, {4, 5, 6, 9}, {7, 8, 9, 9}};
  // Red is the lowest byte of the word and alpha the highest, so 0xFF0003FF is red 255, green 3,
  // blue 0, alpha 255.
  NmDwApi::drawLineStrip(points, 3, 0xFF0003FFu);
  ASSERT_EQ(record_.count, 3);
  for (const Vertex& v : record_.vertices) {
    EXPECT_EQ(v.color.r, 1.0f);
    // Line colours are divided by 255, while clear multiplies by the reciprocal. The two can
    // differ in the last bit, so the bits are compared.
    EXPECT_EQ(bitsOf(v.color.g), bitsOf(3.0f / 255.0f));
    EXPECT_EQ(v.color.b, 0.0f);
    EXPECT_EQ(v.color.a, 1.0f);
    EXPECT_EQ(v.u, 0.0f);
    EXPECT_EQ(v.v, 0.0f);
  }
  EXPECT_EQ(record_.vertices[2].x, 7);
  EXPECT_EQ(record_.vertices[2].z, 9);
}

TEST_F(NmDwApiTest, PipelineStateReachesTheQueue) {
  // The same byte order as for lines: 0x80FF0000 is alpha 128, blue 255, green 0, red 0.
  NmDwApi::clear(0x80FF0000u);
  EXPECT_EQ(record_.clearColor.color[0], 0.0f);
  EXPECT_EQ(record_.clearColor.color[1], 0.0f);
  EXPECT_EQ(record_.clearColor.color[2], 1.0f);
  EXPECT_EQ(bitsOf(record_.clearColor.color[3]), bitsOf(128.0f * (1.0f / 255.0f)));
  EXPECT_FALSE(record_.clearHadDepth);

  // With the scissor off, the rectangle passed in is ignored and one covering 65535 x 65535 from
  // the origin is sent, so an earlier scissor cannot stay in force.
  NmDwApi::setScissor(false, 10, 20, 30, 40);
  EXPECT_EQ(record_.scissor.x, 0);
  EXPECT_EQ(record_.scissor.y, 0);
  EXPECT_EQ(record_.scissor.width, 65535u);
  EXPECT_EQ(record_.scissor.height, 65535u);
  NmDwApi::setScissor(true, 10, 20, 30, 40);
  EXPECT_EQ(record_.scissor.x, 10);
  EXPECT_EQ(record_.scissor.height, 40u);

  NmDwApi::setViewport(1, 2, 300, 400);
  EXPECT_EQ(record_.viewport.width, 300u);
  EXPECT_EQ(record_.viewport.minDepth, 0.0f);
  EXPECT_EQ(record_.viewport.maxDepth, 1.0f);

  const struct {
    bool test, write;
    zvk::DrawQueue::DepthState sent;
  } depthRows[] = {{false, false, zvk::DrawQueue::DEPTH_NONE}, {true, false, zvk::DrawQueue::DEPTH_TEST},
                   {false, true, zvk::DrawQueue::DEPTH_WRITE}, {true, true, zvk::DrawQueue::DEPTH_TEST_WRITE}};
  for (const auto& row : depthRows) {
    NmDwApi::setDepthState(row.test, row.write);
    EXPECT_EQ(record_.depth, row.sent);
  }

  NmDwApi::setCullMode(2);
  EXPECT_EQ(record_.cull, zvkCullMode::BACK);
  NmDwApi::setCullMode(0);
  EXPECT_EQ(record_.cull, zvkCullMode::NONE);
  // Emptied first, so that an empty list afterwards proves the unknown mode sent no call at all.
  record_.calls.clear();
  NmDwApi::setCullMode(7);  // not a mode: nothing sent
  EXPECT_TRUE(record_.calls.empty());

  const float m[16] = {};
  NmDwApi::setViewProjection(m);
  // Compares addresses, not sixteen values: the caller's matrix is handed on as it is.
  EXPECT_EQ(record_.viewProjection, m);

  EXPECT_EQ(NmDwApi::setAttachment(nullptr), zvkERROR_INVALID_ARGS);  // the queue's status
  EXPECT_EQ(record_.attachment, nullptr);
}

TEST_F(NmDwApiTest, ColourMatrixSendsItsColumnsAndWarnsOnAlphaMixing) {
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  NmDwApi::setColorMatrix(identity);
  EXPECT_EQ(record_.calls, (std::vector<std::string>{"setColorCorrect", "setAlphaScale"}));
  const float expected[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(record_.rows[row].x, expected[row][0]);
    EXPECT_EQ(record_.rows[row].y, expected[row][1]);
    EXPECT_EQ(record_.rows[row].z, expected[row][2]);
    EXPECT_EQ(record_.rows[row].w, expected[row][3]);
  }
  EXPECT_EQ(record_.alphaScale, 1.0f);
  EXPECT_TRUE(testing::capturedLines().empty());

  // Row i sent to the queue gathers elements i, 4 + i, 8 + i and 12 + i. Row 0 therefore gets x
  // 0.5, y 0.3 and w 0.25, and the alpha scale is element 15, 0.75. Element 7, 0.5, mixes green
  // into alpha, which the queue has no place for, hence the warning.
  float mixing[16] = {0.5f, 0.1f, 0.2f, 0, 0.3f, 0.6f, 0.4f, 0.5f, 0, 0, 1, 0, 0.25f, 0, 0, 0.75f};
  for (int call = 1; call <= 2; ++call) {
    NmDwApi::setColorMatrix(mixing);
    // The count grows with the calls: the warning is repeated, not given once per process.
    EXPECT_EQ(testing::countLines(NmLogLevelWarn, "zvk::DrawQueue::setColorMatrix\x82\xcc"), call);
  }
  EXPECT_EQ(record_.rows[0].x, 0.5f);
  EXPECT_EQ(record_.rows[0].y, 0.3f);
  EXPECT_EQ(record_.rows[0].w, 0.25f);
  EXPECT_EQ(record_.rows[1].y, 0.6f);
  EXPECT_EQ(record_.alphaScale, 0.75f);

  testing::capturedLines().clear();
  mixing[7] = 0;
  // NaN in an alpha-mixing element must still warn. A test for "greater than some limit" would be
  // false for NaN and miss it.
  mixing[11] = std::nanf("");
  NmDwApi::setColorMatrix(mixing);
  EXPECT_EQ(testing::capturedLines().size(), 1u);
}

}  // namespace
}  // namespace nutmeg
