/*
 * Creates the fixed set of GPU objects the kit device draws with, and builds further shaders on
 * demand from descriptions. initialiseBuiltIns runs the make functions under the device lock and
 * stores their results in a DeviceBuiltIns, which releaseBuiltIns later empties. Shader code
 * arrives by three routes: precompiled code looked up by identifier, kit source compiled here, and
 * a package whose entries go to a registering callback. All three end in shaderFromCode, where
 * absent or refused code becomes a null pointer that callers test for. GPU objects are reference
 * counted, so objects shared between table entries gain one reference per entry.
 */
#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "spark/spfxengine/src/engine/device/dds_reader.h"
#include "spark/spfxengine/src/engine/device/device_builtin_images.h"
#include "spark/spfxengine/src/engine/device/device_builtins.h"
#include "spark/spfxengine/src/engine/device/gpu_references.h"
#include "spark/spfxengine/src/engine/device/shader_compiler.h"
#include "platform/gpu/blend_state.h"
#include "platform/gpu/buffer.h"
#include "platform/gpu/device.h"
#include "platform/gpu/input_layout.h"
#include "platform/gpu/rasterizer_state.h"
#include "platform/gpu/sampler_state.h"
#include "platform/gpu/shader.h"
#include "platform/gpu/shader_resource_view.h"
#include "platform/gpu/texture.h"

