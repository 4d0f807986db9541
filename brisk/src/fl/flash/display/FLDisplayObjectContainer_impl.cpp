/*
 * Keeps the ordered child list of a display container and the parent link of each child in step
 * with it. Adding detaches the child from its old parent, inserts it, sets the link and then sends
 * events; removing sends events first, then clears the link and erases the entry. Listeners run in
 * the middle of both and may change the tree, so indexes found before a dispatch have to be
 * checked again after it.
 */
#include "brisk/src/fl/flash/display/FLDisplayObjectContainer_impl.h"

#include <algorithm>

#include "brisk/src/fl/FLError_impl.h"
#include "brisk/src/fl/flash/events/FLEventTypes.h"

namespace brisk::fl::flash::display {

using events::FLEvent_impl;

FLDisplayObjectContainer_impl::~FLDisplayObjectContainer_impl() = default;

// Compares object identity; -1 means the object is not a direct child.
int32_t FLDisplayObjectContainer_impl::getChildIndex(const fl_shared_ptr<FLDisplayObject_impl>& child) const {
  for (size_t i = 0; i < children_.size(); ++i)
    if (children_[i].get() == child.get()) return static_cast<int32_t>(i);
  return -1;
}

void FLDisplayObjectContainer_impl::setChildIndex(const fl_shared_ptr<FLDisplayObject_impl>& child, int32_t index) {
  const int32_t n = numChildren();
  if (index < 0 || index > n) return;
  const int32_t from = getChildIndex(child);
  // With 4 children, index 4 becomes 3. An empty container gives -1 here, but from is then -1 too
  // and the next line returns.
  const int32_t to = std::min(index, n - 1);  // n means the last place
  if (from < 0 || from == to) return;
  // Rotating shifts only the entries between the two places. For A B C D, moving 0 to 2 gives B C
  // A D, and moving 3 to 1 gives A D B C.
  if (from < to)
    std::rotate(children_.begin() + from, children_.begin() + from + 1, children_.begin() + to + 1);
  else
    std::rotate(children_.begin() + to, children_.begin() + from, children_.begin() + from + 1);
}

fl_shared_ptr<FLDisplayObjectContainer_impl> FLDisplayObjectContainer_impl::addChild(
    const fl_shared_ptr<FLDisplayObject_impl>& child) {
  // For a child already here this index means the last place, so adding it again brings it to the
  // end.
  return addChildAt(child, numChildren());
}

// A dispatch for a plain child, a broadcast over its subtree for a container.
void FLDisplayObjectContainer_impl::announce(const fl_shared_ptr<FLDisplayObject_impl>& child, const FLString& type) {
  // One event object serves the whole subtree.
  fl_shared_ptr<FLEvent_impl> event = fl_make_shared<FLEvent_impl>(type);
  if (auto container = fl_dynamic_pointer_cast<FLDisplayObjectContainer_impl>(child))
    container->broadcastEvent(event);
  else
    child->dispatch(event);
}

fl_shared_ptr<FLDisplayObjectContainer_impl> FLDisplayObjectContainer_impl::addChildAt(
    const fl_shared_ptr<FLDisplayObject_impl>& child, int32_t index) {
  fl_shared_ptr<FLDisplayObjectContainer_impl> self = shared_from_this<FLDisplayObjectContainer_impl>();
  if (index < 0 || index > numChildren()) return self;
  // A container added to itself or below itself would make the tree a cycle.
  for (fl_shared_ptr<FLDisplayObject_impl> up = self; up; up = up->parent()) {
    if (up.get() == child.get()) {
      flcore::fl_report_check("fl/flash/display/FLDisplayObjectContainer_impl", __LINE__,
                              "child is neither this container nor one of its ancestors");
      return self;
    }
  }
  // Already a child here: only its place changes, and neither removal nor adding is announced.
  if (child->parent().get() == this) {
    setChildIndex(child, index);
    return self;
  }
  // Runs the old parent's full removal, events included, before the child enters this list.
  child->removeFromParent();
  // The old parent's listeners may have changed this container meanwhile.
  index = std::min(index, numChildren());
  children_.insert(children_.begin() + index, child);
  child->setParent(self);
  child->dispatch(fl_make_shared<FLEvent_impl>(events::event_type::added));
  // Asked after "added" was dispatched, so it reflects what those listeners did. Without a stage
  // above, only "added" is sent.
  if (stage()) announce(child, events::event_type::addedToStage);
  return self;
}

fl_shared_ptr<FLDisplayObject_impl> FLDisplayObjectContainer_impl::removeChildAt(int32_t index, bool) {
  if (index < 0 || index >= numChildren()) return {};
  // A copy, not a reference into children_: it keeps the child alive past the erase and is what
  // the caller receives.
  fl_shared_ptr<FLDisplayObject_impl> child = children_[index];
  // Sent while the parent link is still set, so listeners can still reach the parent and the stage
  // from the child.
  child->dispatch(fl_make_shared<FLEvent_impl>(events::event_type::removed));
  if (stage()) announce(child, events::event_type::removedFromStage);
  child->setParent({});
  // Listeners may have moved it; erase exactly the entry that still holds it.
  const int32_t now = getChildIndex(child);
  if (now >= 0) children_.erase(children_.begin() + now);
  return child;
}

fl_shared_ptr<FLDisplayObject_impl> FLDisplayObjectContainer_impl::removeChild(
    const fl_shared_ptr<FLDisplayObject_impl>& child, bool option) {
  const int32_t index = getChildIndex(child);
  if (index >= 0) removeChildAt(index, option);
  return child;
}

void FLDisplayObjectContainer_impl::collectReceivers(const FLString& type,
                                                     std::vector<fl_shared_ptr<FLDisplayObject_impl>>& out) {
  // The container goes in ahead of its children, so parents receive a broadcast before their
  // descendants.
  if (hasListener(type)) out.push_back(shared_from_this<FLDisplayObject_impl>());
  for (const fl_shared_ptr<FLDisplayObject_impl>& child : children_) {
    if (auto container = fl_dynamic_pointer_cast<FLDisplayObjectContainer_impl>(child))
      container->collectReceivers(type, out);
    else if (child->hasListener(type))
      out.push_back(child);
  }
}

void FLDisplayObjectContainer_impl::broadcastEvent(const fl_shared_ptr<FLEvent_impl>& event) {
  // Checked before anything is gathered, so no object has seen the event when this throws.
  if (event->bubbles)
    fl_throw_error(fl_make_shared<FLArgumentError_impl>("Broadcast of bubbling events is prohibited"));
  // Gathered in full before the first dispatch: listeners may then add or remove children without
  // upsetting the walk, and the references keep the receivers alive. An object removed meanwhile
  // still gets the event.
  std::vector<fl_shared_ptr<FLDisplayObject_impl>> receivers;
  collectReceivers(event->type, receivers);
  for (const fl_shared_ptr<FLDisplayObject_impl>& receiver : receivers) receiver->dispatch(event);
}

void FLDisplayObjectContainer_impl::dumpTree(int& depth) {
  writeTreeLine(depth);
  ++depth;
  for (size_t i = 0; i < children_.size(); ++i) {
    // Each child gets its own copy, because a nested container raises the depth it is given;
    // sharing one would indent later siblings too far.
    int childDepth = depth;
    children_[i]->dumpTree(childDepth);
  }
}

}  // namespace brisk::fl::flash::display
