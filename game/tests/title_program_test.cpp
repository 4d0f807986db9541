// The title's options and gallery as a new user finds them, through the real program in this process
// (a fresh start: no data root, saves or brisk.config of the user's; an offscreen 640 x 360 window on
// the software GPU; the runtime on fixed frame time, 1/60 s a frame; the sound library on the audio capture, 1/60 s of
// the device taken a frame), with clicks, drags and keys through the HID queue.
// The first run boots to the title (the frame matches its reference) and listens to the title music;
// in the options, the music slider dragged to its right end makes the music louder in the capture;
// "back" saves it; the gallery shows both scenes locked (frame compared); "new" plays the demo to its
// end, which unlocks the scenes it showed. A second run of the program over the same folders plays the
// music as loud as it was left and shows the slider there; the gallery shows the unlocked thumbnails
// (frame compared), and a click on the first replays its scene from its label, the replay's player
// drawing it into the viewer's picture (compared), which the window then shows in place of the gallery
// (frame compared), until it ends and the gallery browses again.
// QEL_UPDATE_GOLDEN=1 writes the references.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "mkmedia/src/sound/soundobjectbase.h"
#include "game/app/gameapplication.h"
#include "game/app/gamesound.h"
#include "game/app/gamesystem.h"
#include "game/app/savejob.h"
#include "game/tests/fresh_start_support.h"
#include "game/menus/gallerylist.h"
#include "game/menus/gallerypage.h"
#include "game/menus/gamescreen.h"
#include "game/menus/optionscreen.h"
#include "game/menus/uiscreenviewer.h"
#include "game/menus/titlepage.h"
#include "mkmedia/soundmanager.h"
#include "game/player/adv_player.h"
#include "game/tests/program_run_support.h"
#include "qel_build_paths.h"
#include "game/scene/message/adv_message_window.h"
#include "game/views/advview.h"
#include "game/views/galleryview.h"
#include "game/views/titleview.h"

namespace brisk::game {
namespace {

namespace fs = std::filesystem;
using testing::clickAt;
using testing::clickOnNode;
using testing::pressKey;
using testing::shownNode;

constexpr int kTitleWidth = 640, kTitleHeight = 360;
constexpr int kTitleSettleFrames = 6;
constexpr int32_t kEscapeKey = 256;
constexpr uint32_t kTitleDeviceRate = 48000;
constexpr uint32_t kTitleDeviceFramesPerFrame = kTitleDeviceRate / 60;
// The title music is listened to once it has faded in (or a slider has moved it: the mixer holds
// about a second of it ahead), for a third of a second.
constexpr int kFadeInFrames = 90, kListenFrames = 20;
// The title menu's items, in its order.
constexpr size_t kOptionItem = 3, kGalleryItem = 2, kNewItem = 0;


// What a run saw.
struct Seen {
  fw::testing::ScreenFrame title, gallery;
  std::vector<uint8_t> replayScene;  // the viewer's picture of the replayed scene, 1280 x 750
  fw::testing::ScreenFrame replayWindow;  // the window while the scene is shown
  float musicLevel = 0.0f;         // the title music's peak as the run found it
  float draggedMusicLevel = 0.0f;  // after the slider was dragged (first run)
  float musicVolume = 0.0f;        // category 4 after the drag (first run) or at the title (second)
  std::string musicPercent;        // the music row's read-out after the drag, or as the options open
  std::vector<bool> unlocked;      // the gallery's rows
  std::vector<uint8_t> thumbStates;
  std::string replayLabel;
  bool replayEnded = false;
  bool demoPlayed = false;
};

// Steers one run from the main frame's hooks, one step at a time.
class TitleDirector {
public:
  TitleDirector(platform::audio::Capture& capture, bool firstRun) : capture_(capture), firstRun_(firstRun) {}

  void early() {
    capture_.pull(kTitleDeviceFramesPerFrame);
    if (!listening_) capture_.clear();
    if (pending_ == nullptr) return;
    if (!fw::testing::readBackBuffer(*pending_)) fail("no back buffer to read");
    pending_ = nullptr;
  }

