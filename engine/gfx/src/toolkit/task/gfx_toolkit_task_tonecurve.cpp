/*
 * Recolours a source image through a one-row lookup texture. The table comes either from three
 * channel curves of up to four points each or from a ready table given by the caller. Changes to
 * the curves just mark the table stale; render rebuilds it if needed, uploads it if it changed,
 * then draws. A table that maps values to themselves is detected, so the effect can report itself
 * as disabled.
 */
#include "zu/gfx/tonecurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zu/foundation/assert.h"
#include "zu/gfw/cameraparameters.h"
#include "zu/gfw/camerapreset.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/modifierpipeline.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/toolkitresourceholder.h"

// ---- Tables ---------------------------------------------------------------------------------------------

int32_t zuToneCurve::usedCount(int32_t count) { return zu::gfw::clampPointCount(count); }

// Evaluates the one polynomial that passes through all points taken (Lagrange form) at each table
// index. For (0, 0) and (1024, 1024), index 512 gives 1024 * 512 / 1024 = 512, then times kStep.
// No points give an all-zero table, and one point gives a constant.
void zuToneCurve::evaluate(const Curve& curve, float out[kLutSize]) {
  // The points taken: the first count, a repeated x left out (the first one wins), ordered by x.
  float xs[4], ys[4];
  int taken = 0;
  const int32_t count = usedCount(curve.count);
  for (int32_t k = 0; k < count; ++k) {
    const float x = curve.points[2 * k], y = curve.points[2 * k + 1];
    // Two points with equal x would make a divisor below zero.
    if (std::find(xs, xs + taken, x) != xs + taken) continue;
    xs[taken] = x;
    ys[taken] = y;
    ++taken;
  }
  for (int a = 1; a < taken; ++a)
    for (int b = a; b > 0 && xs[b] < xs[b - 1]; --b) {
      std::swap(xs[b], xs[b - 1]);
      std::swap(ys[b], ys[b - 1]);
    }
  for (int32_t i = 0; i < kLutSize; ++i) {
    double sum = 0.0;
    for (int k = 0; k < taken; ++k) {
      double term = ys[k];
      for (int j = 0; j < taken; ++j)
        if (j != k) term *= (double(i) - xs[j]) / (double(xs[k]) - xs[j]);
      sum += term;
    }
    const float value = float(sum) * kStep;
    // NaN fails the comparison too and becomes 0.
    out[i] = value > 0.0f ? value : 0.0f;   // no upper clamp
  }
}

// Compares the three colour channels with the straight line and ignores the fourth. The negated
// test makes a NaN entry count as a difference.
bool zuToneCurve::isIdentity(const float* lut) {
  for (int32_t i = 0; i < kLutSize; ++i) {
    const float want = float(i) * kStep;
    for (int c = 0; c < 3; ++c)
      if (!(std::fabs(lut[4 * i + c] - want) <= kIdentityTolerance)) return false;
  }
  return true;
}

// ---- Life -----------------------------------------------------------------------------------------------

zuToneCurve::zuToneCurve(bool lutMode) : lutMode_(lutMode) {
  // Starts as the straight line, so the table is valid before any curve or table is given.
  for (int32_t i = 0; i < kLutSize; ++i) {
    const float v = float(i) * kStep;
    lut_[4 * i] = lut_[4 * i + 1] = lut_[4 * i + 2] = v;
    lut_[4 * i + 3] = 1.0f;
  }
}

zuToneCurve::~zuToneCurve() { terminate(); }

bool zuToneCurve::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  if (!zuASSERT(!pipeline_ && !tone1DLutTexture_)) return false;
  stateSets_ = states;
  resHolder_ = holder;
  tone1DLutTexture_ = device->createTexture2D({uint32_t(kLutSize), 1, 1, 1, zvkFormat::R32G32B32A32_FLOAT,
                                               zvkFormat::UNDEFINED, 1, 0, zuTextureUsage::DEFAULT,
                                               zuBindFlags::SHADER_RESOURCE, 0, 0, "zuTexture.1dTone"},
                                              nullptr);
  // Every channel the straight line through (0, 0) and (1024, 1024).
  for (Curve& curve : curves_) {
    // Curves set before initialize are lost here, and the pending rebuild replaces an earlier
    // table too, so call the setters afterwards.
    curve = {};
    curve.points[2] = curve.points[3] = kCoordinateScale;
    curve.count = 2;
  }
  rebuildPending_ = true;
  zuModifierPipelineDesc desc;
  desc.pixelShader = lutMode_ ? kLutPixelShader : kCurvePixelShader;
  // Draw parameters belong to the curve shader; the table mode goes without them, here and in
  // render.
  desc.drawParameters = !lutMode_;
  desc.extraTexture = tone1DLutTexture_.get();
  pipeline_.reset(zuCreateModifierPipeline(device, states, holder, desc));
  return true;
}

