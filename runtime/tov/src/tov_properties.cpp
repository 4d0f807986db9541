// The instance's reflected frame switches ("paused", "timeScale", "targetFramerate" ...).
#include "runtime/tov/src/tov_instance.h"

#include "zu/pack/packwriter.h"
#include "zu/pack/uispec.h"
#include "zu/sg/propertydatabase.h"

using zu::sg::zuMatter;
using zu::sg::zuPropertyDescriptor;
namespace zuPropertyType = zu::sg::zuPropertyType;
namespace zuPropertyFlags = zu::sg::zuPropertyFlags;

namespace {

// Gives null for a matter of another class. The getters below then answer an empty value, and the
// setters leave everything as it is.
tovInstanceData* instanceOf(zuMatter* object) {
  auto* matter = zuMatter::cast<tovInstanceData::InstanceMatter>(object);
  return matter ? matter->instance() : nullptr;
}

zuPackVar checkboxSpec(zuMatter*, const zuPropertyDescriptor*) { return zuUiSpec::checkbox(); }

// The value is captured by copy, so the writer holds no pointer into the instance.
zuPackVar boolValue(bool v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeBool(v); });
}

// A switch stored as a byte: read as a pack boolean, written through toBool with the current value
// as default (a value of another kind leaves it unchanged).
template <std::atomic<uint8_t> tovInstanceData::Members::*Field>
zuPackVar byteGetter(zuMatter* o, const zuPropertyDescriptor*) {
  // The field is a template argument, so each switch gets a plain function of its own with the
  // signature the descriptor takes, and no lookup by name is needed at run time.
  tovInstanceData* in = instanceOf(o);
  return in ? boolValue((in->m.*Field).load(std::memory_order_relaxed) != 0) : zuPackVar();
}
template <std::atomic<uint8_t> tovInstanceData::Members::*Field>
void byteSetter(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& v) {
  tovInstanceData* in = instanceOf(o);
  if (!in) return;
  auto& field = in->m.*Field;
  // Stores exactly 0 or 1. With 1 stored, a value that toBool cannot read falls back to true and 1
  // is written again.
  field.store(v.toBool(field.load(std::memory_order_relaxed) != 0) ? 1 : 0, std::memory_order_relaxed);
}

zuPackVar deltaTickGetter(zuMatter* o, const zuPropertyDescriptor*) {
  tovInstanceData* in = instanceOf(o);
  if (!in) return zuPackVar();
  // Read once, before the writer is made, so the packed number is the one current at this call.
  const int32_t delta = in->deltaTick();
  return zuPackVar::fromWriter([delta](zuPackWriter& w) { w.writeInt(delta); });
}

// A pause request waits while a single step is pending: the step pauses the instance itself.
void pausedSetter(zuMatter* o, const zuPropertyDescriptor* d, const zuPackVar& v) {
  tovInstanceData* in = instanceOf(o);
  // While singleFrameStep is nonzero the value is dropped, whether it asks to pause or to resume,
  // and nothing keeps it for later. A caller that still wants it must set it again after the step.
  if (!in || in->m.singleFrameStep.load(std::memory_order_relaxed)) return;
  byteSetter<&tovInstanceData::Members::paused>(o, d, v);
}

zuPackVar timeScaleGetter(zuMatter* o, const zuPropertyDescriptor*) {
  tovInstanceData* in = instanceOf(o);
  if (!in) return zuPackVar();
  const float scale = in->m.timeScale.load(std::memory_order_relaxed);
  return zuPackVar::fromWriter([scale](zuPackWriter& w) { w.writeFloat(scale, zuPackPrecision::FLOAT32); });
}
void timeScaleSetter(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& v) {
  tovInstanceData* in = instanceOf(o);
  // The current scale is the default, so a value that toFloat cannot read writes the same scale
  // back.
  if (in) in->m.timeScale.store(v.toFloat(in->m.timeScale.load(std::memory_order_relaxed)), std::memory_order_relaxed);
}