namespace SPFXEngine::DirectX11 {
namespace gpu = platform::gpu;

namespace {

// Source names by shader kind (bits 4-6 of the description's first word).
const char* const kVertexSourceNames[] = {"VS_Simple", "VS_Flipbook", "VS_Shape", "VS_Model", "VS_Projection"};
// Must stay parallel to kVertexSourceNames: createDescribedShader checks the kind against that
// array's size alone and then indexes both.
const char* const kPixelSourceNames[] = {"PS_Simple", "PS_Flipbook", "PS_Shape", "PS_Model", "PS_Projection"};
// Indexed by the semantic number of a kit vertex element, so the order matters: semantic 3 becomes
// COLOR.
const char* const kSemanticNames[] = {"POSITION", "NORMAL", "TANGENT", "COLOR", "TEXCOORD"};
// Indexed by the format number of a kit vertex element; format 2, for example, gives
// R32G32B32_FLOAT. Reordering the list would change the layout built for existing descriptions.
const gpu::Format kVertexFormats[] = {
    gpu::Format::R32_FLOAT,         gpu::Format::R32G32_FLOAT,       gpu::Format::R32G32B32_FLOAT,
    gpu::Format::R32G32B32A32_FLOAT, gpu::Format::R16G16_SINT,       gpu::Format::R16G16B16A16_SINT,
    gpu::Format::R16G16_SNORM,      gpu::Format::R16G16B16A16_SNORM, gpu::Format::R8G8B8A8_UNORM,
};
// Capacity of both element arrays in describedInputLayout; a shader with more inputs gets no
// layout.
constexpr uint32_t kMostVertexElements = 16;

// Identifier of each family's pixel shader with no flags set. All bases are below 2048, the
// smallest flag term makeBuiltInShaders adds, so the 40 identifiers stay distinct.
const uint32_t kBuiltInFamilyBases[5] = {258, 2, 514, 1026, 1538};

// A shader of `stage` from SPIR-V; null when there is none or the device refuses it.
gpu::Shader* shaderFromCode(gpu::Device& device, gpu::ShaderStage stage, const void* code, size_t size) {
  // Lets callers pass a failed lookup or an empty compile result straight in without testing it
  // first.
  if (!code || size == 0) return nullptr;
  gpu::Shader* shader = nullptr;
  if (gpu::failed(device.createShader(stage, code, size, &shader))) return nullptr;
  return shader;
}

// Looks up precompiled code by identifier. A library without compiledCode, an identifier without
// code and a refusal by the device all give null, and the caller cannot tell them apart.
gpu::Shader* compiledKitShader(gpu::Device& device, const KitShaderLibrary& library, gpu::ShaderStage stage,
                               uint32_t id) {
  if (!library.compiledCode) return nullptr;
  size_t size = 0;
  const void* code = library.compiledCode(id, &size);
  return shaderFromCode(device, stage, code, size);
}

// The kit's source `id` compiled with `target`; empty when there is no source or it does not compile.
std::vector<uint32_t> compiledKitSource(const KitShaderLibrary& library, uint32_t id, const char* target) {
  std::vector<uint32_t> code;
  if (!library.source) return code;
  size_t length = 0;
  const char* source = library.source(id, &length);
  std::string error;
  // A failed compile may have left words behind, so the vector is cleared; an empty vector is the
  // only failure signal the callers get.
  if (!source || !compileDeviceShader(source, length, "Flipbook", target, &code, &error)) code.clear();
  return code;
}

// Sizes are in bytes from here on, hence the factor of 4: 300 words are passed as 1200 bytes. An
// empty vector has size 0 and yields null.
gpu::Shader* shaderFromWords(gpu::Device& device, gpu::ShaderStage stage, const std::vector<uint32_t>& code) {
  return shaderFromCode(device, stage, code.data(), code.size() * 4);
}

// The input layout of a described shader, from the kit's list of its vertex inputs.
gpu::InputLayout* describedInputLayout(gpu::Device& device, const KitShaderLibrary& library,
                                       const sprite_particles::ShaderDescription& description,
                                       const void* vertexCode, size_t vertexCodeSize) {
  if (!library.vertexElements) return nullptr;
  sprite_particles::VertexElement elements[kMostVertexElements];
  uint32_t count = library.vertexElements(description, elements, kMostVertexElements);
  // The returned count is checked before the loop, since a count above the capacity would index
  // past both arrays.
  if (count > kMostVertexElements) return nullptr;
  gpu::InputElementDesc descs[kMostVertexElements];
  for (uint32_t i = 0; i < count; ++i) {
    const sprite_particles::VertexElement& e = elements[i];
    // Semantic and format are numbers supplied by the kit and are used as table indices below, so
    // one out of range abandons the whole layout.
    if (e.semantic >= std::size(kSemanticNames) || e.format >= std::size(kVertexFormats)) return nullptr;
    descs[i].semanticName = kSemanticNames[e.semantic];
    descs[i].semanticIndex = e.semanticIndex;
    descs[i].format = kVertexFormats[e.format];
    descs[i].inputSlot = e.inputSlot;
    descs[i].alignedByteOffset = e.byteOffset;
    descs[i].inputSlotClass = gpu::InputClassification::PER_VERTEX_DATA;
  }
  gpu::InputLayout* layout = nullptr;
  if (gpu::failed(device.createInputLayout(descs, count, vertexCode, vertexCodeSize, &layout))) return nullptr;
  return layout;
}

// Leaves `out` untouched when the image cannot be read. On success the references to the texture
// and its view pass to `out`, and releaseTexture drops them.
bool readBuiltInImage(gpu::Device& device, const std::vector<uint8_t>& image, BuiltInTexture* out) {
  DdsImage read;
  if (!readDds(device, image.data(), image.size(), &read)) return false;
  out->texture = read.texture;
  out->view = read.view;
  out->bytes = read.pixelBytes;
  return true;
}

void releaseTexture(BuiltInTexture& texture) {
  releaseObject(texture.view);
  releaseObject(texture.texture);
  texture.bytes = 0;
}

// Each entry of the precompiled package: a vertex and a pixel shader and the description's input
// layout, handed to the device's cache.
void readShaderPackage(gpu::Device& device, const void* package, const KitShaderLibrary& library,
                       RegisterPackageShader registerShader, void* registerUser) {
  // The package is a 4-byte magic, a 4-byte count, then 40-byte entries. An entry holds 24 bytes
  // of description words followed by vertex offset, vertex size, pixel offset and pixel size, 4
  // bytes each. Fields are copied with memcpy, so the package needs no particular alignment.
  const auto* bytes = static_cast<const uint8_t*>(package);
  uint32_t magic, count;
  std::memcpy(&magic, bytes, 4);
  if (magic != kShaderPackageMagic) return;
  std::memcpy(&count, bytes + 4, 4);
  for (uint32_t i = 0; i < count; ++i) {
    // Entry 2, for example, starts at byte 8 + 2 x 40 = 88. The code offsets inside an entry count
    // from the start of the package, not from the entry.
    const uint8_t* entry = bytes + 8 + size_t(i) * 40;
    sprite_particles::ShaderDescription description;
    std::memcpy(description.words, entry, 24);
    uint32_t vertexOffset, vertexSize, pixelOffset, pixelSize;
    std::memcpy(&vertexOffset, entry + 24, 4);
    std::memcpy(&vertexSize, entry + 28, 4);
    std::memcpy(&pixelOffset, entry + 32, 4);
    std::memcpy(&pixelSize, entry + 36, 4);
    ShaderObjects objects;
    objects.vertex = shaderFromCode(device, gpu::ShaderStage::VERTEX, bytes + vertexOffset, vertexSize);
    objects.pixel = shaderFromCode(device, gpu::ShaderStage::PIXEL, bytes + pixelOffset, pixelSize);
    if (objects.vertex)
      objects.inputLayout = describedInputLayout(device, library, description, bytes + vertexOffset, vertexSize);
    // An entry is registered complete or not at all. Whatever part was created is released here,
    // and the loop goes on, so one unusable entry does not cost the others.
    if (!objects.vertex || !objects.pixel || !objects.inputLayout || !registerShader) {
      objects.release();
      continue;
    }
    // The references go with the objects: nothing is released after this call, so the callback
    // becomes their owner.
    registerShader(registerUser, description, objects);
  }
}

// Fills one sampler for each combination of 4 filters, 3 U modes, 3 V modes and 2 mip settings, 72
// in all. A failure is remembered but does not stop the loops, so the remaining samplers are still
// created.
bool makeSamplers(gpu::Device& device, DeviceBuiltIns& b) {
  const gpu::Filter filters[4] = {gpu::Filter::MIN_MAG_MIP_POINT, gpu::Filter::MIN_MAG_MIP_LINEAR,
                                  gpu::Filter::ANISOTROPIC, gpu::Filter::ANISOTROPIC};
  // Runs parallel to `filters`: the two anisotropic entries differ only in this value, 2 against
  // 4.
  const uint32_t anisotropy[4] = {1, 1, 2, 4};
  const gpu::TextureAddressMode modes[3] = {gpu::TextureAddressMode::CLAMP, gpu::TextureAddressMode::WRAP,
                                            gpu::TextureAddressMode::MIRROR};
  bool all = true;
  for (int f = 0; f < 4; ++f)
    for (int u = 0; u < 3; ++u)
      for (int v = 0; v < 3; ++v)
        for (int m = 0; m < 2; ++m) {
          gpu::SamplerDesc d;
          d.filter = filters[f];
          d.maxAnisotropy = anisotropy[f];
          d.addressU = modes[u];
          d.addressV = modes[v];
          d.addressW = gpu::TextureAddressMode::CLAMP;
          // A negative bias selects a more detailed mip level, here by one whole level.
          d.mipLODBias = -1.0f;
          d.comparisonFunc = gpu::ComparisonFunc::ALWAYS;
          for (float& c : d.borderColor) c = FLT_MAX;
          d.minLOD = 0.0f;
          // With m = 0 the range is clamped to level 0, so only the view's most detailed level is
          // sampled; with m = 1 the whole chain is available.
          d.maxLOD = m ? FLT_MAX : 0.0f;
          // builtInSamplerIndex numbers samplers from kFirstBuiltInSampler, while the array starts
          // at 0.
          int index = builtInSamplerIndex(f, u, v, m != 0) - kFirstBuiltInSampler;
          if (gpu::failed(device.createSamplerState(d, &b.samplers[index]))) all = false;
        }
  return all;
}

bool makeRasterizerStates(gpu::Device& device, DeviceBuiltIns& b) {
  // The last two cull settings are both NONE, so states 4 and 5 have the same descriptions as 6
  // and 7. The slot is cull x 2 + fill: BACK with WIREFRAME is 1 x 2 + 1 = 3.
  const gpu::CullMode culls[4] = {gpu::CullMode::FRONT, gpu::CullMode::BACK, gpu::CullMode::NONE,
                                  gpu::CullMode::NONE};
  const gpu::FillMode fills[2] = {gpu::FillMode::SOLID, gpu::FillMode::WIREFRAME};
  bool all = true;
  for (int cull = 0; cull < 4; ++cull)
    for (int fill = 0; fill < 2; ++fill) {
      gpu::RasterizerDesc d;
      d.cullMode = culls[cull];
      d.fillMode = fills[fill];
      d.frontCounterClockwise = false;
      d.depthBias = 0;
      d.depthClipEnable = true;
      d.scissorEnable = false;
      d.multisampleEnable = false;
      if (gpu::failed(device.createRasterizerState(d, &b.rasterizer[cull * 2 + fill]))) all = false;
    }
  return all;
}

bool makeBlendStates(gpu::Device& device, DeviceBuiltIns& b) {
  struct Mode {
    bool enable;
    gpu::Blend source, destination;
    gpu::BlendOp operation;
  };
  // The array position is the state's index in b.blend. Subtractive gives destination - source x
  // alpha, because REV_SUBTRACT takes the source from the destination. Screen gives source +
  // destination x (1 - source), so 0.5 over 0.5 becomes 0.75.
  const Mode modes[kBuiltInBlendStates] = {
      {false, gpu::Blend::ONE, gpu::Blend::ZERO, gpu::BlendOp::ADD},                       // opaque
      {true, gpu::Blend::SRC_ALPHA, gpu::Blend::INV_SRC_ALPHA, gpu::BlendOp::ADD},         // alpha
      {true, gpu::Blend::SRC_ALPHA, gpu::Blend::ONE, gpu::BlendOp::ADD},                   // additive
      {true, gpu::Blend::SRC_ALPHA, gpu::Blend::ONE, gpu::BlendOp::REV_SUBTRACT},          // subtractive
      {true, gpu::Blend::ZERO, gpu::Blend::SRC_COLOR, gpu::BlendOp::ADD},                  // multiply
      {true, gpu::Blend::ONE, gpu::Blend::INV_SRC_COLOR, gpu::BlendOp::ADD},               // screen
  };
  bool all = true;
  for (int i = 0; i < kBuiltInBlendStates; ++i) {
    gpu::BlendDesc1 d;
    d.alphaToCoverageEnable = false;
    d.independentBlendEnable = false;
    // With independent blending off, target 0 governs all targets; the others are filled with the
    // same values.
    for (gpu::RenderTargetBlendDesc1& t : d.renderTarget) {
      t.blendEnable = modes[i].enable;
      t.srcBlend = modes[i].source;
      t.destBlend = modes[i].destination;
      t.blendOp = modes[i].operation;
      t.srcBlendAlpha = gpu::Blend::ONE;
      t.destBlendAlpha = gpu::Blend::ONE;
      // MAX ignores the blend factors, so where blending is enabled the target keeps the larger of
      // the two alphas whatever the colour mode.
      t.blendOpAlpha = gpu::BlendOp::MAX;
      t.renderTargetWriteMask = gpu::COLOR_WRITE_ALL;
    }
    if (gpu::failed(device.createBlendState1(d, &b.blend[i]))) all = false;
  }
  return all;
}

// Created without initial contents. DYNAMIC usage with CPU write access lets the CPU rewrite the
// buffer by mapping it.
bool makeConstantBuffer(gpu::Device& device, uint32_t size, gpu::Buffer** buffer) {
  gpu::BufferDesc d;
  d.byteWidth = size;
  d.usage = gpu::Usage::DYNAMIC;
  d.bindFlags = gpu::BIND_CONSTANT_BUFFER;
  d.cpuAccessFlags = gpu::CPU_ACCESS_WRITE;
  return !gpu::failed(device.createBuffer(d, nullptr, buffer));
}

void makeComputeShaders(gpu::Device& device, DeviceBuiltIns& b, uint8_t deviceFlag, const KitShaderLibrary& library) {
  // Slots 0 to 30 take the precompiled identifiers 0, 4, 8 and so on up to 120. A shader that is
  // not available leaves null in its slot.
  for (uint32_t j = 0; j <= 30; ++j) b.compute[j] = compiledKitShader(device, library, gpu::ShaderStage::COMPUTE, 4 * j);
  // These number kit sources, not precompiled code, and are compiled into slots 31 to 33. Only the
  // last depends on deviceFlag: source 12 when it is set, 8 otherwise.
  const uint32_t flipbookSources[3] = {0, 4, deviceFlag ? 12u : 8u};
  for (uint32_t k = 0; k < 3; ++k)
    b.compute[31 + k] =
        shaderFromWords(device, gpu::ShaderStage::COMPUTE, compiledKitSource(library, flipbookSources[k], "cs_5_0"));
}

// Fills the 5 x 8 table of built-in shaders. All entries share one vertex shader and one input
// layout and differ only in the pixel shader; without the shared pair no entry is filled.
void makeBuiltInShaders(gpu::Device& device, DeviceBuiltIns& b, const KitShaderLibrary& library) {
  size_t vertexSize = 0;
  const void* vertexCode = library.compiledCode ? library.compiledCode(1, &vertexSize) : nullptr;
  gpu::Shader* vertex = shaderFromCode(device, gpu::ShaderStage::VERTEX, vertexCode, vertexSize);
  gpu::InputLayout* layout = nullptr;
  if (vertex) {
    // The shared layout has a single input, three floats of position at the start of each vertex.
    gpu::InputElementDesc position;
    position.semanticName = "POSITION";
    position.semanticIndex = 0;
    position.format = gpu::Format::R32G32B32_FLOAT;
    position.inputSlot = 0;
    position.alignedByteOffset = 0;
    position.inputSlotClass = gpu::InputClassification::PER_VERTEX_DATA;
    if (gpu::failed(device.createInputLayout(&position, 1, vertexCode, vertexSize, &layout))) layout = nullptr;
  }
  for (int family = 0; family < 5; ++family)
    for (int flags = 0; flags < 8; ++flags) {
      if (!vertex || !layout) continue;
      // Entry bits b, c, d are flags bits 2, 1, 0; the kit's identifier adds b x 2048 + c x 4096 + d x 8192.
      uint32_t id = kBuiltInFamilyBases[family] + ((flags >> 2) & 1) * 2048 + ((flags >> 1) & 1) * 4096 +
                    (flags & 1) * 8192;
      // Family 2 with flags 5 (b = 1, c = 0, d = 1) has identifier 514 + 2048 + 8192 = 10754 and
      // goes to entry 2 x 8 + 5 = 21.
      gpu::Shader* pixel = compiledKitShader(device, library, gpu::ShaderStage::PIXEL, id);
      if (!pixel) continue;
      ShaderObjects& entry = b.builtIn[family * 8 + flags];
      // The entry adds references to the shared layout and vertex shader, but takes over the pixel
      // shader's creation reference, as that shader belongs to this entry alone.
      entry.inputLayout = layout;
      layout->addRef();
      entry.vertex = vertex;
      vertex->addRef();
      entry.pixel = pixel;
    }
  // Drops the creation references; from here on only the filled entries keep the two objects
  // alive. Either may be null.
  releaseObject(layout);
  releaseObject(vertex);
}

// Compiles one vertex, four geometry and two pixel shaders from kit source and combines them into
// eight entries. These entries get no input layout.
void makeFlipbookShaders(gpu::Device& device, DeviceBuiltIns& b, const KitShaderLibrary& library) {
  gpu::Shader* vertex = shaderFromWords(device, gpu::ShaderStage::VERTEX, compiledKitSource(library, 1, "vs_5_0"));
  gpu::Shader* geometry[4] = {};
  gpu::Shader* pixel[2] = {};
  for (uint32_t v = 0; v < 4; ++v)
    geometry[v] =
        shaderFromWords(device, gpu::ShaderStage::GEOMETRY, compiledKitSource(library, v * 64 + 2, "gs_5_0"));
  for (uint32_t p = 0; p < 2; ++p)
    pixel[p] = shaderFromWords(device, gpu::ShaderStage::PIXEL, compiledKitSource(library, p ? 515 : 3, "ps_5_0"));
  for (int v = 0; v < 4; ++v)
    for (int p = 0; p < 2; ++p) {
      // Only complete combinations are stored. Geometry variant 2 with pixel variant 1 uses
      // sources 130 and 515 and lands in entry 2 x 2 + 1 = 5.
      if (!vertex || !geometry[v] || !pixel[p]) continue;
      ShaderObjects& entry = b.flipbook[v * 2 + p];
      entry.vertex = vertex;
      vertex->addRef();
      entry.geometry = geometry[v];
      geometry[v]->addRef();
      entry.pixel = pixel[p];
      pixel[p]->addRef();
    }
  // Each entry added its own references above, so the creation references go here. A shader that
  // no entry used is destroyed by this.
  releaseObject(vertex);
  for (gpu::Shader*& s : geometry) releaseObject(s);
  for (gpu::Shader*& s : pixel) releaseObject(s);
}

}  // namespace

const KitShaderLibrary& kitShaderLibrary() {
  // A function-local static is built once, on the first call, even when several threads arrive
  // together; callers may keep the returned reference.
  static const KitShaderLibrary library = [] {
    KitShaderLibrary l;
    l.source = &sprite_particles::shaderSource;
    l.compiledCode = &sprite_particles::compiledShaderCode;
    l.writeSources = &sprite_particles::writeShaderSources;
    l.vertexElements = &sprite_particles::shaderVertexElements;
    return l;
  }();
  return library;
}

// Members may be null: built-in entries have no geometry shader, flipbook entries no input layout,
// and failed ones can lack more.
void ShaderObjects::release() {
  releaseObject(inputLayout);
  releaseObject(vertex);
  releaseObject(geometry);
  releaseObject(pixel);
}

bool initialiseBuiltIns(gpu::Device& device, DeviceBuiltIns& b, uint8_t deviceFlag, const void* shaderPackage,
                        RegisterPackageShader registerShader, void* registerUser, const KitShaderLibrary& library) {
  // Once the flag is set, further calls create nothing until releaseBuiltIns clears it.
  if (b.initialised) return true;
  b.initialised = true;
  // Held until the function returns, so it covers the package callback as well.
  gpu::DeviceLock lock(device);

  if (shaderPackage) readShaderPackage(device, shaderPackage, library, registerShader, registerUser);

  // The operator &= does not short-circuit, so every later step still runs after a failure and as
  // many objects as possible exist.
  bool complete = readBuiltInImage(device, ditherImage(), &b.dither);
  complete &= readBuiltInImage(device, whiteImage(), &b.defaultWhite);
  complete &= makeSamplers(device, b);
  complete &= makeRasterizerStates(device, b);
  complete &= makeBlendStates(device, b);
  complete &= makeConstantBuffer(device, kVertexConstantBufferBytes, &b.vertexConstants);
  complete &= makeConstantBuffer(device, kPixelConstantBufferBytes, &b.pixelConstants);
  // The three shader steps return nothing, so a missing shader does not make the result false;
  // users of these tables have to allow for null entries.
  makeComputeShaders(device, b, deviceFlag, library);
  makeBuiltInShaders(device, b, library);
  makeFlipbookShaders(device, b, library);
  complete &= readBuiltInImage(device, vectorFieldImage(), &b.textures[0]);
  complete &= readBuiltInImage(device, lookupTableImage(), &b.textures[1]);
  return complete;
}

// Drops one reference per table entry, which balances the references added when shared shaders
// were stored. Clearing the flag at the end allows initialiseBuiltIns to build the set again.
void releaseBuiltIns(DeviceBuiltIns& b) {
  for (auto*& s : b.rasterizer) releaseObject(s);
  for (auto*& s : b.blend) releaseObject(s);
  for (auto*& s : b.samplers) releaseObject(s);
  releaseObject(b.vertexConstants);
  releaseObject(b.pixelConstants);
  for (auto*& s : b.compute) releaseObject(s);
  for (ShaderObjects& s : b.builtIn) s.release();
  for (ShaderObjects& s : b.flipbook) s.release();
  releaseTexture(b.dither);
  releaseTexture(b.defaultWhite);
  for (BuiltInTexture& t : b.textures) releaseTexture(t);
  b.initialised = false;
}

// Writes both sources into the caller's buffers, each of which must hold kShaderSourceCapacity
// characters, then compiles them and creates the objects. On failure `objects` is left empty. Its
// former contents are overwritten without being released, so it must not own references on entry.
bool createDescribedShader(gpu::Device& device, const sprite_particles::ShaderDescription& description,
                           char* vertexSource, char* pixelSource, ShaderObjects* objects,
                           const KitShaderLibrary& library) {
  *objects = ShaderObjects{};
  uint32_t kind = description.kind();
  // The kind comes from description bits and can exceed the five named kinds, so it is checked
  // before it indexes the name tables.
  if (kind >= std::size(kVertexSourceNames) || !library.writeSources) return false;
  size_t vertexLength = 0, pixelLength = 0;
  if (!library.writeSources(description, vertexSource, kShaderSourceCapacity, &vertexLength, pixelSource,
                            kShaderSourceCapacity, &pixelLength))
    return false;

  std::vector<uint32_t> vertexCode, pixelCode;
  std::string error;
  if (!compileDeviceShader(vertexSource, vertexLength, kVertexSourceNames[kind], "vs_5_0", &vertexCode, &error))
    return false;
  // Collected in a local so that the caller never sees a partial set. The pixel source is compiled
  // only once the vertex shader and its layout exist.
  ShaderObjects made;
  made.vertex = shaderFromWords(device, gpu::ShaderStage::VERTEX, vertexCode);
  if (made.vertex)
    made.inputLayout = describedInputLayout(device, library, description, vertexCode.data(), vertexCode.size() * 4);
  if (made.vertex && made.inputLayout &&
      compileDeviceShader(pixelSource, pixelLength, kPixelSourceNames[kind], "ps_5_0", &pixelCode, &error))
    made.pixel = shaderFromWords(device, gpu::ShaderStage::PIXEL, pixelCode);
  if (!made.vertex || !made.inputLayout || !made.pixel) {
    made.release();
    return false;
  }
  *objects = made;
  return true;
}

}  // namespace SPFXEngine::DirectX11
