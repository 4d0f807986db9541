/*
 * Decodes the parameter description of a custom shader and merges it with the values stored in a
 * material element. The constructor lays the parameters out one after another in a zeroed block,
 * fills in the shader's defaults, then overwrites them with the element's records. Lookup tables
 * by name lead to each parameter, its place in the block and the texture slots; the places point
 * into the block and live no longer than it. The record reader checks sizes and offsets against
 * the element's buffers, so its users can copy values without testing the bounds again.
 */
#include "zu/gfx/customshader.h"

#include <algorithm>
#include <cstring>

#include "zu/foundation/log.h"
#include "zu/gfx/shader.h"

namespace zu::gfx::scene {

namespace {

// Fixed part of a parameter record: name pointer (ignored), record size, two unused bytes, value
// offset and value size; the zero-terminated name follows.
constexpr uint32_t kRecordHead = 20;

uint32_t shaderU32At(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

uint16_t u16At(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// The name is read from the start of the element and need not be terminated; at most 256 bytes are
// taken.
std::string elementName(const zuMaterialElement& e) {
  return std::string(reinterpret_cast<const char*>(e.bytes), strnlen(reinterpret_cast<const char*>(e.bytes), 256));
}

// Size 0 means the parameter gets no place in the block. FLOAT also lands there, because floats
// arise only as vec4 components, whose size is set by hand.
uint32_t sizeOfKind(zuCustomParamKind kind) {
  switch (kind) {
    case zuCustomParamKind::VEC4:
    case zuCustomParamKind::IVEC4:
    case zuCustomParamKind::UVEC4: return 16;
    case zuCustomParamKind::MATRIX: return 64;
    default: return 0;
  }
}

zuCustomParamKind kindOfText(const char* text) {
  if (!text) return zuCustomParamKind::NONE;
  if (std::strcmp(text, "vec4") == 0) return zuCustomParamKind::VEC4;
  if (std::strcmp(text, "ivec4") == 0) return zuCustomParamKind::IVEC4;
  if (std::strcmp(text, "uvec4") == 0) return zuCustomParamKind::UVEC4;
  if (std::strcmp(text, "matrix") == 0) return zuCustomParamKind::MATRIX;
  return zuCustomParamKind::NONE;
}

// A key that is absent or holds the end marker counts as missing.
zuPackVar entry(const zuPackVar& dict, const char* key) {
  if (!dict.isDict()) return zuPackVar();
  zuPackVar v = dict.find(zuKey(key));
  return v.isok() ? v : zuPackVar();
}

}  // namespace

// Returns views whose names point into tail2, so the element must outlive them. The result can be
// shorter than count, and each view keeps its original index because skipped records leave gaps.
std::vector<zuMaterialParamRecordView> zuParamRecords(const zuMaterialElement& element, uint32_t count) {
  std::vector<zuMaterialParamRecordView> out;
  const std::vector<uint8_t>& tail2 = element.tail2;
  const size_t tail1Size = element.tail1.size();
  size_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // The smallest record is the head plus a one-byte name. The subtraction cannot wrap, since
    // each accepted record size is at most what was left.
    if (tail2.size() - at < kRecordHead + 1) {
      zuLogError("<zuMaterialParamRecord> material \"%s\": record %u lies past the parameter records' %zu bytes",
                 elementName(element).c_str(), i, tail2.size());
      break;
    }
    const uint8_t* r = tail2.data() + at;
    const uint16_t recordSize = u16At(r + 8);
    // A bad size ends the walk, because the start of the next record is known only through it.
    if (recordSize < kRecordHead + 1 || recordSize > tail2.size() - at) {
      zuLogError("<zuMaterialParamRecord> material \"%s\": record %u has the size %u (%zu bytes left)",
                 elementName(element).c_str(), i, recordSize, tail2.size() - at);
      break;
    }
    // Advanced before the remaining checks, so that a record with a bad name or value can be
    // skipped and the next still be read.
    at += recordSize;
    const char* name = reinterpret_cast<const char*>(r + kRecordHead);
    // The search stays within the record: with a size of 26 the terminator must be among the 6
    // bytes after the head.
    if (!std::memchr(name, 0, recordSize - kRecordHead)) {
      zuLogError("<zuMaterialParamRecord> material \"%s\": record %u has no terminated name; skipped",
                 elementName(element).c_str(), i);
      continue;
    }
    const uint32_t valueOffset = shaderU32At(r + 12), valueSize = shaderU32At(r + 16);
    // Compared by subtraction so that a huge offset plus size cannot overflow. With 24 value bytes
    // and offset 8, sizes up to 16 pass.
    if (valueOffset > tail1Size || valueSize > tail1Size - valueOffset) {
      zuLogError("<zuMaterialParamRecord> material \"%s\": the value of \"%s\" (%u bytes at %u) lies outside the "
                 "%zu value bytes; skipped",
                 elementName(element).c_str(), name, valueSize, valueOffset, tail1Size);
      continue;
    }
    out.push_back({i, name, valueOffset, valueSize});
  }
  return out;
}

zuCustomShader::~zuCustomShader() {
  if (pixelShader_) zuDeviceObject::release(pixelShader_);
}

// A missing key, or metadata that is no dictionary, reads as 0.
int64_t zuCustomShaderSetting(const zuPackVar& meta, const char* key) { return entry(meta, key).toInt(0); }

zuCustomShaderMeta::zuCustomShaderMeta(const zuMaterialElement* element, const zuPackVar& meta) {
  // Copied, so the records can still be read after the caller's element is gone.
  if (element) element_ = *element;
  if (!meta.isDict()) return;

  // The sectioned form: "version" 1 or more with both "tex" and "cb"; else the dictionary itself is
  // the constant section and there is no texture list.
  zuPackVar constants = meta;
  const zuPackVar tex = entry(meta, "tex"), cb = entry(meta, "cb");
  if (entry(meta, "version").toInt(0) >= 1 && tex.isok() && cb.isok()) {
    constants = cb;
    const zuPackVar list = entry(tex, "list");
    if (tex.isDict() && list.isList()) {
      for (zuPackVar t = list.begin(); t.isok(); ++t) {
        if (!t.isDict()) continue;
        const zuPackVar name = entry(t, "name");
        if (!name.isString()) continue;
        const std::string text = name.toString("");
        // An entry without a slot counts as slot 0; -1 is left to textureSlot for unknown names.
        textureSlots_[text] = int32_t(entry(t, "slot").toInt(0));
        textureNames_.push_back(text);
      }
    }
  }

  const int64_t count = entry(constants, "num_params").toInt(0);
  // Limited to 32 bits because offsets and sizes are kept in that width.
  valueSize_ = uint32_t(std::min<uint64_t>(entry(constants, "value_size").toUInt(0), 0xFFFFFFFFu));
  if (count <= 0 || valueSize_ == 0) return;
  // The trailing parentheses zero the block, so parameters without a default start at 0.
  valueBlock_.reset(new uint8_t[valueSize_]());
  const zuPackVar names = entry(constants, "names"), values = entry(constants, "values"),
                  kinds = entry(constants, "kinds");
  const int64_t nameCount = names.isList() ? names.size() : 0;
  uint32_t offset = 0;
  // The shorter of the declared count and the name list decides, so a wrong count cannot read past
  // the names.
  for (int64_t j = 0; j < count && j < nameCount; ++j) {
    const zuPackVar nameValue = names.at(j);
    if (!nameValue.isok()) continue;
    auto param = std::make_unique<zuCustomShaderParam>();
    param->name = nameValue.isString() ? nameValue.toString("") : "";
    param->offset = offset;
    const zuPackVar kindValue = kinds.isList() ? kinds.at(j) : zuPackVar();
    param->kind = kindOfText(kindValue.isString() ? kindValue.toString("") : "");
    param->size = sizeOfKind(param->kind);
    // The offset never exceeds the block size, so the subtraction is sound. For vec4, matrix, vec4
    // the offsets are 0, 16 and 80; with a block of 80 bytes the last one has 0 bytes left and is
    // refused.
    if (param->size && param->size > valueSize_ - offset) {
      zuLogError("<zuCustomShaderMeta> material \"%s\": the parameter \"%s\" (%u bytes at %u) does not fit the "
                 "%u value bytes; it gets no place",
                 elementName(element_).c_str(), param->name.c_str(), param->size, offset, valueSize_);
      param->kind = zuCustomParamKind::NONE;
      param->size = 0;
    }
    uint8_t* at = valueBlock_.get() + offset;
    if (param->size) valuePointers_[param->name] = at;
    const zuPackVar defaults = values.isList() ? values.at(j) : zuPackVar();
    switch (param->kind) {
      case zuCustomParamKind::VEC4: {
        float v[4];
        const int n = defaults.isok() ? defaults.copyTo(v, 0, 4) : 0;
        // A short default list fills only the leading components; the others keep the zeros of the
        // block.
        if (n > 0) std::memcpy(at, v, size_t(std::min(n, 4)) * 4);
        static const char* const kSuffix[4] = {".x", ".y", ".z", ".w"};
        for (int c = 0; c < 4; ++c) {
          auto component = std::make_unique<zuCustomShaderParam>();
          component->name = param->name + kSuffix[c];
          component->kind = zuCustomParamKind::FLOAT;
          component->size = 4;
          // The components share the bytes of their vector: for a vec4 at 16, ".z" lies at 24.
          // Writing either one changes the other.
          component->offset = offset + 4 * uint32_t(c);
          componentNames_.push_back(component->name);
          valuePointers_[component->name] = valueBlock_.get() + component->offset;
          // The map holds a plain pointer and the list owns the object. The pointer has to be
          // taken before the move, and it stays valid as the list grows.
          parameters_[component->name] = component.get();
          parameterList_.push_back(std::move(component));
        }
        break;
      }
      case zuCustomParamKind::IVEC4: {
        int32_t v[4];
        const int n = defaults.isok() ? defaults.copyTo(v, 0, 4) : 0;
        if (n > 0) std::memcpy(at, v, size_t(std::min(n, 4)) * 4);
        break;
      }
      case zuCustomParamKind::UVEC4: {
        uint32_t v[4];
        const int n = defaults.isok() ? defaults.copyTo(v, 0, 4) : 0;
        if (n > 0) std::memcpy(at, v, size_t(std::min(n, 4)) * 4);
        break;
      }
      case zuCustomParamKind::MATRIX: {
        float v[16];
        const int n = defaults.isok() ? defaults.copyTo(v, 0, 16) : 0;
        if (n > 0) std::memcpy(at, v, size_t(std::min(n, 16)) * 4);
        break;
      }
      default: break;
    }
    // A refused parameter adds 0, so a smaller one after it can still use the room.
    offset += param->size;
    parameters_[param->name] = param.get();
    parameterList_.push_back(std::move(param));
  }

  // The element's own values, each at most its parameter's size.
  const uint16_t valueRecords = u16At(element_.bytes + 548);
  // Runs after the defaults so that the element's values win. A record may also name a single
  // component such as "tint.y" and then sets just those 4 bytes.
  for (const zuMaterialParamRecordView& r : zuParamRecords(element_, valueRecords)) {
    const auto found = parameters_.find(r.name);
    if (found == parameters_.end() || found->second->size == 0) continue;
    const zuCustomShaderParam* p = found->second;
    const auto pointer = valuePointers_.find(r.name);
    if (pointer == valuePointers_.end()) continue;
    // The smaller size counts: a record of 8 bytes for a vec4 sets x and y and keeps the defaults
    // of z and w, while surplus bytes are ignored.
    std::memcpy(pointer->second, element_.tail1.data() + r.valueOffset, std::min(r.valueSize, p->size));
  }
}

// A parameter without a place is reported here like an unknown one, although parameter() still
// finds it.
uint8_t* zuCustomShaderMeta::valuePointer(const char* name) const {
  const auto found = name ? valuePointers_.find(name) : valuePointers_.end();
  if (found == valuePointers_.end()) {
    zuLogWarn("存在しないキーのマテリアルパラメータを取得しようとしました。 %s", name ? name : "");
    return nullptr;
  }
  return found->second;
}

zuCustomParamKind zuCustomShaderMeta::parameterKind(const char* name) const {
  const zuCustomShaderParam* p = parameter(name);
  if (!p) {
    zuLogWarn("存在しないキーのマテリアルパラメータを取得しようとしました。 %s", name ? name : "");
    return zuCustomParamKind::NONE;
  }
  return p->kind;
}

// Returns null without logging, which suits callers that only want to know whether a name exists.
const zuCustomShaderParam* zuCustomShaderMeta::parameter(const char* name) const {
  const auto found = name ? parameters_.find(name) : parameters_.end();
  return found == parameters_.end() ? nullptr : found->second;
}

// Slots can be 0, so test the result against -1.
int32_t zuCustomShaderMeta::textureSlot(const char* name) const {
  const auto found = name ? textureSlots_.find(name) : textureSlots_.end();
  return found == textureSlots_.end() ? -1 : found->second;
}

}  // namespace zu::gfx::scene
