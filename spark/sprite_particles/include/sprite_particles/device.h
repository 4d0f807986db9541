#pragma once

// The device the kit draws through. The host implements it over its graphics device; the kit never
// touches the graphics API itself: it makes buffers, textures and shaders here, sets small state
// values and bindings, and asks for draws and compute dispatches. Every creation answers null on
// failure. Resources are reference counted; a resource released by the kit may be destroyed by the
// device later (after the frames that may still use it).
//
// All of it runs on the host's render thread, except where a method says otherwise.

#include <cstddef>
#include <cstdint>

namespace sprite_particles {

class Resource {
public:
  virtual ~Resource() = default;
  virtual int32_t release() = 0;
  virtual int32_t addReference() = 0;
};

class Texture : public Resource {
public:
  virtual int32_t mipLevelCount() const = 0;
  // The host's shader-resource and unordered-access views (opaque to the kit; null when none).
  virtual void* shaderResourceView() const = 0;
  virtual void* unorderedAccessView() const = 0;
};

class VertexBuffer : public Resource {};
class IndexBuffer : public Resource {};
class ConstantBuffer : public Resource {};
class StructuredBuffer : public Resource {};
class Shader : public Resource {};

// A shader the kit builds from its own sources, named by 24 bytes the kit chooses (compared
// byte-wise). Bits 4-6 of word 0 give the shader's kind (ShaderKind).
struct ShaderDescription {
  uint32_t words[6] = {};
  uint32_t kind() const { return (words[0] >> 4) & 7u; }
};
static_assert(sizeof(ShaderDescription) == 24);

enum class ShaderKind : uint32_t { Simple = 0, Flipbook = 1, Shape = 2, Model = 3, Projection = 4 };

// One vertex input of a kit shader.
struct VertexElement {
  uint32_t semantic = 0;  // 0 POSITION, 1 NORMAL, 2 TANGENT, 3 COLOR, 4 TEXCOORD
  uint32_t semanticIndex = 0;
  // 0 R32_FLOAT, 1 R32G32_FLOAT, 2 R32G32B32_FLOAT, 3 R32G32B32A32_FLOAT, 4 R16G16_SINT,
  // 5 R16G16B16A16_SINT, 6 R16G16_SNORM, 7 R16G16B16A16_SNORM, 8 R8G8B8A8_UNORM
  uint32_t format = 0;
  uint32_t inputSlot = 0;
  uint32_t byteOffset = 0;
};

// Primitive topology of a draw.
enum class Topology : int32_t { LineList = 0, TriangleList = 1, PointList = 2 };

// Format index of a compute texture.
enum class ComputeFormat : int32_t { Rgba16Float = 0, R16Float = 1, Rgba8 = 2 };

class Device {
public:
  virtual ~Device() = default;
  virtual int32_t release() = 0;
  virtual int32_t addReference() = 0;
  // Builds the device's fixed objects (states, built-in textures and shaders) once; later calls do
  // nothing.
  virtual void initialise() = 0;

  // --- shaders and resources ---
  // A shader made earlier for the description (one reference added to it); false and null when none.
  // Safe from any thread.
  virtual bool findShader(const ShaderDescription& description, Shader** shader) = 0;
  // Compiles the kit's sources for the description (writeShaderSources) and keeps the shader for
  // findShader. Safe from any thread.
  virtual bool createShader(const ShaderDescription& description, Shader** shader) = 0;
  virtual VertexBuffer* createVertexBuffer(uint32_t size, bool dynamic, const void* initialData) = 0;
  virtual IndexBuffer* createIndexBuffer(uint32_t size, bool dynamic, const void* initialData) = 0;
  // A texture over a host resource (a host texture object, opaque to the kit).
  virtual Texture* createTextureFromResource(void* hostResource) = 0;
  // A texture from the bytes of a DDS image.
  virtual Texture* createTextureFromDds(const void* data, uint32_t size) = 0;
  virtual Texture* createComputeTexture2D(uint32_t width, uint32_t height, ComputeFormat format) = 0;
  virtual Texture* createComputeTexture3D(uint32_t width, uint32_t height, uint32_t depth, ComputeFormat format) = 0;
  // The host's colour source as a texture for `which` 0; null otherwise.
  virtual Texture* colorRecord(int32_t which) = 0;

