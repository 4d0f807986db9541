// The application sub-frame: its set-up and teardown order, the system-dialog queue, the results of
// the game, the services and the FL runtime, and the FL system data in the save database.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "brisk/fw/db/database.h"
#include "brisk/fw/frame/application/flsystemdata.h"
#include "brisk/fw/frame/application/subframeflapplication.h"
#include "brisk/fw/frame/application/systemdialogqueue.h"
#include "brisk/fw/platform/tov/platformapi.h"
#include "brisk/game/iapplication.h"
#include "brisk/src/flcore/fl_manager.h"
#include "brisk/tests/subframe_test_support.h"

namespace brisk::fw {
namespace {

using frame::DialogRequest;
using frame::FlSystemData;
using frame::application::SubFrameFLApplication;
using testing::CallLog;
using testing::SubFrameBench;

// The game's application object, writing "app.<operation>" and answering from its fields.
class RecordingApplication final : public game::IApplication {
public:
  explicit RecordingApplication(CallLog& log) : log_(log) {}
  void onStart() override { log_.push_back("app.start"); }
  void onStop() override { log_.push_back("app.stop"); }
  // Logged at each call, so a set-up that polls the game again leaves one line for each attempt.
  int initialize() override {
    log_.push_back("app.initialize");
    return initializeAnswer;
  }
  int finalize() override {
    log_.push_back("app.finalize");
    return 1;
  }
  // Leaves no log line; a test sees this answer through the sub-frame's own result.
  int update(float) override { return updateAnswer; }
  void postDraw() override { log_.push_back("app.postDraw"); }
  void draw() override { log_.push_back("app.draw"); }
  int onResolutionChanging(int, int) override { return changingAnswer; }
  int onResolutionChanged(int, int) override { return 1; }
  void suspend() override { log_.push_back("app.suspend"); }
  void resume() override { log_.push_back("app.resume"); }
  // The tests change these between polls. An initializeAnswer of 0 makes the sub-frame ask again
  // and 1 lets it finish; an updateAnswer other than 0 is passed on as the sub-frame's result.
  int initializeAnswer = 1, updateAnswer = 0, changingAnswer = 1;

private:
  // Held by reference, so the log has to outlive the application.
  CallLog& log_;
};

// The game's application object registered while the object lives.
struct RegisteredApplication {
  // Members are built before the constructor's body runs, so the address that is registered
  // belongs to a complete object.
  explicit RegisteredApplication(CallLog& log) : app(log) { setApplication(&app); }
  // The body runs before app is destroyed, so the registration is gone while the object still
  // exists.
  ~RegisteredApplication() { setApplication(nullptr); }
  RecordingApplication app;
};

// Disposes the FL runtime the test made.
struct FlRuntime {
  FlRuntime() { EXPECT_EQ(flcore::fl_manager::createInstance(320, 240), 1); }
  ~FlRuntime() {
    // disposeInstance is polled until it answers 1. The bound keeps a runtime that never finishes
    // from hanging the test.
    for (int i = 0; i < 1000 && flcore::fl_manager::disposeInstance() != 1; ++i) {
    }
  }
};

TEST(ApplicationSubFrameTest, SetUpAndTeardownOrder) {
  SubFrameBench bench;
  RegisteredApplication registered(bench.log);
  // The first poll meets a game that is not ready and answers 0; the second goes on from there.
  // That is why app.initialize stands twice in the expected log while the GUI steps stand once.
  registered.app.initializeAnswer = 0;
  SubFrameFLApplication sub(bench.frame());
  // Taken after the constructor, so what was logged before the set-up stays out of the comparison.
  const size_t mark = bench.log.size();
  EXPECT_EQ(sub.onInitialize(0.0f), 0);
  registered.app.initializeAnswer = 1;
  EXPECT_EQ(sub.onInitialize(0.0f), 1);
  EXPECT_NE(frame::systemDialogQueue(), nullptr);
  CallLog setUp = bench.since(mark);
  // The quality settings reach the GUI's low-texture switch and the movie player; only the sub-frame's
  // own calls are checked here.
  std::erase_if(setUp, [](const std::string& line) { return line.rfind("gui.", 0) != 0 && line.rfind("app.", 0) != 0 &&
                                                            line.rfind("engine.", 0) != 0 && line.rfind("vfx.", 0) != 0; });
  // The order matters: the GUI is up and its dialogs are loaded before the game's initialize is
  // called, and the fade-in follows only once the game has answered 1.
  EXPECT_EQ(setUp, (CallLog{"engine.runSettings", "gui.hashLongIds", "gui.initialize(1x1)", "gui.behavior", "gui.load dialog.xml",
                            "gui.load exaccount.xml", "gui.load exacconfirm.xml", "gui.load subtitle.xml",
                            "gui.load padconfig.xml", "app.initialize", "app.initialize", "vfx.fadeIn 0"}));

  const size_t end = bench.log.size();
  // Finalising is polled like the set-up, with 0 meaning that it must be called again.
  while (sub.onFinalize(0.0f) == 0) {
  }
  // The GUI goes first here as well, so the game's finalize runs when the GUI has already been
  // terminated.
  EXPECT_EQ(bench.since(end), (CallLog{"gui.behavior(none)", "gui.terminate", "app.finalize", "vfx.fadeOut 0"}));
  EXPECT_EQ(frame::systemDialogQueue(), nullptr);
}

TEST(ApplicationSubFrameTest, NoRegisteredApplicationFailsTheSetUp) {
  SubFrameBench bench;
  // The registration is global to the process, so it is cleared rather than assumed to be empty.
  setApplication(nullptr);
  SubFrameFLApplication sub(bench.frame());
  EXPECT_EQ(sub.onInitialize(0.0f), -1);
  EXPECT_EQ(sub.onUpdate(0.0f), -1) << "no FL runtime either";
  // The finalise also runs to its end after a set-up that failed.
  while (sub.onFinalize(0.0f) == 0) {
  }
}

TEST(ApplicationSubFrameTest, ResultsOfTheServicesTheGameAndTheFlRuntime) {
  SubFrameBench bench;
  RegisteredApplication registered(bench.log);
  SubFrameFLApplication sub(bench.frame());
  ASSERT_EQ(sub.onInitialize(0.0f), 1);
  EXPECT_EQ(sub.onUpdate(0.0f), -1) << "without the FL runtime";
  {
    // Lives only in this block, so the runtime is disposed of before the finalise below begins.
    FlRuntime fl;
    EXPECT_EQ(sub.onUpdate(0.0f), 0);
    // Written straight into the runtime. An exit code of 0 means that it goes on running, so it is
    // put back before the game's own result is tried.
    flcore::fl_manager::current()->exitCode_ = 3;
    EXPECT_EQ(sub.onUpdate(0.0f), 3) << "the FL runtime's exit code";
    flcore::fl_manager::current()->exitCode_ = 0;
    registered.app.updateAnswer = 7;
    EXPECT_EQ(sub.onUpdate(0.0f), 7) << "the game's result wins over the running FL runtime";
    registered.app.updateAnswer = 0;
    bench.versionCheck->required = true;
    EXPECT_EQ(sub.onUpdate(0.0f), 1) << "an update is required";
    // The update that reports the requirement also clears it, so one request does not end two
    // updates.
    EXPECT_FALSE(bench.versionCheck->required);
    bench.versionCheck->isIdle = false;
    // If the game were updated, 9 would come back; the 0 shows that its answer is not used while
    // the checker is busy.
    registered.app.updateAnswer = 9;
    EXPECT_EQ(sub.onUpdate(0.0f), 0) << "the game waits while the version checker works";
  }
  while (sub.onFinalize(0.0f) == 0) {
  }
}

TEST(ApplicationSubFrameTest, TheFirstResolutionNotificationCreatesTheFlRuntime) {
  SubFrameBench bench;
  RegisteredApplication registered(bench.log);
  SubFrameFLApplication sub(bench.frame());
  ASSERT_EQ(sub.onInitialize(0.0f), 1);
  // A negative answer of the game is passed on as it is, while a positive one is reduced to 1: -2
  // stays -2 and 5 becomes 1.
  registered.app.changingAnswer = -2;
  EXPECT_EQ(sub.onResolutionChanging(640, 360), -2);
  registered.app.changingAnswer = 5;
  EXPECT_EQ(sub.onResolutionChanging(640, 360), 1);
  // The changing call comes before the new size applies and makes no runtime; that is left to the
  // changed call.
  ASSERT_EQ(flcore::fl_manager::current(), nullptr);
  EXPECT_EQ(sub.onResolutionChanged(640, 360), 1);
  ASSERT_NE(flcore::fl_manager::current(), nullptr);
  EXPECT_EQ(sub.onResolutionChanged(800, 600), 1) << "then it is resized";
  int polls = 0;
  while (sub.onFinalize(0.0f) == 0) ++polls;
  EXPECT_EQ(flcore::fl_manager::current(), nullptr) << "finalise disposes it";
}

// A game that ends at its start (a refused command line) is finalised before the window's first
// size reaches the frame: a size that comes after the finalise makes no FL runtime, which nothing
// would dispose before the process's static destructors.
TEST(ApplicationSubFrameTest, ASizeThatComesAfterTheFinaliseMakesNoFlRuntime) {
  SubFrameBench bench;
  RegisteredApplication registered(bench.log);
  SubFrameFLApplication sub(bench.frame());
  ASSERT_EQ(sub.onInitialize(0.0f), 1);
  while (sub.onFinalize(0.0f) == 0) {
  }
  ASSERT_EQ(flcore::fl_manager::current(), nullptr);
  registered.app.changingAnswer = 5;
  // The result is left open, as only the absence of a runtime counts here.
  sub.onResolutionChanged(640, 360);
  EXPECT_EQ(flcore::fl_manager::current(), nullptr);
  // Should the check above fail, this still removes the runtime before later tests run.
  while (flcore::fl_manager::disposeInstance() == 0) {
  }
}

// ---- the system-dialog queue ----

struct OpenCase {
  // Says where the dialog's content comes from: the id, the texts or the number.
  int form;
  // Form and kind together pick the menu call. A pair without a dialog, such as kText with 6,
  // opens nothing.
  int kind;
  const char* call;  // null: nothing opens
};

TEST(SystemDialogQueueTest, EachFormAndKindOpensItsDialog) {
  const OpenCase cases[] = {
      {DialogRequest::kMessageId, 1, "message(id)"}, {DialogRequest::kMessageId, 2, "confirm(id)"},
      {DialogRequest::kMessageId, 5, "choice(id)"},  {DialogRequest::kMessageId, 9, "input(id,t)"},
      {DialogRequest::kText, 1, "message(t)"},       {DialogRequest::kText, 2, "confirm(t)"},
      {DialogRequest::kText, 5, "choice(t,false)"},  {DialogRequest::kText, 9, "input(t,u)"},
      {DialogRequest::kCode, 6, "code(42)"},         {DialogRequest::kCode, 7, "codeA(42)"},
      {DialogRequest::kCode, 8, "codeB(42)"},        {DialogRequest::kCode, 1, nullptr},
      {DialogRequest::kText, 6, nullptr},
  };
  for (const OpenCase& c : cases) {
    CallLog log;
    testing::ScriptedMenuApi menus(log);
    frame::SystemDialogQueue queue;
    auto request = std::make_unique<DialogRequest>();
    request->form = c.form;
    request->kind = c.kind;
    request->id = nutmeg::NmQID("msg");
    // All the content fields are filled, so the logged call shows which of them a form uses: kind
    // 9 takes t and u with kText, but the id and t with kMessageId.
    request->text = "t";
    request->secondText = "u";
    request->code = 42;
    // No row has the kind -1, so it shows that the callback did not run.
    int opened = -1;
    request->opened = [&opened](int kind) { opened = kind; };
    queue.push(std::move(request));
    queue.step(menus);
    SCOPED_TRACE(std::to_string(c.form) + "/" + std::to_string(c.kind));
    if (c.call) {
      EXPECT_EQ(log, CallLog{std::string("menu.open ") + c.call});
      EXPECT_EQ(opened, c.kind);
      EXPECT_EQ(queue.currentHandle(), 1);
    } else {
      // A pair that opens nothing still leaves the queue, without its callback, so it cannot block
      // the requests behind it.
      EXPECT_TRUE(log.empty());
      EXPECT_EQ(opened, -1);
      EXPECT_EQ(queue.currentHandle(), 0);
    }
    EXPECT_EQ(queue.pendingCount(), 0u);
  }
}

struct CompletionCase {
  int kind;
  // What the menu reports for the handle once the dialog has been answered.
  int dialogResult;
  int code;        // the code its callback gets
  bool second;     // through the second callback (kind 4)
};

TEST(SystemDialogQueueTest, CompletionCodes) {
  // Kinds 2, 3 and 9 add one to a dialog result of 0 or 1, and kind 4 adds three, so its result 1
  // arrives as 4. The remaining kinds are tried with one result each.
  const CompletionCase cases[] = {
      {1, 0, 0, false}, {2, 1, 2, false}, {2, 0, 1, false}, {3, 1, 2, false}, {3, 0, 1, false},
      {4, 1, 4, true},  {4, 0, 3, true},  {5, 3, 1, false}, {8, 0, 1, false}, {6, 0, 5, false},
      {7, 2, 5, false}, {9, 1, 2, false}, {9, 0, 1, false},
  };
  for (const CompletionCase& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " result " + std::to_string(c.dialogResult));
    CallLog log;
    testing::ScriptedMenuApi menus(log);
    menus.enteredText = "typed";
    frame::SystemDialogQueue queue;
    auto request = std::make_unique<DialogRequest>();
    request->kind = c.kind;
    // Kinds 3 and 4 open through no row of the table; the queue is given them as opened.
    request->form = c.kind >= 6 && c.kind <= 8 ? DialogRequest::kCode : DialogRequest::kText;
    if (c.kind == 3 || c.kind == 4) {
      request->kind = 1;  // opens as a message, then completes as its own kind
    }
    int got = -1, gotSecond = -1;
    std::string text;
    request->result = [&got](int code) { got = code; };
    request->second = [&gotSecond](int code) { gotSecond = code; };
    // Kind 9 completes through this callback. It writes the same variable as result does, so one
    // check below serves both.
    request->input = [&](int code, const std::string& entered) {
      got = code;
      text = entered;
    };
    // Moving the unique_ptr hands over ownership but leaves the object where it is, so this
    // pointer stays good while the queue holds the request.
    DialogRequest* raw = request.get();
    queue.push(std::move(request));
    queue.step(menus);
    ASSERT_EQ(queue.currentHandle(), 1);
    // Done after the opening, so that only the completion sees kinds 3 and 4; for the others it
    // writes the value already there.
    raw->kind = c.kind;
    // No result is scripted for the handle yet, so this step must leave the callbacks alone.
    queue.step(menus);
    EXPECT_EQ(got, -1) << "still open";
    // Handle 1 is the dialog opened above. Once it has a result, the next step calls back, closes
    // the menu and frees the queue.
    menus.results[1] = c.dialogResult;
    queue.step(menus);
    EXPECT_EQ(c.second ? gotSecond : got, c.code);
    if (c.kind == 9) {
      EXPECT_EQ(text, "typed");
    }
    EXPECT_EQ(log.back(), "menu.close 1");
    EXPECT_EQ(queue.currentHandle(), 0);
  }
}

TEST(SystemDialogQueueTest, AnOpenMenuObjectHoldsTheQueueAndAHandleOfZeroDropsTheRequest) {
  CallLog log;
  testing::ScriptedMenuApi menus(log);
  frame::SystemDialogQueue queue;
  bool called = false;
  for (int i = 0; i < 2; ++i) {
    auto request = std::make_unique<DialogRequest>();
    request->form = DialogRequest::kText;
    request->kind = 1;
    // The text tells the two requests apart: message(0) in the log below shows that the first one
    // pushed is served first.
    request->text = std::to_string(i);
    request->opened = [&called](int) { called = true; };
    request->result = [&called](int) { called = true; };
    queue.push(std::move(request));
  }
  // While a menu object is open, a step neither opens nor drops a request.
  menus.objectOpen = true;
  queue.step(menus);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(queue.pendingCount(), 2u);
  menus.objectOpen = false;
  // The menu now hands out 0, which the queue takes as nothing opened. The first request is used
  // up by this, and the second stays for a later step.
  menus.nextHandle = 0;
  queue.step(menus);
  EXPECT_EQ(log, CallLog{"menu.open message(0)"});
  EXPECT_EQ(queue.pendingCount(), 1u);
  EXPECT_EQ(queue.currentHandle(), 0);
  EXPECT_FALSE(called) << "a request that opened nothing is dropped without its callbacks";
  menus.nextHandle = 5;
  queue.setDelay(2);
  queue.step(menus);
  queue.step(menus);
  EXPECT_EQ(queue.pendingCount(), 1u) << "the delay holds it two frames";
  queue.step(menus);
  EXPECT_EQ(queue.currentHandle(), 5);
  // The opening alone sets this, as no result has been scripted for handle 5.
  EXPECT_TRUE(called);
}

// ---- the FL system data ----

class FlSystemDataTest : public ::testing::Test {
protected:
  void SetUp() override {
    db::Database::create();
    // open is polled until it succeeds; the bound keeps a database that never opens from hanging
    // the test.
    for (int i = 0; i < 10000 && !db::Database::instance()->open(folder.path()); ++i) {
    }
  }
  // Runs before the fixture's members are destroyed, so the database is gone before the folder
  // that holds its files.
  void TearDown() override { db::Database::destroy(); }

