#pragma once

// The FL object model: every runtime object is an fl_object. Single-owner objects (the FL manager and
// its managers) derive from fl_unique_base and live in an fl_unique_ptr; reference-counted objects
// derive from fl_shared_base (through FLBaseForShared_impl), are made only by fl_make_shared and held
// by fl_shared_ptr. A reference-counted object costs one block from the FL allocator, holding the
// counts and the object, zero-filled before construction, and can hand out pointers to itself from
// its own constructors on.

#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "brisk/flcore/fl_string.h"
#include "zu/foundation/memory.h"

namespace brisk::flcore {

// A check of a programming error failed: breaks into an attached debugger, then reports through the
// framework's assertion report with the source path (under brisk, no extension), the line and the
// checked expression. Execution goes on after the report.
void fl_report_check(const char* file, int line, const char* expression);

// Storage of the nutmeg memory space (null once the space is gone at exit).
void* fl_nm_allocate(std::size_t size);
void fl_nm_release(void* block);

// "class " and the fully qualified name, with "::" separators.
fl::FLString fl_readable_class_name(const std::type_info& type);

class fl_object {
public:
  virtual ~fl_object() = default;
  // The run-time type record of the object's own class.
  virtual const std::type_info& getTypeInfo() const { return typeid(*this); }
  // The FL type name "object".
  virtual fl::FLString getDefaultText() const;
  // "[object " + readable class name + "]".
  virtual fl::FLString toString() const;
};

class fl_unique_base : public fl_object {};

template <class T>
class fl_shared_ptr : public boost::shared_ptr<T> {
public:
  using boost::shared_ptr<T>::shared_ptr;
  fl_shared_ptr() noexcept = default;
  fl_shared_ptr(const boost::shared_ptr<T>& other) noexcept : boost::shared_ptr<T>(other) {}
  fl_shared_ptr(boost::shared_ptr<T>&& other) noexcept : boost::shared_ptr<T>(std::move(other)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  fl_shared_ptr(const fl_shared_ptr<U>& other) noexcept : boost::shared_ptr<T>(other) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  fl_shared_ptr(fl_shared_ptr<U>&& other) noexcept : boost::shared_ptr<T>(std::move(other)) {}
};

template <class T>
using fl_weak_ptr = boost::weak_ptr<T>;

// A cast to a class the object is not gives an empty pointer and leaves the source untouched.
template <class T, class U>
fl_shared_ptr<T> fl_dynamic_pointer_cast(const boost::shared_ptr<U>& from) {
  return fl_shared_ptr<T>(boost::dynamic_pointer_cast<T>(from));
}

template <class T>
fl_shared_ptr<T> fl_lock(const fl_weak_ptr<T>& weak) {
  return fl_shared_ptr<T>(weak.lock());
}

class fl_shared_base : public fl_object {
public:
  fl_shared_base();
  fl_shared_base(const fl_shared_base&);  // a copy gets its own self reference
  fl_shared_base& operator=(const fl_shared_base&) { return *this; }
  ~fl_shared_base() override = default;

