#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/layout/keyframetimeline.h"
#include "gui/nodes/guicollisionlistener.h"
#include "gui/nodes/widgetnode.h"
#include "gui/nutmeg/nmmemory.h"
#include "gui/nutmeg/nmqid.h"
#include "gui/widgets/buttonsetcomponentnode.h"
#include "gui/widgets/gaugecomponentnode.h"
#include "gui/widgets/guibuttonbehavior.h"
#include "gui/widgets/guilist.h"
#include "gui/widgets/guiscrollview.h"
#include "gui/widgets/sliderbarcomponentnode.h"

namespace mk::gui {
class GuiMenu;
class GuiNode;
class TextNode;
}  // namespace mk::gui

namespace brisk::game {

class UiNodeHandle;
class UiScreenManager;

// The controller of one GUI screen: a menu layout loaded by the screen manager, which makes the
// controller through its factory and drives it with the menu's events. The base binds widget
// controllers to named nodes of the layout, shows and hides the screen through the GUI's transitions,
// attaches its GUI listener faces to the menu by its feature mask, keeps a lock mask that takes the
// menu's input away, records the button that decided the screen, and offers node helpers. Every
// listener callback is empty here; concrete screens override the ones they need.
//
// Listener faces, by feature-mask bit: 0 (1) the menu's primary listener (the front collision of its
// layers), 1 (2) the widget observer of every widget, 2 (4) the timeline listener of every node with a
// timeline, 3 (8) the button behaviour of every button, 4 (16) the list behaviour of every list and
// attachment list, 5 (32) the listener of every scroll view, the value listeners of 6 (64) every
// slider bar, 7 (128) every gauge and 8 (256) every button set, 9 (512) the listener of every scroll
// bar. All but the list behaviour are attached at the open start; the list behaviour when the menu is
// loaded.
class UiScreen : public nutmeg::NmMemoryObjectAttrT<mk::gui::IGuiCollisionListener>,
                 public mk::gui::IGuiWidgetObserver,
                 public mk::gui::KeyFrameListener,
                 public mk::gui::IGuiButtonBehavior,
                 public mk::gui::IGuiListBehavior,
                 public mk::gui::IScrollviewListener,
                 public mk::gui::IGuiSliderBarBehavior,
                 public mk::gui::IGaugeListener,
                 public mk::gui::IGuiButtonSetBehavior,
                 public mk::gui::IScrollbarListener {
public:
  enum FeatureBit : uint32_t {
    kPrimaryListener = 1u << 0,
    kWidgetObserver = 1u << 1,
    kTimelineListener = 1u << 2,
    kButtonBehavior = 1u << 3,
    kListBehavior = 1u << 4,
    kScrollviewListener = 1u << 5,
    kSliderBarBehavior = 1u << 6,
    kGaugeListener = 1u << 7,
    kButtonSetBehavior = 1u << 8,
    kScrollbarListener = 1u << 9,
  };

  explicit UiScreen(UiScreenManager* manager) : manager_(manager) {}
  ~UiScreen() override;
  UiScreen(const UiScreen&) = delete;
  UiScreen& operator=(const UiScreen&) = delete;

  // Opens (openClose: the open/close transition, else the push transition) or closes (close, else
  // pop) the screen's menu; at once when immediate, else over 0.5 s.
  virtual void show(bool immediate, bool openClose);
  virtual void hide(bool immediate, bool openClose);
  virtual void popCancelPending(bool immediate);
  virtual void closeCancelPending(bool immediate);
  // Registers (unregisters) the listener faces of the feature mask with the menu: with listOnly only
  // the list behaviour, else every other face.
  virtual void attachBehaviours(bool listOnly);
  virtual void detachBehaviours();
  // The menu's events, as the screen manager passes them on. onSetup binds the widgets.
  virtual void onSetup() {}
  virtual void onLoaded() {}
  virtual void onOpenStart() {}
  virtual void onOpened() {}
  virtual void onCloseStart() {}
  virtual void onClosed() {}
  // Every widget's update; called in fixed 1/30 s steps while the menu is active.
  virtual void update(float seconds);
  virtual void onResize(int32_t /*width*/, int32_t /*height*/) {}
  // Every non-empty text of the menu replaced by its caption text.
  virtual void applyCaptions();
  // Every non-empty text of the menu emptied.
  virtual void clearTexts();
  // "cap_back" "戻る", "cap_decide" "決定", "cap_sort" "並び替え"; any other text unchanged.
  virtual std::string captionText(const char* text) const;
  // Typed access to the concrete screens: each answers its own query with itself.
  virtual UiScreen* asSaveScreen() { return nullptr; }
  virtual UiScreen* asLoadScreen() { return nullptr; }
  virtual UiScreen* asOptionScreen() { return nullptr; }
  virtual UiScreen* asGalleryScreen() { return nullptr; }
  virtual UiScreen* asBootScreen() { return nullptr; }
  virtual UiScreen* asTitleScreen() { return nullptr; }
  virtual UiScreen* asMainScreen() { return nullptr; }
  virtual UiScreen* asControlScreen() { return nullptr; }
  virtual UiScreen* asPositionScreen() { return nullptr; }
  virtual UiScreen* asViewerScreen() { return nullptr; }
  virtual UiScreen* asBacklogScreen() { return nullptr; }
  virtual uint32_t featureMask() const { return 0; }
  // The gauge's value listener; empty here like the other faces' callbacks.
  void onValueChanged(mk::gui::GaugeComponentNode* /*gauge*/, float /*value*/) override {}
  // Every widget's detach with the menu; the screen manager calls it before destroying the screen.
  virtual void releaseWidgets();
  // Asks every widget to load its data again.
  virtual void reload();

  // Binds the widget to the layout nodes called `name` and, the first time, lists it and attaches it
  // to the menu.
  void bindWidget(UiNodeHandle* widget, const char* name);
  // The first node called `name` under `root`, or null.
  mk::gui::GuiNode* findNode(mk::gui::GuiNode* root, const char* name) const;
  // Every node of the menu called `name`.
  std::vector<mk::gui::GuiNode*> findNodesByName(const char* name) const;
  // Sets (clear: clears) lock bits; the menu takes input exactly while no bit is set.
  void setLock(uint32_t bits, bool clear);
  uint32_t lockMask() const { return lockMask_; }
  // A key release for every widget (delivered to shown widgets only).
  void broadcastToWidgets(int32_t value);
  bool isReady() const { return ready != 0; }
  bool isShown() const { return shown != 0; }
  bool isClosed() const { return closed != 0; }
  // The menu's active query: it updates and draws.
  bool isMenuActive() const;

  const std::vector<UiNodeHandle*>& widgets() const { return widgets_; }
  const nutmeg::NmQID& menuId() const { return menuId_; }
  mk::gui::GuiMenu* menu() const { return menu_; }
  UiScreenManager* manager() const { return manager_; }
  // The button that decided the screen; the page that reads it clears it.
  const nutmeg::NmQID& decidedId() const { return decidedId_; }
  void setDecidedId(const nutmeg::NmQID& id) { decidedId_ = id; }
  void clearDecidedId() { decidedId_ = nutmeg::NmQID(); }

  // Set by the screen manager when it makes the controller.
  void setMenu(const nutmeg::NmQID& id, mk::gui::GuiMenu* menu) {
    menuId_ = id;
    menu_ = menu;
  }

  // The flags the screen manager writes: opened (and loaded), in-transition ended, closed.
  uint8_t ready = 0;
  uint8_t shown = 0;
  uint8_t closed = 0;

  static constexpr float kTransitionSeconds = 0.5f;

protected:
  // The node listener faces attached by the feature mask, in attach order.
  void forEachFeature(bool attach, bool listOnly);

private:
  std::vector<UiNodeHandle*> widgets_;
  nutmeg::NmQID menuId_;
  nutmeg::NmQID decidedId_;
  mk::gui::GuiMenu* menu_ = nullptr;
  UiScreenManager* manager_;
  uint32_t lockMask_ = 0;
  // The listener faces attached now (bits of the feature mask).
  uint32_t attached_ = 0;
};

}  // namespace brisk::game
