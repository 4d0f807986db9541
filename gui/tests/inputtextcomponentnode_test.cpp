// The icon and the input text: their keys and copies, the password display, and the input text's
// dialog through the real text entry of an offscreen window (typed text and keys pushed into SDL's
// queue, the window's pump and the GUI system's present step), with the menus that are not resident
// blocked while it is open.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/core/guitextinput.h"
#include "gui/core/guitextinput_testing.h"
#include "gui/menu/guimenu.h"
#include "gui/nodes/textnode.h"
#include "gui/tests/picture_fixture.h"
#include "platform/window/tests/sdl_event_pusher.h"
#include "platform/window/text_entry.h"
#include "platform/window/window.h"
#include "gui/widgets/collisionnode.h"
#include "gui/widgets/iconcomponentnode.h"
#include "gui/widgets/inputtextcomponentnode.h"

namespace mk::gui {
namespace {

using nutmeg::NmQID;

// Keeps each answer of the dialog as one string, so a test compares both the outcome and the
// number of calls.
class RecordingInputBehavior : public IGuiInputTextBehavior {
public:
  void onTextEntered(InputTextComponentNode*, const std::string& text, bool accepted) override {
    calls.push_back((accepted ? "accepted " : "refused ") + text);
  }
  std::vector<std::string> calls;
};

class InputTextTest : public ::testing::Test, public testing::PictureFixture {
protected:
  // Both menus get a frame file naming one layer and a layer file for it, placed in the fixture's
  // file table before the loads look for them. They differ only in how they are loaded, which
  // decides whether an open dialog blocks them.
  InputTextTest() {
    // A plain menu and a resident one.
    for (const char* name : {"plain", "keep"}) {
      access.files[std::string("/data/gui/frame/") + name + ".xml"] =
          std::string("<root><menu><hLayer><layer>") + name + "_h</layer></hLayer></menu></root>";
      access.files[std::string("/data/gui/layers/") + name + "_h.gut"] =
          "<Layer><ResolutionWidth>1280</ResolutionWidth><ResolutionHeight>720</ResolutionHeight></Layer>";
    }
    plain = manager->loadMenu("plain");
    keep = manager->loadResidentMenu("keep");
  }
  // The node goes first: it holds a pointer to behavior, which is declared later and would
  // otherwise be destroyed before it. The window must be gone before the video subsystem is
  // released, and that release happens only if openWindow acquired it.
  ~InputTextTest() override {
    node.reset();
    mk::gui::testing::setTextInputDpi(0.0f, 0.0f);
    window.reset();
    if (video) platform::window::releaseVideo();
  }

  // Builds a field that always has a collision child named hit and a text child named shown. The
  // children are only linked when keys carries the matching CollisionName or TextName.
  std::unique_ptr<InputTextComponentNode> load(const std::string& keys) {
    auto made = std::make_unique<InputTextComponentNode>(layer.get(), nullptr);
    made->load(element("<InputTextComponentNode><Name>field</Name><Children>"
                       "<CollisionNode><Name>hit</Name><Size><Width>200</Width><Height>40</Height></Size></CollisionNode>"
                       "<TextNode><Name>shown</Name><Children/></TextNode>"
                       "</Children>" +
                       keys + "</InputTextComponentNode>"));
    return made;
  }
  void openWindow() {
    // Remembered in the fixture so that the destructor releases video even when creating the
    // window fails.
    video = platform::window::acquireVideo();
    ASSERT_TRUE(video);
    window = platform::window::Window::create(platform::window::WindowDesc{});
    ASSERT_NE(window, nullptr);
    mk::gui::testing::setTextInputDpi(96.0f, 96.0f);
  }
  // One frame: the window's pump, the present step (the dialog hears the session), then the node's
  // refresh pass.
  void frame() {
    if (window) window->pumpEvents();
    system->present();
    node->refresh(0.0f, false);
  }
  // Nonzero while the text entry bit is set in the menu's current layer; other reasons for
  // disabling are masked out.
  uint32_t blocked(GuiMenu* menu) const { return menu->currentLayer()->disableWord & GuiLayer::kDisableTextEntry; }
  std::string shown() const { return node->textNode()->asTextNode()->getText(); }