  void late() {
    if (done_.load() || pending_ != nullptr) return;
    if (++frames_ > 20000) return fail("the run took more than 20000 frames");
    AppView* view = testing::currentView();
    if (view == nullptr) return;
    auto* title = dynamic_cast<TitleView*>(view);
    auto* gallery = dynamic_cast<GalleryView*>(view);
    const bool titleShown = title != nullptr && title->state() == 4 && title->page().screen() != nullptr &&
                            title->page().screen()->lockMask() == 0;
    switch (step_) {
      case kBoot:  // each boot card tapped once it rests, then the title at rest is taken
        if (bootCards_.step(view)) return;
        if (!titleShown || ++rested_ < kTitleSettleFrames) return;
        pending_ = &seen_.title;
        next(kListen);
        return;
      case kListen:  // the title music, once faded in
        if (!titleShown) return fail("the title went away");
        if (!listenedTo(seen_.musicLevel)) return;
        seen_.musicVolume = volume(4);
        next(kOpenOptions);
        return;
      case kOpenOptions:
        if (!clickOnNode(itemNode(*title, kOptionItem))) return fail("no options item");
        next(kOptionsShown);
        return;
      case kOptionsShown: {
        OptionScreen* options = title != nullptr ? title->page().optionPage().screen() : nullptr;
        if (options == nullptr || !options->isShown() || ++rested_ < kTitleSettleFrames) return;
        if (!firstRun_) {
          seen_.musicPercent = testing::sliderPercent(*options, 0);
          next(kLeaveOptions);
          return;
        }
        // The music row's knob held and carried past the track's right end, a step a frame.
        if (!drag_.start(shownNode(options->soundPanel().slider(0), options))) return fail("no music slider");
        next(kDrag);
        return;
      }
      case kDrag:
        if (drag_.step()) next(kDragged);
        return;
      case kDragged:  // the music at the dragged level
        if (title == nullptr) return fail("the title went away");
        if (seen_.musicPercent.empty()) {
          if (++rested_ < kTitleSettleFrames) return;
          seen_.musicPercent = testing::sliderPercent(*title->page().optionPage().screen(), 0);
          seen_.musicVolume = volume(4);
          rested_ = 0;
        }
        if (!listenedTo(seen_.draggedMusicLevel)) return;
        next(kLeaveOptions);
        return;
      case kLeaveOptions: {
        if (title == nullptr) return fail("the title went away");
        OptionScreen* options = title->page().optionPage().screen();
        if (!clickOnNode(shownNode(options->findNodesByName("back"), options))) return fail("no back button");
        next(kOptionsLeft);
        return;
      }
      case kOptionsLeft:  // back at the title once the system data is saved
        if (title == nullptr || title->pages().size() != 1 || GameSystem::get()->systemData()->isBusy()) return;
        if (++rested_ < kTitleSettleFrames) return;
        if (!clickOnNode(itemNode(*title, kGalleryItem))) return fail("no gallery item");
        next(kGalleryShown);
        return;
      case kGalleryShown: {  // every row near the current one settled, then the gallery is taken
        GalleryScreen* screen = gallery != nullptr && gallery->state() == 4 ? gallery->page().screen() : nullptr;
        if (screen == nullptr || !screen->isShown()) return;
        UiListController* list = screen->gallery().list();
        for (int32_t i = 0; i < list->itemCount(); ++i) {
          auto* row = dynamic_cast<GalleryThumbItem*>(list->itemAt(i));
          if (row != nullptr && (row->textureState() == GalleryThumbItem::kLoading ||
                                 row->textureState() == GalleryThumbItem::kFading))
            return;
        }
        if (++rested_ < kTitleSettleFrames) return;
        for (int32_t i = 0; i < list->itemCount(); ++i) {
          auto* row = dynamic_cast<GalleryThumbItem*>(list->itemAt(i));
          seen_.unlocked.push_back(row != nullptr && row->item() != nullptr && row->item()->isUnlocked());
          seen_.thumbStates.push_back(row != nullptr ? row->textureState() : 0xff);
        }
        pending_ = &seen_.gallery;
        next(firstRun_ ? kLeaveGallery : kReplay);
        return;
      }
      case kReplay: {  // a click on the first thumbnail, its scene shown once its cross-fade has ended
        GalleryScreen* screen = gallery != nullptr ? gallery->page().screen() : nullptr;
        auto* row = screen != nullptr ? dynamic_cast<GalleryThumbItem*>(screen->gallery().list()->itemAt(0)) : nullptr;
        if (row == nullptr || !clickOnNode(shownNode(row->thumbPart(), screen))) return fail("no first thumbnail");
        next(kReplayShown);
        return;
      }
      case kReplayShown: {
        if (gallery == nullptr) return fail("the gallery went away");
        GalleryPlaybackPage& playback = gallery->page().playbackPage();
        // A click that only made the row current is given again.
        if (gallery->pages().size() == 1 && ++rested_ > 30) return next(kReplay);
        if (gallery->pages().size() != 2 || playback.playState() != GalleryPlaybackPage::kPlaying) return;
        // The scene's picture once its cross-fade from black has ended (every pixel lit), and the
        // window's frame once the viewer's screen has also ended its fade-in over the gallery.
        seen_.replayLabel = playback.startLabel();
        CgViewerScreen* viewer = playback.viewer();
        if (viewer == nullptr) return fail("no replay screen");
        seen_.replayScene = viewer->viewer().readScreenTexture();
        size_t dark = 0;
        for (size_t i = 0; i + 3 < seen_.replayScene.size(); i += 4)
          dark += (seen_.replayScene[i] | seen_.replayScene[i + 1] | seen_.replayScene[i + 2]) == 0;
        if (seen_.replayScene.empty() || dark != 0 || !viewer->isShown()) {
          if (++rested_ > 300) return fail("the replay never showed its scene");
          return;
        }
        pending_ = &seen_.replayWindow;
        next(kReplayEnds);
        return;
      }
      case kReplayEnds:  // the scene's end closes the replay and the gallery browses again
        if (gallery == nullptr) return fail("the gallery went away");
        if (gallery->pages().size() != 1 || gallery->page().state() != GalleryPage::kBrowsing) {
          if (++rested_ > 600) return fail("the replay never ended");
          return;
        }
        seen_.replayEnded = true;
        next(kLeaveGallery);
        return;
      case kLeaveGallery:
        if (++rested_ < kTitleSettleFrames) return;
        pressKey(kEscapeKey);
        next(kTitleAgain);
        return;
      case kTitleAgain:
        if (!titleShown || ++rested_ < kTitleSettleFrames) return;
        if (!firstRun_) return finish();
        if (!clickOnNode(itemNode(*title, kNewItem))) return fail("no new-game item");
        next(kPlay);
        return;
      case kPlay:  // the demo played to its end and back to the title
        if (auto* adventure = dynamic_cast<AdventureView*>(view)) {
          playing_ = true;
          pageOn(*adventure);
          return;
        }
        if (!playing_ || !titleShown) return;
        seen_.demoPlayed = true;
        return finish();
      default:
        return;
    }
  }

