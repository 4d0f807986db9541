// The in-game text entry as a player uses it: SDL events pushed into the real queue of an offscreen
// window, the window layer's pump routing them into the text-entry session, and the GUI system's
// present step drawing the dialog and handing the session's events to it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "gui/core/guitextinput.h"
#include "gui/core/guitextinput_testing.h"
#include "platform/window/messages.h"
#include "platform/window/text_entry.h"
#include "platform/window/window.h"
#include "brisk/tests/sdl_event_pusher.h"

namespace brisk::fw {
namespace {

using mk::gui::GuiTextInputDialog;
using mk::gui::GuiTextInputHost;

constexpr int32_t kTextEntryWidth = 640, kTextEntryHeight = 480;

// The result starts at -1, which is neither accepted (1) nor cancelled (0), so a completion that
// never ran can be told from either. The call count exposes a repeated answer.
struct Answer {
  int32_t result = -1;
  std::string text;
  int calls = 0;
};

// Gives each test an offscreen window and a GUI system of its own. The tests push SDL events, run
// frame(), and read the dialog or the recorded answer.
class TextEntryTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(platform::window::acquireVideo());
    platform::window::WindowDesc desc;
    desc.width = kTextEntryWidth;
    desc.height = kTextEntryHeight;
    window = platform::window::Window::create(desc);
    ASSERT_NE(window, nullptr);
    system = new mk::gui::GuiSystem;
    system->initialize();
    system->createManager();
    system->setScreenRect(kTextEntryWidth, kTextEntryHeight, 0, 0);
    // 96 DPI is scale 1, so the layout doesn't depend on the display of the machine running the
    // test.
    mk::gui::testing::setTextInputDpi(96.0f, 96.0f);
  }
  void TearDown() override {
    // The host goes first, while the GUI system and window it worked with still exist, and the
    // window goes before video is released. TearDown also runs when an assertion stopped SetUp
    // early, which is why system may still be null.
    host.reset();
    mk::gui::testing::setTextInputDpi(0.0f, 0.0f);
    if (system) system->finalize();
    window.reset();
    platform::window::releaseVideo();
  }

  bool open(const char* initial, int32_t limit, bool masked = false) {
    // Opening again replaces the host and destroys the previous one, so a test can open several
    // entries in turn. The completion captures the fixture and writes into answer, which the test
    // resets itself between entries.
    host = std::make_unique<GuiTextInputHost>();
    return host->open(
        initial, "名前を入力してください", limit,
        [this](int32_t result, const std::string& text) {
          answer.result = result;
          answer.text = text;
          ++answer.calls;
        },
        masked);
  }
  // One frame: the main thread's pump, then the render thread's present.
  void frame() {
    // The pump has to come first: it routes the queued events into the entry's session, and
    // present then hands them to the dialog. In the opposite order, typed text would show one
    // frame late.
    window->pumpEvents();
    system->present();
  }
  // What reached the game's input from the window.
  std::vector<uint32_t> gameMessages() {
    std::vector<uint32_t> out;
    platform::window::MessageRecord m;
    // Passing true removes each message, so a call also empties the queue. Paint, activate, size
    // and move messages concern the window itself and are left out, leaving what could act as game
    // input.
    while (window->peekMessage(m, true)) {
      if (m.message != platform::window::kMsgPaint && m.message != platform::window::kMsgActivate &&
          m.message != platform::window::kMsgSize && m.message != platform::window::kMsgMove)
        out.push_back(m.message);
    }
    return out;
  }
  // Needs an earlier open(). The dialog can still be queried after it has answered, as long as the
  // host lives.
  GuiTextInputDialog* dialog() { return host->dialog(); }

  std::unique_ptr<platform::window::Window> window;
  mk::gui::GuiSystem* system = nullptr;
  std::unique_ptr<GuiTextInputHost> host;
  Answer answer;
};

