/*
 * Puts a preset's packed tone curve on a target; a failed or null pack leaves a straight line
 * instead and still returns -1, as a null target does.
 */
#include "zu/gfw/tonecurvepreset.h"

#include "zu/amf/tonecurvetarget.h"
#include "zu/pack/packvar.h"

namespace zu::gfw {

int32_t applyPresetToneCurve(zu::amf::zuToneCurveTarget* target, const zuPackVar& curve) {
  if (!target) return -1;
  if (!curve.isok() || curve.isNull()) {
    applyDefaultToneCurve(target);
    return -1;
  }
  target->readToneCurve(curve);
  return 0;
}

void applyDefaultToneCurve(zu::amf::zuToneCurveTarget* target) {
  if (!target) return;
  // 1023/1024 is about 0.99902, so the line stops just short of 1.
  constexpr float kLast = 1023.0f / 1024.0f;
  for (int channel = 0; channel < 3; ++channel) {
    target->setPointCount(channel, 2);
    target->setPoint(channel, 0, 0.0f, 0.0f);
    target->setPoint(channel, 1, kLast, kLast);
  }
}

}  // namespace zu::gfw
