#pragma once

// The common base of every material of a model. A model makes one material per material element of
// its resource and calls its create; mesh set-up, drawing and the property tables then use it
// through this face. Operations a class does not have answer neutrally.

#include <cstdint>

#include "zu/gfx/modelresource.h"
#include "zu/sg/matter.h"

class zuDevice;

namespace zu::gfx::scene {

// Parameter metadata of a custom shader; the one thing materials know of it.
class zuMaterialMetaBase {
public:
  virtual ~zuMaterialMetaBase() = default;
};

class zuMaterialBase : public zu::sg::zuMatter {
public:
  // Texture slots of the element's texture IDs.
  enum TextureSlot {
    ALBEDO, ALBEDO_DETAIL, NORMAL, NORMAL_DETAIL, AMBIENT_OCCLUSION, METALLIC, ROUGHNESS, SUBSURFACE,
    LIGHT_MAP, STATIC_SHADOW_MAP, ANISOTROPY_MAP, kTextureSlots
  };
  // Offsets of the element's common fields.
  static constexpr size_t kAlphaBlendType = 257, kAlphaTest = 258, kTessellation = 259, kAlbedoColor = 260,
                          kParameterArea = 264, kTextureIds = 448, kAlphaTestThreshold = 492, kShaderName = 496,
                          kShaderIndex = 528, kEmissiveColorRGB = 428, kEmissiveIntensity = 440,
                          kEmissiveScaleValue = 444;

  zuMaterialBase() = default;
  ~zuMaterialBase() override = default;

  static const TypeInfo* getTypeInfoStatic();
  const TypeInfo* getTypeInfo() const override { return getTypeInfoStatic(); }

  // The class's own creation from an element; `common` is the shared resource table's scene common
  // resource holder.
  virtual bool create(zuDevice* device, const zuMaterialElement* element, const zuModelResource* resource,
                      void* common) = 0;
  virtual void teardown() {}
  virtual void setAlphaTest(bool on) = 0;
  virtual void setAlphaTestThreshold(float threshold) = 0;
  virtual bool needsSubsurface() const { return false; }
  virtual uint32_t parameterBlockSize() const { return 0; }
  virtual const void* parameterBlock() const { return nullptr; }
  virtual uint32_t constantDataSize() const { return 0; }
  virtual const void* constantData() const { return nullptr; }
  virtual const zuMaterialElement* getElement() const { return element_; }
  // The position in the model resource's texture list of the texture in a slot (TextureSlot), -1 for
  // none or a slot the class does not have.
  virtual int32_t textureIndex(int32_t) const { return -1; }
  virtual void setDepthFadeStart(float) {}
  virtual float getDepthFadeStart() const { return 0.0f; }
  virtual void setDepthFadePower(float) {}
  virtual float getDepthFadePower() const { return 0.0f; }
  virtual void setAddBlendScale(float) {}
  virtual float getAddBlendScale() const { return 0.0f; }
  virtual void setUVOffset01(const float*) {}
  virtual const float* getUVOffset01() const { return kZero; }
  virtual void setUVOffset23(const float*) {}
  virtual const float* getUVOffset23() const { return kZero; }
  virtual void setUVScale01(const float*) {}
  virtual const float* getUVScale01() const { return kZero; }
  virtual void setUVScale23(const float*) {}
  virtual const float* getUVScale23() const { return kZero; }
  virtual void setAlbedoColor(const float*) {}
  virtual const float* getAlbedoColor() const { return kZero; }
  virtual void setBloomScale(float) {}
  virtual float getBloomScale() const { return 1.0f; }
  virtual void setVisible(bool visible) { visible_ = visible; }
  virtual bool isVisible() const { return visible_; }
  virtual void setMetallic(float) {}
  virtual float getMetallic() const { return 0.0f; }
  virtual void setRoughness(float) {}
  virtual float getRoughness() const { return 0.0f; }
  virtual void setSSS(float) {}
  virtual float getSSS() const { return 0.0f; }
  virtual void setSSSColor(const float*) {}
  virtual const float* getSSSColor() const { return kZero; }
  virtual void setAniso(float) {}
  virtual float getAniso() const { return 0.0f; }
  virtual void setDisplacementHeightScale(float) {}
  virtual float getDisplacementHeightScale() const { return 0.0f; }
  virtual void setDisplacementHeightOffset(float) {}
  virtual float getDisplacementHeightOffset() const { return 0.0f; }
  virtual void setDisplacementDesiredTriangleSize(float) {}
  virtual float getDisplacementDesiredTriangleSize() const { return 0.0f; }
  virtual void setRefractionRatio(float) {}
  virtual float getRefractionRatio() const { return 0.0f; }
  // Sets red, green and blue; the intensity (the fourth float read back) stays.
  virtual void setEmissiveColor(const float* rgb);
  virtual const float* getEmissiveColor() const { return emissive_; }
  virtual void setEmissiveColorIntensity(float v) { emissive_[3] = v; }
  virtual float getEmissiveColorIntensity() const { return emissive_[3]; }
  virtual void setEmissiveScale(float v) { emissiveScale_ = v; }
  virtual float getEmissiveScale() const { return emissiveScale_; }
  // The mask of a post-effect culling kind (0-7; others cull nothing).
  virtual void setPosteffectCullingMask(uint32_t kind);
  virtual uint32_t getPosteffectCullingMask() const { return posteffectCullingMask_; }
  virtual void setPosteffectCullingMaskFlags(uint32_t mask) { posteffectCullingMask_ = mask; }
  virtual uint32_t getPosteffectCullingMaskFlags() const { return posteffectCullingMask_; }
  virtual bool usesAlbedoTexture() const { return false; }
  virtual bool usesAlbedoDetailTexture() const { return false; }
  virtual bool usesDepthFade() const { return false; }
  virtual int32_t getAlbedoUVChannel() const { return 0; }
  virtual int32_t getAlbedoDetailUVChannel() const { return 0; }

