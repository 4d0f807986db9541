#pragma once

#include <cstdint>

#include "brisk/src/fl/FLVector_impl.h"
#include "brisk/src/fl/flash/display/FLDisplayObjectContainer_impl.h"

namespace brisk::fl::flash::display {

class FLLoaderInfo_impl : public events::FLEventDispatcher_impl {};

class FLStage3D_impl : public events::FLEventDispatcher_impl {};

// The root of the display list, made by the FL manager with the screen size.
class FLStage_impl : public FLDisplayObjectContainer_impl {
public:
  FLStage_impl(const int32_t& width, const int32_t& height);

  fl_shared_ptr<FLLoaderInfo_impl> loaderInfo() override { return loaderInfo_; }

private:
  fl_shared_ptr<FLLoaderInfo_impl> loaderInfo_;
};

// The runtime-wide Stage3D list: made by every FL runtime construction, holding one Stage3D from the
// first stage on.
extern fl_shared_ptr<FLVector_impl<fl_shared_ptr<FLStage3D_impl>>> sStage3Ds;

}  // namespace brisk::fl::flash::display
