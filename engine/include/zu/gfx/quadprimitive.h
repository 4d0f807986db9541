#pragma once

// One textured, tinted rectangle in the 3-D scene, drawn in the sprite pass for the mesh-quad piece:
// a four-vertex mesh, two constant blocks and one pipeline. In the gathering walk it writes its
// constants and queues itself by depth; when the pass records, it draws its two triangles. A
// rectangle without width or height draws nothing.

#include <cstdint>

#include "zu/foundation/reference.h"
#include "zu/gfx/buffer.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/spritepass.h"
#include "zu/gfx/texture.h"
#include "zu/sg/transformpiece.h"

class zuDevice;
struct zuPBRSharedResources;
class zuShader;
class zuVertexFormat;
struct zuDrawItem;

namespace zu::gfx::scene {

class zuQuadPrimitive : public zuMemoryAllocatable<zuQuadPrimitive> {
public:
  struct ShaderSet {
    zuVertexFormat* vertexFormat = nullptr;
    zuShader* vertexShader = nullptr;
    zuShader* pixelShader = nullptr;
  };
  struct Vertex {
    float position[4];
    float uv[2];
  };
  static_assert(sizeof(Vertex) == 24);
  static constexpr uint32_t kMatrixBufferSize = 64, kColorBufferSize = 80;

  zuQuadPrimitive() = default;
  ~zuQuadPrimitive() { releaseAll(); }
  zuQuadPrimitive(const zuQuadPrimitive&) = delete;
  zuQuadPrimitive& operator=(const zuQuadPrimitive&) = delete;

  // Makes the constant blocks and the unit quad's buffers (replacing earlier ones).
  void initialize(zuDevice* device, const ShaderSet& shaders);
  // Builds the pipeline for the pass's output target, the shared resource table's temporary main buffer
  // (replacing the earlier one).
  void createPipeline(zuDevice* device, const zuPBRSharedResources* shared);
  // Hands the quad's draw callback to the draw list.
  void gather(zuSpriteDrawList& list);
  void draw(zuSpritePassContext* pass, const zuDrawItem* item);
  // The sprite pass's callback: the item's subject is the quad.
  static void drawCallback(zuSpritePassContext* pass, const zuDrawItem* item);
  void terminate();

  void setWorldMatrix(const zu::sg::zuMatrix& matrix) { world_ = matrix; }
  const zu::sg::zuMatrix& worldMatrix() const { return world_; }
  // Each byte times 1/255.
  void setColor(const uint8_t rgba[4]);
  const float* getColor() const { return color_; }
  // Stores the pointer only; the caller sets the rectangle and rebuilds the pipeline.
  void setTexture(zuTexture* texture) { texture_ = texture; }
  zuTexture* texture() const { return texture_; }
  void setTexelRect(float left, float top, float right, float bottom);
  const float* getTexelRect() const { return rect_; }
  // In texture coordinates (a texture of 1 x 1 without texture).
  void setUvRect(float left, float top, float right, float bottom);
  void getUvRect(float out[4]) const;
  void setPivot(float x, float y) { pivot_[0] = x, pivot_[1] = y; }
  const float* pivot() const { return pivot_; }
  void setFixedWidth(float width) { fixedWidth_ = width; }
  float fixedWidth() const { return fixedWidth_; }
  // 0 modulate, 1 add.
  void setBlendMode(uint8_t mode) { blendMode_ = mode; }
  uint8_t getBlendMode() const { return blendMode_; }
  void setVisible(bool visible) { visible_ = visible; }
  bool isVisible() const { return visible_; }

  zuPipeline* pipeline() const { return pipeline_.get(); }
  zuBuffer* matrixBuffer() const { return matrixBuffer_.get(); }
  zuBuffer* colorBuffer() const { return colorBuffer_.get(); }
  zuBuffer* vertexBuffer() const { return vertexBuffer_.get(); }
  zuBuffer* indexBuffer() const { return indexBuffer_.get(); }
  const Vertex* vertices() const { return vertices_; }
  bool geometryDirty() const { return geometryDirty_; }

private:
  void releaseAll();
  void prepare(zuSpritePassContext* pass, const zuDrawItem* item);

  zu::sg::zuMatrix world_ = zu::sg::zuMatrix::identity();
  float color_[4] = {0, 0, 0, 1};
  float rect_[4] = {0, 0, 0, 0};
  float pivot_[4] = {0.5f, 0.5f, 0, 0};
  float fixedWidth_ = 0;
  zuTexture* texture_ = nullptr;   // not owned
  zuGrab<zuConstantBuffer> colorBuffer_;
  zuGrab<zuConstantBuffer> matrixBuffer_;
  zuGrab<zuBuffer> vertexBuffer_;
  zuGrab<zuBuffer> indexBuffer_;
  zuDeviceObjectOwner<zuPipeline> pipeline_;
  ShaderSet shaders_;
  bool geometryDirty_ = false;
  bool visible_ = true;
  uint8_t blendMode_ = 0;
  uint32_t vertexCount_ = 4;
  uint32_t indexCount_ = 6;
  uint32_t indexSize_ = 2;
  Vertex vertices_[4] = {};
  uint16_t indices_[6] = {};
};

}  // namespace zu::gfx::scene
