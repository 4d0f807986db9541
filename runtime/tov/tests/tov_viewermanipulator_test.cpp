// The viewer's manipulator on the software GPU: the handles of the selected node drawn on the
// tool-UI layer of a paused debug-mode instance, the part under the picker read back a frame later,
// and a press there starting that part's operation. The game's build (TOV_RODUVA) has no render
// module, so no handles are drawn there.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "qel_build_paths.h"
#include "runtime/tov/tests/tov_rpclistener_fixture.h"
#include "zu/sg/node.h"
#include "zu/sg/transformpiece.h"
#include "zu/tov/actor.h"
#include "zu/tov/instance.h"

#ifndef TOV_RODUVA

namespace {

using tovrpctest::ListenerInstance;
using tovrpctest::okResult;
using zu::sg::zuNode;

const std::string kManipulatorTrue = okResult("true");

class ViewerManipulatorFrames : public ListenerInstance {
protected:
  // A 128 x 128 frame with the render module, paused, the node /a at the origin selected in
  // operate mode `mode`: the viewer camera (eye (0, 0, 100), a quarter-pi field of view) sees its
  // handles 20.7 units long, a quarter of the frame's width.
  void startWithSelection(int mode) {
    startInstance(false, 128, 128);
    instance_->enableRenderModule();
    withScene([&](zuNode* root) {
      zuGrab<zuNode> node = zu::sg::zuTransformPiece::createTransformNode();
      node->setName(zuInternedString("a"));
      node->setParent(root);
    });
    ASSERT_EQ(call("runtime.resize", "[128,128]"), kManipulatorTrue);
    ASSERT_EQ(call("runtime.pause", "[true]"), kManipulatorTrue);
    ASSERT_EQ(call("scenegraph.selectNode", R"(["/a"])"), kManipulatorTrue);
    ASSERT_EQ(call("mouse.setOperateMode", "[" + std::to_string(mode) + "]"), kManipulatorTrue);
  }
  std::string operate(int kind, int x, int y, bool left) {
    return call("mouse.operate", "[" + std::to_string(kind) + R"(,{"btnL":)" + (left ? "true" : "false") +
                                     R"(,"x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) + "},{}]");
  }
  // The handle under (x, y) once the frames after the picker moved there have read it back.
  uint32_t handleAt(int x, int y) {
    EXPECT_EQ(operate(3, x, y, false), kManipulatorTrue);
    const uint32_t from = in_->m.frameCounter.load();
    EXPECT_TRUE(tovtest::waitFor([&] { return in_->m.frameCounter.load() >= from + 4; }));
    return instance_->pickedToolHandle();
  }
  float translationX() {
    tovFrameLockGuard guard(in_);
    return in_->m.sceneManager->getRoot()->getNodeByPath("a")->getPiece<zu::sg::zuTransformPiece>()->localMatrix().at(3, 0);
  }
};