  static uint32_t cullingMaskOfKind(uint32_t kind);

  // The register-once step of a material class T, run by its constructor: the matter's
  // ensurePropertyTable, which fills T's table once per property-database generation.
  template <class T>
  static void initPropertyTable();

  uint32_t nameCrc() const { return nameCrc_; }
  int32_t materialId() const { return materialId_; }
  uint8_t shaderType() const { return shaderType_; }
  uint8_t alphaBlendType() const { return alphaBlendType_; }
  bool alphaTest() const { return alphaTest_; }
  bool tessellation() const { return tessellation_; }
  float alphaTestThreshold() const { return alphaTestThreshold_; }
  const char* shaderName() const { return shaderName_; }
  const char* resourceKey() const { return resourceKey_.c_str(); }

protected:
  // The shared first step of every create: the element's common settings, and its texture IDs turned
  // into positions in the resource's texture list for the slots the enable mask allows (others -1;
  // slots whose ID is -1 keep what the caller put there).
  void create(const zuMaterialElement* element, const zuModelResource* resource, int32_t* textureIndices, int count,
              uint32_t enableMask);

  // What every class keeps in step with its block: the alpha-test switch with the block's sign (1 on,
  // -1 off), the threshold with the block's copy, and the emissive colour, its intensity and scale
  // with the block's premultiplied colour (rgb x intensity) and scale.
  void setAlphaTestIn(bool on, float* sign) {
    alphaTest_ = on;
    *sign = on ? 1.0f : -1.0f;
  }
  void setAlphaTestThresholdIn(float threshold, float* blockThreshold) {
    *blockThreshold = threshold;
    alphaTestThreshold_ = threshold;
  }
  void setEmissiveColorIn(const float* rgb, float* premultiplied) {
    zuMaterialBase::setEmissiveColor(rgb);
    premultiplyEmissive(premultiplied);
  }
  void setEmissiveColorIntensityIn(float v, float* premultiplied) {
    emissive_[3] = v;
    premultiplyEmissive(premultiplied);
  }
  void setEmissiveScaleIn(float v, float* blockScale) { emissiveScale_ = *blockScale = v; }
  void premultiplyEmissive(float* rgb) const {
    for (int i = 0; i < 3; ++i) rgb[i] = emissive_[i] * emissive_[3];
  }
  // The element's emissive colour (bytes 428-439, the intensity kept), intensity (440) and scale (444),
  // at the same place in every class's element, through the class's setters.
  void setEmissiveFromElement(const uint8_t* bytes);
  // The element's four UV vectors (offsets of sets 0-1 and 2-3, then the scales, at the class's
  // offsets) through the class's setters.
  void setUVVectorsFromElement(const uint8_t* bytes, size_t offset01, size_t offset23, size_t scale01,
                               size_t scale23);

  static constexpr float kZero[4] = {0, 0, 0, 0};

  uint32_t nameCrc_ = 0;
  int32_t materialId_ = 0;
  uint8_t shaderType_ = 0;
  uint8_t alphaBlendType_ = 4;
  bool alphaTest_ = false;
  bool tessellation_ = false;
  bool visible_ = false;
  float alphaTestThreshold_ = 0.0001f;
  char shaderName_[33] = {};
  const zuMaterialElement* element_ = nullptr;
  float emissive_[4] = {0, 0, 0, 1.0f};   // colour, then its intensity
  float emissiveScale_ = 1.0f;
  uint32_t posteffectCullingMask_ = 0xFFFFFFFF;
  std::string resourceKey_;
};

template <class T>
void zuMaterialBase::initPropertyTable() {
  zu::sg::zuMatter::ensurePropertyTable<T>();
}

}  // namespace zu::gfx::scene
