/*
 * Loads the toolkit's shaders, makes its constant buffers, temporary double buffers and small GPU
 * buffers, and hands them out by index. create runs its steps in a fixed order and stops at the
 * first that reports failure. Textures and render targets are the exception: their steps install
 * creators, which run on the first request. The getters lend pointers that the holder goes on
 * owning, so they must not be kept past release. After release the slots are empty until create
 * runs again.
 */
#include "zu/gfx/toolkitresourceholder.h"

#include <string>

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/gfx/device.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/shaderlibrary.h"
#include "zu/gfx/texture.h"
#include "zu/gfx/toolkitsizes.h"

// A name's position is the index getVertexShader takes, so an entry inserted in the middle
// renumbers those after it. "fullscreen" has to stay at 0, where the drawing of the BRDF table
// looks for it.
const char* const zuToolkitResourceHolder::kVertexShaderNames[kVertexShaderCount] = {
    "fullscreen", "fullscreen_custom", "localcubemap", "dofsprite", "histogram"};

// Positions are the indices of getPixelShader: "ssao" is 2 and "copy" is 76. "environment_brdf"
// has to stay at 94, the value of kBrdfPixelShader.
const char* const zuToolkitResourceHolder::kPixelShaderNames[kPixelShaderCount] = {
    "filldefaultenvmap", "localcubemap", "ssao", "ssaoblur_x", "ssaoblur_y", "calc_uint32_to_unorm",
    "downsample_far_depth", "deferred", "deferred_ssr", "deferredbasiclights_separate", "deferred_diffuse",
    "ieslight", "ieslight_separate", "projectivespotlight", "projectivespotlight_separate", "tonemapping",
    "tonemappingforcube", "gamma", "generateviewpos", "generateworldpos", "generatedepth", "gbuffer_worldnormal",
    "gbuffer_velocity", "gbuffer_coloronly", "gbuffer_writemask", "downsample_ssr", "downsample_x", "downsample_y",
    "downsample", "detectbrightpixels", "blur16point_x", "blur16point_y", "bloomcomposite", "bloomblur_x",
    "bloomblur_y", "lensflare", "ssreflection", "ssreflection_resolve", "starstreak", "starstreak_compose",
    "sssblur_x", "sssblur_y", "ssrblur_xy", "velocity", "velocity_tilemax", "velocity_neighbormax",
    "motionblur_gather", "motionblur_gather_bilinear", "dofsprite", "dof", "dofocus", "histogram", "r2rgb",
    "g2rgb", "b2rgb", "a2rgb", "rg2rgb", "sssonly", "generatetangentnormal", "dofocusrange", "shadow",
    "shadow_silhouette", "shadow_pcf", "shadow_esm", "shadow_vsm", "shadow_evsm", "id_draw", "mono",
    "deletecoloronly", "deletediffuse", "shadow_id", "sraa", "sraaedge", "add_copy", "copy_channels", "lensdirt",
    "copy", "copy_linear", "downsample_near_depth", "fog", "fog_cc", "volumefog", "denoise", "shadowcolorcorrect",
    "lut1d", "tonecurve", "lightshaft", "colorcorrect", "fxaa", "grade", "noise", "vignette", "copy_with_writemask",
    "copy_with_posteffectmask", "environment_brdf", "radialblur", "directionalblur", "copy_alpha_one",
    "copy_linear_alpha_one", "copy_channels_alpha_one"};

const char* const zuToolkitResourceHolder::kComputeShaderNames[kComputeShaderCount] = {
    "clear_current_depth", "calc_current_depth", "occlusion_culling", "clear_histogram", "calc_histogram",
    "colorpick", "objidpick", "calc_id_count", "clear_id_count", "shadow_downsample"};

// Per-frame values, shadow, shadow PCF, post-effect parameters, current depth, depth of field, grade.
const uint32_t zuToolkitResourceHolder::kConstantBufferSizes[kConstantBufferCount] = {576, 408, 16388, 3072,
                                                                                      176, 24, 128};

