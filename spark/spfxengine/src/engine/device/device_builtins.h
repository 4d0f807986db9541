#pragma once

// The kit device's fixed objects: the state objects, constant buffers, compute and built-in shaders
// and built-in textures that the device makes once, at its first initialise, and keeps until it dies.
// They are plain graphics-layer objects (one reference each, held here); the device wraps what it
// hands the kit in its own resource objects.
//
// Also here: the run-time shader compiler's entry and the DDS reader the device reads its images
// with, so the device sees one header for everything its initialise builds.

#include <cstddef>
#include <cstdint>
#include <string>

#include "sprite_particles/device.h"

namespace platform::gpu {
class Device;
class Texture;
class ShaderResourceView;
class SamplerState;
class RasterizerState;
class BlendState;
class Buffer;
class Shader;
class InputLayout;
}  // namespace platform::gpu

namespace SPFXEngine::DirectX11 {

// --- the shader compiler (shader_compiler.cpp) ---

// Compile flags, numbered as the HLSL compiler's are; those the run-time compiler has a meaning for
// are applied, the others are accepted and ignored.
enum ShaderCompileFlag : uint32_t {
  kCompileDebug = 0x1,                // debug information in the code
  kCompileSkipValidation = 0x2,
  kCompileSkipOptimization = 0x4,     // no optimisation
  kCompileAvoidFlowControl = 0x200,
  kCompileOptimizationLevel0 = 0x4000,
  kCompileOptimizationLevel3 = 0x8000,  // optimised for speed
  kCompileWarningsAreErrors = 0x40000,
};
// What the device compiles everything with: optimisation level 3, avoid flow control, skip validation.
constexpr uint32_t kDeviceCompileFlags = 0x8202;

// A block of bytes the compiler hands out: SPIR-V code or error text. One reference at creation.
class ShaderBlob {
public:
  virtual ~ShaderBlob() = default;
  virtual const void* bufferPointer() const = 0;
  virtual size_t bufferSize() const = 0;
  virtual uint32_t release() = 0;
};

// A preprocessor definition for a compile; a list ends with a null name.
struct ShaderMacro {
  const char* name = nullptr;
  const char* definition = nullptr;
};

// Loads the compiler (process-wide; called first by the wrapper's initialise): true when it is
// there. A second load while loaded answers true and changes nothing.
bool loadShaderCompiler();
// Frees it (the wrapper's finalise); compiles fail until the next load.
void freeShaderCompiler();
bool shaderCompilerLoaded();
// Makes the next loads answer as if no compiler library existed on this machine (true) or as usual
// (false). For the rows that check a set-up without a compiler.
void setShaderCompilerAbsent(bool absent);

// Compiles HLSL `source` (`length` bytes) for `target` ("vs_5_0", "gs_5_0", "ps_5_0", "cs_5_0", or
// another shader model 4-5 profile of those stages) into SPIR-V keeping the source's register numbers.
// `include` must be null (no include handler). On success answers 0 with the code in *code (and no
// error text); on failure a negative code with *code null and, when `errors` is given, the
// compiler's message in *errors (the caller releases both blobs).
int32_t compileShader(const void* source, size_t length, const char* sourceName, const ShaderMacro* defines,
                      void* include, const char* entryPoint, const char* target, uint32_t flags1, uint32_t flags2,
                      ShaderBlob** code, ShaderBlob** errors);

// --- the DDS reader (dds_reader.cpp) ---

// The result of reading a DDS image: the texture with a view of all its mips (one reference each,
// the caller's), or null with the refusal in `error`.
struct DdsImage {
  platform::gpu::Texture* texture = nullptr;
  platform::gpu::ShaderResourceView* view = nullptr;
  uint32_t pixelBytes = 0;  // bytes of every subresource read
  std::string error;
};

// Reads a DDS image of `size` bytes into an immutable texture. Volume images become 3-D textures.
// Everything is checked against `size` first; anything the reader does not take is refused with a
// line in `error`.
bool readDds(platform::gpu::Device& device, const void* data, size_t size, DdsImage* image);

// --- the built-in objects (device_initialise.cpp) ---

// A shader as the device hands it to the kit: an input layout (null for flipbook shaders) and the
// stages it has (null for those it has not). The holder owns one reference of each.
struct ShaderObjects {
  platform::gpu::InputLayout* inputLayout = nullptr;
  platform::gpu::Shader* vertex = nullptr;
  platform::gpu::Shader* geometry = nullptr;
  platform::gpu::Shader* pixel = nullptr;
  void release();  // releases what is held and clears the fields
};

constexpr int kBuiltInRasterizerStates = 8;   // cull x 2 + fill
constexpr int kBuiltInBlendStates = 6;        // by blend mode 0-5
constexpr int kFirstBuiltInSampler = 14;
constexpr int kBuiltInSamplers = 72;          // 14-85: 14 + filter x 18 + U x 6 + V x 2 + mipmaps
constexpr int kComputeShaders = 34;
constexpr int kBuiltInShaders = 40;           // family x 8 + b x 4 + c x 2 + d
constexpr int kFlipbookShaders = 8;           // variant x 2 + flag
constexpr uint32_t kVertexConstantBufferBytes = 416;
constexpr uint32_t kPixelConstantBufferBytes = 704;

// Sampler index for a filter (0 point, 1 linear, 2 anisotropic 2, 3 anisotropic 4), address modes
// (0 clamp, 1 wrap, 2 mirror) and whether mips are read.
constexpr int builtInSamplerIndex(int filter, int addressU, int addressV, bool mipmaps) {
  return kFirstBuiltInSampler + filter * 18 + addressU * 6 + addressV * 2 + (mipmaps ? 1 : 0);
}

// A texture the device made from an image of its own.
struct BuiltInTexture {
  platform::gpu::Texture* texture = nullptr;
  platform::gpu::ShaderResourceView* view = nullptr;
  uint32_t bytes = 0;  // the image's pixel bytes, counted as texture memory by the device
};

struct DeviceBuiltIns {
  platform::gpu::RasterizerState* rasterizer[kBuiltInRasterizerStates] = {};
  platform::gpu::BlendState* blend[kBuiltInBlendStates] = {};
  // samplers[i - kFirstBuiltInSampler] is sampler i.
  platform::gpu::SamplerState* samplers[kBuiltInSamplers] = {};
  // Dynamic, processor-writable constant buffers (kVertexConstantBufferBytes, kPixelConstantBufferBytes).
  platform::gpu::Buffer* vertexConstants = nullptr;
  platform::gpu::Buffer* pixelConstants = nullptr;
  // Null where the kit has no code for that index or it did not compile.
  platform::gpu::Shader* compute[kComputeShaders] = {};
  ShaderObjects builtIn[kBuiltInShaders];
  ShaderObjects flipbook[kFlipbookShaders];
  BuiltInTexture dither;        // 16 x 16 ordered-dither luminance, bound by begin()
  BuiltInTexture defaultWhite;  // 4 x 4 white, sampled by empty pixel slots
  BuiltInTexture textures[2];   // 0: 64 x 64 x 64 vector field; 1: 4 x 1024 lookup table
  bool initialised = false;

