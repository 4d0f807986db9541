// The frame's global shader values: the current view's camera, the frame block every shader of the
// pass reads at constant slot 0, and the effects kit's view of the camera.
//
// Previous matrices: each path remembers the renderer frame it was last rendered in, so the first
// rendering of a path in a frame moves its current matrices into the previous ones, whichever paths
// were rendered before it in that frame, and a second rendering in the same frame moves nothing. The
// previous view-projection and the previous inverse view both describe that previous frame.
//
// Time: the ticks accumulate in 64 bits once per renderer frame; the shaders get the seconds within
// the current hour, which keep a float's precision (the value jumps back to 0 once an hour).

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zu/foundation/vectormath.h"
#include "zu/fx/spfx.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/drawcontext.h"
#include "zu/gfx/gpuprofiler.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/posteffectinputs.h"
#include "zu/gfx/projection.h"
#include "zu/gfx/rendertarget.h"
#include "zu/tov/tov.h"

using zu::sg::zuMatrix;

namespace {

constexpr float kPi = 3.14159265358979f;

// A zero vector comes back as zero instead of being divided by its length, so an unset light
// direction puts no NaN into the frame block.
zuVector3 normalize(zuVector3 a) {
  const float length = std::sqrt(zuDot(a, a));
  return length > 0.0f ? zuVector3{a.x / length, a.y / length, a.z / length} : zuVector3{0.0f, 0.0f, 0.0f};
}
zuVector3 vec3(const float* v) { return {v[0], v[1], v[2]}; }

// Right-handed look-at: the camera looks along -z.
zuMatrix lookAt(zuVector3 eye, zuVector3 aim, zuVector3 up) {
  zuMatrix m;
  zuMakeLookAt(&m, &eye.x, &aim.x, &up.x);
  return m;
}

// Element (r, c) lands in out[c * 4 + r], so at(3, 0) goes to out[3]. The frame block and the task
// matrices take this layout, while the draw context and the effects kit get the matrices
// untransposed.
void transposeInto(const zuMatrix& m, float* out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[c * 4 + r] = m.at(r, c);
}

void copy4(const float* from, float* to) { std::memcpy(to, from, 16); }

// Cube-capture faces: the direction the face looks along and its up vector.
struct CubeFace {
  zuVector3 direction, up;
};
// cubeFace_ indexes this table, so the order of the rows decides which way each face looks. The
// two vertical faces take their up vector along z, because an up of +y would be parallel to the
// look direction and leave the look-at without a sideways axis.
constexpr CubeFace kCubeFaces[6] = {
    {{-1, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}},  {{0, 1, 0}, {0, 0, -1}},
    {{0, -1, 0}, {0, 0, 1}}, {{0, 0, 1}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}},
};

bool isOneOf(int32_t kind, std::initializer_list<int32_t> kinds) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

}  // namespace

