/*
 * Drives the main frame's input part over a real HID queue and compares what its neighbours were
 * told, and in which order, as lines of text in one shared log. Raw input (the input... calls)
 * waits as records for applyQueuedInput or as events for the HID queue's update; the on... calls
 * enter behind both. From there an event passes the callbacks and the sub-frame, and what nobody
 * handles lands in a small ring that dispatchGuiInput drains into the GUI. The log and the ring
 * are therefore checked separately. The last tests cover the callback lists alone, the debug and
 * remote keys, and two threads at work at once.
 */
#include "brisk/fw/frame/mainframeinput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "brisk/fw/frame/mainconfig.h"
#include "brisk/fw/io/gamepadmanager.h"
#include "brisk/fw/util/systemconfig.h"
#include "brisk/tests/fake_main_frame.h"
#include "brisk/tests/pack_fixture.h"

namespace brisk::fw::frame {
namespace {

using Log = std::vector<std::string>;

// Each point brings its own leading space, so callers append the result straight to a word:
// "began" with the point 10,11 becomes "began 10,11". A count of zero adds nothing.
std::string pointsText(const int32_t* x, const int32_t* y, int32_t count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += " " + std::to_string(x[i]) + "," + std::to_string(y[i]);
  return text;
}

// A sub-frame that writes each input operation it gets and handles what it is told to.
struct RecordingFrame {
  // A reference to the fixture's log, shared with the host and the GUI double, so that one list
  // shows the order across all of them.
  Log& log;
  bool handles = false;
  // Sets the mark but never clears it, so a mark somebody else has already set stays. The line is
  // logged whether or not the frame handles the event.
  void record(const std::string& call, bool* handled) {
    log.push_back("frame " + call);
    if (handles) *handled = true;
  }
  void onTouchesBegan(const int32_t* x, const int32_t* y, int32_t n, bool* h) { record("began" + pointsText(x, y, n), h); }
  void onTouchesEnded(const int32_t* x, const int32_t* y, int32_t n, bool* h) { record("ended" + pointsText(x, y, n), h); }
  void onTouchesCancelled(const int32_t* x, const int32_t* y, int32_t n, bool* h) {
    record("cancelled" + pointsText(x, y, n), h);
  }
  void onTouchesMoved(const int32_t* x, const int32_t* y, int32_t n, bool* h) { record("moved" + pointsText(x, y, n), h); }
  void onMouseMove(int32_t x, int32_t y, int32_t, bool* h) { record("move " + std::to_string(x) + "," + std::to_string(y), h); }
  // The wheel step is cut to a whole number here, so 2.0 reads "wheel 2"; the GUI double writes
  // the same step as "wheel 2.000000".
  void onMouseWheel(float d, bool* h) { record("wheel " + std::to_string(int(d)), h); }
  void onMouseEnter(bool* h) { record("enter", h); }
  void onMouseLeave(bool* h) { record("leave", h); }
  void onKeyDown(int32_t key, int32_t, bool* h) { record("down " + std::to_string(key), h); }
  void onKeyUp(int32_t key, int32_t, bool* h) { record("up " + std::to_string(key), h); }
  void onChar(int32_t c, bool* h) { record("char " + std::to_string(c), h); }
};

class RecordingHost final : public IMainFrameInputHost {
public:
  explicit RecordingHost(Log& log) : log_(log), frame{log} {}
  bool isPaused() const override { return paused; }
  void setPausedByte(bool on) override { paused = on; }
  // Without a sub-frame the answer is "not handled", so the event goes on to the ring. Otherwise
  // deliverToFrame picks the matching operation of the recording frame and the frame's own mark is
  // the answer.
  bool offerToSubFrames(const io::hid::HidEvent& event) override {
    if (!hasSubFrame) return false;
    bool handled = false;
    deliverToFrame(frame, event, &handled);
    return handled;
  }
  void onNotify() override { log_.push_back("notify"); }
  void stepSingleFrame() override { log_.push_back("single step"); }
  void onTouchesBeganOverlays(const int32_t* x, const int32_t* y, int32_t n) override {
    log_.push_back("overlays" + pointsText(x, y, n));
  }

