/*
 * Lets a test follow a device through set-up and tear-down with no graphics API behind it. The
 * creator passes in its own counter and holds the first reference; the counter goes up when the
 * last reference is dropped. The host's source views are kept in public fields for the test to
 * read, and the textures handed back live inside the device object, so their pointers last only as
 * long as it does. Creation, lookup and mapping calls answer null or false, so code that needs a
 * real resource takes its failure path.
 */
#pragma once

// A device for the wrapper's set-up rows: it counts its references, answers fixed memory figures
// and hands the colour and depth views back as textures; everything else does nothing.

#include <cstdint>

#include "sprite_particles/device.h"

namespace spfxengine_test {

// Keeps no count: both reference calls answer 1, so a caller never sees 0 however often it
// releases. The texture's lifetime is that of the device that holds it as a member.
class SetupTestTexture final : public sprite_particles::Texture {
public:
  int32_t release() override { return 1; }
  int32_t addReference() override { return 1; }
  int32_t mipLevelCount() const override { return 1; }
  void* shaderResourceView() const override { return nullptr; }
  void* unorderedAccessView() const override { return nullptr; }
};

class SetupTestDevice final : public sprite_particles::Device {
public:
  explicit SetupTestDevice(int* destroyedCount) : destroyed(destroyedCount) {}
  // Starts at 1 for the creator's own reference. One addReference makes it 2, and two releases
  // then answer 1 and 0.
  int32_t count = 1;
  // Borrowed from the test: it must be non-null and still alive when the last reference goes,
  // because release() writes through it.
  int* destroyed;
  // The last pointer given to setColorSource, null included, so null means either no call yet or a
  // source that was cleared.
  void* colorView = nullptr;
  void* depthView = nullptr;
  SetupTestTexture sourceTexture;
  SetupTestTexture depthTexture;

