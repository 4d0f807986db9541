// The adventure view on the running game system (save service, screens on the real GUI, sound on the
// capture, the engine instance) with the real player over a small scenario: its states from start to
// the title, an in-game load, the engine ticks and the 0.01 s rule, the backlog holding the player,
// the system data and gallery unlocks through slots 2 and 3, localised scripts and their text packs,
// text translation, and a jump out of a script.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "game/app/gamesystem.h"
#include "game/app/savejob.h"
#include "game/app/textmanager.h"
#include "game/app/uiscreenmanager.h"
#include "brisk/fw/frame/application/systemdialogqueue.h"
#include "brisk/fw/io/gamepadmanager.h"
#include "gui/menu/guimenu.h"
#include "gui/menu/guilayerdefinition.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/widgetnode.h"
#include "game/tests/app_gamesystem_support.h"
#include "game/menus/advmenupage.h"
#include "game/menus/ingamepages.h"
#include "game/menus/loadpage.h"
#include "game/menus/saveslotlist.h"
#include "gui/nutmeg/nmqid.h"
#include "qel_build_paths.h"
#include "game/save/saveslotindex.h"
#include "game/save/saveslotwriter.h"
#include "game/player/adv_player.h"
#include "game/save/savedocument.h"
#include "game/save/saverecords.h"
#include "game/scene/message/adv_message_window.h"
#include "game/script/adv_script_engine.h"
#include "zu/zvk/zvk.h"
#include "game/views/advview.h"
#include "zu/tov/memory.h"
#include "zu/tov/pack.h"

