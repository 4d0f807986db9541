#pragma once

// Actors as the host sees them. A `tov::Actor2*` is the engine's actor piece itself (the piece that
// shows one loaded model in the scene graph), a `tov::Joint*` a joint piece of its skeleton and a
// `tov::Animator*` the animator piece on its node. The host reaches actors through the scene graph
// (a node's pieces) or through the nodes the resource loader returns; none of these calls grabs or
// releases the actor it is called on.
//
// Calls are made on the render thread inside behaviour hooks. Until an actor has loaded its model,
// getters answer their defaults (null, identity, -1, false) and setters do nothing. Descendant walks
// (cameras, joints, collisions, effects) start at the actor node's first child and go depth first,
// each node's pieces in list order, however deep the tree.
//
// The TOV_RODUVA build has no albedo, alpha-test, roughness, UV and post-effect culling setters, no
// hierarchy-visibility update, no `Animator::isAnimationPlaying`, its `addElementID` takes no node
// name and its `Joint::setVisibility` no propagate flag.

#include <cstdint>

#include "zu/foundation/api.h"
#include "zu/foundation/array.h"
#include "zu/foundation/callback.h"
#include "zu/foundation/vector.h"
#include "zu/tov/matter.h"

struct zvkTextureData;

namespace tov {

class Camera2;
class Collision;
class Effect;
class TimelinePlayer;

// A joint of an actor's skeleton: the piece on the joint's node.
class Joint : public Piece {
public:
  // The joint group's name; "" when the joint is in none.
  ZU_API const char* getJointGroup() const;
  // Identity without joint data.
  ZU_API const Matrix& localMatrix() const;
  ZU_API void setLocalMatrix(const Matrix& m, bool propagate);
  ZU_API Matrix worldMatrix() const;
  ZU_API void setWorldMatrix(const Matrix& m);
  // Recomputes the transforms of the joint's model node when it has one.
  ZU_API void updateHierarchyTransforms();
  // The joint's own visibility in the model; setting it with propagate recomputes the subtree's.
  ZU_API bool visibility() const;
#ifdef TOV_RODUVA
  ZU_API void setVisibility(bool visible);
#else
  ZU_API void setVisibility(bool visible, bool propagate);
#endif
};

class Animator : public Piece {
public:
#ifndef TOV_RODUVA
  // True while any of the four layers holds a motion.
  ZU_API bool isAnimationPlaying() const;
#endif
  // Stops layer 0 to 3 at once; another layer is ignored with a warning.
  ZU_API void stopMotionLayer(int layer);
};

using CollisionCallback = zuCallback<void(Collision*)>;

class Actor2;

// What Actor2::readMeshBuffer hands out, one block per draw block of the model file's meshes. The
// data pointers point into the file, which is held only during the call: they are valid inside the
// callback alone, and the callback keeps none of these records.
struct ReadMeshBufferIndexStream {
  uint32_t count;         // indices in the stream
  uint32_t elementSize;   // bytes per index (2 or 4)
  const void* data;
};

struct ReadMeshBufferVertexStream {
  uint32_t vertexCount;   // the mesh's vertices
  uint32_t vertexSize;    // bytes per vertex: 48, 60, 36 or 48 for vertex formats 0 to 3
  uint32_t byteSize;      // bytes of the whole stream (meshes of one format may share a stream)
  const void* data;
};

struct ReadMeshBufferBlock {
  Matrix matrix;          // the mesh's model node in the model's own space (the actor's place not applied)
  Actor2* actor;
  uint32_t indexCount;
  uint32_t indexOffset;   // the block's first index in the index stream
  const ReadMeshBufferIndexStream* indices;
  const ReadMeshBufferVertexStream* vertices;
};

struct ReadMeshBufferArgs {
  void (*callback)(const ReadMeshBufferBlock* block, void* userData);
  void* userData;         // passed back unchanged
};

class Actor2 : public Piece {
public:
  // ---- Scene graph and transforms ----

