#pragma once

// zuArray<T, N>: the engine's array. With N > 0 it keeps up to N elements inside the object and moves
// to an engine-allocator block only when it grows past them; N = -1 is the heap-only form.
//
// Checked access in release builds: the assertion handler may return (a hook is installed), so an
// out-of-range operator[] or front()/back() of an empty array must still not touch memory outside the
// elements. Such an access returns a reference to a per-thread spare element, reset to a
// value-initialised T on every failed access: reads see a default value and writes go nowhere. Element
// types that cannot be value-initialised and assigned have no spare, and the process aborts instead.
// Mutating calls that fail a check (pop_back on an empty array, erase/insert out of range, a reserve
// the allocator refuses) leave the array unchanged.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "zu/foundation/assert.h"
#include "zu/foundation/memory.h"

namespace zu::detail {

template <class T, int N>
struct ArrayStorage {
  static_assert(N > 0, "inline capacity must be positive, or -1 for the heap-only form");
  union {
    alignas(T) unsigned char inline_[N * sizeof(T)];
    struct {
      T* data;
      int32_t capacity;
    } heap_ = {nullptr, 0};
  };
  // Element count times two, plus 1 while the elements live on the heap.
  int32_t word_ = 0;

  bool onHeap() const { return word_ & 1; }
  T* data() { return onHeap() ? heap_.data : reinterpret_cast<T*>(inline_); }
  const T* data() const { return onHeap() ? heap_.data : reinterpret_cast<const T*>(inline_); }
  int32_t count() const { return word_ >> 1; }
  void setCount(int32_t n) { word_ = (n << 1) | (word_ & 1); }
  int32_t capacity() const { return onHeap() ? heap_.capacity : N; }
  void setHeap(T* data, int32_t capacity) {
    heap_.data = data;
    heap_.capacity = capacity;
    word_ |= 1;
  }
  void setInline() { word_ &= ~1; }
  T* inlineData() { return reinterpret_cast<T*>(inline_); }
  static constexpr bool kHasInline = true;
};

template <class T>
struct ArrayStorage<T, -1> {
  T* data_ = nullptr;
  int32_t capacity_ = 0;
  int32_t count_ = 0;

  bool onHeap() const { return data_ != nullptr; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  int32_t count() const { return count_; }
  void setCount(int32_t n) { count_ = n; }
  int32_t capacity() const { return capacity_; }
  void setHeap(T* data, int32_t capacity) {
    data_ = data;
    capacity_ = capacity;
  }
  void setInline() {
    data_ = nullptr;
    capacity_ = 0;
  }
  T* inlineData() { return nullptr; }
  static constexpr bool kHasInline = false;
};

// The element handed out by a failed checked access (see the note at the top of the file).
template <class T>
T& arraySpare() {
  if constexpr (std::is_default_constructible_v<T> && std::is_copy_assignable_v<T>) {
    thread_local T spare{};
    spare = T{};
    return spare;
  } else {
    std::abort();
  }
}

}  // namespace zu::detail

template <class T, int N = -1>
class zuArray {
public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;
  using size_type = size_t;

  zuArray() = default;
  zuArray(std::initializer_list<T> values) {
    reserve(values.size());
    for (const T& v : values) push_back(v);
  }
  zuArray(const zuArray& other) {
    reserve(other.size());
    for (const T& v : other) push_back(v);
  }
  zuArray(zuArray&& other) noexcept(std::is_nothrow_move_constructible_v<T>) { takeFrom(other); }
  ~zuArray() {
    clear();
    freeHeap();
  }

  zuArray& operator=(const zuArray& other) {
    if (this != &other) {
      clear();
      reserve(other.size());
      for (const T& v : other) push_back(v);
    }
    return *this;
  }
  zuArray& operator=(zuArray&& other) noexcept(std::is_nothrow_move_constructible_v<T>) {
    if (this != &other) {
      clear();
      freeHeap();
      takeFrom(other);
    }
    return *this;
  }

  size_t size() const { return size_t(s_.count()); }
  bool empty() const { return s_.count() == 0; }
  size_t capacity() const { return size_t(s_.capacity()); }
  // True while the elements live in the heap block rather than inside the object.
  bool isHeapStored() const { return s_.onHeap(); }
  T* data() { return s_.data(); }
  const T* data() const { return s_.data(); }
  iterator begin() { return data(); }
  iterator end() { return data() + s_.count(); }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + s_.count(); }

  T& operator[](size_t pos) {
    if (!zuASSERT(pos < size_t(s_.count()))) return zu::detail::arraySpare<T>();
    return data()[pos];
  }
  const T& operator[](size_t pos) const {
    if (!zuASSERT(pos < size_t(s_.count()))) return zu::detail::arraySpare<T>();
    return data()[pos];
  }
  T& front() {
    if (!zuASSERT(!empty())) return zu::detail::arraySpare<T>();
    return data()[0];
  }
  const T& front() const {
    if (!zuASSERT(!empty())) return zu::detail::arraySpare<T>();
    return data()[0];
  }
  T& back() {
    if (!zuASSERT(!empty())) return zu::detail::arraySpare<T>();
    return data()[s_.count() - 1];
  }
  const T& back() const {
    if (!zuASSERT(!empty())) return zu::detail::arraySpare<T>();
    return data()[s_.count() - 1];
  }

