// The debug top, logo, expansion-download, engine-test and pad-configuration sub-frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>

#include "brisk/fw/db/database.h"
#include "brisk/fw/frame/application/flsystemdata.h"
#include "brisk/fw/frame/debugtop/subframedebugtop.h"
#include "brisk/fw/frame/getest/subframegetest.h"
#include "brisk/fw/frame/logo/subframelogo.h"
#include "brisk/fw/frame/obb/subframedownloadobb.h"
#include "brisk/fw/frame/padconfig/subframepadconfig.h"
#include "brisk/fw/world/objectcontainer.h"
#include "brisk/fw/world/scene/sceneobject.h"
#include "brisk/fw/world/world.h"
#include "brisk/tests/recording_game_engine.h"
#include "brisk/tests/subframe_test_support.h"

namespace brisk::fw {
namespace {

using testing::CallLog;
using testing::SubFrameBench;

// ---- debug top ----

class ScriptedMenuTop final : public frame::DebugMenuTop {
public:
  // Gives the answers in turn and then repeats the last one, as next goes on counting while the
  // index is held back. answers must not be empty: size() - 1 would wrap round and no longer limit
  // the index.
  int poll() override { return answers[std::min(next++, answers.size() - 1)]; }
  std::vector<int> answers;
  size_t next = 0;
};

class MenuTops final : public frame::DebugMenuManager {
public:
  // The manager keeps ownership; the caller gets a plain pointer that is good until it is handed
  // to removeMenuTop.
  frame::DebugMenuTop* createMenuTop() override {
    if (!make) return nullptr;
    top = std::make_unique<ScriptedMenuTop>();
    top->answers = answers;
    return top.get();
  }
  void removeMenuTop(frame::DebugMenuTop* removed) override {
    if (removed == top.get()) top.reset();
    // Counts each call, even one whose pointer does not match, so a second removal would show.
    ++removals;
  }
  bool make = true;
  std::vector<int> answers;
  std::unique_ptr<ScriptedMenuTop> top;
  int removals = 0;
};

TEST(DebugTopTest, PollResultsOutsideOneToEightAreIgnored) {
  SubFrameBench bench;
  auto tops = std::make_unique<MenuTops>();
  // Stays valid after the move below, which passes on the ownership and not the object itself.
  MenuTops& menus = *tops;
  menus.answers = {0, 9, -1, 12, 4, 2};
  bench.frame().services().debugMenus = std::move(tops);
  {
    frame::debugtop::SubFrameDebugTop top(bench.frame());
    EXPECT_EQ(top.onInitialize(0.0f), 1);
    std::vector<int> results;
    for (int i = 0; i < 6; ++i) results.push_back(top.onUpdate(0.0f));
    // 0, 9, -1 and 12 leave the sub-frame running. 4 comes back as 4 but 2 comes back as 1, so the
    // result is not simply the number polled.
    EXPECT_EQ(results, (std::vector<int>{0, 0, 0, 0, 4, 1}));
    EXPECT_EQ(top.onFinalize(0.0f), 1);
    EXPECT_EQ(menus.removals, 1);
    EXPECT_EQ(menus.top, nullptr);
  }
  EXPECT_EQ(menus.removals, 1) << "the destructor removes nothing twice";
  EXPECT_EQ(bench.log.front(), "vfx.fadeIn 0");
  EXPECT_EQ(bench.log.back(), "vfx.fadeOut 0");
}

TEST(DebugTopTest, WithoutAMenuTopItBootsTheGame) {
  SubFrameBench bench;
  bench.frame().services().debugMenus = std::make_unique<frame::DebugMenuManager>();  // makes no menu top
  frame::debugtop::SubFrameDebugTop top(bench.frame());
  EXPECT_EQ(top.onInitialize(0.0f), 1);
  // The same result as the menu's answer 2 gives in the test above.
  EXPECT_EQ(top.onUpdate(0.0f), 1);
  EXPECT_EQ(top.onFinalize(0.0f), 1);
}

// ---- expansion download ----

TEST(DownloadObbTest, ExpansionDirectoryRows) {
  platform_test::TempFolder folder;
  const std::string program = folder.path() + "/prog";
  const std::string work = folder.path() + "/work";
  std::filesystem::create_directories(work);
  // With true the program folder decides alone; the last check repeats this once the work folder
  // has an obb folder too.
  EXPECT_EQ(frame::obb::chooseExpansionDirectory(true, program, work), program + "/obb");
  EXPECT_EQ(frame::obb::chooseExpansionDirectory(false, program, work), program + "/../../../obb")
      << "no obb folder in the work folder";
  std::filesystem::create_directories(work + "/obb");
  // With false an existing obb folder in the work folder is preferred, and this path ends in a
  // slash, unlike the two built from the program folder.
  EXPECT_EQ(frame::obb::chooseExpansionDirectory(false, program, work), work + "/obb/");
  EXPECT_EQ(frame::obb::chooseExpansionDirectory(true, program, work), program + "/obb");
}

TEST(DownloadObbTest, WaitsForTheVersionCheckThenSetsTheFolder) {
  SubFrameBench bench;
  bench.versionCheck->done = false;
  frame::obb::SubFrameDownloadObb obb(bench.frame());
  const size_t mark = bench.log.size();
  int polls = 0;
  while (obb.onInitialize(0.0f) == 0) ++polls;
  // Two answers of 0 before the final one, so the set-up is spread over three calls.
  EXPECT_EQ(polls, 2);
  EXPECT_EQ(bench.since(mark),
            (CallLog{"gui.hashLongIds", "gui.initialize(1x1)", "gui.behavior", "gui.load download.xml", "gui.load download2.xml",
                     "gui.load dialog.xml", "gui.load extract.xml", "gui.load filecheck.xml"}));
  EXPECT_EQ(obb.onUpdate(0.0f), 0);
  EXPECT_EQ(obb.onUpdate(0.0f), 0);
  bench.versionCheck->done = true;
  // The first update after the check is done still answers 0; the end is reported one update
  // later.
  EXPECT_EQ(obb.onUpdate(0.0f), 0);
  EXPECT_EQ(obb.onUpdate(0.0f), 1);
  EXPECT_EQ(bench.frame().expansionDirectory(), bench.frame().programDirectory() + "/../../../obb");
  // One for each of the four updates, so the menus also run while the sub-frame waits.
  EXPECT_EQ(bench.menuApi->updates, 4);
  polls = 0;
  while (obb.onFinalize(0.0f) == 0) ++polls;
  EXPECT_EQ(polls, 3);
}

// ---- engine test ----

TEST(GeTestTest, OnTheNullEngineItStaysInStepTwo) {
  IGameEngine* engine = bindGameEngine_9EDF8B079EFEAC53C09CEB7651E1C748();
  ASSERT_NE(engine, nullptr);
  {
    CallLog log;
    testing::FadeLog vfx(log);
    // The callback hands the screen size back through its two references.
    auto world = std::make_unique<world::World>(engine, [](int& w, int& h) { w = 640, h = 360; });
    frame::getest::SubFrameGeTest test(vfx, [&world] { return world.get(); });
    EXPECT_EQ(test.onInitialize(0.0f), 1);
    for (int i = 0; i < 50; ++i) {
      EXPECT_EQ(test.onUpdate(1.0f / 60), 0);
      // No main frame runs here, so the test has to update the world's factory itself after the
      // sub-frame.
      world->factory()->update(1.0f / 60);
    }
    // Fifty rounds do not take it past this step, and the container still has no map object.
    EXPECT_EQ(test.step(), 2);
    EXPECT_EQ(world->factory()->container()->find(nutmeg::NmQID("map")), nullptr);
    EXPECT_EQ(test.onFinalize(0.0f), 1);
    EXPECT_EQ(log, (CallLog{"vfx.fadeIn 0", "vfx.fadeOut 0"}));
  }
  // Comes after the block, so the sub-frame and the world are destroyed while the engine is still
  // bound.
  unbindGameEngine_9EDF8B079EFEAC53C09CEB7651E1C748(engine);
}

TEST(GeTestTest, WithAnEngineThatLoadsEverythingTheCameraBecomesCurrent) {
  testing::RecordingGameEngine engine;
  for (const char* name : {"map/map000/mdl000/map000_mdl000_00_tex00_000", "chr/skl100/mdl000/skl100_mdl000_00_tex00_001",
                           "chr/skl000/anmset002/skl000_anmset002", "vfx/sample/bmsln/aura"})
    engine.known.insert(name);
  CallLog log;
  testing::FadeLog vfx(log);
  {
    auto world = std::make_unique<world::World>(&engine, [](int& w, int& h) { w = 640, h = 360; });
    // Starting the world is polled, with 0 meaning not yet; the sub-frame is made only once this
    // is over.
    while (world->start() == 0) {
    }
    frame::getest::SubFrameGeTest test(vfx, [&world] { return world.get(); });
    int updates = 0;
    // Ends at step 20 or after 100 updates, so a sequence that gets stuck fails the check below
    // instead of running forever.
    for (; updates < 100 && test.step() < 20; ++updates) {
      test.onUpdate(1.0f / 60);
      world->factory()->update(1.0f / 60);
    }
    EXPECT_EQ(test.step(), 20);
    const nutmeg::NmQID* current = world->getCurrentCameraId();
    // Stops the test here on null, because the next line reads through the pointer.
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(*current == nutmeg::NmQID("gecam"));
    for (const char* id : {"map", "actor", "vfx"})
      EXPECT_NE(world->factory()->container()->find(nutmeg::NmQID(id)), nullptr) << id;
    EXPECT_FALSE(engine.callsOf("playActorAnimation").empty());
    // One more update shows that 20 is where the sequence rests.
    test.onUpdate(1.0f / 60);
    EXPECT_EQ(test.step(), 20) << "nothing follows";
  }
  // The block has destroyed the sub-frame and the world, so a handle still alive now was never
  // given back.
  EXPECT_EQ(engine.liveHandles(), 0);
}

// ---- pad configuration ----

TEST(PadConfigTest, EndsAtTheUpdateAfterTheMenuCloses) {
  SubFrameBench bench;
  db::Database::create();
  frame::padconfig::SubFramePadConfig pad(bench.frame());
  int polls = 0;
  while (pad.onInitialize(0.0f) == 0) ASSERT_LT(++polls, 100000);
  EXPECT_FALSE(db::Database::instance()->containerPath().empty()) << "opened for the player";
  EXPECT_NE(std::find(bench.log.begin(), bench.log.end(), "menu.open padconfig"), bench.log.end());
  // The sub-frame watches the menu's object, not a result: it answers 0 for as long as the object
  // is open.
  bench.menuApi->objectOpen = true;
  EXPECT_EQ(pad.onUpdate(0.0f), 0);
  EXPECT_EQ(pad.onUpdate(0.0f), 0);
  bench.menuApi->objectOpen = false;  // the player closed it
  EXPECT_EQ(pad.onUpdate(0.0f), 1);
  while (pad.onFinalize(0.0f) == 0) {
  }
  // Finalising leaves an instance behind, so callers still find a database, but without the
  // container opened for the player.
  ASSERT_NE(db::Database::instance(), nullptr);
  EXPECT_TRUE(db::Database::instance()->containerPath().empty()) << "a fresh, empty database";
  EXPECT_EQ(bench.log.back(), "vfx.fadeOut 0");
}

TEST(PadConfigTest, AMenuObjectThatCannotBeMadeEndsTheSubFrame) {
  SubFrameBench bench;
  db::Database::create();
  // With no menu object there is nothing to wait for, so the set-up still comes to an end and the
  // first update already answers 1.
  bench.menuApi->makeObjects = false;
  frame::padconfig::SubFramePadConfig pad(bench.frame());
  while (pad.onInitialize(0.0f) == 0) {
  }
  EXPECT_EQ(pad.onUpdate(0.0f), 1);
  while (pad.onFinalize(0.0f) == 0) {
  }
}

// ---- logo ----

TEST(LogoTitleTest, WindowTitle) {
  // The name depends on the language number. For 11 it is left out, but the space before the
  // version remains.
  EXPECT_EQ(frame::logo::windowTitleFor(0, "1.0.3 (dev)"), "QEL 1.0.3 (dev)");
  EXPECT_EQ(frame::logo::windowTitleFor(11, "1.0.3"), " 1.0.3") << "no name beyond the last language";
}

// A player whose clip exists from its start until it is released.
class ScriptedPlayer final : public frame::SoundOnlyMoviePlayer {
public:
  explicit ScriptedPlayer(CallLog& log) : log_(log) {}
  void start(const std::string& path, const std::string&) override {
    // Only the part after the last slash is logged, since the folder before it depends on the data
    // root. Without a slash, npos + 1 wraps to 0 and the whole path is taken.
    log_.push_back("movie.start " + path.substr(path.rfind('/') + 1));
    clip = true;
  }
  bool hasClip() const override { return clip; }
  // One flag answers both questions, so the clip counts as playing until releaseClip and never
  // ends by itself.
  bool isPlaying() const override { return clip; }
  void releaseClip() override {
    log_.push_back("movie.release");
    clip = false;
  }
  bool clip = false;

private:
  CallLog& log_;
};

struct LogoCase {
  const char* name;
  const char* label;       // the build's environment
  const char* file;        // the logo movie present under the data root
  bool portrait;           // the screen at start
  const char* movie;       // the movie chosen ("" none)
};

class LogoTest : public ::testing::TestWithParam<LogoCase> {};

TEST_P(LogoTest, ChoosesTheMovieOfTheStartingOrientation) {
  const LogoCase& c = GetParam();
  // Made first and therefore destroyed last, so the label is in place for the whole life of the
  // bench and the sub-frame.
  testing::ProgramFolderWithLabel program(c.label);
  SubFrameBench bench;
  const std::string root = bench.frame().dataRoot();
  // An ofstream creates no folders, and file already begins with root/, so that folder has to
  // exist first.
  std::filesystem::create_directories(root + "/root");
  std::ofstream(root + "/" + c.file) << "movie";
  // Turned before onInitialize, because the movie is chosen there; 360 by 640 is taller than wide.
  if (c.portrait) bench.frame().applyResolution(0, 0, 360, 640);
  frame::logo::SubFrameLogo logo(bench.frame());
  ASSERT_EQ(logo.onInitialize(0.0f), 1);
  EXPECT_EQ(logo.movieName(), c.movie);
  EXPECT_TRUE(bench.frame().adManager().initialized);
  // The label is turned into a std::string so that the characters are compared and not the
  // pointers.
  EXPECT_EQ(bench.frame().adManager().nonRelease, std::string(c.label) != "rel");
}

// The movie must match the orientation exactly: a portrait screen with only logomv_h.bin gets none
// rather than the landscape one. The dev label gets none even though the file is there. The name
// of a row becomes part of its test's name.
INSTANTIATE_TEST_SUITE_P(
    Rows, LogoTest,
    ::testing::Values(LogoCase{"ReleaseLandscape", "rel", "root/logomv_h.bin", false, "root/logomv_h.bin"},
                      LogoCase{"ReleasePortraitWithOnlyTheLandscapeMovie", "rel", "root/logomv_h.bin", true, ""},
                      LogoCase{"ReleasePortrait", "rel", "root/logomv_v.bin", true, "root/logomv_v.bin"},
                      LogoCase{"Development", "dev", "root/logomv_h.bin", false, ""}),
    [](const ::testing::TestParamInfo<LogoCase>& info) { return info.param.name; });

TEST(LogoSkipTest, ATurnOfTheScreenOrATouchWhileTheMovieShowsSkipsIt) {
  for (const bool touch : {false, true}) {
    SCOPED_TRACE(touch ? "touch" : "turn");
    testing::ProgramFolderWithLabel program("rel");
    SubFrameBench bench;
    auto player = std::make_unique<ScriptedPlayer>(bench.log);
    // Keeps the player within reach after the services have taken ownership of it.
    ScriptedPlayer& movie = *player;
    bench.frame().services().moviePlayer = std::move(player);
    db::Database::create();
    const std::string root = bench.frame().dataRoot();
    std::filesystem::create_directories(root + "/root");
    std::ofstream(root + "/root/logomv_h.bin") << "movie";
    frame::logo::SubFrameLogo logo(bench.frame());
    ASSERT_EQ(logo.onInitialize(0.0f), 1);
    const int32_t x = 5, y = 6;
    // Starts as true, so the check shows that the sub-frame itself writes false.
    bool handled = true;
    logo.onTouchesBegan(&x, &y, 1, &handled);
    EXPECT_FALSE(handled) << "a touch before the movie shows is not handled";
    // The number of updates before the movie starts is not fixed, so the loop runs until the clip
    // appears, within a bound.
    int polls = 0;
    while (!movie.clip && ++polls < 100000) ASSERT_EQ(logo.onUpdate(0.0f), 0);
    EXPECT_EQ(logo.onUpdate(0.0f), 0);  // the clip is there
    EXPECT_EQ(logo.onUpdate(0.0f), 0);  // it shows
    EXPECT_TRUE(bench.frame().movieActive());
    if (touch) {
      logo.onTouchesBegan(&x, &y, 1, &handled);
      EXPECT_TRUE(handled);
    } else {
      // Turns the screen to portrait while the landscape movie shows.
      bench.frame().applyResolution(0, 0, 360, 640);
    }
    // The skip takes effect in this update: the clip is released, but the sub-frame goes on and
    // answers 0.
    EXPECT_EQ(logo.onUpdate(0.0f), 0);
    EXPECT_FALSE(movie.clip);
    // Exactly one release, so the skip does not let go of the same clip twice.
    EXPECT_EQ(std::count(bench.log.begin(), bench.log.end(), "movie.release"), 1);
    EXPECT_NE(std::find(bench.log.begin(), bench.log.end(), "movie.start logomv_h.bin"), bench.log.end());
  }
}

TEST(LogoWaitTest, OpensTheDatabaseThenWaitsForTheFlSystemDataLoad) {
  SubFrameBench bench;
  bench.frame().services().flStore = std::make_unique<frame::FlSystemDataStore>();
  db::Database::create();
  frame::logo::SubFrameLogo logo(bench.frame());
  ASSERT_EQ(logo.onInitialize(0.0f), 1);
  frame::FlSystemData* data = bench.frame().services().flStore->systemData();
  ASSERT_NE(data, nullptr);
  int r = 0, polls = 0;
  // Each round updates the logo first and then moves the store on, so the load progresses only
  // between two updates. After 5000 rounds r is still 0 and the check below fails.
  while ((r = logo.onUpdate(0.0f)) == 0 && ++polls < 5000) {
    // polls was raised in the loop's condition, so 1 is the round right after the logo's first 0,
    // when it is already waiting.
    if (polls == 1) data->load();  // a load is asked for while the logo waits
    bench.frame().services().flStore->step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the database's worker runs meanwhile
  }
  EXPECT_EQ(r, 1);
  // Together with the result 1 this shows that the logo did not end before the load had finished.
  EXPECT_FALSE(data->loading());
  EXPECT_FALSE(db::Database::instance()->containerPath().empty());
}

}  // namespace
}  // namespace brisk::fw
