// The characters of a timeline scene: what a "chara" key makes, replaces or moves.

#include "game/dataspec/adv_scene_specs.h"
#include "game/scene/chara/adv_chara.h"
#include "game/scene/draw/adv_image_source.h"
#include "game/scene/draw/adv_sprite.h"
#include "game/scene/timeline/adv_timeline_scene.h"
#include "game/script/adv_script_engine.h"
#include "game/script/image_commands.h"

namespace brisk::game {

namespace {

// A character without an image shows a square of this side.
constexpr int32_t kPlaceholderSide = 16;
// Model vertex colours are 128 for 1.0.
constexpr float kModelColourScale = 0.0078125f;

// Only 1, 2 and 3 pick a special mode; 0 and all other values, negative ones included, draw with
// normal blending.
AdvBlendMode charaBlendMode(int32_t blendFunc) {
  switch (blendFunc) {
    case 1: return kAdvBlendAdd;
    case 2: return kAdvBlendMul;
    case 3: return kAdvBlendSub;
    default: return kAdvBlendNormal;
  }
}

// One name that is not empty is enough. giveImages then places all nine parts, passing the empty
// names on as well.
bool hasFaceParts(const CharaCommand& d) {
  for (const std::string* name : {&d.img_face, &d.img_mouth, &d.img_eye_base, &d.img_eye_left, &d.img_eye_right,
                                  &d.img_eye_outline, &d.img_eyebrow, &d.img_cheek, &d.img_ex0}) {
    if (!name->empty()) return true;
  }
  return false;
}

}  // namespace

// The square's origin is at its middle (8, 8), so the placeholder sits centred on the character's
// position. No body part is set here, so code that looks for kAdvCharaBody, as setBreathKey does,
// must allow for its absence.
void AdvTimelineScene::givePlaceholder(AdvChara& chara) {
  AdvRef<AdvSprite> drawer(new AdvSprite(player_, "no texture"));
  drawer->setShaders(advSpriteVertexShader(player_), advSpritePixelShader(player_, kAdvSpriteShaderPlain));
  const float side = static_cast<float>(kPlaceholderSide);
  drawer->setSize(side, side);
  drawer->setOrigin(side / 2.0f, side / 2.0f);
  chara.setComposite(drawer.get(), kPlaceholderSide, kPlaceholderSide, true);
}

// Builds the body drawer first, then the face parts that are laid out against the body. position
// is both input and output: an image description shifts it, and applyCharaKey uses the shifted
// value only when the placement is not taken from a previous character.
void AdvTimelineScene::giveImages(AdvChara& chara, CharaCommand* definition, const AdvCharaKey& key,
                                  AdvVec3& position) {
  const std::string path = player_->buildCharaPath(definition, definition->img_base, nullptr);
  AdvImageSource* source = player_->findImageSource(path, false);
  // source may be null when the image is not found. The sizes then fall back to 16 x 16, so the
  // centre and composite below still get usable numbers.
  const int32_t imageWidth = source ? source->getWidth() : kPlaceholderSide;
  const int32_t imageHeight = source ? source->getHeight() : kPlaceholderSide;
  AdvVec2 size{static_cast<float>(imageWidth), static_cast<float>(imageHeight)};
  // With use_lt_center the centre stays at (0, 0); otherwise it is half the image, so 200 x 100
  // gives (100, 50). An image description, where there is one, overrides either choice.
  AdvVec2 centre = definition->use_lt_center ? AdvVec2{} : AdvVec2{size.x / 2.0f, size.y / 2.0f};
  chara.spriteOffset = {};
  if (std::shared_ptr<AdvSpriteParams> layout = player_->findImageDescription(path)) {
    // The description trims the sprite to the part its texture covers. With sprite_w 200, tex_u
    // 0.1, tex_s 0.9 and scale 2, position.x moves by 20 and size.x becomes (200 - 20 - 20) * 2 =
    // 320. The centre and size are scaled here, but the shift and spriteOffset are not.
    const float s = layout->scale;
    const float w = layout->sprite_w;
    const float h = layout->sprite_h;
    centre = {layout->center_x * s, layout->center_y * s};
    chara.spriteOffset = {layout->offset_x, layout->offset_y, layout->offset_z};
    position.x += w * layout->tex_u;
    position.y += h * layout->tex_v;
    size = {(w - (1.0f - layout->tex_s) * w - w * layout->tex_u) * s,
            (h - (1.0f - layout->tex_t) * h - h * layout->tex_v) * s};
  }

  AdvRef<AdvSprite> drawer(new AdvSprite(player_, definition->img_base));
  drawer->setShaders(advSpriteVertexShader(player_),
                     advSpritePixelShader(player_, key.mask ? kAdvSpriteShaderMask : kAdvSpriteShaderPlain));
  drawer->setBlendMode(charaBlendMode(definition->blend_func));
  std::shared_ptr<AdvModelSpec> model;
  // Without a script engine, or when the model is not found, model stays null and the character is
  // drawn as a plain quad.
  if (!definition->model.empty() && player_->scriptEngine) {
    model = player_->scriptEngine->findModel(player_->buildModelPath(definition, definition->model));
  }
  if (model) {
    std::vector<AdvVertex> vertices;
    vertices.reserve(model->vertices.size());
    for (const AdvModelVertex& v : model->vertices) {
      AdvVertex out;
      out.position[0] = v.pos.x * model->scale;
      out.position[1] = v.pos.y * model->scale;
      out.position[2] = v.pos.z * model->scale;
      out.position[3] = 1.0f;
      out.uv[0] = v.texcoord.x;
      out.uv[1] = v.texcoord.y;
      // The scale is 1 / 128, so a component of 64 becomes 0.5 and one above 128 ends above 1.0,
      // brightening the texture instead of being clamped here.
      out.color[0] = v.color.x * kModelColourScale;
      out.color[1] = v.color.y * kModelColourScale;
      out.color[2] = v.color.z * kModelColourScale;
      out.color[3] = v.color.w * kModelColourScale;
      vertices.push_back(out);
    }
    // The model's own vertices replace the quad, so size and centre do not shape the drawer here.
    // They still go to the body part and the face layout below.
    drawer->setVertices(vertices);
    chara.scrollSpeed = {model->scroll_u, model->scroll_v};
  } else {
    drawer->setSize(size.x, size.y);
    drawer->setOrigin(centre.x, centre.y);
  }
  // The composite gets the full image dimensions, while the body part gets the trimmed and scaled
  // size.
  chara.setComposite(drawer.get(), imageWidth, imageHeight, false);
  chara.setPart(kAdvCharaBody, source, size, {}, centre, {});
  if (!hasFaceParts(*definition)) return;

  const AdvCharaLayout layout{centre, size, nullptr};
  // The table holds references to the definition's strings, so it must not outlive this call. Only
  // the left and right eyes carry an anchor of their own; the other parts use (0, 0).
  const struct {
    int32_t index;
    const std::string& image;
    AdvVec2 anchor;
  } parts[] = {
      {kAdvCharaFace, definition->img_face, {}},
      {kAdvCharaMouth, definition->img_mouth, {}},
      {kAdvCharaEyeBase, definition->img_eye_base, {}},
      {kAdvCharaEyeLeft, definition->img_eye_left, definition->eye_offset_left},
      {kAdvCharaEyeRight, definition->img_eye_right, definition->eye_offset_right},
      {kAdvCharaEyeOutline, definition->img_eye_outline, {}},
      {kAdvCharaEyebrow, definition->img_eyebrow, {}},
      {kAdvCharaCheek, definition->img_cheek, {}},
      {kAdvCharaExtra, definition->img_ex0, {}},
  };
  for (const auto& part : parts) chara.placeFacePart(layout, definition, part.index, part.image, part.anchor);
}

// Works in stages: a definition the character already has only moves it; otherwise a character is
// made or the previous one reused, then placed, and finally filed under the definition's id.
// Nothing is filed for a null definition or when no character results.
void AdvTimelineScene::applyCharaKey(CharaCommand* definition, const AdvCharaKey& key, bool firstScene,
                                     int32_t variant) {
  if (!definition || !player_) return;
  // The counted reference keeps the old character alive while its placement, animations and blink
  // timer are copied, even once the map entry is replaced. The lookup has to come before the local
  // named chara below, which hides the method.
  const AdvRef<AdvChara> previous(chara(definition->id));
  if (previous && previous->blinkCommand == definition && definition->ignore_image) return;

  // The same definition only moves its character.
  if (previous && previous->command() == definition) {
    previous->setBasePosition(key.position);
    previous->setBaseRotation(key.rotation);
    previous->setBaseScale(key.scale);
    // In the first scene a held key leaves the opacity alone, so a value set from elsewhere is not
    // overwritten on every frame.
    if (!firstScene) previous->opacity = key.opacity;
    previous->sortOffset = key.sortOffset;
    previous->addColor = key.color;
    // The body restarts only when the variant changes; passing the same variant every frame lets
    // it run on.
    if (variant != previous->bodyVariant) {
      previous->restartBody();
      previous->bodyVariant = variant;
    }
    return;
  }

  AdvRef<AdvChara> chara;
  AdvVec3 position = key.position;
  // Three outcomes: a named image makes a new character with its parts; no image and neither flag
  // makes a placeholder; ignore_image, or rotation_only without an image, keeps the previous
  // character. In the last case, with no previous character, chara is null and the method ends
  // below.
  if (definition->img_base.empty() || definition->ignore_image) {
    if (!definition->ignore_image && !definition->rotation_only) {
      chara = makeAdvHolder<AdvChara>(player_, definition);
      if (chara) givePlaceholder(*chara);
    } else {
      chara = previous;
    }
  } else {
    chara = makeAdvHolder<AdvChara>(player_, definition);
    if (chara) giveImages(*chara, definition, key, position);
  }
  if (!chara) return;

  // rotation_only is tested first, so it wins when ignore_pos is set too: the rotation comes from
  // the key and the rest from the previous character. Both need a previous character; on a first
  // appearance the key's full placement applies.
  if (definition->rotation_only && previous) {
    chara->setBasePosition(previous->basePosition());
    chara->setBaseScale(previous->baseScale());
    chara->setBaseRotation(key.rotation);
    chara->copyAnimations(*previous);
  } else if (definition->ignore_pos && previous) {
    chara->setBasePosition(previous->basePosition());
    chara->setBaseRotation(previous->baseRotation());
    chara->setBaseScale(previous->baseScale());
    chara->copyAnimations(*previous);
  } else {
    chara->setBasePosition(position);
    chara->setBaseRotation(key.rotation);
    chara->setBaseScale(key.scale);
  }
  // A replacement carries on the old blink timer instead of starting its own. In the first scene
  // this holds for every replacement, elsewhere only for ignore_pos or transition 1.
  if (previous && (definition->ignore_pos || definition->transition == 1 || firstScene)) {
    chara->blinkTimer = previous->blinkTimer;
  }

  chara->setCommand(definition);
  // With ignore_image, chara is the previous object, already in the map, so its opacity, colour,
  // target and recorded base opacity stay as they were.
  if (definition->ignore_image) return;
  chara->projection = definition->projection;
  chara->opacity = key.opacity;
  chara->sortOffset = key.sortOffset;
  chara->addColor = key.color;
  chara->maskTarget = key.mask;
  // A mask character draws into the second texture and so cannot sample it at the same time; it
  // takes the white texture instead. Ordinary characters draw into the first and sample the
  // second.
  if (key.mask) {
    chara->setTarget(secondTexture(), player_->getWhiteTexture());
  } else {
    chara->setTarget(firstTexture(), secondTexture());
  }
  charas_[definition->id] = chara;
  // The base is the definition's own opacity, not the key's, which may differ from it.
  baseOpacities_[definition->id] = definition->opacity;
}

}  // namespace brisk::game