  platform::gpu::SamplerState* sampler(int index) const {
    return index >= kFirstBuiltInSampler && index < kFirstBuiltInSampler + kBuiltInSamplers
               ? samplers[index - kFirstBuiltInSampler]
               : nullptr;
  }
};

// The kit's shader library as the device reads it (sprite_particles' shaderSource,
// compiledShaderCode, writeShaderSources and shaderVertexElements); a table so that rows can feed
// the device sources of their own.
struct KitShaderLibrary {
  const char* (*source)(uint32_t id, size_t* length) = nullptr;
  const void* (*compiledCode)(uint32_t id, size_t* size) = nullptr;
  bool (*writeSources)(const sprite_particles::ShaderDescription& description, char* vertexSource,
                       size_t vertexCapacity, size_t* vertexLength, char* pixelSource, size_t pixelCapacity,
                       size_t* pixelLength) = nullptr;
  uint32_t (*vertexElements)(const sprite_particles::ShaderDescription& description,
                             sprite_particles::VertexElement* elements, uint32_t capacity) = nullptr;
};
// The kit's own library.
const KitShaderLibrary& kitShaderLibrary();

// Takes a shader of the precompiled package for the device's shader cache, with the objects'
// references (the callee keeps them or releases them, e.g. when the description is cached already).
using RegisterPackageShader = void (*)(void* user, const sprite_particles::ShaderDescription& description,
                                       ShaderObjects& objects);

// The precompiled shader package's magic (uint32 magic, uint32 entry count, entries of 40 bytes: a
// shader description, then vertex code offset and size, pixel code offset and size).
constexpr uint32_t kShaderPackageMagic = 0x20160817;

// Builds every built-in object once (later calls answer true and do nothing). `deviceFlag` chooses
// the third flipbook compute variant; `shaderPackage` (may be null) is read for cached shaders, each
// handed to `registerShader`. An object that cannot be made stays null and the rest is still built;
// answers false when a state object, constant buffer or built-in texture could not be made.
bool initialiseBuiltIns(platform::gpu::Device& device, DeviceBuiltIns& builtIns, uint8_t deviceFlag,
                        const void* shaderPackage, RegisterPackageShader registerShader, void* registerUser,
                        const KitShaderLibrary& library = kitShaderLibrary());
// Releases everything held and clears `builtIns` (initialised false again).
void releaseBuiltIns(DeviceBuiltIns& builtIns);

// Size of the device's source buffers for create shader.
constexpr size_t kShaderSourceCapacity = 64 * 1024;

// Create shader without the cache: has the kit write the description's sources into the two buffers
// (kShaderSourceCapacity bytes each), compiles them with the kind's names ("VS_Simple"/"PS_Simple",
// ...), and builds the input layout from the kit's vertex elements. False (with nothing held in
// `objects`) when any step fails. The device registers the result in its cache, keeping an earlier
// shader of the same description.
bool createDescribedShader(platform::gpu::Device& device, const sprite_particles::ShaderDescription& description,
                           char* vertexSource, char* pixelSource, ShaderObjects* objects,
                           const KitShaderLibrary& library = kitShaderLibrary());

}  // namespace SPFXEngine::DirectX11
