// The platform functions that reach the process-wide main frame, the sound library and the save
// database.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "mkmedia/src/sound/soundobjectbase.h"
#include "mkmedia/src/sound/util/soundclock.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "mkmedia/tests/soundtest_support.h"
#include "brisk/fw/db/database.h"
#include "brisk/fw/platform/tov/platformapi.h"
#include "brisk/tests/mainframe_test_support.h"
#include "brisk/tests/pack_fixture.h"

namespace brisk::fw {
namespace {

using frame::CallbackList;
using frame::MainFrame;

// The process-wide main frame over the program's services while the object lives.
struct ProcessMainFrame {
  // Being explicit, the constructor can't turn a services object into a main frame by a silent
  // conversion; the default gives the program's own services.
  explicit ProcessMainFrame(frame::MainFrameServices services = frame::programServices())
      : fixture(std::move(services), 0, true) {}
  MainFrame& frame() { return fixture.frame(); }
  frame::FrameCallbacks& callbacks() { return frame().input().callbacks(); }
  // The main frame exists from this member's construction to its destruction, so checks of the
  // answers without a main frame must run before a ProcessMainFrame is declared.
  testing::MainFrameFixture fixture;
};

// One list's register and remove functions and the main frame's list they must reach.
struct ListCase {
  const char* name;
  // Takes no arguments, so one loop can call every register function although their callback
  // signatures differ; it answers the new entry's id.
  std::function<int64_t()> add;
  std::function<void(int64_t)> remove;
  // The callbacks object is passed in at the call because the table is built before any main frame
  // exists.
  std::function<size_t(frame::FrameCallbacks&)> size;
};

// The list is a template argument of map, so a run-time value could not pick it; each
// instantiation is wrapped in the same std::function type and fits one table column.
template <CallbackList L>
std::function<size_t(frame::FrameCallbacks&)> sizeOf() {
  return [](frame::FrameCallbacks& callbacks) { return callbacks.map<L>().size(); };
}

// The entries copy the callbacks below by value, since the returned table outlives this function's
// locals. The config reload entry takes no flag argument and lands in the list called kNotify.
std::vector<ListCase> listCases() {
  const auto touches = [](const int32_t*, const int32_t*, int32_t, bool*) {};
  const auto key = [](int32_t, int32_t, bool*) {};
  const auto pointer = [](bool*) {};
  return {
      {"touches began", [=] { return registerTouchesBeganCallback(0, false, touches); }, removeTouchesBeganCallback,
       sizeOf<CallbackList::kTouchesBegan>()},
      {"touches ended", [=] { return registerTouchesEndedCallback(0, false, touches); }, removeTouchesEndedCallback,
       sizeOf<CallbackList::kTouchesEnded>()},
      {"touches cancelled", [=] { return registerTouchesCancelledCallback(0, false, touches); },
       removeTouchesCancelledCallback, sizeOf<CallbackList::kTouchesCancelled>()},
      {"touches moved", [=] { return registerTouchesMovedCallback(0, false, touches); }, removeTouchesMovedCallback,
       sizeOf<CallbackList::kTouchesMoved>()},
      {"mouse move", [] { return registerMouseMoveCallback(0, false, [](int32_t, int32_t, int32_t, bool*) {}); },
       removeMouseMoveCallback, sizeOf<CallbackList::kMouseMove>()},
      {"wheel", [] { return registerMouseWheelCallback(0, false, [](float, bool*) {}); }, removeMouseWheelCallback,
       sizeOf<CallbackList::kMouseWheel>()},
      {"mouse enter", [=] { return registerMouseEnterCallback(0, false, pointer); }, removeMouseEnterCallback,
       sizeOf<CallbackList::kMouseEnter>()},
      {"mouse leave", [=] { return registerMouseLeaveCallback(0, false, pointer); }, removeMouseLeaveCallback,
       sizeOf<CallbackList::kMouseLeave>()},
      {"key down", [=] { return registerKeyDownCallback(0, false, key); }, removeKeyDownCallback,
       sizeOf<CallbackList::kKeyDown>()},
      {"key up", [=] { return registerKeyUpCallback(0, false, key); }, removeKeyUpCallback,
       sizeOf<CallbackList::kKeyUp>()},
      {"char", [] { return registerCharCallback(0, false, [](int32_t, bool*) {}); }, removeCharCallback,
       sizeOf<CallbackList::kChar>()},
      {"config reload", [] { return registerConfigReloadCallback(0, [] {}); }, removeConfigReloadCallback,
       sizeOf<CallbackList::kNotify>()},
  };
}

TEST(PlatformCallbacks, EachListIsReachedAndIdsComeFromOneCounter) {
  const std::vector<ListCase> cases = listCases();
  // Without a main frame a registration answers 0, which therefore never names an entry. The
  // failed calls also use up no number: the first id below is still 1.
  for (const ListCase& c : cases) EXPECT_EQ(c.add(), 0) << c.name << ": no main frame, no id";

  ProcessMainFrame main;
  // The twelve lists must answer 1 to 12 in turn. A counter of its own in each list would answer 1
  // every time.
  int64_t expected = 1;
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t id = c.add();
    EXPECT_EQ(id, expected++);
    EXPECT_EQ(c.size(main.callbacks()), 1u);
    // Each list holds only its own entries: removing another list's id leaves this one alone.
    c.remove(id + 1000);
    EXPECT_EQ(c.size(main.callbacks()), 1u);
    // The right id empties the list, so the size of 1 above was this registration and not an entry
    // left by another list.
    c.remove(id);
    EXPECT_EQ(c.size(main.callbacks()), 0u);
  }
}

TEST(PlatformCallbacks, TheCounterWrapsToOneAndRemovalTakesEveryMatch) {
  ProcessMainFrame main;
  // The names in the order in which the callbacks ran, which is how the test sees the list's
  // order.
  std::vector<std::string> heard;
  const auto keyDown = [&](const char* name) {
    return [&heard, name](int32_t, int32_t, bool*) { heard.push_back(name); };
  };
  EXPECT_EQ(registerKeyDownCallback(0, false, keyDown("first")), 1);
  // A key-up entry takes the next number although it is in another list, so id 2 is in use there
  // before the counter wraps.
  EXPECT_EQ(registerKeyUpCallback(0, false, [](int32_t, int32_t, bool*) {}), 2);

  // Moves the counter to one below the largest value: the next id is the largest itself, and the
  // one after it starts again at 1 instead of overflowing or answering 0.
  main.callbacks().setLastHandle(std::numeric_limits<int64_t>::max() - 1);
  EXPECT_EQ(registerKeyDownCallback(0, false, keyDown("largest")), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(registerKeyDownCallback(-3, false, keyDown("wrapped")), 1);  // shares the first entry's id
  // Counting goes on from the wrapped 1 to 2, the number the key-up entry still holds. Ids in use
  // are not skipped, so an id is only meaningful together with its list.
  EXPECT_EQ(registerCharCallback(0, false, [](int32_t, bool*) {}), 2);

  auto& keyDowns = main.callbacks().map<CallbackList::kKeyDown>();
  // Clears the record first, so the answer holds just the entries met by this walk.
  const auto run = [&] {
    heard.clear();
    // Answering false lets the walk go on to the next entry; the three names expected below depend
    // on it.
    keyDowns.walk(false, false, [](const frame::KeyCallback& fn) {
      fn(65, 0, nullptr);
      return false;
    });
    return heard;
  };
  // The order number decides first: -3 runs before both entries with 0, though it was registered
  // last. Entries with equal numbers keep their order of registration, "first" before "largest".
  EXPECT_EQ(run(), (std::vector<std::string>{"wrapped", "first", "largest"}));
  // Both entries with id 1 go, "wrapped" and "first", not just the one met first. Only the entry
  // with the largest id stays.
  removeKeyDownCallback(1);
  EXPECT_EQ(run(), (std::vector<std::string>{"largest"}));
  EXPECT_EQ(main.callbacks().map<CallbackList::kKeyUp>().size(), 1u);
  EXPECT_EQ(main.callbacks().map<CallbackList::kChar>().size(), 1u);
}

TEST(PlatformCallbacks, ConfigReloadEntriesRunWhilePaused) {
  ProcessMainFrame main;
  int runs = 0;
  // This register function has no flag for running while paused, unlike the others, so the entry
  // must get that property by itself.
  registerConfigReloadCallback(1, [&] { ++runs; });
  bool visited = false;
  // The main frame is never paused here; the walk's own arguments ask for the paused case.
  main.callbacks().map<CallbackList::kNotify>().walk(true, true, [&](const frame::NotifyCallback& fn) {
    // Kept apart from the run count, so a failure shows whether the walk skipped the entry or met
    // it without running the callback.
    visited = true;
    fn();
    return false;
  });
  EXPECT_TRUE(visited);
  EXPECT_EQ(runs, 1);
}

// The pause switch reaches the main frame and freezes every sound through category 0.
TEST(PlatformPause, PausingFreezesEverySoundOfTheRealSoundManager) {
  ProcessMainFrame main;
  mk_test::ManualSound sound;  // gone before the main frame's clean-up releases the sound library
  auto object = sound.manager->create("dc_mono.wav", mk::sound::kSoundCategory1);
  using State = mk::sound::SoundObjectBase::State;

  // Paused before the first tick, so the object is still in its first loading state when the
  // freeze is checked.
  setPaused(true);
  EXPECT_TRUE(main.frame().isPaused());
  sound.tick(5);
  EXPECT_EQ(object->getBase()->state(), State::kLoadFromProvider);  // nothing moves while paused

  setPaused(false);
  EXPECT_FALSE(main.frame().isPaused());
  // Two ticks are enough to leave the loading state once the pause ends, which gives the five
  // ticks without effect above their meaning.
  sound.tick(2);
  EXPECT_EQ(object->getBase()->state(), State::kWaitCommand);
}

TEST(PlatformGui, AManagerOnlyOnceTheGuiIsSetUp) {
  EXPECT_EQ(createGuiManager(1, 2, 3), nullptr);  // no main frame
  // Declared before the main frame and so destroyed after it: the clock stays manual through the
  // frame's teardown, and goes back even when an ASSERT leaves the test early.
  const struct ManualClock {
    ManualClock() { mk::sound::clock::setManual(true); }
    ~ManualClock() { mk::sound::clock::setManual(false); }
  } manualSound;
  ProcessMainFrame main(frame::programServices());

  EXPECT_EQ(createGuiManager(1, 2, 3), nullptr);  // the GUI is not set up before the initialise
  // A null manager is accepted, even while there is no GUI to take it from.
  destroyGuiManager(nullptr);

  int r = 0;
  // The initialise answers 0 while it needs more calls. The loop stops at the first other answer
  // or after 100 calls, and the check below then tells success, 1, from a failure.
  for (int i = 0; i < 100 && r == 0; ++i) r = main.frame().onInitialize(0.016f);
  ASSERT_EQ(r, 1);
  ASSERT_TRUE(main.frame().guiSetUp());
  mk::gui::GuiSystem* gui = main.frame().gui();
  ASSERT_NE(gui, nullptr);
  ASSERT_EQ(gui->managers().size(), 1u) << "the framework's own";
  mk::gui::GuiManager* manager = createGuiManager(7, 8, 9);
  ASSERT_NE(manager, nullptr);
  // A new manager is appended behind the framework's own, which stays at the front.
  EXPECT_EQ(gui->managers().back(), manager);
  EXPECT_EQ(manager->getTextureLowMode() != 0, isTextureLow());
  EXPECT_EQ(isTextureLow(), main.frame().lowTexture());
  destroyGuiManager(manager);
  EXPECT_EQ(gui->managers().size(), 1u);
  // The size alone would not tell which manager was removed; the one left must be the framework's.
  EXPECT_EQ(gui->managers().front(), main.frame().guiManager());

  EXPECT_EQ(main.fixture.finalise(), 1);
}

// Named values of the game's area go through the real database: saved, changed, loaded back.
TEST(PlatformSystemData, ValuesSaveAndLoadThroughTheDatabase) {
  // Without a database each call still answers: a save gives -1, nothing is busy, a read gives the
  // caller's default and the slot list is empty.
  EXPECT_EQ(systemDataSave(0), -1);  // no database
  EXPECT_FALSE(systemDataIsBusy());
  EXPECT_EQ(systemDataGetInteger("coins", 5), 5);
  EXPECT_TRUE(systemDataGetSlots().empty());

  testing::PackFolder folder;
  db::Database::create();
  db::Database* database = db::Database::instance();
  // The body is empty because the condition does the work: open is called until it answers true,
  // at most ten times.
  for (int i = 0; i < 10 && !database->open(folder.path()); ++i) {
  }
  // Waits for a request by its number. After ten seconds it gives up and answers kResultPending,
  // so a stuck request fails the comparison instead of hanging the test.
  const auto await = [&](int number) {
    const auto start = std::chrono::steady_clock::now();
    int result = db::Database::kResultPending;
    while ((result = database->result(number)) == db::Database::kResultPending &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
      std::this_thread::yield();
    return result;
  };

  systemDataSetInteger("coins", 120);
  systemDataSetString("name", "Ayu");
  // The value can be read from the database at once, before any save.
  EXPECT_EQ(database->getInteger(db::Database::kSlotArea, "coins", 0), 120);  // the game's area
  // The system area has no such name and answers the default, -1, so the two areas do not share
  // their values.
  EXPECT_EQ(database->getInteger(db::Database::kSystemArea, "coins", -1), -1);
  EXPECT_EQ(await(systemDataSave(3)), db::Database::kResultDone);
  EXPECT_FALSE(systemDataIsBusy());

  // Overwrites the values after the save, so that 120 and "Ayu" can only come back through the
  // load.
  systemDataSetInteger("coins", 1);
  systemDataSetString("name", "changed");
  EXPECT_EQ(await(systemDataLoad(3)), db::Database::kResultDone);
  EXPECT_EQ(systemDataGetInteger("coins", 0), 120);
  std::string name = "untouched";
  systemDataGetString("name", name);
  EXPECT_EQ(name, "Ayu");
  // A missing name leaves the output string as it was, so a caller can put its default there
  // beforehand.
  systemDataGetString("missing", name);
  EXPECT_EQ(name, "Ayu");

  EXPECT_EQ(await(systemDataRequest2()), db::Database::kResultDone);  // read the slot list
  const std::vector<const db::ThumbnailInfo*> slots = systemDataGetSlots();
  EXPECT_EQ(int(slots.size()), database->thumbnailCount());
  EXPECT_EQ(systemDataGetUserFilePath(), database->containerPath());
  // Needed beside the comparison above, which two empty paths would also pass.
  EXPECT_FALSE(systemDataGetUserFilePath().empty());

  while (!database->close()) std::this_thread::yield();
  // Destroyed only after close has answered true; the temporary folder is declared earlier and
  // outlives the database.
  db::Database::destroy();
}

}  // namespace
}  // namespace brisk::fw
