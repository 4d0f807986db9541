#pragma once

#include <cstdarg>
#include <cstdint>

#include "gui/nutmeg/nmmemory.h"

namespace nutmeg {

enum NmLogLevel : int32_t {
  NmLogLevelDebug = 100,
  NmLogLevelInfo = 200,
  NmLogLevelDisp = 250,
  NmLogLevelWarn = 300,
  NmLogLevelError = 400,
  NmLogLevelCritical = 800,
};

// Lines below this level are dropped before they are formatted.
extern int32_t NmLogLevelThreshold;

// An intrusive reference count, for objects used by one thread.
class NmRefCountedAttr : public NmMemoryObjectAttr {
 public:
  NmRefCountedAttr() = default;
  virtual ~NmRefCountedAttr() = default;

  void addRef() { ++count_; }
  // Drops one reference; the last one deletes the object.
  void releaseRef() {
    if (count_ == 0) return;
    if (--count_ == 0) delete this;
  }
  uint32_t refCount() const { return count_; }

 private:
  uint32_t count_ = 0;
};

// Holds one reference to a counted object.
template <typename T>
class NmRefCounted {
 public:
  NmRefCounted() = default;
  explicit NmRefCounted(T* object) { assign(object); }
  NmRefCounted(const NmRefCounted& other) { assign(other.object_); }
  NmRefCounted& operator=(const NmRefCounted& other) {
    assign(other.object_);
    return *this;
  }
  ~NmRefCounted() { release(); }

  void assign(T* object) {
    if (object == object_) return;
    if (object != nullptr) object->addRef();
    T* old = object_;
    object_ = object;
    if (old != nullptr) old->releaseRef();
  }
  void release() {
    T* old = object_;
    object_ = nullptr;
    if (old != nullptr) old->releaseRef();
  }
  T* get() const { return object_; }
  T* operator->() const { return object_; }

 private:
  T* object_ = nullptr;
};

using NmLogFunction = void (*)(NmLogLevel level, const char* line);

// A log sink.
class NmSlot : public NmRefCountedAttr {
 public:
  virtual void invoke(NmLogLevel level, const char* line) = 0;
};

class NmSlotImpl final : public NmSlot {
 public:
  explicit NmSlotImpl(NmLogFunction function) : function_(function) {}
  void invoke(NmLogLevel level, const char* line) override { function_(level, line); }

 private:
  NmLogFunction function_;
};

// Registers a sink (at most 4), taking a reference. False for a null slot, and with a warning when the
// list is full.
bool NmLogAddSlot(const NmRefCounted<NmSlot>& slot);

// Hands a finished line to every sink in registration order, as it stands (no threshold).
void NmLogEmit(NmLogLevel level, const char* line);

// Formats the line, adds a line feed and hands it to every sink in registration order.
void NmLogV(NmLogLevel level, const char* format, va_list arguments);
void NmLogDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void NmLogInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void NmLogWarn(const char* format, ...) __attribute__((format(printf, 1, 2)));
void NmLogError(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace nutmeg
