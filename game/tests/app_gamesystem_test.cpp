// The game system on a temporary data root with the real services: its start-up steps, the first
// view, the test mode's start-up load, the configuration and gallery files, the sound settings, the
// bound on the sound device's start, the frame, and the shutdown that runs queued jobs to their end.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mkmedia/src/sound/resource/soundresourcemanager.h"
#include "mkmedia/src/sound/soundmanagerbase.h"
#include "mkmedia/src/sound/soundservices.h"
#include "game/app/cloudsavefile.h"
#include "game/app/gamesound.h"
#include "game/app/gamesystem.h"
#include "game/app/savejob.h"
#include "game/app/textmanager.h"
#include "game/app/uistringtable.h"
#include "game/tests/app_gamesystem_support.h"
#include "game/tester/tests/advtester_support.h"
#include "platform/steam/tests/callback_recorder.h"
#include "brisk/hiscore/hiscore.h"
#include "game/menus/fadescreen.h"
#include "gui/nodes/guinode.h"
#include "platform/os/file.h"
#include "platform/steam/steam_api.h"
#include "brisk/fw/event/event.h"
#include "brisk/fw/frame/application/systemdialogqueue.h"

namespace brisk::game {
namespace {

// Whether the fade screen's sheet stands over the screen: the boot and title views tint and hide it
// before play; a start that passes them over must leave it clear as they do.
bool fadeSheetShown(const GameSystem& game) {
  auto* fade = dynamic_cast<FadeScreen*>(game.screenManager() != nullptr ? game.screenManager()->fadeScreen() : nullptr);
  EXPECT_NE(fade, nullptr);
  if (fade == nullptr) return false;
  const std::vector<mk::gui::GuiNode*>& sheet = fade->panel().fadePart().nodes();
  EXPECT_FALSE(sheet.empty()) << "the fade screen's sheet";
  return std::any_of(sheet.begin(), sheet.end(), [](mk::gui::GuiNode* node) { return node->isVisible(); });
}

using testing::GameBench;
using testing::GameLog;
using testing::ViewCalls;

TEST(GameSystemStartUp, StepsAndTheFirstView) {
  const struct {
    const char* bootView;
    int view;
    bool warned;
  } rows[] = {{"", 1, false}, {"title", 2, false}, {"boot", 1, false}, {"TITLE", 1, true}, {"menu", 1, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string("boot_view \"") + row.bootView + "\"");
    GameBench bench(std::string("brisk {\n}\nqel {\nboot_view: ") + row.bootView + "\n}\n");
    GameLog log;
    GameSystem game(bench.parts());
    EXPECT_EQ(GameSystem::get(), &game);
    EXPECT_TRUE(game.scroll) << "on until start-up begins";
    // Step 0 brings the services up; two idle frames follow before the system data is asked for.
    EXPECT_EQ(game.startUp(), 0);
    EXPECT_EQ(game.startStep(), 1);
    EXPECT_FALSE(game.scroll);
    ASSERT_NE(game.jobList(), nullptr);
    ASSERT_NE(game.viewManager(), nullptr);
    ASSERT_NE(game.screenManager(), nullptr);
    EXPECT_EQ(game.screenManager()->useCount("fade"), 1) << "the screens run on the data root's GUI";
    ASSERT_NE(fw::event::EventManager::instance(), nullptr);
    EXPECT_NE(TextManager::getInstance(), nullptr);
    for (int idle : {2, 3}) {
      EXPECT_EQ(game.startUp(), 0);
      EXPECT_EQ(game.startStep(), idle);
      EXPECT_EQ(game.systemData(), nullptr) << "nothing asked of the save service yet";
    }
    const int calls = 3 + GameBench::startUp(game);
    EXPECT_GE(calls, 5);
    EXPECT_EQ(game.startStep(), 7);
    EXPECT_EQ(game.startUp(), 1) << "and again";
    ASSERT_NE(game.systemData(), nullptr);
    EXPECT_FALSE(game.systemData()->isBusy());
    EXPECT_EQ(GameLog::count(0, "system data loaded"), 1);
    ASSERT_NE(game.uiStrings(), nullptr);
    EXPECT_EQ(game.uiStrings()->size(), 3u);
    EXPECT_EQ(GameLog::count(300, "boot view が見つからなかったので通常起動"), row.warned ? 1 : 0);
    // The request takes effect in the first frame.
    EXPECT_EQ(game.viewManager()->currentView(), nullptr);
    EXPECT_EQ(game.update(1.0f / 60), 0);
    EXPECT_EQ(bench.calls, (ViewCalls{std::to_string(row.view) + " enter", std::to_string(row.view) + " update"}));
    EXPECT_EQ(game.shutDown(), 1);
    EXPECT_EQ(fw::event::EventManager::instance(), nullptr);
    EXPECT_EQ(TextManager::getInstance(), nullptr);
  }
}

TEST(GameSystemStartUp, ASelectedTestLoadsItsSlotThenAsksForTheAdventure) {
  GameBench bench;
  // What the selected test starts from: save slot 3 (slot 13 of the save service).
  {
    SaveJobList list;
    PlayDataJob save(3);
    save.setPlayData("chapter 2");
    ASSERT_TRUE(save.queueSave(list));
    while (!list.empty()) {
      list.step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  GameSystemParts parts = bench.parts();
  parts.tester = [] { return std::make_unique<testing::TesterDouble>(AdvTester::kTestSelected, 3); };
  GameSystem game(std::move(parts));
  int views = 0;
  while (game.startUp() == 0) {
    // The adventure is only asked for once the load has ended.
    if (game.startStep() == 6) {
      EXPECT_EQ(game.viewManager()->nextView, 0);
      ++views;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_GT(views, 0) << "start-up waited for the load";
  EXPECT_EQ(game.viewManager()->nextView, GameSystem::kAdventureView);
  EXPECT_FALSE(fadeSheetShown(game));
  std::unique_ptr<PlayDataJob> load = game.takeStartupLoad();
  ASSERT_NE(load, nullptr);
  EXPECT_EQ(game.takeStartupLoad(), nullptr) << "taken once";
  EXPECT_EQ(load->databaseSlot(), 13);
  EXPECT_FALSE(load->hasFailed());
  EXPECT_EQ(load->playData(), "chapter 2");
  game.update(0.0f);
  EXPECT_EQ(bench.calls, (ViewCalls{"4 enter", "4 update"}));
  game.shutDown();
}

// A selected test that names no save slot loads nothing (slot -1 would be the service's slot 9,
// 50 slot 60): the adventure is asked for as a new game.
TEST(GameSystemStartUp, ASelectedTestNamingNoSaveSlotStartsANewGame) {
  for (int slot : {-1, 50}) {
    GameBench bench;
    GameSystemParts parts = bench.parts();
    parts.tester = [slot] { return std::make_unique<testing::TesterDouble>(AdvTester::kTestSelected, slot); };
    GameSystem game(std::move(parts));
    GameBench::startUp(game);
    EXPECT_EQ(game.viewManager()->nextView, GameSystem::kAdventureView) << slot;
    EXPECT_EQ(game.takeStartupLoad(), nullptr) << slot;
    game.shutDown();
  }
}

// A build plays unattended: no title waits for a player, the adventure starts as a new game.
TEST(GameSystemStartUp, ABuildStartsANewGameInTheAdventure) {
  GameBench bench;
  testing::TesterBench tests;
  GameSystemParts parts = bench.parts();
  parts.tester = [&tests] { return tests.tester({"-tdir", "root", "-tbuild", "builds", "1", "20", "lab"}); };
  GameSystem game(std::move(parts));
  GameBench::startUp(game);
  ASSERT_NE(game.tester(), nullptr);
  EXPECT_TRUE(game.tester()->isBuilding());
  EXPECT_EQ(game.viewManager()->nextView, GameSystem::kAdventureView);
  EXPECT_FALSE(fadeSheetShown(game));
  EXPECT_EQ(game.takeStartupLoad(), nullptr);
  // The build plays on the player's save data while a copy waits aside: what it saves never becomes
  // the player's cloud copy.
  EXPECT_TRUE(game.tester()->keepsPlayerSaveDataAside());
  {
    GameLog log;
    CloudSaveFile::save();
    EXPECT_EQ(GameLog::count(0, "Cloud save"), 0);
  }
  game.shutDown();
}

TEST(GameSystemStartUp, ConfigurationGalleryAndLanguage) {
  GameBench bench("brisk {\nlang: us\n}\n");
  GameSystem game(bench.parts());
  GameBench::startUp(game);
  EXPECT_EQ(game.config().start, "qel00/qel00_000.xml");
  EXPECT_EQ(game.config().gallery, "gallery/top");
  EXPECT_EQ(game.config().lastChapterId, nutmeg::NmQID("qel00_090"));
  EXPECT_EQ(game.galleryFlags(), (std::vector<std::string>{"ev_rain.png", "ev_bridge.png", "cg_night"}));
  EXPECT_EQ(game.languageType(), 1);
  EXPECT_EQ(game.languageCode(), "en");
  ASSERT_NE(UiStringTable::get(), nullptr);
  EXPECT_EQ(UiStringTable::get(), game.uiStrings());

  const struct {
    const char* name;
    int position;
    bool gallery;
  } rows[] = {{"ev_rain.png", -1, true},
              {"bg/ev_rain.png", 2, true},
              {"adv/bg/ev_bridge.png", 6, true},
              {"bg/ev_rain.png", -1, false},       // the whole text
              {"bg/ev_rain.png", 1, false},        // "/ev_rain.png"
              {"bg/ev_rain.png.bak", 2, false},    // lengths must match
              {"ev_rain", -1, false},
              {"cg_night", -1, true},
              {"", -1, false}};
  for (const auto& row : rows) EXPECT_EQ(game.isGalleryImage(row.name, row.position), row.gallery) << row.name << " " << row.position;
  game.shutDown();
  EXPECT_EQ(UiStringTable::get(), nullptr);
}

TEST(GameSystemStartUp, MissingOrBrokenDescriptionFilesGiveEmptyRecords) {
  const struct {
    const char* label;
    const char* config;   // null: no file
    const char* gallery;
    const char* line;
  } rows[] = {
      {"both missing", nullptr, nullptr, "cannot be read"},
      {"both broken", "{\"start\": ", "{\"cg\": [", "is not valid JSON"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    GameBench bench;
    std::filesystem::remove(bench.data.root / "data_spec" / "config.json");
    std::filesystem::remove(bench.data.root / "data_spec" / "gallery" / "gallery.json");
    if (row.config) bench.data.write("data_spec/config.json", row.config);
    if (row.gallery) bench.data.write("data_spec/gallery/gallery.json", row.gallery);
    GameLog log;
    GameSystem game(bench.parts());
    GameBench::startUp(game);
    EXPECT_EQ(game.config().start, "");
    EXPECT_TRUE(game.config().lastChapterId.isEmpty());
    EXPECT_TRUE(game.galleryFlags().empty());
    EXPECT_EQ(GameLog::count(300, std::string(GameSystem::kConfigPath) + " " + row.line), 1);
    EXPECT_EQ(GameLog::count(300, std::string(GameSystem::kGalleryPath) + " " + row.line), 1);
    EXPECT_EQ(game.startStep(), 7) << "start-up goes on";
    game.shutDown();
  }
}

TEST(GameSystemSound, SettingsAndMenuSoundsAndTheProviderGivenBack) {
  GameBench bench;
  mk::sound::SoundManager* sound = bench.sound.manager;
  for (int category = 0; category < mk::sound::kSoundCategoryCount; ++category)
    sound->setCategoryVolume(mk::sound::SoundCategory(category), 1.0f);
  {
    GameSystem game(bench.parts());
    game.startUp();
    EXPECT_TRUE(game.hasSound());
    const struct {
      int category;
      float volume;
    } rows[] = {{0, 1.0f}, {1, 0.5f}, {2, 1.0f}, {3, 0.3f}, {4, 0.3f}, {5, 0.8f}, {6, 0.3f}, {7, 0.8f}};
    for (const auto& row : rows)
      EXPECT_FLOAT_EQ(sound->getCategoryVolume(mk::sound::SoundCategory(row.category)), row.volume) << row.category;
    EXPECT_EQ(mk::sound::listener().enabled.load(), 1);
    const mk::sound::ListenerPlacement listener = mk::sound::listener().placement();
    EXPECT_FLOAT_EQ(listener.position.x, 0.0f);
    EXPECT_FLOAT_EQ(listener.position.z, 0.0f);
    EXPECT_FLOAT_EQ(listener.farDistance, 30.0f);
    EXPECT_FLOAT_EQ(listener.nearDistance, 5.0f);
    EXPECT_FLOAT_EQ(listener.front.z, 1.0f);
    EXPECT_FLOAT_EQ(listener.up.y, 1.0f);
    ASSERT_NE(game.systemSounds(), nullptr);
    EXPECT_EQ(game.systemSounds()->id(0), (bench.data.root / "data" / "se" / "cancel.kwd").string());
    // The title music lives in the game system, replaced at once.
    game.setBgm("ws://data/se/menu.kwd");
    ASSERT_NE(game.bgm(), nullptr);
    EXPECT_NE(game.bgm()->object(), nullptr);
    game.releaseBgm();
    EXPECT_EQ(game.bgm(), nullptr);
    GameBench::startUp(game);
    game.shutDown();
  }
  // The manager is the frame's again, with its own provider alone (the game's stop gave back the
  // game's start of the device; the frame's own stop and release end it).
  ASSERT_EQ(mk::sound::SoundManager::getInstance(), sound);
  EXPECT_EQ(sound->getBase()->resources()->providerCount(), 1u);
}

TEST(GameSystemSound, ADeviceThatNeverStartsIsWaitedForFiveSeconds) {
  GameBench bench;
  // A second manager in manual mode whose start is never stepped beyond its first poll: the frame's
  // is given up for it.
  while (bench.sound.manager->doTerminate() == 0) {
  }
  mk::sound::SoundManager::releaseInstance();
  mk::sound::SoundManager::createInstance(std::make_shared<GameSoundProvider>(), -1);
  mk::sound::SoundManager* sound = mk::sound::SoundManager::getInstance();
  bench.sound.manager = sound;
  sound->setCategoryVolume(mk::sound::kSoundCategory6, 1.0f);
  // Every poll after the first finds the clock past the bound.
  bench.clock.jump = GameSystem::kSoundWaitNanoseconds;
  GameLog log;
  GameSystem game(bench.parts());
  game.startUp();
  EXPECT_FALSE(game.hasSound());
  EXPECT_EQ(bench.clock.sleeps, 1);
  EXPECT_GE(bench.clock.now, GameSystem::kSoundWaitNanoseconds);
  EXPECT_EQ(GameLog::count(400, "the sound device did not start within 5 s: the game goes on without sound"), 1);
  EXPECT_EQ(game.systemSounds(), nullptr);
  EXPECT_FLOAT_EQ(sound->getCategoryVolume(mk::sound::kSoundCategory6), 1.0f) << "no volumes set";
  GameBench::startUp(game);
  EXPECT_EQ(game.update(0.0f), 0) << "the game goes on";
  game.shutDown();
  // Left to its owner's release, without the game's provider.
  EXPECT_EQ(mk::sound::SoundManager::getInstance(), sound);
  EXPECT_EQ(sound->getBase()->resources()->providerCount(), 1u);
}

// A save data file cut short is repaired when the start-up reads the system data, which the repair
// carried over and the start-up applies: the repair and the slot it lost are logged as errors, and
// the player is told once, by the system dialog "save_repaired", however many repairs follow.
TEST(GameSystemFrame, ARepairedSaveDataFileIsToldOnceWithTheSlotsItLost) {
  GameBench bench;
  fw::frame::createSystemDialogQueue();
  const auto run = [](SaveJobList& list) {
    while (!list.empty()) {
      list.step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  {
    SaveJobList list;
    SystemDataJob system;
    system.setLastSave(3);
    ASSERT_TRUE(system.queueSave(list, SystemDataJob::kSlot));
    PlayDataJob kept(3), lost(4);
    kept.setPlayData("chapter 2");
    lost.setPlayData("chapter 3");
    ASSERT_TRUE(kept.queueSave(list));
    ASSERT_TRUE(lost.queueSave(list));
    run(list);
  }
  const std::string file = fw::db::Database::instance()->containerPath();
  const auto cut = [&file] { std::filesystem::resize_file(file, std::filesystem::file_size(file) - 10); };
  cut();  // the entry written last, save slot 4's, loses its end
  GameLog log;
  GameSystem game(bench.parts());
  GameBench::startUp(game);
  for (int frame = 0; frame < 3; ++frame) game.update(1.0f / 60);
  EXPECT_EQ(GameLog::count(400, "save data " + file + " was damaged and has been repaired"), 1);
  EXPECT_EQ(GameLog::count(400, "save data repair lost save slot 4 (save00014.dat)"), 1);
  EXPECT_EQ(GameLog::count(400, "save data repair lost"), 1) << "nothing else was lost";
  const auto dialogs = [] {
    std::vector<std::string> ids;
    for (const nutmeg::NmQID& id : fw::frame::systemDialogQueue()->pendingIds()) ids.push_back(id.text);
    return ids;
  };
  EXPECT_EQ(dialogs(), std::vector<std::string>{"save_repaired"});
  EXPECT_TRUE(std::filesystem::exists(file + ".bad"));
  // What the repair carried over is read as saved.
  EXPECT_FALSE(game.systemData()->hasFailed());
  EXPECT_EQ(game.systemData()->lastSave(), 3);

  // Damaged again, save slot 5 lost: logged again, but told only once; save slot 3 is whole.
  const auto runOnGame = [&game](DatabaseJob& job) {
    for (int frame = 0; frame < 2000 && job.isBusy(); ++frame) {
      game.update(1.0f / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    game.update(1.0f / 60);
  };
  PlayDataJob later(5);
  later.setPlayData("chapter 4");
  ASSERT_TRUE(later.queueSave(*game.jobList()));
  runOnGame(later);
  cut();
  PlayDataJob load(3);
  ASSERT_TRUE(load.queueLoad(*game.jobList()));
  runOnGame(load);
  EXPECT_FALSE(load.hasFailed());
  EXPECT_EQ(load.playData(), "chapter 2");
  EXPECT_EQ(GameLog::count(400, "was damaged and has been repaired"), 2);
  EXPECT_EQ(GameLog::count(400, "save data repair lost save slot 5 (save00015.dat)"), 1);
  EXPECT_EQ(dialogs(), std::vector<std::string>{"save_repaired"});
  game.shutDown();
  fw::frame::deleteSystemDialogQueue();
}

TEST(GameSystemFrame, QueuedJobsEndBeforeTheTeardown) {
  GameBench bench;
  GameSystem game(bench.parts());
  GameBench::startUp(game);
  PlayDataJob first(1), second(2);
  first.setPlayData("first");
  second.setPlayData("second");
  ASSERT_TRUE(first.queueSave(*game.jobList()));
  ASSERT_TRUE(second.queueSave(*game.jobList()));
  game.update(0.0f);
  EXPECT_TRUE(second.isBusy());
  game.shutDown();
  EXPECT_FALSE(first.isBusy());
  EXPECT_FALSE(second.isBusy());
  EXPECT_FALSE(second.hasFailed());
  EXPECT_EQ(game.jobList(), nullptr);
  // What the service holds now.
  SaveJobList list;
  PlayDataJob load(2);
  ASSERT_TRUE(load.queueLoad(list));
  while (!list.empty()) {
    list.step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(load.playData(), "second");
}

TEST(GameSystemFrame, UpdateResizeSuspendAndResumeReachTheView) {
  GameBench bench("brisk {\n}\nqel {\nboot_view: title\n}\n");
  GameSystem game(bench.parts());
  EXPECT_EQ(game.update(0.0f), 0) << "before start-up: nothing to run";
  GameBench::startUp(game);
  game.update(0.0f);
  ASSERT_NE(bench.lastView, nullptr);
  bench.lastView->status = -1;
  EXPECT_EQ(game.update(0.0f), -1) << "the view's exit status";
  bench.calls.clear();
  game.resize(800, 600);
  game.suspend();
  game.resume();
  EXPECT_EQ(bench.calls, (ViewCalls{"2 resize 800x600", "2 suspend", "2 resume"}));
  game.shutDown();
  bench.calls.clear();
  game.suspend();
  game.resize(1, 1);
  EXPECT_TRUE(bench.calls.empty()) << "no view manager after shutdown";
}

}  // namespace
}  // namespace brisk::game

namespace brisk::game {
namespace {

// The storefront's answers to the stores the service made.
using StoredRecorder = platform_test::CallbackRecorder<::platform::steam::UserAchievementStored_t>;

class RecordKeeper final : public hiscore::IListener {
 public:
  void save(const std::string& record) override { text = record; }
  std::string load() override { return text; }
  std::string text;
};

TEST(GameSystemStartUp, RecordedAchievementsAreReportedAgainInTheirOrder) {
  constexpr uint32_t kAppId = 4243;
  platform_test::TempFolder home;
  platform_test::ScopedEnv dataHome{"XDG_DATA_HOME", home.path().c_str()};
  ::platform::steam::StandInSettings settings;
  settings.appId = kAppId;
  ::platform::steam::setStandInSettings(settings);
  hiscore::setBackEndFactory(nullptr);
  RecordKeeper keeper;
  hiscore::InitializeRecord record;
  record.configText = "achievement {\n  TROPHY_01: ACH_FIRST_STEPS\n  TROPHY_02: ACH_SECOND\n}\n";
  record.storage = &keeper;
  record.applicationId = kAppId;
  int result = 0;
  while ((result = hiscore::initialize(false, record)) == 0) {
  }
  ASSERT_EQ(result, 1);
  while ((result = hiscore::signIn()) == 0) {
  }
  ASSERT_EQ(result, 1);

  GameBench bench;
  {
    // The system data of an earlier run, the names added out of order.
    SaveJobList list;
    SystemDataJob earlier;
    earlier.addAchievement("TROPHY_02");
    earlier.addAchievement("TROPHY_01");
    ASSERT_TRUE(earlier.queueSave(list, SystemDataJob::kSlot));
    while (!list.empty()) {
      list.step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  StoredRecorder stored;
  GameSystem game(bench.parts());
  GameBench::startUp(game);
  EXPECT_EQ(game.systemData()->achievements(), (std::set<std::string>{"TROPHY_01", "TROPHY_02"}));
  for (int i = 0; i < 5000 && hiscore::pendingRequests() > 0; ++i) {
    hiscore::update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  game.shutDown();
  ASSERT_EQ(stored.results.size(), 2u);
  EXPECT_STREQ(stored.results[0].achievementName, "ACH_FIRST_STEPS");
  EXPECT_STREQ(stored.results[1].achievementName, "ACH_SECOND");
  const auto file = ::platform::os::readFile(::platform::steam::standInFolder(kAppId) + "/achievements.json");
  ASSERT_TRUE(file);
  EXPECT_NE(file->find("\"ACH_FIRST_STEPS\""), std::string::npos) << *file;
  EXPECT_NE(file->find("\"ACH_SECOND\""), std::string::npos) << *file;
  while (hiscore::finalize() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ::platform::steam::SteamAPI_Shutdown();
}

}  // namespace
}  // namespace brisk::game

namespace brisk::game {
namespace {

// The sound library's own threads (not the manual mode): its file thread reads the menu sounds and
// the title music through the game's provider while the render thread runs frames (the
// ThreadSanitizer build watches the two meet).
TEST(GameSystemThreads, TheProviderServesTheFileThreadWhileFramesRun) {
  GameBench bench;
  while (bench.sound.manager->doTerminate() == 0) {
  }
  mk::sound::SoundManager::releaseInstance();
  mk::sound::clock::setManual(false);
  mk::sound::SoundManager::createInstance(std::make_shared<mk_test::FixtureProvider>(), -1);
  mk::sound::SoundManager* sound = mk::sound::SoundManager::getInstance();
  bench.sound.manager = sound;
  while (sound->doInitialize(44100) == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));

  GameSystemParts parts = bench.parts();
  parts.clock = WaitClock::system();
  GameSystem game(std::move(parts));
  GameBench::startUp(game);
  ASSERT_TRUE(game.hasSound());
  ASSERT_NE(game.systemSounds(), nullptr);
  bool loaded = false;
  for (int frame = 0; frame < 3000 && !loaded; ++frame) {
    if (frame % 20 == 0) game.setBgm("ws://data/se/menu.kwd");
    game.update(1.0f / 60);
    loaded = true;
    for (int i = 0; i < SystemSounds::kCount; ++i) loaded = loaded && sound->isLoaded(game.systemSounds()->id(i));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(loaded) << "every menu sound came through the provider";
  game.systemSounds()->playEnter();
  game.update(1.0f / 60);
  game.shutDown();
  EXPECT_EQ(mk::sound::SoundManager::getInstance(), sound);
}

}  // namespace
}  // namespace brisk::game
