// The toolkit holder's programs that no task of the pass draws yet, on the software GPU: the two pick
// programs (the colour and the object id under a pick position into the holder's pick buffer) and the
// views beside the final result's (the alpha and red-green channel views, the view-space position,
// the grey picture, the sum of two pictures, one draw's shadow), each over the synthetic G-buffer
// against what its pixels should show.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_posteffect_util.h"
#include "engine/gfx/tests/synthetic_gbuffer.h"
#include "zu/gfx/buffer.h"
#include "zu/gfx/context.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/texture.h"
#include "zu/gfx/toolkitresourceholder.h"
#include "zu/gfx/toolkittask.h"

namespace gfx::testing {
namespace {

// Runs single shader programs of the toolkit holder outside any task and compares their output
// with values computed on the CPU. A compute path picks one texel of a picture into the holder's
// pick buffer; a graphics path draws a pixel program over the whole screen into the first entry of
// a double buffer. Both build a pipeline for one call, record, wait and read back. The pick test
// needs only its own small pictures, while the view test takes its expected values from the
// synthetic G-buffer and two pictures.
constexpr int32_t kColorPick = 5, kObjectIdPick = 6;
// Each program reads its position from its own record of the post-effect block. A record is 12
// floats, so record 6 starts at float 72 and record 24 at float 288.
constexpr int32_t kColorPickRecord = 6, kObjectIdPickRecord = 24;
constexpr uint32_t kPickWords = 16;

// The colour a picture holds at (x, y): every channel different and none 0 or 1.
void pictureTexel(uint32_t x, uint32_t y, float* rgba) {
  // Red changes only with x and green only with y, so a neighbouring texel or swapped channels
  // give other numbers. Texel (20, 12) holds 0.25, 0.66, 0.346 and 0.544.
  rgba[0] = 0.05f + 0.01f * float(x);
  rgba[1] = 0.9f - 0.02f * float(y);
  rgba[2] = 0.25f + 0.003f * float(x + y);
  rgba[3] = 0.5f + 0.004f * float(x) - 0.003f * float(y);
}

class HolderProgramsTest : public GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    ASSERT_TRUE(states_.create(device_));
    ASSERT_TRUE(holder_.create(device_, scene_.width(), scene_.height(), 1.0f, 0.5f, 64, 64, 16));
    // Borrowed from the holder, so the pointer must not be used once the holder is released.
    entry_ = holder_.getDoubleBuffer(0)->buffers_[0].get();
    // The attachment's size is kept apart from the scene's, because the view test's pictures are
    // made at this size with the screen in one corner.
    reserveW_ = entry_->attachment(0)->getWidth(), reserveH_ = entry_->attachment(0)->getHeight();
  }
  void TearDown() override {
    // The scene, holder and states are released first, then collect() runs, all before the base
    // fixture's teardown.
    scene_.release();
    holder_.release();
    states_.release();
    collect();
    GfxDeviceTest::TearDown();
  }

  // The post-effect block with `uv` in `param0`.xy of record `record`, the rest zero.
  void writePickPosition(zuContext* context, int32_t record, float u, float v) {
    // The whole block of 768 floats, 64 records, is replaced, so no position from an earlier pick
    // remains in another record.
    float block[3072 / 4] = {};
    block[record * 12 + 0] = u;
    block[record * 12 + 1] = v;
    context->updateBuffer(holder_.getConstantBuffer(3), 0, sizeof block, block);
  }
  // Runs pick program `shader` over `texture` with the position (u, v) in its record; the pick
  // buffer (holder buffer 0) starts as junk.
  std::vector<uint32_t> pick(int32_t shader, zuTexture* texture, float u, float v) {
    zuBuffer* results = holder_.getBuffer(0);
    // Filling the buffer before each run lets the caller see which words the program wrote and
    // which it left alone.
    const std::vector<uint32_t> junk(kPickWords, 0xDEADBEEFu);
    EXPECT_EQ(zvkUpdateBuffer(results->getZvkBuffer(), 0, kPickWords * 4, junk.data()), zvkSUCCESS);
    zuPipelineCreateInfo info;
    info.setComputeShader(holder_.getComputeShader(shader));
    // This is the same buffer writePickPosition fills, so the position recorded before the
    // dispatch is the one the program reads.
    info.setComputeConstantBuffer(2, holder_.getConstantBuffer(3));
    info.setComputeTexture(0, texture, -1);
    info.setComputeUnorderedAccess(0, results);
    // The owner is declared outside the recording, so the pipeline outlives the commands that use
    // it.
    zuDeviceObjectOwner<zuPipeline> pipeline(device_->createComputePipeline(info));
    EXPECT_TRUE(pipeline);
    // An empty result makes the caller's size check stop the test before it indexes the words.
    if (!pipeline) return {};
    recordAndWait(device_, [&](zuContext* context) {
      writePickPosition(context, shader == kColorPick ? kColorPickRecord : kObjectIdPickRecord, u, v);
      pipeline->update(device_);
      context->bindPipeline(pipeline.get());
      // One position is picked, so a single group is enough.
      context->dispatch(1, 1, 1);
    });
    std::vector<uint32_t> words(kPickWords);
    EXPECT_EQ(zvkReadBuffer(results->getZvkBuffer(), 0, kPickWords * 4, words.data()), zvkSUCCESS);
    return words;
  }

