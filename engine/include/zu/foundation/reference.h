#pragma once

// Intrusive reference counting, the engine-allocator base for classes, and owning holders of engine
// blocks. A counted object starts at 0 references; the first zuGrab (or grab()) takes it to 1 and the
// release that takes it back to 0 destroys it through its deleting destructor.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "zu/foundation/memory.h"

// Routes `new` and `delete` of a class to the engine allocator, so its deleting destructor frees the
// block wherever the object was made.
template <class T>
class zuMemoryAllocatable {
public:
  static void* operator new(size_t size) { return zuMemoryAllocate(size, 0); }
  static void* operator new(size_t size, std::align_val_t align) {
    return zuMemoryAllocate(size, int(align));
  }
  static void* operator new(size_t, void* place) noexcept { return place; }
  static void operator delete(void* p) {
    if (p) zuMemoryRelease(p);
  }
  static void operator delete(void* p, std::align_val_t) {
    if (p) zuMemoryRelease(p);
  }
  static void operator delete(void*, void*) noexcept {}
};

// The counting interface. T names the object type (one interface per counted family).
template <class T>
class zuIReference {
public:
  virtual ~zuIReference() = default;
  virtual int32_t referenceCount() const = 0;
  virtual void grab() = 0;
  // Drops one reference; true when this call destroyed the object.
  virtual bool release() = 0;
};

// Release through a possibly null pointer: a null object is left alone and reports false.
template <class T>
inline bool zuRelease(T* object) {
  return object ? object->release() : false;
}

// Implements the counting operations over an atomic count that starts at 0, and allocates the object
// through the engine allocator. Base is the interface to implement (zuIReference<T> or an interface
// derived from it, such as zuICallback).
template <class T, class Base = zuIReference<T>>
class zuGrabbable : public Base, public zuMemoryAllocatable<T> {
public:
  using Base::Base;
  using zuMemoryAllocatable<T>::operator new;
  using zuMemoryAllocatable<T>::operator delete;

  int32_t referenceCount() const override { return count_.load(std::memory_order_acquire); }
  void grab() override { count_.fetch_add(1, std::memory_order_relaxed); }
  bool release() override {
    // Only the thread that takes the count from 1 to 0 destroys the object.
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete this;
      return true;
    }
    return false;
  }

private:
  std::atomic<int32_t> count_{0};
};

// Strong reference to a counted object (anything with grab() and release()).
template <class T>
class zuGrab {
public:
  zuGrab() = default;
  zuGrab(std::nullptr_t) {}
  zuGrab(T* object) : ptr_(object) {
    if (ptr_) ptr_->grab();
  }
  zuGrab(const zuGrab& other) : zuGrab(other.ptr_) {}
  zuGrab(zuGrab&& other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  zuGrab(const zuGrab<U>& other) : zuGrab(static_cast<T*>(other.get())) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  zuGrab(zuGrab<U>&& other) noexcept : ptr_(other.detach()) {}
  ~zuGrab() { reset(); }

  zuGrab& operator=(const zuGrab& other) {
    reset(other.ptr_);
    return *this;
  }
  zuGrab& operator=(zuGrab&& other) noexcept {
    if (this != &other) {
      T* old = ptr_;
      ptr_ = other.ptr_;
      other.ptr_ = nullptr;
      if (old) old->release();
    }
    return *this;
  }
  zuGrab& operator=(T* object) {
    reset(object);
    return *this;
  }

  // Grabs the new object before releasing the old one, so resetting to the same object is safe.
  void reset(T* object = nullptr) {
    if (object) object->grab();
    T* old = ptr_;
    ptr_ = object;
    if (old) old->release();
  }
  // Gives up the pointer without touching the count; the caller now owns that reference.
  T* detach() {
    T* p = ptr_;
    ptr_ = nullptr;
    return p;
  }

  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  friend bool operator==(const zuGrab& a, const zuGrab& b) { return a.ptr_ == b.ptr_; }
  friend bool operator==(const zuGrab& a, const T* b) { return a.ptr_ == b; }
  friend bool operator==(const zuGrab& a, std::nullptr_t) { return a.ptr_ == nullptr; }

private:
  T* ptr_ = nullptr;
};

// Owns a raw block from zuMemoryAllocate and frees it with zuMemoryRelease.
template <class T = uint8_t>
class zuOwnedBlock {
public:
  zuOwnedBlock() = default;
  explicit zuOwnedBlock(T* block) : ptr_(block) {}
  zuOwnedBlock(const zuOwnedBlock&) = delete;
  zuOwnedBlock& operator=(const zuOwnedBlock&) = delete;
  zuOwnedBlock(zuOwnedBlock&& other) noexcept : ptr_(other.detach()) {}
  zuOwnedBlock& operator=(zuOwnedBlock&& other) noexcept {
    if (this != &other) reset(other.detach());
    return *this;
  }
  ~zuOwnedBlock() { reset(); }

  // A block of `bytes` bytes (not constructed); null when the allocator refused.
  static zuOwnedBlock allocate(size_t bytes, int alignment = 0) {
    return zuOwnedBlock(static_cast<T*>(zuMemoryAllocate(bytes, alignment)));
  }

  void reset(T* block = nullptr) {
    T* old = ptr_;
    ptr_ = block;
    if (old) zuMemoryRelease(old);
  }
  T* detach() {
    T* p = ptr_;
    ptr_ = nullptr;
    return p;
  }
  T* get() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

private:
  T* ptr_ = nullptr;
};

// Deleter of the owning pointers the public API hands out: destroys the object and frees its block
// through the engine allocator. A polymorphic object is freed at its most-derived address.
template <class T>
struct zuOwnsDefaultDelete {
  zuOwnsDefaultDelete() = default;
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  zuOwnsDefaultDelete(const zuOwnsDefaultDelete<U>&) {}

  void operator()(T* object) const {
    if (!object) return;
    void* block;
    if constexpr (std::is_polymorphic_v<T>) {
      block = dynamic_cast<void*>(object);
    } else {
      block = object;
    }
    object->~T();
    zuMemoryRelease(block);
  }
};

// A reference-counted engine block holding a string; the count starts at 0 like every counted object.
class zuSharedText {
public:
  static zuSharedText* create(std::string text) {
    void* block = zuMemoryAllocate(sizeof(zuSharedText), alignof(zuSharedText));
    if (!block) return nullptr;
    return ::new (block) zuSharedText(std::move(text));
  }

  int32_t referenceCount() const { return count_.load(std::memory_order_acquire); }
  void grab() { count_.fetch_add(1, std::memory_order_relaxed); }
  // At zero destroys the string and frees the block; true when this call did so.
  bool release() {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) != 1) return false;
    this->~zuSharedText();
    zuMemoryRelease(this);
    return true;
  }
  const std::string& text() const { return text_; }

private:
  explicit zuSharedText(std::string text) : text_(std::move(text)) {}
  ~zuSharedText() = default;

  std::atomic<int32_t> count_{0};
  std::string text_;
};
