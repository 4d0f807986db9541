#pragma once

#include <new>
#include <utility>

#include "game/player/adv_counted.h"

namespace brisk::game {

// The scene's shared objects (lanes, compositors, the lane resolver) are counted: every owner keeps
// one through a holder carrying one count. Copying a holder adds a count, assigning the object it
// already holds changes nothing, and a holder is null after its release (the last one destroys the
// object).
template <typename T>
using AdvHolder = AdvRef<T>;

// A new object of T held once; null (nothing constructed) when the allocation yields nothing.
template <typename T, typename... Args>
AdvHolder<T> makeAdvHolder(Args&&... args) {
  return AdvHolder<T>(new (std::nothrow) T(std::forward<Args>(args)...));
}

}  // namespace brisk::game
