#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

namespace nutmeg {

// An allocation source that counts what it hands out.
class NmIMemorySpace {
public:
  virtual ~NmIMemorySpace() = default;
  virtual void* allocate(uint64_t size, uint32_t alignment) = 0;
  virtual void deallocate(void* block) = 0;
  virtual bool setOption1(bool) { return false; }
  virtual bool getOption1() { return false; }
  virtual bool setOption2(bool) { return false; }
  virtual bool getOption2() { return false; }
  virtual bool setTracking(bool) { return false; }
  virtual bool setThreadTracking(bool) { return false; }
  virtual void clearThreadTracking() {}
  virtual bool setThreadSuppression(bool) { return false; }
  virtual void clearThreadSuppression() {}
  virtual bool isTrackingActive() { return false; }
};

// The process-wide space over the C run time's aligned heap. Every block carries a 16-byte header in
// front of it (a live mark and the low 32 bits of its size); the space counts live blocks and bytes
// with their peaks, and reports the peaks (and any blocks still live) to the debugger output at exit.
class NmOsMemorySpace final : public NmIMemorySpace {
public:
  static constexpr uint64_t kLiveMark = 0xDD4E6DEE4D656DFFull;
  static constexpr uint64_t kReleasedMark = 0xFF242AEE4C4544DDull;
  static constexpr uint32_t kHeaderSize = 16;

  // Built on first use; null for ever once its destruction at exit has begun.
  static NmOsMemorySpace* instance();
  // The instance while it exists, else null.
  static NmOsMemorySpace* current();

  // Live blocks and live requested bytes.
  static int32_t blockCount();
  static uint64_t byteCount();
  // Whether the destruction at exit writes its peak and leak lines (the host's debug mode; off until
  // it says so).
  static void setExitReport(bool on);

  void* allocate(uint64_t size, uint32_t alignment) override;
  void deallocate(void* block) override;
  bool setOption1(bool on) override;
  bool getOption1() override;
  bool setOption2(bool on) override;
  bool getOption2() override;
  bool setTracking(bool on) override;
  bool setThreadTracking(bool on) override;
  void clearThreadTracking() override;
  bool setThreadSuppression(bool on) override;
  void clearThreadSuppression() override;
  bool isTrackingActive() override;

  NmOsMemorySpace();
  ~NmOsMemorySpace() override;
};

class noncopyable {
protected:
  noncopyable() = default;
  ~noncopyable() = default;

public:
  noncopyable(const noncopyable&) = delete;
  noncopyable& operator=(const noncopyable&) = delete;
};

// Base of the objects that live in the GUI layer's memory space. Its operator new is also the layer's
// general allocation function: a size of 0 counts as 1; alignment 0 means 4 below 16 bytes and 16
// otherwise; null when the space is gone (a new-expression then yields null).
template <typename Base>
class NmMemoryObjectAttrT : public Base {
public:
  static void* operator new(std::size_t size, std::size_t alignment = 0) noexcept {
    if (size == 0) size = 1;
    if (alignment == 0) alignment = size < 16 ? 4 : 16;
    NmOsMemorySpace* space = NmOsMemorySpace::instance();
    return space ? space->allocate(size, uint32_t(alignment)) : nullptr;
  }
  static void* operator new[](std::size_t size) noexcept { return operator new(size); }
  // The block goes back to the space; after the space is gone at exit it is left alone.
  static void operator delete(void* block) noexcept {
    if (NmOsMemorySpace* space = NmOsMemorySpace::current()) space->deallocate(block);
  }
  static void operator delete[](void* block) noexcept { operator delete(block); }
};

using NmMemoryObjectAttr = NmMemoryObjectAttrT<noncopyable>;

}  // namespace nutmeg
