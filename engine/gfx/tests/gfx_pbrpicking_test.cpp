// Picking on the deferred pass's own frame: the G-buffer's id target holds each pixel's draw record,
// which the pass maps through buffer C to the object id the drawer gave it; nothing drawn, and a
// record past buffer C, give 0.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/lit_set_frame.h"
#include "engine/gfx/tests/mesh_pass_frame.h"
#include "zu/gfx/model.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/texture.h"

namespace gfx::testing {
namespace {

constexpr uint32_t kPickingWidth = 96, kPickingHeight = 64;
constexpr uint32_t kLeftCube = 0x1234, kRightCube = 0x5678;

void giveObjectId(zu::gfx::scene::zuModel* model, uint32_t id) {
  for (uint32_t i = 0; i < model->getMeshCount(); ++i) model->getMesh(i)->setObjectId(id);
}

TEST(PBRPassPicking, TheIdTargetsRecordsNameTheirObjectsThroughBufferC) {
  zuDevice device;
  zuDeviceSettings settings;
  settings.width = kPickingWidth;
  settings.height = kPickingHeight;
  ASSERT_TRUE(device.initialise(settings));
  {
    LitSetFrame frame(&device, kPickingWidth, kPickingHeight);
    zu::gfx::scene::zuModel* left = frame.addModel("cube.scn", translation(-1.5f, 0.5f, 1.0f));
    zu::gfx::scene::zuModel* right = frame.addModel("cube.scn", translation(1.5f, 0.5f, 1.0f));
    ASSERT_TRUE(left && right);
    giveObjectId(left, kLeftCube);
    giveObjectId(right, kRightCube);
    frame.render();

    zuPBRRenderingPass& pass = frame.pass();
    zuTexture* ids = pass.getRenderTarget0()->attachment(3);
    ASSERT_NE(ids, nullptr);
    ASSERT_EQ(ids->getFormat(), zvkFormat::R32_UINT);
    const std::vector<uint32_t> records = readTexels(ids->getZvkTexture(), ids->getWidth(), ids->getHeight());
    // Each object id over the render size, with the records that gave it.
    std::map<uint32_t, std::set<uint32_t>> recordsOf;
    for (uint32_t y = 0; y < kPickingHeight; ++y)
      for (uint32_t x = 0; x < kPickingWidth; ++x) {
        const uint32_t record = records[size_t(y) * ids->getWidth() + x];
        recordsOf[pass.objectIdOfRecord(record)].insert(record);
      }
    // Each cube is one mesh: one record, named by its object id, which is no record number itself.
    ASSERT_EQ(recordsOf[kLeftCube].size(), 1u);
    ASSERT_EQ(recordsOf[kRightCube].size(), 1u);
    EXPECT_NE(*recordsOf[kLeftCube].begin(), *recordsOf[kRightCube].begin());
    EXPECT_NE(*recordsOf[kLeftCube].begin(), 0u);
    // The sky above the set is no record: record 0, object 0.
    EXPECT_EQ(records[0], 0u);
    EXPECT_EQ(pass.objectIdOfRecord(0), 0u);
    // Past buffer C nothing is named.
    EXPECT_EQ(pass.objectIdOfRecord(pass.frameDataElements(2)), 0u);
    EXPECT_EQ(pass.objectIdOfRecord(0xFFFFFFFFu), 0u);

  }
  device.terminate();
}

}  // namespace
}  // namespace gfx::testing
