#pragma once

#include <cstdint>

#include "brisk/flcore/fl_shared_ptr.h"
#include "brisk/src/fl/fl_error_message.h"

namespace brisk::fl {

// An error meant for the caller, thrown by value as fl_shared_ptr<FLError_impl>.
class FLError_impl : public FLBaseForShared_impl {
public:
  FLError_impl(const FLString& message, int32_t errorID) : message(message), name("Error"), errorID(errorID) {}
  explicit FLError_impl(const fl_error_message& row) : FLError_impl(FLString(row.text), row.code) {}

  // name, ": Error #" and the number when it is above 0, ": " and the message.
  FLString toString() const override;

  FLString message;
  FLString name;
  int32_t errorID;
};

class FLArgumentError_impl : public FLError_impl {
public:
  FLArgumentError_impl(const FLString& message, int32_t errorID) : FLError_impl(message, errorID) {
    name = FLString("ArgumentError");
  }
  // From a C text (null gives a null message), number 0.
  explicit FLArgumentError_impl(const char* message) : FLArgumentError_impl(FLString::fromCString(message), 0) {}
};

// Throws the error as fl_shared_ptr<FLError_impl>; the exception holds the only reference.
[[noreturn]] void fl_throw_error(fl_shared_ptr<FLError_impl> error);

}  // namespace brisk::fl
