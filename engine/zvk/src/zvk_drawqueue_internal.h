#pragma once

// The draw queue's object: state, arrays, batch records, work sets and caches. Only the queue's own
// sources and its tests include this header.

#include <cmath>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <memory>
#include <unordered_map>
#include <vector>

#include "zu/foundation/array.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/crc.h"
#include "zu/pack/packformat.h"
#include "zu/zvk/drawqueue.h"

namespace zvk {

inline constexpr int32_t kVertexCount = 2730;     // 65520 bytes of GPU vertices per work set
inline constexpr int32_t kIndexCount = 13650;     // 27300 bytes of indices per work set
inline constexpr int32_t kWorkSetCount = 8;
inline constexpr int32_t kBatchesPerWorkSet = 32;
inline constexpr int32_t kTextureSlotCount = 4;
inline constexpr uint16_t kRestartIndex = 0xFFFF;
inline constexpr int32_t kRenderPassMaxAge = 10;   // presents without use before a pass is released
// Runs of one texture slot a batch of several textures keeps; a batch of more is drawn whole.
inline constexpr int32_t kMaxSlotRuns = 16;

// The vertex-buffer layout: position, (u, v, slot, 0) as half floats, colour as bytes.
struct GpuVertex {
  float x, y, z;
  uint16_t u, v, slot, zero;
  uint8_t color[4];
};
static_assert(sizeof(GpuVertex) == 24);

#ifdef __SSE2__
// zuFloatToHalf of u and v of four vertices, u in the low half of each 32-bit lane, when each value
// is a normal half or rounds to 0 (the usual texture coordinates); false otherwise.
template <class V>
inline bool halfCoordsFast(const V* p, __m128i& uv) {
  const auto lanes = [](__m128i bits, __m128i& out) {
    const __m128i magnitude = _mm_and_si128(bits, _mm_set1_epi32(0x7FFFFFFF));
    const __m128i normal = _mm_and_si128(_mm_cmpgt_epi32(magnitude, _mm_set1_epi32((113 << 23) - 1)),
                                         _mm_cmplt_epi32(magnitude, _mm_set1_epi32(0x7F800000)));
    const __m128i zero = _mm_cmplt_epi32(magnitude, _mm_set1_epi32(102 << 23));
    if (_mm_movemask_epi8(_mm_or_si128(normal, zero)) != 0xFFFF) return false;
    __m128i h = _mm_srli_epi32(_mm_add_epi32(magnitude, _mm_set1_epi32(0x1000 - (112 << 23))), 13);
    const __m128i over = _mm_cmpgt_epi32(h, _mm_set1_epi32(0x7BFF));
    h = _mm_or_si128(_mm_andnot_si128(over, h), _mm_and_si128(over, _mm_set1_epi32(0x7C00)));
    const __m128i sign = _mm_and_si128(_mm_srli_epi32(bits, 16), _mm_set1_epi32(0x8000));
    // Sign-extended from 16 bits, so that the signed pack below keeps every bit.
    out = _mm_srai_epi32(_mm_slli_epi32(_mm_and_si128(_mm_or_si128(h, sign), normal), 16), 16);
    return true;
  };
  const auto pair = [p](int i) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&p[i].u)); };
  __m128i first, second;
  if (!lanes(_mm_unpacklo_epi64(pair(0), pair(1)), first) || !lanes(_mm_unpacklo_epi64(pair(2), pair(3)), second))
    return false;
  uv = _mm_packs_epi32(first, second);
  return true;
}
#endif

// zuFloatToHalf of u and v of four vertices, u in the low half of each word.
template <class V>
inline void halfCoords(const V* p, uint32_t uv[4]) {
#ifdef __SSE2__
  __m128i fast;
  if (halfCoordsFast(p, fast)) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(uv), fast);
    return;
  }
#endif
  for (int i = 0; i < 4; ++i) uv[i] = uint32_t(zuFloatToHalf(p[i].u)) | uint32_t(zuFloatToHalf(p[i].v)) << 16;
}