  // Grows the storage to exactly n elements when n exceeds the capacity. False when the allocator
  // refuses (the array is unchanged).
  bool reserve(size_t n) {
    if (n <= capacity()) return true;
    if (!zuASSERT(n <= kMaxCount)) return false;
    return reallocate(int32_t(n));
  }

  // Moves heap-stored elements back inside when they fit, or trims the heap block to the count.
  void shrink() {
    if (!s_.onHeap()) return;
    const int32_t n = s_.count();
    if constexpr (Storage::kHasInline) {
      if (n <= N) {
        T* old = s_.heap_.data;
        s_.setInline();
        relocate(old, s_.inlineData(), n);
        zuMemoryRelease(old);
        return;
      }
    } else {
      if (n == 0) {
        freeHeap();
        return;
      }
    }
    if (n < s_.capacity()) reallocate(n);
  }

  void clear() {
    std::destroy_n(data(), s_.count());
    s_.setCount(0);
  }

  void push_back(const T& value) { emplace_back(value); }
  void push_back(T&& value) { emplace_back(std::move(value)); }

  // Appends; returns null when the array could not grow.
  template <class... A>
  T* emplace_back(A&&... args) {
    const int32_t n = s_.count();
    if (n == s_.capacity()) {
      // Build first: the arguments may refer to an element that growing moves.
      T value(std::forward<A>(args)...);
      if (!grow()) return nullptr;
      T* slot = ::new (static_cast<void*>(data() + n)) T(std::move(value));
      s_.setCount(n + 1);
      return slot;
    }
    T* slot = ::new (static_cast<void*>(data() + n)) T(std::forward<A>(args)...);
    s_.setCount(n + 1);
    return slot;
  }

  void pop_back() {
    if (!zuASSERT(!empty())) return;
    const int32_t n = s_.count() - 1;
    std::destroy_at(data() + n);
    s_.setCount(n);
  }

  // Inserts before pos (pos == size() appends). False when pos is out of range or growing failed.
  bool insert(size_t pos, T value) {
    if (!zuASSERT(pos <= size())) return false;
    const int32_t n = s_.count();
    if (n == s_.capacity() && !grow()) return false;
    T* d = data();
    if (pos == size_t(n)) {
      ::new (static_cast<void*>(d + n)) T(std::move(value));
    } else {
      ::new (static_cast<void*>(d + n)) T(std::move(d[n - 1]));
      std::move_backward(d + pos, d + n - 1, d + n);
      d[pos] = std::move(value);
    }
    s_.setCount(n + 1);
    return true;
  }

  // Removes the element at pos, keeping the order of the rest.
  bool erase(size_t pos) {
    if (!zuASSERT(pos < size())) return false;
    T* d = data();
    const int32_t n = s_.count();
    std::move(d + pos + 1, d + n, d + pos);
    std::destroy_at(d + n - 1);
    s_.setCount(n - 1);
    return true;
  }

  // Grows with value-initialised elements or destroys the tail. False when growing failed.
  bool resize(size_t n) {
    if (n < size()) {
      std::destroy(data() + n, end());
      s_.setCount(int32_t(n));
      return true;
    }
    if (!reserve(n)) return false;
    std::uninitialized_value_construct(end(), data() + n);
    s_.setCount(int32_t(n));
    return true;
  }

private:
  using Storage = zu::detail::ArrayStorage<T, N>;
  // The count shares its word with the heap flag, so it is held below 2^30.
  static constexpr size_t kMaxCount = size_t(std::numeric_limits<int32_t>::max() >> 1);
  static constexpr int kAlign = alignof(T) > 16 ? int(alignof(T)) : 0;

  static void relocate(T* from, T* to, int32_t n) {
    std::uninitialized_move_n(from, n, to);
    std::destroy_n(from, n);
  }

  bool grow() {
    const size_t c = capacity();
    size_t next = c + (c + 1) / 2;
    if (next <= c) next = c + 1;
    if (next > kMaxCount) next = kMaxCount;
    if (!zuASSERT(next > c)) return false;
    return reallocate(int32_t(next));
  }

  bool reallocate(int32_t n) {
    // A byte size that would overflow asks for the largest size, which the allocator refuses.
    const size_t bytes = size_t(n) > std::numeric_limits<size_t>::max() / sizeof(T)
                             ? std::numeric_limits<size_t>::max()
                             : size_t(n) * sizeof(T);
    T* block = static_cast<T*>(zuMemoryAllocate(bytes, kAlign));
    if (!block) return false;
    const int32_t count = s_.count();
    const bool wasHeap = s_.onHeap();
    T* old = s_.data();
    relocate(old, block, count);
    if (wasHeap) zuMemoryRelease(old);
    s_.setHeap(block, n);
    return true;
  }

  void freeHeap() {
    if (s_.onHeap()) {
      zuMemoryRelease(s_.data());
      s_.setInline();
    }
  }

  void takeFrom(zuArray& other) {
    const int32_t n = other.s_.count();
    if (other.s_.onHeap()) {
      s_.setHeap(other.s_.data(), other.s_.capacity());
      other.s_.setInline();
    } else if (n > 0) {
      relocate(other.s_.data(), s_.data(), n);
    }
    s_.setCount(n);
    other.s_.setCount(0);
  }

  Storage s_;
};
