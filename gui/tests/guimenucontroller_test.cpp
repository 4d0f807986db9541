#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/menu/guilayerdefinition.h"
#include "gui/menu/guimenuaction.h"
#include "gui/menu/guimenucontroller.h"
#include "gui/menu/guitransition.h"
#include "gui/tests/menu_fixture.h"
#include "gui/nodes/widgetnode.h"
#include "gui/widgets/guibuttonbehavior.h"
#include "gui/tests/nmlog_capture.h"
#include "gui/widgets/buttoncomponentnode.h"

namespace mk::gui {
namespace {

using nutmeg::NmQID;
using testing::MenuFixture;

class GuiMenuControllerTest : public MenuFixture {
protected:
  // A layer definition read from the children of an "hLayer" element.
  std::unique_ptr<GuiLayerDefinition> readDefinition(const std::string& children) {
    document_.Clear();
    EXPECT_EQ(document_.Parse(("<hLayer>" + children + "</hLayer>").c_str()), tinyxml2::XML_SUCCESS);
    auto definition = std::make_unique<GuiLayerDefinition>(owner());
    definition->read(document_.RootElement());
    return definition;
  }
  // The controller of one "trigger" element.
  MenuController* readTrigger(const std::string& trigger) {
    definition_ = readDefinition("<triggers>" + trigger + "</triggers>");
    return definition_->controllers().empty() ? nullptr : definition_->controllers().front().get();
  }
  ActionController* readActions(const std::string& actions, const std::string& transitions = "") {
    return dynamic_cast<ActionController*>(
        readTrigger("<trigger type=\"ActionController\"><actions>" + actions + "</actions>" + transitions +
                    "</trigger>"));
  }
  GuiMenu* owner() {
    if (owner_ == nullptr) {
      addMenu("own");
      owner_ = load("own");
    }
    return owner_;
  }
  // The flags and direction of the only queued or running menu step.
  const MenuTransitionStep* onlyStep() {
    const auto& list = transitions()->queue().empty() ? transitions()->parallel() : transitions()->queue();
    EXPECT_EQ(transitions()->queueCount() + transitions()->listCount(), 1);
    if (list.empty() || list.front()->steps().empty()) return nullptr;
    return dynamic_cast<const MenuTransitionStep*>(list.front()->steps().front().get());
  }

