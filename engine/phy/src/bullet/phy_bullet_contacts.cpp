/*
 * Folds Bullet's contact manifolds into one record per two objects and tells both objects when a
 * contact begins, lasts or ends. A frame runs beginFrame, then record for each manifold, then
 * dispatch: the first clears the touched marks, the second sets them again or queues a new pair,
 * the third sends the reports. The lock guards the queue of new pairs; record looks in pairs_
 * outside it, so pairs_ must not change while manifolds are being recorded.
 */
#include "engine/phy/src/bullet/phy_bullet_contacts.h"

#include "zu/foundation/crc.h"

namespace {

zuPhyObject* objectOf(const btCollisionObject* body) {
  // The user pointer was stored as a zuPhyObject*, so the cast back from void* must name that same
  // type.
  return body ? static_cast<zuPhyObject*>(body->getUserPointer()) : nullptr;
}

bool reporting(const zuPhyObject* object) {
  if (!object) return false;
  uint32_t flags = object->flags();
  return !(flags & zuPhyObject::RELEASED) && (flags & zuPhyObject::ACTIVE);
}

zuPhyContactInfo infoFor(zuPhyContactPair* pair, bool forA) {
  zuPhyContactInfo info;
  info.self = forA ? pair->objectA.get() : pair->objectB.get();
  info.other = forA ? pair->objectB.get() : pair->objectA.get();
  info.pointOnSelf = forA ? pair->pointOnA : pair->pointOnB;
  info.pointOnOther = forA ? pair->pointOnB : pair->pointOnA;
  return info;
}

}  // namespace

size_t zuPhyContactRegistry::KeyHash::operator()(const Key& key) const {
  // Keys come from keyOf with the lower address first, so both orders of two objects hash alike.
  const void* addresses[2] = {key.first, key.second};
  return zuCrc32(addresses, sizeof(addresses), 0);
}

zuPhyContactRegistry::~zuPhyContactRegistry() {
  // pendingByKey_ holds plain pointers to pairs that pendingPairs_ keeps alive, so it goes first.
  // No end reports are sent.
  pendingByKey_.clear();
  pendingPairs_.clear();
  pairs_.clear();
}

void zuPhyContactRegistry::beginFrame() {
  for (auto& entry : pairs_) entry.second->touched = false;
}

zuPhyContactPair* zuPhyContactRegistry::find(const zuPhyObject* a, const zuPhyObject* b) const {
  auto it = pairs_.find(keyOf(a, b));
  return it == pairs_.end() ? nullptr : it->second.get();
}

void zuPhyContactRegistry::record(btPersistentManifold* manifold) {
  // update_ divides by the contact count, so an empty manifold must stop here.
  if (!manifold || manifold->getNumContacts() == 0) return;
  zuPhyObject* a = objectOf(manifold->getBody0());
  zuPhyObject* b = objectOf(manifold->getBody1());
  if (!reporting(a) || !reporting(b)) return;
  if (zuPhyContactPair* pair = find(a, b)) {
    update_(pair, manifold);
    return;
  }
  std::lock_guard<std::recursive_mutex> hold(lock_);
  Key key = keyOf(a, b);
  auto pending = pendingByKey_.find(key);
  if (pending != pendingByKey_.end()) {
    // The later manifold's points replace the earlier ones; the two are not merged.
    update_(pending->second, manifold);
    return;
  }
  zuGrab<zuPhyContactPair> pair(new zuPhyContactPair());
  update_(pair.get(), manifold);
  pendingByKey_.emplace(key, pair.get());
  pendingPairs_.push_back(std::move(pair));
}

void zuPhyContactRegistry::update_(zuPhyContactPair* pair, btPersistentManifold* manifold) {
  zuPhyObject* first = objectOf(manifold->getBody0());
  zuPhyObject* second = objectOf(manifold->getBody1());
  if (!pair->objectA) {
    pair->objectA = first;
    pair->objectB = second;
    const zuPhyObject* lower = first < second ? first : second;
    const zuPhyObject* upper = first < second ? second : first;
    const void* addresses[2] = {lower, upper};
    pair->key = zuCrc32(addresses, sizeof(addresses), 0);
  }
  if (!reporting(first) || !reporting(second)) return;
  // The manifold's first body may be the pair's B: its points belong on B's side then.
  const bool swapped = first != pair->objectA.get();
  // The reported point is the mean over the manifold: contacts at x 1 and x 3 report x 2.
  btVector3 onFirst(0, 0, 0), onSecond(0, 0, 0);
  const int count = manifold->getNumContacts();
  for (int i = 0; i < count; ++i) {
    const btManifoldPoint& point = manifold->getContactPoint(i);
    onFirst += point.getPositionWorldOnA();
    onSecond += point.getPositionWorldOnB();
  }
  onFirst /= double(count);
  onSecond /= double(count);
  pair->pointOnA = zu::phy::fromBullet(swapped ? onSecond : onFirst);
  pair->pointOnB = zu::phy::fromBullet(swapped ? onFirst : onSecond);
  pair->touched = true;
}

void zuPhyContactRegistry::onBegin(zuPhyContactPair* pair) {
  pair->objectA->onContactBegin(infoFor(pair, true));
  pair->objectB->onContactBegin(infoFor(pair, false));
}

void zuPhyContactRegistry::onEnd(zuPhyContactPair* pair) {
  pair->objectA->onContactEnd(infoFor(pair, true));
  pair->objectB->onContactEnd(infoFor(pair, false));
}

void zuPhyContactRegistry::dispatch() {
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (auto& pair : pendingPairs_) {
      onBegin(pair.get());
      // A new pair enters pairs_ before the pass below, so it normally gets its begin and its
      // first stay in the same dispatch.
      pairs_[keyOf(pair->objectA.get(), pair->objectB.get())] = pair;
    }
    pendingPairs_.clear();
    pendingByKey_.clear();
  }
  for (auto& entry : pairs_) {
    zuPhyContactPair* pair = entry.second.get();
    if (!reporting(pair->objectA.get()) || !reporting(pair->objectB.get()) || !pair->touched) {
      pair->markEnded();
    } else {
      pair->objectA->onContactStay(infoFor(pair, true));
      pair->objectB->onContactStay(infoFor(pair, false));
    }
  }
  for (auto it = pairs_.begin(); it != pairs_.end();) {
    if (it->second->ended) {
      // The local grab keeps the pair alive through onEnd; it has left pairs_ by then, so find no
      // longer returns it.
      zuGrab<zuPhyContactPair> pair = it->second;
      it = pairs_.erase(it);
      onEnd(pair.get());
    } else {
      ++it;
    }
  }
}
