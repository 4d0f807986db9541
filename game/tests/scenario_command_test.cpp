// The command base: phase machine, traversal, destruction, the factory table and the node parser.

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/tests/adv_script_test_support.h"
#include "game/script/adv_node_arena.h"
#include "game/script/adv_script_engine.h"
#include "game/script/scenario_command.h"
#include "game/script/scenario_factory.h"

namespace brisk::game {
namespace {

// Writes down every operation the phase machine calls.
class CountingCommand : public ScenarioCommand {
 public:
  const char* getName() const override { return "counting"; }
  // The overrides from here on append their own name to calls, so a test compares the order of the
  // operations and not only which ones ran.
  void readParameters() override { calls.push_back("read"); }
  void prepare() override { calls.push_back("prepare"); }
  // The question is recorded before it is answered, so a refusal shows up as well: the row that is
  // not ready ends its list with isReady.
  bool isReady() override {
    calls.push_back("isReady");
    return ready;
  }
  void onReady() override { calls.push_back("onReady"); }
  void start() override { calls.push_back("start"); }
  // The command moves itself to kFinishing; the machine does not end it. With finishOnUpdate
  // false, phase 3 stays 3 and finish is not called.
  void update() override {
    calls.push_back("update");
    if (finishOnUpdate) phase = kFinishing;
  }
  void finish() override { calls.push_back("finish"); }
  void replayStart() override { calls.push_back("replayStart"); }
  // The base version has to run too, because this override does not touch phase itself. The replay
  // row that begins at 3 has finishOnUpdate false and still gets to replayFinish and phase 0.
  void replayUpdate() override {
    calls.push_back("replayUpdate");
    ScenarioCommand::replayUpdate();
  }
  void replayFinish() override { calls.push_back("replayFinish"); }

