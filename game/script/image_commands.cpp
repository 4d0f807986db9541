#include "script/image_commands.h"

#include <cstdlib>

#include "script/adv_handler_call.h"
#include "script/adv_keywords.h"
#include "script/adv_script_engine.h"
#include "script/adv_text.h"

namespace brisk::game {

namespace {

constexpr const char* kNamelessObject = "Nameless Object";

void raiseExecute(ScenarioCommand& node) {
  adv_call::Empty request;
  node.raise(adv_id::kCommandExecute, &request);
}

}  // namespace

void BgCommand::readParameters() {
  readString("id", id);
  if (id == "なし" || id.rfind(kNamelessObject, 0) == 0) {
    id = kNamelessObject;
  }
  readString("light", light);
  readString("media", media);
  readKeyword("projection", bgProjectionKeywords(), projection);
  readBool("squeeze", squeeze);
  readBool("inherit", inherit);
  readBool("opening_movie", opening_movie);
  readVec3("pos", pos);
  readFloat("scale", scale);
  readBool("model_implace", model_implace);
  readVec2("imp_plane_size", imp_plane_size);
  readVec3("imp_plane_rot", imp_plane_rot);
}

void BgCommand::prepare() {
  adv_call::Name image{id.c_str()};
  raise(adv_id::kLoadBg, &image);
  if (!light.empty()) {
    adv_call::Name request{light.c_str()};
    raise(adv_id::kLoadLight, &request);
  }
}

bool BgCommand::isReady() {
  adv_call::NameQuery image{id.c_str()};
  raise(adv_id::kIsLoadedBg, &image);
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
  raiseExecute(*this);
  if (engine) {
    engine->notifyBackground(id);
  }
}

std::string CharaCommand::parse(const ScenarioParseContext& context) {
  std::string error = ScenarioCommand::parse(context);
  if (error.empty() && engine) {
    camera = engine->lastParsedCamera;
  }
  return error;
}

void CharaCommand::readParameters() {
  bool exclusive = false;
  readString("id", id);
  readVec3("pos", pos);
  readVec3("rot", rot);
  readFloat("scale", scale);
  readFloat("zsort", zsort);
  readFloat("opacity", opacity);
  readKeyword("blend_func", charaBlendKeywords(), blend_func);
  readBool("remove_blend", remove_blend);
  readVec4("fog", fog);
  readKeyword("projection", charaProjectionKeywords(), projection);
  readBool("exclusive", exclusive);
  readKeyword("transition", charaTransitionKeywords(), transition);
  readBool("ignore_pos", ignore_pos);
  readBool("mask", mask);
  readBool("ignore_mipmap", ignore_mipmap);
  readBool("use_lt_center", use_lt_center);
  readInt("mn_duration", mn_duration);
  readInt("mn_prewait", mn_prewait);
  readKeyword("mn_interp", charaMnInterpKeywords(), mn_interp);
  readFloat("mn_smooth", mn_smooth);
  readKeyword("eyeblink", charaEyeblinkKeywords(), eyeblink);
  readVec2("eye_offset_left", eye_offset_left);
  readVec2("eye_offset_right", eye_offset_right);
  readInt("miplevel", miplevel);
  readString("img_base", img_base);
  readString("img_face", img_face);
  readString("img_mouth", img_mouth);
  readString("img_eye_base", img_eye_base);
  readString("img_eye_left", img_eye_left);
  readString("img_eye_right", img_eye_right);
  readString("img_eye_outline", img_eye_outline);
  readString("img_eyebrow", img_eyebrow);
  readString("img_cheek", img_cheek);
  readString("img_ex0", img_ex0);
  readBool("ignore_image", ignore_image);
  readBool("rotation_only", rotation_only);
  readString("model", model);
  readInt("eye_blink_param", eye_blink_param);
  readInt("eye_blink_pause", eye_blink_pause);
  if (exclusive && projection == 0) {
    projection = 1;
  }
}

void CharaCommand::prepare() {
  adv_call::Command request{this};
  raise(adv_id::kLoadChara, &request);
  for (ScenarioCommand* child = getFirstChild(); child; child = child->getNextSibling()) {
    if (std::string_view(child->getName()) == "particle") {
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
  readString("id", id);
  readInt("width", width);
  readInt("height", height);
  readString("timespan", timespan);
  readInt("offset_top", offset_top);
  readInt("offset_bottom", offset_bottom);
}

void StaffrollCommand::prepare() {
  adv_call::Name request{id.c_str()};
  raise(adv_id::kLoadStaffroll, &request);
}

bool StaffrollCommand::isReady() {
  adv_call::NameQuery query{id.c_str()};
  raise(adv_id::kIsLoadedStaffroll, &query);
  return query.ready;
}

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
  raiseExecute(*this);
}

void MovieSpeedCommand::readParameters() {
  readString("id", id);
  readFloat("fps", fps);
}

void MovieSpeedCommand::start() {
  adv_call::Command request{this};
  raise(adv_id::kCommandMovieSpeed, &request);
}

}  // namespace brisk::game
