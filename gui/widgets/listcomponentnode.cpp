#include "gui/widgets/listcomponentnode.h"

#include <algorithm>

#include "gui/core/guibuiltinids.h"
#include "gui/core/guilistenerlist.h"
#include "gui/core/guimanager.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/propertyreader.h"
#include "gui/widgets/listitemcomponentnode.h"

namespace mk::gui {

using nutmeg::NmQID;

// The "ListComponentNode" key handlers.
class ListProperties {
public:
  template <typename F>
  static PropertyReader::Handler with(F read) {
    return classKey<&GuiObject::asListComponentNode>(read);
  }
  static void registerAll(PropertyReader& reader) {
    reader.add("ItemName", with([](ListComponentNode* l, const GuiElement* e) {
                 if (l->reloading_) return;
                 const NmQID id = readLayoutId(l, e);
                 if (id.isEmpty()) return;
                 l->template_ = l->findChildByName(id);
                 if (l->template_ == nullptr) return;
                 l->templateVisible_ = l->template_->isVisible() ? 1 : 0;
                 l->template_->hide();
               }));
    reader.add("ViewName", with([](ListComponentNode* l, const GuiElement* e) {
                 if (l->reloading_) return;
                 const NmQID id = readLayoutId(l, e);
                 if (!id.isEmpty()) l->view_ = l->findChildByName(id);
               }));
    reader.add("LeftMargin", with([](ListComponentNode* l, const GuiElement* e) {
                 l->margins_.left = uint16_t(e->getInt());
               }));
    reader.add("TopMargin", with([](ListComponentNode* l, const GuiElement* e) {
                 l->margins_.top = uint16_t(e->getInt());
               }));
    reader.add("RightMargin", with([](ListComponentNode* l, const GuiElement* e) {
                 l->margins_.right = uint16_t(e->getInt());
               }));
    reader.add("BottomMargin", with([](ListComponentNode* l, const GuiElement* e) {
                 l->margins_.bottom = uint16_t(e->getInt());
               }));
    reader.add("DefaultXNum", with([](ListComponentNode* l, const GuiElement* e) { l->defaultXNum_ = e->getInt(); }));
    reader.add("DefaultYNum", with([](ListComponentNode* l, const GuiElement* e) { l->defaultYNum_ = e->getInt(); }));
    reader.add("Reference", [](GuiNode*, const GuiElement*) { return true; });
  }
};

void ListComponentNode::registerProperties(PropertyReader& reader) { ListProperties::registerAll(reader); }

ListComponentNode::ListComponentNode(GuiLayer* layer, GuiNode* parent) : ComponentNode(layer, parent) {
  behaviors_.reserve(2);
  GuiManager* manager = getManager();
  if (manager != nullptr) {
    noHoverAnimation_ = manager->getOwnFontMode() != 0 ? 1 : 0;
    noItemAnimation_ = manager->getTextOption();
  }
}

ListComponentNode::~ListComponentNode() {
  if (templateDetached_) delete template_;
  template_ = nullptr;
}

void ListComponentNode::readKeys(const GuiElement* element) {
  readWidgetKeys(element, GuiPropertyReaderKind::List, "ItemName");
}

const GuiElement* ListComponentNode::load(const GuiElement* element) {
  const GuiElement* stop = ComponentNode::load(element);
  readKeys(element);
  return stop;
}

const GuiElement* ListComponentNode::reload(const GuiElement* element) {
  const GuiElement* stop = ComponentNode::reload(element);
  reloading_ = true;
  readKeys(element);
  reloading_ = false;
  return stop;
}

GuiNode* ListComponentNode::clone(GuiNode* parent) {
  ListComponentNode* copy = new ListComponentNode(getLayer(), parent);
  copy->copyFrom(this);
  return copy;
}

void ListComponentNode::copyFrom(GuiObject* source) {
  ComponentNode::copyFrom(source);
  ListComponentNode* from = source != nullptr ? source->asListComponentNode() : nullptr;
  if (from == nullptr || from == this) return;
  margins_ = from->margins_;
  defaultXNum_ = from->defaultXNum_;
  defaultYNum_ = from->defaultYNum_;
  templateVisible_ = from->templateVisible_;
  noCancelAnimation_ = from->noCancelAnimation_;
  layoutAfterSetup_ = from->layoutAfterSetup_;
  noHoverAnimation_ = from->noHoverAnimation_;
  noItemAnimation_ = from->noItemAnimation_;
  if (templateDetached_) delete template_;
  template_ = nullptr;
  templateDetached_ = false;
  if (from->template_ != nullptr) {
    template_ = findChildByName(*from->template_->getName());
    if (template_ == nullptr) {
      template_ = from->template_->clone(this);
      templateDetached_ = true;
    }
    template_->hide();
  }
  view_ = nullptr;
  const GuiNode* sourceView = from->scrollView_ != nullptr ? from->scrollView_ : from->view_;
  if (sourceView != nullptr) view_ = findChildByName(*sourceView->getName());
}

void ListComponentNode::onSetup() {
  if (view_ != nullptr) {
    ListScrollViewComponentNode* made = new ListScrollViewComponentNode(getLayer(), this, view_);
    removeChild(view_);
    delete view_;
    view_ = nullptr;
    addChild(made);
    scrollView_ = made;
    made->setWheelEnabled(true);
    made->setup();
    if (template_ != nullptr) {
      float w = 0.0f, h = 0.0f;
      template_->getSize(w, h);
      made->setWheelStep(0.75f * w, 0.75f * h);
    }
  }
  if (template_ != nullptr && removeChild(template_)) templateDetached_ = true;
}

// ---- items ----

int32_t ListComponentNode::makeItems(int32_t columns, int32_t rows, int32_t count) {
  if (scrollView_ == nullptr) return -1;
  scrollView_->clearItems();
  const int32_t result = scrollView_->createItems(template_, margins_, columns, rows, count, templateVisible_ != 0);
  auto listen = [this] {
    for (GuiNode* item : scrollView_->items())
      if (ListItemComponentNode* li = item->asListItemComponentNode()) li->addBehavior(this);
    scrollView_->setup();
  };
  if (layoutAfterSetup_ == 0) {
    scrollView_->refitContentSize();
    listen();
  } else {
    listen();
    scrollView_->layoutItems(template_, margins_, columns, rows);
    scrollView_->fitContentToContents();
  }
  return result;
}

int32_t ListComponentNode::createItems(int32_t count) {
  if (scrollView_ == nullptr) return -1;
  const int32_t c = defaultXNum_;
  int32_t columns = c, rows = 1;
  if (count < c) {
    columns = count;
  } else if (c <= 0) {
    rows = defaultYNum_;
  } else {
    rows = (count + c - 1) / c;
  }
  return makeItems(columns, rows, count);
}

int32_t ListComponentNode::createItemGrid(int32_t columns, int32_t rows) {
  return makeItems(columns, rows, columns * rows);
}

void ListComponentNode::clearItems() {
  if (scrollView_ == nullptr) return;
  scrollView_->clearItems();
  scrollView_->refitContentSize();
}

void ListComponentNode::centerItem(int32_t index) {
  if (scrollView_ != nullptr) scrollView_->scrollToItemCentered(index);
}

void ListComponentNode::swapItems(int32_t first, int32_t second) {
  if (scrollView_ != nullptr) scrollView_->swapItems(first, second);
}

IGuiListItem* ListComponentNode::getItem(int32_t index) {
  return scrollView_ != nullptr ? scrollView_->listItem(index) : nullptr;
}

void ListComponentNode::setPaging(bool on) {
  if (scrollView_ != nullptr) scrollView_->setPaging(on);
}

void ListComponentNode::pageStep(bool forward) {
  if (scrollView_ != nullptr) scrollView_->stepScroll(forward);
}

void ListComponentNode::getContentPosition(float* x, float* y) const {
  if (scrollView_ != nullptr) scrollView_->getContentPosition(x, y);
}

void ListComponentNode::setContentPosition(float x, float y) {
  if (scrollView_ != nullptr) scrollView_->setContentPosition(x, y);
}

void ListComponentNode::scrollToItem(int32_t index) {
  if (scrollView_ != nullptr) scrollView_->scrollToIndex(index);
}

void ListComponentNode::fitToItems(int32_t count, bool width) {
  if (scrollView_ == nullptr) return;
  GuiNode* measured = scrollView_->item(0);
  if (measured == nullptr) {
    measured = template_;
    count = 1;
  }
  if (measured == nullptr) return;
  float iw = 0.0f, ih = 0.0f, w = 0.0f, h = 0.0f;
  measured->getSize(iw, ih);
  getSize(w, h);
  if (width) {
    setSize(float(count) * iw, h);
    scrollView_->setWidth(float(count) * iw);
  } else {
    setSize(w, float(count) * ih);
    scrollView_->setHeight(float(count) * ih);
  }
}

void ListComponentNode::setIgnoreDisableBit6(bool on) {
  if (scrollView_ != nullptr) scrollView_->setIgnoreDisableBit6(on);
}

void ListComponentNode::scrollNodeIntoView(GuiNode* node) {
  if (scrollView_ == nullptr) return;
  float w = 0.0f, h = 0.0f;
  getSize(w, h);
  scrollView_->scrollIntoView(node, h);
}

void ListComponentNode::setWheelEnabled(bool enabled) {
  if (scrollView_ != nullptr) scrollView_->setWheelEnabled(enabled);
}

void ListComponentNode::addBehavior(IGuiListBehavior* behavior) {
  appendOnce(behaviors_, behavior);
}

void ListComponentNode::removeBehavior(IGuiListBehavior* behavior) {
  removeFirst(behaviors_, behavior);
}

// ---- what the items tell ----

template <typename F>
void ListComponentNode::tell(F&& call) {
  // By index: a behaviour may add or remove behaviours while it is told.
  for (size_t i = 0; i < behaviors_.size(); ++i) call(behaviors_[i]);
}

void ListComponentNode::play(GuiNode* node, const NmQID& label, bool hoverLabel) {
  if (noItemAnimation_ != 0 || (hoverLabel && noHoverAnimation_ != 0) || node == nullptr) return;
  node->playLabel(label);
}

bool ListComponentNode::isOnScreen() const {
  if (!isVisible()) return false;
  if (getParent() != nullptr) return getParent()->isVisibleInTree();
  return getLayer() != nullptr && getLayer()->isDrawable();
}

namespace {
const GuiBuiltinIds* idsOf(GuiNode* node) {
  GuiManager* manager = node->getManager();
  return manager != nullptr ? manager->getBuiltinIds() : nullptr;
}
}  // namespace

void ListComponentNode::onItemSetup(ListItemComponentNode* item) {
  tell([&](IGuiListBehavior* b) { b->onListEvent(item); });
}

void ListComponentNode::onItemCancel(ListItemComponentNode* item) {
  const GuiBuiltinIds* ids = idsOf(this);
  if (ids != nullptr && noCancelAnimation_ == 0) play(item, ids->off, false);
  tell([&](IGuiListBehavior* b) { b->onItemCancel(item); });
}

void ListComponentNode::onItemClick(ListItemComponentNode* item, int32_t x, int32_t y) {
  const GuiBuiltinIds* ids = idsOf(this);
  if (ids != nullptr) play(item, ids->onStart, false);
  if (!hitTest(x, y)) return;
  tell([&](IGuiListBehavior* b) { b->onItemClicked(item); });
  // A click that took the list off the screen ends the view's touch as its release would.
  if (!isOnScreen() && scrollView_ != nullptr) scrollView_->onTouchEnd(scrollView_->collision());
}

void ListComponentNode::onItemPress(ListItemComponentNode* item, int32_t, int32_t) {
  const GuiBuiltinIds* ids = idsOf(this);
  if (ids != nullptr) play(item, ids->downStart, false);
  tell([&](IGuiListBehavior* b) { b->onItemDown(item); });
}

void ListComponentNode::onItemLongPress(ListItemComponentNode* item, int32_t x, int32_t y) {
  if (hitTest(x, y)) tell([&](IGuiListBehavior* b) { b->onItemLongPressed(item); });
}

void ListComponentNode::onItemRelease(ListItemComponentNode* item, int32_t x, int32_t y) {
  if (!hitTest(x, y)) return;
  const GuiBuiltinIds* ids = idsOf(this);
  if (ids != nullptr) play(this, ids->off, false);
  tell([&](IGuiListBehavior* b) { b->onItemUp(item); });
}

void ListComponentNode::onItemHoverEnter(ListItemComponentNode* item, int32_t, int32_t) {
  const GuiBuiltinIds* ids = idsOf(this);
  if (ids != nullptr) play(this, ids->overStart, true);
  tell([&](IGuiListBehavior* b) { b->onItemOver(item); });
}

void ListComponentNode::onItemTouchEnd(ListItemComponentNode* item) {
  tell([&](IGuiListBehavior* b) { b->onItemTouchEnd(item); });
}

void ListComponentNode::onItemLeave(ListItemComponentNode* item, int32_t, int32_t) {
  const GuiBuiltinIds* ids = idsOf(this);
  if (ids != nullptr) play(item, ids->off, true);
  tell([&](IGuiListBehavior* b) { b->onItemOut(item); });
}

void ListComponentNode::onItemEnter(ListItemComponentNode* item, int32_t, int32_t) {
  const GuiBuiltinIds* ids = idsOf(this);
  if (ids != nullptr) play(this, ids->overStart, true);
  tell([&](IGuiListBehavior* b) { b->onItemOverAfter(item); });
}

void ListComponentNode::onItemExit(ListItemComponentNode* item, int32_t, int32_t) {
  const GuiBuiltinIds* ids = idsOf(this);
  if (ids != nullptr) play(item, ids->off, true);
  tell([&](IGuiListBehavior* b) { b->onItemOutAfter(item); });
}

}  // namespace mk::gui
