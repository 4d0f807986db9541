// The flight instruments of the shooting HUD: frame, compass tape, speed readout and grid, altitude
// tape and pitch ladder, driven every frame by the layer camera and the gauge update's speed.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "game/dataspec/adv_game_config.h"
#include "platform/os/crt_rand.h"
#include "game/scene/timeline/adv_item_sprite.h"
#include "game/script/scene_commands.h"
#include "game/shooting/adv_hud_styles.h"
#include "game/shooting/adv_shooting_hud.h"

namespace brisk::game {

namespace {

constexpr float kGaugeDegreesToRadians = 0.017453292f;

// The format must take exactly one int. The longest plain value, -2147483648, needs 12 bytes with
// its terminator.
std::string formatted(const char* format, int32_t value) {
  char text[24];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// v modulo 10 in [0, 10).
float tenths(float v) {
  // Flooring keeps the result positive below zero: -3 gives -3 + 10 = 7, where a plain remainder
  // would give -3.
  float m = v - std::floor(v / 10.0f) * 10.0f;
  if (m < 0.0f) m += 10.0f;
  return m;
}

// Rounds down, while integer division rounds toward zero: -5 gives -1, -10 gives -1 and -11 gives
// -2.
int32_t floorDiv10(int32_t value) { return value >= 0 ? value / 10 : -((-value + 9) / 10); }

// Angles and heights of a script or a camera fed to the tapes: a value that is not a number reads 0,
// and the tapes stop a billion units out, so every label stays a 32-bit number.
float tapeValue(float v) {
  // Has to come before the clamp, which would let a NaN through to the integer casts.
  if (std::isnan(v)) return 0.0f;
  return std::clamp(v, -1.0e9f, 1.0e9f);
}

// Accepts a null item. The offset is added to the present position, so repeated calls on one item
// add up.
void moveBy(AdvItemSprite* item, const AdvVec3& offset) {
  if (item) item->setBasePosition(vec3Add(item->basePosition(), offset));
}

// About the screen centre, in the screen's plane.
AdvVec3 rotateZ(const AdvVec3& p, float degrees) {
  // Positive angles turn the x axis toward the y axis: (1, 0) by 90 degrees becomes (0, 1).
  const float c = std::cos(degrees * kGaugeDegreesToRadians);
  const float s = std::sin(degrees * kGaugeDegreesToRadians);
  return {p.x * c - p.y * s, p.x * s + p.y * c, p.z};
}

}  // namespace

void AdvShootingHud::rebuildGauges(const AdvHudOs* layout) {
  // Clears the whole id range, labels included, even when there is no layout, which then leaves
  // the gauges empty.
  removeElements(kHudGaugeBegin, kHudGaugePitchText0 + 3);
  if (layout) {
    const AdvHudStyle* style = findHudStyle(layout, "gauge_default");
    const auto image = [&](int32_t id, const char* part) {
      createImageFromPart(id, findHudPart(layout, part), gaugeSetup_, style, layout);
    };
    image(kHudGaugeFrame, "gauge_frame");
    // Two copies of the same strip, so that one can fill the gap when the other slides past an
    // edge.
    image(kHudGaugeCompass0, "gauge_compass");
    image(kHudGaugeCompass1, "gauge_compass");
    image(kHudGaugeSpeedFrame, "gauge_speed");
    image(kHudGaugeSpeedGrid0, "gauge_speed_grid");
    for (int32_t k = 0; k < 4; ++k) image(kHudGaugeAltitude0 + k, "gauge_altitude");
    for (int32_t k = 0; k < 4; ++k) image(kHudGaugePitch0 + k, "gauge_pitch");
  }
  const AdvItemSprite* grid = element(kHudGaugeSpeedGrid0);
  // The resting position of the grid. updateSpeed() offsets from it, so the shifts do not pile up
  // from frame to frame.
  speedGridBase_ = grid ? grid->basePosition() : AdvVec3{};
}

// Places the strip by heading. Needs gaugeSetup_ to be set and does nothing if the strip or its
// layout part is absent.
void AdvShootingHud::updateCompass(const AdvHudOs* layout, const AdvCamera& camera) {
  AdvItemSprite* first = element(kHudGaugeCompass0);
  const AdvHudPart* part = findHudPart(layout, "gauge_compass");
  if (!first || !part) return;
  const float width = first->width() * first->baseScale();
  const float h = tapeValue(-camera.currentRotation().y - gaugeSetup_->rot.y);
  // Brings the heading into one turn and then into a fraction of it: -90 becomes 270 and u is
  // 0.75, which moves the strip a quarter of its width to the right.
  float u = h - std::floor(h / 360.0f) * 360.0f;
  if (u < 0.0f) u += 360.0f;
  u /= 360.0f;
  const AdvVec3 at{part->pos.x + (u - 0.5f) * width, -part->pos.y, part->pos.z};
  first->setBasePosition(at);
  if (AdvItemSprite* second = element(kHudGaugeCompass1)) {
    // The second strip goes on the side the first has moved away from: left when u is at least
    // 0.5, right otherwise.
    second->setBasePosition({at.x + (u >= 0.5f ? -width : width), at.y, at.z});
  }
}

void AdvShootingHud::updateAltitude(const AdvHudOs* layout, const AdvCamera& camera) {
  const AdvHudPart* part = findHudPart(layout, "gauge_altitude");
  if (!part) return;
  // The reading rises as the camera's current height falls below its base height, by 1 for every
  // 100 units.
  const float measured = (camera.basePosition().y - camera.currentPosition().y) * 0.01f;
  const bool feet = advTitleCode == 3 || advTitleCode == 6;
  // In feet the tape counts tens of feet: an altitude of 1000 gives 328.084.
  const float v = tapeValue(feet ? (static_cast<float>(gaugeSetup_->altitude) + measured) * 3.28084f * 0.1f
                                 : static_cast<float>(gaugeSetup_->altitude) + measured);
  const int32_t base = static_cast<int32_t>(std::trunc(v)) - (feet ? 10 : 20);
  const float m = tenths(v);
  // The share of a rung the tape has moved, from 0 up to 1. For v = 123.4, m is 3.4 and f is 0.34.
  const float f = (static_cast<float>(static_cast<int32_t>(std::trunc(m)) % 10) + (m - std::floor(m))) * 0.1f;

  const AdvHudStyle* normal = findHudStyle(layout, "gauge_default");
  const AdvHudStyle* minus = findHudStyle(layout, "gauge_altitude_minus");
  const float rungHeight = hudElementHeight(element(kHudGaugeAltitude0));
  // Labels of a rung in the order they are made: upper left, upper right, lower left, lower right.
  const struct {
    int32_t slot;
    const char* part;
    bool upper;
  } kLabels[4] = {{0, "gauge_altitude_text_lu", true},
                  {2, "gauge_altitude_text_ru", true},
                  {1, "gauge_altitude_text_ld", false},
                  {3, "gauge_altitude_text_rd", false}};
  for (int32_t k = 0; k < 4; ++k) {
    // For v = 123.4 without feet, base is 103 and the rungs are 100, 110, 120 and 130. Going from
    // 129.9 to 130 moves rung 120 from slot 2 at offset 0.01 to slot 1 at offset 0, so the change
    // of slots does not show as a jump.
    const int32_t rung = floorDiv10(base + 10 * k) * 10;
    int32_t digits = std::abs(rung) >= 1000 ? 4 : 3;
    // The padded width counts the minus sign, so -20 needs four places to print as "-020".
    if (rung < 0) ++digits;
    const char* format = digits == 5 ? "%05d" : digits == 4 ? "%04d" : "%03d";
    // One style fits both labels: the highest negative rung is -10, and its upper label, -5, is
    // negative as well.
    const AdvHudStyle* style = rung < 0 ? minus : normal;
    const float offset = static_cast<float>(k - 1) * rungHeight - f * rungHeight;
    for (const auto& label : kLabels) {
      // Each rung owns four consecutive ids, and slot, not the order in kLabels, picks the one
      // within them.
      AdvItemSprite* text = createTextFromPart(kHudGaugeAltitudeText0 + 4 * k + label.slot,
                                               findHudPart(layout, label.part),
                                               formatted(format, label.upper ? rung + 5 : rung), style, layout);
      moveBy(text, {0.0f, offset, 0.0f});
    }
    if (AdvItemSprite* image = element(kHudGaugeAltitude0 + k)) {
      applyHudStyle(image, style);
      image->setBasePosition({part->pos.x, -part->pos.y + offset, part->pos.z});
    }
  }
}

void AdvShootingHud::updatePitch(const AdvHudOs* layout, const AdvCamera& camera) {
  const AdvHudPart* part = findHudPart(layout, "gauge_pitch");
  if (!part) return;
  // The labels are made anew on each call, so the shift and rotation below start from the layout
  // position.
  removeElements(kHudGaugePitchText0, kHudGaugePitchText0 + 3);
  const float p = tapeValue(-camera.currentRotation().x - gaugeSetup_->rot.x);
  const float r = tapeValue(camera.currentRotation().z - gaugeSetup_->rot.z);
  const float m = tenths(p);
  const float f = m * 0.1f;
  // The multiple of ten at or below the pitch: 12.3 gives 10, and -3 gives -10 because m is 7.
  const int32_t base = static_cast<int32_t>(std::trunc(p - m));

  const AdvHudStyle* normal = findHudStyle(layout, "gauge_default");
  const AdvHudStyle* minus = findHudStyle(layout, "gauge_pitch_minus");
  const AdvHudPart* labelPart = findHudPart(layout, "gauge_pitch_text");
  const AdvVec3 origin{part->pos.x, -part->pos.y, part->pos.z};
  const float rungHeight = hudElementHeight(element(kHudGaugePitch0));
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t value = base + 10 * (k - 1);
    const AdvHudStyle* style = value < 0 ? minus : normal;
    // At a pitch of 12.3 the rungs are 0, 10, 20 and 30, and rung 10 sits 0.23 of a rung height
    // above the origin.
    const AdvVec3 shift{0.0f, (static_cast<float>(k - 1) + f) * rungHeight, 0.0f};
    AdvItemSprite* label = createTextFromPart(kHudGaugePitchText0 + k, labelPart,
                                              formatted(std::abs(value) < 100 ? "%02d" : "%03d", value), style,
                                              layout);
    // The shift comes before the rotation, so the ladder turns as one piece about the screen
    // centre. In the other order the rungs would stay stacked along the screen's vertical.
    if (label) label->setBasePosition(rotateZ(vec3Add(label->basePosition(), shift), r));
    if (AdvItemSprite* rung = element(kHudGaugePitch0 + k)) {
      applyHudStyle(rung, style);
      rung->setBasePosition(rotateZ(vec3Add(origin, shift), r));
      rung->setBaseRotation({0.0f, 0.0f, r});
    }
  }
}

void AdvShootingHud::updateSpeed(const AdvHudOs* layout) {
  // Removed before the checks, so no old number stays on screen when the setup, the layout or the
  // part is missing.
  removeElement(kHudGaugeSpeedText);
  if (!gaugeSetup_ || !layout) return;
  // Makes the readout flicker by -1, 0 or 1 while moving. The grid below uses the plain speed.
  const int32_t jitter = speed_ > 0 ? platform::os::crtRand() % 3 - 1 : 0;
  if (const AdvHudPart* part = findHudPart(layout, "gauge_speed_text")) {
    // Added in 64 bits, since the largest speed plus 1 would overflow an int.
    const int64_t shown = std::clamp<int64_t>(int64_t{speed_} + jitter, INT32_MIN, INT32_MAX);
    createTextFromPart(kHudGaugeSpeedText, part, formatted("%04d", static_cast<int32_t>(shown)),
                       findHudStyle(layout, "gauge_default"), layout);
  }
  if (AdvItemSprite* grid = element(kHudGaugeSpeedGrid0)) {
    // A speed of 9 lowers the grid by 0.3 of its height, and from 15 upward it stays at half. A
    // negative speed has 30 added first, so -24 gives 6 / 30 = 0.2.
    const float t = std::min(static_cast<float>(speed_ < 0 ? int64_t{speed_} + 30 : speed_) / 30.0f, 0.5f);
    grid->setBasePosition(vec3Sub(speedGridBase_, {0.0f, t * hudElementHeight(grid), 0.0f}));
  }
}

}  // namespace brisk::game
