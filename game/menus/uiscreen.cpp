/*
 * Runs one GUI screen on top of its menu: transition requests go to the GUI's transition manager,
 * listener faces are put on and taken off the menu's nodes, and bound widgets are driven as a
 * group. The menu and the widgets are held as plain pointers, so both have to outlive their use
 * here. The mask of attached faces ties attaching to detaching: it keeps a face from being added
 * twice and tells which ones to take off. Finding nodes goes through the shared finder when there
 * is one and falls back to a direct search otherwise.
 */
#include "game/menus/uiscreen.h"

#include <algorithm>
#include <cstring>

#include "game/app/uiscreenmanager.h"
#include "gui/core/guimanager.h"
#include "gui/menu/guilayerdefinition.h"
#include "gui/menu/guimenu.h"
#include "gui/menu/guitransition.h"
#include "gui/menu/guitransitionmanager.h"
#include "game/menus/uicontroller.h"
#include "gui/nodes/textnode.h"
#include "gui/widgets/guiattachmentlist.h"

namespace brisk::game {

using mk::gui::GuiMenu;
using mk::gui::GuiNode;
using mk::gui::GuiObject;
using mk::gui::IButtonComponentNode;
using mk::gui::IGuiAttachmentList;
using mk::gui::IGuiButtonBehavior;
using mk::gui::IGuiListBehavior;
using mk::gui::IListComponentNode;
using mk::gui::IScrollbarComponentNode;
using mk::gui::IScrollbarListener;
using mk::gui::IScrollviewComponentNode;
using mk::gui::IScrollviewListener;
using mk::gui::TextNode;
using nutmeg::NmQID;

// The virtual call resolves to this class's own version here, whatever a concrete screen
// overrides. Detaching reads attached_ and not featureMask(), which would answer 0 at this point.
// The menu must still exist if a face is attached.
UiScreen::~UiScreen() {
  // A screen destroyed while its faces are still attached (its menu never closed) leaves no listener
  // behind in the menu's nodes.
  if (attached_ != 0) detachBehaviours();
}

// ---- transitions ----

namespace {

enum class Move { Open, Close };

// The screen's menu opened or closed by the GUI's transitions: beside the others (the open/close
// transition) or after them (push, pop); pending transitions of the menu dropped first when asked.
void runTransition(const UiScreenManager* manager, const NmQID& id, Move move, bool immediate, bool parallel,
                   bool cancelPending) {
  mk::gui::GuiManager* gui = manager != nullptr ? manager->getGuiManager() : nullptr;
  mk::gui::GuiTransitionManager* transitions = gui != nullptr ? gui->getTransitionManager() : nullptr;
  if (transitions == nullptr) return;
  // Comes before the new request, so that the request itself is not among the transitions dropped.
  if (cancelPending) transitions->cancelMenuTransitions(id);
  // An immediate change still goes through the transition manager, only with a length of 0
  // seconds.
  const float seconds = immediate ? 0.0f : UiScreen::kTransitionSeconds;
  const uint32_t flags = mk::gui::kTransitionAlpha;
  if (move == Move::Open) {
    if (parallel) {
      transitions->openMenu(id, flags, seconds);
    } else {
      transitions->pushMenu(id, flags, seconds);
    }
  } else if (parallel) {
    transitions->closeMenu(id, flags, seconds);
  } else {
    transitions->popMenu(id, flags, seconds);
  }
}

}  // namespace

void UiScreen::show(bool immediate, bool openClose) {
  runTransition(manager_, menuId_, Move::Open, immediate, openClose, false);
}

void UiScreen::hide(bool immediate, bool openClose) {
  runTransition(manager_, menuId_, Move::Close, immediate, openClose, false);
}

void UiScreen::popCancelPending(bool immediate) { runTransition(manager_, menuId_, Move::Close, immediate, false, true); }

void UiScreen::closeCancelPending(bool immediate) {
  runTransition(manager_, menuId_, Move::Close, immediate, true, true);
}

// ---- listener faces ----

namespace {

// One listener face given to (or taken from) every node of the menu that has the facet.
template <typename Facet, typename Listener>
void faceOnNodes(GuiMenu* menu, Listener* listener, bool attach, Facet* (GuiObject::*cast)(),
                 void (Facet::*add)(Listener*), void (Facet::*remove)(Listener*)) {
  // Attaching and detaching make the same walk with the same cast and differ just in the member
  // function called, so a face comes off the kinds of node it was put on.
  menu->addListenerTo<Facet, Listener>(listener, NmQID(), cast, attach ? add : remove);
}

}  // namespace

void UiScreen::attachBehaviours(bool listOnly) { forEachFeature(true, listOnly); }

void UiScreen::detachBehaviours() { forEachFeature(false, false); }

// Takes the face bits in turn and uses one branch for both directions. Example: a mask of 24
// (button 8, list 16) with listOnly gives 24 & 16 = 16; a later call without it gives 24 & ~16 =
// 8, and attached_ is then 24, so a further attach finds nothing to do.
void UiScreen::forEachFeature(bool attach, bool listOnly) {
  if (menu_ == nullptr) return;
  // Attaching visits the faces of the mask not attached yet (of the list face alone with listOnly);
  // detaching every face attached, the list face included.
  const uint32_t wanted = attach ? featureMask() & ~attached_ & (listOnly ? kListBehavior : ~kListBehavior) : attached_;
  if (wanted == 0) return;
  const NmQID all;
  if ((wanted & kPrimaryListener) != 0) {
    // Each orientation has its own definition and either may be absent; the listener goes to both,
    // whichever one is showing.
    for (mk::gui::GuiLayerDefinition* definition : {menu_->portraitDefinition, menu_->landscapeDefinition})
      if (definition != nullptr) mk::gui::guiLayerListenToFront(definition->layer, this, attach);
  }
  if ((wanted & kWidgetObserver) != 0) {
    GuiNodeFinder* finder = GuiNodeFinder::instance();
    if (attach) {
      if (finder != nullptr) {
        finder->attachToAll(menu_, this);
      } else {
        menu_->addWidgetObserver(this, all);
      }
    } else if (finder != nullptr) {
      finder->detachFromAll(menu_, this);
    } else {
      menu_->removeWidgetObserver(this, all);
    }
  }
  if ((wanted & kTimelineListener) != 0) {
    if (attach) {
      menu_->addTimelineListener(this, all);
    } else {
      menu_->removeTimelineListener(this, all);
    }
  }
  if ((wanted & kButtonBehavior) != 0) {
    faceOnNodes(menu_, static_cast<IGuiButtonBehavior*>(this), attach, &GuiObject::queryButtonComponentNode,
                &IButtonComponentNode::addBehavior, &IButtonComponentNode::removeBehavior);
  }
  if ((wanted & kListBehavior) != 0) {
    // The list face covers two facets, plain lists and attachment lists, under a single bit, so
    // both calls have to stay together.
    faceOnNodes(menu_, static_cast<IGuiListBehavior*>(this), attach, &GuiObject::queryListComponentNode,
                &IListComponentNode::addBehavior, &IListComponentNode::removeBehavior);
    faceOnNodes(menu_, static_cast<IGuiListBehavior*>(this), attach, &GuiObject::queryAttachmentList,
                &IGuiAttachmentList::addBehavior, &IGuiAttachmentList::removeBehavior);
  }
  if ((wanted & kScrollviewListener) != 0) {
    faceOnNodes(menu_, static_cast<IScrollviewListener*>(this), attach, &GuiObject::queryScrollviewComponentNode,
                &IScrollviewComponentNode::addListener, &IScrollviewComponentNode::removeListener);
  }
  if ((wanted & kSliderBarBehavior) != 0) {
    // The template arguments are spelled out because deduction would conflict: the cast yields the
    // concrete node, while the add and remove functions belong to its interface.
    faceOnNodes<mk::gui::SliderBarComponentNode, mk::gui::IGuiSliderBarBehavior>(
        menu_, this, attach, &GuiObject::asSliderBarComponentNode, &mk::gui::ISliderBarComponentNode::addBehavior,
        &mk::gui::ISliderBarComponentNode::removeBehavior);
  }
  if ((wanted & kGaugeListener) != 0) {
    faceOnNodes(menu_, static_cast<mk::gui::IGaugeListener*>(this), attach, &GuiObject::queryGaugeComponentNode,
                &mk::gui::IGaugeComponentNode::addListener, &mk::gui::IGaugeComponentNode::removeListener);
  }
  if ((wanted & kButtonSetBehavior) != 0) {
    faceOnNodes<mk::gui::ButtonSetComponentNode, mk::gui::IGuiButtonSetBehavior>(
        menu_, this, attach, &GuiObject::asButtonSetComponentNode, &mk::gui::IGuiButtonSet::addBehavior,
        &mk::gui::IGuiButtonSet::removeBehavior);
  }
  if ((wanted & kScrollbarListener) != 0) {
    faceOnNodes(menu_, static_cast<IScrollbarListener*>(this), attach, &GuiObject::queryScrollbarComponentNode,
                &IScrollbarComponentNode::addListener, &IScrollbarComponentNode::removeListener);
  }
  // Detaching brings the mask back to 0, because wanted was then all of attached_.
  attached_ = attach ? attached_ | wanted : attached_ & ~wanted;
}

// ---- widgets ----

void UiScreen::update(float seconds) {
  for (UiNodeHandle* widget : widgets_) widget->update(seconds);
}

void UiScreen::releaseWidgets() {
  for (UiNodeHandle* widget : widgets_) widget->onDetach(menu_);
}

void UiScreen::reload() {
  for (UiNodeHandle* widget : widgets_)
    if (auto* controller = dynamic_cast<UiController*>(widget)) controller->reload();
}

void UiScreen::bindWidget(UiNodeHandle* widget, const char* name) {
  if (widget == nullptr) return;
  widget->bindInMenu(menu_, name);
  // A repeated call binds again, for example to another name, but stops here, so the widget is
  // neither updated twice per step nor attached twice.
  if (std::find(widgets_.begin(), widgets_.end(), widget) != widgets_.end()) return;
  widgets_.push_back(widget);
  widget->onAttach(menu_);
}

void UiScreen::broadcastToWidgets(int32_t value) {
  for (UiNodeHandle* widget : widgets_) widget->deliverKeyUp(value);
}

// ---- nodes ----

GuiNode* UiScreen::findNode(GuiNode* root, const char* name) const {
  if (root == nullptr || name == nullptr) return nullptr;
  if (GuiNodeFinder* finder = GuiNodeFinder::instance()) return finder->findInTree(root, name);
  return root->findByName(NmQID(name));
}

std::vector<GuiNode*> UiScreen::findNodesByName(const char* name) const {
  std::vector<GuiNode*> nodes;
  nodes.reserve(2);
  if (GuiNodeFinder* finder = GuiNodeFinder::instance()) {
    const std::vector<GuiNode*>& found = finder->findNodes(menu_, name);
    nodes.insert(nodes.end(), found.begin(), found.end());
  } else {
    GuiNodeFinder local;
    const std::vector<GuiNode*>& found = local.findNodes(menu_, name);
    // Copied out inside this block, as the reference may point into the local finder, which ends
    // with it.
    nodes.insert(nodes.end(), found.begin(), found.end());
  }
  return nodes;
}

// Independent holders can share the lock by using different bits: setting 1 and 2 gives 3,
// clearing 1 leaves 2 and the menu stays disabled, clearing 2 enables it. Without a menu the mask
// is still kept.
void UiScreen::setLock(uint32_t bits, bool clear) {
  lockMask_ = clear ? lockMask_ & ~bits : lockMask_ | bits;
  if (menu_ != nullptr) menu_->setEnabled(lockMask_ == 0);
}

bool UiScreen::isMenuActive() const { return menu_ != nullptr && menu_->isActive(); }

std::string UiScreen::captionText(const char* text) const {
  static const struct {
    const char* id;
    const char* caption;
  } kCaptions[] = {{"cap_back", "戻る"}, {"cap_decide", "決定"}, {"cap_sort", "並び替え"}};
  if (text == nullptr) return {};
  // Matches whole strings, case included: "cap_sort" is replaced, "cap_sort2" comes back
  // unchanged. A null text has already given an empty string.
  for (const auto& caption : kCaptions)
    if (std::strcmp(text, caption.id) == 0) return caption.caption;
  return text;
}

void UiScreen::applyCaptions() {
  if (menu_ == nullptr) return;
  std::vector<TextNode*> texts;
  menu_->collect(texts, NmQID(), &GuiObject::asTextNode);
  for (TextNode* node : texts) {
    const char* text = node->getText();
    if (text == nullptr || *text == '\0') continue;
    // The caption is a copy of its own, so it stays valid while setText replaces the node's text;
    // a text without a caption compares equal and the node is left alone.
    const std::string caption = captionText(text);
    if (caption != text) node->setText(caption.c_str());
  }
}

void UiScreen::clearTexts() {
  if (menu_ == nullptr) return;
  std::vector<TextNode*> texts;
  menu_->collect(texts, NmQID(), &GuiObject::asTextNode);
  for (TextNode* node : texts) {
    const char* text = node->getText();
    if (text != nullptr && *text != '\0') node->setText("");
  }
}

}  // namespace brisk::game
