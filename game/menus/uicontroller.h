#pragma once

// Widget controllers: small objects bound by name to GUI nodes of a screen's menu that get the
// screen's update and the player's input, drive their nodes and hear the nodes' events. A controller
// may own parts (child controllers) bound to named nodes below its own nodes.

#include <cstdint>
#include <vector>

#include "gui/nodes/guicollisionlistener.h"
#include "gui/nutmeg/nmqid.h"
#include "gui/widgets/guibuttonbehavior.h"

namespace mk::gui {
class GuiMenu;
class GuiNode;
class IButtonComponentNode;
}  // namespace mk::gui

namespace brisk::game {

// The base of every controller: the name it was bound with, the nodes found by it (not owned) and the
// shown and enabled bits. Every virtual operation is empty here.
class UiNodeHandle {
public:
  enum Flag : uint8_t { kShown = 1u << 0, kEnabled = 1u << 1 };

  UiNodeHandle() { nodes_.reserve(2); }
  virtual ~UiNodeHandle() = default;
  UiNodeHandle(const UiNodeHandle&) = delete;
  UiNodeHandle& operator=(const UiNodeHandle&) = delete;

  virtual void addChild(UiNodeHandle* /*child*/) {}
  virtual void removeChild(UiNodeHandle* /*child*/) {}
  // The owning screen added the controller, and is about to be destroyed.
  virtual void onAttach(mk::gui::GuiMenu* /*menu*/) {}
  virtual void onDetach(mk::gui::GuiMenu* /*menu*/) {}
  // The nodes were just found by name.
  virtual void onBound() {}
  virtual void onNodeAdded(mk::gui::GuiNode* /*node*/) {}
  virtual void update(double /*seconds*/) {}
  // Input; `handled` points to a byte a controller sets to 1 to claim the event.
  virtual void onTouchBegan(int32_t /*x*/, int32_t /*y*/, int32_t /*touchCount*/, uint8_t* /*handled*/) {}
  virtual void onTouchMoved(int32_t /*x*/, int32_t /*y*/, int32_t /*touchCount*/) {}
  virtual void onTouchEnded(int32_t /*x*/, int32_t /*y*/, int32_t /*touchCount*/, uint8_t* /*handled*/) {}
  virtual void onTouchCancelled(int32_t /*x*/, int32_t /*y*/, int32_t /*touchCount*/, uint8_t* /*handled*/) {}
  virtual void onKeyDown(int32_t /*key*/) {}
  virtual void onKeyUp(int32_t /*key*/) {}
  virtual void onMouseMove(int32_t /*x*/, int32_t /*y*/, int32_t /*a*/, int32_t /*b*/) {}
  // At the end of show / showWith and hide / hideWith.
  virtual void onShown() {}
  virtual void onHidden() {}

  // Input as its senders deliver it: touch moves and keys reach a handle only while its shown bit is
  // set; everything else always.
  void deliverTouchBegan(int32_t x, int32_t y, int32_t touchCount, uint8_t* handled);
  void deliverTouchMoved(int32_t x, int32_t y, int32_t touchCount);
  void deliverTouchEnded(int32_t x, int32_t y, int32_t touchCount, uint8_t* handled);
  void deliverTouchCancelled(int32_t x, int32_t y, int32_t touchCount, uint8_t* handled);
  void deliverKeyDown(int32_t key);
  void deliverKeyUp(int32_t key);
  void deliverMouseMove(int32_t x, int32_t y, int32_t a, int32_t b);

  // Binding. Each bind stores the name and appends the nodes found (never replaces), then calls
  // onBound; a bind that finds nothing still calls it.
  // Every node of the menu (both of its layers) called `name`.
  void bindInMenu(mk::gui::GuiMenu* menu, const char* name);
  // Every descendant called `name` of each container node, in order.
  void bindInNodes(const std::vector<mk::gui::GuiNode*>& containers, const char* name);
  // The nodes themselves (a list's item nodes).
  void bindToNodes(const std::vector<mk::gui::GuiNode*>& nodes);
  // One node more (no duplicate check), then onNodeAdded.
  void addNode(mk::gui::GuiNode* node);

