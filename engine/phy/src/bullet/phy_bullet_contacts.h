#pragma once

// The contact registry: Bullet's contact manifolds become begin, stay and end reports on pairs of
// physics objects, once a frame inside the world's step.

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/phy/src/bullet/phy_bullet_common.h"
#include "zu/phy/object.h"

class zuPhyContactPair : public zuGrabbable<zuPhyContactPair> {
public:
  bool ended = false;
  zuGrab<zuPhyObject> objectA;  // the first body of the manifold that made the pair
  zuGrab<zuPhyObject> objectB;
  zuVector pointOnA{0, 0, 0, 0};
  zuVector pointOnB{0, 0, 0, 0};
  uint32_t key = 0;             // CRC-32 of the two addresses, the lower one first
  bool touched = false;

  virtual void markEnded() { ended = true; }
  uint32_t getKey() const { return key; }
};

class zuPhyContactRegistry {
public:
  // A pair is found by its two objects in either order: the addresses, lower first.
  using Key = std::pair<const zuPhyObject*, const zuPhyObject*>;
  struct KeyHash {
    size_t operator()(const Key& key) const;
  };

  virtual ~zuPhyContactRegistry();

  void beginFrame();
  void record(btPersistentManifold* manifold);
  void dispatch();
  zuPhyContactPair* find(const zuPhyObject* a, const zuPhyObject* b) const;
  size_t pairCount() const { return pairs_.size(); }

  static Key keyOf(const zuPhyObject* a, const zuPhyObject* b) { return a < b ? Key(a, b) : Key(b, a); }

protected:
  virtual void onBegin(zuPhyContactPair* pair);
  virtual void onEnd(zuPhyContactPair* pair);

private:
  void update_(zuPhyContactPair* pair, btPersistentManifold* manifold);

  std::unordered_map<Key, zuGrab<zuPhyContactPair>, KeyHash> pairs_;
  // The pairs made this frame, in order, and where each is: a second manifold of the same two
  // objects in that frame updates the same pair.
  std::vector<zuGrab<zuPhyContactPair>> pendingPairs_;
  std::unordered_map<Key, zuPhyContactPair*, KeyHash> pendingByKey_;
  std::recursive_mutex lock_;
};