namespace {

// An index check as the getters make it: the assertion names the member.
bool indexIn(int32_t index, int32_t count, const char* member) {
  // Index -1 on the vertex table reports "0 <= index && index < zuARRAYSIZE(vertexShaders_)" and
  // gives false, on which the getters return null instead of reading outside the array.
  if (index >= 0 && index < count) return true;
  const std::string expression = std::string("0 <= index && index < zuARRAYSIZE(") + member + ")";
  zuAssertionFailure(expression.c_str(), __FILE__, __LINE__);
  return false;
}

// Shared by the getters that have no table behind them; when execution goes on after the
// assertion, the caller receives null.
zuShader* notImplemented() {
  zuAssertionFailure("!\"not implemented.\"", __FILE__, __LINE__);
  return nullptr;
}

// Picks the device call in loadShaders, and with it the treatment of a slot that is already
// filled.
enum class ToolkitStage { VERTEX, PIXEL, COMPUTE };

// Loads one shader table through `lookup`, in order. False at the first entry it does not find (the
// caller releases the holder); the entries before it are loaded.
template <size_t N>
bool loadShaders(zuDevice* device, zuToolkitResourceHolder::ShaderLookup lookup, zuDeviceObjectOwner<zuShader> (&slots)[N],
                 const char* const (&names)[N], const char* extension, ToolkitStage stage) {
  for (size_t i = 0; i < N; ++i) {
    const std::string path = std::string("res://shaders/") + names[i] + extension;
    zuMemoryBuffer::Handle code = lookup(path.c_str());
    // A handle without data counts as not found, so no null code pointer reaches the device.
    if (!(code && code->data())) return false;
    // A vertex slot that is already filled asserts and keeps its shader, while a filled pixel or
    // compute slot is replaced by the reset below.
    if (stage == ToolkitStage::VERTEX && slots[i]) {
      zuAssertionFailure("!vertexShaders_[i]", __FILE__, __LINE__);
      continue;
    }
    const uint32_t size = uint32_t(code->size());
    zuShader* shader = nullptr;
    switch (stage) {
    case ToolkitStage::VERTEX: shader = device->createVertexShader(code->data(), size, path.c_str()); break;
    case ToolkitStage::PIXEL: shader = device->createPixelShader(code->data(), size, false, path.c_str()); break;
    case ToolkitStage::COMPUTE: shader = device->createComputeShader(code->data(), size, false, path.c_str()); break;
    }
    slots[i].reset(shader);
  }
  return true;
}

}  // namespace

// ---- Double buffers ---------------------------------------------------------------------------------

zuDoubleBuffer::zuDoubleBuffer() {
  // Both objects exist from construction on, so create and release can use them without a null
  // check.
  buffers_[0] = std::make_unique<zuRenderBuffer>();
  buffers_[1] = std::make_unique<zuRenderBuffer>();
}

zuDoubleBuffer::~zuDoubleBuffer() = default;

bool zuDoubleBuffer::create(zuDevice* device, uint32_t width, uint32_t height, uint32_t reserveWidth,
                            uint32_t reserveHeight, zvkFormat format, uint32_t sizeRule, float scale,
                            const char* const* names, uint32_t nameCount, bool storage) {
  // Names are taken as a pair or not at all: with one name given, both buffers stay unnamed.
  const bool named = names && nameCount >= 2;
  // Each half is a render target with one colour texture, one mip level and no depth. The two
  // zeros before the size rule's neighbours include the load operations, and 0 keeps the contents.
  for (uint32_t i = 0; i < 2; ++i)
    buffers_[i]->create(device, 1, width, height, reserveWidth, reserveHeight, &format, nullptr, 0, 1, 1, 0, 0, 0,
                        sizeRule, scale, named ? &names[i] : nullptr, named ? 1 : 0, storage);
  return true;
}

