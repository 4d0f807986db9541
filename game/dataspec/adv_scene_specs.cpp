/*
 * Reads five kinds of scene description text (animations, sprite parameters, lights, models and
 * staff rolls) into the engine's tables. The readers share one course: parse into a local
 * document, give up if there is no top-level element, fill a fresh local record, then store it
 * under the caller's key. Because the store comes last, a failed read leaves an earlier record
 * under that key untouched. They differ mainly in how repeated children are kept: animation
 * channels go into a map by id, while vertices, fonts, images and items go into vectors in file
 * order.
 */
#include "game/dataspec/adv_scene_specs.h"

#include "game/dataspec/adv_data_document.h"
#include "game/script/adv_keywords.h"
#include "game/script/adv_script_engine.h"

namespace brisk::game {

bool readAnimationSpec(AdvScriptEngine& engine, const std::string& key, const char* xmlText) {
  AdvSpecDocument document;
  const tinyxml2::XMLElement* root =
      document.parseRoot(xmlText, [&](const char* error) { engine.logError("%s", error); });
  if (!root) {
    return false;
  }
  AdvAnimation animation;
  for (const auto* element = root->FirstChildElement("channel"); element;
       element = element->NextSiblingElement("channel")) {
    // Each read makes new channel objects. Code that still holds a channel pointer from before a
    // second read of the same key goes on seeing the old curve and settings.
    auto channel = std::make_shared<AdvAnimChannel>();
    readElementString(*element, "id", channel->id);
    readElementKeyword(*element, "mode", channelModeKeywords(), channel->mode);
    readElementFloat(*element, "scale", channel->scale);
    readElementBool(*element, "loop", channel->loop);
    // The curve can be dereferenced without a check because AdvAnimChannel creates an empty one
    // for itself.
    readTimeCurveChild(*element, "curve", *channel->curve);
    // emplace does nothing for an id already present, so a second channel with the same id is
    // dropped. The key is copied from a string inside the channel object, which stays where it is
    // when the pointer to it is moved.
    animation.channels.emplace(channel->id, std::move(channel));
  }
  engine.animations.store(key, animation);
  return true;
}

bool readSpriteParams(AdvScriptEngine& engine, const std::string& key, const char* xmlText) {
  AdvSpecDocument document;
  const tinyxml2::XMLElement* root = document.parseRoot(xmlText);
  // A null text is parsed as an empty one, which tinyxml2 reports as an error, so it ends here
  // too.
  if (!root) {
    return false;
  }
  // Starting from a new record rather than the stored one means that a value removed from the file
  // returns to its default on the next read. A file with just a "scale" of 2 gives scale 2, with
  // anim_fps still 24 and tex_s and tex_t still 1.
  AdvSpriteParams params;
  readElementFloat(*root, "center_x", params.center_x);
  readElementFloat(*root, "center_y", params.center_y);
  readElementFloat(*root, "offset_x", params.offset_x);
  readElementFloat(*root, "offset_y", params.offset_y);
  readElementFloat(*root, "offset_z", params.offset_z);
  readElementFloat(*root, "sprite_w", params.sprite_w);
  readElementFloat(*root, "sprite_h", params.sprite_h);
  readElementFloat(*root, "tex_u", params.tex_u);
  readElementFloat(*root, "tex_v", params.tex_v);
  readElementFloat(*root, "tex_s", params.tex_s);
  readElementFloat(*root, "tex_t", params.tex_t);
  readElementFloat(*root, "scale", params.scale);
  readElementFloat(*root, "anim_fps", params.anim_fps);
  readElementBool(*root, "anim_loop", params.anim_loop);
  readElementFloat(*root, "mouth_x", params.mouth_x);
  readElementFloat(*root, "mouth_y", params.mouth_y);
  readElementVec3(*root, "dir", params.dir);
  readElementVec4(*root, "fog_color", params.fog_color);
  readElementFloat(*root, "fog_ratio_near", params.fog_ratio_near);
  readElementFloat(*root, "fog_ratio_far", params.fog_ratio_far);
  readElementFloat(*root, "fog_dist_near", params.fog_dist_near);
  readElementFloat(*root, "fog_dist_far", params.fog_dist_far);
  readElementFloat(*root, "anim_scale", params.anim_scale);
  engine.spriteSpecs.store(key, params);
  return true;
}

bool readLightSpec(AdvScriptEngine& engine, const std::string& key, const char* xmlText) {
  AdvSpecDocument document;
  const tinyxml2::XMLElement* root = document.parseRoot(xmlText);
  if (!root) {
    return false;
  }
  AdvLightSpec light;
  // The keyword is stored as its number, so "hanabi" becomes 1; a light that names no algorithm
  // stays at 0, the sine curve.
  readElementKeyword(*root, "algorithm", colorEffectAlgorithmKeywords(), light.algorithm);
  readElementVec4(*root, "color0", light.color0);
  readElementVec4(*root, "color1", light.color1);
  readElementFloat(*root, "power", light.power);
  readElementInt(*root, "duration", light.duration);
  readElementInt(*root, "fadetime", light.fadetime);
  engine.lights.store(key, light);
  return true;
}

bool readModelSpec(AdvScriptEngine& engine, const std::string& key, const char* xmlText) {
  AdvSpecDocument document;
  const tinyxml2::XMLElement* root = document.parseRoot(xmlText);
  if (!root) {
    return false;
  }
  AdvModelSpec model;
  readElementFloat(*root, "scale", model.scale);
  readElementFloat(*root, "scroll_u", model.scroll_u);
  readElementFloat(*root, "scroll_v", model.scroll_v);
  for (const auto* element = root->FirstChildElement("vertex"); element;
       element = element->NextSiblingElement("vertex")) {
    // The vertex takes its place in the list before its values are read, so an element with no
    // children still counts as a vertex with default values. The reference is good only until the
    // next emplace_back, which may move the vector's storage.
    AdvModelVertex& vertex = model.vertices.emplace_back();
    readElementVec3(*element, "pos", vertex.pos);
    readElementVec2(*element, "texcoord", vertex.texcoord);
    readElementVec4(*element, "color", vertex.color);
  }
  engine.models.store(key, model);
  return true;
}

bool readStaffrollSpec(AdvScriptEngine& engine, const std::string& key, const char* xmlText) {
  AdvSpecDocument document;
  const tinyxml2::XMLElement* root = document.parseRoot(xmlText);
  if (!root) {
    return false;
  }
  AdvStaffrollSpec staffroll;
  // The three sections are looked up by name, so their order in the file does not matter. A
  // missing one leaves its list empty, and the read still succeeds.
  if (const auto* fonts = root->FirstChildElement("fonts")) {
    for (const auto* element = fonts->FirstChildElement("font"); element;
         element = element->NextSiblingElement("font")) {
      readFontSpec(*element, staffroll.fonts.emplace_back());
    }
  }
  if (const auto* images = root->FirstChildElement("images")) {
    for (const auto* element = images->FirstChildElement("image"); element;
         element = element->NextSiblingElement("image")) {
      // Each "image" element adds an entry even when it has no "name", so positions in the list
      // match positions in the file.
      readElementString(*element, "name", staffroll.images.emplace_back());
    }
  }
  if (const auto* items = root->FirstChildElement("items")) {
    for (const auto* element = items->FirstChildElement("item"); element;
         element = element->NextSiblingElement("item")) {
      readItemSpec(*element, staffroll.items.emplace_back());
    }
  }
  engine.staffrolls.store(key, staffroll);
  return true;
}

}  // namespace brisk::game