// The move handles under the picker read back as their parts (the arrows' heads, the x-y plane
// handle, the centre box); a press on the x arrow starts the local x move, highlighted, and the drag
// moves the node along x; one on the centre, the free move on the focus plane.
TEST_F(ViewerManipulatorFrames, TheMoveHandlesArePickedAndDragTheNode) {
  startWithSelection(2);
  EXPECT_EQ(handleAt(10, 10), 0u);   // nothing drawn there
  EXPECT_EQ(handleAt(92, 64), 1u);   // the x arrow's head (y grows downwards on screen)
  EXPECT_EQ(handleAt(64, 36), 2u);   // the y arrow's head
  EXPECT_EQ(handleAt(67, 60), 3u);   // the x-y plane handle
  EXPECT_EQ(handleAt(64, 64), 7u);   // the centre box
  const double k = std::tan(0.7853982 / 2) * 100;
  struct Case {
    int x, y;
    uint32_t part;
  } cases[] = {{92, 64, 0x80000001u}, {64, 64, 0x80000007u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    withScene([&](zuNode* root) {
      root->getNodeByPath("a")->getPiece<zu::sg::zuTransformPiece>()->setLocalMatrix(zu::sg::zuMatrix::identity());
    });
    EXPECT_EQ(handleAt(c.x, c.y), c.part & 7u);
    ASSERT_EQ(operate(1, c.x, c.y, true), kManipulatorTrue);
    EXPECT_EQ(in_->m.toolHighlight.load(), c.part);
    ASSERT_EQ(operate(3, c.x, c.y, true), kManipulatorTrue);
    ASSERT_EQ(operate(3, c.x + 16, c.y, true), kManipulatorTrue);
    // dx = 0.25 of the normalised width: 0.25 k along x either way (the x axis lies in the view plane).
    EXPECT_NEAR(translationX(), 0.25 * k, 1e-3);
    ASSERT_EQ(operate(2, c.x + 16, c.y, false), kManipulatorTrue);
  }
}

// Camera-only mode draws no handles: the same place then picks nothing.
TEST_F(ViewerManipulatorFrames, CameraOnlyModeDrawsNoHandles) {
  startWithSelection(4);
  EXPECT_EQ(handleAt(64, 64), 7u);   // the scale handles' centre
  ASSERT_EQ(call("mouse.setOperateMode", "[1]"), kManipulatorTrue);
  EXPECT_EQ(handleAt(64, 64), 0u);
}

// A click without Alt away from any handle selects the actor whose model holds the object id under
// the picker; one on the empty background clears the selection.
TEST_F(ViewerManipulatorFrames, AClickSelectsTheActorUnderThePickerAndOneOnNothingClears) {
  std::filesystem::copy_file(std::filesystem::path(QEL_BAKED_SCENES_DIR) / "hero.fbx.scn", workspace_ / "hero.fbx.scn");
  startInstance(false, 128, 128);
  instance_->enableRenderModule();
  tovResourceArgs r{tovRESOURCE_ARGS_VERSION, "ws://hero.fbx", -2, nullptr, nullptr};
  tovHandleData* hero = nullptr;
  ASSERT_EQ(tovLoadResource(in_, &r, &hero), tovSUCCESS);
  ASSERT_EQ(tovWaitResource(hero, 0xFFFFFFFFu), tovSUCCESS);
  std::string heroPath;
  {
    tovFrameLockGuard guard(in_);
    tov::Node* node = tovHandle_node(hero);
    ASSERT_NE(node, nullptr);
    auto* actor = reinterpret_cast<tov::Actor2*>(node->_getPieceByTypeImpl(tov::ACTOR_PIECE));
    ASSERT_NE(actor, nullptr);
    // Thirty times its size, its feet below the origin: the viewer camera 100 units away sees its
    // body above the frame's centre, in the column x = 64.
    actor->setWorldMatrix(tov::Matrix{{30, 0, 0, 0, 0, 30, 0, 0, 0, 0, 30, 0, 0, -20, 0, 1}});
    actor->setHide(false);
    heroPath = reinterpret_cast<zuNode*>(node)->path().str();
  }
  ASSERT_EQ(call("runtime.resize", "[128,128]"), kManipulatorTrue);
  ASSERT_EQ(call("runtime.pause", "[true]"), kManipulatorTrue);
  const auto clickAt = [&](int x, int y) {
    EXPECT_EQ(handleAt(x, y), 0u);
    EXPECT_EQ(operate(1, x, y, true), kManipulatorTrue);
    EXPECT_EQ(operate(2, x, y, false), kManipulatorTrue);
  };
  clickAt(64, 28);
  EXPECT_NE(tovGetPickedObjID(in_), 0u);
  EXPECT_EQ(call("scenegraph.getSelectedNode"), okResult("[\"" + heroPath + "\"]"));
  clickAt(4, 4);
  EXPECT_EQ(call("scenegraph.getSelectedNode"), okResult("[]"));
  tovReleaseReference(hero);
}

}  // namespace

#endif
