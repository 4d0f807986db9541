#pragma once

// Custom shader files and their parameter metadata. A file is a binary pack
// {"version": > 4, "vk": {"ps": {"shader": SPIR-V blob, "meta": {...}}}}; the metadata names the
// shader's constants (kinds, places in one block of constant data, defaults) and its textures (name
// and slot). A material element's parameter records override the defaults.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zu/gfx/materialbase.h"
#include "zu/gfx/modelresource.h"
#include "zu/pack/packvar.h"

class zuDevice;
class zuShader;

namespace zu::gfx::scene {

enum class zuCustomParamKind : uint8_t { NONE = 0, FLOAT = 1, VEC4 = 4, MATRIX = 5, IVEC4 = 7, UVEC4 = 8 };

struct zuCustomShaderParam {
  std::string name;
  uint16_t recordSize = 20;
  zuCustomParamKind kind = zuCustomParamKind::NONE;
  uint8_t reserved = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
};

// The loaded shader: the pixel shader (owned; handed to the releaser) and the metadata dictionary,
// which points into the file's bytes (owned by the resource's shader element).
class zuCustomShader {
public:
  zuCustomShader() = default;
  ~zuCustomShader();
  zuCustomShader(const zuCustomShader&) = delete;
  zuCustomShader& operator=(const zuCustomShader&) = delete;

  zuShader* pixelShader() const { return pixelShader_; }
  const zuPackVar& meta() const { return meta_; }

private:
  friend class zuCustomPBRMaterial;
  zuShader* pixelShader_ = nullptr;
  zuPackVar meta_;
};

// One parameter record of an element's second tail, as the walker hands it out: the name lies inside
// its record and the value inside the first tail.
struct zuMaterialParamRecordView {
  uint32_t index;   // position among the element's records
  const char* name;
  uint32_t valueOffset;
  uint32_t valueSize;
};

// The element's first `count` parameter records (value records, then texture records). A
// record shorter than its fixed part and a name, or reaching past the second tail, ends the list;
// a record whose name is not terminated inside it, or whose value lies outside the first tail, is
// skipped. Each with a line naming the element.
std::vector<zuMaterialParamRecordView> zuParamRecords(const zuMaterialElement& element, uint32_t count);

class zuCustomShaderMeta : public zuMaterialMetaBase {
public:
  zuCustomShaderMeta(const zuMaterialElement* element, const zuPackVar& meta);
  ~zuCustomShaderMeta() override = default;

  // Null (with a line) for a name that is not a parameter.
  uint8_t* valuePointer(const char* name) const;
  zuCustomParamKind parameterKind(const char* name) const;
  // -1 when the name is not in the texture list.
  int32_t textureSlot(const char* name) const;
  const zuCustomShaderParam* parameter(const char* name) const;

  const std::map<std::string, const zuCustomShaderParam*>& parameters() const { return parameters_; }
  const std::vector<std::string>& textureNames() const { return textureNames_; }
  uint8_t* valueBlock() const { return valueBlock_.get(); }
  uint32_t valueSize() const { return valueSize_; }
  const zuMaterialElement& element() const { return element_; }

private:
  zuMaterialElement element_;
  std::map<std::string, uint8_t*> valuePointers_;
  std::map<std::string, const zuCustomShaderParam*> parameters_;
  std::vector<std::unique_ptr<zuCustomShaderParam>> parameterList_;
  std::map<std::string, int32_t> textureSlots_;
  std::vector<std::string> textureNames_;
  std::vector<std::string> componentNames_;
  std::unique_ptr<uint8_t[]> valueBlock_;
  uint32_t valueSize_ = 0;
};

// The metadata dictionary's integer under `key` (0 when absent).
int64_t zuCustomShaderSetting(const zuPackVar& meta, const char* key);

}  // namespace zu::gfx::scene
