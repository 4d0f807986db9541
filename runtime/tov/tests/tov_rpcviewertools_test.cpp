// The debug listener's viewer tools over loopback on a running debug-mode instance: the selection
// and focus methods, the operate and axis modes, "mouse.operate" picking a manipulator handle and
// dragging the selected node, clicks that select or clear, the window's mouse route, and the camera
// a paused frame is drawn through. Both builds (TOV_RODUVA has the same listener).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "runtime/tov/src/tov_rpcselection.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "runtime/tov/tests/tov_rpclistener_fixture.h"
#include "zu/gfw/camerapiece.h"
#include "zu/sg/node.h"
#include "zu/sg/transformpiece.h"

namespace {

namespace win = platform::window;
using tovrpctest::kInvalidParamsError;
using tovrpctest::ListenerInstance;
using tovrpctest::LogCapture;
using tovrpctest::okResult;
using zu::sg::zuNode;

const std::string kViewerTrue = okResult("true");

class RpcViewerTools : public ListenerInstance {
protected:
  // Nodes /a and /b with transforms, /cam with a camera, under the root.
  void addScene() {
    withScene([&](zuNode* root) {
      for (const char* name : {"a", "b"}) {
        zuGrab<zuNode> node = zu::sg::zuTransformPiece::createTransformNode();
        node->setName(zuInternedString(name));
        node->setParent(root);
      }
      zuGrab<zuNode> cam = zu::gfw::createCameraNode("cam");
      cam->setParent(root);
    });
  }
  zuNode* node(const char* path) {
    tovFrameLockGuard guard(in_);
    return in_->m.sceneManager->getRoot()->getNodeByPath(path);
  }
  zu::sg::zuMatrix localOf(const char* path) {
    tovFrameLockGuard guard(in_);
    return in_->m.sceneManager->getRoot()->getNodeByPath(path)->getPiece<zu::sg::zuTransformPiece>()->localMatrix();
  }
  zu::gfw::zuCameraPiece* viewerCameraPiece() {
    tovFrameLockGuard guard(in_);
    return in_->m.sceneManager->getRoot()->getPiece<zu::gfw::zuCameraPiece>();
  }
  zuVector viewerEye() {
    tovFrameLockGuard guard(in_);
    return in_->m.sceneManager->getRoot()->getPiece<zu::gfw::zuCameraPiece>()->eye();
  }
  // "mouse.operate" of a kind at (x, y) with the left button (or none) and the modifiers' JSON.
  std::string operate(int kind, int x, int y, bool left, const std::string& modifiers = "{}") {
    return call("mouse.operate", "[" + std::to_string(kind) + R"(,{"btnL":)" + (left ? "true" : "false") +
                                     R"(,"x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) + "}," +
                                     modifiers + "]");
  }
  void waitFrames(int n) {
    const uint32_t from = in_->m.frameCounter.load();
    ASSERT_TRUE(tovtest::waitFor([&] { return in_->m.frameCounter.load() >= from + uint32_t(n); }));
  }
};

struct RpcViewerCase {
  const char* name;
  const char* method;
  const char* params;
  std::string expected;
  const char* logLine;
};

class RpcViewerTable : public RpcViewerTools, public ::testing::WithParamInterface<RpcViewerCase> {};

