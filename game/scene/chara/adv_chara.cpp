/*
 * Builds a character from image players, shows them through sprites and converts its angles
 * between script units and degrees. Parts sit in one ordered map and their drawers in another
 * under the same indices. While a composite exists, the parts are instead drawn into one texture
 * that sprite_ shows, and the drawing methods branch on whether sprite_ is set. partsDirty_ links
 * the steps: a new part, a switch of composite or a new animation frame raises it, and prepare
 * lowers it after passing the images on. For that reason prepare has to run before record.
 */
#include "game/scene/chara/adv_chara.h"

#include <memory>
#include <string_view>
#include <vector>

#include "game/dataspec/adv_game_config.h"
#include "game/dataspec/adv_scene_specs.h"
#include "game/player/adv_player.h"
#include "game/scene/adv_object_support.h"
#include "game/scene/chara/adv_chara_factories.h"
#include "game/scene/draw/adv_image_player.h"
#include "game/scene/draw/adv_image_source.h"
#include "game/scene/draw/adv_render_texture.h"
#include "game/scene/draw/adv_sprite.h"
#include "game/scene/timeline/adv_particle.h"
#include "game/script/image_commands.h"
#include "game/script/scene_commands.h"

namespace brisk::game {

namespace {

constexpr const char* kCompositeName = "AdvChara";
constexpr const char* kCompositeDrawer = "AdvCharaAll";
constexpr const char* kPartDrawer = "AdvCharaParts";
constexpr const char* kUpdateLabel = "update_chara";

// Episode "qel00" keeps its characters' rotations in 4096 units a turn; every other one in 65536.
float episodeRotationUnit() { return advTitleCode == 3 ? 4096.0f : 65536.0f; }

zvk::UniqueTexture makeCompositeTexture(int32_t width, int32_t height) {
  zvkCreateTextureArgs args{};
  args.code = zvkCREATE_TEXTURE_ARGS_CODE;
  args.desc.code = zvkTEXTURE_DESC_CODE;
  args.desc.format = zvkFormat::R8G8B8A8_UNORM;
  args.desc.extent = {static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1};
  args.desc.mipLevels = 1;
  args.desc.arrayLayers = 1;
  args.desc.usage = zvkTextureUsage::ATTACHMENT_BIT;
  args.name = kCompositeName;
  // A texture that cannot be made leaves the composite drawer on the error image.
  return zvk::createUniqueTexture(advDrawInstance(), &args);
}

bool isEye(int32_t index) { return index == kAdvCharaEyeLeft || index == kAdvCharaEyeRight; }

}  // namespace

// The episode is read once here, so rotationIn and rotationOut keep one unit for the character's
// whole life. Emitters are keyed by id: a second particle child with the same id replaces the
// first. Without a player the emitter is made with a null image.
AdvChara::AdvChara(AdvPlayer* player, CharaCommand* command)
    : command_(command), player_(player), rotationUnit_(episodeRotationUnit()) {
  if (!command_) return;
  for (ScenarioCommand* child = command_->getFirstChild(); child; child = child->getNextSibling()) {
    if (std::string_view(child->getName()) != "particle") continue;
    auto* particle = dynamic_cast<ParticleCommand*>(child);
    if (!particle) continue;
    AdvImageSource* image = nullptr;
    if (player_) image = player_->findImageSource(player_->buildParticlePath(particle, particle->img_particle), false);
    attachEmitter(image, *particle, particle->id);
  }
}

AdvChara::~AdvChara() {
  emitters_.clear();
  // Drawers go before the image players whose textures they were given.
  partDrawers_.clear();
  parts_.clear();
  compositeTexture_.reset();
}

// ---- parts and drawers

void AdvChara::setPart(int32_t index, AdvImageSource* source, const AdvVec2& size, const AdvVec2& position,
                       const AdvVec2& offset, const AdvVec2& anchor) {
  AdvCharaPart& part = parts_[index];
  part.imagePlayer = makeImageHolder(source);
  part.size = size;
  part.position = position;
  AdvImagePlayer* image = part.imagePlayer.get();
  if (image && (index == kAdvCharaMouth || index == kAdvCharaEyeOutline)) {
    // Mouth and eyelids rest on their first frame until an animation starts; blinks play at twice the
    // image's rate.
    image->setFinished();
    if (index == kAdvCharaEyeOutline) image->setSpeed(2.0f);
  }
  // With a composite no drawer is touched here, since renderComposite draws straight from parts_.
  if (!compositeTexture_) {
    if (index == kAdvCharaBody) {
      AdvRef<AdvSprite>& body = partDrawers_[kAdvCharaBody];
      // The body's drawer is not made here: setComposite brings it in, and this step only changes
      // its texture.
      if (body && image) body->setTexture(image->getTexture());
    } else {
      AdvRef<AdvSprite> drawer = makeDrawState(player_, kPartDrawer);
      if (drawer) {
        const auto body = partDrawers_.find(kAdvCharaBody);
        // The shaders are copied at this moment, so the body's drawer has to be in place before a
        // face part is set; otherwise the new drawer keeps the shaders it was made with.
        if (body != partDrawers_.end() && body->second) {
          drawer->setShaders(body->second->passState().vertexShader, body->second->passState().fragmentShader);
        }
        drawer->setBlendMode(kAdvBlendPremultiplied);
        drawer->setSize(size.x, size.y);
        if (isEye(index)) {
          drawer->setOrigin(offset.x, offset.y);
          // The shift is a fraction of the part's size: an anchor.x of 16 on an eye 64 wide moves
          // the mask by -0.25.
          drawer->setMaskOffset(-anchor.x / size.x, -anchor.y / size.y);
        } else {
          drawer->setOrigin(offset.x - anchor.x, offset.y - anchor.y);
        }
        if (image) drawer->setTexture(image->getTexture());
      }
      partDrawers_[index] = drawer;
    }
  }
  partsDirty_ = true;
}

void AdvChara::placeFacePart(const AdvCharaLayout& layout, CharaCommand* command, int32_t index,
                             const std::string& image, const AdvVec2& anchor) {
  if (image.empty() || !player_) return;
  const std::string path = player_->buildCharaPath(command, image, layout.camera);
  AdvImageSource* source = player_->findImageSource(path, false);
  const std::shared_ptr<AdvSpriteParams> spec = player_->findImageDescription(path);
  float w = 0.0f, h = 0.0f, s = 1.0f;
  AdvVec2 centre;
  // The description takes precedence over the image's real size, and only it brings a scale. With
  // neither at hand the part counts as 8 x 8 with its centre in the middle.
  if (spec) {
    w = spec->sprite_w;
    h = spec->sprite_h;
    centre = {spec->center_x, spec->center_y};
    s = spec->scale;
  } else {
    w = source ? static_cast<float>(source->getWidth()) : 8.0f;
    h = source ? static_cast<float>(source->getHeight()) : 8.0f;
    centre = {w / 2.0f, h / 2.0f};
  }
  const AdvVec2 c{centre.x * s, centre.y * s};
  const float bw = layout.bodySize.x, bh = layout.bodySize.y;
  const float cx = layout.bodyCentre.x, cy = layout.bodyCentre.y;
  const AdvVec2 size{w * s, h * s};
  // Puts the part's centre point on the body's centre point, moved by the anchor. Centres and
  // anchor count y downwards, the position upwards, hence the swapped signs in y. A 400 x 800 body
  // with centre (200, 700) and a 100 x 50 part with centre (50, 25), scale 1 and anchor (10, 20)
  // give x = 0 - 0 + 10 = 10 and y = 0 - 300 - 20 = -320.
  const AdvVec2 position{(w * s - 2.0f * c.x) / 2.0f - (bw - 2.0f * cx) / 2.0f + anchor.x,
                         (2.0f * c.y - h * s) / 2.0f - (2.0f * cy - bh) / 2.0f - anchor.y};
  setPart(index, source, size, position, c, anchor);
}

void AdvChara::setComposite(AdvSprite* bodyDrawer, int32_t width, int32_t height, bool on) {
  if (on) {
    compositeTexture_ = makeCompositeTexture(width, height);
    AdvRef<AdvSprite> drawer = makeDrawState(player_, kCompositeDrawer);
    if (drawer && bodyDrawer) {
      // Taking over the body's size and origin makes the texture appear where the body stood; with
      // no body drawer the new one keeps its defaults.
      drawer->setShaders(bodyDrawer->passState().vertexShader, bodyDrawer->passState().fragmentShader);
      drawer->setBlendMode(bodyDrawer->passState().blendMode);
      drawer->setSize(bodyDrawer->quadWidth(), bodyDrawer->quadHeight());
      drawer->setOrigin(bodyDrawer->originX(), bodyDrawer->originY());
    }
    if (drawer) drawer->setTexture(compositeTexture_.get());
    setSprite(drawer.get());
  } else {
    compositeTexture_.reset();
    releaseHandle(sprite_);
    partDrawers_[kAdvCharaBody] = AdvRef<AdvSprite>(bodyDrawer);
  }
  // Kept when switching off as well, because refreshComposite later makes its texture with these
  // sizes.
  compositeWidth_ = width;
  compositeHeight_ = height;
  resetBlinkTimer();
  partsDirty_ = true;
}

// At opacity 0.5 a body with a face needs the composite, a body alone does not. At opacity 1 with
// addColor[3] at 0.3, body and face do without it, and adding a mouth calls for it.
bool AdvChara::needsComposite() const {
  if (maskTarget) return false;
  if (opacity == 1.0f && addColor[3] == 0.0f) return false;
  if (opacity != 1.0f) return parts_.size() > 1;
  return parts_.count(kAdvCharaMouth) || parts_.count(kAdvCharaEyeBase) || parts_.count(kAdvCharaEyeLeft);
}

void AdvChara::refreshComposite() {
  if (partDrawers_.empty()) return;
  if (needsComposite()) {
    // The texture is made on the first call that needs it and kept while the need lasts, so a long
    // fade does not make one each frame.
    if (!compositeTexture_) {
      AdvSprite* body = partDrawers_[kAdvCharaBody].get();
      setComposite(body, compositeWidth_, compositeHeight_, true);
    }
    return;
  }
  compositeTexture_.reset();
  releaseHandle(sprite_);
  // Raised on each call without a composite, so the next prepare hands the part drawers their
  // players' current textures again.
  partsDirty_ = true;
}

void AdvChara::applyColours(zvkBufferData* frameColourBuffer) {
  // White with the opacity as alpha. With a composite only sprite_ gets it, so the finished
  // picture fades as a whole and covered parts do not show through. Emitters receive the
  // frame-colour block but neither opacity nor added colour.
  const float mul[4] = {1.0f, 1.0f, 1.0f, opacity};
  const auto apply = [&](AdvSprite* drawer) {
    drawer->setExtraUniformBuffer(frameColourBuffer);
    drawer->setMulColor(mul);
    drawer->setAddColor(addColor.data());
  };
  if (sprite_) {
    apply(sprite_);
  } else {
    for (auto& [index, drawer] : partDrawers_) {
      if (drawer) apply(drawer.get());
    }
  }
  for (auto& [name, emitter] : emitters_) {
    if (emitter) emitter->setFrameColorBuffer(frameColourBuffer);
  }
}

void AdvChara::setPartsFps(float framesPerSecond) {
  for (auto& [index, part] : parts_) {
    if (part.imagePlayer) part.imagePlayer->setFrameRate(framesPerSecond);
  }
}

AdvRef<AdvImagePlayer> AdvChara::findPart(int32_t index) const {
  const auto found = parts_.find(index);
  return found != parts_.end() ? found->second.imagePlayer : AdvRef<AdvImagePlayer>();
}

bool AdvChara::hasEmitter(const std::string& name) const { return emitters_.count(name) != 0; }

void AdvChara::attachEmitter(AdvImageSource* image, const AdvParticleParam& param, const std::string& name) {
  emitters_[name] = makeParticleEmitter(player_, image, param);
}

// The result can be null while no body drawer has been set; prepare and draw hand it to the
// emitters as it is.
AdvSprite* AdvChara::ownerDrawer() const {
  if (sprite_) return sprite_;
  const auto body = partDrawers_.find(kAdvCharaBody);
  return body != partDrawers_.end() ? body->second.get() : nullptr;
}

// ---- drawing

void AdvChara::renderComposite(zvkCommandBufferData* commandBuffer) {
  const AdvCharaPart& body = parts_[kAdvCharaBody];
  zvkTextureData* target = compositeTexture_.get();
  // The face parts blend over what the target holds, so without this the previous composition
  // would show around and beneath them.
  clearTextureToZero(player_, commandBuffer, target);
  const float bw = body.size.x, bh = body.size.y;
  AdvRect eyeClip = kAdvNoClip;
  const auto eyeBase = parts_.find(kAdvCharaEyeBase);
  if (eyeBase != parts_.end()) {
    // The eyes are clipped to the eye base's rectangle in composite texels (from the top left).
    const float tw = static_cast<float>(compositeWidth_), th = static_cast<float>(compositeHeight_);
    const float ew = eyeBase->second.size.x, eh = eyeBase->second.size.y;
    const float ex = eyeBase->second.position.x, ey = eyeBase->second.position.y;
    // Positions count from the body's centre with y up, while the clip counts from the top left
    // with y down. For a 400 x 800 body and a texture of the same size, an eye base of 100 x 40 at
    // (0, 100) gives x = 150, y = 800 - 520 = 280, width 100 and height 40.
    eyeClip.x = ((2.0f * ex - ew) / bw + 1.0f) / 2.0f * tw;
    eyeClip.y = th - ((2.0f * ey + eh) / bh + 1.0f) / 2.0f * th;
    eyeClip.width = tw * ew / bw;
    eyeClip.height = th * eh / bh;
  }
  // The map runs by ascending index, which is the drawing order: the body first, the eyes over
  // their base, the outline over the eyes.
  for (auto& [index, part] : parts_) {
    AdvImagePlayer* image = part.imagePlayer.get();
    if (!image) continue;
    // The body spans -1 to 1, so size over body size is already the half extent. A part 100 wide
    // at x = 10 on a body 400 wide has sx = 0.25 and px = 0.05 and reaches from -0.2 to 0.3.
    const float sx = part.size.x / bw, sy = part.size.y / bh;
    const float px = 2.0f * part.position.x / bw, py = 2.0f * part.position.y / bh;
    const std::vector<AdvVertex> quad = {
        AdvVertex{{px - sx, py + sy, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f}},
        AdvVertex{{px + sx, py + sy, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 0.0f}},
        AdvVertex{{px - sx, py - sy, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 1.0f}},
        AdvVertex{{px + sx, py - sy, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f}},
    };
    const bool movie = image->isMovie();
    const AdvBlendMode blend =
        movie ? kAdvBlendOpaque : (index == kAdvCharaBody ? kAdvBlendCopy : kAdvBlendPremultiplied);
    const AdvRect& clip = isEye(index) ? eyeClip : kAdvNoClip;
    renderToTexture(player_, commandBuffer, kUpdateLabel, target, image->getTexture(), &quad, blend, !movie, 0, clip);
    // Tells the player that its frame has been taken; updateAnimation asks hasNewFrame to decide
    // when the parts must be drawn again.
    image->acknowledgeFrame();
  }
}

void AdvChara::prepare(zvkCommandBufferData* commandBuffer) {
  if (partsDirty_) {
    // The composite is filled before sprite_ is prepared and drawn, because that drawer shows this
    // texture.
    if (sprite_ && compositeTexture_) {
      renderComposite(commandBuffer);
    } else {
      for (auto& [index, drawer] : partDrawers_) {
        const auto part = parts_.find(index);
        if (!drawer || part == parts_.end() || !part->second.imagePlayer) continue;
        drawer->setTexture(part->second.imagePlayer->getTexture());
        part->second.imagePlayer->acknowledgeFrame();
      }
    }
    partsDirty_ = false;
  }
  if (sprite_) {
    sprite_->prepare(commandBuffer);
  } else {
    for (auto& [index, drawer] : partDrawers_) {
      if (drawer) drawer->prepare(commandBuffer);
    }
  }
  AdvSprite* owner = ownerDrawer();
  for (auto& [name, emitter] : emitters_) {
    if (emitter) emitter->prepare(commandBuffer, owner);
  }
}

void AdvChara::draw(zvkCommandBufferData* commandBuffer) {
  // draw prepares by itself. record does not, so a caller that records must call prepare first or
  // the textures may be those of an earlier frame.
  prepare(commandBuffer);
  if (sprite_) {
    sprite_->draw(commandBuffer);
  } else {
    for (auto& [index, drawer] : partDrawers_) {
      if (drawer) drawer->draw(commandBuffer);
    }
  }
  AdvSprite* owner = ownerDrawer();
  for (auto& [name, emitter] : emitters_) {
    if (emitter) emitter->drawAlone(commandBuffer, owner);
  }
}

// Each drawer gets the pass state its predecessor returned, so the order here must match the
// drawing order, emitters last. With nothing to record, previous comes back unchanged.
const AdvPassState* AdvChara::record(zvkCommandBufferData* commandBuffer, const AdvPassState* previous) {
  const AdvPassState* state = previous;
  if (sprite_) {
    state = sprite_->record(commandBuffer, state);
  } else {
    for (auto& [index, drawer] : partDrawers_) {
      if (drawer) state = drawer->record(commandBuffer, state);
    }
  }
  for (auto& [name, emitter] : emitters_) {
    if (emitter) state = emitter->record(commandBuffer, state);
  }
  return state;
}

void AdvChara::setTarget(zvkTextureData* target, zvkTextureData* mask) {
  AdvObject::setTarget(target, mask);
  // With a composite the part drawers are not drawn, so only the object's own sprite matters.
  if (sprite_) return;
  for (auto& [index, drawer] : partDrawers_) {
    if (!drawer) continue;
    drawer->setTarget(target);
    drawer->setMaskTexture(mask);
  }
}

void AdvChara::setLevel(float level) {
  AdvObject::setLevel(level);
  if (sprite_) return;
  for (auto& [index, drawer] : partDrawers_) {
    if (drawer) drawer->setLevel(level);
  }
}

// ---- placement hooks

void AdvChara::adjustPlacement(AdvVec3& /*position*/, AdvVec3& rotation, AdvVec3& /*scale*/) {
  rotation.y = -rotation.y;
}

bool AdvChara::propertyHook(AdvVec3& value, const std::string& channelName, const AdvVec3& base, int32_t mode) {
  // Matches the text anywhere in the channel name. Other channels return false with the value
  // untouched.
  if (channelName.find("rot") == std::string::npos) return false;
  value.x = -value.x;
  // The base is added after the sign change and is not negated itself: x = 10 on a base of 5 gives
  // -5.
  if (mode == 0) value = vec3Add(value, base);
  return true;
}

void AdvChara::rotationIn(AdvVec3& out, const AdvVec3& in) const {
  const float u = rotationUnit_;
  // Script units to degrees, with x and y exchanged. At 65536 units a turn, an x of 16384 becomes
  // a y of -90; at 4096 units the same angle is 1024.
  out = {in.y * 360.0f / u, -in.x * 360.0f / u, -in.z * 360.0f / u};
}

void AdvChara::rotationOut(AdvVec3& out, const AdvVec3& in) const {
  const float u = rotationUnit_;
  // The exact inverse of rotationIn, so a change of sign or axis in one needs the same in the
  // other: a y of -90 returns to an x of 16384.
  out = {-in.y * u / 360.0f, in.x * u / 360.0f, -in.z * u / 360.0f};
}

}  // namespace brisk::game
