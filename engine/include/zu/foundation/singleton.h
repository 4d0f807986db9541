#pragma once

// Two process-wide singleton patterns: zuSingleton<T>, a class with one live instance that registers
// itself, and zuStonPtr<T>, the static slot through which the one implementation of an interface is
// found.

#include <cstdint>

#include "zu/foundation/assert.h"
#include "zu/foundation/reference.h"

// Checks behind the templates (their failures name the singleton rules, not the template code).
bool zuSingletonCheckCreate(const void* instance);
bool zuSingletonCheckDestroy(const void* self, const void* instance);
bool zuStonPtrCheckRegister(const void* pointer, const void* mine);
bool zuStonPtrCheckCall(const void* ptr_);

// Base of a class with one live instance. Make it with `new T(...)`, end it with destroy().
template <class T>
class zuSingleton : public zuMemoryAllocatable<T> {
public:
  static T* instance() { return instance_; }
  // How many instances of T the process has made.
  static uint32_t creationCount() { return counter_; }
  // The creation counter's value when this instance was made (0 for the first).
  uint32_t creationIndex() const { return creationIndex_; }

  // Destroys the object and frees it through the engine allocator. An object that is not the
  // registered instance (a refused second one) is still destroyed, but leaves the registration alone.
  void destroy() {
    if (zuSingletonCheckDestroy(this, instance_)) instance_ = nullptr;
    zuOwnsDefaultDelete<T>()(static_cast<T*>(this));
  }

protected:
  // A second instance while one lives fails the check and is not registered.
  zuSingleton() : creationIndex_(counter_) {
    if (zuSingletonCheckCreate(instance_)) instance_ = static_cast<T*>(this);
    ++counter_;
  }
  ~zuSingleton() = default;
  zuSingleton(const zuSingleton&) = delete;
  zuSingleton& operator=(const zuSingleton&) = delete;

private:
  static inline T* instance_ = nullptr;
  static inline uint32_t counter_ = 0;
  uint32_t creationIndex_;
};

// A service slot per interface T. The implementation registers itself in its constructor with
// set(this) and clears the slot in its destructor with clear(this); users go through a zuStonPtr.
template <class T>
class zuStonPtr {
public:
  // The slot itself, made empty on first use (thread-safe initialisation).
  static T*& slot() {
    static T* pointer = nullptr;
    return pointer;
  }
  // Registers `mine` into an empty slot; a non-null registration over a filled slot is refused.
  static bool set(T* mine) {
    T*& pointer = slot();
    if (!zuStonPtrCheckRegister(pointer, mine)) return false;
    pointer = mine;
    return true;
  }
  // Empties the slot when it still holds `mine`.
  static void clear(T* mine) {
    T*& pointer = slot();
    if (pointer == mine) pointer = nullptr;
  }

  zuStonPtr() : ptr_(slot()) {}
  T* get() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  // For a call through the slot: fails the check when nothing is registered and then gives null,
  // which a caller must test:   if (T* service = zuStonPtr<T>().checked()) service->run();
  T* checked() const {
    zuStonPtrCheckCall(ptr_);
    return ptr_;
  }

private:
  T* ptr_;
};