namespace brisk::game {
namespace {

namespace fs = std::filesystem;
using testing::GameBench;
using testing::GameLog;

constexpr float kFrame = 1.0f / 60.0f;

// A pack file's bytes for the JSON text: the 16-byte file header, then the pack.
std::string textPackBytes(const std::string& json) {
  tov::Memory* block = nullptr;
  EXPECT_EQ(tovPackParseJson(json.c_str(), &block), tovSUCCESS) << json;
  void* data = nullptr;
  tovGetMemoryPointer(block, &data);
  const uint32_t size = tovGetMemorySize(block);
  std::string bytes(16, '\0');
  std::memcpy(bytes.data(), "ZPK", 4);
  bytes[4] = 2;
  bytes[5] = 2;
  bytes[6] = 16;
  const uint32_t total = size + 16;
  for (int i = 0; i < 4; ++i) bytes[size_t(8 + i)] = char((total >> (8 * i)) & 0xFF);
  bytes.append(static_cast<const char*>(data), size);
  tovMemoryRelease(block);
  return bytes;
}

// The start script waits for the reader on its first message; the second script is where the jump
// "away" leads.
constexpr char kStartScript[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<node __line__="2">
  <bg __line__="3" id="cg_night"/>
  <message __line__="4" speaker="Mio" text="It rains."/>
  <message __line__="5" speaker="Mio" text="Still raining."/>
  <jump __line__="6" id="away"/>
</node>
)";
constexpr char kSecondScript[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<node __line__="2">
  <message __line__="3" label="away" speaker="Ren" text="Over here."/>
</node>
)";
// The English copy of the second script, and its packs.
constexpr char kSecondScriptLocalized[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<node __line__="2">
  <message __line__="3" label="away" speaker="$ren" text="$over_here"/>
</node>
)";

class AdventureViewRun : public ::testing::Test {
protected:
  void SetUp() override {
    testing::TempDataRoot& data = bench.data;
    data.installSystemShaders();
    data.installBuiltinImages();
    // The message window's screen is the fixture panel: a window without message nodes.
    fs::copy_file(data.root / "data" / "gui" / "frame" / "panel.xml", data.root / "data" / "gui" / "frame" / "adv_msg_wnd.xml");
    data.write("data_spec/adv/qel00/qel00_000.xml", kStartScript);
    data.write("data_spec/adv/qel00/qel00_001.xml", kSecondScript);
    data.write("data_spec/adv/qel00/localized/qel00_001.xml", kSecondScriptLocalized);
    data.write("data_spec/adv/qel00/localized/qel00_001.zupack",
               textPackBytes(R"([{"id": "over_here", "jp": "ここだよ", "en": "Over there."}, {"id": "blank", "jp": "空"}])"));
    data.write("data_spec/adv/qel00/localized/__speakers__.zupack",
               textPackBytes(R"([{"id": "ren", "jp": "レン", "en": "Ren"}])"));
    data.write("data_spec/adv/qel00/localized/__staffroll__.zupack", textPackBytes(R"([{"id": "roll", "en": "Staff"}])"));
    data.writePng("data_spec/adv/bg/cg_night.png");
    // The game's own screens of going back to the title and of loading, with their pictures.
    for (const char* name : {"go_title", "load", "query_loading", "now_loading"}) {
      const fs::path gui = data.root / "data" / "gui";
      fs::copy_file(fs::path(GUI_LAYOUT_DIR) / "frame" / (std::string(name) + ".xml"), gui / "frame" / (std::string(name) + ".xml"));
      for (const char* side : {"_h.gut", "_v.gut"})
        fs::copy_file(fs::path(GUI_LAYOUT_DIR) / "layers" / (name + std::string(side)), gui / "layers" / (name + std::string(side)));
    }
    fs::copy(fs::path(GUI_LAYOUT_DIR) / "textures", data.root / "data" / "gui" / "textures",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::copy_file(fs::path(GAME_APP_FIXTURE_DIR) / "adventure" / "uistring.zpk", data.root / "data" / "zpk" / "uistring.zpk",
                  fs::copy_options::overwrite_existing);
    data.write("data_spec/adv/scenejump.json", R"({"scripts": {"away": "qel00/qel00_001.xml"}})");
    data.write("data_spec/adv/scenecenter.json", R"({"offsets": {"qel00/qel00_000.xml": [12, -7], "qel00/qel00_001.xml": [300, 40]}})");
    game = std::make_unique<GameSystem>(bench.parts());
    GameBench::startUp(*game);
    newView();
  }
  void TearDown() override {
    view.reset();
    if (game) game->shutDown();
    game.reset();
  }
  void newView() {
    view.reset();
    view = std::make_unique<AdventureView>(game->viewManager(), game->screenManager());
    view->setTickSource([this] { return ticks; });
  }
  // One frame: the view, the game system (its job list) and the GUI; a short sleep for the save
  // service's thread.
  void frame() {
    view->update(kFrame);
    game->update(kFrame);
    bench.gui->update(kFrame);
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  // Frames until the view is in the state.
  void runTo(int state) {
    EXPECT_TRUE(framesUntil([&] { return view->state() == state; })) << "in state " << view->state();
  }
  // Frames until the condition holds, for at most 20 s (the save service's thread may be slow on a
  // loaded machine); whether it came to hold.
  bool framesUntil(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) return false;
      frame();
    }
    return true;
  }
  // Frames until the player waits for the reader.
  void runToReader() { ASSERT_TRUE(framesUntil([&] { return view->player()->isWaitingForReader(); })); }
  testing::TempDataRoot& data() { return bench.data; }
  int currentLine() const {
    AdvPlayer* player = view->player();
    return player && player->currentMessage ? player->currentMessage->line : -1;
  }

