#include "zu/gfx/quadprimitive.h"

#include <cstring>

#include "zu/foundation/log.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pipelinecreateinfo.h"
#include "zu/gfx/pbrsharedresources.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/renderqueue.h"
#include "zu/gfx/shader.h"

namespace zu::gfx::scene {

using zu::sg::zuMatrix;

void zuQuadPrimitive::initialize(zuDevice* device, const ShaderSet& shaders) {
  matrixBuffer_ = device->createConstantBuffer(kMatrixBufferSize, nullptr, "zuQuadPrimitive.matrix");
  colorBuffer_ = device->createConstantBuffer(kColorBufferSize, nullptr, "zuQuadPrimitive.color");
  shaders_ = shaders;
  vertexBuffer_ = device->createVertexBuffer(sizeof(Vertex), vertexCount_, zvkBufferMemory::HOST_WRITABLE, nullptr);
  indexBuffer_ = device->createIndexBuffer(indexSize_, indexCount_, zvkBufferMemory::HOST_WRITABLE, nullptr);
  const Vertex unit[4] = {{{-0.5f, 0.5f, 0, 1}, {0, 0}},
                          {{-0.5f, -0.5f, 0, 1}, {0, 0}},
                          {{0.5f, 0.5f, 0, 1}, {0, 0}},
                          {{0.5f, -0.5f, 0, 1}, {0, 0}}};
  std::memcpy(vertices_, unit, sizeof unit);
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  std::memcpy(indices_, indices, sizeof indices);
  geometryDirty_ = true;
}

void zuQuadPrimitive::createPipeline(zuDevice* device, const zuPBRSharedResources* shared) {
  zuPipelineCreateInfo info;
  info.setRenderPass(shared->tmpMainFramebuffer ? shared->tmpMainFramebuffer->renderPass() : nullptr);
  if (texture_) {
    info.setPixelTexture(0, texture_, shaders_.pixelShader ? shaders_.pixelShader->findSamplerSlot(0) : 0);
  }
  info.setVertexConstantBuffer(1, matrixBuffer_.get(), false, 0);
  info.setVertexConstantBuffer(2, colorBuffer_.get(), false, 0);
  info.setVertexFormat(shaders_.vertexFormat, sizeof(Vertex));
  info.setVertexShader(shaders_.vertexShader);
  info.setPixelShader(shaders_.pixelShader);
  info.setPixelSampler(0, shared->renderStates->getSampler(5));
  info.setDepthStencilState(shared->renderStates->getDepthStencilState(true, true, false), 255);
  info.setBlendState(shared->renderStates->getBlendState(blendMode_ == 0 ? 1 : 2, false));
  info.setRasterizerState(shared->renderStates->getRasterizerState(0));
  info.setPrimitiveTopology(4);
  pipeline_.reset(device->createGraphicsPipeline(info));
}

void zuQuadPrimitive::gather(zuSpriteDrawList& list) { list.visit(&zuQuadPrimitive::drawCallback, this); }

void zuQuadPrimitive::drawCallback(zuSpritePassContext* pass, const zuDrawItem* item) {
  static_cast<zuQuadPrimitive*>(item->subject)->draw(pass, item);
}

void zuQuadPrimitive::draw(zuSpritePassContext* pass, const zuDrawItem* item) {
  if (!pipeline_) {
    zuLogError("<DEBUG_ASSERT> pipeline_");
    return;
  }
  if (!visible_ || !pass || !pass->context) return;
  if (pass->recording) {
    zuContext* c = pass->context;
    c->bindPipeline(pipeline_.get());
    c->bindVertexBuffer(0, vertexBuffer_.get(), 0);
    c->bindIndexBuffer(indexBuffer_.get(), zvkFormat::R16_UINT, 0);
    c->drawIndexed(indexCount_, 0, 0);
    return;
  }
  prepare(pass, item);
}

void zuQuadPrimitive::prepare(zuSpritePassContext* pass, const zuDrawItem* item) {
  const float w = rect_[2] - rect_[0], h = rect_[3] - rect_[1];
  // An empty rectangle has no size to draw (and would give the fixed width's height no ratio).
  if (w == 0 || h == 0) return;
  zuMatrix scale = zuMatrix::identity();
  if (fixedWidth_ > 0) {
    scale.at(0, 0) = fixedWidth_;
    scale.at(1, 1) = fixedWidth_ * h / w;
  } else {
    scale.at(0, 0) = w;
    scale.at(1, 1) = h;
  }
  zuMatrix pivot = zuMatrix::identity();
  pivot.at(3, 0) = 0.5f - pivot_[0];
  pivot.at(3, 1) = 0.5f - pivot_[1];
  const zuMatrix m = zu::sg::zuMatrixMultiply(
      zu::sg::zuMatrixMultiply(zu::sg::zuMatrixMultiply(zu::sg::zuMatrixMultiply(pivot, scale), world_), pass->viewMatrix),
      pass->projectionMatrix);
  // Column-major for the shader: the transpose of the row-vector matrix.
  float transposed[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) transposed[c * 4 + r] = m.at(r, c);
  zuContext* c = pass->context;
  c->updateBuffer(matrixBuffer_.get(), 0, sizeof transposed, transposed);
  float colorBlock[20];
  std::memcpy(colorBlock, zuMatrix::identity().m, 64);
  std::memcpy(colorBlock + 16, color_, 16);
  c->updateBuffer(colorBuffer_.get(), 0, sizeof colorBlock, colorBlock);

  // Depth: the quad's place relative to the camera, seen from the camera.
  const float v[4] = {world_.at(3, 0) - pass->cameraPosition[0], world_.at(3, 1) - pass->cameraPosition[1],
                      world_.at(3, 2) - pass->cameraPosition[2], 1.0f};
  const zuMatrix& view = pass->viewMatrix;
  const float depth = v[0] * view.at(0, 2) + v[1] * view.at(1, 2) + v[2] * view.at(2, 2) + v[3] * view.at(3, 2);
  if (pass->queue) {
    zuDrawItem queued = item ? *item : zuDrawItem{};
    queued.subject = this;
    queued.callback = reinterpret_cast<zuDrawCallback>(&zuQuadPrimitive::drawCallback);
    pass->queue->push(queued, depth);
  }

  if (geometryDirty_) {
    if (texture_) {
      const float tw = float(texture_->getWidth()), th = float(texture_->getHeight());
      const float u0 = rect_[0] / tw, v0 = rect_[1] / th, u1 = rect_[2] / tw, v1 = rect_[3] / th;
      const float uv[4][2] = {{u0, v0}, {u0, v1}, {u1, v0}, {u1, v1}};
      for (int i = 0; i < 4; ++i) std::memcpy(vertices_[i].uv, uv[i], 8);
    }
    c->updateBuffer(vertexBuffer_.get(), 0, sizeof vertices_, vertices_);
    c->updateBuffer(indexBuffer_.get(), 0, sizeof indices_, indices_);
    geometryDirty_ = false;
  }
}

void zuQuadPrimitive::setColor(const uint8_t rgba[4]) {
  for (int i = 0; i < 4; ++i) color_[i] = float(rgba[i]) * 0.003921569f;
}

void zuQuadPrimitive::setTexelRect(float left, float top, float right, float bottom) {
  rect_[0] = left, rect_[1] = top, rect_[2] = right, rect_[3] = bottom;
  geometryDirty_ = true;
}

void zuQuadPrimitive::setUvRect(float left, float top, float right, float bottom) {
  const float w = texture_ ? float(texture_->getWidth()) : 1.0f, h = texture_ ? float(texture_->getHeight()) : 1.0f;
  setTexelRect(left * w, top * h, right * w, bottom * h);
}

void zuQuadPrimitive::getUvRect(float out[4]) const {
  const float w = texture_ ? float(texture_->getWidth()) : 1.0f, h = texture_ ? float(texture_->getHeight()) : 1.0f;
  out[0] = rect_[0] / w, out[1] = rect_[1] / h, out[2] = rect_[2] / w, out[3] = rect_[3] / h;
}

void zuQuadPrimitive::terminate() {
  vertexBuffer_ = nullptr;
  indexBuffer_ = nullptr;
  colorBuffer_ = nullptr;
  matrixBuffer_ = nullptr;
  pipeline_.reset();
}

void zuQuadPrimitive::releaseAll() {
  pipeline_.reset();
  indexBuffer_ = nullptr;
  vertexBuffer_ = nullptr;
  matrixBuffer_ = nullptr;
  colorBuffer_ = nullptr;
}

}  // namespace zu::gfx::scene
