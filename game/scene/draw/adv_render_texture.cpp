/*
 * Records passes that clear, copy or draw whole textures into a command buffer supplied by the
 * caller. The render functions fill a uniform block, pick a pixel shader and meet in recordPass(),
 * which makes the graphics objects, records the draw through drawFullPass() and moves the objects
 * to the player's list. They therefore need a player and record nothing without one. Clears and
 * copies make no objects and go straight to advgpu, so they ignore the player argument.
 */
#include "game/scene/draw/adv_render_texture.h"

#include <algorithm>
#include <utility>

#include "game/player/adv_player.h"
#include "game/scene/draw/adv_sprite.h"

namespace brisk::game {

namespace {

// Makes the seven objects of a pass, records it and hands the objects to the player.
void recordPass(AdvPlayer* player, zvkCommandBufferData* commandBuffer, const char* label, zvkTextureData* target,
                zvkTextureData* source, const AdvVertex* vertices, uint32_t vertexCount, const AdvSpriteUniforms& block,
                AdvBlendMode blendMode, int32_t filter, zvkShaderData* fragmentShader, const AdvRect& scissor) {
  // The player must not be null here; the public functions test it first. The size comes from the
  // target, so the viewport covers all of it whatever the size of the source.
  zvkInstanceData* instance = advDrawInstance();
  const auto [width, height] = advTextureSize(target);
  // The second uniform buffer gets the same default block in each pass, so one shared constant is
  // enough.
  static const AdvFrameColorUniforms kWhite{};
  AdvTransientPass pass;
  // The order follows the dependencies: the descriptor set takes the buffers and the sampler, and
  // the pipeline takes the descriptor set and the render pass.
  pass.renderPass = makeColorRenderPass(instance, target);
  pass.sampler = makeSampler(instance, filter, 2);
  pass.uniformBuffer0 = makeUniformBuffer("UB0_RenderTex", instance, sizeof block, &block);
  pass.uniformBuffer1 = makeUniformBuffer("UB1_RenderTex", instance, sizeof kWhite, &kWhite);
  pass.vertexBuffer = makeVertexBuffer("VB_RenderTex", instance, vertexCount, vertices);
  pass.descriptorSet = makeSpriteDescriptorSet(instance, pass.uniformBuffer0.get(), pass.uniformBuffer1.get(), source,
                                               player->getWhiteTexture(), pass.sampler.get());
  pass.pipeline = makeSpritePipeline(instance, pass.descriptorSet.get(), pass.renderPass.get(),
                                     advSpriteVertexShader(player), fragmentShader, blendMode, kAdvTriangleStrip);
  // The casts drop fractions, so a scissor x of 10.7 becomes 10.
  drawFullPass(commandBuffer, label, 0, 0, width, height, static_cast<int32_t>(scissor.x),
               static_cast<int32_t>(scissor.y), static_cast<uint32_t>(scissor.width),
               static_cast<uint32_t>(scissor.height), pass.renderPass.get(), pass.pipeline.get(),
               pass.descriptorSet.get(), pass.vertexBuffer.get(), vertexCount);
  // The recorded commands still refer to these objects after this function returns. Moving them to
  // the player keeps them alive; as plain locals they would be destroyed here.
  player->transientPasses.push_back(std::move(pass));
}

// Starts from the sprite defaults and adds the target's size in pixels; callers then set only the
// fields their shader needs.
AdvSpriteUniforms passUniforms(uint32_t width, uint32_t height) {
  AdvSpriteUniforms block;
  initSpriteUniforms(block);
  block.size[0] = static_cast<float>(width);
  block.size[1] = static_cast<float>(height);
  return block;
}

// The common path of the gaussian and threshold filters: the full quad with four vertices, filter
// 1 and a scissor over the whole target. They differ only in the block, the blend mode and the
// shader.
void filterPass(AdvPlayer* player, zvkCommandBufferData* commandBuffer, const char* label, zvkTextureData* target,
                zvkTextureData* source, const AdvSpriteUniforms& block, AdvBlendMode blendMode, AdvSpriteShader shader) {
  const auto [width, height] = advTextureSize(target);
  const auto& quad = defaultPassVertices();
  recordPass(player, commandBuffer, label, target, source, quad.data(), 4, block, blendMode, 1,
             advSpritePixelShader(player, shader),
             AdvRect{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)});
}

}  // namespace

