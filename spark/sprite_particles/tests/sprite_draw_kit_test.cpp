// The kit's drawing calls over the kit's own simulation: what setUpRender and drawGroups draw of a
// frame's particles, and what they add to the frame's statistics.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "spark/sprite_particles/src/shader_library.h"
#include "spark/sprite_particles/tests/draw_recording_device.h"
#include "spark/sprite_particles/tests/kit_test_doubles.h"

namespace sprite_particles {
namespace {

const float kSpriteKitView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};
const float kSpriteKitProjection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.1f, 1, 0, 0, -0.1f, 0};

RenderRecord spriteKitView() {
  RenderRecord r;
  r.viewMatrix = kSpriteKitView;
  r.projectionMatrix = kSpriteKitProjection;
  r.width = r.targetWidth = 1280;
  r.height = r.targetHeight = 720;
  return r;
}

// Three emitters of one effect: 4 additive sprites on layer 2, 2 alpha sprites on layer 9, 3 flipbook
// sprites (4 x 4 frames) on layer 2; all in the scene group.
EffectDescription spriteKitEffect() {
  EmitterDescription glow = kit_test::straightEmitter(4, 0.0f);
  glow.drawLayer = 2;
  EmitterDescription smoke = kit_test::straightEmitter(2, 0.0f);
  smoke.blend = EffectBlend::Alpha;
  smoke.drawLayer = 9;
  EmitterDescription fire = kit_test::straightEmitter(3, 0.0f);
  fire.drawLayer = 2;
  fire.flipbookColumns = 4;
  fire.flipbookRows = 4;
  return kit_test::effectOf("layers", {glow, smoke, fire});
}

TEST(SpriteDrawKit, DrawGroupsDrawsTheMaskedLayersOfTheViewAndCountsThemForTheFrame) {
  kit_test::KitSetUp kit;
  draw_testing::DrawRecordingDevice device;
  kit.parameter.device = &device;
  ASSERT_TRUE(kit.start());
  // Set-up has the device build its fixed objects; that is all it asks of it.
  ASSERT_EQ(device.calls, std::vector<std::string>{"initialise"});
  device.calls.clear();
  const KitDataHandle data = kit_test::makeData(spriteKitEffect());
  const KitInstanceHandle instance = createInstance(data, nullptr);
  releaseData(data);
  playInstance(instance, 1.0f, 0);
  kit_test::updateFrames(1.0f);

  // No view yet: nothing is drawn.
  drawGroups(0xFFFF, 0);
  EXPECT_TRUE(device.calls.empty());

  setUpRender(0, spriteKitView());
  drawGroups(0x00FF, 0);
  // Layer 2: the glow's quads, then the fire's points.
  ASSERT_EQ(device.draws.size(), 2u);
  EXPECT_EQ(device.draws[0].kind, "drawIndexed");
  EXPECT_EQ(device.draws[0].count, 4u * 6u);
  EXPECT_EQ(device.draws[0].blendMode, 2);
  EXPECT_EQ(device.draws[1].kind, "draw");
  EXPECT_EQ(device.draws[1].count, 3u);
  EXPECT_EQ(device.calls.front(), "begin");
  EXPECT_EQ(device.calls.back(), "end");
  // The view's matrices as setUpRender received them (the caller's may go).
  ASSERT_EQ(device.draws[0].vertexConstants.size(), 16u);
  EXPECT_FLOAT_EQ(device.draws[0].vertexConstants[14], 5.0f * 0.1f - 0.1f);

  Statistics s;
  PeakStatistics peaks;
  getStatistics(&s, &peaks);
  EXPECT_EQ(s.drawCallCount[0][2], 1u);
  EXPECT_EQ(s.drawPrimitiveCount[0][2], 8u);
  EXPECT_EQ(s.drawCallCount[1][2], 1u);
  EXPECT_EQ(s.drawPrimitiveCount[1][2], 6u);
  EXPECT_EQ(s.drawCallCount[0][9], 0u);
  EXPECT_EQ(s.drawCommandUseSize[0][2], 4u * (96u + 12u) + 64u);
  EXPECT_EQ(s.drawRequestCount, 2u);
  EXPECT_EQ(s.drawCount, 2u);
  EXPECT_EQ(s.vertexMemoryUseBytes, 4u * 96u);
  EXPECT_EQ(s.indexMemoryUseBytes, 4u * 12u);

  // The next phase of the frame adds to it.
  drawGroups(0x0F00, 0);
  ASSERT_EQ(device.draws.size(), 3u);
  EXPECT_EQ(device.draws[2].blendMode, 1);
  getStatistics(&s, &peaks);
  EXPECT_EQ(s.drawCallCount[0][9], 1u);
  EXPECT_EQ(s.drawRequestCount, 3u);
  EXPECT_EQ(s.drawCount, 3u);
  EXPECT_EQ(s.vertexMemoryUseBytes, 6u * 96u);
  EXPECT_EQ(peaks.drawCallMaxCount, 3u);

  // Until the next frame begins drawing, the host reads the last drawn frame's counts (its draws
  // replay after its update); a new frame starts the counts again; the peaks stay.
  kit_test::updateFrames(1.0f);
  getStatistics(&s, &peaks);
  EXPECT_EQ(s.drawCallCount[0][2], 1u);
  EXPECT_EQ(s.drawCallCount[0][9], 1u);
  EXPECT_EQ(s.drawRequestCount, 3u);
  EXPECT_EQ(s.vertexMemoryUseBytes, 6u * 96u);
  drawGroups(0x0F00, 0);
  getStatistics(&s, &peaks);
  EXPECT_EQ(s.drawCallCount[0][2], 0u);
  EXPECT_EQ(s.drawCallCount[0][9], 1u);
  EXPECT_EQ(s.drawRequestCount, 1u);
  EXPECT_EQ(s.vertexMemoryUseBytes, 2u * 96u);
  EXPECT_EQ(s.maxVertexMemoryUseBytes, 6u * 96u);
  EXPECT_EQ(peaks.drawCallMaxCount, 3u);

  // A frame that draws only layers without sprites uses no sprite memory.
  kit_test::updateFrames(1.0f);
  drawGroups(0x0001, 0);
  getStatistics(&s, &peaks);
  EXPECT_EQ(s.vertexMemoryUseBytes, 0u);
  EXPECT_EQ(s.indexMemoryUseBytes, 0u);

  // The screen group has no emitters: its view draws nothing.
  const size_t calls = device.calls.size();
  setUpRender(1, spriteKitView());
  drawGroups(0xFFFF, 0);
  EXPECT_EQ(device.calls.size(), calls);

  // Finalize gives the drawing's buffers back.
  ASSERT_NE(device.vertexBuffer, nullptr);
  finalize();
  EXPECT_EQ(device.vertexBuffer->references, 0);
  EXPECT_EQ(device.indexBuffer->references, 0);
  EXPECT_EQ(device.structuredBuffer->references, 0);
  for (auto* buffer : device.constantBuffers) EXPECT_EQ(buffer->references, 0);
}

