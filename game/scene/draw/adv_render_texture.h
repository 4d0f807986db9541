#pragma once

// One-shot passes on whole textures: clear, copy, render a texture through a vertex list, and the
// gaussian and luminance-threshold filters. Each records into the caller's command buffer (nothing
// is submitted); a rendering pass makes its seven graphics objects and leaves them on the player's
// transient list, which destroys them at the start of the player's next update.

#include <array>
#include <vector>

#include "game/scene/draw/adv_draw_state.h"

namespace brisk::game {

class AdvPlayer;

// What one rendering pass leaves on the player's transient list.
struct AdvTransientPass {
  AdvGpuRenderPass renderPass;
  AdvGpuSampler sampler;
  AdvGpuBuffer uniformBuffer0;
  AdvGpuBuffer uniformBuffer1;
  AdvGpuBuffer vertexBuffer;
  AdvGpuDescriptorSet descriptorSet;
  AdvGpuPipeline pipeline;
};

// A rectangle in pixels of a target.
struct AdvRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};
// No clip: the whole target.
constexpr AdvRect kAdvNoClip{-1.0f, -1.0f, -1.0f, -1.0f};

// The full-target quad in clip space (a triangle strip, white, uv 0..1 from the top left).
const std::array<AdvVertex, 4>& defaultPassVertices();

// Marker "clearTexture"; every mip and layer to the 16-byte value.
void clearTexture(AdvPlayer* player, zvkCommandBufferData* commandBuffer, zvkTextureData* texture,
                  const zvkClearValue& value);
void clearTextureToZero(AdvPlayer* player, zvkCommandBufferData* commandBuffer, zvkTextureData* texture);
void clearTextureToZero(AdvPlayer* player, zvkCommandBufferData* commandBuffer, const zvk::UniqueTexture& texture);
void clearTextureToColor(AdvPlayer* player, zvkCommandBufferData* commandBuffer, zvkTextureData* texture,
                         const float color[4]);
// Marker "copyTexture"; zvk refuses (and logs) textures of different sizes or an immutable destination.
void copyTexture(AdvPlayer* player, zvkCommandBufferData* commandBuffer, zvkTextureData* destination,
                 zvkTextureData* source);
// The source through the vertex list (null: the full-target quad) into the target with the player's
// plain sprite shaders; the label defaults to "renderToTexture". A clip width or height below 1 is
// the whole target that way; a negative x or y is 0.
void renderToTexture(AdvPlayer* player, zvkCommandBufferData* commandBuffer, const char* label, zvkTextureData* target,
                     zvkTextureData* source, const std::vector<AdvVertex>* vertices, AdvBlendMode blendMode,
                     bool stillImage, int32_t filter, const AdvRect& clip);
// The gaussian filter of the source into the target (marker "gaussian"); the parameter goes to blurParam.
void renderGaussian(AdvPlayer* player, zvkCommandBufferData* commandBuffer, zvkTextureData* target,
                    zvkTextureData* source, float blurParam, AdvBlendMode blendMode);
// The luminance threshold of the source into the target (marker "lum_threshold"), blended Normal.
void renderLumThreshold(AdvPlayer* player, zvkCommandBufferData* commandBuffer, zvkTextureData* target,
                        zvkTextureData* source, float threshold);
// One pass inside the caller's marker: render pass over the whole target, viewport, scissor,
// pipeline, set 0, vertex buffer, one draw, end of pass.
void recordFullPass(zvkCommandBufferData* commandBuffer, int32_t viewportX, int32_t viewportY, uint32_t viewportWidth,
                    uint32_t viewportHeight, int32_t scissorX, int32_t scissorY, uint32_t scissorWidth,
                    uint32_t scissorHeight, zvkRenderPassData* renderPass, zvkPipelineData* pipeline,
                    zvkDescriptorSetData* descriptorSet, zvkBufferData* vertexBuffer, uint32_t vertexCount);
// The same pass in a marker of its own.
void drawFullPass(zvkCommandBufferData* commandBuffer, const char* label, int32_t viewportX, int32_t viewportY,
                  uint32_t viewportWidth, uint32_t viewportHeight, int32_t scissorX, int32_t scissorY,
                  uint32_t scissorWidth, uint32_t scissorHeight, zvkRenderPassData* renderPass,
                  zvkPipelineData* pipeline, zvkDescriptorSetData* descriptorSet, zvkBufferData* vertexBuffer,
                  uint32_t vertexCount);

}  // namespace brisk::game
