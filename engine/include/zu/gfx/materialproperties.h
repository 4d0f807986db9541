#pragma once

// The shapes of the material classes' property keys. Each key's getter and setter is a plain function
// instantiated from one of these templates for the registering class T: the object is first taken as
// a T (another object reads as an empty value and ignores writes), then one setting is read or written
// through the material's virtual operations or at a byte offset of its parameter block.

#include <cstdint>
#include <cstring>

#include "zu/gfx/materialbase.h"
#include "zu/pack/packvar.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/propertydatabase.h"

namespace zu::gfx::scene::props {

using zu::sg::zuMatter;
using zu::sg::zuPropertyDescriptor;

// Fields of an element record by byte offset, and a packed colour (byte 0 red to byte 3 alpha, each
// times 1/255) as four floats.
inline float f32At(const uint8_t* bytes, size_t offset) {
  float v;
  std::memcpy(&v, bytes + offset, 4);
  return v;
}
inline uint32_t u32At(const uint8_t* bytes, size_t offset) {
  uint32_t v;
  std::memcpy(&v, bytes + offset, 4);
  return v;
}
inline void unpackColor(uint32_t packed, float rgba[4]) {
  for (int i = 0; i < 4; ++i) rgba[i] = float((packed >> (8 * i)) & 0xFF) * 0.003921569f;
}

// Values as the keys hand them out: floats and arrays of floats at the smallest exact precision,
// numbers unsigned, switches as booleans.
zuPackVar floatValue(float v);
zuPackVar floatsValue(const float* v, uint32_t count);
zuPackVar uintValue(uint32_t v);
zuPackVar intValue(int32_t v);
zuPackVar boolValue(bool v);

// The colour rule of colour and vector keys: an INT or UINT value is a packed colour (byte 0 red to
// byte 3 alpha, each times 1/255); any other value gives up to four floats from its start. Lanes the
// value does not supply keep what `rgba` held.
void colorFromValue(const zuPackVar& value, float rgba[4]);

// A key of the given type: the generic descriptor (a getter makes it readable and animatable) with
// its type byte overwritten.
zuPropertyDescriptor typed(const char* name, uint8_t type, zu::sg::zuPropertyGetterFn get,
                           zu::sg::zuPropertySetterFn set);
// A use-texture switch: INT, a checkbox spec, animatable and without a UI spec once added.
zuPropertyDescriptor useTexture(const char* name, zu::sg::zuPropertyGetterFn get, zu::sg::zuPropertySetterFn set);
// A key of the material family that the class accepts by name but has no use for: COMPOUND and
// hidden, never animatable; it reads as an empty value, and a write changes nothing but logs the
// key's name followed by "への変更を無視します" at debug level.
zuPropertyDescriptor ignoredKey(const char* name);

template <class T>
T* as(zuMatter* object) {
  return zuMatter::cast<T>(object);
}

template <class T>
uint8_t* blockOf(T* m) {
  return static_cast<uint8_t*>(const_cast<void*>(m->parameterBlock()));
}

// A float of the parameter block at byte offset Off.
template <class T, size_t Off>
zuPackVar getBlockFloat(zuMatter* o, const zuPropertyDescriptor*) {
  T* m = as<T>(o);
  if (!m) return zuPackVar();
  float v;
  std::memcpy(&v, blockOf(m) + Off, 4);
  return floatValue(v);
}
template <class T, size_t Off>
void setBlockFloat(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& value) {
  if (T* m = as<T>(o)) {
    const float v = value.toFloat(0.0f);
    std::memcpy(blockOf(m) + Off, &v, 4);
  }
}

// A 32-bit number of the block, read back unsigned.
template <class T, size_t Off>
zuPackVar getBlockUInt(zuMatter* o, const zuPropertyDescriptor*) {
  T* m = as<T>(o);
  if (!m) return zuPackVar();
  uint32_t v;
  std::memcpy(&v, blockOf(m) + Off, 4);
  return uintValue(v);
}
template <class T, size_t Off>
void setBlockInt(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& value) {
  if (T* m = as<T>(o)) {
    const int32_t v = int32_t(value.toInt(0));
    std::memcpy(blockOf(m) + Off, &v, 4);
  }
}

// A switch kept as a float of the block: true while above 0 (or, with NonZero, while not 0); a write
// stores 1.0 or 0.0.
template <class T, size_t Off, bool NonZero = false>
zuPackVar getBlockFlag(zuMatter* o, const zuPropertyDescriptor*) {
  T* m = as<T>(o);
  if (!m) return zuPackVar();
  float v;
  std::memcpy(&v, blockOf(m) + Off, 4);
  return boolValue(NonZero ? v != 0.0f : v > 0.0f);
}
template <class T, size_t Off>
void setBlockFlag(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& value) {
  if (T* m = as<T>(o)) {
    const float v = value.toBool(false) ? 1.0f : 0.0f;
    std::memcpy(blockOf(m) + Off, &v, 4);
  }
}

// A float through the material's virtual getter and setter.
template <class T, float (zuMaterialBase::*Get)() const, void (zuMaterialBase::*Set)(float)>
zuPackVar getFloat(zuMatter* o, const zuPropertyDescriptor*) {
  T* m = as<T>(o);
  return m ? floatValue((m->*Get)()) : zuPackVar();
}
template <class T, float (zuMaterialBase::*Get)() const, void (zuMaterialBase::*Set)(float)>
void setFloat(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& value) {
  if (T* m = as<T>(o)) (m->*Set)(value.toFloat(0.0f));
}

// A four-float vector through the virtual getter and setter, by the colour rule.
template <class T, const float* (zuMaterialBase::*Get)() const, void (zuMaterialBase::*Set)(const float*)>
zuPackVar getVector(zuMatter* o, const zuPropertyDescriptor*) {
  T* m = as<T>(o);
  return m ? floatsValue((m->*Get)(), 4) : zuPackVar();
}
template <class T, const float* (zuMaterialBase::*Get)() const, void (zuMaterialBase::*Set)(const float*)>
void setVector(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& value) {
  if (T* m = as<T>(o)) {
    float v[4];
    std::memcpy(v, (m->*Get)(), sizeof v);
    colorFromValue(value, v);
    (m->*Set)(v);
  }
}

// One component of such a vector: the whole vector is read, the component replaced and the vector
// written back through its setter.
template <class T, const float* (zuMaterialBase::*Get)() const, void (zuMaterialBase::*Set)(const float*), int C>
zuPackVar getComponent(zuMatter* o, const zuPropertyDescriptor*) {
  T* m = as<T>(o);
  return m ? floatValue((m->*Get)()[C]) : zuPackVar();
}
template <class T, const float* (zuMaterialBase::*Get)() const, void (zuMaterialBase::*Set)(const float*), int C>
void setComponent(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& value) {
  if (T* m = as<T>(o)) {
    float v[4];
    std::memcpy(v, (m->*Get)(), sizeof v);
    v[C] = value.toFloat(0.0f);
    (m->*Set)(v);
  }
}

// The emissive colour's red, green or blue: the component is stored and the class's premultiplied
// copy refreshed (the vector's fourth float is the intensity, which stays).
template <class T, int C>
zuPackVar getEmissiveComponent(zuMatter* o, const zuPropertyDescriptor*) {
  T* m = as<T>(o);
  return m ? floatValue(m->getEmissiveColor()[C]) : zuPackVar();
}
template <class T, int C>
void setEmissiveComponent(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& value) {
  if (T* m = as<T>(o)) {
    float v[4];
    std::memcpy(v, m->getEmissiveColor(), sizeof v);
    v[C] = value.toFloat(0.0f);
    m->setEmissiveColor(v);
  }
}

// The emissive colour as one key: the colour rule gives red, green and blue; the fourth float read
// back is the intensity, and a fourth float written is not used.
template <class T>
zuPackVar getEmissive(zuMatter* o, const zuPropertyDescriptor*) {
  T* m = as<T>(o);
  return m ? floatsValue(m->getEmissiveColor(), 4) : zuPackVar();
}
template <class T>
void setEmissive(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& value) {
  if (T* m = as<T>(o)) {
    float v[4];
    std::memcpy(v, m->getEmissiveColor(), sizeof v);
    colorFromValue(value, v);
    m->setEmissiveColor(v);
  }
}

// The culling word: the mask read back unsigned; "posteffectCullingMask" takes a culling kind,
// "posteffectCullingMaskFlags" the mask itself.
template <class T>
zuPackVar getCullingMask(zuMatter* o, const zuPropertyDescriptor*) {
  T* m = as<T>(o);
  return m ? uintValue(m->getPosteffectCullingMask()) : zuPackVar();
}
template <class T>
void setCullingKind(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& value) {
  if (T* m = as<T>(o)) m->setPosteffectCullingMask(uint32_t(value.toInt(0)));
}
template <class T>
void setCullingFlags(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& value) {
  if (T* m = as<T>(o)) m->setPosteffectCullingMaskFlags(uint32_t(value.toInt(0)));
}

template <class T>
zuPackVar getAlphaTestKey(zuMatter* o, const zuPropertyDescriptor*) {
  T* m = as<T>(o);
  return m ? boolValue(m->alphaTest()) : zuPackVar();
}
template <class T>
void setAlphaTestKey(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& value) {
  if (T* m = as<T>(o)) m->setAlphaTest(value.toBool(false));
}
template <class T>
zuPackVar getAlphaTestThresholdKey(zuMatter* o, const zuPropertyDescriptor*) {
  T* m = as<T>(o);
  return m ? floatValue(m->alphaTestThreshold()) : zuPackVar();
}
template <class T>
void setAlphaTestThresholdKey(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& value) {
  if (T* m = as<T>(o)) m->setAlphaTestThreshold(value.toFloat(0.0f));
}

// The key groups the PBR-like classes share.

// "u0Offset" ... "v3Scale": one component each of the two offset and the two scale vectors.
template <class T>
void registerUVKeys(zu::sg::zuPropertyTable* table) {
  using B = zuMaterialBase;
  using zu::sg::zuPropertyType::FLOAT;
  table->add(typed("u0Offset", FLOAT, getComponent<T, &B::getUVOffset01, &B::setUVOffset01, 0>,
                   setComponent<T, &B::getUVOffset01, &B::setUVOffset01, 0>));
  table->add(typed("v0Offset", FLOAT, getComponent<T, &B::getUVOffset01, &B::setUVOffset01, 1>,
                   setComponent<T, &B::getUVOffset01, &B::setUVOffset01, 1>));
  table->add(typed("u1Offset", FLOAT, getComponent<T, &B::getUVOffset01, &B::setUVOffset01, 2>,
                   setComponent<T, &B::getUVOffset01, &B::setUVOffset01, 2>));
  table->add(typed("v1Offset", FLOAT, getComponent<T, &B::getUVOffset01, &B::setUVOffset01, 3>,
                   setComponent<T, &B::getUVOffset01, &B::setUVOffset01, 3>));
  table->add(typed("u2Offset", FLOAT, getComponent<T, &B::getUVOffset23, &B::setUVOffset23, 0>,
                   setComponent<T, &B::getUVOffset23, &B::setUVOffset23, 0>));
  table->add(typed("v2Offset", FLOAT, getComponent<T, &B::getUVOffset23, &B::setUVOffset23, 1>,
                   setComponent<T, &B::getUVOffset23, &B::setUVOffset23, 1>));
  table->add(typed("u3Offset", FLOAT, getComponent<T, &B::getUVOffset23, &B::setUVOffset23, 2>,
                   setComponent<T, &B::getUVOffset23, &B::setUVOffset23, 2>));
  table->add(typed("v3Offset", FLOAT, getComponent<T, &B::getUVOffset23, &B::setUVOffset23, 3>,
                   setComponent<T, &B::getUVOffset23, &B::setUVOffset23, 3>));
  table->add(typed("u0Scale", FLOAT, getComponent<T, &B::getUVScale01, &B::setUVScale01, 0>,
                   setComponent<T, &B::getUVScale01, &B::setUVScale01, 0>));
  table->add(typed("v0Scale", FLOAT, getComponent<T, &B::getUVScale01, &B::setUVScale01, 1>,
                   setComponent<T, &B::getUVScale01, &B::setUVScale01, 1>));
  table->add(typed("u1Scale", FLOAT, getComponent<T, &B::getUVScale01, &B::setUVScale01, 2>,
                   setComponent<T, &B::getUVScale01, &B::setUVScale01, 2>));
  table->add(typed("v1Scale", FLOAT, getComponent<T, &B::getUVScale01, &B::setUVScale01, 3>,
                   setComponent<T, &B::getUVScale01, &B::setUVScale01, 3>));
  table->add(typed("u2Scale", FLOAT, getComponent<T, &B::getUVScale23, &B::setUVScale23, 0>,
                   setComponent<T, &B::getUVScale23, &B::setUVScale23, 0>));
  table->add(typed("v2Scale", FLOAT, getComponent<T, &B::getUVScale23, &B::setUVScale23, 1>,
                   setComponent<T, &B::getUVScale23, &B::setUVScale23, 1>));
  table->add(typed("u3Scale", FLOAT, getComponent<T, &B::getUVScale23, &B::setUVScale23, 2>,
                   setComponent<T, &B::getUVScale23, &B::setUVScale23, 2>));
  table->add(typed("v3Scale", FLOAT, getComponent<T, &B::getUVScale23, &B::setUVScale23, 3>,
                   setComponent<T, &B::getUVScale23, &B::setUVScale23, 3>));
}

// "useDepthFade" (the block's switch at FadeOffset), "depthFadeStart", "depthFadePower".
template <class T, size_t FadeOffset>
void registerDepthFadeKeys(zu::sg::zuPropertyTable* table) {
  using B = zuMaterialBase;
  table->add(typed("useDepthFade", zu::sg::zuPropertyType::INT, getBlockFlag<T, FadeOffset>,
                   setBlockFlag<T, FadeOffset>));
  table->add(typed("depthFadeStart", zu::sg::zuPropertyType::FLOAT,
                   getFloat<T, &B::getDepthFadeStart, &B::setDepthFadeStart>,
                   setFloat<T, &B::getDepthFadeStart, &B::setDepthFadeStart>));
  table->add(typed("depthFadePower", zu::sg::zuPropertyType::FLOAT,
                   getFloat<T, &B::getDepthFadePower, &B::setDepthFadePower>,
                   setFloat<T, &B::getDepthFadePower, &B::setDepthFadePower>));
}

// "emissiveColor" with ".x" to ".z", "emissiveColorIntensity", "emissiveScale".
template <class T>
void registerEmissiveKeys(zu::sg::zuPropertyTable* table) {
  using B = zuMaterialBase;
  using zu::sg::zuPropertyType::FLOAT;
  table->add(typed("emissiveColor", zu::sg::zuPropertyType::COMPOUND, getEmissive<T>, setEmissive<T>));
  table->add(typed("emissiveColor.x", FLOAT, getEmissiveComponent<T, 0>, setEmissiveComponent<T, 0>));
  table->add(typed("emissiveColor.y", FLOAT, getEmissiveComponent<T, 1>, setEmissiveComponent<T, 1>));
  table->add(typed("emissiveColor.z", FLOAT, getEmissiveComponent<T, 2>, setEmissiveComponent<T, 2>));
  table->add(typed("emissiveColorIntensity", FLOAT,
                   getFloat<T, &B::getEmissiveColorIntensity, &B::setEmissiveColorIntensity>,
                   setFloat<T, &B::getEmissiveColorIntensity, &B::setEmissiveColorIntensity>));
  table->add(typed("emissiveScale", FLOAT, getFloat<T, &B::getEmissiveScale, &B::setEmissiveScale>,
                   setFloat<T, &B::getEmissiveScale, &B::setEmissiveScale>));
}

}  // namespace zu::gfx::scene::props
