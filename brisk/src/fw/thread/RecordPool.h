#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

namespace brisk::fw::thread {

// Records of one type handed out and taken back from any thread, so a steady flow of short-lived
// records (the job manager's, one per job) reuses the same memory instead of going through the heap
// each time. A record comes back as the caller left it; the caller resets what it must. The pool
// keeps every record it made (its size is the largest number ever out at once) and deletes them
// when it is destroyed, by which time every record must have come back.
template <class T>
class RecordPool {
public:
  RecordPool() = default;
  RecordPool(const RecordPool&) = delete;
  RecordPool& operator=(const RecordPool&) = delete;
  ~RecordPool() {
    for (T* record : free_) delete record;
  }

  // A record nobody holds: a returned one, or a new default-constructed one.
  T* acquire() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!free_.empty()) {
        T* record = free_.back();
        free_.pop_back();
        return record;
      }
    }
    T* record = new T();
    std::lock_guard<std::mutex> lock(mutex_);
    ++made_;
    return record;
  }

  void release(T* record) {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(record);
  }

  // Takes back a run of records under one lock.
  template <class Iterator>
  void release(Iterator first, Iterator last) {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.insert(free_.end(), first, last);
  }

  // Records made so far, and how many of them wait to be handed out again.
  size_t made() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return made_;
  }
  size_t available() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return free_.size();
  }

private:
  mutable std::mutex mutex_;
  std::vector<T*> free_;
  size_t made_ = 0;
};

}  // namespace brisk::fw::thread
