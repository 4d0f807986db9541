#pragma once

#include <atomic>

namespace brisk::fw::thread {

// Records handed from any number of threads to one taker, linked through the records' own `Next`
// member. A push is one compare-and-swap on the list's head and never waits for the taker; the
// taker takes everything pushed so far with one exchange. Nothing is allocated: a record is in at
// most one list at a time, and its link belongs to the list from push until taken.
template <class T, T* T::*Next>
class HandoffList {
public:
  HandoffList() = default;
  HandoffList(const HandoffList&) = delete;
  HandoffList& operator=(const HandoffList&) = delete;

  // Any thread. Everything the pushing thread wrote to the record before is seen by the taker. The
  // push is sequentially consistent: a taker that announces it is about to sleep and then finds the
  // list empty has been seen by any pusher that looks for sleepers after its push.
  void push(T* record) {
    T* top = top_.load(std::memory_order_relaxed);
    do {
      record->*Next = top;
    } while (!top_.compare_exchange_weak(top, record, std::memory_order_seq_cst, std::memory_order_relaxed));
  }

  bool empty() const { return top_.load(std::memory_order_seq_cst) == nullptr; }

  // The taker only: every record pushed so far, linked oldest first (each pusher's records in the
  // order it pushed them); null when there is none. `newest`, when given, receives the last of them.
  T* takeAll(T** newest = nullptr) {
    if (empty()) return nullptr;
    T* record = top_.exchange(nullptr, std::memory_order_acquire);
    if (newest) *newest = record;
    T* oldest = nullptr;
    while (record) {
      T* older = record->*Next;
      record->*Next = oldest;
      oldest = record;
      record = older;
    }
    return oldest;
  }

  // The taker only: visits the records waiting, newest first, without taking them.
  template <class Visit>
  void forEachWaiting(Visit&& visit) const {
    for (T* record = top_.load(std::memory_order_acquire); record; record = record->*Next) visit(*record);
  }

private:
  std::atomic<T*> top_{nullptr};
};

}  // namespace brisk::fw::thread
