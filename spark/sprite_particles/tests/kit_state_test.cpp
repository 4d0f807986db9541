/*
 * Checks the kit's shared state through its free functions: stored render views, per-frame draw
 * statistics with their peaks, and the teardown callback. The fixture opens the state before each
 * test and closes it afterwards, so no test starts with another's counts or views. One test also
 * closes the state itself, which means closing twice in a row has to be harmless.
 */
#include "spark/sprite_particles/src/kit_state_core.h"

#include <gtest/gtest.h>

namespace sprite_particles {
namespace {

class KitStateTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitializeParameter parameter;
    parameter.objectMaxCount = 3;
    parameter.vertexMemoryBytes = 4096;
    openKitState(parameter);
  }
  void TearDown() override { closeKitState(); }
};

TEST_F(KitStateTest, RenderViewKeepsCopiesOfTheMatrices) {
  float view[16];
  float projection[16];
  for (int i = 0; i < 16; ++i) {
    view[i] = static_cast<float>(i);
    projection[i] = static_cast<float>(100 + i);
  }
  RenderRecord record;
  record.width = 640;
  record.viewMatrix = view;
  record.projectionMatrix = projection;
  storeRenderView(2, record);
  // Changing the source after the store tells a copy from a kept pointer: element 5 must still
  // read 5, not -1.
  view[5] = -1.0f;

  const RenderView* stored = currentRenderView(2);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->record.width, 640);
  // The stored record's pointer must lead to the view's own array, since the caller's matrices may
  // be gone by the time it is read.
  EXPECT_EQ(stored->record.viewMatrix, stored->viewMatrix);
  EXPECT_EQ(stored->record.viewMatrix[5], 5.0f);
  EXPECT_EQ(stored->record.projectionMatrix[15], 115.0f);
  EXPECT_EQ(stored->record.thirdMatrix, nullptr);
  EXPECT_EQ(currentRenderView(0), nullptr);
  EXPECT_EQ(currentRenderView(3), nullptr);
  // Index 3 is refused on store as well as empty on read.
  storeRenderView(3, record);
  EXPECT_EQ(currentRenderView(3), nullptr);
}

TEST_F(KitStateTest, DrawRowsAddUpAndStartAgainWithEachFrame) {
  addDrawStatistics(1, 4, 200, 2, 64);
  addDrawStatistics(1, 4, 100, 1, 32);
  addDrawStatistics(7, 15, 10, 1, 8);
  addDrawStatistics(8, 0, 1000, 1, 8);   // no such row
  addDrawStatistics(0, 16, 1000, 1, 8);  // no such layer
  addDrawRequests(1, 3);
  setDrawMemoryUse(960, 120);
  // Held by reference, so the checks after beginFrameStatistics read the new frame's values
  // through the same name.
  const Statistics& statistics = kitStatistics();
  EXPECT_EQ(statistics.drawPrimitiveCount[1][4], 300u);
  EXPECT_EQ(statistics.drawCallCount[1][4], 3u);
  EXPECT_EQ(statistics.drawCommandUseSize[1][4], 96u);
  EXPECT_EQ(statistics.drawPrimitiveCount[7][15], 10u);
  EXPECT_EQ(statistics.drawPrimitiveCount[0][0], 0u);
  EXPECT_EQ(statistics.drawRequestCount, 1u);
  EXPECT_EQ(statistics.drawCount, 3u);
  // Peaks sum over the accepted rows and layers: 2 + 1 + 1 calls here, and 200 + 100 + 10
  // primitives below.
  EXPECT_EQ(kitPeaks().drawCallMaxCount, 4u);
  EXPECT_EQ(kitPeaks().drawPrimitiveMaxCount, 310u);

  beginFrameStatistics();
  addDrawStatistics(0, 0, 5, 1, 8);
  setDrawMemoryUse(480, 60);
  EXPECT_EQ(statistics.drawPrimitiveCount[1][4], 0u);
  EXPECT_EQ(statistics.drawCallCount[0][0], 1u);
  EXPECT_EQ(statistics.drawCount, 0u);
  EXPECT_EQ(statistics.vertexMemoryUseBytes, 480u);
  EXPECT_EQ(statistics.maxVertexMemoryUseBytes, 960u);
  EXPECT_EQ(statistics.maxIndexMemoryUseBytes, 120u);
  // The peaks keep the larger frame.
  EXPECT_EQ(kitPeaks().drawCallMaxCount, 4u);
  EXPECT_EQ(kitPeaks().drawPrimitiveMaxCount, 310u);
}

// At namespace scope so that lambdas without captures can count in it.
int g_kitStateTeardownCalls = 0;

TEST_F(KitStateTest, ClosingRunsTheDrawTeardownOnceAndForgetsEverything) {
  EXPECT_EQ(kitParameter()->vertexMemoryBytes, 4096u);
  g_kitStateTeardownCalls = 0;
  setDrawTeardown([] { ++g_kitStateTeardownCalls; });
  RenderRecord record;
  storeRenderView(0, record);
  addDrawRequests(2, 2);
  closeKitState();
  EXPECT_EQ(g_kitStateTeardownCalls, 1);
  EXPECT_EQ(kitParameter(), nullptr);
  EXPECT_EQ(kitDevice(), nullptr);
  EXPECT_EQ(currentRenderView(0), nullptr);
  EXPECT_EQ(kitStatistics().drawCount, 0u);
  // Outside set-up nothing is kept.
  setDrawTeardown([] { ++g_kitStateTeardownCalls; });
  addDrawRequests(2, 2);
  storeRenderView(0, record);
  // The count would reach 2 if the first callback had survived closing or the second had been
  // accepted while closed.
  closeKitState();
  EXPECT_EQ(g_kitStateTeardownCalls, 1);
  EXPECT_EQ(kitStatistics().drawCount, 0u);
  EXPECT_EQ(currentRenderView(0), nullptr);
}

}  // namespace
}  // namespace sprite_particles