TEST_F(TextEntryTest, TypedTextAndTheEndingKeysOrButtons) {
  enum Ending { kEnter, kKeypadEnter, kOk, kEscape, kCancel };
  const struct {
    Ending ending;
    int32_t result;
    const char* text;
  } rows[] = {
      {kEnter, 1, "player1"}, {kKeypadEnter, 1, "player1"}, {kOk, 1, "player1"}, {kEscape, 0, ""}, {kCancel, 0, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(int(row.ending));
    // Empties the queue, so that the check at the end of the row sees nothing left from before it.
    gameMessages();
    answer = {};
    ASSERT_TRUE(open("old name", 16));
    testing::SdlEventPusher desktop(window.get());
    desktop.text("player");  // the initial text starts selected: typing replaces it
    desktop.text("1");
    frame();
    EXPECT_EQ(dialog()->shownText(), "player1");
    const GuiTextInputDialog::Layout l = dialog()->layout();
    switch (row.ending) {
      case kEnter: desktop.key(SDL_SCANCODE_RETURN, true); break;
      case kKeypadEnter: desktop.key(SDL_SCANCODE_KP_ENTER, true); break;
      case kEscape: desktop.key(SDL_SCANCODE_ESCAPE, true); break;
      case kOk:
      case kCancel: {
        const int32_t* b = row.ending == kOk ? l.ok : l.cancel;
        // The first two layout values are the button's left and top edge, so this clicks 5 pixels
        // inside it. Press and release both land there.
        desktop.button(SDL_BUTTON_LEFT, true, b[0] + 5, b[1] + 5);
        desktop.button(SDL_BUTTON_LEFT, false, b[0] + 5, b[1] + 5);
        break;
      }
    }
    desktop.key(SDL_SCANCODE_RETURN, true);  // after the answer: dropped
    frame();
    // Releases of keys pressed for the entry stay the entry's, also after it closed.
    desktop.key(SDL_SCANCODE_RETURN, false);
    if (row.ending == kKeypadEnter) desktop.key(SDL_SCANCODE_KP_ENTER, false);
    if (row.ending == kEscape) desktop.key(SDL_SCANCODE_ESCAPE, false);
    frame();
    // One more frame than the key releases need gives a wrongly repeated answer the chance to be
    // counted.
    frame();
    EXPECT_EQ(answer.calls, 1);
    EXPECT_EQ(answer.result, row.result);
    // Cancelling delivers an empty text, neither the typed "player1" nor the initial "old name".
    EXPECT_EQ(answer.text, row.text);
    EXPECT_FALSE(dialog()->isOpen());
    EXPECT_EQ(GuiTextInputDialog::active(), nullptr);
    EXPECT_FALSE(platform::window::isTextEntryActive());
    EXPECT_EQ(gameMessages(), std::vector<uint32_t>{}) << "the entry's keys, text and clicks never reach the game";
  }
  // With the entry closed, typing is the game's again.
  testing::SdlEventPusher desktop(window.get());
  desktop.text("a");
  window->pumpEvents();
  EXPECT_EQ(gameMessages(), std::vector<uint32_t>{platform::window::kMsgChar});
}

TEST_F(TextEntryTest, AJapaneseCompositionIsShownThenCommitted) {
  ASSERT_TRUE(open("", 16));
  testing::SdlEventPusher desktop(window.get());
  // The second argument is the cursor position in characters; the composition has four, so it
  // stands at the end.
  desktop.editing("にほんご", 4);
  frame();
  EXPECT_EQ(dialog()->composition(), "にほんご");
  EXPECT_EQ(dialog()->shownText(), "");
  desktop.key(SDL_SCANCODE_RETURN, true);  // the input method's own Enter: its composition ends
  desktop.editing("", 0);
  desktop.text("日本語");
  frame();
  EXPECT_EQ(dialog()->composition(), "");
  EXPECT_EQ(dialog()->shownText(), "日本語");
  // The Enter pressed during the composition belonged to the input method and must not accept the
  // dialog. After its release, a fresh press does.
  EXPECT_EQ(answer.calls, 0);
  desktop.key(SDL_SCANCODE_RETURN, false);
  desktop.key(SDL_SCANCODE_RETURN, true);
  frame();
  EXPECT_EQ(answer.calls, 1);
  EXPECT_EQ(answer.result, 1);
  EXPECT_EQ(answer.text, "日本語");
}

TEST_F(TextEntryTest, EditingKeysAndTheLimitInUtf16Units) {
  ASSERT_TRUE(open("", 8));
  testing::SdlEventPusher desktop(window.get());
  desktop.text("abcdefghij");  // 10 characters into 8
  frame();
  EXPECT_EQ(dialog()->shownText(), "abcdefgh");
  // The caret stands after "abcdefgh". Backspace removes h, Home and Delete remove a, Right moves
  // behind b, and Shift+Right selects c: "bcdefg" with the selection from 1 to 2.
  desktop.key(SDL_SCANCODE_BACKSPACE, true);
  desktop.key(SDL_SCANCODE_HOME, true);
  desktop.key(SDL_SCANCODE_DELETE, true);
  desktop.key(SDL_SCANCODE_RIGHT, true);
  desktop.key(SDL_SCANCODE_RIGHT, true, KMOD_LSHIFT);
  frame();
  EXPECT_EQ(dialog()->shownText(), "bcdefg");
  EXPECT_EQ(dialog()->selectionStart(), 1);
  EXPECT_EQ(dialog()->selectionEnd(), 2);
  desktop.text("😀😀");  // the selection goes; two units are left, one emoji fits
  desktop.key(SDL_SCANCODE_END, true);
  frame();
  // Without c there are 5 units. The first emoji takes 2 and makes 7; the second would make 9,
  // over the limit of 8, and is dropped whole instead of being split into half a surrogate pair.
  EXPECT_EQ(dialog()->shownText(), "b😀defg");
  desktop.key(SDL_SCANCODE_LEFT, true);
  desktop.key(SDL_SCANCODE_LEFT, true);
  desktop.key(SDL_SCANCODE_LEFT, true);
  desktop.key(SDL_SCANCODE_LEFT, true);
  // From the end, four steps left pass g, f, e and d, which puts the caret just behind the emoji.
  desktop.key(SDL_SCANCODE_BACKSPACE, true);  // the whole emoji
  frame();
  EXPECT_EQ(dialog()->shownText(), "bdefg");
  // The line break is dropped on pasting. With the caret behind b, "bdefg" becomes "bxyzdefg",
  // exactly 8 units.
  SDL_SetClipboardText("xy\nz");
  desktop.key(SDL_SCANCODE_V, true, KMOD_LCTRL);
  desktop.key(SDL_SCANCODE_RETURN, true);
  frame();
  EXPECT_EQ(answer.result, 1);
  EXPECT_EQ(answer.text, "bxyzdefg");
}

TEST_F(TextEntryTest, MaskedFieldsAndInvalidUtf8) {
  ASSERT_TRUE(open("pa\xffss", 0, true));
  // The invalid byte becomes one replacement character, U+FFFD, so five characters give five
  // bullets. The answer below carries the real text, not the bullets.
  EXPECT_EQ(dialog()->shownText(), "•••••");
  testing::SdlEventPusher desktop(window.get());
  // The initial text starts selected; End drops the selection, so the typed character is appended
  // instead of replacing everything.
  desktop.key(SDL_SCANCODE_END, true);
  desktop.text("秘");
  desktop.key(SDL_SCANCODE_RETURN, true);
  frame();
  EXPECT_EQ(answer.text, "pa\xEF\xBF\xBDss秘");
  answer = {};
  ASSERT_TRUE(open("ok", 0, false));
  EXPECT_EQ(dialog()->shownText(), "ok");
  // cancel() reaches the completion at once, without a frame.
  dialog()->cancel();
  EXPECT_EQ(answer.result, 0);
}

TEST_F(TextEntryTest, TheLayoutFollowsTheDisplayDpi) {
  mk::gui::testing::setTextInputDpi(144.0f, 144.0f);
  ASSERT_TRUE(open("", 8));
  const GuiTextInputDialog::Layout l = dialog()->layout();
  // 144 / 96 = 1.5, so the 300 x 100 dialog becomes 450 x 150, centred at (640 - 450) / 2 = 95 and
  // (480 - 150) / 2 = 165. The field grows alike, from 272 x 20 to 408 x 30.
  EXPECT_EQ((std::vector<int32_t>(l.dialog, l.dialog + 4)), (std::vector<int32_t>{95, 165, 450, 150}));
  EXPECT_EQ(l.field[2], 408);
  EXPECT_EQ(l.field[3], 30);
  const GuiTextInputDialog::Layout plain = GuiTextInputDialog::layoutFor(1.0f, 1.0f, 300, 100);
  EXPECT_EQ((std::vector<int32_t>(plain.field, plain.field + 4)), (std::vector<int32_t>{6, 10, 272, 20}));
  EXPECT_EQ((std::vector<int32_t>(plain.ok, plain.ok + 4)), (std::vector<int32_t>{76, 37, 60, 20}));
  EXPECT_EQ((std::vector<int32_t>(plain.cancel, plain.cancel + 4)), (std::vector<int32_t>{157, 37, 60, 20}));
}

TEST(TextEntryWindowless, TheCompletionHearsCancelAndOpenFails) {
  mk::gui::GuiSystem* system = new mk::gui::GuiSystem;
  system->initialize();
  GuiTextInputHost host;
  Answer answer;
  // With no window made, the completion runs inside open(), before it returns false. A caller
  // therefore hears of the failure twice and must be ready for the answer during the call.
  EXPECT_FALSE(host.open("text", "caption", 8, [&](int32_t result, const std::string& text) {
    answer.result = result;
    answer.text = text;
    ++answer.calls;
  }));
  EXPECT_EQ(answer.calls, 1);
  EXPECT_EQ(answer.result, 0);
  EXPECT_EQ(answer.text, "");
  EXPECT_EQ(GuiTextInputDialog::active(), nullptr);
  system->finalize();
}

}  // namespace
}  // namespace brisk::fw