  GameBench bench;
  GameLog log;
  testing::AdvLogCapture advLog;
  std::unique_ptr<GameSystem> game;
  std::unique_ptr<AdventureView> view;
  int64_t ticks = 1000;  // a 60 fps frame
};

// ---- states

TEST_F(AdventureViewRun, StartsFreshRunsAndLeavesForTheTitleWithItsDataSaved) {
  frame();
  // States 0 and 1 fall through: the player made, the page loaded, the window opened.
  ASSERT_NE(view->player(), nullptr);
  ASSERT_NE(view->messageWindow(), nullptr);
  EXPECT_EQ(game->screenManager()->findScreen(AdventureView::kMessageWindow), view->messageWindow());
  EXPECT_GE(view->state(), 2);
  runTo(3);
  EXPECT_EQ(view->pages().size(), 1u);
  EXPECT_EQ(view->menuPage()->messageWindow(), view->messageWindow());
  runTo(11);
  // No load: the configured start script, with its centre.
  EXPECT_EQ(view->player()->getCurrentScriptPath(), "qel00/qel00_000.xml");
  EXPECT_EQ(view->menuPage()->screenViewer().centre(), (std::array<float, 2>{12, -7}));
  EXPECT_EQ(advLog.count(300, "systemData size:0"), 1);
  runToReader();
  EXPECT_EQ(currentLine(), 4);
  // The background shown is a gallery picture: unlocked.
  EXPECT_TRUE(view->galleryUnlocks()->contains("cg_night"));
  EXPECT_EQ(view->galleryUnlocks()->ids().size(), 1u);

  // A value of the system part goes out with the exit's save.
  view->player()->scriptEngine->values.systemValues["seen_rain"] = "1";
  // The question of going back, answered yes (the screen's "ok" as its button gives it).
  GoTitlePage& question = view->menuPage()->goTitlePage();
  ASSERT_NE(question.screen(), nullptr);
  view->pages().push(&question);
  frame();
  EXPECT_EQ(view->state(), 11);
  question.screen()->setDecidedId(nutmeg::NmQID("ok"));
  frame();
  // Ordinary play records its position: its sounds went on under the question.
  EXPECT_FALSE(view->menuPage()->isSoundPaused());
  EXPECT_EQ(view->state(), 12);
  frame();
  EXPECT_EQ(view->state(), 13);  // fading out
  EXPECT_TRUE(game->screenManager()->isFading());
  runTo(17);
  // The title asked for (the game's next frame made it).
  ASSERT_NE(bench.lastView, nullptr);
  EXPECT_EQ(bench.lastView->kind(), 2);
  EXPECT_EQ(view->player(), nullptr);
  EXPECT_EQ(view->messageWindow(), nullptr);
  EXPECT_EQ(game->screenManager()->findScreen(AdventureView::kMessageWindow), nullptr);
  EXPECT_EQ(view->pages().size(), 0u);
  EXPECT_TRUE(view->isSaveIdle());

  // The next adventure reads the saved system values and unlocks back from slots 2 and 3.
  newView();
  runTo(11);
  EXPECT_EQ(view->player()->scriptEngine->getVariable("seen_rain"), "1");
  EXPECT_TRUE(view->galleryUnlocks()->contains("cg_night"));
}

// The mend: a system-data save asked while the last one still runs is not dropped; it is queued
// once that one has ended, and the way out waits for it.
TEST_F(AdventureViewRun, ASaveAskedWhileTheLastStillRunsIsQueuedWhenItEnds) {
  runTo(11);
  AdvScriptEngine& script = *view->player()->scriptEngine;
  script.values.systemValues["step"] = "1";
  const size_t savesBefore = advLog.startingWith("systemData size:").size();
  view->saveSystemData();
  DocumentRecord* first = view->advJob();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(first->isBusy());
  script.values.systemValues["step"] = "22";
  view->saveSystemData();
  EXPECT_EQ(view->advJob(), first);  // the running save is kept
  EXPECT_FALSE(view->isSaveIdle());
  ASSERT_TRUE(framesUntil([&] { return !first->isBusy(); }));
  frame();  // the waiting save is queued
  ASSERT_TRUE(framesUntil([&] { return view->isSaveIdle(); }));
  frame();  // a finished save's size is logged at the next update
  // Two saves went out: the first and the one that waited for it.
  EXPECT_EQ(advLog.startingWith("systemData size:").size() - savesBefore, 2u);
  // What slot 2 holds now is the second save.
  newView();
  runTo(11);
  EXPECT_EQ(view->player()->scriptEngine->getVariable("step"), "22");
}

// ---- hooks

// Localised scripts: the English copy is read in place of the script, with its own pack and the two
// shared ones; closing scripts releases their packs, the shared ones only once no script's remains.
TEST_F(AdventureViewRun, ALocalisedScriptBringsItsPacksAndTheLastCloseReleasesTheShared) {
  runTo(11);
  TextManager* texts = TextManager::getInstance();
  ASSERT_NE(texts, nullptr);
  const std::string second = "ws://data_spec/adv/qel00/qel00_001.xml";
  const std::string first = "ws://data_spec/adv/qel00/qel00_000.xml";
  struct Row {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> keys;
  };
  const std::vector<Row> rows = {
      {"a script without a copy", [&] { EXPECT_EQ(view->openLocalizedScript(first), first); }, {}},
      {"a script with a copy",
       [&] { EXPECT_EQ(view->openLocalizedScript(second), "ws://data_spec/adv/qel00/localized/qel00_001.xml"); },
       {"__speakers__", "__staffroll__", second}},
      {"opened again: the same entries",
       [&] { view->openLocalizedScript(second); },
       {"__speakers__", "__staffroll__", second}},
      {"an unknown script closed", [&] { view->onScriptClosed("qel00/other.xml"); },
       {"__speakers__", "__staffroll__", second}},
      {"the last script closed (by its name in the data folder)", [&] { view->onScriptClosed("qel00/qel00_001.xml"); }, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.act();
    std::vector<std::string> keys;
    for (const auto& [key, pack] : view->textPacks()) keys.push_back(key);
    EXPECT_EQ(keys, row.keys);
  }
  // Released packs give their texts back.
  EXPECT_STREQ(texts->getText("over_here", true, 1), TextManager::kNotFound);
  // Two scripts' packs: closing one keeps the shared entries.
  data().write("data_spec/adv/qel00/localized/qel00_000.xml", kStartScript);
  data().write("data_spec/adv/qel00/localized/qel00_000.zupack", textPackBytes(R"([{"id": "rain", "en": "Rain"}])"));
  view->openLocalizedScript(second);
  view->openLocalizedScript(first);
  view->onScriptClosed(second);
  std::vector<std::string> keys;
  for (const auto& [key, pack] : view->textPacks()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"__speakers__", "__staffroll__", first}));
  // A path without a folder is looked for in "localized/" of the current one; data paths likewise.
  EXPECT_EQ(view->openLocalizedScript("qel00_001.xml"), "qel00_001.xml");
  EXPECT_EQ(view->localizedDataPath("ws://data_spec/adv/qel00/qel00_001.xml"),
            "ws://data_spec/adv/qel00/localized/qel00_001.xml");
  EXPECT_EQ(view->localizedDataPath("ws://data_spec/adv/qel00/none.xml"), "ws://data_spec/adv/qel00/none.xml");
}

TEST_F(AdventureViewRun, TextsStartingWithADollarAreTranslated) {
  runTo(11);
  TextManager* texts = TextManager::getInstance();
  ASSERT_NE(texts, nullptr);
  view->openLocalizedScript("ws://data_spec/adv/qel00/qel00_001.xml");
  texts->language = 1;
  struct Row {
    std::string text;
    bool allowEmpty;
    std::string expected;
  };
  const Row rows[] = {
      {"$over_here", false, "Over there."},
      {"$blank", true, ""},                                  // an empty translation, allowed
      {"$blank", false, "*** Not Translated (EN) ***"},      // replaced by the marker
      {"$missing", true, TextManager::kNotFound},             // no such id
      {"plain", false, "plain"},
      {"", false, ""},
      {"$", false, TextManager::kNotFound},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text + (row.allowEmpty ? " (empty allowed)" : ""));
    EXPECT_EQ(AdventureView::translateText(row.text, row.allowEmpty), row.expected);
  }
  EXPECT_EQ(AdventureView::translateTextJapanese("$over_here"), "ここだよ");
  EXPECT_EQ(AdventureView::translateTextJapanese("$ren"), "レン");
  EXPECT_EQ(AdventureView::currentLanguageCode(), "en");
}

