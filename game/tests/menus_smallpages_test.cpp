// The manual, now-loading and confirmation pages over the real GUI (generated root of fixture
// panels) and the menu sounds on the sound manager in manual mode over the capture device: the
// sound each plays as it shows and hides, the answers of their buttons, the now-loading page's two
// seconds of updates in front, and a second load that opens nothing more.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "mkmedia/tests/soundtest_support.h"
#include "game/app/gamesound.h"
#include "game/menus/pagestack.h"
#include "game/menus/smallmenupages.h"
#include "game/menus/uiscreen.h"
#include "game/tests/menus_gui_fixture.h"

namespace brisk::game {
namespace {

namespace fs = std::filesystem;

class SoundObjectIds : public mk::sound::ISoundObjectWalker {
 public:
  void visit(std::shared_ptr<mk::sound::SoundObject> object) override {
    ++counts[fs::path(object->getId()).filename().string()];
  }
  std::map<std::string, int> counts;
};

class SmallPages : public ScreensOnGui {
 protected:
  void SetUp() override {
    mk::sound::SoundManager::createInstance(std::make_shared<GameSoundProvider>(), -1);
    sound.manager->setCategoryVolume(mk::sound::kSoundCategory1, 1.0f);
    fs::create_directories(root.data.root / "data" / "se");
    for (const char* name : SystemSounds::kFiles)
      fs::copy_file(fs::path(SYSTEM_SOUND_DIR) / "01.kwd", root.data.root / std::string(name).substr(std::strlen("ws://")));
    sounds = std::make_unique<SystemSounds>();
    for (int tick = 0; tick < 500 && !allLoaded(); ++tick) sound.tick();
    ASSERT_TRUE(allLoaded());
    start(root.path());
  }
  void TearDown() override {
    stop();
    sounds.reset();
    mk::sound::SoundManager::releaseInstance();
  }
  bool allLoaded() const {
    for (int i = 0; i < SystemSounds::kCount; ++i)
      if (!sound.manager->isLoaded(sounds->id(i))) return false;
    return true;
  }

  // The menu sounds playing, by file name.
  static std::map<std::string, int> playing() {
    SoundObjectIds walker;
    mk::sound::SoundManager::getInstance()->walkObjects(mk::sound::kSoundCategory1, &walker);
    return walker.counts;
  }
  // The file names of the sounds that started during `action`.
  template <typename Action>
  static std::vector<std::string> started(Action action) {
    const auto before = playing();
    action();
    std::vector<std::string> names;
    for (const auto& [name, count] : playing()) {
      const auto was = before.find(name);
      for (int i = was == before.end() ? 0 : was->second; i < count; ++i) names.push_back(name);
    }
    return names;
  }
  // Whether the device mix carries anything over the next ticks.
  bool heard(int ticks = 30) {
    sound.capture.clear();
    sound.tick(ticks);
    const std::vector<uint8_t>& bytes = sound.capture.mixed();
    for (size_t at = 0; at + 2 <= bytes.size(); at += 2) {
      int16_t v;
      std::memcpy(&v, bytes.data() + at, 2);
      if (v != 0) return true;
    }
    return false;
  }
  void load(MenuPage& page) {
    for (int frame = 0; frame < 200 && !page.load(); ++frame) step();
    ASSERT_EQ(page.loadState(), MenuPage::kLoaded);
  }
  // Frames of the stack (and the GUI) until the page has left it.
  void closeOut(PageStack& stack, size_t remaining = 0) {
    for (int frame = 0; frame < 200 && stack.size() > remaining; ++frame) {
      stack.update(1.0f / 60);
      step(1.0f / 60);
    }
    ASSERT_EQ(stack.size(), remaining);
  }
  void unload(MenuPage& page) {
    for (int frame = 0; frame < 200 && !page.unload(); ++frame) step();
  }

