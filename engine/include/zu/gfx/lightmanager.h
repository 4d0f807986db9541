#pragma once

// The light manager: as the scene drawables see it, the constant buffers of the lighting set and the
// local-light lists that reach a drawable's bounding sphere; as the deferred pass sees it, the lights
// of the frame it is handed, kept in fixed lists (no allocation) and uploaded once a frame in the
// lighting programs' layouts. The pass owns it and lists it in its shared resource table
// (zu/gfx/pbrsharedresources.h).

#include <cstddef>
#include <cstdint>

#include <memory>
#include <vector>

#include "zu/foundation/array.h"
#include "zu/foundation/reference.h"
#include "zu/gfx/deviceobject.h"
#include "zu/sg/transformpiece.h"

class zuBlendState;
class zuBuffer;
class zuConstantBuffer;
class zuDecalLightingPass;
class zuDepthStencilState;
class zuFramebuffer;
class zuPBRRenderingPass;
class zuPipeline;
class zuRasterizerState;
class zuRenderBuffer;
class zuRenderPass;
class zuRenderTargetGroup;
class zuShader;
class zuVertexFormat;
class zuContext;
class zuSceneCommonResourceHolder;
struct zuDrawContext;
class zuDevice;
class zuRenderStateSet;
class zuTexture;
class zuToolkitResourceHolder;

// Up to four local lights of one list that touch a sphere.
struct zuLocalLightList {
  static constexpr uint32_t kMaxLights = 4;
  uint32_t count = 0;
  zuTexture* textures[kMaxLights * 2] = {};   // one per light (two for list 2)
  uint32_t packedIndices = 0;                 // four 8-bit light indices, the first in the top byte
};

class zuLightManager {
public:
  // The pixel constant slots of the six buffers of the lighting set, in their order: point, area,
  // spot, IES, projective spot, local environment maps.
  static constexpr uint32_t kLightingSlots[6] = {3, 6, 7, 8, 9, 10};

  // List capacities; a full list takes a new light in place of its lowest priority or drops it.
  static constexpr uint32_t kMaxPointLights = 200, kMaxAreaLights = 8, kMaxSpotLights = 16, kMaxIESLights = 20,
                            kMaxProjectiveSpotLights = 8, kMaxLocalEnvMaps = 100;

  // ---- GPU records (the lighting programs' layouts) --------------------------------------------------

  // One record for POINT, GAME_POINT and HEMISPHERE lights.
  struct PointRecord {
    float position[3];
    float inverseRadius;   // 1 / radius of a game point light, else the smallest normal float
    float color[3];
    float intensity;       // premultiplied
    float range;           // the reach (at least the smallest normal float), negated without shadow
    float innerRadius;     // inner radius (game point), radius (hemisphere), else the smallest normal
    float unused[2];
    float axis[3];         // the hemisphere's direction; (4, 4, 4) for the round ones
    uint32_t cullingMask;
  };
  struct AreaRecord {
    float position[3];
    uint32_t cullingMask;
    float normal[3];       // the transform's Y axis normalised
    float distanceLimit;
    float color[3];
    float intensity;
    float width[3];        // the X axis normalised times the width
    float absWidth;
    float height[3];       // the Z axis normalised times the height
    float absHeight;
  };
  struct SpotRecord {
    float position[3];
    uint32_t cullingMask;
    float direction[3];
    float cosHalfCone;
    float color[3];
    float intensity;       // |I|, negated for a rim light
  };
  // The point, area and spot buffers: the count, 12 bytes never written, the records in slot order.
  template <class Record, uint32_t N>
  struct ListBuffer {
    uint32_t count;
    uint32_t unused[3];
    Record records[N];
  };
  using PointBuffer = ListBuffer<PointRecord, kMaxPointLights>;
  using AreaBuffer = ListBuffer<AreaRecord, kMaxAreaLights>;
  using SpotBuffer = ListBuffer<SpotRecord, kMaxSpotLights>;