  // With both flags left true, a single advance carries the command from idle through finish.
  bool ready = true;
  bool finishOnUpdate = true;
  std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

TEST(ScenarioPhases, MachineTable) {
  // The phases are plain numbers: 0 idle, 1 prepared, 2 ready, 3 running, 4 finishing. In the
  // rows, started is true exactly where start or replayStart is called, and finished exactly where
  // the phase comes back to 0.
  struct Case {
    const char* what;
    int32_t phaseBefore;
    bool ready;
    bool finishOnUpdate;
    bool replay;
    Calls calls;
    int32_t phaseAfter;
    bool started;
    bool finished;
  };
  // A full run reads the parameters twice, once before prepare and once more right before start,
  // so the start works with values read at that moment. A command found at phase 2 therefore still
  // reads once, but does not prepare or ask isReady again.
  const Case cases[] = {
      {"idle to finished in one call", 0, true, true, false,
       {"read", "prepare", "isReady", "onReady", "read", "start", "update", "finish"}, 0, true, true},
      {"not ready stays prepared", 0, false, true, false, {"read", "prepare", "isReady"}, 1, false, false},
      {"prepared becomes ready and starts", 1, true, true, false,
       {"isReady", "onReady", "read", "start", "update", "finish"}, 0, true, true},
      {"ready starts without preparing again", 2, true, true, false, {"read", "start", "update", "finish"}, 0,
       true, true},
      {"running update keeps running", 3, true, false, false, {"update"}, 3, false, false},
      {"running in replay finishes", 3, true, false, true, {"replayUpdate", "replayFinish"}, 0, false, true},
      {"replay start", 2, true, true, true, {"read", "replayStart", "replayUpdate", "replayFinish"}, 0, true, true},
      {"finishing finishes", 4, true, true, false, {"finish"}, 0, false, true},
  };
  for (const auto& c : cases) {
    CountingCommand command;
    command.phase = c.phaseBefore;
    command.ready = c.ready;
    command.finishOnUpdate = c.finishOnUpdate;
    // Both flags begin as the opposite of what is expected, so a row passes only if advance writes
    // them. Beginning with false would hide a missing write in the rows that expect false.
    bool started = !c.started;
    bool finished = !c.finished;
    command.advance(c.replay, 2.5f, &started, &finished);
    EXPECT_EQ(command.calls, c.calls) << c.what;
    EXPECT_EQ(command.phase, c.phaseAfter) << c.what;
    EXPECT_EQ(started, c.started) << c.what;
    EXPECT_EQ(finished, c.finished) << c.what;
  }
}

TEST(ScenarioPhases, PreloadStopsAtReadyAndRewindFinishesOnce) {
  CountingCommand command;
  // Preloading runs the same steps as advance but stops before start, with the command waiting at
  // phase 2.
  EXPECT_TRUE(command.preload());
  EXPECT_EQ(command.phase, 2);
  EXPECT_EQ(command.calls, (Calls{"read", "prepare", "isReady", "onReady"}));
  command.calls.clear();
  // Going on from ready repeats the read but not prepare or isReady. startTime takes the time
  // given to the call that starts the command, here 1.0.
  command.advance(false, 1.0f);
  EXPECT_EQ(command.calls, (Calls{"read", "start", "update", "finish"}));
  EXPECT_EQ(command.startTime, 1.0f);

  CountingCommand waiting;
  waiting.ready = false;
  // Asking twice shows that a command that is not ready can be preloaded again: it answers false
  // both times and waits at phase 1.
  EXPECT_FALSE(waiting.preload());
  EXPECT_FALSE(waiting.preload());
  EXPECT_EQ(waiting.phase, 1);

  CountingCommand running;
  running.phase = 3;
  // The first rewind finishes the running command and puts it back to phase 0; the second finds it
  // idle and must not call finish again.
  running.rewind();
  running.rewind();
  EXPECT_EQ(running.calls, (Calls{"finish"}));
  EXPECT_EQ(running.phase, 0);
}

TEST(ScenarioFactory, EveryNameMakesItsOwnClass) {
  const std::vector<std::string_view> names = scenarioCommandNames();
  // Adding a command to the factory table or taking one away changes this number.
  EXPECT_EQ(names.size(), 72u);
  for (std::string_view name : names) {
    auto node = createScenarioCommand(name);
    ASSERT_NE(node, nullptr) << name;
    // A table entry that makes the class of another element would show here, since the node
    // reports its own name.
    EXPECT_EQ(node->getName(), name);
    EXPECT_EQ(node->line, -1);
    EXPECT_EQ(node->phase, 0);
    // This works only if the factory hands out nodes owned by a shared_ptr; shared_from_this on
    // any other node throws. The tree tests rely on it to get weak pointers from raw ones.
    EXPECT_EQ(node->shared_from_this(), node);
  }
  // Names match by exact case, so "Message" makes nothing although "message" does. "error" is no
  // command either; the parser treats that name separately and logs it as information.
  EXPECT_EQ(createScenarioCommand("Message"), nullptr);
  EXPECT_EQ(createScenarioCommand("error"), nullptr);
}

TEST(ScenarioDestruction, LongSiblingListsAndDeepNestingAreReleasedWithoutDeepRecursion) {
  auto root = std::make_shared<ScenarioCommand>();
  ScenarioCommand* last = nullptr;
  // Each sibling owns the next one, so a destructor that simply let go of its pointer would nest
  // 100000 calls and could exhaust the stack. The parent link is a raw pointer and keeps nothing
  // alive.
  for (int i = 0; i < 100000; ++i) {
    auto child = std::make_shared<ScenarioCommand>();
    child->parent = root.get();
    if (last) {
      // Only the first child hangs on the root; each later one hangs on the sibling before it.
      last->nextSibling = child;
    } else {
      root->firstChild = child;
    }
    last = child.get();
  }
  // The weak pointer has to be taken while the list still lives, because last is a raw pointer
  // that dangles after root.reset(). It watches the end of the chain without keeping it alive.
  std::weak_ptr<ScenarioCommand> lastChild = last->shared_from_this();
  root.reset();
  EXPECT_TRUE(lastChild.expired());

  auto top = std::make_shared<ScenarioCommand>();
  ScenarioCommand* deepest = top.get();
  // Ninety-nine children below top make a tree of 100 levels, one less than the 101 nested
  // elements the parser refuses in a test further down.
  for (int depth = 0; depth < 99; ++depth) {
    auto child = std::make_shared<ScenarioCommand>();
    child->parent = deepest;
    deepest->firstChild = child;
    deepest = child.get();
  }
  std::weak_ptr<ScenarioCommand> bottom = deepest->shared_from_this();
  top.reset();
  EXPECT_TRUE(bottom.expired());
}

TEST(ScenarioNodeArena, PiecesAreAlignedAndDisjointAndOversizedOnesGetABlockOfTheirOwn) {
  struct Case {
    size_t bytes;
    size_t alignment;
  };
  // The order mixes small odd sizes with stricter alignments: after the 1-byte piece, the 24-byte
  // one has to move on to a multiple of 8. The piece of twice the block size fits in no ordinary
  // block, and the next small one must still be served after it.
  const Case cases[] = {{1, 1}, {24, 8}, {3, 16}, {AdvNodeArena::kBlockSize * 2, 64}, {8, 8},
                        {AdvNodeArena::kBlockSize - 4, 8}, {1256, 8}};
  AdvNodeArena arena;
  std::vector<std::pair<uintptr_t, uintptr_t>> taken;
  for (const Case& c : cases) {
    auto* piece = static_cast<unsigned char*>(arena.allocate(c.bytes, c.alignment));
    const auto start = reinterpret_cast<uintptr_t>(piece);
    EXPECT_EQ(start % c.alignment, 0u) << c.bytes;
    // The fill writes to each byte handed out, so the whole length must be usable memory. The cast
    // keeps the low eight bits of the size, so 1256 is written as 232.
    std::fill(piece, piece + c.bytes, static_cast<unsigned char>(c.bytes));
    for (const auto& [first, end] : taken) {
      // The ranges are half open: a piece may begin exactly where another ends.
      EXPECT_TRUE(start + c.bytes <= first || start >= end) << c.bytes;
    }
    taken.emplace_back(start, start + c.bytes);
  }
}

// An arena given a store hands its blocks to it at its end, and the next arena of the store carves
// its pieces from them before it takes new memory; a node's block of its own is not kept.
TEST(ScenarioNodeArena, AReleasedArenasBlocksServeTheNextArenaOfItsStore) {
  auto store = std::make_shared<AdvNodeBlockStore>();
  // What a block has left after such a piece, at most 64 bytes, cannot hold a second one, so three
  // pieces take three blocks and the counts below are exact.
  constexpr size_t kPiece = AdvNodeArena::kBlockSize - 64;
  std::vector<uintptr_t> first;
  {
    AdvNodeArena arena(store);
    for (int i = 0; i < 3; ++i) first.push_back(reinterpret_cast<uintptr_t>(arena.allocate(kPiece, 16)));
    // This piece is larger than a block and gets memory of its own, which is why the store counts
    // 3 below and not 4.
    arena.allocate(AdvNodeArena::kBlockSize * 2, 16);
  }
  EXPECT_EQ(store->keptBlocks(), 3u);
  {
    AdvNodeArena arena(store);
    for (int i = 0; i < 3; ++i) {
      const auto piece = reinterpret_cast<uintptr_t>(arena.allocate(kPiece, 16));
      // The store may hand its blocks out in any order, so each new piece is compared with all the
      // old addresses. Only the old piece's address is known, not where its block began, hence the
      // 64 bytes of slack in front.
      EXPECT_TRUE(std::any_of(first.begin(), first.end(), [&](uintptr_t was) {
        return piece >= was - 64 && piece < was + AdvNodeArena::kBlockSize;
      })) << i;
    }
    EXPECT_EQ(store->keptBlocks(), 0u);
    arena.allocate(kPiece, 16);  // the store is empty: new memory
  }
  // The three reused blocks and the new one go back when the inner scope ends the arena; counting
  // before that would give 0.
  EXPECT_EQ(store->keptBlocks(), 4u);
}

// The store keeps no more than its bound: the blocks beyond it are released.
TEST(ScenarioNodeArena, TheStoreKeepsBlocksUpToItsBound) {
  AdvNodeBlockStore store;
  std::vector<std::unique_ptr<std::byte[]>> blocks;
  for (int i = 0; i < 5; ++i) blocks.push_back(std::make_unique<std::byte[]>(8));
  // The size is passed in and not measured, so 8-byte blocks can stand for huge ones. Two halves
  // fill the bound and the third block is turned away.
  store.give(blocks, AdvNodeBlockStore::kKeptBytes / 2);  // as if each were half the bound
  EXPECT_EQ(store.keptBlocks(), 2u);
  // The two blocks the store takes are moved out of the vector and leave null entries; the other
  // three still belong to the vector.
  EXPECT_EQ(std::count(blocks.begin(), blocks.end(), nullptr), 2);
}

class ScenarioParser : public ::testing::Test {
 protected:
  AdvScriptEngine engine;
  // The log is built on the engine, so the engine has to be declared before it.
  testing::SinkLog log{engine};