  bool paused = false;
  bool hasSubFrame = true;

private:
  Log& log_;

public:
  RecordingFrame frame;
};

// The GUI system, with what the main frame hands it written to the log first. A transition can be
// made to look busy.
class RecordingGui final : public mk::gui::GuiSystem {
public:
  explicit RecordingGui(Log& log) : log_(log) {}
  // Only the first record is written, with the count beside it; a touch of several points shows up
  // as several calls with "n1". The real GUI still gets the call, so its own state follows.
  void setTouch(const mk::gui::GuiInputEvent* p, uint32_t count) override {
    log_.push_back("touch k" + std::to_string(p->kind) + " " + std::to_string(p->x) + "," + std::to_string(p->y) +
                   " n" + std::to_string(count));
    GuiSystem::setTouch(p, count);
  }
  void setMouseWheel(float delta) override {
    log_.push_back("wheel " + std::to_string(delta));
    GuiSystem::setMouseWheel(delta);
  }
  void setKeyDown(int32_t key) override {
    log_.push_back("key down " + std::to_string(key));
    GuiSystem::setKeyDown(key);
  }
  void setKeyUp(int32_t key) override {
    log_.push_back("key up " + std::to_string(key));
    GuiSystem::setKeyUp(key);
  }
  void setCharInput(int32_t c) override {
    log_.push_back("char " + std::to_string(c));
    GuiSystem::setCharInput(c);
  }
  void setPadHold(uint32_t mask) override {
    hold = int32_t(mask);
    GuiSystem::setPadHold(mask);
  }
  void setPadPress(uint32_t mask) override {
    press = int32_t(mask);
    GuiSystem::setPadPress(mask);
  }
  // The flag can only add a busy state. With it off, the real GUI's answer counts.
  bool isTransitionBusy() const override { return busy || GuiSystem::isTransitionBusy(); }
  void mouseHover(const mk::gui::GuiPointerRecord* m) override {
    log_.push_back("hover " + std::to_string(int(m->x)) + "," + std::to_string(int(m->y)) + " flags " +
                   std::to_string(m->flags[0]) + std::to_string(m->flags[1]) + std::to_string(m->flags[2]));
    GuiSystem::mouseHover(m);
  }
  void mouseLeave() override {
    log_.push_back("leave");
    GuiSystem::mouseLeave();
  }
  // Keeps the time share of every update, so a test can check both how many updates a frame was
  // split into and how long each one was.
  void update(double t) override {
    updates.push_back(float(t));
    GuiSystem::update(t);
  }

  bool busy = false;
  // -1 marks that no mask has arrived yet, which a delivered empty mask of 0 must not be mistaken
  // for.
  int32_t hold = -1, press = -1;
  std::vector<float> updates;

private:
  Log& log_;
};

class ConsumingMenus final : public DebugMenuManager {
public:
  // Logs nothing, so a consumed touch shows only by the lines that are missing after it.
  bool onTouchesBegan(const int32_t*, const int32_t*, int32_t) override { return consume; }
  bool consume = false;
};

// A main frame's input part over a real HID queue, with recording neighbours.
struct InputFixture {
  // The queue is attached before the input part starts, and without a pad manager; tests about
  // pads attach again with one. Debug mode is off unless a test turns it on.
  InputFixture() {
    config.debugMode = false;
    input.attach(&hid, nullptr);
    input.setDebugMenus(&menus);
    input.start();
  }
  // The render thread's turn: queued raw records, then the HID queue's events.
  void frameStep() {
    input.applyQueuedInput();
    hid.update();
  }
  // The first two values are the frame time and a rate that multiplies it. The rate is 1 here, so
  // the GUI gets t itself.
  void drainGui(float t = 0.3f) { input.dispatchGuiInput(gui, {t, 1.0f, true, 0, true}); }
  void addLoggingCallbacks() {
    // Registered out of order on purpose: the expected run order -1, 0, 5 can then only come from
    // sorting. Only the callback of order 0 is registered to run in pause.
    for (int order : {5, -1, 0}) {
      input.addCallback<CallbackList::kKeyDown>(order, order == 0, [this, order](int32_t key, int32_t, bool* handled) {
        log.push_back("cb" + std::to_string(order) + " " + std::to_string(key));
        if (order == handlingOrder) *handled = true;
      });
    }
  }

