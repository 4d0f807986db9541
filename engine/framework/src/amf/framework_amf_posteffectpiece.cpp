// Includes the renderer interface, which differs per build (TOV_RODUVA): compiled once per engine build.
#include "zu/amf/posteffectpiece.h"

#include "zu/gfw/cameraparameters.h"
#include "zu/gfw/cameraproperties.h"
#include "zu/gfw/camerapiece.h"
#include "zu/gfw/iblselector.h"
#include "zu/gfw/renderer.h"
#include "zu/gfw/tonecurvepreset.h"
#include "zu/sg/node.h"
#include "zu/sg/propertydatabase.h"

using zu::gfw::zuCameraParameters;

namespace zu::amf {

zuPostEffectPiece::zuPostEffectPiece() : params_(new zuCameraParameters()) {
  ensurePropertyTable<zuPostEffectPiece>();
  setName(zuInternedString("postEffect"));
}

zuPostEffectPiece::~zuPostEffectPiece() {
  presetName_ = zuInternedString();
  pendingToneCurve_ = zuPackVar();
  pendingIblName_ = zuInternedString();
  params_.reset();
}

zuGrab<zuPostEffectPiece> zuPostEffectPiece::create() { return zuGrab<zuPostEffectPiece>(new zuPostEffectPiece()); }

// Looks only at the node that owns this piece, so it gives null before the piece is attached as
// well as when the node has no camera.
zu::gfw::zuCameraPiece* zuPostEffectPiece::findCameraPiece() const {
  return owner() ? owner()->getPiece<zu::gfw::zuCameraPiece>() : nullptr;
}

// Overwrites the parameter block itself and keeps no copy of the old values, so clearing
// lowQuality_ later does not bring them back. A preset loaded afterwards can switch features on
// again until this is called once more.
void zuPostEffectPiece::applyLowQuality() {
  if (!lowQuality_) return;
  zuCameraParameters& p = *params_;
  p.enablePointLightShadowMap = false;
  p.enableTexturedLightShadowMap = false;
  p.enableLensFlare = false;
  p.enableSSRefrection = false;
  p.enableSSS = false;
  p.enableSSAO = false;
  p.enableMotionBlur = false;
  p.enableHSLFog = false;
  p.motionBlurEnableFrontBlur = false;
  p.enableShadowBlur = false;
  p.enableLensDirt = false;
  p.enableDenoise = false;
  p.enableSRAA = false;
  p.enableVolumetricFog = false;
  p.enableLightShaft = false;
  p.bloomQuality = 1;
  p.dofQuality = 3;
}

void zuPostEffectPiece::setPendingToneCurve(const zuPackVar& curve) {
  // A curve that is not ok also discards one still waiting from an earlier call.
  pendingToneCurve_ = curve.isok() ? curve.copyToMemory() : zuPackVar();
}

void zuPostEffectPiece::applyIblSelection(zu::gfw::zuIRenderer* renderer) {
  // Without a renderer the pending name is left alone and can still be resolved by a later call.
  if (renderer) renderer->selectIBL(resolveIblSelection(renderer->getIBLList()));
}

int32_t zuPostEffectPiece::resolveIblSelection(zu::gfw::zuIBLSelector* list) {
  // A preset's IBL name becomes the index of its entry (-1 for none) once there is a list.
  if (list && !pendingIblName_.isNull()) params_->iblTextureIndex = list->findIndex(pendingIblName_.str());
  pendingIblName_ = zuInternedString();
  // With no name pending this is the index already in the block, so repeated calls give the same
  // result.
  return params_->iblTextureIndex;
}

void zuPostEffectPiece::applyToneCurve(zuToneCurveTarget* target) {
  // Leaves both the pending curve and the changed flag as they are, so they still apply once a
  // target exists.
  if (!target) return;
  if (pendingToneCurve_.isok()) {
    // A null curve stands for none: the effect keeps its own.
    if (!pendingToneCurve_.isNull()) zu::gfw::applyPresetToneCurve(target, pendingToneCurve_);
    pendingToneCurve_ = zuPackVar();
  }
  // The block's own curve comes after the preset's, so its points are the last written when both
  // are due.
  zuCameraParameters& p = *params_;
  if (!p.toneCurveChanged) return;
  p.toneCurveChanged = false;
  for (int channel = 0; channel < 3; ++channel) {
    const int32_t count = p.toneCurveCount(channel);
    // The count is set before the points. Each point is a pair of neighbouring floats: with a
    // count of 3, point 2 is read from elements 4 and 5.
    target->setPointCount(channel, count);
    for (int j = 0; j < count; ++j)
      target->setPoint(channel, j, p.toneCurve[channel].points[2 * j], p.toneCurve[channel].points[2 * j + 1]);
  }
}

void zuPostEffectPiece::registerProperties(zu::sg::zuPropertyTable* table) {
  zu::gfw::registerCameraProperties(table);
  zu::gfw::registerCameraProperties2(table);
}

}  // namespace zu::amf
