#pragma once

// The piece that puts one instance of a loaded model into the scene graph. It sits on the actor's own
// transform node and holds the instance's model unit; the model's skeleton hangs below that node as
// nodes with joint pieces. Each frame the scene-graph piece hands every actor to a job, whose update
// advances the model's clips, takes the root-transform joint's motion out as root motion, copies the
// node's world matrix into the model, updates the actor's cameras and sets the model's visibility.
//
// An update touches only its actor, the pieces of the actor's node and its model, so updates of
// different actors run side by side; nothing else of the actor may run while they do.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "zu/foundation/internedstring.h"
#include "zu/foundation/vector.h"
#include "zu/gfw/modelunit.h"
#include "zu/gfx/elementid.h"
#include "zu/pack/packvar.h"
#include "zu/sg/node.h"
#include "zu/sg/piece.h"
#include "zu/sg/transformpiece.h"

struct zvkTextureData;

namespace zu::gfw {
class zuCameraPiece;
class zuModelUnit;
struct zuModelCollision;
}  // namespace zu::gfw

namespace zu::gfx::scene {
class zuAABBCollector;
class zuModel;
}  // namespace zu::gfx::scene

namespace zu::amf {

class zuAnimator;
class zuCollisionPiece;
class zuFXPiece;
class zuJointPiece;

class zuActorPiece : public zu::sg::zuMatterTrait<zuActorPiece, zu::sg::zuPiece> {
public:
  // A named attachment point: a node path relative to the actor's node (or a node name found anywhere
  // below it), an offset from that node and angles about X, Y and Z in radians, applied X first. The
  // model's element IDs are the same records.
  using ElementID = ::zuElementID;
  // What an empty actor is made with: each element names a new node below the actor's and itself.
  struct ElementRecord {
    zuInternedString name;
    float offset[3] = {0, 0, 0};
    float rotation[3] = {0, 0, 0};
  };

  zuActorPiece();
  ~zuActorPiece() override;
  static zuGrab<zuActorPiece> create();

  // ---- Loading (framework_amf_actorloading.cpp) ----

  // The actor of the model `name` + ".scn" (a workspace path; "hero.ma" reads "hero.ma.scn"): a node
  // named after the file (up to its first '.') carrying the actor, inactive, with the model's joints,
  // meshes, cameras, lights, movie decoders, geometry caches and collisions. The file is read once and
  // its resource shared through the graphics manager's model cache; each call makes its own model.
  // Null without the cache, for a name that forms no path (logged), for a file that cannot be read
  // (logged) or whose model cannot be made.
  static zuGrab<zu::sg::zuNode> createActorNode(const char* name);
  // The node tree of an actor that holds its model unit: a transform node carrying the actor (its
  // active bit cleared) and, for the model, its movie decoders and geometry caches, its joint tree,
  // its root-transform joint, its meshes on their joints' nodes, its cameras and its lights.
  static zuGrab<zu::sg::zuNode> loadFromFile(zuActorPiece* actor);
  // A transform node carrying a new actor without a model (named `pieceName` unless null or empty),
  // with a node per element record (one already there is kept) and the element ID naming it. The node
  // stays active.
  static zuGrab<zu::sg::zuNode> createEmptyActorNode(const char* pieceName, const ElementRecord* elements, int count);

  // Creates or replaces the actor's own element ID `name` (a null target or offset or rotation reads
  // as empty or zero).
  void addElementID(const char* name, const char* target, const float offset[3], const float rotation[3]);
  // The actor's own element ID, else the model's; null when neither has one. The record stays valid
  // while its entry exists.
  const ElementID* findElementID(const char* name) const;
  // The node the element ID names; null without an element, an owner node or such a node.
  zu::sg::zuNode* getElementIDNode(const char* name) const;
  // Rx x Ry x Rz x T of the element's rotation and offset, times the world matrix of the joint on its
  // node (else of the node's first transform); without such a node only the first part; the identity
  // without an element.
  zu::sg::zuMatrix getElementIDMatrix(const char* name) const;

  // Makes the collision pieces of the actor's collision definitions again when the model's extra data
  // differs from that they were made for (the CRC-32 of its bytes): the old pieces go, and a new piece
  // of the same name takes the old one's user data and active state. True when it rebuilt.
  bool rebuildCollisions();
  // Only for an actor whose own node is active: the model file's element IDs and extra data are read
  // again, the collision definitions with them; when that rebuilt the pieces, every one is made active.
  void reloadCollisions();
  // The collision definitions the actor's pieces are made of (the actor's own copies).
  const std::vector<zu::gfw::zuModelCollision>& collisionData() const { return collisionData_; }
  void setCollisionData(std::vector<zu::gfw::zuModelCollision> definitions);
  uint32_t collisionDataHash() const { return collisionDataHash_; }
  // The next rebuildCollisions rebuilds whatever the extra data.
  void resetCollisionDataHash() { collisionDataHash_ = 0; }

