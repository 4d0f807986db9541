#pragma once

// The device the sprite particle kit draws through, over the host's graphics device and its
// immediate context. It makes the kit's resources (device_resources.h) and keeps count of their
// bytes; it turns the kit's small state values (two packed state words, texture and buffer slots,
// shader constants) into graphics state at every draw, from the fixed objects its initialise builds
// (device_builtins.h) and a cache of depth-stencil states; and it saves the host's pipeline state
// when the kit begins drawing and sets it back when the kit ends.
//
// Drawing and binding run on the host's render thread. The shader cache, the pending-release queue,
// the byte counters and the reference counts may be used from any thread.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

#include "spark/spfxengine/src/engine/allocator.h"
#include "spark/spfxengine/src/engine/device/device_builtins.h"
#include "spark/spfxengine/src/engine/device/device_resources.h"
#include "spark/spfxengine/src/engine/device/host_state.h"
#include "spfxengine/spfxengine.h"
#include "sprite_particles/device.h"

namespace platform::gpu {
class Device;
class DeviceContext;
class DepthStencilState;
}  // namespace platform::gpu

namespace SPFXEngine::DirectX11 {

// State word A: bits 0-3 rasterizer base (bit 0 wireframe), 4-7 cull class, 8-11 blend mode,
// 12-19 stencil reference.
// State word B: bit 0 depth test, 1 depth write, 2 reversed comparison, 3 stencil enable, 4-11 stencil
// read mask, 12-19 stencil write mask, 20-22 stencil function, 23-25 pass, 26-28 fail and 29-31
// depth-fail operation.
struct StateWords {
  uint32_t a = 0;
  uint32_t b = 0;
};

constexpr int kPixelTextureSlots = 10;
constexpr int kVertexTextureSlots = 4;
constexpr int kVertexBufferBindings = 2;
constexpr int kVertexConstantRegisters = 26;
constexpr int kPixelConstantRegisters = 44;
// The pixel register begin() binds the dither texture to.
constexpr int kDitherRegister = 9;

// The typed format a view of a typeless texture is made with (the format itself when it is not one of
// the typeless formats the device knows).
platform::gpu::Format typedFormatOf(platform::gpu::Format format);

// Shader constants of one stage as the kit sets them: per 16-byte register the caller's data (not
// copied), and the registers touched, in the order they were first touched, with two checkpoints.
template <int kRegisters>
struct ConstantList {
  struct Entry {
    const void* data = nullptr;
    uint32_t elementSize = 0;
    uint32_t elementCount = 0;
  };
  Entry registers[kRegisters] = {};
  uint8_t touched[kRegisters] = {};
  uint32_t count = 0;
  uint32_t checkpoints[2] = {};
};

class Device final : public sprite_particles::Device, public KitObject {
public:
  // Takes one reference on the host's device.
  Device(const DeviceDescription& description, uint8_t deviceFlag, const KitShaderLibrary& library);
  ~Device() override;

  // --- objects and resources ---
  int32_t release() override;
  int32_t addReference() override;
  void initialise() override;
  bool findShader(const sprite_particles::ShaderDescription& description, sprite_particles::Shader** shader) override;
  bool createShader(const sprite_particles::ShaderDescription& description,
                    sprite_particles::Shader** shader) override;
  sprite_particles::VertexBuffer* createVertexBuffer(uint32_t size, bool dynamic, const void* initialData) override;
  sprite_particles::IndexBuffer* createIndexBuffer(uint32_t size, bool dynamic, const void* initialData) override;
  // `hostResource` is a platform::gpu::Resource (a texture).
  sprite_particles::Texture* createTextureFromResource(void* hostResource) override;
  sprite_particles::Texture* createTextureFromDds(const void* data, uint32_t size) override;
  sprite_particles::Texture* createComputeTexture2D(uint32_t width, uint32_t height,
                                                    sprite_particles::ComputeFormat format) override;
  sprite_particles::Texture* createComputeTexture3D(uint32_t width, uint32_t height, uint32_t depth,
                                                    sprite_particles::ComputeFormat format) override;
  sprite_particles::Texture* colorRecord(int32_t which) override;