// Works for the current view of the current path. With a null upload the matrices, counters and
// draw context are still updated, but the constant buffer, the tasks, previousCamera_ and
// newFrame_ keep what they had.
void zuPBRRenderingPass::setupGlobalShaderValues_(zuContext* upload, zuDrawContext& drawContext) {
  zuPBRRenderPath* path = currentPath_();
  if (!path) return;
  zuPBRPathView& view = path->views_[currentView_];

  // The camera of the frame.
  zuVector3 eye = vec3(view.eye), aim = vec3(view.aim), up = vec3(view.up);
  float fieldOfView = fieldOfView_;
  float aspect = height_ ? float(width_) / float(height_) : 1.0f;
  if (cubeCaptureRunning_) {
    // 90 degrees in radians; with an aspect of 1, six such views meet at their edges and cover
    // every direction once.
    fieldOfView = 1.5707964f;
    aspect = 1.0f;
    // A face index outside the table leaves the view's own aim and up in use.
    if (cubeFace_ >= 0 && cubeFace_ < kCubeFaceCount) {
      const CubeFace& face = kCubeFaces[cubeFace_];
      // The look-at wants a point, not a direction, so the face direction is added to the eye: eye
      // (2, 3, 4) with face 2 aims at (2, 4, 4).
      aim = {eye.x + face.direction.x, eye.y + face.direction.y, eye.z + face.direction.z};
      up = face.up;
    }
  }
  const zuMatrix V = lookAt(eye, aim, up);
  zuMatrix P;
  zuMakePerspective(&P, fieldOfView, aspect, zNear_, zFar_);

  const bool firstInFrame = path->lastFrameNumber_ != int64_t(frameNumber_);
  if (firstInFrame) {
    // Has to run before the new matrices are stored below; afterwards the previous matrices would
    // equal the current ones and camera motion would vanish.
    view.previousViewMatrix = view.viewMatrix;
    view.previousProjectionMatrix = view.projectionMatrix;
    path->lastFrameNumber_ = frameNumber_;
  }
  view.viewMatrix = V;
  view.projectionMatrix = P;

  const zuMatrix VP = zu::sg::zuMatrixMultiply(V, P);
  zuMatrix Vinv;
  zu::sg::zuMatrixInverse(V, &Vinv);
  // After a history reset the previous matrices stay equal to the current ones, so a still point
  // reprojects onto itself and no stale camera enters the frame.
  zuMatrix previousVP = VP, previousVinv = Vinv;
  if (!historyReset_) {
    previousVP = zu::sg::zuMatrixMultiply(view.previousViewMatrix, view.previousProjectionMatrix);
    zu::sg::zuMatrixInverse(view.previousViewMatrix, &previousVinv);
  }

  // The block, in its fields' order.
  zuConstantBufferEvryFrame block{};
  block.deciamals_g[0] = shadowsEnabled_ ? 1u : 0u;
  transposeInto(V, block.view_g);
  transposeInto(P, block.projection_g);
  transposeInto(VP, block.viewProjection_g);
  transposeInto(Vinv, block.viewInverse_g);
  transposeInto(previousVP, block.prevViewProjection_g);
  transposeInto(previousVinv, block.prevViewInverse_g);
  copy4(view.eye, block.eye_g);
  copy4(view.aim, block.lookAt_g);
  // The shaders get the path's light direction at unit length and reversed: a stored (0, 2, 0)
  // arrives pointing along -y.
  const zuVector3 towardLight = normalize(vec3(path->lightDirection_));
  block.lightDir_g[0] = -towardLight.x, block.lightDir_g[1] = -towardLight.y, block.lightDir_g[2] = -towardLight.z;
  // Copies the bits, not the number: a word of 1 does not become 1.0f, so a reader has to
  // reinterpret the component as an integer.
  std::memcpy(&block.lightDir_g[3], &path->lightWord_, 4);
  // For these view kinds the colour stays at the zeros the block was initialised with.
  if (!isOneOf(viewKind_, {10, 11, 15, 16})) copy4(path->lightColor_, block.lightColor_g);
  const float w = float(width_), h = float(height_), rw = float(reserveWidth_), rh = float(reserveHeight_);
  block.screenSize_g[0] = w, block.screenSize_g[1] = h, block.screenSize_g[2] = 1.0f / w, block.screenSize_g[3] = 1.0f / h;
  block.screenReserveSize_g[0] = rw, block.screenReserveSize_g[1] = rh;
  block.screenReserveSize_g[2] = 1.0f / rw, block.screenReserveSize_g[3] = 1.0f / rh;
  // % keeps the sign of the dividend, so the period is added and the remainder taken again: a
  // total of -1 gives the period minus 1, never a negative time.
  const int64_t withinHour = ((totalTicks_ % kShaderTimePeriodTicks) + kShaderTimePeriodTicks) % kShaderTimePeriodTicks;
  // There are 60000 ticks in a second, so a frame of 1000 ticks yields about 0.0167. The product
  // is formed in double and narrowed last.
  block.time_g[0] = float(double(frameTicks_) * (1.0 / 60000.0));
  block.time_g[1] = float(double(withinHour) * (1.0 / 60000.0));
  // Without this guard, a frame that renders three times with 1000 ticks would advance the clock
  // by 3000.
  if (tickedFrame_ != int64_t(frameNumber_)) {
    totalTicks_ += frameTicks_;
    tickedFrame_ = frameNumber_;
  }
  // Counts calls of this method, not frames: two renderings in the same frame see different
  // values.
  block.deciamals_g[1] = uint32_t(renderCounter_);
  ++renderCounter_;
  block.qualitySwitch_g[0] = isOneOf(viewKind_, {3, 4, 13, 14}) ? 0.0f : 1.0f;
  block.qualitySwitch_g[1] = specularEnabled_ ? 1.0f : 0.0f;
  block.qualitySwitch_g[2] = iblReflectionIntensity_;
  block.qualitySwitch_g[3] = iblAmbientIntensity_;
  block.cameraParam_g[0] = fieldOfView, block.cameraParam_g[1] = aspect;
  block.cameraParam_g[2] = zNear_, block.cameraParam_g[3] = zFar_;
  // Needs zFar_ to differ from zNear_.
  block.cameraParamPreCalc_g[0] = 1.0f / (zFar_ - zNear_);
  block.cameraParamPreCalc_g[1] = std::tan(fieldOfView * 0.5f);
  block.cameraParamPreCalc_g[3] = 1.0f;
  static constexpr float kBlurSamples[3] = {20.0f, 15.0f, 10.0f};
  // The table is for a height of 720 and scales with the real one: quality 0 gives 20 at 720 lines
  // and 40 at 1440. Qualities above 2 use the last entry.
  block.motionBlurParam_g[0] = kBlurSamples[std::min(motionBlurQuality_, 2u)] * h * (1.0f / 720.0f);
  // The shutter angle as a share of a full turn, at most 1: 180 degrees gives 0.5. It is 0 on a
  // history reset, when there is no earlier frame to blur from.
  block.motionBlurParam_g[1] = historyReset_ ? 0.0f : std::min(motionBlurShutterAngle_ * (1.0f / 360.0f), 1.0f);

  // The draw context's camera and light.
  zuMatrix lightView, cascade, lightViewInverse;
  float lightPosition[4], splits[2], diagonal, nearDistance, farDistance, ones[4], origin[4];
  computeShadowMatrices_(1, &lightView, &cascade, splits, &diagonal, &nearDistance, &farDistance, lightPosition, ones,
                         origin);
  zu::sg::zuMatrixInverse(lightView, &lightViewInverse);
  drawContext.frameNumber = uint32_t(frameNumber_);
  drawContext.sceneCommonResources = sceneCommonResources_;
  drawContext.renderStates = &renderStates_;
  drawContext.viewMatrix = V;
  drawContext.inverseViewMatrix = Vinv;
  drawContext.projectionMatrix = P;
  drawContext.lightViewMatrix = lightView;
  drawContext.inverseLightViewMatrix = lightViewInverse;
  // Undoes the light view first and then applies the cascade matrix, the same left-to-right order
  // as V times P above.
  drawContext.lightToCascadeMatrix = zu::sg::zuMatrixMultiply(lightViewInverse, cascade);
  copy4(view.eye, drawContext.cameraPosition);
  copy4(lightPosition, drawContext.lightPosition);

  if (!upload) return;
  upload->beginCommand(nullptr, 0);
  {
    // The inner braces end this scope object's lifetime before endCommand(), while the context is
    // still recording.
    zuGpuProfileScope scope(upload, "zuPBRRenderingPass.setupGlobalShaderValues_.updateBuffer");
    if (everyFrameConstants_) upload->updateBuffer(everyFrameConstants_.get(), 0, sizeof block, &block);

    // The depth tasks' hand-off, with the scaled-depth projection.
    zuMatrix scaled;
    zuMakePerspectiveScaledDepthUpright(&scaled, fieldOfView, aspect, zNear_, zFar_);
    float viewScaled[16], viewT[16], scaledT[16];
    transposeInto(zu::sg::zuMatrixMultiply(V, scaled), viewScaled);
    transposeInto(V, viewT);
    transposeInto(scaled, scaledT);
    // previousCamera_ still holds the values of an earlier rendering here, matching the previous
    // inverse view. The cast gives null for an absent task or one without this interface, and the
    // hand-off is then skipped.
    if (auto* depth = dynamic_cast<zuCurrentDepthInputs*>(getTask(kCalcCurrentDepthTask)))
      depth->setReprojection(block.prevViewInverse_g, viewScaled, path->previousCamera_, width_, height_);
    if (auto* culling = dynamic_cast<zuHiZCullingInputs*>(getTask(kHiZOcclusionCullingTask)))
      culling->setMatrices(viewT, scaledT);

    // On a reset the velocity map is filled with one constant colour, so velocities written before
    // the reset are not read as motion.
    if (historyReset_ && path->velocityMap_)
      if (zuRenderTargetGroup* group = path->velocityMap_->renderTargetGroup()) {
        zvkClearValue clear{};
        clear.color[0] = 0.5f, clear.color[1] = 0.5f, clear.color[2] = 1.0f, clear.color[3] = 1.0f;
        upload->clearRenderTarget(group, 0, clear, zvkTextureSubresourceRange{0, 65535, 0, 32767});
      }
  }
  upload->endCommand();
  upload->submit();

  // Stored only after setReprojection() has taken the old values; any earlier and the depth task
  // would get the current camera as the previous one.
  path->previousCamera_[0] = std::tan(fieldOfView * 0.5f);
  path->previousCamera_[1] = aspect;
  path->previousCamera_[2] = zNear_;
  path->previousCamera_[3] = zFar_;
  newFrame_ = false;
}

