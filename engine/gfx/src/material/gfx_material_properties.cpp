/*
 * Builds the values and descriptors from which the materials' property tables are made: small
 * wrappers turn numbers into packed values, and the descriptor helpers preset type, flags and UI
 * for a key.
 */
#include "zu/gfx/materialproperties.h"

#include "zu/foundation/log.h"
#include "zu/pack/packformat.h"
#include "zu/pack/uispec.h"

namespace zu::gfx::scene::props {

zuPackVar floatValue(float v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeFloat(v, -1); });
}

// The lambda captures the pointer, not the floats, so v must stay valid until the writer has run.
zuPackVar floatsValue(const float* v, uint32_t count) {
  return zuPackVar::fromWriter([v, count](zuPackWriter& w) { w.writeFloatArray(v, count, -1); });
}

zuPackVar uintValue(uint32_t v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeUInt(v); });
}

zuPackVar intValue(int32_t v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeInt(v); });
}

zuPackVar boolValue(bool v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeBool(v); });
}

// An integer is unpacked as a packed colour. Otherwise up to four numbers are copied and the rest
// of rgba is left alone: three numbers keep the old rgba[3], so the caller fills rgba first.
void colorFromValue(const zuPackVar& value, float rgba[4]) {
  const int type = value.type();
  if (type == zuPackTypes::INT || type == zuPackTypes::UINT) {
    unpackColor(uint32_t(value.asUInt64()), rgba);
    return;
  }
  float given[4];
  const int n = value.copyTo(given, 0, 4);
  for (int i = 0; i < n && i < 4; ++i) rgba[i] = given[i];
}

zuPropertyDescriptor typed(const char* name, uint8_t type, zu::sg::zuPropertyGetterFn get,
                           zu::sg::zuPropertySetterFn set) {
  zuPropertyDescriptor d(name, get, set);
  d.type = type;
  return d;
}

namespace {
zuPackVar checkboxSpec(zuMatter*, const zuPropertyDescriptor*) { return zuUiSpec::checkbox(); }
}  // namespace

zuPropertyDescriptor useTexture(const char* name, zu::sg::zuPropertyGetterFn get, zu::sg::zuPropertySetterFn set) {
  zuPropertyDescriptor d(name, zu::sg::zuPropertyType::INT, get, set);
  d.uiSpec = checkboxSpec;
  // Added to the flags the constructor set, whereas ignoredKey() replaces them.
  d.flags |= zu::sg::zuPropertyFlags::ANIMATABLE | zu::sg::zuPropertyFlags::HIDDEN;
  return d;
}

namespace {
zuPackVar getIgnored(zuMatter*, const zuPropertyDescriptor*) {
  // Writes nothing, so reading an ignored key yields an empty value.
  return zuPackVar::fromWriter([](zuPackWriter&) {});
}
void setIgnored(zuMatter*, const zuPropertyDescriptor* d, const zuPackVar&) {
  zuLogDebug("%sへの変更を無視します", d ? d->name.str() : "");
}
}  // namespace

zuPropertyDescriptor ignoredKey(const char* name) {
  zuPropertyDescriptor d;
  d.name = zuInternedString(name);
  d.type = zu::sg::zuPropertyType::COMPOUND;
  d.getter = getIgnored;
  d.setter = setIgnored;
  d.flags = zu::sg::zuPropertyFlags::HIDDEN;
  return d;
}

}  // namespace zu::gfx::scene::props