// The start script's jump label is not in it: the view unlocks the script's achievement (kept in
// the system data, saved to slot 0), opens the mapped script with its centre, and the player plays
// on there, in its English copy.
TEST_F(AdventureViewRun, AJumpOutOfAScriptUnlocksItsAchievementAndOpensTheMappedScript) {
  runTo(11);
  TextManager::getInstance()->language = 1;
  for (int turn = 0; turn < 2; ++turn) {
    runToReader();
    view->player()->checkInputAllowed();
    frame();
  }
  framesUntil([&] { return view->player()->getCurrentScriptPath() == "qel00/qel00_001.xml"; });
  ASSERT_EQ(view->player()->getCurrentScriptPath(), "qel00/qel00_001.xml");
  EXPECT_EQ(game->systemData()->achievements(), (std::set<std::string>{"ACH_RAIN"}));
  EXPECT_EQ(view->menuPage()->screenViewer().centre(), (std::array<float, 2>{300, 40}));
  runToReader();
  ASSERT_FALSE(view->player()->getMessageLines().empty());
  EXPECT_EQ(view->player()->getMessageLines()[0].text, "Over there.");
  EXPECT_EQ(view->player()->getMessageLines()[0].speaker, "Ren");
  EXPECT_EQ(view->textPacks().count("ws://data_spec/adv/qel00/qel00_001.xml"), 1u);
  // The system data with the achievement reaches slot 0.
  EXPECT_TRUE(framesUntil([&] { return !game->systemData()->isBusy(); }));
  EXPECT_FALSE(game->systemData()->hasFailed());
  // A label that no table maps is the player's to handle.
  EXPECT_FALSE(view->onJumpOutOfScript(nullptr, "nowhere"));
}

