#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brisk::fw::thread {

// The job manager's table from job id to status: open addressing with linear probing over one
// array, so a lookup touches one or two cache lines and an insert allocates nothing until the table
// grows. Id 0 marks a free slot (no job has id 0). Slots are found by the 64-bit FNV-1a hash of the
// id's eight bytes; the table doubles before it is half full and never shrinks. Not synchronised:
// the manager holds its table mutex.
class JobStatusTable {
public:
  struct Slot {
    uint64_t id = 0;
    int32_t status = 0;
  };

  JobStatusTable() : slots_(kInitialSlots) {}

  size_t size() const { return count_; }

  // The id's entry, or null when the table has none.
  Slot* find(uint64_t id) {
    for (size_t at = home(id);; at = (at + 1) & mask()) {
      if (slots_[at].id == id) return &slots_[at];
      if (slots_[at].id == 0) return nullptr;
    }
  }

  // Adds the id with the status; an id already present keeps its own.
  void insert(uint64_t id, int32_t status) {
    if (find(id)) return;
    if ((count_ + 1) * 2 > slots_.size()) grow();
    place(id, status);
    ++count_;
  }

  // Sets the status, adding the id when missing.
  void assign(uint64_t id, int32_t status) {
    if (Slot* found = find(id)) {
      found->status = status;
      return;
    }
    insert(id, status);
  }

  // Removes an entry that find gave.
  void erase(Slot* entry) {
    size_t hole = size_t(entry - slots_.data());
    // Backward shift: each following entry of the run that may live in the hole moves into it.
    for (size_t next = (hole + 1) & mask(); slots_[next].id != 0; next = (next + 1) & mask()) {
      const size_t wanted = home(slots_[next].id);
      const bool staysAfterHole = hole <= next ? (wanted > hole && wanted <= next) : (wanted > hole || wanted <= next);
      if (staysAfterHole) continue;
      slots_[hole] = slots_[next];
      hole = next;
    }
    slots_[hole] = Slot{};
    --count_;
  }

  template <class Visit>
  void forEach(Visit&& visit) {
    for (Slot& slot : slots_)
      if (slot.id != 0) visit(slot.id, slot.status);
  }

  void clear() {
    for (Slot& slot : slots_) slot = Slot{};
    count_ = 0;
  }

  static uint64_t hash(uint64_t id) {
    uint64_t value = 14695981039346656037ull;
    for (int i = 0; i < 8; ++i) {
      value ^= (id >> (8 * i)) & 0xff;
      value *= 1099511628211ull;
    }
    return value;
  }

private:
  static constexpr size_t kInitialSlots = 16;  // room for 8 entries

  size_t mask() const { return slots_.size() - 1; }
  size_t home(uint64_t id) const {
    const uint64_t value = hash(id);
    return size_t(value ^ (value >> 32)) & mask();
  }
  void place(uint64_t id, int32_t status) {
    size_t at = home(id);
    while (slots_[at].id != 0) at = (at + 1) & mask();
    slots_[at] = Slot{id, status};
  }
  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& slot : old)
      if (slot.id != 0) place(slot.id, slot.status);
  }

  std::vector<Slot> slots_;
  size_t count_ = 0;
};

}  // namespace brisk::fw::thread
