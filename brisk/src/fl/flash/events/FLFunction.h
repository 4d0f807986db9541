#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "brisk/flcore/fl_shared_ptr.h"

namespace brisk::fl::flash::events {

class FLEvent_impl;

// A listener: a callable, optionally bound to an owner (it runs only while the owner exists), and two
// identity words by which removeListener matches listeners when the first word is not zero.
class FLFunction : public FLBaseForShared_impl {
public:
  using Callable = std::function<void(const fl_shared_ptr<FLEvent_impl>&)>;

  explicit FLFunction(Callable callable) : callable_(std::move(callable)) {}
  FLFunction(Callable callable, const fl_shared_ptr<flcore::fl_object>& owner, uintptr_t identity0 = 0,
             uintptr_t identity1 = 0)
      : callable_(std::move(callable)), boundOwner_(owner), isBound_(true), identity_{identity0, identity1} {}

  Callable callable_;
  fl_weak_ptr<flcore::fl_object> boundOwner_;
  bool isBound_ = false;
  uintptr_t identity_[2] = {0, 0};
};

}  // namespace brisk::fl::flash::events
