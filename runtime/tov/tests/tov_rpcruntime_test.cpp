// The frame-control methods of the debug listener, called over loopback on a running debug-mode
// instance: their checks and answers, pause and activity, the single step with its image (one
// stepped frame, compared with a reference), the frame size and the render switches. Both builds
// (TOV_RODUVA has the same methods).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/zvk/tests/golden_image.h"
#include "runtime/tov/tests/tov_rpclistener_fixture.h"
#include "zu/amf/posteffectpiece.h"
#include "zu/amf/scenerendererpiece.h"
#include "zu/gfw/cameraparameters.h"
#include "zu/gfw/camerapiece.h"
#include "zu/gfw/renderer.h"
#include "zu/sg/node.h"

namespace {

using tovrpctest::kInvalidParamsError;
using tovrpctest::ListenerInstance;
using tovrpctest::LogCapture;
using tovrpctest::okResult;

const std::string kRuntimeTrue = okResult("true");

struct RpcRuntimeCase {
  const char* name;
  const char* method;
  const char* params;
  std::string expected;
  const char* logLine;
};

class RpcRuntimeTable : public ListenerInstance, public ::testing::WithParamInterface<RpcRuntimeCase> {};

TEST_P(RpcRuntimeTable, ChecksAndAnswers) {
  startInstance(true);
  const RpcRuntimeCase& c = GetParam();
  LogCapture log;
  EXPECT_EQ(call(c.method, c.params), c.expected);
  if (c.logLine[0]) {
    EXPECT_TRUE(log.contains(c.logLine)) << c.logLine;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RpcRuntimeTable,
    ::testing::Values(
        RpcRuntimeCase{"ActiveWithoutParams", "runtime.active", "[]", kInvalidParamsError,
                       "tov::RpcListener::method_runtime_active_ >> invalid number of parameters"},
        RpcRuntimeCase{"Active", "runtime.active", "[true]", kRuntimeTrue, ""},
        RpcRuntimeCase{"IsPause", "runtime.isPause", "", okResult("false"), ""},
        RpcRuntimeCase{"PauseWithoutParams", "runtime.pause", "[]", kInvalidParamsError,
                       "tov::RpcListener::method_runtime_pause_ >> invalid number of parameters"},
        RpcRuntimeCase{"ResizeWithOneParam", "runtime.resize", "[32]", kInvalidParamsError,
                       "tov::RpcListener::method_runtime_resize_ >> invalid number of parameters"},
        RpcRuntimeCase{"RenderParamWithoutParams", "runtime.renderParam", "", kInvalidParamsError,
                       "tov::RpcListener::method_runtime_renderParam_ >> invalid number of parameters"},
        RpcRuntimeCase{"RenderParam", "runtime.renderParam", "[0]",
                       okResult(R"({"enableRenderUI":true,"enableRenderGrid":false,"enableRenderSky":false})"), ""},
        RpcRuntimeCase{"SetRenderParamWithoutParams", "runtime.setRenderParam", "[]", kInvalidParamsError,
                       "tov::RpcListener::method_runtime_setRenderParam_ >> Rinvalid number of parameters"},
        RpcRuntimeCase{"SetRenderParamWithAList", "runtime.setRenderParam", "[[true]]", kInvalidParamsError,
                       "tov::RpcListener::method_runtime_setRenderParam_ >> parameter #0 must be a dictionary"},
        RpcRuntimeCase{"SetRenderParamEmpty", "runtime.setRenderParam", "[{}]", kRuntimeTrue, ""},
        RpcRuntimeCase{"WaveoutWithoutParams", "runtime.waveout", "", kInvalidParamsError,
                       "tov::RpcListener::method_runtime_waveOut_ >> invalid number of parameters"},
        RpcRuntimeCase{"Waveout", "runtime.waveout", "[null]", kRuntimeTrue, ""}),
    [](const ::testing::TestParamInfo<RpcRuntimeCase>& info) { return std::string(info.param.name); });

class RpcRuntimeMethods : public ListenerInstance {
protected:
  // The counters of the probe node start again (between frames).
  void resetProbe() {
    tovFrameLockGuard guard(in_);
    probe_.steppedFrames = 0;
    probe_.updates = 0;
  }
};

TEST_F(RpcRuntimeMethods, PauseSetsTheFlagOnlyWhenItDiffers) {
  startInstance(true);
  EXPECT_EQ(call("runtime.pause", "[true]"), kRuntimeTrue);
  EXPECT_EQ(call("runtime.isPause"), okResult("true"));
  EXPECT_EQ(call("runtime.pause", "[true]"), kRuntimeTrue);
  EXPECT_EQ(in_->m.paused.load(), 1);
  // Paused frames still update, with no time passing.
  const int updates = probe_.updates.load();
  EXPECT_TRUE(tovtest::waitFor([&] { return probe_.updates.load() > updates + 1; }));
  // A parameter that is not a bool reads as false: resume.
  EXPECT_EQ(call("runtime.pause", R"(["yes"])"), kRuntimeTrue);
  EXPECT_EQ(call("runtime.isPause"), okResult("false"));
}

TEST_F(RpcRuntimeMethods, ResumingGivesASceneWithoutCurrentCameraItsFirstCamera) {
  startInstance(true);
  zu::gfw::zuCameraPiece* first = nullptr;
  withScene([&](zu::sg::zuNode* root) {
    for (const char* name : {"second", "first"}) {
      zuGrab<zu::sg::zuNode> node = zu::gfw::createCameraNode(name);
      node->setParent(root);
      if (std::string(name) == "first") first = node->getPiece<zu::gfw::zuCameraPiece>();
    }
  });
  ASSERT_NE(first, nullptr);
  auto current = [&] {
    tovFrameLockGuard guard(in_);
    return in_->m.sceneManager->getRoot()->getPiece<zu::amf::zuSceneRendererPiece>()->getCurrentCamera();
  };
  EXPECT_EQ(current(), nullptr);
  // Pausing does not choose one; resuming does.
  EXPECT_EQ(call("runtime.pause", "[true]"), kRuntimeTrue);
  EXPECT_EQ(current(), nullptr);
  EXPECT_EQ(call("runtime.pause", "[false]"), kRuntimeTrue);
  EXPECT_EQ(current(), first);
}

TEST_F(RpcRuntimeMethods, InactiveFramesSkipUpdatesAndAStepStillRunsOne) {
  startInstance(true);
  EXPECT_EQ(call("runtime.active", "[false]"), kRuntimeTrue);
  EXPECT_FALSE(listener()->isActive());
  const uint32_t frames = in_->m.frameCounter.load();
  resetProbe();
  ASSERT_TRUE(tovtest::waitFor([&] { return in_->m.frameCounter.load() >= frames + 3; }));
  EXPECT_EQ(probe_.updates.load(), 0);
  EXPECT_EQ(call("runtime.frameForward"), kRuntimeTrue);
  EXPECT_EQ(probe_.updates.load(), 1);
  EXPECT_EQ(probe_.steppedFrames.load(), 1);
  EXPECT_EQ(call("runtime.isPause"), okResult("true"));
  EXPECT_EQ(call("runtime.active", "[true]"), kRuntimeTrue);
  EXPECT_TRUE(tovtest::waitFor([&] { return probe_.updates.load() > 2; }));
}

TEST_F(RpcRuntimeMethods, ResizeSetsTheFrameSizeOfAWindowlessInstance) {
  startInstance(true);
  calls_.take();
  EXPECT_EQ(call("runtime.resize", "[48, 32]"), kRuntimeTrue);
  EXPECT_EQ(listener()->viewportWidth(), 48);
  EXPECT_EQ(listener()->viewportHeight(), 32);
  ASSERT_TRUE(tovtest::waitFor([&] {
    for (const std::string& c : calls_.snapshot())
      if (c == "resize 48x32") return true;
    return false;
  }));
  // Once: the size stays until asked again.
  const uint32_t frames = in_->m.frameCounter.load();
  ASSERT_TRUE(tovtest::waitFor([&] { return in_->m.frameCounter.load() >= frames + 3; }));
  int resizes = 0;
  for (const std::string& c : calls_.take()) resizes += c.rfind("resize", 0) == 0;
  EXPECT_EQ(resizes, 1);
}

TEST_F(RpcRuntimeMethods, RenderSwitchesAreReadAndSet) {
  startInstance(true);
  zu::gfw::zuCameraParameters* block = nullptr;
  withScene([&](zu::sg::zuNode* root) {
    zuGrab<zu::sg::zuNode> node = zu::gfw::createCameraNode("view");
    zuGrab<zu::amf::zuPostEffectPiece> post = zu::amf::zuPostEffectPiece::create();
    post->setOwner(node.get());
    block = post->parameters();
    node->setParent(root);
    root->getPiece<zu::amf::zuSceneRendererPiece>()->setCurrentCamera(node->getPiece<zu::gfw::zuCameraPiece>());
  });
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(call("runtime.renderParam", "[0]"),
            okResult(R"({"enableRenderUI":true,"enableRenderGrid":false,"enableRenderSky":true})"));
  EXPECT_EQ(call("runtime.setRenderParam", R"([{"enableRenderGrid":true,"enableRenderSky":false,"other":1}])"),
            kRuntimeTrue);
  EXPECT_EQ(call("runtime.renderParam", "[0]"),
            okResult(R"({"enableRenderUI":true,"enableRenderGrid":true,"enableRenderSky":false})"));
  // Absent keys stay; a value that is not a bool reads as false.
  EXPECT_EQ(call("runtime.setRenderParam", R"([{"enableRenderUI":1}])"), kRuntimeTrue);
  EXPECT_EQ(call("runtime.renderParam", "[0]"),
            okResult(R"({"enableRenderUI":false,"enableRenderGrid":true,"enableRenderSky":false})"));
  EXPECT_EQ(in_->m.enableRenderUI.load(), 0);
  tovFrameLockGuard guard(in_);
  EXPECT_EQ(in_->m.renderer->getSettings()->enableRenderGrid, 1);
  EXPECT_FALSE(block->enableSky);
}

// The binary client sends its parameters as a pack; the answers are the same.
TEST_F(RpcRuntimeMethods, TheRawFrameClientGetsTheSameAnswers) {
  startInstance(true);
  const zuPackVar pause = zuPackVar::fromWriter([](zuPackWriter& w) {
    w.beginList();
    w.writeBool(true);
    w.end();
  });
  EXPECT_EQ(callBinary("runtime.pause", &pause), R"({"value":true,"status":0,"message":""})");
  EXPECT_EQ(callBinary("runtime.isPause", nullptr), R"({"value":true,"status":0,"message":""})");
  EXPECT_EQ(callBinary("runtime.waveout", nullptr), "error -32602");
}

// A renderer whose image writes stop half-way: some bytes reach the file, then the write fails.
class RpcHalfWritingRenderer final : public zu::gfw::zuRendererWithoutPass {
public:
  bool saveScreenShot(const char* path) override {
    std::ofstream(path) << "half";
    return false;
  }
};

TEST_F(RpcRuntimeMethods, AWriteThatFailsHalfWayKeepsTheEarlierFile) {
  tovSetRendererFactoryForTesting([]() -> zu::gfw::zuIRenderer* { return new RpcHalfWritingRenderer(); });
  startInstance(false);
  const std::filesystem::path kept = workspace_ / "kept.png";
  std::ofstream(kept) << "earlier";
  EXPECT_EQ(call("runtime.frameForward", "[\"" + kept.string() + "\"]"), kRuntimeTrue);
  std::ifstream in(kept);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "earlier");
  // Nothing of the failed write is left beside it.
  for (const auto& entry : std::filesystem::directory_iterator(workspace_))
    EXPECT_EQ(entry.path().filename().string().find("partial"), std::string::npos) << entry.path();
}

// ---- the single step's image (software GPU) ------------------------------------------------------

class RpcFrameForwardImage : public RpcRuntimeMethods {
protected:
  void SetUp() override {
    RpcRuntimeMethods::SetUp();
    startInstance(false);
    // Paused, so that only stepped frames move the probe's strip.
    ASSERT_EQ(call("runtime.pause", "[true]"), kRuntimeTrue);
    resetProbe();
  }
  // Image files anywhere in the workspace (the debug log lives there too).
  int imageFiles() {
    int n = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(workspace_)) {
      const std::string ext = entry.path().extension().string();
      n += ext == ".png" || ext == ".bmp";
    }
    return n;
  }
  static std::string reference() { return "../runtime/tov/tests/data/rpc_frameforward_step.png"; }
  void expectOneStepImage(const std::string& file) {
    const tovtest::Picture png = tovtest::readPng(file);
    ASSERT_EQ(png.width, 64u) << file;
    ASSERT_EQ(png.height, 64u);
    zvk::testing::compareWithReference(png.rgba, png.width, png.height, reference(), "rpc_frameforward_step.png");
  }
};