  bool done() const { return done_.load(); }
  const std::string& failure() const { return failure_; }
  const Seen& seen() const { return seen_; }
  // Where the run is: its step and frame.
  std::string progress() const { return "step " + std::to_string(int(step_)) + " at frame " + std::to_string(frames_); }

private:
  enum Step {
    kBoot, kListen, kOpenOptions, kOptionsShown, kDrag, kDragged, kLeaveOptions, kOptionsLeft, kGalleryShown,
    kReplay, kReplayShown, kReplayEnds, kLeaveGallery, kTitleAgain, kPlay,
  };
  void next(Step step) {
    step_ = step;
    rested_ = 0;
  }
  void fail(const std::string& what) {
    if (failure_.empty()) failure_ = what;
    done_.store(true);
  }
  void finish() { done_.store(true); }
  static float volume(int category) {
    return mk::sound::SoundManager::getInstance()->getCategoryVolume(mk::sound::SoundCategory(category));
  }
  static mk::gui::GuiNode* itemNode(TitleView& title, size_t index) {
    TitleScreen* screen = title.page().screen();
    return screen != nullptr ? shownNode(screen->titleMenu().item(index), screen) : nullptr;
  }
  // Once the music has had its fade-in: the peak of its stream over the next frames. False until
  // then.
  bool listenedTo(float& level) {
    if (++rested_ < kFadeInFrames) return false;
    BgmHolder* music = GameSystem::get()->bgm();
    mk::sound::SoundObject* object = music != nullptr ? music->object().get() : nullptr;
    const int channel = object != nullptr && object->getBase() != nullptr ? object->getBase()->channel() : -1;
    if (!listening_) {
      capture_.clear();
      listening_ = true;
      return false;
    }
    if (rested_ < kFadeInFrames + kListenFrames) return false;
    level = testing::streamPeak(capture_, channel);
    listening_ = false;
    return true;
  }
  // Of the choices, once shown, the second; else the message box clicked once the reader is waited
  // for. Every tenth frame at most.
  void pageOn(AdventureView& view) {
    AdvPlayer* player = view.player();
    if (player == nullptr || frames_ - lastClick_ < 10) return;
    AdvMessageWindow* window = view.messageWindow();
    const size_t set = window != nullptr ? size_t(window->isLandscape()) : 0;
    const mk::gui::GuiNode* choice = window != nullptr && set < window->layoutSets.size() &&
                                             window->layoutSets[set].branches.size() > 1
                                         ? window->layoutSets[set].branches[1]
                                         : nullptr;
    if (!player->getBranchRecords().empty() && choice != nullptr && choice->isVisible()) {
      clickOnNode(choice);
    } else if (player->isWaitingForReader()) {
      clickAt(kTitleWidth / 2, kTitleHeight - 20);
    } else {
      return;
    }
    lastClick_ = frames_;
  }