  // --- state for the next draws ---
  // Culling: 0 front faces, 1 back faces, 2 none, 3 both sides (back faces first).
  virtual void setCullClass(int32_t cullClass) = 0;
  // Blend mode 0 opaque, 1 alpha, 2 additive, 3 subtractive, 4 multiply, 5 screen; a non-zero
  // rasterizer base (bit 0: wireframe) forces mode 0.
  virtual void setBlendMode(int32_t blendMode, int32_t rasterizerBase) = 0;
  virtual void setDepthState(bool test, bool write, bool reversed) = 0;
  // Function index: always, never, equal, not equal, greater, greater-equal, less, less-equal.
  // Operation index: keep, zero, replace, increment-saturate, decrement-saturate, invert, increment,
  // decrement.
  virtual void setStencilState(bool enable, uint8_t reference, uint8_t readMask, uint8_t writeMask,
                               int32_t function, int32_t passOperation, int32_t failOperation,
                               int32_t depthFailOperation) = 0;
  // Filter index: point, linear, anisotropic 2, anisotropic 4. Address index: clamp, wrap, mirror.
  // Registers 0-9 (9 is the dither texture begin() binds); an empty slot samples white.
  virtual void setPixelTexture(int32_t reg, Texture* texture, int32_t filter, int32_t addressU, int32_t addressV,
                               bool mipmaps) = 0;
  // Registers 0-3.
  virtual void setVertexTexture(int32_t reg, Texture* texture, int32_t filter, int32_t addressU,
                                int32_t addressV) = 0;
  virtual void setShader(Shader* shader) = 0;
  // 0: forget every constant set so far; 1 or 2: checkpoint the constant lists the first time,
  // rewind them to that checkpoint the next times (two independent checkpoints).
  virtual void setConstantListMode(int32_t mode) = 0;
  // Shader constants by 16-byte register (vertex 0-25, pixel 0-43). Not copied: `data` must stay
  // valid until the next draw. An element size of 16 copies count registers; another size (at most
  // 4 elements) copies element i into register + i and completes it to a row of a 4x4 matrix.
  virtual void setVertexConstant(int32_t reg, const void* data, uint32_t elementCount, uint32_t elementSize) = 0;
  virtual void setPixelConstant(int32_t reg, const void* data, uint32_t elementCount, uint32_t elementSize) = 0;
  // Slots 0-1; null clears the slot.
  virtual void setVertexBuffer(int32_t slot, VertexBuffer* buffer, uint32_t offset, uint32_t stride) = 0;
  // 16-bit indices; null clears it.
  virtual void setIndexBuffer(IndexBuffer* buffer) = 0;

  // --- draws ---
  virtual void draw(Topology topology, uint32_t vertexCount) = 0;
  virtual void drawIndexed(Topology topology, uint32_t firstIndex, uint32_t indexCount) = 0;
  virtual void drawInstanced(Topology topology, uint32_t verticesPerInstance, uint32_t instanceCount,
                             uint32_t firstVertex, uint32_t firstInstance) = 0;

