#pragma once

#include <cstdint>

namespace brisk::fw::util {

// A link of an intrusive doubly linked list.
class ListNode {
public:
  ListNode* next = nullptr;
  ListNode* previous = nullptr;
};

// A list node filed in a hash index under a key of its own.
class HashedNodeBase : public ListNode {
public:
  // Same kind of node, same key.
  virtual bool equals(const HashedNodeBase& other) const = 0;
  virtual uint32_t hash() const = 0;
  // Called when the node has been filed.
  virtual void onInsert() {}
  virtual ~HashedNodeBase() = default;
};

// Sixteen buckets of nodes owned elsewhere. A node goes into bucket hash & 15 behind the bucket's last
// node, so each bucket keeps its nodes in the order they were filed and a lookup finds the first one.
class HashIndex {
public:
  static constexpr uint32_t kBucketCount = 16;

  void insert(HashedNodeBase* node) {
    Bucket& bucket = buckets_[node->hash() & (kBucketCount - 1)];
    node->next = nullptr;
    node->previous = bucket.last;
    if (bucket.last)
      bucket.last->next = node;
    else
      bucket.first = node;
    bucket.last = node;
    ++bucket.count;
    node->onInsert();
  }

  // The first node filed whose key equals the key node's; null when none does.
  const HashedNodeBase* find(const HashedNodeBase& key) const {
    for (const ListNode* at = buckets_[key.hash() & (kBucketCount - 1)].first; at; at = at->next) {
      const auto* node = static_cast<const HashedNodeBase*>(at);
      if (node->equals(key)) return node;
    }
    return nullptr;
  }

  // Forgets every node (the nodes themselves belong to their owner).
  void clear() {
    for (Bucket& bucket : buckets_) bucket = Bucket{};
  }

  uint32_t size() const {
    uint32_t total = 0;
    for (const Bucket& bucket : buckets_) total += bucket.count;
    return total;
  }

private:
  struct Bucket {
    ListNode* first = nullptr;
    ListNode* last = nullptr;
    uint32_t count = 0;
  };
  Bucket buckets_[kBucketCount];
};

}  // namespace brisk::fw::util
