#pragma once

// One drawable instance of a model resource: the per-actor copy of everything that differs between
// actors showing the same resource (its node tree, one mesh per mesh element, one material per
// material element, blend-shape weights, cameras, post-effect parameters bound to nodes, decal
// textures and the level-of-detail state). The resource is shared and kept alive by the model unit
// that owns the model. Everything runs on the render thread but LOD selection, which takes the
// model's own lock.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "zu/foundation/internedstring.h"
#include "zu/foundation/reference.h"
#include "zu/gfx/mesh.h"
#include "zu/gfx/modellight.h"
#include "zu/gfx/modelresource.h"
#include "zu/gfx/modifier.h"
#include "zu/sg/matter.h"
#include "zu/sg/transformpiece.h"

class zuDevice;

class zuRenderBuffer;
struct zuPBRSharedResources;
class zuRenderQueue;
class zuPrimitiveVisitor;

namespace zu::sg {
class zuTransformPiece;
}

namespace zu::gfx::scene {

class zuAABBCollector;
class zuMoviePlayer;
class zuHierarchyNode;
class zuMaterialBase;

class zuBlendShapeInstance : public zu::sg::zuMatterTrait<zuBlendShapeInstance, zu::sg::zuMatter> {
public:
  zuBlendShapeInstance();
  static void registerProperties(zu::sg::zuPropertyTable* table);

  int32_t meshIndex = -1;
  int32_t id = 0;   // the header's full-path hash
  float weight = 0;
};

struct zuDecalTextureSlot {
  std::unique_ptr<zuRenderBuffer> renderBuffer;
  bool clearRequested = false;
};

struct zuPostEffectNodeParam {
  zuPostEffectNodeParam() = default;
  zuPostEffectNodeParam(zuPostEffectNodeParam&&) noexcept = default;
  zuPostEffectNodeParam& operator=(zuPostEffectNodeParam&&) noexcept = default;
  void init(const zuGenericParam& element, const class zuModel& model);

  uint32_t nodeId = 0;
  zuHierarchyNode* node = nullptr;
  zuInternedString path;
  uint32_t pathKey = 0;
  char component[256] = "postEffect";
  uint32_t componentKey = 0;
  char name[256] = {};
  uint32_t nameKey = 0;
  uint32_t type = 0;
  uint32_t valueSize = 0;
  std::vector<uint8_t> value;
};

// What a take's curve names: the object (by name and type) and its property; only their CRC-32 keys
// are compared (a key made from an interned string keeps its text for the property lookup).
struct zuPropertyModifierTarget {
  zuKey name;
  zuKey type;
  zuKey property;
};

struct zuModelCamera {
  const zuCameraElement* element = nullptr;
  std::vector<zuPostEffectNodeParam*> params;
  int32_t layerMask = -1;
};

// Hashes mesh names as the decal map does: FNV-1a, 64 bits.
struct zuDecalNameHash {
  size_t operator()(const std::string& s) const;
};

class zuModel : public zuMemoryAllocatable<zuModel> {
public:
  static constexpr uint32_t kLodLevels = 16;

  zuModel();
  ~zuModel();
  zuModel(const zuModel&) = delete;
  zuModel& operator=(const zuModel&) = delete;

  void create(zuDevice* device, zuModelResource* resource, const zuPBRSharedResources* shared);
  void destroy();

