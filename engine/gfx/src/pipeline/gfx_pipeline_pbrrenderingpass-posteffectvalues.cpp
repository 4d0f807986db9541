// The post-effect block: the 64 slots the post-effect shaders read at constant slot 2, rebuilt from
// zero every full frame, so a slot whose effect is off holds zeros. The enabled effects write their
// own slots in a fixed order, then the pass writes those it owns and uploads the block in one piece.
// The shadow block of the frame goes up with it; with shadows frozen that is the block of the last
// unfrozen frame, which the pass keeps.

#include <array>
#include <cstring>

#include "zu/gfx/colorpicker.h"
#include "zu/gfx/sss.h"
#include "zu/gfx/toolkitresourceholder.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/drawcontext.h"
#include "zu/gfx/modifierstack.h"
#include "zu/gfx/motionblur.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/posteffectblock.h"
#include "zu/gfx/posteffectinputs.h"

namespace {

void writeParam0(uint8_t* block, int32_t slot, float x, float y, float z = 0.0f, float w = 0.0f) {
  zuPostEffectRecord record = zuPostEffectPS::read(block, slot);
  record.param0[0] = x, record.param0[1] = y, record.param0[2] = z, record.param0[3] = w;
  zuPostEffectPS::write(block, slot, record);
}

}  // namespace

const void* zuPBRRenderingPass::frameShadowBlock_(bool frozen) {
  if (frozen) return keptShadowBlock_;
  std::memcpy(keptShadowBlock_, shadowBlock_, kShadowBlockSize);
  return shadowBlock_;
}

bool zuPBRRenderingPass::isSSRAvailable_() const {
  const zuPBRRenderPath* path = currentPath_();
  return switchOn(zu::gfw::zuPassSwitch::SS_REFRACTION) && path && path->ssrResults_[path->ssrResultIndex_ & 1] && path->previousDepth_;
}

// The motion blur runs with its switch on and a view that keeps the previous frame's depth and a
// velocity map (the renderer keeps the switch off).
bool zuPBRRenderingPass::motionBlurRuns_() const {
  const zuPBRRenderPath* path = currentPath_();
  return switchOn(zu::gfw::zuPassSwitch::MOTION_BLUR) && path && path->previousDepth_ && path->velocityMap_;
}

