/*
 * Extends the PBR material with a pixel shader and parameters that come from the model's own
 * shader data. Creation loads the shader pack, builds a parameter description from its metadata
 * and the material element, binds textures by name, and finally registers one property key per
 * parameter. Getters, setters and the constant data pointer all work on the same value block,
 * which the parameter description owns. Because the parameters differ from one material to the
 * next, each object carries its own type name and property table, and the destructor removes that
 * table again. A shader that cannot be loaded leaves a material without custom parameters, not a
 * failed creation.
 */
#include "zu/gfx/custompbrmaterial.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "zu/foundation/log.h"
#include "zu/gfx/device.h"
#include "zu/gfx/materialproperties.h"
#include "zu/gfx/shader.h"
#include "zu/pack/packformat.h"

namespace zu::gfx::scene {

namespace {

// The first word of a SPIR-V module. It is compared in host byte order, so a byte-swapped module
// is refused.
constexpr uint32_t kSpirvMagic = 0x07230203;

// The address makes the name unique among live objects: one at 0x7F001000 becomes
// "CustomPBRMaterial#000000007F001000". That is 34 characters, well within the buffer.
std::string instanceName(const void* self) {
  char text[64];
  std::snprintf(text, sizeof text, "CustomPBRMaterial#%016llX",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(self)));
  return text;
}

using props::as;
using zu::sg::zuMatter;
using zu::sg::zuPropertyDescriptor;
using C = zuCustomPBRMaterial;

// Parameter keys: the value's place is found by the key's name at every access.
uint8_t* placeOf(C* m, const zuPropertyDescriptor* d) {
  // Null when the object is of another type, has no parameter description or does not know the
  // key. Getters then return an empty value and setters do nothing.
  return m && m->meta() && d ? m->meta()->valuePointer(d->name.str()) : nullptr;
}

zuPackVar getParamFloat(zuMatter* o, const zuPropertyDescriptor* d) {
  uint8_t* p = placeOf(as<C>(o), d);
  if (!p) return zuPackVar();
  float v;
  // Copied bytewise because the block is a plain byte array, not an array of floats.
  std::memcpy(&v, p, 4);
  return props::floatValue(v);
}
void setParamFloat(zuMatter* o, const zuPropertyDescriptor* d, const zuPackVar& value) {
  if (uint8_t* p = placeOf(as<C>(o), d)) {
    float v;
    std::memcpy(&v, p, 4);
    // The current value goes in as the fallback, so a value that cannot be converted leaves the
    // parameter as it was.
    v = value.toFloat(v);
    std::memcpy(p, &v, 4);
  }
}

template <int N>
zuPackVar getParamFloats(zuMatter* o, const zuPropertyDescriptor* d) {
  uint8_t* p = placeOf(as<C>(o), d);
  if (!p) return zuPackVar();
  float v[N];
  std::memcpy(v, p, sizeof v);
  return props::floatsValue(v, N);
}
template <int N>
void setParamFloats(zuMatter* o, const zuPropertyDescriptor* d, const zuPackVar& value) {
  if (uint8_t* p = placeOf(as<C>(o), d)) {
    float v[N];
    const int n = value.copyTo(v, 0, N);
    // Only the components that were delivered are written. Two values for a 4-float parameter
    // change 8 bytes and leave the last two components alone; a larger count is cut to N.
    if (n > 0) std::memcpy(p, v, size_t(n < N ? n : N) * 4);
  }
}

zuPackVar getParamInt(zuMatter* o, const zuPropertyDescriptor* d) {
  uint8_t* p = placeOf(as<C>(o), d);
  if (!p) return zuPackVar();
  int32_t v;
  std::memcpy(&v, p, 4);
  return props::intValue(v);
}
// Writes 4 bytes, so for a parameter of 16 bytes the key covers the first component only.
void setParamInt(zuMatter* o, const zuPropertyDescriptor* d, const zuPackVar& value) {
  if (uint8_t* p = placeOf(as<C>(o), d)) {
    int32_t v;
    std::memcpy(&v, p, 4);
    v = int32_t(value.toInt(v));
    std::memcpy(p, &v, 4);
  }
}

zuPackVar getParamUInt(zuMatter* o, const zuPropertyDescriptor* d) {
  uint8_t* p = placeOf(as<C>(o), d);
  if (!p) return zuPackVar();
  uint32_t v;
  std::memcpy(&v, p, 4);
  return props::uintValue(v);
}
void setParamUInt(zuMatter* o, const zuPropertyDescriptor* d, const zuPackVar& value) {
  if (uint8_t* p = placeOf(as<C>(o), d)) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    v = uint32_t(value.toUInt(v));
    std::memcpy(p, &v, 4);
  }
}

void warnShader(const char* name) { zuLogWarn("シェーダを初期化できませんでした。<%s>", name); }

}  // namespace

const zu::sg::zuMatter::TypeInfo* zuCustomPBRMaterial::getTypeInfoStatic() {
  static const TypeInfo info(zuPBRMaterial::getTypeInfoStatic(), "CustomPBRMaterial");
  return &info;
}

