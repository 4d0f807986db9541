// The deferred pass's boxes: the sky box drawn around the eye, a second box and the list of forward
// boxes, made with the pass, set up with its shared table and released with it.

#include "zu/gfx/drawcontext.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/primitivebox.h"

zuPrimitiveBox* zuPBRRenderingPass::forwardBox(int32_t index) const {
  // Answers null for a negative or too large index, and before createBoxes_ has filled the list.
  return index >= 0 && size_t(index) < boxes_.size() ? boxes_[size_t(index)].get() : nullptr;
}

void zuPBRRenderingPass::createBoxes_() {
  boxA_ = std::make_unique<zuPrimitiveBox>();
  boxB_ = std::make_unique<zuPrimitiveBox>();
  for (int32_t i = 0; i < kForwardBoxCount; ++i) boxes_.push_back(std::make_unique<zuPrimitiveBox>());
}

void zuPBRRenderingPass::setupBoxes_(zuDevice* device) {
  // boxDevice_ is set only when the shared primitive set-up succeeded, so a repeated call skips it
  // and releaseBoxes_ undoes it just once.
  if (!boxDevice_ && zuPrimitive::initialize(device)) boxDevice_ = device;
  // Guarded by boxA_ because createBoxes_ appends: a second run would double the forward boxes.
  if (!boxA_) createBoxes_();
  boxA_->initialize(device, &sharedResources_, zuPrimitiveBox::kSky);
  boxA_->gather(this);
  boxB_->initialize(device, &sharedResources_, 2);
  for (auto& box : boxes_) {
    box->forward = true;
    box->initialize(device, &sharedResources_, zuPrimitiveBox::kBox);
  }
}

void zuPBRRenderingPass::releaseBoxes_() {
  // Takes out the sky box that setupBoxes_ gathered before it is terminated. The box objects
  // themselves stay, so setupBoxes_ can initialize them again.
  if (boxA_) boxA_->remove(this);
  for (zuPrimitiveBox* box : {boxA_.get(), boxB_.get()})
    if (box) box->terminate();
  for (auto& box : boxes_) box->terminate();
  if (boxDevice_) zuPrimitive::terminate(boxDevice_);
  boxDevice_ = nullptr;
}

void zuPBRRenderingPass::placeSkyBox_(zuDrawContext& drawContext) {
  if (!boxA_) return;
  // The size follows the near plane from 0.1 upwards: 0.1 gives 1.5 and 0.5 gives 7.5, while 0.05
  // gives plain 1.0.
  const float scale = zNear_ >= 0.1f ? 15.0f * zNear_ : 1.0f;
  zu::sg::zuMatrix& m = boxA_->transform;
  m = zu::sg::zuMatrix::identity();
  m.at(0, 0) = m.at(1, 1) = m.at(2, 2) = scale;
  for (int k = 0; k < 3; ++k) m.at(3, k) = drawContext.cameraPosition[k];
  boxA_->updateConstants(drawContext.context);
}

void zuPBRRenderingPass::rebindBoxes_(zuDrawContext& drawContext) {
  for (auto& box : boxes_) box->bindStageHolder(&drawContext);
}