// The bounding box of points, grown a point at a time as `if (p < lo) lo = p` and `if (p > hi) hi = p`
// would: a NaN coordinate leaves the box as it is.
class Box {
 public:
#ifdef __SSE2__
  template <class V>
  void add(const V& p) {
    const __m128 v = _mm_loadu_ps(&p.x);   // x, y, z, and u, whose lane is never read
    lo_ = _mm_min_ps(v, lo_);
    hi_ = _mm_max_ps(v, hi_);
  }
  void get(float lo[3], float hi[3]) const {
    float l[4], h[4];
    _mm_storeu_ps(l, lo_);
    _mm_storeu_ps(h, hi_);
    std::memcpy(lo, l, 3 * sizeof(float));
    std::memcpy(hi, h, 3 * sizeof(float));
  }

 private:
  __m128 lo_ = _mm_set1_ps(INFINITY), hi_ = _mm_set1_ps(-INFINITY);
#else
  template <class V>
  void add(const V& p) {
    const float v[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) {
      if (v[k] < lo_[k]) lo_[k] = v[k];
      if (v[k] > hi_[k]) hi_[k] = v[k];
    }
  }
  void get(float lo[3], float hi[3]) const {
    std::memcpy(lo, lo_, sizeof(lo_));
    std::memcpy(hi, hi_, sizeof(hi_));
  }

 private:
  float lo_[3] = {INFINITY, INFINITY, INFINITY}, hi_[3] = {-INFINITY, -INFINITY, -INFINITY};
#endif
};

// The shaders' constant block, filled by push constants.
struct ConstantBlock {
  float viewProjection[16];   // the aspect-adjusted view-projection, rows in order
  float colorCorrect[3][4];
  float params[4];            // alpha reference, alpha bias, alpha scale, 0
};
static_assert(sizeof(ConstantBlock) == 128);

