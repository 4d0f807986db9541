#pragma once

// The scene-graph piece that draws one mesh element of a model. It owns one pipeline set per draw
// batch (the pipelines of every render pass, the material constant buffers and the draw item the
// render queues carry), the transform, instance and blend-shape buffers and the skeleton's joints.
// Set-up builds all of it; the draw item's callback records the batch in each phase of the passes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zu/foundation/reference.h"
#include "zu/gfx/buffer.h"
#include "zu/gfx/context.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/scenefile.h"
#include "zu/gfx/renderqueue.h"
#include "zu/sg/piece.h"
#include "zu/sg/transformpiece.h"

class zuDevice;
class zuMeshElement;
class zuPackWriter;
class zuSceneCommonResourceHolder;
struct zuJoint;
struct zuDrawContext;
struct zuPBRSharedResources;
class zuRenderingPass;

namespace zu::gfx::scene {

class zuAABBCollector;
class zuBlendShapeInstance;
class zuGeometryCachePlayer;
class zuHierarchyNode;
class zuMaterialBase;
class zuModel;
class zuMesh;

// The draw item of one batch: the render queues carry it, the passes call `render` with it.
struct zuPrimitive {
  zuMesh* mesh = nullptr;
  uint32_t materialIndex = 0;
  uint32_t firstThisFrame = 0;   // phase 0: the frame differs from the one the mesh saw last

  static void render(zuDrawContext* argument, const zuDrawItem* item);
};

// Shader kinds of materials (their shader type).
enum zuShaderKind : uint8_t {
  zuSHADER_INVALID = 0, zuSHADER_PBR = 1, zuSHADER_PBR2 = 2, zuSHADER_REFRACTION = 3, zuSHADER_MOVIE = 4,
  zuSHADER_COLOR_ONLY = 5, zuSHADER_CUSTOM = 6, zuSHADER_CUSTOM2 = 7,
};

// What shader choice reads of a mesh and its material for one pipeline.
struct zuShaderVariant {
  uint32_t pass = 0;
  bool tess = false;
  bool skin = false;
  bool instancing = false;
  bool dither = false;   // the material's alpha-blend type is 0
  bool alphaTest = false;
  bool halfgeocache = false;
};

// Shader numbers into the common resources' lists; -1 none, pixel -2 the material's own.
struct zuShaderSelection {
  const char* name = "";
  int32_t vertex = -1, pixel = -1, geometry = -1, hull = -1, domain = -1;
  bool usable() const {
    return vertex >= 0 && (pixel >= 0 || pixel == -2) && ((hull >= 0) == (domain >= 0));
  }
};

void zuSelectPBRShaders(zuShaderSelection* out, const zuShaderVariant& v);
void zuSelectColorOnlyShaders(zuShaderSelection* out, const zuShaderVariant& v);
void zuSelectCustomShaders(zuShaderSelection* out, const zuShaderVariant& v);
// The selection of a shader kind, with the PBR fallback and its one line when the kind has none for
// the variant. `resourceKey` and `materialName` name the material in that line.
zuShaderSelection zuSelectMeshShaders(uint8_t kind, const zuShaderVariant& v, const char* resourceKey,
                                      const char* materialName);

// Length of the first three rows times 100 / sqrt(3): a pure uniform scale s gives 100 s.
float zuGetMatrixScale(const zu::sg::zuMatrix& m);

class zuMesh : public zu::sg::zuMatterTrait<zuMesh, zu::sg::zuPiece> {
public:
  // Pipeline slots, in the order of the set's first nine members.
  enum PipelineSlot : uint32_t {
    MAIN = 0, LIGHTWEIGHT = 1, MAIN_NO_DEPTH_WRITE = 2, SHADOW0 = 3, SHADOW1 = 4, SHADOW2 = 5, SHADOW3 = 6,
    ZPREPASS = 7, OCCLUSION = 8, kPipelineSlots = 9
  };
  static constexpr uint32_t kBonePaletteSize = 256;
  static constexpr uint32_t kTransformBufferBytes = kBonePaletteSize * 64;
  static constexpr uint32_t kBlendShapeBlockBytes = 4104;
  static constexpr uint32_t kMaxBlendShapes = 255;

  struct IndirectDraw {
    int32_t index = -1;
    int32_t offset = -1;   // bytes into the indirect arguments
  };

