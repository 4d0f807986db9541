/*
 * Fills the parameter block of the PBR material from a material element and exposes it as named
 * properties. create() lets the base class read the common fields and resolve up to eleven
 * textures into textureIndices_, then applyElement() copies the remaining values and derives the
 * texture switches from those indices. That order matters, because applyElement() relies on both
 * the indices and the blend type. Property keys work on the same block, either through accessor
 * pairs or directly at byte offsets.
 */
#include "zu/gfx/pbrmaterial.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "zu/gfx/materialproperties.h"

namespace zu::gfx::scene {

using props::f32At;
using props::u32At;
using props::unpackColor;

const zu::sg::zuMatter::TypeInfo* zuPBRMaterial::getTypeInfoStatic() {
  static const TypeInfo info(zuMaterialBase::getTypeInfoStatic(), "PBRMaterial");
  return &info;
}

// The indices start at -1, meaning no texture, because the base create() writes only the slots
// that carry an id.
zuPBRMaterial::zuPBRMaterial() {
  initPropertyTable<zuPBRMaterial>();
  for (int32_t& i : textureIndices_) i = -1;
}

// Either source is enough: a subsurface texture, whose switch is stored as 0.0 or 1.0 and so
// compared with 0.5, or a strength above 0.0001, which treats tiny values as zero.
bool zuPBRMaterial::needsSubsurface() const { return params_.useSSSTexture > 0.5f || params_.sss > 0.0001f; }

// Ignored unless the blend type is 2 or 3; applyElement() depends on this when it resets the scale
// to 1 first.
void zuPBRMaterial::setAddBlendScale(float v) {
  if (alphaBlendType_ == 2 || alphaBlendType_ == 3) params_.addBlendScale = v;
}

// Keeps the size as given and its reciprocal in the block, so the two must change together: a size
// of 4 stores 0.25. Zero is handled apart and gives positive infinity, for negative zero too,
// where a plain division would give negative infinity.
void zuPBRMaterial::setDisplacementDesiredTriangleSize(float v) {
  displacementDesiredTriangleSize_ = v;
  params_.displacementInverseTriangleSize = v == 0.0f ? std::numeric_limits<float>::infinity() : 1.0f / v;
}

// Returns false only for a null element. A null resource is accepted, but then no texture id can
// be resolved and the slots that carry one become -1.
bool zuPBRMaterial::create(zuDevice*, const zuMaterialElement* element, const zuModelResource* resource, void*) {
  if (!element) return false;
  // The enable mask comes from the element itself, so a texture can be listed there and still be
  // switched off.
  zuMaterialBase::create(element, resource, textureIndices_, kTextureSlots,
                         u32At(element->bytes, zuPBRElement::kTextureEnableMask));
  applyElement(element);
  return true;
}

// Copies element values into the block and the setters. It resolves no textures itself: the base
// create() must have filled textureIndices_ and alphaBlendType_, otherwise the switches and the
// blend scale follow old values.
void zuPBRMaterial::applyElement(const zuMaterialElement* element) {
  using namespace zuPBRElement;
  const uint8_t* b = element->bytes;
  float v[4];
  unpackColor(u32At(b, kAlbedoColor), v);
  setAlbedoColor(v);
  // Slots 0-10 in block order; metallic (5) and roughness (6) sit the other way round in the block.
  float* const flags[kTextureSlots] = {
      &params_.useAlbedoTexture, &params_.useAlbedoDetailTexture, &params_.useNormalTexture,
      &params_.useNormalDetailTexture, &params_.useAOTexture, &params_.useMetallicTexture,
      &params_.useRoughnessTexture, &params_.useSSSTexture, &params_.useLightMap,
      &params_.useStaticShadowMap, &params_.useAnisoMap};
  // A switch is 1 only if the slot really got an index. If slot 3 was masked out or its id was not
  // found, its index is -1 and useNormalDetailTexture becomes 0.
  for (int s = 0; s < kTextureSlots; ++s) *flags[s] = textureIndices_[s] != -1 ? 1.0f : 0.0f;
  setRoughness(f32At(b, kRoughness));
  setMetallic(f32At(b, kMetallic));
  setSSS(f32At(b, kSSS));
  setAniso(f32At(b, kAniso));
  setAlphaTest(b[kAlphaTest] != 0);
  setAlphaTestThreshold(f32At(b, kAlphaTestThreshold));
  // v is reused as scratch space; the albedo colour has already been handed to its setter.
  unpackColor(u32At(b, kSSSColor), v);
  setSSSColor(v);
  setUVVectorsFromElement(b, kUVOffset01, kUVOffset23, kUVScale01, kUVScale23);
  // The 40 bytes are ten 4-byte channels, slots 0 to 9. The eleventh lies elsewhere in the element
  // and is copied on its own into index 10, so the block ends up with one continuous array.
  std::memcpy(params_.uvChannels, b + kUVChannels, 40);
  std::memcpy(&params_.uvChannels[10], b + kAnisoMapUVChannel, 4);
  setDisplacementDesiredTriangleSize(f32At(b, kDisplacementDesiredTriangleSize));
  setDisplacementHeightScale(f32At(b, kDisplacementHeightScale));
  setDisplacementHeightOffset(f32At(b, kDisplacementHeightOffset));
  // One word holds two values: bit 0 is the depth fade switch, the rest is the culling kind. For
  // example 6 is binary 110, so fade is off and the kind is 3, which gives the mask 0xFFFFFFEF.
  const uint32_t fadeAndCulling = u32At(b, kDepthFadeAndCulling);
  params_.useDepthFade = (fadeAndCulling & 1) ? 1.0f : 0.0f;
  setDepthFadeStart(f32At(b, kDepthFadeStart));
  setDepthFadePower(f32At(b, kDepthFadePower));
  setPosteffectCullingMask(fadeAndCulling >> 1);
  // The reset has to come before the setter, which does nothing for blend types other than 2 and
  // 3. Without it such a material would keep whatever scale the block held before.
  params_.addBlendScale = 1.0f;
  setAddBlendScale(f32At(b, kAddBlendScale));
  setBloomScale(f32At(b, kBloomScale));
  setEmissiveFromElement(b);
}

// Binds each key to a getter and setter made from templates. A new block field isn't reachable by
// name until a key is added here.
void zuPBRMaterial::registerProperties(zu::sg::zuPropertyTable* table) {
  using namespace props;
  using zu::sg::zuPropertyType::COMPOUND;
  using zu::sg::zuPropertyType::FLOAT;
  using zu::sg::zuPropertyType::INT;
  using M = zuPBRMaterial;
  using B = zuMaterialBase;
  // The offsets are constexpr because they are passed as template arguments. They count bytes, so
  // neighbouring floats or channels are 4 apart.
  constexpr size_t kAlbedo = offsetof(zuPBRParameterBlock, albedoColor);
  constexpr size_t kSSSColor = offsetof(zuPBRParameterBlock, sssColor);
  constexpr size_t kChannels = offsetof(zuPBRParameterBlock, uvChannels);
  const auto add = [table](const zu::sg::zuPropertyDescriptor& d) { table->add(d); };

  add(typed("AlbedoColor", COMPOUND, getVector<M, &B::getAlbedoColor, &B::setAlbedoColor>,
            setVector<M, &B::getAlbedoColor, &B::setAlbedoColor>));
  // The component keys write straight into the block at the colour's offset, so they change the
  // same four floats that the whole-colour key reads.
  add(typed("AlbedoColor.x", FLOAT, getBlockFloat<M, kAlbedo>, setBlockFloat<M, kAlbedo>));
  add(typed("AlbedoColor.y", FLOAT, getBlockFloat<M, kAlbedo + 4>, setBlockFloat<M, kAlbedo + 4>));
  add(typed("AlbedoColor.z", FLOAT, getBlockFloat<M, kAlbedo + 8>, setBlockFloat<M, kAlbedo + 8>));
  add(typed("AlbedoColor.w", FLOAT, getBlockFloat<M, kAlbedo + 12>, setBlockFloat<M, kAlbedo + 12>));
  add(typed("Metaric", FLOAT, getFloat<M, &B::getMetallic, &B::setMetallic>,
            setFloat<M, &B::getMetallic, &B::setMetallic>));
  add(typed("Roughness", FLOAT, getFloat<M, &B::getRoughness, &B::setRoughness>,
            setFloat<M, &B::getRoughness, &B::setRoughness>));
  add(typed("SSS", FLOAT, getFloat<M, &B::getSSS, &B::setSSS>, setFloat<M, &B::getSSS, &B::setSSS>));
  add(typed("SSSColor", COMPOUND, getVector<M, &B::getSSSColor, &B::setSSSColor>,
            setVector<M, &B::getSSSColor, &B::setSSSColor>));
  add(typed("SSSColor.x", FLOAT, getBlockFloat<M, kSSSColor>, setBlockFloat<M, kSSSColor>));
  add(typed("SSSColor.y", FLOAT, getBlockFloat<M, kSSSColor + 4>, setBlockFloat<M, kSSSColor + 4>));
  add(typed("SSSColor.z", FLOAT, getBlockFloat<M, kSSSColor + 8>, setBlockFloat<M, kSSSColor + 8>));
  add(typed("SSSColor.w", FLOAT, getBlockFloat<M, kSSSColor + 12>, setBlockFloat<M, kSSSColor + 12>));
  registerUVKeys<M>(table);
  add(typed("displacementHeightScale", FLOAT,
            getFloat<M, &B::getDisplacementHeightScale, &B::setDisplacementHeightScale>,
            setFloat<M, &B::getDisplacementHeightScale, &B::setDisplacementHeightScale>));
  add(typed("displacementHeightOffset", FLOAT,
            getFloat<M, &B::getDisplacementHeightOffset, &B::setDisplacementHeightOffset>,
            setFloat<M, &B::getDisplacementHeightOffset, &B::setDisplacementHeightOffset>));
  // Bound to the accessors, not to a block offset: the block has only the reciprocal, while the
  // key deals in the size itself.
  add(typed("displacementDesiredTriangleSize", FLOAT,
            getFloat<M, &B::getDisplacementDesiredTriangleSize, &B::setDisplacementDesiredTriangleSize>,
            setFloat<M, &B::getDisplacementDesiredTriangleSize, &B::setDisplacementDesiredTriangleSize>));
  registerDepthFadeKeys<M, offsetof(zuPBRParameterBlock, useDepthFade)>(table);
  add(typed("addBlendScale", FLOAT, getFloat<M, &B::getAddBlendScale, &B::setAddBlendScale>,
            setFloat<M, &B::getAddBlendScale, &B::setAddBlendScale>));
  add(typed("bloomScale", FLOAT, getFloat<M, &B::getBloomScale, &B::setBloomScale>,
            setFloat<M, &B::getBloomScale, &B::setBloomScale>));
  add(typed("Aniso", FLOAT, getFloat<M, &B::getAniso, &B::setAniso>, setFloat<M, &B::getAniso, &B::setAniso>));
  registerEmissiveKeys<M>(table);
  // Order of the keys, not of the block. An index into this list equals the block slot except at 5
  // and 6, so an offset can't be computed from it blindly.
  static const char* const kChannelKeys[11] = {
      "albedoUVChannel", "albedoDetailUVChannel", "normalUVChannel", "normalDetailUVChannel", "aoUVChannel",
      "roughnessUVChannel", "metaricUVChannel", "sssUVChannel", "lightMapUVChannel", "staticShadowMapUVChannel",
      "anisoMapUVChannel"};
  // Roughness (block slot 6) is listed before metallic (block slot 5).
  add(typed(kChannelKeys[0], INT, getBlockUInt<M, kChannels>, setBlockInt<M, kChannels>));
  add(typed(kChannelKeys[1], INT, getBlockUInt<M, kChannels + 4>, setBlockInt<M, kChannels + 4>));
  add(typed(kChannelKeys[2], INT, getBlockUInt<M, kChannels + 8>, setBlockInt<M, kChannels + 8>));
  add(typed(kChannelKeys[3], INT, getBlockUInt<M, kChannels + 12>, setBlockInt<M, kChannels + 12>));
  add(typed(kChannelKeys[4], INT, getBlockUInt<M, kChannels + 16>, setBlockInt<M, kChannels + 16>));
  // Key 5 is roughness in block slot 6, so its offset is 6 * 4 = 24; the metallic key after it
  // uses slot 5 and offset 20. Swapping these would make each key edit the other map's channel.
  add(typed(kChannelKeys[5], INT, getBlockUInt<M, kChannels + 24>, setBlockInt<M, kChannels + 24>));
  add(typed(kChannelKeys[6], INT, getBlockUInt<M, kChannels + 20>, setBlockInt<M, kChannels + 20>));
  add(typed(kChannelKeys[7], INT, getBlockUInt<M, kChannels + 28>, setBlockInt<M, kChannels + 28>));
  add(typed(kChannelKeys[8], INT, getBlockUInt<M, kChannels + 32>, setBlockInt<M, kChannels + 32>));
  add(typed(kChannelKeys[9], INT, getBlockUInt<M, kChannels + 36>, setBlockInt<M, kChannels + 36>));
  add(typed(kChannelKeys[10], INT, getBlockUInt<M, kChannels + 40>, setBlockInt<M, kChannels + 40>));
  // Two keys read one mask; the setters differ in how they take the value written.
  add(typed("posteffectCullingMask", INT, getCullingMask<M>, setCullingKind<M>));
  add(typed("posteffectCullingMaskFlags", INT, getCullingMask<M>, setCullingFlags<M>));
  add(typed("alphaTest", INT, getAlphaTestKey<M>, setAlphaTestKey<M>));
  add(typed("alphaTestThreshold", FLOAT, getAlphaTestThresholdKey<M>, setAlphaTestThresholdKey<M>));

  using P = zuPBRParameterBlock;
  // From here on the keys are the texture switches that applyElement() derives. A write changes
  // only the switch in the block; textureIndices_ stays as it is.
  add(useTexture("useAlbedoDetailTexture", getBlockFlag<M, offsetof(P, useAlbedoDetailTexture)>,
                 setBlockFlag<M, offsetof(P, useAlbedoDetailTexture)>));
  add(useTexture("useAlbedoTexture", getBlockFlag<M, offsetof(P, useAlbedoTexture)>,
                 setBlockFlag<M, offsetof(P, useAlbedoTexture)>));
  add(useTexture("useNormalTexture", getBlockFlag<M, offsetof(P, useNormalTexture)>,
                 setBlockFlag<M, offsetof(P, useNormalTexture)>));
  add(useTexture("useNormalDetailTexture", getBlockFlag<M, offsetof(P, useNormalDetailTexture)>,
                 setBlockFlag<M, offsetof(P, useNormalDetailTexture)>));
  add(useTexture("useAOTexture", getBlockFlag<M, offsetof(P, useAOTexture)>,
                 setBlockFlag<M, offsetof(P, useAOTexture)>));
  add(useTexture("useMetallicTexture", getBlockFlag<M, offsetof(P, useMetallicTexture)>,
                 setBlockFlag<M, offsetof(P, useMetallicTexture)>));
  // A second spelling of the key above, bound to the same field, so a write through either shows
  // up in both.
  add(useTexture("useMetaricTexture", getBlockFlag<M, offsetof(P, useMetallicTexture)>,
                 setBlockFlag<M, offsetof(P, useMetallicTexture)>));
  add(useTexture("useRoughnessTexture", getBlockFlag<M, offsetof(P, useRoughnessTexture)>,
                 setBlockFlag<M, offsetof(P, useRoughnessTexture)>));
  add(useTexture("useSSSTexture", getBlockFlag<M, offsetof(P, useSSSTexture)>,
                 setBlockFlag<M, offsetof(P, useSSSTexture)>));
  add(useTexture("useLightMapTexture", getBlockFlag<M, offsetof(P, useLightMap)>,
                 setBlockFlag<M, offsetof(P, useLightMap)>));
  add(useTexture("useStaticShadowMapTexture", getBlockFlag<M, offsetof(P, useStaticShadowMap), true>,
                 setBlockFlag<M, offsetof(P, useStaticShadowMap)>));
  add(useTexture("useAnisoTexture", getBlockFlag<M, offsetof(P, useAnisoMap), true>,
                 setBlockFlag<M, offsetof(P, useAnisoMap)>));
}

}  // namespace zu::gfx::scene