  // Node helpers, on every bound node in order. show, hide and setShown leave the flags alone.
  void show();
  void hide();
  void setShown(bool shown);
  // With a transition label: every node plays it in or out, then the shown bit follows; with the empty
  // label exactly show / hide.
  void showWith(const nutmeg::NmQID& transition);
  void hideWith(const nutmeg::NmQID& transition);
  void setEnabled(bool enabled);
  void setAlpha(float alpha);
  void setColor(float r, float g, float b);
  // An engine texture shown whole at width x height; a region of it; none (before it is destroyed).
  void setImage(int64_t texture, int32_t width, int32_t height);
  void setImageRegion(int64_t texture, int32_t textureWidth, int32_t textureHeight, int32_t x, int32_t y, int32_t w,
                      int32_t h);
  void clearImage();
  void setImageFlag(bool on);
  // The flag of every node's collision: the node no longer hides the nodes below it.
  void setListenerFlag(bool on);
  // Every node plays the label.
  void applyToNodes(const nutmeg::NmQID& label);
  // The number nodes show the integer.
  void setNumber(int32_t number);
  // The check state of every node that has one (a toggle button) and shows another, its listeners
  // told.
  void setCheckState(bool checked);
  // The transitions the menus share: "in_start", "out_start", and the short "in_s", "out_s".
  void showIn();
  void hideOut();
  void showInShort();
  void hideOutShort();
  // The index of the first bound node that is `source` (or whose collision it is), -1 when none.
  int32_t findNodeIndex(const void* source) const;
  // Calls `call` with the index of the bound node that raised an event; nothing for another node.
  template <typename F>
  void withRaisingNode(const void* source, F&& call) const {
    const int32_t index = findNodeIndex(source);
    if (index >= 0) call(uint8_t(index));
  }
  // Each bound node once, in order (a handle bound twice holds its nodes twice).
  template <typename F>
  void forEachDistinctNode(F&& call) const {
    for (size_t i = 0; i < nodes_.size(); ++i) {
      bool seen = false;
      for (size_t j = 0; j < i && !seen; ++j) seen = nodes_[j] == nodes_[i];
      if (!seen) call(nodes_[i]);
    }
  }
  // Adds the behaviour to (or removes it from) every bound button node.
  void attachButtonBehavior(mk::gui::IGuiButtonBehavior* behavior, bool attach) const;
  mk::gui::GuiNode* nodeAt(uint8_t index) const;

  bool isShown() const { return (flags_ & kShown) != 0; }
  bool isEnabled() const { return (flags_ & kEnabled) != 0; }
  uint8_t flags() const { return flags_; }
  const nutmeg::NmQID& name() const { return name_; }
  const std::vector<mk::gui::GuiNode*>& nodes() const { return nodes_; }

private:
  nutmeg::NmQID name_;
  std::vector<mk::gui::GuiNode*> nodes_;
  uint8_t flags_ = kShown | kEnabled;
};

// The check part of a node: the button face of a toggle button; null for any other node.
mk::gui::IButtonComponentNode* uiCheckPart(mk::gui::GuiNode* node);

// The parent kind of a screen's top-level panels: its children (not owned) hear its attach, detach,
// update and input, in order. Adding and removing children happens through addPart.
class UiController : public UiNodeHandle {
public:
  UiController() { children_.reserve(2); }

  void onAttach(mk::gui::GuiMenu* menu) override;
  void onDetach(mk::gui::GuiMenu* menu) override;
  void update(double seconds) override;
  void onTouchBegan(int32_t x, int32_t y, int32_t touchCount, uint8_t* handled) override;
  void onTouchMoved(int32_t x, int32_t y, int32_t touchCount) override;
  void onTouchEnded(int32_t x, int32_t y, int32_t touchCount, uint8_t* handled) override;
  void onTouchCancelled(int32_t x, int32_t y, int32_t touchCount, uint8_t* handled) override;
  void onKeyDown(int32_t key) override;
  void onKeyUp(int32_t key) override;
  void onMouseMove(int32_t x, int32_t y, int32_t a, int32_t b) override;
  // A screen asks its panels to load their data again; drop the loaded data.
  virtual void reload() {}
  virtual void release() {}

