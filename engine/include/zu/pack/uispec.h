#pragma once

#include <cstdint>

#include "zu/foundation/internedstring.h"
#include "zu/pack/packvar.h"

// UI specs: small dictionaries that tell an editing tool which control to show for a reflected property
// and within which limits. Each starts with "control", the control's name, followed by its parameters
// in a fixed order (floats FLOAT32, integers INT, texts STRING). Every builder returns a value that
// owns its buffer, or an empty value when the pack could not be built.
namespace zuUiSpec {

zuPackVar angle(float minBound, float maxBound, float step, int32_t decimals);
zuPackVar position(float minBound, float maxBound, float step, int32_t decimals);
zuPackVar xyz(float minBound, float maxBound, float step, int32_t decimals);
zuPackVar distance(float minBound, float maxBound, float step, int32_t decimals, const char* unit);
zuPackVar doubleRect(float minBoundX, float maxBoundX, float minBoundY, float maxBoundY);
zuPackVar doubleSpinBox(float minBound, float maxBound, float step);
zuPackVar matrix44(float positionStep, float rotationStep, float scaleStep);
zuPackVar spinBox(int32_t minBound, int32_t maxBound, int32_t step);
zuPackVar checkbox();
zuPackVar line();
zuPackVar path();
zuPackVar rgb();
// "combobox" with "items", the choices in order (a null handle gives an empty string).
zuPackVar comboBox(const zuInternedString* items, int32_t count);

}  // namespace zuUiSpec