  tinyxml2::XMLDocument document_;
  std::unique_ptr<GuiLayerDefinition> definition_;
  GuiMenu* owner_ = nullptr;
};

// Keys of a layer definition: integer offsets, float aims, alignments with their fallback, flags true
// only for "true", vectors whose missing children read 0, and the shadow only with a positive alpha.
TEST_F(GuiMenuControllerTest, DefinitionKeys) {
  auto d = readDefinition(
      "<layer>title</layer><backbutton>True</backbutton><backbuttonthrough>true</backbuttonthrough>"
      "<offsetpos><x>10.7</x><y>3</y></offsetpos><cood><a>10.7</a><b>3</b></cood>"
      "<rot><x>1.5</x><y>2</y><z>-3</z></rot><scale><x>0.5</x></scale><center>Nowhere</center>"
      "<lookat><x>1</x><y>2</y></lookat><shadow><a>4</a><b>-5</b><c>0.1</c><d>0.2</d><e>0.3</e><f>0</f></shadow>");
  EXPECT_EQ(d->name, "title");
  EXPECT_EQ(d->backButton, 0);
  EXPECT_EQ(d->backButtonThrough, 1);
  EXPECT_EQ(d->offset, (std::array<float, 2>{10.0f, 3.0f}));
  EXPECT_EQ(d->aim, (std::array<float, 2>{10.7f, 3.0f}));
  EXPECT_EQ(d->rotation, (std::array<float, 3>{1.5f, 2.0f, -3.0f}));
  EXPECT_EQ(d->scale, (std::array<float, 2>{0.5f, 0.0f}));
  EXPECT_EQ(d->centerAlignment, 4);
  EXPECT_EQ(d->eye, (std::array<float, 3>{1.0f, 2.0f, 0.0f}));
  EXPECT_EQ(d->shadowOffset, (std::array<int32_t, 2>{4, -5}));
  EXPECT_EQ(d->shadowOn, 0);
  EXPECT_EQ(d->aimAlignmentGiven, 0);

  d = readDefinition("<backbutton/><offsetpos><x>7</x></offsetpos><center>RightBottom</center>"
                     "<coodcustom>LeftTop</coodcustom><shadow><a>1</a><b>2</b><c>0.5</c><d>0.5</d><e>0.5</e>"
                     "<f>0.25</f></shadow>");
  EXPECT_EQ(d->backButton, 0);
  EXPECT_EQ(d->offset, (std::array<float, 2>{7.0f, 0.0f}));
  EXPECT_EQ(d->scale, (std::array<float, 2>{1.0f, 1.0f}));
  EXPECT_EQ(d->centerAlignment, 8);
  EXPECT_EQ(d->aimAlignment, 0);
  EXPECT_EQ(d->aimAlignmentGiven, 1);
  EXPECT_EQ(d->shadowOn, 1);
  EXPECT_EQ(d->shadowColor, (std::array<float, 4>{0.5f, 0.5f, 0.5f, 0.25f}));

  d = readDefinition("");
  EXPECT_EQ(d->centerAlignment, 4);
  EXPECT_EQ(d->name, "");
}

// Loading puts the layer under the menu, sets it up for the orientation and writes the placement in:
// the offset, rotation and scale, the pivot, the 3-D aim (given, unless an aim alignment was written,
// which takes its place) and eye, and the shadow when it is on.
TEST_F(GuiMenuControllerTest, LoadPlacesTheLayer) {
  addLayerFile("placed");
  const struct {
    const char* extra;
    bool aimGiven;
    int32_t aimAlignment;
    bool shadow;
  } rows[] = {{"", true, 4, false},
              {"<coodcustom>LeftBottom</coodcustom><shadow><a>3</a><b>4</b><c>0</c><d>0</d><e>0</e><f>0.5</f></shadow>",
               false, 6, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.extra);
    auto d = readDefinition(std::string("<layer>placed</layer><offsetpos><x>12</x><y>-8</y></offsetpos>"
                                        "<rot><x>5</x><y>10</y><z>0</z></rot><scale><x>2</x><y>0.5</y></scale>"
                                        "<cood><x>100</x><y>50</y></cood><lookat><x>1</x><y>2</y><z>3</z></lookat>") +
                            row.extra);
    d->load(0, false);
    GuiLayer* layer = d->layer;
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->menu, owner());
    EXPECT_EQ(layer->orientation, 0);
    EXPECT_EQ(layer->definitionOffset, (std::array<float, 2>{12.0f, -8.0f}));
    EXPECT_EQ(layer->rotation, (std::array<float, 3>{5.0f, 10.0f, 0.0f}));
    EXPECT_EQ(layer->scale, (std::array<float, 2>{2.0f, 0.5f}));
    EXPECT_EQ(layer->aim, (std::array<float, 2>{100.0f, 50.0f}));
    EXPECT_EQ(layer->eye, (std::array<float, 3>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(layer->aimGiven, row.aimGiven);
    EXPECT_EQ(layer->aimAlignment, row.aimAlignment);
    EXPECT_EQ(layer->shadowEnabled, row.shadow);
    manager->unloadMenu(owner()->getId());
    owner_ = nullptr;
  }
  auto missing = readDefinition("<layer>absent</layer><triggers><trigger type=\"FlickController\"/></triggers>");
  nutmeg::testing::captureLog();
  missing->load(1, false);
  EXPECT_EQ(missing->layer, nullptr);
}

// Controllers by the "type" that leads the trigger's attributes, in document order.
TEST_F(GuiMenuControllerTest, TriggersMakeControllersInOrder) {
  auto d = readDefinition(
      "<triggers><trigger type=\"ActionController\"/><trigger name=\"x\" type=\"FlickController\"/>"
      "<trigger type=\"Unknown\"/><trigger type=\"FlickController\"/><trigger type=\"ActionController\"/>"
      "<trigger type=\"SwipeController\"><nextMenu>next</nextMenu><prevMenu>back</prevMenu></trigger>"
      "<trigger/></triggers>");
  std::vector<int32_t> kinds;
  for (const auto& controller : d->controllers()) kinds.push_back(controller->kind());
  EXPECT_EQ(kinds, (std::vector<int32_t>{0, 1, 0, 2}));
  auto* swipe = dynamic_cast<SwipeController*>(d->controllers()[3].get());
  ASSERT_NE(swipe, nullptr);
  EXPECT_EQ(swipe->nextMenu, NmQID("next"));
  EXPECT_EQ(swipe->previousMenu, NmQID("back"));
  EXPECT_FALSE(d->controllers()[0]->wantsCollisionNotifications());
  EXPECT_TRUE(d->controllers()[1]->wantsCollisionNotifications());
}

// "trasitions": the first "trasition" and every element after it, by exact keyword.
TEST_F(GuiMenuControllerTest, TransitionKeywords) {
  const struct {
    const char* transitions;
    uint32_t flags;
  } rows[] = {
      {"<trasitions><trasition>alpha</trasition><trasition>slideleft</trasition></trasitions>", 0x09},
      {"<trasitions><trasition>alpha</trasition><other>slideup</other><trasition>Slide</trasition></trasitions>",
       0x11},
      {"<trasitions><before>alpha</before><trasition>slide</trasition><trasition/></trasitions>", 0x02},
      {"<trasitions><trasition>fade</trasition><trasition>slidedown</trasition><trasition>slideright</trasition>"
       "</trasitions>",
       0x24},
      {"", 0},
  };
  for (const auto& row : rows) {
    MenuController* controller = readTrigger(std::string("<trigger type=\"FlickController\">") + row.transitions +
                                             "</trigger>");
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->flags(), row.flags) << row.transitions;
  }
}

// Actions by type: each reads its own elements, its trigger id and its index; unknown ones are skipped
// but leave the index count as it is.
TEST_F(GuiMenuControllerTest, ActionsRead) {
  ActionController* controller = readActions(
      "<action type=\"PushAction\"><nextMenu>shop</nextMenu><triggerAction>go</triggerAction></action>"
      "<action type=\"Bogus\"/><action name=\"n\" type=\"PopAction\"/>"
      "<action type=\"ReplaceAction\"><nextMenu>next</nextMenu><showWidget>a</showWidget><showWidget>a</showWidget>"
      "<showWidget/><hideNextWidget>b</hideNextWidget></action>"
      "<action type=\"RollOverAction\"><switchWidget>glow</switchWidget></action>"
      "<action type=\"DialogAction\"><openMenu/><openMenu type=\"3\" no=\"9\">dialog</openMenu>"
      "<openMenu>other</openMenu></action>");
  ASSERT_NE(controller, nullptr);
  const auto& actions = controller->actions();
  ASSERT_EQ(actions.size(), 4u);
  auto* push = dynamic_cast<PushAction*>(actions[0].get());
  ASSERT_NE(push, nullptr);
  EXPECT_EQ(push->nextMenu, NmQID("shop"));
  EXPECT_EQ(push->triggerId(), NmQID("go"));
  EXPECT_EQ(push->indexId(), NmQID("0"));
  auto* replace = dynamic_cast<ReplaceAction*>(actions[1].get());
  ASSERT_NE(replace, nullptr);
  EXPECT_EQ(replace->indexId(), NmQID("1"));
  EXPECT_EQ(replace->show, (std::vector<NmQID>{NmQID("a")}));
  EXPECT_EQ(replace->hideNext, (std::vector<NmQID>{NmQID("b")}));
  EXPECT_TRUE(replace->triggerId().isEmpty());
  auto* rollOver = dynamic_cast<WidgetAction*>(actions[2].get());
  ASSERT_NE(rollOver, nullptr);
  EXPECT_EQ(rollOver->eventKind(), MenuAction::RollOver);
  auto* dialog = dynamic_cast<DialogAction*>(actions[3].get());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->openMenu, NmQID("dialog"));
  EXPECT_EQ(dialog->type, 3);
  EXPECT_EQ(dialog->number, 9);
}

// An action without "triggerAction" answers buttons whose action parameter is empty; roll-over and
// roll-out actions answer only their own events.
TEST_F(GuiMenuControllerTest, ClicksRunActionsOfTheirId) {
  addMenu("shop");
  addMenu("tip");
  ActionController* controller = readActions(
      "<action type=\"PushAction\"><nextMenu>shop</nextMenu></action>"
      "<action type=\"RollOverAction\"><triggerAction>tip</triggerAction></action>"
      "<action type=\"PushAction\"><nextMenu>tip</nextMenu><triggerAction>tip</triggerAction></action>");
  ASSERT_NE(controller, nullptr);
  const NmQID other("other");
  controller->onButtonClicked(nullptr, &other, 0, 0);
  EXPECT_FALSE(transitions()->isBusy());
  controller->onButtonOver(nullptr, 0, 0);  // no button facet: the empty id, no roll-over action of it
  EXPECT_FALSE(transitions()->isBusy());
  const NmQID none;
  controller->onButtonClicked(nullptr, &none, 0, 0);
  const MenuTransitionStep* step = onlyStep();
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->getMenu()->getId(), NmQID("shop"));
  const NmQID tip("tip");
  controller->onButtonClicked(nullptr, &tip, 0, 0);
  EXPECT_EQ(transitions()->queueCount(), 2);
}

