/*
 * Turns one JSON document into an effect file and a texture file, stopping at the first value it
 * cannot accept. bakeEffect parses the document, passes each emitter object to readEffectEmitter
 * and gathers the results in one EffectDescription for the kit's writers. Both functions read
 * through EffectJsonReader, so a value they receive has already passed its kind and range checks.
 * Both outputs are encoded in memory before the first is written, so a refused description leaves
 * the files on disk as they were.
 */
#pragma once

// The scene baker's effect mode: a JSON description of one particle effect becomes the kit's two
// files, N".vfxb" (through the kit's own writer) and N".desktop.vfxt" beside it. The JSON object:
//   "name"      the effect's name (default: the output's stem)
//   "triggers"  trigger numbers 1-32 the effect defines (the emitters' triggers are added)
//   "texture"   {"softSprite": PIXELS} (a generated soft round sprite), {"dds": "PATH"} (a DDS file,
//               relative to the JSON file), or absent (the device's white)
//   "emitters"  one object each, every key optional but one of "burst" and "rate":
//     "maxCount" N, "burst" N, "rate" per second, "duration" seconds, "life" [min, max] seconds,
//     "speed" [min, max], "direction" [x, y, z], "coneDegrees" half-angle, "gravity" [x, y, z],
//     "size" [[time, size], ...], "color" [[time, [r, g, b, a]], ...], "blend" "additive"|"alpha",
//     "layer" 0-15, "group" 0-2, "startTriggers" [n, ...], "stopTriggers" [n, ...],
//     "bounce" {"restitution": r, "mask": m}, "sound" {"cue": "NAME", "value": v}, "displayBit" 0-15,
//     "flipbook" [columns, rows]
// An unknown key, a value of the wrong kind or a description the kit's bounds refuse stops the
// baker with one line saying why.

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "spark/sprite_particles/src/effect_file.h"
#include "engine/gfx/tools/scene_sources.h"

namespace scenebake {

// Its only state is the input's name, which opens each message, so one reader serves the document
// and all its emitters. The `what` arguments are noun phrases that " must be ..." can follow.
class EffectJsonReader {
public:
  explicit EffectJsonReader(std::string where) : where_(std::move(where)) {}

  // The checks go straight on to use the value after calling this, with no return or else of their
  // own. If it ever returned, get<> would run on a value of the wrong kind.
  [[noreturn]] void refuse(const std::string& what) const { fail(where_ + ": " + what); }

  // `context` is joined to the message as it stands, so it is either empty or ends in its own
  // separator: "emitter 0: " gives emitter 0: unknown key "colour".
  void onlyKeys(const nlohmann::json& object, const std::string& context, const std::set<std::string>& keys) const {
    // Without this test a null would show no items to reject and answer false to each contains(),
    // and so pass as an object with every key left out.
    if (!object.is_object()) refuse(context + "is not a JSON object");
    for (const auto& item : object.items())
      if (!keys.count(item.key())) refuse(context + "unknown key \"" + item.key() + "\"");
  }

  float number(const nlohmann::json& value, const std::string& what) const {
    if (!value.is_number()) refuse(what + " must be a number");
    // Read as a double so that the range is tested before narrowing: 1e39 is finite here but too
    // large for a float, and that conversion would be undefined.
    const double v = value.get<double>();
    if (!std::isfinite(v) || std::fabs(v) > 3.0e38) refuse(what + " must be a finite number");
    return float(v);
  }

  // Both bounds are inclusive. Callers cast the result to uint8_t, uint32_t or int32_t without
  // another test, so the bounds they pass must fit the target type.
  int64_t integer(const nlohmann::json& value, const std::string& what, int64_t low, int64_t high) const {
    // The test is on how the number is written: 3 passes, but 3.0 is a floating-point value to the
    // JSON library and is refused.
    if (!value.is_number_integer()) refuse(what + " must be a whole number");
    const int64_t v = value.get<int64_t>();
    if (v < low || v > high)
      refuse(what + " must be from " + std::to_string(low) + " to " + std::to_string(high));
    return v;
  }

