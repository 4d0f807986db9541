// The menu API and its system dialogs over the shipped menus and string packs, answered through the
// buttons' click events.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "brisk/fw/menu/menuapi.h"
#include "gui/menu/guimenu.h"
#include "brisk/tests/menuapi_fixture.h"
#include "gui/nodes/numericalnode.h"
#include "gui/widgets/inputtextcomponentnode.h"

namespace brisk::fw {
namespace {

using menu::MenuApi;
using menu::MenuObject;
using testing::MenuApiFixture;

// Loads the "dialog" menu for each test, because the message, confirm, input and code dialogs here
// all show through that one menu. Tests that need another screen load it themselves.
class MenuApiTest : public MenuApiFixture {
protected:
  MenuApiTest() { dialog = load("dialog"); }
  mk::gui::GuiMenu* dialog = nullptr;
};

TEST_F(MenuApiTest, TheSystemMenusRegisterAsleepWithTheirPriorities) {
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->paused, 1);
  EXPECT_EQ(dialog->getPriority(), 6);
  mk::gui::GuiMenu* check = load("filecheck");
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->getPriority(), 0) << "the file check keeps its layout's priority";
  for (const char* name : {"download", "extract", "download2", "exaccount", "exacconfirm", "slideshow", "subtitle",
                           "padconfig"})
    EXPECT_NE(load(name), nullptr) << name;
}

// Follows two dialogs competing for one menu through the whole cycle: waiting, shown, clicked,
// animated out, closed and removed. The second may not start until the first has been closed, not
// merely answered.
TEST_F(MenuApiTest, TwoConfirmsAreSerialisedAndTheResultShowsOnlyAfterThePop) {
  const int first = MenuApi::openConfirmDialogText("first");
  const int second = MenuApi::openConfirmDialogText("second");
  EXPECT_EQ(second, first + 1);
  MenuObject* shown = stepUntilShown(first);
  ASSERT_NE(shown, nullptr);
  // State 0 is the waiting state: the dialog already has a handle and an object but has not got
  // the menu yet.
  EXPECT_EQ(MenuApi::find(second)->state, 0) << "waits for the dialog menu";
  EXPECT_EQ(textOf(dialog, "win_comment"), "first");
  EXPECT_EQ(host.lockCount, 1);
  EXPECT_EQ(host.flags, menu::kMenuDialogFlag);
  EXPECT_EQ(host.onlyActive, gui);

  ASSERT_TRUE(click(dialog, "btn_no"));
  // The click sets the selection on the object at once, while getDialogResult keeps returning -1
  // until the menu has animated out. Callers that poll the result must not take -1 for an answer.
  EXPECT_EQ(shown->selection, 1);
  step();
  EXPECT_EQ(MenuApi::getDialogResult(first), -1) << "not before the menu has animated out";
  // The lock, the flag and the exclusive gui are given back on the step after the click, earlier
  // than the result is handed out.
  EXPECT_EQ(host.lockCount, 0);
  EXPECT_EQ(host.flags, 0);
  EXPECT_EQ(host.onlyActive, nullptr);
  EXPECT_EQ(host.sounds, (std::vector<int32_t>{2})) << "the confirm's negative answer";
  EXPECT_EQ(stepUntilAnswered(first), 1);
  EXPECT_FALSE(dialog->isActive());
  // An answered dialog keeps the menu for as long as nobody closes it, so more steps alone do not
  // let the second one in.
  for (int i = 0; i < 5; ++i) step();
  EXPECT_EQ(MenuApi::getDialogResult(second), -1);
  EXPECT_EQ(MenuApi::find(second)->state, 0) << "the answered dialog still holds the menu";

  // closeDialog only asks for the removal; the steps after it take the object out, and only then
  // is the menu free for the second dialog.
  MenuApi::closeDialog(first);
  step();
  step();
  EXPECT_EQ(MenuApi::find(first), nullptr);
  EXPECT_EQ(MenuApi::getDialogResult(first), -1) << "removed";
  ASSERT_NE(stepUntilShown(second), nullptr);
  EXPECT_EQ(textOf(dialog, "win_comment"), "second");
  ASSERT_TRUE(click(dialog, "btn_yes"));
  EXPECT_EQ(stepUntilAnswered(second), 0);
  // The list adds up over the test: 2 from the first dialog's "btn_no", then 1 from the second
  // one's "btn_yes".
  EXPECT_EQ(host.sounds, (std::vector<int32_t>{2, 1}));
}

