#pragma once

// The actions of an ActionController and the flicks of a FlickController: each asks the manager's
// transition manager to open, close or replace menus, or shows, hides or switches widgets of menus.

#include <cstdint>
#include <vector>

#include "gui/nutmeg/nmmemory.h"
#include "gui/nutmeg/nmqid.h"

namespace tinyxml2 {
class XMLElement;
}

namespace mk::gui {

class GuiMenu;

// The id of a menu, widget or action name in an element's text, by the manager's id rule; the null id
// for a missing element or one without text.
nutmeg::NmQID guiElementId(const GuiMenu* menu, const tinyxml2::XMLElement* element);

// Shows (hides, switches) every node of the menu's layers whose tag is the id, logging `format` with
// the node's tag for each; nodes with a timeline animate through their in and out labels.
enum class GuiWidgetChange { Show, Hide, Switch };
void guiChangeWidgets(GuiMenu* menu, const nutmeg::NmQID& id, GuiWidgetChange change);

class MenuAction : public nutmeg::NmMemoryObjectAttr {
public:
  enum EventKind : int32_t { Click = 0, RollOver = 1, RollOut = 2 };

  MenuAction(GuiMenu* menu, int32_t eventKind) : menu_(menu), eventKind_(eventKind) {}
  virtual ~MenuAction() = default;

  // The action by the "type" of an "action" element, or null for another type.
  static MenuAction* create(const char* type, GuiMenu* menu);

  // Reads the action's own elements, then "triggerAction".
  void load(const tinyxml2::XMLElement* action);
  // Acts when the id is the action's trigger id.
  virtual void trigger(const nutmeg::NmQID& actionId, uint32_t flags) = 0;
  // The widget lists that wait for the own menu to close (only replace actions have them).
  virtual void applySelfWidgetLists() {}
  // The menu's scaled frame time (only open-close actions use it).
  virtual void update(float /*seconds*/) {}

  void setIndexId(const nutmeg::NmQID& id) { indexId_ = id; }
  const nutmeg::NmQID& indexId() const { return indexId_; }
  const nutmeg::NmQID& triggerId() const { return triggerId_; }
  int32_t eventKind() const { return eventKind_; }

protected:
  virtual void loadOwn(const tinyxml2::XMLElement* /*action*/) {}
  bool matches(const nutmeg::NmQID& actionId) const { return actionId == triggerId_; }
  // The default transition time of the menu's manager.
  float defaultTime() const;

  GuiMenu* menu_;
  nutmeg::NmQID triggerId_;
  nutmeg::NmQID indexId_;
  int32_t eventKind_;
};

class PopAction final : public MenuAction {
public:
  explicit PopAction(GuiMenu* menu) : MenuAction(menu, Click) {}
  void trigger(const nutmeg::NmQID& actionId, uint32_t flags) override;
};

class PushAction final : public MenuAction {
public:
  explicit PushAction(GuiMenu* menu) : MenuAction(menu, Click) {}
  void trigger(const nutmeg::NmQID& actionId, uint32_t flags) override;
  nutmeg::NmQID nextMenu;

private:
  void loadOwn(const tinyxml2::XMLElement* action) override;
};

class ReplaceAction final : public MenuAction {
public:
  explicit ReplaceAction(GuiMenu* menu) : MenuAction(menu, Click) {}
  void trigger(const nutmeg::NmQID& actionId, uint32_t flags) override;
  void applySelfWidgetLists() override;

