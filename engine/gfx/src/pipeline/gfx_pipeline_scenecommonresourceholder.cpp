/*
 * Creates and owns the resources that scene rendering shares: the shader tables, vertex input
 * layouts, default textures, one structured buffer and one render target. create() loads the
 * shaders first, because a missing binary makes the whole holder fail and release() then empties
 * what was already filled. The layouts and textures follow, and the render target comes last since
 * it is assembled from two of those textures. The getters check the index against the size of
 * their table and return pointers that the holder keeps owning, so these must not be used after
 * release().
 */
#include "zu/gfx/scenecommonresourceholder.h"

#include <cstring>
#include <string>

#include "zu/foundation/log.h"
#include "zu/gfx/buffer.h"
#include "zu/gfx/device.h"
#include "zu/gfx/meshshaderfiles.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/shader.h"
#include "zu/gfx/shaderlibrary.h"
#include "zu/gfx/texture.h"

// Every pixel program of the table is built now.
namespace {

// Put before every table name; the joined path serves both as the lookup key and as the shader's
// name.
constexpr const char* kPrefix = "res://shaders/";

enum class Stage { VERTEX, PIXEL, GEOMETRY, HULL, DOMAIN, COMPUTE };

// Maps a stage to the matching device call; the caller takes over the returned object, which
// load() puts straight into a slot.
zuShader* makeShader(zuDevice* device, Stage stage, const void* code, uint32_t size, const char* name) {
  switch (stage) {
  case Stage::VERTEX: return device->createVertexShader(code, size, name);
  case Stage::PIXEL: return device->createPixelShader(code, size, false, name);
  case Stage::GEOMETRY: return device->createGeometryShader(code, size, false, name);
  case Stage::HULL: return device->createHullShader(code, size, false, name);
  case Stage::DOMAIN: return device->createDomainShader(code, size, false, name);
  case Stage::COMPUTE: return device->createComputeShader(code, size, false, name);
  }
  return nullptr;
}

// Whether the index is one of the table's, compared unsigned so that a negative one fails too; if
// not, the getter's line.
bool inTable(int32_t index, int32_t count, const char* getter) {
  // An index of -1 becomes 4294967295 and fails the single comparison. The count must be at least
  // 1, because 0 - 1 would wrap to the largest value and let every index through.
  if (uint32_t(index) <= uint32_t(count - 1)) return true;
  zuLogError("<zuSceneCommonResourceHolder::%s(%d)> is failed.", getter, index);
  return false;
}

// N is deduced from the array itself, so the bound follows any change of table size. Null can mean
// a bad index, which is logged, or a valid slot that is empty, which is not.
template <class Slot, int32_t N>
auto pick(Slot (&slots)[N], int32_t index, const char* getter) -> decltype(slots[0].get()) {
  return inTable(index, N, getter) ? slots[index].get() : nullptr;
}

}  // namespace

// The first differing word decides. Equal keys give false in both directions, which is how an
// ordered lookup recognises them as the same entry.
bool zuSceneCommonResourceHolder::Key::operator<(const Key& other) const {
  for (int i = 0; i < 4; ++i)
    if (words[i] != other.words[i]) return words[i] < other.words[i];
  return false;
}

zuSceneCommonResourceHolder::zuSceneCommonResourceHolder() : lookup_(&findShaderBinaryIfPresent) {}
// A null lookup falls back to the default one, so createShaders_() can call lookup_ without
// testing it.
zuSceneCommonResourceHolder::zuSceneCommonResourceHolder(ShaderLookup lookup)
    : lookup_(lookup ? lookup : &findShaderBinaryIfPresent) {}
zuSceneCommonResourceHolder::~zuSceneCommonResourceHolder() { release(); }

bool zuSceneCommonResourceHolder::createShaders_(zuDevice* device) {
  const zvkDeviceCaps& caps = device->caps();
  // Devices without geometry or tessellation support skip those tables. Their slots stay empty,
  // and the getters then return null even for a valid index.
  const bool geometry = caps.caps[2] != 0;
  const bool tessellation = caps.caps[3] != 0;
  // One table: every path is found and made into its slot, or the whole holder fails.
  const auto load = [&](auto& slots, const char* const* names, int32_t count, Stage stage) {
    for (int32_t i = 0; i < count; ++i) {
      const std::string path = std::string(kPrefix) + names[i];
      zuMemoryBuffer::Handle code = lookup_(path.c_str());
      // An absent binary and an empty one are treated alike, before the device is asked for
      // anything. The local handle keeps the bytes alive during the create call and is let go
      // after each pass.
      if (!(code && code->data() && code->size())) return false;
      slots[i].reset(makeShader(device, stage, code->data(), uint32_t(code->size()), path.c_str()));
    }
    return true;
  };
  using namespace zu::gfx::scene;
  if (!load(vertexShaders_, kMeshVertexShaderFiles, kVertexShaderCount, Stage::VERTEX)) return false;
  if (!load(pixelShaders_, kMeshPixelShaderFiles, kPixelShaderCount, Stage::PIXEL)) return false;
  if (geometry && !load(geometryShaders_, kMeshGeometryShaderFiles, kGeometryShaderCount, Stage::GEOMETRY))
    return false;
  if (tessellation) {
    if (!load(hullShaders_, kMeshHullShaderFiles, kHullShaderCount, Stage::HULL)) return false;
    if (!load(domainShaders_, kMeshDomainShaderFiles, kDomainShaderCount, Stage::DOMAIN)) return false;
  }
  return load(computeShaders_, kMeshComputeShaderFiles, kComputeShaderCount, Stage::COMPUTE);
}

