/*
 * Turns added text into lines of a list scroll view and reveals them one at a time. Loading picks
 * the template and the view among the children; onSetup then swaps the view for a
 * ListScrollViewComponentNode and takes the template out of the tree. After that addLine builds
 * finished items that wait outside the content, and onLateUpdate moves them in by index and
 * scrolls to the end. Until onSetup has run with a view, addLine returns null.
 */
#include "gui/widgets/logcomponentnode.h"

#include "gui/core/guiid.h"
#include "gui/core/guimanager.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/nodes/propertyreader.h"
#include "gui/widgets/listitemcomponentnode.h"
#include "gui/widgets/listscrollviewcomponentnode.h"

namespace mk::gui {

using nutmeg::NmQID;

namespace {

// The tag of the text nodes that show a line: always inline, whatever the manager's long-id option.
const NmQID kLogTextTag("logtext");

}  // namespace

// The "LogComponentNode" key handlers; each lets the walk go on.
class LogProperties {
public:
  template <typename F>
  static PropertyReader::Handler with(F) {
    // The returned handler captures nothing: F() makes the lambda anew from its type alone, which
    // needs C++20 and a lambda without captures.
    return [](GuiNode* node, const GuiElement* element) {
      if (LogComponentNode* log = node->asLogComponentNode()) F()(log, element);
      return true;
    };
  }
  static NmQID idOf(GuiNode* node, const GuiElement* element) {
    const char* text = element->getText();
    if (text == nullptr) return NmQID();
    GuiManager* manager = node->getManager();
    return guiMakeId(text, manager != nullptr && manager->getHashLongIds() != 0);
  }
  static void registerAll(PropertyReader& reader) {
    reader.add("ItemName", with([](LogComponentNode* l, const GuiElement* e) {
                 if (l->reloading_) return;
                 const NmQID id = idOf(l, e);
                 if (id.isEmpty()) return;
                 l->template_ = l->findChildByName(id);
                 if (l->template_ == nullptr) return;
                 l->templateVisible_ = l->template_->isVisible() ? 1 : 0;
                 l->template_->hide();
               }));
    reader.add("ViewName", with([](LogComponentNode* l, const GuiElement* e) {
                 if (l->reloading_) return;
                 const NmQID id = idOf(l, e);
                 if (!id.isEmpty()) l->view_ = l->findChildByName(id);
               }));
    reader.add("AddInterval", with([](LogComponentNode* l, const GuiElement* e) { l->addInterval_ = e->getFloat(0.0f); }));
    reader.add("AddAnim", with([](LogComponentNode* l, const GuiElement* e) { l->addAnim_ = e->getBool(false) ? 1 : 0; }));
    reader.add("Reference", [](GuiNode*, const GuiElement*) { return true; });
  }
};

void LogComponentNode::registerProperties(PropertyReader& reader) { LogProperties::registerAll(reader); }

LogComponentNode::LogComponentNode(GuiLayer* layer, GuiNode* parent) : ComponentNode(layer, parent) {}

// In a log that was never set up the template is still a child; removing it first makes it the
// log's own, so it is deleted here and only once.
LogComponentNode::~LogComponentNode() {
  if (template_ != nullptr && removeChild(template_)) templateDetached_ = true;
  if (templateDetached_) delete template_;
  template_ = nullptr;
}

void LogComponentNode::readKeys(const GuiElement* element) {
  readWidgetKeys(element, GuiPropertyReaderKind::Log, "ItemName");
}

const GuiElement* LogComponentNode::load(const GuiElement* element) {
  const GuiElement* stop = ComponentNode::load(element);
  readKeys(element);
  return stop;
}

const GuiElement* LogComponentNode::reload(const GuiElement* element) {
  const GuiElement* stop = ComponentNode::reload(element);
  // onSetup deletes the view and detaches the template, so a search by name during a reload could
  // replace good pointers with null; the flag makes those two handlers return early.
  reloading_ = true;
  readKeys(element);
  reloading_ = false;
  return stop;
}

GuiNode* LogComponentNode::clone(GuiNode* parent) {
  LogComponentNode* copy = new LogComponentNode(getLayer(), parent);
  copy->copyFrom(this);
  return copy;
}

void LogComponentNode::copyFrom(GuiObject* source) {
  ComponentNode::copyFrom(source);
  LogComponentNode* from = source != nullptr ? source->asLogComponentNode() : nullptr;
  if (from == nullptr || from == this) return;
  templateVisible_ = from->templateVisible_;
  addAnim_ = from->addAnim_;
  addInterval_ = from->addInterval_;
  if (templateDetached_) delete template_;
  template_ = nullptr;
  templateDetached_ = false;
  if (from->template_ != nullptr) {
    // A source that was set up no longer has its template among its children, so the copy may not
    // find one either; it then owns a clone kept outside its children.
    template_ = findChildByName(*from->template_->getName());
    if (template_ == nullptr) {
      template_ = from->template_->clone(this);
      templateDetached_ = true;
    }
    template_->hide();
  }
  view_ = nullptr;
  // After set-up the source's view_ is null and its list scroll view is the one to look for; the
  // copy's own onSetup replaces the child found here.
  const GuiNode* sourceView = from->scrollView_ != nullptr ? from->scrollView_ : from->view_;
  if (sourceView != nullptr) view_ = findChildByName(*sourceView->getName());
}

void LogComponentNode::onSetup() {
  if (view_ != nullptr) {
    // The old view is the model for the new one, so it is deleted only afterwards. Nulling view_
    // keeps a second set-up from replacing the view again.
    ListScrollViewComponentNode* made = new ListScrollViewComponentNode(getLayer(), this, view_);
    removeChild(view_);
    delete view_;
    view_ = nullptr;
    addChild(made);
    scrollView_ = made;
    made->setup();
  }
  if (template_ != nullptr && removeChild(template_)) templateDetached_ = true;
}

IGuiListItem* LogComponentNode::addLine(const char* text, bool flag) {
  if (scrollView_ == nullptr) return nullptr;
  GuiNode* item = scrollView_->addItem(template_, flag);
  if (item == nullptr) return nullptr;
  // A line is set up as the rows of a list are: its timelines start and its nodes fit their parents.
  item->setup();
  scratch_.clear();
  item->collectByTag(scratch_, kLogTextTag);
  for (IGuiNode* facet : scratch_) {
    GuiObject* object = facet->getObject();
    ITextNode* textNode = object != nullptr ? object->queryTextNode() : nullptr;
    if (textNode == nullptr) continue;
    textNode->setText(text != nullptr ? text : "");
    textNode->fitHeightToText(false);
  }
  scratch_.clear();
  float w = 0.0f, h = 0.0f;
  item->getContentsSize(w, h);
  item->setSize(w, h);
  ListItemComponentNode* line = item->asListItemComponentNode();
  // -1 means that no line was added since construction or clear(). Later lines leave the index
  // alone: with three lines all revealed it is 3, the place the fourth will take.
  if (nextIndex_ == -1) {
    nextIndex_ = line != nullptr ? line->getDataIndex() : scrollView_->itemCount() - 1;
    // Due at the next late update.
    accumulator_ = addInterval_;
  }
  return line;
}

void LogComponentNode::onLateUpdate(float dt) {
  accumulator_ += dt;
  if (scrollView_ == nullptr || accumulator_ < addInterval_) return;
  GuiNode* content = scrollView_->content();
  bool revealed = false;
  // Zeroing the accumulator drops any excess, so a positive interval reveals at most one line per
  // update: at 0.5 with updates of 0.2 the sum reaches 0.6 on the third, and counting restarts
  // from 0. An interval of 0 keeps the loop running until no line waits.
  while (accumulator_ >= addInterval_) {
    accumulator_ = 0.0f;
    if (nextIndex_ < 0 || nextIndex_ >= scrollView_->itemCount() || content == nullptr) break;
    content->addChild(scrollView_->item(nextIndex_));
    ++nextIndex_;
    revealed = true;
  }
  if (!revealed) return;
  float w = 0.0f, h = 0.0f;
  // The content takes its new size first, so that the scroll state and the scroll to the end
  // include the revealed lines.
  content->getContentsSize(w, h);
  content->setSize(w, h);
  scrollView_->refreshScrollState();
  scrollView_->scrollToBottom(addAnim_ != 0);
}

void LogComponentNode::clear() {
  nextIndex_ = -1;
  if (scrollView_ == nullptr) return;
  scrollView_->stopGlide();
  scrollView_->clearItems();
  scrollView_->refitContentSize();
  scrollView_->scrollToStart();
}

}  // namespace mk::gui
