#pragma once

// The tone curve, the stack's modifier of kind 4, and the pass's colour profile (the same class in
// table mode): each colour channel remapped through a 1024-entry table, a 1024 x 1 RGBA32F texture
// ("zuTexture.1dTone") sampled linearly at (value, 0.5). In curve mode the table is built from three
// curves (red, green, blue) through up to four control points each, in table units 0 to 1024, by the
// Lagrange polynomial through the points, and applied on the pixels whose object's mask has the
// tone-curve bit; in table mode it is handed in whole and applied everywhere. A table that is the
// identity (every entry within half a step of i / 1023) makes the modifier report itself disabled,
// so it costs no draw. The table is rebuilt at the render after a curve value changed and uploaded
// whole after a rebuild or a new table.
//
// Curve values arrive by number (setCurveValue): 0-2 the point counts of red, green and blue, then
// 3 + 8 channel + 2 point + coordinate (x 0, y 1) for the 24 coordinates. A count outside 0-4 is
// stored as given and taken as clamped to 0-4 wherever it is used.

#include <cstdint>

#include "zu/gfx/deviceobject.h"
#include "zu/gfx/staticmodifier.h"
#include "zu/gfx/texture.h"

class zuPipeline;

class zuToneCurve final : public zuStaticModifier {
public:
  static constexpr int32_t kLutSize = 1024;
  static constexpr float kStep = 0.0009775171f;         // 1 / 1023
  static constexpr float kIdentityTolerance = 0.00048875855f;   // half a step
  static constexpr float kCoordinateScale = 1024.0f;    // camera coordinates 0-1 to table units
  // The holder's pixel shaders "tonecurve" (curve mode) and "lut1d" (table mode).
  static constexpr int32_t kCurvePixelShader = 85, kLutPixelShader = 84;

  // One channel's curve: four control points (x, y) and the count.
  struct Curve {
    float points[8];
    int32_t count;
  };

  // The count as every use takes it: within 0 to 4.
  static int32_t usedCount(int32_t count);
  // The channel's entries: the Lagrange polynomial through the first usedCount points (a point
  // whose x repeats an earlier one left out), ordered by x, at x = i, times 1 / 1023, cut to 0 below.
  static void evaluate(const Curve& curve, float out[kLutSize]);
  // Whether every entry's red, green and blue is within half a step of i / 1023.
  static bool isIdentity(const float* lut);

  explicit zuToneCurve(bool lutMode = false);
  ~zuToneCurve() override;

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;
  int32_t getType() const override { return zuMODIFIER_TONECURVE; }
  // While a rebuild is pending or the table is not the identity.
  bool isEnabled() const override;

  void setCurveValue(int32_t type, float value, float scale);
  void rebuildLut();
  // Copies 1024 RGBA entries (null: zeros); answers whether the table is the identity.
  bool setLut(const float* table);

  // The renderer's hand-over: a preset's curve as a pack (counts limited to 4, a channel it does not
  // name given no points, coordinates times 1024, then rebuilt), and the per-frame counts and points
  // (coordinates 0-1).
  void readToneCurve(const zuPackVar& curve) override;
  void setPointCount(int channel, int32_t count) override;
  void setPoint(int channel, int index, float x, float y) override;

  const Curve& curve(int channel) const { return curves_[channel]; }
  const float* lut() const { return lut_; }
  bool lutMode() const { return lutMode_; }
  bool identity() const { return identity_; }
  bool uploadPending() const { return uploadPending_; }
  bool rebuildPending() const { return rebuildPending_; }
  zuTexture* lutTexture() const { return tone1DLutTexture_.get(); }
  zuPipeline* pipeline() const { return pipeline_.get(); }

private:
  zuRenderStateSet* stateSets_ = nullptr;
  zuToolkitResourceHolder* resHolder_ = nullptr;
  zuDeviceObjectOwner<zuPipeline> pipeline_;
  zuGrab<zuTexture> tone1DLutTexture_;
  bool curveEnabled_ = true;
  bool identity_ = false;
  bool uploadPending_ = false;
  bool rebuildPending_ = false;
  bool lutMode_;
  float lut_[kLutSize * 4];
  Curve curves_[3] = {};
};