  // An IES or projective spot light as its full-screen pass pushes it: 96 bytes (the transform's rows X
  // axis, Y axis, Z axis and position; colour and intensity; four parameters) and its texture (the
  // IES profile, or the projected image; may be null). The entry holds one reference on the texture.
  // Parameters: IES (shadow 1 or 0, distance limit, culling mask bits, 0); projective spot (cone in
  // degrees, the texture's height / width, culling mask bits, distance limit negated without shadow).
  struct ExLight {
    float data[24];
    zuTexture* texture;
  };
  static constexpr uint32_t kExColor = 16, kExIntensity = 19, kExParams = 20, kExCullingMask = 22;
  // The IES and projective spot buffers: every transform first, then every parameter block.
  template <uint32_t N>
  struct ExLightBuffer {
    float transforms[N][16];
    float params[N][8];
  };
  using IESBuffer = ExLightBuffer<kMaxIESLights>;
  using ProjectiveSpotBuffer = ExLightBuffer<kMaxProjectiveSpotLights>;

  // A local environment map: its two cube maps (one reference each), the centre (four floats as
  // stored), the radius, the second value handed to the shaders unchanged, and the layers it lights.
  struct LocalEnvMap {
    zuTexture* radiance;
    zuTexture* irradiance;
    float centre[4];
    float radius;
    float second;
    uint32_t layerMask;
  };
  // Its GPU record: centre, radius, second value, 8 zero bytes.
  struct LocalEnvMapRecord {
    float centre[4];
    float radius;
    float second;
    float unused[2];
  };
  using LocalEnvMapBuffer = LocalEnvMapRecord[kMaxLocalEnvMaps];

  // The order the IES and projective spot lists are selected in: {priority, slot}, sorted from the
  // highest priority down by each upload (stable).
  struct PriorityPair {
    float priority;
    int32_t slot;
  };

  zuLightManager();
  virtual ~zuLightManager();
  zuLightManager(const zuLightManager&) = delete;
  zuLightManager& operator=(const zuLightManager&) = delete;

  // ---- The drawables' side ---------------------------------------------------------------------------

  // The buffer bound at pixel constant slot 3, 6, 7, 8, 9 or 10 (the six in their order); null for
  // other slots and before `initialize`.
  virtual zuBuffer* getConstantBuffer(uint32_t slot);
  // List 0 (IES), 1 (projective spot) or 2 (local environment maps) of the lights of `layer` reaching
  // the sphere: at most four, their textures (two a map for list 2) and slots packed a byte each, the
  // first in the top byte. Another list is empty.
  virtual zuLocalLightList queryLocalLights(uint32_t list, uint32_t layer, const float* centre, float radius);

  // At most four lights of the IES or projective spot list that reach the sphere (centre, radius) on
  // `layer`, by priority group from the highest down (priorities within 1/1024 are one group) and by
  // distance inside the last group entered: their slots and textures in `indices` and `textures`.
  // Reads the order the last upload sorted; changes nothing.
  uint32_t selectIESLights(uint32_t layer, const float* centre, float radius, zuTexture** textures,
                           uint32_t* indices) const;
  uint32_t selectProjectiveSpotLights(uint32_t layer, const float* centre, float radius, zuTexture** textures,
                                      uint32_t* indices) const;
  // The four nearest local environment maps reaching the sphere: their radiance and irradiance in
  // pairs (`textures` holds 8), their indices in `indices`. Nothing written when none reaches.
  uint32_t selectLocalEnvMaps(uint32_t layer, const float* centre, float radius, zuTexture** textures,
                              uint32_t* indices) const;

  // ---- The deferred pass's side ----------------------------------------------------------------------