// The action controller listens to the layer's buttons from the menu's opened hook to its close
// start; a roll-over reads the action parameter from the button itself.
TEST_F(GuiMenuControllerTest, ActionControllersListenToTheLayersButtonsWhileOpen) {
  access.files["/gui/layers/buttons.gut"] =
      "<Layer><ResolutionWidth>1280</ResolutionWidth><ResolutionHeight>720</ResolutionHeight><Widgets>"
      "<WidgetNode><Name>w</Name><Children></Children></WidgetNode></Widgets></Layer>";
  addMenuFile("buttons", "<hLayer><layer>buttons</layer><triggers><trigger type=\"ActionController\"><actions>"
                         "<action type=\"RollOverAction\"><showWidget>glow</showWidget>"
                         "<triggerAction>go</triggerAction></action><action type=\"PushAction\">"
                         "<nextMenu>next</nextMenu><triggerAction>go</triggerAction></action></actions></trigger>"
                         "</triggers></hLayer>");
  addMenu("next");
  GuiMenu* menu = load("buttons");
  GuiLayer* layer = landscapeLayer(menu);
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(layer->widgets().size(), 1u);
  auto* button = new ButtonComponentNode(layer, nullptr);
  button->setActionParam(NmQID("go"));
  layer->widgets()[0]->addChild(button);
  auto* controller = dynamic_cast<ActionController*>(menu->landscapeDefinition->controllers()[0].get());
  ASSERT_NE(controller, nullptr);

  EXPECT_TRUE(button->behaviors().empty());
  ASSERT_TRUE(transitions()->pushMenu(NmQID("buttons"), 0, 0.0f));
  ASSERT_EQ(button->behaviors(), (std::vector<IGuiButtonBehavior*>{controller}));
  button->behaviors()[0]->onButtonOver(button, 0, 0);  // the roll-over action: nothing to show, no push
  EXPECT_FALSE(transitions()->isBusy());
  const NmQID go("go");
  button->behaviors()[0]->onButtonClicked(button, &go, 0, 0);
  EXPECT_EQ(transitions()->queueCount(), 1);
  transitions()->clear();
  ASSERT_TRUE(transitions()->popMenu(NmQID("buttons"), 0, 0.0f));
  EXPECT_TRUE(button->behaviors().empty());
}