// A damaged scenario root stops play with a fault the player is told of: the view asks the system
// dialog queue for "scenario_failed", a level-400 line names the file and the line, and the view
// leaves for the title as at the scenario's end (which stays usable).
TEST_F(AdventureViewRun, ADamagedScenarioRootTellsThePlayerAndGoesBackToTheTitle) {
  const std::string start(kStartScript);
  const struct {
    const char* name;
    std::string file;
    std::string text;  // empty: the file is removed
    std::string logged;
    const char* alsoRemoved;  // null: nothing else
  } rows[] = {
      {"the start script cut mid-tag", "data_spec/adv/qel00/qel00_000.xml", start.substr(0, start.find("text=\"Still")),
       "qel00/qel00_000.xml line 5: ", nullptr},
      {"config.json's start a number", "data_spec/config.json", R"({"start": 12345})",
       "data_spec/adv/12345: there is no such file", nullptr},
      {"the start script missing", "data_spec/adv/qel00/qel00_000.xml", "",
       "qel00/qel00_000.xml: there is no such file", nullptr},
      {"a jump to a label no script holds", "data_spec/adv/qel00/qel00_000.xml",
       R"(<node __line__="1"><message __line__="2" text="Hm."/><jump __line__="3" id="nowhere"/></node>)",
       "qel00/qel00_000.xml line 3: the jump target <nowhere> is a label of no script", nullptr},
      // The view reads the script's localised copy when there is one: that is the file named.
      {"a jump in a localised copy to a label no script holds", "data_spec/adv/qel00/localized/qel00_001.xml",
       R"(<node __line__="2">)" "\n" R"(  <message __line__="3" label="away" speaker="$ren" text="$over_here"/>)" "\n"
       R"(  <jump __line__="4" id="nowhere"/>)" "\n" R"(</node>)",
       "qel00/localized/qel00_001.xml line 4: the jump target <nowhere> is a label of no script", nullptr},
      {"a jump to a script that cannot be read", "data_spec/adv/qel00/localized/qel00_001.xml",
       R"(<node __line__="2">)" "\n" R"(  <message __line__="3" label="away" speaker="Ren" text="Over)",
       "qel00/localized/qel00_001.xml line 2: ", nullptr},
      {"a jump to a script that is missing", "data_spec/adv/qel00/localized/qel00_001.xml", "",
       "qel00/qel00_001.xml: there is no such file", "data_spec/adv/qel00/qel00_001.xml"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    view.reset();
    game->shutDown();
    game.reset();
    data().write("data_spec/adv/qel00/qel00_000.xml", kStartScript);
    data().write("data_spec/adv/qel00/qel00_001.xml", kSecondScript);
    data().write("data_spec/adv/qel00/localized/qel00_001.xml", kSecondScriptLocalized);
    fs::copy_file(fs::path(QEL_SOURCE_ROOT) / "game/tests/data/gamesystem/config.json", data().root / "data_spec" / "config.json",
                  fs::copy_options::overwrite_existing);
    if (row.text.empty()) {
      fs::remove(data().root / row.file);
    } else {
      data().write(row.file, row.text);
    }
    if (row.alsoRemoved != nullptr) fs::remove(data().root / row.alsoRemoved);
    game = std::make_unique<GameSystem>(bench.parts());
    GameBench::startUp(*game);
    fw::frame::createSystemDialogQueue();
    newView();
    GameLog::lines().clear();
    // The jumps come after the reader's clicks on the pages before them.
    int frames = 0;
    ASSERT_TRUE(framesUntil([&] {
      // A click on every other frame: each is a new press.
    if (view->player() != nullptr && view->player()->isWaitingForReader() && (++frames & 1) != 0)
      view->player()->checkInputAllowed();
      return view->state() == 17;
    })) << "in state " << view->state();
    ASSERT_NE(bench.lastView, nullptr);
    EXPECT_EQ(bench.lastView->kind(), 2) << "the title";
    fw::frame::SystemDialogQueue* dialogs = fw::frame::systemDialogQueue();
    ASSERT_NE(dialogs, nullptr);
    EXPECT_EQ(dialogs->pendingIds(), std::vector<nutmeg::NmQID>{nutmeg::NmQID("scenario_failed")});
    fw::frame::deleteSystemDialogQueue();
    EXPECT_EQ(GameLog::count(400, "the scenario could not be read: "), 1);
    EXPECT_EQ(GameLog::count(400, row.logged), 1) << "the line names the file and the line: " << [] {
      std::string said;
      for (const auto& [level, line] : GameLog::lines())
        if (line.find("could not be read") != std::string::npos) said += line + "\n";
      return said;
    }();
  }
}

