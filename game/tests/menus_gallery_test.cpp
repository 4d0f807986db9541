// The gallery in the running game (the demo's layouts, input through the HID queue, the menu sounds
// on the capture device) over fixture entries whose pictures are drawn for the test: the unlocked
// pictures' thumbnails loaded, cropped and faded in, the locked ones never loaded, a picture that
// cannot load shown as nothing, the counts, the choice of a row by a click or Enter and the replay of
// the chosen scene by the gallery's own scenario player.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "game/tools/image_writer.h"
#include "game/app/savejob.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "game/menus/gallerylist.h"
#include "game/menus/gallerypage.h"
#include "game/menus/gamescreen.h"
#include "game/menus/textureinfo.h"
#include "game/tests/menus_title_fixture.h"
#include "gui/nodes/imagenode.h"
#include "gui/nodes/numericalnode.h"
#include "game/player/adv_player.h"
#include "game/save/saverecords.h"
#include "game/views/galleryview.h"
#include "zu/tov/instance.h"
#include "zu/tov/tov.h"

namespace brisk::game {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// The fixture's entries: 0 unlocked, its picture's right half (blue) cropped; 1 locked; 2 unlocked by
// its label (no "flag"), the whole picture cropped; 3 unlocked, its picture not a picture file.
constexpr char kGallery[] = R"({"cg": [
  {"label": "cg_room", "x": 32, "y": 0, "w": 32, "h": 16, "asset": "gallery/halves.png", "flag": "room"},
  {"label": "cg_street", "x": 0, "y": 0, "w": 64, "h": 16, "asset": "gallery/halves.png", "flag": "street"},
  {"label": "cg_rain", "x": 0, "y": 0, "w": 64, "h": 16, "asset": "gallery/halves.png"},
  {"label": "cg_broken", "x": 0, "y": 0, "w": 8, "h": 8, "asset": "gallery/broken.png", "flag": "broken"}
]})";

// The centres of the first two rows of the demo's gallery list (two 540 x 320 rows side by side from
// 80, 140).
constexpr int32_t kFirstRowX = 350, kSecondRowX = 890, kRowsY = 300;

