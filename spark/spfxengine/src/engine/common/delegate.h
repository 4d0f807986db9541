#pragma once

// Delegates: small reference-counted callables with which the wrapper tells threads, job pipelines
// and completion handlers what to run. One interface per call signature, Delegate<R(Arguments...)>;
// a delegate binds either a function with a user pointer or a member function of an object. They
// live in the kit's memory (label "SPFXEngine"/"delegate"); creation hands out one reference, and
// the release that brings the count to 0 destroys the delegate. Counts are atomic, so any thread
// may drop the last reference.

#include <atomic>
#include <cstdint>
#include <utility>

#include "spark/spfxengine/src/engine/allocator.h"

namespace SPFXEngine {

template <class Signature>
class Delegate;

template <class Result, class... Arguments>
class Delegate<Result(Arguments...)> : public KitObject {
public:
  virtual ~Delegate() = default;
  // Both answer the new count.
  virtual int32_t addReference() = 0;
  virtual int32_t release() = 0;
  virtual int32_t count() const = 0;
  virtual Result invoke(Arguments... arguments) = 0;
};

namespace detail {

template <class Signature>
class CountedDelegate;

template <class Result, class... Arguments>
class CountedDelegate<Result(Arguments...)> : public Delegate<Result(Arguments...)> {
public:
  int32_t addReference() override { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  int32_t release() override {
    int32_t left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }
  int32_t count() const override { return count_.load(std::memory_order_acquire); }

private:
  std::atomic<int32_t> count_{1};
};

}  // namespace detail

// Calls function(user, arguments...).
template <class Signature>
class FunctionDelegate;

template <class Result, class... Arguments>
class FunctionDelegate<Result(Arguments...)> final : public detail::CountedDelegate<Result(Arguments...)> {
public:
  using Function = Result (*)(void* user, Arguments...);
  FunctionDelegate(void* user, Function function) : user_(user), function_(function) {}
  Result invoke(Arguments... arguments) override { return function_(user_, std::forward<Arguments>(arguments)...); }

private:
  void* user_;
  Function function_;
};

// Calls (object->*member)(arguments...). A member of a base class is called on the base's address
// within the object (the member pointer carries the adjustment).
template <class Object, class Signature>
class MemberDelegate;

template <class Object, class Result, class... Arguments>
class MemberDelegate<Object, Result(Arguments...)> final : public detail::CountedDelegate<Result(Arguments...)> {
public:
  using Member = Result (Object::*)(Arguments...);
  MemberDelegate(Object* object, Member member) : object_(object), member_(member) {}
  Result invoke(Arguments... arguments) override {
    return (object_->*member_)(std::forward<Arguments>(arguments)...);
  }

private:
  Object* object_;
  Member member_;
};

// Null when the kit's allocator has no room (or is not set up).
template <class Signature>
Delegate<Signature>* makeFunctionDelegate(void* user, typename FunctionDelegate<Signature>::Function function) {
  return new (SPFX_TAG("delegate")) FunctionDelegate<Signature>(user, function);
}

template <class Object, class Class, class Result, class... Arguments>
Delegate<Result(Arguments...)>* makeMemberDelegate(Object* object, Result (Class::*member)(Arguments...)) {
  using Bound = MemberDelegate<Object, Result(Arguments...)>;
  return new (SPFX_TAG("delegate")) Bound(object, typename Bound::Member(member));
}

// Holds one reference to a delegate and drops it when it goes.
template <class Signature>
class DelegateReference {
public:
  DelegateReference() = default;
  // Takes over the reference the caller holds (the one creation handed out).
  explicit DelegateReference(Delegate<Signature>* adopted) : delegate_(adopted) {}
  DelegateReference(const DelegateReference& other) : delegate_(other.delegate_) {
    if (delegate_ != nullptr) delegate_->addReference();
  }
  DelegateReference(DelegateReference&& other) noexcept : delegate_(std::exchange(other.delegate_, nullptr)) {}
  DelegateReference& operator=(DelegateReference other) noexcept {
    std::swap(delegate_, other.delegate_);
    return *this;
  }
  ~DelegateReference() { reset(); }

  void reset() {
    if (Delegate<Signature>* held = std::exchange(delegate_, nullptr)) held->release();
  }
  Delegate<Signature>* get() const { return delegate_; }
  explicit operator bool() const { return delegate_ != nullptr; }
  Delegate<Signature>* operator->() const { return delegate_; }

private:
  Delegate<Signature>* delegate_ = nullptr;
};

}  // namespace SPFXEngine