// A dialog closed by the program rather than by a button has no answer, so its result has to read
// -1 on each step of the way out and no answer sound may play.
TEST_F(MenuApiTest, ClosingAShowingDialogEndsWithMinusOne) {
  const int handle = MenuApi::openMessageDialogText("going");
  ASSERT_NE(stepUntilShown(handle), nullptr);
  MenuApi::closeDialog(handle);
  // The handle is looked up before each step because the object disappears during one of them; the
  // limit of 30 keeps a dialog that never goes from hanging the test.
  for (int i = 0; i < 30 && MenuApi::find(handle) != nullptr; ++i) {
    EXPECT_EQ(MenuApi::getDialogResult(handle), -1);
    step();
  }
  EXPECT_EQ(MenuApi::find(handle), nullptr);
  EXPECT_EQ(host.lockCount, 0);
  EXPECT_TRUE(host.sounds.empty());
}

TEST_F(MenuApiTest, ADialogWhoseMenuWasNeverRegisteredCloses) {
  const int handle = MenuApi::openAccountConfirm();  // "exacconfirm" is not loaded
  for (int i = 0; i < 5; ++i) step();
  ASSERT_NE(MenuApi::find(handle), nullptr);
  EXPECT_EQ(MenuApi::find(handle)->state, 0);
  // A dialog still in state 0 has no menu to animate out, so one step is enough to remove it.
  MenuApi::closeDialog(handle);
  step();
  EXPECT_EQ(MenuApi::find(handle), nullptr);
  EXPECT_EQ(MenuApi::getDialogResult(handle), -1);
  EXPECT_FALSE(MenuApi::hasObjects());
}

// Shutting down has to cope with three cases at once: "a" is showing, "b" waits for the same menu,
// and the account confirm waits for a menu that was never loaded.
TEST_F(MenuApiTest, FinalizeClosesOpenDialogsAndHandlesKeepGrowing) {
  const int a = MenuApi::openMessageDialogText("a");
  MenuApi::openConfirmDialogText("b");
  MenuApi::openAccountConfirm();  // never registered
  ASSERT_NE(stepUntilShown(a), nullptr);
  int polls = 0;
  // finalize returns 0 while dialogs are still closing and must be called again. Only the gui is
  // updated between the calls, without step(), so the dialogs have to finish through finalize
  // itself.
  while (MenuApi::finalize() == 0) {
    gui->update(10.0);
    ASSERT_LT(++polls, 20);
  }
  EXPECT_FALSE(MenuApi::hasObjects());
  EXPECT_EQ(host.lockCount, 0);
  // Without a pack the lookup falls back to the row's own name.
  EXPECT_EQ(MenuApi::systemText(nutmeg::NmQID("msg_dtc_title")), "msg_dtc_title") << "the pack is gone";
  MenuApi::initialize();
  // The three dialogs took the handles a, a + 1 and a + 2. A larger one after initialize shows
  // that the counter is not reset, so an old handle cannot refer to a new dialog.
  EXPECT_GT(MenuApi::openMessageDialogText("later"), a + 2);
}

TEST_F(MenuApiTest, ANewInitializeDropsWhatAnUnfinishedFinalizeLeft) {
  const int handle = MenuApi::openConfirmDialogText("left open");
  ASSERT_NE(stepUntilShown(handle), nullptr);
  EXPECT_EQ(host.lockCount, 1);
  MenuApi::initialize();
  EXPECT_FALSE(MenuApi::hasObjects());
  EXPECT_EQ(host.lockCount, 0) << "the modal dialog gave the input lock back";
  EXPECT_EQ(MenuApi::getDialogResult(handle), -1);
}

// With no gui to show anything, a dialog must not leave its caller polling forever: the result is
// 0 before the first step. The input text is then empty, not the "typed" it was opened with.
TEST_F(MenuApiTest, WithoutGuiEveryDialogAnswersZeroAtOnce) {
  host.noGui = true;
  const int handle = MenuApi::openInputDialogText("name?", "typed");
  EXPECT_EQ(MenuApi::getDialogResult(handle), 0);
  EXPECT_EQ(MenuApi::getInputText(handle), "");
  MenuApi::closeDialog(handle);
  step();
  EXPECT_FALSE(MenuApi::hasObjects());
}

TEST_F(MenuApiTest, AnInputDialogHandsBackItsText) {
  const int handle = MenuApi::openInputDialogText("name?", "Alice");
  ASSERT_NE(stepUntilShown(handle), nullptr);
  std::vector<mk::gui::InputTextComponentNode*> inputs;
  dialog->collect(inputs, nutmeg::NmQID("input"), &mk::gui::GuiObject::asInputTextComponentNode);
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(inputs[0]->getText(), "Alice");
  // Stands in for typing. The dialog has to read the node's text when it is answered, otherwise it
  // would hand back the "Alice" it was opened with.
  inputs[0]->setText("Bob");
  ASSERT_TRUE(click(dialog, "btn_yes"));
  EXPECT_EQ(stepUntilAnswered(handle), 0);
  EXPECT_EQ(MenuApi::getInputText(handle), "Bob");
  EXPECT_TRUE(host.sounds.empty()) << "the input dialog plays no answer sound";
}