class Gallery : public testing::GameOnLayouts {
protected:
  // The game with the fixture gallery (or `gallery`) and the unlocked names saved, at the gallery.
  void openGallery(const std::string& gallery = kGallery,
                   const std::vector<std::string>& unlocked = {"room", "cg_rain", "broken"}) {
    // The demo's scenario folder and configuration (its gallery script), the fixture entries and
    // their pictures.
    startGame(1280, 720, "boot_view: title\n", [&](const fs::path& root) {
      const fs::path assets = fs::path(DEMO_DATA_DIR) / "root" / "assets";
      fs::copy(assets / "data_spec" / "adv", root / "data_spec" / "adv", fs::copy_options::recursive);
      fs::copy(assets / "data" / "adv", root / "data" / "adv", fs::copy_options::recursive);
      fs::copy_file(assets / "data_spec" / "config.json", root / "data_spec" / "config.json",
                    fs::copy_options::overwrite_existing);
      const fs::path folder = root / "data_spec" / "gallery";
      fs::create_directories(folder);
      std::ofstream(folder / "gallery.json") << gallery;
      tools::ImageRgba8 image;
      std::string error;
      ASSERT_TRUE(tools::drawImageDescription("size 64 16\nrect 0 0 32 16 #ff0000\nrect 32 0 32 16 #0000ff\n", image, error));
      const std::vector<uint8_t> png = tools::encodeImage(image, tools::ImageFormat::Png);
      std::ofstream(folder / "halves.png", std::ios::binary)
          .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
      std::ofstream(folder / "broken.png") << "not a picture";
    });
    IdSetRecord record;
    for (const std::string& name : unlocked) record.add(name);
    ASSERT_TRUE(record.queueSave(*game->jobList(), IdSetRecord::kGalleryUnlockSlot));
    for (int i = 0; i < 2000 && record.isBusy(); ++i) {
      game->jobList()->step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    game->viewManager()->requestView(3);
    ASSERT_TRUE(frameUntilLoaded([&] { return galleryView() != nullptr && galleryView()->state() == 4; }));
    // Input reaches the screen once its transition has ended.
    ASSERT_TRUE(frameUntilLoaded([&] { return page().screen() != nullptr && page().screen()->isShown(); }));
    frames(5);
  }
  GalleryView* galleryView() const { return dynamic_cast<GalleryView*>(view()); }
  GalleryPage& page() const { return galleryView()->page(); }
  UiGalleryPanel& panel() const { return page().screen()->gallery(); }
  GalleryThumbItem* row(int32_t index) const {
    return dynamic_cast<GalleryThumbItem*>(panel().list()->itemAt(index));
  }
  mk::gui::ImageNode* thumbOf(int32_t index) const {
    mk::gui::GuiNode* node = shownOf(row(index)->thumbPart(), page().screen());
    return node != nullptr ? node->asImageNode() : nullptr;
  }
  std::string shownNumber(UiPartHandle& part) const {
    mk::gui::GuiNode* node = shownOf(part, page().screen());
    return node != nullptr && node->asNumericalNode() != nullptr ? node->asNumericalNode()->text() : "?";
  }
  // Frames until `done`, for up to 10 s, with a pause after each: pictures and sounds load on the
  // engine's own threads, apart from the frames, and a loaded machine can hold them up for many.
  template <typename Done>
  bool frameUntilLoaded(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end) {
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  // Frames until every row near the current one has settled.
  void settleRows() {
    ASSERT_TRUE(frameUntilLoaded([&] {
      for (int32_t i = 0; i < panel().list()->itemCount(); ++i) {
        const GalleryThumbItem* item = row(i);
        if (item != nullptr && (item->textureState() == GalleryThumbItem::kLoading ||
                                item->textureState() == GalleryThumbItem::kFading))
          return false;
      }
      return true;
    }));
  }
};

// The model follows the file and the unlocks: the counts, an entry without "flag" unlocked by its
// label, the locked picture never requested, the unlocked ones shown cropped (the right half: UV 0.5
// to 1; the whole: 0, 0, 1, 1) from a texture of the picture's size, a picture that cannot load shown
// as nothing and no longer polled.
TEST_F(Gallery, ThumbnailsLoadCroppedAndOnlyForUnlockedPictures) {
  openGallery();
  EXPECT_EQ(shownNumber(panel().countPart()), "3");
  EXPECT_EQ(shownNumber(panel().maxPart()), "4");
  ASSERT_EQ(panel().list()->itemCount(), 4);
  const struct {
    bool unlocked;
    uint8_t state;
    std::array<float, 4> uv;
  } rows[] = {
      {true, GalleryThumbItem::kShown, {0.5f, 0.0f, 1.0f, 1.0f}},
      {false, GalleryThumbItem::kNone, {}},
      {true, GalleryThumbItem::kShown, {0.0f, 0.0f, 1.0f, 1.0f}},
      {true, GalleryThumbItem::kReleased, {}},
  };
  settleRows();
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    GalleryThumbItem* item = row(i);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->item(), nullptr);
    EXPECT_EQ(item->item()->isUnlocked(), rows[i].unlocked);
    EXPECT_EQ(item->textureState(), rows[i].state);
    mk::gui::ImageNode* thumb = thumbOf(i);
    ASSERT_NE(thumb, nullptr);
    if (rows[i].state == GalleryThumbItem::kShown) {
      EXPECT_TRUE(thumb->isVisible());
      EXPECT_FLOAT_EQ(thumb->getAlpha(), 1.0f);
      ASSERT_NE(thumb->sourceRect(), nullptr);
      EXPECT_EQ(*thumb->sourceRect(), rows[i].uv);
      tovHandleData* texture = item->item()->texture();
      ASSERT_NE(texture, nullptr);
      EXPECT_EQ(thumb->textureHandle(), int64_t(reinterpret_cast<uintptr_t>(TextureInfo::getInternalTexture(texture))));
      EXPECT_EQ(TextureInfo::getWidth(texture), 64);
      EXPECT_EQ(TextureInfo::getHeight(texture), 16);
      // The picture the thumbnail draws: within its crop only blue (the right half), or red then
      // blue (the whole).
      const std::vector<uint8_t> pixels = testing::readTexels(TextureInfo::getInternalTexture(texture));
      ASSERT_EQ(pixels.size(), size_t(64 * 16 * 4));
      const auto colourAt = [&](float u, float v) {
        const size_t x = size_t(u * 64), y = size_t(v * 16), at = (y * 64 + x) * 4;
        return std::array<int, 3>{pixels[at], pixels[at + 1], pixels[at + 2]};
      };
      const std::array<float, 4>& uv = rows[i].uv;
      const std::array<int, 3> blue{0, 0, 255}, red{255, 0, 0};
      EXPECT_EQ(colourAt(uv[0] + 0.01f, uv[1] + 0.1f), uv[0] < 0.5f ? red : blue);
      EXPECT_EQ(colourAt(uv[2] - 0.01f, uv[3] - 0.1f), blue);
      EXPECT_EQ(colourAt((uv[0] + uv[2]) / 2 - 0.01f, 0.5f), uv[0] < 0.5f ? red : blue);
    } else {
      EXPECT_FALSE(thumb->isVisible());
      EXPECT_EQ(item->item()->texture(), nullptr) << "nothing held";
    }
  }
  EXPECT_EQ(row(1)->phase(), UiListItem::kNoContent) << "a locked picture never loads";
}

