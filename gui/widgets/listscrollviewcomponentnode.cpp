/*
 * Holds the items cloned from a template and places them inside the content node of a scroll view.
 * items_ gives their order, and each list item also carries its column, row and data index, so
 * operations that move items must keep both in step. Scrolling to an item works by moving the
 * content, hence the negative offsets. In paging mode a drag is held to one item either way, the
 * release picks a target item and starts a settle, and onSettled then reports the item reached.
 * Size changes refit the content before the scroll state is refreshed.
 */
#include "gui/widgets/listscrollviewcomponentnode.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "gui/core/guimanager.h"
#include "gui/input/guitouchmanager.h"
#include "gui/nutmeg/nmlog.h"
#include "gui/widgets/collisionnode.h"
#include "gui/widgets/guicollision.h"
#include "gui/widgets/listitemcomponentnode.h"

namespace mk::gui {

namespace {

// The disable-mask bit of items (and of a paging view) while a settle runs.
constexpr uint16_t kInactiveBit = 0x10;
// Below this release speed a paging view goes back to its item unless moved half an item.
constexpr float kPageSpeed = 200.0f;

// The text says that the list item does not exist; addItem logs it as well.
constexpr char kNoTemplate[] = "ListScrollViewComponentNode::createItems リスト項目が存在しない";

}  // namespace

// A given view is copied at once; without one the node starts blank, which is what clone needs
// before its own copyFrom.
ListScrollViewComponentNode::ListScrollViewComponentNode(GuiLayer* layer, GuiNode* parent, GuiNode* view)
    : ScrollviewComponentNode(layer, parent) {
  if (view != nullptr) copyFrom(view);
}

ListScrollViewComponentNode::~ListScrollViewComponentNode() {
  GuiNode* holder = content();
  for (GuiNode* item : items_) {
    bool joined = false;
    if (holder != nullptr)
      for (GuiNode* c = holder->firstChild(); c != nullptr && !joined; c = c->nextSibling()) joined = c == item;
    // Only items that are not among the content's children are deleted here; those still joined
    // are left to the content node, as deleting them here would leave it with dangling children.
    if (!joined) delete item;
  }
}

GuiNode* ListScrollViewComponentNode::clone(GuiNode* parent) {
  ListScrollViewComponentNode* copy = new ListScrollViewComponentNode(getLayer(), parent, nullptr);
  copy->copyFrom(this);
  return copy;
}

void ListScrollViewComponentNode::onMenuPaused() {
  GuiManager* manager = getManager();
  // Only a running glide is stopped, and not while the manager reports a non-zero own font mode.
  // Without a manager the glide stops.
  if (scrollPhase() == kGlidePhase && (manager == nullptr || manager->getOwnFontMode() == 0)) stopGlide();
}

// Nodes that are not list items carry no indexes: they are skipped here, and getIndexes gives
// zeros for them.
void ListScrollViewComponentNode::setIndexes(GuiNode* item, int32_t column, int32_t row, int32_t index) {
  if (ListItemComponentNode* li = item->asListItemComponentNode()) li->setIndexes(column, row, index);
}

void ListScrollViewComponentNode::getIndexes(GuiNode* item, int32_t& column, int32_t& row, int32_t& index) {
  column = row = index = 0;
  if (ListItemComponentNode* li = item->asListItemComponentNode()) {
    column = li->getListIndex();
    row = li->getRow();
    index = li->getDataIndex();
  }
}

IGuiListItem* ListScrollViewComponentNode::listItem(int32_t index) const {
  GuiNode* node = item(index);
  ListItemComponentNode* li = node != nullptr ? node->asListItemComponentNode() : nullptr;
  return li;
}

// Returns -1 only when there is no template; no rows, a failed clone and a full list all give 1.
// Cells are filled row by row until the list holds `count` items, so a last row may stay short.
int32_t ListScrollViewComponentNode::createItems(GuiNode* tmpl, const Margins& margins, int32_t columns,
                                                 int32_t rows, int32_t count, bool templateVisible) {
  if (tmpl == nullptr) {
    nutmeg::NmLogWarn(kNoTemplate);
    return -1;
  }
  if (rows <= 0) return 1;
  GuiNode* holder = content();
  float tx = 0.0f, ty = 0.0f, tw = 0.0f, th = 0.0f;
  tmpl->getPosition(tx, ty);
  tmpl->getSize(tw, th);
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c) {
      // Compares the total held, so items left from an earlier call count towards `count`.
      if (int32_t(items_.size()) >= count) return 1;
      GuiNode* made = tmpl->clone(holder);
      if (made == nullptr) return 1;
      setIndexes(made, c, r, r * columns + c);
      // Each step is the template's size plus both margins, and the first cell is shifted by one
      // leading margin. With a width of 100, left and right margins of 5 and the template at 0,
      // column 2 lies at 200 + 5 + 20 = 225.
      made->setPosition(tx + float(c) * tw + float(margins.left) + float(c) * float(margins.left + margins.right),
                        ty + float(r) * th + float(margins.top) + float(r) * float(margins.top + margins.bottom));
      // Clones of a hidden template are shown only if the caller says that the template counts as
      // visible.
      if (templateVisible && !made->isVisible()) made->show();
      items_.push_back(made);
      if (holder != nullptr) holder->addChild(made);
    }
  }
  return 1;
}

