/*
 * Answers where an object stands in the display tree by climbing the parent links, and writes its
 * line of a tree dump. Root, stage and loader info are not stored but found anew on each call, so
 * they follow when a subtree moves.
 */
#include "brisk/src/fl/flash/display/FLDisplayObject_impl.h"

#include <string>

#include "brisk/src/fl/fl_trace.h"
#include "brisk/src/fl/fl_util.h"
#include "brisk/src/fl/flash/display/FLDisplayObjectContainer_impl.h"
#include "brisk/src/fl/flash/display/FLStage_impl.h"

namespace brisk::fl::flash::display {

// The link does not keep the parent alive; the result is empty once the parent is gone.
fl_shared_ptr<FLDisplayObjectContainer_impl> FLDisplayObject_impl::parent() const { return fl_lock(parent_); }

fl_shared_ptr<FLDisplayObject_impl> FLDisplayObject_impl::root() {
  fl_shared_ptr<FLDisplayObject_impl> top = shared_from_this<FLDisplayObject_impl>();
  for (fl_shared_ptr<FLDisplayObject_impl> up = top->parent(); up; up = up->parent()) top = up;
  return top;
}

// The topmost object is a stage only for an attached tree; for a detached one the cast gives an
// empty pointer.
fl_shared_ptr<FLStage_impl> FLDisplayObject_impl::stage() { return fl_dynamic_pointer_cast<FLStage_impl>(root()); }

fl_shared_ptr<FLLoaderInfo_impl> FLDisplayObject_impl::loaderInfo() {
  fl_shared_ptr<FLStage_impl> under = stage();
  return under ? under->loaderInfo() : fl_shared_ptr<FLLoaderInfo_impl>();
}

void FLDisplayObject_impl::removeFromParent() {
  if (fl_shared_ptr<FLDisplayObjectContainer_impl> up = parent())
    up->removeChild(shared_from_this<FLDisplayObject_impl>(), false);
}

void FLDisplayObject_impl::dumpTree(int& depth) { writeTreeLine(depth); }

void FLDisplayObject_impl::writeTreeLine(int depth) {
  // This reference raises the count by one, hence the 1 subtracted in the printed ref.
  fl_shared_ptr<FLDisplayObject_impl> self = shared_from_this<FLDisplayObject_impl>();
  std::string line(depth > 0 ? static_cast<size_t>(depth) : 0, ' ');
  line += "name=\"" + name_.toStdString() + "\", type=" + flcore::fl_readable_class_name(getTypeInfo()).text +
          ", ref=" + fl_int_to_std_string(static_cast<int32_t>(self.use_count() - 1));
  fl_trace_line(line);
}

}  // namespace brisk::fl::flash::display
