// A GUI layer on the real main frame: the program run in this process as "dev" on an offscreen
// 640 x 270 window (a 2560 x 1080 screen's shape) and the software GPU. The application's sub-frame
// loads a layer file from the work folder's ".brisk/gui/layers" into the main frame's GUI manager,
// sets it up, updates it each frame and draws it after the GUI's pass 0: its 1280 x 720 design is
// letterboxed to 480 x 270 in the middle, two widgets anchored left and right reach the real screen
// edges, and a box that its timeline moves holds its last place. The frame is compared with
// tests/data/screen/layer.png (QEL_UPDATE_GOLDEN=1 writes it instead and fails); a second frame, with
// the main frame's debug lines on, shows them drawn over the layer.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "brisk/tests/bounded_run.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/frame/subframes.h"
#include "brisk/fw/platform/tov/programentry.h"
#include "brisk/fw/platform/tov/programfolders.h"
#include "brisk/fw/util/fileutil.h"
#include "brisk/fw/vfx/vfxmanager.h"
#include "gui/core/guimanager.h"
#include "gui/nodes/guilayer.h"
#include "gui/nutmeg/nmmemory.h"
#include "brisk/tests/pack_fixture.h"
#include "brisk/tests/program_screen.h"
#include "qel_build_paths.h"

namespace brisk::fw {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 640, kHeight = 270;
constexpr double kOffShare = 60.0 / (kWidth * kHeight);

std::string place(int x, int y, int w, int h) {
  return "<Position><X>" + std::to_string(x) + "</X><Y>" + std::to_string(y) + "</Y></Position><Size><X>" +
         std::to_string(w) + "</X><Y>" + std::to_string(h) + "</Y></Size>";
}
// A plain rectangle in a colour (r, g, b as "R G B" children of "MulColor").
std::string rect(const char* name, int x, int y, int w, int h, const char* r, const char* g, const char* b,
                 const std::string& after = "") {
  return std::string("<ImageNode><Name>") + name + "</Name>" + place(x, y, w, h) + "<MulColor><R>" + r + "</R><G>" +
         g + "</G><B>" + b + "</B></MulColor><Children/><ImageAssetLabel/><NoTexture>true</NoTexture>" + after +
         "</ImageNode>";
}
std::string key(int frame, const std::string& fields) {
  return "<AnimationKey><Frame>" + std::to_string(frame) + "</Frame>" + fields + "</AnimationKey>";
}

// The page of the design, two widgets anchored to the screen's sides, and a box its parent's label
// moves from x 300 to x 880 in 0.2 s and then stops.
std::string probeLayer() {
  const std::string edge = "<AnchorMode>true</AnchorMode><NoAspect>true</NoAspect>";
  const std::string move =
      "<TimeLine><Fps>30</Fps><KeyFrameListContainer>"
      "<AnimationKeyFrameListBase xsi:type=\"AnimationKeyFrameListOfTransformKey\"><Keys>" +
      key(0, "<InterpolationType>Linear</InterpolationType><Position><X>300</X><Y>310</Y></Position>"
             "<Rotate><X>0</X><Y>0</Y></Rotate><Scale><X>1</X><Y>1</Y></Scale>") +
      key(6, "<Position><X>880</X><Y>310</Y></Position><Rotate><X>0</X><Y>0</Y></Rotate>"
             "<Scale><X>1</X><Y>1</Y></Scale>") +
      "</Keys></AnimationKeyFrameListBase></KeyFrameListContainer></TimeLine>";
  const std::string label =
      "<TimeLine><Fps>30</Fps><KeyFrameListContainer>"
      "<AnimationKeyFrameListBase xsi:type=\"AnimationKeyFrameListOfLabelKey\"><Keys>" +
      key(0, "<LabelType>Play</LabelType><Label>go</Label>") + key(6, "<LabelType>Stop</LabelType><Label>end</Label>") +
      "</Keys></AnimationKeyFrameListBase></KeyFrameListContainer></TimeLine>";
  return "<Layer xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><ResolutionWidth>1280</ResolutionWidth>"
         "<ResolutionHeight>720</ResolutionHeight><Widgets>"
         "<WidgetNode><Name>page</Name>" + place(0, 0, 1280, 720) + "<Children>" +
         rect("paper", 0, 0, 1280, 720, "0.15", "0.2", "0.3") + "</Children></WidgetNode>"
         "<WidgetNode><Name>left</Name>" + place(20, 40, 240, 640) + "<Anchor>Left</Anchor><Children>" +
         rect("l", 0, 0, 240, 640, "0.2", "0.8", "0.3") + "</Children>" + edge + "</WidgetNode>"
         "<WidgetNode><Name>right</Name>" + place(1020, 40, 240, 640) + "<Anchor>Right</Anchor><Children>" +
         rect("r", 0, 0, 240, 640, "0.2", "0.4", "1") + "</Children>" + edge + "</WidgetNode>"
         "<WidgetNode><Name>mover</Name>" + place(0, 0, 1280, 720) + "<Children>" +
         rect("box", 300, 310, 100, 100, "1", "0.25", "0.2", move) + "</Children>" + label + "</WidgetNode>"
         "</Widgets></Layer>";
}

// The application's sub-frame: the screen faded in and the probe layer of the main frame's GUI
// manager, updated and drawn.
class LayerSubFrame final : public frame::FrameBase {
public:
  int onInitialize(float) override {
    if (vfx::VfxManager* vfx = vfx::VfxManager::instance()) vfx->fadeFromBlack(0.0f, nutmeg::NmQID());
    std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance();
    mk::gui::GuiManager* manager = main ? main->guiManager() : nullptr;
    layer_ = manager ? manager->loadLayer("probe", "", false) : nullptr;
    if (layer_ != nullptr) layer_->setup(manager->isLandscape() != 0 ? 1 : 0, false, false, false);
    return 1;
  }
  int onUpdate(float frameTime) override {
    if (layer_ == nullptr) return 0;
    layer_->update(frameTime, false);
    seconds_.store(seconds_.load() + frameTime);
    return 0;
  }
  void onDraw() override {
    if (layer_ != nullptr) layer_->draw();
  }
  int onFinalize(float) override { return 1; }