GuiNode* ListScrollViewComponentNode::addItem(GuiNode* tmpl, bool) {
  if (tmpl == nullptr) {
    nutmeg::NmLogWarn(kNoTemplate);
    return nullptr;
  }
  GuiNode* made = tmpl->clone(content());
  if (made == nullptr) return nullptr;
  const int32_t n = itemCount();
  // The new item takes column 0, with the old count as both its row and its data index.
  setIndexes(made, 0, n, n);
  float tx = 0.0f, ty = 0.0f;
  tmpl->getPosition(tx, ty);
  if (!items_.empty()) {
    float lx = 0.0f, ly = 0.0f, lw = 0.0f, lh = 0.0f;
    items_.back()->getPosition(lx, ly);
    items_.back()->getSize(lw, lh);
    // The template's own y is added again for each item and so acts as a gap: with y 10 and height
    // 50 the items lie at 10, 70 and 130.
    ty += ly + lh;
  }
  made->setPosition(tx, ty);
  if (!made->isVisible()) made->show();
  items_.push_back(made);
  return made;
}

void ListScrollViewComponentNode::clearItems() {
  GuiNode* holder = content();
  for (GuiNode* item : items_) {
    // Unlinked before the delete, so that the content never holds a freed child.
    if (holder != nullptr) holder->removeChild(item);
    delete item;
  }
  items_.clear();
}

// Positions, indexes and places in items_ all change over together, so an item's stored indexes
// still match where it stands.
void ListScrollViewComponentNode::swapItems(int32_t first, int32_t second) {
  GuiNode* a = item(first);
  GuiNode* b = item(second);
  if (a == nullptr || b == nullptr) return;
  float ax = 0.0f, ay = 0.0f, bx = 0.0f, by = 0.0f;
  a->getPosition(ax, ay);
  b->getPosition(bx, by);
  a->setPosition(bx, by);
  b->setPosition(ax, ay);
  int32_t ac = 0, ar = 0, ai = 0, bc = 0, br = 0, bi = 0;
  getIndexes(a, ac, ar, ai);
  getIndexes(b, bc, br, bi);
  setIndexes(a, bc, br, bi);
  setIndexes(b, ac, ar, ai);
  std::swap(items_[size_t(first)], items_[size_t(second)]);
}

// Unlike createItems, this measures each item's contents, so sizes may differ: an item starts
// after the summed widths of those before it, and a row is as high as its tallest item. Heights of
// 40 and 60 in row 0 put row 1 60 lower, plus the margins.
void ListScrollViewComponentNode::layoutItems(GuiNode* tmpl, const Margins& margins, int32_t columns, int32_t rows) {
  if (tmpl == nullptr || columns <= 0) return;
  float tx = 0.0f, ty = 0.0f;
  tmpl->getPosition(tx, ty);
  size_t next = 0;
  float rowsAbove = 0.0f;
  for (int32_t r = 0; r < rows && next < items_.size(); ++r) {
    float before = 0.0f, tallest = 0.0f;
    for (int32_t c = 0; c < columns && next < items_.size(); ++c) {
      GuiNode* it = items_[next++];
      float w = 0.0f, h = 0.0f;
      it->getContentsSize(w, h);
      it->setSize(w, h);
      it->setPosition(tx + before + float(margins.left) + float(c) * float(margins.left + margins.right),
                      ty + rowsAbove + float(margins.top) + float(r) * float(margins.top + margins.bottom));
      before += w;
      tallest = std::max(tallest, h);
    }
    rowsAbove += tallest;
  }
}

