// A window resized by the user, through the real program in this process (a fresh start at 640 x 360,
// offscreen, on the software GPU and fixed frame time): at the title the window hears of a new size
// as a desktop tells it (a size event), and the frame the program draws then has the window's size,
// with the title laid out by the GUI's fit for it: the design scaled to cover the window and
// centred, its longer side cut at both ends (at 4:3 an eighth of the width at each side, where the
// title keeps nothing). Each title item is drawn whole where the GUI places it, and a click at the
// drawn centre of the gallery item opens the gallery.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "brisk/tests/sdl_event_pusher.h"
#include "game/app/gameapplication.h"
#include "game/tests/fresh_start_support.h"
#include "gui/menu/guimenu.h"
#include "game/menus/titlepage.h"
#include "gui/nodes/guilayer.h"
#include "game/tests/program_run_support.h"
#include "game/views/galleryview.h"
#include "game/views/titleview.h"

namespace brisk::game {
namespace {

using fw::testing::ScreenFrame;
using testing::clickAt;
using testing::currentView;
using testing::pressKey;
using testing::shownNode;

constexpr int kStartWidth = 640, kStartHeight = 360;
constexpr int kWindowResizeSettleFrames = 6;
constexpr int32_t kEscapeKey = 256;
constexpr size_t kItemCount = 5, kGalleryItem = 2;
// The title's layout is designed at this size.
constexpr float kDesignWidth = 1280.0f, kDesignHeight = 720.0f;

struct Size {
  int width, height;
};
constexpr Size kSizes[] = {{800, 600}, {1920, 1080}};

// The title as one size showed it.
struct WindowResizeShown {
  ScreenFrame frame;
  std::vector<std::array<float, 4>> items;  // each item's screen bounds as the GUI placed it
  float fitScale = 0.0f;
  std::array<float, 4> visibleBounds{};
  bool galleryOpened = false;
};

// A point of the item's face away from its caption: an eighth of its width in from its left edge,
// at half its height.
std::array<int, 2> facePoint(const std::array<float, 4>& box) {
  return {int(box[0] + (box[2] - box[0]) / 8), int((box[1] + box[3]) / 2)};
}

class WindowResizeDirector : public fw::testing::DirectorSteps {
public:
  void early() {
    if (pending_ == nullptr) return;
    if (!fw::testing::readBackBuffer(*pending_)) fail("no back buffer to read");
    pending_ = nullptr;
  }

  void late() {
    if (done() || pending_ != nullptr) return;
    if (++frames_ > 20000) return fail("the run took more than 20000 frames");
    AppView* view = currentView();
    if (view == nullptr) return;
    auto* title = dynamic_cast<TitleView*>(view);
    auto* gallery = dynamic_cast<GalleryView*>(view);
    TitleScreen* screen = title != nullptr ? title->page().screen() : nullptr;
    const bool titleShown = title != nullptr && title->state() == 4 && screen != nullptr && screen->lockMask() == 0;
    switch (step_) {
      case kBoot:
        if (bootCards_.step(view)) return;
        if (!titleShown || ++rested_ < kWindowResizeSettleFrames) return;
        items_ = itemBoxes(*screen);
        pending_ = &startFrame_;
        next(kResize);
        return;
      case kResize: {  // the desktop gives the window its new size
        if (!titleShown || ++rested_ < kWindowResizeSettleFrames) return;
        const Size size = kSizes[sizeIndex_];
        fw::testing::SdlEventPusher(fw::tovwrap::window()).window(SDL_WINDOWEVENT_SIZE_CHANGED, size.width, size.height);
        next(kResized);
        return;
      }
      case kResized: {  // once the main frame has the size and the title has rested in it
        const Size size = kSizes[sizeIndex_];
        if (fw::frame::MainFrame::getInstance()->screenWidth() != size.width) {
          if (++rested_ > 600) return fail("the main frame never heard of the new size");
          return;
        }
        if (!titleShown || ++rested_ < kWindowResizeSettleFrames * 2) return;
        WindowResizeShown& shown = shown_[sizeIndex_];
        shown.items = itemBoxes(*screen);
        mk::gui::GuiLayer* layer = screen->menu()->currentLayer();
        shown.fitScale = layer->fitScale;
        shown.visibleBounds = layer->visibleBounds;
        pending_ = &shown.frame;
        next(kClick);
        return;
      }
      case kClick: {
        if (!titleShown) return fail("the title went away");
        const std::array<float, 4>& box = shown_[sizeIndex_].items[kGalleryItem];
        clickAt(int32_t((box[0] + box[2]) / 2), int32_t((box[1] + box[3]) / 2));
        next(kGalleryShown);
        return;
      }
      case kGalleryShown:
        if (gallery == nullptr || gallery->state() != 4) {
          if (++rested_ > 600) return fail("the click on the gallery item opened nothing");
          return;
        }
        shown_[sizeIndex_].galleryOpened = true;
        if (++rested_ < kWindowResizeSettleFrames) return;
        pressKey(kEscapeKey);
        next(kTitleAgain);
        return;
      case kTitleAgain:
        if (!titleShown || ++rested_ < kWindowResizeSettleFrames) return;
        if (++sizeIndex_ == std::size(kSizes)) return done_.store(true);
        next(kResize);
        return;
      default:
        return;
    }
  }

