/*
 * Turns the raw bytes of a material element into shader parameters and base class state, and makes
 * the same values reachable by string key. The create method depends on its order: the base class
 * fills the texture indices first, and the use-texture flags are then derived from them. The
 * property keys reach the values in two ways, through base class accessors or by byte offset into
 * the parameter block. Keys for maps that have no field here are still registered, but as ignored
 * ones.
 */
#include "zu/gfx/coloronlymaterial.h"

#include <cstring>

#include "zu/gfx/materialproperties.h"

namespace zu::gfx::scene {

using props::f32At;
using props::u32At;

// The function-local static is built on the first call, so the parent's info is ready whenever it
// is asked for, whatever the initialisation order of the source files.
const zu::sg::zuMatter::TypeInfo* zuColorOnlyMaterial::getTypeInfoStatic() {
  static const TypeInfo info(zuMaterialBase::getTypeInfoStatic(), "ColorOnlyMaterial");
  return &info;
}

zuColorOnlyMaterial::zuColorOnlyMaterial() {
  initPropertyTable<zuColorOnlyMaterial>();
  // -1 means "no texture"; create compares against exactly this value.
  for (int32_t& i : textureIndices_) i = -1;
}

// A slot outside 0 to kTextureCount - 1 gives the same -1 as an empty slot, so the result alone
// does not tell the two apart.
int32_t zuColorOnlyMaterial::textureIndex(int32_t slot) const {
  return slot >= 0 && slot < kTextureCount ? textureIndices_[slot] : -1;
}

// The value is silently dropped unless the blend type is 2 or 3. The blend type must therefore be
// set first, and a scale refused earlier has to be set again after a change of type.
void zuColorOnlyMaterial::setAddBlendScale(float v) {
  if (alphaBlendType_ == 2 || alphaBlendType_ == 3) params_.addBlendScale = v;
}

// Fails only on a null element. A missing texture just switches its flag off, and the device and
// the last argument are not used.
bool zuColorOnlyMaterial::create(zuDevice*, const zuMaterialElement* element, const zuModelResource* resource,
                                 void*) {
  if (!element) return false;
  using namespace zuColorOnlyElement;
  const uint8_t* b = element->bytes;
  // Must run before the flags below, which read textureIndices_.
  zuMaterialBase::create(element, resource, textureIndices_, kTextureCount, u32At(b, kTextureEnableMask));
  float v[4];
  props::unpackColor(u32At(b, kAlbedoColor), v);
  setAlbedoColor(v);
  setUVVectorsFromElement(b, kUVOffset01, kUVOffset23, kUVScale01, kUVScale23);
  setAlphaTest(b[kAlphaTest] != 0);
  setAlphaTestThreshold(f32At(b, kAlphaTestThreshold));
  // The flags are floats holding 1 or 0. Indices {5, -1} give 1.0 for the albedo texture and 0.0
  // for the detail texture.
  params_.useAlbedoTexture = textureIndices_[0] != -1 ? 1.0f : 0.0f;
  params_.useAlbedoDetailTexture = textureIndices_[1] != -1 ? 1.0f : 0.0f;
  params_.albedoUVChannel = int32_t(u32At(b, kAlbedoUVChannel));
  params_.albedoDetailUVChannel = int32_t(u32At(b, kAlbedoDetailUVChannel));
  // One word packs two settings: bit 0 is the depth fade switch, the bits above it are the culling
  // mask. The value 13 (binary 1101) turns the fade on and gives the mask 6.
  const uint32_t fadeAndCulling = u32At(b, kDepthFadeAndCulling);
  params_.useDepthFade = (fadeAndCulling & 1) ? 1.0f : 0.0f;
  setPosteffectCullingMask(fadeAndCulling >> 1);
  setDepthFadeStart(f32At(b, kDepthFadeStart));
  setDepthFadePower(f32At(b, kDepthFadePower));
  // Written directly because the setter may refuse the element's value. Materials with a blend
  // type other than 2 or 3 thus end with the neutral 1.0 instead of a leftover.
  params_.addBlendScale = 1.0f;
  setAddBlendScale(f32At(b, kAddBlendScale));
  setBloomScale(f32At(b, kBloomScale));
  setEmissiveFromElement(b);
  return true;
}

void zuColorOnlyMaterial::registerProperties(zu::sg::zuPropertyTable* table) {
  using namespace props;
  using zu::sg::zuPropertyType::COMPOUND;
  using zu::sg::zuPropertyType::FLOAT;
  using zu::sg::zuPropertyType::INT;
  using M = zuColorOnlyMaterial;
  using B = zuMaterialBase;
  using P = zuColorOnlyParameterBlock;
  constexpr size_t kAlbedo = offsetof(P, albedoColor);
  const auto add = [table](const zu::sg::zuPropertyDescriptor& d) { table->add(d); };
  const auto ignore = [table](const char* key) { table->add(ignoredKey(key)); };

  add(typed("AlbedoColor", COMPOUND, getVector<M, &B::getAlbedoColor, &B::setAlbedoColor>,
            setVector<M, &B::getAlbedoColor, &B::setAlbedoColor>));
  // The component keys address single floats by byte offset, 4 bytes apart, while "AlbedoColor"
  // goes through the base accessors. Moving or retyping albedoColor in the block affects all four.
  add(typed("AlbedoColor.x", FLOAT, getBlockFloat<M, kAlbedo>, setBlockFloat<M, kAlbedo>));
  add(typed("AlbedoColor.y", FLOAT, getBlockFloat<M, kAlbedo + 4>, setBlockFloat<M, kAlbedo + 4>));
  add(typed("AlbedoColor.z", FLOAT, getBlockFloat<M, kAlbedo + 8>, setBlockFloat<M, kAlbedo + 8>));
  add(typed("AlbedoColor.w", FLOAT, getBlockFloat<M, kAlbedo + 12>, setBlockFloat<M, kAlbedo + 12>));
  registerUVKeys<M>(table);
  add(typed("albedoUVChannel", INT, getBlockUInt<M, offsetof(P, albedoUVChannel)>,
            setBlockInt<M, offsetof(P, albedoUVChannel)>));
  add(typed("albedoDetailUVChannel", INT, getBlockUInt<M, offsetof(P, albedoDetailUVChannel)>,
            setBlockInt<M, offsetof(P, albedoDetailUVChannel)>));
  registerDepthFadeKeys<M, offsetof(P, useDepthFade)>(table);
  add(typed("addBlendScale", FLOAT, getFloat<M, &B::getAddBlendScale, &B::setAddBlendScale>,
            setFloat<M, &B::getAddBlendScale, &B::setAddBlendScale>));
  add(typed("bloomScale", FLOAT, getFloat<M, &B::getBloomScale, &B::setBloomScale>,
            setFloat<M, &B::getBloomScale, &B::setBloomScale>));
  registerEmissiveKeys<M>(table);
  // Both keys read the same mask but write through different setters, so they cannot be swapped
  // when writing.
  add(typed("posteffectCullingMask", INT, getCullingMask<M>, setCullingKind<M>));
  add(typed("posteffectCullingMaskFlags", INT, getCullingMask<M>, setCullingFlags<M>));
  for (const char* key : {"Aniso", "Metaric", "Roughness", "SSS", "SSSColor", "albedoDetailMap", "albedoMap"})
    ignore(key);
  add(typed("alphaTest", INT, getAlphaTestKey<M>, setAlphaTestKey<M>));
  add(typed("alphaTestThreshold", FLOAT, getAlphaTestThresholdKey<M>, setAlphaTestThresholdKey<M>));
  for (const char* key :
       {"anisoMap", "anisoMapUVChannel", "aoMap", "aoUVChannel", "displacementDesiredTriangleSize",
        "displacementEnable", "displacementHeightOffset", "displacementHeightScale", "lightMap", "lightMapUVChannel",
        "metaricMap", "metaricUVChannel", "normalDetailMap", "normalDetailUVChannel", "normalMap", "normalUVChannel",
        "refractionRatio", "roughnessMap", "roughnessUVChannel", "sssMap", "sssUVChannel", "staticShadowMap",
        "staticShadowMapUVChannel", "useAOTexture"})
    ignore(key);
  // These keys address only the flag in the block, not the texture index from which create derived
  // it.
  add(useTexture("useAlbedoDetailTexture", getBlockFlag<M, offsetof(P, useAlbedoDetailTexture)>,
                 setBlockFlag<M, offsetof(P, useAlbedoDetailTexture)>));
  add(useTexture("useAlbedoTexture", getBlockFlag<M, offsetof(P, useAlbedoTexture)>,
                 setBlockFlag<M, offsetof(P, useAlbedoTexture)>));
  for (const char* key : {"useAnisoTexture", "useLightMapTexture", "useMetaricTexture", "useNormalDetailTexture",
                          "useNormalTexture", "useRoughnessTexture", "useSSSTexture", "useStaticShadowMapTexture"})
    ignore(key);
}

}  // namespace zu::gfx::scene