  // Made with the pass, initialised by its set-up (the six buffers, each replacing an earlier one),
  // terminated by its terminate (every list emptied, every reference and buffer given back). Virtual,
  // so a test can stand in a manager that notes what reaches it.
  virtual bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder);
  virtual void terminate();
  bool initialized() const { return device_ != nullptr; }

  // The seven scales the renderer sets before each frame; a record's intensity is global x the light's
  // intensity (its colour's fourth value) x its kind's scale. The directional scale is kept only.
  void setIntensityScales(float global, float directional, float point, float spot, float area, float ies,
                          float projectiveSpot);

  virtual void clearLights();
  virtual void clearIESLights();
  virtual void clearProjectiveSpotLights();
  virtual void clearDecalLights();
  // Colours are red, green, blue and the light's intensity; transforms are the rows X axis, Y axis, Z
  // axis and position. A light that finds no slot is dropped.
  virtual void addPointLight(const float* position, const float* color, float priority, bool castsShadow,
                             float distanceLimit, uint32_t cullingMask);
  virtual void addGamePointLight(const float* position, float radius, float innerRadius, const float* color,
                                 float priority, bool castsShadow, uint32_t cullingMask);
  virtual void addHemiSphereLight(const float* position, const float* direction, const float* color, float priority,
                                  bool castsShadow, float distanceLimit, float radius, uint32_t cullingMask);
  virtual void addAreaLight(const float* transform, const float* size, const float* color, float priority,
                            bool castsShadow, float distanceLimit, uint32_t cullingMask);
  virtual void addSpotLight(const float* position, const float* direction, float coneRadians, const float* color,
                            float priority, bool castsShadow, float distanceLimit, bool rimLight,
                            uint32_t cullingMask);
  virtual void addIESLight(const float* transform, const float* color, zuTexture* profile, float priority,
                           bool castsShadow, float distanceLimit, uint32_t cullingMask);
  virtual void addProjectiveSpotLight(const float* transform, float coneDegrees, const float* color,
                                      zuTexture* texture, float priority, bool castsShadow, float distanceLimit,
                                      uint32_t cullingMask);
  // A decal light of the frame (see the decal block below); `models` only for a one-shot light.
  virtual void addDecalLight(bool oneShot, const float* transform, const float* startSize, const float* endSize,
                             const float* uvOffsetScale, float thickness, zuTexture* const* textures,
                             const uint32_t* textureColors, float priority, uint32_t cullingMask,
                             void* const* models, uint32_t modelCount);
  // A local environment map for the forward draws and the environment task (centre, radius, second
  // value, layers; each cube map gains a reference). False, and nothing kept, when 100 are listed.
  bool addLocalEnvMap(zuTexture* radiance, zuTexture* irradiance, const float* centre, float radius, float second,
                      uint32_t layerMask);

  // The frame's lists into their six buffers on `context` (whole-buffer updates), then the IES and
  // projective-spot priority lists sorted; `uploadNoLights` sends the point, area and spot buffers
  // with count 0 and leaves the rest.
  virtual void uploadLights(zuContext* context);
  virtual void uploadNoLights(zuContext* context);
  // The frame's one-shot decal lights applied once to the models each names, through the decal lighting
  // pass: the models' meshes draw the decal into their own decal textures.
  virtual void renderOneShotDecalLights(zuDrawContext& drawContext, zuSceneCommonResourceHolder* holder,
                                        zuConstantBuffer* frameConstants);
  // The frame's other decal lights drawn over the G-buffer's albedo, normal, roughness and metallic,
  // each as one screen rectangle covering its volume (`drawContext` gives the camera, the render size
  // and the draw records; the pass its copy task).
  virtual void renderDecalLights(zuPBRRenderingPass* pass, zuToolkitResourceHolder* holder, zuDrawContext& drawContext);
  // The renderer's cube maps (either may be null: the built-in ones answer); each gains a reference,
  // the one it replaces loses one.
  virtual void setIBLTextures(zuTexture* radiance, zuTexture* irradiance);
  // Every local environment map dropped (irradiance, then radiance), the count 0.
  virtual void clearLocalEnvMaps();

  // The current image-based-lighting cube maps, else the built-in ones (null before they are made).
  virtual zuTexture* getRadianceCubemap() const;
  virtual zuTexture* getIrradianceCubemap() const;

  // ---- What the deferred lighting and environment tasks read -----------------------------------------

  // The point, area and spot constant buffers (12816, 656 and 784 bytes).
  virtual zuBuffer* getPointLightBuffer() const;
  virtual zuBuffer* getAreaLightBuffer() const;
  virtual zuBuffer* getSpotLightBuffer() const;
  // The IES and projective spot lights in slot order.
  virtual uint32_t getIESLightCount() const { return uint32_t(iesCount_); }
  virtual const ExLight* getIESLights() const { return ies_; }
  virtual uint32_t getProjectiveSpotLightCount() const { return uint32_t(projectiveSpotCount_); }
  virtual const ExLight* getProjectiveSpotLights() const { return projectiveSpots_; }
  // The maps as listed, in order.
  virtual uint32_t getLocalEnvMapCount() const { return uint32_t(localEnvMapCount_); }
  virtual const LocalEnvMap* getLocalEnvMaps() const { return localEnvMaps_; }

  // What the adds left for the next upload, as the buffers will hold it (their count headers are
  // written by the upload; the counts of the lists are these).
  uint32_t getPointLightCount() const { return uint32_t(pointCount_); }
  uint32_t getAreaLightCount() const { return uint32_t(areaCount_); }
  uint32_t getSpotLightCount() const { return uint32_t(spotCount_); }
  const PointBuffer& pointLights() const { return point_; }
  const AreaBuffer& areaLights() const { return area_; }
  const SpotBuffer& spotLights() const { return spot_; }
  // The IES and projective spot selection order ({priority, slot}; sorted by the last upload).
  const PriorityPair* iesOrder() const { return iesOrder_.data(); }
  uint32_t iesOrderSize() const { return uint32_t(iesOrder_.size()); }
  const PriorityPair* projectiveSpotOrder() const { return projectiveSpotOrder_.data(); }
  uint32_t projectiveSpotOrderSize() const { return uint32_t(projectiveSpotOrder_.size()); }

  // ---- Decal lights (gfx_pipeline_lightmanager-decals.cpp) -------------------------------------------
  // A decal light carries up to four textures and a volume shaped like a truncated pyramid: its near face
  // centred on the transform's position with half extents start width / 2 along X and start height / 2
  // along Z, its far face at position + Y x (-end depth) with the end's half extents. The frame's entries
  // are kept in an array that never shrinks (an entry past the count keeps its vertex buffer and model
  // list storage for reuse).
  static constexpr uint32_t kDecalParamsSize = 96;
  static constexpr int32_t kDecalKeepAliveFrames = 128;
  // Offsets in the 96-byte block the decal program is pushed.
  enum DecalParam : uint32_t {
    kDecalPosition = 0, kDecalCullingMask = 12, kDecalXAxis = 16, kDecalWidthRatio = 28, kDecalZAxis = 32,
    kDecalHeightRatio = 44, kDecalProjection = 48, kDecalInverseDepth = 60, kDecalUVOffsetScale = 64,
    kDecalColor0 = 80, kDecalColor1 = 84, kDecalTextureBits = 88, kDecalColor2First = 89, kDecalColor3First = 90,
    kDecalColor2Fourth = 91, kDecalThickness = 92,
  };
  struct DecalEntry {
    uint8_t oneShot = 0;
    float transform[16] = {};     // rows X axis, Y axis, Z axis, position
    float screenRect[4] = {};     // left, top, right, bottom in normalised device coordinates
    uint8_t params[kDecalParamsSize] = {};
    zuTexture* textures[4] = {};  // one reference each, or none
    zuGrab<zuBuffer> vertexBuffer;   // the rectangle's six 4-byte vertices, made on the first draw
    std::vector<void*> models;       // the models a one-shot light applies to
  };
  // The screen rectangle (left, top, right, bottom) that covers a block's volume widened by 1 % of its
  // depth at both ends, under `viewProjection` (row vectors): the full screen when a corner lies in the
  // eye's plane; the full width (height) when the volume holds the eye across that axis.
  static void decalScreenRectangle(const uint8_t* params, const zu::sg::zuMatrix& viewProjection, float out[4]);
  // A coordinate as a signed normalised 16-bit value: trunc(32767 x min(|v|, 1) + 0.5), negative when
  // v is not above 0.
  static int16_t decalSnorm16(float v);
  int32_t decalCount() const { return decalCount_; }
  const DecalEntry& decalEntry(int32_t index) const { return decals_[size_t(index)]; }
  size_t decalCapacity() const { return decals_.size(); }
  // The decal program's pipeline and states (null before `initialize` or without its shaders).
  zuPipeline* decalPipeline() const { return decalPipeline_.get(); }
  zuBlendState* decalBlendState() const { return decalBlend_.get(); }
  // The copy of the normal target the decal program reads while it writes that target, kept while
  // decals are drawn and released after 128 frames without one.
  zuTexture* decalNormalCopy() const { return decalNormalCopy_.get(); }
  int32_t decalKeepAlive() const { return decalKeepAlive_; }
  zuDecalLightingPass* decalLightingPass() const { return decalLightingPass_.get(); }