  // The counter that numbers loaded meshes (their object id is the counter times 8); rows set it to
  // look at its wrap.
  static uint32_t objectIdCounter();
  static void setObjectIdCounter(uint32_t value);

  // Drops the root-transform joint, tears the model unit down and lets it go, then leaves the node.
  void destroy() override;
  void dump(zuPackWriter& writer, int depth) override;

  // The model instance the actor shows (a previous one is torn down). Null leaves the actor without
  // a model.
  void setModelUnit(zuGrab<zu::gfw::zuModelUnit> unit);
  zu::gfw::zuModelUnit* modelUnit() const { return modelUnit_.get(); }
  // The unit's model, or null.
  zu::gfx::scene::zuModel* model() const;

  // One frame of `delta` ticks (60000 a second). Runs on a worker while the render thread waits.
  void update(int32_t delta);
  // The first animator on the node; with `create`, one is made at the head of the node's pieces
  // (the node holds it) when there is none. Null without a node.
  zuAnimator* getAnimator(bool create);
  // The visible meshes' bounds of the model of every actor below `node` (the node itself left out),
  // depth first; with `activeOnly` only actors whose own node is active.
  static void accumulateBounds(zu::gfx::scene::zuAABBCollector& collector, zu::sg::zuNode* node, bool activeOnly,
                               bool shadowCastersOnly);

  // The node's active bit (hide clears it), then the model's visibility.
  void setHide(bool hide);
  bool isHide() const;
  // The world matrix of the node's first transform piece; the identity without one.
  const zu::sg::zuMatrix& worldMatrix() const;
  // Places the node's transform (and the transforms below it), copies the matrix into the model and
  // updates the actor's cameras.
  void setWorldMatrix(const zu::sg::zuMatrix& world);
  void setLocalMatrix(const zu::sg::zuMatrix& local);
  void updateHierarchyNodeTransforms();
  // Every mesh of the model, visible or not; the empty box without a model.
  zuAABB aabb() const;
  bool hasObjID(uint32_t id) const;
  zuPackVar extradata() const;

  // The first collision piece below the node, depth first, whose piece name is `name` exactly (a null
  // or empty name finds a piece without a name); null when none. (With the collision piece's code.)
  zuCollisionPiece* getCollision(const char* name) const;
  // Every collision piece below the node, depth first (all of them are found before the first call,
  // so the callback may destroy them; one destroyed meanwhile is left out); the second form only those whose name is `name`, as above.
  void eachCollision(const std::function<void(zuCollisionPiece*)>& callback) const;
  void eachCollision(const char* name, const std::function<void(zuCollisionPiece*)>& callback) const;
  // The first effect piece below the node, depth first, whose piece name has the key's CRC-32; null
  // when none. (With the effect piece's code.)
  zuFXPiece* findEffect(const zuKey& key) const;

  // The first joint below the node, depth first, whose node's name has the CRC-32 of `name`.
  zuJointPiece* findJoint(const char* name) const;
  // False (and no joint) for a joint without hierarchy node, one on the skeleton's root or its
  // direct children (logged), or one that is not below the actor's node; null clears and is true.
  bool setRootTransformJoint(zuJointPiece* joint);
  bool setRootTransformJointByName(const char* name);
  zuJointPiece* rootTransformJoint() const { return rootTransformJoint_.get(); }
  zuInternedString getRootTransformJointName() const;
  const zuVector& getRootMovement() const { return rootMovement_; }
  const zuVector& getRootRotation() const { return rootRotation_; }   // x, y, z, w
  float getRootScale() const;
  void setRootScale(float scale);

  // Render layers: 0 to 31, by number or by a name of the "layers" table (the "#N" form of the layer
  // masks is no name here).
  int32_t layerIndex() const;
  void setLayerIndex(int32_t index);
  void setLayerIndexByName(const char* name);
  // The name of the model's layer in the table; null without one.
  zuInternedString layerName() const;

  const zuInternedString& filename() const { return filename_; }
  void setFilename(const zuInternedString& name) { filename_ = name; }
  float getDeltaTimeScale() const { return deltaTimeScale_; }
  void setDeltaTimeScale(float scale) { deltaTimeScale_ = scale; }
  bool isPaused() const { return paused_; }
  void setPaused(bool paused) { paused_ = paused; }

  // The camera pieces made for the model's cameras; each is updated with the actor.
  void addCamera(zu::gfw::zuCameraPiece* camera);
  const std::vector<zuGrab<zu::gfw::zuCameraPiece>>& cameras() const { return cameras_; }

  // The name of the model resource's joint group `index`; the empty string when there is none.
  const zuInternedString& jointGroupName(int32_t index) const;

  // ---- What a loaded actor shows: pose fetch, textures, material parameters, clip restarts ----

