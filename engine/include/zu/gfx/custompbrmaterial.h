#pragma once

// A PBR material drawn with the pixel shader of a custom shader file. Each instance has a type of its
// own ("CustomPBRMaterial#" and its address) and so a property table of its own: 25 fixed keys (UV
// transform, depth fade, emissive) and one key per constant of its shader, which writes straight into
// the constant data the renderer uploads. Keys it lacks fall through to the PBR table.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "zu/gfx/customshader.h"
#include "zu/gfx/pbrmaterial.h"

namespace zu::gfx::scene {

class zuCustomPBRMaterial : public zuPBRMaterial {
public:
  struct TextureBinding {
    int32_t index = -1;
    int32_t slot = -1;
  };

  zuCustomPBRMaterial();
  ~zuCustomPBRMaterial() override;

  static const TypeInfo* getTypeInfoStatic();
  const TypeInfo* getTypeInfo() const override { return &instanceTypeInfo_; }

  bool create(zuDevice* device, const zuMaterialElement* element, const zuModelResource* resource,
              void* common) override;
  void teardown() override;
  uint32_t constantDataSize() const override { return constantDataSize_; }
  const void* constantData() const override { return constantData_; }

  zuShader* customPixelShader() const;
  // The slot and texture position of a texture name of the metadata; -1 in both for a name without
  // a binding. Nothing is written for a null name or output.
  void findTextureBinding(const char* name, int32_t* slot, int32_t* index) const;
  int32_t colorPickTiming() const;
  bool isForward() const;
  int32_t shaderVersion() const { return shaderVersion_; }
  const zuCustomShaderMeta* meta() const { return meta_.get(); }
  const std::map<std::string, TextureBinding>& textureBindings() const { return textureBindings_; }

  // Reads a custom shader file of `size` bytes; always returns a holder, with a pixel shader only
  // when the file is usable (the blob must be SPIR-V before the device sees it).
  std::unique_ptr<zuCustomShader> loadCustomShader(zuDevice* device, const void* data, size_t size,
                                                   const char* name);

private:
  static void registerInstanceProperties(zu::sg::zuPropertyTable* table);
  void ensurePropertyTable();
  void buildTextureBindings(const zuModelResource* resource);

  TypeInfo instanceTypeInfo_;
  int32_t shaderVersion_ = -1;
  uint8_t* constantData_ = nullptr;
  uint32_t constantDataSize_ = 0;
  std::unique_ptr<zuCustomShader> customShader_;
  std::unique_ptr<zuCustomShaderMeta> meta_;
  std::map<std::string, TextureBinding> textureBindings_;
};

}  // namespace zu::gfx::scene
