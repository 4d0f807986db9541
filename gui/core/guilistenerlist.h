#pragma once

// The lists of listeners and behaviours a GUI object tells: an entry joins once and leaves at its
// first occurrence; the entries are not owned.

#include <algorithm>
#include <vector>

namespace mk::gui {

template <typename T>
void appendOnce(std::vector<T*>& list, T* entry) {
  if (std::find(list.begin(), list.end(), entry) == list.end()) list.push_back(entry);
}

template <typename T>
void removeFirst(std::vector<T*>& list, T* entry) {
  auto found = std::find(list.begin(), list.end(), entry);
  if (found != list.end()) list.erase(found);
}

}  // namespace mk::gui
