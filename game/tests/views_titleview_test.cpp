// The title and gallery views over the real GUI with the game's layouts and controllers, the title
// music on the sound manager in manual mode over the capture device, and frame times handed in by the
// test: the music looped in category 4 from the fade-in, play fading it out and releasing it once the
// page has closed, the gallery and back keeping it, the quit state, and the gallery's one state a frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "mkmedia/tests/fixtures.h"
#include "mkmedia/tests/soundtest_support.h"
#include "game/app/gamesound.h"
#include "game/tests/app_sound_support.h"
#include "game/app/gamesystem.h"
#include "game/app/gameviewmanager.h"
#include "game/menus/gamescreen.h"
#include "game/tests/menus_gui_fixture.h"
#include "game/views/galleryview.h"
#include "game/views/titleview.h"
#include "game/tests/views_layout_root.h"

namespace brisk::game {
namespace {

namespace fs = std::filesystem;

using testing::objectsIn;

class TitleAndGallery : public ScreensOnGui {
protected:
  void SetUp() override {
    mk::sound::SoundManager::createInstance(std::make_shared<GameSoundProvider>(), -1);
    for (int category = 0; category < mk::sound::kSoundCategoryCount; ++category)
      sound.manager->setCategoryVolume(mk::sound::SoundCategory(category), 1.0f);
    fs::create_directories(root.data.root / "data_spec" / "bgm");
    fs::copy_file(mk_test::fixturePath("loop_v1.kwd"), root.data.root / "data_spec" / "bgm" / "title.kwd");
    start(root.path());
    title = std::make_unique<TitleView>(&views, screens);
  }
  void TearDown() override {
    title.reset();
    gallery.reset();
    system.releaseBgm();
    ScreensOnGui::TearDown();
    // Gives the game's provider back; the manager itself goes with the manual sound.
    mk::sound::SoundManager::releaseInstance();
  }

  // One frame of 0.05 s: the view, the GUI and as much sound; the frame's loudest sample.
  int frame(AppView& view) {
    view.update(kFrame);
    step(kFrame);
    sound.capture.clear();
    sound.tick(5);
    return testing::peakOf(sound.capture);
  }
  template <typename View>
  void runTo(View& view, int state) {
    for (int i = 0; i < 400 && view.state() != state; ++i) frame(view);
    ASSERT_EQ(view.state(), state);
  }
  mk::sound::SoundObject* music() const { return system.bgm() != nullptr ? system.bgm()->object().get() : nullptr; }