// Showing, hiding and switching the widgets of an id: a widget without a timeline is shown or hidden
// at once (a switch flips it); one with a timeline plays its in or out label, and a switch goes by its
// current label: "in_start" and visible hides, "in_start" not visible or "out_start" shows, any other
// label leaves it as it is. A widget action's lists run these on a click.
TEST_F(GuiMenuControllerTest, WidgetsOfAnIdShowHideAndSwitch) {
  std::string keys;
  int frame = 0;
  for (const char* label : {"in_start", "out_start", "idle"}) {
    keys += "<AnimationKey><Frame>" + std::to_string(frame) + "</Frame><LabelType>Play</LabelType><Label>" + label +
            "</Label></AnimationKey><AnimationKey><Frame>" + std::to_string(frame + 5) +
            "</Frame><LabelType>Stop</LabelType><Label>" + label + "_end</Label></AnimationKey>";
    frame += 10;
  }
  access.files["/gui/layers/tagged.gut"] =
      "<Layer xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><ResolutionWidth>1280</ResolutionWidth>"
      "<ResolutionHeight>720</ResolutionHeight><Widgets>"
      "<WidgetNode><Name>timed</Name><Tag>t</Tag><Children></Children><TimeLine><Fps>30</Fps><KeyFrameListContainer>"
      "<AnimationKeyFrameListBase xsi:type=\"AnimationKeyFrameListOfLabelKey\"><Keys>" +
      keys +
      "</Keys></AnimationKeyFrameListBase></KeyFrameListContainer></TimeLine></WidgetNode>"
      "<WidgetNode><Name>plain</Name><Tag>t</Tag><Children></Children></WidgetNode>"
      "<WidgetNode><Name>other</Name><Tag>u</Tag><Children></Children></WidgetNode></Widgets></Layer>";
  addMenuFile("tagged", "<hLayer><layer>tagged</layer><triggers><trigger type=\"ActionController\"><actions>"
                        "<action type=\"WidgetAction\"><switchWidget>t</switchWidget>"
                        "<triggerAction>flip</triggerAction></action></actions></trigger></triggers></hLayer>");
  GuiMenu* menu = load("tagged");
  GuiLayer* layer = landscapeLayer(menu);
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(layer->widgets().size(), 3u);
  WidgetNode* timed = layer->widgets()[0];
  WidgetNode* plain = layer->widgets()[1];
  WidgetNode* other = layer->widgets()[2];
  ASSERT_NE(timed->getTimeline(), nullptr);
  ASSERT_EQ(plain->getTimeline(), nullptr);
  struct Row {
    const char* what;
    GuiWidgetChange change;
    bool visible;        // before
    const char* label;   // the label the timed widget plays before
    const char* labelAfter;
    bool plainAfter;     // the plain widget's visibility after
  } rows[] = {
      {"show", GuiWidgetChange::Show, false, "idle", "in_start", true},
      {"hide", GuiWidgetChange::Hide, true, "idle", "out_start", false},
      {"switch a shown widget in its in label: hide", GuiWidgetChange::Switch, true, "in_start", "out_start", false},
      {"switch a hidden widget in its in label: show", GuiWidgetChange::Switch, false, "in_start", "in_start", true},
      {"switch in the out label: show", GuiWidgetChange::Switch, true, "out_start", "in_start", false},
      {"switch in another label: unchanged", GuiWidgetChange::Switch, true, "idle", "idle", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    timed->getTimeline()->stop();
    for (WidgetNode* node : {timed, plain, other}) row.visible ? node->show() : node->hide();
    ASSERT_TRUE(timed->getTimeline()->play(NmQID(row.label)));
    guiChangeWidgets(menu, NmQID("t"), row.change);
    EXPECT_EQ(timed->getTimeline()->getLabel(), NmQID(row.labelAfter));
    EXPECT_EQ(plain->isVisible(), row.plainAfter);
    EXPECT_EQ(other->isVisible(), row.visible) << "another id is left alone";
  }
  // The same switch through the action on a click.
  for (WidgetNode* node : {timed, plain}) node->hide();
  auto* controller = dynamic_cast<ActionController*>(menu->landscapeDefinition->controllers()[0].get());
  ASSERT_NE(controller, nullptr);
  const NmQID flip("flip");
  controller->onButtonClicked(nullptr, &flip, 0, 0);
  EXPECT_TRUE(plain->isVisible());
  EXPECT_FALSE(timed->isVisible()) << "still in another label: left as it is";
}

// Flicks turn a set slide bit into their direction's bit; pops keep the flags as they are.
TEST_F(GuiMenuControllerTest, FlickFlags) {
  addMenu("next");
  const struct {
    const char* type;
    const char* direction;
    int32_t code;
    uint32_t flags;
  } rows[] = {{"PushAction", "up", 1, 0x11},        {"PushAction", "down", 2, 0x21},
              {"ReplaceCrossAction", "right", 3, 0x05}, {"ReplaceAction", "left", 4, 0x09},
              {"PopAction", "up", 1, 0x03}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.type + std::string(" ") + row.direction);
    transitions()->clear();
    auto* flick = dynamic_cast<FlickController*>(readTrigger(
        std::string("<trigger type=\"FlickController\"><flicks><flick type=\"") + row.type +
        "\"><nextMenu>next</nextMenu><direction>" + row.direction +
        "</direction></flick><flick type=\"PushAction\"><direction>Up</direction></flick></flicks>"
        "<trasitions><trasition>alpha</trasition><trasition>slide</trasition></trasitions></trigger>"));
    ASSERT_NE(flick, nullptr);
    ASSERT_EQ(flick->flicks().size(), 2u);
    EXPECT_EQ(flick->flicks()[1]->direction, 0);
    flick->onFlick(nullptr, row.code % 4 + 1);  // another direction: nothing
    EXPECT_FALSE(transitions()->isBusy());
    flick->onFlick(nullptr, row.code);
    ASSERT_TRUE(transitions()->isBusy());
    const auto& list = transitions()->queue().empty() ? transitions()->parallel() : transitions()->queue();
    for (const auto& step : list.front()->steps()) EXPECT_EQ(step->flags(), row.flags);
  }
}