void zuToneCurve::render(zuDevice* device, zuContext* context, zuFramebuffer* destination) {
  if (!zuASSERT(pipeline_ && src_)) return;
  // Must come before the upload check, since a rebuild is what raises uploadPending_.
  if (rebuildPending_) rebuildLut();
  if (uploadPending_) {
    context->updateTexture(tone1DLutTexture_.get(), nullptr, lut_);
    uploadPending_ = false;
  }
  zuRenderModifier(device, stateSets_, resHolder_, context, destination, pipeline_.get(), src_.get(), 0, !lutMode_,
                   drawParameter_.get(), nullptr, 0);
}

void zuToneCurve::terminate() {
  // The pipeline binds the lookup texture, so it is released first.
  pipeline_.reset();   // to the releaser
  tone1DLutTexture_ = nullptr;
  stateSets_ = nullptr;
  resHolder_ = nullptr;
  zuStaticModifier::terminate();
}

// While a rebuild is pending, identity_ describes the old table, so the effect counts as enabled.
// Render then rebuilds, and a curve that proves to be the identity turns it off from then on.
bool zuToneCurve::isEnabled() const { return curveEnabled_ && (rebuildPending_ || !identity_); }

// ---- Curves and tables ---------------------------------------------------------------------------------

void zuToneCurve::setCurveValue(int32_t type, float value, float scale) {
  // Raised even when the type is out of range and nothing is stored.
  rebuildPending_ = true;
  if (type >= 0 && type < 3) {
    // Truncated; stored as given, used within 0-4.
    const double whole = std::isnan(value) ? 0.0 : std::trunc(double(value));
    curves_[type].count = int32_t(std::clamp(whole, double(INT32_MIN), double(INT32_MAX)));
    return;
  }
  // Types 3 to 26 address coordinates, eight per channel as x, y pairs. Type 14 gives index 11:
  // channel 1, element 3, the y of its second point.
  const int32_t index = type - 3;
  if (index < 0 || index >= 24) return;
  curves_[index / 8].points[index % 8] = value * scale;
}

void zuToneCurve::rebuildLut() {
  float channel[kLutSize];
  for (int c = 0; c < 3; ++c) {
    evaluate(curves_[c], channel);
    for (int32_t i = 0; i < kLutSize; ++i) lut_[4 * i + c] = channel[i];
  }
  // The curves fill just the three colour channels, so the fourth is set to 1 here.
  for (int32_t i = 0; i < kLutSize; ++i) lut_[4 * i + 3] = 1.0f;
  identity_ = isIdentity(lut_);
  uploadPending_ = true;
  rebuildPending_ = false;
}

// The table must hold as many floats as lut_; null clears it, fourth channel included. The return
// value tells whether the table is the identity.
bool zuToneCurve::setLut(const float* table) {
  if (table)
    std::memcpy(lut_, table, sizeof lut_);
  else
    std::memset(lut_, 0, sizeof lut_);
  uploadPending_ = true;
  // Cancels a waiting rebuild, which would otherwise overwrite this table with the curves at the
  // next render.
  rebuildPending_ = false;
  identity_ = isIdentity(lut_);
  return identity_;
}

void zuToneCurve::readToneCurve(const zuPackVar& curve) {
  // A channel the curve does not name gets no points.
  zu::gfw::zuToneCurveChannel channels[3];
  for (zu::gfw::zuToneCurveChannel& channel : channels) channel.count = 0;
  zu::gfw::zuReadToneCurve(curve, channels);
  for (int c = 0; c < 3; ++c) {
    // The clamped count also bounds the loop below, so it stays within the points a channel can
    // hold.
    const int32_t count = usedCount(channels[c].count);
    setCurveValue(c, float(count), 1.0f);
    for (int32_t k = 0; k < count; ++k) {
      // Coordinates are scaled to table units here: 0.5 becomes 512. Channel 1, point 2 uses types
      // 15 and 16.
      setCurveValue(3 + 8 * c + 2 * k, channels[c].points[2 * k], kCoordinateScale);
      setCurveValue(3 + 8 * c + 2 * k + 1, channels[c].points[2 * k + 1], kCoordinateScale);
    }
  }
  // Rebuilding at once makes isEnabled exact without waiting for a render.
  rebuildLut();
}

void zuToneCurve::setPointCount(int channel, int32_t count) {
  if (channel >= 0 && channel < 3) setCurveValue(channel, float(count), 1.0f);
}

void zuToneCurve::setPoint(int channel, int index, float x, float y) {
  // Without this check a bad index would spill into another channel's points, as the types run on
  // without gaps.
  if (channel < 0 || channel >= 3 || index < 0 || index >= 4) return;
  // The scaling is done before the call, so the scale passed is 1. Channel 2, point 1 uses types
  // 21 and 22.
  setCurveValue(3 + 8 * channel + 2 * index, x * kCoordinateScale, 1.0f);
  setCurveValue(3 + 8 * channel + 2 * index + 1, y * kCoordinateScale, 1.0f);
}
