#pragma once

// The host's physics creation records as the physics world's (the TOV_RODUVA build spells the rigid
// body's record tovCreateRigidbodyArgs).

#include "zu/phy/object.h"
#include "zu/phy/shape.h"
#include "zu/tov/physics.h"

#if defined(TOV_RODUVA)
using tovHostRigidBodyArgs = tovCreateRigidbodyArgs;
#else
using tovHostRigidBodyArgs = tovCreateRigidBodyArgs;
#endif

// Group, mask, user data and the body's parameters in the world's order, its gravity scale 1.
zuPhyCreateRigidBodyArgs tovEngineRigidBodyArgs(const tovHostRigidBodyArgs& args);
// The host's shape code through its table of world shape kinds (a code past it: none, with a
// warning); size and placement as they are.
zuPhyCreateShapeArgs tovEngineShapeArgs(const tovCreateShapeArgs& args);