  // The length must match exactly, because callers index the result or copy all of it into an
  // emitter's array without checking its size again.
  std::vector<float> numbers(const nlohmann::json& value, const std::string& what, size_t count) const {
    if (!value.is_array() || value.size() != count)
      refuse(what + " must be " + std::to_string(count) + " numbers");
    std::vector<float> out;
    for (const auto& v : value) out.push_back(number(v, what));
    return out;
  }

  uint32_t triggerBits(const nlohmann::json& value, const std::string& what) const {
    if (!value.is_array()) refuse(what + " must be a list of trigger numbers");
    uint32_t bits = 0;
    // Trigger n sets bit n - 1, so [1, 3, 32] gives 0x80000005. A repeated number changes nothing
    // and an empty list gives 0. The lower bound of 1 keeps the shift from going negative.
    for (const auto& v : value) bits |= 1u << (integer(v, what + " (a trigger)", 1, 32) - 1);
    return bits;
  }

  std::string text(const nlohmann::json& value, const std::string& what) const {
    if (!value.is_string()) refuse(what + " must be a string");
    return value.get<std::string>();
  }

private:
  std::string where_;
};

// Scalar keys left out keep the values EmitterDescription starts with. Only kinds and single
// values are checked here; how keys relate, such as a life minimum above its maximum, passes
// unchanged to the kit's writer.
inline sprite_particles::EmitterDescription readEffectEmitter(const EffectJsonReader& in, const nlohmann::json& j,
                                                              const std::string& context) {
  // This list and the reads below must change together: a key missing here is refused, and one
  // listed but not read would be silently ignored.
  in.onlyKeys(j, context,
              {"maxCount", "burst", "rate", "duration", "life", "speed", "direction", "coneDegrees", "gravity", "size",
               "color", "blend", "layer", "group", "startTriggers", "stopTriggers", "bounce", "sound", "displayBit",
               "flipbook"});
  sprite_particles::EmitterDescription e;
  // Builds the name used in messages, such as emitter 2: "life".
  auto key = [&](const char* name) { return context + "\"" + name + "\""; };
  if (j.contains("maxCount")) e.maxCount = uint32_t(in.integer(j["maxCount"], key("maxCount"), 1, 65536));
  if (j.contains("burst")) e.burstCount = uint32_t(in.integer(j["burst"], key("burst"), 0, 65536));
  if (j.contains("rate")) e.ratePerSecond = in.number(j["rate"], key("rate"));
  if (j.contains("duration")) e.duration = in.number(j["duration"], key("duration"));
  if (j.contains("life")) {
    const auto v = in.numbers(j["life"], key("life"), 2);
    e.lifeMin = v[0], e.lifeMax = v[1];
  }
  if (j.contains("speed")) {
    const auto v = in.numbers(j["speed"], key("speed"), 2);
    e.speedMin = v[0], e.speedMax = v[1];
  }
  if (j.contains("direction")) {
    const auto v = in.numbers(j["direction"], key("direction"), 3);
    std::copy(v.begin(), v.end(), e.direction);
  }
  // The description takes degrees and the emitter radians: 90 becomes about 1.5708.
  if (j.contains("coneDegrees"))
    e.coneAngle = in.number(j["coneDegrees"], key("coneDegrees")) * float(std::numbers::pi / 180.0);
  if (j.contains("gravity")) {
    const auto v = in.numbers(j["gravity"], key("gravity"), 3);
    std::copy(v.begin(), v.end(), e.gravity);
  }
  // An absent "size" leaves this one default key. An empty list is different: it clears the key
  // and passes no size keys on.
  e.sizeKeys = {sprite_particles::SizeKey{}};
  if (j.contains("size")) {
    if (!j["size"].is_array()) in.refuse(key("size") + " must be a list of [time, size] keys");
    e.sizeKeys.clear();
    // Keys stay in the order of the file; their times are neither sorted nor compared here.
    for (const auto& k : j["size"]) {
      const auto v = in.numbers(k, key("size") + " key", 2);
      e.sizeKeys.push_back({v[0], v[1]});
    }
  }
  // The same rule as for the sizes: one default key when "color" is absent, none when its list is
  // empty.
  e.colorKeys = {sprite_particles::ColorKey{}};
  if (j.contains("color")) {
    if (!j["color"].is_array()) in.refuse(key("color") + " must be a list of [time, [r, g, b, a]] keys");
    e.colorKeys.clear();
    for (const auto& k : j["color"]) {
      // The pair's shape is checked before k[0] and k[1] are read, since indexing a const JSON
      // array past its end is undefined. A valid key looks like [0.5, [1, 0, 0, 1]].
      if (!k.is_array() || k.size() != 2) in.refuse(key("color") + " key must be [time, [r, g, b, a]]");
      sprite_particles::ColorKey c;
      c.time = in.number(k[0], key("color") + " key time");
      const auto rgba = in.numbers(k[1], key("color") + " key colour", 4);
      std::copy(rgba.begin(), rgba.end(), c.rgba);
      e.colorKeys.push_back(c);
    }
  }
  if (j.contains("blend")) {
    const std::string blend = in.text(j["blend"], key("blend"));
    if (blend == "additive")
      e.blend = sprite_particles::EffectBlend::Additive;
    else if (blend == "alpha")
      e.blend = sprite_particles::EffectBlend::Alpha;
    else
      in.refuse(key("blend") + " must be \"additive\" or \"alpha\", not \"" + blend + "\"");
  }
  if (j.contains("layer")) e.drawLayer = uint8_t(in.integer(j["layer"], key("layer"), 0, 15));
  if (j.contains("group")) e.renderGroup = uint8_t(in.integer(j["group"], key("group"), 0, 2));
  if (j.contains("startTriggers")) e.startTriggers = in.triggerBits(j["startTriggers"], key("startTriggers"));
  if (j.contains("stopTriggers")) e.stopTriggers = in.triggerBits(j["stopTriggers"], key("stopTriggers"));
  if (j.contains("bounce")) {
    const nlohmann::json& b = j["bounce"];
    in.onlyKeys(b, key("bounce") + ": ", {"restitution", "mask"});
    // The key's presence is the switch: "bounce": {} turns bouncing on with the default
    // restitution and mask.
    e.bounce = true;
    if (b.contains("restitution")) e.restitution = in.number(b["restitution"], key("bounce") + " restitution");
    // The mask is read as a signed number, so one with the top bit set must be written as a
    // negative: -1 sets all 32 bits, while 4294967295 is refused.
    if (b.contains("mask"))
      e.collisionMask = int32_t(in.integer(b["mask"], key("bounce") + " mask", INT32_MIN, INT32_MAX));
  }
  if (j.contains("sound")) {
    const nlohmann::json& s = j["sound"];
    in.onlyKeys(s, key("sound") + ": ", {"cue", "value"});
    // Only "value" is optional; a sound that gives a value without a cue stops the bake.
    if (!s.contains("cue")) in.refuse(key("sound") + " names no \"cue\"");
    e.soundCue = in.text(s["cue"], key("sound") + " cue");
    if (e.soundCue.empty()) in.refuse(key("sound") + " cue is empty");
    if (s.contains("value")) e.soundValue = int32_t(in.integer(s["value"], key("sound") + " value", INT32_MIN, INT32_MAX));
  }
  if (j.contains("displayBit")) e.displayBit = uint8_t(in.integer(j["displayBit"], key("displayBit"), 0, 15));
  if (j.contains("flipbook")) {
    // The size is checked first so that both elements exist when they are read below.
    if (!j["flipbook"].is_array() || j["flipbook"].size() != 2) in.refuse(key("flipbook") + " must be [columns, rows]");
    e.flipbookColumns = uint8_t(in.integer(j["flipbook"][0], key("flipbook") + " columns", 1, 16));
    e.flipbookRows = uint8_t(in.integer(j["flipbook"][1], key("flipbook") + " rows", 1, 16));
  }
  return e;
}

// `output` is N".vfxb"; the texture file N".desktop.vfxt" is written beside it.
inline int bakeEffect(const std::filesystem::path& input, const std::filesystem::path& output) {
  const EffectJsonReader in(input.string());
  const std::string outName = output.filename().string();
  // The length test comes first: it refuses a bare ".vfxb", which has no stem, and keeps size() -
  // 5 from wrapping on shorter names. The match is case-sensitive.
  if (outName.size() <= 5 || outName.substr(outName.size() - 5) != ".vfxb")
    fail(output.string() + ": an effect's output is named N.vfxb");
  const std::vector<uint8_t> source = readFile(input);
  // The last argument turns the parser's exceptions off, so bad text comes back as a discarded
  // value. run() catches JSON exceptions only around the model bake, so one thrown here would get
  // past main's BakeError handler too.
  const nlohmann::json doc = nlohmann::json::parse(source.begin(), source.end(), nullptr, false);
  if (doc.is_discarded()) in.refuse("not a JSON document");
  in.onlyKeys(doc, "", {"name", "triggers", "texture", "emitters"});

  sprite_particles::EffectDescription effect;
  effect.name = doc.contains("name") ? in.text(doc["name"], "\"name\"") : outName.substr(0, outName.size() - 5);
  if (doc.contains("triggers")) effect.triggerMask = in.triggerBits(doc["triggers"], "\"triggers\"");
  // contains() must come first, as reading a missing key of a const object is undefined.
  if (!doc.contains("emitters") || !doc["emitters"].is_array() || doc["emitters"].empty())
    in.refuse("\"emitters\" must be a list of at least one emitter");
  for (size_t i = 0; i < doc["emitters"].size(); ++i) {
    effect.emitters.push_back(readEffectEmitter(in, doc["emitters"][i], "emitter " + std::to_string(i) + ": "));
    // Listing 1 in "triggers" and starting an emitter on 4 gives the mask 0x9.
    effect.triggerMask |= effect.emitters.back().startTriggers | effect.emitters.back().stopTriggers;
  }

  // Stays empty when there is no "texture"; it still goes to writeTextureFile, and the texture
  // file is still written.
  std::vector<uint8_t> dds;
  if (doc.contains("texture")) {
    const nlohmann::json& t = doc["texture"];
    in.onlyKeys(t, "\"texture\": ", {"softSprite", "dds"});
    // With onlyKeys passed, a size of 1 means exactly one of the two keys is there, so the else
    // branch below can read "dds" without asking for it.
    if (t.size() != 1) in.refuse("\"texture\" names one of \"softSprite\" and \"dds\"");
    if (t.contains("softSprite"))
      dds = sprite_particles::makeSoftSpriteDds(uint32_t(in.integer(t["softSprite"], "\"texture\" softSprite", 1, 1024)));
    else
      dds = readFile(input.parent_path() / in.text(t["dds"], "\"texture\" dds"));
  }

  std::string error;
  // Both writers signal failure by returning no bytes, with the reason in `error`.
  const std::vector<uint8_t> effectBytes = sprite_particles::writeEffectFile(effect, &error);
  if (effectBytes.empty()) in.refuse(error);
  const std::vector<uint8_t> textureBytes = sprite_particles::writeTextureFile(dds, &error);
  if (textureBytes.empty()) in.refuse(error);
  writeFile(output, effectBytes.data(), effectBytes.size());
  // "fx/spark.vfxb" gives "fx/spark.desktop.vfxt".
  const std::filesystem::path texture =
      output.parent_path() / (outName.substr(0, outName.size() - 5) + ".desktop.vfxt");
  writeFile(texture, textureBytes.data(), textureBytes.size());
  return 0;
}

}  // namespace scenebake