  int32_t release() override {
    int32_t left = --count;
    // Only the release that lands exactly on 0 is counted; one more would answer -1 and leave the
    // counter alone. The object does not delete itself, so its fields can still be read afterwards
    // and its owner ends its life.
    if (left == 0) ++*destroyed;
    return left;
  }
  int32_t addReference() override { return ++count; }
  void initialise() override {}
  bool findShader(const sprite_particles::ShaderDescription&, sprite_particles::Shader**) override { return false; }
  bool createShader(const sprite_particles::ShaderDescription&, sprite_particles::Shader**) override { return false; }
  sprite_particles::VertexBuffer* createVertexBuffer(uint32_t, bool, const void*) override { return nullptr; }
  sprite_particles::IndexBuffer* createIndexBuffer(uint32_t, bool, const void*) override { return nullptr; }
  sprite_particles::Texture* createTextureFromResource(void*) override { return nullptr; }
  sprite_particles::Texture* createTextureFromDds(const void*, uint32_t) override { return nullptr; }
  sprite_particles::Texture* createComputeTexture2D(uint32_t, uint32_t, sprite_particles::ComputeFormat) override {
    return nullptr;
  }
  sprite_particles::Texture* createComputeTexture3D(uint32_t, uint32_t, uint32_t,
                                                    sprite_particles::ComputeFormat) override {
    return nullptr;
  }
  sprite_particles::Texture* colorRecord(int32_t) override { return nullptr; }
  void setCullClass(int32_t) override {}
  void setBlendMode(int32_t, int32_t) override {}
  void setDepthState(bool, bool, bool) override {}
  void setStencilState(bool, uint8_t, uint8_t, uint8_t, int32_t, int32_t, int32_t, int32_t) override {}
  void setPixelTexture(int32_t, sprite_particles::Texture*, int32_t, int32_t, int32_t, bool) override {}
  void setVertexTexture(int32_t, sprite_particles::Texture*, int32_t, int32_t, int32_t) override {}
  void setShader(sprite_particles::Shader*) override {}
  void setConstantListMode(int32_t) override {}
  void setVertexConstant(int32_t, const void*, uint32_t, uint32_t) override {}
  void setPixelConstant(int32_t, const void*, uint32_t, uint32_t) override {}
  void setVertexBuffer(int32_t, sprite_particles::VertexBuffer*, uint32_t, uint32_t) override {}
  void setIndexBuffer(sprite_particles::IndexBuffer*) override {}
  void draw(sprite_particles::Topology, uint32_t) override {}
  void drawIndexed(sprite_particles::Topology, uint32_t, uint32_t) override {}
  void drawInstanced(sprite_particles::Topology, uint32_t, uint32_t, uint32_t, uint32_t) override {}
  sprite_particles::ConstantBuffer* createConstantBuffer(uint32_t) override { return nullptr; }
  void writeConstantBuffer(sprite_particles::ConstantBuffer*, const void*, uint32_t) override {}
  void bindVertexConstantBuffer(int32_t, sprite_particles::ConstantBuffer*) override {}
  void bindGeometryConstantBuffer(int32_t, sprite_particles::ConstantBuffer*) override {}
  void bindPixelConstantBuffer(int32_t, sprite_particles::ConstantBuffer*) override {}
  void bindComputeConstantBuffer(int32_t, sprite_particles::ConstantBuffer*) override {}
  sprite_particles::StructuredBuffer* createStructuredBuffer(uint32_t, uint32_t) override { return nullptr; }
  void updateConstantBuffer(sprite_particles::ConstantBuffer*, const void*, uint32_t) override {}
  sprite_particles::Texture* builtInTexture(int32_t) override { return nullptr; }
  void bindGeometryTexture(int32_t, sprite_particles::Texture*, bool, bool) override {}
  void bindComputeTexture(int32_t, sprite_particles::Texture*, bool, bool) override {}
  void bindGeometryStructuredBuffer(int32_t, sprite_particles::StructuredBuffer*) override {}
  void bindComputeStructuredBuffer(int32_t, sprite_particles::StructuredBuffer*) override {}
  void bindComputeTextureForWrite(int32_t, sprite_particles::Texture*) override {}
  void bindComputeStructuredBufferForWrite(int32_t, sprite_particles::StructuredBuffer*) override {}
  void setComputeShader(int32_t) override {}
  void dispatch(uint32_t, uint32_t, uint32_t) override {}
  sprite_particles::Shader* builtInShader(int32_t, bool, bool, bool) override { return nullptr; }
  sprite_particles::Shader* flipbookShader(int32_t, bool) override { return nullptr; }
  // With null here there is no memory to write vertices into, so a caller has to check the result
  // first.
  void* mapVertexBuffer(sprite_particles::VertexBuffer*, uint32_t) override { return nullptr; }
  void* mapIndexBuffer(sprite_particles::IndexBuffer*, uint32_t) override { return nullptr; }
  void unmapVertexBuffer(sprite_particles::VertexBuffer*) override {}
  void unmapIndexBuffer(sprite_particles::IndexBuffer*) override {}
  void begin() override {}
  void end() override {}
  // False even for features 0 and 1, which the interface lists as supported.
  bool supports(int32_t) override { return false; }
  // The three non-zero figures differ, so a caller that mixes up texture, vertex and index bytes
  // gives a visibly wrong number.
  int32_t textureBytes() override { return 300; }
  int32_t vertexBufferBytes() override { return 100; }
  int32_t indexBufferBytes() override { return 200; }
  int32_t constantBufferBytes() override { return 0; }
  // Not the sum of the parts (300 + 100 + 200 + 0 = 600): a result of 600 was added up by the
  // caller, a result of 0 was read here.
  int32_t totalBytes() override { return 0; }
  sprite_particles::Texture* setColorSource(void* hostView) override {
    // Stored before the null test, so clearing the source is recorded too.
    colorView = hostView;
    // Any non-null view gives the same texture, with no reference added. Its shaderResourceView()
    // is null, so colorView is the only place to check which view arrived.
    return hostView ? &sourceTexture : nullptr;
  }
  sprite_particles::Texture* setDepthSource(void* hostView) override {
    depthView = hostView;
    // A separate object from the colour texture, so a test can tell by address which of the two
    // was passed on.
    return hostView ? &depthTexture : nullptr;
  }
  void preRecord(void*, uint64_t, uint64_t) override {}
  void postRecord() override {}
  // The vertices stay as given, which amounts to a pixel offset of zero.
  void offsetQuad(float*) override {}
  void saveHostState() override {}
  void restoreHostState() override {}
};

}  // namespace spfxengine_test