// A delayed open runs once the menu's scaled time has reached the delay, with the default time when
// its own is 0, and the action finishes in that frame; a new trigger restarts every entry.
TEST_F(GuiMenuControllerTest, DelayedOpenCloseAction) {
  addMenu("later");
  ActionController* controller = readActions(
      "<action type=\"OpenCloseAction\"><openMenu delay=\"0.5\" priority=\"7\">later</openMenu>"
      "<triggerAction>go</triggerAction></action>",
      "<trasitions><trasition>alpha</trasition></trasitions>");
  ASSERT_NE(controller, nullptr);
  auto* action = dynamic_cast<OpenCloseAction*>(controller->actions()[0].get());
  ASSERT_NE(action, nullptr);
  const NmQID go("go");
  controller->onButtonClicked(nullptr, &go, 0, 0);
  EXPECT_EQ(action->running, 1);
  controller->update(nullptr, 0.3f);
  EXPECT_FALSE(transitions()->isBusy());
  controller->onButtonClicked(nullptr, &go, 0, 0);  // starts again from 0
  controller->update(nullptr, 0.3f);
  EXPECT_FALSE(transitions()->isBusy());
  controller->update(nullptr, 0.2f);
  const MenuTransitionStep* step = onlyStep();
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->getMenu()->getId(), NmQID("later"));
  EXPECT_EQ(step->flags(), 0x01u);
  EXPECT_EQ(step->getMenu()->getPriority(), 7);
  EXPECT_EQ(action->running, 0);
  transitions()->update(0.0f);
  transitions()->update(0.1f);
  EXPECT_FLOAT_EQ(step->elapsed(), 0.1f);
  transitions()->update(0.15f);
  EXPECT_FLOAT_EQ(step->elapsed(), 0.2f);  // the default time
}

