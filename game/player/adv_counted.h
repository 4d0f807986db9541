#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace brisk::game {

// The base of the scene's counted objects (image sources, lane resolvers): the engine's loader
// threads hold references too, so the count is atomic. A new object starts at 0; the last release
// destroys it.
class AdvCounted {
 public:
  AdvCounted() = default;
  AdvCounted(const AdvCounted&) = delete;
  AdvCounted& operator=(const AdvCounted&) = delete;
  virtual ~AdvCounted() = default;

  void grab() const { count_.fetch_add(1, std::memory_order_relaxed); }
  void release() const {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  int32_t referenceCount() const { return count_.load(std::memory_order_relaxed); }

 private:
  mutable std::atomic<int32_t> count_{0};
};

// One counted reference.
template <typename T>
class AdvRef {
 public:
  AdvRef() = default;
  explicit AdvRef(T* object) : object_(object) {
    if (object_) object_->grab();
  }
  AdvRef(const AdvRef& other) : AdvRef(other.object_) {}
  AdvRef(AdvRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  AdvRef& operator=(AdvRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~AdvRef() {
    if (object_) object_->release();
  }

  void reset() { AdvRef().swap(*this); }
  void swap(AdvRef& other) noexcept { std::swap(object_, other.object_); }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

}  // namespace brisk::game
