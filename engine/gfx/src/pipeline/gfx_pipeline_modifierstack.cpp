/*
 * Runs a list of image modifiers one after another, each reading the image the one before it
 * produced. initialize must come first, because createModifier passes the stored state sets and
 * resource holder on to the modifiers it makes, and render takes its two work buffers from that
 * holder. addModifier appends, so the order of adding is the order of rendering. The stack keeps
 * what it added until releaseAll hands it to the releaser.
 */
#include "zu/gfx/modifierstack.h"

#include "zu/gfx/colorcorrector.h"
#include "zu/gfx/colorgrade.h"
#include "zu/gfx/device.h"
#include "zu/gfx/directionalblurmodifier.h"
#include "zu/gfx/fxaa.h"
#include "zu/gfx/gpuprofiler.h"
#include "zu/gfx/noise.h"
#include "zu/gfx/radialblur.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/tonecurve.h"
#include "zu/gfx/toolkitresourceholder.h"
#include "zu/gfx/vignette.h"

zuModifierStack::~zuModifierStack() {
  // A stack dropped without releaseAll still gives its modifiers back.
  if (!modifiers_.empty()) releaseAll();
}

bool zuModifierStack::initialize(zuDevice*, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  stateSets_ = states;
  resHolder_ = holder;
  return true;
}

zuStaticModifier* zuModifierStack::createModifier(zuDevice* device, int32_t type) {
  // Types without a stack name are refused before anything is allocated; the caller gets null and
  // addModifier leaves the list as it was.
  if (!zuStaticModifier::stackName(type)) return nullptr;
  zuStaticModifier* modifier = nullptr;
  switch (type) {
    case zuMODIFIER_COLORCORRECT: modifier = new zuColorCorrector; break;
    case zuMODIFIER_FXAA: modifier = new zuFXAA; break;
    case zuMODIFIER_GRADE: modifier = new zuColorGrade; break;
    case zuMODIFIER_TONECURVE: modifier = new zuToneCurve(false); break;
    case zuMODIFIER_VIGNETTE: modifier = new zuVignette; break;
    case zuMODIFIER_NOISE: modifier = new zuNoise; break;
    case zuMODIFIER_RADIALBLUR: modifier = new zuRadialBlur; break;
    case zuMODIFIER_DIRECTIONALBLUR: modifier = new zuDirectionalBlur; break;
    default: return nullptr;
  }
  modifier->initialize(device, stateSets_, resHolder_);
  return modifier;
}

zuStaticModifier* zuModifierStack::addModifier(zuDevice* device, int32_t type) {
  zuStaticModifier* modifier = createModifier(device, type);
  if (modifier) modifiers_.push_back(modifier);
  return modifier;
}

zuTexture* zuModifierStack::render(zuDevice* device, zuContext* context, zuTexture* src) {
  zuDoubleBuffer* buffer = resHolder_ ? resHolder_->getDoubleBuffer(0) : nullptr;
  zuTexture* running = src;
  if (!buffer) return running;
  for (zuStaticModifier* modifier : modifiers_) {
    if (!modifier->isEnabled() || !modifier->isEffective()) continue;
    // Flipping the index keeps the target apart from the buffer the previous modifier wrote: from
    // index 0, the first modifier that runs draws into buffer 1, the second reads that and draws
    // into buffer 0. Skipped modifiers do not flip.
    buffer->current_ = buffer->current_ == 0 ? 1 : 0;
    zuRenderBuffer* target = buffer->buffers_[buffer->current_].get();
    const char* name = zuStaticModifier::stackName(modifier->getType());
    if (!name) name = "Unknown Static Modifier";
    {
      zuGpuProfileScope profile(context, name);
      zuDebugMarkerScope marker(context, name);
      if (modifier->getType() != zuMODIFIER_FXAA) modifier->setDrawParameter(drawParameter_);
      modifier->apply(device, context, running, target ? target->framebuffer() : nullptr);
    }
    running = target ? target->attachment(0) : nullptr;
  }
  return running;
}

void zuModifierStack::writeGlobalValues(uint8_t* globalValues) {
  // Only isEnabled is asked here, not isEffective, so an enabled modifier that render skips still
  // writes its values.
  for (zuStaticModifier* modifier : modifiers_)
    if (modifier->isEnabled()) modifier->writeGlobalValues(globalValues);
}

bool zuModifierStack::releaseAll() {
  // The collector runs each one's terminate and then its destructor.
  for (zuStaticModifier* modifier : modifiers_) zuHandToReleaser(modifier);
  // Emptying the list keeps the destructor from handing the same modifiers over a second time.
  modifiers_.clear();
  return true;
}
