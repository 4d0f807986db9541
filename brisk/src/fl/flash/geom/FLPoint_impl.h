#pragma once

#include "brisk/flcore/fl_shared_ptr.h"
#include "brisk/src/fl/fl_number.h"

namespace brisk::fl::flash::geom {

// A two-dimensional point, made at (0, 0).
class FLPoint_impl : public FLBaseForShared_impl {
public:
  // "(x=" + x + ", y=" + y + ")".
  FLString toString() const override;

  FLNumber x;
  FLNumber y;
};

}  // namespace brisk::fl::flash::geom