// The layouts of the stored vertex streams, element n read as LOCATIONn by the mesh vertex shaders:
// position, normal, tangent and texture coordinates, then (skinned) joints and weights. The geometry
// caches' 68-byte vertices begin with the full layout, their 36-byte ones are the half layout.
void zuSceneCommonResourceHolder::createInputLayouts_(zuDevice* device) {
  // The fifth value is the byte offset, the sum of the sizes before it: 12 + 12 = 24, + 16 = 40, +
  // 8 = 48, + 4 = 52. A skinned vertex thus takes 60 bytes, and an unskinned one 48.
  const zuVertexElement full[6] = {{"LOCATION", 0, zvkFormat::R32G32B32_FLOAT, 0, 0, 0, 0},
                                   {"LOCATION", 1, zvkFormat::R32G32B32_FLOAT, 0, 12, 0, 0},
                                   {"LOCATION", 2, zvkFormat::R32G32B32A32_FLOAT, 0, 24, 0, 0},
                                   {"LOCATION", 3, zvkFormat::R32G32_FLOAT, 0, 40, 0, 0},
                                   {"LOCATION", 4, zvkFormat::R8G8B8A8_UINT, 0, 48, 0, 0},
                                   {"LOCATION", 5, zvkFormat::R32G32_FLOAT, 0, 52, 0, 0}};
  // Positions and texture coordinates stay at full precision while normals and tangents shrink to
  // 8 bytes each, giving 36 bytes, or 48 with joints and weights.
  const zuVertexElement half[6] = {{"LOCATION", 0, zvkFormat::R32G32B32_FLOAT, 0, 0, 0, 0},
                                   {"LOCATION", 1, zvkFormat::R16G16B16A16_FLOAT, 0, 12, 0, 0},
                                   {"LOCATION", 2, zvkFormat::R16G16B16A16_FLOAT, 0, 20, 0, 0},
                                   {"LOCATION", 3, zvkFormat::R32G32_FLOAT, 0, 28, 0, 0},
                                   {"LOCATION", 4, zvkFormat::R8G8B8A8_UINT, 0, 36, 0, 0},
                                   {"LOCATION", 5, zvkFormat::R16G16B16A16_FLOAT, 0, 40, 0, 0}};
  // The skinning elements stand last in both arrays, so a count of 4 yields the unskinned layout
  // and 6 the skinned one. A new element placed before them would shift that cut.
  inputLayouts_[INPUT_FULL].reset(device->createVertexFormat(full, 4));
  inputLayouts_[INPUT_FULL_SKINNED].reset(device->createVertexFormat(full, 6));
  inputLayouts_[INPUT_HALF].reset(device->createVertexFormat(half, 4));
  inputLayouts_[INPUT_HALF_SKINNED].reset(device->createVertexFormat(half, 6));
  inputLayouts_[INPUT_GEOMETRY_CACHE].reset(device->createVertexFormat(full, 4));
  inputLayouts_[INPUT_GEOMETRY_CACHE_HALF].reset(device->createVertexFormat(half, 4));
}

void zuSceneCommonResourceHolder::createDefaultTextures_(zuDevice* device) {
  // The position in this table is the index for getDefaultTexture(). The two blacks differ only in
  // alpha. The last value unpacks to R 0x80, G 0x80, B 0xFF, which, remapped from 0..1 to -1..1,
  // is nearly (0, 0, 1), an undisturbed tangent-space normal.
  static constexpr struct {
    const char* name;
    uint32_t value;   // R in the lowest byte
  } kSolids[5] = {{"zuSceneCommonResourceHolder.black", 0xFF000000u},
                  {"zuSceneCommonResourceHolder.black0", 0x00000000u},
                  {"zuSceneCommonResourceHolder.white", 0xFFFFFFFFu},
                  {"zuSceneCommonResourceHolder.gray", 0xFF808080u},
                  {"zuSceneCommonResourceHolder.normal", 0xFFFF8080u}};
  for (int32_t i = 0; i < 5; ++i) {
    zuGrab<zuTexture> texture(new zuTexture);
    texture->createSolid(device, kSolids[i].value, kSolids[i].name);
    defaultTextures_[i] = texture;
  }
  // The decal lights' depth, once as a depth target and once as a colour target of the same size.
  const char* const depthName = "zuSceneCommonResourcerHolder.DECALLIGHT_DEPTH";
  // Slots 5 and 6 are picked up by create() for the render target, so their numbers and their
  // common size must stay in step with it.
  defaultTextures_[5] = device->createTexture2D({kDecalLightSize, kDecalLightSize, 1, 1, zvkFormat::D32_FLOAT,
                                                 zvkFormat::UNDEFINED, 1, 0, zuTextureUsage::DEFAULT,
                                                 zuBindFlags::DEPTH_STENCIL, 0, 0, depthName},
                                                nullptr);
  defaultTextures_[6] = device->createTexture2D({kDecalLightSize, kDecalLightSize, 1, 1, zvkFormat::R32_FLOAT,
                                                 zvkFormat::UNDEFINED, 1, 0, zuTextureUsage::DEFAULT,
                                                 zuBindFlags::SHADER_RESOURCE | zuBindFlags::RENDER_TARGET, 0, 0,
                                                 depthName},
                                                nullptr);
}

