/*
 * Builds the script tree from XML elements, walks it, reads node attributes and runs each node's
 * phases. parse copies an element's attributes into the node, registers its label and creates the
 * children, so later reads work on the node's own copy. A node then goes from idle through
 * prepared, ready, running and finishing back to idle; preload can bring it up to ready ahead of
 * time, and advance does the rest. Parameter reads go through attributeText, which swaps a
 * "%name%" text for a call argument.
 */
#include "game/script/scenario_command.h"

#include <tinyxml2.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "game/script/adv_script_engine.h"
#include "game/script/adv_text.h"
#include "game/script/scenario_factory.h"

namespace brisk::game {

namespace {

// What an attribute is to every node: its line ("__line__", kept apart from the attributes), one of
// the fields every node reads into its own members, or a parameter of the command (0).
constexpr unsigned kLabel = 1, kNote = 2, kImmCond = 4, kCondition = 8, kLine = 16;

unsigned nodeField(std::string_view name) {
  switch (name.size()) {
    case 4: return name == "note" ? kNote : 0;
    case 5: return name == "label" ? kLabel : 0;
    case 8: return name == "__line__" ? kLine : name == "imm_cond" ? kImmCond : 0;
    case 9: return name == "condition" ? kCondition : 0;
    default: return 0;
  }
}

// A line is a whole base-10 integer within 32 bits, white space before it and a sign allowed (as the
// C library's reading of a long gives it); anything else is no line (-1).
int32_t lineNumber(const char* text) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (*p < '0' || *p > '9') return -1;
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // The bound is one above INT32_MAX so that "-2147483648" passes, while "2147483648" without a
    // sign is turned down at the end. Stopping here also keeps a long run of digits from
    // overflowing value.
    if (value > int64_t(INT32_MAX) + 1) return -1;
  }
  // Trailing characters spoil the number: " 42" gives 42, but "42 " and "42a" give -1.
  if (*p != '\0') return -1;
  value = negative ? -value : value;
  return value <= INT32_MAX ? static_cast<int32_t>(value) : -1;
}

bool isSkippedChild(const char* name) {
  return std::strcmp(name, "arg") == 0 || std::strcmp(name, "var") == 0;
}

}  // namespace

ScenarioCommand::~ScenarioCommand() {
  // Unlink the children one by one from the front, so that releasing a long sibling list never
  // recurses along it; only the nesting depth costs stack.
  while (firstChild && firstChild->nextSibling) {
    // With children A, B and C, rest holds C and A is linked to C before B is let go. B's own link
    // to C is then not the last one, so the release stops at B.
    std::shared_ptr<ScenarioCommand> rest = firstChild->nextSibling->nextSibling;
    firstChild->nextSibling = std::move(rest);
  }
  firstChild.reset();
}

ScenarioCommand* ScenarioCommand::next() {
  // The condition is evaluated only for a node with children; on a leaf it makes no difference to
  // the order.
  if (firstChild && checkCondition()) {
    return firstChild.get();
  }
  return nextAfter();
}

ScenarioCommand* ScenarioCommand::nextAfter() const {
  // The climb starts at the node itself: after a last child comes the next sibling of the nearest
  // ancestor that has one, and null when none has.
  for (const ScenarioCommand* node = this; node; node = node->parent) {
    if (node->nextSibling) {
      return node->nextSibling.get();
    }
  }
  return nullptr;
}

ScenarioCommand* ScenarioCommand::nextInDocument() const {
  if (firstChild) {
    return firstChild.get();
  }
  return nextAfter();
}

// The phase tests are separate ifs, so one call can carry a node from idle all the way back to
// idle, as happens with the default operations. A node that has to wait leaves its phase alone and
// resumes on the next call. Callers need to look at finished, since an idle node passed in again
// starts over.
void ScenarioCommand::advance(bool replay, float time, bool* started, bool* finished) {
  if (started) *started = false;
  if (finished) *finished = false;
  preload();
  if (phase == kReady) {
    startTime = time;
    phase = kRunning;
    // This second read after preload picks up the call arguments as they stand now; the value
    // behind a "%name%" text may have changed in between.
    readParameters();
    if (replay) {
      replayStart();
    } else {
      start();
      if (engine) {
        engine->markRead(this);
      }
    }
    if (started) *started = true;
  }
  // Skipped when start has already moved the phase to kFinishing.
  if (phase == kRunning) {
    if (replay) {
      replayUpdate();
    } else {
      update();
    }
  }
  if (phase == kFinishing) {
    if (replay) {
      replayFinish();
    } else {
      finish();
    }
    phase = kIdle;
    if (finished) *finished = true;
  }
}