zuPackVar framerateGetter(zuMatter* o, const zuPropertyDescriptor*) {
  tovInstanceData* in = instanceOf(o);
  if (!in) return zuPackVar();
  const uint32_t rate = in->m.targetFramerate.load(std::memory_order_relaxed);
  return zuPackVar::fromWriter([rate](zuPackWriter& w) { w.writeUInt(rate); });
}
void framerateSetter(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& v) {
  tovInstanceData* in = instanceOf(o);
  // Protected by the tweak panel: the rate chosen there stays in force.
  if (!in || in->m.targetFramerateProtected.load(std::memory_order_relaxed)) return;
  // Serves as the default of the conversion: with 60 stored, a value that toUInt cannot read
  // leaves 60 in force.
  const uint32_t current = in->m.targetFramerate.load(std::memory_order_relaxed);
  in->m.targetFramerate.store(static_cast<uint32_t>(v.toUInt(current)), std::memory_order_relaxed);
}

// Empties the on-screen log lines; the argument is not used.
zuPackVar clearLogMethod(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar&) {
  if (tovInstanceData* in = instanceOf(o)) in->clearLog();
  // The empty value means no result; tovCallProperty answers it with the pack's null, so the call
  // still succeeds.
  return zuPackVar();
}

}  // namespace

// The instance pointer is stored as it is, without a reference. The property table is ensured here
// so that lookups on this matter find the entries from registerProperties.
tovInstanceData::InstanceMatter::InstanceMatter(tovInstanceData* instance) : instance_(instance) {
  ensurePropertyTable<InstanceMatter>();
}

// Callers find these entries by the CRC-32 of the name, so the spelling is part of the interface.
// For the instance, tovResolveProperty skips the first character of the key: ".paused" finds
// "paused".
void tovInstanceData::InstanceMatter::registerProperties(zu::sg::zuPropertyTable* table) {
  using M = tovInstanceData::Members;
  // Despite its name this set includes HIDDEN. What it adds over the flags of deltaTick is
  // ANIMATABLE.
  const uint32_t shown = zuPropertyFlags::HIDDEN | zuPropertyFlags::ANIMATABLE;

  // The null setter makes the tick readable only, which is also why it is not marked ANIMATABLE.
  zuPropertyDescriptor delta("deltaTick", zuPropertyType::COMPOUND, deltaTickGetter, nullptr);
  delta.flags = zuPropertyFlags::HIDDEN;
  table->add(delta);

  // Declared as INT although the getter packs a boolean; the checkbox spec presents it as a
  // switch.
  zuPropertyDescriptor fixed("isDeltaTickFixed", zuPropertyType::INT, byteGetter<&M::deltaTickFixed>,
                             byteSetter<&M::deltaTickFixed>);
  fixed.uiSpec = checkboxSpec;
  fixed.flags = shown;
  table->add(fixed);

  zuPropertyDescriptor scale("timeScale", zuPropertyType::FLOAT, timeScaleGetter, timeScaleSetter);
  scale.flags = shown;
  table->add(scale);

  // Reading uses the common byte getter, but writing goes through pausedSetter so that a pending
  // single step is respected.
  zuPropertyDescriptor paused("paused", zuPropertyType::INT, byteGetter<&M::paused>, pausedSetter);
  paused.uiSpec = checkboxSpec;
  paused.flags = shown;
  table->add(paused);

  zuPropertyDescriptor display("displayDebugText", zuPropertyType::INT, byteGetter<&M::displayDebugText>,
                               byteSetter<&M::displayDebugText>);
  display.uiSpec = checkboxSpec;
  display.flags = shown;
  table->add(display);

  // Writes through this entry have no effect while targetFramerateProtected is set; reads still
  // give the rate in force.
  zuPropertyDescriptor rate("targetFramerate", zuPropertyType::INT, framerateGetter, framerateSetter);
  rate.flags = shown;
  table->add(rate);

  // Made from a method instead of a getter and setter, so it is meant for tovCallProperty, which
  // accepts only descriptors flagged CALLABLE.
  table->add(zuPropertyDescriptor("clearLog", clearLogMethod));
}