  GuiMenu* plain = nullptr;
  GuiMenu* keep = nullptr;
  std::unique_ptr<InputTextComponentNode> node;
  std::unique_ptr<platform::window::Window> window;
  bool video = false;
  RecordingInputBehavior behavior;
};

TEST_F(InputTextTest, KeysLinksAndCopies) {
  node = load("<TextName>shown</TextName><CollisionName>hit</CollisionName><StringCount>10</StringCount>");
  EXPECT_EQ(node->getType(), 25);
  ASSERT_NE(node->collision(), nullptr);
  ASSERT_NE(node->textNode(), nullptr);
  // StringCount counts characters, and a UTF-8 character takes up to 4 bytes: 10 * 4 = 40. Zero
  // and negative counts fall back to 100 bytes, as the two loads below show.
  EXPECT_EQ(node->maxBytes(), 40) << "room for ten UTF-8 characters, handed to the dialog as its limit";
  EXPECT_EQ(node->labelKey(), 0u) << "no Label";
  EXPECT_EQ(node->title(), "input text");
  EXPECT_EQ(load("<StringCount>0</StringCount>")->maxBytes(), 100);
  EXPECT_EQ(load("<StringCount>-3</StringCount>")->maxBytes(), 100);

  node->setPasswordMode(true);
  node->setOption(2, true);
  // Disabled before the clone on purpose: the copy still comes up with kEnabled set. Option 2 is
  // bit 2 of the flags, the 0x04 expected below.
  node->setInputTextEnabled(false);
  std::unique_ptr<GuiNode> copy(node->clone(nullptr));
  InputTextComponentNode* c = copy->asInputTextComponentNode();
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->collision(), nullptr);
  // The links have to point into the copied tree; a link left on the original's child would dangle
  // once the original is deleted.
  EXPECT_NE(c->collision(), node->collision()) << "the copy's own child";
  EXPECT_EQ(*c->collision()->getName(), NmQID("hit"));
  EXPECT_EQ(c->textNode()->getParent(), copy.get());
  EXPECT_EQ(c->maxBytes(), 40);
  EXPECT_EQ(c->inputFlags(), InputTextComponentNode::kEnabled | InputTextComponentNode::kPassword | 0x04)
      << "option bits copied, the enabled bit not";
}

TEST_F(InputTextTest, TheIconKeepsItsInnerAndOuterChildrenInCopies) {
  IconComponentNode icon(layer.get(), nullptr);
  icon.load(element("<IconComponentNode><Name>icon</Name><Children>"
                    "<ImageNode><Name>in</Name><Children/></ImageNode><ImageNode><Name>out</Name><Children/></ImageNode>"
                    "</Children><InnerName>in</InnerName><OuterName>out</OuterName><Label>card</Label>"
                    "</IconComponentNode>"));
  EXPECT_EQ(icon.getType(), 12);
  ASSERT_NE(icon.inner(), nullptr);
  EXPECT_EQ(*icon.inner()->getName(), NmQID("in"));
  EXPECT_EQ(*icon.outer()->getName(), NmQID("out"));
  EXPECT_NE(icon.labelKey(), 0u);
  std::unique_ptr<GuiNode> copy(icon.clone(nullptr));
  IconComponentNode* c = copy->asIconComponentNode();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->inner()->getParent(), copy.get());
  EXPECT_EQ(c->outer()->getParent(), copy.get());
  EXPECT_EQ(c->labelKey(), icon.labelKey());
  IconComponentNode bare(layer.get(), nullptr);
  // An empty InnerName links nothing, so clone has to cope with a null link as well as a set one.
  bare.load(element("<IconComponentNode><Name>bare</Name><Children/><InnerName></InnerName></IconComponentNode>"));
  std::unique_ptr<GuiNode> bareCopy(bare.clone(nullptr));
  EXPECT_EQ(bareCopy->asIconComponentNode()->inner(), nullptr);
}