// The fade-in: alpha 0 in the first step, then the time faded so far times 5, and 1 at the step where
// 0.2 s have passed, which ends the load.
TEST_F(Gallery, AThumbnailFadesInOverAFifthOfASecond) {
  openGallery(R"({"cg": [{"label": "cg_room", "x": 0, "y": 0, "w": 64, "h": 16, "asset": "gallery/halves.png"}]})",
              {"cg_room"});
  GalleryThumbItem* item = row(0);
  ASSERT_NE(item, nullptr);
  // Once the first load has ended (the picture loads on its own thread, which a loaded machine can
  // hold up past the opening), unloaded and loaded again: the fade is watched from the frame that
  // unloads it, so from its first step however soon the picture is back.
  settleRows();
  ASSERT_EQ(item->textureState(), GalleryThumbItem::kShown);
  item->requestUnload();
  ASSERT_TRUE(frameUntil([&] { return item->textureState() != GalleryThumbItem::kShown; }));
  std::vector<std::pair<float, float>> steps;  // (fade time before the step, alpha)
  float before = item->fadeTime();
  uint8_t state = item->textureState();
  frameUntilLoaded([&] {  // after each frame: what it changed
    // A frame without the screen's update changes nothing.
    const bool stepped = item->textureState() != state || item->fadeTime() != before;
    if (stepped && (state == GalleryThumbItem::kFading || item->textureState() == GalleryThumbItem::kFading))
      steps.emplace_back(state == GalleryThumbItem::kFading ? before : 0.0f, thumbOf(0)->getAlpha());
    before = item->fadeTime();
    state = item->textureState();
    return state == GalleryThumbItem::kShown;
  });
  ASSERT_EQ(item->textureState(), GalleryThumbItem::kShown);
  ASSERT_GE(steps.size(), 3u);
  EXPECT_FLOAT_EQ(steps.front().second, 0.0f);
  for (size_t i = 1; i + 1 < steps.size(); ++i) EXPECT_NEAR(steps[i].second, steps[i].first * 5.0f, 1e-4f) << i;
  EXPECT_FLOAT_EQ(steps.back().second, 1.0f);
}

// No entries: no rows and both counts 0.
TEST_F(Gallery, AnEmptyGalleryHasNoRows) {
  openGallery(R"({"cg": []})", {});
  EXPECT_EQ(panel().list()->itemCount(), 0);
  EXPECT_EQ(shownNumber(panel().countPart()), "0");
  EXPECT_EQ(shownNumber(panel().maxPart()), "0");
}

// A row past the model's items gets a row without a picture, which loads nothing.
TEST_F(Gallery, ARowWithoutAModelItemStaysEmpty) {
  openGallery();
  panel().setItemCount(5);
  panel().reload();
  frames(10);
  ASSERT_NE(row(4), nullptr);
  EXPECT_EQ(row(4)->item(), nullptr);
  EXPECT_FALSE(thumbOf(4)->isVisible());
  EXPECT_EQ(shownNumber(panel().maxPart()), "5");
}