// The vertices or indices being queued, written straight into the upload area of the work set they
// go with (the submission's replay reads them in place): the calls of a fixed-capacity array over
// storage it does not own, never more than N elements.
template <class T, int32_t N>
class UploadArray {
 public:
  void attach(T* storage) {
    data_ = storage;
    size_ = 0;
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  // Keeps the first `count` elements (no more than there are).
  void truncate(size_t count) {
    if (count < size_) size_ = uint32_t(count);
  }
  // New elements are left for the caller to write.
  void resizeForOverwrite(size_t count) {
    if (!zuASSERT(count <= size_t(N))) count = size_t(N);
    size_ = uint32_t(count);
  }

 private:
  T* data_ = nullptr;
  uint32_t size_ = 0;
};

// Consecutive primitives of a batch that read one texture slot (-1: none), as a range of its indices.
struct SlotRun {
  uint16_t firstIndex;
  uint16_t indexCount;
  int16_t slot;
  bool operator==(const SlotRun&) const = default;
};

struct Batch {
  zvkDescriptorSetData* descriptorSet;
  zvkPipelineData* pipeline;
  zvkRenderPassData* renderPass;
  uint32_t firstIndex;
  uint32_t indexCount;   // 0 for a clear-only batch
  ConstantBlock constants;
  zvkViewport viewport;
  zvkRect2D scissor;
  zvkClearValue clearColor, clearDepth;
  uint8_t clearColorFlag, clearDepthFlag;
  // A batch of several textures is drawn as its runs (runCount > 0), each by a stage that reads one
  // texture or none: a software GPU runs every branch of the four-slot stage, reading all four
  // textures for every pixel. `pipeline` then draws the textured runs, each over the set of its
  // slot's texture, and `flatPipeline` the untextured ones.
  SlotRun runs[kMaxSlotRuns];
  uint32_t runCount;
  zvkDescriptorSetData* slotSets[kTextureSlotCount];   // made on first use, kept as descriptorSet is
  zvkPipelineData* flatPipeline;
};

struct WorkSet {
  Batch batches[kBatchesPerWorkSet];
  zvkBufferData* vertexBuffer;
  zvkBufferData* indexBuffer;
  // What the set's submission uploads into its buffers, read in place by its replay: written only
  // while the set is current, which it becomes once its last replay is done.
  GpuVertex* uploadVertices;
  uint16_t* uploadIndices;
  uint32_t lastCount;   // index count of the last batch closed in this set
  uint32_t nextFirst;   // first index of the next batch
  zvkCommandBufferData* commandBuffer;
  uint32_t batchCount;
  uint8_t inFlight;
};

struct AttribRecord {
  uint32_t flags;
  Texture* color;
  Texture* depth;
  zvkViewport viewport;
};

// Cache keys are compared whole; their CRC-32 only picks the bucket. Each key is built zero-filled
// so that padding never differs.
struct SamplerKey {
  uint32_t filter, addressMode;
  bool operator==(const SamplerKey&) const = default;
};
struct RenderPassKey {
  uint64_t colorSerial;   // creation serials: a texture made at a freed address is another key
  uint64_t depthSerial;
  zvkTextureDesc colorDesc;
  bool operator==(const RenderPassKey& o) const { return std::memcmp(this, &o, sizeof(*this)) == 0; }
};
struct PipelineKey {
  uint32_t depthState, cullMode, topology, blendFunc, colorWriteMask, pixelStage;
  bool operator==(const PipelineKey&) const = default;
};
struct KeyHash {
  template <class K>
  size_t operator()(const K& key) const {
    return zuCrc32(&key, sizeof(key), 0);
  }
};
struct CachedRenderPass {
  zvkRenderPassData* renderPass;
  uint32_t lastUse;   // present index
};

// The blend row of a BlendFunc value: the colour target's equation and the fragment shader's alpha
// reference and bias.
struct BlendRow {
  zvkColorBlendAttachment attachment;
  float alphaReference;
  float alphaBias;
};
BlendRow blendRow(int32_t func);

// The scissor a batch is drawn with: its intersection with the viewport rectangle (zero-sized when
// they do not meet).
zvkRect2D appliedScissor(const zvkViewport& viewport, const zvkRect2D& scissor);

// The built-in box and sphere meshes, made once. The box's corner i has negative x for bit 2, negative
// y for bit 1, negative z for bit 0; the sphere is an icosahedron with each face split into four.
struct ShapeGeometry {
  struct Point {
    float x, y, z;
  };
  static constexpr int32_t kSphereVertexCount = 42;
  std::vector<Point> box;             // 8 corners of the cube from -1 to 1
  std::vector<uint16_t> boxSolid;     // two triangle strips
  std::vector<uint16_t> boxWire;      // four line strips over the 12 edges
  std::vector<Point> sphere;          // 42 unit vectors
  std::vector<uint16_t> sphereSolid;  // triangle strips, 80 triangles
  std::vector<uint16_t> sphereWire;   // one line per edge, 120 edges
};
const ShapeGeometry& shapeGeometry();

class DrawQueueImpl final : public DrawQueue {
 public:
  // ---- state (defaults as after creation) ----
  char tag[8] = {};
  Instance* instance = nullptr;
  uint32_t lastPresentIndex = ~0u;
  zvkClearValue clearColor{}, clearDepth{};
  uint8_t clearColorFlag = 0, clearDepthFlag = 0;
  Texture* colorAttachment = nullptr;
  Texture* depthAttachment = nullptr;
  zvkViewport viewport{0, 0, 1, 1, 0.0f, 1.0f};
  zvkRect2D scissor{0, 0, 0, 0};
  int32_t blendFunc = BLEND_NONE;
  uint32_t colorWriteMask = 15;
  float alphaScale = 1.0f;
  int32_t topology = -1;
  uint32_t cullMode = uint32_t(zvkCullMode::BACK);
  int32_t depthState = DEPTH_NONE;
  float viewProjection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float colorCorrect[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}};
  // Derived from the view-projection whenever it changes; the identity it starts with is orthographic.
  // Starting at 0 would stretch an identity (clip-space) draw made before any other view-projection
  // by the viewport's aspect, since setting the identity again changes nothing and so derives nothing.
  uint8_t orthographic = 1;
  uint8_t adjustAspectRatio = 1;
  zuVector camera{0, 0, 0, 1};
  float cameraAngle = 0.0f;
  zvkShaderData* vertexShader = nullptr;
  // Pixel stages by the textures a batch binds: all four slots, slot 0 alone, none.
  enum PixelStage : uint32_t { kFourTextures, kOneTexture, kNoTexture, kPixelStageCount };
  zvkShaderData* fragmentShaders[kPixelStageCount] = {};
  Texture* dummyTexture = nullptr;
  Texture* fontTexture = nullptr;
  Texture* slotTextures[kTextureSlotCount] = {};
  zvkSamplerData* slotSamplers[kTextureSlotCount] = {};
  uint32_t samplerFilter = uint32_t(zvkFilter::LINEAR);
  uint32_t samplerAddressMode = uint32_t(zvkAddressMode::REPEAT);
  zvkSamplerData* currentSampler = nullptr;   // of the sampler state; null until looked up
  std::unordered_map<SamplerKey, zvkSamplerData*, KeyHash> samplerCache{8};
  std::unordered_map<RenderPassKey, CachedRenderPass, KeyHash> renderPassCache{8};
  std::unordered_map<PipelineKey, zvkPipelineData*, KeyHash> pipelineCache{8};
  // The upload areas of every work set, in one block each.
  std::unique_ptr<GpuVertex[]> uploadVertexBlock;
  std::unique_ptr<uint16_t[]> uploadIndexBlock;
  // The current work set's upload areas.
  UploadArray<GpuVertex, kVertexCount> vertices;
  UploadArray<uint16_t, kIndexCount> indices;
  // Where the open batch's data begins in the arrays, for dropping it.
  uint32_t openFirstVertex = 0;
  uint32_t openFirstIndex = 0;
  // The open batch's runs of one slot; kMaxSlotRuns + 1 once it has more.
  SlotRun openRuns[kMaxSlotRuns] = {};
  uint32_t openRunCount = 0;
  WorkSet workSets[kWorkSetCount] = {};
  int32_t currentWorkSet = 0;
  zuArray<AttribRecord, 16> attribStack;