  std::string progress() const { return "step " + std::to_string(int(step_)) + " at frame " + std::to_string(frames_); }
  const ScreenFrame& startFrame() const { return startFrame_; }
  const std::vector<std::array<float, 4>>& startItems() const { return items_; }
  const WindowResizeShown& shown(size_t i) const { return shown_[i]; }

private:
  enum Step { kBoot, kResize, kResized, kClick, kGalleryShown, kTitleAgain };
  void next(Step step) {
    DirectorSteps::next(step);
    rested_ = 0;
  }
  static std::vector<std::array<float, 4>> itemBoxes(TitleScreen& screen) {
    std::vector<std::array<float, 4>> boxes;
    for (size_t i = 0; i < kItemCount; ++i) {
      mk::gui::GuiNode* node = shownNode(screen.titleMenu().item(i), &screen);
      boxes.push_back(node != nullptr && node->getBounds() != nullptr ? *node->getBounds() : std::array<float, 4>{});
    }
    return boxes;
  }

  ScreenFrame* pending_ = nullptr;
  ScreenFrame startFrame_;
  std::vector<std::array<float, 4>> items_;
  WindowResizeShown shown_[std::size(kSizes)];
  size_t sizeIndex_ = 0;
  int rested_ = 0;
  int64_t frames_ = 0;
  testing::BootCardTapper bootCards_{kStartWidth, kStartHeight, kWindowResizeSettleFrames};
};

TEST(WindowResizeProgram, AResizedWindowDrawsTheTitleFittedToItAndClicksLandOnTheDrawnButtons) {
  FreshStart start;
  start.prepare(kStartWidth, kStartHeight);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ASSERT_EQ(fw::getApplication(), &Application::instance());
  WindowResizeDirector director;
  {
    testing::RunLog log;
    const int status = testing::runProgramSteered([&] { director.early(); }, [&](float) { director.late(); },
                                                  [&] { return director.done(); },
                                                  "the run was steered; the main frame's finalise never finished",
                                                  "the run was never steered to its end", std::chrono::seconds(180));
    EXPECT_EQ(status, fw::kExitOk);
    EXPECT_EQ(log.errors(), std::vector<std::string>{});
  }
  ASSERT_EQ(director.failure(), "");
  ASSERT_TRUE(director.done()) << director.progress();

  // The item's face as the first start drew it.
  const ScreenFrame& first = director.startFrame();
  ASSERT_EQ(first.width, uint32_t(kStartWidth));
  ASSERT_EQ(director.startItems().size(), kItemCount);
  const std::array<int, 2> startPoint = facePoint(director.startItems()[kGalleryItem]);
  const std::array<int, 3> face = fw::testing::screenPixel(first, startPoint[0], startPoint[1]);

  for (size_t i = 0; i < std::size(kSizes); ++i) {
    const Size size = kSizes[i];
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    const WindowResizeShown& shown = director.shown(i);
    // The frame is the window's size.
    ASSERT_EQ(shown.frame.width, uint32_t(size.width));
    ASSERT_EQ(shown.frame.height, uint32_t(size.height));
    // The design covers the window, centred: its scale is the larger of the two ratios and the
    // longer overhang is cut evenly at both ends.
    const float scale = std::max(size.width / kDesignWidth, size.height / kDesignHeight);
    EXPECT_FLOAT_EQ(shown.fitScale, scale);
    EXPECT_NEAR(shown.visibleBounds[0] + shown.visibleBounds[2], float(size.width), 1.0f);
    EXPECT_NEAR(shown.visibleBounds[1] + shown.visibleBounds[3], float(size.height), 1.0f);
    EXPECT_NEAR(shown.visibleBounds[2] - shown.visibleBounds[0], kDesignWidth * scale, 1.0f);
    // Each item the window holds whole is drawn where the GUI placed it.
    ASSERT_EQ(shown.items.size(), kItemCount);
    size_t whole = 0;
    for (size_t item = 0; item < kItemCount; ++item) {
      const std::array<float, 4>& box = shown.items[item];
      if (box[0] < 0 || box[2] > float(size.width)) continue;
      ++whole;
      const std::array<int, 2> at = facePoint(box);
      EXPECT_TRUE(fw::testing::nearColour(fw::testing::screenPixel(shown.frame, at[0], at[1]), face))
          << "item " << item << " is not drawn at " << at[0] << "," << at[1];
    }
    // The title keeps its items inside the part of its design that a 4:3 window shows: every
    // allowed aspect holds the whole row.
    EXPECT_EQ(whole, kItemCount);
    EXPECT_TRUE(shown.galleryOpened) << "a click at the gallery item's drawn centre";
  }
}

}  // namespace
}  // namespace brisk::game
