// Touches through the whole GUI: records handed to the GUI system reach a button of an open menu read
// from its layout, whose behaviours, the manager's click callback and the menu's action controller
// hear the click (the push opens the next menu); a second press, as a right button gives it, cancels
// the held press; a fast drag over the next menu's front collision is a flick that pops it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/input/guitouchmanager.h"
#include "gui/tests/menu_fixture.h"
#include "gui/nodes/widgetnode.h"
#include "gui/widgets/buttoncomponentnode.h"

namespace mk::gui {
namespace {

using nutmeg::NmQID;
using Calls = std::vector<std::string>;

class RecordingButtonBehavior : public IGuiButtonBehavior {
public:
  void onButtonClicked(GuiNode*, const NmQID* id, int32_t, int32_t) override {
    calls.push_back(std::string("clicked ") + id->text);
  }
  void onButtonDown(GuiNode*, const NmQID* id, int32_t, int32_t) override {
    calls.push_back(std::string("down ") + id->text);
  }
  void onButtonTouchEnd(GuiNode*) override { calls.push_back("touchEnd"); }
  Calls calls;
};

std::string placeMenuTouch(int x, int y, int w, int h) {
  return "<Position><X>" + std::to_string(x) + "</X><Y>" + std::to_string(y) + "</Y></Position><Size><X>" +
         std::to_string(w) + "</X><Y>" + std::to_string(h) + "</Y></Size>";
}

class MenuTouchTest : public testing::MenuFixture {
protected:
  void step(std::vector<GuiInputEvent> events, float dt = 0.1f, int32_t fingers = 1) {
    system->setTouchCount(fingers);
    for (const GuiInputEvent& event : events) system->setTouch(&event, 1);
    system->update(dt);
  }
  // Updates until the transitions have finished and the active list has taken their menus.
  void settle() {
    system->update(0.1);
    for (int i = 0; i < 10 && transitions()->isBusy(); ++i) system->update(0.1);
    system->update(0.1);
  }
};

TEST_F(MenuTouchTest, AButtonClickPushesTheNextMenuAndAFlickPopsIt) {
  access.files["/gui/layers/home_h.gut"] =
      "<Layer xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><ResolutionWidth>1280</ResolutionWidth>"
      "<ResolutionHeight>720</ResolutionHeight><Widgets><WidgetNode><Name>page</Name>" +
      placeMenuTouch(0, 0, 1280, 720) + "<Children><ButtonComponentNode><Name>ok</Name>" + placeMenuTouch(100, 100, 200, 100) +
      "<Children><CollisionNode><Name>hit</Name>" + placeMenuTouch(0, 0, 200, 100) +
      "<Children/></CollisionNode></Children><Label/><TextName/><CollisionName>hit</CollisionName>"
      "<ActionParam>go</ActionParam><SeNo>3</SeNo></ButtonComponentNode></Children></WidgetNode></Widgets></Layer>";
  addMenuFile("home", "<hLayer><layer>home_h</layer><triggers><trigger type=\"ActionController\"><actions>"
                      "<action type=\"PushAction\"><nextMenu>next</nextMenu><triggerAction>go</triggerAction>"
                      "</action></actions></trigger></triggers></hLayer>");
  addLayerFile("next_h");
  addMenuFile("next", "<hLayer><layer>next_h</layer><triggers><trigger type=\"FlickController\"><flicks>"
                      "<flick type=\"PopAction\"><direction>right</direction></flick></flicks></trigger>"
                      "</triggers></hLayer>");
  Calls sounds;
  manager->setButtonClickCallback(
      [&](ButtonComponentNode*, int32_t sound) { sounds.push_back("sound " + std::to_string(sound)); });
  system->setMouseMode(1);
  system->setCollisionMode(1);
  GuiMenu* home = load("home");
  ASSERT_TRUE(transitions()->pushMenu(NmQID("home"), 0, 0.0f));
  settle();
  ASSERT_TRUE(home->isActive());
  GuiNode* node = landscapeLayer(home)->widgets()[0]->findByName(NmQID("ok"));
  ButtonComponentNode* button = node != nullptr ? node->asButtonComponentNode() : nullptr;
  ASSERT_NE(button, nullptr);
  ASSERT_NE(button->collision(), nullptr);
  RecordingButtonBehavior behavior;
  button->addBehavior(&behavior);

  // A press held, then a second press elsewhere (the right button's): the first is cancelled.
  step({{150, 150, 0, 1}});
  step({{600, 600, 0, 1}, {600, 600, 0, 1}}, 0.1f, 2);
  step({{150, 150, 0, 2}}, 0.1f, 0);
  EXPECT_EQ(behavior.calls, (Calls{"down go", "touchEnd"}));
  EXPECT_EQ(sounds, Calls{});
  EXPECT_FALSE(transitions()->isBusy());
  step({});
  step({});

  // A press and a slow release on the button: a click, and the push of "next".
  behavior.calls.clear();
  step({{150, 150, 0, 1}});
  step({{150, 150, 0, 2}}, 1.0f);
  EXPECT_EQ(behavior.calls, (Calls{"down go", "clicked go", "touchEnd"}));
  EXPECT_EQ(sounds, Calls{"sound 3"});
  settle();
  GuiMenu* next = manager->findMenu(NmQID("next"));
  ASSERT_NE(next, nullptr);
  EXPECT_TRUE(next->isActive());
  step({});
  step({});

  // A fast drag to the right over the next menu: its flick controller pops it.
  step({{300, 400, 0, 1}});
  step({{500, 400, 0, 4}}, 0.02f);
  step({{700, 400, 0, 2}}, 0.02f);
  EXPECT_TRUE(transitions()->isBusy());
  settle();
  EXPECT_FALSE(next->isActive());
  EXPECT_TRUE(home->isActive());
}

}  // namespace
}  // namespace mk::gui
