#pragma once

#include "brisk/flcore/fl_shared_ptr.h"
#include "brisk/src/fl/FLMap_impl.h"

namespace brisk::fl::flash::net {

// Named text variables decoded from a query text (name=value&name=value), sorted by name. A piece
// without "=" fails the whole decoding with error 2101 (thrown as fl_shared_ptr<FLError_impl>).
class FLURLVariables_impl : public FLMap_impl<FLObjectKey, FLString> {
public:
  // A null or empty text gives no variables.
  explicit FLURLVariables_impl(const FLString& text);

  // name=value pairs in key order joined by "&", nothing escaped; null when there is no variable.
  FLString toString() const override;
};

// One header line, kept byte for byte.
class FLURLRequestHeader_impl : public FLBaseForShared_impl {
public:
  FLURLRequestHeader_impl(const FLString& name, const FLString& value) : name(name), value(value) {}

  FLString name;
  FLString value;
};

}  // namespace brisk::fl::flash::net