TEST_P(RpcViewerTable, ChecksAndAnswers) {
  startInstance(true);
  addScene();
  const RpcViewerCase& c = GetParam();
  LogCapture log;
  EXPECT_EQ(call(c.method, c.params), c.expected);
  if (c.logLine[0]) {
    EXPECT_TRUE(log.contains(c.logLine)) << c.logLine;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RpcViewerTable,
    ::testing::Values(
        RpcViewerCase{"OperateWithTwoParams", "mouse.operate", "[1,{}]", kInvalidParamsError,
                      "tov::RpcListener::method_mouse_operate_ >> invalid number of parameters"},
        RpcViewerCase{"OperateButtonsNotADict", "mouse.operate", "[1,2,{}]", kInvalidParamsError,
                      "tov::RpcListener::method_mouse_operate_ >> parameter #1 must be a dictionary"},
        RpcViewerCase{"OperateModifiersNotADict", "mouse.operate", R"([1,{},"x"])", kInvalidParamsError,
                      "tov::RpcListener::method_mouse_operate_ >> parameter #2 must be a dictionary"},
        RpcViewerCase{"OperateOfAnotherKind", "mouse.operate", "[9,{},{}]", kViewerTrue, ""},
        RpcViewerCase{"SetAxisModeWithoutParams", "mouse.setAxisMode", "[]", kInvalidParamsError,
                      "tov::RpcListener::method_mouse_setAxisMode_ >> invalid number of parameters"},
        RpcViewerCase{"SetAxisMode", "mouse.setAxisMode", "[1]", kViewerTrue, ""},
        RpcViewerCase{"SetOperateModeWithoutParams", "mouse.setOperateMode", "", kInvalidParamsError,
                      "tov::RpcListener::method_mouse_setOperateMode_ >> invalid number of parameters"},
        RpcViewerCase{"SetOperateMode", "mouse.setOperateMode", "[3]", kViewerTrue, ""},
        RpcViewerCase{"GetAxisMode", "mouse.getAxisMode", "", okResult("0"), ""},
        RpcViewerCase{"GetOperateMode", "mouse.getOperateMode", "", okResult("1"), ""},
        RpcViewerCase{"SelectAMissingNode", "scenegraph.selectNode", R"(["/a","/missing"])",
                      R"("result":{"status":1,"message":"Node not found: /missing"})", ""},
        RpcViewerCase{"SelectNothing", "scenegraph.selectNode", "", kViewerTrue, ""},
        RpcViewerCase{"SelectedWhenNone", "scenegraph.getSelectedNode", "", okResult("[]"), ""},
        RpcViewerCase{"FocusWithoutSelection", "scenegraph.focusNode", "", kViewerTrue, ""}),
    [](const ::testing::TestParamInfo<RpcViewerCase>& info) { return std::string(info.param.name); });

// Each family's refusals come before dispatch and change nothing.
TEST_F(RpcViewerTools, RefusalsComeBeforeDispatchAndChangeNothing) {
  startInstance(true);
  addScene();
  const char* headers[] = {"Host: localhost\r\nOrigin: http://evil.example\r\n", "Host: evil.example\r\n",
                           "Host: localhost\r\nSec-Fetch-Site: cross-site\r\n"};
  const std::string select = R"({"jsonrpc":"2.0","id":1,"method":"scenegraph.selectNode","params":["/a"]})";
  const std::string axis = R"({"jsonrpc":"2.0","id":1,"method":"mouse.setAxisMode","params":[1]})";
  const std::string mode = R"({"jsonrpc":"2.0","id":1,"method":"mouse.setOperateMode","params":[4]})";
  for (const char* h : headers) {
    for (const std::string* body : {&select, &axis, &mode}) {
      const std::string reply = postRaw(*body, h);
      EXPECT_EQ(reply.compare(0, 12, "HTTP/1.1 403"), 0) << reply;
      EXPECT_EQ(reply.find("result"), std::string::npos) << reply;
    }
  }
  EXPECT_EQ(call("scenegraph.getSelectedNode"), okResult("[]"));
  EXPECT_EQ(call("mouse.getAxisMode"), okResult("0"));
  EXPECT_EQ(call("mouse.getOperateMode"), okResult("1"));
}

TEST_F(RpcViewerTools, SelectionKeepsItsNodesInOrderAndLetsGoOfThoseThatLeaveTheScene) {
  startInstance(true);
  addScene();
  EXPECT_EQ(call("scenegraph.selectNode", R"(["/a","","/b"])"), kViewerTrue);
  EXPECT_EQ(call("scenegraph.getSelectedNode"), okResult(R"(["/a","/b"])"));
  // A path that names nothing answers status 1 and leaves the selection.
  EXPECT_EQ(call("scenegraph.selectNode", R"(["/b","/missing"])"),
            R"("result":{"status":1,"message":"Node not found: /missing"})");
  EXPECT_EQ(call("scenegraph.getSelectedNode"), okResult(R"(["/a","/b"])"));
  // The root is dropped.
  EXPECT_EQ(call("scenegraph.selectNode", R"(["/"])"), kViewerTrue);
  EXPECT_EQ(call("scenegraph.getSelectedNode"), okResult("[]"));
  // A node removed elsewhere leaves the selection (the selection held it, so nothing dangles).
  EXPECT_EQ(call("scenegraph.selectNode", R"(["/b","/a"])"), kViewerTrue);
  withScene([&](zuNode* root) { root->getNodeByPath("a")->setParent(nullptr); });
  EXPECT_EQ(call("scenegraph.getSelectedNode"), okResult(R"(["/b"])"));
  // What deleting nodes does first.
  withScene([&](zuNode*) { listener()->clearSelection(); });
  EXPECT_EQ(call("scenegraph.getSelectedNode"), okResult("[]"));
}

// Deleting nodes empties the selection first, whichever node goes; a delete that finds nothing
// leaves it.
TEST_F(RpcViewerTools, DeletesClearTheSelection) {
  startInstance(true);
  addScene();
  ASSERT_EQ(call("scenegraph.selectNode", R"(["/a"])"), kViewerTrue);
  EXPECT_EQ(call("scenegraph.deleteNode", R"(["/missing"])"),
            R"("result":{"status":1,"message":"Node not found: /missing"})");
  EXPECT_EQ(call("scenegraph.getSelectedNode"), okResult(R"(["/a"])"));
  EXPECT_EQ(call("scenegraph.deleteNode", R"(["/b"])"), kViewerTrue);
  EXPECT_EQ(call("scenegraph.getSelectedNode"), okResult("[]"));
  ASSERT_EQ(call("scenegraph.selectNode", R"(["/a","/cam"])"), kViewerTrue);
  EXPECT_EQ(call("scenegraph.deleteAllNodes"), kViewerTrue);
  EXPECT_EQ(call("scenegraph.getSelectedNode"), okResult("[]"));
  // The viewer camera on the root stays.
  EXPECT_NE(viewerCameraPiece(), nullptr);
}

TEST_F(RpcViewerTools, ModesAreKeptAndClearTheHighlight) {
  startInstance(true);
  in_->m.toolHighlight = 0x80000001u;
  EXPECT_EQ(call("mouse.setAxisMode", "[1]"), kViewerTrue);
  EXPECT_EQ(in_->m.toolHighlight.load(), 0u);
  EXPECT_EQ(call("mouse.getAxisMode"), okResult("1"));
  EXPECT_EQ(instance_->axisMode(), 1);
  in_->m.toolHighlight = 0x80000002u;
  EXPECT_EQ(call("mouse.setOperateMode", "[4]"), kViewerTrue);
  EXPECT_EQ(in_->m.toolHighlight.load(), 0u);
  EXPECT_EQ(call("mouse.getOperateMode"), okResult("4"));
  EXPECT_EQ(listener()->operateMode(), 4);
  EXPECT_EQ(call("mouse.setOperateMode", R"(["x"])"), kViewerTrue);  // not an int: 0, stored as given
  EXPECT_EQ(call("mouse.getOperateMode"), okResult("0"));
}

TEST(RpcViewerManipulator, HandlesGiveTheOperationOfTheModeAndAxes) {
  struct Case {
    int32_t mode;
    uint32_t handles[7];   // 1, 2, 4, 3, 5, 6, 7
    int32_t local[7], world[7];
  } cases[] = {
      {2, {1, 2, 4, 3, 5, 6, 7}, {5, 6, 7, 13, 12, 11, 4}, {8, 9, 10, 16, 15, 14, 4}},
      {3, {1, 2, 4, 3, 5, 6, 7}, {18, 19, 20, 0, 0, 0, 24}, {21, 22, 23, 0, 0, 0, 25}},
      {4, {1, 2, 4, 3, 5, 6, 7}, {27, 28, 29, 0, 0, 0, 30}, {27, 28, 29, 0, 0, 0, 30}},
      {1, {1, 2, 4, 3, 5, 6, 7}, {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(tov::RpcListener::manipulatorOperation(c.mode, c.handles[i], 0), c.local[i]) << c.mode << " " << i;
      EXPECT_EQ(tov::RpcListener::manipulatorOperation(c.mode, c.handles[i], 5), c.world[i]) << c.mode << " " << i;
    }
    EXPECT_EQ(tov::RpcListener::manipulatorOperation(c.mode, 0, 0), 0);
    EXPECT_EQ(tov::RpcListener::manipulatorOperation(c.mode, 8, 0), 0);
  }
}

// A picked handle starts its operation and a drag moves the selected node; the viewer camera on the
// root (eye (0, 0, 100), a quarter-pi field of view) sets the scale of the move.
TEST_F(RpcViewerTools, APickedHandleDragsTheSelectedNode) {
  startInstance(true);
  addScene();
  ASSERT_EQ(call("runtime.resize", "[200,100]"), kViewerTrue);
  ASSERT_EQ(call("runtime.pause", "[true]"), kViewerTrue);
  ASSERT_EQ(call("scenegraph.selectNode", R"(["/a"])"), kViewerTrue);
  ASSERT_EQ(call("mouse.setOperateMode", "[2]"), kViewerTrue);
  const double k = std::tan(0.7853982 / 2) * 100;

  struct Case {
    uint32_t picked;   // the tool-handle picking buffer's value under the cursor
    int32_t axisMode;
    double x, y;       // the expected translation after a drag of 50 px right and 25 px up
  } cases[] = {
      {0x80000007u, 0, 0.5 * k * 2, 0.5 * k},   // the centre: free move on the focus plane
      {0x80000001u, 0, 0.5 * k, 0},             // the x arrow, local axes: along x by dx
      {0x80000002u, 1, 0, 0.5 * k},             // the y arrow, world axes: along y by dy
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picked);
    withScene([&](zuNode* root) {
      root->getNodeByPath("a")->getPiece<zu::sg::zuTransformPiece>()->setLocalMatrix(zu::sg::zuMatrix::identity());
    });
    ASSERT_EQ(call("mouse.setAxisMode", "[" + std::to_string(c.axisMode) + "]"), kViewerTrue);
    in_->m.pickedToolValue = c.picked;
    ASSERT_EQ(operate(1, 100, 50, true), kViewerTrue);
    EXPECT_EQ(in_->m.toolHighlight.load(), c.picked);
    ASSERT_EQ(operate(3, 100, 50, true), kViewerTrue);
    ASSERT_EQ(operate(3, 150, 25, true), kViewerTrue);
    const zu::sg::zuMatrix m = localOf("a");
    EXPECT_NEAR(m.at(3, 0), c.x, 1e-3);
    EXPECT_NEAR(m.at(3, 1), c.y, 1e-3);
    EXPECT_NEAR(m.at(3, 2), 0.0, 1e-3);
    ASSERT_EQ(operate(2, 150, 25, false), kViewerTrue);  // the release ends the drag
    ASSERT_EQ(operate(3, 10, 10, false), kViewerTrue);
    EXPECT_EQ(localOf("a").at(3, 0), m.at(3, 0));
  }
  EXPECT_EQ(call("scenegraph.getSelectedNode"), okResult(R"(["/a"])"));
  // Selecting the same single node again keeps its drag; another node ends it.
  in_->m.pickedToolValue = 0x80000007u;
  ASSERT_EQ(operate(1, 100, 50, true), kViewerTrue);
  ASSERT_EQ(operate(3, 100, 50, true), kViewerTrue);
  ASSERT_EQ(call("scenegraph.selectNode", R"(["/a"])"), kViewerTrue);
  EXPECT_EQ(in_->m.toolHighlight.load(), 0u);
  ASSERT_EQ(operate(3, 120, 50, true), kViewerTrue);
  const float moved = localOf("a").at(3, 0);
  EXPECT_GT(moved, 0.0f);
  ASSERT_EQ(call("scenegraph.selectNode", R"(["/b"])"), kViewerTrue);
  ASSERT_EQ(operate(3, 180, 50, true), kViewerTrue);
  EXPECT_EQ(localOf("a").at(3, 0), moved);
  EXPECT_EQ(localOf("b").at(3, 0), 0.0f);
}

TEST_F(RpcViewerTools, ClicksSelectOrClearAndAltGoesToTheCameraAlone) {
  startInstance(true);
  addScene();
  ASSERT_EQ(call("runtime.resize", "[200,100]"), kViewerTrue);
  ASSERT_EQ(call("scenegraph.selectNode", R"(["/a"])"), kViewerTrue);
  // With Alt the click neither picks nor selects: the drag orbits the viewer camera.
  const zuVector before = viewerEye();
  ASSERT_EQ(operate(1, 100, 50, true, R"({"btnAlt":true})"), kViewerTrue);
  ASSERT_EQ(operate(3, 100, 50, true, R"({"btnAlt":true})"), kViewerTrue);
  ASSERT_EQ(operate(3, 130, 50, true, R"({"btnAlt":true})"), kViewerTrue);
  const zuVector after = viewerEye();
  EXPECT_NE(after.x, before.x);
  EXPECT_NEAR(std::sqrt(after.x * after.x + after.y * after.y + after.z * after.z), 100.0, 1e-3);
  EXPECT_EQ(call("scenegraph.getSelectedNode"), okResult(R"(["/a"])"));
  ASSERT_EQ(operate(2, 130, 50, false), kViewerTrue);
  // Not paused, a picked handle still starts nothing that moves nodes (manipulation needs a pause).
  in_->m.pickedToolValue = 0x80000007u;
  ASSERT_EQ(call("mouse.setOperateMode", "[2]"), kViewerTrue);
  ASSERT_EQ(operate(1, 100, 50, true), kViewerTrue);
  ASSERT_EQ(operate(3, 100, 50, true), kViewerTrue);
  ASSERT_EQ(operate(3, 150, 50, true), kViewerTrue);
  EXPECT_EQ(localOf("a").at(3, 0), 0.0f);
  // A click on nothing (no handle, no actor under the cursor) clears the selection.
  in_->m.pickedToolValue = 0;
  ASSERT_EQ(operate(1, 100, 50, true), kViewerTrue);
  EXPECT_EQ(call("scenegraph.getSelectedNode"), okResult("[]"));
  // A wheel delta under a notch is none; a notch zooms.
  const zuVector still = viewerEye();
  EXPECT_EQ(call("mouse.operate", R"([4,{"wheelDelta":100},{}])"), kViewerTrue);
  EXPECT_EQ(viewerEye().z, still.z);
  EXPECT_EQ(call("mouse.operate", R"([4,{"wheelDelta":120},{}])"), kViewerTrue);
  EXPECT_NE(viewerEye().z, still.z);
}

TEST_F(RpcViewerTools, FocusPutsTheViewerCameraBeforeTheFirstSelectedNode) {
  startInstance(true);
  addScene();
  withScene([&](zuNode* root) {
    zu::sg::zuMatrix m = zu::sg::zuMatrix::identity();
    m.at(3, 0) = 5, m.at(3, 1) = 6, m.at(3, 2) = 7;
    root->getNodeByPath("b")->getPiece<zu::sg::zuTransformPiece>()->setLocalMatrix(m);
  });
  ASSERT_EQ(call("scenegraph.selectNode", R"(["/b","/a"])"), kViewerTrue);
  EXPECT_EQ(call("scenegraph.focusNode"), kViewerTrue);
  tovFrameLockGuard guard(in_);
  zu::gfw::zuCameraPiece* camera = in_->m.sceneManager->getRoot()->getPiece<zu::gfw::zuCameraPiece>();
  // No box: the node's place, at the near distance plus 0.1 along the old view direction (+z).
  EXPECT_NEAR(camera->aim().x, 5, 1e-5);
  EXPECT_NEAR(camera->aim().y, 6, 1e-5);
  EXPECT_NEAR(camera->aim().z, 7, 1e-5);
  EXPECT_NEAR(camera->eye().x, 5, 1e-5);
  EXPECT_NEAR(camera->eye().z, 7 + 0.2, 1e-5);
}

TEST_F(RpcViewerTools, APausedFrameIsDrawnThroughTheSelectedCameraElseTheViewers) {
  startInstance(true);
  addScene();
  zu::gfw::zuCameraPiece* viewer = viewerCameraPiece();
  ASSERT_NE(viewer, nullptr);
  zu::gfw::zuCameraPiece* cam = nullptr;
  {
    tovFrameLockGuard guard(in_);
    cam = node("cam")->getPiece<zu::gfw::zuCameraPiece>();
  }
  auto frameCamera = [&] {
    tovFrameLockGuard guard(in_);
    return in_->m.frameCamera.get();
  };
  ASSERT_EQ(call("runtime.pause", "[true]"), kViewerTrue);
  waitFrames(2);
  EXPECT_EQ(frameCamera(), viewer);
  ASSERT_EQ(call("scenegraph.selectNode", R"(["/cam"])"), kViewerTrue);
  waitFrames(2);
  EXPECT_EQ(frameCamera(), cam);
  // Selecting a node without a camera while paused goes back to the viewer camera.
  ASSERT_EQ(call("scenegraph.selectNode", R"(["/a"])"), kViewerTrue);
  waitFrames(2);
  EXPECT_EQ(frameCamera(), viewer);
}

// The instance window's mouse messages reach the listener at the next frame start; a window
// without a client area gives events that do nothing.
TEST_F(RpcViewerTools, TheWindowsMouseReachesTheListenerAtTheNextFrame) {
  auto window = win::Window::create({"viewertools", 64, 48, true, false});
  ASSERT_TRUE(window);
  useRecordingRenderer();
  tovCreateInstanceArgs a = args(64, 48);
  a.debugMode = 1;
  a.enableRpc = 1;
  a.hwnd = window.get();
  ASSERT_EQ(tovCreateInstance(&a, &in_), tovSUCCESS);
  instance_ = tov::Instance::castTo(in_);
  ASSERT_TRUE(tovtest::waitFor([&] { return (port_ = instance_->getRPCServerPort()) != 0; }));
  addScene();
  ASSERT_EQ(call("scenegraph.selectNode", R"(["/a"])"), kViewerTrue);

  EXPECT_FALSE(tovWindowProc(in_, window.get(), win::kMsgMouseMove, 0, win::makeLParam(32, 12)));
  waitFrames(2);
  float u = 0, v = 0;
  tovGetPickerUV(in_, &u, &v);
  EXPECT_FLOAT_EQ(u, 0.5f);
  EXPECT_FLOAT_EQ(v, 0.25f);
  // A press picks: nothing under it clears the selection.
  EXPECT_FALSE(tovWindowProc(in_, window.get(), win::kMsgLButtonDown, win::kMkLButton, win::makeLParam(32, 12)));
  waitFrames(2);
  EXPECT_EQ(call("scenegraph.getSelectedNode"), okResult("[]"));
  // Another window's messages are not the instance's.
  EXPECT_FALSE(tovWindowProc(in_, nullptr, win::kMsgMouseMove, 0, win::makeLParam(16, 24)));
  waitFrames(2);
  tovGetPickerUV(in_, &u, &v);
  EXPECT_FLOAT_EQ(u, 0.5f);
}

TEST_F(RpcViewerTools, WindowlessRouteEventsHaveNoClientAreaAndDoNothing) {
  startInstance(true);
  addScene();
  ASSERT_EQ(call("scenegraph.selectNode", R"(["/a"])"), kViewerTrue);
  const zuVector before = viewerEye();
  EXPECT_FALSE(tovWindowProc(in_, nullptr, win::kMsgLButtonDown, win::kMkLButton, win::makeLParam(10, 10)));
  EXPECT_FALSE(tovWindowProc(in_, nullptr, win::kMsgMouseMove, win::kMkLButton, win::makeLParam(20, 10)));
  EXPECT_FALSE(tovWindowProc(in_, nullptr, win::kMsgMouseWheel, uint64_t(240) << 16, 0));
  waitFrames(3);
  float u = -1, v = -1;
  tovGetPickerUV(in_, &u, &v);
  EXPECT_EQ(u, 0.0f);
  EXPECT_EQ(viewerEye().z, before.z);
  // The press did not pick either: the selection stays.
  EXPECT_EQ(call("scenegraph.getSelectedNode"), okResult(R"(["/a"])"));
}

}  // namespace
