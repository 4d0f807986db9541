/*
 * Keeps objects in a doubly linked list threaded by index through a fixed array, so that others
 * with the same id can be sought on either side of a node. A slot is free while its object is
 * null, and -1 ends the list.
 */
#include "mkmedia/src/sound/sameidlist.h"

#include "mkmedia/src/sound/soundobjectbase.h"

namespace mk::sound {

SameIdList& SameIdList::instance() {
  static SameIdList list;
  return list;
}

int SameIdList::append(SoundObjectBase* object) {
  std::lock_guard lock(mutex_);
  for (int i = 0; i < kNodes; ++i) {
    if (nodes_[i].object) continue;
    nodes_[i] = Node{object, tail_, -1};
    if (tail_ >= 0) nodes_[tail_].next = i;
    tail_ = i;
    if (head_ < 0) head_ = i;
    return i;
  }
  return -1;
}

void SameIdList::unlink(int node) {
  if (node < 0 || node >= kNodes) return;
  std::lock_guard lock(mutex_);
  Node& n = nodes_[node];
  if (!n.object) return;
  if (n.previous >= 0) nodes_[n.previous].next = n.next; else head_ = n.next;
  if (n.next >= 0) nodes_[n.next].previous = n.previous; else tail_ = n.previous;
  // Clearing the node frees its slot, so a second unlink stops at the null check.
  n = Node{};
}

// Call with mutex_ held.
bool SameIdList::sameId(int a, int b) const { return nodes_[a].object->id() == nodes_[b].object->id(); }

bool SameIdList::hasOlder(int node) {
  if (node < 0 || node >= kNodes) return false;
  std::lock_guard lock(mutex_);
  // A free node has previous -1, so sameId never meets its null object.
  for (int i = nodes_[node].previous; i >= 0; i = nodes_[i].previous) {
    if (sameId(i, node)) return true;
  }
  return false;
}

bool SameIdList::hasNewer(int node) {
  if (node < 0 || node >= kNodes) return false;
  std::lock_guard lock(mutex_);
  for (int i = nodes_[node].next; i >= 0; i = nodes_[i].next) {
    if (sameId(i, node)) return true;
  }
  return false;
}

}  // namespace mk::sound
