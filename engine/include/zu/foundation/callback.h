#pragma once

// Owning, reference-counted callables: every user callback and property accessor of the engine is a
// zuCallback, passed by reference to setters, which keep it by grabbing its implementation.

#include <functional>
#include <type_traits>
#include <utility>

#include "zu/foundation/reference.h"

template <class Signature>
class zuICallback;

template <class R, class... Args>
class zuICallback<R(Args...)> : public zuIReference<zuICallback<R(Args...)>> {
public:
  virtual R invoke(Args... args) = 0;
};

namespace zu {

template <class Signature>
struct _fntr;

template <class R, class... Args>
struct _fntr<R(Args...)> {
  // Over a standard function object; invoking an empty one throws std::bad_function_call.
  class ImplementWithStdFunction
      : public zuGrabbable<ImplementWithStdFunction, zuICallback<R(Args...)>> {
  public:
    explicit ImplementWithStdFunction(std::function<R(Args...)> function)
        : function_(std::move(function)) {}
    R invoke(Args... args) override { return function_(std::forward<Args>(args)...); }

  private:
    std::function<R(Args...)> function_;
  };

  // Over an object and one of its member functions; the object is not owned.
  template <class C, class Method>
  class ImplementWithMethod
      : public zuGrabbable<ImplementWithMethod<C, Method>, zuICallback<R(Args...)>> {
  public:
    ImplementWithMethod(C* object, Method method) : object_(object), method_(method) {}
    R invoke(Args... args) override { return (object_->*method_)(std::forward<Args>(args)...); }

  private:
    C* object_;
    Method method_;
  };
};

}  // namespace zu

template <class Signature>
class zuCallback;

// Holds one reference on its implementation. Copies share the implementation.
template <class R, class... Args>
class zuCallback<R(Args...)> {
public:
  using Interface = zuICallback<R(Args...)>;

  zuCallback() = default;
  zuCallback(std::nullptr_t) {}
  explicit zuCallback(Interface* implementation) : impl_(implementation) {}
  // Any callable (lambda, function pointer, std::function). An empty std::function still makes a
  // callback; invoking it throws std::bad_function_call.
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, zuCallback> &&
                                              !std::is_same_v<std::decay_t<F>, std::nullptr_t> &&
                                              std::is_invocable_r_v<R, F&, Args...>>>
  zuCallback(F&& function)
      : zuCallback(new typename zu::_fntr<R(Args...)>::ImplementWithStdFunction(
            std::function<R(Args...)>(std::forward<F>(function)))) {}
  template <class C, class M>
  zuCallback(C* object, M method)
      : zuCallback(new typename zu::_fntr<R(Args...)>::template ImplementWithMethod<C, M>(object,
                                                                                          method)) {}

  // Copying, moving and destroying are the holder's (zuGrab): copies share the implementation, and
  // assigning a callback to itself keeps it alive.
  void reset() { impl_.reset(); }

  // Calling an empty holder throws std::bad_function_call, as an empty function object does.
  R operator()(Args... args) const {
    if (!impl_) throw std::bad_function_call();
    return impl_->invoke(std::forward<Args>(args)...);
  }
  R invoke(Args... args) const { return (*this)(std::forward<Args>(args)...); }

  explicit operator bool() const { return static_cast<bool>(impl_); }
  Interface* get() const { return impl_.get(); }

private:
  zuGrab<Interface> impl_;
};
