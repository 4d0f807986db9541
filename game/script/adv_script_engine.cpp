/*
 * Runs scenario scripts as a cursor moving over trees of commands. loadScript parses XML into a
 * tree, and step then advances the current command once per frame, moving on when it finishes and
 * carrying on within the same frame while commands start and finish at once. Calls push the
 * calling node on a return stack, and a block that runs out of followers pops back to it.
 * Conditions and most flags read the system values, while play values are a separate store that is
 * copied across on request. The cursor, return stack, labels and replay state are raw pointers
 * into the trees, so they have to be cleared before a tree is replaced.
 */
#include "game/script/adv_script_engine.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "game/script/adv_node_arena.h"
#include "game/script/adv_text.h"
#include "game/script/flow_commands.h"
#include "game/script/seek_collector.h"

namespace brisk::game {

namespace {

// The default getBool hands to getInt to tell "no usable value" from a real number. A variable
// holding exactly this number therefore reads as missing.
constexpr int32_t kBoolSentinel = -32586;

// Tells whether a node has a child or a later sibling. step uses it to decide when a called block
// has run out, and enterBlock to know where to stop rewinding.
bool hasFollower(const ScenarioCommand* node) {
  return node && (node->getFirstChild() || node->getNextSibling());
}

// Without a sink nothing is formatted, so logging costs little when it is off. Text beyond 1023
// bytes is cut, and the buffer stays null-terminated. The caller owns args and must start and end
// it.
void formatInto(const AdvLogSink& sink, const char* format, va_list args) {
  if (!sink) {
    return;
  }
  char buffer[1024];
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  sink(buffer);
}

}  // namespace

AdvScriptEngine::AdvScriptEngine() {
  resetValues();
}

AdvScriptEngine::~AdvScriptEngine() {
  // The trees go before the tables their nodes may point into.
  current = nullptr;
  returnStack.clear();
  replayQueue.clear();
  labels.clear();
  scripts.clear();
}

// ---------------------------------------------------------------------------------------------
// Stepping

int AdvScriptEngine::step(float deltaSeconds) {
  frameDelta = deltaSeconds;
  elapsedSinceReset += deltaSeconds;
  scriptTime += deltaSeconds;
  if (!current) {
    return 1;
  }
  // The window runs up to and including the next "resolve". While something in it is not ready, no
  // command advances and 2 is returned, though the clocks above have already moved on. Otherwise
  // the result is 0 while a command is current and 1 once the script has ended.
  if (!preloadAhead(1)) {
    return 2;
  }
  for (int count = 0;; ++count) {
    // Commands that start and finish at once could form an endless cycle, such as a jump back to
    // an earlier label. The limit ends the frame, and the next step goes on from the same cursor.
    if (count >= kMaxNodesPerStep) {
      logError("step stopped after %d commands at line %d", kMaxNodesPerStep, current ? current->line : -1);
      return current ? 0 : 1;
    }
    // The queue is swapped out before the walk because advancing a node may queue more. Those go
    // into the emptied replayQueue and run on the next turn of the loop, leaving this iteration
    // valid.
    std::vector<ScenarioCommand*> queued;
    queued.swap(replayQueue);
    for (ScenarioCommand* node : queued) {
      node->advance(true, scriptTime);
    }
    ScenarioCommand* node = current;
    bool started = false;
    bool finished = false;
    node->advance(replayMode == 1, scriptTime, &started, &finished);
    // If advance itself moved the cursor, for instance through a jump, current differs from node
    // and that new position is kept.
    if (finished && current == node) {
      bool called = false;
      if (std::string_view(node->getName()) == "call") {
        const std::string target = static_cast<CallCommand*>(node)->id;
        auto it = labels.find(target);
        if (it != labels.end()) {
          // A refused call, like one to an unknown label, leaves called false, so the script goes
          // on with the node after the call. The limit keeps a block that calls itself from
          // growing the stack without end.
          if (returnStack.size() >= kMaxCallDepth) {
            logError("call to <%s> at line %d refused: calls nested %zu deep", target.c_str(), node->line,
                     returnStack.size());
          } else if (callLabel(target)) {
            // The arguments replace the previous set as a whole and are not put back on return, so
            // an outer block sees those of the last call made.
            values.callArguments = static_cast<CallCommand*>(node)->arguments;
            called = true;
          }
        }
      }
      if (!called) {
        ScenarioCommand* base = node;
        bool ended = false;
        // The end of a called block. Entries are popped until one has a follower: if A calls B as
        // its last command and main called A mid-script, the end of B skips the call node in A and
        // resumes after the one in main.
        if (!hasFollower(node) && !returnStack.empty()) {
          ScenarioCommand* popped = nullptr;
          while (!returnStack.empty()) {
            popped = returnStack.back();
            returnStack.pop_back();
            if (popped && hasFollower(popped)) {
              break;
            }
          }
          // A null entry comes from a block entered while nothing was current, so there is nowhere
          // to return to and the script ends.
          if (!popped) {
            ended = true;
          } else {
            base = popped;
          }
        }
        if (ended) {
          setCurrent(nullptr);
        } else {
          // Replay goes through the nodes in document order, while normal play follows next().
          setCurrent(replayMode == 1 ? base->nextInDocument() : base->next());
        }
      }
      // Replay ends as soon as the cursor lands on the target, so the target command itself is
      // advanced in normal mode.
      if (current && current == replayTarget) {
        replayMode = 0;
      }
    }
    // A command that needs more than this frame stops the loop. One that both started and finished
    // lets the next run now, so a row of instant commands takes a single frame.
    if (!(started && finished) || !current) {
      break;
    }
  }
  return current ? 0 : 1;
}

// Lists the nodes after the current one, up to and including the count-th "resolve", or to the end
// of the document if there are fewer. Parameters are read first, so callers can inspect the nodes
// before they run. The pointers belong to the script and do not outlive it.
std::vector<ScenarioCommand*> AdvScriptEngine::collectAhead(int count) {
  std::vector<ScenarioCommand*> result;
  if (!current) {
    return result;
  }
  int resolves = 0;
  for (ScenarioCommand* node = current->nextInDocument(); node; node = node->nextInDocument()) {
    node->readParameters();
    result.push_back(node);
    if (std::string_view(node->getName()) == "resolve" && ++resolves >= count) {
      break;
    }
  }
  return result;
}

bool AdvScriptEngine::preloadAhead(int count) {
  if (!current) {
    return true;
  }
  bool ready = true;
  int resolves = 0;
  for (ScenarioCommand* node = current->nextInDocument(); node; node = node->nextInDocument()) {
    // There is no early exit when a node is not ready: the rest of the window still gets its
    // preload call, so loads can be requested together instead of one after another.
    if (!node->preload()) {
      ready = false;
    }
    if (std::string_view(node->getName()) == "resolve" && ++resolves >= count) {
      break;
    }
  }
  return ready;
}

// During a replay the cursor is behind the place the player is headed for, so the target is
// reported until the cursor's line reaches it. Line numbers are compared without checking the
// script.
ScenarioCommand* AdvScriptEngine::getPositionNode() const {
  if (replayMode == 1 && replayTarget && current && current->line < replayTarget->line) {
    return replayTarget;
  }
  return current;
}

int AdvScriptEngine::countResolvesToTarget() const {
  if (replayMode == 0) {
    return 1;
  }
  int count = 0;
  for (ScenarioCommand* node = current; node && replayTarget && node->line < replayTarget->line;
       node = node->nextInDocument()) {
    if (std::string_view(node->getName()) == "resolve") {
      ++count;
    }
  }
  return count;
}

bool AdvScriptEngine::seekToLine(int targetLine) {
  // Target and cursor start as the same node. Replay mode is switched on below only if the two
  // differ after the walk, so a seek that leaves them equal continues in normal mode.
  replayTarget = current;
  if (current) {
    logInfo(" jump from:%d => to:%d", current->line, targetLine);
  }
  replayQueue.clear();
  SeekCollector collector(*this);
  if (current) {
    collector.walk(current, targetLine);
  }
  replayMode = current != replayTarget ? 1 : 0;
  collector.replaySound();
  collector.replayMessageSettings();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Cursor, calls and labels

void AdvScriptEngine::setCurrent(ScenarioCommand* node) {
  current = node;
  if (node) {
    if (recordPosition) {
      values.systemValues["__script_path__"] = node->script ? node->script->name : std::string();
      values.systemValues["__script_pos__"] = std::to_string(node->line);
    }
    // An anchor overrides the position just recorded, and it does so even when recordPosition is
    // off.
    if (positionAnchor) {
      values.systemValues["__script_path__"] = positionAnchor->script ? positionAnchor->script->name : std::string();
      values.systemValues["__script_pos__"] = std::to_string(positionAnchor->line);
    }
    // A node without a note leaves the previous one in place, so lastNote is the latest non-empty
    // note passed.
    if (!node->note.empty()) {
      lastNote = node->note;
    }
  } else {
    values.systemValues.erase("__script_path__");
    values.systemValues.erase("__script_pos__");
  }
}

bool AdvScriptEngine::enterBlock(ScenarioCommand* node) {
  // The caller's node is pushed, not its successor; step works out the successor on return. This
  // must come before setCurrent, which overwrites current.
  returnStack.push_back(current);
  // Commands keep state from an earlier run, so the block is rewound along its next() path before
  // it is entered again. The walk stops after the first node without a follower.
  for (ScenarioCommand* walk = node; walk;) {
    walk->rewind();
    if (!hasFollower(walk)) {
      break;
    }
    walk = walk->next();
  }
  setCurrent(node);
  return true;
}

bool AdvScriptEngine::callLabel(const std::string& label) {
  auto it = labels.find(label);
  if (it == labels.end()) {
    return false;
  }
  return enterBlock(it->second);
}

// Rewinds the loaded scripts and drops pending returns, media tables and replay state before
// placing the cursor. Labels, play values and read marks are not cleared here.
void AdvScriptEngine::reset(ScenarioCommand* node) {
  rewindAll();
  frameDelta = 0.0f;
  elapsedSinceReset = 0.0f;
  returnStack.clear();
  animations.clear();
  mechSpecs.clear();
  spriteSpecs.clear();
  lights.clear();
  models.clear();
  soundLoopByPath.clear();
  soundLoopByName.clear();
  staffrolls.clear();
  voiceInfos.clear();
  replayMode = 0;
  replayTarget = nullptr;
  setCurrent(node);
  positionAnchor = nullptr;
}

void AdvScriptEngine::rewindAll() {
  for (auto& [name, script] : scripts) {
    for (ScenarioCommand* node = script->root.get(); node; node = node->nextInDocument()) {
      node->rewind();
    }
  }
}

void AdvScriptEngine::markRead(ScenarioCommand* node) {
  const std::string path = node->script ? node->script->name : std::string();
  auto [lines, isNew] = values.readLines.try_emplace(path);
  // A path seen for the first time skips the insert in the condition, so the one below adds the
  // line. For a known path that second insert finds the line present and changes nothing.
  if (isNew || lines->second.insert(node->line).second) {
    lines->second.insert(node->line);
    adv_call::Empty record;
    raiseHandler(adv_id::kMarkLineUnread, node, &record);
  } else {
    adv_call::Empty record;
    raiseHandler(adv_id::kMarkLineRead, node, &record);
  }
  if (!node->label.empty()) {
    values.readLabels[path].insert(node->label);
  }
}

// ---------------------------------------------------------------------------------------------
// Scripts

void AdvScriptEngine::forgetScript(const ScenarioScript& script) {
  auto inScript = [&script](const ScenarioCommand* node) { return node && node->script == &script; };
  std::erase_if(labels, [&](const auto& entry) { return inScript(entry.second); });
  std::erase_if(returnStack, inScript);
  std::erase_if(replayQueue, inScript);
  // Replay cannot finish without its target, so the mode goes back to normal with it.
  if (inScript(replayTarget)) {
    replayTarget = nullptr;
    replayMode = 0;
  }
  if (inScript(positionAnchor)) {
    positionAnchor = nullptr;
  }
  if (inScript(lastParsedCamera)) {
    lastParsedCamera = nullptr;
  }
  if (inScript(current)) {
    setCurrent(nullptr);
  }
}

std::shared_ptr<ScenarioCommand> AdvScriptEngine::loadScript(const std::string& name, const char* xmlText) {
  // Entities are decoded and whitespace in text is preserved.
  tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  lastLoadFailure = {};
  // Malformed XML is rejected before the old script is touched, so a script already loaded under
  // this name stays usable. A null text is parsed as an empty one and fails here.
  if (document.Parse(xmlText ? xmlText : "") != tinyxml2::XML_SUCCESS) {
    // The parser's text goes in as an argument, so a percent sign in it is not taken for a format.
    logError("%s", document.ErrorStr());
    lastLoadFailure = {document.ErrorLineNum(), document.ErrorStr()};
    return nullptr;
  }
  // The old tree may be freed when the map entry is overwritten below, so the cursor and other
  // pointers into it are dropped first.
  if (auto old = scripts.find(name); old != scripts.end()) {
    if (current && current->script == old->second.get()) {
      reset(nullptr);
    }
    forgetScript(*old->second);
  }
  // The nodes share one arena that takes its blocks from the engine's store, so memory from a
  // released script can serve this one.
  auto arena = std::make_shared<AdvNodeArena>(nodeBlocks);
  auto root = std::allocate_shared<ScenarioCommand>(AdvNodeAllocator<ScenarioCommand>(arena));
  auto script = std::make_shared<ScenarioScript>();
  script->engine = this;
  script->name = name;
  script->root = root;
  script->arena = std::move(arena);
  scripts[name] = script;
  lastParsedCamera = nullptr;
  const tinyxml2::XMLElement* element = document.FirstChildElement("node");
  if (!element) {
    lastLoadFailure = {0, "no <node> element holds the script"};
    return nullptr;
  }
  ScenarioParseContext context{this, script.get(), nullptr, element};
  if (std::string error = root->parse(context); !error.empty()) {
    lastLoadFailure = {0, std::move(error)};
    return nullptr;
  }
  return root;
}

// Labels are shared by all loaded scripts, and the latest registration of a name wins.
bool AdvScriptEngine::registerLabel(const std::string& label, ScenarioCommand* node) {
  labels[label] = node;
  return true;
}

ScenarioCommand* AdvScriptEngine::findLabel(const std::string& label) const {
  auto it = labels.find(label);
  return it == labels.end() ? nullptr : it->second;
}

// Unlike a call, a jump pushes nothing and leaves the return stack as it is, so a jump inside a
// called block still returns to the caller when its new path runs out.
bool AdvScriptEngine::jumpToLabel(const std::string& label) {
  ScenarioCommand* node = findLabel(label);
  if (!node || node->engine != this) {
    return false;
  }
  rewindAll();
  setCurrent(node);
  return true;
}

// Null is accepted and ends playback. A node of another engine is refused before anything is
// rewound.
bool AdvScriptEngine::setCurrentChecked(ScenarioCommand* node) {
  if (node && node->engine != this) {
    return false;
  }
  rewindAll();
  setCurrent(node);
  return true;
}

std::shared_ptr<ScenarioScript> AdvScriptEngine::findScript(const std::string& name) const {
  auto it = scripts.find(name);
  return it == scripts.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------------------------
// Values

void AdvScriptEngine::resetValues() {
  values.playValues.clear();
  values.readLines.clear();
  values.readLabels.clear();
  values.systemValues.clear();
  values.systemValues["__input_allowed__"] = "1";
  values.systemValues["__fastforward_allowed__"] = "1";
}

std::string AdvScriptEngine::getVariable(const std::string& name) const {
  auto it = values.systemValues.find(name);
  return it == values.systemValues.end() ? std::string() : it->second;
}

void AdvScriptEngine::setVariable(const std::string& name, const std::string& text) {
  values.systemValues[name] = text;
}

// Removes the entries for which the predicate returns true. The map is swapped only after the
// walk, so the predicate may read variables through the engine. Reserved entries such as
// "__input_allowed__" are offered to it as well.
void AdvScriptEngine::eraseVariablesIf(
    const std::function<bool(const std::string& name, const std::string& value)>& predicate) {
  std::map<std::string, std::string> kept;
  for (const auto& [name, value] : values.systemValues) {
    if (!predicate(name, value)) {
      kept.emplace(name, value);
    }
  }
  values.systemValues = std::move(kept);
}

namespace {

// Leading base-10 integer of the text, trailing text ignored; false when there is no number or it
// lies outside 32 bits.
bool toInt32(const std::string& text, int32_t& out) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(begin, &end, 10);
  // The range check matters where long has 64 bits; where it has 32, strtol reports the overflow
  // through ERANGE.
  if (end == begin || errno == ERANGE || value > INT32_MAX || value < INT32_MIN) {
    return false;
  }
  out = static_cast<int32_t>(value);
  return true;
}

}  // namespace

// Empty text counts as missing and gives the default without a log entry; only text that fails to
// convert is logged. "12abc" gives 12.
int32_t AdvScriptEngine::intValue(const std::string& text, const std::string& name, int32_t defaultValue) {
  if (text.empty()) {
    return defaultValue;
  }
  int32_t value = 0;
  if (!toInt32(text, value)) {
    logError("データをint型に変換できませんでした (%s)", name.c_str());
    return defaultValue;
  }
  return value;
}

int32_t AdvScriptEngine::getInt(const std::string& name, int32_t defaultValue) {
  return intValue(getVariable(name), name, defaultValue);
}

int32_t AdvScriptEngine::getSavedInt(const std::string& name, int32_t defaultValue) {
  return intValue(getPlayValue(name), name, defaultValue);
}

// The second result tells whether a value was found. The words "true" and "false" are taken as
// literals before any lookup, so variables with those names are never read here.
std::pair<bool, bool> AdvScriptEngine::getBool(const std::string& name, bool defaultValue) {
  if (name == "false") {
    return {false, true};
  }
  if (name == "true") {
    return {true, true};
  }
  int32_t value = getInt(name, kBoolSentinel);
  if (value == kBoolSentinel) {
    return {defaultValue, false};
  }
  return {value != 0, true};
}

// Reads the play values, as getSavedInt does, whereas getInt reads the system values. Trailing
// text is ignored, and a number outside float's range gives the default.
float AdvScriptEngine::getFloat(const std::string& name, float defaultValue) {
  std::string text = getPlayValue(name);
  if (text.empty()) {
    return defaultValue;
  }
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  float value = std::strtof(begin, &end);
  if (end == begin || errno == ERANGE) {
    logError("データをfloat型に変換できませんでした (%s)", name.c_str());
    return defaultValue;
  }
  return value;
}

std::string AdvScriptEngine::getPlayValue(const std::string& name) const {
  auto it = values.playValues.find(name);
  return it == values.playValues.end() ? std::string() : it->second;
}

void AdvScriptEngine::setPlayValue(const std::string& name, const std::string& text) {
  values.playValues[name] = text;
}

// Conditions look only at system values, so a play value has to be copied with this before it can
// be tested. The default applies only when the key is absent; an entry stored as "" is copied as
// "".
void AdvScriptEngine::loadPlayValue(const std::string& target, const std::string& key,
                                    const std::string& defaultText) {
  auto it = values.playValues.find(key);
  values.systemValues[target] = it == values.playValues.end() ? defaultText : it->second;
}

// Uses the fixed variable "__var__", so a following condition such as "__var__,eq,1" tests the
// loaded value.
void AdvScriptEngine::loadPlayValue(const std::string& key, const std::string& defaultText) {
  loadPlayValue("__var__", key, defaultText);
}

std::string AdvScriptEngine::getArgument(const std::string& name) const {
  auto it = values.callArguments.find(name);
  return it == values.callArguments.end() ? std::string() : it->second;
}

bool AdvScriptEngine::isInputAllowed() const {
  auto it = values.systemValues.find("__input_allowed__");
  // Only the exact text "0" blocks input; a missing entry or other text allows it.
  return it == values.systemValues.end() || it->second != "0";
}

void AdvScriptEngine::setInputAllowed(bool allowed) {
  values.systemValues["__input_allowed__"] = allowed ? "1" : "0";
}

void AdvScriptEngine::setFastForwardAllowed(bool allowed) {
  values.systemValues["__fastforward_allowed__"] = allowed ? "1" : "0";
}

// Evaluates "left,op,right". With the variable score at 12, "score,ge,10" is true. An empty
// condition holds, and a malformed one is logged and gives false. Spaces are not trimmed, so " eq"
// is not a known operator.
bool AdvScriptEngine::evaluateCondition(const std::string& condition) {
  static constexpr const char* kSyntaxError = "不正な条件構文です";
  if (condition.empty()) {
    return true;
  }
  size_t first = condition.find(',');
  if (first == std::string::npos) {
    logError("%s", kSyntaxError);
    return false;
  }
  size_t second = condition.find(',', first + 1);
  if (second == std::string::npos) {
    logError("%s", kSyntaxError);
    return false;
  }
  const std::string a = condition.substr(0, first);
  const std::string op = condition.substr(first + 1, second - first - 1);
  const std::string b = condition.substr(second + 1);
  // A right side of true or false selects a boolean comparison, where only eq and ne are accepted.
  // A missing variable counts as false, so "flag,eq,false" holds before flag is ever set.
  if (b == "true" || b == "false") {
    bool left = getBool(a, false).first;
    bool right = getBool(b, false).first;
    if (op == "eq") return left == right;
    if (op == "ne") return left != right;
    logError("%s", kSyntaxError);
    return false;
  }
  int32_t left = getInt(a, 0);
  int32_t right = 0;
  // A leading % makes the right side a variable: "score,gt,%best" compares two variables, and a
  // missing one counts as 0.
  if (!b.empty() && b.front() == '%') {
    right = getInt(b.substr(1), 0);
  } else {
    parseInt(b, right);
  }
  if (op == "eq") return left == right;
  if (op == "ne") return left != right;
  if (op == "gt") return left > right;
  if (op == "lt") return left < right;
  if (op == "ge") return left >= right;
  if (op == "le") return left <= right;
  logError("%s", kSyntaxError);
  return false;
}

// ---------------------------------------------------------------------------------------------
// Logging, hooks and handlers

void AdvScriptEngine::logError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  formatInto(errorSink, format, args);
  va_end(args);
}

void AdvScriptEngine::logInfo(const char* format, ...) {
  va_list args;
  va_start(args, format);
  formatInto(infoSink, format, args);
  va_end(args);
}

void AdvScriptEngine::logDebug(const char* format, ...) {
  va_list args;
  va_start(args, format);
  formatInto(debugSink, format, args);
  va_end(args);
}

void AdvScriptEngine::notifyBackground(const std::string& id) {
  if (backgroundCallback && !id.empty()) {
    backgroundCallback(id);
  }
}

void AdvScriptEngine::notifyCharacter(const std::string& imageBase) {
  if (characterCallback && !imageBase.empty()) {
    characterCallback(imageBase);
  }
}

// The handler answers by writing into record, whose layout the caller must match to the id. With
// no handler registered the record keeps its starting values, so a NameQuery stays not ready.
void AdvScriptEngine::raiseHandler(int32_t id, ScenarioCommand* node, void* record) {
  AdvHandler& handler = commands[id];
  if (handler) {
    handler(node, record);
  }
}

}  // namespace brisk::game
