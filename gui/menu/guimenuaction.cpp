/*
 * Turns the action and flick elements of a menu's XML into objects that ask the transition manager
 * to push, pop, replace, open or close menus, or that show and hide widgets. The factories pick a
 * class by type name, loading fills in its ids, and a later trigger acts when the action id or
 * flick direction matches. Menus are kept as ids and looked up through the manager on use, so a
 * target may be loaded or dropped between triggers. An action that opens and closes several menus
 * can spread its work over time: its trigger starts a clock that the per-frame update advances
 * until each delayed entry has run.
 */
#include "gui/menu/guimenuaction.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gui/core/guibuiltinids.h"
#include "gui/core/guimanager.h"
#include "gui/layout/keyframetimeline.h"
#include "gui/menu/guimenu.h"
#include "gui/menu/guitransition.h"
#include "gui/menu/guitransitionmanager.h"
#include "gui/nodes/guinode.h"
#include "gui/nutmeg/nmlog.h"

namespace mk::gui {

using nutmeg::NmQID;

namespace {

// Needs a menu whose manager is already set, since the pointer is followed unchecked and a new
// menu starts with a null one.
GuiTransitionManager* transitionsOf(const GuiMenu* menu) { return menu->manager->getTransitionManager(); }

// The menu of the id when its manager has it loaded.
GuiMenu* loadedMenu(const GuiMenu* own, const NmQID& id) { return own->manager->findMenu(id); }

// Compares pointers, so a different menu registered under the same id counts as not loaded.
bool isLoaded(const GuiMenu* menu) { return loadedMenu(menu, menu->getId()) == menu; }

// Empty ids are dropped here because an empty id would match every node when the list is applied;
// a repeated id keeps its first position.
void appendUnique(std::vector<NmQID>& list, const NmQID& id) {
  if (id.isEmpty() || std::find(list.begin(), list.end(), id) != list.end()) return;
  list.push_back(id);
}

// Every child of `parent` named `name`, in document order.
template <typename Visit>
void forEachChild(const tinyxml2::XMLElement* parent, const char* name, Visit visit) {
  for (const tinyxml2::XMLElement* child = parent->FirstChildElement(name); child != nullptr;
       child = child->NextSiblingElement(name))
    visit(child);
}

// A missing attribute and text that is no number both give 0, which the open and close entries
// take as "no delay" or "use the default time".
float floatAttribute(const tinyxml2::XMLElement* element, const char* name) {
  const char* text = element->Attribute(name);
  return text != nullptr ? float(std::atof(text)) : 0.0f;
}

int32_t intAttribute(const tinyxml2::XMLElement* element, const char* name) {
  const char* text = element->Attribute(name);
  return text != nullptr ? std::atoi(text) : 0;
}

NmQID idAttribute(const GuiMenu* menu, const tinyxml2::XMLElement* element, const char* name) {
  const char* text = element->Attribute(name);
  return text != nullptr ? menu->manager->makeId(text) : NmQID();
}

NmQID childId(const GuiMenu* menu, const tinyxml2::XMLElement* parent, const char* name) {
  return guiElementId(menu, parent->FirstChildElement(name));
}

void readIdList(const GuiMenu* menu, const tinyxml2::XMLElement* parent, const char* name, std::vector<NmQID>& list) {
  forEachChild(parent, name, [&](const tinyxml2::XMLElement* child) { appendUnique(list, guiElementId(menu, child)); });
}

}  // namespace

// Accepts a null element so that the result of a child lookup can be passed straight in; a missing
// element and one without text both give an empty id.
NmQID guiElementId(const GuiMenu* menu, const tinyxml2::XMLElement* element) {
  const char* text = element != nullptr ? element->GetText() : nullptr;
  return text != nullptr ? menu->manager->makeId(text) : NmQID();
}

// Applies one change to every node with the id in both layers of the menu. A node with a timeline
// is changed through it, one without is shown or hidden directly, and an id without nodes does
// nothing.
void guiChangeWidgets(GuiMenu* menu, const NmQID& id, GuiWidgetChange change) {
  std::vector<IGuiNode*> nodes;
  menu->collectNodes(nodes, id);
  const GuiBuiltinIds* builtin = menu->manager->getBuiltinIds();
  for (IGuiNode* node : nodes) {
    GuiObject* object = node->getObject();
    KeyFrameTimeline* timeline = node->getTimeline();
    const bool visible = object->isVisible();
    switch (change) {
      case GuiWidgetChange::Show:
        if (timeline != nullptr) {
          node->showWithLabel(NmQID());
        } else {
          object->show();
        }
        break;
      case GuiWidgetChange::Hide:
        if (timeline != nullptr) {
          node->hideWithLabel(NmQID());
        } else {
          object->hide();
        }
        break;
      case GuiWidgetChange::Switch:
        // Without a timeline the visibility is simply flipped. With one, its label decides:
        // visible and at inStart goes out; at outStart, or at inStart but not visible, comes in; a
        // timeline at any other label is left alone.
        if (timeline == nullptr) {
          if (visible) {
            object->hide();
          } else {
            object->show();
          }
        } else if (timeline->getLabel() == builtin->inStart && visible) {
          object->show();
          node->hideWithLabel(NmQID());
        } else if (timeline->getLabel() == builtin->inStart || timeline->getLabel() == builtin->outStart) {
          object->hide();
          node->showWithLabel(NmQID());
        }
        break;
    }
  }
}

// ---- actions ----

MenuAction* MenuAction::create(const char* type, GuiMenu* menu) {
  // Type names must match exactly, including case. Unknown or null types give null, so the caller
  // has to check, and it receives ownership of the new object. Three of the names share
  // WidgetAction and differ only in the event passed to it.
  if (type == nullptr) return nullptr;
  if (std::strcmp(type, "PopAction") == 0) return new PopAction(menu);
  if (std::strcmp(type, "PushAction") == 0) return new PushAction(menu);
  if (std::strcmp(type, "ReplaceAction") == 0) return new ReplaceAction(menu);
  if (std::strcmp(type, "ReplaceCrossAction") == 0) return new ReplaceCrossAction(menu);
  if (std::strcmp(type, "OpenCloseAction") == 0) return new OpenCloseAction(menu);
  if (std::strcmp(type, "WidgetAction") == 0) return new WidgetAction(menu, Click);
  if (std::strcmp(type, "RollOverAction") == 0) return new WidgetAction(menu, RollOver);
  if (std::strcmp(type, "RollOutAction") == 0) return new WidgetAction(menu, RollOut);
  if (std::strcmp(type, "DialogAction") == 0) return new DialogAction(menu);
  return nullptr;
}

void MenuAction::load(const tinyxml2::XMLElement* action) {
  loadOwn(action);
  triggerId_ = childId(menu_, action, "triggerAction");
}

// Read from the manager on each use instead of being stored, so a changed transition time applies
// from the next trigger on.
float MenuAction::defaultTime() const { return menu_->manager->getBuiltinIds()->transitionTime; }

void PopAction::trigger(const NmQID& actionId, uint32_t flags) {
  // Logged before the match test, so ids meant for other actions show up in the log too.
  nutmeg::NmLogInfo("pop ->  actionParam : %s,  menu : %s", actionId.text, menu_->getId().text);
  if (!matches(actionId)) return;
  transitionsOf(menu_)->popMenu(menu_->getId(), flags, defaultTime());
}

void PushAction::loadOwn(const tinyxml2::XMLElement* action) { nextMenu = childId(menu_, action, "nextMenu"); }

void PushAction::trigger(const NmQID& actionId, uint32_t flags) {
  if (!matches(actionId)) return;
  nutmeg::NmLogInfo("push ->  actionParam : %s,  menu : %s", actionId.text, nextMenu.text);
  transitionsOf(menu_)->pushMenu(nextMenu, flags, defaultTime());
}

// Two pairs of lists are read: one for the widgets of this menu, one for those of the menu that
// replaces it.
void ReplaceAction::loadOwn(const tinyxml2::XMLElement* action) {
  nextMenu = childId(menu_, action, "nextMenu");
  readIdList(menu_, action, "showWidget", show);
  readIdList(menu_, action, "hideWidget", hide);
  readIdList(menu_, action, "showNextWidget", showNext);
  readIdList(menu_, action, "hideNextWidget", hideNext);
}

void ReplaceAction::trigger(const NmQID& actionId, uint32_t flags) {
  if (!matches(actionId)) return;
  nutmeg::NmLogInfo("replace ->  actionParam : %s,  popmenu : %s,  pushmenu : %s", actionId.text, menu_->getId().text,
                    nextMenu.text);
  // The replacement is requested before the next menu is looked up below, because that lookup
  // finds only menus the manager has loaded.
  transitionsOf(menu_)->replaceWithTimeTrasition(menu_->getId(), nextMenu, flags, defaultTime());
  // This menu's own lists are not applied here; the index left on the menu marks that they are
  // pending, and applySelfWidgetLists carries them out.
  if (!show.empty() || !hide.empty()) menu_->pendingActionId = indexId_;
  if (showNext.empty() && hideNext.empty()) return;
  GuiMenu* next = loadedMenu(menu_, nextMenu);
  if (next == nullptr) return;
  for (const NmQID& id : showNext) {
    nutmeg::NmLogInfo("next show -> widget : %s", id.text);
    guiChangeWidgets(next, id, GuiWidgetChange::Show);
  }
  for (const NmQID& id : hideNext) {
    nutmeg::NmLogInfo("next hide -> widget : %s", id.text);
    guiChangeWidgets(next, id, GuiWidgetChange::Hide);
  }
}

// Checks again that the menu is loaded, since this runs apart from the trigger. Hiding comes
// second, so an id in both lists gets the hide call last.
void ReplaceAction::applySelfWidgetLists() {
  if (!isLoaded(menu_)) return;
  for (const NmQID& id : show) {
    nutmeg::NmLogInfo("self show -> widget : %s", id.text);
    guiChangeWidgets(menu_, id, GuiWidgetChange::Show);
  }
  for (const NmQID& id : hide) {
    nutmeg::NmLogInfo("self hide -> widget : %s", id.text);
    guiChangeWidgets(menu_, id, GuiWidgetChange::Hide);
  }
}

void ReplaceCrossAction::loadOwn(const tinyxml2::XMLElement* action) { nextMenu = childId(menu_, action, "nextMenu"); }

void ReplaceCrossAction::trigger(const NmQID& actionId, uint32_t flags) {
  if (!matches(actionId)) return;
  transitionsOf(menu_)->replaceOwnMenu(menu_->getId(), nextMenu, flags, defaultTime());
}

void WidgetAction::loadOwn(const tinyxml2::XMLElement* action) {
  readIdList(menu_, action, "showWidget", show);
  readIdList(menu_, action, "hideWidget", hide);
  readIdList(menu_, action, "switchWidget", switches);
}

// The order is show, hide, switch. A switch reads each node's state afresh, so it acts on what the
// first two lists left behind.
void WidgetAction::trigger(const NmQID& actionId, uint32_t /*flags*/) {
  if (!matches(actionId) || !isLoaded(menu_)) return;
  for (const NmQID& id : show) {
    nutmeg::NmLogInfo("show ->  actionParam : %s,  widget : %s", actionId.text, id.text);
    guiChangeWidgets(menu_, id, GuiWidgetChange::Show);
  }
  for (const NmQID& id : hide) {
    nutmeg::NmLogInfo("hide ->  actionParam : %s,  widget : %s", actionId.text, id.text);
    guiChangeWidgets(menu_, id, GuiWidgetChange::Hide);
  }
  for (const NmQID& id : switches) {
    nutmeg::NmLogInfo("switch ->  actionParam : %s,  widget : %s", actionId.text, id.text);
    guiChangeWidgets(menu_, id, GuiWidgetChange::Switch);
  }
}

void DialogAction::loadOwn(const tinyxml2::XMLElement* action) {
  forEachChild(action, "openMenu", [&](const tinyxml2::XMLElement* child) {
    // The first element with a usable id wins, and its type and number come from that same
    // element; later ones are ignored.
    if (!openMenu.isEmpty()) return;
    const NmQID id = guiElementId(menu_, child);
    if (id.isEmpty()) return;
    openMenu = id;
    type = intAttribute(child, "type");
    number = intAttribute(child, "no");
  });
}

void DialogAction::trigger(const NmQID& actionId, uint32_t flags) {
  if (!matches(actionId) || !isLoaded(menu_)) return;
  transitionsOf(menu_)->openMenuUnlessVetoed(menu_->getId(), openMenu, type, number, flags, defaultTime());
}

void OpenCloseAction::loadOwn(const tinyxml2::XMLElement* action) {
  forEachChild(action, "openMenu", [&](const tinyxml2::XMLElement* child) {
    const NmQID id = guiElementId(menu_, child);
    if (id.isEmpty()) return;
    // Narrowed to 16 bits and later handed to setPriority as unsigned: "-1" is stored as -1 and
    // arrives as 65535, while "65536" becomes 0 and counts as no priority.
    const auto priority = int16_t(intAttribute(child, "priority"));
    // A repeated menu only updates the priority. With delay 1, priority 2 first and delay 3,
    // priority 5 after it, the entry keeps delay 1 and gets priority 5.
    for (OpenEntry& entry : opens) {
      if (entry.menu != id) continue;
      entry.priority = priority;
      return;
    }
    opens.push_back({id, priority, floatAttribute(child, "delay"), floatAttribute(child, "time"), 0});
  });
  forEachChild(action, "closeMenu", [&](const tinyxml2::XMLElement* child) {
    const NmQID id = guiElementId(menu_, child);
    if (id.isEmpty()) return;
    // Unlike the open list, a repeated menu changes nothing here: the first delay and time stay.
    for (const CloseEntry& entry : closes)
      if (entry.menu == id) return;
    closes.push_back({id, floatAttribute(child, "delay"), floatAttribute(child, "time"), 0});
  });
  forEachChild(action, "switchMenu", [&](const tinyxml2::XMLElement* child) {
    const NmQID id = guiElementId(menu_, child);
    if (id.isEmpty()) return;
    for (const SwitchEntry& entry : switches)
      if (entry.menu == id) return;
    // Switch entries have no delay or time; they run within the trigger itself.
    switches.push_back({id, int16_t(intAttribute(child, "priority"))});
  });
  const auto widgets = [&](const char* name, std::vector<WidgetEntry>& list) {
    forEachChild(action, name, [&](const tinyxml2::XMLElement* child) {
      if (child->Attribute("menu") == nullptr) return;
      const NmQID widget = guiElementId(menu_, child);
      const NmQID menu = idAttribute(menu_, child, "menu");
      if (widget.isEmpty()) return;
      // Uniqueness is by widget and menu together, so the same widget id may be listed once for
      // each of several menus.
      for (const WidgetEntry& entry : list)
        if (entry.widget == widget && entry.menu == menu) return;
      list.push_back({widget, menu, floatAttribute(child, "delay"), 0});
    });
  };
  widgets("showWidget", showWidgets);
  widgets("hideWidget", hideWidgets);
}

// Triggering again while still running starts over: the clock goes back to 0 and all entries
// become due anew. The flags are stored because delayed entries run later, from update.
void OpenCloseAction::trigger(const NmQID& actionId, uint32_t flags) {
  if (!matches(actionId)) return;
  lastFlags = flags;
  elapsed = 0.0f;
  running = 1;
  for (OpenEntry& entry : opens) entry.done = 0;
  for (CloseEntry& entry : closes) entry.done = 0;
  for (WidgetEntry& entry : showWidgets) entry.done = 0;
  for (WidgetEntry& entry : hideWidgets) entry.done = 0;
  // Entries with no delay run at once. If nothing is left waiting, the action stops here and
  // update has no work to do.
  if (runDue(0.0f)) finish();
  GuiTransitionManager* transitions = transitionsOf(menu_);
  for (const SwitchEntry& entry : switches) {
    nutmeg::NmLogInfo("switch ->  actionParam : %s,  menu : %s", actionId.text, entry.menu.text);
    GuiMenu* target = loadedMenu(menu_, entry.menu);
    // The state is read after the due opens and closes above, so it reflects them. A menu opening
    // or opened is closed; one that is closing, closed or not loaded is opened.
    if (target != nullptr && (target->state == GuiMenu::Opening || target->state == GuiMenu::Opened)) {
      transitions->closeMenu(entry.menu, flags, defaultTime());
      continue;
    }
    // Priority 0 means none was given, so the menu keeps the one it has; a failed open also skips
    // the change.
    if (!transitions->openMenu(entry.menu, flags, defaultTime()) || entry.priority == 0) continue;
    // Looked up again because the menu may not have been loaded before the open call.
    if (GuiMenu* opened = loadedMenu(menu_, entry.menu)) opened->setPriority(uint16_t(entry.priority));
  }
}

// Adds up frame times while running. With a delay of 0.5 and frames of 0.2, the entry runs on the
// third update, at about 0.6.
void OpenCloseAction::update(float seconds) {
  if (running == 0) return;
  elapsed += seconds;
  if (runDue(elapsed)) finish();
}

// Runs every entry whose delay has passed by time t and returns true once all are done, which is
// also the case for empty lists. The done flags keep an entry from running twice in one trigger.
bool OpenCloseAction::runDue(float t) {
  GuiTransitionManager* transitions = transitionsOf(menu_);
  bool allDone = true;
  for (OpenEntry& entry : opens) {
    if (entry.done == 0 && entry.delay <= t) {
      // Marked before the call and whatever its result, so an open that fails is not tried again.
      entry.done = 1;
      const float time = entry.time != 0.0f ? entry.time : defaultTime();
      nutmeg::NmLogInfo("OpenCloseAction open ->  actionParam : %s,  menu : %s delay : %f time : %f", triggerId_.text,
                        entry.menu.text, double(entry.delay), double(time));
      if (transitions->openMenu(entry.menu, lastFlags, time) && entry.priority != 0)
        if (GuiMenu* opened = loadedMenu(menu_, entry.menu)) opened->setPriority(uint16_t(entry.priority));
    }
    allDone = allDone && entry.done != 0;
  }
  for (CloseEntry& entry : closes) {
    if (entry.done == 0 && entry.delay <= t) {
      entry.done = 1;
      const float time = entry.time != 0.0f ? entry.time : defaultTime();
      nutmeg::NmLogInfo("OpenCloseAction close ->  actionParam : %s,  menu : %s delay : %f time : %f", triggerId_.text,
                        entry.menu.text, double(entry.delay), double(time));
      transitions->closeMenu(entry.menu, lastFlags, time);
      // The closing menu stays marked until finish clears the flag, which happens only after the
      // last entry of the whole action has run.
      if (GuiMenu* closing = loadedMenu(menu_, entry.menu)) closing->keep = 1;
    }
    allDone = allDone && entry.done != 0;
  }
  const auto widgets = [&](std::vector<WidgetEntry>& list, const char* format, GuiWidgetChange change) {
    for (WidgetEntry& entry : list) {
      // An entry whose menu is not loaded is not marked done, so it is tried on each update and
      // keeps the action running until that menu appears.
      GuiMenu* target = entry.done == 0 && entry.delay <= t ? loadedMenu(menu_, entry.menu) : nullptr;
      if (target != nullptr) {
        entry.done = 1;
        // Collected only to log one line for each matching node; guiChangeWidgets gathers the
        // nodes again itself.
        std::vector<IGuiNode*> nodes;
        target->collectNodes(nodes, entry.widget);
        for (size_t i = 0; i < nodes.size(); ++i)
          nutmeg::NmLogInfo(format, entry.widget.text, entry.menu.text, double(entry.delay));
        guiChangeWidgets(target, entry.widget, change);
      }
      allDone = allDone && entry.done != 0;
    }
  };
  widgets(showWidgets, "OpenCloseAction showWidget : %s menu : %s delay %f", GuiWidgetChange::Show);
  widgets(hideWidgets, "OpenCloseAction hideWidget : %s menu : %s delay : %f", GuiWidgetChange::Hide);
  return allDone;
}

// Stops the clock and releases the closed menus. They are looked up by id again because some may
// be gone by now.
void OpenCloseAction::finish() {
  elapsed = 0.0f;
  running = 0;
  for (const CloseEntry& entry : closes)
    if (GuiMenu* closing = loadedMenu(menu_, entry.menu)) closing->keep = 0;
}

// ---- flicks ----

MenuFlick* MenuFlick::create(const char* type, GuiMenu* menu) {
  // Uses the same type names as the actions, but only for the four that change menus; other names
  // give null.
  if (type == nullptr) return nullptr;
  if (std::strcmp(type, "PopAction") == 0) return new PopFlick(menu);
  if (std::strcmp(type, "PushAction") == 0) return new PushFlick(menu);
  if (std::strcmp(type, "ReplaceAction") == 0) return new ReplaceFlick(menu);
  if (std::strcmp(type, "ReplaceCrossAction") == 0) return new ReplaceCrossFlick(menu);
  return nullptr;
}

// Only flick classes that ask for a next menu read one. A missing or unknown direction text leaves
// the direction at its previous value.
void MenuFlick::load(const tinyxml2::XMLElement* flick) {
  if (readsNextMenu()) nextMenu = childId(menu_, flick, "nextMenu");
  const tinyxml2::XMLElement* element = flick->FirstChildElement("direction");
  const char* text = element != nullptr ? element->GetText() : nullptr;
  if (text == nullptr) return;
  // The position plus one is the direction number, so "right" becomes 3. The order must stay in
  // step with the bit table in directedFlags.
  static constexpr const char* kDirections[] = {"up", "down", "right", "left"};
  for (int32_t i = 0; i < 4; ++i)
    if (std::strcmp(text, kDirections[i]) == 0) direction = i + 1;
}

void MenuFlick::trigger(int32_t flickDirection, uint32_t flags) {
  if (flickDirection != direction) return;
  run(flags, menu_->manager->getBuiltinIds()->transitionTime);
}

// Swaps the general slide flag for the one of this flick's direction, so the menus move the way
// the finger did: direction 3 yields the slide-right flag. Flags without slide pass unchanged.
uint32_t MenuFlick::directedFlags(uint32_t flags) const {
  if ((flags & kTransitionSlide) == 0) return flags;
  static constexpr uint32_t kBits[] = {0, kTransitionSlideUp, kTransitionSlideDown, kTransitionSlideRight,
                                       kTransitionSlideLeft};
  // The range test guards the table index. Direction 0 or one out of range removes the slide and
  // puts nothing in its place.
  return (flags & ~uint32_t(kTransitionSlide)) | (direction >= 0 && direction <= 4 ? kBits[direction] : 0);
}

// Passes the flags on as they come, unlike the other flicks, which turn a slide into their own
// direction.
void PopFlick::run(uint32_t flags, float seconds) { transitionsOf(menu_)->popMenu(menu_->getId(), flags, seconds); }

void PushFlick::run(uint32_t flags, float seconds) {
  transitionsOf(menu_)->pushMenu(nextMenu, directedFlags(flags), seconds);
}

void ReplaceFlick::run(uint32_t flags, float seconds) {
  transitionsOf(menu_)->replaceWithTimeTrasition(menu_->getId(), nextMenu, directedFlags(flags), seconds);
}

void ReplaceCrossFlick::run(uint32_t flags, float seconds) {
  transitionsOf(menu_)->replaceOwnMenu(menu_->getId(), nextMenu, directedFlags(flags), seconds);
}

}  // namespace mk::gui
