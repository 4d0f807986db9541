#pragma once

// The controllers a menu layer declares under "triggers": an ActionController runs menu actions when
// the layer's buttons are clicked or rolled over, a FlickController runs flick actions when the layer
// is flicked, a SwipeController only records a next and a previous menu. Each carries the transition
// flags of its "trasitions" element and hands them to every transition it asks for.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/nodes/guicollisionlistener.h"
#include "gui/nutmeg/nmmemory.h"
#include "gui/nutmeg/nmqid.h"
#include "gui/widgets/guibuttonbehavior.h"

namespace tinyxml2 {
class XMLElement;
}

namespace mk::gui {

class GuiLayer;
class GuiMenu;
class MenuAction;
class MenuFlick;

class MenuController : public nutmeg::NmMemoryObjectAttr {
public:
  enum Kind : int32_t { Action = 0, Flick = 1, Swipe = 2 };

  explicit MenuController(GuiMenu* menu) : menu_(menu) {}
  virtual ~MenuController() = default;

  // The controller by the "type" of a "trigger" element, or null for another type.
  static MenuController* create(const char* type, GuiMenu* menu);

  // Reads the "trigger" element; the base reads only "trasitions".
  virtual void load(const tinyxml2::XMLElement* trigger);
  // The layer definition has set its layer up.
  virtual void onLayerSetup(GuiLayer* /*layer*/) {}
  virtual void onMenuOpened(GuiLayer* /*layer*/) {}
  virtual void onMenuCloseStart(GuiLayer* /*layer*/) {}
  virtual void onMenuClosed(GuiLayer* /*layer*/) {}
  // The menu's scaled frame time.
  virtual void update(GuiLayer* /*layer*/, float /*seconds*/) {}
  virtual int32_t kind() const = 0;
  // Whether the layer is to have a front surface whose touches the controller hears.
  virtual bool wantsCollisionNotifications() const = 0;

  uint32_t flags() const { return flags_; }
  GuiMenu* menu() const { return menu_; }

protected:
  // ORs the bits of the "trasitions" keywords into the flags.
  void readTransitions(const tinyxml2::XMLElement* trigger);

  GuiMenu* menu_;
  uint32_t flags_ = 0;
};

// Runs the actions of the layer's buttons: attached to every button of the layer while its menu is
// open.
class ActionController final : public MenuController, public IGuiButtonBehavior {
public:
  explicit ActionController(GuiMenu* menu);
  ~ActionController() override;

  void load(const tinyxml2::XMLElement* trigger) override;
  void onMenuOpened(GuiLayer* layer) override;
  void onMenuCloseStart(GuiLayer* layer) override;
  void onMenuClosed(GuiLayer* layer) override;
  void update(GuiLayer* layer, float seconds) override;
  int32_t kind() const override { return Action; }
  bool wantsCollisionNotifications() const override { return false; }

  // Click actions run with the button's action parameter; roll-over and roll-out actions with the
  // parameter the controller reads from the button itself.
  void onButtonClicked(GuiNode* button, const nutmeg::NmQID* id, int32_t x, int32_t y) override;
  void onButtonOver(GuiNode* button, int32_t x, int32_t y) override;
  void onButtonOut(GuiNode* button, int32_t x, int32_t y) override;

  // Runs every action of the event kind (0 click, 1 roll-over, 2 roll-out) with the id.
  void triggerActions(int32_t eventKind, const nutmeg::NmQID& id);
  const std::vector<std::unique_ptr<MenuAction>>& actions() const { return actions_; }

private:
  std::vector<std::unique_ptr<MenuAction>> actions_;
};

// Runs its flicks when the layer's front surface is flicked.
class FlickController final : public MenuController, public IGuiCollisionListener {
public:
  explicit FlickController(GuiMenu* menu);
  ~FlickController() override;

  void load(const tinyxml2::XMLElement* trigger) override;
  void onMenuOpened(GuiLayer* layer) override;
  void onMenuCloseStart(GuiLayer* layer) override;
  int32_t kind() const override { return Flick; }
  bool wantsCollisionNotifications() const override { return true; }

  // A flick of the front surface: every flick of that direction code runs.
  void onFlick(CollisionNode* node, int32_t direction) override;
  const std::vector<std::unique_ptr<MenuFlick>>& flicks() const { return flicks_; }

private:
  std::vector<std::unique_ptr<MenuFlick>> flicks_;
};

// Keeps a next and a previous menu; hears the front surface and does nothing with it.
class SwipeController final : public MenuController, public IGuiCollisionListener {
public:
  explicit SwipeController(GuiMenu* menu) : MenuController(menu) {}

  void load(const tinyxml2::XMLElement* trigger) override;
  void onMenuOpened(GuiLayer* layer) override;
  void onMenuCloseStart(GuiLayer* layer) override;
  int32_t kind() const override { return Swipe; }
  bool wantsCollisionNotifications() const override { return true; }

  nutmeg::NmQID nextMenu;
  nutmeg::NmQID previousMenu;
};

}  // namespace mk::gui