// The host's fog answer: half the way into blue, wherever it is asked; it notes where it was asked.
struct FogAsked {
  int calls = 0;
  float centre[3] = {};
  float second[3] = {};
} fogAsked;
void halfBlueFog(float output[4], const float centre[3], const float second[3], const float* /*matrix*/) {
  ++fogAsked.calls;
  std::copy(centre, centre + 3, fogAsked.centre);
  std::copy(second, second + 3, fogAsked.second);
  const float blue[4] = {0.0f, 0.0f, 1.0f, 0.5f};
  std::copy(blue, blue + 4, output);
}

// Sprites show the light the host gave the listener for the view just before it is drawn (after the
// frame's update), and the host's fog at their instance's place seen from the view's camera: an
// additive sprite fades out by the fog amount, an alpha one fades into the fog colour.
TEST(SpriteDrawKit, SpritesTakeTheLightAndFogOfTheViewAsItIsDrawn) {
  kit_test::KitSetUp kit;
  draw_testing::DrawRecordingDevice device;
  kit.parameter.device = &device;
  kit.parameter.hostPointer = reinterpret_cast<void*>(&halfBlueFog);
  ASSERT_TRUE(kit.start());
  EmitterDescription glow = kit_test::straightEmitter(1, 0.0f);
  glow.drawLayer = 0;
  EmitterDescription smoke = kit_test::straightEmitter(1, 0.0f);
  smoke.blend = EffectBlend::Alpha;
  smoke.drawLayer = 1;
  const KitDataHandle data = kit_test::makeData(kit_test::effectOf("lit", {glow, smoke}));
  const KitInstanceHandle instance = createInstance(data, nullptr);
  releaseData(data);
  const float placed[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  const uint8_t flags[3] = {1, 1, 1};
  setInstanceTransform(instance, placed, flags);
  playInstance(instance, 1.0f, 0);
  kit.light.light[0] = kit.light.light[1] = kit.light.light[2] = 1.0f;
  kit.light.ambient[0] = kit.light.ambient[1] = kit.light.ambient[2] = 0.0f;
  kit_test::updateFrames(1.0f);
  // The view's light, set after the update: (0.5, 0.25, 0) + 0.25 ambient.
  kit.light.light[0] = 0.5f;
  kit.light.light[1] = 0.25f;
  kit.light.light[2] = 0.0f;
  kit.light.ambient[0] = kit.light.ambient[1] = kit.light.ambient[2] = 0.25f;
  fogAsked = {};
  setUpRender(0, spriteKitView());
  drawGroups(0xFFFF, 0);
  ASSERT_EQ(device.vertexUploads.size(), 1u);
  ASSERT_GE(device.vertexUploads[0].size(), 8 * sizeof(SpriteVertex));
  SpriteVertex v[8];
  std::memcpy(v, device.vertexUploads[0].data(), sizeof v);
  // Light (0.75, 0.5, 0.25), half fogged: the glow (0.375, 0.25, 0.125), the smoke the same plus half
  // of the blue; both keep their alpha.
  const uint8_t glowColour[4] = {96, 64, 32, 255}, smokeColour[4] = {96, 64, 159, 255};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(std::memcmp(v[i].color, glowColour, 4), 0) << i;
    EXPECT_EQ(std::memcmp(v[4 + i].color, smokeColour, 4), 0) << i;
  }
  EXPECT_EQ(fogAsked.calls, 2);   // once a batch
  EXPECT_EQ(std::vector<float>(fogAsked.centre, fogAsked.centre + 3), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(std::vector<float>(fogAsked.second, fogAsked.second + 3), (std::vector<float>{0, 0, -5}));
  finalize();   // while the device is still there
}

TEST(SpriteDrawKit, OutsideSetUpTheDrawingCallsDoNothing) {
  setUpRender(0, spriteKitView());
  drawGroups(0xFFFF, 0);
  Statistics s;
  getStatistics(&s, nullptr);
  EXPECT_EQ(s.drawCount, 0u);
}

}  // namespace
}  // namespace sprite_particles
