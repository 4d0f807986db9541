// The renderer's debug drawers and 3-D overlays; built in both engine builds (TOV_RODUVA has no
// debug-shape queue).
#include <cmath>

#include "zu/amf/actorpiece.h"
#include "zu/amf/scenegraphpiece.h"
#include "zu/foundation/log.h"
#include "zu/gfw/camerapiece.h"
#include "zu/gfw/debugdrawer.h"
#include "zu/gfw/debuggizmos.h"
#include "zu/gfw/debugrenderer.h"
#include "zu/gfw/renderer.h"
#include "zu/gfw/tooluiprimitive.h"
#include "zu/gfx/device.h"
#include "zu/gfx/gpuprofiler.h"
#include "zu/gfx/lightmanager.h"
#include "zu/gfx/model.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/rendertarget.h"
#include "zu/sg/traverser.h"

namespace zu::gfw {

// The debug-shape queue is made whether or not the device can draw the 3-D overlays, and replaces an
// earlier one (which leaves the drawer slot first); the shape renderer and its pass only with a
// geometry stage and a rendering pass.
void zuRenderer::createDebugDrawers() {
  zuDevice* d = device();
  ::zuPBRRenderingPass* p = pass();
  if (d && p && d->caps().caps[2] != 0 && !debugRenderer_) {
    DebugTarget* target = debugTargetFor(p->getOutputTexture(d));
    zuConstantBufferEvryFrame frame{};
    const zuBufferInitData init{&frame};
    debugFrameConstants_ = d->createConstantBuffer(sizeof(frame), &init, "zuConstantBufferEvryFrame");
    debugRenderingPass_.reset(new zuDebugRenderingPass);
    debugRenderer_.reset(new zuDebugRenderer);
    if (!target || !debugRenderer_->initialize(d, debugFrameConstants_.get(), target->renderPass.get()))
      zuLogError("<zuRenderer::enableRenderModule> zuDebugRenderer の初期化に失敗");
    debugRenderer_->registerOn(*debugRenderingPass_);
    toolUIRenderer_.reset(new zuToolUIPrimitive);
    if (!target || !toolUIRenderer_->initialize(d, debugFrameConstants_.get(), target->renderPass.get()))
      zuLogError("<zuRenderer::enableRenderModule> zuToolUIPrimitive の初期化に失敗");
    toolUIRenderer_->registerOn(*debugRenderingPass_);
  }
#ifndef TOV_RODUVA
  debugDrawer_.reset();
  debugDrawer_.reset(new zuDebugDrawer);
#endif
}

void zuRenderer::releaseDebugDrawers() {
#ifndef TOV_RODUVA
  debugDrawer_.reset();
#endif
  if (toolUIRenderer_) {
    if (debugRenderingPass_) toolUIRenderer_->unregisterFrom(*debugRenderingPass_);
    toolUIRenderer_->terminate();
  }
  toolUIRenderer_.reset();
  if (debugRenderer_) {
    if (debugRenderingPass_) debugRenderer_->unregisterFrom(*debugRenderingPass_);
    debugRenderer_->terminate();
  }
  debugRenderer_.reset();
  debugRenderingPass_.reset();
  debugFrameConstants_ = nullptr;
  debugTargets_.clear();
}

zuRenderer::DebugTarget* zuRenderer::debugTargetFor(zuTexture* output) {
  zuDevice* d = device();
  ::zuPBRRenderingPass* p = pass();
  if (!d || !p || !output) return nullptr;
  // The pass's picture is the render-size corner of its output (the texture has the reserve's size):
  // the overlays are drawn over that corner, so a target is made again when the render size changed.
  const uint32_t w = p->width(), h = p->height();
  auto found = debugTargets_.find(output);
  if (found != debugTargets_.end() && found->second.width == w && found->second.height == h) return &found->second;
  if (found != debugTargets_.end()) debugTargets_.erase(found);
  DebugTarget& target = debugTargets_[output];
  target.width = w;
  target.height = h;
  target.group.reset(d->createRenderTargetGroup(zuSIZE_RULE_FIXED, 1.0f, {0, 0, w, h, 0.0f, 1.0f}));
  target.group->setColorAttachment(0, output, 0, 0);
  target.toolUIIds = d->createTexture2D({output->getWidth(), output->getHeight(), 1, 1, zvkFormat::R32G32_UINT,
                                         zvkFormat::UNDEFINED, 1, 0, zuTextureUsage::DEFAULT,
                                         zuBindFlags::SHADER_RESOURCE | zuBindFlags::RENDER_TARGET, 0, 0,
                                         "zuRenderer.toolUIIds"},
                                        nullptr);
  target.group->setColorAttachment(1, target.toolUIIds.get(), 0, 0);
  target.group->setDepthAttachment(p->getDepthTexture(), 0, 0);
  target.renderPass.reset(d->createRenderPass(target.group.get(), {0, 0, 1}));
  target.framebuffer.reset(d->createFramebuffer(target.renderPass.get(), target.group.get()));
  return &target;
}

zuTexture* zuRenderer::toolUIIdTarget() {
  zuDevice* d = device();
  ::zuPBRRenderingPass* p = pass();
  if (!d || !p) return nullptr;
  const auto found = debugTargets_.find(p->getOutputTexture(d));
  return found == debugTargets_.end() ? nullptr : found->second.toolUIIds.get();
}

// The bounds record given for the frame, else the scene's own: the boxes go to the debug-shape queue
// for one frame, or, in the game's build, which has none, to the shape renderer as wire boxes.
void zuRenderer::drawSceneBounds(zu::sg::zuNode* root, const void* extraBounds) {
  const auto* bounds = static_cast<const zu::amf::zuSceneBounds*>(extraBounds);
  zu::amf::zuSceneBounds own;
  if (!bounds && root) {
    if (auto* scene = root->getPiece<zu::amf::zuSceneGraphPiece>()) bounds = scene->copyBounds(&own);
  }
  if (!bounds) return;
  for (const zuDebugBox& box : zuDebugBoundsBoxes(*bounds)) drawBoundsBox_(box);
}

// A box of the bounds overlays, for one frame: the debug-shape queue's in the engine build, the
// shape renderer's wire box in the game's build (which has no queue).
void zuRenderer::drawBoundsBox_(const zuDebugBox& box) {
#ifndef TOV_RODUVA
  // The queue's boxes span -1 to 1 along their axes.
  zu::sg::zuMatrix halfAxes = box.placement;
  for (int i = 0; i < 12; ++i) halfAxes.m[i] *= 0.5f;
  if (debugDrawer_) debugDrawer_->drawBox(halfAxes, false, box.colour, 0);
#else
  debugRenderer_->addWireBox(box.placement.m, box.colour);
#endif
}

// Each visible mesh's world box of every actor below root, as the scene's bounds are drawn.
void zuRenderer::drawMeshBounds(zu::sg::zuNode* root) {
  if (!root) return;
  zu::sg::zuTraverser walk(root);
  while (zu::amf::zuActorPiece* actor = walk.nextPiece<zu::amf::zuActorPiece>()) {
    const zu::gfx::scene::zuModel* model = actor->model();
    if (!model || model->getMeshCount() == 0) continue;
    for (const zuDebugBox& box : zuDebugMeshBoundsBoxes(*model)) drawBoundsBox_(box);
  }
}

void zuRenderer::drawNodeAxes(zu::sg::zuNode* root) {
  if (!root) return;
  zu::sg::zuTraverser walk(root);
  while (zu::amf::zuActorPiece* actor = walk.nextPiece<zu::amf::zuActorPiece>()) {
    const zu::gfx::scene::zuModel* model = actor->model();
    if (model && model->getHierarchyNodeCount() > 0)
      zuDrawDebugNodeAxes(*debugRenderer_, *model, settings_.jointAxisLength);
  }
}

void zuRenderer::drawLights_(zuCameraPiece* camera) {
  ::zuPBRRenderingPass* p = pass();
  if (!settings_.showLights || !debugRenderer_ || !camera || !p) return;
  zuGpuProfileScope profile(device() ? device()->getBackBufferContext() : nullptr, "zu::gfw::zuRenderer::drawLights_");
  zuDebugMarkerScope scope(device() ? device()->getBackBufferContext() : nullptr, "zu::gfw::zuRenderer::drawLights_");
  const zuVector& eye = camera->eye();
  const zuVector& aim = camera->aim();
  if (const zuLightManager* lights = p->getLightManager())
    zuDrawDebugLights(*debugRenderer_, *lights, {eye.x, eye.y, eye.z}, {aim.x, aim.y, aim.z}, camera->vfov(),
                      settings_.lightGizmoScale);
  zu::sg::zuMatrix inverseView = zu::sg::zuMatrix::identity();
  zu::sg::zuMatrixAffineInverse(camera->viewMatrix(), &inverseView);
  float ring[4];
  p->getRimLightRing(ring);
  bool switches[8];
  for (int i = 0; i < 8; ++i) switches[i] = p->rimLightSwitches()[i] != 0;
  zuDrawDebugRimLightRing(*debugRenderer_, p->rimLightColor(), ring, switches, inverseView, camera->vfov(),
                          settings_.lightGizmoScale);
}

// The light manager keeps no decal lights yet (its decal adds are empty forms until the decal-light
// steps land), so there is no volume to draw.
void zuRenderer::drawDecalLights_() {}

// The overlays the settings ask for, drawn over the pass's output with depth against its depth buffer.
void zuRenderer::drawDebug3D(zuCameraPiece* camera, zu::sg::zuNode* root, const void* extraBounds) {
  zuDevice* d = device();
  ::zuPBRRenderingPass* p = pass();
  if (!debugRenderer_ || !debugRenderingPass_ || !camera || !d || !p) return;
  zuContext* context = d->getBackBufferContext();
  if (!context || !context->work(context->currentIndex()).recording) return;
  zuGpuProfileScope profile(context, "zu::gfw::zuRenderer::drawDebug3D");
  zuDebugMarkerScope scope(context, "zu::gfw::zuRenderer::drawDebug3D");
  const zu::sg::zuMatrix view = camera->viewMatrix();
  zu::sg::zuMatrix inverseView = zu::sg::zuMatrix::identity();
  zu::sg::zuMatrixAffineInverse(view, &inverseView);
  const float fov = camera->vfov(), nearClip = camera->znear();
  const float aspect = p->height() ? float(p->width()) / float(p->height()) : 1.0f;
  const zuVector& eye = camera->eye();
  const zuVector& aim = camera->aim();
  if (settings_.showSceneBounds) drawSceneBounds(root, extraBounds);
  if (settings_.enableRenderAABB) drawMeshBounds(root);
  if (settings_.showJointAxes) drawNodeAxes(root);
  if (settings_.showAxisGizmo) zuDrawDebugAxesGizmo(*debugRenderer_, inverseView, fov, aspect, nearClip);
  if (settings_.showCameraTarget)
    zuDrawDebugCameraTarget(*debugRenderer_, {eye.x, eye.y, eye.z}, {aim.x, aim.y, aim.z}, inverseView, fov, nearClip);
  if (settings_.showLights) {
    // The main light as the camera's set-up handed it over; a direction of no length has no gizmo.
    const float* d = p->getLightDirection();
    const float* colour = p->getLightColor();
    const float length = d ? std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) : 0.0f;
    if (length > 0 && std::isfinite(length))
      zuDrawDebugLightDirection(*debugRenderer_, {d[0] / length, d[1] / length, d[2] / length}, colour, inverseView,
                                fov, aspect, nearClip);
  }
  // The cascades the pass kept this frame (it keeps them while its shadow switch B is on).
  for (uint32_t i = 0; i < p->shadowSplitCount(); ++i)
    zuDrawDebugShadowCascade(*debugRenderer_, i, p->shadowCascade(i));
  if (settings_.enableRenderGrid) zuDrawDebugGrid(*debugRenderer_);