  // Loading under a name already in use replaces that script; with the default name, each load in
  // a test takes the place of the one before.
  std::shared_ptr<ScenarioCommand> load(const char* text, const char* name = "test") {
    return engine.loadScript(name, text);
  }
};

TEST_F(ScenarioParser, UnknownNamesAreLoggedAndSkippedWithTheirChildren) {
  auto root = load(R"(<node>
    <message text="one"/>
    <error><message text="lost"/></error>
    <mystery/>
    <message text="two"/>
  </node>)");
  ASSERT_NE(root, nullptr);
  ScenarioCommand* first = root->getFirstChild();
  ASSERT_NE(first, nullptr);
  ScenarioCommand* second = first->getNextSibling();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->getNextSibling(), nullptr);
  // getAttribute writes the value through its second argument and returns an error text, which is
  // empty on success.
  std::string text;
  first->getAttribute("text", text);
  EXPECT_EQ(text, "one");
  second->getAttribute("text", text);
  EXPECT_EQ(text, "two");
  // Both unknown names are dropped along with their children, but "error" goes to the information
  // log and "mystery" to the error log.
  EXPECT_EQ(log.infos, (std::vector<std::string>{"unknown node type (error)\n"}));
  EXPECT_EQ(log.errors, (std::vector<std::string>{"unknown node type (mystery)\n"}));
}

TEST_F(ScenarioParser, ArgAndVarChildrenAreSkippedSilently) {
  auto root = load(R"(<node><call id="x"><arg name="a" value="1"/><var/></call></node>)");
  ASSERT_NE(root, nullptr);
  ASSERT_NE(root->getFirstChild(), nullptr);
  EXPECT_EQ(root->getFirstChild()->getFirstChild(), nullptr);
  EXPECT_TRUE(log.errors.empty());
  EXPECT_TRUE(log.infos.empty());
}

TEST_F(ScenarioParser, NodeLevelAttributes) {
  auto root = load(R"(<node><comment __line__="12" label="here" note="a note" imm_cond="true"
                       condition="x,eq,1" other="o"/><comment __line__="x"/></node>)");
  ASSERT_NE(root, nullptr);
  ScenarioCommand* node = root->getFirstChild();
  EXPECT_EQ(node->line, 12);
  EXPECT_EQ(node->label, "here");
  EXPECT_EQ(node->note, "a note");
  EXPECT_TRUE(node->immediate);
  EXPECT_EQ(node->condition, "x,eq,1");
  std::string text = "untouched";
  // The line number is taken out during parsing and is not kept as an attribute, while label,
  // note, imm_cond and condition fill their fields and stay readable. A failed read leaves the
  // output string as it was.
  EXPECT_EQ(node->getAttribute("__line__", text), "attribute [__line__] not found");
  EXPECT_EQ(text, "untouched");
  for (const char* name : {"label", "note", "imm_cond", "condition", "other"}) {
    EXPECT_EQ(node->getAttribute(name, text), "") << name;
  }
  EXPECT_EQ(node->getNextSibling()->line, -1);
  EXPECT_EQ(engine.findLabel("here"), node);
  EXPECT_EQ(node->parent, root.get());
  EXPECT_EQ(node->script, engine.findScript("test").get());
}

// A line is a whole integer in 32 bits or none (-1): trailing text, a blank, nothing at all, a sign
// alone or a number too large for the line give none; white space before it and a sign are allowed.
TEST_F(ScenarioParser, ALineThatIsNoWholeIntegerIsNone) {
  // Numbers are decimal only: 0x10 gives none and 007 is 7. Both 32-bit limits are accepted and
  // the next value beyond each is refused, so 2147483648 does not wrap round to a negative line.
  const struct {
    const char* text;
    int32_t line;
  } rows[] = {{"12", 12},          {"-5", -5},           {"12abc", -1},       {"7 ", -1},
              {"", -1},            {"99999999999", -1},  {"x", -1},           {" 8", 8},
              {"\t\n9", 9},        {"+3", 3},            {"-", -1},           {"+", -1},
              {" ", -1},           {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN},
              {"2147483648", -1},  {"-2147483649", -1},  {"0x10", -1},        {"007", 7}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const std::string text = std::string(R"(<node><comment __line__=")") + row.text + R"("/></node>)";
    auto root = load(text.c_str());
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->getFirstChild(), nullptr);
    EXPECT_EQ(root->getFirstChild()->line, row.line);
  }
}

TEST_F(ScenarioParser, ATreeHeldPastItsScriptStaysWholeAndItsMemoryGoesWithTheLastNode) {
  auto kept = load(R"(<node><message text="kept"/><bg id="room"/></node>)", "s");
  ASSERT_NE(kept, nullptr);
  // The arena is watched through a weak pointer, because a shared one would itself keep the memory
  // alive.
  std::weak_ptr<AdvNodeArena> memory = engine.findScript("s")->arena;
  // Loading "s" again replaces the first script, so from here only the tree in kept holds the
  // first arena.
  ASSERT_NE(load("<node/>", "s"), nullptr);
  engine.scripts.clear();
  ASSERT_FALSE(memory.expired());
  std::string text;
  EXPECT_EQ(kept->getFirstChild()->getAttribute("text", text), "");
  EXPECT_EQ(text, "kept");
  EXPECT_STREQ(kept->getFirstChild()->getNextSibling()->getName(), "bg");
  kept.reset();
  EXPECT_TRUE(memory.expired());
}

// A released script's memory serves the engine's next load.
TEST_F(ScenarioParser, AReleasedScriptsMemoryServesTheNextLoad) {
  std::string text = "<node>";
  // Two hundred elements are enough to need more than one block, which the check for more than one
  // kept block depends on.
  for (int i = 0; i < 200; ++i) text += R"(<message text="a line of the scene" speaker="Mio"/>)";
  text += "</node>";
  ASSERT_NE(load(text.c_str(), "a"), nullptr);
  EXPECT_EQ(engine.nodeBlocks->keptBlocks(), 0u);
  engine.scripts.clear();
  const size_t kept = engine.nodeBlocks->keptBlocks();
  EXPECT_GT(kept, 1u);
  // The same text needs as many blocks as before, so the second load empties the store again.
  ASSERT_NE(load(text.c_str(), "b"), nullptr);
  EXPECT_EQ(engine.nodeBlocks->keptBlocks(), 0u);
  std::string read;
  EXPECT_EQ(engine.findScript("b")->root->getFirstChild()->getAttribute("speaker", read), "");
  EXPECT_EQ(read, "Mio");
}

TEST_F(ScenarioParser, PercentTextsReadTheCurrentCallArgument) {
  auto root = load(R"(<node><comment a="%who%" b="%who" c="who%" d="%" e="%%" f="%none%"/></node>)");
  ASSERT_NE(root, nullptr);
  // The arguments are set after the load and are still found: the percent form is resolved when
  // the attribute is read, not when it is parsed. It needs a percent sign at both ends. "%" and
  // "%%" both ask for the argument with the empty name, and an unknown name gives empty text.
  engine.values.callArguments = {{"who", "alice"}, {"", "blank"}};
  const std::pair<const char*, const char*> cases[] = {
      {"a", "alice"}, {"b", "%who"}, {"c", "who%"}, {"d", "blank"}, {"e", "blank"}, {"f", ""},
  };
  for (const auto& [name, expected] : cases) {
    std::string text;
    root->getFirstChild()->getAttribute(name, text);
    EXPECT_EQ(text, expected) << name;
  }
}

TEST_F(ScenarioParser, LabelsPointAtTheNodeParsedLastAcrossScripts) {
  auto first = load(R"(<node><comment label="L"/><comment label="L"/></node>)", "first");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(engine.findLabel("L"), first->getFirstChild()->getNextSibling());
  auto second = load(R"(<node><comment label="L"/></node>)", "second");
  // Labels share one table across the engine's scripts, so loading the second script takes "L"
  // away from the first.
  EXPECT_EQ(engine.findLabel("L"), second->getFirstChild());
}

TEST_F(ScenarioParser, XmlErrorsAndMissingRootLoadNothing) {
  EXPECT_EQ(load("<node><message></node>"), nullptr);
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_FALSE(log.errors[0].empty());
  EXPECT_EQ(engine.findScript("test"), nullptr);  // a failed parse keeps what was loaded
  EXPECT_EQ(load("<script/>"), nullptr);
  // One level too many refuses the whole script and logs a single error, not one for each level.
  std::string deep;
  for (int i = 0; i < 101; ++i) deep += "<node>";
  for (int i = 0; i < 101; ++i) deep += "</node>";
  log.errors.clear();
  EXPECT_EQ(load(deep.c_str()), nullptr);
  EXPECT_EQ(log.errors.size(), 1u);
}

TEST(ScenarioConditions, Table) {
  AdvScriptEngine engine;
  testing::SinkLog log(engine);
  engine.setVariable("one", "1");
  engine.setVariable("five", "5");
  engine.setVariable("word", "abc");
  engine.setVariable("pct%", "5");
  struct Case {
    const char* condition;
    bool expected;
    bool syntaxError;
  };
  // Against true or false the variable is read as a boolean: unset is false, and gt is a syntax
  // error. Against anything else both sides are integers, with unset as 0. A right side that
  // begins with a percent sign names a variable. Each syntax error also makes the condition false.
  const Case cases[] = {
      {"", true, false},
      {"unset,eq,true", false, false},
      {"unset,eq,false", true, false},
      {"one,eq,true", true, false},
      {"one,ne,true", false, false},
      {"one,gt,true", false, true},
      {"five,eq,5", true, false},
      {"five,ge,5", true, false},
      {"five,gt,5", false, false},
      {"five,lt,6", true, false},
      {"five,le,4", false, false},
      {"five,ne,4", true, false},
      {"unset,eq,0", true, false},
      {"five,eq,%five", true, false},
      {"one,lt,%five", true, false},
      {"five,eq,%pct%", true, false},   // the variable's name keeps the trailing percent sign
      {"five,eq,5,7", true, false},     // atoi stops at the third comma
      {"five,eq,abc", false, false},    // no digits: 0
      {"five, eq, 5", false, true},     // the operator begins with a blank
      {"five,eq", false, true},
      {"five", false, true},
      {"five,xx,5", false, true},
      {"five,equal,5", false, true},
  };
  for (const auto& c : cases) {
    log.errors.clear();
    EXPECT_EQ(engine.evaluateCondition(c.condition), c.expected) << c.condition;
    EXPECT_EQ(log.errors, c.syntaxError ? std::vector<std::string>{"不正な条件構文です"} : std::vector<std::string>{})
        << c.condition;
  }
  log.errors.clear();
  EXPECT_TRUE(engine.evaluateCondition("word,eq,0"));  // not an integer: read as the default 0, with a warning
  EXPECT_EQ(log.errors, (std::vector<std::string>{"データをint型に変換できませんでした (word)"}));
}

}  // namespace
}  // namespace brisk::game
