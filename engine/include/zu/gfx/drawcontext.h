#pragma once

// The record a rendering pass hands by pointer to every draw callback: which draw mode runs, the
// frame, the queues to gather into, the views to cull by, the context to record on, the shared
// resources and the per-frame data arrays to fill. A pass copies it by value for each recording job;
// a null queue or view means "none".

#include <cstdint>

#include "zu/sg/transformpiece.h"

class zuBuffer;
class zuContext;
class zuCullingView;
class zuDevice;
class zuPipeline;
struct zuPBRSharedResources;
class zuRenderQueue;
class zuRenderQueueSet;
class zuRenderStateSet;
class zuSceneCommonResourceHolder;
class zuTexture;
class zuToolkitResourceHolder;

// Render-pass kinds: the pass a pipeline is built for, and the draw mode a draw callback runs in.
enum zuRenderPhase : uint32_t {
  zuPHASE_COLLECTING = 0,
  zuPHASE_OCCLUSION_QUERY = 1,
  zuPHASE_ZPREPASS = 2,
  zuPHASE_RENDER_TO_SINGLE_SHADOWMAP_0 = 3,
  zuPHASE_RENDER_TO_SINGLE_SHADOWMAP_1 = 4,
  zuPHASE_RENDER_TO_SINGLE_SHADOWMAP_2 = 5,
  zuPHASE_RENDER_TO_SINGLE_SHADOWMAP_3 = 6,
  zuPHASE_RENDER_TO_GBUFFER = 7,
  zuPHASE_RENDER_TO_FORWARD = 8,
  zuPHASE_RENDER_TO_ABUFFER = 9,
  zuPHASE_RENDER_TO_SKY = 10,
  zuPHASE_RENDER_TO_SKY_SEPARATE = 11,
  zuPHASE_RENDER_TO_LOCALCUBE = 12,
  zuPHASE_RENDER_TO_HUDBUFFER = 13,
  zuPHASE_RENDER_TO_REFRACTIONBUFFER = 14,
  zuPHASE_RENDER_LIGHTWEIGHT = 15,
  zuPHASE_RENDER_TO_DECALTEXTURE_SETUP = 16,
  zuPHASE_RENDER_TO_DECALTEXTURE_ZPREPASS = 17,
  zuPHASE_RENDER_TO_DECALTEXTURE_DRAW = 18,
  zuPHASE_CLEAR_DECALTEXTURE = 19,
  zuPHASE_CLEAR_SKYDOMEPOSITION = 20,
  zuPHASE_SETUP = 21,
  zuPHASE_UPDATE_BUFFER = 22,
  zuPHASE_USERDEFINE_START = 23,
};

// "COLLECTING" ... "USERDEFINE_START"; "(UNDEFINED)" for any other number.
const char* zuRenderPhaseName(uint32_t phase);

struct zuDrawContext {
  static constexpr uint32_t kMaxCascades = 4;
  static constexpr uint32_t kReservedRecordBytes = 32;   // record 0 of buffer B

  zuDevice* device = nullptr;
  uint32_t frameNumber = 0;   // its lowest bit is the frame parity
  uint32_t drawMode = 0;      // a zuRenderPhase

  // Gathering (draw mode 0).
  zuRenderQueueSet* mainQueueSet = nullptr;   // the G-buffer queue set
  zuRenderQueueSet* shadowQueueSets[kMaxCascades] = {};
  uint32_t shadowQueueSetCount = 0;
  zuRenderQueue* transparentQueue = nullptr;
  zuRenderQueue* transparentLateQueue = nullptr;   // blended batches of elements with render timing 1
  zuRenderQueue* decalClearQueue = nullptr;        // the early queue, drawn in draw mode 19
  zuRenderQueue* customOpaqueQueue = nullptr;
  zuRenderQueue* customPickQueue1 = nullptr;
  zuRenderQueue* customPickQueue2 = nullptr;
  zuRenderQueue* colorOnlyQueue = nullptr;
  zuRenderQueue* indirectQueue = nullptr;          // the preparation queue, drawn in draw mode 22
  zuRenderQueue* skyQueue = nullptr;
  zuRenderQueue* forwardQueue = nullptr;
  const zuCullingView* cullingView = nullptr;
  const zuCullingView* cascadeViews[kMaxCascades] = {};
  uint32_t cascadeCount = 0;