  // Takes over the pose of the joint group `group` from `source` (a null source fails the assertion
  // and does nothing): each joint of the group in the source gives its whole local SRT to this
  // actor's joint of the same name, which is first made below its parent's joint, in this model's
  // index of the group, when missing (a joint whose parent is missing too is skipped with a line).
  // Then the source model's element IDs on the group's joints become this actor's own, and its
  // collision definitions on them replace this actor's on them (as copies), the pieces rebuilt. The
  // source is left as it is, its collision pieces included. A group the source lacks is a line and
  // nothing more.
  void fetchJointSRT(zuActorPiece* source, const zuInternedString& group);

  // The rest does nothing (or answers false) on an actor without a model.

  // Swaps the loaded texture `name` for the file `newName`, or for the caller's zvk texture, in every
  // mesh of the model. Both names are made absolute and take ".txb" unless they end in it (any case);
  // a null `name` replaces every texture the meshes bind. The swap runs as a job of the graphics
  // queue on the render thread, the caller waiting. True when a mesh now uses the replacement; false
  // with a line when `name` is not loaded, a name cannot form a path or the zvk texture is not a
  // live one, and false without one when the replacement cannot be loaded.
  bool replaceTexture(const char* name, const char* newName);
  bool replaceTexture(const char* name, zvkTextureData* texture);

  // Writes the parameter on every distinct material of the model's meshes (each once, however many
  // meshes share it) whose name is `materialName` exactly; a null or empty name reaches them all.
  // What a parameter does is the material's property table's business. The key form takes the key
  // as given; the text form keys by the name and its CRC-32.
  void setMaterialParameter(const char* materialName, const zuKey& parameter, const zuPackVar& value);
  void setMaterialParameter(const char* materialName, const char* parameterName, const zuPackVar& value);
  // The typed forms: a 32-bit integer, a 32-bit float, a bool; two, three or four floats become a
  // list of four 32-bit floats, the missing ones 1.0.
  void setMaterialParameter(const char* materialName, const char* parameterName, int32_t value);
  void setMaterialParameter(const char* materialName, const char* parameterName, float value);
  void setMaterialParameter(const char* materialName, const char* parameterName, bool value);
  void setMaterialParameter(const char* materialName, const char* parameterName, float x, float y);
  void setMaterialParameter(const char* materialName, const char* parameterName, float x, float y, float z);
  void setMaterialParameter(const char* materialName, const char* parameterName, float x, float y, float z,
                            float w);

  // Each passes the value to the setter of the same name of every material of the model's material
  // table, in order (the emissive colour with intensity 1.0).
  void setAlbedoColor(float r, float g, float b, float a);
  void setAlphaTest(bool on);
  void setAlphaTestThreshold(float threshold);
  void setEmissiveColor(float r, float g, float b);
  void setEmissiveScale(float scale);
  void setRoughness(float roughness);
  void setUVOffset0(const zuVector& offset);
  void setUVScale0(const zuVector& scale);
  void setPostEffectCullingMaskFlags(uint32_t mask);
  // Every hierarchy node of the model casts (receives) shadows or not; nothing without a model. The
  // switch is this model's own: other models of the same file keep their nodes' flags.
  void setShadowCast(bool on);
  void setShadowReceive(bool on);

  // For the cut-scene player at a cut: the model's geometry caches back at their start, restarted and
  // left for the next frame to play; its movie players sought to their start position and played.
  void restartGeometryCaches();
  void restartMoviePlayers();

  // Read by every update: whether the root-transform joint's motion becomes root movement.
  static void setRootMovementEnable(bool on);
  static bool rootMovementEnable();

  static void registerProperties(zu::sg::zuPropertyTable* table);

private:
  bool rootTransformStep_();
  void visibilityStep_();
  void updateCameras_();
  zu::sg::zuNode* elementNode_(const ElementID& element) const;

  struct InternedLess {
    bool operator()(const zuInternedString& a, const zuInternedString& b) const {
      return zuInternedString::compare(a, b) < 0;
    }
  };

  zuGrab<zu::gfw::zuModelUnit> modelUnit_;
  zuInternedString filename_;
  float deltaTimeScale_ = 1.0f;
  bool paused_ = false;
  mutable std::mutex elementIDMutex_;
  std::map<zuInternedString, ElementID, InternedLess> elementIDMap_;
  uint32_t collisionDataHash_ = 0;
  std::vector<zu::gfw::zuModelCollision> collisionData_;
  zuGrab<zuJointPiece> rootTransformJoint_;
  zuVector rootMovement_{0, 0, 0, 0};
  zuVector rootRotation_{0, 0, 0, 1};
  float rootScale_ = 1.0f;
  std::vector<zuGrab<zu::gfw::zuCameraPiece>> cameras_;
};

}  // namespace zu::amf