// Can be called repeatedly: prepare runs once per pass, isReady is asked again on each call until
// it holds, and onReady then follows once.
bool ScenarioCommand::preload() {
  if (phase == kIdle) {
    readParameters();
    prepare();
    phase = kPrepared;
  }
  if (phase == kPrepared && isReady()) {
    phase = kReady;
    onReady();
  }
  return phase > kPrepared;
}

// finish also runs for a node that was only prepared, so an override must not rely on start having
// run.
void ScenarioCommand::rewind() {
  if (phase != kIdle) {
    finish();
    phase = kIdle;
  }
}

bool ScenarioCommand::checkCondition() const {
  if (condition.empty()) {
    return true;
  }
  return engine ? engine->evaluateCondition(condition) : false;
}

void ScenarioCommand::raise(int32_t id, void* record) {
  if (engine) {
    engine->raiseHandler(id, this, record);
  }
}

std::string ScenarioCommand::parse(const ScenarioParseContext& context) {
  return parseScenarioNode(context, true);
}

std::string ScenarioCommand::parseScenarioNode(const ScenarioParseContext& context, bool recurse) {
  engine = context.engine;
  script = context.script;
  parent = context.parent;
  const tinyxml2::XMLElement* element = context.element;
  if (!element) {
    return {};
  }
  line = -1;
  // The element's attributes as its document holds them; copied into the node at once below.
  constexpr size_t kHeld = 16;
  AdvAttributeMap::Pair held[kHeld];
  std::vector<AdvAttributeMap::Pair> more;  // only for an element with more attributes than that
  size_t count = 0;
  unsigned fields = 0;
  for (const tinyxml2::XMLAttribute* attribute = element->FirstAttribute(); attribute;
       attribute = attribute->Next()) {
    const std::string_view name = attribute->Name();
    const unsigned field = nodeField(name);
    if (field == kLine) {
      line = lineNumber(attribute->Value());
    } else {
      const AdvAttributeMap::Pair pair{name, attribute->Value()};
      fields |= field;
      // Runs once, at the 17th attribute: the 16 held so far are copied to the vector, which takes
      // over from there. Up to 16 attributes need no vector at all.
      if (count == kHeld) more.assign(held, held + kHeld);
      if (count < kHeld) {
        held[count] = pair;
      } else {
        more.push_back(pair);
      }
      ++count;
    }
  }
  attributes.assign(count <= kHeld ? std::span<const AdvAttributeMap::Pair>(held, count)
                                   : std::span<const AdvAttributeMap::Pair>(more),
                    context.script ? context.script->arena.get() : nullptr);
  // Only the fields the element carries are read (a node starts with the others' defaults).
  if (fields & kLabel) read("label", label);
  if (fields & kNote) read("note", note);
  if (fields & kImmCond) read("imm_cond", immediate);
  if (fields & kCondition) read("condition", condition);
  if (!label.empty() && engine) {
    engine->registerLabel(label, this);
  }
  if (!recurse) {
    return {};
  }
  ScenarioCommand* lastChild = nullptr;
  for (const tinyxml2::XMLElement* childElement = element->FirstChildElement(); childElement;
       childElement = childElement->NextSiblingElement()) {
    const char* name = childElement->Name();
    if (isSkippedChild(name)) {
      continue;
    }
    std::shared_ptr<ScenarioCommand> child = createScenarioCommand(name, context.script ? context.script->arena : nullptr);
    if (!child) {
      if (engine) {
        // An unknown element is dropped with its subtree while its siblings still load; "error" is
        // logged as information, other names as errors.
        if (std::strcmp(name, "error") == 0) {
          engine->logInfo("unknown node type (%s)\n", name);
        } else {
          engine->logError("unknown node type (%s)\n", name);
        }
      }
      continue;
    }
    ScenarioParseContext childContext{context.engine, context.script, this, childElement};
    std::string error = child->parse(childContext);
    if (!error.empty()) {
      if (engine) {
        engine->logError("failed to parse node (%s, %s)\n", name, error.c_str());
      }
      continue;
    }
    // child is empty after the move, so the plain pointer is taken first; lastChild lets the next
    // node be appended without walking the list.
    ScenarioCommand* linked = child.get();
    if (lastChild) {
      lastChild->nextSibling = std::move(child);
    } else {
      firstChild = std::move(child);
    }
    lastChild = linked;
  }
  return {};
}