  // Draws holder pixel program `shader` full-screen into entry 0 of double buffer 0 with the G-buffer,
  // the frame block and `bind`'s own inputs, and reads the screen's texels back.
  std::vector<float> view(int32_t shader, const std::function<void(zuPipelineCreateInfo&)>& bind, const float* push) {
    zuPipelineCreateInfo info;
    zuToolkitTask::setupFullScreenPipeline(info, zuToolkitTask::postEffectRenderPass(&holder_), &states_,
                                           holder_.getPixelShader(shader), &holder_);
    info.setPixelConstantBuffer(0, holder_.getConstantBuffer(0), false, 0);
    // The 48 bytes are the 12 floats that the test's pushed blocks hold; programs without a block
    // pass null and get no range.
    if (push) info.setPixelPushConstants(2, 48, 0);
    // Called after the common set-up, so the caller's inputs are in place when the pipeline is
    // created.
    bind(info);
    zuDeviceObjectOwner<zuPipeline> pipeline(device_->createGraphicsPipeline(info));
    EXPECT_TRUE(pipeline);
    if (!pipeline) return {};
    recordAndWait(device_, [&](zuContext* context) {
      // The scene's data is recorded ahead of the draw that reads it.
      scene_.upload(context, &holder_);
      if (push)
        context->pushConstants({zvkCMD_PUSH_CONSTANTS_ARGS_CODE, pipeline->getZvkPipeline(), 16, 0, 48, push});
      zuToolkitTask::renderFullScreen(&states_, context, entry_->framebuffer(), pipeline.get());
    });
    return readHalfTexels(entry_->attachment(0), scene_.width(), scene_.height());
  }

  SyntheticGBuffer scene_;
  zuRenderStateSet states_;
  zuToolkitResourceHolder holder_;
  zuRenderBuffer* entry_ = nullptr;
  uint32_t reserveW_ = 0, reserveH_ = 0;
};