  // Every mesh's bounds; empty without a model.
  ZU_API zuAABB aabb() const;
  // The node's transform; identity without one.
  ZU_API const Matrix& worldMatrix() const;
  // Places the node (and what hangs below it), the model and the actor's cameras.
  ZU_API void setWorldMatrix(const Matrix& m);
  // False without a transform on the node.
  ZU_API bool isInheritsTransform() const;
  ZU_API void setInheritsTransform(bool inherits);
  // True when the node is inactive or there is no node.
  ZU_API bool isHide() const;
  ZU_API void setHide(bool hide);
  ZU_API void updateHierarchyNodeTransforms();
#ifndef TOV_RODUVA
  ZU_API void updateHierarchyNodeVisibilities();
#endif

  // Follows the target actor's element (keep-scale keeps its scale), or the node with no offset; a
  // null target or element removes the follow. A target that is no live actor or node is refused
  // with -98 and changes nothing; -100 for an actor without a node.
  ZU_API tovStatus attachTo(Actor2* target, const char* elementId, bool keepScale);
  ZU_API tovStatus attachTo(Node* node);

  // Every camera, and every joint, on the node's descendants in walk order.
  ZU_API zuArray<Camera2*> cameras() const;
  ZU_API zuArray<Joint*> joints() const;
  // The first joint on the node at `path` below the actor's node: its world matrix (identity when
  // missing), its local matrix (a shared identity when missing), and the two setters.
  ZU_API Matrix getJointMatrix(const char* path) const;
  ZU_API const Matrix& getJointMatrixLocal(const char* path) const;
  ZU_API void setJointMatrix(const char* path, const Matrix& m);
  ZU_API void setJointMatrixLocal(const char* path, const Matrix& m, bool propagate);

  // Takes over the source actor's pose of the joint group (joints this actor lacks are made, the
  // group's elements and collisions come along). The source is an actor's address: one that is no live
  // actor is refused with -98, a null one or a null group with -100.
  ZU_API tovStatus fetchJointSRT(Actor2* source, const char* jointGroup);

  // Stores or replaces the actor's own element `elementId` (looked up before the model's): a node
  // path or name, an offset and angles about X, Y and Z in radians.
#ifdef TOV_RODUVA
  ZU_API void addElementID(const char* elementId, const float* position, const float* rotation);
#else
  ZU_API void addElementID(const char* elementId, const char* nodeName, const zuVector3& position,
                           const zuVector3& rotation);
#endif
  // The element's world matrix (identity without the element) and its node (null without).
  ZU_API Matrix getElementIDMatrix(const char* elementId) const;
  ZU_API Node* getElementIDNode(const char* elementId) const;

  // ---- Root motion ----

  // Zero, the identity rotation (x, y, z, w = 0, 0, 0, 1) and 1 without a root-transform joint.
  ZU_API const zuVector& getRootMovement() const;
  ZU_API const zuVector& getRootRotation() const;
  ZU_API float getRootScale() const;
  ZU_API void setRootScale(float scale);
  // The root-transform joint's name; null without one.
  ZU_API const char* getRootTransformJointName() const;
  // The actor's joint of that name becomes the root-transform joint (null: none); the current name
  // changes nothing.
  ZU_API void setRootTransformJointByName(const char* name);
  // Whether root-transform motion becomes root movement, for every actor.
  ZU_API static void setRootMovementEnable(bool on);

  // ---- Rendering and materials ----