std::optional<std::string_view> ScenarioCommand::attributeText(std::string_view name, std::string& scratch) const {
  auto it = attributes.find(name);
  if (it == attributes.end()) {
    return std::nullopt;
  }
  const std::string_view text = it->second;
  if (!text.empty() && text.front() == '%' && text.back() == '%') {
    // "%who%" asks for the argument "who". A lone "%" is both first and last character, and the
    // size test keeps size - 2 from wrapping around.
    const std::string argument(text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string_view());
    scratch = engine ? engine->getArgument(argument) : std::string();
    // The returned view points into scratch, so the caller's string must outlive it.
    return scratch;
  }
  return text;
}

namespace {

std::string commandNotFound(std::string_view name) {
  return "attribute [" + std::string(name) + "] not found";
}

// The texts end in a zero byte behind their views (attributeText).
void convert(std::string_view text, int32_t& dest) { dest = atoiClamped(text.data()); }
void convert(std::string_view text, float& dest) { parseFloat(text.data(), dest); }
void convert(std::string_view text, bool& dest) { parseBool(text.data(), dest); }
void convert(std::string_view text, std::string& dest) { dest.assign(text); }
void convert(std::string_view text, AdvVec2& dest) { parseVec2(text.data(), dest); }
void convert(std::string_view text, AdvVec3& dest) { parseVec3(text.data(), dest); }
void convert(std::string_view text, AdvVec4& dest) { parseVec4(text.data(), dest); }

}  // namespace

std::string ScenarioCommand::getAttribute(std::string_view name, std::string& dest) const {
  return read(name, dest) ? std::string() : commandNotFound(name);
}

// Defines, per type, a reader with an error text and a plain read. Success means only that the
// attribute exists, whatever the conversion made of its text.
#define QEL_TYPED_READER(Reader, Type)                                                  \
  std::string ScenarioCommand::Reader(std::string_view name, Type& dest) const {       \
    return read(name, dest) ? std::string() : commandNotFound(name);                           \
  }                                                                                     \
  bool ScenarioCommand::read(std::string_view name, Type& dest) const {                 \
    std::string scratch;                                                                \
    const std::optional<std::string_view> text = attributeText(name, scratch);          \
    if (!text) {                                                                        \
      return false;                                                                     \
    }                                                                                   \
    convert(*text, dest);                                                               \
    return true;                                                                        \
  }

QEL_TYPED_READER(readInt, int32_t)
QEL_TYPED_READER(readFloat, float)
QEL_TYPED_READER(readBool, bool)
QEL_TYPED_READER(readString, std::string)
QEL_TYPED_READER(readVec2, AdvVec2)
QEL_TYPED_READER(readVec3, AdvVec3)
QEL_TYPED_READER(readVec4, AdvVec4)

#undef QEL_TYPED_READER

std::string ScenarioCommand::readKeyword(std::string_view name, const AdvKeywordTable& table, int32_t& dest) const {
  std::string scratch;
  const std::optional<std::string_view> text = attributeText(name, scratch);
  if (!text) {
    return commandNotFound(name);
  }
  return lookupKeyword(table, *text, dest);
}

bool ScenarioCommand::read(std::string_view name, const AdvKeywordTable& table, int32_t& dest) const {
  std::string scratch;
  const std::optional<std::string_view> text = attributeText(name, scratch);
  if (!text) {
    return false;
  }
  // Unlike in readKeyword, an unknown word is reported just like a missing attribute, and dest
  // keeps its value.
  auto it = table.find(*text);
  if (it == table.end()) {
    return false;
  }
  dest = it->second;
  return true;
}

}  // namespace brisk::game