TEST_F(InputTextTest, ThePasswordShowsOneStarPerCharacter) {
  // The lead byte decides how many bytes a character spans: F0 takes four, so the emoji and the x
  // give two stars. A byte that cannot start a character ends the count, and the z after 80 or FF
  // gets no star.
  struct Row {
    const char* text;
    bool password;
    const char* shown;
  } rows[] = {
      {"ab\xC3\xA9", true, "***"},  // two letters and a two-byte character
      {"日本", true, "**"},
      {"\xF0\x9F\x98\x80x", true, "**"},
      {"a\x80z", true, "*"},  // counting stops at a continuation byte
      {"a\xFFz", true, "*"},
      {"", true, ""},
      {"ab\xC3\xA9", false, "ab\xC3\xA9"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(InputTextComponentNode::displayText(row.text, row.password), row.shown);
  }
  node = load("<TextName>shown</TextName>");
  node->setPasswordMode(true);
  node->setText("ab\xC3\xA9");
  EXPECT_EQ(shown(), "***");
  // Only the text child gets the stars; the node itself keeps the real text for its callers.
  EXPECT_EQ(node->getText(), "ab\xC3\xA9");
}

TEST_F(InputTextTest, TheDialogAnswersThroughTheRealTextEntry) {
  openWindow();
  enum Ending { kEnter, kEscape };
  struct Row {
    const char* name;
    bool password;
    Ending ending;
    const char* shownInDialog;  // after typing "xy"
    std::vector<std::string> heard;
    const char* text;
    const char* shown;
  } rows[] = {
      {"typed and accepted", false, kEnter, "xy", {"accepted xy"}, "xy", "xy"},
      {"cancelled", false, kEscape, "xy", {"refused old"}, "old", "old"},
      // The field opens empty and shows dots; the stored secret is never offered again.
      {"a password", true, kEnter, "\xE2\x80\xA2\xE2\x80\xA2", {"accepted xy"}, "xy", "**"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    node = load("<TextName>shown</TextName><CollisionName>hit</CollisionName>");
    // Done before the click in both tests that open the dialog, after load has linked the
    // children.
    node->onSetup();
    node->addBehavior(&behavior);
    node->setPasswordMode(row.password);
    node->setText("old");
    // The click names the linked collision child, which is how the node knows that its own field
    // was hit.
    node->onClick(node->collision(), 5, 5);
    ASSERT_TRUE(node->isDialogOpen());
    EXPECT_NE(blocked(plain), 0u);
    EXPECT_EQ(blocked(keep), 0u) << "a resident menu keeps its input";
    // The dialog is reached through a static accessor because the node does not hand it out. There
    // is one active dialog, and the same pointer after the second click shows that it was not
    // replaced.
    GuiTextInputDialog* dialog = GuiTextInputDialog::active();
    ASSERT_NE(dialog, nullptr);
    // A password field opens empty even though old is stored.
    EXPECT_EQ(dialog->shownText(), row.password ? "" : "old");
    // A second click opens nothing more.
    node->onClick(node->collision(), 5, 5);
    EXPECT_EQ(GuiTextInputDialog::active(), dialog);

    platform_test::SdlEventPusher desktop(window.get());
    desktop.text("xy");
    frame();
    // The typed xy replaces the offered old instead of being added to it. In password mode the
    // dialog shows one bullet (E2 80 A2) per character, while the closed field shows stars.
    EXPECT_EQ(dialog->shownText(), row.shownInDialog);
    desktop.key(row.ending == kEnter ? SDL_SCANCODE_RETURN : SDL_SCANCODE_ESCAPE, true);
    // The pump and the present are called one by one, not through frame(), whose refresh would
    // lift the block before the check below can see it.
    window->pumpEvents();
    system->present();
    EXPECT_EQ(behavior.calls, row.heard);
    // The answer and the new text are in place after the present, before the node has been
    // refreshed.
    EXPECT_EQ(node->getText(), row.text);
    EXPECT_EQ(shown(), row.shown);
    EXPECT_NE(blocked(plain), 0u) << "until the refresh pass after the dialog closed";
    node->refresh(0.0f, false);
    EXPECT_EQ(blocked(plain), 0u);
    EXPECT_FALSE(node->isDialogOpen());
    // Releases the key so that the next row does not start with it still held.
    desktop.key(row.ending == kEnter ? SDL_SCANCODE_RETURN : SDL_SCANCODE_ESCAPE, false);
    frame();
    behavior.calls.clear();
    // The next row gets a fresh node, and behavior is registered with that one again.
    node.reset();
  }
}

// openWindow is not called, so there is no window to take text. The refusal is reported from
// inside onClick, with no present needed, and carries the stored text.
TEST_F(InputTextTest, WithoutAWindowTheOpenFailsAndTheTextStays) {
  node = load("<TextName>shown</TextName><CollisionName>hit</CollisionName>");
  node->onSetup();
  node->addBehavior(&behavior);
  node->setText("old");
  node->onClick(node->collision(), 5, 5);
  EXPECT_EQ(behavior.calls, std::vector<std::string>{"refused old"});
  EXPECT_FALSE(node->isDialogOpen());
  EXPECT_EQ(node->getText(), "old");
  // The refresh comes before the check because that pass is where a block would be lifted.
  node->refresh(0.0f, false);
  EXPECT_EQ(blocked(plain), 0u);
  // Disabled, a click opens nothing and tells nobody.
  behavior.calls.clear();
  // Unlike the failed open above, a disabled field does not even report a refusal.
  node->setInputTextEnabled(false);
  node->onClick(node->collision(), 5, 5);
  EXPECT_TRUE(behavior.calls.empty());
  EXPECT_EQ(blocked(plain), 0u);
}

}  // namespace
}  // namespace mk::gui