  struct PipelineSet {
    PipelineSet() = default;
    PipelineSet(PipelineSet&& other) noexcept;
    PipelineSet& operator=(PipelineSet&& other) noexcept;
    PipelineSet(const PipelineSet&) = delete;
    PipelineSet& operator=(const PipelineSet&) = delete;
    ~PipelineSet();
    // Releases everything in the destructor's order and leaves the set as constructed.
    void clear();

    zuDeviceObjectOwner<zuPipeline> pipelines[kPipelineSlots];
    zuDeviceObjectOwner<zuPipeline> decalDraw;
    zuDeviceObjectOwner<zuPipeline> decalZPrepass;
    std::unique_ptr<zuPipelineCreateInfo> decalSetup;
    zuGrab<zuConstantBuffer> materialConstants;
    zuGrab<zuConstantBuffer> secondMaterialConstants;
    zuPrimitive primitive;
    zuDeviceObjectOwner<zuQueryPool> occlusionQuery;
    bool occlusionQueryIssued = false;
    IndirectDraw indirectDraw;
    bool constantsDirty = false;
  };

  // One entry of the visible-instance list.
  struct VisibleInstance {
    zuMesh* mesh = nullptr;
    uint32_t index = 0;
    float sortKey = 0;
  };

  zuMesh();
  ~zuMesh() override;

  static void registerProperties(zu::sg::zuPropertyTable* table);
  void dump(zuPackWriter& writer, int depth) override;
  // The piece's destroy is the mesh's teardown.
  void destroy() override { teardown(); }

  // Queries.
  uint32_t getMaterialCount() const;
  zuMaterialBase* getMaterial(uint32_t batch) const;
  const zuDrawBlock& getDrawBatch(uint32_t batch) const;
  zuIndexBuffer* getIndexBuffer(uint32_t batch) const;
  int32_t getIndexFormat(uint32_t batch) const;
  zuMeshElement* getMeshElement() const { return element_; }
  zuBuffer* getVertexBuffer() const;
  uint32_t getVertexStride() const;
  uint32_t getVertexCount() const;
  bool isModelVisible() const;
  zu::sg::zuMatrix& getBoundsMatrix(zu::sg::zuMatrix& out, bool withElement) const;
  float* getBoundingSphere(float* centre, float* radius) const;
  void collectBounds(zuAABBCollector& collector, bool onlyVisible, bool onlyShadowCasters) const;
  const std::string& getDecalTextureName();
  void writeIndirectMaterialParams(uint32_t batch, void* record, uint32_t displayMode) const;
  bool isAllBlended() const;
  // Registers each material entry with its draw function on the pass.
  void registerDraws(zuRenderingPass* pass);
  void visitPrimitives(zuPrimitiveVisitor* visitor);
  bool replaceTexture(zuDevice* device, zuTexture* oldTexture, zuTexture* newTexture);
  void setGeometryCacheVisible(bool visible);
  int32_t getGeometryCacheStatus() const;
  void setGeometryCacheStatus(int32_t status);

  // Set-up.
  void setup(zuDevice* device, zuMeshElement* element, zuModel* model, const zuPBRSharedResources* shared);
  void teardown();
  void replace(zuMesh* source, zuDevice* device, const zuPBRSharedResources* shared);
  void buildPipelines_(zuDevice* device, const zuPBRSharedResources* shared, uint32_t batch);

  // Per-draw updates, run by the phases of the draw item.
  float depthKey(const zu::sg::zuMatrix& view, const float* eye) const;
  void updateWorld(uint32_t frameId);
  void updateBillboard(const float (*cameraBasis)[4]);
  void dispatchBlendShapes(zuContext* context, uint32_t frameId);
  bool rebuildInstanceList(const zuDrawContext& argument, uint32_t phase, bool blended);
  void uploadTransforms(const zuDrawContext& argument);
  void uploadMaterialConstants(const zuDrawContext& argument, uint32_t batch);

