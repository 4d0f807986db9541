/*
 * Maps element names to functions that create the matching command node. An ordered table joins
 * the entries written out here with those generated from scene_commands.def and supplies the name
 * list; a hashed copy of it answers the lookups made while a script is parsed. Both are built on
 * first use and stay unchanged afterwards. A command class has to be entered in the table or the
 * .def file, because an unknown name yields null and the parser leaves that element out.
 */
#include "game/script/scenario_factory.h"

#include <functional>
#include <map>
#include <unordered_map>
#include <string>

#include "game/script/adv_node_arena.h"
#include "game/script/flow_commands.h"
#include "game/script/image_commands.h"
#include "game/script/message_commands.h"
#include "game/script/scene_commands.h"
#include "game/script/sound_commands.h"
#include "game/script/timing_commands.h"

namespace brisk::game {

namespace {

using Factory = std::shared_ptr<ScenarioCommand> (*)(const std::shared_ptr<AdvNodeArena>& arena);

// Every instance has the same signature, so plain function pointers can fill the table. With an
// arena, the node and its reference counts come out of it in a single allocation.
template <typename T>
std::shared_ptr<ScenarioCommand> make(const std::shared_ptr<AdvNodeArena>& arena) {
  if (arena) {
    return std::allocate_shared<T>(AdvNodeAllocator<T>(arena));
  }
  return std::make_shared<T>();
}

const std::map<std::string, Factory, std::less<>>& factoryTable() {
  // A function-local static is initialised once, even when several threads make the first call
  // together.
  static const std::map<std::string, Factory, std::less<>> table = [] {
    std::map<std::string, Factory, std::less<>> built{
        {"node", make<ScenarioCommand>},
        {"message", make<MessageCommand>},
        {"message_box", make<MessageBoxCommand>},
        {"message_layout", make<MessageLayoutCommand>},
        {"message_frame", make<MessageFrameCommand>},
        {"message_hide", make<MessageHideCommand>},
        {"message_show", make<MessageShowCommand>},
        {"message_sync", make<MessageSyncCommand>},
        {"message_speed", make<MessageSpeedCommand>},
        {"autoplay_begin", make<AutoplayBeginCommand>},
        {"autoplay_end", make<AutoplayEndCommand>},
        {"bgm_play", make<BgmPlayCommand>},
        {"bgm_stop", make<BgmStopCommand>},
        {"bgm_volume", make<BgmVolumeCommand>},
        {"se_play", make<SePlayCommand>},
        {"se_stop", make<SeStopCommand>},
        {"se_volume", make<SeVolumeCommand>},
        {"stop_all_bgm", make<StopAllBgmCommand>},
        {"stop_all_se", make<StopAllSeCommand>},
        {"stop_all_sound", make<StopAllSoundCommand>},
        {"stop_all_voice", make<StopAllVoiceCommand>},
        {"call", make<CallCommand>},
        {"jump", make<JumpCommand>},
        {"branch_item", make<BranchItemCommand>},
        {"branch_exec", make<BranchExecCommand>},
        {"value_load", make<ValueLoadCommand>},
        {"value_save", make<ValueSaveCommand>},
        {"no_property_begin", make<NoPropertyBeginCommand>},
        {"no_property_end", make<NoPropertyEndCommand>},
        {"sync_direction", make<SyncDirectionCommand>},
        {"wait_user_input", make<WaitUserInputCommand>},
        {"breakpoint", make<BreakpointCommand>},
        {"comment", make<CommentCommand>},
        {"bg", make<BgCommand>},
        {"chara", make<CharaCommand>},
        {"staffroll", make<StaffrollCommand>},
        {"movie_speed", make<MovieSpeedCommand>},
        {"wait", make<WaitCommand>},
        {"waitable_timer", make<WaitableTimerCommand>},
        {"compute", make<ComputeCommand>},
        {"resolve", make<ResolveCommand>},
        {"sync_media", make<SyncMediaCommand>},
    };
// Each entry of the .def file turns into one emplace; only the class and the element name are used
// here. emplace keeps an existing key, so an entry written out above wins over a generated one of
// the same name.
#define QEL_SCENE_COMMAND(Class, element, Record, Base, Resource, loadId, queryId, resourceName, FIELDS) \
  built.emplace(element, make<Class>);
#include "game/script/scene_commands.def"
#undef QEL_SCENE_COMMAND
    return built;
  }();
  return table;
}

// The same table hashed, for the lookup of every element a script holds.
struct NameHash {
  using is_transparent = void;
  // Stored strings and looked-up views hash alike, and with is_transparent and std::equal_to<> the
  // index can be searched by view without building a string.
  size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

const std::unordered_map<std::string, Factory, NameHash, std::equal_to<>>& factoryIndex() {
  static const std::unordered_map<std::string, Factory, NameHash, std::equal_to<>> index(factoryTable().begin(),
                                                                                          factoryTable().end());
  return index;
}

}  // namespace

std::shared_ptr<ScenarioCommand> createScenarioCommand(std::string_view elementName) {
  return createScenarioCommand(elementName, nullptr);
}

std::shared_ptr<ScenarioCommand> createScenarioCommand(std::string_view elementName,
                                                       const std::shared_ptr<AdvNodeArena>& arena) {
  const auto& index = factoryIndex();
  // Names have to match exactly, case included: "Message" finds nothing and gives null.
  auto it = index.find(elementName);
  return it == index.end() ? nullptr : it->second(arena);
}

// The views point into the keys of the static table, so they stay valid after the call. The
// ordered table is used because the hashed one has no name order.
std::vector<std::string_view> scenarioCommandNames() {
  std::vector<std::string_view> names;
  for (const auto& [name, factory] : factoryTable()) {
    names.push_back(name);
  }
  return names;
}

}  // namespace brisk::game
