#pragma once

// A touch area that opens the GUI's text-entry dialog and shows the entered text in a text node,
// masked as a password when asked. While its dialog is open the menus that are not resident take no
// input; the refresh pass after the dialog closed gives it back.

#include <cstdint>
#include <string>
#include <vector>

#include "gui/core/guitextinput.h"
#include "gui/layout/keyframetimeline.h"
#include "gui/nodes/componentnode.h"
#include "gui/nodes/guicollisionlistener.h"

namespace mk::gui {

class CollisionNode;
class GuiBuiltinIds;
class InputTextComponentNode;

// What an input text tells its owners. Not owned by the node.
class IGuiInputTextBehavior {
public:
  // The dialog closed: the node's text (unchanged unless accepted) and whether it was accepted.
  virtual void onTextEntered(InputTextComponentNode* /*node*/, const std::string& /*text*/, bool /*accepted*/) {}
  virtual ~IGuiInputTextBehavior() = default;
};

class IGuiInputText : public virtual IGuiFacet {
public:
  virtual void addBehavior(IGuiInputTextBehavior* behavior) = 0;
  virtual void removeBehavior(IGuiInputTextBehavior* behavior) = 0;
  // The enabled mark, and the node's own disabled bit the other way round.
  virtual void setInputEnabled(bool enabled) = 0;
  virtual bool isInputTextEnabled() const = 0;
  // The enabled mark; the node plays "off" (enabled) or "disable".
  virtual void setInputTextEnabled(bool enabled) = 0;
  virtual void setTitle(const char* title) = 0;
  virtual void setText(const char* text) = 0;
  virtual const std::string& getText() const = 0;
  virtual void setInputType(uint16_t type) = 0;
  // The dialog's limit as it stands (in UTF-16 units).
  virtual void setMaxBytes(int32_t limit) = 0;
  // Option bits 1 to 4, kept for the screens.
  virtual void setOption(int32_t bit, bool on) = 0;
  // A second callback handed to every dialog the node opens.
  virtual void setDialogHook(GuiTextInputCallback hook) = 0;
  virtual void setPasswordMode(bool on) = 0;
};

class InputTextComponentNode : public ComponentNode,
                               public IGuiInputText,
                               public IGuiCollisionListener,
                               public KeyFrameListener {
public:
  static constexpr int32_t kType = 25;
  // Flag bits.
  static constexpr uint8_t kEnabled = 0x01;
  static constexpr uint8_t kPassword = 0x20;

  explicit InputTextComponentNode(GuiLayer* layer = nullptr, GuiNode* parent = nullptr);
  // Stops listening, closes an open dialog without an answer and gives the menus their input back.
  ~InputTextComponentNode() override;

  GuiObject* getObject() override { return this; }
  IGuiNode* getNodeFacet() override { return this; }
  InputTextComponentNode* asInputTextComponentNode() override { return this; }
  int32_t getType() const override { return kType; }

  // The component keys and children, then "TextName", "CollisionName" and "StringCount".
  const GuiElement* load(const GuiElement* element) override;
  // "Label" and "StringCount" only.
  const GuiElement* reload(const GuiElement* element) override;
  GuiNode* clone(GuiNode* parent) override;
  // Component values, the copy's own text and collision children, the limit and option bits 1 to 5.
  void copyFrom(GuiObject* source) override;
  void onSetup() override;
  // The refresh pass: a dialog that closed goes, and the menus take input again.
  void onLateUpdate(float dt) override;

  // The facet.
  void addBehavior(IGuiInputTextBehavior* behavior) override;
  void removeBehavior(IGuiInputTextBehavior* behavior) override;
  void setInputEnabled(bool enabled) override;
  bool isInputTextEnabled() const override { return (flags_ & kEnabled) != 0; }
  void setInputTextEnabled(bool enabled) override;
  void setTitle(const char* title) override { title_ = title != nullptr ? title : ""; }
  void setText(const char* text) override;
  const std::string& getText() const override { return text_; }
  void setInputType(uint16_t type) override { inputType_ = type; }
  void setMaxBytes(int32_t limit) override { maxBytes_ = limit; }
  void setOption(int32_t bit, bool on) override;
  void setDialogHook(GuiTextInputCallback hook) override { dialogHook_ = std::move(hook); }
  void setPasswordMode(bool on) override { setFlagBit(kPassword, on); }

  // What the collision reports.
  void onPress(CollisionNode* node, int32_t x, int32_t y) override;
  void onRelease(CollisionNode* node, int32_t x, int32_t y) override;
  void onClick(CollisionNode* node, int32_t x, int32_t y) override;
  void onLeave(CollisionNode* node, int32_t x, int32_t y) override;
  void onHoverEnter(CollisionNode* node, int32_t x, int32_t y) override;
  void onCancel(CollisionNode* node) override;
  // "on_start" ended: back to "off".
  void onSegmentEnd(GuiAnimTarget* node, const nutmeg::NmQID& label) override;

  // What the text node shows: one "*" per character in password mode, else the text.
  static std::string displayText(const std::string& text, bool password);

  CollisionNode* collision() const { return collision_; }
  GuiNode* textNode() const { return textNode_; }
  const std::string& title() const { return title_; }
  int32_t maxBytes() const { return maxBytes_; }
  uint16_t inputType() const { return inputType_; }
  uint8_t inputFlags() const { return flags_; }
  bool isDialogOpen() const { return host_ != nullptr && host_->dialog()->isOpen(); }

private:
  void setFlagBit(uint8_t bit, bool on) { flags_ = on ? uint8_t(flags_ | bit) : uint8_t(flags_ & ~bit); }
  void play(nutmeg::NmQID GuiBuiltinIds::*label);
  void showText();
  void readStringCount(const GuiElement* element);
  void completed(int32_t result, const std::string& text);
  // Sets or clears the text-entry bit on both layers of every menu that is not resident.
  void blockMenus(bool blocked);

  std::vector<IGuiInputTextBehavior*> behaviors_;
  std::string text_;
  std::string title_ = "input text";
  CollisionNode* collision_ = nullptr;
  GuiNode* textNode_ = nullptr;
  GuiTextInputHost* host_ = nullptr;
  GuiTextInputCallback dialogHook_;
  int32_t maxBytes_ = 100;
  uint16_t inputType_ = 1;
  uint8_t flags_ = kEnabled;
  bool listening_ = false;
};

}  // namespace mk::gui
