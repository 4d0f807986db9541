/*
 * Stands in for a graphics device so that a test can inspect what drawing code asked for, without
 * a GPU. State setters overwrite a few private fields, and recordDraw copies those fields into a
 * RecordedDraw, so each record shows the state as it stood at that draw. State carries over from
 * one draw to the next until a setter changes it. Buffers are plain byte arrays kept alive by the
 * device, and mapping, writing and dispatching act on those bytes. Creation, mapping, dispatch and
 * draw calls also leave a text entry in call order, while setters such as setBlendMode leave none.
 */
#pragma once

// A sprite_particles::Device that makes small resource objects and writes down every call the kit's
// drawing makes (name and arguments), with what the drawing handed it: the vertex data of each unmap,
// the constants a draw sees, the constant-buffer writes. For the drawing's rows.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sprite_particles/device.h"

namespace sprite_particles::draw_testing {

// Gives a resource interface a visible reference count. release never deletes the object, so a
// test can still read the count after it has dropped to 0; the memory belongs to the device that
// holds the object.
template <typename Base>
class RecordedResource : public Base {
public:
  explicit RecordedResource(uint32_t bytes = 0) : bytes(bytes) {}
  int32_t release() override { return --references; }
  int32_t addReference() override { return ++references; }
  int32_t references = 1;
  // The size asked for at creation. data holds the contents and can have another length, because
  // writeConstantBuffer resizes it to the length written.
  uint32_t bytes;
  std::vector<uint8_t> data;
};

// The device's own texture functions return null, so a texture seen in a draw is one the test
// supplied, and it is recognised by its address.
class RecordedTexture : public Texture {
public:
  int32_t release() override { return --references; }
  int32_t addReference() override { return ++references; }
  int32_t mipLevelCount() const override { return 1; }
  void* shaderResourceView() const override { return nullptr; }
  void* unorderedAccessView() const override { return nullptr; }
  int32_t references = 1;
};

// One draw with the state the device had for it.
struct RecordedDraw {
  std::string kind;  // "drawIndexed", "draw"
  Topology topology = Topology::TriangleList;
  uint32_t first = 0, count = 0;
  Shader* shader = nullptr;
  // Here and in cullClass, -1 means that no setter had run before the draw.
  int32_t blendMode = -1;
  bool depthTest = false, depthWrite = false;
  int32_t cullClass = -1;
  Texture* pixelTexture = nullptr;
  uint32_t vertexOffset = 0, vertexStride = 0;
  // Tells whether an index buffer was bound, whatever the kind of draw: a plain draw made with one
  // still bound also reads true.
  bool indexed = false;
  std::vector<float> vertexConstants;  // registers 0-3 as set
  std::vector<uint8_t> geometryView;   // geometry constant buffer 0's last write
  // Last write to the buffer bound at a geometry register other than 0; empty if none was bound or
  // written.
  std::vector<uint8_t> geometrySprites;
};

class DrawRecordingDevice : public Device {
public:
  // Answers of the device.
  bool haveFlipbookShader = true;
  // Set to false to make createShader fail with a null shader, which lets a test follow the
  // drawing's failure path.
  bool shaderCompiles = true;

  std::vector<std::string> calls;
  std::vector<RecordedDraw> draws;
  std::vector<std::vector<uint8_t>> vertexUploads;  // the mapped bytes at each unmap
  // Keeps each created buffer until the device is destroyed, so the raw pointers below and those
  // given to the drawing stay valid even after their counts reach 0.
  std::vector<std::unique_ptr<Resource>> owned;
  // The newest vertex buffer; a second creation replaces the pointer, but the earlier buffer lives
  // on in owned.
  RecordedResource<VertexBuffer>* vertexBuffer = nullptr;
  RecordedResource<IndexBuffer>* indexBuffer = nullptr;
  std::vector<uint8_t> indexData;
  RecordedResource<Shader> spriteShader;
  RecordedResource<Shader> flipbook;
  // In creation order, so a test can tell the buffers apart by index.
  std::vector<RecordedResource<ConstantBuffer>*> constantBuffers;
  RecordedResource<StructuredBuffer>* structuredBuffer = nullptr;
  int32_t computeShader = -1;
  uint32_t dispatches = 0;
  // The constants at compute register 0, copied at the latest dispatch, so later writes to that
  // buffer do not alter them.
  std::vector<uint8_t> lastGridTable;