TEST_F(HolderProgramsTest, ThePickProgramsReadTheColourAndTheIdUnderTheirPositionIntoThePickBuffer) {
  constexpr uint32_t w = 40, h = 24;
  zuGrab<zuTexture> picture = floatSource(device_, w, h, w, h, pictureTexel);
  std::vector<uint32_t> idTexels(size_t(w) * h);
  // Coordinates stay below 256, so x and y occupy separate bytes and each id names its texel: (20,
  // 12) is 0x80000C14. With the top bit set, a pass through a 32-bit float would lose the low
  // byte.
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) idTexels[size_t(y) * w + x] = 0x80000000u | (y << 8) | x;
  zuGrab<zuTexture> ids(new zuTexture);
  ids->create2DWithData(device_, zvkFormat::R32_UINT, w, h, idTexels.data(), "RT3 |R: ID");

  struct Case {
    float u, v;
    uint32_t x, y;   // the texel picked
  };
  // The texel is the position times the size, rounded down and held inside the picture. 0.7 x 24 =
  // 16.8 gives row 16; 1.0 x 40 = 40 is held at column 39; -1 gives 0 and 2 the last row. A NaN
  // coordinate gives 0.
  const Case cases[] = {
      {0.5f, 0.5f, 20, 12},        {0.3f, 0.7f, 12, 16},          {0.0f, 0.0f, 0, 0},
      {0.999f, 0.999f, 39, 23},    {1.0f, 1.0f, 39, 23},          {-1.0f, 2.0f, 0, 23},
      {std::nanf(""), 0.26f, 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.u << ", " << c.v);
    const std::vector<uint32_t> colour = pick(kColorPick, picture.get(), c.u, c.v);
    ASSERT_EQ(colour.size(), kPickWords);
    float want[4];
    pictureTexel(c.x, c.y, want);
    // The words are the bits of the four floats, compared exactly since a pick must neither filter
    // nor convert.
    for (int k = 0; k < 4; ++k) {
      float got = 0;
      std::memcpy(&got, &colour[size_t(k)], 4);
      EXPECT_EQ(got, want[k]) << k;
    }
    for (uint32_t k = 4; k < kPickWords; ++k) EXPECT_EQ(colour[k], 0xDEADBEEFu) << k;   // only its four words

    const std::vector<uint32_t> id = pick(kObjectIdPick, ids.get(), c.u, c.v);
    ASSERT_EQ(id.size(), kPickWords);
    // The id goes to word 4, just after the colour's words 0 to 3, so the two programs' results do
    // not overlap in the buffer they share.
    EXPECT_EQ(id[4], 0x80000000u | (c.y << 8) | c.x);
    for (uint32_t k = 0; k < kPickWords; ++k) EXPECT_EQ(id[k], k == 4 ? id[4] : 0xDEADBEEFu) << k;
  }
}