TEST_F(MenuApiTest, CodeAndMessageTexts) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {-10001, "通信エラーが発生しました。電波の良い所でもう一度お試しください。\n(-10001)"},
      {-10003, "サーバーに接続できませんでした。\n(-10003)"},
      {-11000, "通信の準備に失敗しました。\n(-11000)"},
      {-10000, "不明なエラーが発生しました。\n(-10000)"},
      {-20404, "データが見つかりませんでした。\n(-20404)"},
      {-12345, "エラーが発生しました。\n(-12345)"},  // no row: "err_default"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The text is the code's row from the string pack followed by a line break and the code in
    // brackets.
    const int handle = MenuApi::openCodeDialogA(c.code);
    ASSERT_NE(stepUntilShown(handle), nullptr);
    EXPECT_EQ(textOf(dialog, "win_comment"), c.text);
    // The cases share one menu, so each dialog must be gone before the next one opens; otherwise
    // the next would stay waiting in state 0.
    MenuApi::closeDialog(handle);
    for (int i = 0; i < 30 && MenuApi::hasObjects(); ++i) step();
  }
  // A tab in a message is turned into a line break before it is shown.
  const int tabbed = MenuApi::openMessageDialogText("one\ttwo");
  ASSERT_NE(stepUntilShown(tabbed), nullptr);
  EXPECT_EQ(textOf(dialog, "win_comment"), "one\ntwo");
  EXPECT_EQ(MenuApi::systemText(nutmeg::NmQID("msg_dtt_title")), "データ引き継ぎ");
  EXPECT_EQ(MenuApi::systemText(nutmeg::NmQID("no_such_row")), "no_such_row");
}

TEST_F(MenuApiTest, WithoutAStringPackACodeShowsError) {
  while (MenuApi::finalize() == 0) step();
  // With no pack there is not even an "err_default" row, so a fixed "error" takes its place, and
  // the code is still appended.
  EXPECT_EQ(MenuApi::codeText(-20404), "error\n(-20404)");
  host.language = 8;  // "ch" reads the "en" pack, which does not exist: the "us" one
  MenuApi::initialize();
  // The index is that of the pack in use, 2, and not the host's language 8.
  EXPECT_EQ(MenuApi::languageIndex(), 2);
  EXPECT_EQ(MenuApi::codeText(-20404), "The data was not found.\n(-20404)");
}

TEST_F(MenuApiTest, ADownloadScreenFollowsItsRecord) {
  mk::gui::GuiMenu* screen = load("download2");
  ASSERT_NE(screen, nullptr);
  menu::ProgressRecord record;
  // The screen keeps the record's address and reads it again on each step, so the record must live
  // until the dialog has been removed.
  const int handle = MenuApi::openDownloadProgress(&record, {});
  for (int i = 0; i < 10; ++i) step();
  EXPECT_EQ(MenuApi::find(handle)->state, 1) << "waits for a file count";
  record.fileCount = 12;
  ASSERT_NE(stepUntilShown(handle), nullptr);
  const auto number = [&](const char* name) {
    std::vector<mk::gui::NumericalNode*> found;
    screen->collect(found, nutmeg::NmQID(name), &mk::gui::GuiObject::asNumericalNode);
    return found.empty() ? std::string("<none>") : std::string(found.front()->text());
  };
  struct Row {
    int32_t index, total, done;
    const char* rate;
    const char* files;
  } rows[] = {{3, 0, 0, "0", "0003/0012"}, {4, 200, 50, "25", "0004/0012"}, {12, 200, 900, "100", "0012/0012"}};
  // The rate is done / total in percent: 50 of 200 gives 25. A total of 0 gives "0" instead of a
  // division, and 900 of 200 stops at "100". Both file numbers are padded to four digits.
  for (const Row& row : rows) {
    record.fileIndex = row.index;
    record.totalAmount = row.total;
    record.doneAmount = row.done;
    step();
    EXPECT_EQ(number("rate_num"), row.rate);
    EXPECT_EQ(number("file_num"), row.files);
  }
  MenuApi::closeDialog(handle);
  for (int i = 0; i < 30 && MenuApi::hasObjects(); ++i) step();
  EXPECT_FALSE(MenuApi::hasObjects());
  EXPECT_EQ(host.lockCount, 0) << "progress screens do not lock input";
}