  // The device does not count its own references: its lifetime is the test's business, and a
  // release must not end it.
  int32_t release() override { return 1; }
  int32_t addReference() override { return 1; }
  void initialise() override { calls.push_back("initialise"); }
  // Reports a miss each time, so a caller that wants a shader has to go on to createShader.
  bool findShader(const ShaderDescription&, Shader** shader) override {
    calls.push_back("findShader");
    *shader = nullptr;
    return false;
  }
  bool createShader(const ShaderDescription& d, Shader** shader) override {
    calls.push_back("createShader");
    // Kept even when compilation is set to fail, so the request can be checked in both cases.
    description = d;
    *shader = shaderCompiles ? &spriteShader : nullptr;
    return shaderCompiles;
  }
  ShaderDescription description;
  VertexBuffer* createVertexBuffer(uint32_t size, bool dynamic, const void*) override {
    calls.push_back("createVertexBuffer " + std::to_string(size) + (dynamic ? " dynamic" : " fixed"));
    auto* b = new RecordedResource<VertexBuffer>(size);
    // Contents start as zeros; the initial data argument is not kept. The size set here bounds the
    // offset that mapVertexBuffer may be given.
    b->data.resize(size);
    owned.emplace_back(b);
    vertexBuffer = b;
    return b;
  }
  IndexBuffer* createIndexBuffer(uint32_t size, bool dynamic, const void* initial) override {
    calls.push_back("createIndexBuffer " + std::to_string(size) + (dynamic ? " dynamic" : " fixed"));
    auto* b = new RecordedResource<IndexBuffer>(size);
    owned.emplace_back(b);
    indexBuffer = b;
    // The initial bytes go into the device's indexData and not into the buffer's own data. A
    // creation without initial data leaves the previous indexData in place.
    if (initial) indexData.assign(static_cast<const uint8_t*>(initial), static_cast<const uint8_t*>(initial) + size);
    return b;
  }
  Texture* createTextureFromResource(void*) override { return nullptr; }
  Texture* createTextureFromDds(const void*, uint32_t) override { return nullptr; }
  Texture* createComputeTexture2D(uint32_t, uint32_t, ComputeFormat) override { return nullptr; }
  Texture* createComputeTexture3D(uint32_t, uint32_t, uint32_t, ComputeFormat) override { return nullptr; }
  Texture* colorRecord(int32_t) override { return nullptr; }
  void setCullClass(int32_t c) override { cullClass = c; }
  // A nonzero base overrides the mode: mode 3 with base 0 is recorded as 3, but with base 1 as 0.
  void setBlendMode(int32_t mode, int32_t base) override { blendMode = base ? 0 : mode; }
  void setDepthState(bool test, bool write, bool) override {
    depthTest = test;
    depthWrite = write;
  }
  void setStencilState(bool, uint8_t, uint8_t, uint8_t, int32_t, int32_t, int32_t, int32_t) override {}
  void setPixelTexture(int32_t reg, Texture* texture, int32_t, int32_t, int32_t, bool) override {
    if (reg == 0) pixelTexture = texture;
  }
  void setVertexTexture(int32_t, Texture*, int32_t, int32_t, int32_t) override {}
  void setShader(Shader* shader) override { current = shader; }
  void setConstantListMode(int32_t mode) override {
    // Mode 0 forgets the constants, so draws after it record an empty vertexConstants until
    // register 0 is set again.
    if (mode == 0) vertexConstant = nullptr;
  }
  void setVertexConstant(int32_t reg, const void* data, uint32_t count, uint32_t size) override {
    if (reg == 0 && size == 16) {
      // Only the pointer is kept; the floats are copied at the draw. The caller's array must
      // therefore live until then, and changes made to it in between show up in the record.
      vertexConstant = static_cast<const float*>(data);
      vertexConstantCount = count;
    }
  }
  void setPixelConstant(int32_t, const void*, uint32_t, uint32_t) override { calls.push_back("setPixelConstant"); }
  void setVertexBuffer(int32_t slot, VertexBuffer* buffer, uint32_t offset, uint32_t stride) override {
    if (slot == 0) {
      boundVertices = buffer;
      vertexOffset = offset;
      vertexStride = stride;
    }
  }
  void setIndexBuffer(IndexBuffer* buffer) override { boundIndices = buffer; }
  void draw(Topology topology, uint32_t count) override { recordDraw("draw", topology, 0, count); }
  void drawIndexed(Topology topology, uint32_t first, uint32_t count) override {
    recordDraw("drawIndexed", topology, first, count);
  }
  void drawInstanced(Topology topology, uint32_t perInstance, uint32_t, uint32_t, uint32_t) override {
    // Keeps the count per instance as the draw's count and drops the other three numbers, so
    // instance counts cannot be checked from the record.
    recordDraw("drawInstanced", topology, 0, perInstance);
  }
  ConstantBuffer* createConstantBuffer(uint32_t size) override {
    calls.push_back("createConstantBuffer " + std::to_string(size));
    auto* b = new RecordedResource<ConstantBuffer>(size);
    owned.emplace_back(b);
    constantBuffers.push_back(b);
    return b;
  }
  void writeConstantBuffer(ConstantBuffer* buffer, const void* data, uint32_t length) override {
    // The cast is valid only for buffers made by this device's createConstantBuffer. The assign
    // replaces the whole contents, so a shorter second write leaves no tail of the first.
    auto* b = static_cast<RecordedResource<ConstantBuffer>*>(buffer);
    b->data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
  }
  void bindVertexConstantBuffer(int32_t, ConstantBuffer*) override {}
  void bindGeometryConstantBuffer(int32_t reg, ConstantBuffer* buffer) override {
    (reg == 0 ? geometryView : geometrySprites) = static_cast<RecordedResource<ConstantBuffer>*>(buffer);
  }
  void bindPixelConstantBuffer(int32_t, ConstantBuffer*) override {}
  void bindComputeConstantBuffer(int32_t reg, ConstantBuffer* buffer) override {
    if (reg == 0) computeConstants = static_cast<RecordedResource<ConstantBuffer>*>(buffer);
  }
  StructuredBuffer* createStructuredBuffer(uint32_t stride, uint32_t count) override {
    calls.push_back("createStructuredBuffer " + std::to_string(stride) + " " + std::to_string(count));
    structuredBuffer = new RecordedResource<StructuredBuffer>(stride * count);
    owned.emplace_back(structuredBuffer);
    return structuredBuffer;
  }
  void updateConstantBuffer(ConstantBuffer* buffer, const void* data, uint32_t length) override {
    writeConstantBuffer(buffer, data, length);
  }
  Texture* builtInTexture(int32_t) override { return nullptr; }
  void bindGeometryTexture(int32_t, Texture*, bool, bool) override {}
  void bindComputeTexture(int32_t, Texture*, bool, bool) override {}
  void bindGeometryStructuredBuffer(int32_t reg, StructuredBuffer* buffer) override {
    if (reg == 0) geometryRects = buffer;
  }
  void bindComputeStructuredBuffer(int32_t, StructuredBuffer*) override {}
  void bindComputeTextureForWrite(int32_t, Texture*) override {}
  void bindComputeStructuredBufferForWrite(int32_t reg, StructuredBuffer* buffer) override {
    if (reg == 0) computeTarget = buffer;
  }
  void setComputeShader(int32_t index) override { computeShader = index; }
  void dispatch(uint32_t x, uint32_t y, uint32_t z) override {
    // The entry ends in "rects" when compute shader 31 writes to the newest structured buffer, and
    // in "?" otherwise. A dispatch of 4, 1, 1 with that setup reads "dispatch 4 1 1 rects".
    calls.push_back("dispatch " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) +
                    (computeTarget == structuredBuffer && computeShader == 31 ? " rects" : " ?"));
    ++dispatches;
    if (computeConstants) lastGridTable = computeConstants->data;
  }
  Shader* builtInShader(int32_t, bool, bool, bool) override { return nullptr; }
  Shader* flipbookShader(int32_t variant, bool flag) override {
    lastFlipbookVariant = variant;
    (void)flag;
    return haveFlipbookShader ? &flipbook : nullptr;
  }
  int32_t lastFlipbookVariant = -1;
  void* mapVertexBuffer(VertexBuffer* buffer, uint32_t offset) override {
    calls.push_back("mapVertexBuffer");
    mapped = static_cast<RecordedResource<VertexBuffer>*>(buffer);
    // Fills the whole buffer, also the part before offset, so that vertex bytes the drawing fails
    // to write appear as 0xCD in the upload and old contents cannot pass for new ones.
    std::fill(mapped->data.begin(), mapped->data.end(), uint8_t(0xCD));
    return mapped->data.data() + offset;
  }
  void* mapIndexBuffer(IndexBuffer*, uint32_t) override { return nullptr; }
  void unmapVertexBuffer(VertexBuffer* buffer) override {
    calls.push_back("unmapVertexBuffer");
    // Copies the entire buffer, not just the part from the mapped offset on, so a reader has to
    // apply the offset to find the vertices. The copy keeps each upload apart when the buffer is
    // mapped again.
    vertexUploads.push_back(static_cast<RecordedResource<VertexBuffer>*>(buffer)->data);
    mapped = nullptr;
  }
  void unmapIndexBuffer(IndexBuffer*) override {}
  void begin() override { calls.push_back("begin"); }
  void end() override { calls.push_back("end"); }
  bool supports(int32_t feature) override { return feature == 0 || feature == 1; }
  int32_t textureBytes() override { return 0; }
  int32_t vertexBufferBytes() override { return 0; }
  int32_t indexBufferBytes() override { return 0; }
  int32_t constantBufferBytes() override { return 0; }
  int32_t totalBytes() override { return 0; }
  Texture* setColorSource(void*) override { return nullptr; }
  Texture* setDepthSource(void*) override { return nullptr; }
  void preRecord(void*, uint64_t, uint64_t) override {}
  void postRecord() override {}
  void offsetQuad(float*) override {}
  void saveHostState() override {}
  void restoreHostState() override {}

private:
  // Shared end of the three draw functions. It copies bytes instead of keeping pointers, so
  // reusing a constant buffer for the next draw does not change the records already made.
  void recordDraw(const char* kind, Topology topology, uint32_t first, uint32_t count) {
    calls.push_back(kind);
    RecordedDraw d;
    d.kind = kind;
    d.topology = topology;
    d.first = first;
    d.count = count;
    d.shader = current;
    d.blendMode = blendMode;
    d.depthTest = depthTest;
    d.depthWrite = depthWrite;
    d.cullClass = cullClass;
    d.pixelTexture = pixelTexture;
    // Offset and stride count only while a vertex buffer is bound; otherwise 0 is stored, so stale
    // values from an unbound buffer do not appear.
    d.vertexOffset = boundVertices ? vertexOffset : 0;
    d.vertexStride = boundVertices ? vertexStride : 0;
    d.indexed = boundIndices != nullptr;
    // A register holds four floats, so 4 registers give 16 values.
    if (vertexConstant) d.vertexConstants.assign(vertexConstant, vertexConstant + vertexConstantCount * 4);
    if (geometryView) d.geometryView = geometryView->data;
    if (geometrySprites) d.geometrySprites = geometrySprites->data;
    draws.push_back(std::move(d));
  }

  Shader* current = nullptr;
  int32_t blendMode = -1;
  bool depthTest = false, depthWrite = false;
  int32_t cullClass = -1;
  Texture* pixelTexture = nullptr;
  const float* vertexConstant = nullptr;
  uint32_t vertexConstantCount = 0;
  VertexBuffer* boundVertices = nullptr;
  uint32_t vertexOffset = 0, vertexStride = 0;
  IndexBuffer* boundIndices = nullptr;
  RecordedResource<VertexBuffer>* mapped = nullptr;
  RecordedResource<ConstantBuffer>* geometryView = nullptr;
  RecordedResource<ConstantBuffer>* geometrySprites = nullptr;
  RecordedResource<ConstantBuffer>* computeConstants = nullptr;
  StructuredBuffer* geometryRects = nullptr;
  StructuredBuffer* computeTarget = nullptr;

public:
  StructuredBuffer* boundGeometryRects() const { return geometryRects; }
};

}  // namespace sprite_particles::draw_testing