void zuDoubleBuffer::release() {
  // Releases what the two buffers hold but keeps the buffer objects, so their pointers stay
  // non-null.
  buffers_[0]->release();
  buffers_[1]->release();
}

// ---- Holder -----------------------------------------------------------------------------------------

zuToolkitResourceHolder::zuToolkitResourceHolder() : lookup_(&findShaderBinary) {}
// A null lookup falls back to findShaderBinary, which lets loadShaders call lookup_ without
// testing it.
zuToolkitResourceHolder::zuToolkitResourceHolder(ShaderLookup lookup)
    : lookup_(lookup ? lookup : &findShaderBinary) {}

// Members go in reverse order of declaration: creators, factories, buffers, double buffers, render
// targets, textures, constant buffers, then the compute, pixel and vertex shaders.
zuToolkitResourceHolder::~zuToolkitResourceHolder() = default;

// Shaders are loaded at once because the creator of the BRDF table later draws with two of them.
// When a shader step fails the holder is emptied again, including the factories made on the first
// line, since the step calls release.
bool zuToolkitResourceHolder::create(zuDevice* device, uint32_t width, uint32_t height, float ssaoScale,
                                     float ssrScale, uint32_t shadowWidth, uint32_t shadowHeight,
                                     uint32_t cubeSize) {
  for (auto& factory : cbFactories_) factory = std::make_unique<zuConstantBufferFactory>();
  struct Step {
    bool (zuToolkitResourceHolder::*run)(zuDevice*);
    const char* failed;
  };
  // The three shader steps share one signature, so a table of member pointers can pair each with
  // its message. Array order is run order.
  const Step shaderSteps[3] = {
      {&zuToolkitResourceHolder::createVertexShaders_, "zuToolkitResourceHolder::createVertexShaders_() failed."},
      {&zuToolkitResourceHolder::createPixelShaders_, "zuToolkitResourceHolder::createPixelShaders_() failed."},
      {&zuToolkitResourceHolder::createComputeShaders_, "zuToolkitResourceHolder::createComputeShaders_() failed."}};
  for (const Step& step : shaderSteps)
    if (!(this->*step.run)(device)) {
      zuLogError("%s", step.failed);
      return false;
    }

  if (!createConstantBuffers_(device)) {
    zuLogError("zuToolkitResourceHolder::createConstantBuffers_() failed.");
    return false;
  }
  // This step and createRenderTargets_ capture the sizes passed here in their creators. Objects
  // made much later still get these sizes, so a new size needs the creators installed again.
  if (!createTextures_(device, width, height, shadowWidth, shadowHeight)) {
    zuLogError("zuToolkitResourceHolder::createTextures_() failed.");
    return false;
  }
  // Made at once rather than on request, because the creator of render target 2 takes its first
  // colour from doubleBuffers_[0].
  if (!createTemporaryDoubleBuffers_(device, width, height)) {
    zuLogError("zuToolkitResourceHolder::createTemporaryDoubleBuffers_() failed.");
    return false;
  }
  if (!createRenderTargets_(device, width, height, ssaoScale, ssrScale, shadowWidth, shadowHeight, cubeSize)) {
    zuLogError("zuToolkitResourceHolder::createRenderTargets_() failed.");
    return false;
  }
  if (!createBuffers_(device)) {
    zuLogError("zutoolkitResourceHolder::createBuffers_() faild.");
    return false;
  }
  return true;
}

bool zuToolkitResourceHolder::createVertexShaders_(zuDevice* device) {
  // loadShaders leaves the entries before the missing one loaded, so a failure has to empty the
  // holder here.
  if (loadShaders(device, lookup_, vertexShaders_, kVertexShaderNames, ".vso", ToolkitStage::VERTEX)) return true;
  release();
  return false;
}

bool zuToolkitResourceHolder::createPixelShaders_(zuDevice* device) {
  if (loadShaders(device, lookup_, pixelShaders_, kPixelShaderNames, ".pso", ToolkitStage::PIXEL)) return true;
  release();
  return false;
}

