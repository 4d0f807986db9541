/*
 * Holds the camera the scene is currently seen through and offers it as the property
 * "currentCamera". Outside, the camera is named by its node: the getter hands out the camera's
 * owner, and the setter looks for a camera piece on the node it is given. Both go through
 * getCurrentCamera and setCurrentCamera, which keep one counted reference.
 */
#include "zu/amf/scenerendererpiece.h"

#include "zu/foundation/log.h"
#include "zu/gfw/camerapiece.h"
#include "zu/pack/packwriter.h"
#include "zu/pack/uispec.h"
#include "zu/sg/node.h"

using zu::gfw::zuCameraPiece;
using zu::sg::zuMatter;
using zu::sg::zuNode;
using zu::sg::zuPropertyDescriptor;

namespace zu::amf {

zuSceneRendererPiece::zuSceneRendererPiece() {
  ensurePropertyTable<zuSceneRendererPiece>();
  setName(zuInternedString("scenerenderer"));
}

zuSceneRendererPiece::~zuSceneRendererPiece() { currentCamera_.reset(); }

zuGrab<zuSceneRendererPiece> zuSceneRendererPiece::create() {
  return zuGrab<zuSceneRendererPiece>(new zuSceneRendererPiece());
}

zuCameraPiece* zuSceneRendererPiece::getCurrentCamera() {
  // The reference keeps a camera object alive after it has been taken off its node. Such a camera
  // is dropped here, at the next read, so callers get null and not a camera without an owner.
  if (currentCamera_ && !currentCamera_->owner()) currentCamera_.reset();
  return currentCamera_.get();
}

void zuSceneRendererPiece::setCurrentCamera(zuCameraPiece* camera) {
  // Setting the same camera again ends here, so the log line below marks real changes only.
  if (camera == currentCamera_.get()) return;
  zuLogDebug("<camera changed> %s", camera ? camera->path().str() : "(none)");
  currentCamera_ = zuGrab<zuCameraPiece>(camera);
}

namespace {

zuSceneRendererPiece* asSceneRenderer(zuMatter* m) { return zuMatter::cast<zuSceneRendererPiece>(m); }

zuPackVar currentCameraGetter(zuMatter* o, const zuPropertyDescriptor*) {
  zuSceneRendererPiece* r = asSceneRenderer(o);
  if (!r) return zuPackVar();
  zuCameraPiece* camera = r->getCurrentCamera();
  return zu::sg::zuMatterRefValue(camera ? camera->owner() : nullptr);
}

// Addresses in the value are resolved through the registry of live matters only; a value that names
// no node with a camera clears the current camera.
void currentCameraSetter(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& v) {
  zuSceneRendererPiece* r = asSceneRenderer(o);
  if (!r) return;
  zuGrab<zuMatter> object;
  zuCameraPiece* camera = nullptr;
  if (zuMatter::fromPack(v, &object) == 0) {
    // A value that resolves to something other than a node, or to a node without a camera, leaves
    // camera null and so clears the current one.
    if (zuNode* node = zuMatter::cast<zuNode>(object.get())) camera = node->getPiece<zuCameraPiece>();
  }
  r->setCurrentCamera(camera);
}

zuPackVar pathSpec(zuMatter*, const zuPropertyDescriptor*) { return zuUiSpec::path(); }

}  // namespace

void zuSceneRendererPiece::registerProperties(zu::sg::zuPropertyTable* table) {
  zuPropertyDescriptor d("currentCamera", zu::sg::zuPropertyType::MATTER, currentCameraGetter, currentCameraSetter);
  d.label = zuInternedString("プレイ中に使われているカメラのパス");
  d.uiSpec = pathSpec;
  table->add(d);
}

}  // namespace zu::amf