  // State the model, the actor piece and the draws read and write.
  std::vector<PipelineSet>& pipelineSets() { return pipelineSets_; }
  const std::vector<PipelineSet>& pipelineSets() const { return pipelineSets_; }
  zuHierarchyNode* node() const { return node_; }
  void setNode(zuHierarchyNode* node) { node_ = node; }
  zuModel* model() const { return model_; }
  zuMesh* sourceMesh() const { return source_.get(); }
  zuGeometryCachePlayer* geometryCache() const { return geometryCache_; }
  zuPipeline* blendShapePipeline() const { return blendShapePipeline_.get(); }
  zuBuffer* transformBuffer(uint32_t parity) const { return transformBuffers_[parity & 1].get(); }
  zuBuffer* instanceBuffer(uint32_t parity) const { return instanceBuffers_[parity & 1].get(); }
  zuConstantBuffer* blendShapeConstants() const { return blendShapeConstants_.get(); }
  zuBuffer* blendedVertices() const { return blendShapeVertices_.get(); }
  uint32_t blendShapeInstanceCount() const { return uint32_t(blendShapeInstances_.size()); }
  zuBlendShapeInstance* blendShapeInstance(uint32_t i) const { return blendShapeInstances_[i]; }
  std::vector<zuMesh*>& instanceTable() { return instances_; }
  uint32_t instanceCount() const { return instanceCount_; }
  uint32_t instancingReserveCount() const { return instancingReserveCount_; }
  const std::vector<VisibleInstance>& visibleInstances() const { return visible_; }
  uint32_t visibleInstanceCount() const { return visibleCount_; }
  const std::vector<zuHierarchyNode*>& joints() const { return joints_; }
  const std::vector<zu::sg::zuMatrix>& transformData() const { return palette_; }
  const zu::sg::zuMatrix& worldMatrix() const { return world_; }
  const zu::sg::zuMatrix& previousTransform() const { return previous_; }
  float radiusScale() const { return radiusScale_; }
  uint8_t billboardType() const { return billboardType_; }
  uint32_t objectId() const { return objectId_; }
  void setObjectId(uint32_t id) { objectId_ = id; }
  uint32_t idColorOverride() const { return idColor_; }
  void setIdColorOverride(uint32_t color) { idColor_ = color; }
  uint32_t drawParameter() const { return drawParameter_; }
  int32_t indexSpan() const { return indexSpan_; }
  int32_t firstIndex() const { return firstIndex_; }
  uint32_t layer() const { return layer_; }
  void setLayer(uint32_t layer) { layer_ = layer; }
  uint8_t stencilReference() const { return stencilReference_; }
  void setStencilReference(uint8_t v) { stencilReference_ = v; }
  uint32_t transformBufferOffset() const { return transformOffset_; }
  // The view of the toolkit holder's per-draw constants that holds the transforms, when the device
  // binds them so.
  zuConstantBuffer* dynamicTransforms() const { return dynamicTransforms_.get(); }
  uint32_t lastDrawnFrame() const { return lastFrame_; }
  void setLastDrawnFrame(uint32_t frame) { lastFrame_ = frame; }
  bool transformDirty() const { return transformDirty_; }
  void setTransformDirty(bool on) { transformDirty_ = on; }
  bool uploadBoth() const { return uploadBoth_; }
  void setUploadBoth(bool on) { uploadBoth_ = on; }
  zuSceneCommonResourceHolder* commonResources() const { return common_; }
  // Dynamic offsets into the shared constant ring instead of the per-parity transform buffers.
  static bool usesDynamicConstants(const zuDevice* device);

private:
  friend struct zuPrimitive;