void ListScrollViewComponentNode::refitContentSize() {
  GuiNode* holder = content();
  if (holder == nullptr) return;
  float w = 0.0f, h = 0.0f;
  holder->getContentsSize(w, h);
  holder->setSize(w, h);
  // Must follow setSize, because it rounds up the size just set.
  snapToPage();
}

void ListScrollViewComponentNode::snapToPage() {
  GuiNode* holder = content();
  if (holder == nullptr) return;
  float w = 0.0f, h = 0.0f, vw = 0.0f, vh = 0.0f;
  holder->getSize(w, h);
  getSize(vw, vh);
  if (scrollType() == kPageByPageH) holder->setSize(roundUpToPages(w, vw), h);
  if (scrollType() == kPageByPageV) holder->setSize(w, roundUpToPages(h, vh));
}

void ListScrollViewComponentNode::setWidth(float width) {
  float w = 0.0f, h = 0.0f;
  getSize(w, h);
  setSize(width, h);
  // The touch area takes the new width but keeps its own height, which is read afresh since it may
  // differ from the view's.
  if (collision() != nullptr) {
    collision()->getSize(w, h);
    collision()->setSize(width, h);
  }
  refitContentSize();
  refreshScrollState();
}

void ListScrollViewComponentNode::setHeight(float height) {
  float w = 0.0f, h = 0.0f;
  getSize(w, h);
  setSize(w, height);
  if (collision() != nullptr) {
    collision()->getSize(w, h);
    collision()->setSize(w, height);
  }
  refitContentSize();
  refreshScrollState();
}

void ListScrollViewComponentNode::scrollToItemCentered(int32_t index) {
  GuiNode* it = item(index);
  if (it == nullptr) return;
  float vw = 0.0f, vh = 0.0f, w = 0.0f, h = 0.0f, x = 0.0f, y = 0.0f;
  getSize(vw, vh);
  it->getSize(w, h);
  it->getPosition(x, y);
  // Puts the item's middle on the view's middle. In a view 400 wide, an item 100 wide at x 300
  // gives 200 - 50 - 300 = -150, and its middle then shows at 200.
  setContentPosition(vw / 2.0f - w / 2.0f - x, vh / 2.0f - h / 2.0f - y);
}

void ListScrollViewComponentNode::scrollToIndex(int32_t index) {
  GuiNode* it = item(index);
  if (it == nullptr) return;
  float w = 0.0f, h = 0.0f;
  it->getSize(w, h);
  // Works from the index and the target's own size, not from its stored position: index 3 with a
  // height of 100 gives y -300.
  setContentPosition(-float(index) * w, -float(index) * h);
}

void ListScrollViewComponentNode::scrollIntoView(GuiNode* node, float limit) {
  GuiNode* holder = content();
  if (holder == nullptr || node == nullptr || !isVerticallyScrollable()) return;
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
  node->getPosition(x, y);
  node->getSize(w, h);
  // Adds up the parents' offsets to get from the node's own y to one within the content; the
  // content's position is added after the loop.
  for (GuiNode* up = node->getParent(); up != nullptr && up != holder; up = up->getParent()) {
    float ax = 0.0f, ay = 0.0f;
    up->getPosition(ax, ay);
    y += ay;
  }
  float cx = 0.0f, cy = 0.0f;
  holder->getPosition(cx, cy);
  y += cy;
  const float bottom = y + h;
  // Moves only when the node fits above `limit` and its bottom lies beyond it. With limit 500,
  // bottom 560 and the content at -100, the new y is -160, which lifts the node by 60.
  if (limit > h && bottom > limit) setContentPosition(0.0f, limit - bottom + cy);
}

// An item counts only if its top left corner is not before the view's origin, so one cut off at
// the top is passed over. With the content at y -120 and items at 0, 100 and 200 the result is 2;
// with no match it is -1.
int32_t ListScrollViewComponentNode::firstVisibleIndex() const {
  GuiNode* holder = content();
  float cx = 0.0f, cy = 0.0f;
  if (holder != nullptr) holder->getPosition(cx, cy);
  for (size_t i = 0; i < items_.size(); ++i) {
    float x = 0.0f, y = 0.0f;
    items_[i]->getPosition(x, y);
    if (x + cx >= 0.0f && y + cy >= 0.0f) return int32_t(i);
  }
  return -1;
}

bool ListScrollViewComponentNode::firstItemSize(float& w, float& h) const {
  w = h = 0.0f;
  if (items_.empty()) return false;
  items_.front()->getSize(w, h);
  return true;
}