  // ---- the common path and the GPU side ----
  static DrawQueueImpl* of(DrawQueue* q) { return static_cast<DrawQueueImpl*>(q); }
  static const DrawQueueImpl* of(const DrawQueue* q) { return static_cast<const DrawQueueImpl*>(q); }

  // Stores a state value; a changed one closes the open batch first.
  template <class T>
  void change(T& field, T value) {
    if (field == value) return;
    closeBatch(false);
    field = value;
  }

  bool createObjects();
  void destroyObjects();
  zvkStatus setAttachmentImpl(Texture* color, Texture* depth, bool force);
  void setViewProjectionImpl(const float* m);
  void setCameraImpl(const zuVector3& position, float angle);
  // V is Vertex or ByteColorVertex.
  template <class V>
  void addPrimitive(int32_t topology, const V* vertices, int32_t count, const uint16_t* indexList,
                    int32_t indexCount, Texture* texture);
  // The view-projection as primitives are culled and batches drawn with it.
  void adjustedViewProjection(float out[16]) const;
  template <class V>
  bool culled(const V* vertices, int32_t count) const;
  // Whether every corner of the box lies outside one plane of the view volume.
  bool culledBox(const Box& box) const;
  // A strip of four untextured vertices of one colour that covers the whole target and writes the
  // same value at every pixel, whatever was there, is queued as a clear of the target to that value
  // (true); a software GPU clears without running a pixel stage over every pixel.
  bool queuedAsClear(const ByteColorVertex* vertices, int32_t count, Texture* texture);
  // The texture slot of the open batch for `texture` (-2 without one), closing the batch when all
  // slots hold other textures.
  float takeSlot(Texture* texture);
  // A primitive of `slot` (negative: untextured) queued at indices [first, end) of the open batch.
  void noteRun(float slot, uint32_t first, uint32_t end);
  template <class V>
  void addJoinedQuads(const V* vertices, int32_t quads, Texture* texture);
  void closeBatch(bool force);
  void submitWorkSet();
  // Makes the next work set current: waits for its last replay and queues into its upload areas.
  void advanceWorkSet();
  void submitForRoom();
  void dropOpenBatch(const char* why);
  void waitCurrent();
  zvkSamplerData* getSampler(uint32_t filter, uint32_t addressMode);
  zvkDescriptorSetData* getDescriptorSet(Batch& batch);
  // The one-texture sets of the slots the open batch's runs read, for the batch being closed; frees
  // the slots as getDescriptorSet does. False when a set cannot be made.
  bool getSlotDescriptorSets(Batch& batch);
  zvkPipelineData* getPipeline(PixelStage stage = kFourTextures);
  // The stage for the textures now in the slots (filled from slot 0 on).
  PixelStage slotsPixelStage() const;
  zvkRenderPassData* getRenderPass(Texture* colorTarget);

  // ---- shapes and text ----
  void drawLineSegmentImpl(const zuVector& a, const zuVector& b, bool arrow, const zvkColor& color);
  void drawTextLabelImpl(const zuVector& position, const char* text, float size, const zvkColor& color);
  void drawTextLabel3DImpl(const zuVector& position, const char* text, float size, const zvkColor& color);
};

}  // namespace zvk
