#pragma once

// One mesh of a loaded model as the host sees it. A `tov::Mesh*` is the engine's mesh piece itself,
// which hangs on the node of the model joint it belongs to (below the actor's node); the host finds
// it among that node's pieces. Calls are made on the render thread inside behaviour hooks, or while
// the host holds the scene. A mesh without a node, joint or "Obstacle" entry answers defaults.
//
// Only the full engine has meshes: the TOV_RODUVA build has no tov::Mesh.

#if !defined(TOV_RODUVA)

#include "zu/foundation/api.h"
#include "zu/foundation/vector.h"
#include "zu/tov/matter.h"

namespace tov {

class RigidBody;

class Mesh : public Piece {
public:
  // The mesh's bounds in metres (the model's units times 0.01), w = 1 for both corners.
  ZU_API zuAABB boundingBox() const;
  // Whether the mesh's model node is shown, its parents' visibility included; false without one.
  ZU_API bool visibility() const;
  // Shows or hides the mesh's model node and what hangs below it.
  ZU_API void setVisibility(bool visible);
  // The world matrix of the joint on the mesh's node (identity without), and its setter.
  ZU_API Matrix worldMatrix() const;
  ZU_API void setWorldMatrix(const Matrix& m);
  // Sets the parameter on each of the mesh's materials named `material` (null or empty: all).
  ZU_API void setMaterialParameter(const char* material, const char* parameter, const PackVar& value);

  // The model's extra-data item tagged "Obstacle" that names this mesh's node: the description of
  // the rigid body createRigidBody makes. An empty value when there is none.
  ZU_API PackVar obstacle() const;
  // The rigid body on the mesh's node; null when there is none.
  ZU_API RigidBody* getRigidBody();
  // The rigid body on the mesh's node, made from the mesh's "Obstacle" entry when the node has none
  // yet: a box of the mesh's bounds, with the entry's group, mask and body settings, active at once.
  // Null, with a warning, without an entry or with a group or mask that gives no bits; null without
  // a node or a physics world.
  ZU_API RigidBody* createRigidBody();
};

}  // namespace tov

#endif  // !TOV_RODUVA