void ListScrollViewComponentNode::stepScroll(bool forward) {
  // A step asked for while a settle runs is dropped, not queued.
  if ((scrollFlags() & kSettling) != 0 || !isPaging() || content() == nullptr) return;
  float w = 0.0f, h = 0.0f, x = 0.0f, y = 0.0f;
  if (!firstItemSize(w, h)) return;
  content()->getPosition(x, y);
  if (isHorizontallyScrollable()) {
    setSettleTarget(forward ? x + w : x - w);
  } else if (isVerticallyScrollable()) {
    setSettleTarget(forward ? y + h : y - h);
  } else {
    return;
  }
  startSettle();
}

void ListScrollViewComponentNode::markItems(bool inactive) {
  auto mark = [inactive](GuiNode* node) {
    // Touches this one bit only, so an item disabled for other reasons stays so after unlock.
    node->setDisableMask(inactive ? uint16_t(node->ownDisableMask() | kInactiveBit)
                                  : uint16_t(node->ownDisableMask() & ~kInactiveBit));
  };
  for (GuiNode* it : items_) mark(it);
  if (isPaging()) mark(this);
}

void ListScrollViewComponentNode::lock() { markItems(true); }

void ListScrollViewComponentNode::unlock() { markItems(false); }

void ListScrollViewComponentNode::clampDragTarget(float& x, float& y) {
  float w = 0.0f, h = 0.0f;
  if (!isPaging() || !firstItemSize(w, h)) return;
  const auto& press = pressContentPosition();
  // Limits are taken from where the content stood at the press, not from its last position, so a
  // long drag cannot pass more than one item.
  x = std::clamp(x, press[0] - w, press[0] + w);
  y = std::clamp(y, press[1] - h, press[1] + h);
}

// Returns true only when it has started a settle; false covers vertical views and content that has
// not moved since the press.
bool ListScrollViewComponentNode::snapOnRelease(IGuiCollision* touch) {
  float w = 0.0f, h = 0.0f;
  if (!isPaging() || !isHorizontallyScrollable() || !firstItemSize(w, h) || content() == nullptr) return false;
  float x = 0.0f, y = 0.0f;
  content()->getPosition(x, y);
  const float c = pressContentPosition()[0];
  if (x == c) return false;
  const int32_t flick = touch != nullptr ? touch->getFlickDirection() : kGuiFlickNone;
  float aim = c;
  if (flick == kGuiFlickRight) {
    aim = c + w;
  } else if (flick == kGuiFlickLeft) {
    // A flick decides first; otherwise speed or distance does. With items 300 wide and the press
    // at -300, a slow release at -460 has moved 160, over half an item, so the aim is -600; a slow
    // release at -400 goes back to -300.
    aim = c - w;
  } else if (glideSpeed() >= kPageSpeed || std::fabs(x - c) >= w / 2.0f) {
    aim = x < c ? c - w : c + w;
  }
  setSettleTarget(aim);
  startSettle();
  return true;
}

bool ListScrollViewComponentNode::isSettleHorizontal() const { return isPaging() && isHorizontallyScrollable(); }

void ListScrollViewComponentNode::onSettled() {
  float w = 0.0f, h = 0.0f;
  if (!isPaging() || !firstItemSize(w, h) || w <= 0.0f || content() == nullptr) return;
  float x = 0.0f, y = 0.0f;
  content()->getPosition(x, y);
  // The added 1 makes up for a settle that ends just short: with a width of 300 and an offset of
  // 599.5, 600.5 / 300 is cut to 2, where 599.5 would give 1. The width check above keeps the
  // division from zero.
  const int32_t index = int32_t((std::fabs(x - contentOrigin()[0]) + 1.0f) / w);
  GuiNode* current = item(index);
  if (current == nullptr) return;
  for (size_t i = 0; i < listeners().size(); ++i) listeners()[i]->onCurrentItemChanged(this, current);
}

void ListScrollViewComponentNode::onTrackClicked(ScrollbarComponentNode*, bool towardStart) {
  if (!isEnabled() || (scrollFlags() & kSettlePending) != 0 || content() == nullptr) return;
  float x = 0.0f, y = 0.0f;
  content()->getPosition(x, y);
  // Going towards the start raises the content's position: from y -500 with a page of 200 it
  // becomes -300.
  const float sign = towardStart ? 1.0f : -1.0f;
  if (isVerticallyScrollable()) {
    setContentPosition(x, y + sign * pageSize()[1]);
  } else if (isHorizontallyScrollable()) {
    setContentPosition(x + sign * pageSize()[0], y);
  }
}

}  // namespace mk::gui
