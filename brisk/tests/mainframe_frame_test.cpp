/*
 * Drives a whole main frame through initialise, update, draw, resize, suspend and finalise while
 * recording doubles take the place of its services, and compares the lines they write with the
 * expected order. The fixture owns the one log that services, drawing layer, input callbacks and
 * standby sub-frame share, so a line's place shows when its call happened. Tests poll the
 * initialise, usually start the sub-frame, clear the log and then check what the next call adds.
 * The language choice at the end is a static function and is tested without a frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mkmedia/src/sound/util/soundclock.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/tests/fake_main_frame.h"
#include "brisk/tests/mainframe_recording_services.h"
#include "brisk/tests/mainframe_test_support.h"

namespace brisk::fw::frame {
namespace {

using testing::CallLog;
using testing::MainFrameFixture;

bool contains(const CallLog& log, const std::string& line) {
  // Compares whole lines, so "callbacks.update(early)" does not match a logged
  // "callbacks.update(early,paused)".
  return std::find(log.begin(), log.end(), line) != log.end();
}

// Lines of `log` that start with one of the prefixes, in order.
CallLog only(const CallLog& log, std::initializer_list<const char*> prefixes) {
  CallLog kept;
  for (const std::string& line : log)
    for (const char* prefix : prefixes)
      if (line.rfind(prefix, 0) == 0) {
        kept.push_back(line);
        // One matching prefix is enough; without the break a line that fits two prefixes would be
        // kept twice.
        break;
      }
  return kept;
}

// The sound library in its manual mode while it lives: it starts no thread, so its polled start and
// shutdown finish within a few frames.
struct ManualSoundClock {
  // The mode belongs to the library, not to this object, and the destructor sets it to false
  // instead of restoring an earlier value, so two of these must not be nested.
  ManualSoundClock() { mk::sound::clock::setManual(true); }
  ~ManualSoundClock() { mk::sound::clock::setManual(false); }
};

// A main frame over recording services and input, initialised, with a standby sub-frame that runs
// until asked to finish.
class MainFrameFrames : public ::testing::Test {
protected:
  // The services keep a reference to `log`, which must therefore be constructed before `fixture_`;
  // the order of the member declarations sees to that.
  explicit MainFrameFrames(int flags = 0) : fixture_(testing::recordingServices(log), flags) {
    // Callbacks of both halves, running also in pause, show where the input half's lists run.
    for (int32_t order : {0, 1}) {
      // Order 0 gives "early" and order 1 gives "late". The callbacks capture the string by value
      // because it ends with each turn of the loop.
      const std::string half = order > 0 ? "late" : "early";
      frame().input().addCallback<CallbackList::kUpdate>(order, true, [this, half](float) {
        log.push_back("callbacks.update(" + half + (frame().isPaused() ? ",paused)" : ")"));
      });
      frame().input().addCallback<CallbackList::kResize>(
          order, true, [this, half](int, int) { log.push_back("callbacks.resize(" + half + ")"); });
    }
    frame().input().addCallback<CallbackList::kKeyDown>(
        0, false, [this](int32_t key, int32_t, bool*) { log.push_back("callbacks.keyDown " + std::to_string(key)); });
    frame().setSubFrameFactory(SubFrameKind::Standby, [this] {
      // The sub-frame writes to the same log as the services, so its lines can be placed between
      // theirs.
      return std::unique_ptr<FrameBase>(new testing::ScriptedFrame("standby", {.update = {0}}, log));
    });
  }

  MainFrame& frame() { return fixture_.frame(); }
  void initialise() {
    int r = 0;
    // 0 means that the initialise is still under way, so it is polled again; the limit of 100
    // turns an endless start into a failed test. ASSERT_EQ requires a void function and returns
    // from this helper only, not from the test that called it.
    for (int i = 0; i < 100 && r == 0; ++i) r = frame().onInitialize(0.016f);
    ASSERT_EQ(r, 1);
  }
  // Runs updates until the running sub-frame has started and its notification is through.
  void startSubFrame() {
    // Each update must return 0, as any other value would mean that the frame has already ended.
    for (int i = 0; i < 6; ++i) ASSERT_EQ(frame().onUpdate(0.016f), 0);
    ASSERT_NE(frame().child, nullptr);
  }
  int finalise() {
    int r = 0;
    // Gives the first result other than 0, or 0 itself if 200 steps were not enough, which then
    // fails the caller's comparison.
    for (int i = 0; i < 200 && r == 0; ++i) r = frame().onFinalize(0.016f);
    return r;
  }

  // Members are destroyed in reverse order, so the frame goes first, while the log, the drawing
  // layer and the manual clock still exist. Some services write to the log from their destructors,
  // so `log` must stay declared above `fixture_`.
  ManualSoundClock manualSound_;
  CallLog log;
  testing::DrawLayerLog drawLayer_{log};
  MainFrameFixture fixture_;
};

TEST_F(MainFrameFrames, InitialiseBringsServicesUpInOrder) {
  initialise();
  // Only the listed services are compared, so other lines written during the initialise, such as
  // those of the engine, cannot fail this check.
  EXPECT_EQ(only(log, {"movie.", "gui.", "sounds.", "hiscore.", "font.", "gameEngine.", "world.", "vfx."}),
            (CallLog{"movie.create", "movie.connect", "gui.setFileAccess", "gui.setLanguage(2)", "gui.setRootPath",
                     "gui.cursor(off)", "gui.createManager", "sounds.load",
                     "hiscore.start", "font.create", "gameEngine.bind", "world.create", "vfx.setWorld"}));
  EXPECT_TRUE(frame().initialized());
  EXPECT_TRUE(frame().guiSetUp());
  EXPECT_EQ(frame().projectShortName(), "qel03");
  EXPECT_EQ(frame().applicationIdentifier(), "jp.pvto.qel03");
  EXPECT_EQ(frame().tickMode(), 0);
  ASSERT_NE(io::hid::HidSys::instance(), nullptr);
  // The input half listens to the HID queue from now on.
  io::hid::HidSys::instance()->pushKeyDown(65, 0);
  // The pushed key reaches the listeners during this update, so both calls are needed before the
  // log is checked.
  io::hid::HidSys::instance()->update();
  EXPECT_TRUE(contains(log, "callbacks.keyDown 65"));
}

TEST_F(MainFrameFrames, TheGuiViewportFollowsTheEffectLayersOnceTheGuiIsSetUp) {
  auto& vfx = static_cast<testing::RecordingVfx&>(*frame().services().vfx);
  // The double exists from the fixture's construction, so its offset can be set before the frame
  // is initialised.
  vfx.offset = {3, -4};
  frame().applyGuiViewportOffset();
  EXPECT_TRUE(only(log, {"gui."}).empty()) << "no GUI before the initialise";
  initialise();
  log.clear();
  frame().applyGuiViewportOffset();
  EXPECT_EQ(only(log, {"gui."}), CallLog{"gui.viewportOffset(3,-4)"});
  // Reads the value back from the manager itself, which works because the recording GUI passes the
  // call on after logging it.
  EXPECT_EQ(frame().guiManager()->viewportOffset(), (std::array<int32_t, 2>{3, -4}));
}

TEST_F(MainFrameFrames, OneUpdateAndDrawFollowTheFrameOrder) {
  initialise();
  frame().config().dispDebugString = true;
  frame().config().dispDebugMode = 1;
  frame().config().debugMode = true;
  startSubFrame();
  // Drops the lines of the start, so that the comparison below covers exactly one update.
  log.clear();
  ASSERT_EQ(frame().onUpdate(0.016f), 0);
  const std::string appver = "engine.text [APPVER] " + frame().versionLabel();
  // The whole log is compared without a filter, so one additional line from a double fails the
  // test. The two callback lists enclose the work: the early ones run before the sub-frame and the
  // world, the late ones after the GUI update.
  EXPECT_EQ(log, (CallLog{appver, "hiscore.update", "client.elapsed",
                          "dialog.state", "vadel.update", "vadel.clearFlag", "sounds.statistics",
                          "callbacks.update(early)", "engine.property .displayDebugText=1", "engine.property .paused=0",
                          "engine.property .isDeltaTickFixed=0", "font.print MAIN DEBUG-STANDBY",
                          "font.print MOUSE <0,0>\n", "font.print CPU LEVEL 0 MEMORY LEVEL " +
                                                          std::to_string(frame().memoryLevel()) + "\n",
                          "standby.update=0", "fl.step", "overlays.update", "world.objects", "world.camera",
                          "vfx.update", "gui.update", "callbacks.update(late)", "movie.update"}));

  log.clear();
  frame().onDraw();
  // Each GUI pass sets the manager's own viewport (no screen given to it yet: 0 x 0) and flushes; the
  // main frame then gives the whole screen back.
  EXPECT_EQ(log, (CallLog{"vfx.picture", "dw.flush", "gui.draw(-1)", "dw.viewport(0x0)", "dw.flush",
                          "dw.viewport(640x360)", "standby.drawBackground", "dw.flush", "dw.flush", "gui.draw(0)",
                          "dw.viewport(0x0)", "dw.flush", "dw.viewport(640x360)", "standby.draw"}));
  log.clear();
  // Passes 2, 3 and 4 belong to the post draw, passes -1 and 0 to the draw above. The GUI is
  // presented after pass 4, before the whole screen's viewport is set again for the tap mark and
  // the font.
  EXPECT_EQ(frame().onPostDraw(), 1);
  EXPECT_EQ(log, (CallLog{"vfx.clearFlag", "gui.draw(2)", "dw.viewport(0x0)", "dw.flush", "dw.viewport(640x360)",
                          "gui.draw(3)", "dw.viewport(0x0)", "dw.flush", "dw.viewport(640x360)", "vfx.fade",
                          "overlays.marks", "gui.draw(4)", "dw.viewport(0x0)", "dw.flush", "gui.present",
                          "dw.viewport(640x360)", "overlays.tap", "font.draw"}));
}

// While a common dialog is up (state 2) the world, the engine, the effects and the GUI input stop;
// draws go on, and so does the dialog until it reports it has finished.
TEST_F(MainFrameFrames, DialogStateTwoPausesTheWorldUntilTheDialogFinishes) {
  initialise();
  startSubFrame();
  auto& dialog = static_cast<testing::RecordingDialog&>(*frame().services().commonDialog);
  // The dialog's state and the frame's dialog mode are separate numbers. State 1 with mode 2 is a
  // dialog that still runs and holds the world; further down, state 2 means that the dialog has
  // finished.
  dialog.dialogState = 1;
  frame().setCommonDialogMode(2);
  log.clear();
  frame().onUpdate(0.016f);
  EXPECT_EQ(frame().getCommonDialogMode(), 2);
  for (const char* skipped : {"world.objects", "world.camera", "vfx.update", "gui.update"}) EXPECT_FALSE(contains(log, skipped)) << skipped;
  EXPECT_TRUE(contains(log, "engine.property .paused=1"));
  EXPECT_TRUE(contains(log, "callbacks.update(early,paused)"));
  EXPECT_EQ(frame().child->paused, 1);
  log.clear();
  frame().onPostDraw();
  EXPECT_TRUE(contains(log, "dialog.draw"));

  dialog.dialogState = 2;  // finished: reset, and the frame runs again
  log.clear();
  frame().onUpdate(0.016f);
  EXPECT_TRUE(contains(log, "dialog.reset"));
  // The reset also puts the double's state back to 0, so the finished dialog is not reported
  // again.
  EXPECT_EQ(frame().getCommonDialogMode(), 0);
  EXPECT_FALSE(frame().isPaused());
}

TEST_F(MainFrameFrames, ResolutionHeldIsAppliedOnceWithTheLastSize) {
  initialise();
  // The hold is set through a free function and not on the frame, so the test has to switch it off
  // again itself.
  setResolutionHold(true);
  frame().onResolutionUpdated(800, 600);
  frame().onResolutionUpdated(1024, 768);
  frame().onUpdate(0.016f);
  // Both sizes arrived during the hold, yet the width is still the initial 640.
  EXPECT_EQ(frame().screenWidth(), 640);
  log.clear();
  setResolutionHold(false);
  frame().onUpdate(0.016f);
  EXPECT_EQ(frame().screenWidth(), 1024);
  EXPECT_EQ(frame().screenHeight(), 768);
  // There is a single gui.screenRect line, with 1024x768: the earlier 800x600 was replaced, not
  // applied first. Early callbacks hear of the new size before the overlays, GUI and movie player
  // do, late ones after them.
  EXPECT_EQ(only(log, {"gui.screenRect", "callbacks.resize", "overlays.resize", "movie.resize"}),
            (CallLog{"callbacks.resize(early)", "overlays.resize", "gui.screenRect(1024x768)", "movie.resize",
                     "callbacks.resize(late)"}));
  log.clear();
  // A further update must not apply the same size again.
  frame().onUpdate(0.016f);
  EXPECT_TRUE(only(log, {"gui.screenRect"}).empty());
}

// A reboot code from the remote debug link ends the running sub-frame; the update reports the code
// once the sub-frame is torn down.
TEST_F(MainFrameFrames, RemoteRebootCodeEndsTheSubFrameAndTheFrame) {
  initialise();
  // The sub-frame gets a log of its own, so back() finds its last line whatever the services write
  // afterwards. The vector is local to the test; the sub-frame that refers to it is deleted before
  // the test ends.
  std::vector<std::string> frames;
  frame().setSubFrameFactory(SubFrameKind::Standby, [&] {
    return std::unique_ptr<FrameBase>(new testing::ScriptedFrame("standby", {.update = {0}}, frames));
  });
  startSubFrame();
  // The double hands the code out once and then gives 0, so the frame has to remember it: the
  // update, resultCode() and the finalise all report -5.
  static_cast<testing::RecordingVadel&>(*frame().services().vadel).rebootCode = -5;
  int r = 0;
  for (int i = 0; i < 10 && r == 0; ++i) r = frame().onUpdate(0.016f);
  EXPECT_EQ(r, -5);
  EXPECT_EQ(frame().resultCode(), -5);
  EXPECT_EQ(frames.back(), "standby.delete");
  EXPECT_EQ(finalise(), -5);
}

TEST_F(MainFrameFrames, FinaliseRemovesServicesInOrder) {
  initialise();
  startSubFrame();
  frame().requestQuit();
  int r = 0;
  for (int i = 0; i < 10 && r == 0; ++i) r = frame().onUpdate(0.016f);
  ASSERT_EQ(r, MainFrame::kQuitCode);
  // The conductor's context goes with the responder contexts (never used here, only compared).
  int context = 0;
  frame().conductor().setResponderContext(reinterpret_cast<responder::Context*>(&context));
  log.clear();
  // The quit code that ended the updates is carried through the finalise and returned again at its
  // end.
  EXPECT_EQ(finalise(), MainFrame::kQuitCode);
  EXPECT_EQ(frame().conductor().responderContext(), nullptr);
  // "world.delete", "vadel.delete" and "gui.finalized" come from destructors, so the list fixes
  // when those objects are destroyed as well as when they are called.
  EXPECT_EQ(log, (CallLog{"fl.unmount", "fl.save", "vfx.release", "world.destroyCameras", "vfx.setWorld(none)",
                          "world.delete", "gameEngine.unbind", "font.release", "hiscore.shutdown", "vadel.close",
                          "client.closeResponder", "overlays.release", "dialog.close", "movie.destroy",
                          "client.shutdown", "vadel.delete", "gui.destroyManager", "gui.finalized", "client.finalizeJson",
                          "sounds.release"}));
  EXPECT_FALSE(frame().initialized());
  EXPECT_EQ(mk::sound::SoundManager::getInstance(), nullptr);
  EXPECT_EQ(io::hid::HidSys::instance(), nullptr);
  EXPECT_EQ(io::GamePadManager::instance(), nullptr);
  EXPECT_EQ(db::Database::instance(), nullptr);
}

TEST_F(MainFrameFrames, FinaliseGivesOneWhenTheFrameNeverFailed) {
  initialise();
  startSubFrame();
  // Here the frame is finalised while it still runs, without a quit request, and the result is 1
  // instead of a code.
  EXPECT_EQ(finalise(), 1);
}

// Suspend pauses the real sound manager and counts, the frames hear of it; resume undoes both.
TEST_F(MainFrameFrames, SuspendAndResumeReachSoundAndFrames) {
  initialise();
  startSubFrame();
  // The counts are static and may have been changed before this test, so they are compared with a
  // starting value and not with 0.
  const int before = MainFrame::suspendCount(0);
  frame().onSuspend();
  EXPECT_EQ(MainFrame::suspendCount(0), before + 1);
  EXPECT_EQ(MainFrame::suspendCount(1), before + 1);
  frame().onResume();
  EXPECT_EQ(MainFrame::suspendCount(0), before);
  EXPECT_EQ(only(log, {"standby.suspend", "standby.resume"}), (CallLog{"standby.suspend", "standby.resume"}));
  EXPECT_NE(mk::sound::SoundManager::getInstance(), nullptr);
}

class WindowlessFrames : public MainFrameFrames {
protected:
  // The flag has to pass through the constructor because the base fixture builds the frame there.
  WindowlessFrames() : MainFrameFrames(MainFrame::kWindowless) {}
};

TEST_F(WindowlessFrames, SetNoGuiAndNoFontAndFixTheTick) {
  initialise();
  EXPECT_FALSE(frame().guiSetUp());
  EXPECT_FALSE(contains(log, "gui.setUp"));
  EXPECT_FALSE(contains(log, "font.create"));
  EXPECT_EQ(frame().tickMode(), 2);
  startSubFrame();
  EXPECT_TRUE(contains(log, "engine.property .isDeltaTickFixed=1"));
}

// One input and its expected result, with -1 for a language that is not set. For example, system 3
// with nothing configured and {2, 0, 11} supported gives 2 in use, the first entry, while the
// request stays 3. With 0 configured, the configured language wins over the system's and both
// results are 0.
struct LanguageCase {
  int system, configured;
  std::vector<int> supported;
  int inUse, requested;
};

class LanguageChoice : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageChoice, FallsBackToTheFirstSupported) {
  const LanguageCase& c = GetParam();
  // 99 is not an expected result in any case, so an output that the function leaves unwritten
  // fails the comparison.
  int inUse = 99, requested = 99;
  // The list is passed as a bare pointer without a count, so it has to mark its own end; each list
  // in the cases ends with 11.
  MainFrame::chooseLanguage(c.system, c.configured, c.supported.data(), inUse, requested);
  EXPECT_EQ(inUse, c.inUse);
  EXPECT_EQ(requested, c.requested);
}

// English 2, Japanese 0, French 3; the game offers English then Japanese.
INSTANTIATE_TEST_SUITE_P(Cases, LanguageChoice,
                         ::testing::Values(LanguageCase{3, -1, {2, 0, 11}, 2, 3}, LanguageCase{3, 0, {2, 0, 11}, 0, 0},
                                           LanguageCase{-1, -1, {2, 0, 11}, 2, 2},
                                           LanguageCase{0, -1, {2, 0, 11}, 0, 0}, LanguageCase{0, -1, {11}, 11, 0}));

}  // namespace
}  // namespace brisk::fw::frame