  // --- state for the next draws ---
  void setCullClass(int32_t cullClass) override;
  void setBlendMode(int32_t blendMode, int32_t rasterizerBase) override;
  void setDepthState(bool test, bool write, bool reversed) override;
  void setStencilState(bool enable, uint8_t reference, uint8_t readMask, uint8_t writeMask, int32_t function,
                       int32_t passOperation, int32_t failOperation, int32_t depthFailOperation) override;
  void setPixelTexture(int32_t reg, sprite_particles::Texture* texture, int32_t filter, int32_t addressU,
                       int32_t addressV, bool mipmaps) override;
  void setVertexTexture(int32_t reg, sprite_particles::Texture* texture, int32_t filter, int32_t addressU,
                        int32_t addressV) override;
  void setShader(sprite_particles::Shader* shader) override;
  void setConstantListMode(int32_t mode) override;
  void setVertexConstant(int32_t reg, const void* data, uint32_t elementCount, uint32_t elementSize) override;
  void setPixelConstant(int32_t reg, const void* data, uint32_t elementCount, uint32_t elementSize) override;
  void setVertexBuffer(int32_t slot, sprite_particles::VertexBuffer* buffer, uint32_t offset,
                       uint32_t stride) override;
  void setIndexBuffer(sprite_particles::IndexBuffer* buffer) override;

  // --- draws ---
  void draw(sprite_particles::Topology topology, uint32_t vertexCount) override;
  void drawIndexed(sprite_particles::Topology topology, uint32_t firstIndex, uint32_t indexCount) override;
  void drawInstanced(sprite_particles::Topology topology, uint32_t verticesPerInstance, uint32_t instanceCount,
                     uint32_t firstVertex, uint32_t firstInstance) override;

  // --- constant and structured buffers, compute ---
  sprite_particles::ConstantBuffer* createConstantBuffer(uint32_t size) override;
  void writeConstantBuffer(sprite_particles::ConstantBuffer* buffer, const void* data, uint32_t length) override;
  void bindVertexConstantBuffer(int32_t reg, sprite_particles::ConstantBuffer* buffer) override;
  void bindGeometryConstantBuffer(int32_t reg, sprite_particles::ConstantBuffer* buffer) override;
  void bindPixelConstantBuffer(int32_t reg, sprite_particles::ConstantBuffer* buffer) override;
  void bindComputeConstantBuffer(int32_t reg, sprite_particles::ConstantBuffer* buffer) override;
  sprite_particles::StructuredBuffer* createStructuredBuffer(uint32_t stride, uint32_t count) override;
  void updateConstantBuffer(sprite_particles::ConstantBuffer* buffer, const void* data, uint32_t length) override;
  sprite_particles::Texture* builtInTexture(int32_t index) override;
  void bindGeometryTexture(int32_t reg, sprite_particles::Texture* texture, bool clamp, bool filtered) override;
  void bindComputeTexture(int32_t reg, sprite_particles::Texture* texture, bool clamp, bool filtered) override;
  void bindGeometryStructuredBuffer(int32_t reg, sprite_particles::StructuredBuffer* buffer) override;
  void bindComputeStructuredBuffer(int32_t reg, sprite_particles::StructuredBuffer* buffer) override;
  void bindComputeTextureForWrite(int32_t reg, sprite_particles::Texture* texture) override;
  void bindComputeStructuredBufferForWrite(int32_t reg, sprite_particles::StructuredBuffer* buffer) override;
  void setComputeShader(int32_t index) override;
  void dispatch(uint32_t x, uint32_t y, uint32_t z) override;
  sprite_particles::Shader* builtInShader(int32_t family, bool flagB, bool flagC, bool flagD) override;
  sprite_particles::Shader* flipbookShader(int32_t variant, bool flag) override;
  void* mapVertexBuffer(sprite_particles::VertexBuffer* buffer, uint32_t offset) override;
  void* mapIndexBuffer(sprite_particles::IndexBuffer* buffer, uint32_t offset) override;
  void unmapVertexBuffer(sprite_particles::VertexBuffer* buffer) override;
  void unmapIndexBuffer(sprite_particles::IndexBuffer* buffer) override;

  // --- a run of kit draws ---
  void begin() override;
  void end() override;
  bool supports(int32_t feature) override;

  // --- memory ---
  int32_t textureBytes() override;
  int32_t vertexBufferBytes() override;
  int32_t indexBufferBytes() override;
  int32_t constantBufferBytes() override;
  int32_t totalBytes() override;

  // --- the host's frame ---
  // `hostView` is a platform::gpu::ShaderResourceView.
  sprite_particles::Texture* setColorSource(void* hostView) override;
  sprite_particles::Texture* setDepthSource(void* hostView) override;
  void preRecord(void* commandBuffer, uint64_t frameCounter, uint64_t olderFrameCounter) override;
  void postRecord() override;
  void offsetQuad(float* vertices) override;
  void saveHostState() override;
  void restoreHostState() override;