const std::array<AdvVertex, 4>& defaultPassVertices() {
  // Strip order is top left, top right, bottom left, bottom right. Clip space has y = 1 at the top
  // while v is 0 there, so v runs against y; changing one without the other turns the picture
  // upside down.
  static const std::array<AdvVertex, 4> kQuad = {
      AdvVertex{{-1.0f, 1.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f}},
      AdvVertex{{1.0f, 1.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 0.0f}},
      AdvVertex{{-1.0f, -1.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 1.0f}},
      AdvVertex{{1.0f, -1.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f}},
  };
  return kQuad;
}

void clearTexture(AdvPlayer* /*player*/, zvkCommandBufferData* commandBuffer, zvkTextureData* texture,
                  const zvkClearValue& value) {
  advgpu::markerBegin(commandBuffer, "clearTexture");
  advgpu::clearTexture(commandBuffer, texture, value);
  advgpu::markerEnd(commandBuffer);
}

void clearTextureToZero(AdvPlayer* player, zvkCommandBufferData* commandBuffer, zvkTextureData* texture) {
  zvkClearValue zero{};
  clearTexture(player, commandBuffer, texture, zero);
}

// Borrows the handle only; the unique texture keeps ownership.
void clearTextureToZero(AdvPlayer* player, zvkCommandBufferData* commandBuffer, const zvk::UniqueTexture& texture) {
  clearTextureToZero(player, commandBuffer, texture.get());
}

void clearTextureToColor(AdvPlayer* player, zvkCommandBufferData* commandBuffer, zvkTextureData* texture,
                         const float color[4]) {
  zvkClearValue value{};
  // Reads four floats, so color must point to at least that many.
  std::copy(color, color + 4, value.color);
  clearTexture(player, commandBuffer, texture, value);
}

// The destination comes before the source, here and in the advgpu call. Swapping two arguments of
// the same type would still compile.
void copyTexture(AdvPlayer* /*player*/, zvkCommandBufferData* commandBuffer, zvkTextureData* destination,
                 zvkTextureData* source) {
  advgpu::markerBegin(commandBuffer, "copyTexture");
  advgpu::copyTexture(commandBuffer, destination, source);
  advgpu::markerEnd(commandBuffer);
}

void renderToTexture(AdvPlayer* player, zvkCommandBufferData* commandBuffer, const char* label, zvkTextureData* target,
                     zvkTextureData* source, const std::vector<AdvVertex>* vertices, AdvBlendMode blendMode,
                     bool stillImage, int32_t filter, const AdvRect& clip) {
  // The shaders, the white texture and the list that keeps the objects all come from the player,
  // so without one there is nothing to draw with.
  if (!player) return;
  const auto [width, height] = advTextureSize(target);
  AdvRect scissor;
  // On a 1280 by 720 target, kAdvNoClip becomes 0, 0, 1280, 720, and a clip of 100, 50, 300, 0
  // becomes 100, 50, 300, 720. Each side is decided separately.
  scissor.x = std::max(clip.x, 0.0f);
  scissor.y = std::max(clip.y, 0.0f);
  scissor.width = clip.width >= 1.0f ? clip.width : static_cast<float>(width);
  scissor.height = clip.height >= 1.0f ? clip.height : static_cast<float>(height);
  // A list from the caller is drawn as a triangle strip as well, so its vertices must be in strip
  // order.
  const AdvVertex* list = defaultPassVertices().data();
  uint32_t count = 4;
  if (vertices) {
    list = vertices->data();
    count = static_cast<uint32_t>(vertices->size());
  }
  AdvSpriteUniforms block = passUniforms(width, height);
  block.stillImage = stillImage ? 1.0f : 0.0f;
  // Opaque blending is told to the shader through this flag as well as to the pipeline through the
  // blend mode; the two have to agree.
  block.opaque = blendMode == kAdvBlendOpaque ? 1.0f : 0.0f;
  recordPass(player, commandBuffer, label ? label : "renderToTexture", target, source, list, count, block, blendMode,
             filter, advSpritePixelShader(player, kAdvSpriteShaderPlain), scissor);
}

