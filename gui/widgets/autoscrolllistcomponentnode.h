#pragma once

// A self-scrolling list (credits, a staff roll): the game fills a script of entries (a row made from
// one of the list-item templates, a blank gap, or a cue that plays a timeline label on the nodes of a
// name), starts it, and the list moves its rows up by a fixed amount every frame, making each row just
// before it comes into view and letting it go once it left the top edge. The run never stops by
// itself: its end is heard through the end-wait cue, whose label's end the list tells its behaviours.

#include <cstdint>
#include <vector>

#include "gui/layout/keyframetimeline.h"
#include "gui/nodes/componentnode.h"
#include "gui/nodes/guinodefacets.h"

namespace mk::gui {

class IGuiListBehavior;
class ListItemComponentNode;

class IGuiAutoScrollList : public virtual IGuiFacet {
public:
  virtual void addBehavior(IGuiListBehavior* behavior) = 0;
  virtual void removeBehavior(IGuiListBehavior* behavior) = 0;
  // Rows, pool and script go; the list is idle.
  virtual void clear() = 0;
  // A row of that template showing the asset's chip (-1: the template's chip; an empty asset: the
  // template's asset).
  virtual void addImage(int32_t templateIndex, const nutmeg::NmQID& asset, int32_t chip) = 0;
  virtual void addBlank(float height) = 0;
  // Plays `label` on every node named `tag` of the layer when the entry is reached.
  virtual void addAnimation(const nutmeg::NmQID& tag, const nutmeg::NmQID& label) = 0;
  // The cue whose label's end the behaviours hear.
  virtual void setEndWait(const nutmeg::NmQID& tag, const nutmeg::NmQID& label) = 0;
  // From idle: a fresh run from the top; from a pause: on where it stopped; running: nothing.
  virtual void start() = 0;
  virtual void pause() = 0;
  // A script of "ListItemNum" rows of the first template; true (and nothing done) without one.
  virtual bool playDummyList() = 0;
};

class AutoScrollListComponentNode : public ComponentNode, public IGuiAutoScrollList, public KeyFrameListener {
public:
  static constexpr int32_t kType = 24;
  // Entry kinds.
  static constexpr int32_t kImage = 1;
  static constexpr int32_t kBlank = 3;
  static constexpr int32_t kAnimation = 4;
  // States.
  static constexpr int32_t kIdle = 0;
  static constexpr int32_t kRunning = 1;
  static constexpr int32_t kPaused = 2;

  struct Entry {
    int32_t kind = 0;
    ListItemComponentNode* row = nullptr;
    nutmeg::NmQID assetOrTag;
    nutmeg::NmQID label;
    int32_t order = -1;
    int32_t templateIndex = -1;
    int32_t chip = -1;
    float blankHeight = 0.0f;
  };

  explicit AutoScrollListComponentNode(GuiLayer* layer = nullptr, GuiNode* parent = nullptr);
  // Empties the item view, deletes the pooled rows and the templates.
  ~AutoScrollListComponentNode() override;

  GuiObject* getObject() override { return this; }
  IGuiNode* getNodeFacet() override { return this; }
  AutoScrollListComponentNode* asAutoScrollListComponentNode() override { return this; }
  int32_t getType() const override { return kType; }
  // The component keys and children, then "Dir", "StartOffset", "ScrollSpeed" and "ListItemNum".
  const GuiElement* load(const GuiElement* element) override;
  const GuiElement* reload(const GuiElement* element) override;
  GuiNode* clone(GuiNode* parent) override;
  // The component values only: a copy starts with the list's defaults.
  void copyFrom(GuiObject* source) override;
  // Takes the list-item children out of the tree as templates and makes the item view.
  void onSetup() override;
  // While running: the rows move up and the next entries are placed.
  void onUpdate(float dt) override;

  // The control face.
  void addBehavior(IGuiListBehavior* behavior) override;
  void removeBehavior(IGuiListBehavior* behavior) override;
  void clear() override;
  void addImage(int32_t templateIndex, const nutmeg::NmQID& asset, int32_t chip) override;
  void addBlank(float height) override;
  void addAnimation(const nutmeg::NmQID& tag, const nutmeg::NmQID& label) override;
  void setEndWait(const nutmeg::NmQID& tag, const nutmeg::NmQID& label) override;
  void start() override;
  void pause() override;
  bool playDummyList() override;

  // The end-wait label ended.
  void onSegmentEnd(GuiAnimTarget* node, const nutmeg::NmQID& label) override;

  const std::vector<Entry>& entries() const { return entries_; }
  const std::vector<ListItemComponentNode*>& templates() const { return templates_; }
  const std::vector<ListItemComponentNode*>& pool() const { return pool_; }
  // Indexes of the entries whose rows are on screen, oldest first.
  const std::vector<int32_t>& activeEntries() const { return activeEntries_; }
  GuiNode* itemView() const { return itemView_; }
  int32_t state() const { return state_; }
  int32_t dir() const { return dir_; }
  float scrollSpeed() const { return scrollSpeed_; }
  float startOffset() const { return startOffset_; }
  float fillPosition() const { return fillPosition_; }
  int32_t nextEntry() const { return nextEntry_; }
  int32_t listItemNum() const { return listItemNum_; }

private:
  void readKeys(const GuiElement* element);
  void deleteRows();
  void fill();
  // A free pooled row of the template, or a new one; null when none can be made.
  ListItemComponentNode* takeRow(int32_t templateIndex);
  void dress(ListItemComponentNode* templateRow, ListItemComponentNode* row, const Entry& entry);
  void runCue(const Entry& entry);
  void markRow(ListItemComponentNode* row, bool selected);

  std::vector<IGuiListBehavior*> behaviors_;
  std::vector<Entry> entries_;
  std::vector<int32_t> activeEntries_;
  std::vector<ListItemComponentNode*> templates_;
  std::vector<ListItemComponentNode*> pool_;
  // Scratch of the cue's nodes.
  std::vector<IGuiNode*> tagged_;
  GuiNode* itemView_ = nullptr;
  int32_t dir_ = 0;
  int32_t state_ = kIdle;
  nutmeg::NmQID endWaitTag_;
  nutmeg::NmQID endWaitLabel_;
  float startOffset_ = 0.0f;
  float scrollSpeed_ = 0.1f;
  float fillPosition_ = 0.0f;
  int32_t nextEntry_ = 0;
  int32_t listItemNum_ = 0;
};

}  // namespace mk::gui
