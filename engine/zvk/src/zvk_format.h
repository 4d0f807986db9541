#pragma once

// Internal helpers over the format table; every one gives 0 (false, UNKNOWN) for no format.

#include "platform/gpu/format.h"
#include "zu/zvk/zvk.h"

uint32_t zvkGetFormatSliceSize(zvkFormat format, uint32_t width, uint32_t height);
uint32_t zvkGetFormatRowPitch(zvkFormat format, uint32_t width);
uint32_t zvkGetFormatBlockWidth(zvkFormat format);
uint32_t zvkGetFormatBlockHeight(zvkFormat format);
uint32_t zvkGetFormatBlockBytes(zvkFormat format);
bool zvkFormatIsColor(zvkFormat format);
// A texture side at a mip level: halved per level, rounded down, never below 1.
inline uint32_t zvkGetMipLevelSize(uint32_t size, uint32_t level) {
  uint32_t v = level < 32 ? size >> level : 0;
  return v ? v : 1;
}
bool zvkFormatHasDepth(zvkFormat format);
bool zvkFormatHasStencil(zvkFormat format);

// The GPU-layer formats of a zvk format: the colour view (render targets, the swap chain), the
// resource itself (typeless for depth), and the shader-resource, unordered-access and
// depth-stencil views.
platform::gpu::Format zvkToDxgiFormat(zvkFormat format);
platform::gpu::Format zvkToDxgiResourceFormat(zvkFormat format);
platform::gpu::Format zvkToDxgiShaderResourceFormat(zvkFormat format);
platform::gpu::Format zvkToDxgiUnorderedAccessFormat(zvkFormat format);
platform::gpu::Format zvkToDxgiDepthStencilFormat(zvkFormat format);
// First format whose colour view is `dxgi`; UNDEFINED when none is (UNKNOWN itself finds row 46).
zvkFormat zvkFromDxgiFormat(platform::gpu::Format dxgi);
