#pragma once

#include "brisk/flcore/fl_shared_ptr.h"
#include "brisk/src/fl/flash/events/FLEventDispatcher_impl.h"

namespace brisk::fl::flash::display {

class FLDisplayObjectContainer_impl;
class FLLoaderInfo_impl;
class FLStage_impl;

class FLIBitmapDrawable_decl {
public:
  virtual ~FLIBitmapDrawable_decl() = default;
  virtual fl_shared_ptr<flcore::fl_object> getDrawable() = 0;
};

// A node of the display list. The parent holds its children strongly; a child holds its parent weakly.
class FLDisplayObject_impl : public events::FLEventDispatcher_impl, public FLIBitmapDrawable_decl {
public:
  virtual void setHeight(const double& height) { height_ = height; }
  // The loader info of the stage this object is under; empty when it is under none.
  virtual fl_shared_ptr<FLLoaderInfo_impl> loaderInfo();
  virtual void setWidth(const double& width) { width_ = width; }
  // Writes this object's line to the trace stream at `depth` spaces.
  virtual void dumpTree(int& depth);

  fl_shared_ptr<flcore::fl_object> getDrawable() override { return {}; }

  double getWidth() const { return width_; }
  double getHeight() const { return height_; }
  fl_shared_ptr<FLDisplayObjectContainer_impl> parent() const;
  void setParent(const fl_shared_ptr<FLDisplayObjectContainer_impl>& parent) { parent_ = parent; }
  // The top-most ancestor, or this object.
  fl_shared_ptr<FLDisplayObject_impl> root();
  // The root when it is a stage.
  fl_shared_ptr<FLStage_impl> stage();
  void removeFromParent();

  FLString name_;

protected:
  void writeTreeLine(int depth);

private:
  fl_weak_ptr<FLDisplayObjectContainer_impl> parent_;
  double width_ = 0;
  double height_ = 0;
};

class FLInteractiveObject_impl : public FLDisplayObject_impl {};

}  // namespace brisk::fl::flash::display