  // --- constant and structured buffers, compute ---
  virtual ConstantBuffer* createConstantBuffer(uint32_t size) = 0;
  virtual void writeConstantBuffer(ConstantBuffer* buffer, const void* data, uint32_t length) = 0;
  virtual void bindVertexConstantBuffer(int32_t reg, ConstantBuffer* buffer) = 0;
  virtual void bindGeometryConstantBuffer(int32_t reg, ConstantBuffer* buffer) = 0;
  virtual void bindPixelConstantBuffer(int32_t reg, ConstantBuffer* buffer) = 0;
  virtual void bindComputeConstantBuffer(int32_t reg, ConstantBuffer* buffer) = 0;
  virtual StructuredBuffer* createStructuredBuffer(uint32_t stride, uint32_t count) = 0;
  virtual void updateConstantBuffer(ConstantBuffer* buffer, const void* data, uint32_t length) = 0;
  // The device's built-in textures: 0 a 64x64x64 vector field (four 16-bit floats per texel), 1 a
  // 4x1024 lookup table (one 16-bit float per texel).
  virtual Texture* builtInTexture(int32_t index) = 0;
  // Geometry and compute stage textures with one sampler: point or anisotropic 2; clamp or wrap.
  virtual void bindGeometryTexture(int32_t reg, Texture* texture, bool clamp, bool filtered) = 0;
  virtual void bindComputeTexture(int32_t reg, Texture* texture, bool clamp, bool filtered) = 0;
  // Null unbinds.
  virtual void bindGeometryStructuredBuffer(int32_t reg, StructuredBuffer* buffer) = 0;
  virtual void bindComputeStructuredBuffer(int32_t reg, StructuredBuffer* buffer) = 0;
  virtual void bindComputeTextureForWrite(int32_t reg, Texture* texture) = 0;
  virtual void bindComputeStructuredBufferForWrite(int32_t reg, StructuredBuffer* buffer) = 0;
  // Compute shaders 0-33 (computeShaderCode identifiers 0, 4, ... 120, then the three flipbook
  // compute variants).
  virtual void setComputeShader(int32_t index) = 0;
  virtual void dispatch(uint32_t x, uint32_t y, uint32_t z) = 0;
  // Built-in shaders: family 0-4 and three flags (entry family x 8 + b x 4 + c x 2 + d); flipbook
  // shaders: variant 0-3 and a flag. Null when that shader could not be built.
  virtual Shader* builtInShader(int32_t family, bool flagB, bool flagC, bool flagD) = 0;
  virtual Shader* flipbookShader(int32_t variant, bool flag) = 0;
  // Maps a dynamic buffer for writing (its former contents discarded); the address of byte
  // `offset`, or null.
  virtual void* mapVertexBuffer(VertexBuffer* buffer, uint32_t offset) = 0;
  virtual void* mapIndexBuffer(IndexBuffer* buffer, uint32_t offset) = 0;
  virtual void unmapVertexBuffer(VertexBuffer* buffer) = 0;
  virtual void unmapIndexBuffer(IndexBuffer* buffer) = 0;

  // --- a run of kit draws on the host's context ---
  // begin() saves the host's pipeline state (outermost begin only), clears the kit's bindings and
  // state words and binds the dither texture; end() restores the host's state at the outermost end.
  virtual void begin() = 0;
  virtual void end() = 0;
  // Features: 0 and 1 are supported.
  virtual bool supports(int32_t feature) = 0;

  // --- memory, in bytes ---
  virtual int32_t textureBytes() = 0;
  virtual int32_t vertexBufferBytes() = 0;
  virtual int32_t indexBufferBytes() = 0;
  virtual int32_t constantBufferBytes() = 0;  // constant and structured buffers
  virtual int32_t totalBytes() = 0;

  // --- the host's frame ---
  // The host's colour and depth images of the current view (host shader-resource views), as
  // textures the kit can bind.
  virtual Texture* setColorSource(void* hostView) = 0;
  virtual Texture* setDepthSource(void* hostView) = 0;
  // Around the host's recording of a command buffer that will draw effects.
  virtual void preRecord(void* commandBuffer, uint64_t frameCounter, uint64_t olderFrameCounter) = 0;
  virtual void postRecord() = 0;
  // Adds the device's pixel offset to a quad's four vertices (24 bytes each, position first).
  virtual void offsetQuad(float* vertices) = 0;
  virtual void saveHostState() = 0;
  virtual void restoreHostState() = 0;
};

// The kit's shader library, which the device compiles from. Sources are HLSL (entry point "main");
// compiled code is SPIR-V built from the same sources when the kit was built.
//
// Source identifiers: compute 0, 4, 8 and 12 (flipbook compute variants), flipbook vertex 1,
// flipbook geometry v x 64 + 2 (v 0-3), flipbook pixel 3 and 515. Compiled identifiers: compute
// 4 x j (j 0-30), the built-in vertex shader 1, built-in pixel shaders base + b x 2048 + c x 4096 +
// d x 8192 with base 258, 2, 514, 1026 or 1538. Null (and size 0) for an identifier the kit has none for.
const char* shaderSource(uint32_t id, size_t* length);
const void* compiledShaderCode(uint32_t id, size_t* size);
// The vertex and pixel sources of a described shader, written into the host's buffers (without a
// terminating zero); false when the description is not one of the kit's or a buffer is too small.
bool writeShaderSources(const ShaderDescription& description, char* vertexSource, size_t vertexCapacity,
                        size_t* vertexLength, char* pixelSource, size_t pixelCapacity, size_t* pixelLength);
// The vertex inputs of a described shader (at most `capacity` written); the number of inputs.
uint32_t shaderVertexElements(const ShaderDescription& description, VertexElement* elements, uint32_t capacity);

}  // namespace sprite_particles