protected:
  zuDevice* device_ = nullptr;

  // The built-in image-based light (zu/gfx/builtincubemaps.h), one reference each: made by
  // initialize, replacing and releasing earlier ones, and released by terminate.
  zuTexture* defaultRadianceCubemap_ = nullptr;
  zuTexture* defaultIrradianceCubemap_ = nullptr;

private:
  enum Buffer : uint32_t { POINT, AREA, SPOT, IES, PROJECTIVE_SPOT, LOCAL_ENV_MAPS, BUFFER_COUNT };
  using PriorityList = zuArray<PriorityPair, int(kMaxIESLights)>;

  void addPointRecord_(const float* position, float inverseRadius, const float* color, float priority,
                       bool castsShadow, float range, float innerRadius, const float* axis, uint32_t cullingMask);
  static int32_t allocateSlot(int32_t& count, int32_t capacity, float* priorities, float priority);
  void addExLight(ExLight* list, int32_t& count, int32_t capacity, float* priorities, PriorityList& order,
                  float priority, const float* transform, const float* color, float intensity,
                  const float* params, zuTexture* texture);
  static void clearExLights(ExLight* list, int32_t& count, PriorityList& order);
  static uint32_t selectExLights(const ExLight* lights, const PriorityList& order, uint32_t reachAt, uint32_t layer,
                                 const float* centre, float radius, zuTexture** textures, uint32_t* indices);
  void releaseBuffers_();
  void update_(zuContext* context, uint32_t buffer, const void* data);

  // Scales: global, directional, point, area, spot, IES, projective spot.
  float globalScale_ = 1.0f, directionalScale_ = 1.0f, pointScale_ = 1.0f, areaScale_ = 1.0f, spotScale_ = 1.0f,
        iesScale_ = 1.0f, projectiveSpotScale_ = 1.0f;

  PointBuffer point_;
  AreaBuffer area_;
  SpotBuffer spot_;
  int32_t pointCount_ = 0, areaCount_ = 0, spotCount_ = 0;
  float pointPriorities_[kMaxPointLights], areaPriorities_[kMaxAreaLights], spotPriorities_[kMaxSpotLights];

  ExLight ies_[kMaxIESLights], projectiveSpots_[kMaxProjectiveSpotLights];
  int32_t iesCount_ = 0, projectiveSpotCount_ = 0;
  float iesPriorities_[kMaxIESLights], projectiveSpotPriorities_[kMaxProjectiveSpotLights];
  PriorityList iesOrder_, projectiveSpotOrder_;   // inline room for 20 (8 used by projective spots)

  LocalEnvMap localEnvMaps_[kMaxLocalEnvMaps];
  int32_t localEnvMapCount_ = 0;

  // Staging copies of the three buffers that are not kept in their GPU layout.
  IESBuffer iesStaging_;
  ProjectiveSpotBuffer projectiveSpotStaging_;
  LocalEnvMapBuffer localEnvMapStaging_;

  zuGrab<zuConstantBuffer> buffers_[BUFFER_COUNT];
  zuGrab<zuTexture> radianceCubemap_, irradianceCubemap_;

  // Decal lights: the frame's entries, the program's objects, the normal copy and the one-shot pass.
  void initializeDecals_(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder);
  void terminateDecals_();
  void releaseNormalCopy_();
  std::vector<DecalEntry> decals_;
  int32_t decalCount_ = 0;
  zuDeviceObjectOwner<zuShader> decalVertexShader_, decalPixelShader_;
  zuDeviceObjectOwner<zuVertexFormat> decalVertexFormat_;
  zuDeviceObjectOwner<zuDepthStencilState> decalDepthStencil_;
  zuDeviceObjectOwner<zuBlendState> decalBlend_;
  zuDeviceObjectOwner<zuRasterizerState> decalRasterizer_;
  zuDeviceObjectOwner<zuPipeline> decalPipeline_;
  zuRenderBuffer* decalTarget_ = nullptr;   // the holder's RT0-RT2 target the program draws into
  zuGrab<zuTexture> decalNormalCopy_;
  zuDeviceObjectOwner<zuRenderTargetGroup> decalNormalGroup_;
  zuDeviceObjectOwner<zuRenderPass> decalNormalPass_;
  zuDeviceObjectOwner<zuFramebuffer> decalNormalFramebuffer_;
  int32_t decalKeepAlive_ = 0;
  std::unique_ptr<zuDecalLightingPass> decalLightingPass_;
};

