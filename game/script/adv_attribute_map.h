#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brisk::game {

// A node's attributes, name to raw text, kept sorted by name in one array: a command has a handful,
// and every read of a parameter is a lookup here.
class AdvAttributeMap {
 public:
  using value_type = std::pair<std::string, std::string>;
  using const_iterator = std::vector<value_type>::const_iterator;

  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  const_iterator find(std::string_view name) const {
    // Most reads ask for attributes a command does not carry: with a handful of entries a scan that
    // compares lengths first rejects them fastest.
    if (entries_.size() <= kScanLimit) {
      for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first.size() == name.size() && std::char_traits<char>::compare(it->first.data(), name.data(), name.size()) == 0) {
          return it;
        }
      }
      return entries_.end();
    }
    auto it = lowerBound(name);
    return it != entries_.end() && it->first == name ? it : entries_.end();
  }
  void reserve(size_t count) { entries_.reserve(count); }
  size_t count(std::string_view name) const { return find(name) != end() ? 1 : 0; }

  // Stores the text under the name, replacing the text of a name already stored.
  void insert_or_assign(std::string_view name, std::string_view text) {
    auto it = lowerBound(name);
    if (it != entries_.end() && it->first == name) {
      it->second.assign(text);
    } else {
      entries_.emplace(it, std::string(name), std::string(text));
    }
  }
  std::string& operator[](std::string_view name) {
    auto it = lowerBound(name);
    if (it == entries_.end() || it->first != name) {
      it = entries_.emplace(it, std::string(name), std::string());
    }
    return it->second;
  }

 private:
  static constexpr size_t kScanLimit = 8;

  std::vector<value_type>::iterator lowerBound(std::string_view name) {
    return std::lower_bound(entries_.begin(), entries_.end(), name,
                            [](const value_type& entry, std::string_view key) { return entry.first < key; });
  }
  const_iterator lowerBound(std::string_view name) const {
    return std::lower_bound(entries_.begin(), entries_.end(), name,
                            [](const value_type& entry, std::string_view key) { return entry.first < key; });
  }

  std::vector<value_type> entries_;
};

}  // namespace brisk::game