  static constexpr float kFrame = 0.05f;
  testing::GameLayoutRoot root;
  mk_test::ManualSound sound;
  testing::EngineInstance engine{root.data};
  GameSystem system;
  GameViewManager views;
  std::unique_ptr<TitleView> title;
  std::unique_ptr<GalleryView> gallery;
};

TEST_F(TitleAndGallery, TheTitleMusicLoopsInCategoryFourFromTheFadeIn) {
  int fadeFrames = 0;
  for (int i = 0; i < 400 && title->state() != 4; ++i) {
    frame(*title);
    fadeFrames += title->state() == 3;
  }
  ASSERT_EQ(title->state(), 4);
  // The fade-in takes its second in the fader's steps, a thirtieth of a second each GUI update.
  EXPECT_GE(fadeFrames, 29);
  EXPECT_LE(fadeFrames, 31);
  ASSERT_NE(music(), nullptr);
  EXPECT_EQ(objectsIn(4), 1);
  EXPECT_EQ(views.nextView, 0);
  // The page is on the stack and its screen hears input.
  EXPECT_EQ(title->pages().top(), &title->page());
  ASSERT_NE(title->page().screen(), nullptr);
  EXPECT_EQ(title->page().screen()->lockMask(), 0u);
  // Six seconds on, longer than the clip: still playing, so it loops.
  int quietFrames = 0;
  for (int i = 0; i < 120; ++i) quietFrames += frame(*title) == 0;
  EXPECT_LE(quietFrames, 2);
  EXPECT_EQ(title->state(), 4);
}

// "new" chosen with the keys (Right selects it on a landscape window, Enter presses it) asks for play:
// the music fades to silence over the second the screen fades out, and is
// released only after the page has closed; then the adventure is requested.
TEST_F(TitleAndGallery, PlayFadesTheMusicOutAndReleasesItAfterThePageClosed) {
  runTo(*title, 4);
  mk::sound::SoundObject* object = music();
  ASSERT_NE(object, nullptr);
  bool handled = false;
  title->onInput8(UiTitleMenu::kKeyRight, 0, &handled);
  title->onInput9(UiTitleMenu::kKeyRight, 0, &handled);
  title->onInput8(UiTitleMenu::kKeyEnter, 0, &handled);
  title->onInput9(UiTitleMenu::kKeyEnter, 0, &handled);
  std::vector<int> peaks;
  bool releasedBeforeClose = false;
  for (int i = 0; i < 400 && title->state() != 10; ++i) {
    peaks.push_back(frame(*title));
    if (music() == nullptr && !title->page().isClosed()) releasedBeforeClose = true;
  }
  ASSERT_EQ(title->state(), 10);
  EXPECT_FALSE(releasedBeforeClose);
  EXPECT_EQ(music(), nullptr);
  EXPECT_EQ(views.nextView, TitleView::kPlayView);
  // The music keeps its level until the device has played what it had taken, then falls to silence
  // over one second (20 frames) and stays silent.
  ASSERT_GT(peaks[0], 0);
  const auto falling = std::find_if(peaks.begin(), peaks.end(), [&](int p) { return p < peaks[0]; });
  const auto silent = std::find(peaks.begin(), peaks.end(), 0);
  ASSERT_NE(silent, peaks.end());
  EXPECT_GE(silent - falling, 19) << ::testing::PrintToString(peaks);
  EXPECT_LE(silent - falling, 21) << ::testing::PrintToString(peaks);
  EXPECT_TRUE(std::is_sorted(peaks.begin(), silent, std::greater<int>()));
  EXPECT_EQ(*std::max_element(silent, peaks.end()), 0);
  EXPECT_EQ(title->exitStatus(), 0);
}

// The page chooses the gallery (it locks its screens): the music plays on through the gallery, which
// takes one state a frame and, left with Escape, leads back to the title, which keeps the same music
// object.
TEST_F(TitleAndGallery, TheGalleryAndBackKeepTheMusicObject) {
  runTo(*title, 4);
  mk::sound::SoundObject* object = music();
  ASSERT_NE(object, nullptr);
  title->page().chosenViewId = 3;
  title->page().suspend();
  runTo(*title, 10);
  EXPECT_EQ(views.nextView, 3);
  EXPECT_EQ(music(), object);
  title.reset();

  views.nextView = 0;
  gallery = std::make_unique<GalleryView>(&views, screens);
  std::vector<int> states{gallery->state()};
  int quietFrames = 0;
  // Escape leaves the gallery's page once it is shown.
  bool left = false;
  for (int i = 0; i < 400 && gallery->state() != 10; ++i) {
    if (!left && gallery->state() == 4 && gallery->page().screen() != nullptr && gallery->page().screen()->isShown()) {
      gallery->onInput9(GalleryPage::kKeyEscape, 0, nullptr);
      left = true;
    }
    quietFrames += frame(*gallery) == 0;
    states.push_back(gallery->state());
    EXPECT_EQ(gallery->exitStatus(), 0);
  }
  ASSERT_EQ(gallery->state(), 10);
  EXPECT_EQ(views.nextView, 2);
  EXPECT_EQ(quietFrames, 0);
  // Never more than one state a frame (5 is not a state).
  for (size_t i = 1; i < states.size(); ++i) {
    const int step = states[i] - states[i - 1];
    EXPECT_TRUE(step == 0 || step == 1 || (states[i - 1] == 4 && states[i] == 6)) << states[i - 1] << " -> " << states[i];
  }
  for (int state : {0, 1, 2, 3, 4, 6, 7, 8, 9, 10}) EXPECT_NE(std::find(states.begin(), states.end(), state), states.end()) << state;
  gallery.reset();

  views.nextView = 0;
  title = std::make_unique<TitleView>(&views, screens);
  runTo(*title, 4);
  EXPECT_EQ(music(), object);
  EXPECT_EQ(objectsIn(4), 1);
}

TEST_F(TitleAndGallery, TheExitStatusIsMinusOneOnlyInTheQuitState) {
  runTo(*title, 4);
  EXPECT_EQ(title->exitStatus(), 0);
  title->page().quitState = TitlePage::kQuitRequested;
  EXPECT_EQ(title->exitStatus(), -1);
  title->page().quitState = 3;
  EXPECT_EQ(title->exitStatus(), 0);
}

}  // namespace
}  // namespace brisk::game
