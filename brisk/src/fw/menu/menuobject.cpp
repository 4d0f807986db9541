/*
 * Runs one menu object from request to release as a state machine that takes at most one step per
 * update. It borrows a menu from the table, fills it through layout, plays the opening transition,
 * waits for an answer or a close request, plays the closing transition and gives the menu back.
 * Button events only write the selection; the next update in state 4 acts on it. The finished
 * object keeps its result in state 8 until someone asks for it to be closed.
 */
#include <cstdio>
#include <cstring>

#include "brisk/fw/menu/menuapi.h"
#include "brisk/fw/util/stringutil.h"
#include "gui/core/guimanager.h"
#include "gui/menu/guimenu.h"
#include "gui/menu/guitransitionmanager.h"
#include "gui/widgets/buttoncomponentnode.h"

namespace brisk::fw::menu {
namespace {

using nutmeg::NmQID;

constexpr float kWait = 0.5f;
constexpr uint32_t kPushFlags = 1;  // a fade
// Buttons can answer with select_0 to select_31; a higher number leaves the selection unchanged.
constexpr int32_t kSelectionCount = 32;

mk::gui::GuiTransitionManager* transitions() {
  mk::gui::GuiManager* gui = MenuApi::host().systemGui();
  return gui ? gui->getTransitionManager() : nullptr;
}

}  // namespace

MenuObject::~MenuObject() {
  // A menu still held goes back to the table (an object deleted by a fresh initialize).
  if (menu != nullptr) releaseMenu();
  // A dialog deleted while open would otherwise leave the input locked; without a modal lock this
  // does nothing.
  endModal();
}

void MenuObject::onButtonClicked(mk::gui::GuiNode* button, const NmQID* id, int32_t, int32_t) {
  onButtonEvent(button, id ? id->text : "");
}

void MenuObject::onButtonEvent(mk::gui::GuiNode* button, const char* eventName) {
  if (eventName == nullptr) return;
  // The back key gives the same answer as select_1, but returns before the button's own sound can
  // play.
  if (std::strcmp(eventName, "ravov_backkey") == 0 && backKeyAllowed) {
    selection = 1;
    return;
  }
  char name[16];
  for (int32_t i = 0; i < kSelectionCount; ++i) {
    std::snprintf(name, sizeof name, "select_%d", i);
    if (std::strcmp(eventName, name) == 0) {
      selection = i;
      break;
    }
  }
  if (button == nullptr) return;
  if (const mk::gui::ButtonComponentNode* node = button->asButtonComponentNode(); node && node->getSeNo() > 0)
    MenuApi::host().playSystemSound(node->getSeNo());
}

void MenuObject::beginModal() {
  if (modal) return;
  MenuHost& host = MenuApi::host();
  host.lockInput();
  host.setDialogFlags(kMenuDialogFlag, true);
  host.setOnlyActiveManager(host.systemGui());
  modal = true;
}

// The modal flag pairs each lock with one unlock, so update and the destructor may both call this
// without unlocking twice.
void MenuObject::endModal() {
  if (!modal) return;
  MenuHost& host = MenuApi::host();
  host.unlockInput();
  host.setDialogFlags(kMenuDialogFlag, false);
  host.setOnlyActiveManager(nullptr);
  modal = false;
}

void MenuObject::attachBehaviours(bool on) {
  if (menu == nullptr) return;
  const NmQID all;
  std::vector<mk::gui::IButtonComponentNode*> buttons;
  menu->collect(buttons, all, &mk::gui::GuiObject::queryButtonComponentNode);
  for (mk::gui::IButtonComponentNode* button : buttons) {
    if (on)
      button->addBehavior(this);
    else
      button->removeBehavior(this);
  }
  std::vector<mk::gui::IListComponentNode*> lists;
  menu->collect(lists, all, &mk::gui::GuiObject::queryListComponentNode);
  for (mk::gui::IListComponentNode* list : lists) {
    if (on)
      list->addBehavior(this);
    else
      list->removeBehavior(this);
  }
}

void MenuObject::releaseMenu() {
  MenuApi::releaseMenu(menu);
  menu = nullptr;
}

// Returns true once the object has given everything back and is finished, false while it still
// needs updates.
bool MenuObject::update(float seconds) {
  clock += seconds;
  switch (state) {
    case 0:
      // A request closed before its menu was ever there ends at once (result -1).
      if (closeRequested) {
        state = 9;
        break;
      }
      if (!started) return false;
      // A menu that is not in the table yet is asked for again on each update; the second argument
      // is true only until the first miss.
      menu = MenuApi::acquireMenu(kind, !reportedMissingMenu_);
      if (menu == nullptr) {
        reportedMissingMenu_ = true;
        return false;
      }
      menu->setSection(4);
      menu->setEnabled(false);
      state = 1;
      return false;
    case 1:
      if (progress != nullptr || checkProgress != nullptr) {
        if (closeRequested) {
          state = 9;
          break;
        }
        // Waits until the job has published a count of at least 1, so the gauge range taken from
        // it is not zero.
        const int32_t first = progress != nullptr ? progress->fileCount : checkProgress->count;
        if (first < 1) return false;
        progressTotal = first;
      }
      state = 2;
      return false;
    case 2:
      attachBehaviours(true);
      layout();
      mark = clock;
      if (mk::gui::GuiTransitionManager* t = transitions()) t->pushMenu(menu->getId(), kPushFlags, kWait);
      state = 3;
      return false;
    case 3:
      // Clicks are let in only after the opening transition has had its half second; mark then
      // holds the moment the menu became usable.
      if (clock > mark + kWait) {
        mark = clock;
        menu->setEnabled(true);
        state = 4;
      }
      return false;
    case 4:
      openTime += seconds;
      if (closeRequested) {
        attachBehaviours(false);
        menu->setEnabled(false);
        endModal();
        state = 5;
        return false;
      }
      if (selection == -1) {
        if (progress != nullptr || checkProgress != nullptr) updateProgress();
        if (slideshow) stepSlideshow();
        return false;
      }
      if (kind == kPadConfigMenu) {
        if (!stepPadConfig()) return false;
        attachBehaviours(false);
        menu->setEnabled(false);
        // The pad menu requests its own close, so it passes through state 8 without waiting for
        // its caller.
        closeRequested = true;
        state = 5;
        return false;
      }
      if (kind == kDialogMenu) {
        if (const int32_t sound = answerSound(); sound > 0) MenuApi::host().playSystemSound(sound);
      }
      endModal();
      attachBehaviours(false);
      menu->setEnabled(false);
      state = 5;
      return false;
    case 5:
      // Since mark dates from state 3, an answer after 0.1 s waits out the rest of the half
      // second, while one after 3 s closes at once.
      if (clock > mark + kWait) {
        if (mk::gui::GuiTransitionManager* t = transitions()) t->popMenu(menu->getId(), kPushFlags, kWait);
        state = 6;
      }
      return false;
    case 6:
      if (!menu->isActive()) state = 7;
      return false;
    case 7:
      if (kind == kSlideshowMenu) menu->releaseImageTexture(slideImageId);
      result = selection;
      state = 8;
      return false;
    case 8:
      if (closeRequested) state = 9;
      return false;
    default:
      break;
  }
  // State 9: the menu goes back to sleep and to the table.
  if (menu != nullptr) releaseMenu();
  endModal();
  return true;
}

// A result of 0 means silence. In button mode 1, selection 0 gives sound 1 and other answers, the
// back key's included, give sound 2.
int32_t MenuObject::answerSound() const {
  switch (buttonMode) {
    case 0: return 2;
    case 1: return selection == 0 ? 1 : 2;
    case 3: return 1;
    case 4: return 2;
    default: return 0;
  }
}

}  // namespace brisk::fw::menu