// A scenario that runs to its end is no fault: nothing is said.
TEST_F(AdventureViewRun, AScenarioRunToItsEndAsksForNoDialog) {
  data().write("data_spec/adv/qel00/qel00_000.xml", R"(<node __line__="1"><message __line__="2" text="Bye."/></node>)");
  fw::frame::createSystemDialogQueue();
  newView();
  int frames = 0;
  ASSERT_TRUE(framesUntil([&] {
    // A click on every other frame: each is a new press.
    if (view->player() != nullptr && view->player()->isWaitingForReader() && (++frames & 1) != 0)
      view->player()->checkInputAllowed();
    return view->state() == 17;
  }));
  EXPECT_TRUE(fw::frame::systemDialogQueue()->pendingIds().empty());
  fw::frame::deleteSystemDialogQueue();
  EXPECT_EQ(GameLog::count(0, "the scenario could not be read"), 0);
}

// The in-game load: states 4, 5, 8, 6, 7 and 9 in order; the pending load handed over by the load
// page restores the player at the saved message, and the scene shows at once.
TEST_F(AdventureViewRun, AnInGameLoadRestoresThePendingSaveAndShowsTheSceneAtOnce) {
  runTo(11);
  runToReader();
  frame();
  view->player()->checkInputAllowed();
  framesUntil([&] { return currentLine() == 5; });
  ASSERT_EQ(currentLine(), 5);
  // The game at the second message saved to slot 0 as the save page saves it.
  {
    SaveSlotIndex index;
    ASSERT_TRUE(index.queueLoad(*game->jobList(), SaveSlotIndex::kSlot));
    ASSERT_TRUE(framesUntil([&] { return !index.isBusy(); }));
    SaveSlotWriter writer(view->saveSources());
    ASSERT_TRUE(writer.start(0, &index));
    ASSERT_TRUE(framesUntil([&] {
      writer.step();
      return !writer.isBusy();
    }));
    ASSERT_FALSE(writer.hasFailed());
  }
  const std::string playData = makePlayDataDocument(view->player()->getPlayValues());
  // Back to the first message, then slot 0 loaded through the system menu's load page.
  newView();
  runTo(11);
  runToReader();
  ASSERT_EQ(currentLine(), 4);
  UiScreenViewer& picture = view->menuPage()->screenViewer();
  ASSERT_NE(picture.texture(), nullptr);
  {
    const std::vector<uint8_t> white(UiScreenViewer::kTextureBytes, 0xff);
    const zvkTextureSubresource layer{0, 0, 1};
    const zvkOffset3D origin{0, 0, 0};
    const zvkExtent3D extent{UiScreenViewer::kTextureWidth, UiScreenViewer::kTextureHeight, 1};
    ASSERT_EQ(zvkUpdateTexture(picture.texture(), &layer, &origin, &extent, uint32_t(white.size()), white.data()),
              zvkSUCCESS);
  }
  SystemMenuPage& menu = view->menuPage()->systemMenuPage();
  LoadPage& loading = menu.loadPage();
  ASSERT_NE(loading.slotList(), nullptr);
  view->pages().push(&menu);
  view->pages().push(&loading);
  ASSERT_TRUE(framesUntil([&] {
    UiListController* rows = loading.slotList()->list();
    const auto* item = rows != nullptr ? dynamic_cast<SaveSlotItem*>(rows->itemAt(rows->currentIndex())) : nullptr;
    return item != nullptr && item->isLoaded() && item->slot() == 0;
  }));
  bool handled = false;
  view->onInput9(LoadPage::kKeyEnter, 0, &handled);
  ASSERT_TRUE(framesUntil([&] { return loading.state() == LoadPage::kConfirming && view->pages().top() == &loading.confirmPage(); }));
  UiScreen* confirm = game->screenManager()->findScreen("query_loading");
  ASSERT_NE(confirm, nullptr);
  confirm->setDecidedId(nutmeg::NmQID("ok"));
  std::vector<int> states;
  framesUntil([&] {
    if (states.empty() || states.back() != view->state()) states.push_back(view->state());
    return states.size() > 1 && states.back() == 11;
  });
  // The menus closed with the load.
  EXPECT_EQ(view->pages().size(), 1u);
  EXPECT_TRUE(loading.isClosed());
  EXPECT_TRUE(menu.isClosed());
  {
    // The picture of the game left was cleared.
    const std::vector<uint8_t> pixels = picture.readScreenTexture();
    ASSERT_EQ(pixels.size(), UiScreenViewer::kTextureBytes);
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint8_t b) { return b == 0; }));
  }
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back(), 11);
  // The states of the load in their order, as frames end in them: 4 (asked for by 11), 5 (the fade),
  // 8 (once it ended), then 6 (saving), 7 (loading) and 9 as far as each has to wait (8 falls through
  // to 6, 6 to 7 and 7 to 9).
  ASSERT_GE(states.size(), 5u);
  const std::vector<int> order(states.begin() + 1, states.end() - 1);
  EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 3), (std::vector<int>{4, 5, 8}));
  const std::vector<int> rest(order.begin() + 3, order.end());
  const std::vector<int> after = {6, 7, 9};
  EXPECT_TRUE(std::includes(after.begin(), after.end(), rest.begin(), rest.end())) << ::testing::PrintToString(rest);
  EXPECT_TRUE(std::is_sorted(rest.begin(), rest.end()));
  EXPECT_EQ(advLog.count(300, "setSaveData"), 1);
  EXPECT_EQ(advLog.count(300, "playData size:" + std::to_string(playData.size())), 1);
  EXPECT_FALSE(game->screenManager()->isFading());
  EXPECT_EQ(game->takePendingLoad(), nullptr);
  // The scene plays on from the saved message.
  framesUntil([&] { return currentLine() == 5 && view->player()->isWaitingForReader(); });
  EXPECT_EQ(currentLine(), 5);
  EXPECT_TRUE(view->player()->isWaitingForReader());
}