  // The end-of-frame pass over the released resources (force: every one, as at destruction).
  void endFrame(bool force);

  // For the wrapper's statistics and for tests.
  uint32_t frame() const { return home_.frame(); }
  size_t pendingReleases() const { return home_.pendingReleases(); }
  StateWords stateWords() const { return words_; }
  const DeviceBuiltIns& builtIns() const { return builtIns_; }
  size_t cachedDepthStencilStates() const { return depthStencilStates_.size(); }

private:
  struct PixelTextureSlot {
    Texture* texture = nullptr;
    int32_t filter = 0, addressU = 0, addressV = 0;
    bool mipmaps = false;
  };
  struct VertexTextureSlot {
    Texture* texture = nullptr;
    int32_t filter = 0, addressU = 0, addressV = 0;
  };
  struct VertexBufferSlot {
    VertexBuffer* buffer = nullptr;
    uint32_t offset = 0, stride = 0;
  };
  // Everything the kit binds for its draws; cleared by begin().
  struct Bindings {
    Shader* shader = nullptr;
    VertexBufferSlot vertexBuffers[kVertexBufferBindings];
    IndexBuffer* indexBuffer = nullptr;
    PixelTextureSlot pixelTextures[kPixelTextureSlots];
    VertexTextureSlot vertexTextures[kVertexTextureSlots];
    ConstantList<kVertexConstantRegisters> vertexConstants;
    ConstantList<kPixelConstantRegisters> pixelConstants;
  };

  void wrapBuiltIns();
  void registerShader(const sprite_particles::ShaderDescription& description, Shader* shader);
  static void registerPackageShader(void* user, const sprite_particles::ShaderDescription& description,
                                    ShaderObjects& objects);
  platform::gpu::SamplerState* sampler(int32_t filter, int32_t addressU, int32_t addressV, bool mipmaps) const;
  platform::gpu::DepthStencilState* depthStencilState(uint32_t wordB);
  void* mapBuffer(platform::gpu::Buffer* buffer, int32_t size, uint32_t offset);
  void writeBuffer(platform::gpu::Buffer* buffer, int32_t size, const void* data, uint32_t length);
  Texture* makeComputeTexture(uint32_t width, uint32_t height, uint32_t depth, bool volume,
                              sprite_particles::ComputeFormat format);
  template <int kRegisters>
  void uploadConstants(const ConstantList<kRegisters>& list, platform::gpu::Buffer* buffer);
  // Apply-before-draw: every piece of state the kit's values stand for, bound on the context.
  void applyState();
  // Issues `issue` once, or twice for cull class 3, with the rasterizer the cull class picks.
  template <class Issue>
  void drawWithCulling(Issue&& issue);
  bool setTopology(sprite_particles::Topology topology);

  std::atomic<int32_t> references_{1};
  ResourceHome home_;
  const void* shaderPackage_ = nullptr;
  void* reserved_ = nullptr;
  platform::gpu::Device* hostDevice_ = nullptr;
  platform::gpu::DeviceContext* context_ = nullptr;
  uint8_t deviceFlag_ = 0;
  const KitShaderLibrary& library_;

  DeviceBuiltIns builtIns_;
  bool initialised_ = false;
  // The kit's views of the built-in objects (one reference each, released at destruction).
  BuiltInShader* builtInShaders_[kBuiltInShaders] = {};
  BuiltInShader* flipbookShaders_[kFlipbookShaders] = {};
  Texture* dither_ = nullptr;
  Texture* builtInTextures_[2] = {};

  Texture colorRecord_;
  Texture depthRecord_;

  std::mutex shaderCacheMutex_;
  struct DescriptionLess {
    bool operator()(const sprite_particles::ShaderDescription& a,
                    const sprite_particles::ShaderDescription& b) const;
  };
  Map<sprite_particles::ShaderDescription, Shader*, DescriptionLess> shaderCache_;
  // The kit writes a described shader's sources here; one create at a time.
  std::mutex sourceMutex_;
  char vertexSource_[kShaderSourceCapacity];
  char pixelSource_[kShaderSourceCapacity];

  StateWords words_;
  Bindings bindings_;
  int32_t nesting_ = 0;
  Map<uint32_t, platform::gpu::DepthStencilState*> depthStencilStates_;
  HostPipelineState hostState_;
};

// Builds the device the wrapper hands the kit, over the host's device of the description, in the kit's
// memory (null when the description has no device or the kit's allocator has no room).
Device* createDevice(const DeviceDescription& description, uint8_t deviceFlag);

}  // namespace SPFXEngine::DirectX11