  // Declared first because the host and the GUI double keep references to it; it is built before
  // them and destroyed after them. In the same way the folder precedes the configuration file
  // whose path it supplies, and the host, the configuration and the file precede the input part
  // that is given them.
  Log log;
  testing::PackFolder folder;
  util::SystemConfig file{"brisk.config", folder.path() + "/brisk.config"};
  MainConfig config;
  RecordingHost host{log};
  RecordingGui gui{log};
  ConsumingMenus menus;
  io::hid::HidSys hid;
  MainFrameInput input{host, config, file};
  // 99 matches none of the registered orders, so by default no callback handles the key.
  int handlingOrder = 99;
};

// Reading the ring empties it, so a second call shows only what came in since. The GUI here writes
// to a log of its own and leaves the fixture's log untouched. Lines are joined with "; ", and an
// empty ring gives an empty string.
std::string ringKinds(MainFrameInput& input) {
  // The ring's contents, drained through a GUI that writes what it gets.
  Log log;
  RecordingGui gui(log);
  input.dispatchGuiInput(gui, {1.0f, 1.0f, false, 0, false});
  std::string text;
  for (const std::string& line : log) text += (text.empty() ? "" : "; ") + line;
  return text;
}

// Callbacks of order 0 and below run before the sub-frame, those above 0 after it, and the ring
// comes last. Whoever handles the key ends the path there: when the callback of order -1 does,
// neither the other callbacks, the sub-frame nor the ring see it. In pause the sub-frame and the
// ring are passed over as well.
TEST(MainFrameInput, KeyEventsGoThroughCallbacksSubFramesAndTheRingInOrder) {
  struct Case {
    const char* name;
    int handlingOrder;     // the callback order that handles, 99 none
    bool frameHandles;
    bool paused;
    bool debugInPause;     // debug_mode with enable_key_event_in_pause
    Log expected;
    const char* ring;
  };
  const Case cases[] = {
      {"nobody handles", 99, false, false, false,
       {"cb-1 65", "cb0 65", "frame down 65", "cb5 65"}, "key down 65"},
      {"an early callback handles", -1, false, false, false, {"cb-1 65"}, ""},
      {"the sub-frame handles", 99, true, false, false, {"cb-1 65", "cb0 65", "frame down 65"}, ""},
      {"paused: only run-in-pause callbacks", 99, false, true, false, {"cb0 65"}, ""},
      {"paused, but keys run in pause in debug mode", 99, false, true, true,
       {"cb-1 65", "cb0 65", "frame down 65", "cb5 65"}, "key down 65"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputFixture f;
    if (c.debugInPause) {
      // loadTree takes what is on disk at the time of the call, so the file has to be written
      // first.
      f.folder.write("brisk.config", "brisk {\nenable_key_event_in_pause: true\n}\n");
      f.file.loadTree();
      f.config.debugMode = true;
    }
    f.handlingOrder = c.handlingOrder;
    f.addLoggingCallbacks();
    f.host.frame.handles = c.frameHandles;
    f.host.paused = c.paused;
    // Enters behind the HID queue, so the log is complete at once and no update is needed.
    f.input.onKeyDown(65, 0);
    EXPECT_EQ(f.log, c.expected);
    EXPECT_EQ(ringKinds(f.input), c.ring);
  }
}

TEST(MainFrameInput, LockAndPassThrough) {
  InputFixture f;
  f.input.addCallback<CallbackList::kTouchesBegan>(0, true, [&](const int32_t*, const int32_t*, int32_t, bool*) {
    f.log.push_back("callback began");
  });
  f.input.addCallback<CallbackList::kTouchesCancelled>(0, true, [&](const int32_t*, const int32_t*, int32_t, bool*) {
    f.log.push_back("callback cancelled");
  });
  const int32_t x[] = {10, 20, 30}, y[] = {11, 21, 31};

  // A system dialog: locked, bit 0 passes through. Touches go to the GUI only; the tap mark still
  // sees the first two points.
  f.input.lockInput();
  // The first argument is a bit mask, not an index: 1 is bit 0, and the 4 used further down is bit
  // 2.
  f.input.setPassThrough(1, true);
  f.input.onTouchesBegan(x, y, 3);
  EXPECT_EQ(f.log, (Log{"overlays 10,11 20,21"}));
  // Three points went in as one touch and come out as three ring entries of one point each, while
  // callbacks and the sub-frame saw none of them.
  EXPECT_EQ(ringKinds(f.input), "touch k1 10,11 n1; touch k1 20,21 n1; touch k1 30,31 n1");

  // Cancels are never locked out.
  f.log.clear();
  f.input.onTouchesCancelled(x, y, 1);
  EXPECT_EQ(f.log, (Log{"callback cancelled", "frame cancelled 10,11"}));
  EXPECT_EQ(ringKinds(f.input), "touch k5 10,11 n1");

  // Locked without pass-through: dropped; enter never goes into the ring.
  f.log.clear();
  f.input.setPassThrough(1, false);
  f.input.onTouchesBegan(x, y, 1);
  f.input.setPassThrough(4, true);
  f.input.onMouseEnter();
  // The overlays are told before the lock is looked at, so their line appears although the touch
  // itself is dropped.
  EXPECT_EQ(f.log, (Log{"overlays 10,11"}));
  EXPECT_EQ(ringKinds(f.input), "");

  // Locking cancelled the touches in the HID queue; unlocking never goes below zero.
  f.log.clear();
  f.input.setPassThrough(4, false);
  f.input.unlockInput();
  // One unlock more than there were locks. Were the count to drop to -1, the next lock would only
  // bring it back to 0 and lock nothing.
  f.input.unlockInput();
  EXPECT_EQ(f.input.lockCount(), 0);
  f.hid.update();
  // The cancel that came from locking waits in the HID queue until its update, and carries a
  // single point at 0,0 rather than the place of a real touch.
  EXPECT_EQ(f.log, (Log{"callback cancelled", "frame cancelled 0,0"}));
  f.input.onTouchesBegan(x, y, 1);
  EXPECT_EQ(f.log.back(), "frame began 10,11");
}

TEST(MainFrameInput, DebugMenusTakeTouchesFirst) {
  InputFixture f;
  f.menus.consume = true;
  const int32_t x[] = {1}, y[] = {2};
  f.input.onTouchesBegan(x, y, 1);
  // The overlays still hear of the touch; the menus stop it before the sub-frame.
  EXPECT_EQ(f.log, (Log{"overlays 1,2"}));
  f.menus.consume = false;
  f.host.hasSubFrame = false;
  f.input.onTouchesBegan(x, y, 1);
  // One entry after two touches: the one the menus consumed never reached the ring.
  EXPECT_EQ(ringKinds(f.input), "touch k1 1,2 n1");
  EXPECT_EQ(f.input.lastPointer().x, 1);
  EXPECT_TRUE(f.input.lastPointer().touchDown);
}

TEST(MainFrameInput, NothingBeforeStartOrAfterStop) {
  InputFixture f;
  f.input.stop();
  // Tries both ways in, the raw one through the queues and the direct one, since each has to
  // refuse on its own.
  f.input.inputKey(1, 65, 0);
  f.input.onKeyDown(65, 0);
  f.hid.update();
  EXPECT_TRUE(f.log.empty());
  EXPECT_EQ(f.input.ring().count(), 0);
}

TEST(MainFrameInput, RawInputReachesTheHidQueueAndTheGate) {
  InputFixture f;
  f.input.inputMousePosition(40, 50);
  f.input.inputMouseButton(0, true);
  f.input.inputMousePosition(40, 50);  // unchanged: no move
  f.input.inputMouseButton(2, true);   // middle: no HID event
  f.input.inputMouseButton(0, false);
  // The first argument is the action: 1 for down, 0 for up, 2 for a repeat.
  f.input.inputKey(2, 70, 0);  // a repeat is not passed on
  f.input.inputKey(1, 70, 0);
  f.frameStep();
  EXPECT_EQ(f.log, (Log{"frame move 40,50", "overlays 40,50", "frame began 40,50", "frame ended 40,50",
                        "frame down 70"}));

  // Locked: nothing goes in, but the pointer position is still followed.
  f.log.clear();
  f.input.lockInput();
  // Locking puts a cancel into the HID queue. It is taken out here and its line cleared, so the
  // next check sees only what the calls below cause.
  f.hid.update();
  f.log.clear();
  f.input.inputMousePosition(60, 70);
  f.input.inputWheel(1.0f);
  f.input.unlockInput();
  f.input.inputMouseButton(0, true);
  f.hid.update();
  // The locked move to 60,70 produced no event, yet the click after unlocking reports that place,
  // because the position was followed meanwhile. The wheel step is gone for good.
  EXPECT_EQ(f.log, (Log{"overlays 60,70", "frame began 60,70"}));
}

TEST(MainFrameInput, PadRecordsWaitForTheRenderThreadAndFeedTheGuiMasks) {
  InputFixture f;
  io::GamePadManager pads;
  pads.activate();
  // Replaces the fixture's attachment, which had no pad manager.
  f.input.attach(&f.hid, &pads);
  f.input.inputKey(1, 'W', 0);
  pads.update(0.016f);  // the key is not applied before the render thread takes the records
  f.drainGui();
  EXPECT_EQ(f.gui.hold, 0);

  f.input.applyQueuedInput();
  pads.update(0.016f);
  f.drainGui();
  EXPECT_EQ(f.gui.hold, 1);  // the first action (up) through the keyboard
  EXPECT_EQ(f.gui.press, 1);

  // In mouse-pad mode the GUI gets no masks but the pointer, and a leave once the mode ends.
  f.log.clear();
  pads.setMousePadMode(true);
  f.input.inputMousePosition(7, 8);
  f.input.applyQueuedInput();
  f.drainGui();
  // W has not been released, and the mask stood at 1 before. The 0 was therefore handed over
  // because of the mode, not because the key went up.
  EXPECT_EQ(f.gui.hold, 0);
  EXPECT_TRUE(f.input.hoverActive());
  pads.setMousePadMode(false);
  f.drainGui();
  // The second drain must add nothing: the GUI is told of the leave once, not in each frame after
  // the mode has ended.
  f.drainGui();
  EXPECT_EQ(f.log, (Log{"hover 7,8 flags 111", "leave"}));
  EXPECT_FALSE(f.input.hoverActive());

  // A key that went down before a lock is cleared by it, not applied after the clearing.
  f.input.inputKey(1, 'W', 0);
  f.input.lockInput();
  f.input.inputKey(0, 'W', 0);  // refused while locked
  f.input.unlockInput();
  f.input.applyQueuedInput();
  pads.update(0.016f);
  // The release was refused during the lock, so W would count as held here if locking had not
  // cleared it and the record queued before it.
  EXPECT_EQ(pads.actionHeld(pads.actions()[0]), 0);
}

// The frame time 0.3 times the rate 2.0 gives 0.6, which is split evenly over the delivered
// events, with one update for each: three events get 0.2 each, two get 0.3. With nothing to
// deliver the GUI still gets one update of 0.6, so its animations go on.
TEST(MainFrameInput, GuiDispatchSharesTheFrameTime) {
  struct Case {
    const char* name;
    std::function<void(MainFrameInput&)> push;
    bool busy;
    Log delivered;
    std::vector<float> updates;
  };
  const int32_t x[] = {3, 4}, y[] = {5, 6};
  const Case cases[] = {
      {"empty ring: one update", [](MainFrameInput&) {}, false, {}, {0.6f}},
      {"three events: three thirds", [&](MainFrameInput& in) {
         in.onKeyDown(65, 0);
         in.onChar(97);
         in.onMouseWheel(2.0f);
       }, false, {"key down 65", "char 97", "wheel 2.000000"}, {0.2f, 0.2f, 0.2f}},
      {"a cancel wins over the rest", [&](MainFrameInput& in) {
         in.onKeyDown(65, 0);
         in.onTouchesBegan(x, y, 2);
         in.onTouchesCancelled(x, y, 2);
         in.onKeyUp(65, 0);
       }, false, {"touch k5 3,5 n1"}, {0.6f}},
      {"a hover alone is delivered with the whole frame", [](MainFrameInput& in) { in.onMouseMove(8, 9, 0); },
       false, {"touch k7 8,9 n1"}, {0.6f}},
      {"a hover with other events is dropped", [](MainFrameInput& in) {
         in.onMouseMove(8, 9, 0);
         in.onKeyDown(65, 0);
         in.onKeyUp(65, 0);
       }, false, {"key down 65", "key up 65"}, {0.3f, 0.3f}},
      {"hovers only: the GUI still gets its frame", [](MainFrameInput& in) {
         in.onMouseMove(8, 9, 0);
         in.onMouseMove(9, 9, 0);
       }, false, {}, {0.6f}},
      {"busy: updates without the events", [](MainFrameInput& in) {
         in.onKeyDown(65, 0);
         in.onKeyUp(65, 0);
       }, true, {}, {0.3f, 0.3f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputFixture f;
    f.host.hasSubFrame = false;
    c.push(f.input);
    // Pushing a touch has already written an overlay line; only what the dispatch causes is to be
    // compared.
    f.log.clear();
    f.gui.busy = c.busy;
    f.input.dispatchGuiInput(f.gui, {0.3f, 2.0f, true, 0, true});
    EXPECT_EQ(f.log, c.delivered);
    // Must stop the case when the counts differ, because the loop below indexes both lists by the
    // expected count.
    ASSERT_EQ(f.gui.updates.size(), c.updates.size());
    for (size_t i = 0; i < c.updates.size(); ++i) EXPECT_FLOAT_EQ(f.gui.updates[i], c.updates[i]);
  }
}

// When the ring is full the newest event is refused and the older ones stay: of the keys 1 to 8,
// key 8 is lost.
TEST(MainFrameInput, RingKeepsSevenEvents) {
  InputFixture g;
  g.host.hasSubFrame = false;
  for (int key = 1; key <= 8; ++key) g.input.onKeyDown(key, 0);
  EXPECT_EQ(g.input.ring().count(), 7);
  g.log.clear();
  g.drainGui();
  EXPECT_EQ(g.log, (Log{"key down 1", "key down 2", "key down 3", "key down 4", "key down 5", "key down 6",
                        "key down 7"}));
  EXPECT_EQ(g.input.ring().count(), 0);
}

TEST(FrameCallbacks, OrderHandlesAndRemoval) {
  FrameCallbacks callbacks;
  Log log;
  auto add = [&](int order, const char* name) {
    return callbacks.add<CallbackList::kUpdate>(order, false, [&log, name](float) { log.push_back(name); });
  };
  EXPECT_EQ(add(0, "a"), 1);
  EXPECT_EQ(callbacks.add<CallbackList::kNotify>(0, true, [] {}), 2);  // one counter for every list
  const int64_t b = add(-3, "b");
  add(0, "c");
  add(7, "d");
  add(-3, "e");
  // The first argument picks the half of the list: false runs the orders up to 0, true those above
  // it. A full pass therefore takes two calls, and the sub-frame's turn lies between them.
  callbacks.runUpdate(false, false, 0.0f);
  callbacks.runUpdate(true, false, 0.0f);
  // Equal orders keep the order of registration: b before e at -3, a before c at 0.
  EXPECT_EQ(log, (Log{"b", "e", "a", "c", "d"}));

  // A handle registered twice in one list goes with one remove.
  callbacks.map<CallbackList::kUpdate>().add(9, b, false, [&log](float) { log.push_back("b again"); });
  callbacks.remove<CallbackList::kUpdate>(b);
  log.clear();
  callbacks.runUpdate(false, false, 0.0f);
  callbacks.runUpdate(true, false, 0.0f);
  EXPECT_EQ(log, (Log{"e", "a", "c", "d"}));
  // Paused: only those that run in pause.
  log.clear();
  callbacks.add<CallbackList::kUpdate>(1, true, [&log](float) { log.push_back("in pause"); });
  // The second argument is the pause. The callback d, also above order 0, stays silent because it
  // was not registered to run in pause.
  callbacks.runUpdate(true, true, 0.0f);
  EXPECT_EQ(log, (Log{"in pause"}));
}

TEST(FrameCallbacks, ACallbackMayRemoveItselfWhileTheListRuns) {
  FrameCallbacks callbacks;
  Log log;
  int64_t self = 0;
  // The callback captures self by reference, since the handle is known only once add has returned.
  self = callbacks.add<CallbackList::kUpdate>(0, false, [&](float) {
    log.push_back("once");
    callbacks.remove<CallbackList::kUpdate>(self);
  });
  callbacks.add<CallbackList::kUpdate>(0, false, [&](float) { log.push_back("always"); });
  callbacks.runUpdate(false, false, 0.0f);
  callbacks.runUpdate(false, false, 0.0f);
  // "always" appears for both passes, so removing the entry before it in the middle of the first
  // pass did not make the loop skip it.
  EXPECT_EQ(log, (Log{"once", "always", "always"}));
  EXPECT_EQ(callbacks.map<CallbackList::kUpdate>().size(), 1u);
}

// Each row starts from speed index 0, rate 1.0, debug page 1 and tick mode 0. Page down from index
// 0 wraps to the last index, 4, with rate 0.1. Four presses of F8 end at tick mode 1, since the
// cycle passes 0, 1, 2, 0 and 1.
TEST(MainFrameInput, DebugKeys) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    int modifiers;
    bool debugMode;
    int speedIndex;
    float speedRate;
    int dispDebugMode;
    int tickMode;
    bool paused;
    const char* screenshot;
  };
  const Case cases[] = {
      {"page up twice", {266, 266}, 0, true, 2, 4.0f, 1, 0, false, ""},
      {"page down wraps", {267}, 0, true, 4, 0.1f, 1, 0, false, ""},
      {"F7 toggles the debug page", {296}, 0, true, 0, 1.0f, 0, 0, false, ""},
      {"F8 cycles the tick mode", {297, 297, 297, 297}, 0, true, 0, 1.0f, 1, 1, false, ""},
      {"F9 pauses", {298}, 0, true, 0, 1.0f, 1, 0, true, ""},
      {"print screen takes the configured name", {283}, 0, true, 0, 1.0f, 1, 0, false, "shot.png"},
      {"with a modifier nothing happens", {266, 298, 283}, 2, true, 0, 1.0f, 1, 0, false, ""},
      {"outside debug mode nothing happens", {266, 296, 297, 298, 302}, 0, false, 0, 1.0f, 1, 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputFixture f;
    f.folder.write("brisk.config", "brisk {\nscreenshot_filename: shot.png\n}\n");
    f.file.loadTree();
    f.config.debugMode = c.debugMode;
    for (int key : c.keys) f.input.inputKey(1, key, c.modifiers);
    // The keys are only queued so far, so even the page keys have changed nothing yet.
    EXPECT_EQ(f.input.speedIndex(), 0);  // applied by the render thread's next update
    f.input.applyQueuedInput();
    EXPECT_EQ(f.input.speedIndex(), c.speedIndex);
    EXPECT_FLOAT_EQ(f.config.debugSpeedRate, c.speedRate);
    EXPECT_EQ(f.config.dispDebugMode, c.dispDebugMode);
    EXPECT_EQ(f.input.tickMode(), c.tickMode);
    EXPECT_EQ(f.host.paused, c.paused);
    EXPECT_EQ(f.input.pendingScreenshotName(), c.screenshot);
  }
}

TEST(MainFrameInput, F6ReadsTheConfigurationAgainAndF10StepsOneFrame) {
  InputFixture f;
  f.config.debugMode = true;
  f.folder.write("brisk.config", "brisk {\nscreenshot_filename: a\n}\n");
  f.file.loadTree();
  // The file on disk now says b while the loaded tree still says a. Only a reload can bring b into
  // the screenshot's name.
  f.folder.write("brisk.config", "brisk {\nscreenshot_filename: b\n}\n");
  testing::CapturedLog captured;
  f.input.inputKey(1, 295, 0);
  f.input.inputKey(1, 299, 0);
  // Queued after F6 in the same batch, so the name also shows that the keys are applied in the
  // order they came.
  f.input.inputKey(1, 283, 0);
  f.input.applyQueuedInput();
  EXPECT_EQ(f.log, (Log{"notify", "single step"}));
  EXPECT_TRUE(captured.contains("brisk.config reloaded."));
  EXPECT_EQ(f.input.pendingScreenshotName(), "b");
}

TEST(MainFrameInput, RemoteKeysRunInDebugModeThroughTheHookOrAsInput) {
  InputFixture f;
  f.input.queueRemoteKey(1, 66, 0);
  f.input.runRemoteKeys();  // not in debug mode: they wait
  f.hid.update();
  EXPECT_TRUE(f.log.empty());

  f.config.debugMode = true;
  f.input.runRemoteKeys();
  // Without a hook a remote key travels as raw input, so it reaches the sub-frame only with the
  // queue's update.
  f.hid.update();
  EXPECT_EQ(f.log, (Log{"frame down 66"}));

  f.log.clear();
  f.input.setKeyHook([&](int32_t a, int32_t k, int32_t m) {
    f.log.push_back("hook " + std::to_string(a) + " " + std::to_string(k) + " " + std::to_string(m));
  });
  f.input.queueRemoteKey(1, 67, 2);
  f.input.queueRemoteKey(0, 67, 2);
  f.input.runRemoteKeys();
  // With a hook set the keys arrive during runRemoteKeys itself, releases included, and no queue
  // update is needed.
  EXPECT_EQ(f.log, (Log{"hook 1 67 2", "hook 0 67 2"}));
}

TEST(MainFrameInput, WindowThreadInputWhileTheRenderThreadRuns) {
  // The window's thread moves, clicks, turns the wheel and types while the render thread takes the
  // queued records, drains the HID queue and the GUI ring, and locks and unlocks input (which drops
  // what comes in meanwhile). At the end no button or key is left held, and the last move counts.
  InputFixture f;
  f.host.hasSubFrame = false;
  io::GamePadManager pads;
  pads.activate();
  f.input.attach(&f.hid, &pads);
  std::atomic<bool> done{false};
  std::thread window([&] {
    for (int i = 1; i <= 2000; ++i) {
      // Both coordinates are always equal, so a reader that sees x differ from y has caught a
      // position half written.
      f.input.inputMousePosition(i, i);
      // Alternates between buttons 0 and 1, each released before the next round.
      f.input.inputMouseButton(i % 2, true);
      f.input.inputKey(1, 'W', 0);
      f.input.inputWheel(1.0f);
      f.input.inputMouseButton(i % 2, false);
      f.input.inputKey(0, 'W', 0);
    }
    done = true;
  });
  for (int frame = 0; !done; ++frame) {
    f.input.applyQueuedInput();
    pads.update(0.016f);
    f.hid.update();
    f.drainGui();
    // Locks in only some of the frames, so that input is both dropped and let through during the
    // run.
    if (frame % 7 == 0) {
      f.input.lockInput();
      f.input.unlockInput();
    }
    int32_t x, y;
    f.input.pointerPosition(x, y);
    EXPECT_EQ(x, y);  // never half of one position and half of another
    pads.endFrame();
  }
  // The thread uses the fixture and the done flag by reference, so it must have ended before they
  // go. After the join the final move is also certain to be the last one.
  window.join();
  f.input.inputMousePosition(5, 6);
  f.input.applyQueuedInput();
  EXPECT_EQ(pads.mouseState()->x, 5);
  EXPECT_EQ(pads.mouseState()->y, 6);
  // A lock may have swallowed a press or a release. Neither may leave a button marked as held.
  EXPECT_EQ(pads.mouseState()->liveHeld, 0);
  pads.update(0.016f);
  EXPECT_EQ(pads.actionHeld(pads.actions()[0]), 0);
}

}  // namespace
}  // namespace brisk::fw::frame
