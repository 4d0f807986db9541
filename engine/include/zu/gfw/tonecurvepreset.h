#pragma once

// A camera preset's own tone curve ("tonecurve": "red", "green" and "blue", each a list of points
// with "cx" and "cy" from 0 to 1) handed to the renderer's tone curve, and the default curve.

#include <cstdint>

class zuPackVar;

namespace zu::amf {
class zuToneCurveTarget;
}

namespace zu::gfw {

// The preset's curve to the target, its table rebuilt at once: 0. Every channel gets the curve's
// first four points of that channel, a channel the curve does not name none. An absent or null value
// gives every channel the default curve instead: -1.
int32_t applyPresetToneCurve(zu::amf::zuToneCurveTarget* target, const zuPackVar& curve);

// Every channel through (0, 0) and (1023, 1023) in table units: two points, (0, 0) and (1023 / 1024,
// 1023 / 1024) in preset units.
void applyDefaultToneCurve(zu::amf::zuToneCurveTarget* target);

}  // namespace zu::gfw
