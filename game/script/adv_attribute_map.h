#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "game/script/adv_node_arena.h"

namespace brisk::game {

// A node's attributes, name to raw text, sorted by name: a command has a handful, and every read of a
// parameter is a lookup here. Every name and text lies in one block, each followed by a zero byte:
// carved from the node's arena when it has one (it lives as long as the node), else a heap block the
// map owns.
class AdvAttributeMap {
 public:
  struct Entry {
    std::string_view first;   // the name
    std::string_view second;  // the text
  };
  using value_type = Entry;
  using const_iterator = const Entry*;
  using Pair = std::pair<std::string_view, std::string_view>;

  const_iterator begin() const { return entries(); }
  const_iterator end() const { return entries() + size_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  const_iterator find(std::string_view name) const {
    // Most reads ask for attributes a command does not carry: with a handful of entries a scan that
    // compares lengths first rejects them fastest.
    if (size_ <= kScanLimit) {
      for (const Entry* it = begin(); it != end(); ++it) {
        if (it->first.size() == name.size() && std::char_traits<char>::compare(it->first.data(), name.data(), name.size()) == 0) {
          return it;
        }
      }
      return end();
    }
    const Entry* it = lowerBound(begin(), end(), name);
    return it != end() && it->first == name ? it : end();
  }
  size_t count(std::string_view name) const { return find(name) != end() ? 1 : 0; }

  AdvAttributeMap() = default;
  AdvAttributeMap(const AdvAttributeMap&) = delete;
  AdvAttributeMap& operator=(const AdvAttributeMap&) = delete;
  ~AdvAttributeMap() { release(); }

  // Replaces every attribute with these (copied); a name given twice keeps its last text. The block
  // comes from `arena` when given.
  void assign(std::span<const Pair> pairs, AdvNodeArena* arena = nullptr) {
    // The order first, as views of the caller's texts: sorted by name, one entry a name.
    Entry small[kScanLimit];
    std::vector<Entry> large;
    Entry* order = small;
    if (pairs.size() > kScanLimit) {
      large.resize(pairs.size());
      order = large.data();
    }
    size_t n = 0;
    for (const Pair& pair : pairs) {
      Entry* at = lowerBound(order, order + n, pair.first);
      if (at != order + n && at->first == pair.first) {
        at->second = pair.second;
        continue;
      }
      std::memmove(static_cast<void*>(at + 1), at, sizeof(Entry) * size_t(order + n - at));
      *at = Entry{pair.first, pair.second};
      ++n;
    }
    size_t bytes = 0;
    for (size_t i = 0; i < n; ++i) bytes += order[i].first.size() + order[i].second.size() + 2;
    // Then the block: the entries, then their texts.
    const size_t size = sizeof(Entry) * n + bytes;
    char* block = nullptr;
    if (n > 0) block = arena ? static_cast<char*>(arena->allocate(size, alignof(Entry))) : new char[size];
    Entry* placed = reinterpret_cast<Entry*>(block);
    char* text = block + sizeof(Entry) * n;
    for (size_t i = 0; i < n; ++i) {
      const std::string_view name = copy(order[i].first, text);
      const std::string_view value = copy(order[i].second, text);
      new (placed + i) Entry{name, value};
    }
    release();
    block_ = block;
    owned_ = block && !arena;
    size_ = n;
  }

  // Stores the text under the name, replacing the text of a name already stored.
  void insert_or_assign(std::string_view name, std::string_view text) {
    std::vector<Pair> pairs;
    pairs.reserve(size_ + 1);
    for (const Entry& entry : *this) pairs.emplace_back(entry.first, entry.second);
    pairs.emplace_back(name, text);
    assign(pairs);  // copies before the old block goes; a block of its own
  }

 private:
  static constexpr size_t kScanLimit = 8;

  const Entry* entries() const { return reinterpret_cast<const Entry*>(block_); }
  void release() {
    if (owned_) delete[] block_;
    block_ = nullptr;
    owned_ = false;
  }
  template <typename E>
  static E* lowerBound(E* first, E* last, std::string_view name) {
    return std::lower_bound(first, last, name, [](const Entry& entry, std::string_view key) { return entry.first < key; });
  }
  // Copies the text behind `out` with a zero byte after it; the copy's view.
  static std::string_view copy(std::string_view from, char*& out) {
    std::memcpy(out, from.data(), from.size());
    out[from.size()] = '\0';
    const std::string_view made(out, from.size());
    out += from.size() + 1;
    return made;
  }

  char* block_ = nullptr;
  bool owned_ = false;
  size_t size_ = 0;
};

}  // namespace brisk::game
