#pragma once

// On-disk records of ".scn" model files, shared by the loader, the scene baker and the tests' file
// builders. Every record is little-endian and packed; the offsets are fixed by the format and checked
// below, so a record is copied from a file as a block.

#include <cstddef>
#include <cstdint>

namespace zuScene {

// The version the loader was written for; newer files load with a note, older ones are refused.
constexpr int kVersion = 25;

// CRC-32 of the tag names the loader checks (files may store the tags by CRC alone).
constexpr uint32_t kTagScene = 0x18B8C0DE;
constexpr uint32_t kTagNode = 0x254D477B;
constexpr uint32_t kTagVertexBuffer = 0x165BA071;
constexpr uint32_t kTagElementIDs = 0xEB10291E;
constexpr uint32_t kTagExtraData = 0xDBA35D8D;
// Key of the element-ID table (no text is stored for it).
constexpr uint32_t kKeyElementIDs = 0xA44D2ACE;

}  // namespace zuScene

namespace zuScene {

// Vertex layouts of mesh streams (the GPU layer's zuVertexFormat is the input-layout object, a
// different thing). The stream of a mesh without blend shapes is MIXED: raw vertex bytes whose layout
// the mesh header's format names; a stream with blend shapes holds whole vertices.
enum class VertexFormat : uint8_t {
  FULL = 0,            // 48 bytes: float3 position, float3 normal, float4 tangent, float2 uv
  FULL_SKINNED = 1,    // 60 bytes: FULL, then u8 x 4 joint indices and f32 x 2 weights
  HALF = 2,            // 36 bytes: float3 position, half4 normal, half4 tangent, float2 uv
  HALF_SKINNED = 3,    // 48 bytes: HALF, then u8 x 4 joint indices and half4 weights
  MIXED = 4,
};

// Bytes per vertex of a format; 0 for MIXED and for unknown values.
constexpr uint32_t vertexStride(int format) {
  switch (format) {
  case 0:
  case 3: return 48;
  case 1: return 60;
  case 2: return 36;
  default: return 0;
  }
}

}  // namespace zuScene

#pragma pack(push, 1)

// A node of the model's hierarchy as the file and the resource keep it. The three texts live in
// `pool`; a near pointer is the distance in bytes from the pointer field itself to its text (0: none).
struct zuNodeHeaderBlock {
  uint16_t name;
  uint16_t layer;
  uint16_t cullMask;
  uint16_t nodeIndex;
  uint32_t uid;
  uint16_t parentUid;
  uint16_t childCount;
  uint32_t idColor;
  uint32_t flags;
  float nodeAlpha;
  float localScaling[3];
  float localRotation[3];
  float localTranslation[3];
  float jointOrient[3];
  int32_t rotationOrder;
  float scalePivot[3];
  float scaleOffset[3];
  float rotatePivot[3];
  float rotateOffset[3];
  char pool[128];
};

struct zuMeshHeader {
  uint8_t instanceID[16];
  uint16_t nodeIndex;
  uint16_t skeletonIndex;
  float boundingRadius;
  float boundingOffset[16];
  float aabbMin[3];
  uint32_t reserved0;
  float aabbMax[3];
  uint32_t reserved1;
  int8_t vStreamIndex;
  uint8_t vertexFormat;
  uint8_t blendShapeCount;
  uint8_t drawBlockCount;
  uint32_t vertexCount;
  uint8_t flags;   // bits 0-2 billboard type, 3 render timing, 4 node attach, 5 particle, 6 fade
  uint8_t lod;     // 255: none
  uint16_t reserved2;
  float sortOffset;
  float particleSize;
  float particleTwistFactor;
  float fadeStart;
  float fadeRange;
  float fadePower;
  float particleScaleFactor;
  char geometryCacheFile[256];
};

struct zuDrawBlock {
  uint32_t materialIndex;   // a material ID, 0xFFFFFFFF none
  int32_t iStreamIndex;     // -1 none
  uint32_t indexCount;
  uint32_t indexOffset;
};

#pragma pack(pop)

static_assert(sizeof(zuNodeHeaderBlock) == 256);
static_assert(offsetof(zuNodeHeaderBlock, nodeIndex) == 6);
static_assert(offsetof(zuNodeHeaderBlock, uid) == 8);
static_assert(offsetof(zuNodeHeaderBlock, parentUid) == 12);
static_assert(offsetof(zuNodeHeaderBlock, childCount) == 14);
static_assert(offsetof(zuNodeHeaderBlock, idColor) == 16);
static_assert(offsetof(zuNodeHeaderBlock, flags) == 20);
static_assert(offsetof(zuNodeHeaderBlock, nodeAlpha) == 24);
static_assert(offsetof(zuNodeHeaderBlock, localScaling) == 28);
static_assert(offsetof(zuNodeHeaderBlock, localRotation) == 40);
static_assert(offsetof(zuNodeHeaderBlock, localTranslation) == 52);
static_assert(offsetof(zuNodeHeaderBlock, jointOrient) == 64);
static_assert(offsetof(zuNodeHeaderBlock, rotationOrder) == 76);
static_assert(offsetof(zuNodeHeaderBlock, scalePivot) == 80);
static_assert(offsetof(zuNodeHeaderBlock, scaleOffset) == 92);
static_assert(offsetof(zuNodeHeaderBlock, rotatePivot) == 104);
static_assert(offsetof(zuNodeHeaderBlock, rotateOffset) == 116);
static_assert(offsetof(zuNodeHeaderBlock, pool) == 128);

static_assert(sizeof(zuMeshHeader) == 416);
static_assert(offsetof(zuMeshHeader, nodeIndex) == 16);
static_assert(offsetof(zuMeshHeader, skeletonIndex) == 18);
static_assert(offsetof(zuMeshHeader, boundingRadius) == 20);
static_assert(offsetof(zuMeshHeader, boundingOffset) == 24);
static_assert(offsetof(zuMeshHeader, aabbMin) == 88);
static_assert(offsetof(zuMeshHeader, aabbMax) == 104);
static_assert(offsetof(zuMeshHeader, vStreamIndex) == 120);
static_assert(offsetof(zuMeshHeader, vertexFormat) == 121);
static_assert(offsetof(zuMeshHeader, blendShapeCount) == 122);
static_assert(offsetof(zuMeshHeader, drawBlockCount) == 123);
static_assert(offsetof(zuMeshHeader, vertexCount) == 124);
static_assert(offsetof(zuMeshHeader, flags) == 128);
static_assert(offsetof(zuMeshHeader, lod) == 129);
static_assert(offsetof(zuMeshHeader, sortOffset) == 132);
static_assert(offsetof(zuMeshHeader, particleSize) == 136);
static_assert(offsetof(zuMeshHeader, particleTwistFactor) == 140);
static_assert(offsetof(zuMeshHeader, fadeStart) == 144);
static_assert(offsetof(zuMeshHeader, fadeRange) == 148);
static_assert(offsetof(zuMeshHeader, fadePower) == 152);
static_assert(offsetof(zuMeshHeader, particleScaleFactor) == 156);
static_assert(offsetof(zuMeshHeader, geometryCacheFile) == 160);
static_assert(sizeof(zuDrawBlock) == 16);
