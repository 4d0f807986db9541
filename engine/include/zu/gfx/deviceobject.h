#pragma once

// The base of every GPU object and the two ways of holding one. No GPU object is deleted where its
// last owner lets go: it goes to the process's releaser, which unregisters it and queues it on the
// device's garbage collector; the collector destroys it on the render thread after the frame's
// commands have been submitted.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>

#include "zu/foundation/array.h"
#include "zu/foundation/reference.h"
#include "zu/foundation/singleton.h"

class zuDeviceResource;

class zuDeviceObject : public zuMemoryAllocatable<zuDeviceObject> {
public:
  // Registry the device keeps an object of this kind in.
  enum Kind : uint32_t { KIND_OTHER = 0, KIND_RENDER_TARGET_GROUP = 1, KIND_RENDER_PASS = 2, KIND_PIPELINE = 3 };

  explicit zuDeviceObject(uint32_t kind = KIND_OTHER) : kind_(kind) {}
  zuDeviceObject(const zuDeviceObject&) = delete;
  zuDeviceObject& operator=(const zuDeviceObject&) = delete;

  // The counted view of the object; null for objects with a single owner.
  virtual zuDeviceResource* asResource() { return nullptr; }
  virtual ~zuDeviceObject() = default;
  // Destroys the object's zvk objects; the collector calls it just before the destructor.
  virtual void releaseNative() = 0;

  uint32_t kind() const { return kind_; }

  // Drops one reference of a counted object; the release that takes the count from 1 hands the
  // object to the releaser and returns true. An object without a count is handed over at once.
  // Null gives false.
  static bool release(zuDeviceObject* object);

protected:
  uint32_t kind_;
};

// Base of the reference-counted GPU objects (textures, buffers, descriptor sets).
class zuDeviceResource : public zuDeviceObject {
public:
  struct Range {
    uint32_t baseMip = 0, mipCount = 0xFFFF, baseLayer = 0, layerCount = 0xFFFF;
  };

  zuDeviceResource() = default;
  zuDeviceResource* asResource() override { return this; }

  // The data size in bytes; 1 for textures, 0 for buffers; the zvk handle behind the resource.
  virtual uint32_t getDataSize() const = 0;
  virtual uint32_t getResourceKind() const = 0;
  virtual void* getNativeHandle() const = 0;

  // The zuGrab protocol.
  void grab() { count_.fetch_add(1); }
  // One more reference only while somebody still holds the object: false once its count has reached
  // zero (it is on its way to the releaser and must not be handed out again).
  bool tryGrab() {
    int32_t count = count_.load();
    while (count > 0) {
      if (count_.compare_exchange_weak(count, count + 1)) return true;
    }
    return false;
  }
  bool release() { return zuDeviceObject::release(this); }
  int32_t referenceCount() const { return count_.load(); }

  const Range& range() const { return range_; }

protected:
  friend class zuDeviceObject;
  std::atomic<int32_t> count_{0};
  Range range_;
};

// Takes over the reference a factory made (count already 1) without grabbing again.
template <class T>
zuGrab<T> zuAdoptGrab(T* object) {
  zuGrab<T> grab(object);
  if (object) object->release();
  return grab;
}

// The process's one releaser, reached through its slot.
class zuDeviceObjectReleaser {
public:
  virtual ~zuDeviceObjectReleaser() = default;
  virtual void release(zuDeviceObject* object) = 0;
};

// Hands an object to the releaser; an empty slot fails the "ptr_" check and leaves the object alone.
void zuHandToReleaser(zuDeviceObject* object);

// Sole owner of one GPU object: dropping or replacing it hands the object to the releaser without
// touching a count.
template <class T>
class zuDeviceObjectOwner {
public:
  zuDeviceObjectOwner() = default;
  explicit zuDeviceObjectOwner(T* object) : ptr_(object) {}
  zuDeviceObjectOwner(const zuDeviceObjectOwner&) = delete;
  zuDeviceObjectOwner& operator=(const zuDeviceObjectOwner&) = delete;
  zuDeviceObjectOwner(zuDeviceObjectOwner&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  zuDeviceObjectOwner& operator=(zuDeviceObjectOwner&& other) noexcept {
    if (this != &other) reset(std::exchange(other.ptr_, nullptr));
    return *this;
  }
  ~zuDeviceObjectOwner() { reset(); }

  void reset(T* object = nullptr) {
    T* old = std::exchange(ptr_, object);
    if (old) zuHandToReleaser(old);
  }
  T* detach() { return std::exchange(ptr_, nullptr); }
  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

private:
  T* ptr_ = nullptr;
};

// Destroys released GPU objects late. Objects are queued on the current list; a collect switches
// lists under the device mutex and destroys the drained list outside it, pass after pass, so objects
// released by a destructor die in the next pass of the same collect.
class zuGarbageCollector : public zuMemoryAllocatable<zuGarbageCollector> {
public:
  explicit zuGarbageCollector(std::recursive_mutex& mutex);
  ~zuGarbageCollector();
  zuGarbageCollector(const zuGarbageCollector&) = delete;
  zuGarbageCollector& operator=(const zuGarbageCollector&) = delete;

  // Queues the object (null is ignored). The caller holds the device mutex.
  void push(zuDeviceObject* object);
  bool isEmpty();
  void collect();

  // The list that receives new objects (0 or 1).
  uint32_t current() const { return current_; }

private:
  std::recursive_mutex& mutex_;
  zuArray<zuDeviceObject*, -1> objects_[2];
  uint32_t current_ = 0;
};