static_assert(sizeof(zuLightManager::PointRecord) == 64 && offsetof(zuLightManager::PointRecord, inverseRadius) == 12 &&
              offsetof(zuLightManager::PointRecord, color) == 16 &&
              offsetof(zuLightManager::PointRecord, intensity) == 28 &&
              offsetof(zuLightManager::PointRecord, range) == 32 &&
              offsetof(zuLightManager::PointRecord, innerRadius) == 36 &&
              offsetof(zuLightManager::PointRecord, axis) == 48 &&
              offsetof(zuLightManager::PointRecord, cullingMask) == 60);
static_assert(sizeof(zuLightManager::AreaRecord) == 80 && offsetof(zuLightManager::AreaRecord, cullingMask) == 12 &&
              offsetof(zuLightManager::AreaRecord, normal) == 16 &&
              offsetof(zuLightManager::AreaRecord, distanceLimit) == 28 &&
              offsetof(zuLightManager::AreaRecord, color) == 32 &&
              offsetof(zuLightManager::AreaRecord, intensity) == 44 &&
              offsetof(zuLightManager::AreaRecord, width) == 48 &&
              offsetof(zuLightManager::AreaRecord, absWidth) == 60 &&
              offsetof(zuLightManager::AreaRecord, height) == 64 &&
              offsetof(zuLightManager::AreaRecord, absHeight) == 76);