  // A pointer to this object typed as T; empty when the object is not a T or is being destroyed.
  template <class T>
  fl_shared_ptr<T> shared_from_this() const {
    auto* self = dynamic_cast<const T*>(static_cast<const fl_object*>(this));
    if (!self) return {};
    boost::shared_ptr<fl_object> strong = weak_self_.lock();
    if (!strong) return {};
    return fl_shared_ptr<T>(strong, const_cast<T*>(self));
  }

private:
  void adoptPendingSelf();
  fl_weak_ptr<fl_object> weak_self_;
};

// The allocators of FL objects and containers: the engine allocator, or the nutmeg memory space.
template <class T>
struct fl_allocator {
  using value_type = T;
  fl_allocator() noexcept = default;
  template <class U>
  fl_allocator(const fl_allocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    return static_cast<T*>(zuMemoryAllocate_OverrideNew(n * sizeof(T), 0));
  }
  void deallocate(T* p, std::size_t) noexcept { zuMemoryRelease_OverrideNew(p); }
  template <class U>
  bool operator==(const fl_allocator<U>&) const noexcept { return true; }
};

template <class T>
struct fl_nm_allocator {
  using value_type = T;
  fl_nm_allocator() noexcept = default;
  template <class U>
  fl_nm_allocator(const fl_nm_allocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(fl_nm_allocate(n * sizeof(T))); }
  void deallocate(T* p, std::size_t) noexcept { fl_nm_release(p); }
  template <class U>
  bool operator==(const fl_nm_allocator<U>&) const noexcept { return true; }
};

// When set, fl_make_shared takes its blocks from the nutmeg memory space. Creating the FL manager
// clears it.
extern std::atomic<bool> sUseNmAllocator;

// The pending-self registry: installed by the FL manager's creation, released by its disposal.
void fl_pending_self_reset();
void fl_pending_self_release();

namespace detail {

// Thrown by the making allocator when its source yields no storage; never leaves fl_make_shared.
struct fl_no_storage {};

// Wraps an FL allocator: turns an empty block into fl_no_storage.
template <class T, template <class> class Source>
struct fl_making_allocator {
  using value_type = T;
  fl_making_allocator() noexcept = default;
  template <class U>
  fl_making_allocator(const fl_making_allocator<U, Source>&) noexcept {}
  T* allocate(std::size_t n) {
    T* p = Source<T>().allocate(n);
    if (!p) throw fl_no_storage{};
    return p;
  }
  void deallocate(T* p, std::size_t n) noexcept { Source<T>().deallocate(p, n); }
  template <class U>
  bool operator==(const fl_making_allocator<U, Source>&) const noexcept { return true; }
  template <class U>
  struct rebind {
    using other = fl_making_allocator<U, Source>;
  };
};

// The storage an object is built in, inside the count block: zero bytes until the object is built
// over them (the FL sources are compiled with -fno-lifetime-dse, so the zeros survive into the
// object's constructor). The destructor runs the object's destructor once the object was built.
template <class T>
struct fl_object_storage {
  fl_object_storage() noexcept {
    std::memset(bytes, 0, sizeof bytes);
    built = false;
  }
  ~fl_object_storage() {
    if (built) reinterpret_cast<T*>(bytes)->~T();
  }
  alignas(T) unsigned char bytes[sizeof(T)];
  bool built;
};

// What a make hands to the fl_shared_base constructor of the object it builds. Entries live in the
// making thread's frames and form that thread's own stack.
struct fl_pending_self {
  boost::shared_ptr<void> holder;    // shares the count block of the object being built
  bool taken = false;                // set by the constructor that adopted it
  fl_pending_self* below = nullptr;  // the entry of an enclosing make on the same thread
};

// Pushes the entry onto the calling thread's stack, where the object's fl_shared_base constructor
// finds it; false (reported) when no registry is installed.
bool fl_pending_self_push(fl_pending_self* entry);
// After a construction that threw before adopting its entry: drops the entry.
void fl_pending_self_settle(fl_pending_self* entry);

template <class T, template <class> class Source, class... Args>
fl_shared_ptr<T> fl_make_shared_with(Args&&... args) {
  boost::shared_ptr<fl_object_storage<T>> storage;
  try {
    storage = boost::allocate_shared<fl_object_storage<T>>(fl_making_allocator<char, Source>());
  } catch (const fl_no_storage&) {
    fl_report_check("include/brisk/flcore/fl_shared_ptr", __LINE__, "base");
    return {};
  }
  fl_object_storage<T>* place = storage.get();
  fl_pending_self entry{std::move(storage)};
  if (!fl_pending_self_push(&entry)) return {};
  T* object = nullptr;
  try {
    object = ::new (static_cast<void*>(place->bytes)) T(std::forward<Args>(args)...);
  } catch (...) {
    if (!entry.taken) fl_pending_self_settle(&entry);
    throw;
  }
  place->built = true;
  return fl_shared_ptr<T>(std::move(entry.holder), object);
}

}  // namespace detail

// Makes a reference-counted object of class T and returns the only strong reference to it; empty
// (reported) when no storage was left or no pending-self registry is installed.
template <class T, class... Args>
fl_shared_ptr<T> fl_make_shared(Args&&... args) {
  static_assert(std::is_base_of_v<fl_shared_base, T>, "fl_make_shared makes fl_shared_base classes only");
  if (sUseNmAllocator.load(std::memory_order_relaxed))
    return detail::fl_make_shared_with<T, fl_nm_allocator>(std::forward<Args>(args)...);
  return detail::fl_make_shared_with<T, fl_allocator>(std::forward<Args>(args)...);
}

// The holder of a single-owner object: moving hands ownership over and leaves the source with the
// address but without ownership; releasing destroys and frees an owned object.
template <class T>
class fl_unique_ptr {
public:
  fl_unique_ptr() noexcept = default;
  fl_unique_ptr(T* object, bool owning) noexcept : ptr(object), owns(owning) {}
  fl_unique_ptr(fl_unique_ptr&& other) noexcept : ptr(other.ptr), owns(other.owns) { other.owns = false; }
  fl_unique_ptr& operator=(fl_unique_ptr&& other) noexcept {
    if (this != &other) {
      reset();
      ptr = other.ptr;
      owns = other.owns;
      other.owns = false;
    }
    return *this;
  }
  fl_unique_ptr(const fl_unique_ptr&) = delete;
  fl_unique_ptr& operator=(const fl_unique_ptr&) = delete;
  ~fl_unique_ptr() { reset(); }

  void reset() noexcept {
    if (owns && ptr) {
      ptr->~T();
      zuMemoryRelease_OverrideNew(static_cast<void*>(ptr));
    }
    ptr = nullptr;
    owns = false;
  }
  T* get() const noexcept { return ptr; }
  T* operator->() const noexcept { return ptr; }
  T& operator*() const noexcept { return *ptr; }
  explicit operator bool() const noexcept { return ptr != nullptr; }

  T* ptr = nullptr;
  bool owns = false;
};

// Builds a single-owner object in a block of the engine allocator (no zero fill, no registry).
template <class T, class... Args>
fl_unique_ptr<T> fl_make_unique(Args&&... args) {
  static_assert(std::is_base_of_v<fl_unique_base, T>, "fl_make_unique makes fl_unique_base classes only");
  void* block = zuMemoryAllocate_OverrideNew(sizeof(T), 0);
  if (!block) return fl_unique_ptr<T>(nullptr, true);
  try {
    return fl_unique_ptr<T>(::new (block) T(std::forward<Args>(args)...), true);
  } catch (...) {
    zuMemoryRelease_OverrideNew(block);
    throw;
  }
}

}  // namespace brisk::flcore

namespace brisk::fl {

// The first base of every reference-counted FL class, so that its fl_object part starts the object.
class FLBaseForShared_impl : public flcore::fl_shared_base {};

using flcore::fl_make_shared;
using flcore::fl_shared_ptr;
using flcore::fl_weak_ptr;

}  // namespace brisk::fl