// Only the address of the object is used here, so it does not matter that its members are not
// built yet.
zuCustomPBRMaterial::zuCustomPBRMaterial()
    : instanceTypeInfo_(getTypeInfoStatic(), instanceName(this).c_str()) {}

zuCustomPBRMaterial::~zuCustomPBRMaterial() {
  textureBindings_.clear();
  // The table is filed under a name made from this address. Left in place, it would be found again
  // by a later material allocated at the same address.
  if (zu::sg::zuPropertyDatabase* db = zu::sg::zuPropertyDatabase::instance())
    db->removeTable(zuInternedString(instanceTypeInfo_.name()));
  teardown();
}

// The data pointer refers to memory owned by the parameter description, so both are cleared
// together. Afterwards parameter keys find no place and have no effect.
void zuCustomPBRMaterial::teardown() {
  meta_.reset();
  customShader_.reset();
  constantData_ = nullptr;
  constantDataSize_ = 0;
}

zuShader* zuCustomPBRMaterial::customPixelShader() const {
  return customShader_ ? customShader_->pixelShader() : nullptr;
}

// An unknown name yields -1 for both results. If any pointer is null nothing is written, so
// callers should set their variables beforehand.
void zuCustomPBRMaterial::findTextureBinding(const char* name, int32_t* slot, int32_t* index) const {
  if (!name || !slot || !index) return;
  const auto found = textureBindings_.find(name);
  *slot = found == textureBindings_.end() ? -1 : found->second.slot;
  *index = found == textureBindings_.end() ? -1 : found->second.index;
}

int32_t zuCustomPBRMaterial::colorPickTiming() const {
  return customShader_ ? int32_t(zuCustomShaderSetting(customShader_->meta(), "colorPickTiming")) : 0;
}

bool zuCustomPBRMaterial::isForward() const {
  return customShader_ && zuCustomShaderSetting(customShader_->meta(), "forward") > 0;
}

// Never returns null: every failure gives a holder without a pixel shader, which is what callers
// have to test. The checks run from the container inward to the shader code, and shaderVersion_
// changes only on success.
std::unique_ptr<zuCustomShader> zuCustomPBRMaterial::loadCustomShader(zuDevice* device, const void* data, size_t size,
                                                                      const char* name) {
  auto holder = std::make_unique<zuCustomShader>();
  if (!name) name = "";
  if (!data || size == 0) {
    zuLogWarn("シェーダファイルが読み込めていません<%s>", name);
    return holder;
  }
  zuPackVar root;
  if (zuPackHasFileHeader(data, size)) {
    root = zuPackVar::fromBytes(data, size);
    // Anything that is not a valid dictionary is reset to empty, so one version test below covers
    // all these cases.
    if (!root.isok() || !root.validate() || !root.isDict()) root = zuPackVar();
  }
  // -1 stands for a missing pack or version. Versions up to 0 are treated as a foreign file, 1 to
  // 4 as too old, and 5 is the lowest accepted.
  const int64_t version = root.isok() ? root.find(zuKey("version")).toInt(-1) : -1;
  if (version <= 0) {
    zuLogDebug("zushaderファイルである可能性が低いです<%s>", name);
    warnShader(name);
    return holder;
  }
  if (version <= 4) {
    zuLogDebug("シェーダファイルのバージョンが古いのでこのファイルは使えません<%s>: version %d", name, int(version));
    warnShader(name);
    return holder;
  }
  const zuPackVar vk = root.find(zuKey("vk"));
  const zuPackVar ps = vk.isDict() ? vk.find(zuKey("ps")) : zuPackVar();
  const zuPackVar shader = ps.isDict() ? ps.find(zuKey("shader")) : zuPackVar();
  const zuPackVar meta = ps.isDict() ? ps.find(zuKey("meta")) : zuPackVar();
  if (!vk.isok() || !ps.isok() || !shader.isBlob() || !meta.isDict()) {
    warnShader(name);
    return holder;
  }
  const uint8_t* code = static_cast<const uint8_t*>(shader.blobData());
  const size_t codeSize = size_t(shader.size());
  uint32_t magic = 0;
  if (code && codeSize >= 4) std::memcpy(&magic, code, 4);
  // A SPIR-V header takes five 32-bit words, hence the 20 bytes, and the module is a sequence of
  // whole words. A size of 22 is refused even if the magic number matches.
  if (!code || codeSize < 20 || codeSize % 4 != 0 || magic != kSpirvMagic) {
    zuLogError("<zuCustomPBRMaterial::loadCustomShader> the pixel shader of <%s> is no SPIR-V module", name);
    warnShader(name);
    return holder;
  }
  if (!device) {
    warnShader(name);
    return holder;
  }
  holder->pixelShader_ = device->createPixelShaderWithoutMeta(code, uint32_t(codeSize), false, nullptr);
  holder->meta_ = meta;
  shaderVersion_ = int32_t(version);
  return holder;
}