  // -1 without a model. Indices outside 0 to 31, names the layer table lacks, and stencil references
  // outside 0 to 255 are ignored with a warning.
  ZU_API int layerIndex() const;
  ZU_API void setLayerIndex(int index);
  ZU_API void setLayerIndexByName(const char* name);
  ZU_API void setStencilReference(int reference);
  // Each reaches every material of the model.
#ifndef TOV_RODUVA
  ZU_API void setPostEffectCullingMaskFlags(uint32_t mask);
  ZU_API void setAlbedoColor(float r, float g, float b, float a);
  ZU_API void setRoughness(float roughness);
  ZU_API void setAlphaTest(bool on);
  ZU_API void setAlphaTestThreshold(float threshold);
  ZU_API void setUVOffset0(const zuVector& offset);
  ZU_API void setUVScale0(const zuVector& scale);
#endif
  ZU_API void setEmissiveColor(float r, float g, float b);
  ZU_API void setEmissiveScale(float scale);
  // Every model node casts (receives) shadows or not; this actor's own switch, nothing before it has a
  // model.
  ZU_API void setShadowCast(bool on);
  ZU_API void setShadowReceive(bool on);
  // The parameter of every distinct material named `material` (null or empty: all of them); two or
  // three floats arrive as four, the missing ones 1.0.
  ZU_API void setMaterialParameter(const char* material, const char* parameter, int value);
  ZU_API void setMaterialParameter(const char* material, const char* parameter, float value);
  ZU_API void setMaterialParameter(const char* material, const char* parameter, bool value);
  ZU_API void setMaterialParameter(const char* material, const char* parameter, float x, float y);
  ZU_API void setMaterialParameter(const char* material, const char* parameter, float x, float y, float z);
  ZU_API void setMaterialParameter(const char* material, const char* parameter, float x, float y, float z, float w);
  // Shows or hides the model nodes of the meshes whose names begin with `prefix` (any case).
  ZU_API void setMeshVisibility(const char* prefix, bool visible);
  ZU_API void setHideMesh(const char* prefix, bool hide);
  // This model's meshes named with `prefix` become the source model's meshes of the same name. A
  // source address that is no live actor is refused with a warning.
  ZU_API void replaceMesh(Actor2* source, const char* prefix);
  // Swaps a loaded texture for a file's or a live zvk texture; false with a line when `texture` is
  // not loaded. The swap runs on the render thread while the call waits, with a frame lock the
  // caller holds handed over meanwhile.
  ZU_API bool replaceTexture(const char* texture, const char* file);
  ZU_API bool replaceTexture(const char* texture, zvkTextureData* data);
  // Decal target sizes of LOD 0 to 15; another LOD is refused with an error line.
  ZU_API void getDecalTextureSize(int lod, int* width, int* height) const;
  ZU_API void setDecalTextureSize(int lod, int width, int height);
  ZU_API void clearDecalTexture();
  ZU_API bool getUseCommonDecalTexture() const;
  ZU_API void setUseCommonDecalTexture(bool on);
  // Whether one of the model's meshes carries the picker's object id.
  ZU_API bool hasObjID(uint32_t id) const;
  // The model file without its ".scn"; "" when none.
  ZU_API const char* filename() const;
  // The model's extra data.
  ZU_API PackVar extradata() const;
  // Reads the model file again and calls back once for each draw block of its meshes, in file order,
  // with the vertex and index streams as stored. A file that cannot be read is logged and calls
  // nothing; a file of the older mesh form is logged and stops the walk. Meshes and blocks whose
  // stream or node index is outside the file's, whose vertex format is unknown, or whose vertices or
  // indices run past their stream, are left out with a warning.
  ZU_API void readMeshBuffer(const ReadMeshBufferArgs& args);

  // ---- Related pieces ----

  // The animator on the actor's own node (never made here).
  ZU_API Animator* getAnimator() const;
  // The timeline player on the actor's own node; with `create` a new one is made on it (the node
  // holds it) when there is none.
  ZU_API TimelinePlayer* getTimelinePlayer(bool create) const;
  // Collision pieces below the node by name (a null or empty name matches unnamed pieces).
  ZU_API Collision* getCollision(const char* name);
  ZU_API void eachCollision(const CollisionCallback& callback);
  ZU_API void eachCollision(const char* name, const CollisionCallback& callback);
  // The first effect below the node whose name has the key's CRC-32.
  ZU_API Effect* findEffect(const Key& key) const;
  ZU_API bool isPaused() const;
  ZU_API void setPaused(bool paused);
  ZU_API float getDeltaTimeScale() const;
  ZU_API void setDeltaTimeScale(float scale);
};

}  // namespace tov
