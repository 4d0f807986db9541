// The bounds of an effect description, kept by the writer before it writes and by the reader after
// it reads.

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "spark/sprite_particles/src/effect_file.h"

namespace sprite_particles {
namespace {

// Tests an effect description field by field and returns the first broken bound as text, or an
// empty string when all of them hold. checkEffectDescription tests the name and the emitter count,
// then hands each emitter to checkEmitter, which uses checkKeys and checkText for its key lists
// and sound cue. Nothing is changed or kept, so the order of the tests only decides which message
// a description with several errors gets.
std::string formatted(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

bool finite(float v) { return std::isfinite(v); }

// Length is counted in bytes, not characters. An empty text passes unless it is required, as the
// effect's name is and the sound cue is not.
std::string checkText(const std::string& text, const char* what, bool required) {
  if (required && text.empty()) return formatted("%s is empty", what);
  if (text.size() > kEffectMaxNameLength)
    return formatted("%s is %zu bytes long (at most %u)", what, text.size(), kEffectMaxNameLength);
  if (text.find('\0') != std::string::npos) return formatted("%s holds a zero byte", what);
  return {};
}

// Checks what the size and colour keys share: their count and their times. valueCheck gets the
// whole key and judges the rest of it.
template <class Key, class Value>
std::string checkKeys(const std::vector<Key>& keys, const char* what, Value valueCheck) {
  if (keys.empty() || keys.size() > kEffectMaxKeys)
    return formatted("%zu %s keys (1-%u)", keys.size(), what, kEffectMaxKeys);
  for (size_t k = 0; k < keys.size(); ++k) {
    const float time = keys[k].time;
    // The finite test is needed beside the range: every comparison with NaN is false, so NaN would
    // pass both bounds.
    if (!finite(time) || time < 0.0f || time > 1.0f)
      return formatted("%s key %zu: time %g is outside 0-1", what, k, double(time));
    // Equal times are allowed: 0, 0.5, 0.5, 1 passes, while 0.5, 0.4 is refused at key 1. The
    // first key need not be at 0 nor the last at 1.
    if (k > 0 && time < keys[k - 1].time)
      return formatted("%s key %zu: time %g comes before the key ahead of it", what, k, double(time));
    if (!valueCheck(keys[k])) return formatted("%s key %zu: a value is negative or not finite", what, k);
  }
  return {};
}

std::string checkEmitter(const EmitterDescription& e) {
  if (e.maxCount < 1 || e.maxCount > kEffectMaxParticles)
    return formatted("max count %u is outside 1-%u", e.maxCount, kEffectMaxParticles);
  if (e.burstCount > kEffectMaxParticles)
    return formatted("burst %u is above %u", e.burstCount, kEffectMaxParticles);
  if (!finite(e.ratePerSecond) || e.ratePerSecond < 0.0f || e.ratePerSecond > 1.0e6f)
    return formatted("rate %g is outside 0-1000000 per second", double(e.ratePerSecond));
  // Either source is enough: a burst with rate 0 passes, and so does a rate with no burst.
  if (e.burstCount == 0 && e.ratePerSecond == 0.0f) return "it emits nothing (no burst, rate 0)";
  if (!finite(e.duration) || e.duration < 0.0f) return formatted("duration %g is negative", double(e.duration));
  // The minimum must be above 0, but both ends may be equal: 2..2 passes, 0..1 does not. Testing
  // only the maximum against 3600 bounds both, since the minimum cannot exceed it.
  if (!finite(e.lifeMin) || !finite(e.lifeMax) || e.lifeMin <= 0.0f || e.lifeMax < e.lifeMin ||
      e.lifeMax > 3600.0f)
    return formatted("life range %g..%g is empty or outside (0, 3600] seconds", double(e.lifeMin),
                     double(e.lifeMax));
  if (!finite(e.speedMin) || !finite(e.speedMax) || e.speedMin < 0.0f || e.speedMax < e.speedMin)
    return formatted("speed range %g..%g is empty or negative", double(e.speedMin), double(e.speedMax));
  for (float v : e.direction)
    if (!finite(v)) return "direction is not finite";
  // Only the exact zero vector is refused; the direction need not have length 1.
  if (e.direction[0] == 0.0f && e.direction[1] == 0.0f && e.direction[2] == 0.0f) return "direction is zero";
  // The small margin lets through a half turn that rounding has left a few float steps above pi.
  if (!finite(e.coneAngle) || e.coneAngle < 0.0f || e.coneAngle > float(std::numbers::pi) + 1.0e-6f)
    return formatted("cone angle %g is outside 0-pi", double(e.coneAngle));
  for (float v : e.gravity)
    if (!finite(v)) return "gravity is not finite";
  std::string error =
      checkKeys(e.sizeKeys, "size", [](const SizeKey& k) { return finite(k.size) && k.size >= 0.0f; });
  if (!error.empty()) return error;
  // Alpha is held to the same rule as the colour channels, and none has an upper limit, so values
  // above 1 pass.
  error = checkKeys(e.colorKeys, "colour", [](const ColorKey& k) {
    for (float c : k.rgba)
      if (!finite(c) || c < 0.0f) return false;
    return true;
  });
  if (!error.empty()) return error;
  // An enum variable can hold a number that matches no enumerator, so the value is tested like any
  // other field.
  if (e.blend != EffectBlend::Additive && e.blend != EffectBlend::Alpha)
    return formatted("blend %u is neither additive (0) nor alpha (1)", unsigned(e.blend));
  if (e.drawLayer >= kEffectDrawLayerCount) return formatted("draw layer %u is outside 0-15", unsigned(e.drawLayer));
  if (e.renderGroup >= kEffectRenderGroupCount)
    return formatted("render group %u is outside 0-2", unsigned(e.renderGroup));
  if (!finite(e.restitution) || e.restitution < 0.0f || e.restitution > 1.0f)
    return formatted("restitution %g is outside 0-1", double(e.restitution));
  error = checkText(e.soundCue, "sound cue", false);
  if (!error.empty()) return error;
  if (e.displayBit >= 16) return formatted("display bit %u is outside 0-15", unsigned(e.displayBit));
  if (e.flipbookColumns < 1 || e.flipbookColumns > kEffectMaxFlipbookCells || e.flipbookRows < 1 ||
      e.flipbookRows > kEffectMaxFlipbookCells)
    return formatted("flipbook %ux%u is outside 1-16 by 1-16", unsigned(e.flipbookColumns),
                     unsigned(e.flipbookRows));
  return {};
}

}  // namespace

std::string checkEffectDescription(const EffectDescription& effect) {
  std::string error = checkText(effect.name, "name", true);
  if (!error.empty()) return error;
  if (effect.emitters.empty() || effect.emitters.size() > kEffectMaxEmitters)
    return formatted("%zu emitters (1-%u)", effect.emitters.size(), kEffectMaxEmitters);
  for (size_t i = 0; i < effect.emitters.size(); ++i) {
    const EmitterDescription& e = effect.emitters[i];
    error = checkEmitter(e);
    if (error.empty()) {
      // Leaves the trigger bits the emitter uses but the effect lacks. With start 0x5, stop 0x2
      // and mask 0x3, the union 0x7 keeps 0x4, which is reported as 0x00000004.
      const uint32_t undefined = (e.startTriggers | e.stopTriggers) & ~effect.triggerMask;
      if (undefined != 0) error = formatted("waits for triggers 0x%08x the effect does not define", undefined);
    }
    // The index counts from 0, so the second emitter's error begins with "emitter 1: ".
    if (!error.empty()) return formatted("emitter %zu: ", i) + error;
  }
  return {};
}

}  // namespace sprite_particles
