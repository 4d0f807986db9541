#pragma once

// Writing GPU textures to image files: ".png" (8-bit RGBA) and ".dds" (the texture's own format, one
// level), chosen by the path's extension. Both saves run on the render thread and stall it: the
// recorded work is submitted and the texture read back at once.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zu/zvk/zvk.h"

class zuDevice;
class zuTexture;
class zuContext;
class zuFramebuffer;

// What draws a texture over a whole framebuffer (the post-effects' copy task, or a stand-in).
class zuTextureCopyTask {
public:
  virtual ~zuTextureCopyTask() = default;
  virtual void setSource(zuTexture* texture) = 0;
  virtual void setVariant(uint32_t variant) = 0;
  // With it set, render begins and ends the framebuffer's render pass itself.
  virtual void setOwnRenderPass(bool own) = 0;
  virtual void render(zuContext* context, zuFramebuffer* target) = 0;
};

// A DDS file image (DX10 header, one level) of rows of texels, or of rows of 4 x 4 blocks for the BC
// formats; false for a format the DDS reader cannot take back or another block-compressed one.
bool zuEncodeDDSImage(std::vector<uint8_t>& out, zvkFormat format, uint32_t width, uint32_t height, const void* pixels,
                      uint32_t rowPitch);
// The same for a format of whole texels with a mip chain: each level's texels in turn, tightly
// packed, each level half the one before (rounded down, at least 1); false for the block formats and
// when a level's size does not match.
bool zuEncodeDDSLevels(std::vector<uint8_t>& out, zvkFormat format, uint32_t width, uint32_t height,
                       const std::vector<std::vector<uint8_t>>& levels);

// A ".txb" file image of one alternative: the format's name (as the reader looks it up), the extent,
// and each mip level's texels in turn (six faces a level for a cube). Written with the pack writer.
std::vector<uint8_t> zuEncodeTxbImage(const char* formatName, uint32_t width, uint32_t height,
                                      const std::vector<std::vector<uint8_t>>& levels, bool cube = false);

// Copies the texture into a temporary target of the given size through the copy task (without one,
// a plain copy of the texels the two share) and saves the copy. True when the file was written.
bool saveTextureCopyToFile(zuDevice* device, zuTexture* texture, const char* path, const uint32_t size[2],
                           zuTextureCopyTask* copyTask);

// "<folder>/<view kind name>.<counter, 8 digits><sub-counter, 2 digits><extension>" into the buffer;
// the length snprintf gives. A kind without a name is written "view<kind>".
int formatCaptureFileName(int32_t viewKind, char* buffer, size_t capacity, const char* folder, int32_t counter,
                          int32_t subCounter, const char* extension);