TEST_F(MenuApiTest, SlideshowStartIndexAndShuffle) {
  mk::gui::GuiMenu* screen = load("slideshow");
  ASSERT_NE(screen, nullptr);
  const std::vector<menu::SlideshowEntry> slides = {
      {"/slides/01.png", "one", "first"}, {"/slides/02.png", "two", "second"}, {"/slides/03.png", "three", "third"}};
  const int handle = MenuApi::openSlideshow(slides, 1.0f, 0.2f, 5);
  MenuObject* object = stepUntilShown(handle);
  ASSERT_NE(object, nullptr);
  // The start index 5 lies outside the three slides and falls back to 0; wrapping round would have
  // given 2.
  EXPECT_EQ(object->slideIndex, 0);
  EXPECT_EQ(textOf(screen, "title"), "one");
  // The image id is the file name without its folder and extension: "/slides/01.png" becomes "01".
  EXPECT_STREQ(object->slideImageId.text, "01");
  for (int i = 0; i < 20; ++i) step();  // shown 1 s, faded out 0.2 s: the next slide
  EXPECT_EQ(textOf(screen, "title"), "two");

  // A start index of -1 shuffles the slides. The order is ready as soon as the dialog is opened,
  // and since it is random, a sorted copy is compared: each slide must come exactly once.
  const int shuffled = MenuApi::openSlideshow(slides, 1.0f, 0.2f, -1);
  std::vector<int32_t> order = MenuApi::find(shuffled)->slideOrder;
  std::sort(order.begin(), order.end());
  EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(MenuApiTest, AccountScreenMarksTheLinkedService) {
  mk::gui::GuiMenu* screen = load("exaccount");
  ASSERT_NE(screen, nullptr);
  const int handle = MenuApi::openAccountChoice(0x100, false);
  ASSERT_NE(stepUntilShown(handle), nullptr);
  // A node counts as shown only if its parents are visible too; a name without a node counts as
  // not shown.
  const auto shown = [&](const char* name) {
    std::vector<mk::gui::TextNode*> found;
    screen->collect(found, nutmeg::NmQID(name), &mk::gui::GuiObject::asTextNode);
    return !found.empty() && found.front()->isShownInTree();
  };
  EXPECT_TRUE(shown("txt_caution_1"));
  EXPECT_FALSE(shown("txt_caution_2"));
  EXPECT_EQ(textOf(screen, "txt_btnname_1"), "mosk ID");
  EXPECT_EQ(textOf(screen, "title_top"), "アカウント連携");
  ASSERT_TRUE(click(screen, "00_button_2"));
  EXPECT_EQ(stepUntilAnswered(handle), 9) << "the service code";
}

// Leaves the screen once by each button: "btn_15" ends it straight away, while "btn_14" saves
// first and holds the answer back until the host is no longer busy.
TEST_F(MenuApiTest, PadScreenCancelAndOkWhileTheDatabaseSaves) {
  mk::gui::GuiMenu* screen = load("padconfig");
  ASSERT_NE(screen, nullptr);
  host.capture = 5;
  const int cancel = MenuApi::openPadConfig();
  ASSERT_NE(stepUntilShown(cancel), nullptr);
  // The captured number 5 is displayed counted from one, as "6".
  EXPECT_EQ(textOf(screen, "txt_0"), "6");
  ASSERT_TRUE(click(screen, "btn_15"));
  // The result is the number in the button's name.
  EXPECT_EQ(stepUntilAnswered(cancel), 15);
  for (int i = 0; i < 3; ++i) step();
  EXPECT_FALSE(MenuApi::hasObjects()) << "the pad screen closes itself";

  // Drops the calls of the cancelled screen, so the comparison below sees only those of the second
  // one.
  host.calls.clear();
  host.busy = true;
  const int ok = MenuApi::openPadConfig();
  ASSERT_NE(stepUntilShown(ok), nullptr);
  ASSERT_TRUE(click(screen, "btn_14"));
  // Far more steps than the way out needs, so the dialog can only still be there because the host
  // reports busy.
  for (int i = 0; i < 20; ++i) step();
  EXPECT_EQ(MenuApi::find(ok)->state, 4) << "waits for the save";
  EXPECT_EQ(host.calls, (std::vector<std::string>{"pad.edit", "pad.save"}));
  host.busy = false;
  EXPECT_EQ(stepUntilAnswered(ok), 14);
}

}  // namespace
}  // namespace brisk::fw
