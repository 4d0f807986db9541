#pragma once

// Model resources: everything one ".scn" file holds, shared read-only by every model made from it.
// The loader checks each record against the bytes it has before reading it; a file that breaks a rule
// is refused with a line naming it, and everything made for it is handed back.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "zu/foundation/internedstring.h"
#include "zu/foundation/memorybuffer.h"
#include "zu/foundation/reference.h"
#include "zu/fs/fileprovider.h"
#include "zu/gfx/buffer.h"
#include "zu/gfx/elementid.h"
#include "zu/gfx/meshelement.h"
#include "zu/gfx/scenefile.h"
#include "zu/gfx/texture.h"
#include "zu/pack/key.h"
#include "zu/pack/packvar.h"

class zuDevice;

// A node header with what follows its fixed block.
struct zuNodeHeader : zuNodeHeaderBlock {
  std::vector<uint32_t> children;
  uint8_t jointGroup = 255;

  // The text a near pointer names (null for none).
  const char* text(const uint16_t& field) const {
    return field ? reinterpret_cast<const char*>(&field) + field : nullptr;
  }
};

struct zuJoint {
  virtual ~zuJoint() = default;
  float bindPose[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float inverseBindPose[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const zuNodeHeader* node = nullptr;
};

struct zuTextureElement {
  uint32_t id = 0;
  char path[512] = {};
  zuGrab<zuTexture> texture;
  uint32_t nameHash = 0;
};

struct zuShaderElement {
  char path[512] = {};
  const void* shader = nullptr;   // the shader loader's bytes; null when none
  size_t shaderSize = 0;          // their length
};

// A material record: the fixed 568 bytes and the two tails their length fields announce.
struct zuMaterialElement {
  static constexpr size_t kSize = 568;
  static constexpr size_t kTail1Length = 540;
  static constexpr size_t kTail2Length = 544;
  static constexpr size_t kShaderType = 256;
  static constexpr size_t kMaterialID = 536;

  zuMaterialElement() { reset(); }
  // The defaults a record has before a file's bytes are copied in.
  void reset();
  // A record as a file stores it: the defaults with the ID, the shader type, the tails' lengths, then
  // the tails. The scene baker and the tests write theirs with it.
  static std::vector<uint8_t> record(int32_t materialID, uint8_t shaderType, const std::vector<uint8_t>& tail1 = {},
                                     const std::vector<uint8_t>& tail2 = {});
  int32_t materialID() const;
  uint8_t shaderType() const { return bytes[kShaderType]; }

  uint8_t bytes[kSize];
  std::vector<uint8_t> tail1, tail2;
};

struct zuBlendShapeHeader {
  uint32_t fullPathHash = 0;
  uint32_t meshIndex = 0xFFFFFFFF;
  uint32_t blendShapeIndex = 0xFFFFFFFF;
};

struct zuCameraElement {
  uint32_t id = 0xFFFFFFFF;
  uint32_t targetID = 0xFFFFFFFF;
  float fov = 0;
  float aspect = 0;
  float nearClip = 1.0f;
  float farClip = 4096.0f;
};

struct zuGenericParam {
  char name[256] = {};
  uint32_t nodeID = 0;
  uint8_t type = 0;   // zuCurveValueType
  std::vector<uint8_t> value;
};

// Lights. Every kind but the decal starts with the common head.
struct zuLightElement {
  uint32_t nodeID = 0xFFFFFFFF;
  uint32_t castShadow = 0;
  float priority = 0;
  float intensity = 0;
  float distanceLimit = 0;
  float color[3] = {};
  float coneAngle = 0;     // spot, projective spot
  float radius = 0;        // hemisphere, game point
  float innerRadius = 0;   // game point
  uint32_t textureID = 0xFFFFFFFF;   // IES, projective spot
  zuGrab<zuTexture> texture;
};

struct zuDecalLightElement {
  uint32_t nodeID = 0xFFFFFFFF;
  float priority = 0;
  float intensity = 0;
  uint32_t albedoTextureID = 0xFFFFFFFF, normalTextureID = 0xFFFFFFFF, roughnessTextureID = 0xFFFFFFFF,
           metallicTextureID = 0xFFFFFFFF;
  float albedoColor[4] = {}, normalColor[4] = {};
  float roughnessColor[2] = {}, metallicColor[2] = {};
  float startSize[3] = {}, endSize[3] = {};
  float uvOffsetScale[4] = {};
  float thickness = 0;
  uint32_t oneshot = 0;
  zuGrab<zuTexture> albedo, normal, roughness, metallic;
};

// The texture and shader services a load uses. By default the graphics framework's loaders (when they
// exist); tests hand their own.
class zuModelResourceServices {
public:
  virtual ~zuModelResourceServices() = default;
  virtual zuGrab<zuTexture> loadTexture(const zuFileKey& model, const char* name) = 0;
  virtual void releaseTexture(zuTexture* texture) = 0;
  virtual bool resolveTexturePath(char* buffer, const char* name, const zuFileKey& model, size_t size) = 0;
  virtual const void* loadShader(const zuFileKey& model, const char* name) = 0;
  // The length of bytes loadShader handed out.
  virtual size_t shaderSize(const void* shader) = 0;
  virtual void releaseShader(const void* shader) = 0;
  virtual bool resolveShaderPath(char* buffer, const char* name, const zuFileKey& model, size_t size) = 0;
  // The framework's loaders, or services that load nothing when they are absent.
  static zuModelResourceServices& framework();
};

class zuModelResource {
public:
  static constexpr uint32_t kMaxJointGroups = 32;

  zuModelResource() = default;
  virtual ~zuModelResource();
  zuModelResource(const zuModelResource&) = delete;
  zuModelResource& operator=(const zuModelResource&) = delete;

  // True when the bytes are a scene file the loader accepts. `name` names the file in the error lines;
  // with a null name nothing is logged.
  static bool checkBinarySource(const void* data, size_t size, const char* name);
  // The distinct "relative" names of the file's textures in order of first appearance; the texts
  // point into `data`. Empty for a file the check refuses.
  static std::vector<const char*> listTextures(const void* data, size_t size);

  // Fills an empty resource from the file's bytes. False, with a line naming `key`, when the file
  // breaks a rule; the resource is then empty again and everything made for it has been handed back.
  bool load(zuDevice* device, const char* key, const void* data, size_t size,
            zuModelResourceServices& services = zuModelResourceServices::framework());
  // Reads `path` + ".scn" again and refreshes the element IDs and the extra data only.
  void reloadElementID(const char* path);
  // Hands the GPU objects, shaders and textures back and empties the element lists.
  void clear();

  // Reads an element-ID table; false when its tag is wrong or its bytes are those already loaded.
  bool loadElementID(const zuPackVar& value, const zuPackNameTable* names);
  const zuElementID* findElementID(const char* name) const;
  zuPackVar getExtraData() const;

  int32_t findJointGroup(const zuInternedString& name) const;
  zuInternedString getJointGroupName(int32_t position) const;
  bool findMaterialIndex(int32_t materialID, uint32_t* position) const;
  bool findTextureIndex(uint32_t textureID, uint32_t* position) const;
  zuTexture* findTexture(uint32_t textureID) const;

  const char* keyText() const { return key_.c_str(); }
  uint32_t keyHash() const { return keyHash_; }
  zuInternedString rootJoint() const { return rootJoint_; }
  const std::vector<zuInternedString>& jointGroups() const { return jointGroups_; }
  const std::vector<zuNodeHeader>& nodeHeaders() const { return nodeHeaders_; }
  const zuNodeHeader* getRootNodeHeader() const;

  uint32_t getMeshElementCount() const { return uint32_t(meshes_.size()); }
  zuMeshElement* getMeshElement(uint32_t n) const { return n < meshes_.size() ? meshes_[n] : nullptr; }
  uint32_t getMaterialElementCount() const { return uint32_t(materials_.size()); }
  const zuMaterialElement* getMaterialElement(uint32_t n) const { return n < materials_.size() ? &materials_[n] : nullptr; }
  uint32_t getTextureElementCount() const { return uint32_t(textures_.size()); }
  const zuTextureElement* getTextureElement(uint32_t n) const { return n < textures_.size() ? &textures_[n] : nullptr; }
  uint32_t getShaderElementCount() const { return uint32_t(shaders_.size()); }
  const zuShaderElement* getShaderElement(uint32_t n) const { return n < shaders_.size() ? &shaders_[n] : nullptr; }
  uint32_t getSkeletonCount() const { return uint32_t(skeletons_.size()); }
  const std::vector<zuJoint>* getSkeleton(uint32_t n) const { return n < skeletons_.size() ? &skeletons_[n] : nullptr; }
  uint32_t getVertexStreamCount() const { return uint32_t(vertexStreams_.size()); }
  zuBuffer* getVertexStream(uint32_t n) const { return n < vertexStreams_.size() ? vertexStreams_[n].get() : nullptr; }
  uint32_t getIndexStreamCount() const { return uint32_t(indexStreams_.size()); }
  zuIndexBuffer* getIndexStream(uint32_t n) const { return n < indexStreams_.size() ? indexStreams_[n].get() : nullptr; }

  // Range-checked getters that log their out-of-range call and answer null.
  uint32_t getCameraCount() const { return uint32_t(cameras_.size()); }
  const zuCameraElement* getCamera(uint32_t n) const;
  uint32_t getBlendShapeCount() const { return uint32_t(blendShapes_.size()); }
  const zuBlendShapeHeader* getBlendShapeHeader(uint32_t n) const;
  uint32_t getGenericParamCount() const { return uint32_t(genericParams_.size()); }
  const zuGenericParam* getGenericParam(uint32_t n) const;

  enum LightKind { DIRECTIONAL, POINT, AREA, SPOT, IES, HEMISPHERE, PROJECTIVE_SPOT, GAME_POINT, kLightKinds };
  uint32_t getLightCount(LightKind kind) const { return uint32_t(lights_[kind].size()); }
  const zuLightElement* getLight(LightKind kind, uint32_t n) const;
  uint32_t getDecalLightCount() const { return uint32_t(decalLights_.size()); }
  const zuDecalLightElement* getDecalLight(uint32_t n) const;

  const float* lodDistancesA() const { return lodDistancesA_; }
  const float* lodDistancesB() const { return lodDistancesB_; }
  uint32_t elementIDHash() const { return elementIDHash_; }
  size_t elementIDCount() const;
  // The element names of the map, in order.
  std::vector<std::string> elementIDNames() const;

private:
  class Loader;
  friend class Loader;

  std::string key_;
  uint32_t keyHash_ = 0;
  std::vector<zuMeshElement*> meshes_;
  std::vector<std::vector<zuJoint>> skeletons_;
  std::vector<zuInternedString> jointGroups_;
  std::vector<zuNodeHeader> nodeHeaders_;
  zuInternedString rootJoint_;
  std::vector<zuTextureElement> textures_;
  std::vector<zuMaterialElement> materials_;
  std::vector<zuGrab<zuBuffer>> vertexStreams_;
  std::vector<zuGrab<zuIndexBuffer>> indexStreams_;
  std::vector<zuCameraElement> cameras_;
  std::vector<zuBlendShapeHeader> blendShapes_;
  std::vector<zuLightElement> lights_[kLightKinds];
  std::vector<zuDecalLightElement> decalLights_;
  std::vector<zuGenericParam> genericParams_;
  std::vector<zuShaderElement> shaders_;
  // The element-ID map is swapped whole under its lock, so a reader never sees it half made.
  mutable std::mutex elementIDMutex_;
  std::map<std::string, zuElementID> elementIDs_;
  uint32_t elementIDHash_ = 0;
  zuPackVar extraData_;
  float lodDistancesA_[16] = {};
  float lodDistancesB_[16] = {};
  zuModelResourceServices* services_ = nullptr;
};

// Whether the name's extension marks a movie (".mov", ".avi" or ".mp4", any case).
bool isMovieFile(const char* name);