bool zuToolkitResourceHolder::createComputeShaders_(zuDevice* device) {
  if (loadShaders(device, lookup_, computeShaders_, kComputeShaderNames, ".cso", ToolkitStage::COMPUTE)) return true;
  release();
  return false;
}

bool zuToolkitResourceHolder::createConstantBuffers_(zuDevice* device) {
  for (int32_t i = 0; i < kConstantBufferCount; ++i)
    constantBuffers_[i] = device->createConstantBuffer(kConstantBufferSizes[i], nullptr, nullptr);
  return true;
}

bool zuToolkitResourceHolder::createTemporaryDoubleBuffers_(zuDevice* device, uint32_t width, uint32_t height) {
  static const char* const kNames[kDoubleBufferCount][2] = {
      {"Post Effect Temp Full 0", "Post Effect Temp Full 1"},
      {"Post Effect Temp Half 0", "Post Effect Temp Half 1"},
      {"Post Effect Temp Small2 0", "Post Effect Temp Small2 1"},
      {"Post Effect Temp Small4 0", "Post Effect Temp Small4 1"},
      {"Post Effect Temp Small8 0", "Post Effect Temp Small8 1"},
      {"Post Effect Temp Small16 0", "Post Effect Temp Small16 1"},
      {"Post Effect Temp Small32 0", "Post Effect Temp Small32 1"}};
  // Index 2 has the size of index 1; from there on each halves again.
  static constexpr uint32_t kShift[kDoubleBufferCount] = {0, 1, 1, 2, 3, 4, 5};
  // The reserve size is shifted by the same amount as the used size below, so both shrink
  // together.
  const uint32_t pw = zuReserveSize(width), ph = zuReserveSize(height);
  for (int32_t i = 0; i < kDoubleBufferCount; ++i) {
    doubleBuffers_[i] = std::make_unique<zuDoubleBuffer>();
    // A shift of s divides by 2 to the power s: width 1920 gives 1920, 960, 960, 480, 240, 120 and
    // 60. The remainder is dropped, so height 1080 gives 33 at index 6, where the scale is 1/32.
    const uint32_t s = kShift[i];
    // The last argument asks for storage use, which the full-size pair at index 0 alone gets.
    doubleBuffers_[i]->create(device, width >> s, height >> s, pw >> s, ph >> s, zvkFormat::R16G16B16A16_FLOAT,
                              zuSIZE_RULE_SCALED, 1.0f / float(1u << s), kNames[i], 2, i == 0);
  }
  return true;
}

bool zuToolkitResourceHolder::createBuffers_(zuDevice* device) {
  // Buffer 0 is structured and buffer 1 is raw; the rest of their description is the same.
  const uint32_t usage[kBufferCount] = {zvkBufferUsage::STRUCTURED_BIT, zvkBufferUsage::RAW_BIT};
  for (int32_t i = 0; i < kBufferCount; ++i)
    buffers_[i] = device->createBuffer({zvkBUFFER_DESC_CODE, 4, 16, usage[i], zvkBufferMemory::GPU}, nullptr, nullptr);
  return true;
}

// Works on a partly built or already released holder: targets and double buffers are tested before
// use, and the other slots are simply set to null.
void zuToolkitResourceHolder::release() {
  for (auto& s : vertexShaders_) s.reset();
  for (auto& s : pixelShaders_) s.reset();
  for (auto& s : computeShaders_) s.reset();
  for (auto& c : constantBuffers_) c = nullptr;
  for (auto& t : textures_) t = nullptr;
  for (auto& rt : rts_)
    if (rt) {
      rt->release();
      rt.reset();
    }
  for (auto& d : doubleBuffers_)
    if (d) {
      d->release();
      d.reset();
    }
  for (auto& b : buffers_) b = nullptr;
  // With the creators gone, a later fetch cannot rebuild anything from the captured device and
  // sizes; it asserts and returns null.
  for (auto& c : textureCreators_) c = nullptr;
  for (auto& c : renderTargetCreators_) c = nullptr;
  for (auto& f : cbFactories_) f.reset();
}