  nutmeg::NmQID nextMenu;
  std::vector<nutmeg::NmQID> show, hide, showNext, hideNext;

private:
  void loadOwn(const tinyxml2::XMLElement* action) override;
};

class ReplaceCrossAction final : public MenuAction {
public:
  explicit ReplaceCrossAction(GuiMenu* menu) : MenuAction(menu, Click) {}
  void trigger(const nutmeg::NmQID& actionId, uint32_t flags) override;
  nutmeg::NmQID nextMenu;

private:
  void loadOwn(const tinyxml2::XMLElement* action) override;
};

// Opens and closes menus and shows and hides widgets, each entry after its own delay; "switchMenu"
// entries close an opening or open menu and open any other at once.
class OpenCloseAction final : public MenuAction {
public:
  struct OpenEntry {
    nutmeg::NmQID menu;
    int16_t priority = 0;
    float delay = 0.0f;
    float time = 0.0f;
    uint8_t done = 0;
  };
  struct CloseEntry {
    nutmeg::NmQID menu;
    float delay = 0.0f;
    float time = 0.0f;
    uint8_t done = 0;
  };
  struct SwitchEntry {
    nutmeg::NmQID menu;
    int16_t priority = 0;
  };
  struct WidgetEntry {
    nutmeg::NmQID widget;
    nutmeg::NmQID menu;
    float delay = 0.0f;
    uint8_t done = 0;
  };

  explicit OpenCloseAction(GuiMenu* menu) : MenuAction(menu, Click) {}
  void trigger(const nutmeg::NmQID& actionId, uint32_t flags) override;
  void update(float seconds) override;

  std::vector<OpenEntry> opens;
  std::vector<CloseEntry> closes;
  std::vector<SwitchEntry> switches;
  std::vector<WidgetEntry> showWidgets, hideWidgets;
  float elapsed = 0.0f;
  int32_t running = 0;
  uint32_t lastFlags = 0;

private:
  void loadOwn(const tinyxml2::XMLElement* action) override;
  // Runs the entries due at time t; true when every entry is done.
  bool runDue(float t);
  void finish();
};

// Shows, hides and switches widgets of the own menu. Also the roll-over (event kind 1) and roll-out (2)
// actions.
class WidgetAction final : public MenuAction {
public:
  WidgetAction(GuiMenu* menu, int32_t eventKind) : MenuAction(menu, eventKind) {}
  void trigger(const nutmeg::NmQID& actionId, uint32_t flags) override;
  std::vector<nutmeg::NmQID> show, hide, switches;

private:
  void loadOwn(const tinyxml2::XMLElement* action) override;
};

// Opens a menu unless the manager's behaviour refuses it for the own menu.
class DialogAction final : public MenuAction {
public:
  explicit DialogAction(GuiMenu* menu) : MenuAction(menu, Click) {}
  void trigger(const nutmeg::NmQID& actionId, uint32_t flags) override;
  nutmeg::NmQID openMenu;
  int32_t type = 0;
  int32_t number = 0;

private:
  void loadOwn(const tinyxml2::XMLElement* action) override;
};

// A flick of one direction code (1 "up", 2 "down", 3 "right", 4 "left", matched by number against the
// touch's flick code).
class MenuFlick : public nutmeg::NmMemoryObjectAttr {
public:
  explicit MenuFlick(GuiMenu* menu) : menu_(menu) {}
  virtual ~MenuFlick() = default;

  // The flick by the "type" of a "flick" element, or null for another type.
  static MenuFlick* create(const char* type, GuiMenu* menu);

  // "nextMenu" (not for pops), then "direction".
  void load(const tinyxml2::XMLElement* flick);
  // Acts when the direction is the flick's own.
  void trigger(int32_t direction, uint32_t flags);

  int32_t direction = 0;
  nutmeg::NmQID nextMenu;

protected:
  virtual bool readsNextMenu() const { return true; }
  virtual void run(uint32_t flags, float seconds) = 0;
  // A set slide bit becomes the bit of the flick's direction.
  uint32_t directedFlags(uint32_t flags) const;

  GuiMenu* menu_;
};

class PopFlick final : public MenuFlick {
public:
  using MenuFlick::MenuFlick;

private:
  bool readsNextMenu() const override { return false; }
  void run(uint32_t flags, float seconds) override;
};

class PushFlick final : public MenuFlick {
public:
  using MenuFlick::MenuFlick;

private:
  void run(uint32_t flags, float seconds) override;
};

class ReplaceFlick final : public MenuFlick {
public:
  using MenuFlick::MenuFlick;

private:
  void run(uint32_t flags, float seconds) override;
};

class ReplaceCrossFlick final : public MenuFlick {
public:
  using MenuFlick::MenuFlick;

private:
  void run(uint32_t flags, float seconds) override;
};

}  // namespace mk::gui