// Of two clicks before the page reads them, the second row is the chosen one.
TEST_F(Gallery, TheLaterOfTwoClicksIsChosen) {
  openGallery();
  panel().galleryList()->onItemClicked(row(2), 0);
  panel().galleryList()->onItemClicked(row(0), 0);
  int32_t chosen = -1;
  EXPECT_TRUE(panel().takeChosen(chosen));
  EXPECT_EQ(chosen, 0);
  EXPECT_FALSE(panel().takeChosen(chosen));
}

// A click on a locked picture, or Enter with it current, does nothing; on an unlocked one it plays
// the decide sound and replays its scene.
TEST_F(Gallery, OnlyUnlockedPicturesAreChosen) {
  openGallery();
  EXPECT_EQ(started([&] {
              click(kSecondRowX, kRowsY);
              frames(3);
            }),
            Names{});
  EXPECT_EQ(page().state(), GalleryPage::kBrowsing);
  panel().list()->setCurrentIndex(1);
  EXPECT_EQ(started([&] {
              key(GalleryPage::kKeyEnter);
              frames(3);
            }),
            Names{});
  EXPECT_EQ(page().state(), GalleryPage::kBrowsing);
  EXPECT_EQ(galleryView()->pages().size(), 1u);
  const Names sounds = started([&] {
    click(kFirstRowX, kRowsY);
    frames(2);
  });
  ASSERT_FALSE(sounds.empty());
  EXPECT_EQ(sounds.front(), "enter01.kwd");
  EXPECT_EQ(page().state(), GalleryPage::kReplaying);
  EXPECT_EQ(galleryView()->pages().size(), 2u);
  EXPECT_EQ(page().playbackPage().startLabel(), "cg_room");
}

// The replay of the chosen scene: Enter before the player is ready is ignored; once playing Enter
// plays the decide sound and Escape does nothing (the gallery is not in front); the player moves on
// only in steps longer than 0.01 s; Enter in the frame the scenario has ended plays the cancel sound
// as the page closes, and the gallery browses again, with Escape closing it.
TEST_F(Gallery, TheChosenSceneIsReplayedToItsEnd) {
  openGallery();
  GalleryPlaybackPage& playback = page().playbackPage();
  playback.setTickSource([] { return int64_t(300); });  // 5 ms a frame
  panel().list()->setCurrentIndex(0);
  key(GalleryPage::kKeyEnter);
  ASSERT_EQ(galleryView()->pages().size(), 2u);
  EXPECT_EQ(playback.startLabel(), "cg_room");
  // Enter before the replay plays: no sound.
  if (playback.playState() != GalleryPlaybackPage::kPlaying) {
    EXPECT_EQ(started([&] { key(GalleryPlaybackPage::kKeyEnter); }), Names{});
  }
  ASSERT_TRUE(frameUntilLoaded([&] { return playback.playState() == GalleryPlaybackPage::kPlaying; }));
  // The ticks gather until they pass 0.01 s (600 ticks are not past it), then the player moves.
  frameUntil([&] { return playback.elapsedTicks() == 0; });
  std::vector<int64_t> gathered;
  for (int i = 0; i < 6; ++i) {
    frame();
    gathered.push_back(playback.elapsedTicks());
  }
  EXPECT_EQ(gathered, (std::vector<int64_t>{300, 600, 0, 300, 600, 0}));
  ASSERT_NE(playback.player(), nullptr);
  EXPECT_NE(playback.player()->getCurrentScriptPath().find("gallery.xml"), std::string::npos);
  EXPECT_EQ(started([&] { key(GalleryPage::kKeyEscape); }), Names{});
  EXPECT_EQ(galleryView()->pages().size(), 2u);
  EXPECT_EQ(page().state(), GalleryPage::kReplaying);
  // Enter pressed and released within one frame, so the page hears it in the frame it came in.
  const auto enter = [&] {
    return started([&] {
      hid->pushKeyDown(GalleryPlaybackPage::kKeyEnter, 0);
      hid->pushKeyUp(GalleryPlaybackPage::kKeyEnter, 0);
      frame();
    });
  };
  EXPECT_EQ(enter(), Names{"enter01.kwd"});
  // The frame after the scenario ended, the page sees its end.
  ASSERT_TRUE(frameUntilLoaded([&] { return playback.player()->isScriptEnded(); }));
  ASSERT_EQ(playback.closeState(), MenuPage::kNoClose);
  EXPECT_EQ(enter(), Names{"cancel.kwd"});
  EXPECT_NE(playback.closeState(), MenuPage::kNoClose);
  ASSERT_TRUE(frameUntil([&] { return galleryView()->pages().size() == 1; }));
  frame();
  EXPECT_EQ(page().state(), GalleryPage::kBrowsing);
  EXPECT_TRUE(page().isActive());
  key(GalleryPage::kKeyEscape);
  ASSERT_TRUE(frameUntil([&] { return galleryView()->state() > 4; }));
}

