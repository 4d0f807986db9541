/*
 * Reads the part of a raw material element that the material classes share and turns its texture
 * ids into positions in the model resource. The derived create() methods call the base create()
 * first, then read their own fields and use the emissive and UV helpers here to hand element bytes
 * to the setters. Numbers are copied out with memcpy at byte offsets, so the element bytes need no
 * particular alignment.
 */
#include "zu/gfx/materialbase.h"

#include <cstring>

#include "zu/foundation/log.h"

namespace zu::gfx::scene {

// The static is built on the first call, which also builds the parent's info, and each later call
// returns the same address.
const zu::sg::zuMatter::TypeInfo* zuMaterialBase::getTypeInfoStatic() {
  // The name is given as it is, not taken from the compiler's signature text.
  static const TypeInfo info(zu::sg::zuMatter::getTypeInfoStatic(), "MaterialBase");
  return &info;
}

// Kind 2 gives 0xFFFFFFDF, which clears bit 5 alone. A kind of 8 or more falls back to all bits
// set, the same as kind 0.
uint32_t zuMaterialBase::cullingMaskOfKind(uint32_t kind) {
  static const uint32_t kMasks[8] = {0xFFFFFFFF, 0x00000000, 0xFFFFFFDF, 0xFFFFFFEF,
                                     0xFFFFFFCF, 0xFFFFFF46, 0xFFFFFF56, 0xFFFFFF7F};
  return kind < 8 ? kMasks[kind] : 0xFFFFFFFF;
}

void zuMaterialBase::setPosteffectCullingMask(uint32_t kind) { posteffectCullingMask_ = cullingMaskOfKind(kind); }

void zuMaterialBase::setEmissiveColor(const float* rgb) { std::memcpy(emissive_, rgb, 3 * sizeof(float)); }

void zuMaterialBase::setEmissiveFromElement(const uint8_t* b) {
  float v[4], intensity, scale;
  // The current four floats are loaded before the element replaces the first three, so v[3] is
  // never uninitialised.
  std::memcpy(v, getEmissiveColor(), 16);
  std::memcpy(v, b + kEmissiveColorRGB, 12);
  std::memcpy(&intensity, b + kEmissiveIntensity, 4);
  std::memcpy(&scale, b + kEmissiveScaleValue, 4);
  setEmissiveColor(v);
  setEmissiveColorIntensity(intensity);
  setEmissiveScale(scale);
}

void zuMaterialBase::setUVVectorsFromElement(const uint8_t* b, size_t offset01, size_t offset23, size_t scale01,
                                             size_t scale23) {
  float v[4];
  std::memcpy(v, b + offset01, 16);
  setUVOffset01(v);
  std::memcpy(v, b + offset23, 16);
  setUVOffset23(v);
  std::memcpy(v, b + scale01, 16);
  setUVScale01(v);
  std::memcpy(v, b + scale23, 16);
  setUVScale23(v);
}

// Slots whose id is -1 are skipped without touching out[i], so callers fill out with -1
// beforehand. An id that is switched off or not found is written as -1.
void zuMaterialBase::create(const zuMaterialElement* element, const zuModelResource* resource, int32_t* out, int count,
                            uint32_t enableMask) {
  if (!element) return;
  const uint8_t* b = element->bytes;
  const size_t nameLength = strnlen(reinterpret_cast<const char*>(b), 256);
  // The name may fill all 256 bytes without a terminator, hence strnlen. An empty name gets CRC 0.
  nameCrc_ = nameLength ? zuCrc32(b, nameLength) : 0;
  materialId_ = element->materialID();
  shaderType_ = b[zuMaterialElement::kShaderType];
  alphaBlendType_ = b[kAlphaBlendType];
  alphaTest_ = b[kAlphaTest] != 0;
  tessellation_ = b[kTessellation] != 0;
  std::memcpy(&alphaTestThreshold_, b + kAlphaTestThreshold, 4);
  std::memcpy(shaderName_, b + kShaderName, 32);
  shaderName_[32] = 0;
  element_ = element;
  resourceKey_ = resource ? resource->keyText() : "";
  if (count > kTextureSlots) count = kTextureSlots;
  for (int i = 0; i < count; ++i) {
    int32_t id;
    std::memcpy(&id, b + kTextureIds + 4 * i, 4);
    if (id == -1) continue;
    // Bit i guards slot i: with mask 5, slots 0 and 2 stay and slot 1 is dropped.
    if (!(enableMask & (1u << i))) {
      char name[257];
      std::memcpy(name, b, 256);
      name[256] = 0;
      zuLogDebug("<zuMaterialBase::create> フラグによりテクスチャアサインが無効化(%s/%s)", resourceKey_.c_str(), name);
      out[i] = -1;
      continue;
    }
    uint32_t position;
    if (resource && resource->findTextureIndex(uint32_t(id), &position)) {
      out[i] = int32_t(position);
    } else {
      zuLogWarn("<zuMaterialBase::create> テクスチャIDからインデクスにリマップできなかった");
      out[i] = -1;
    }
  }
}

}  // namespace zu::gfx::scene
