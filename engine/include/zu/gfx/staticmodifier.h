#pragma once

// Static modifiers: post-effect tasks that can be switched on and off, know their kind and are
// applied to a source chosen at call time. The modifier stack chains them; the renderer reaches them
// through the kind-specific setters declared here once (a modifier of another kind ignores them),
// and the tone-curve modifier is also where a camera's post-effect piece hands its curves.

#include <cstdint>

#include "zu/amf/tonecurvetarget.h"
#include "zu/gfx/buffer.h"
#include "zu/gfx/toolkittask.h"

// Kind codes of the static modifiers; 1 (denoise) and 7 (light shaft) belong to the pass itself.
enum zuModifierType : int32_t {
  zuMODIFIER_COLORCORRECT = 0,
  zuMODIFIER_DENOISE = 1,
  zuMODIFIER_FXAA = 2,
  zuMODIFIER_GRADE = 3,
  zuMODIFIER_TONECURVE = 4,
  zuMODIFIER_VIGNETTE = 5,
  zuMODIFIER_NOISE = 6,
  zuMODIFIER_LIGHTSHAFT = 7,
  zuMODIFIER_RADIALBLUR = 8,
  zuMODIFIER_DIRECTIONALBLUR = 9,
};

class zuStaticModifier : public zuToolkitTask, public zu::amf::zuToneCurveTarget {
public:
  // The name of a kind the stack runs ("RadialBlur", "FXAA" ...); null for any other kind.
  static const char* stackName(int32_t type);

  ~zuStaticModifier() override;

  // Copies the modifier's parameters into its own block or into the pass's per-frame global
  // post-effect block; nothing by default.
  virtual void writeGlobalValues(uint8_t* /*globalValues*/) {}
  // Holds `src` as the source, then renders into `dst`.
  virtual void apply(zuDevice* device, zuContext* context, zuTexture* src, zuFramebuffer* dst);
  bool isEnabled() const override { return enabled_; }
  // Whether applying the modifier would change the image; a modifier that would not is skipped.
  virtual bool isEffective() const { return effective_; }
  virtual void setEnabled(bool enabled) { enabled_ = enabled; }
  virtual int32_t getType() const = 0;
  // The per-draw parameter buffer, one reference held on it (the same buffer again changes nothing).
  virtual void setDrawParameter(zuBuffer* buffer);
  zuBuffer* drawParameter() const { return drawParameter_.get(); }
  // The source alone, for an owner that renders the modifier itself.
  void setSource(zuTexture* texture) { setSrc(texture); }
  // Gives back the source and the draw parameters; a modifier with GPU objects of its own gives them
  // back too.
  void terminate() override;

  // Colour correction: the limits between the low, middle and high ranges, then per range (low,
  // middle, high, master) hue, saturation and brightness.
  virtual void setColorCorrectLimits(float /*low*/, float /*middle*/) {}
  virtual void setColorCorrectRange(int /*range*/, float /*hue*/, float /*saturation*/, float /*brightness*/) {}
  // Grade: the same limits, then per range white point, black point, lift, gain, offset and gamma.
  virtual void setGradeLimits(float /*low*/, float /*middle*/) {}
  virtual void setGradeRange(int /*range*/, float /*whitepoint*/, float /*blackpoint*/, float /*lift*/,
                             float /*gain*/, float /*offset*/, float /*gamma*/) {}
  // Film-grain noise.
  virtual void setNoise(float /*blendRatio*/, float /*scale*/, float /*lift*/) {}
  virtual void setVignette(float /*start*/, float /*end*/, float /*power*/, float /*alpha*/) {}
  // Radial blur: inner and outer radius, inner and outer scale, at the pass's render size.
  virtual void setRadialBlur(const float /*params*/[4], uint32_t /*width*/, uint32_t /*height*/) {}
  // Directional blur: direction x, y and scale; the mask's UV offset x, y and scale x, y; the render
  // size. The mask is named apart (an empty name for none).
  virtual void setDirectionalBlur(const float /*params*/[3], const float /*uvOffsetScale*/[4], uint32_t /*width*/,
                                  uint32_t /*height*/) {}
  virtual void setDirectionalBlurTexture(const char* /*name*/) {}

  // Tone curve: a preset's curve as a pack, or a channel's point count and points.
  void readToneCurve(const zuPackVar& /*curve*/) override {}
  void setPointCount(int /*channel*/, int32_t /*count*/) override {}
  void setPoint(int /*channel*/, int /*index*/, float /*x*/, float /*y*/) override {}

protected:
  bool enabled_ = true;
  bool effective_ = true;
  zuGrab<zuBuffer> drawParameter_;
};