  // Recording.
  zuContext* context = nullptr;   // each job's copy records on that job's context
  zuToolkitResourceHolder* resourceHolder = nullptr;
  zuSceneCommonResourceHolder* sceneCommonResources = nullptr;
  zuRenderStateSet* renderStates = nullptr;
  zuPBRSharedResources* sharedResources = nullptr;   // the pass's shared resource table
  zu::sg::zuMatrix viewMatrix = zu::sg::zuMatrix::identity();
  zu::sg::zuMatrix inverseViewMatrix = zu::sg::zuMatrix::identity();   // the camera's world transform
  zu::sg::zuMatrix projectionMatrix = zu::sg::zuMatrix::identity();
  zu::sg::zuMatrix lightViewMatrix = zu::sg::zuMatrix::identity();
  zu::sg::zuMatrix inverseLightViewMatrix = zu::sg::zuMatrix::identity();
  zu::sg::zuMatrix lightToCascadeMatrix = zu::sg::zuMatrix::identity();   // Lv^-1 x the cascade's view-projection
  float cameraPosition[4] = {0, 0, 0, 1};                                   // the eye point
  float cameraBasis[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};   // the camera's X, Y, Z axes
  float lightPosition[4] = {0, 0, 0, 1};
  zuTexture* textureSlot15 = nullptr;

  // Counters the draws add to; the owner resets and sums them (a recording job's copy counts its own).
  uint32_t drawCount = 0;      // items drawn
  uint64_t totalIndices = 0;   // the second count: indices drawn

  // Arrays the items own: cleared before the early queue and after the G-buffer step.
  void* firstItemArray = nullptr;
  void* secondItemArray = nullptr;

  // Per-frame data (draw modes 0 and 22): the GPU argument buffer A (null: direct draws), the
  // draw-parameter buffer B, buffer C, and their CPU arrays, with the fill counts that gathering
  // appends to (appendDraw).
  zuBuffer* indirectBuffer = nullptr;
  uint32_t* indirectArgs = nullptr;   // array A: 20 bytes per draw
  uint32_t indirectArgsOffset = 0;    // A's fill, bytes
  int32_t drawIndirectIndex = 0;      // elements used in arrays C and D
  float* spheres = nullptr;           // 16 bytes per draw
  zuBuffer* drawParameterBuffer = nullptr;
  uint8_t* drawRecords = nullptr;     // array B: 32 bytes per draw, from draw index 1
  uint32_t drawRecordsOffset = 0;     // B's fill, bytes (the frame starts it at kReservedRecordBytes)
  zuBuffer* bufferC = nullptr;
  uint32_t* objectIds = nullptr;      // array C
  uint32_t* idColors = nullptr;       // array D

  uint32_t refractionOnly = 0;   // bit 0: draw modes 2, 7, 8 and 9 draw only refraction batches
  bool useAltPipeline = false;   // draw modes 7 and 8 draw with the depth-writing main pipeline
  uint32_t displayMode = 0;      // zuMeshDisplayMode
  bool lightweightConstants = false;
  uint8_t early = 0;             // 0 while the preparation queue is drawn, 1 from the early queue on
  uint32_t viewKind = 0;
  uint32_t renderMode = 0;       // 0 full, 1 light-weight
  int32_t forcedLod = -1;        // the LOD mode less one; negative: by distance
  float viewLodBias = 0;
  float shadowLodBias = 0;
  uint32_t renderWidth = 0;
  uint32_t renderHeight = 0;

  // The decal pass (draw modes 16-18): the current decal's matrices, and the pipeline mode 16 chose;
  // the one-shot decal pass's sub-pass (0, or 0 to 2 when a model has decal textures of its own).
  uint8_t decalData[96] = {};
  zuPipeline* decalPipelineOut = nullptr;
  int32_t decalSubPass = 0;

  // A recording job's copy: every member as it is, on the job's context, marked read-only.
  zuDrawContext jobCopy(zuContext* jobContext) const;
  bool readOnly() const { return readOnly_; }

  // Takes room for one more draw in arrays A-D (argBytes in A, one record in B, one element in C and
  // D) and answers where: the offset into A and the draw's index. Only gathering appends: in any other
  // draw mode, or on a job's read-only copy, the line "<DEBUG_ASSERT> ..." is logged, nothing moves and
  // the answer is false (the arrays were sized by gathering's fill counts, and a job's copy is thrown
  // away with everything appended to it).
  bool appendDraw(uint32_t argBytes, uint32_t* argOffset, int32_t* drawIndex);

private:
  bool readOnly_ = false;
};

// The G-buffer step's eight recording jobs: jobs 0-3 take the static items, 4-7 the dynamic ones,
// each class split in four by integer division, the last job of a class taking the remainder.
struct zuItemRange {
  uint32_t first = 0;
  uint32_t last = 0;   // one past the last
  bool operator==(const zuItemRange&) const = default;
};
inline constexpr uint32_t kGBufferJobCount = 8;
inline constexpr uint32_t kGBufferJobsPerClass = 4;
// The range of job `job` (0-3) of a class of `count` items.
zuItemRange zuGBufferJobRange(uint32_t count, uint32_t job);

// Soft check after a job: its copy's per-frame arrays and fill counts are still the main context's.
// Logs "<DEBUG_ASSERT> a recording job changed its draw context's per-frame data" and answers false
// when one moved.
bool zuCheckJobCopyUnchanged(const zuDrawContext& main, const zuDrawContext& copy);