  platform::audio::Capture& capture_;
  const bool firstRun_;
  std::atomic<bool> done_{false};
  std::string failure_;
  Seen seen_;
  fw::testing::ScreenFrame* pending_ = nullptr;
  Step step_ = kBoot;
  int rested_ = 0;
  int64_t frames_ = 0, lastClick_ = -100;
  testing::BootCardTapper bootCards_{kTitleWidth, kTitleHeight, kTitleSettleFrames};
  testing::SliderDrag drag_;
  bool listening_ = false;
  bool playing_ = false;
};

// One run of the program steered by a director of the kind; what it saw.
Seen runOnce(bool firstRun) {
  platform::audio::Capture capture(platform::audio::makeWaveFormat(true, 2, kTitleDeviceRate));
  TitleDirector director(capture, firstRun);
  // The first run plays the demo on fixed frame time: on a loaded machine llvmpipe's frames are slow
  // enough to need more than the usual 90 s.
  const int status = testing::runProgramSteered([&] { director.early(); }, [&](float) { director.late(); },
                                                [&] { return director.done(); },
                                                "the run was steered; the main frame's finalise never finished",
                                                "the run was never steered to its end",
                                                std::chrono::seconds(firstRun ? 300 : 120));
  EXPECT_EQ(status, fw::kExitOk);
  EXPECT_EQ(director.failure(), "");
  EXPECT_TRUE(director.done()) << director.progress();
  return director.seen();
}

void expectFrame(const fw::testing::ScreenFrame& frame, const char* reference) {
  ASSERT_EQ(frame.width, uint32_t(kTitleWidth)) << reference;
  nutmeg::testing::expectMatchesReference(frame.rgba, frame.width, frame.height,
                                          std::string(QEL_SOURCE_ROOT + "/game/tests/data/views/") + reference, 0.01);
}

TEST(TitleProgram, ANewUsersMusicLevelAndGalleryUnlocksStayForTheNextStart) {
  FreshStart start;
  start.prepare(kTitleWidth, kTitleHeight);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  // The game registers as the program's application.
  ASSERT_EQ(fw::getApplication(), &Application::instance());
  Seen first, second;
  {
    testing::RunLog log;
    first = runOnce(true);
    second = runOnce(false);
    EXPECT_EQ(log.errors(), std::vector<std::string>{});
  }

  // The title as a new user first sees it.
  expectFrame(first.title, "title_first_start.png");
  // The music starts at the default 30 and the slider dragged to its end sets 100: the music's
  // stream is that much louder.
  EXPECT_GT(first.musicLevel, 0.0f) << "the title music was heard";
  EXPECT_EQ(first.musicPercent, "100");
  EXPECT_FLOAT_EQ(first.musicVolume, 1.0f);
  EXPECT_GT(first.draggedMusicLevel, first.musicLevel * 2.5f);
  // Nothing seen yet: both scenes locked, no picture loaded.
  EXPECT_EQ(first.unlocked, (std::vector<bool>{false, false}));
  EXPECT_EQ(first.thumbStates, (std::vector<uint8_t>{GalleryThumbItem::kNone, GalleryThumbItem::kNone}));
  expectFrame(first.gallery, "gallery_locked.png");
  EXPECT_TRUE(first.demoPlayed);

  // The next start: the music as loud as it was left, the slider there too.
  EXPECT_FLOAT_EQ(second.musicVolume, 1.0f);
  EXPECT_EQ(second.musicPercent, "100");
  EXPECT_NEAR(second.musicLevel, first.draggedMusicLevel, first.draggedMusicLevel * 0.1f);
  // Both scenes the demo showed are unlocked, their pictures shown.
  EXPECT_EQ(second.unlocked, (std::vector<bool>{true, true}));
  EXPECT_EQ(second.thumbStates, (std::vector<uint8_t>{GalleryThumbItem::kShown, GalleryThumbItem::kShown}));
  expectFrame(second.gallery, "gallery_unlocked.png");
  // The first scene replayed from its label, its background drawn into the viewer's picture, to its
  // end.
  EXPECT_EQ(second.replayLabel, "cg_room");
  ASSERT_EQ(second.replayScene.size(), size_t(UiScreenViewer::kTextureBytes));
  nutmeg::testing::expectMatchesReference(second.replayScene, UiScreenViewer::kTextureWidth,
                                          UiScreenViewer::kTextureHeight,
                                          QEL_SOURCE_ROOT + "/game/tests/data/views/gallery_replay_scene.png", 0.01);
  // The window shows that picture over the whole gallery.
  expectFrame(second.replayWindow, "gallery_replay_window.png");
  EXPECT_TRUE(second.replayEnded);
}

}  // namespace
}  // namespace brisk::game