TEST_F(RpcFrameForwardImage, SavesExactlyTheSteppedFrameAtASchemePathAndAnAbsolutePath) {
  EXPECT_EQ(call("runtime.frameForward", R"(["ws://step.png"])"), kRuntimeTrue);
  EXPECT_EQ(probe_.steppedFrames.load(), 1);
  expectOneStepImage((workspace_ / "step.png").string());
  // No leftover of the write beside it.
  EXPECT_EQ(imageFiles(), 1);

  resetProbe();
  const std::string absolute = (workspace_ / "absolute.png").string();
  EXPECT_EQ(call("runtime.frameForward", "[\"" + absolute + "\"]"), kRuntimeTrue);
  expectOneStepImage(absolute);
  // A step without a path saves nothing.
  EXPECT_EQ(call("runtime.frameForward"), kRuntimeTrue);
  EXPECT_EQ(probe_.steppedFrames.load(), 2);
  EXPECT_EQ(imageFiles(), 2);
  EXPECT_EQ(call("runtime.isPause"), okResult("true"));
}

TEST_F(RpcFrameForwardImage, AFailedWriteKeepsTheEarlierFile) {
  // The writer refuses this format: the earlier file stays as it was, and nothing is left beside it.
  const std::filesystem::path kept = workspace_ / "kept.bmp";
  std::ofstream(kept) << "earlier";
  LogCapture log;
  EXPECT_EQ(call("runtime.frameForward", "[\"" + kept.string() + "\"]"), kRuntimeTrue);
  EXPECT_EQ(probe_.steppedFrames.load(), 1);
  std::ifstream in(kept);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "earlier");
  EXPECT_TRUE(log.contains("スクリーンショットが保存できませんでした"));
  EXPECT_EQ(imageFiles(), 1);
}

TEST_F(RpcFrameForwardImage, AnUnformablePathStepsWithoutAnImage) {
  LogCapture log;
  EXPECT_EQ(call("runtime.frameForward", R"(["nosuchscheme://shot.png"])"), kRuntimeTrue);
  EXPECT_EQ(probe_.steppedFrames.load(), 1);
  EXPECT_TRUE(log.contains("tov::RpcListener::method_runtime_frameForward_ >> the image path cannot be formed: "
                           "nosuchscheme://shot.png"));
  EXPECT_EQ(imageFiles(), 0);
}

TEST_F(RpcFrameForwardImage, ARunningInstanceEndsPaused) {
  ASSERT_EQ(call("runtime.pause", "[false]"), kRuntimeTrue);
  EXPECT_EQ(call("runtime.frameForward"), kRuntimeTrue);
  EXPECT_EQ(call("runtime.isPause"), okResult("true"));
  EXPECT_EQ(in_->m.deltaTickFixed.load(), 0);
}

}  // namespace
