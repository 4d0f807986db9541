/*
 * Shows a movie as the texture of a material: create() reads the element, finds the one texture
 * entry and asks the player manager for a player that fits the file extension. The player either
 * brings its own texture or is given one that the material creates and owns, and getMovieTexture()
 * hides that difference. The player belongs to the manager, so teardown() hands it back before the
 * texture is released. registerProperties() lists the keys through which the parameter block can
 * be read and written by name.
 */
#include "zu/gfx/moviematerial.h"

#include <cstring>

#include "zu/foundation/log.h"
#include "zu/fs/path.h"
#include "zu/gfx/device.h"
#include "zu/gfx/materialproperties.h"

namespace zu::gfx::scene {

namespace {

using zu::sg::zuMatter;
using zu::sg::zuPropertyDescriptor;
using M = zuMovieMaterial;

using props::f32At;
using props::u32At;

}  // namespace

const zu::sg::zuMatter::TypeInfo* zuMovieMaterial::getTypeInfoStatic() {
  static const TypeInfo info(zuMaterialBase::getTypeInfoStatic(), "MovieMaterial");
  return &info;
}

zuMovieMaterial::zuMovieMaterial() { initPropertyTable<zuMovieMaterial>(); }

// Releases the texture only. The player is handed back in teardown(), which has to run while the
// manager still exists.
zuMovieMaterial::~zuMovieMaterial() { movieTexture_ = nullptr; }

// The value is dropped unless the blend type is 2 or 3, so alphaBlendType_ must be set before this
// is called.
void zuMovieMaterial::setAddBlendScale(float v) {
  if (alphaBlendType_ == 2 || alphaBlendType_ == 3) params_.addBlendScale = v;
}

void zuMovieMaterial::setAlbedoColor(const float* v) { std::memcpy(params_.albedoColor, v, 16); }

// The flag is stored even without a player; with one, it is passed on as well.
void zuMovieMaterial::setVisible(bool visible) {
  visible_ = visible;
  if (moviePlayer_) moviePlayer_->setVisible(visible);
}

// A texture made by create() wins over the player's own. The result is null when there is no
// player, or when its own texture is null and none was made.
zuTexture* zuMovieMaterial::getMovieTexture() const {
  if (movieTexture_) return movieTexture_.get();
  return moviePlayer_ ? moviePlayer_->ownTexture() : nullptr;
}

// Fails only for a null element. A missing texture, manager, player or movie file still returns
// true, and the material keeps its parameters but has no movie.
bool zuMovieMaterial::create(zuDevice* device, const zuMaterialElement* element, const zuModelResource* resource,
                             void*) {
  if (!element) return false;
  using namespace zuMovieElement;
  // Starts at -1 because the base create() leaves the slot alone when the element has no texture
  // id.
  int32_t textureIndex = -1;
  // One slot with mask 1: slot 0 is always enabled, so it can end as -1 only through an absent or
  // unresolved id.
  zuMaterialBase::create(element, resource, &textureIndex, 1, 1);
  const uint8_t* b = element->bytes;
  float rgba[4];
  props::unpackColor(u32At(b, kAlbedoColor), rgba);
  setAlbedoColor(rgba);
  setAlphaTest(b[kAlphaTest] != 0);
  setAlphaTestThreshold(f32At(b, kAlphaTestThreshold));
  params_.albedoUVChannel = int32_t(u32At(b, kAlbedoUVChannel));
  // Two values share this word: bit 0 switches depth fade and the bits above it hold the culling
  // kind. For example 5 is binary 101, so fade is on and the kind is 5 >> 1 = 2, which gives the
  // mask 0xFFFFFFDF.
  const uint32_t fadeAndCulling = u32At(b, kDepthFadeAndCulling);
  params_.useDepthFade = (fadeAndCulling & 1) ? 1.0f : 0.0f;
  setPosteffectCullingMask(fadeAndCulling >> 1);
  params_.depthFadeStart = f32At(b, kDepthFadeStart);
  params_.depthFadePower = f32At(b, kDepthFadePower);
  // Other blend types keep the neutral factor 1, whatever the element holds.
  params_.addBlendScale = 1.0f;
  if (alphaBlendType_ == 2 || alphaBlendType_ == 3) params_.addBlendScale = f32At(b, kAddBlendScale);
  setEmissiveFromElement(b);

  const zuTextureElement* texture =
      textureIndex != -1 && resource ? resource->getTextureElement(uint32_t(textureIndex)) : nullptr;
  if (!texture) return true;
  zuMoviePlayerManager* manager = zuStonPtr<zuMoviePlayerManager>::slot();
  if (!manager) {
    zuLogError("このビルドではムービー再生がサポートされていません %s", texture->path);
    return true;
  }
  // The extension alone decides which player is made, before the file is opened.
  zuShortName16 extension;
  extension.assign(zuPath::extension(texture->path));
  moviePlayer_ = manager->createPlayer(extension, device, nullptr);
  if (!moviePlayer_) {
    zuLogError("未対応の動画形式です %s", texture->path);
    return true;
  }
  movieId_ = texture->nameHash;
  // On failure the player goes back to the manager, and the pointer and id are cleared, so that
  // setVisible(), getMovieTexture() and teardown() don't touch a destroyed player.
  if (!moviePlayer_->open(texture->path)) {
    manager->destroyPlayer(moviePlayer_);
    moviePlayer_ = nullptr;
    movieId_ = 0;
    zuLogError("ムービーが開けませんでした %s", texture->path);
    return true;
  }
  // This runs after open() because the texture takes its size and format from the player. Without
  // a device no texture is made, and playback starts all the same.
  if (!moviePlayer_->ownTexture() && device) {
    const zuTexture2DDesc desc{moviePlayer_->width(), moviePlayer_->height(), 1, 1, moviePlayer_->format(),
                               zvkFormat::UNDEFINED, 1, 0, zuTextureUsage::DEFAULT, zuBindFlags::SHADER_RESOURCE,
                               0, 0, nullptr};
    movieTexture_ = device->createTexture2D(desc, nullptr);
    // The manager gets a raw pointer while movieTexture_ keeps ownership, so the texture has to
    // outlive the player's use of it.
    manager->setTexture(moviePlayer_, movieTexture_.get());
  }
  moviePlayer_->play();
  return true;
}

// The player goes first because it may still hold the raw pointer to movieTexture_. Both pointers
// end as null, so a second call does nothing. If the manager is already gone, the player pointer
// is just dropped.
void zuMovieMaterial::teardown() {
  if (moviePlayer_) {
    if (zuMoviePlayerManager* manager = zuStonPtr<zuMoviePlayerManager>::slot()) manager->destroyPlayer(moviePlayer_);
    moviePlayer_ = nullptr;
  }
  movieTexture_ = nullptr;
}

void zuMovieMaterial::registerProperties(zu::sg::zuPropertyTable* table) {
  using namespace props;
  using zu::sg::zuPropertyType::COMPOUND;
  using zu::sg::zuPropertyType::FLOAT;
  using zu::sg::zuPropertyType::INT;
  using B = zuMaterialBase;
  using P = zuMovieParameterBlock;
  // Byte offset of the first colour float. The .x to .w keys add 0, 4, 8 and 12 to it and so
  // address the same storage as the whole-colour key.
  constexpr size_t kAlbedo = offsetof(P, albedoColor);
  const auto add = [table](const zuPropertyDescriptor& d) { table->add(d); };
  // Keys of the PBR vocabulary the movie material has no use for: empty on read, a line on write.
  const auto ignore = [table](const char* key) { table->add(ignoredKey(key)); };

  add(typed("AlbedoColor", COMPOUND, getVector<M, &B::getAlbedoColor, &B::setAlbedoColor>,
            setVector<M, &B::getAlbedoColor, &B::setAlbedoColor>));
  add(typed("AlbedoColor.x", FLOAT, getBlockFloat<M, kAlbedo>, setBlockFloat<M, kAlbedo>));
  add(typed("AlbedoColor.y", FLOAT, getBlockFloat<M, kAlbedo + 4>, setBlockFloat<M, kAlbedo + 4>));
  add(typed("AlbedoColor.z", FLOAT, getBlockFloat<M, kAlbedo + 8>, setBlockFloat<M, kAlbedo + 8>));
  add(typed("AlbedoColor.w", FLOAT, getBlockFloat<M, kAlbedo + 12>, setBlockFloat<M, kAlbedo + 12>));
  add(typed("albedoUVChannel", INT, getBlockUInt<M, offsetof(P, albedoUVChannel)>,
            setBlockInt<M, offsetof(P, albedoUVChannel)>));
  registerDepthFadeKeys<M, offsetof(P, useDepthFade)>(table);
  add(typed("addBlendScale", FLOAT, getFloat<M, &B::getAddBlendScale, &B::setAddBlendScale>,
            setFloat<M, &B::getAddBlendScale, &B::setAddBlendScale>));
  registerEmissiveKeys<M>(table);
  // Both culling keys read the same mask and differ only in their setter.
  add(typed("posteffectCullingMask", INT, getCullingMask<M>, setCullingKind<M>));
  add(typed("posteffectCullingMaskFlags", INT, getCullingMask<M>, setCullingFlags<M>));
  // The ignored keys come in two runs around the alpha test keys, and the loops add them in just
  // this order.
  for (const char* key : {"Aniso", "Metaric", "Roughness", "SSS", "SSSColor", "albedoDetailMap",
                          "albedoDetailUVChannel", "albedoMap"})
    ignore(key);
  add(typed("alphaTest", INT, getAlphaTestKey<M>, setAlphaTestKey<M>));
  add(typed("alphaTestThreshold", FLOAT, getAlphaTestThresholdKey<M>, setAlphaTestThresholdKey<M>));
  for (const char* key :
       {"anisoMap", "anisoMapUVChannel", "aoMap", "aoUVChannel", "bloomScale", "displacementDesiredTriangleSize",
        "displacementEnable", "displacementHeightOffset", "displacementHeightScale", "lightMap", "lightMapUVChannel",
        "metaricMap", "metaricUVChannel", "normalDetailMap", "normalDetailUVChannel", "normalMap", "normalUVChannel",
        "refractionRatio", "roughnessMap", "roughnessUVChannel", "sssMap", "sssUVChannel", "staticShadowMap",
        "staticShadowMapUVChannel", "u0Offset", "u0Scale", "u1Offset", "u1Scale", "u2Offset", "u2Scale", "u3Offset",
        "u3Scale", "useAOTexture", "useAlbedoDetailTexture", "useAlbedoTexture", "useAnisoTexture",
        "useLightMapTexture", "useMetaricTexture", "useNormalDetailTexture", "useNormalTexture",
        "useRoughnessTexture", "useSSSTexture", "useStaticShadowMapTexture", "v0Offset", "v0Scale", "v1Offset",
        "v1Scale", "v2Offset", "v2Scale", "v3Offset", "v3Scale"})
    ignore(key);
}

}  // namespace zu::gfx::scene