  // Polls the operation the way the main frame does until it completes.
  static int finish(FlSystemData& data, int first) {
    int r = first;
    for (int i = 0; i < 100000 && r == 0; ++i) {
      // Repeating the call that began the operation is what polls it. The choice matters, because
      // a save sent during a load is refused with -1 and would end the wait with the wrong result.
      r = data.operation() == FlSystemData::kSave ? data.save() : data.load();
      if (r == 0) std::this_thread::yield();
    }
    return r;
  }

  platform_test::TempFolder folder;
};

TEST_F(FlSystemDataTest, TheTextRoundTripsThroughTheSaveDatabase) {
  FlSystemData saved;
  saved.setText("stage=3;volume=0.5");
  bool completed = false;
  saved.setCompletion([&completed] { completed = true; });
  EXPECT_EQ(finish(saved, saved.save()), 1);
  saved.complete();
  EXPECT_TRUE(completed);
  while (db::Database::instance()->isBusy()) std::this_thread::yield();

  // A fresh database over the same folder reads it back from the file.
  db::Database::destroy();
  // The text can now come only from the file, since the instance that took the save has been
  // destroyed.
  db::Database::create();
  for (int i = 0; i < 10000 && !db::Database::instance()->open(folder.path()); ++i) {
  }
  FlSystemData loaded;
  EXPECT_EQ(finish(loaded, loaded.load()), 1);
  EXPECT_EQ(loaded.text(), "stage=3;volume=0.5");
}

TEST_F(FlSystemDataTest, ASaveDuringALoadIsRefused) {
  FlSystemData data;
  data.setText("x");
  // 0 means started but not finished, which leaves the load pending for the save below to run
  // into.
  EXPECT_EQ(data.load(), 0);
  EXPECT_TRUE(data.loading());
  EXPECT_EQ(data.save(), -1);
  EXPECT_EQ(data.operation(), FlSystemData::kLoad) << "the load goes on";
  // Given 0, the answer of the load, because the -1 of the refused save would end the polling at
  // once.
  EXPECT_EQ(finish(data, 0), 1);
  EXPECT_EQ(data.operation(), FlSystemData::kNone);
}

TEST(FlSystemDataNoDatabaseTest, RefusedWithoutAnOpenDatabase) {
  FlSystemData data;
  EXPECT_EQ(data.save(), -1);
  EXPECT_EQ(data.load(), -1);
  // A refusal leaves no operation behind, so there is nothing to poll afterwards.
  EXPECT_EQ(data.operation(), FlSystemData::kNone);
}

}  // namespace
}  // namespace brisk::fw
