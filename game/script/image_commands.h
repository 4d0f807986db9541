/*
 * Declares the nodes that put images on screen: backgrounds, characters, staff rolls and the speed
 * of a movie. Each fills its public fields in readParameters, and handlers that receive the node
 * can read them there. Replaying any of them runs the same start as normal play, so start has to
 * bear being run more than once.
 */
#pragma once

#include <array>
#include <string>

#include "game/script/scenario_command.h"

namespace brisk::game {

// Becomes ready once its image and, if one is named, its light are loaded.
class BgCommand : public ScenarioCommand {
 public:
  const char* getName() const override { return "bg"; }
  void readParameters() override;
  void prepare() override;
  bool isReady() override;
  void start() override;
  void replayStart() override { start(); }

  std::string id;
  // Empty means that no light is requested or waited for.
  std::string light;
  std::string media;
  // A number chosen from a keyword table, not the attribute's text.
  int32_t projection = 0;
  bool squeeze = false;
  bool inherit = false;
  bool opening_movie = false;
  AdvVec3 pos;
  float scale = 1.0f;
  bool model_implace = false;
  AdvVec2 imp_plane_size{8000.0f, 8000.0f};
  AdvVec3 imp_plane_rot;
};

// Besides its own images it loads the particle nodes among its direct children, and waits for them
// before it is ready.
class CharaCommand : public ScenarioCommand {
 public:
  const char* getName() const override { return "chara"; }
  std::string parse(const ScenarioParseContext& context) override;
  void readParameters() override;
  void prepare() override;
  bool isReady() override;
  void start() override;
  void replayStart() override { start(); }

  std::string id;
  AdvVec3 pos;
  AdvVec3 rot;
  float scale = 1.0f;
  float zsort = 0.0f;
  float opacity = 1.0f;
  int32_t blend_func = 0;
  bool remove_blend = false;
  AdvVec4 fog;
  // 0 is also the value that an "exclusive" attribute turns into 1.
  int32_t projection = 0;
  int32_t transition = 0;
  bool ignore_pos = false;
  bool mask = false;
  bool ignore_mipmap = false;
  bool use_lt_center = false;
  int32_t mn_duration = -1;
  int32_t mn_prewait = 0;
  int32_t mn_interp = 0;
  float mn_smooth = 1.0f;
  int32_t eyeblink = 0;
  AdvVec2 eye_offset_left;
  AdvVec2 eye_offset_right;
  int32_t miplevel = 0;
  // Passed to the engine's character notification at each start.
  std::string img_base;
  std::string img_face;
  std::string img_mouth;
  std::string img_eye_base;
  std::string img_eye_left;
  std::string img_eye_right;
  std::string img_eye_outline;
  std::string img_eyebrow;
  std::string img_cheek;
  std::string img_ex0;
  bool ignore_image = false;
  bool rotation_only = false;
  std::string model;
  int32_t eye_blink_param = 0;
  int32_t eye_blink_pause = 0;
  // Not owned; it points into a script tree and is valid only as long as that tree's nodes are.
  ScenarioCommand* camera = nullptr;  // the camera parsed last before this node
};

class StaffrollCommand : public ScenarioCommand {
 public:
  const char* getName() const override { return "staffroll"; }
  void readParameters() override;
  void prepare() override;
  bool isReady() override;
  void start() override;
  void replayStart() override { start(); }

  std::string id;
  int32_t width = 0;
  int32_t height = 0;
  // Also the default when a "%name" lookup is made, so a value from an earlier start can carry
  // over.
  int32_t timespanValue = 0;  // from "timespan", at each start
  // Either a number or "%" and a variable name; kept as text because the variable is looked up at
  // start.
  std::string timespan;
  int32_t offset_top = 0;
  int32_t offset_bottom = 0;
};

// Loads nothing of its own, so it overrides neither prepare nor isReady.
class MovieSpeedCommand : public ScenarioCommand {
 public:
  const char* getName() const override { return "movie_speed"; }
  void readParameters() override;
  void start() override;
  void replayStart() override { start(); }

  std::string id;
  // Stays negative until a script value is read, which sets it apart from a given rate of 0.
  float fps = -1.0f;
};

}  // namespace brisk::game
