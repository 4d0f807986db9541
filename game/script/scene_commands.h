#pragma once

#include <cstdint>
#include <string>

#include "game/script/adv_handler_call.h"
#include "game/script/adv_types.h"
#include "game/script/scenario_command.h"

namespace brisk::game {

// Hands the node to the scene at its start and again when replayed.
class AdvSceneCommand : public ScenarioCommand {
 public:
  void start() override;
  void replayStart() override { start(); }
};

// A transient effect: handed over at its start, never restarted by a replay.
class AdvEffectCommand : public ScenarioCommand {
 public:
  void start() override;
};

// A scene command that the characters parsed after it refer to.
class AdvCameraCommand : public AdvSceneCommand {
 public:
  std::string parse(const ScenarioParseContext& context) override;
};

using AdvQuietCommand = ScenarioCommand;

// How a command asks the player for what it needs before it starts.
enum class AdvResource { None, Named, OptionalNamed, Hud };

void prepareResource(ScenarioCommand& node, AdvResource kind, int32_t loadId, const std::string& name);
bool isResourceReady(ScenarioCommand& node, AdvResource kind, int32_t queryId, const std::string& name);

// The records and classes of scene_commands.def.
#define QEL_DECLARE_FIELD(type, name, def) type name = def;
#define QEL_DECLARE_KEYWORD(name, table, def) int32_t name = def;
#define QEL_SCENE_COMMAND(Class, element, Record, Base, Resource, loadId, queryId, resourceName, FIELDS) \
  struct Record {                                                                                        \
    FIELDS(QEL_DECLARE_FIELD, QEL_DECLARE_KEYWORD, QEL_DECLARE_FIELD)                                    \
  };                                                                                                     \
  class Class : public Base, public Record {                                                             \
   public:                                                                                               \
    const char* getName() const override { return element; }                                            \
    void readParameters() override;                                                                      \
    void prepare() override;                                                                             \
    bool isReady() override;                                                                             \
  };
#include "game/script/scene_commands.def"
#undef QEL_SCENE_COMMAND
#undef QEL_DECLARE_KEYWORD
#undef QEL_DECLARE_FIELD

}  // namespace brisk::game