// The replay's screen on the demo layout: its viewer on "screen" shows its texture in "outer", and
// the click area listens to the viewer's own "col"; a click on the playing scene asks for its next
// line ("enter01"), which the page takes.
TEST_F(Gallery, AClickOnTheReplaysPictureAsksForTheNextLine) {
  openGallery();
  GalleryPlaybackPage& playback = page().playbackPage();
  CgViewerScreen* viewer = playback.viewer();
  ASSERT_NE(viewer, nullptr);
  CgViewerController& controller = viewer->controller();
  mk::gui::GuiNode* screen = shownOf(viewer->viewer(), viewer);
  mk::gui::GuiNode* outer = shownOf(viewer->viewer().outer(), viewer);
  mk::gui::GuiNode* col = shownOf(controller.area(), viewer);
  ASSERT_TRUE(screen != nullptr && outer != nullptr && col != nullptr);
  EXPECT_EQ(*screen->getName(), nutmeg::NmQID("screen"));
  EXPECT_EQ(col, shownOf(viewer->viewer().tracker(), viewer));
  ASSERT_NE(outer->asImageNode(), nullptr);
  EXPECT_EQ(outer->asImageNode()->textureHandle(), int64_t(reinterpret_cast<uintptr_t>(viewer->viewer().texture())));

  panel().list()->setCurrentIndex(0);
  key(GalleryPage::kKeyEnter);
  ASSERT_TRUE(frameUntilLoaded([&] { return playback.playState() == GalleryPlaybackPage::kPlaying; }));
  ASSERT_TRUE(frameUntil([&] { return viewer->isShown(); }));
  EXPECT_EQ(started([&] { clickOn(col); }), Names{"enter01.kwd"});
  // The page took the request.
  EXPECT_FALSE(viewer->takeAdvanceRequest());
}

// Each way out of the gallery closes it with the cancel sound and the view ends: its "back" button,
// a two-finger tap, and Escape.
TEST_F(Gallery, EachWayOutClosesTheGallery) {
  enum Way { kBack, kTwoFingers, kEscape };
  for (Way way : {kBack, kTwoFingers, kEscape}) {
    SCOPED_TRACE(way);
    openGallery();
    const Names sounds = started([&] {
      if (way == kBack) clickOn(shownOf(panel().backButton(), page().screen()));
      if (way == kTwoFingers) twoFingerTap(640, 100);
      if (way == kEscape) key(GalleryPage::kKeyEscape);
      frames(2);
    });
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "cancel.kwd"), 1);
    ASSERT_TRUE(frameUntilLoaded([&] { return galleryView() == nullptr || galleryView()->state() > 4; }));
    TearDown();
  }
}

// The size queries read an integer as it is and truncate a float (the instance's time scale stands in
// for a float size); a key the object does not have, or no object, reads 0.
TEST(TextureInfoQueries, AFloatIsTruncatedAndAMissingKeyIsZero) {
  testing::TempDataRoot data;
  testing::EngineInstance engine{data};
  tov::Instance* instance = tov::Instance::castTo(engine.instance);
  const float scale = instance->getTimeScale();
  instance->setTimeScale(511.9f);
  tovHandleData* node = fw::tovwrap::getInstanceNode(engine.instance);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(TextureInfo::integerProperty(node, ".timeScale"), 511);
  EXPECT_EQ(TextureInfo::getWidth(node), 0);
  EXPECT_EQ(TextureInfo::getInternalTexture(node), nullptr);
  EXPECT_EQ(TextureInfo::getHeight(nullptr), 0);
  tovReleaseReference(node);
  instance->setTimeScale(scale);
}

}  // namespace
}  // namespace brisk::game