TEST_F(HolderProgramsTest, TheViewsWithoutATaskShowWhatTheirPixelsHold) {
  const uint32_t W = scene_.width();
  // A picture and a second one to add; both the screen in the reserve's corner.
  zuGrab<zuTexture> picture = floatSource(device_, W, scene_.height(), reserveW_, reserveH_, pictureTexel);
  const auto second = [](uint32_t x, uint32_t y, float* rgba) {
    rgba[0] = 0.1f, rgba[1] = 0.002f * float(x), rgba[2] = 0.003f * float(y), rgba[3] = 0.25f;
  };
  zuGrab<zuTexture> added = floatSource(device_, W, scene_.height(), reserveW_, reserveH_, second);
  zuBuffer* records = scene_.drawParameterBuffer(device_);
  // Every row gets the same three inputs, whichever of them its program reads.
  const auto withPicture = [&](zuPipelineCreateInfo& info) {
    info.setPixelTexture(8, picture.get(), -1);
    info.setPixelTexture(9, added.get(), -1);
    info.setPixelTexture(15, records, -1);
  };

  std::vector<std::pair<uint32_t, uint32_t>> pixels = {{W - 2, 1}};   // the sky
  // One visible pixel for each draw from the floor on; a draw with no pixel ends the test, since
  // it would go unchecked.
  for (uint32_t draw = SyntheticGBuffer::kFloor; draw < SyntheticGBuffer::kDrawCount; ++draw) {
    uint32_t x = 0, y = 0;
    ASSERT_TRUE(scene_.findPixel(draw, &x, &y)) << draw;
    pixels.emplace_back(x, y);
  }
  // The pushed block: the mask (bits), then the grey elsewhere.
  const auto pushed = [](uint32_t bits, float grey) {
    std::vector<float> block(12, 0.0f);
    // The bits are copied, not converted, so the program can read the first word as an integer.
    std::memcpy(&block[0], &bits, 4);
    block[1] = grey;
    return block;
  };
  const std::vector<float> depthOfField = pushed(0x8, 0.25f);
  // Here the first word is a draw's index, not a mask. Both blocks must outlive the rows, which
  // keep only pointers to their data.
  const std::vector<float> middleSphere = pushed(SyntheticGBuffer::kSphereMiddle, 0.75f);
  const auto maskOf = [&](uint32_t x, uint32_t y) {
    const SyntheticSurface s = scene_.surface(x, y);
    // The sky has no record, so it counts as having no mask bits.
    return s.record ? s.record->param0[2] : 0u;
  };
  using Want = std::function<void(uint32_t, uint32_t, float*)>;
  struct Row {
    const char* name;
    int32_t shader;
    const float* push;
    Want want;
  };
  const auto greyOr = [](bool shown, float value, float elsewhere, float* out) {
    const float g = shown ? value : elsewhere;
    out[0] = out[1] = out[2] = g, out[3] = 1.0f;
  };
  // Each row pairs a program's index and pushed block with a function giving the colour expected
  // at a pixel. The first two depend on the mask, shadow_id on the draw's index, and the others
  // treat all pixels alike.
  const std::vector<Row> rows = {
      {"a2rgb", 55, depthOfField.data(),
       [&](uint32_t x, uint32_t y, float* out) {
         float p[4];
         pictureTexel(x, y, p);
         greyOr(maskOf(x, y) & 0x8, p[3], 0.25f, out);
       }},
      {"rg2rgb", 56, depthOfField.data(),
       [&](uint32_t x, uint32_t y, float* out) {
         float p[4];
         pictureTexel(x, y, p);
         // Starts from the grey with alpha 1; the masked pixels then replace only the three
         // colours, so alpha stays 1.
         greyOr(false, 0, 0.25f, out);
         if (maskOf(x, y) & 0x8) out[0] = p[0], out[1] = p[1], out[2] = 0.0f;
       }},
      {"generateviewpos", 18, nullptr,
       [&](uint32_t x, uint32_t y, float* out) {
         const SyntheticSurface s = scene_.surface(x, y);
         out[0] = s.viewPos[0], out[1] = s.viewPos[1], out[2] = s.viewPos[2], out[3] = 1.0f;
       }},
      {"mono", 67, nullptr,
       [&](uint32_t x, uint32_t y, float* out) {
         float p[4];
         pictureTexel(x, y, p);
         // For the picture's texel (20, 12) this is 0.075 + 0.3894 + 0.0381, about 0.5025; alpha
         // passes through unchanged.
         out[0] = out[1] = out[2] = 0.3f * p[0] + 0.59f * p[1] + 0.11f * p[2];
         out[3] = p[3];
       }},
      {"shadow_id", 70, middleSphere.data(),
       [&](uint32_t x, uint32_t y, float* out) {
         float p[4];
         pictureTexel(x, y, p);
         // The picture's red takes the place of the shadow term, shown only where the visible draw
         // is the middle sphere.
         greyOr(scene_.pixel(x, y).drawIndex == SyntheticGBuffer::kSphereMiddle, p[0], 0.75f, out);
       }},
      {"add_copy", 73, nullptr,
       [&](uint32_t x, uint32_t y, float* out) {
         float p[4], q[4];
         pictureTexel(x, y, p);
         second(x, y, q);
         for (int k = 0; k < 4; ++k) out[k] = p[k] + q[k];
       }},
  };
  bool someShown = false, someNot = false;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Rows select programs by number, so a reordered table fails here by name before any picture
    // is compared.
    ASSERT_STREQ(zuToolkitResourceHolder::kPixelShaderNames[row.shader], row.name);
    const std::vector<float> got = view(row.shader, withPicture, row.push);
    ASSERT_EQ(got.size(), size_t(W) * scene_.height() * 4);
    for (const auto& [x, y] : pixels) {
      float want[4];
      row.want(x, y, want);
      const float* texel = &got[(size_t(y) * W + x) * 4];
      // The tolerance has a fixed and a relative part, because the target is read as half floats,
      // whose steps grow with the value: 0.003 at 0.5, but 0.022 at a view-space coordinate of
      // -10.
      for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(texel[k], want[k], 2e-3f * (1.0f + std::fabs(want[k])))
            << "pixel " << x << ", " << y << " (draw " << scene_.pixel(x, y).drawIndex << ") channel " << k;
      (maskOf(x, y) & 0x8 ? someShown : someNot) = true;
    }
  }
  // The chosen pixels show both sides of the mask.
  EXPECT_TRUE(someShown);
  // Without pixels on both sides, the masked views could pass while always taking one branch.
  EXPECT_TRUE(someNot);
}

}  // namespace
}  // namespace gfx::testing