  void setupSkeleton_(const std::vector<zuJoint>* skeleton, zuModel* model);
  void createTransformBuffers_(zuDevice* device);
  void setupInstancing_(zuDevice* device, uint32_t count);
  void createMaterialConstantBuffers_(zuDevice* device);
  void createOcclusionQueries_(zuDevice* device);
  void bindTransformBuffer_(zuDevice* device, zuPipelineCreateInfo& info);
  void setupInputLayout_(zuPipelineCreateInfo& info, zuSceneCommonResourceHolder* common, zuMaterialBase* material);
  void setupShaders_(zuPipelineCreateInfo& info, zuSceneCommonResourceHolder* common, uint32_t pass,
                     zuMaterialBase* material);
  void bindMaterialTextures_(zuPipelineCreateInfo& info, const zuPBRSharedResources* shared, uint32_t pass,
                             zuMaterialBase* material);
  void bindPBRTextures_(zuPipelineCreateInfo& info, const zuPBRSharedResources* shared, zuSceneCommonResourceHolder* common,
                        uint32_t pass, zuMaterialBase* material);
  void bindRefractionTextures_(zuPipelineCreateInfo& info, const zuPBRSharedResources* shared,
                               zuSceneCommonResourceHolder* common, uint32_t pass, zuMaterialBase* material);
  void bindMovieTextures_(zuPipelineCreateInfo& info, const zuPBRSharedResources* shared, zuSceneCommonResourceHolder* common,
                          uint32_t pass, zuMaterialBase* material);
  void bindColorOnlyTextures_(zuPipelineCreateInfo& info, const zuPBRSharedResources* shared,
                              zuSceneCommonResourceHolder* common, uint32_t pass, zuMaterialBase* material);
  void bindCustomTextures_(zuPipelineCreateInfo& info, const zuPBRSharedResources* shared, zuSceneCommonResourceHolder* common,
                           uint32_t pass, zuMaterialBase* material);
  void bindMaterialConstants_(zuPipelineCreateInfo& info, uint32_t batch, bool all);
  zuTexture* materialTexture_(zuMaterialBase* material, int32_t role) const;
  bool castsShadow_(zuMaterialBase* material) const;
  // The geometry cache of the element (its manager opens and destroys it).
  bool openGeometryCache_(zuDevice* device, const char* path);
  void releaseGeometryCache_();
  bool geometryCacheHalf_() const;
  uint32_t geometryCacheStride_() const;
  uint32_t geometryCacheIndexCount_() const;
  zuBuffer* geometryCacheVertexBuffer_() const;
  // Binds the cache's buffers and draws its current frame.
  void drawGeometryCache_(zuDrawContext& argument);
  // Whether the eye lies in the mesh's world box (edges included).
  bool cameraInsideBounds_(const float* eye) const;
  void decalTextureName_(std::string& out) const;

  std::vector<PipelineSet> pipelineSets_;
  zuGrab<zuMesh> source_;
  zuDeviceObjectOwner<zuPipeline> blendShapePipeline_;
  zuGrab<zuBuffer> transformBuffers_[2];
  uint32_t transformOffset_ = 0;
  zuGrab<zuConstantBuffer> dynamicTransforms_;   // valid until the holder's next flush
  zuGrab<zuConstantBuffer> blendShapeConstants_;
  zuGrab<zuBuffer> blendShapeVertices_;
  std::vector<zuBlendShapeInstance*> blendShapeInstances_;
  zuGrab<zuBuffer> instanceBuffers_[2];
  zuGeometryCachePlayer* geometryCache_ = nullptr;
  std::vector<zuMesh*> instances_;
  std::vector<VisibleInstance> visible_;
  uint32_t instanceCount_ = 0;
  uint32_t instancingReserveCount_ = 0;
  uint32_t visibleCount_ = 0;
  int32_t worldStamp_ = 0;
  int32_t opaqueListStamp_ = 0;
  int32_t transparentListStamp_ = 0;
  uint32_t lastFrame_ = 0;
  zuHierarchyNode* node_ = nullptr;
  zuMeshElement* element_ = nullptr;
  zuModel* model_ = nullptr;
  float radiusScale_ = 0;
  const std::vector<zuJoint>* skeleton_ = nullptr;
  std::vector<zuHierarchyNode*> joints_;
  int32_t blendShapeStamp_ = 0;
  std::vector<zu::sg::zuMatrix> palette_;   // slot 0 the mesh's transposed matrix, slot 1 + j joint j's
  zu::sg::zuMatrix skeletonRoot_ = zu::sg::zuMatrix::identity();
  zu::sg::zuMatrix world_ = zu::sg::zuMatrix::identity();
  zu::sg::zuMatrix current_ = zu::sg::zuMatrix::identity();
  zu::sg::zuMatrix previous_ = zu::sg::zuMatrix::identity();   // transposed, as uploaded
  uint8_t billboardType_ = 0;
  uint32_t objectId_ = 0;
  uint32_t idColor_ = 0;
  uint32_t drawParameter_ = 0;
  bool constantsChanged_ = false;
  bool transformDirty_ = false;
  bool uploadBoth_ = false;
  int32_t indexSpan_ = 0;
  int32_t firstIndex_ = 0;
  uint32_t layer_ = 0;
  zuSceneCommonResourceHolder* common_ = nullptr;
  uint8_t stencilReference_ = 0;
  std::string decalName_;
};

}  // namespace zu::gfx::scene
