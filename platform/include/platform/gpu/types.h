/*
 * Gives the GPU layer its shared vocabulary as plain data: creation records, view records,
 * pipeline-state records, flag words, limits and result codes. A caller fills in a record whose
 * defaults cover the common case, and the classes of the layer keep a copy of it, as the views and
 * the swap chain do with theirs. Flag sets are unscoped enums stored in uint32_t fields, while
 * exclusive choices are scoped enums. Calls report back through Result, which failed() tests by
 * sign.
 */
#pragma once

// Descriptions, flags and result codes of the GPU layer. They keep the shapes and numeric values of
// the Direct3D 11 / DXGI interface that the engine's back end was written against.

#include <cstdint>

#include "platform/gpu/format.h"

namespace platform::gpu {

using Result = int32_t;
constexpr Result kOk = 0;
constexpr Result kFalse = 1;                                       // "not yet": a query without its data
// The literal exceeds INT32_MAX, so the cast turns it negative: 0x80004005 becomes -2147467259.
// That set top bit is what failed() relies on.
constexpr Result kFail = static_cast<int32_t>(0x80004005u);
constexpr Result kInvalidArg = static_cast<int32_t>(0x80070057u);
constexpr Result kOutOfMemory = static_cast<int32_t>(0x8007000Eu);
constexpr Result kNotFound = static_cast<int32_t>(0x887A0002u);     // no such mode / output / buffer
constexpr Result kInvalidCall = static_cast<int32_t>(0x887A0001u);
// Negative like the real errors, so failed() is true for it. Code that polls must compare with
// this value first.
constexpr Result kWasStillDrawing = static_cast<int32_t>(0x887A000Au);
constexpr Result kUnsupported = static_cast<int32_t>(0x887A0004u);
// Tests the sign only, so kFalse (1) counts as success. A caller that needs the data of a query
// must compare with kOk instead.
constexpr bool failed(Result r) { return r < 0; }

// The largest textures the layer makes: 2-D sides (and a volume's width and height), a volume's depth,
// and layers of an array.
constexpr uint32_t kMaxTextureSize = 16384;
constexpr uint32_t kMaxTextureDepth = 2048;
// Cube faces count as layers, so a cube array holds at most 341 cubes (341 × 6 = 2046).
constexpr uint32_t kMaxTextureArraySize = 2048;

enum class Usage : uint32_t { DEFAULT = 0, IMMUTABLE = 1, DYNAMIC = 2, STAGING = 3 };

// Unscoped with a fixed type, so flags combine with | straight into the uint32_t bindFlags fields
// without a cast.
enum BindFlag : uint32_t {
  BIND_VERTEX_BUFFER = 0x1, BIND_INDEX_BUFFER = 0x2, BIND_CONSTANT_BUFFER = 0x4, BIND_SHADER_RESOURCE = 0x8,
  BIND_STREAM_OUTPUT = 0x10, BIND_RENDER_TARGET = 0x20, BIND_DEPTH_STENCIL = 0x40, BIND_UNORDERED_ACCESS = 0x80,
};
enum CpuAccessFlag : uint32_t { CPU_ACCESS_WRITE = 0x10000, CPU_ACCESS_READ = 0x20000 };
enum ResourceMiscFlag : uint32_t {
  RESOURCE_MISC_GENERATE_MIPS = 0x1, RESOURCE_MISC_TEXTURECUBE = 0x4, RESOURCE_MISC_DRAWINDIRECT_ARGS = 0x10,
  RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS = 0x20, RESOURCE_MISC_BUFFER_STRUCTURED = 0x40,
};

// These are modes, not bits, although READ | WRITE happens to equal READ_WRITE. Masking misleads:
// WRITE_NO_OVERWRITE (5) & READ (1) is nonzero, so compare whole values.
enum class Map : uint32_t { READ = 1, WRITE = 2, READ_WRITE = 3, WRITE_DISCARD = 4, WRITE_NO_OVERWRITE = 5 };
enum MapFlag : uint32_t { MAP_FLAG_DO_NOT_WAIT = 0x100000 };

enum FormatSupport : uint32_t {
  FORMAT_SUPPORT_BUFFER = 0x1, FORMAT_SUPPORT_IA_VERTEX_BUFFER = 0x2, FORMAT_SUPPORT_IA_INDEX_BUFFER = 0x4,
  FORMAT_SUPPORT_TEXTURE2D = 0x20, FORMAT_SUPPORT_TEXTURE3D = 0x40, FORMAT_SUPPORT_TEXTURECUBE = 0x80,
  FORMAT_SUPPORT_SHADER_LOAD = 0x100, FORMAT_SUPPORT_SHADER_SAMPLE = 0x200,
  FORMAT_SUPPORT_SHADER_SAMPLE_COMPARISON = 0x400, FORMAT_SUPPORT_MIP = 0x1000,
  FORMAT_SUPPORT_RENDER_TARGET = 0x4000, FORMAT_SUPPORT_BLENDABLE = 0x8000, FORMAT_SUPPORT_DEPTH_STENCIL = 0x10000,
  FORMAT_SUPPORT_CPU_LOCKABLE = 0x20000, FORMAT_SUPPORT_DISPLAY = 0x80000,
  FORMAT_SUPPORT_TYPED_UNORDERED_ACCESS_VIEW = 0x2000000,
};

// The pointer is borrowed. Pitches are in bytes: row y of slice z starts at sysMem + z ×
// sysMemSlicePitch + y × sysMemPitch.
struct SubresourceData {
  const void* sysMem = nullptr;
  uint32_t sysMemPitch = 0;
  uint32_t sysMemSlicePitch = 0;
};

// Rows may be padded, so step from row to row by rowPitch and not by the width times the texel
// size.
struct MappedSubresource {
  void* data = nullptr;
  uint32_t rowPitch = 0;
  uint32_t depthPitch = 0;
};

// Half-open: right, bottom and back lie one past the last texel. A 2D region therefore needs front
// 0 and back 1; with the default back of 0 it is empty.
struct Box {
  uint32_t left = 0, top = 0, front = 0, right = 0, bottom = 0, back = 0;
};

struct BufferDesc {
  uint32_t byteWidth = 0;
  Usage usage = Usage::DEFAULT;
  uint32_t bindFlags = 0;
  uint32_t cpuAccessFlags = 0;
  uint32_t miscFlags = 0;
  uint32_t structureByteStride = 0;
};

struct SampleDesc {
  uint32_t count = 1;
  uint32_t quality = 0;
};

// Subresources number mipLevels × arraySize, with each cube face a layer of its own: one cube with
// 4 levels has 4 × 6 = 24.
struct Texture2DDesc {
  uint32_t width = 0, height = 0, mipLevels = 1, arraySize = 1;
  Format format = Format::UNKNOWN;
  SampleDesc sampleDesc;
  Usage usage = Usage::DEFAULT;
  uint32_t bindFlags = 0, cpuAccessFlags = 0, miscFlags = 0;
};

// A volume has no layers or samples. Texture stores it as a Texture2DDesc with arraySize 1 plus a
// separate depth, so its subresources are just its mip levels.
struct Texture3DDesc {
  uint32_t width = 0, height = 0, depth = 0, mipLevels = 1;
  Format format = Format::UNKNOWN;
  Usage usage = Usage::DEFAULT;
  uint32_t bindFlags = 0, cpuAccessFlags = 0, miscFlags = 0;
};

enum class ResourceDimension : uint32_t { UNKNOWN = 0, BUFFER = 1, TEXTURE1D = 2, TEXTURE2D = 3, TEXTURE3D = 4 };

// View dimensions share one numbering per view kind, as the interface they stand for does.
enum class SrvDimension : uint32_t {
  UNKNOWN = 0, BUFFER = 1, TEXTURE2D = 4, TEXTURE2DARRAY = 5, TEXTURE3D = 8, TEXTURECUBE = 9, TEXTURECUBEARRAY = 10,
  BUFFEREX = 11,
};
enum class RtvDimension : uint32_t { UNKNOWN = 0, BUFFER = 1, TEXTURE2D = 4, TEXTURE2DARRAY = 5, TEXTURE3D = 8 };
// Numbered differently from the other view kinds: TEXTURE2D is 3 here but 4 there. Casting a 2D
// value across from RtvDimension would yield TEXTURE2DARRAY, so convert by name.
enum class DsvDimension : uint32_t { UNKNOWN = 0, TEXTURE2D = 3, TEXTURE2DARRAY = 4 };
enum class UavDimension : uint32_t { UNKNOWN = 0, BUFFER = 1, TEXTURE2D = 4, TEXTURE2DARRAY = 5, TEXTURE3D = 8 };

constexpr uint32_t BUFFEREX_SRV_FLAG_RAW = 0x1;
constexpr uint32_t BUFFER_UAV_FLAG_RAW = 0x1;
// Shares the value 0x1 with the raw-buffer flags above; which one is meant depends on the record
// whose flags field holds it.
constexpr uint32_t DSV_READ_ONLY_DEPTH = 0x1;
constexpr uint32_t DSV_READ_ONLY_STENCIL = 0x2;

// One record per view kind; fields not used by a dimension are ignored. For textures: mip range
// (mostDetailedMip/mipLevels, or mipSlice) and layer range (firstArraySlice/arraySize; for a
// volume render target or UAV the range is of depth slices, arraySize ~0u meaning all).
struct ShaderResourceViewDesc {
  Format format = Format::UNKNOWN;
  SrvDimension viewDimension = SrvDimension::UNKNOWN;
  // ~0u means every level from mostDetailedMip down: with 10 levels and mostDetailedMip 3, that is
  // 7. Resolve it before doing arithmetic, since 3 + ~0u wraps to 2.
  uint32_t mostDetailedMip = 0, mipLevels = ~0u;
  // Counted in faces, so cubes 2 and 3 of an array are firstArraySlice 12, arraySize 12.
  uint32_t firstArraySlice = 0, arraySize = 1;   // cube arrays: first2DArrayFace, numCubes×6
  // Counted in elements, not bytes: with 16-byte elements, firstElement 4 starts at byte 64.
  uint32_t firstElement = 0, numElements = 0, flags = 0;   // buffers
};

struct RenderTargetViewDesc {
  Format format = Format::UNKNOWN;
  RtvDimension viewDimension = RtvDimension::UNKNOWN;
  uint32_t mipSlice = 0;
  uint32_t firstArraySlice = 0, arraySize = 1;
};

struct DepthStencilViewDesc {
  Format format = Format::UNKNOWN;
  DsvDimension viewDimension = DsvDimension::UNKNOWN;
  uint32_t flags = 0;
  uint32_t mipSlice = 0;
  uint32_t firstArraySlice = 0, arraySize = 1;
};

struct UnorderedAccessViewDesc {
  Format format = Format::UNKNOWN;
  UavDimension viewDimension = UavDimension::UNKNOWN;
  uint32_t mipSlice = 0;
  uint32_t firstArraySlice = 0, arraySize = 1;
  uint32_t firstElement = 0, numElements = 0, flags = 0;   // buffers
};

// The values are built from bits: 0x1 linear mip, 0x4 linear mag, 0x10 linear min, 0x40
// anisotropic, 0x80 comparison. So MIN_MAG_MIP_LINEAR is 0x10 + 0x4 + 0x1 = 0x15, and its
// comparison form is 0x95.
enum class Filter : uint32_t {
  MIN_MAG_MIP_POINT = 0, MIN_MAG_POINT_MIP_LINEAR = 0x1, MIN_POINT_MAG_LINEAR_MIP_POINT = 0x4,
  MIN_POINT_MAG_MIP_LINEAR = 0x5, MIN_LINEAR_MAG_MIP_POINT = 0x10, MIN_LINEAR_MAG_POINT_MIP_LINEAR = 0x11,
  MIN_MAG_LINEAR_MIP_POINT = 0x14, MIN_MAG_MIP_LINEAR = 0x15, ANISOTROPIC = 0x55,
  COMPARISON_MIN_MAG_MIP_POINT = 0x80, COMPARISON_MIN_MAG_MIP_LINEAR = 0x95, COMPARISON_ANISOTROPIC = 0xd5,
};
enum class TextureAddressMode : uint32_t { WRAP = 1, MIRROR = 2, CLAMP = 3, BORDER = 4, MIRROR_ONCE = 5 };
// Value minus one is a mask of less (1), equal (2) and greater (4): LESS_EQUAL is 4, and 4 - 1 = 3
// = less + equal. Zero is not a valid function.
enum class ComparisonFunc : uint32_t {
  NEVER = 1, LESS = 2, EQUAL = 3, LESS_EQUAL = 4, GREATER = 5, NOT_EQUAL = 6, GREATER_EQUAL = 7, ALWAYS = 8,
};

struct SamplerDesc {
  Filter filter = Filter::MIN_MAG_MIP_LINEAR;
  TextureAddressMode addressU = TextureAddressMode::CLAMP;
  TextureAddressMode addressV = TextureAddressMode::CLAMP;
  TextureAddressMode addressW = TextureAddressMode::CLAMP;
  float mipLODBias = 0.0f;
  uint32_t maxAnisotropy = 1;
  ComparisonFunc comparisonFunc = ComparisonFunc::NEVER;
  float borderColor[4] = {1, 1, 1, 1};
  // The two limits span the whole float range, so by default the level of detail is not clamped.
  float minLOD = -3.402823466e+38f;
  float maxLOD = 3.402823466e+38f;
};

// 12 and 13 are unused, so a table indexed by these values needs holes there. The SRC1 factors
// read the pixel shader's second colour output.
enum class Blend : uint32_t {
  ZERO = 1, ONE = 2, SRC_COLOR = 3, INV_SRC_COLOR = 4, SRC_ALPHA = 5, INV_SRC_ALPHA = 6, DEST_ALPHA = 7,
  INV_DEST_ALPHA = 8, DEST_COLOR = 9, INV_DEST_COLOR = 10, SRC_ALPHA_SAT = 11, BLEND_FACTOR = 14,
  INV_BLEND_FACTOR = 15, SRC1_COLOR = 16, INV_SRC1_COLOR = 17, SRC1_ALPHA = 18, INV_SRC1_ALPHA = 19,
};
enum class BlendOp : uint32_t { ADD = 1, SUBTRACT = 2, REV_SUBTRACT = 3, MIN = 4, MAX = 5 };
// Values count up implicitly from 0 to 15 (OR_INVERTED), so inserting or reordering a name
// renumbers those after it.
enum class LogicOp : uint32_t {
  CLEAR = 0, SET, COPY, COPY_INVERTED, NOOP, INVERT, AND, NAND, OR, NOR, XOR, EQUIV, AND_REVERSE, AND_INVERTED,
  OR_REVERSE, OR_INVERTED,
};
enum ColorWriteEnable : uint8_t { COLOR_WRITE_RED = 1, COLOR_WRITE_GREEN = 2, COLOR_WRITE_BLUE = 4, COLOR_WRITE_ALPHA = 8, COLOR_WRITE_ALL = 15 };

struct RenderTargetBlendDesc1 {
  bool blendEnable = false;
  bool logicOpEnable = false;
  // Source × 1 + destination × 0: turning blending on with the defaults still just overwrites the
  // target.
  Blend srcBlend = Blend::ONE, destBlend = Blend::ZERO;
  BlendOp blendOp = BlendOp::ADD;
  Blend srcBlendAlpha = Blend::ONE, destBlendAlpha = Blend::ZERO;
  BlendOp blendOpAlpha = BlendOp::ADD;
  LogicOp logicOp = LogicOp::NOOP;
  uint8_t renderTargetWriteMask = COLOR_WRITE_ALL;
};

struct BlendDesc1 {
  bool alphaToCoverageEnable = false;
  // When false, renderTarget[0] governs every target and the other entries are ignored.
  bool independentBlendEnable = false;
  // The size equals kRenderTargetSlots, which is declared further down; change both together.
  RenderTargetBlendDesc1 renderTarget[8];
};

enum class FillMode : uint32_t { WIREFRAME = 2, SOLID = 3 };
enum class CullMode : uint32_t { NONE = 1, FRONT = 2, BACK = 3 };

struct RasterizerDesc {
  FillMode fillMode = FillMode::SOLID;
  CullMode cullMode = CullMode::BACK;
  // False makes clockwise triangles front-facing, the opposite of GL's initial state.
  bool frontCounterClockwise = false;
  int32_t depthBias = 0;
  float depthBiasClamp = 0.0f;
  float slopeScaledDepthBias = 0.0f;
  // The inverse of GL's switch: true corresponds to GL_DEPTH_CLAMP being disabled.
  bool depthClipEnable = true;
  bool scissorEnable = false;
  bool multisampleEnable = false;
  bool antialiasedLineEnable = false;
};

enum class DepthWriteMask : uint32_t { ZERO = 0, ALL = 1 };
// INCR and DECR wrap (255 + 1 gives 0) while the _SAT forms stop at the limit. GL's names differ:
// GL_INCR saturates, and GL_INCR_WRAP matches INCR here.
enum class StencilOp : uint32_t { KEEP = 1, ZERO = 2, REPLACE = 3, INCR_SAT = 4, DECR_SAT = 5, INVERT = 6, INCR = 7, DECR = 8 };

struct DepthStencilOpDesc {
  StencilOp stencilFailOp = StencilOp::KEEP;
  StencilOp stencilDepthFailOp = StencilOp::KEEP;
  StencilOp stencilPassOp = StencilOp::KEEP;
  ComparisonFunc stencilFunc = ComparisonFunc::ALWAYS;
};

struct DepthStencilDesc {
  bool depthEnable = true;
  DepthWriteMask depthWriteMask = DepthWriteMask::ALL;
  ComparisonFunc depthFunc = ComparisonFunc::LESS;
  bool stencilEnable = false;
  uint8_t stencilReadMask = 0xff;
  uint8_t stencilWriteMask = 0xff;
  DepthStencilOpDesc frontFace;
  DepthStencilOpDesc backFace;
};

enum class InputClassification : uint32_t { PER_VERTEX_DATA = 0, PER_INSTANCE_DATA = 1 };
// A sentinel, not an offset: the element follows the previous one in its slot, so after a 12-byte
// element at 0 it lands at 12.
constexpr uint32_t APPEND_ALIGNED_ELEMENT = 0xffffffffu;

struct InputElementDesc {
  // Not owned: the string must stay alive for as long as the record is read.
  const char* semanticName = nullptr;
  uint32_t semanticIndex = 0;
  Format format = Format::UNKNOWN;
  uint32_t inputSlot = 0;
  uint32_t alignedByteOffset = APPEND_ALIGNED_ELEMENT;
  InputClassification inputSlotClass = InputClassification::PER_VERTEX_DATA;
  uint32_t instanceDataStepRate = 0;
};

enum class PrimitiveTopology : uint32_t {
  UNDEFINED = 0, POINTLIST = 1, LINELIST = 2, LINESTRIP = 3, TRIANGLELIST = 4, TRIANGLESTRIP = 5,
  LINELIST_ADJ = 10, LINESTRIP_ADJ = 11, TRIANGLELIST_ADJ = 12, TRIANGLESTRIP_ADJ = 13,
  // Other counts have no enumerator and are made by casting: 3 control points are 33 + 3 - 1 = 35,
  // and 32 are 64.
  CONTROL_POINT_PATCHLIST_1 = 33,   // up to 32 control points: 33 + n - 1
};

enum class QueryType : uint32_t { EVENT = 0, OCCLUSION = 1, TIMESTAMP = 2, TIMESTAMP_DISJOINT = 3 };
struct QueryDesc {
  QueryType query = QueryType::EVENT;
  uint32_t miscFlags = 0;
};
// Divides timestamp differences into seconds: 2,000,000 ticks at a frequency of 1,000,000,000 are
// 2 ms. When disjoint is nonzero, timestamps taken in the interval cannot be compared.
struct QueryDataTimestampDisjoint {
  uint64_t frequency = 0;
  int32_t disjoint = 0;
};
constexpr uint32_t ASYNC_GETDATA_DONOTFLUSH = 0x1;

enum ClearFlag : uint32_t { CLEAR_DEPTH = 0x1, CLEAR_STENCIL = 0x2 };

struct Viewport {
  float topLeftX = 0, topLeftY = 0, width = 0, height = 0, minDepth = 0, maxDepth = 1;
};
// Holds edges where Viewport holds a size: left 10 and right 110 span 100 pixels, right and bottom
// being exclusive.
struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Shader stages in the order the engine's back end numbers them.
enum class ShaderStage : uint32_t { VERTEX = 0, GEOMETRY = 1, HULL = 2, DOMAIN = 3, PIXEL = 4, COMPUTE = 5 };
// One more than the last ShaderStage value, so arrays indexed by stage fit. Stage order is not
// pipeline order: GEOMETRY comes before HULL.
constexpr uint32_t kShaderStageCount = 6;

// Register files of each stage.
constexpr uint32_t kConstantBufferSlots = 14;
// Too many slots for a single 64-bit mask, unlike the other register files here.
constexpr uint32_t kShaderResourceSlots = 128;
constexpr uint32_t kSamplerSlots = 16;
constexpr uint32_t kUnorderedAccessSlots = 64;
constexpr uint32_t kVertexBufferSlots = 16;
constexpr uint32_t kRenderTargetSlots = 8;
constexpr uint32_t kViewportSlots = 16;

}  // namespace platform::gpu
