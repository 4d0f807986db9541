// UI spec dictionaries for the property editors of the debug tools.

#include "zu/pack/uispec.h"

#include "zu/pack/packwriter.h"

namespace zuUiSpec {

namespace {

// Shared by angle, position and xyz, whose results differ only in the control name. The letter
// after each colon takes the next argument in order: s a text, f a double, i an int. A change to
// this string must be matched in all three calls.
constexpr const char* kBounded = "{'control':s, 'minBound':f, 'maxBound':f, 'step':f, 'decimals':i}";

}  // namespace

zuPackVar angle(float minBound, float maxBound, float step, int32_t decimals) {
  // The arguments follow the order of the keys, the floats widened to the double that f takes:
  // angle(-180, 180, 1, 2) gives minBound -180, maxBound 180, step 1 and decimals 2.
  return zuPackVar::format(kBounded, "angle", double(minBound), double(maxBound), double(step), int(decimals));
}

zuPackVar position(float minBound, float maxBound, float step, int32_t decimals) {
  return zuPackVar::format(kBounded, "position", double(minBound), double(maxBound), double(step), int(decimals));
}

zuPackVar xyz(float minBound, float maxBound, float step, int32_t decimals) {
  return zuPackVar::format(kBounded, "xyz", double(minBound), double(maxBound), double(step), int(decimals));
}

zuPackVar distance(float minBound, float maxBound, float step, int32_t decimals, const char* unit) {
  return zuPackVar::format("{'control':s, 'minBound':f, 'maxBound':f, 'step':f, 'decimals':i, 'unit':s}", "distance",
                           double(minBound), double(maxBound), double(step), int(decimals), unit);
}

zuPackVar doubleRect(float minBoundX, float maxBoundX, float minBoundY, float maxBoundY) {
  return zuPackVar::format("{'control':s, 'minBoundX':f, 'maxBoundX':f, 'minBoundY':f, 'maxBoundY':f}", "doublerect",
                           double(minBoundX), double(maxBoundX), double(minBoundY), double(maxBoundY));
}

zuPackVar doubleSpinBox(float minBound, float maxBound, float step) {
  return zuPackVar::format("{'control':s, 'minBound':f, 'maxBound':f, 'step':f}", "doublespinbox", double(minBound),
                           double(maxBound), double(step));
}

zuPackVar matrix44(float positionStep, float rotationStep, float scaleStep) {
  return zuPackVar::format("{'control':s, 'pos_step':f, 'rot_step':f, 'scl_step':f}", "matrix44",
                           double(positionStep), double(rotationStep), double(scaleStep));
}

zuPackVar spinBox(int32_t minBound, int32_t maxBound, int32_t step) {
  // The bounds and the step are written with i, so they stay integers, unlike those of
  // doubleSpinBox.
  return zuPackVar::format("{'control':s, 'minBound':i, 'maxBound':i, 'step':i}", "spinbox", int(minBound),
                           int(maxBound), int(step));
}

zuPackVar checkbox() { return zuPackVar::format("{'control':s}", "checkbox"); }
zuPackVar line() { return zuPackVar::format("{'control':s}", "line"); }
zuPackVar path() { return zuPackVar::format("{'control':s}", "path"); }
zuPackVar rgb() { return zuPackVar::format("{'control':s}", "rgb"); }

// Built with a writer because the number of items is known only at run time. A null items still
// gives count empty strings, and a count of zero or less gives an empty list.
zuPackVar comboBox(const zuInternedString* items, int32_t count) {
  return zuPackVar::fromWriter([&](zuPackWriter& w) {
    zuPackWriter::DictScope dict(w);
    w.writeKey(zuKey("control"));
    w.writeString("combobox");
    w.writeKey(zuKey("items"));
    // Declared after dict, so it is destroyed first and the list ends before the dictionary around
    // it.
    zuPackWriter::ListScope list(w);
    for (int32_t i = 0; i < count; ++i) w.writeString(items ? items[i].str() : "");
  });
}

}  // namespace zuUiSpec