  GeneratedRoot root{{"manual", "now_loading", "query_saving"}};
  mk_test::ManualSound sound;
  testing::EngineInstance engine{root.data};
  std::unique_ptr<SystemSounds> sounds;
};

using Names = std::vector<std::string>;

TEST_F(SmallPages, ManualShowsWithTheWindowSoundAndHidesWithTheCancelSound) {
  ManualPage page(screens);
  page.setSystemSounds(sounds.get());
  load(page);
  PageStack stack;
  EXPECT_EQ(started([&] { stack.push(&page); }), Names{"window.kwd"});
  EXPECT_TRUE(heard());
  EXPECT_TRUE(page.screens()[0]->isReady());

  // Other buttons leave it open; "back" is taken and closes it with the cancel sound.
  page.screens()[0]->setDecidedId(nutmeg::NmQID("ok"));
  EXPECT_TRUE(started([&] { stack.update(1.0f / 60); }).empty());
  EXPECT_FALSE(page.isClosing());
  page.screens()[0]->setDecidedId(nutmeg::NmQID("back"));
  EXPECT_EQ(started([&] { stack.update(1.0f / 60); }), Names{"cancel.kwd"});
  EXPECT_TRUE(page.screens()[0]->decidedId().isEmpty());
  closeOut(stack);

  // Pushed again, it shows again with the window sound.
  EXPECT_EQ(started([&] { stack.push(&page); }), Names{"window.kwd"});
  stack.closeAll();
  closeOut(stack);
  unload(page);
}

TEST_F(SmallPages, ConfirmationAnswersItsButtonsWithTheirSounds) {
  struct Row {
    const char* button;
    uint8_t result;
    const char* sound;
  };
  const Row rows[] = {{"ok", 1, "enter01.kwd"}, {"back", 0, "cancel.kwd"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.button);
    NamedMenuPage page(screens);
    page.setSystemSounds(sounds.get());
    page.setScreenName(nutmeg::NmQID("query_saving"));
    load(page);
    PageStack stack;
    EXPECT_EQ(started([&] { stack.push(&page); }), Names{"window.kwd"});
    stack.update(1.0f / 60);
    EXPECT_FALSE(page.isDone());
    page.screens()[0]->setDecidedId(nutmeg::NmQID(row.button));
    EXPECT_EQ(started([&] { stack.update(1.0f / 60); }), Names{row.sound});
    EXPECT_TRUE(page.isDone());
    EXPECT_EQ(page.result(), row.result);
    EXPECT_TRUE(heard());
    closeOut(stack);
    unload(page);
  }
}

TEST_F(SmallPages, ConfirmationBelowAnotherPageIgnoresItsButtons) {
  NamedMenuPage page(screens);
  page.setSystemSounds(sounds.get());
  page.setScreenName(nutmeg::NmQID("query_saving"));
  ManualPage above(screens);
  above.setSystemSounds(sounds.get());
  load(page);
  load(above);
  PageStack stack;
  stack.push(&page);
  stack.push(&above);
  page.screens()[0]->setDecidedId(nutmeg::NmQID("ok"));
  stack.update(1.0f / 60);
  EXPECT_FALSE(page.isDone());
  EXPECT_FALSE(page.screens()[0]->decidedId().isEmpty());
  stack.closeAll();
  closeOut(stack);
  unload(above);
  unload(page);
}

TEST_F(SmallPages, NowLoadingStaysForTwoSecondsOfUpdatesInFront) {
  NowLoadingPage page(screens);
  page.setSystemSounds(sounds.get());
  NamedMenuPage above(screens);
  above.setSystemSounds(sounds.get());
  above.setScreenName(nutmeg::NmQID("query_saving"));
  load(page);
  load(above);
  PageStack stack;
  EXPECT_EQ(started([&] { stack.push(&page); }), Names{"window.kwd"});
  EXPECT_EQ(page.state(), NowLoadingPage::kNew);

  // One second in front, then a page above it for three: those updates do not count.
  for (int frame = 0; frame < 60; ++frame) stack.update(1.0f / 60);
  EXPECT_EQ(page.state(), NowLoadingPage::kRunning);
  EXPECT_EQ(page.elapsedTicks(), 60 * 1000);
  stack.push(&above);
  for (int frame = 0; frame < 180; ++frame) stack.update(1.0f / 60);
  EXPECT_EQ(page.elapsedTicks(), 60 * 1000);
  above.screens()[0]->setDecidedId(nutmeg::NmQID("back"));
  closeOut(stack, 1);

  // The second second: done on its last frame, not before.
  for (int frame = 0; frame < 59; ++frame) stack.update(1.0f / 60);
  EXPECT_FALSE(page.isDone());
  EXPECT_EQ(started([&] { stack.update(1.0f / 60); }), Names{});
  EXPECT_TRUE(page.isDone());
  EXPECT_EQ(page.state(), NowLoadingPage::kDone);
  EXPECT_EQ(page.result(), 1);
  EXPECT_TRUE(page.isClosing());
  closeOut(stack);

  // Shown again it starts over; a frame longer than the notice ends it at once.
  stack.push(&page);
  EXPECT_EQ(page.state(), NowLoadingPage::kNew);
  stack.update(0.5f);
  EXPECT_FALSE(page.isDone());
  EXPECT_EQ(page.elapsedTicks(), 30000);
  stack.update(1.0e9f);
  EXPECT_TRUE(page.isDone());
  EXPECT_EQ(page.elapsedTicks(), 150000);
  closeOut(stack);
  unload(above);
  unload(page);
}

TEST_F(SmallPages, ASecondLoadOpensNothingMore) {
  ManualPage manual(screens);
  NowLoadingPage loading(screens);
  NamedMenuPage named(screens);
  named.setScreenName(nutmeg::NmQID("query_saving"));
  const std::pair<MenuPage*, const char*> pages[] = {{&manual, "manual"}, {&loading, "now_loading"},
                                                     {&named, "query_saving"}};
  for (const auto& [page, name] : pages) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(page->onLoad());
    EXPECT_TRUE(page->onLoad());
    load(*page);
    EXPECT_TRUE(page->load());
    EXPECT_EQ(screens->useCount(name), 1);
    EXPECT_EQ(page->screens().size(), 1u);
  }
  for (const auto& [page, name] : pages) {
    unload(*page);
    EXPECT_EQ(screens->useCount(name), 0) << name;
  }
}

}  // namespace
}  // namespace brisk::game