void renderGaussian(AdvPlayer* player, zvkCommandBufferData* commandBuffer, zvkTextureData* target,
                    zvkTextureData* source, float blurParam, AdvBlendMode blendMode) {
  if (!player) return;
  // The size put in the block is the target's, not the source's, which matters when the two
  // differ. blurParam is passed on without scaling or a range check.
  const auto [width, height] = advTextureSize(target);
  AdvSpriteUniforms block = passUniforms(width, height);
  block.blurParam = blurParam;
  filterPass(player, commandBuffer, "gaussian", target, source, block, blendMode, kAdvSpriteShaderGaussian);
}

void renderLumThreshold(AdvPlayer* player, zvkCommandBufferData* commandBuffer, zvkTextureData* target,
                        zvkTextureData* source, float threshold) {
  if (!player) return;
  const auto [width, height] = advTextureSize(target);
  AdvSpriteUniforms block = passUniforms(width, height);
  // Passed to the shader as given. Unlike the gaussian pass, the caller cannot choose the blend
  // mode.
  block.threshold = threshold;
  filterPass(player, commandBuffer, "lum_threshold", target, source, block, kAdvBlendNormal,
             kAdvSpriteShaderLumThreshold);
}

// Sets no marker and makes no objects, so a caller can record several passes inside one marker. It
// also tests no handles: the render pass, pipeline, descriptor set and vertex buffer must exist
// already.
void recordFullPass(zvkCommandBufferData* commandBuffer, int32_t viewportX, int32_t viewportY, uint32_t viewportWidth,
                    uint32_t viewportHeight, int32_t scissorX, int32_t scissorY, uint32_t scissorWidth,
                    uint32_t scissorHeight, zvkRenderPassData* renderPass, zvkPipelineData* pipeline,
                    zvkDescriptorSetData* descriptorSet, zvkBufferData* vertexBuffer, uint32_t vertexCount) {
  advgpu::beginRenderPass(commandBuffer, renderPass);
  advgpu::setViewport(commandBuffer, viewportX, viewportY, viewportWidth, viewportHeight);
  advgpu::setScissor(commandBuffer, scissorX, scissorY, scissorWidth, scissorHeight);
  advgpu::bindPipeline(commandBuffer, pipeline);
  advgpu::bindDescriptorSet(commandBuffer, descriptorSet);
  advgpu::bindVertexBuffer(commandBuffer, vertexBuffer);
  // The draw uses the viewport, scissor and bindings set above, so it has to follow them and stay
  // between the begin and the end of the render pass.
  advgpu::draw(commandBuffer, vertexCount);
  advgpu::endRenderPass(commandBuffer);
}

void drawFullPass(zvkCommandBufferData* commandBuffer, const char* label, int32_t viewportX, int32_t viewportY,
                  uint32_t viewportWidth, uint32_t viewportHeight, int32_t scissorX, int32_t scissorY,
                  uint32_t scissorWidth, uint32_t scissorHeight, zvkRenderPassData* renderPass,
                  zvkPipelineData* pipeline, zvkDescriptorSetData* descriptorSet, zvkBufferData* vertexBuffer,
                  uint32_t vertexCount) {
  // Begin and end must stay paired, or later commands in the buffer would be grouped under this
  // label.
  advgpu::markerBegin(commandBuffer, label);
  recordFullPass(commandBuffer, viewportX, viewportY, viewportWidth, viewportHeight, scissorX, scissorY, scissorWidth,
                 scissorHeight, renderPass, pipeline, descriptorSet, vertexBuffer, vertexCount);
  advgpu::markerEnd(commandBuffer);
}

}  // namespace brisk::game
