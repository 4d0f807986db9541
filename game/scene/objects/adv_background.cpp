/*
 * Places a scene's background picture and keeps its edges out of view. The constructor combines
 * the command, the image and its layout record into a scaled size, an origin and a base position,
 * which the matrix functions later read together with the camera. Each projection has its own
 * matrix, and the flat one also feeds a rotation shift back to the camera, to be used at the
 * camera's next placement. New image frames reach the sprite when it is prepared or drawn, not
 * while the background is updated.
 */
#include "game/scene/objects/adv_background.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "game/dataspec/adv_game_config.h"
#include "game/dataspec/adv_scene_specs.h"
#include "game/player/adv_player.h"
#include "game/scene/adv_object_support.h"
#include "game/scene/draw/adv_image_player.h"
#include "game/scene/draw/adv_image_source.h"
#include "game/scene/draw/adv_sprite.h"
#include "game/scene/objects/adv_camera.h"
#include "game/scene/objects/adv_camera_key.h"
#include "game/script/image_commands.h"

namespace brisk::game {

namespace {

// The scene's 2-D depth: the screen plane stands this far in front of a camera at the origin.
constexpr float kScreenDepth = 720.0f;
// The model scene's camera stands this far above its floor.
constexpr float kFloorHeight = 1550.0f;
// Turning the camera by one degree moves a picture at distance h by h / 45 units, so 16 units at
// 720. The corrections below use the inverse to turn pixels back into degrees.
constexpr float kDegreesPerShift = 45.0f;

// Episodes "qel00" and "qel01" place a background's depth as given; "qel02" also keeps the distance
// of the screen-plane correction as it is.
bool isEarlyEpisode() { return advTitleCode == 3 || advTitleCode == 4; }
bool keepsCorrectionDistance() { return advTitleCode >= 3 && advTitleCode <= 5; }

// Where the distance of the correction is not raised to the focal distance's minimum, it is at least
// 1: a background standing at the camera's own depth would otherwise divide by zero.
float correctionDistance(float distance) { return std::max(distance, 1.0f); }

// The fixed perspective of the billboard and model planes.
AdvMat4 fixedPerspective() { return mat4PerspectiveFocal(kScreenDepth, 1024.0f, 600.0f); }

AdvMat4 scaleMatrix(float x, float y) { return mat4Scale(AdvMat4{}, {x, y, 1.0f}); }

}  // namespace

AdvBackground::AdvBackground(AdvPlayer* player, BgCommand* command, bool noHold)
    : player_(player), command_(command), noHold_(noHold) {
  const std::string name = player_ && command_ ? player_->buildBackgroundPath(command_) : std::string();
  AdvImageSource* source = player_ ? player_->findImageSource(name, true) : nullptr;
  // Without an image source the picture counts as 8 by 8, so the later divisions by its size still
  // have a usable value unless the scale is zero.
  const float w = source ? static_cast<float>(source->getWidth()) : 8.0f;
  const float h = source ? static_cast<float>(source->getHeight()) : 8.0f;

  AdvVec2 size{w, h};
  AdvVec2 centre{w / 2.0f, h / 2.0f};
  AdvVec3 position{0.0f, 0.0f, kScreenDepth};
  float s = command_ ? command_->scale : 1.0f;
  const AdvVec3 pos = command_ ? command_->pos : AdvVec3{};
  const std::shared_ptr<AdvSpriteParams> spec = player_ ? player_->findImageDescription(name) : nullptr;

  // A command depth of 0 means none was given, and the screen plane's depth stays. With a record
  // whose anim_scale is 0.5, a depth of 200 becomes 820, or 100 in the early episodes.
  if (pos.z != 0.0f) {
    position.z = pos.z;
    if (spec) position.z = spec->anim_scale * pos.z + (isEarlyEpisode() ? 0.0f : kScreenDepth);
  }
  if (spec) {
    // The record's scale must be folded in before the offsets, centre and size below use s.
    s *= spec->scale;
    centre = {spec->center_x, spec->center_y};
    position.x = spec->offset_x * s + spec->sprite_w * spec->tex_u;
    position.y = spec->offset_y * s + spec->sprite_h * spec->tex_v;
    // In the early episodes a depth given by the command stands alone, without the record's own
    // offset.
    if (!(isEarlyEpisode() && pos.z != 0.0f)) position.z += spec->offset_z;
    // This reduces to sprite_w * (tex_s - tex_u), the part of the sheet that is shown: width 1000
    // with tex_u 0.1 and tex_s 0.9 leaves 800.
    size = {spec->sprite_w - ((1.0f - spec->tex_s) * spec->sprite_w + spec->sprite_w * spec->tex_u),
            spec->sprite_h - ((1.0f - spec->tex_t) * spec->sprite_h + spec->sprite_h * spec->tex_v)};
    // The record stores colours as 0 to 255, while the fog members hold 0 to 1.
    fogColor_ = {spec->fog_color.x / 255.0f, spec->fog_color.y / 255.0f, spec->fog_color.z / 255.0f,
                 spec->fog_color.w / 255.0f};
    fogRatioNear_ = spec->fog_ratio_near;
    fogRatioFar_ = spec->fog_ratio_far;
    fogDistanceNear_ = spec->fog_dist_near;
    fogDistanceFar_ = spec->fog_dist_far;
    animationScale_ = spec->anim_scale;
  }
  centre = {centre.x * s, centre.y * s};
  width_ = size.x * s;
  height_ = size.y * s;

  sprite_ = makeHandle<AdvSprite>(player_, command_ ? command_->id : std::string());
  if (sprite_) {
    sprite_->setShaders(advSpriteVertexShader(player_), advSpritePixelShader(player_, kAdvSpriteShaderPlain));
    sprite_->setSize(width_, height_);
    sprite_->setOrigin(centre.x, centre.y);
  }
  imagePlayer_ = AdvRef<AdvImagePlayer>(new AdvImagePlayer(source));
  if (sprite_) {
    if (source && source->isMovie()) {
      sprite_->setStillImage(false);
      sprite_->setBlendMode(kAdvBlendOpaque);
    }
    sprite_->setTexture(imagePlayer_->getTexture());
  }
  // The hold is remembered in holdTaken_ so that the destructor gives back exactly what was taken
  // here, and nothing when the player or the opening movie was absent.
  if (command_ && command_->opening_movie && !noHold_ && player_) {
    player_->beginHold();
    holdTaken_ = true;
  }
  setBasePosition(position);
}

AdvBackground::~AdvBackground() {
  if (holdTaken_ && !noHold_ && player_) player_->endHold();
  imagePlayer_ = AdvRef<AdvImagePlayer>();
}

void AdvBackground::update(float deltaSeconds) {
  AdvObject::update(deltaSeconds, false);
  if (imagePlayer_) imagePlayer_->advance(deltaSeconds);
}

void AdvBackground::takeFrame() {
  // Both prepare and draw come through here, so a frame is picked up whichever is called first. It
  // is acknowledged only after the sprite has received its texture.
  if (!sprite_ || !imagePlayer_ || !imagePlayer_->hasNewFrame()) return;
  sprite_->setTexture(imagePlayer_->getTexture());
  imagePlayer_->acknowledgeFrame();
}

void AdvBackground::prepare(zvkCommandBufferData* commandBuffer) {
  takeFrame();
  if (sprite_) sprite_->prepare(commandBuffer);
}

void AdvBackground::draw(zvkCommandBufferData* commandBuffer) {
  takeFrame();
  if (sprite_) sprite_->draw(commandBuffer);
}

void AdvBackground::applyColours(zvkBufferData* extraUniformBuffer) {
  if (!sprite_) return;
  sprite_->setExtraUniformBuffer(extraUniformBuffer);
  // Opacity travels in the alpha of the multiply colour; the picture's own colours stay as they
  // are.
  const float mul[4] = {1.0f, 1.0f, 1.0f, opacity};
  sprite_->setMulColor(mul);
  sprite_->setAddColor(addColor.data());
}

void AdvBackground::applyCamera(AdvCamera& camera) {
  if (!sprite_ || !command_) return;
  AdvMat4 matrix;
  // model_implace takes precedence over the projection. The "Chara" projections fall through to
  // the screen plane here, although isPolygon and isBillboard report them as polygon or billboard.
  if (command_->model_implace) {
    matrix = modelPlaneMatrix(camera);
  } else if (command_->projection == kAdvProjectionBillboard || command_->projection == kAdvProjectionPolygon) {
    matrix = billboardMatrix(camera);
  } else {
    matrix = screenPlaneMatrix(camera);
  }
  sprite_->setMatrix(&matrix.m[0][0]);
}

// Works in view pixels with the origin at the view's centre: it projects the picture by hand, fits
// it to the view, and returns only a scale and a shift under the orthographic matrix. The camera
// is not const because a correction is requested from it.
AdvMat4 AdvBackground::screenPlaneMatrix(AdvCamera& camera) {
  const float tw = width_, th = height_;
  const float hw = camera.viewWidth() / 2.0f, hh = camera.viewHeight() / 2.0f;
  const float d = camera.distance();
  const AdvVec3& c = camera.currentPosition();
  const float rx = camera.currentRotation().x, ry = camera.currentRotation().y;
  const AdvVec3& p = basePosition_;
  const float k = animationScale_;

  // The camera's movement is weighted by the picture's animation scale, here and in x and y, so
  // the scale sets how strongly the picture follows the camera.
  float h = std::fabs(p.z - c.z * k);
  if (keepsCorrectionDistance()) {
    h = correctionDistance(h);
  } else {
    // Near the camera the correction works as if the plane stood at least a seventh of the focal
    // distance away (180 to 1440 pixels).
    const float focal = d > 0.0f ? d : 1.0f;
    // For a whole focal distance this is a seventh rounded up: 2000 gives 286. A focal distance of
    // 720 gives 103, which the clamp raises to 180.
    const float minimum = std::clamp(std::trunc(focal * 0.14285715f + 0.85714287f), 180.0f, 1440.0f);
    h = std::max(minimum, h);
  }
  // Pixels per unit at the picture's depth: a focal distance of 720 gives 1 at distance 720 and
  // 0.5 at 1440.
  const float sdr = d / h;
  // The base position enters halved and negated. With p.x 100, ry 2, h 720, the camera at 0 and
  // sdr 1, x is -50 - 32 = -82. Pitch enters y with the opposite sign, which the correction below
  // has to mirror.
  const float x = (-p.x / 2.0f - ry * h / kDegreesPerShift - c.x * k) * sdr;
  const float y = (-p.y / 2.0f + rx * h / kDegreesPerShift - c.y * k) * sdr;
  float w = tw * sdr;
  float ht = th * sdr;
  float placedX = x, placedY = y;

  if (!command_->squeeze) {
    // A picture narrower or lower than the view is scaled up to fill it; otherwise an edge that would
    // show inside the view is moved onto the view's edge, and the camera is turned to match.
    bool fitX = false, fitY = false;
    // Both sides grow by the same factor to keep the proportions. An 800 by 400 picture in a 1024
    // by 600 view first becomes 1024 by 512, then the height test makes it 1200 by 600. Growing
    // for height cannot undo the width, since the factor is above 1.
    if (w < 2.0f * hw) {
      const float f = 2.0f * hw / w;
      placedX = 0.0f;
      placedY *= f;
      w *= f;
      ht *= f;
      fitX = true;
    }
    if (ht < 2.0f * hh) {
      const float f = 2.0f * hh / ht;
      placedX *= f;
      placedY = 0.0f;
      w *= f;
      ht *= f;
      fitY = true;
    }
    float sx = 0.0f, sy = 0.0f;
    if (!fitX) {
      // For a picture 1200 wide at x 150 in a view 1024 wide, the left edge is at -450, inside the
      // view's -512. sx becomes 600 - 150 - 512 = -62, which puts that edge exactly on the view's.
      if (placedX - w / 2.0f > -hw) {
        sx = w / 2.0f - x - hw;
      } else if (w / 2.0f + placedX < hw) {
        sx = hw - (w / 2.0f + x);
      }
      placedX = sx + x;
    }
    if (!fitY) {
      if (placedY - ht / 2.0f > -hh) {
        sy = ht / 2.0f - y - hh;
      } else if (ht / 2.0f + placedY < hh) {
        sy = hh - (ht / 2.0f + y);
      }
      placedY = sy + y;
    }
    // The rotation read above only contains the shift already applied. While a request is still
    // waiting, a new one would be measured from an outdated camera, so nothing is asked until the
    // two agree.
    if ((sx != 0.0f || sy != 0.0f) && camera.appliedShift() == camera.requestedShift()) {
      // Inverts the degree-to-pixel step of x and y, with the sign of each. With sx -62, sdr 1 and
      // h 720, b is 3.875 degrees, and turning by that moves x by -62.
      const float a = sy * kDegreesPerShift / (sdr * h);
      const float b = -sx * kDegreesPerShift / (sdr * h);
      const AdvVec2 applied = camera.appliedShift();
      if (!std::isfinite(applied.x + a) || !std::isfinite(applied.y + b) || !std::isfinite(rx + a) ||
          !std::isfinite(ry + b)) {
        // A script's placement beyond what the correction can turn (a camera turned by 1e37 degrees,
        // a picture at a depth that is no number): the camera keeps its own turn.
        if (!correctionRefused_)
          advLog(400, "bg <%s>: the camera's turn that keeps the picture's edges out of view is no number: it is not applied",
                 command_->id.c_str());
        correctionRefused_ = true;
      } else {
        advLog(200, "camRot %5.2f,%5.2f", rx, ry);
        advLog(200, "base %5.2f,%5.2f", applied.x, applied.y);
        advLog(200, "shiftByBgClip %5.2f,%5.2f", sx, sy);
        advLog(200, "distance %5.2f", h);
        advLog(200, "sdr %5.2f", sdr);
        advLog(200, "sftRotByBgClip %5.2f,%5.2f", a, b);
        advLog(200, "-----------");
        // The request replaces the earlier one, so the applied part has to be included. This
        // frame's matrix already has the picture moved; the camera's turn comes with its next
        // placement.
        camera.setShift(applied.x + a, applied.y + b);
      }
    }
  }
  // The sprite's quad already has the size width_ by height_, so only the ratio to it goes into
  // the matrix: 1024 over 800 is 1.28.
  const AdvMat4 placement = mat4FromScaleRotateTranslate({w / tw, ht / th, 1.0f}, {}, {placedX, placedY, 0.0f});
  return mat4Multiply(camera.orthographicViewProjection(), placement);
}

// The perspective stays fixed and the zoom is a plain scale of x and y: a camera distance of 1440
// doubles the picture. Unlike the screen plane, it is never fitted to the view and leaves the
// camera untouched.
AdvMat4 AdvBackground::billboardMatrix(const AdvCamera& camera) const {
  const AdvVec3& c = camera.currentPosition();
  const AdvVec3& r = camera.currentRotation();
  const AdvVec3& p = basePosition_;
  const AdvVec3& b = baseRotation_;
  const float k = animationScale_;
  const float focalScale = camera.distance() / kScreenDepth;
  const AdvVec3 angles{r.x + b.x, r.y + b.y, r.z + b.z};
  // Depth is negated because the view looks along negative z: a picture at 720 with the camera at
  // 0 lands at -720, in front of it.
  const AdvVec3 translation{-p.x / 2.0f - c.x * k, -p.y / 2.0f - c.y * k, -(p.z - c.z * k)};
  const AdvMat4 placed = mat4Translate(mat4EulerDegrees(angles), translation);
  return mat4Multiply(fixedPerspective(), mat4Multiply(scaleMatrix(focalScale, focalScale), placed));
}

AdvMat4 AdvBackground::modelPlaneMatrix(const AdvCamera& camera) const {
  const AdvVec3& c = camera.currentPosition();
  const AdvVec3& r = camera.currentRotation();
  // 2 * base - current mirrors the camera's turn about its base rotation: base 10 and current 13
  // give 7. Both the base and the current rotation are therefore needed below.
  const AdvVec3& cameraBase = camera.baseRotation();
  const AdvVec3& b = baseRotation_;
  const float focalScale = camera.distance() / kScreenDepth;
  // The camera's view of the floor, standing kFloorHeight above it.
  const AdvVec3 angles{-(b.x - (2.0f * cameraBase.x - r.x)), -(b.y - (2.0f * cameraBase.y - r.y)),
                       b.z - (2.0f * cameraBase.z - r.z)};
  const AdvMat4 view = mat4Multiply(scaleMatrix(focalScale, focalScale),
                                    mat4Translate(mat4EulerDegrees(angles), {-c.x, -(c.y + kFloorHeight), c.z}));
  // The picture laid flat, then turned as the command says.
  const AdvVec3& planeRotation = command_->imp_plane_rot;
  const AdvMat4 flat = rotateMatrix(mat4EulerDegrees({planeRotation.x, -planeRotation.y, -planeRotation.z}),
                                    -1.5707964f, {1.0f, 0.0f, 0.0f});
  // Converts the quad's pixels to the plane size from the command: a plane 2000 wide for a quad of
  // 1000 scales by 2. It is applied first, while the picture is still upright.
  const AdvMat4 size = scaleMatrix(command_->imp_plane_size.x / width_, command_->imp_plane_size.y / height_);
  return mat4Multiply(fixedPerspective(), mat4Multiply(view, mat4Multiply(flat, size)));
}

// Applies the screen plane's edge correction to a stored key instead of a live camera, with a view
// fixed at 1024 by 600. Projections that are not corrected while drawing, and squeezed pictures,
// leave the key alone.
void AdvBackground::fitCameraKey(AdvCameraKey& key) const {
  if (!command_ || command_->model_implace || command_->squeeze) return;
  if (command_->projection == kAdvProjectionBillboard || command_->projection == kAdvProjectionPolygon) return;
  // An earlier override is the starting point, so fitting a key against a second background builds
  // on the first result.
  const AdvVec3 rot = key.rotationOverride ? *key.rotationOverride : key.rotation;
  const AdvVec3& p = basePosition_;
  const float k = animationScale_;
  const float h = correctionDistance(std::fabs(p.z - key.position.z * k));
  // The key's zoom stands in for the camera's focal distance, and the distance is only kept at 1
  // or more, without the larger minimum used for drawing.
  const float sdr = key.zoom / h;
  // The key's y runs opposite to the camera's.
  const float x = (-p.x / 2.0f - rot.y * h / kDegreesPerShift - key.position.x * k) * sdr;
  const float y = (-p.y / 2.0f + rot.x * h / kDegreesPerShift + key.position.y * k) * sdr;
  const float w = width_ * sdr;
  const float ht = height_ * sdr;
  float sx = 0.0f, sy = 0.0f;
  // A picture smaller than the view cannot cover it by turning, so that axis is skipped. Otherwise
  // a width of 1200 at x -150 ends at 450, short of 512, and sx becomes 62.
  if (w >= 1024.0f) {
    if (x - w / 2.0f > -512.0f) {
      sx = w / 2.0f - x - 512.0f;
    } else if (w / 2.0f + x < 512.0f) {
      sx = 512.0f - (w / 2.0f + x);
    }
  }
  if (ht >= 600.0f) {
    if (y - ht / 2.0f > -300.0f) {
      sy = ht / 2.0f - y - 300.0f;
    } else if (ht / 2.0f + y < 300.0f) {
      sy = 300.0f - (ht / 2.0f + y);
    }
  }
  // A key that already fits gets no override.
  if (sx == 0.0f && sy == 0.0f) return;
  // A new vector is made rather than the old one changed, so another holder of the previous
  // override keeps its values.
  key.rotationOverride = std::make_shared<AdvVec3>(AdvVec3{rot.x + sy * kDegreesPerShift / (sdr * h),
                                                           rot.y - sx * kDegreesPerShift / (sdr * h), 0.0f});
}

// Replaces all the values the constructor took from the layout record. The colour is stored as
// given, so it must use the same 0 to 1 range.
void AdvBackground::setFog(const std::array<float, 4>& color, float ratioNear, float ratioFar, float distanceNear,
                           float distanceFar) {
  fogColor_ = color;
  fogRatioNear_ = ratioNear;
  fogRatioFar_ = ratioFar;
  fogDistanceNear_ = distanceNear;
  fogDistanceFar_ = distanceFar;
}

bool AdvBackground::isPolygon() const {
  return command_ &&
         (command_->projection == kAdvProjectionPolygon || command_->projection == kAdvProjectionPolygonChara);
}

bool AdvBackground::isBillboard() const {
  return command_ &&
         (command_->projection == kAdvProjectionBillboard || command_->projection == kAdvProjectionBillboardChara);
}

const std::string& AdvBackground::mediaName() const {
  // Static so that the returned reference stays valid when there is no command.
  static const std::string kNone;
  return command_ ? command_->media : kNone;
}

// Without an image player there is nothing to wait for, so the answer is true.
bool AdvBackground::isMovieFinished() { return !imagePlayer_ || imagePlayer_->isDone(); }

void AdvBackground::stopMovie() {
  if (imagePlayer_) imagePlayer_->stop();
}

}  // namespace brisk::game