void zuPBRRenderingPass::setupPostEffectValues_(zuDrawContext& drawContext, zuDevice* device,
                                                const void* shadowConstants) {
  uint8_t* block = postEffectParams_;
  std::memset(block, 0, kPostEffectParamsSize);
  using zu::gfw::zuPassSwitch;
  const bool ez = ezRenderingModeInForce_();

  if (drawContext.context && shadowConstants_ && shadowConstants)
    drawContext.context->updateBuffer(shadowConstants_.get(), 0, kShadowBlockSize, shadowConstants);

  if (switchOn(zuPassSwitch::SSAO) && !ez)
    if (auto* ssao = dynamic_cast<zuSSAOParameters*>(getTask(33))) ssao->writeGlobalValues(block, ssaoSettings_);

  // The subsurface blur's two records while its switch is on (the renderer keeps it off): the width
  // and blur limit, and the diffuse light's viewport over its texture.
  if (switchOn(zuPassSwitch::SSS))
    if (zuRenderBuffer* lighting = toolkitResources_ ? toolkitResources_->renderTarget(zuSSS::kDiffuseTarget) : nullptr)
      if (zuTexture* diffuse = lighting->attachment(0)) {
        const float w = float(lighting->getViewportWidth()), h = float(lighting->getViewportHeight());
        const float tw = float(diffuse->getWidth()), th = float(diffuse->getHeight());
        const zuPostEffectRecord record{{sssWidth_, sssBlurLimit_, 0.0f, 0.0f},
                                        {w / tw, h / th, (w - 1.0f) / tw, (h - 1.0f) / th},
                                        {}};
        zuPostEffectPS::write(block, zuPostEffectPS::kSubsurfaceX, record);
        zuPostEffectPS::write(block, zuPostEffectPS::kSubsurfaceY, record);
      }

  const bool reflections = isSSRAvailable_() && !ez;
  writeParam0(block, zuPostEffectPS::kScreenSpace, reflections ? 1.0f : 0.0f, ssaoColorBlendRatio_);
  if (reflections) {
    const zuPBRRenderPath* path = currentPath_();
    if (auto* ssr = dynamic_cast<zuSSRParameters*>(getTask(35)))
      ssr->writeGlobalValues(block, reserveWidth_, reserveHeight_, path->ssrResultIndex_, ssrHistoryReset_ != 0);
  }

  // The sky box follows the eye (scale 15 x near, or 1 below a near of 0.1).
  if (skyEnabled_ && viewKind_ != 3 && viewKind_ != 4 && viewKind_ != 13 && viewKind_ != 14) placeSkyBox_(drawContext);

  const bool capture = cubeCaptureRunning_ != 0;
  if (viewKind_ == 0) {
    if (switchOn(zuPassSwitch::BLOOM) && !capture) {
      if (lensFlareRuns_()) {
        if (auto* blur = dynamic_cast<zuHalfSizeBlurParameters*>(getTask(3))) {
          blur->setHalfSize(width_ / 2, height_ / 2);
          blur->writeGlobalValues(block, true);
        }
        writeParam0(block, zuPostEffectPS::kLensFlare, bloomValues_[2], bloomValues_[3],
                    float(width_ / 2) / float(reserveWidth_ / 2), float(height_ / 2) / float(reserveHeight_ / 2));
      }
      if (lensDirtEnabled_) writeParam0(block, zuPostEffectPS::kLensDirt, lensDirtScale_, 0.0f);
    }
    if (auto* shaft = dynamic_cast<zuLightShaftParameters*>(getTask(kLightShaftTask))) shaft->writeGlobalValues(block);
    if (motionBlurRuns_()) {
      auto* blur = static_cast<zuMotionBlur*>(getTask(kMotionBlurTask));
      blur->setQuality(device, int32_t(motionBlurQuality_));
      blur->setVelocityMap(device, currentPath_()->velocityMap_.get());
      blur->writeGlobalValues(block, motionBlurSampleCount_, motionBlurFront_, historyReset_ != 0, width_, height_,
                              reserveWidth_, reserveHeight_);
    }
    if (capture) writeParam0(block, zuPostEffectPS::kCubeFaceToneMap, 4.0f, 0.0f);
    else writeParam0(block, zuPostEffectPS::kToneMap, iblExposure_, displayGamma_);
    if (modifierStack_) modifierStack_->writeGlobalValues(block);
    writeParam0(block, zuPostEffectPS::kGamma, iblExposure_, capture ? 1.0f : displayGamma_);
    if (sraaEnabled_) writeParam0(block, zuPostEffectPS::kSRAA, sraaValues_[0], sraaValues_[1]);
  } else if (viewKind_ == 33) {
    if (sraaEnabled_) writeParam0(block, zuPostEffectPS::kSRAAEdge, sraaValues_[0], sraaValues_[1]);
  } else if (viewKind_ == 21) {
    if (idViewValue_ != 0) writeParam0(block, zuPostEffectPS::kObjectIdView, float(idViewValue_), 0.0f);
  }

  const float pickX = float(width_) * pickScales_[0], pickY = float(height_) * pickScales_[1];
  const float pickU = pickX / float(reserveWidth_), pickV = pickY / float(reserveHeight_);
  // The picked texel lies inside the render size whatever (u, v) the host gave.
  const std::array<uint32_t, 2> pickAt = zuColorPicker::pickPosition(pickScales_[0], pickScales_[1], width_, height_);
  if (colorPicking_) {
    writeParam0(block, zuPostEffectPS::kColorPick, pickU, pickV);
    if (auto* picker = dynamic_cast<zuColorPickerInputs*>(getTask(6)))
      picker->setPickSize(0, int32_t(pickAt[0]), int32_t(pickAt[1]));
  }
  if (objectIdPick_) {
    writeParam0(block, zuPostEffectPS::kObjectIdPick, pickU, pickV);
    if (auto* picker = dynamic_cast<zuColorPickerInputs*>(getTask(6)))
      picker->setPickSize(1, int32_t(pickAt[0]), int32_t(pickAt[1]));
  }
  if (histogramShown_) writeParam0(block, zuPostEffectPS::kHistogram, histogramRange_[0], histogramRange_[1]);

  if (zuContext* context = device ? device->getBackBufferContext() : nullptr; context && postEffectConstants_)
    context->updateBuffer(postEffectConstants_.get(), 0, kPostEffectParamsSize, block);
}

// ---- Values the renderer sets on the glare task ----------------------------------

void zuPBRRenderingPass::setGlareType(int32_t type) {
  auto* glare = dynamic_cast<zuGlareInputs*>(getTask(19));
  if (!glare || glare->type == type) return;
  glare->rebuild.exchange(1);
  glare->type = type;
}

void zuPBRRenderingPass::setGlareScale(float scale) {
  if (auto* glare = dynamic_cast<zuGlareInputs*>(getTask(19))) glare->scale = scale;
}

void zuPBRRenderingPass::setGlareBrightScale(float scale) {
  if (auto* glare = dynamic_cast<zuGlareInputs*>(getTask(19))) glare->brightScale = scale;
}
