#pragma once

// A scrolling log: each added line is a copy of an item template whose text nodes tagged "logtext"
// show the line, placed below the lines before it in a list scroll view. Added lines are revealed one
// at a time at a fixed interval, and the view then scrolls to its end.

#include <cstdint>
#include <vector>

#include "gui/nodes/componentnode.h"
#include "gui/nodes/guinodefacets.h"

namespace mk::gui {

class IGuiListItem;
class ListScrollViewComponentNode;
class PropertyReader;

class ILogComponentNode : public virtual IGuiFacet {
public:
  // A new line below the last, revealed at the next late update that is due (at once when nothing is
  // waiting). Its list-item face; null without a view or a template. The flag has no effect.
  virtual IGuiListItem* addLine(const char* text, bool flag) = 0;
  // Every line goes, those still waiting too, and the view returns to its start.
  virtual void clear() = 0;
};

class LogComponentNode : public ComponentNode, public ILogComponentNode {
public:
  // The list node's type code: the log shares its view replacement.
  static constexpr int32_t kType = 13;

  explicit LogComponentNode(GuiLayer* layer = nullptr, GuiNode* parent = nullptr);
  // Deletes the template (which left the children at set-up) and the lines that never joined the view.
  ~LogComponentNode() override;

  static void registerProperties(PropertyReader& reader);

  GuiObject* getObject() override { return this; }
  IGuiNode* getNodeFacet() override { return this; }
  ILogComponentNode* queryLogComponentNode() override { return this; }
  LogComponentNode* asLogComponentNode() override { return this; }
  int32_t getType() const override { return kType; }

  // The component keys and children, then the log keys from "ItemName" on.
  const GuiElement* load(const GuiElement* element) override;
  // As load, but "ItemName" and "ViewName" keep the nodes already chosen.
  const GuiElement* reload(const GuiElement* element) override;
  GuiNode* clone(GuiNode* parent) override;
  void copyFrom(GuiObject* source) override;
  // The view becomes a list scroll view; the template leaves the children.
  void onSetup() override;
  // Reveals the next waiting line when its time has come.
  void onLateUpdate(float dt) override;

  // The facet.
  IGuiListItem* addLine(const char* text, bool flag) override;
  void clear() override;

  ListScrollViewComponentNode* scrollView() const { return scrollView_; }
  GuiNode* itemTemplate() const { return template_; }
  float addInterval() const { return addInterval_; }
  bool addAnim() const { return addAnim_ != 0; }
  // The index of the next line to reveal; -1 when none waits.
  int32_t nextIndex() const { return nextIndex_; }

private:
  friend class LogProperties;

  void readKeys(const GuiElement* element);

  std::vector<IGuiNode*> scratch_;
  GuiNode* template_ = nullptr;
  GuiNode* view_ = nullptr;
  ListScrollViewComponentNode* scrollView_ = nullptr;
  float addInterval_ = 0.0f;
  float accumulator_ = 0.0f;
  int32_t nextIndex_ = -1;
  uint8_t templateVisible_ = 0;
  uint8_t addAnim_ = 1;
  bool reloading_ = false;
  // The template left the children at set-up and is owned by the log alone.
  bool templateDetached_ = false;
};

}  // namespace mk::gui