bool zuSceneCommonResourceHolder::create(zuDevice* device) {
  // A null device is refused before anything is touched, so resources from an earlier create()
  // survive.
  if (!device) return false;
  if (!createShaders_(device)) {
    release();
    return false;
  }
  createInputLayouts_(device);
  createDefaultTextures_(device);
  // The Japanese name reads "structured buffer used for creating pipelines".
  buffers_[0] = device->createBuffer({zvkBUFFER_DESC_CODE, 4, 16, zvkBufferUsage::STRUCTURED_BIT, 0}, nullptr,
                                     "<zuSceneCommonResourceHolder>パイプライン作成用に使用する構造体バッファ");
  renderTargets_[0] = std::make_unique<zuRenderBuffer>();
  // Colour comes from slot 6 and depth from slot 5, so createDefaultTextures_() must have run by
  // now.
  zuTexture* colour = defaultTextures_[6].get();
  renderTargets_[0]->setup(device, kDecalLightSize, kDecalLightSize, 1, &colour, defaultTextures_[5].get(), 0, 1, 1, 1,
                           0, 0, 1.0f);
  return true;
}

// Serves the destructor, the failure path of create() and outside callers alike. It may run on a
// partly filled or already empty holder, as it only resets slots and clears maps.
void zuSceneCommonResourceHolder::release() {
  for (auto& t : defaultTextures_) t.reset();
  for (auto& l : inputLayouts_) l.reset();
  for (auto& s : vertexShaders_) s.reset();
  for (auto& s : pixelShaders_) s.reset();
  pixelShadersByName_.clear();
  secondNameMap_.clear();
  for (auto& s : geometryShaders_) s.reset();
  for (auto& s : hullShaders_) s.reset();
  for (auto& s : domainShaders_) s.reset();
  for (auto& s : computeShaders_) s.reset();
  for (auto& b : buffers_) b.reset();
  for (auto& r : renderTargets_) r.reset();
}

zuShader* zuSceneCommonResourceHolder::getVertexShader(int32_t index) {
  return pick(vertexShaders_, index, "getVertexShader");
}
zuShader* zuSceneCommonResourceHolder::getPixelShader(int32_t index) {
  return pick(pixelShaders_, index, "getPixelShader");
}
zuShader* zuSceneCommonResourceHolder::getGeometryShader(int32_t index) {
  return pick(geometryShaders_, index, "getGeometryShader");
}
zuShader* zuSceneCommonResourceHolder::getHullShader(int32_t index) {
  return pick(hullShaders_, index, "getHullShader");
}
zuShader* zuSceneCommonResourceHolder::getDomainShader(int32_t index) {
  return pick(domainShaders_, index, "getDomainShader");
}
zuShader* zuSceneCommonResourceHolder::getComputeShader(int32_t index) {
  return pick(computeShaders_, index, "getComputeShader");
}

zuShader* zuSceneCommonResourceHolder::getPixelShader(const char* key) {
  Key k;
  // strnlen stops at the terminator or at the key's size, whichever comes first, so longer names
  // are cut and two that agree in all those leading bytes share one entry. A null key skips the
  // copy.
  if (key) std::memcpy(k.words, key, strnlen(key, sizeof k.words));
  const auto found = pixelShadersByName_.find(k);
  if (found == pixelShadersByName_.end()) {
    zuLogError("<zuSceneCommonResourceHolder::getPixelShader(%.32s)> is failed.", key ? key : "");
    return nullptr;
  }
  return found->second.get();
}

zuVertexFormat* zuSceneCommonResourceHolder::getInputLayout(int32_t index) {
  return pick(inputLayouts_, index, "getInputLayout");
}

zuBuffer* zuSceneCommonResourceHolder::getBuffer(int32_t index) {
  return pick(buffers_, index, "getBuffer");
}

zuConstantBuffer* zuSceneCommonResourceHolder::getConstantBuffer(int32_t index) {
  // No table stands behind this getter: every index is logged and gives null, so callers must be
  // ready for that.
  zuLogError("<zuSceneCommonResourceHolder::getConstantBuffer(%d)> is failed.", index);
  return nullptr;
}

zuTexture* zuSceneCommonResourceHolder::getDefaultTexture(int32_t index) {
  return pick(defaultTextures_, index, "getDefaultTexture");
}

zuRenderBuffer* zuSceneCommonResourceHolder::getRenderTarget(int32_t index) {
  // Slot 0 is the one create() fills, with the decal light target.
  return pick(renderTargets_, index, "getRenderTarget");
}
