/*
 * Drives the manager through its static create and dispose calls and its input calls, and observes
 * the outcome as events on the stage. The fixture creates a 1280 by 720 instance and afterwards
 * polls disposal, which may need many calls while loads and sounds wind down. Resizes, touches,
 * wheel turns and keys reach the listeners during the call itself, while posted events wait for
 * the next update(). The last test does without the fixture, because its content hook has to be
 * set before the instance is created.
 */
#include "brisk/src/flcore/fl_manager.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "mkmedia/tests/soundtest_support.h"
#include "brisk/src/fl/flash/events/FLEventTypes.h"
#include "brisk/src/fl/mx/events/FLResizeEvent_impl.h"
#include "brisk/tests/fl_test_support.h"
#include "brisk/tests/pack_fixture.h"

namespace brisk::flcore {
namespace {

namespace events = fl::flash::events;
using events::FLEvent_impl;
using events::FLFunction;
using Status = fl_manager::InstanceStatus;

// No handle is returned and nothing here removes the listener, so whatever body captures by
// reference must stay valid as long as the target can still send this event.
void listen(events::FLEventDispatcher_impl& target, const fl::FLString& type,
            std::function<void(const fl_shared_ptr<FLEvent_impl>&)> body) {
  bool weak = false;
  target.addListener(type, fl_make_shared<FLFunction>(std::move(body)), false, 0, weak);
}

// A content hook that makes a container with two children and records its calls.
class RecordingHook : public fl_application_hook_decl {
public:
  void onCreationBegins() override { calls += "begin "; }
  void onInstanceCreated(int32_t width, int32_t height) override {
    calls += "created(" + std::to_string(width) + "x" + std::to_string(height) + ") ";
  }
  void onDisposalBegins() override { calls += "disposing "; }
  void onInstanceDestroyed() override { calls += "destroyed "; }
  void onDisposalFinished() override { calls += "finished "; }
  // The listener captures the hook itself, so the hook has to outlive the content root it hands
  // out. rootFrames then counts the enterFrame events that reach the root.
  fl_shared_ptr<fl::flash::display::FLDisplayObject_impl> makeContentRoot() override {
    auto root = fl_make_shared<fl::flash::display::FLDisplayObjectContainer_impl>();
    root->addChild(fl_make_shared<fl::flash::display::FLDisplayObject_impl>());
    root->addChild(fl_make_shared<fl::flash::display::FLDisplayObject_impl>());
    listen(*root, events::event_type::enterFrame, [this](const auto&) { ++rootFrames; });
    return root;
  }
  // Every callback appends a word and a space, so one string comparison checks both which calls
  // came and their order.
  std::string calls;
  int rootFrames = 0;
};

class FlManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    frame = std::make_unique<fw::testing::ScopedMainFrame>(folder.path());
    ASSERT_EQ(fl_manager::createInstance(1280, 720), 1);
    // This is a plain pointer that goes stale once the instance is disposed. A test that disposes
    // and creates again has to fetch it anew.
    instance = fl_manager::current();
    ASSERT_NE(instance, nullptr);
  }
  void TearDown() override {
    // A result of 0 means disposal is still under way. The limit of 1000 tries with 2 ms between
    // them turns a disposal that never ends into about two seconds of waiting instead of a hung
    // run.
    for (int i = 0; i < 1000 && fl_manager::disposeInstance() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Cleared after disposal and not before, because disposal still calls into the hook.
    fl_application_hook = nullptr;
    frame.reset();
  }
  fl::flash::display::FLStage_impl& stage() { return *instance->stage_; }
  // "type" of every event of the types reaching the stage, in order.
  void record(std::initializer_list<const fl::FLString*> types) {
    for (const fl::FLString* type : types)
      listen(stage(), *type, [this](const fl_shared_ptr<FLEvent_impl>& event) { log += event->type.text + " "; });
  }

  fw::testing::PackFolder folder;
  std::unique_ptr<fw::testing::ScopedMainFrame> frame;
  fl_manager_impl* instance = nullptr;
  std::string log;
};

TEST_F(FlManagerTest, ResizeSendsTheOldSizeAndIgnoresZeros) {
  std::vector<std::pair<int32_t, int32_t>> olds;
  listen(stage(), events::event_type::resize, [&](const fl_shared_ptr<FLEvent_impl>& event) {
    auto& resize = static_cast<fl::mx::events::FLResizeEvent_impl&>(*event);
    olds.emplace_back(int32_t(resize.oldWidth), int32_t(resize.oldHeight));
  });
  // A zero in either dimension drops the whole call: no event is sent and the stored size stays,
  // which is why the first real resize below still reports 1280 by 720 as the old size.
  instance->resize(0, 600);
  instance->resize(800, 0);
  EXPECT_TRUE(olds.empty());
  instance->resize(1920, 1080);
  // The same size again is not filtered out. It sends a second event whose old size equals the new
  // one, 1920 by 1080.
  instance->resize(1920, 1080);
  EXPECT_EQ(olds, (std::vector<std::pair<int32_t, int32_t>>{{1280, 720}, {1920, 1080}}));
  EXPECT_EQ(stage().getWidth(), 1920);
  // The resize also updates this global, not just the stage.
  EXPECT_EQ(sScreenHeight, 1080);
}

TEST_F(FlManagerTest, TouchesArriveAsMouseEventsOnly) {
  bool buttonDown = false;
  record({&events::mouse_event_type::mouseDown, &events::mouse_event_type::mouseUp,
          &events::touch_event_type::touchBegin, &events::touch_event_type::touchMove});
  listen(stage(), events::mouse_event_type::mouseDown, [&](const fl_shared_ptr<FLEvent_impl>& event) {
    auto& mouse = static_cast<events::FLMouseEvent_impl&>(*event);
    buttonDown = mouse.buttonDown;
    // The listener sits on the stage, so stage and local coordinates both carry the touch position
    // (10, 20) unchanged.
    EXPECT_EQ(mouse.stageX, 10);
    EXPECT_EQ(mouse.localY, 20);
  });
  bool handled = false;
  instance->touchBegin(10, 20, &handled);
  instance->touchMove(11, 21, &handled);
  instance->touchCancel(11, 21, &handled);
  instance->touchEnd(12, 22, &handled);
  // touchBegin gave mouseDown and touchEnd gave mouseUp. The move and the cancel between them
  // added none of the four recorded types; mouseMove is not recorded, so this says nothing about
  // it.
  EXPECT_EQ(log, "mouseDown mouseUp ");
  EXPECT_TRUE(buttonDown);
  EXPECT_FALSE(handled);
}

TEST_F(FlManagerTest, WheelAndKeyFields) {
  std::vector<int32_t> deltas;
  listen(stage(), events::mouse_event_type::mouseWheel, [&](const fl_shared_ptr<FLEvent_impl>& event) {
    auto& mouse = static_cast<events::FLMouseEvent_impl&>(*event);
    deltas.push_back(mouse.delta);
    EXPECT_EQ(mouse.stageX, -1);
    EXPECT_EQ(mouse.stageY, -1);
  });
  // The fraction is cut off toward zero: 0.5 gives 0 and -1.7 gives -1, where rounding down would
  // give -2. A delta of 0 still sends its event. The null argument shows that callers may leave
  // out the handled flag.
  for (float notches : {0.5f, -1.7f, 3.0f}) instance->mouseWheel(notches, nullptr);
  EXPECT_EQ(deltas, (std::vector<int32_t>{0, -1, 3}));

  const events::FLKeyboardEvent_impl* seen = nullptr;
  listen(stage(), events::keyboard_event_type::keyDown, [&](const fl_shared_ptr<FLEvent_impl>& event) {
    seen = static_cast<const events::FLKeyboardEvent_impl*>(event.get());
  });
  // Modifiers are bits: 6 is 4 + 2 and sets alt and ctrl, 9 is 8 + 1 and sets system and shift.
  // Key 330 has location 3 but 337 has 0, so 337 lies outside the keys that share location 3.
  const struct {
    int32_t key, modifiers, location;
    bool shift, ctrl, alt, system;
  } rows[] = {
      {330, 0, 3, false, false, false, false}, {345, 0, 2, false, false, false, false},
      {337, 0, 0, false, false, false, false}, {65, 6, 0, false, true, true, false},
      {341, 9, 1, true, false, false, true},
  };
  for (const auto& row : rows) {
    seen = nullptr;
    instance->keyDown(row.key, row.modifiers, nullptr);
    ASSERT_NE(seen, nullptr) << row.key;
    EXPECT_EQ(seen->keyLocation, row.location) << row.key;
    EXPECT_EQ(seen->shiftKey, row.shift) << row.key;
    EXPECT_EQ(seen->ctrlKey, row.ctrl) << row.key;
    EXPECT_EQ(seen->altKey, row.alt) << row.key;
    EXPECT_EQ(seen->systemKey, row.system) << row.key;
    // The expected codes come from the same translation functions, so these two checks cover that
    // the results are passed on with the right arguments, not the mapping itself.
    EXPECT_EQ(seen->keyCode, events::translateKeyCode(row.key));
    EXPECT_EQ(seen->charCode, events::translateCharCode(row.key, row.modifiers));
  }
}

TEST_F(FlManagerTest, OnlyAStoppedPropagationCountsAsHandled) {
  bool stop = false;
  listen(stage(), events::mouse_event_type::mouseDown, [&](const fl_shared_ptr<FLEvent_impl>& event) {
    // Set on every event, so the first touch shows that a prevented default alone leaves handled
    // false.
    event->defaultPrevented = true;
    if (stop) event->propagationStopped = true;
  });
  bool handled = false;
  instance->touchBegin(1, 1, &handled);
  EXPECT_FALSE(handled);
  stop = true;
  instance->touchBegin(1, 1, &handled);
  EXPECT_TRUE(handled);
  // From here on nobody stops the event, yet handled stays true from the call before. A caller who
  // wants an answer for a single event has to set the flag to false first.
  stop = false;
  instance->touchBegin(1, 1, &handled);  // never cleared by the runtime
  EXPECT_TRUE(handled);
}

TEST_F(FlManagerTest, PostedEventsArriveInPostingOrderAtTheNextUpdate) {
  const fl::FLString kFirst("first"), kSecond("second"), kLater("later");
  auto target = fl_make_shared<events::FLEventDispatcher_impl>();
  // The listeners belong to the target, so a strong pointer captured in them would make the target
  // keep itself alive.
  const fl_weak_ptr<events::FLEventDispatcher_impl> weakTarget = target;
  for (const fl::FLString* type : {&kFirst, &kSecond, &kLater}) {
    listen(*target, *type, [&, weakTarget](const fl_shared_ptr<FLEvent_impl>& event) {
      log += event->type.text + " ";
      // Posted during a delivery: it waits for the next update.
      if (event->type == kFirst)
        fl_manager::current()->postEvent(fl_lock(weakTarget), fl_make_shared<FLEvent_impl>(kLater));
    });
  }
  std::thread worker([&] {
    fl_manager::current()->postEvent(target, fl_make_shared<FLEvent_impl>(kFirst));
    fl_manager::current()->postEvent(target, fl_make_shared<FLEvent_impl>(kSecond));
  });
  // Joining first guarantees that both events are queued before the update. The empty log then
  // shows that posting from another thread delivers nothing by itself.
  worker.join();
  EXPECT_EQ(log, "");
  instance->update();
  EXPECT_EQ(log, "first second ");
  // "later" was queued while "first" was being delivered, so it missed the update already running
  // and comes now. The third update finds an empty queue and repeats nothing.
  instance->update();
  EXPECT_EQ(log, "first second later ");
  instance->update();
  EXPECT_EQ(log, "first second later ");
}

TEST_F(FlManagerTest, DisposalWaitsForALoadAndASoundFade) {
  // A load that ends only when asked to abort, and a looping sound.
  class AbortingLoader : public fl::flash::net::FLURLLoader_impl {
  public:
    // Holds its worker until the abort request and then 30 ms more, so that disposal has to be
    // polled while a load is still running.
    void loadHttpJob(const fw::thread::JobManager::JobStartInfo&) override {
      while (!abortRequested.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      loadState = kLoadEnded;
    }
  };
  mk_test::ManualSound sound;
  auto loader = fl_make_shared<AbortingLoader>();
  instance->urlLoaderManager_->enqueue(loader, fl_url_loader_manager_impl::Pool::kHttp);
  auto playback = fl_make_shared<fl_sound_manager_impl::Playback>();
  playback->handle = fl_shared_ptr<fw::SoundHandle>(new fw::SoundHandle);
  playback->handle->path = "dc_mono.wav";
  playback->handle->sound = sound.manager->create("dc_mono.wav", mk::sound::kSoundCategory1);
  mk::sound::SoundPlayInfo info;
  // A looping sound does not end by itself, so if it is silent at the end, disposal stopped it.
  info.flags = mk::sound::kSoundPlayLoop | mk::sound::kSoundPlayFinishAfterStop;
  playback->handle->sound->play(info);
  instance->soundManager_->handIn(playback);
  for (int i = 0; i < 20; ++i) {
    sound.tick();
    instance->update();
  }
  // Checked before disposing: without a playing sound and a running thread there would be nothing
  // to wait for, and the test would prove little.
  ASSERT_TRUE(playback->handle->sound->isPlaying());
  EXPECT_FALSE(fltest::startedFlThreads().empty());

  fltest::CapturedFlLog log;
  testing::internal::CaptureStdout();
  int polls = 1;
  int32_t result = fl_manager::disposeInstance();
  // The first poll has to leave the instance in this state, since the load has not finished yet.
  EXPECT_EQ(fl_manager::status(), Status::DISPOSING);
  // The sound is ticked between polls so that its fade can move on. The limit of 2000 polls turns
  // an endless disposal into a failed check.
  while (result == 0 && polls < 2000) {
    sound.tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    result = fl_manager::disposeInstance();
    ++polls;
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, 1);
  // More than two polls show that disposal really waited and did not drop the load and the sound
  // at once.
  EXPECT_GT(polls, 2);
  EXPECT_EQ(fl_manager::status(), Status::NOT_INSTANCED);
  EXPECT_EQ(fl_manager::current(), nullptr);
  int disposeLines = 0;
  for (const auto& line : log.lines()) disposeLines += line == "fl_manager::dispose()";
  // Disposal was polled many times, but its log line belongs to the start and must appear once.
  EXPECT_EQ(disposeLines, 1);
  EXPECT_FALSE(playback->handle->sound->isActive());
  EXPECT_EQ(loader->loadState, 8);
  EXPECT_TRUE(fltest::flThreads().empty()) << fltest::flThreads().front();

  // Created again: a fresh instance with a new background pool.
  ASSERT_EQ(fl_manager::createInstance(640, 480), 1);
  // The pointer taken in SetUp belonged to the disposed instance, and stage() reads through this
  // one.
  instance = fl_manager::current();
  EXPECT_EQ(stage().getWidth(), 640);
  EXPECT_FALSE(fltest::startedFlThreads().empty());
}

TEST(FlManagerLifecycle, HookContentFramesAndDialogs) {
  fw::testing::PackFolder folder;
  fw::testing::ScopedMainFrame frame(folder.path());
  // Without an instance the answer is 1, the same as for a finished disposal, so a polling loop
  // ends at once.
  EXPECT_EQ(fl_manager::disposeInstance(), 1);  // nothing to dispose: nothing reported
  RecordingHook hook;
  fl_application_hook = &hook;
  {
    // The inner scope ends the capture before any frame runs, so the list below covers creation
    // alone. It is compared in full and thus fixes the order in which the parts start.
    fltest::CapturedFlLog log;
    ASSERT_EQ(fl_manager::createInstance(1280, 720), 1);
    const std::vector<std::string> expected = {
        "Initialized fl_manager",           "fl_font_manager::initialize()",
        "Initialized fl_regex_controller: RE2", "Initialized fl_timer_manager",
        "Initialized fl_url_loader_manager", "Initialized fl_sound_manager"};
    EXPECT_EQ(log.lines(), expected);
  }
  fl_manager_impl& instance = *fl_manager::current();
  // The content root is the stage's one child; the two objects inside it are not counted here.
  EXPECT_EQ(instance.stage_->numChildren(), 1);
  for (int i = 0; i < 3; ++i) instance.update();
  EXPECT_EQ(hook.rootFrames, 3);

  // Leaves a dialog marked as open, so that disposal has to close it and put the mode back to 0.
  frame.frame().commonDialogMode = 1;
  // No load or sound was started here, so a single call completes the disposal.
  EXPECT_EQ(fl_manager::disposeInstance(), 1);
  EXPECT_EQ(frame.frame().commonDialogCalls, "close ");
  EXPECT_EQ(frame.frame().commonDialogMode, 0);
  EXPECT_EQ(hook.calls, "begin created(1280x720) disposing destroyed finished ");
  // The hook is a local object, so the global pointer must not keep its address past this test.
  fl_application_hook = nullptr;
}

}  // namespace
}  // namespace brisk::flcore