// Reads the matrices that setupGlobalShaderValues_ stored in the view, so that method has to run
// first for the effects to follow this frame's camera.
void zuPBRRenderingPass::updateEffectFromView() {
  const zuPBRRenderPath* path = currentPath_();
  if (!path) return;
  const zuPBRPathView& view = path->views_[currentView_];
  tov::UpdateEffectArg arg;
  std::memcpy(arg.view, view.viewMatrix.m, 64);
  std::memcpy(arg.projection, view.projectionMatrix.m, 64);
  const float w = float(width_), h = float(height_);
  // The two factors keep a / b equal to h / w, so effects are not stretched, and fit a 16:9 area
  // into the screen. 1920x1080 gives 0.5625 and 1; 1024x768 gives 0.5625 and 0.75; 2560x1080 gives
  // about 0.42 and 1.
  const float a = std::min(h / w, 0.5625f);
  const float b = h / w >= 0.5625f ? std::min(0.5625f * w / h, 1.0f) : 1.0f;
  const float screen[16] = {0.25f * a, 0, 0, 0, 0, 0.25f * b, 0, 0, 0, 0, -0.01f, 0, 0, 0, 0, 1};
  std::memcpy(arg.screen, screen, 64);
  // Handed over as the setter stored it, neither normalised nor reversed, unlike the direction in
  // the frame block.
  copy4(path->lightDirection_, arg.lightDirection);
  copy4(path->lightColor_, arg.lightColor);
  const float ambient[4] = {0.3f, 0.3f, 0.3f, 1.0f};
  copy4(ambient, arg.ambientColor);
  updateEffect(arg);
}

void zuPBRRenderingPass::updateEffect(const tov::UpdateEffectArg& arg) {
  namespace spfx = zu::fx::spfx;
  spfx::setViewMatrix(arg.view);
  spfx::setProjectionMatrix(arg.projection);
  spfx::setScreenProjectionMatrix(arg.screen);
  // The share of the reserved size that is really rendered: 1280 of a reserved 1920 gives about
  // 0.67.
  const float scale[4] = {float(width_) / float(reserveWidth_), float(height_) / float(reserveHeight_), 0.0f, 0.0f};
  spfx::setViewportScale(scale);
  spfx::setScreenSize(int32_t(width_), int32_t(height_));
  spfx::setLightDirection(arg.lightDirection);
  spfx::setLightColor(arg.lightColor);
  spfx::setAmbientColor(arg.ambientColor);
  // Comes after the setters, so the step sees this frame's values. Each call passes the frame's
  // ticks again, so a second call in one frame would pass them twice.
  spfx::update(frameTicks_);
  ++effectUpdateCounter_;
}
