#pragma once

// The record a rendering pass hands by pointer to every draw callback: which phase runs, the frame,
// the queues to gather into, the views to cull by, the context to record on and the indirect-draw
// arrays to fill. A pass copies it for each worker job; a null queue or view means "none".

#include <cstdint>

#include "zu/sg/transformpiece.h"

class zuBuffer;
class zuContext;
class zuCullingView;
class zuDevice;
class zuPipeline;
class zuRenderContext;
class zuRenderQueue;
class zuRenderQueueSet;
class zuTexture;
class zuToolkitResourceHolder;

// Render-pass kinds: the pass a pipeline is built for, and the phase a draw callback runs.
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

struct zuRenderArgument {
  static constexpr uint32_t kMaxCascades = 4;

  zuDevice* device = nullptr;
  uint32_t frameId = 0;   // its lowest bit is the frame parity
  uint32_t phase = 0;

  // Gathering (phase 0).
  zuRenderQueueSet* mainQueueSet = nullptr;
  zuRenderQueueSet* shadowQueueSets[kMaxCascades] = {};
  uint32_t shadowQueueSetCount = 0;
  zuRenderQueue* transparentQueue = nullptr;
  zuRenderQueue* transparentLateQueue = nullptr;   // blended batches of elements with render timing 1
  zuRenderQueue* decalClearQueue = nullptr;
  zuRenderQueue* customOpaqueQueue = nullptr;
  zuRenderQueue* customPickQueue1 = nullptr;
  zuRenderQueue* customPickQueue2 = nullptr;
  zuRenderQueue* colorOnlyQueue = nullptr;
  zuRenderQueue* indirectQueue = nullptr;
  const zuCullingView* cullingView = nullptr;
  const zuCullingView* cascadeViews[kMaxCascades] = {};
  uint32_t cascadeCount = 0;

  // Recording.
  zuContext* context = nullptr;
  zuToolkitResourceHolder* resourceHolder = nullptr;
  zuRenderContext* renderContext = nullptr;
  zu::sg::zuMatrix viewMatrix = zu::sg::zuMatrix::identity();
  float cameraPosition[4] = {0, 0, 0, 1};
  float cameraBasis[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};   // the camera's X, Y, Z axes
  zu::sg::zuMatrix lightViewMatrix = zu::sg::zuMatrix::identity();
  float lightPosition[4] = {0, 0, 0, 1};
  zuTexture* textureSlot15 = nullptr;

  // Statistics the draws count up.
  uint32_t drawCount = 0;
  uint64_t totalIndices = 0;

  // Indirect draws (phases 0 and 22): the GPU argument buffer (null: direct draws) and the CPU arrays
  // filled for it, with their running offsets.
  zuBuffer* indirectBuffer = nullptr;
  uint32_t* indirectArgs = nullptr;   // 20 bytes per draw
  uint32_t indirectArgsOffset = 0;    // bytes
  int32_t drawIndirectIndex = 0;
  float* spheres = nullptr;           // 16 bytes per draw
  uint8_t* drawRecords = nullptr;     // 32 bytes per draw, from draw index 1
  uint32_t drawRecordsOffset = 0;
  uint32_t* objectIds = nullptr;
  uint32_t* idColors = nullptr;

  uint32_t refractionOnly = 0;   // bit 0: phases 2, 7, 8 and 9 draw only refraction batches
  bool useAltPipeline = false;   // phases 7 and 8 draw with the depth-writing main pipeline
  uint32_t displayMode = 0;      // zuMeshDisplayMode
  bool lightweightConstants = false;
  int32_t forcedLod = -1;        // negative: by distance
  float viewLodBias = 0;
  float shadowLodBias = 0;

  // The decal pass (phases 16-18): the current decal's matrices, and the pipeline phase 16 chose.
  uint8_t decalData[96] = {};
  zuPipeline* decalPipelineOut = nullptr;
};
