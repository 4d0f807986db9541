#pragma once

// What tov::Mesh reads of a model's "Obstacle" extra data, apart from any mesh: the entry of a node,
// the collision bits of a value and the body and box a mesh's rigid body is made of.

#if !defined(TOV_RODUVA)

#include <cstdint>

#include "zu/pack/packvar.h"
#include "zu/phy/object.h"
#include "zu/phy/shape.h"

// The CRC-32 of the key under which an entry names its mesh's node.
constexpr uint32_t kTovObstacleNodeKey = 0x93B1868E;

// The first item of the extra-data dictionary that is tagged "Obstacle" and names `nodeName`; an
// empty value otherwise. The value shares the extra data's buffer.
zuPackVar tovFindObstacle(const zuPackVar& extradata, const char* nodeName);
// Collision bits: a number n gives bit n (n AND 31), except a lone 0, which gives none; a text the
// named group's bit; a list the OR of its items (its numbers 0 included); any other value 0.
int32_t tovObstacleBits(const zuPackVar& value);
// The rigid-body description of an entry: each setting the entry holds over its default (group 1,
// mask all bits, angular factor 1, 1, 1, mass 0, friction 0.5, rolling friction 0.5, damping 0.001
// and 0.001, restitution 0.3, gravity scale 1).
zuPhyCreateRigidBodyArgs tovObstacleBodyArgs(const zuPackVar& entry);
// A box over the bounds given in model units: its size and centre in metres (times 0.01).
zuPhyCreateShapeArgs tovObstacleBox(const float min[3], const float max[3]);

#endif  // !TOV_RODUVA
