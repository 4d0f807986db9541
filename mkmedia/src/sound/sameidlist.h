#pragma once

#include <mutex>

namespace mk::sound {

class SoundObjectBase;

// The objects holding a channel, in the order they got it, in a fixed pool of 256 nodes under its
// own mutex. With every node in use an object is simply not listed.
class SameIdList {
public:
  static constexpr int kNodes = 256;
  static SameIdList& instance();

  // The node given to the object, or -1.
  int append(SoundObjectBase* object);
  void unlink(int node);
  // An older (newer) listed object with the same id as the object at node.
  bool hasOlder(int node);
  bool hasNewer(int node);

private:
  struct Node {
    SoundObjectBase* object = nullptr;
    int previous = -1, next = -1;
  };
  bool sameId(int a, int b) const;
  std::mutex mutex_;
  Node nodes_[kNodes];
  int head_ = -1, tail_ = -1;
};

}  // namespace mk::sound