// ---- Getters ----------------------------------------------------------------------------------------

zuShader* zuToolkitResourceHolder::getVertexShader(int32_t index) {
  return indexIn(index, kVertexShaderCount, "vertexShaders_") ? vertexShaders_[index].get() : nullptr;
}

// Lookup by name has no implementation; callers use the overload that takes an index.
zuShader* zuToolkitResourceHolder::getPixelShader(const char*) { return notImplemented(); }

zuShader* zuToolkitResourceHolder::getPixelShader(int32_t index) {
  return indexIn(index, kPixelShaderCount, "pixelShaders_") ? pixelShaders_[index].get() : nullptr;
}

zuShader* zuToolkitResourceHolder::getGeometryShader(int32_t) { return notImplemented(); }
zuShader* zuToolkitResourceHolder::getHullShader(int32_t) { return notImplemented(); }
zuShader* zuToolkitResourceHolder::getDomainShader(int32_t) { return notImplemented(); }

zuShader* zuToolkitResourceHolder::getComputeShader(int32_t index) {
  return indexIn(index, kComputeShaderCount, "computeShaders_") ? computeShaders_[index].get() : nullptr;
}

zuVertexFormat* zuToolkitResourceHolder::getInputLayout(int32_t) {
  // The helper returns a shader pointer, which does not convert to a vertex format, so its result
  // is dropped and null is returned separately.
  notImplemented();
  return nullptr;
}

zuBuffer* zuToolkitResourceHolder::getBuffer(int32_t index) {
  return indexIn(index, kBufferCount, "buffers_") ? buffers_[index].get() : nullptr;
}

zuConstantBuffer* zuToolkitResourceHolder::getConstantBuffer(int32_t index) {
  return indexIn(index, kConstantBufferCount, "constantBuffers_") ? constantBuffers_[index].get() : nullptr;
}

zuDoubleBuffer* zuToolkitResourceHolder::getDoubleBuffer(int32_t index) {
  return indexIn(index, kDoubleBufferCount, "doubleBuffers_") ? doubleBuffers_[index].get() : nullptr;
}

bool zuToolkitResourceHolder::hasTexture(int32_t index) const {
  // Tells whether the texture exists already. Unlike getDefaultTexture it runs no creator, and an
  // index out of range is a plain false without an assertion.
  return index >= 0 && index < kTextureCount && textures_[index];
}

bool zuToolkitResourceHolder::hasRenderTarget(int32_t index) const {
  return index >= 0 && index < kRenderTargetCount && rts_[index];
}

// ---- Constant-buffer factories ----------------------------------------------------------------------

zuConstantBufferFactory* zuToolkitResourceHolder::constantBufferFactory(int32_t index) {
  // A valid index still gives null before create and after release, when the slot holds no
  // factory.
  return indexIn(index, kFactoryCount, "cbFactories_") ? cbFactories_[index].get() : nullptr;
}

zuGrab<zuConstantBuffer> zuToolkitResourceHolder::allocateConstantBuffer(zuDevice* device, int32_t index,
                                                                         uint32_t bufferSize, uint32_t dataSize,
                                                                         const void* data, uint32_t* offset) {
  // Without a factory the result is null and *offset is left unwritten, so check the result before
  // using the offset.
  zuConstantBufferFactory* factory = constantBufferFactory(index);
  return factory ? factory->allocate(device, bufferSize, dataSize, data, offset) : nullptr;
}

void zuToolkitResourceHolder::flushConstantBuffers(zuContext* context) {
  // Empty slots are skipped, so a flush before create or after release does nothing.
  for (auto& factory : cbFactories_)
    if (factory) factory->flush(context);
}
