/*
 * Implements the scene commands, whose attribute reads, resource requests and readiness queries
 * are generated from scene_commands.def. Starting one raises kCommandExecute with an empty record;
 * the node that raise passes along tells the handler what to execute. prepareResource and
 * isResourceReady have to treat each resource kind alike, or a node could wait for something that
 * was never requested.
 */
#include "game/script/scene_commands.h"

#include "game/script/adv_keywords.h"
#include "game/script/adv_script_engine.h"

namespace brisk::game {

void AdvSceneCommand::start() {
  adv_call::Empty request;
  raise(adv_id::kCommandExecute, &request);
}

void AdvEffectCommand::start() {
  adv_call::Empty request;
  raise(adv_id::kCommandExecute, &request);
}

std::string AdvCameraCommand::parse(const ScenarioParseContext& context) {
  std::string error = AdvSceneCommand::parse(context);
  // Tested after the base parse, since parsing is what sets engine. Nested children are done by
  // then, so an enclosing camera is recorded after those inside it.
  if (error.empty() && engine) {
    engine->lastParsedCamera = this;
  }
  return error;
}

void prepareResource(ScenarioCommand& node, AdvResource kind, int32_t loadId, const std::string& name) {
  switch (kind) {
    case AdvResource::None:
      return;
    case AdvResource::OptionalNamed:
      if (name.empty()) {
        return;
      }
      [[fallthrough]];
    case AdvResource::Named: {
      adv_call::Name request{name.c_str()};
      node.raise(loadId, &request);
      return;
    }
    case AdvResource::Hud: {
      adv_call::Name os{name.c_str()};
      node.raise(adv_id::kLoadHudOs, &os);
      // A negative id means there is no second request after the HUD one.
      if (loadId >= 0) {
        adv_call::Command request{&node};
        node.raise(loadId, &request);
      }
      return;
    }
  }
}

bool isResourceReady(ScenarioCommand& node, AdvResource kind, int32_t queryId, const std::string& name) {
  switch (kind) {
    case AdvResource::None:
      return true;
    case AdvResource::OptionalNamed:
      if (name.empty()) {
        return true;
      }
      [[fallthrough]];
    case AdvResource::Named: {
      adv_call::NameQuery query{name.c_str()};
      node.raise(queryId, &query);
      return query.ready;
    }
    case AdvResource::Hud: {
      adv_call::NameQuery os{name.c_str()};
      node.raise(adv_id::kIsLoadedHudOs, &os);
      // The second query is held back until the first is ready; with queryId -1 the first answer
      // is the whole result.
      if (!os.ready || queryId < 0) {
        return os.ready;
      }
      adv_call::CommandQuery query{&node};
      node.raise(queryId, &query);
      return query.ready;
    }
  }
  return true;
}

// The member name doubles as the attribute name, so renaming a field changes what scripts have to
// write.
#define QEL_READ_FIELD(type, name, def) read(#name, this->name);
#define QEL_READ_KEYWORD(name, table, def) read(#name, table(), this->name);
#define QEL_SKIP_FIELD(type, name, def)
#define QEL_SCENE_COMMAND(Class, element, Record, Base, Resource, loadId, queryId, resourceName, FIELDS) \
  void Class::readParameters() { FIELDS(QEL_READ_FIELD, QEL_READ_KEYWORD, QEL_SKIP_FIELD) }             \
  void Class::prepare() { prepareResource(*this, AdvResource::Resource, loadId, resourceName); }        \
  bool Class::isReady() { return isResourceReady(*this, AdvResource::Resource, queryId, resourceName); }
#include "game/script/scene_commands.def"
#undef QEL_SCENE_COMMAND
#undef QEL_SKIP_FIELD
#undef QEL_READ_KEYWORD
#undef QEL_READ_FIELD

}  // namespace brisk::game
