/*
 * Runs a screen modifier by storing its source texture and then rendering into a framebuffer, and
 * maps modifier types to names.
 */
#include "zu/gfx/staticmodifier.h"

const char* zuStaticModifier::stackName(int32_t type) {
  switch (type) {
    case zuMODIFIER_COLORCORRECT: return "ColorCorrect";
    case zuMODIFIER_FXAA: return "FXAA";
    case zuMODIFIER_GRADE: return "Grade";
    case zuMODIFIER_TONECURVE: return "ToneCurve";
    case zuMODIFIER_VIGNETTE: return "Vignette";
    case zuMODIFIER_NOISE: return "Noise";
    case zuMODIFIER_RADIALBLUR: return "RadialBlur";
    case zuMODIFIER_DIRECTIONALBLUR: return "DirectionalBlur";
    // An unknown type gives null, so test the result before using it as a string.
    default: return nullptr;
  }
}

zuStaticModifier::~zuStaticModifier() = default;

void zuStaticModifier::apply(zuDevice* device, zuContext* context, zuTexture* src, zuFramebuffer* dst) {
  // render takes no source argument, so the source has to be set first.
  setSrc(src);
  render(device, context, dst);
}

void zuStaticModifier::setDrawParameter(zuBuffer* buffer) {
  if (buffer == drawParameter_.get()) return;
  drawParameter_ = buffer;   // takes a reference on the new buffer, gives back the old one's
}

void zuStaticModifier::terminate() {
  setSrc(nullptr);
  drawParameter_ = nullptr;
}
