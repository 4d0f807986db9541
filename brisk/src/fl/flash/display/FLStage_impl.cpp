#include "brisk/src/fl/flash/display/FLStage_impl.h"

#include "brisk/src/flcore/fl_ctor_dtor.h"

namespace brisk::fl::flash::display {

fl_shared_ptr<FLVector_impl<fl_shared_ptr<FLStage3D_impl>>> sStage3Ds;

namespace {
const flcore::fl_ctor_dtor_registration kStage3DsEntry(
    [] { sStage3Ds = fl_make_shared<FLVector_impl<fl_shared_ptr<FLStage3D_impl>>>(); }, [] { sStage3Ds.reset(); });
}  // namespace

FLStage_impl::FLStage_impl(const int32_t& width, const int32_t& height)
    : loaderInfo_(fl_make_shared<FLLoaderInfo_impl>()) {
  name_ = FLString("flash_Stage");
  setWidth(static_cast<double>(width));
  setHeight(static_cast<double>(height));
  if (sStage3Ds && sStage3Ds->empty()) sStage3Ds->push(fl_make_shared<FLStage3D_impl>());
}

}  // namespace brisk::fl::flash::display