static_assert(sizeof(zuLightManager::SpotRecord) == 48 && offsetof(zuLightManager::SpotRecord, cullingMask) == 12 &&
              offsetof(zuLightManager::SpotRecord, direction) == 16 &&
              offsetof(zuLightManager::SpotRecord, cosHalfCone) == 28 &&
              offsetof(zuLightManager::SpotRecord, color) == 32 &&
              offsetof(zuLightManager::SpotRecord, intensity) == 44);
static_assert(sizeof(zuLightManager::PointBuffer) == 12816 && offsetof(zuLightManager::PointBuffer, records) == 16);
static_assert(sizeof(zuLightManager::AreaBuffer) == 656 && offsetof(zuLightManager::AreaBuffer, records) == 16);
static_assert(sizeof(zuLightManager::SpotBuffer) == 784 && offsetof(zuLightManager::SpotBuffer, records) == 16);
static_assert(sizeof(zuLightManager::ExLight::data) == 96);
static_assert(sizeof(zuLightManager::IESBuffer) == 1920 && offsetof(zuLightManager::IESBuffer, params) == 1280);
static_assert(sizeof(zuLightManager::ProjectiveSpotBuffer) == 768 &&
              offsetof(zuLightManager::ProjectiveSpotBuffer, params) == 512);
static_assert(sizeof(zuLightManager::LocalEnvMapRecord) == 32 &&
              offsetof(zuLightManager::LocalEnvMapRecord, radius) == 16 &&
              offsetof(zuLightManager::LocalEnvMapRecord, second) == 20);
static_assert(sizeof(zuLightManager::LocalEnvMapBuffer) == 3200);
