/*
 * Plays a script of images, blank gaps and animation cues as rows that scroll upward, like a
 * credits roll. Callers add entries in order and call start(). On each update while running,
 * onUpdate() moves the item view and fill() turns the entries that have reached the bottom edge
 * into rows or cues. Rows are clones of the template children; one that leaves the top goes back
 * to a pool, where its selected flag doubles as the "in use" mark. fillPosition_ and nextEntry_
 * record how far the script has been laid out. The end is reported through a cue named with
 * setEndWait().
 */
#include "gui/widgets/autoscrolllistcomponentnode.h"

#include <algorithm>

#include "gui/core/guibuiltinids.h"
#include "gui/core/guilistenerlist.h"
#include "gui/core/guimanager.h"
#include "gui/image/guiimageasset.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/imagenode.h"
#include "gui/nutmeg/nmlog.h"
#include "gui/widgets/guilist.h"
#include "gui/widgets/listitemcomponentnode.h"
#include "gui/widgets/widgetkeys.h"

namespace mk::gui {

using nutmeg::NmQID;

namespace {

// The direct image child named "image"; null when there is none.
ImageNode* imageChild(GuiNode* node, const NmQID& name) {
  for (GuiNode* child = node != nullptr ? node->firstChild() : nullptr; child != nullptr; child = child->nextSibling())
    if (child->getType() == 4 && *child->getName() == name) return child->asImageNode();
  return nullptr;
}

// Removing first leaves a single registration when a cue plays the same timeline again, so one
// segment end is not reported twice.
void listenOnce(KeyFrameTimeline* timeline, KeyFrameListener* listener) {
  timeline->removeListener(listener);
  timeline->addListener(listener);
}

}  // namespace

AutoScrollListComponentNode::AutoScrollListComponentNode(GuiLayer* layer, GuiNode* parent)
    : ComponentNode(layer, parent) {
  behaviors_.reserve(2);
}

AutoScrollListComponentNode::~AutoScrollListComponentNode() {
  // The clones go first, then the templates, which onSetup() took out of the tree and which this
  // object therefore has to delete itself.
  deleteRows();
  for (ListItemComponentNode* row : templates_) delete row;
  templates_.clear();
}

// Shared by load() and reload(). A key that is absent leaves its value as it was, so a reference
// can override just some of them.
void AutoScrollListComponentNode::readKeys(const GuiElement* element) {
  if (const GuiElement* key = widgetKey(element, "Dir")) dir_ = key->getInt();
  if (const GuiElement* key = widgetKey(element, "StartOffset")) startOffset_ = float(key->getInt());
  if (const GuiElement* key = widgetKey(element, "ScrollSpeed")) {
    scrollSpeed_ = key->getFloat(scrollSpeed_);
    // Keeps the row moving upward: zero would stall the script and a negative speed would run it
    // backward.
    if (scrollSpeed_ <= 0.0f) scrollSpeed_ = 0.1f;
  }
  if (const GuiElement* key = widgetKey(element, "ListItemNum")) listItemNum_ = key->getInt();
}

const GuiElement* AutoScrollListComponentNode::load(const GuiElement* element) {
  const GuiElement* stop = ComponentNode::load(element);
  readKeys(element);
  return stop;
}

const GuiElement* AutoScrollListComponentNode::reload(const GuiElement* element) {
  const GuiElement* stop = ComponentNode::reload(element);
  readKeys(element);
  return stop;
}

GuiNode* AutoScrollListComponentNode::clone(GuiNode* parent) {
  AutoScrollListComponentNode* copy = new AutoScrollListComponentNode(getLayer(), parent);
  copy->copyFrom(this);
  return copy;
}

void AutoScrollListComponentNode::copyFrom(GuiObject* source) { ComponentNode::copyFrom(source); }

void AutoScrollListComponentNode::onSetup() {
  // Both guards matter because start() calls setup() again: templates are collected once and the
  // view is made once. The order of the children becomes the templateIndex that addImage() refers
  // to.
  if (templates_.empty()) {
    for (GuiNode* child = firstChild(); child != nullptr; child = child->nextSibling())
      if (child->getType() == ListItemComponentNode::kType) templates_.push_back(child->asListItemComponentNode());
    // A separate pass, since removing a child during the walk above could break the sibling link
    // the walk follows.
    for (ListItemComponentNode* row : templates_) removeChild(row);
  }
  GuiLayer* layer = getLayer();
  if (itemView_ == nullptr && layer != nullptr) {
    float w = 0.0f, h = 0.0f;
    getSize(w, h);
    itemView_ = layer->createComponent(this, 0.0f, 0.0f, w, h);
    if (itemView_ != nullptr) {
      addChild(itemView_);
      itemView_->setup();
    }
  }
}

// The step is per update and ignores the elapsed time: at speed 2, sixty updates move the view 120
// units. Once the entries are used up the view keeps scrolling while the state stays running.
void AutoScrollListComponentNode::onUpdate(float) {
  if (state_ != kRunning || entries_.empty()) return;
  if (dir_ == 0 && itemView_ != nullptr) {
    float x = 0.0f, y = 0.0f;
    itemView_->getPosition(x, y);
    itemView_->setPosition(x, y - scrollSpeed_);
  }
  fill();
}

// ---- the control face ----

void AutoScrollListComponentNode::addBehavior(IGuiListBehavior* behavior) {
  // Null is dropped here, which lets onSegmentEnd() call each listener without testing it.
  if (behavior != nullptr) appendOnce(behaviors_, behavior);
}

void AutoScrollListComponentNode::removeBehavior(IGuiListBehavior* behavior) { removeFirst(behaviors_, behavior); }

// Rows leave the view before they are deleted, and the entries' row pointers are cleared because
// they would otherwise dangle. The entries themselves stay.
void AutoScrollListComponentNode::deleteRows() {
  if (itemView_ != nullptr)
    for (ListItemComponentNode* row : pool_) itemView_->removeChild(row);
  for (ListItemComponentNode* row : pool_) delete row;
  pool_.clear();
  activeEntries_.clear();
  for (Entry& entry : entries_) entry.row = nullptr;
}

void AutoScrollListComponentNode::clear() {
  deleteRows();
  entries_.clear();
  fillPosition_ = 0.0f;
  nextEntry_ = 0;
  state_ = kIdle;
}

// The template index is stored unchecked; fill() resolves it when the row is due, so the script
// can be built before setup has collected the templates.
void AutoScrollListComponentNode::addImage(int32_t templateIndex, const NmQID& asset, int32_t chip) {
  Entry entry;
  entry.kind = kImage;
  entry.assetOrTag = asset;
  entry.templateIndex = templateIndex;
  entry.chip = chip;
  entries_.push_back(entry);
}

void AutoScrollListComponentNode::addBlank(float height) {
  Entry entry;
  entry.kind = kBlank;
  entry.blankHeight = height;
  entries_.push_back(entry);
}

void AutoScrollListComponentNode::addAnimation(const NmQID& tag, const NmQID& label) {
  Entry entry;
  entry.kind = kAnimation;
  entry.assetOrTag = tag;
  entry.label = label;
  entries_.push_back(entry);
}

// Takes effect only through a cue in the script with this same tag and label, and must be set
// before that cue runs, because runCue() compares the names at that moment.
void AutoScrollListComponentNode::setEndWait(const NmQID& tag, const NmQID& label) {
  endWaitTag_ = tag;
  endWaitLabel_ = label;
  nutmeg::NmLogDebug("end wait tag:[%s] label:[%s]", tag.text, label.text);
}

void AutoScrollListComponentNode::start() {
  if (state_ == kRunning) return;
  // Resuming keeps the rows, the view position and the place in the script; only a start from idle
  // rewinds.
  if (state_ == kPaused) {
    if (!entries_.empty()) state_ = kRunning;
    return;
  }
  deleteRows();
  fillPosition_ = 0.0f;
  nextEntry_ = 0;
  // Every row of the script may be on screen at once: no allocation while it runs.
  activeEntries_.reserve(entries_.size());
  if (itemView_ != nullptr) itemView_->setPosition(0.0f, startOffset_);
  // Has to come before fill(), which needs the view and the templates. The first rows are then in
  // place before the first update.
  setup();
  fill();
  if (!entries_.empty()) state_ = kRunning;
}

void AutoScrollListComponentNode::pause() {
  if (state_ != kPaused) state_ = kPaused;
}

// Replaces the script with listItemNum_ rows of template 0. Returns true when there is nothing to
// play and false once the script is filled; start() is still needed to run it.
bool AutoScrollListComponentNode::playDummyList() {
  if (listItemNum_ < 1) return true;
  entries_.assign(size_t(listItemNum_), Entry());
  for (Entry& entry : entries_) {
    entry.kind = kImage;
    entry.templateIndex = 0;
  }
  nutmeg::NmLogDebug("ダミーリスト項目数で再生 %d", listItemNum_);
  return false;
}

void AutoScrollListComponentNode::onSegmentEnd(GuiAnimTarget*, const NmQID& label) {
  // The node's other labels end too.
  if (label != endWaitLabel_) return;
  // The size is read again each round, so a listener added during a callback is reached too.
  for (size_t i = 0; i < behaviors_.size(); ++i) behaviors_[i]->onListEnded(this);
}

// ---- the run ----

void AutoScrollListComponentNode::markRow(ListItemComponentNode* row, bool selected) {
  GuiManager* manager = getManager();
  const GuiBuiltinIds* ids = manager != nullptr ? manager->getBuiltinIds() : nullptr;
  // Set before the callback, which is the same for taking and releasing a row: the listener can
  // tell them apart by isSelected(). A release is reported only when the manager's own font mode
  // is on.
  row->setSelected(selected);
  if (ids != nullptr) row->playLabel(selected ? ids->selectStart : ids->offStart);
  const bool tell = selected || (manager != nullptr && manager->getOwnFontMode() != 0);
  if (tell && row->behavior() != nullptr) row->behavior()->onItemSelected(row);
}

ListItemComponentNode* AutoScrollListComponentNode::takeRow(int32_t templateIndex) {
  // Reuses a free row of the same template, so the pool grows only to the largest number of such
  // rows in use at once. Marking the row at once keeps the next entry of the same fill from taking
  // it too.
  for (ListItemComponentNode* row : pool_) {
    if (row->isSelected() || row->getDataIndex() != templateIndex) continue;
    markRow(row, true);
    return row;
  }
  GuiNode* made = templates_[size_t(templateIndex)]->clone(itemView_);
  ListItemComponentNode* row = made != nullptr ? made->asListItemComponentNode() : nullptr;
  if (row == nullptr) {
    delete made;
    return nullptr;
  }
  // Stores the template index on the row for the getDataIndex() match in the search above.
  row->setIndexes(0, 0, templateIndex);
  markRow(row, true);
  pool_.push_back(row);
  return row;
}

// Defaults come from the template and not from the row, because a reused row still shows its
// previous entry's picture. An empty asset or a negative chip falls back to the template image's
// own, or to an empty id and chip 0 without one.
void AutoScrollListComponentNode::dress(ListItemComponentNode* templateRow, ListItemComponentNode* row,
                                        const Entry& entry) {
  GuiManager* manager = getManager();
  if (manager == nullptr) return;
  const NmQID& name = manager->getBuiltinIds()->image;
  ImageNode* image = imageChild(row, name);
  if (image == nullptr) return;
  ImageNode* model = imageChild(templateRow, name);
  const NmQID asset = !entry.assetOrTag.isEmpty() ? entry.assetOrTag
                      : model != nullptr          ? model->getImageAssetId()
                                                  : NmQID();
  const int32_t chip = entry.chip >= 0 ? entry.chip : model != nullptr ? model->getChipIndex() : 0;
  image->changeImageAsset(asset);
  image->setChipIndex(chip);
  // The image takes its chip's size.
  if (const GuiImageAsset* picture = image->imageAsset()) {
    if (const GuiImageChip* cell = picture->chip(chip)) image->setSize(float(cell->width), float(cell->height));
  }
  float ix = 0.0f, iy = 0.0f, iw = 0.0f, ih = 0.0f, rw = 0.0f, rh = 0.0f;
  image->getPosition(ix, iy);
  image->getSize(iw, ih);
  row->getSize(rw, rh);
  // The row is fitted to the image's right and bottom edges: an image at (4, 2) sized 60 by 20
  // gives a row of 64 by 22. fill() advances by this height.
  if (ix + iw != rw || iy + ih != rh) row->setSize(ix + iw, iy + ih);
}

void AutoScrollListComponentNode::runCue(const Entry& entry) {
  GuiLayer* layer = getLayer();
  if (entry.label.isEmpty() || layer == nullptr) return;
  const bool endWait = entry.assetOrTag == endWaitTag_ && entry.label == endWaitLabel_;
  tagged_.clear();
  layer->collectNodes(tagged_, entry.assetOrTag);
  for (IGuiNode* node : tagged_) {
    KeyFrameTimeline* timeline = node->getTimeline();
    if (timeline == nullptr) continue;
    // Listening starts before the label plays, so that even an immediate end is heard.
    if (endWait) listenOnce(timeline, this);
    node->playLabel(entry.label);
  }
  // Drops the node pointers, which may not outlive this cue; the member only saves a new buffer
  // each time.
  tagged_.clear();
}

void AutoScrollListComponentNode::fill() {
  if (itemView_ == nullptr || dir_ != 0) return;
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
  itemView_->getPosition(x, y);
  itemView_->getSize(w, h);
  // Entries are placed in view coordinates, where the bottom edge lies at h - y. With h 400 and y
  // 400 that is 0 and nothing is due; at y 398 the first entry is placed at 0. Blanks and rows
  // push fillPosition_ down, while cues take no height, so several in a row fire in one pass.
  while (nextEntry_ < int32_t(entries_.size()) && fillPosition_ < h - y) {
    Entry& entry = entries_[size_t(nextEntry_)];
    entry.order = nextEntry_;
    switch (entry.kind) {
      case kImage: {
        int32_t t = entry.templateIndex;
        // An index past the last template falls back to template 0. A negative one, or a list
        // without templates, yields no row: the entry is passed over and takes no height.
        if (t >= int32_t(templates_.size())) t = 0;
        ListItemComponentNode* row = t >= 0 && !templates_.empty() ? takeRow(t) : nullptr;
        if (row == nullptr) break;
        float rx = 0.0f, ry = 0.0f;
        row->getPosition(rx, ry);
        row->setPosition(rx, fillPosition_);
        itemView_->addChild(row);
        entry.row = row;
        dress(templates_[size_t(t)], row, entry);
        activeEntries_.push_back(nextEntry_);
        row->setup();
        nutmeg::NmLogDebug("AutoScrollListComponentNode entryImage %d asset:[%s] chip[%d]", entry.order,
                           entry.assetOrTag.text, entry.chip);
        // Measured after dress() and setup(), since dress() can resize the row; an earlier height
        // would make the next row overlap or leave a gap.
        float rw = 0.0f, rh = 0.0f;
        row->getSize(rw, rh);
        fillPosition_ += rh;
        break;
      }
      case kBlank:
        nutmeg::NmLogDebug("AutoScrollListComponentNode entryBlank %d blank[%f]", entry.order,
                           double(entry.blankHeight));
        fillPosition_ += entry.blankHeight;
        break;
      case kAnimation:
        runCue(entry);
        nutmeg::NmLogDebug("AutoScrollListComponentNode entryAnim %d tag:[%s] label:[%s]", entry.order,
                           entry.assetOrTag.text, entry.label.text);
        break;
      default: break;
    }
    ++nextEntry_;
  }
  // Rows whose bottom left the top edge go back to the pool.
  auto kept = activeEntries_.begin();
  // Compacts the list in place, in order. It holds indexes and not pointers, because adding
  // entries during a run can move the entries in memory.
  for (int32_t index : activeEntries_) {
    Entry& entry = entries_[size_t(index)];
    ListItemComponentNode* row = entry.row;
    float rx = 0.0f, ry = 0.0f, rw = 0.0f, rh = 0.0f;
    if (row != nullptr) {
      row->getPosition(rx, ry);
      row->getSize(rw, rh);
    }
    // A row 50 high at 0 stays while y is -50, with its bottom exactly on the edge, and is
    // released at -51. The entry then forgets the row, which may soon serve another entry.
    if (row != nullptr && row->isSelected() && ry + y + rh < 0.0f) {
      markRow(row, false);
      itemView_->removeChild(row);
      entry.row = nullptr;
      continue;
    }
    *kept++ = index;
  }
  activeEntries_.erase(kept, activeEntries_.end());
}

}  // namespace mk::gui
