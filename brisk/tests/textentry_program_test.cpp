// The text entry as a player sees it, through the real program: run in this process as "dev" on an
// offscreen 640 x 360 window and the software GPU. The application's sub-frame opens the fixture menu
// of three buttons, with a list of three rows above them, and the GUI has IPA P Gothic as its "Common" font; a caller opens the text entry over it and
// the desktop types "abc" and a Japanese word. The frame with the dialog showing the typed text is
// read back from the engine's back buffer and compared with its reference; Enter closes the dialog
// and the caller receives the text once.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "gui/core/guimanager.h"
#include "gui/core/guitextinput.h"
#include "gui/core/guitextinput_testing.h"
#include "brisk/tests/fixture_menu.h"
#include "gui/input/guifocusmanager.h"
#include "gui/menu/guimenu.h"
#include "gui/menu/guitransitionmanager.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/widgetnode.h"
#include "brisk/tests/pack_fixture.h"
#include "brisk/tests/program_screen.h"
#include "brisk/tests/sdl_event_pusher.h"
#include "gui/widgets/listcomponentnode.h"

namespace brisk::fw {
namespace {

constexpr int kTextEntryProgramWidth = 640, kTextEntryProgramHeight = 360;
constexpr double kOffShare = 60.0 / (kTextEntryProgramWidth * kTextEntryProgramHeight);

// A list 400 x 200 at (440, 40) above the buttons: rows 400 x 60 in a view that clips them.
std::string smallList() {
  using testing::hitArea;
  using testing::place;
  using testing::plainImage;
  const std::string item = "<ListItemComponentNode><Name>item</Name>" + place(0, 0, 400, 60) + "<Children>" +
                           plainImage("face", 4, 2, 392, 56, 0.9f, 0.8f, 0.3f) + hitArea("hit", 400, 60) +
                           "</Children><CollisionName>hit</CollisionName></ListItemComponentNode>";
  const std::string view = "<ScrollviewComponentNode><Name>view</Name>" + place(0, 0, 400, 200) +
                           "<ChildMask>true</ChildMask><Children><ComponentNode><Name>content</Name>" +
                           place(0, 0, 400, 200) + "<Children/></ComponentNode>" + hitArea("drag", 400, 200) +
                           "</Children><ViewName>content</ViewName><CollisionName>drag</CollisionName>"
                           "</ScrollviewComponentNode>";
  return "<ListComponentNode><Name>list</Name>" + place(440, 40, 400, 200) + "<Children>" + item + view +
         "</Children><Label/><ItemName>item</ItemName><ViewName>view</ViewName><DefaultXNum>1</DefaultXNum>"
         "</ListComponentNode>";
}

// Steps the run from the main frame's update callbacks (render thread): the late callback acts and
// asks for the capture, the early one of the next update reads that frame back.
class TextEntryProgramDirector : public testing::DirectorSteps {
public:
  void early() {
    if (std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance()) main->config().dispDebugString = false;
    if (!capturePending_) return;
    capturePending_ = false;
    if (!testing::readBackBuffer(typed)) fail("no back buffer to read");
  }

  void late(float frameTime) {
    mk::gui::GuiManager* manager = testing::guiManager();
    if (manager == nullptr || done_.load() || capturePending_) return;
    testing::SdlEventPusher desktop(tovwrap::window());
    clock_ += frameTime;
    if (clock_ > 20.0f) return fail("stuck at step " + std::to_string(step_));
    switch (step_) {
      case 0: {  // the menu is open: its list gets three rows
        mk::gui::GuiMenu* menu = manager->findMenu(nutmeg::NmQID("buttons"));
        if (menu == nullptr || !menu->isActive() || manager->getTransitionManager()->isBusy()) return;
        mk::gui::GuiLayer* layer = menu->currentLayer();
        mk::gui::GuiNode* node = layer ? layer->widgets()[0]->findByName(nutmeg::NmQID("list")) : nullptr;
        mk::gui::ListComponentNode* list = node ? node->asListComponentNode() : nullptr;
        if (list == nullptr || list->createItems(3) != 1) return fail("no list in the menu");
        next(1);
        return;
      }
      case 1:  // the cursor has faded in on the focused button: the caller opens the entry, the desktop types
        if (clock_ > 0.6f) {
          host_ = std::make_unique<mk::gui::GuiTextInputHost>();
          if (!host_->open("", "名前", 16, [this](int32_t result, const std::string& text) {
                ++calls;
                answer = result;
                received = text;
              }))
            return fail("the entry did not open");
          desktop.text("abc");
          desktop.text("日本語");
          next(2);
        }
        return;
      case 2:  // the dialog shows the typed text
        if (clock_ > 0.3f) {
          shown = host_->dialog()->shownText();
          capturePending_ = true;
          next(3);
        }
        return;
      case 3:  // the frame is read back: Enter accepts
        desktop.key(SDL_SCANCODE_RETURN, true);
        desktop.key(SDL_SCANCODE_RETURN, false);
        next(4);
        return;
      default:  // a few frames more, for a second answer to show
        if (calls > 0 && clock_ > 0.3f) {
          closed = mk::gui::GuiTextInputDialog::active() == nullptr;
          host_.reset();
          done_.store(true);
        }
        return;
    }
  }

  int calls = 0;
  int32_t answer = -1;
  std::string received, shown;
  bool closed = false;
  testing::ScreenFrame typed;

private:
  std::unique_ptr<mk::gui::GuiTextInputHost> host_;
  bool capturePending_ = false;
};

TEST(TextEntryProgram, TypedTextShowsInTheDialogOverTheMenuAndEnterAnswersOnce) {
  testing::PackFolder folder;
  std::string dataRoot;
  testing::prepareGuiMenuRun(folder.path(), kTextEntryProgramWidth, kTextEntryProgramHeight, dataRoot);
  if (HasFatalFailure()) return;
  testing::writeFixtureMenu(dataRoot, testing::fixtureLayer(smallList()));
  if (HasFatalFailure()) return;
  testing::writeCommonFont(dataRoot);
  if (HasFatalFailure()) return;
  mk::gui::testing::setTextInputDpi(96.0f, 96.0f);

  TextEntryProgramDirector director;
  testing::runDirected([] { return std::make_unique<testing::FixtureMenuSubFrame>(nullptr); }, director);
  mk::gui::testing::setTextInputDpi(0.0f, 0.0f);
  if (HasFatalFailure()) return;
  EXPECT_EQ(director.shown, "abc日本語");
  EXPECT_EQ(director.calls, 1);
  EXPECT_EQ(director.answer, 1);
  EXPECT_EQ(director.received, "abc日本語");
  EXPECT_TRUE(director.closed);
  testing::expectScreenReference(director.typed, kTextEntryProgramWidth, kTextEntryProgramHeight, "textentry_typed", kOffShare);
  // The dialog's black labels leave the game's next frame its own colours: the left button stays red.
  ASSERT_EQ(director.typed.width, uint32_t(kTextEntryProgramWidth));
  EXPECT_TRUE(testing::nearColour(testing::screenPixel(director.typed, 80, 180), {204, 51, 51}));
}

}  // namespace
}  // namespace brisk::fw
