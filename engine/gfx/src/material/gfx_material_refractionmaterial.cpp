/*
 * Loads a refraction material from its element and publishes its parameters as named properties.
 * create() has the base class resolve the seven texture slots first, then sets the texture
 * switches from the resulting indices and passes the other element values through setters or
 * straight into the parameter block. Keys of the shared material vocabulary that have no
 * counterpart here are still registered, but as ignored ones, so looking them up finds an entry.
 */
#include "zu/gfx/refractionmaterial.h"

#include <cmath>
#include <cstring>

#include "zu/gfx/materialproperties.h"

namespace zu::gfx::scene {

using props::f32At;
using props::u32At;

const zu::sg::zuMatter::TypeInfo* zuRefractionMaterial::getTypeInfoStatic() {
  static const TypeInfo info(zuMaterialBase::getTypeInfoStatic(), "RefractionMaterial");
  return &info;
}

// All slots start at -1 because the base create() skips slots without an id and would otherwise
// leave them uninitialised.
zuRefractionMaterial::zuRefractionMaterial() {
  initPropertyTable<zuRefractionMaterial>();
  for (int32_t& i : textureIndices_) i = -1;
}

// A slot outside 0 to kTextureCount - 1 gives -1, the same answer as a slot without a texture, so
// callers need just one check.
int32_t zuRefractionMaterial::textureIndex(int32_t slot) const {
  return slot >= 0 && slot < kTextureCount ? textureIndices_[slot] : -1;
}

// Stores the size and its reciprocal, the factor kept in the block; a size of 4 gives 0.25. Zero,
// negative and NaN sizes give a factor of 0. create() passes 1 / factor, so an element factor of
// 0.25 becomes size 4 and comes back as 0.25, while a factor of 0 becomes an infinite size, whose
// reciprocal is 0 again.
void zuRefractionMaterial::setDisplacementDesiredTriangleSize(float v) {
  desiredTriangleSize_ = v;
  params_.tessellationFactor = v > 0.0f ? 1.0f / v : 0.0f;
}

bool zuRefractionMaterial::create(zuDevice*, const zuMaterialElement* element, const zuModelResource* resource,
                                  void*) {
  // The only failure. Textures that can't be resolved leave their slot at -1 and creation goes on.
  if (!element) return false;
  using namespace zuRefractionElement;
  const uint8_t* b = element->bytes;
  // Must come before the switches are set below, since they are read off textureIndices_. Bits of
  // the mask above the seven slots have no effect.
  zuMaterialBase::create(element, resource, textureIndices_, kTextureCount, u32At(b, kTextureEnableMask));
  float v[4];
  props::unpackColor(u32At(b, kAlbedoColor), v);
  setAlbedoColor(v);
  // Slots in block order: the switches of metallic (slot 5) and roughness (slot 6) sit the other way
  // round.
  float* const flags[kTextureCount] = {&params_.useAlbedoTexture, &params_.useAlbedoDetailTexture,
                                       &params_.useNormalTexture,  &params_.useNormalDetailTexture,
                                       &params_.useAOTexture,      &params_.useMetallicTexture,
                                       &params_.useRoughnessTexture};
  // The switch follows the resolved index, not the id in the element: an id that is masked out or
  // unknown to the resource ends as -1 and gives 0.
  for (int s = 0; s < kTextureCount; ++s) *flags[s] = textureIndices_[s] != -1 ? 1.0f : 0.0f;
  setRoughness(f32At(b, kRoughness));
  setMetallic(f32At(b, kMetallic));
  setAlphaTest(b[kAlphaTest] != 0);
  setAlphaTestThreshold(f32At(b, kAlphaTestThreshold));
  setUVVectorsFromElement(b, kUVOffset01, kUVOffset23, kUVScale01, kUVScale23);
  // Copies the whole channel array in one go, so the element has to keep the channels in the same
  // order and width as the block.
  std::memcpy(params_.uvChannels, b + kUVChannels, sizeof params_.uvChannels);
  // The element keeps the factor; the material the size it stands for.
  setDisplacementDesiredTriangleSize(1.0f / f32At(b, kTessellationFactor));
  setDisplacementHeightScale(f32At(b, kHeightScale));
  setDisplacementHeightOffset(f32At(b, kHeightOffset));
  setRefractionRatio(f32At(b, kRefractionRatio));
  // The shift drops bit 0, which isn't used here, and leaves the culling kind: 4 and 5 both give
  // kind 2 and so the mask 0xFFFFFFDF.
  setPosteffectCullingMask(u32At(b, kCulling) >> 1);
  // Reads colour, intensity and scale at the offsets that the base class uses for its materials,
  // so this element must have them in the same place.
  setEmissiveFromElement(b);
  return true;
}

// Registers keys in three forms: accessor pairs where a setter is involved, block offsets for
// plain fields, and ignored entries for the rest.
void zuRefractionMaterial::registerProperties(zu::sg::zuPropertyTable* table) {
  using namespace props;
  using zu::sg::zuPropertyType::COMPOUND;
  using zu::sg::zuPropertyType::FLOAT;
  using zu::sg::zuPropertyType::INT;
  using M = zuRefractionMaterial;
  using B = zuMaterialBase;
  using P = zuRefractionParameterBlock;
  // Byte offsets into the parameter block, constexpr so that they can serve as template arguments
  // below.
  constexpr size_t kAlbedo = offsetof(P, albedoColor);
  constexpr size_t kChannels = offsetof(P, uvChannels);
  const auto add = [table](const zu::sg::zuPropertyDescriptor& d) { table->add(d); };
  const auto ignore = [table](const char* key) { table->add(ignoredKey(key)); };

  add(typed("AlbedoColor", COMPOUND, getVector<M, &B::getAlbedoColor, &B::setAlbedoColor>,
            setVector<M, &B::getAlbedoColor, &B::setAlbedoColor>));
  // Each component key is the colour's offset plus 4 bytes per float, so writing one changes what
  // the whole-colour key returns.
  add(typed("AlbedoColor.x", FLOAT, getBlockFloat<M, kAlbedo>, setBlockFloat<M, kAlbedo>));
  add(typed("AlbedoColor.y", FLOAT, getBlockFloat<M, kAlbedo + 4>, setBlockFloat<M, kAlbedo + 4>));
  add(typed("AlbedoColor.z", FLOAT, getBlockFloat<M, kAlbedo + 8>, setBlockFloat<M, kAlbedo + 8>));
  add(typed("AlbedoColor.w", FLOAT, getBlockFloat<M, kAlbedo + 12>, setBlockFloat<M, kAlbedo + 12>));
  add(typed("Metaric", FLOAT, getFloat<M, &B::getMetallic, &B::setMetallic>,
            setFloat<M, &B::getMetallic, &B::setMetallic>));
  add(typed("Roughness", FLOAT, getFloat<M, &B::getRoughness, &B::setRoughness>,
            setFloat<M, &B::getRoughness, &B::setRoughness>));
  registerUVKeys<M>(table);
  add(typed("displacementHeightScale", FLOAT,
            getFloat<M, &B::getDisplacementHeightScale, &B::setDisplacementHeightScale>,
            setFloat<M, &B::getDisplacementHeightScale, &B::setDisplacementHeightScale>));
  add(typed("displacementHeightOffset", FLOAT,
            getFloat<M, &B::getDisplacementHeightOffset, &B::setDisplacementHeightOffset>,
            setFloat<M, &B::getDisplacementHeightOffset, &B::setDisplacementHeightOffset>));
  // Goes through the accessors because the block holds only the reciprocal; a raw offset would
  // expose the factor under the name of the size.
  add(typed("displacementDesiredTriangleSize", FLOAT,
            getFloat<M, &B::getDisplacementDesiredTriangleSize, &B::setDisplacementDesiredTriangleSize>,
            setFloat<M, &B::getDisplacementDesiredTriangleSize, &B::setDisplacementDesiredTriangleSize>));
  add(typed("refractionRatio", FLOAT, getFloat<M, &B::getRefractionRatio, &B::setRefractionRatio>,
            setFloat<M, &B::getRefractionRatio, &B::setRefractionRatio>));
  // Channels in block order, except that the metallic one (kept, never read) comes last.
  const char* const channelKeys[7] = {"albedoUVChannel", "albedoDetailUVChannel", "normalUVChannel",
                                      "normalDetailUVChannel", "aoUVChannel", "metaricUVChannel",
                                      "roughnessUVChannel"};
  // Each channel takes 4 bytes, so the offset is the index in channelKeys times 4.
  add(typed(channelKeys[0], INT, getBlockUInt<M, kChannels>, setBlockInt<M, kChannels>));
  add(typed(channelKeys[1], INT, getBlockUInt<M, kChannels + 4>, setBlockInt<M, kChannels + 4>));
  add(typed(channelKeys[2], INT, getBlockUInt<M, kChannels + 8>, setBlockInt<M, kChannels + 8>));
  add(typed(channelKeys[3], INT, getBlockUInt<M, kChannels + 12>, setBlockInt<M, kChannels + 12>));
  add(typed(channelKeys[4], INT, getBlockUInt<M, kChannels + 16>, setBlockInt<M, kChannels + 16>));
  // Only the order of registration changes here. Name and offset still match by index: key 6 sits
  // at 6 * 4 = 24 and key 5 at 5 * 4 = 20. Keep the pairs together when moving these lines.
  add(typed(channelKeys[6], INT, getBlockUInt<M, kChannels + 24>, setBlockInt<M, kChannels + 24>));
  add(typed(channelKeys[5], INT, getBlockUInt<M, kChannels + 20>, setBlockInt<M, kChannels + 20>));
  registerEmissiveKeys<M>(table);
  add(typed("posteffectCullingMask", INT, getCullingMask<M>, setCullingKind<M>));
  add(typed("posteffectCullingMaskFlags", INT, getCullingMask<M>, setCullingFlags<M>));
  // These keys read as empty, and a write leaves the material unchanged.
  for (const char* key : {"Aniso", "SSS", "SSSColor", "addBlendScale", "albedoDetailMap", "albedoMap"}) ignore(key);
  add(typed("alphaTest", INT, getAlphaTestKey<M>, setAlphaTestKey<M>));
  add(typed("alphaTestThreshold", FLOAT, getAlphaTestThresholdKey<M>, setAlphaTestThresholdKey<M>));
  for (const char* key : {"anisoMap", "anisoMapUVChannel", "aoMap", "bloomScale", "depthFadePower", "depthFadeStart",
                          "displacementEnable", "lightMap", "lightMapUVChannel", "metaricMap", "normalDetailMap",
                          "normalMap", "roughnessMap", "sssMap", "sssUVChannel", "staticShadowMap",
                          "staticShadowMapUVChannel"})
    ignore(key);
  // The switches live in the block as floats that create() sets to 0 or 1. Writing a key changes
  // the switch alone and neither loads nor releases a texture.
  add(useTexture("useAOTexture", getBlockFlag<M, offsetof(P, useAOTexture)>, setBlockFlag<M, offsetof(P, useAOTexture)>));
  add(useTexture("useAlbedoDetailTexture", getBlockFlag<M, offsetof(P, useAlbedoDetailTexture)>,
                 setBlockFlag<M, offsetof(P, useAlbedoDetailTexture)>));
  add(useTexture("useAlbedoTexture", getBlockFlag<M, offsetof(P, useAlbedoTexture)>,
                 setBlockFlag<M, offsetof(P, useAlbedoTexture)>));
  // Ignored one by one, in between the real switches, which keeps the key names in order.
  ignore("useAnisoTexture");
  ignore("useDepthFade");
  ignore("useLightMapTexture");
  // Two spellings of one switch.
  add(useTexture("useMetallicTexture", getBlockFlag<M, offsetof(P, useMetallicTexture)>,
                 setBlockFlag<M, offsetof(P, useMetallicTexture)>));
  add(useTexture("useMetaricTexture", getBlockFlag<M, offsetof(P, useMetallicTexture)>,
                 setBlockFlag<M, offsetof(P, useMetallicTexture)>));
  add(useTexture("useNormalDetailTexture", getBlockFlag<M, offsetof(P, useNormalDetailTexture)>,
                 setBlockFlag<M, offsetof(P, useNormalDetailTexture)>));
  add(useTexture("useNormalTexture", getBlockFlag<M, offsetof(P, useNormalTexture)>,
                 setBlockFlag<M, offsetof(P, useNormalTexture)>));
  add(useTexture("useRoughnessTexture", getBlockFlag<M, offsetof(P, useRoughnessTexture)>,
                 setBlockFlag<M, offsetof(P, useRoughnessTexture)>));
  ignore("useSSSTexture");
  ignore("useStaticShadowMapTexture");
}

}  // namespace zu::gfx::scene