// Returns false only when the base class does. Shader problems are logged and the material stays
// usable as a plain one.
bool zuCustomPBRMaterial::create(zuDevice* device, const zuMaterialElement* element, const zuModelResource* resource,
                                 void* common) {
  if (!zuPBRMaterial::create(device, element, resource, common)) return false;
  uint32_t shaderIndex;
  std::memcpy(&shaderIndex, element->bytes + kShaderIndex, 4);
  const zuShaderElement* shaderElement = resource ? resource->getShaderElement(shaderIndex) : nullptr;
  if (!shaderElement) {
    zuLogError("<DEBUG_ASSERT> shaderInfo && \"shaderInfo == nullptrになることは通常ありえない（実装バグの可能性）\"");
  } else {
    customShader_ = loadCustomShader(device, shaderElement->shader, shaderElement->shaderSize, shaderElement->path);
    // Without a pixel shader the metadata is not used, and meta_ stays null. The other methods
    // take that as "no custom parameters".
    if (customShader_->pixelShader()) {
      meta_ = std::make_unique<zuCustomShaderMeta>(element, customShader_->meta());
      // Borrowed from meta_, so it is valid only as long as that object lives.
      constantData_ = meta_->valueBlock();
      constantDataSize_ = meta_->valueSize();
      buildTextureBindings(resource);
      if (isForward()) shaderType_ = 7;
    }
  }
  // Has to come last, since the keys are derived from the parameters in meta_. It also runs
  // without a shader, to register the common keys.
  ensurePropertyTable();
  return true;
}

void zuCustomPBRMaterial::buildTextureBindings(const zuModelResource* resource) {
  if (!meta_) return;
  // Every texture the shader lists gets an entry first, with -1 for the model texture. Those the
  // element does not supply stay visible as unbound.
  for (const std::string& name : meta_->textureNames()) textureBindings_[name] = {-1, meta_->textureSlot(name.c_str())};
  const zuMaterialElement& e = meta_->element();
  uint16_t values, textures;
  std::memcpy(&values, e.bytes + 548, 2);
  std::memcpy(&textures, e.bytes + 550, 2);
  // Value records come first and texture records follow in the same list. With 3 values and 2
  // textures, five records are walked and only indices 3 and 4 are used.
  for (const zuMaterialParamRecordView& r : zuParamRecords(e, uint32_t(values) + textures)) {
    if (r.index < values) continue;
    if (r.valueSize < 4) {
      zuLogError("<zuMaterialParamRecord> texture record \"%s\" holds %u bytes, not a texture ID; skipped", r.name,
                 r.valueSize);
      continue;
    }
    uint32_t id;
    std::memcpy(&id, e.tail1.data() + r.valueOffset, 4);
    const int32_t slot = meta_->textureSlot(r.name);
    uint32_t position;
    // Names the shader does not list and IDs the model does not hold are passed over, so an entry
    // made above keeps its -1.
    if (slot != -1 && resource && resource->findTextureIndex(id, &position))
      textureBindings_[r.name] = {int32_t(position), slot};
  }
}

void zuCustomPBRMaterial::ensurePropertyTable() {
  zu::sg::zuPropertyDatabase* db = zu::sg::zuPropertyDatabase::instance();
  if (!db) return;
  // Held until the function returns, so the whole table is filled under one lock.
  auto guard = db->lock();
  zu::sg::zuPropertyTable* table = nullptr;
  if (db->getTable(zuInternedString(getTypeInfo()->name()), &table) && table) {
    registerInstanceProperties(table);
    if (!meta_) return;
    using zu::sg::zuPropertyType::COMPOUND;
    using zu::sg::zuPropertyType::FLOAT;
    using zu::sg::zuPropertyType::INT;
    // The components of a vec4 are parameters of their own. A vec4 "tint" therefore gets the key
    // "tint" plus "tint.x" to "tint.w".
    for (const auto& [name, param] : meta_->parameters()) {
      switch (param->kind) {
        case zuCustomParamKind::FLOAT:
          table->add(props::typed(name.c_str(), FLOAT, getParamFloat, setParamFloat));
          break;
        case zuCustomParamKind::VEC4:
          table->add(props::typed(name.c_str(), COMPOUND, getParamFloats<4>, setParamFloats<4>));
          break;
        case zuCustomParamKind::MATRIX:
          table->add(props::typed(name.c_str(), COMPOUND, getParamFloats<16>, setParamFloats<16>));
          break;
        case zuCustomParamKind::IVEC4:
          table->add(props::typed(name.c_str(), INT, getParamInt, setParamInt));
          break;
        case zuCustomParamKind::UVEC4:
          table->add(props::typed(name.c_str(), INT, getParamUInt, setParamUInt));
          break;
        // Parameters of unknown type, or without room in the value block, end here: they are
        // logged and get no key.
        default:
          zuLogWarn("シェーダパラメータ(%s)の型(%d)が非対応", name.c_str(), int(param->kind));
          break;
      }
    }
  }
}

void zuCustomPBRMaterial::registerInstanceProperties(zu::sg::zuPropertyTable* table) {
  props::registerUVKeys<C>(table);
  props::registerDepthFadeKeys<C, offsetof(zuPBRParameterBlock, useDepthFade)>(table);
  props::registerEmissiveKeys<C>(table);
}

}  // namespace zu::gfx::scene
