#pragma once

#include <cstdint>
#include <vector>

#include "brisk/src/fl/flash/display/FLDisplayObject_impl.h"

namespace brisk::fl::flash::display {

// A display object with children in display order (index 0 first). Adding and removing announce
// themselves to the child with "added"/"addedToStage" and "removed"/"removedFromStage".
class FLDisplayObjectContainer_impl : public FLInteractiveObject_impl {
public:
  ~FLDisplayObjectContainer_impl() override;

  // This container's line, then each child's one level deeper; `depth` stays raised for the caller.
  void dumpTree(int& depth) override;
  virtual fl_shared_ptr<FLDisplayObjectContainer_impl> addChild(const fl_shared_ptr<FLDisplayObject_impl>& child);
  // An index outside 0..n changes nothing. A container that would become its own descendant is
  // refused (reported) and nothing changes.
  virtual fl_shared_ptr<FLDisplayObjectContainer_impl> addChildAt(const fl_shared_ptr<FLDisplayObject_impl>& child,
                                                                  int32_t index);
  // Returns the child that was passed in.
  virtual fl_shared_ptr<FLDisplayObject_impl> removeChild(const fl_shared_ptr<FLDisplayObject_impl>& child,
                                                          bool option);
  // The removed child, or empty for an index outside 0..n-1.
  virtual fl_shared_ptr<FLDisplayObject_impl> removeChildAt(int32_t index, bool option);

  int32_t numChildren() const { return static_cast<int32_t>(children_.size()); }
  int32_t getChildIndex(const fl_shared_ptr<FLDisplayObject_impl>& child) const;
  // Moves a child to an index in 0..n (n moves it to the last place), without events.
  void setChildIndex(const fl_shared_ptr<FLDisplayObject_impl>& child, int32_t index);
  // Dispatches a non-bubbling event on this container and its whole subtree, depth first, to the
  // objects that have a table for its type; a bubbling event throws an ArgumentError.
  void broadcastEvent(const fl_shared_ptr<events::FLEvent_impl>& event);

  const fl_shared_ptr<FLDisplayObject_impl>& childAt(int32_t index) const { return children_[index]; }

private:
  void collectReceivers(const FLString& type, std::vector<fl_shared_ptr<FLDisplayObject_impl>>& out);
  void announce(const fl_shared_ptr<FLDisplayObject_impl>& child, const FLString& type);

  std::vector<fl_shared_ptr<FLDisplayObject_impl>, flcore::fl_allocator<fl_shared_ptr<FLDisplayObject_impl>>> children_;
};

}  // namespace brisk::fl::flash::display