  // Access.
  zuMesh* getMesh(uint32_t i) const { return meshes_.at(i).get(); }
  uint32_t getMeshCount() const { return uint32_t(meshes_.size()); }
  zuHierarchyNode* getHierarchyNode(uint32_t i) const { return i < nodes_.size() ? nodes_[i].get() : nullptr; }
  uint32_t getHierarchyNodeCount() const { return uint32_t(nodes_.size()); }
  // Null for an element whose shader type has no material.
  zuMaterialBase* getMaterial(uint32_t i) const { return materials_.at(i).get(); }
  uint32_t getMaterialCount() const { return uint32_t(materials_.size()); }
  const zuModelCamera* getCamera(uint32_t i) const { return i < cameras_.size() ? &cameras_[i] : nullptr; }
  uint32_t getCameraCount() const { return uint32_t(cameras_.size()); }
  zuBlendShapeInstance* findBlendShapeInstance(uint32_t id) const;
  zuMesh* findMeshByObjectId(uint32_t id) const;
  zuHierarchyNode* findHierarchyNodeById(uint32_t id) const;
  zuMoviePlayer* findMoviePlayer(uint32_t id) const;
  zuHierarchyNode* findHierarchyNode(const zuNodeHeader* ref) const;
  zuHierarchyNode* addHierarchyNode(const void* description, int32_t jointGroup);
  uint32_t getBlendShapeInstanceCount() const { return uint32_t(blendShapes_.size()); }
  zuBlendShapeInstance* getBlendShapeInstance(uint32_t i) const { return blendShapes_.at(i).get(); }
  uint32_t getLightCount() const { return uint32_t(lights_.size()); }
  const zuModelLight* getLight(uint32_t i) const { return lights_.at(i).get(); }
  uint32_t getPostEffectParamCount() const { return uint32_t(postEffectParams_.size()); }
  const zuPostEffectNodeParam& getPostEffectParam(uint32_t i) const { return postEffectParams_.at(i); }

  // Per frame.
  void setVisible(bool visible);
  bool isVisible() const { return visible_ != 0; }
  void setLayerIndex(int32_t index);
  int32_t layerIndex() const { return layerIndex_; }
  void setStencilReference(uint8_t value);
  void setMeshVisibility(const char* prefix, bool visible);
  void updateHierarchyTransforms();
  void updateHierarchyNodeVisibilities();
  // The clocks of the meshes' geometry caches (60000 ticks a second) and of the movie players of the
  // movie materials: prepareFrame, at the start of the actor's update, plays every movie and sets
  // every cache playing; advanceClips moves both, resetClipMarks runs the movies' per-frame reset and
  // stops the caches, resetClips rewinds the caches; syncMovies seeks every movie to its current
  // frame and resets it; restartMoviePlayers seeks every movie to the start position it reports and
  // plays it.
  void prepareFrame();
  void advanceClips(int32_t delta);
  void resetClipMarks();
  void resetClips();
  void syncMovies();
  void restartMoviePlayers();

  // Drawing.
  // Registers the material entries of every mesh (of the meshes of one level of detail) on the pass,
  // once; whether an entry is drawn is asked each frame.
  void registerDraws(zuRenderingPass* pass);
  void registerDrawsOfLod(zuRenderingPass* pass, int32_t level);
  void visitPrimitives(zuPrimitiveVisitor* visitor);
  void collectBounds(zuAABBCollector& collector, bool onlyVisible, bool shadowCastersOnly);
  bool replaceTexture(zuDevice* device, zuTexture* oldTexture, zuTexture* newTexture);
  int32_t selectLod(int32_t key, const float* cameraPosition, const zu::sg::zuMatrix& ownerMatrix, bool shadow,
                    int32_t forcedLevel, float lodOffset, float shadowLodOffset, bool useCache);

  // Decal textures.
  void getDecalTextureSize(uint32_t level, uint32_t* width, uint32_t* height) const;
  void setDecalTextureSize(uint32_t level, uint32_t width, uint32_t height);
  void setUseCommonDecalTexture(bool on) { useCommonDecalTexture_ = on; }
  bool getUseCommonDecalTexture() const { return useCommonDecalTexture_; }
  zuRenderBuffer* getDecalTexture(const std::string& meshName, uint32_t slot);
  // The same without preparing the slots or logging: for draws that must not change the model.
  zuRenderBuffer* findDecalTexture(const std::string& meshName, uint32_t slot) const;
  bool isDecalTextureClearRequested(const std::string& meshName, uint32_t slot);
  void setDecalTexture(const std::string& meshName, uint32_t slot, std::unique_ptr<zuRenderBuffer> renderBuffer);
  void setDecalTextureClearRequested(const std::string& meshName, uint32_t slot, bool flag);
  void clearDecalTextures();
  void eraseDecalTextures(const std::string& meshName);
  size_t decalTextureEntryCount() const { return decalTextures_.size(); }
  // Whether any slot holds its targets, and whether any slot's clear is requested: the frame's draws
  // ask these before they build a mesh's name and look it up.
  bool holdsDecalTextures() const { return heldDecalTextures_ != 0; }
  bool hasDecalClearRequests() const { return requestedDecalClears_ != 0; }
  size_t decalTextureSlotCount(const std::string& meshName) const;

