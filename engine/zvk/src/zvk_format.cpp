/*
 * Answers questions about pixel formats from one constant table: names, block layout, memory sizes
 * and the matching GPU-layer formats for each kind of view. The format's numeric value is the row
 * index, and forward queries go through row(), which turns a value outside the table into a null
 * pointer that the callers map to 0, false, UNKNOWN or a placeholder name. Sizes are counted in
 * whole blocks, so plain and block-compressed formats share the same arithmetic. The two reverse
 * lookups, by name hash and by colour view format, scan the table from the start and return the
 * first match. The name hashes are the only data computed at run time, once, on the first lookup
 * by name.
 */
#include <cstring>

#include "zu/foundation/crc.h"
#include "zu/pack/key.h"
#include "engine/zvk/src/zvk_format.h"

namespace {

using F = platform::gpu::Format;

// Indexes FormatRow::dxgi, so the order here must be the order in which each table row lists its
// five formats. Swapping two entries would compile and quietly hand out the wrong view format.
enum DxgiColumn { kColorView, kResource, kShaderResource, kUnorderedAccess, kDepthStencil };

// One row per format value. Adding a value to the enum means adding a row at the same position; a
// row left out at the end would be zero-filled, with a null name that the hashing below can't
// take.
struct FormatRow {
  const char* name;
  // Used as flags, 0 or 1. A row is either colour or depth, never both, and stencil appears only
  // together with depth.
  uint8_t color, depth, stencil;
  // Texels covered by one block: 1 by 1 for plain formats, 4 by 4 for BC, up to 12 by 12 for ASTC.
  // Neither may be 0, since the size functions divide by them.
  uint8_t blockWidth, blockHeight;
  // Bytes per block, which is bytes per texel only where the block is 1 by 1. ASTC_12x12 spends 16
  // bytes on 144 texels.
  uint32_t blockBytes;
  // UNKNOWN marks a use that the row doesn't offer; the ETC2, EAC and ASTC rows have it in all
  // five columns. Depth rows name a typeless resource format, because the depth-stencil view and
  // the shader view read the same memory as different types: D32_FLOAT is made as R32_TYPELESS,
  // sampled as R32_FLOAT and bound as D32_FLOAT.
  F dxgi[5];   // colour view, resource, shader resource, unordered access, depth-stencil
};

// Every zvk format in value order, with the GPU-layer formats it is made and viewed with.
constexpr FormatRow kFormats[zvkFORMAT_COUNT] = {
    {"B5G6R5_UNORM", 1, 0, 0, 1, 1, 2, {F::B5G6R5_UNORM, F::B5G6R5_UNORM, F::B5G6R5_UNORM, F::B5G6R5_UNORM, F::UNKNOWN}},
    {"B5G5R5A1_UNORM", 1, 0, 0, 1, 1, 2, {F::B5G5R5A1_UNORM, F::B5G5R5A1_UNORM, F::B5G5R5A1_UNORM, F::B5G5R5A1_UNORM, F::UNKNOWN}},
    {"R8_UNORM", 1, 0, 0, 1, 1, 1, {F::R8_UNORM, F::R8_UNORM, F::R8_UNORM, F::R8_UNORM, F::UNKNOWN}},
    {"R8_SNORM", 1, 0, 0, 1, 1, 1, {F::R8_SNORM, F::R8_SNORM, F::R8_SNORM, F::R8_SNORM, F::UNKNOWN}},
    {"R8_UINT", 1, 0, 0, 1, 1, 1, {F::R8_UINT, F::R8_UINT, F::R8_UINT, F::R8_UINT, F::UNKNOWN}},
    {"R8_SINT", 1, 0, 0, 1, 1, 1, {F::R8_SINT, F::R8_SINT, F::R8_SINT, F::R8_SINT, F::UNKNOWN}},
    {"R8G8_UNORM", 1, 0, 0, 1, 1, 2, {F::R8G8_UNORM, F::R8G8_UNORM, F::R8G8_UNORM, F::R8G8_UNORM, F::UNKNOWN}},
    {"R8G8_SNORM", 1, 0, 0, 1, 1, 2, {F::R8G8_SNORM, F::R8G8_SNORM, F::R8G8_SNORM, F::R8G8_SNORM, F::UNKNOWN}},
    {"R8G8_UINT", 1, 0, 0, 1, 1, 2, {F::R8G8_UINT, F::R8G8_UINT, F::R8G8_UINT, F::R8G8_UINT, F::UNKNOWN}},
    {"R8G8_SINT", 1, 0, 0, 1, 1, 2, {F::R8G8_SINT, F::R8G8_SINT, F::R8G8_SINT, F::R8G8_SINT, F::UNKNOWN}},
    {"R8G8B8A8_UNORM", 1, 0, 0, 1, 1, 4, {F::R8G8B8A8_UNORM, F::R8G8B8A8_UNORM, F::R8G8B8A8_UNORM, F::R8G8B8A8_UNORM, F::UNKNOWN}},
    {"R8G8B8A8_SNORM", 1, 0, 0, 1, 1, 4, {F::R8G8B8A8_SNORM, F::R8G8B8A8_SNORM, F::R8G8B8A8_SNORM, F::R8G8B8A8_SNORM, F::UNKNOWN}},
    {"R8G8B8A8_UINT", 1, 0, 0, 1, 1, 4, {F::R8G8B8A8_UINT, F::R8G8B8A8_UINT, F::R8G8B8A8_UINT, F::R8G8B8A8_UINT, F::UNKNOWN}},
    {"R8G8B8A8_SINT", 1, 0, 0, 1, 1, 4, {F::R8G8B8A8_SINT, F::R8G8B8A8_SINT, F::R8G8B8A8_SINT, F::R8G8B8A8_SINT, F::UNKNOWN}},
    {"R8G8B8A8_SRGB", 1, 0, 0, 1, 1, 4, {F::R8G8B8A8_UNORM_SRGB, F::R8G8B8A8_UNORM_SRGB, F::R8G8B8A8_UNORM_SRGB, F::UNKNOWN, F::UNKNOWN}},
    {"B8G8R8A8_UNORM", 1, 0, 0, 1, 1, 4, {F::B8G8R8A8_UNORM, F::B8G8R8A8_UNORM, F::B8G8R8A8_UNORM, F::UNKNOWN, F::UNKNOWN}},
    {"A8B8G8R8_UNORM", 1, 0, 0, 1, 1, 4, {F::R8G8B8A8_UNORM, F::R8G8B8A8_UNORM, F::R8G8B8A8_UNORM, F::R8G8B8A8_UNORM, F::UNKNOWN}},
    {"A8B8G8R8_SNORM", 1, 0, 0, 1, 1, 4, {F::R8G8B8A8_SNORM, F::R8G8B8A8_SNORM, F::R8G8B8A8_SNORM, F::R8G8B8A8_SNORM, F::UNKNOWN}},
    {"A8B8G8R8_UINT", 1, 0, 0, 1, 1, 4, {F::R8G8B8A8_UINT, F::R8G8B8A8_UINT, F::R8G8B8A8_UINT, F::R8G8B8A8_UINT, F::UNKNOWN}},
    {"A8B8G8R8_SINT", 1, 0, 0, 1, 1, 4, {F::R8G8B8A8_SINT, F::R8G8B8A8_SINT, F::R8G8B8A8_SINT, F::R8G8B8A8_SINT, F::UNKNOWN}},
    {"A8B8G8R8_SRGB", 1, 0, 0, 1, 1, 4, {F::R8G8B8A8_UNORM_SRGB, F::R8G8B8A8_UNORM_SRGB, F::R8G8B8A8_UNORM_SRGB, F::UNKNOWN, F::UNKNOWN}},
    {"A2R10G10B10_UNORM", 1, 0, 0, 1, 1, 4, {F::R10G10B10A2_UNORM, F::R10G10B10A2_UNORM, F::R10G10B10A2_UNORM, F::R10G10B10A2_UNORM, F::UNKNOWN}},
    {"A2R10G10B10_UINT", 1, 0, 0, 1, 1, 4, {F::R10G10B10A2_UINT, F::R10G10B10A2_UINT, F::R10G10B10A2_UINT, F::R10G10B10A2_UINT, F::UNKNOWN}},
    {"A2B10G10R10_UNORM", 1, 0, 0, 1, 1, 4, {F::R10G10B10A2_UNORM, F::R10G10B10A2_UNORM, F::R10G10B10A2_UNORM, F::R10G10B10A2_UNORM, F::UNKNOWN}},
    {"A2B10G10R10_UINT", 1, 0, 0, 1, 1, 4, {F::R10G10B10A2_UINT, F::R10G10B10A2_UINT, F::R10G10B10A2_UINT, F::R10G10B10A2_UINT, F::UNKNOWN}},
    {"R16_UNORM", 1, 0, 0, 1, 1, 2, {F::R16_UNORM, F::R16_UNORM, F::R16_UNORM, F::R16_UNORM, F::UNKNOWN}},
    {"R16_SNORM", 1, 0, 0, 1, 1, 2, {F::R16_SNORM, F::R16_SNORM, F::R16_SNORM, F::R16_SNORM, F::UNKNOWN}},
    {"R16_UINT", 1, 0, 0, 1, 1, 2, {F::R16_UINT, F::R16_UINT, F::R16_UINT, F::R16_UINT, F::UNKNOWN}},
    {"R16_SINT", 1, 0, 0, 1, 1, 2, {F::R16_SINT, F::R16_SINT, F::R16_SINT, F::R16_SINT, F::UNKNOWN}},
    {"R16_FLOAT", 1, 0, 0, 1, 1, 2, {F::R16_FLOAT, F::R16_FLOAT, F::R16_FLOAT, F::R16_FLOAT, F::UNKNOWN}},
    {"R16G16_UNORM", 1, 0, 0, 1, 1, 4, {F::R16G16_UNORM, F::R16G16_UNORM, F::R16G16_UNORM, F::R16G16_UNORM, F::UNKNOWN}},
    {"R16G16_SNORM", 1, 0, 0, 1, 1, 4, {F::R16G16_SNORM, F::R16G16_SNORM, F::R16G16_SNORM, F::R16G16_SNORM, F::UNKNOWN}},
    {"R16G16_UINT", 1, 0, 0, 1, 1, 4, {F::R16G16_UINT, F::R16G16_UINT, F::R16G16_UINT, F::R16G16_UINT, F::UNKNOWN}},
    {"R16G16_SINT", 1, 0, 0, 1, 1, 4, {F::R16G16_SINT, F::R16G16_SINT, F::R16G16_SINT, F::R16G16_SINT, F::UNKNOWN}},
    {"R16G16_FLOAT", 1, 0, 0, 1, 1, 4, {F::R16G16_FLOAT, F::R16G16_FLOAT, F::R16G16_FLOAT, F::R16G16_FLOAT, F::UNKNOWN}},
    {"R16G16B16A16_UNORM", 1, 0, 0, 1, 1, 8, {F::R16G16B16A16_UNORM, F::R16G16B16A16_UNORM, F::R16G16B16A16_UNORM, F::R16G16B16A16_UNORM, F::UNKNOWN}},
    {"R16G16B16A16_SNORM", 1, 0, 0, 1, 1, 8, {F::R16G16B16A16_SNORM, F::R16G16B16A16_SNORM, F::R16G16B16A16_SNORM, F::R16G16B16A16_SNORM, F::UNKNOWN}},
    {"R16G16B16A16_UINT", 1, 0, 0, 1, 1, 8, {F::R16G16B16A16_UINT, F::R16G16B16A16_UINT, F::R16G16B16A16_UINT, F::R16G16B16A16_UINT, F::UNKNOWN}},
    {"R16G16B16A16_SINT", 1, 0, 0, 1, 1, 8, {F::R16G16B16A16_SINT, F::R16G16B16A16_SINT, F::R16G16B16A16_SINT, F::R16G16B16A16_SINT, F::UNKNOWN}},
    {"R16G16B16A16_FLOAT", 1, 0, 0, 1, 1, 8, {F::R16G16B16A16_FLOAT, F::R16G16B16A16_FLOAT, F::R16G16B16A16_FLOAT, F::R16G16B16A16_FLOAT, F::UNKNOWN}},
    {"R32_UINT", 1, 0, 0, 1, 1, 4, {F::R32_UINT, F::R32_UINT, F::R32_UINT, F::R32_UINT, F::UNKNOWN}},
    {"R32_SINT", 1, 0, 0, 1, 1, 4, {F::R32_SINT, F::R32_SINT, F::R32_SINT, F::R32_SINT, F::UNKNOWN}},
    {"R32_FLOAT", 1, 0, 0, 1, 1, 4, {F::R32_FLOAT, F::R32_FLOAT, F::R32_FLOAT, F::R32_FLOAT, F::UNKNOWN}},
    {"R32G32_UINT", 1, 0, 0, 1, 1, 8, {F::R32G32_UINT, F::R32G32_UINT, F::R32G32_UINT, F::R32G32_UINT, F::UNKNOWN}},
    {"R32G32_SINT", 1, 0, 0, 1, 1, 8, {F::R32G32_SINT, F::R32G32_SINT, F::R32G32_SINT, F::R32G32_SINT, F::UNKNOWN}},
    {"R32G32_FLOAT", 1, 0, 0, 1, 1, 8, {F::R32G32_FLOAT, F::R32G32_FLOAT, F::R32G32_FLOAT, F::R32G32_FLOAT, F::UNKNOWN}},
    {"R32G32B32_UINT", 1, 0, 0, 1, 1, 12, {F::UNKNOWN, F::R32G32B32_UINT, F::R32G32B32_UINT, F::UNKNOWN, F::UNKNOWN}},
    {"R32G32B32_SINT", 1, 0, 0, 1, 1, 12, {F::UNKNOWN, F::R32G32B32_SINT, F::R32G32B32_SINT, F::UNKNOWN, F::UNKNOWN}},
    {"R32G32B32_FLOAT", 1, 0, 0, 1, 1, 12, {F::UNKNOWN, F::R32G32B32_FLOAT, F::R32G32B32_FLOAT, F::UNKNOWN, F::UNKNOWN}},
    {"R32G32B32A32_UINT", 1, 0, 0, 1, 1, 16, {F::R32G32B32A32_UINT, F::R32G32B32A32_UINT, F::R32G32B32A32_UINT, F::R32G32B32A32_UINT, F::UNKNOWN}},
    {"R32G32B32A32_SINT", 1, 0, 0, 1, 1, 16, {F::R32G32B32A32_SINT, F::R32G32B32A32_SINT, F::R32G32B32A32_SINT, F::R32G32B32A32_SINT, F::UNKNOWN}},
    {"R32G32B32A32_FLOAT", 1, 0, 0, 1, 1, 16, {F::R32G32B32A32_FLOAT, F::R32G32B32A32_FLOAT, F::R32G32B32A32_FLOAT, F::R32G32B32A32_FLOAT, F::UNKNOWN}},
    {"D16_UNORM", 0, 1, 0, 1, 1, 2, {F::UNKNOWN, F::R16_TYPELESS, F::R16_UNORM, F::R16_UNORM, F::D16_UNORM}},
    {"X8_D24_UNORM", 0, 1, 0, 1, 1, 4, {F::UNKNOWN, F::R24G8_TYPELESS, F::R24_UNORM_X8_TYPELESS, F::UNKNOWN, F::D24_UNORM_S8_UINT}},
    {"D32_FLOAT", 0, 1, 0, 1, 1, 4, {F::UNKNOWN, F::R32_TYPELESS, F::R32_FLOAT, F::R32_FLOAT, F::D32_FLOAT}},
    {"D24_UNORM_S8_UINT", 0, 1, 1, 1, 1, 4, {F::UNKNOWN, F::R24G8_TYPELESS, F::R24_UNORM_X8_TYPELESS, F::UNKNOWN, F::D24_UNORM_S8_UINT}},
    {"BC1_RGB_UNORM", 1, 0, 0, 4, 4, 8, {F::UNKNOWN, F::BC1_UNORM, F::BC1_UNORM, F::UNKNOWN, F::UNKNOWN}},
    {"BC1_RGB_SRGB", 1, 0, 0, 4, 4, 8, {F::UNKNOWN, F::BC1_UNORM_SRGB, F::BC1_UNORM_SRGB, F::UNKNOWN, F::UNKNOWN}},
    {"BC1_RGBA_UNORM", 1, 0, 0, 4, 4, 8, {F::UNKNOWN, F::BC1_UNORM, F::BC1_UNORM, F::UNKNOWN, F::UNKNOWN}},
    {"BC1_RGBA_SRGB", 1, 0, 0, 4, 4, 8, {F::UNKNOWN, F::BC1_UNORM_SRGB, F::BC1_UNORM_SRGB, F::UNKNOWN, F::UNKNOWN}},
    {"BC2_UNORM", 1, 0, 0, 4, 4, 16, {F::UNKNOWN, F::BC2_UNORM, F::BC2_UNORM, F::UNKNOWN, F::UNKNOWN}},
    {"BC2_SRGB", 1, 0, 0, 4, 4, 16, {F::UNKNOWN, F::BC2_UNORM_SRGB, F::BC2_UNORM_SRGB, F::UNKNOWN, F::UNKNOWN}},
    {"BC3_UNORM", 1, 0, 0, 4, 4, 16, {F::UNKNOWN, F::BC3_UNORM, F::BC3_UNORM, F::UNKNOWN, F::UNKNOWN}},
    {"BC3_SRGB", 1, 0, 0, 4, 4, 16, {F::UNKNOWN, F::BC3_UNORM_SRGB, F::BC3_UNORM_SRGB, F::UNKNOWN, F::UNKNOWN}},
    {"BC4_UNORM", 1, 0, 0, 4, 4, 8, {F::UNKNOWN, F::BC4_UNORM, F::BC4_UNORM, F::UNKNOWN, F::UNKNOWN}},
    {"BC4_SNORM", 1, 0, 0, 4, 4, 8, {F::UNKNOWN, F::BC4_SNORM, F::BC4_SNORM, F::UNKNOWN, F::UNKNOWN}},
    {"BC5_UNORM", 1, 0, 0, 4, 4, 16, {F::UNKNOWN, F::BC5_UNORM, F::BC5_UNORM, F::UNKNOWN, F::UNKNOWN}},
    {"BC5_SNORM", 1, 0, 0, 4, 4, 16, {F::UNKNOWN, F::BC5_SNORM, F::BC5_SNORM, F::UNKNOWN, F::UNKNOWN}},
    {"BC6H_UFLOAT", 1, 0, 0, 4, 4, 16, {F::UNKNOWN, F::BC6H_UF16, F::BC6H_UF16, F::UNKNOWN, F::UNKNOWN}},
    {"BC6H_SFLOAT", 1, 0, 0, 4, 4, 16, {F::UNKNOWN, F::BC6H_SF16, F::BC6H_SF16, F::UNKNOWN, F::UNKNOWN}},
    {"BC7_UNORM", 1, 0, 0, 4, 4, 16, {F::UNKNOWN, F::BC7_UNORM, F::BC7_UNORM, F::UNKNOWN, F::UNKNOWN}},
    {"BC7_SRGB", 1, 0, 0, 4, 4, 16, {F::UNKNOWN, F::BC7_UNORM_SRGB, F::BC7_UNORM_SRGB, F::UNKNOWN, F::UNKNOWN}},
    {"B8G8R8A8_SRGB", 1, 0, 0, 1, 1, 4, {F::B8G8R8A8_UNORM_SRGB, F::B8G8R8A8_UNORM_SRGB, F::B8G8R8A8_UNORM_SRGB, F::UNKNOWN, F::UNKNOWN}},
    {"D32_FLOAT_S8_UINT", 0, 1, 1, 1, 1, 8, {F::UNKNOWN, F::R32G8X24_TYPELESS, F::R32_FLOAT_X8X24_TYPELESS, F::UNKNOWN, F::D32_FLOAT_S8X24_UINT}},
    {"ETC2_R8G8B8A1_SRGB", 1, 0, 0, 4, 4, 8, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ETC2_R8G8B8A1_UNORM", 1, 0, 0, 4, 4, 8, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ETC2_R8G8B8A8_SRGB", 1, 0, 0, 4, 4, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ETC2_R8G8B8A8_UNORM", 1, 0, 0, 4, 4, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ETC2_R8G8B8_SRGB", 1, 0, 0, 4, 4, 8, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ETC2_R8G8B8_UNORM", 1, 0, 0, 4, 4, 8, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"EAC_R11_UNORM", 1, 0, 0, 4, 4, 8, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"EAC_R11_SNORM", 1, 0, 0, 4, 4, 8, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"EAC_R11G11_UNORM", 1, 0, 0, 4, 4, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"EAC_R11G11_SNORM", 1, 0, 0, 4, 4, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_4x4_SRGB", 1, 0, 0, 4, 4, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_4x4_UNORM", 1, 0, 0, 4, 4, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_5x4_SRGB", 1, 0, 0, 5, 4, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_5x4_UNORM", 1, 0, 0, 5, 4, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_5x5_SRGB", 1, 0, 0, 5, 5, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_5x5_UNORM", 1, 0, 0, 5, 5, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_6x5_SRGB", 1, 0, 0, 6, 5, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_6x5_UNORM", 1, 0, 0, 6, 5, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_6x6_SRGB", 1, 0, 0, 6, 6, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_6x6_UNORM", 1, 0, 0, 6, 6, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_8x5_SRGB", 1, 0, 0, 8, 5, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_8x5_UNORM", 1, 0, 0, 8, 5, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_8x6_SRGB", 1, 0, 0, 8, 6, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_8x6_UNORM", 1, 0, 0, 8, 6, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_8x8_SRGB", 1, 0, 0, 8, 8, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_8x8_UNORM", 1, 0, 0, 8, 8, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_10x5_SRGB", 1, 0, 0, 10, 5, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_10x5_UNORM", 1, 0, 0, 10, 5, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_10x6_SRGB", 1, 0, 0, 10, 6, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_10x6_UNORM", 1, 0, 0, 10, 6, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_10x8_SRGB", 1, 0, 0, 10, 8, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_10x8_UNORM", 1, 0, 0, 10, 8, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_10x10_SRGB", 1, 0, 0, 10, 10, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_10x10_UNORM", 1, 0, 0, 10, 10, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_12x10_SRGB", 1, 0, 0, 12, 10, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_12x10_UNORM", 1, 0, 0, 12, 10, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_12x12_SRGB", 1, 0, 0, 12, 12, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_12x12_UNORM", 1, 0, 0, 12, 12, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_4x4_SFLOAT", 1, 0, 0, 4, 4, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_5x4_SFLOAT", 1, 0, 0, 5, 4, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_5x5_SFLOAT", 1, 0, 0, 5, 5, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_6x5_SFLOAT", 1, 0, 0, 6, 5, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_6x6_SFLOAT", 1, 0, 0, 6, 6, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_8x5_SFLOAT", 1, 0, 0, 8, 5, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_8x6_SFLOAT", 1, 0, 0, 8, 6, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_8x8_SFLOAT", 1, 0, 0, 8, 8, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_10x5_SFLOAT", 1, 0, 0, 10, 5, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_10x6_SFLOAT", 1, 0, 0, 10, 6, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_10x8_SFLOAT", 1, 0, 0, 10, 8, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_10x10_SFLOAT", 1, 0, 0, 10, 10, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_12x10_SFLOAT", 1, 0, 0, 12, 10, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
    {"ASTC_12x12_SFLOAT", 1, 0, 0, 12, 12, 16, {F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN, F::UNKNOWN}},
};

struct FormatInfo {
  // Runs parallel to kFormats: entry i is the hash of row i's name.
  uint32_t nameHash[zvkFORMAT_COUNT];
  FormatInfo() {
    for (int i = 0; i < zvkFORMAT_COUNT; ++i) {
      // The terminating zero is not part of the hash. A zuKey finds a format only if its hash was
      // made from the same characters in the same way, and case counts.
      size_t n = std::strlen(kFormats[i].name);
      nameHash[i] = n ? zuCrc32(kFormats[i].name, n) : 0;
    }
  }
};

// Built on first use; the C++ runtime makes the first use thread-safe.
const FormatInfo& info() {
  static const FormatInfo table;
  return table;
}

// Gives a pointer into the constant table, valid for the whole run, or null for a value outside
// it. Callers have to test for null before reading.
const FormatRow* row(zvkFormat format) {
  // As an unsigned number a negative value becomes huge, so the single comparison below covers
  // both ends of the range: -1 turns into 4294967295 and is refused.
  uint32_t v = static_cast<uint32_t>(format);
  return v < uint32_t(zvkFORMAT_COUNT) ? &kFormats[v] : nullptr;
}

// Division rounding up, for counting the blocks that a partly filled edge still needs: 10 texels
// in blocks of 4 give 13 / 4 = 3, and 0 gives 0. b must not be 0, and a + b - 1 has to fit in 32
// bits.
uint32_t ceilDiv(uint32_t a, uint32_t b) { return (a + b - 1) / b; }

// UNKNOWN has two meanings here: the format is outside the table, or its row doesn't offer this
// use. A caller that needs to tell them apart has to check the format some other way.
F column(zvkFormat format, DxgiColumn c) {
  const FormatRow* r = row(format);
  return r ? r->dxgi[c] : F::UNKNOWN;
}

}  // namespace

// Never returns null, so the result can go straight into a log line. The text is static and must
// not be freed.
const char* zvkGetFormatName(zvkFormat format) {
  const FormatRow* r = row(format);
  return r ? r->name : "(unknown)";
}

// Compares hashes only, never the characters, so two names with equal hashes would both resolve to
// the lower format value. The scan is linear over the whole table; keep the result rather than
// calling this in a tight loop.
zvkFormat zvkFindFormatByName(const zuKey& key) {
  const FormatInfo& t = info();
  for (int i = 0; i < zvkFORMAT_COUNT; ++i)
    if (t.nameHash[i] == key.hash) return static_cast<zvkFormat>(i);
  return zvkFormat::UNDEFINED;
}

// The three block getters return 0 for a format outside the table, so check the result before
// dividing by it.
uint32_t zvkGetFormatBlockWidth(zvkFormat format) { const FormatRow* r = row(format); return r ? r->blockWidth : 0; }
uint32_t zvkGetFormatBlockHeight(zvkFormat format) { const FormatRow* r = row(format); return r ? r->blockHeight : 0; }
uint32_t zvkGetFormatBlockBytes(zvkFormat format) { const FormatRow* r = row(format); return r ? r->blockBytes : 0; }
bool zvkFormatIsColor(zvkFormat format) { const FormatRow* r = row(format); return r && r->color; }
// Goes by the format itself, not by the GPU format behind it: X8_D24_UNORM has depth but reports
// no stencil, although its depth-stencil view is D24_UNORM_S8_UINT.
bool zvkFormatHasDepth(zvkFormat format) { const FormatRow* r = row(format); return r && r->depth; }
bool zvkFormatHasStencil(zvkFormat format) { const FormatRow* r = row(format); return r && r->stencil; }

// Bytes in one row of blocks, tightly packed. No alignment is added, so where an API asks for a
// larger row pitch the caller has to round up.
uint32_t zvkGetFormatRowPitch(zvkFormat format, uint32_t width) {
  const FormatRow* r = row(format);
  // For BC1, 10 texels need 3 blocks of 8 bytes, 24 in all; for R8G8B8A8 the same width takes 10 *
  // 4 = 40.
  return r ? ceilDiv(width, r->blockWidth) * r->blockBytes : 0;
}

// Bytes in one depth slice: the row pitch times the number of block rows, not texel rows. BC1 at
// 10 by 6 has 2 block rows of 24 bytes, so 48. The product is 32-bit and wraps for sizes past 4
// GiB.
uint32_t zvkGetFormatSliceSize(zvkFormat format, uint32_t width, uint32_t height) {
  const FormatRow* r = row(format);
  return r ? ceilDiv(width, r->blockWidth) * r->blockBytes * ceilDiv(height, r->blockHeight) : 0;
}

// Equal to the slice size, as depth slices follow each other without padding.
uint32_t zvkGetTextureDepthPitch(zvkFormat format, uint32_t width, uint32_t height) {
  return zvkGetFormatSliceSize(format, width, height);
}

// Bytes for a whole mip chain in one buffer, largest level first. Zero levels, a missing extent or
// a format outside the table all give 0, so 0 can't be told apart as an error.
uint32_t zvkGetFormatDataSize(zvkFormat format, const zvkExtent3D* extent, uint32_t mipLevels) {
  if (!extent) return 0;
  uint32_t total = 0;
  uint32_t w = extent->width, h = extent->height, d = extent->depth;
  for (uint32_t level = 0; level < mipLevels; ++level) {
    // Each level starts on a multiple of 4 bytes. Padding goes in before a level and not after the
    // last one: R8_UNORM at 5 by 5 by 1 with three levels takes 25, is padded to 28, then adds 4
    // and 1 for a total of 33. Code that walks the buffer must round in the same place.
    total = (total + 3u) & ~3u;
    total += d * zvkGetFormatSliceSize(format, w, h);
    // Halves rounding down but stops at 1, so a long, thin texture keeps a valid size once its
    // short side is used up. Levels asked for beyond the 1 by 1 by 1 one each add another block.
    w = w <= 2 ? 1 : w / 2;
    h = h <= 2 ? 1 : h / 2;
    // Depth shrinks along with width and height, as in a volume texture. An array's layer count
    // doesn't shrink from level to level, so it must not be passed as depth.
    d = d <= 2 ? 1 : d / 2;
  }
  return total;
}

// UNKNOWN for depth, block-compressed and three-channel 32-bit formats, which the table doesn't
// offer as render targets.
F zvkToDxgiFormat(zvkFormat format) { return column(format, kColorView); }
// For creating the texture itself. Depth formats come back typeless, so a view on such a texture
// has to name its own format from one of the other columns.
F zvkToDxgiResourceFormat(zvkFormat format) { return column(format, kResource); }
// For a depth format this is the view that reads the depth part: D24_UNORM_S8_UINT gives
// R24_UNORM_X8_TYPELESS, which leaves the stencil bits out.
F zvkToDxgiShaderResourceFormat(zvkFormat format) { return column(format, kShaderResource); }
// The sRGB formats and B8G8R8A8_UNORM give UNKNOWN here even though they have a colour view, so
// being able to render to a format doesn't mean a shader can write to it this way.
F zvkToDxgiUnorderedAccessFormat(zvkFormat format) { return column(format, kUnorderedAccess); }
// Set for the depth rows alone; a colour format gives UNKNOWN.
F zvkToDxgiDepthStencilFormat(zvkFormat format) { return column(format, kDepthStencil); }

// Searches the colour view column only, so a format found just in other columns, such as D32_FLOAT
// or BC7_UNORM, gives UNDEFINED.
zvkFormat zvkFromDxgiFormat(F dxgi) {
  // Several rows can share a colour view, and the lowest value wins, so going to the GPU format
  // and back may change the format: A8B8G8R8_UNORM maps to R8G8B8A8_UNORM and returns as the zvk
  // format R8G8B8A8_UNORM.
  for (int i = 0; i < zvkFORMAT_COUNT; ++i)
    if (kFormats[i].dxgi[kColorView] == dxgi) return static_cast<zvkFormat>(i);
  return zvkFormat::UNDEFINED;
}
