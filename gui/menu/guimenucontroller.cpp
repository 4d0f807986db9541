/*
 * Turns a layer's "trigger" elements into controllers and passes button, flick and menu events on
 * to the actions and flicks these own. A controller is created by its type name, then loaded,
 * which fills its list and its transition flags. When the menu opens it hooks itself to the
 * layer's buttons or front surface, and an event then walks the list and hands the flags to the
 * entries. An action's index id, given at load, lets the menu name the one action whose remaining
 * widget lists are applied once the menu has closed.
 */
#include "gui/menu/guimenucontroller.h"

#include <tinyxml2.h>

#include <cstring>

#include "gui/menu/guimenu.h"
#include "gui/menu/guimenuaction.h"
#include "gui/menu/guitransition.h"
#include "gui/menu/guitypedchildren.h"
#include "gui/nodes/guinode.h"

namespace mk::gui {

using nutmeg::NmQID;

// ---- the base ----

MenuController* MenuController::create(const char* type, GuiMenu* menu) {
  // Names are compared exactly, case included. The caller owns the new controller, which has read
  // nothing until load() runs.
  if (type == nullptr) return nullptr;
  if (std::strcmp(type, "SwipeController") == 0) return new SwipeController(menu);
  if (std::strcmp(type, "ActionController") == 0) return new ActionController(menu);
  if (std::strcmp(type, "FlickController") == 0) return new FlickController(menu);
  return nullptr;
}

void MenuController::load(const tinyxml2::XMLElement* trigger) { readTransitions(trigger); }

// Bits are only added, so the texts "alpha" and "slideup" give kTransitionAlpha |
// kTransitionSlideUp. A text has to equal a keyword as a whole: "slideright" does not also set
// kTransitionSlide, and unknown texts are passed over.
void MenuController::readTransitions(const tinyxml2::XMLElement* trigger) {
  const tinyxml2::XMLElement* transitions = trigger->FirstChildElement("trasitions");
  if (transitions == nullptr) return;
  static constexpr struct {
    const char* keyword;
    uint32_t bit;
  } kKeywords[] = {{"alpha", kTransitionAlpha},           {"slide", kTransitionSlide},
                   {"slideright", kTransitionSlideRight}, {"slideleft", kTransitionSlideLeft},
                   {"slideup", kTransitionSlideUp},       {"slidedown", kTransitionSlideDown}};
  // The first "trasition" and every element after it, whatever its name.
  for (const tinyxml2::XMLElement* element = transitions->FirstChildElement("trasition"); element != nullptr;
       element = element->NextSiblingElement()) {
    // An element without text yields null, which strcmp must not get.
    const char* text = element->GetText();
    if (text == nullptr) continue;
    for (const auto& keyword : kKeywords)
      if (std::strcmp(text, keyword.keyword) == 0) flags_ |= keyword.bit;
  }
}

// ---- actions ----

ActionController::ActionController(GuiMenu* menu) : MenuController(menu) { actions_.reserve(128); }

// Defined here, where MenuAction is a complete type: the controller's header only declares it, and
// unique_ptr needs the full class to delete one.
ActionController::~ActionController() = default;

void ActionController::load(const tinyxml2::XMLElement* trigger) {
  guiForEachTypedChild(trigger->FirstChildElement("actions"), "action",
                       [this](const tinyxml2::XMLElement* element, const char* type) {
                         MenuAction* action = MenuAction::create(type, menu_);
                         if (action == nullptr) return;
                         // The index id is the number of actions kept so far, so an element of
                         // unknown type uses up no number: known, unknown, known gives "0" and
                         // "1". It is set before the action is added, while size() is still the
                         // action's own position.
                         action->setIndexId(NmQID(std::to_string(actions_.size()).c_str()));
                         action->load(element);
                         actions_.emplace_back(action);
                       });
  readTransitions(trigger);
}

void ActionController::onMenuOpened(GuiLayer* layer) {
  for (IButtonComponentNode* button : guiLayerButtons(layer)) button->addBehavior(this);
}

// Undoes onMenuOpened, so the buttons stop reaching the actions as soon as closing begins.
void ActionController::onMenuCloseStart(GuiLayer* layer) {
  for (IButtonComponentNode* button : guiLayerButtons(layer)) button->removeBehavior(this);
}

void ActionController::onMenuClosed(GuiLayer* /*layer*/) {
  // Index ids are unique within this controller, so the search ends at the first match. A pending
  // id that equals none of them changes nothing.
  const NmQID pending = menu_->pendingActionId;
  for (const std::unique_ptr<MenuAction>& action : actions_)
    if (action->indexId() == pending) {
      action->applySelfWidgetLists();
      break;
    }
}

void ActionController::update(GuiLayer* /*layer*/, float seconds) {
  for (const std::unique_ptr<MenuAction>& action : actions_) action->update(seconds);
}

void ActionController::triggerActions(int32_t eventKind, const NmQID& id) {
  // An action may make the menu open another, which never changes this list.
  for (const std::unique_ptr<MenuAction>& action : actions_)
    if (action->eventKind() == eventKind) action->trigger(id, flags_);
}

void ActionController::onButtonClicked(GuiNode* /*button*/, const NmQID* id, int32_t /*x*/, int32_t /*y*/) {
  // A click without an id is passed on with a default id, not dropped.
  triggerActions(MenuAction::Click, id != nullptr ? *id : NmQID());
}

namespace {

NmQID actionParamOf(GuiNode* button) {
  // A null button and a node that is no button component both give a default id, and the roll-over
  // or roll-out still runs with it.
  IButtonComponentNode* facet = button != nullptr ? button->queryButtonComponentNode() : nullptr;
  return facet != nullptr ? facet->getActionParam() : NmQID();
}

}  // namespace

void ActionController::onButtonOver(GuiNode* button, int32_t /*x*/, int32_t /*y*/) {
  triggerActions(MenuAction::RollOver, actionParamOf(button));
}

void ActionController::onButtonOut(GuiNode* button, int32_t /*x*/, int32_t /*y*/) {
  triggerActions(MenuAction::RollOut, actionParamOf(button));
}

// ---- flicks ----

FlickController::FlickController(GuiMenu* menu) : MenuController(menu) { flicks_.reserve(5); }

// Here for the same reason as the ActionController destructor: the header only declares MenuFlick.
FlickController::~FlickController() = default;

void FlickController::load(const tinyxml2::XMLElement* trigger) {
  guiForEachTypedChild(trigger->FirstChildElement("flicks"), "flick",
                       [this](const tinyxml2::XMLElement* element, const char* type) {
                         MenuFlick* flick = MenuFlick::create(type, menu_);
                         if (flick == nullptr) return;
                         flick->load(element);
                         flicks_.emplace_back(flick);
                       });
  readTransitions(trigger);
}

void FlickController::onMenuOpened(GuiLayer* layer) { guiLayerListenToFront(layer, this, true); }

// Registers again: a listener already there is not added twice.
void FlickController::onMenuCloseStart(GuiLayer* layer) { guiLayerListenToFront(layer, this, true); }

// No filtering happens here: each flick compares the direction with its own, so two flicks of one
// direction both run, in load order.
void FlickController::onFlick(CollisionNode* /*node*/, int32_t direction) {
  for (const std::unique_ptr<MenuFlick>& flick : flicks_) flick->trigger(direction, flags_);
}

// ---- swipes ----

void SwipeController::load(const tinyxml2::XMLElement* trigger) {
  // A missing element gives the null id, so either neighbour may be absent.
  nextMenu = guiElementId(menu_, trigger->FirstChildElement("nextMenu"));
  previousMenu = guiElementId(menu_, trigger->FirstChildElement("prevMenu"));
  readTransitions(trigger);
}

void SwipeController::onMenuOpened(GuiLayer* layer) { guiLayerListenToFront(layer, this, true); }

// Passing false takes the listener off the front surface, where onMenuOpened put it.
void SwipeController::onMenuCloseStart(GuiLayer* layer) { guiLayerListenToFront(layer, this, false); }

}  // namespace mk::gui