  void replaceMesh(zuModel* source, const char* prefix, zuDevice* device, const zuPBRSharedResources* shared);
  // A modifier of the property a take's curve animates: the object is found by the target's type key
  // (a mesh or node, "movieDecoder", "material" or "blendShape") and name key; null when there is
  // none or it has no such property.
  std::unique_ptr<zuPropertyModifier> makePropertyModifier(const zuPropertyModifierTarget& target);

  // State the actor piece sets.
  zu::sg::zuMatrix& modelMatrix() { return modelMatrix_; }
  const zu::sg::zuMatrix& modelMatrix() const { return modelMatrix_; }
  float uniformScale() const { return uniformScale_; }
  void setUniformScale(float s) { uniformScale_ = s; }
  // The node whose model-space matrix places the meshes' bounds in place of their own nodes; null
  // when none.
  zuHierarchyNode* cullingCentre() const { return cullingCentre_; }
  void setCullingCentre(zuHierarchyNode* node) { cullingCentre_ = node; }
  zuModelResource* resource() const { return resource_; }
  zuHierarchyNode* root() const { return root_; }
  float boundingRadius() const { return boundingRadius_; }
  int32_t viewLodIndex() const { return viewLod_; }
  int32_t shadowLodIndex() const { return shadowLod_; }
  uint8_t stencilReference() const { return stencilReference_; }
  const std::vector<zuMoviePlayer*>& moviePlayers() const { return moviePlayers_; }

private:
  void createMaterials(zuDevice* device, const zuPBRSharedResources* shared);
  void prepareDecalTextureSlots();
  std::vector<zuDecalTextureSlot>* findDecalEntry(const std::string& meshName);

  zu::sg::zuMatrix modelMatrix_ = zu::sg::zuMatrix::identity();
  zuModelResource* resource_ = nullptr;
  std::vector<zuGrab<zuHierarchyNode>> nodes_;
  std::vector<std::unique_ptr<zuNodeHeader>> addedNodeDescriptions_;
  zuHierarchyNode* root_ = nullptr;
  zuHierarchyNode* cullingCentre_ = nullptr;
  std::vector<zuGrab<zuMesh>> meshes_;
  std::vector<zuModelCamera> cameras_;
  std::vector<zuGrab<zuBlendShapeInstance>> blendShapes_;
  std::vector<std::unique_ptr<zuModelLight>> lights_;
  std::vector<zuGrab<zuMaterialBase>> materials_;
  std::vector<zuMoviePlayer*> moviePlayers_;
  std::vector<zuPostEffectNodeParam> postEffectParams_;
  float boundingRadius_ = 0;
  float uniformScale_ = 1.0f;
  uint8_t visible_ = 1;
  int32_t layerIndex_ = 0;
  int32_t lodCacheKey_;
  int32_t viewLod_ = 0;
  int32_t shadowLod_ = 0;
  std::mutex lodMutex_;
  uint8_t stencilReference_ = 0;
  std::unordered_map<std::string, std::vector<zuDecalTextureSlot>, zuDecalNameHash> decalTextures_;
  bool useCommonDecalTexture_ = false;
  uint8_t decalSlotsStale_[2] = {1, 1};
  // Slots of decalTextures_ holding targets and slots whose clear is requested.
  uint32_t heldDecalTextures_ = 0;
  uint32_t requestedDecalClears_ = 0;
  uint32_t decalWidth_[kLodLevels];
  uint32_t decalHeight_[kLodLevels];
};

}  // namespace zu::gfx::scene
