#include "brisk/src/fl/flash/geom/FLPoint_impl.h"

#include "brisk/src/fl/FLVector_impl.h"
#include "brisk/src/flcore/fl_ctor_dtor.h"

namespace brisk::fl::flash::geom {

FLString FLPoint_impl::toString() const {
  return FLString("(x=" + fl_number_to_std_string(x) + ", y=" + fl_number_to_std_string(y) + ")");
}

namespace {

// Module objects rebuilt with every FL runtime: a point at the origin and a list of sixteen zeros.
fl_shared_ptr<FLPoint_impl> sModulePoint;
fl_shared_ptr<FLVector_impl<FLNumber>> sModuleNumbers;

const flcore::fl_ctor_dtor_registration kPointEntry(
    [] { sModulePoint = fl_make_shared<FLPoint_impl>(); }, [] { sModulePoint.reset(); });
const flcore::fl_ctor_dtor_registration kNumbersEntry(
    [] {
      sModuleNumbers = fl_make_shared<FLVector_impl<FLNumber>>();
      if (sModuleNumbers) sModuleNumbers->resize(16, FLNumber(0.0));
    },
    [] { sModuleNumbers.reset(); });

}  // namespace

}  // namespace brisk::fl::flash::geom