  // The pass draws the camera's view with the render size's aspect: the shapes take the same, so
  // they lie over the scene they mark.
  zu::sg::zuMatrix projection = camera->projectionMatrix();
  projection.at(0, 0) /= aspect;
  zuConstantBufferEvryFrame frame{};
  const zu::sg::zuMatrix viewProjection = zu::sg::zuMatrixMultiply(view, projection);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) frame.viewProjection_g[c * 4 + r] = viewProjection.at(r, c);   // transposed
  frame.eye_g[0] = eye.x, frame.eye_g[1] = eye.y, frame.eye_g[2] = eye.z, frame.eye_g[3] = 1;
  frame.lookAt_g[0] = aim.x, frame.lookAt_g[1] = aim.y, frame.lookAt_g[2] = aim.z, frame.lookAt_g[3] = 1;
  context->updateBuffer(debugFrameConstants_.get(), 0, sizeof(frame), &frame);

  DebugTarget* target = debugTargetFor(p->getOutputTexture(d));
  if (!target) return;
  if (target->toolUIIds) context->clearTexture(target->toolUIIds.get(), zvkClearValue{}, {0, 1, 0, 1});
  zuDebugMarkerScope render(context, "debugRenderingPass_->render()");
  debugRenderingPass_->setFrameBuffer(target->framebuffer.get());
  debugRenderingPass_->render(d);
}

}  // namespace zu::gfw