  // Lists the child once and binds it to the nodes called `name` below this handle's nodes (a child
  // added twice is bound twice).
  void addPart(UiNodeHandle* child, const char* name);
  const std::vector<UiNodeHandle*>& children() const { return children_; }

protected:
  std::vector<UiNodeHandle*> children_;
};

// The parent kind of widgets (buttons, list items, the picture viewer): as UiController, with
// addChild and removeChild.
class UiContainerController : public UiController {
public:
  // Appends unless present; removes the first occurrence. Neither binds nor unbinds.
  void addChild(UiNodeHandle* child) override;
  void removeChild(UiNodeHandle* child) override;
};

// A named part without behaviour of its own, which its owner shows, hides, fades or gives images.
class UiPartHandle : public UiNodeHandle {};

// A controller that hears the touch events of its nodes' collisions, each as an operation with the
// index of the node that raised it.
class UiEventController : public UiNodeHandle, public mk::gui::IGuiCollisionListener {
public:
  // Leaves every bound node's collision.
  ~UiEventController() override;

  // Registers with the collision of every bound node.
  void onBound() override;

  virtual void onNodeClicked(uint8_t /*index*/, int32_t /*x*/, int32_t /*y*/) {}
  virtual void onNodePressed(uint8_t /*index*/, int32_t /*x*/, int32_t /*y*/) {}
  virtual void onNodeMoved(uint8_t /*index*/, int32_t /*x*/, int32_t /*y*/) {}
  virtual void onNodeMovedOut(uint8_t /*index*/, int32_t /*x*/, int32_t /*y*/) {}
  virtual void onNodeHoverBegan(uint8_t /*index*/, int32_t /*x*/, int32_t /*y*/) {}
  // Raised by subclasses only.
  virtual void onNodeExtraEvent(uint8_t /*index*/) {}
  virtual void onNodeHoverEnded(uint8_t /*index*/, int32_t /*x*/, int32_t /*y*/) {}
  virtual void onNodeFlicked(uint8_t /*index*/, int32_t /*direction*/) {}
  virtual void onNodeCancelled(uint8_t /*index*/) {}
  virtual void onNodeFinished(uint8_t /*index*/) {}

  // The collision's events; a node that is not bound here is ignored.
  void onPress(mk::gui::CollisionNode* node, int32_t x, int32_t y) override;
  void onClick(mk::gui::CollisionNode* node, int32_t x, int32_t y) override;
  void onMoveInside(mk::gui::CollisionNode* node, int32_t x, int32_t y) override;
  void onLeave(mk::gui::CollisionNode* node, int32_t x, int32_t y) override;
  void onHoverEnter(mk::gui::CollisionNode* node, int32_t x, int32_t y) override;
  void onHoverLeave(mk::gui::CollisionNode* node, int32_t x, int32_t y) override;
  void onCancel(mk::gui::CollisionNode* node) override;
  void onFlick(mk::gui::CollisionNode* node, int32_t direction) override;
  void onTouchEnd(mk::gui::CollisionNode* node) override;
};

// A container controller that hears its button nodes: clicks, presses, pointer over and out, each
// with the index of the button that raised it.
class UiButtonController : public UiContainerController, public mk::gui::IGuiButtonBehavior {
public:
  // Leaves every bound node's button behaviours.
  ~UiButtonController() override;

  // Registers with every bound button node.
  void onBound() override;

  virtual void onClicked(uint8_t /*index*/, const nutmeg::NmQID* /*id*/, int32_t /*a*/, int32_t /*b*/) {}
  virtual void onPressed(uint8_t /*index*/, const nutmeg::NmQID* /*id*/, int32_t /*a*/, int32_t /*b*/) {}
  virtual void onPointerOver(uint8_t /*index*/, int32_t /*a*/, int32_t /*b*/) {}
  virtual void onPointerOut(uint8_t /*index*/, int32_t /*a*/, int32_t /*b*/) {}

  // The button's events; a button that is not bound here is ignored.
  void onButtonClicked(mk::gui::GuiNode* button, const nutmeg::NmQID* id, int32_t x, int32_t y) override;
  void onButtonDown(mk::gui::GuiNode* button, const nutmeg::NmQID* id, int32_t x, int32_t y) override;
  void onButtonOver(mk::gui::GuiNode* button, int32_t x, int32_t y) override;
  void onButtonOut(mk::gui::GuiNode* button, int32_t x, int32_t y) override;
};

}  // namespace brisk::game
