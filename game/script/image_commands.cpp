/*
 * Implements the commands that show backgrounds, characters and staff rolls and that set a movie's
 * speed. For the first three, prepare requests the resources, isReady polls for them, and start
 * raises the shared execute request. Backgrounds and characters then also notify the engine.
 * Attributes must have been read before any of these steps, since the requests are built from the
 * fields.
 */
#include "game/script/image_commands.h"

#include <cstdlib>

#include "game/script/adv_handler_call.h"
#include "game/script/adv_keywords.h"
#include "game/script/adv_script_engine.h"
#include "game/script/adv_text.h"
#include "game/script/scene_commands.h"

namespace brisk::game {

namespace {

constexpr const char* kNamelessObject = "Nameless Object";

void raiseExecute(ScenarioCommand& node) {
  adv_call::Empty request;
  node.raise(adv_id::kCommandExecute, &request);
}

}  // namespace

void BgCommand::readParameters() {
  read("id", id);
  // rfind with position 0 is a prefix test, so "Nameless Object 12" and "なし" both end up as plain
  // "Nameless Object". This has to happen here because prepare, isReady and start all use id as it
  // stands.
  if (id == "なし" || id.rfind(kNamelessObject, 0) == 0) {
    id = kNamelessObject;
  }
  read("light", light);
  read("media", media);
  read("projection", bgProjectionKeywords(), projection);
  read("squeeze", squeeze);
  read("inherit", inherit);
  read("opening_movie", opening_movie);
  read("pos", pos);
  read("scale", scale);
  read("model_implace", model_implace);
  read("imp_plane_size", imp_plane_size);
  read("imp_plane_rot", imp_plane_rot);
}

void BgCommand::prepare() {
  adv_call::Name image{id.c_str()};
  raise(adv_id::kLoadBg, &image);
  // isReady repeats this test; the two must agree, or a node would wait for a light that was never
  // requested.
  if (!light.empty()) {
    adv_call::Name request{light.c_str()};
    raise(adv_id::kLoadLight, &request);
  }
}

bool BgCommand::isReady() {
  adv_call::NameQuery image{id.c_str()};
  raise(adv_id::kIsLoadedBg, &image);
  // The light is asked about only once the image is loaded, so a background is ready when both
  // are.
  if (!image.ready) {
    return false;
  }
  if (!light.empty()) {
    adv_call::NameQuery query{light.c_str()};
    raise(adv_id::kIsLoadedLight, &query);
    return query.ready;
  }
  return true;
}

void BgCommand::start() {
  // The execute request goes out before the engine is told of the new background id.
  raiseExecute(*this);
  if (engine) {
    engine->notifyBackground(id);
  }
}

std::string CharaCommand::parse(const ScenarioParseContext& context) {
  std::string error = ScenarioCommand::parse(context);
  if (error.empty() && engine) {
    // The engine has a single lastParsedCamera, which later cameras overwrite, so the pointer is
    // taken during parsing. After a parse error, or without an engine, camera keeps its earlier
    // value.
    camera = engine->lastParsedCamera;
  }
  return error;
}

void CharaCommand::readParameters() {
  // Not kept as a field: its one effect is on projection, below.
  bool exclusive = false;
  read("id", id);
  read("pos", pos);
  read("rot", rot);
  read("scale", scale);
  read("zsort", zsort);
  read("opacity", opacity);
  read("blend_func", charaBlendKeywords(), blend_func);
  read("remove_blend", remove_blend);
  read("fog", fog);
  read("projection", charaProjectionKeywords(), projection);
  read("exclusive", exclusive);
  read("transition", charaTransitionKeywords(), transition);
  read("ignore_pos", ignore_pos);
  read("mask", mask);
  read("ignore_mipmap", ignore_mipmap);
  read("use_lt_center", use_lt_center);
  read("mn_duration", mn_duration);
  read("mn_prewait", mn_prewait);
  read("mn_interp", charaMnInterpKeywords(), mn_interp);
  read("mn_smooth", mn_smooth);
  read("eyeblink", charaEyeblinkKeywords(), eyeblink);
  read("eye_offset_left", eye_offset_left);
  read("eye_offset_right", eye_offset_right);
  read("miplevel", miplevel);
  read("img_base", img_base);
  read("img_face", img_face);
  read("img_mouth", img_mouth);
  read("img_eye_base", img_eye_base);
  read("img_eye_left", img_eye_left);
  read("img_eye_right", img_eye_right);
  read("img_eye_outline", img_eye_outline);
  read("img_eyebrow", img_eyebrow);
  read("img_cheek", img_cheek);
  read("img_ex0", img_ex0);
  read("ignore_image", ignore_image);
  read("rotation_only", rotation_only);
  read("model", model);
  read("eye_blink_param", eye_blink_param);
  read("eye_blink_pause", eye_blink_pause);
  // Applies only after both attributes are read, and an explicit projection wins: exclusive with
  // projection 0 gives 1, with projection 2 it stays 2.
  if (exclusive && projection == 0) {
    projection = 1;
  }
}

void CharaCommand::prepare() {
  adv_call::Command request{this};
  raise(adv_id::kLoadChara, &request);
  for (ScenarioCommand* child = getFirstChild(); child; child = child->getNextSibling()) {
    // The string_view makes this a comparison of text; two const char pointers would compare
    // addresses. Only direct children are looked at.
    if (std::string_view(child->getName()) == "particle") {
      // The particle's attributes are read here so that its prepare has them, even if the particle
      // itself hasn't started yet.
      child->readParameters();
      child->prepare();
    }
  }
}

bool CharaCommand::isReady() {
  adv_call::CommandQuery query{this};
  raise(adv_id::kIsLoadedChara, &query);
  if (!query.ready) {
    return false;
  }
  // The character counts as ready only when each particle child prepared above is ready too; the
  // first one that isn't ends the poll with false.
  for (ScenarioCommand* child = getFirstChild(); child; child = child->getNextSibling()) {
    if (std::string_view(child->getName()) == "particle") {
      child->readParameters();
      if (!child->isReady()) {
        return false;
      }
    }
  }
  return true;
}

void CharaCommand::start() {
  raiseExecute(*this);
  if (engine) {
    engine->notifyCharacter(img_base);
  }
}

void StaffrollCommand::readParameters() {
  read("id", id);
  read("width", width);
  read("height", height);
  read("timespan", timespan);
  read("offset_top", offset_top);
  read("offset_bottom", offset_bottom);
}

void StaffrollCommand::prepare() {
  // The same id and the same resource kind must go to isResourceReady below, so that the poll asks
  // about what was requested.
  prepareResource(*this, AdvResource::Named, adv_id::kLoadStaffroll, id);
}

bool StaffrollCommand::isReady() {
  return isResourceReady(*this, AdvResource::Named, adv_id::kIsLoadedStaffroll, id);
}

// Resolves timespan at each start, so a variable set earlier in the script takes effect. "%length"
// looks up the variable "length", with the present timespanValue as the default, while "1500" is
// read as 1500. An empty text leaves timespanValue as it is.
void StaffrollCommand::start() {
  if (!timespan.empty()) {
    if (timespan.front() == '%') {
      if (engine) {
        timespanValue = engine->getInt(timespan.substr(1), timespanValue);
      }
    } else {
      timespanValue = atoiClamped(timespan.c_str());
    }
  }
  // Must come after timespanValue is set, since a handler that gets this node may read it.
  raiseExecute(*this);
}

void MovieSpeedCommand::readParameters() {
  read("id", id);
  read("fps", fps);
}

void MovieSpeedCommand::start() {
  // The handler gets the node itself and takes id and fps from there.
  adv_call::Command request{this};
  raise(adv_id::kCommandMovieSpeed, &request);
}

}  // namespace brisk::game
