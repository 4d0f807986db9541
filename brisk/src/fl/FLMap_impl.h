#pragma once

#include <map>
#include <string>
#include <utility>

#include "brisk/flcore/fl_shared_ptr.h"

namespace brisk::fl {

// A map key: ordered by its text alone (bytes compared unsigned, a prefix first); the references take
// no part in the order. Keys made in this system are text keys.
struct FLObjectKey {
  std::string text;
  fl_shared_ptr<flcore::fl_object> object;
  fl_weak_ptr<flcore::fl_object> weakObject;

  FLObjectKey() = default;
  explicit FLObjectKey(std::string keyText) : text(std::move(keyText)) {}

  friend bool operator<(const FLObjectKey& a, const FLObjectKey& b) { return a.text < b.text; }
};

// A reference-counted sorted map whose nodes come from the FL allocator.
template <class K, class V>
class FLMap_impl : public FLBaseForShared_impl,
                   public std::map<K, V, std::less<K>, flcore::fl_allocator<std::pair<const K, V>>> {};

}  // namespace brisk::fl
