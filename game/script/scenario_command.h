#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "game/script/adv_attribute_map.h"
#include "game/script/adv_keywords.h"
#include "game/script/adv_types.h"

namespace tinyxml2 {
class XMLElement;
}

namespace brisk::game {

class AdvScriptEngine;
class ScenarioCommand;
struct ScenarioScript;

// What the node parser receives.
struct ScenarioParseContext {
  AdvScriptEngine* engine = nullptr;
  ScenarioScript* script = nullptr;
  ScenarioCommand* parent = nullptr;
  const tinyxml2::XMLElement* element = nullptr;
};

// One node of a script tree: the base of every command, and itself the root and the "node" block.
// A node owns its first child and its next sibling; every other link is plain. The engine drives it
// through the five phases with advance(); a command overrides only the phase operations it needs and
// does its work by raising handler ids on the engine.
class ScenarioCommand : public std::enable_shared_from_this<ScenarioCommand> {
 public:
  enum Phase : int32_t { kIdle = 0, kPrepared = 1, kReady = 2, kRunning = 3, kFinishing = 4 };

  ScenarioCommand() = default;
  ScenarioCommand(const ScenarioCommand&) = delete;
  ScenarioCommand& operator=(const ScenarioCommand&) = delete;
  virtual ~ScenarioCommand();

  virtual const char* getName() const { return "node"; }
  // Reads the element and its children; returns an error text, empty on success.
  virtual std::string parse(const ScenarioParseContext& context);
  virtual void readParameters() {}
  virtual void prepare() {}
  virtual bool isReady() { return true; }
  virtual void onReady() {}
  virtual void start() {}
  virtual void update() { phase = kFinishing; }
  virtual void finish() {}
  virtual void replayStart() {}
  virtual void replayUpdate() { phase = kFinishing; }
  virtual void replayFinish() {}

  // Normal order: the children when the condition holds, else the next sibling, else up.
  ScenarioCommand* next();
  ScenarioCommand* nextAfter() const;
  // Document order: the children whatever the condition.
  ScenarioCommand* nextInDocument() const;
  ScenarioCommand* getParent() const { return parent; }
  ScenarioCommand* getFirstChild() const { return firstChild.get(); }
  ScenarioCommand* getNextSibling() const { return nextSibling.get(); }

  // Runs the phase machine once; started and finished report what happened in this call.
  void advance(bool replay, float time, bool* started = nullptr, bool* finished = nullptr);
  // Drives the node up to ready without starting it; true once it is ready.
  bool preload();
  // A node that is not idle finishes once and becomes idle.
  void rewind();
  bool checkCondition() const;

  // Reads the element into this node and, when recurse, builds the children.
  std::string parseScenarioNode(const ScenarioParseContext& context, bool recurse);
  // The stored text, a "%name%" text standing for the call argument of that name.
  std::string getAttribute(std::string_view name, std::string& dest) const;

  // Typed attribute readers: "attribute [name] not found" leaves dest as it was.
  std::string readInt(std::string_view name, int32_t& dest) const;
  std::string readFloat(std::string_view name, float& dest) const;
  std::string readBool(std::string_view name, bool& dest) const;
  std::string readString(std::string_view name, std::string& dest) const;
  std::string readVec2(std::string_view name, AdvVec2& dest) const;
  std::string readVec3(std::string_view name, AdvVec3& dest) const;
  std::string readVec4(std::string_view name, AdvVec4& dest) const;
  std::string readKeyword(std::string_view name, const AdvKeywordTable& table, int32_t& dest) const;

  // The same reads for the commands' own parameters, which are all optional: false when the
  // attribute is missing (or the word unknown), without building the error text.
  bool read(std::string_view name, int32_t& dest) const;
  bool read(std::string_view name, float& dest) const;
  bool read(std::string_view name, bool& dest) const;
  bool read(std::string_view name, std::string& dest) const;
  bool read(std::string_view name, AdvVec2& dest) const;
  bool read(std::string_view name, AdvVec3& dest) const;
  bool read(std::string_view name, AdvVec4& dest) const;
  bool read(std::string_view name, const AdvKeywordTable& table, int32_t& dest) const;

  // Raises a handler id on the engine with this node; a missing engine or handler does nothing.
  void raise(int32_t id, void* record);

  AdvScriptEngine* engine = nullptr;
  ScenarioScript* script = nullptr;
  ScenarioCommand* parent = nullptr;
  std::shared_ptr<ScenarioCommand> firstChild;
  std::shared_ptr<ScenarioCommand> nextSibling;
  std::string label;
  std::string note;
  std::string condition;
  float startTime = 0.0f;
  bool immediate = false;
  int32_t phase = kIdle;
  int32_t line = -1;
  AdvAttributeMap attributes;  // every attribute but "__line__", name to raw text

 private:
  // The stored text of an attribute after argument substitution (into scratch), ending in a zero byte
  // behind the view; nothing when missing.
  std::optional<std::string_view> attributeText(std::string_view name, std::string& scratch) const;
};

}  // namespace brisk::game