// ---- input

// Enter and keypad Enter (as they are released) and the pad's decide button page the waiting message
// on; Space and Escape hide the message window instead, and the decide button in mouse-pad mode does
// nothing (the pad clicks there).
TEST_F(AdventureViewRun, KeysAndThePadsDecidePageTheMessageOn) {
  fw::io::GamePadManager* pads = fw::io::GamePadManager::create();
  pads->activate();
  // Joystick button 3 (raw index 2) is the decide bit under the plain button map.
  const auto pressDecide = [&] {
    const uint8_t down[4] = {0, 0, 1, 0}, up[4] = {};
    pads->feedPad(0, kFrame, 4, down, 0, nullptr);
    frame();
    pads->feedPad(0, kFrame, 4, up, 0, nullptr);
  };
  struct Row {
    const char* name;
    std::function<void()> input;
    bool pagesOn;
  };
  bool handled = false;
  const auto key = [&](int32_t code) {
    return [&, code] {
      view->onInput8(code, 0, &handled);
      view->onInput9(code, 0, &handled);
    };
  };
  const Row rows[] = {
      {"Enter", key(AdvMenuPage::kKeyEnter), true},
      {"keypad Enter", key(AdvMenuPage::kKeyPadEnter), true},
      {"Space", key(AdvMenuPage::kKeySpace), false},
      {"Escape", key(AdvMenuPage::kKeyEscape), false},
      {"pad decide", pressDecide, true},
      {"pad decide, mouse-pad mode", [&] {
         pads->setMousePadMode(true);
         pressDecide();
         pads->setMousePadMode(false);
       }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    newView();
    runTo(11);
    runToReader();
    ASSERT_EQ(currentLine(), 4);
    row.input();
    if (row.pagesOn) {
      EXPECT_TRUE(framesUntil([&] { return currentLine() == 5 && view->player()->isWaitingForReader(); }));
    } else {
      for (int i = 0; i < 30; ++i) frame();
      EXPECT_EQ(currentLine(), 4);
      EXPECT_TRUE(view->player()->isWaitingForReader());
    }
  }
  fw::io::GamePadManager::release();
}

// ---- ticks

TEST(AdventureViewTicks, DeltaTickIsAnIntegerAFloatTruncatedOrNothing) {
  struct Row {
    const char* format;
    double value;
    int64_t ticks;
  };
  alignas(16) uint8_t buffer[64];
  const auto write = [&](const char* format, double value) {
    std::memset(buffer, 0, sizeof buffer);
    if (std::strcmp(format, "q") == 0) {
      tovPackFormatWrite(buffer, sizeof buffer, "q", static_cast<long long>(value));
    } else if (std::strcmp(format, "f") == 0) {
      tovPackFormatWrite(buffer, sizeof buffer, "f", value);
    } else {
      tovPackFormatWrite(buffer, sizeof buffer, "s", "1000");
    }
    return tovPackSkip(buffer);
  };
  for (const Row& row : {Row{"q", 1000, 1000}, Row{"q", 0, 0}, Row{"f", 1666.9, 1666}, Row{"s", 0, 0}}) {
    SCOPED_TRACE(row.format);
    EXPECT_EQ(AdventureView::ticksOfPackValue(write(row.format, row.value)), row.ticks);
  }
  EXPECT_EQ(AdventureView::ticksOfPackValue(nullptr), 0);
}

TEST_F(AdventureViewRun, LessThanAHundredthOfASecondCarriesOverAndTheBacklogHoldsThePlayer) {
  runTo(11);
  runToReader();  // the scene's picture loaded: every update steps the script
  AdvPlayer* player = view->player();
  const float start = player->scriptEngine->getTime();
  ticks = 300;  // 0.005 s
  frame();
  EXPECT_EQ(view->tickAccumulator(), 300);
  EXPECT_EQ(player->scriptEngine->getTime(), start);
  ticks = 300;  // 0.01 s: still not more than it
  frame();
  EXPECT_EQ(view->tickAccumulator(), 600);
  EXPECT_EQ(player->scriptEngine->getTime(), start);
  frame();  // 0.015 s
  EXPECT_EQ(view->tickAccumulator(), 0);
  EXPECT_NEAR(player->scriptEngine->getTime() - start, 0.015f, 1e-5f);

  // While the backlog is open the window answers false: the ticks are dropped, the player waits.
  // (The fixture panel stands for the backlog panel of both orientations.)
  AdvMessageWindow* window = view->messageWindow();
  mk::gui::GuiNode* panel = window->menu()->landscapeDefinition->layer->widgets()[0];
  window->backlogPanels = {panel, panel};
  panel->show();
  ASSERT_TRUE(window->isBacklogShown());
  ticks = 1000;
  const float held = player->scriptEngine->getTime();
  for (int i = 0; i < 10; ++i) {
    frame();
    EXPECT_EQ(view->tickAccumulator(), 0);
  }
  EXPECT_EQ(player->scriptEngine->getTime(), held);
  // Closed again, the scenario goes on.
  window->backlogPanels.clear();
  EXPECT_TRUE(framesUntil([&] { return player->scriptEngine->getTime() > held; }));
}

}  // namespace
}  // namespace brisk::game
