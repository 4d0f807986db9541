#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::gpu {

class Device;
class GlAccess;

// Base of every object the device makes: counted like the interface it stands for (one reference
// from creation, release() frees at zero) and named for GL debuggers.
class Object {
 public:
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  uint32_t addRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // Returns the count left; the object is destroyed (under the device's GL lock) when it reaches 0:
  // at once, or by another thread that holds the lock as its hold ends (release does not wait for it).
  uint32_t release();
  uint32_t refCount() const { return refs_.load(std::memory_order_relaxed); }

  void setDebugName(std::string_view name);
  const std::string& debugName() const { return name_; }
  Device* device() const { return device_; }

 protected:
  // A debug device lists every object it made while the object lives (see Device::liveObjects).
  explicit Object(Device* device);
  virtual ~Object();
  // Called under the GL lock when the object is given a name; labels its GL object.
  virtual void labelGlObject() {}
  // False for an object that must be gone when its release returns (one that holds a window's
  // surface): its release waits for the lock.
  virtual bool destroyLater() const { return true; }

 private:
  friend class GlAccess;
  std::atomic<uint32_t> refs_{1};
  Device* device_;
  std::string name_;
};

// Releases its object when it goes; for tests and for callers that prefer scopes to release().
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* p) : p_(p) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  Ref& operator=(Ref&& o) noexcept { reset(); p_ = o.p_; o.p_ = nullptr; return *this; }
  ~Ref() { reset(); }
  void reset() { if (p_) p_->release(); p_ = nullptr; }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T** out() { reset(); return &p_; }
  explicit operator bool() const { return p_ != nullptr; }
 private:
  T* p_ = nullptr;
};

}  // namespace platform::gpu
