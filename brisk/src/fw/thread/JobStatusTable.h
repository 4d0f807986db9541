#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace brisk::fw::thread {

// The job manager's table from job id to status: open addressing with linear probing over one
// array, so a lookup touches one or two cache lines and an insert allocates nothing until the table
// grows. Id 0 marks a free slot (no job has id 0). An id's home slot is the id itself modulo the
// table's size: ids are handed out in sequence, so the jobs in flight sit side by side (a post, a
// delivery and an erasure touch the lines their neighbours just warmed) and, with the table never
// more than half full, two live ids share a home only when they are a table's size apart. Each run
// of entries is kept in order of their homes, so a miss and an erasure stop at the first entry
// nearer its home: erasing from a run of thousands of jobs in flight touches its neighbours only. The
// table doubles before it is half full and never shrinks. Not synchronised: the manager holds its
// table mutex.
//
// While a job's record exists, its entry is linked to the record's status cell, which the workers
// move on their own (an atomic, no table lock); the entry's own status holds once the record is gone
// (delivered jobs wait there to be erased). current() and set() read and write whichever holds.
class JobStatusTable {
public:
  struct Slot {
    uint64_t id = 0;
    int32_t status = 0;
    std::atomic<int32_t>* cell = nullptr;

    int32_t current() const { return cell ? cell->load(std::memory_order_acquire) : status; }
    void set(int32_t value) {
      if (cell)
        cell->store(value, std::memory_order_release);
      else
        status = value;
    }
  };

  JobStatusTable() : slots_(kInitialSlots) {}

  size_t size() const { return count_; }

  // The id's entry, or null when the table has none.
  Slot* find(uint64_t id) {
    for (size_t at = home(id), distance = 0;; at = (at + 1) & mask(), ++distance) {
      if (slots_[at].id == id) return &slots_[at];
      // An entry nearer its home than the id would be: the id would have taken this slot.
      if (slots_[at].id == 0 || distanceAt(at) < distance) return nullptr;
    }
  }

  // Adds the id with the status and returns its entry; an id already present keeps its own.
  Slot* insert(uint64_t id, int32_t status) {
    if (Slot* found = find(id)) return found;
    if ((count_ + 1) * 2 > slots_.size()) grow();
    ++count_;
    return place(id, status);
  }

  // Sets the status, adding the id when missing.
  void assign(uint64_t id, int32_t status) {
    if (Slot* found = find(id)) {
      found->set(status);
      return;
    }
    insert(id, status);
  }

  // Removes an entry that find gave.
  void erase(Slot* entry) {
    size_t hole = size_t(entry - slots_.data());
    // Backward shift: the entries after the hole that are away from their home each move back one,
    // up to the first free slot or entry at home (nothing after it can belong before it).
    for (size_t next = (hole + 1) & mask(); slots_[next].id != 0 && distanceAt(next) != 0; next = (next + 1) & mask()) {
      slots_[hole] = slots_[next];
      hole = next;
    }
    slots_[hole] = Slot{};
    --count_;
  }

  // Visits the entries' own statuses (entries linked to a cell: see forEachSlot).
  template <class Visit>
  void forEach(Visit&& visit) {
    for (Slot& slot : slots_)
      if (slot.id != 0) visit(slot.id, slot.status);
  }

  template <class Visit>
  void forEachSlot(Visit&& visit) {
    for (Slot& slot : slots_)
      if (slot.id != 0) visit(slot);
  }

  void clear() {
    for (Slot& slot : slots_) slot = Slot{};
    count_ = 0;
  }

private:
  static constexpr size_t kInitialSlots = 16;  // room for 8 entries

  size_t mask() const { return slots_.size() - 1; }
  size_t home(uint64_t id) const { return size_t(id) & mask(); }
  // How far the entry at `at` sits from its home.
  size_t distanceAt(size_t at) const { return (at - home(slots_[at].id)) & mask(); }
  // Linear probing that keeps the entries of a run in order of their homes: an entry that has come
  // farther takes the slot of one nearer its home, which moves on. Returns where the id went.
  Slot* place(uint64_t id, int32_t status, std::atomic<int32_t>* cell = nullptr) {
    Slot carried{id, status, cell};
    Slot* placed = nullptr;
    for (size_t at = home(id), distance = 0;; at = (at + 1) & mask(), ++distance) {
      if (slots_[at].id == 0) {
        slots_[at] = carried;
        return placed ? placed : &slots_[at];
      }
      const size_t theirs = distanceAt(at);
      if (theirs < distance) {
        std::swap(carried, slots_[at]);
        if (!placed) placed = &slots_[at];
        distance = theirs;
      }
    }
  }
  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& slot : old)
      if (slot.id != 0) place(slot.id, slot.status, slot.cell);
  }

  std::vector<Slot> slots_;
  size_t count_ = 0;
};

}  // namespace brisk::fw::thread