// Two "openMenu" entries for one menu make one entry with the second priority and the first delay and
// time; a "switchMenu" entry loads and opens a menu that is not loaded, and closes an open one.
TEST_F(GuiMenuControllerTest, OpenCloseEntries) {
  addMenu("side");
  ActionController* controller = readActions(
      "<action type=\"OpenCloseAction\"><openMenu delay=\"0.25\" time=\"0.5\" priority=\"1\">pop</openMenu>"
      "<openMenu delay=\"2\" time=\"3\" priority=\"4\">pop</openMenu><openMenu/>"
      "<closeMenu delay=\"1\">gone</closeMenu><closeMenu>gone</closeMenu>"
      "<switchMenu priority=\"5\">side</switchMenu><switchMenu>side</switchMenu>"
      "<showWidget menu=\"pop\">w</showWidget><showWidget menu=\"pop\">w</showWidget><showWidget>x</showWidget>"
      "<hideWidget menu=\"own\">w</hideWidget></action>");
  ASSERT_NE(controller, nullptr);
  auto* action = dynamic_cast<OpenCloseAction*>(controller->actions()[0].get());
  ASSERT_NE(action, nullptr);
  ASSERT_EQ(action->opens.size(), 1u);
  EXPECT_EQ(action->opens[0].priority, 4);
  EXPECT_FLOAT_EQ(action->opens[0].delay, 0.25f);
  EXPECT_FLOAT_EQ(action->opens[0].time, 0.5f);
  EXPECT_EQ(action->closes.size(), 1u);
  EXPECT_EQ(action->switches.size(), 1u);
  EXPECT_EQ(action->showWidgets.size(), 1u);
  EXPECT_EQ(action->hideWidgets.size(), 1u);

  ASSERT_EQ(manager->findMenu(NmQID("side")), nullptr);
  const NmQID none;
  controller->onButtonClicked(nullptr, &none, 0, 0);
  GuiMenu* side = manager->findMenu(NmQID("side"));
  ASSERT_NE(side, nullptr);
  EXPECT_EQ(side->getPriority(), 5);
  EXPECT_EQ(transitions()->listCount(), 1);
  for (int i = 0; i < 5; ++i) manager->update(0.1);
  ASSERT_TRUE(side->isOpened());
  controller->onButtonClicked(nullptr, &none, 0, 0);
  manager->update(0.0);
  EXPECT_EQ(side->state, GuiMenu::Closing);
}

// A close entry keeps its menu active until the action has finished.
TEST_F(GuiMenuControllerTest, CloseEntriesKeepTheirMenuUntilTheActionEnds) {
  addMenu("gone");
  GuiMenu* gone = load("gone");
  ASSERT_TRUE(transitions()->pushMenu(NmQID("gone"), 0, 0.0f));
  ActionController* controller = readActions(
      "<action type=\"OpenCloseAction\"><closeMenu>gone</closeMenu><openMenu delay=\"1\">late</openMenu>"
      "</action>");
  const NmQID none;
  controller->onButtonClicked(nullptr, &none, 0, 0);
  EXPECT_EQ(gone->keep, 1);
  for (int i = 0; i < 5; ++i) manager->update(0.1);
  EXPECT_TRUE(gone->isClosed());
  EXPECT_TRUE(manager->activeMenus().contains(gone));
  controller->update(nullptr, 1.0f);
  EXPECT_EQ(gone->keep, 0);
  manager->update(0.0);
  EXPECT_FALSE(manager->activeMenus().contains(gone));
}

}  // namespace
}  // namespace mk::gui