  static std::atomic<float> seconds_;
  mk::gui::GuiLayer* layer_ = nullptr;
};

std::atomic<float> LayerSubFrame::seconds_{-1.0f};

// The late callback asks for a capture once the layer has run a second (its box long stopped), the
// early one of the next update reads it back; then the debug lines go on for a second capture.
class Director {
public:
  void early() {
    if (std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance())
      main->config().dispDebugString = step_ >= 1;
    if (pending_.empty()) return;
    if (!testing::readBackBuffer(frames_[pending_])) failure_ = "no back buffer to read";
    pending_.clear();
  }
  void late(float) {
    std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance();
    if (!main || done_.load()) return;
    ++update_;
    switch (step_) {
      case 0:
        if (LayerSubFrame::seconds_.load() >= 1.0f) {
          pending_ = "layer";
          step_ = 1;
          debugUpdate_ = update_;
        }
        return;
      case 1:
        if (update_ >= debugUpdate_ + 3) {
          pending_ = "layer_debug";
          step_ = 2;
        }
        return;
      default:
        if (pending_.empty()) done_.store(true);
        return;
    }
  }
  bool done() const { return done_.load(); }
  const std::string& failure() const { return failure_; }
  const std::map<std::string, testing::ScreenFrame>& frames() const { return frames_; }

private:
  std::atomic<bool> done_{false};
  std::string failure_;
  std::string pending_;
  std::map<std::string, testing::ScreenFrame> frames_;
  int step_ = 0;
  int64_t update_ = 0, debugUpdate_ = 0;
};

TEST(LayerEndToEnd, AFixtureLayerDrawnOnTheMainFrameUnderTheDebugLines) {
  testing::PackFolder folder;
  const ProgramFolders folders = chooseProgramFolders(folder.path(), "jp.pvto.qel03", folder.path() + "/local");
  ASSERT_TRUE(useProgramFolders(folders));
  const std::string dataRoot = programFolders().workDirectory + "/data";
  fs::create_directories(dataRoot + "/.brisk/gui/layers");
  testing::writeDevScreenData(programFolders(), dataRoot, kWidth, kHeight);
  if (HasFatalFailure()) return;
  testing::writeDevConfig(dataRoot, "mousepad: false\n");
  ASSERT_TRUE(tools::writeTextFile(dataRoot + "/.brisk/gui/layers/probe.gut", probeLayer()));

  LayerSubFrame::seconds_.store(0.0f);
  Director director;
  testing::runDirected([] { return std::make_unique<LayerSubFrame>(); }, director);
  if (HasFatalFailure()) return;
  ASSERT_EQ(director.frames().count("layer"), 1u);
  const testing::ScreenFrame& frame = director.frames().at("layer");
  testing::expectScreenReference(frame, kWidth, kHeight, "layer", kOffShare);
  // The design spans x 80-560 at a scale of 0.375; the anchored widgets moved out by the 80-pixel bars.
  const std::array<int, 3> paper{38, 51, 77}, grey{128, 128, 128};
  EXPECT_TRUE(testing::nearColour(testing::screenPixel(frame, 100, 135), paper));
  EXPECT_TRUE(testing::nearColour(testing::screenPixel(frame, 4, 135), grey));
  EXPECT_TRUE(testing::nearColour(testing::screenPixel(frame, 12, 135), {51, 204, 77}));    // left: 7.5-97.5
  EXPECT_TRUE(testing::nearColour(testing::screenPixel(frame, 628, 135), {51, 102, 255}));  // right: 542.5-632.5
  // The box ran from x 300 to x 880 (design) and stays there: 410-447.5 on the screen.
  EXPECT_TRUE(testing::nearColour(testing::screenPixel(frame, 429, 135), {255, 64, 51}));
  EXPECT_TRUE(testing::nearColour(testing::screenPixel(frame, 215, 135), paper));

  // The debug lines are drawn over the layer's page.
  ASSERT_EQ(director.frames().count("layer_debug"), 1u);
  const testing::ScreenFrame& debug = director.frames().at("layer_debug");
  int text = 0;
  for (int y = 8; y < 56; ++y)
    for (int x = 100; x < 540; ++x) {
      const std::array<int, 3> p = testing::screenPixel(debug, x, y);
      text += p[0] >= 180 && p[1] >= 180 && p[2] >= 180;
    }
  EXPECT_GT(text, 100);
}

}  // namespace
}  // namespace brisk::fw
