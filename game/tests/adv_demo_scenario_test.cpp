// The demo scenario under game/tests/data/demo, run with a recording handler map that plays a
// minimal player: resources are ready at once, waits end at the step after they start, the reader
// takes choice 1 and jumps are carried out after the step.

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/tests/adv_script_test_support.h"
#include "qel_build_paths.h"
#include "game/script/adv_script_engine.h"
#include "game/script/message_commands.h"

namespace brisk::game {
namespace {

using namespace adv_id;

std::string demoPath(const std::string& name) {
  return std::string(QEL_SOURCE_ROOT) + "/game/tests/data/demo/" + name;
}

std::string readDemo(const std::string& name) {
  std::ifstream in(demoPath(name), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct StepRaise {
  int step;
  int32_t id;
  int line;
  bool operator==(const StepRaise&) const = default;
};

std::ostream& operator<<(std::ostream& out, const StepRaise& r) {
  return out << "{" << r.step << ", " << r.id << ", " << r.line << "}";
}

// The minimal player on top of the recording map.
class DemoPlayer {
 public:
  explicit DemoPlayer(AdvScriptEngine& engine) : engine_(engine), handlers(engine) {
    handlers.loopingSe["se_rain"] = true;
    auto startedEarlier = [this](ScenarioCommand* node) { return node->startTime < engine_.getTime(); };
    handlers.extra[kCommandMessageWait] = [this, startedEarlier](ScenarioCommand* node, void* record) {
      auto* query = static_cast<adv_call::PresentationQuery*>(record);
      query->finished = !static_cast<MessageCommand*>(node)->wait || startedEarlier(node);
    };
    auto endLater = [startedEarlier](ScenarioCommand* node, void*) {
      if (startedEarlier(node)) node->phase = ScenarioCommand::kFinishing;
    };
    handlers.extra[kCommandResolve] = endLater;
    handlers.extra[kCommandWait] = endLater;
    handlers.extra[kCommandBranchSelected] = [this, startedEarlier](ScenarioCommand* node, void*) {
      if (startedEarlier(node)) {
        engine_.setVariable("__var__", "1");
        node->phase = ScenarioCommand::kFinishing;
      }
    };
    handlers.extra[kCommandBranchExec] = [](ScenarioCommand* node, void* record) {
      if (static_cast<adv_call::Branch*>(record)->replay) node->phase = ScenarioCommand::kFinishing;
    };
    handlers.extra[kCommandJump] = [this](ScenarioCommand*, void* record) {
      jumpTarget_ = static_cast<adv_call::Name*>(record)->name;
    };
  }

  bool load() {
    return engine_.loadScript("scr/__system__.xml", readDemo("scr/__system__.xml").c_str()) &&
           (root_ = engine_.loadScript("scr/demo01.xml", readDemo("scr/demo01.xml").c_str())) != nullptr;
  }

  int step() {
    ++steps_;
    size_t before = handlers.raises.size();
    int result = engine_.step(0.1f);
    for (size_t i = before; i < handlers.raises.size(); ++i) {
      const auto& raise = handlers.raises[i];
      if (raise.id != kMarkLineRead && raise.id != kMarkLineUnread) {
        log.push_back({steps_, raise.id, raise.line});
      }
    }
    if (!jumpTarget_.empty()) {
      engine_.jumpToLabel(jumpTarget_);
      jumpTarget_.clear();
    }
    return result;
  }

  ScenarioCommand* root() const { return root_.get(); }

  std::vector<StepRaise> log;

 private:
  AdvScriptEngine& engine_;

 public:
  testing::RecordingHandlers handlers;

 private:
  std::shared_ptr<ScenarioCommand> root_;
  std::string jumpTarget_;
  int steps_ = 0;
};

TEST(AdvDemoScenario, EveryElementCarriesItsOwnLine) {
  for (const char* name : {"scr/__system__.xml", "scr/demo01.xml", "config.xml"}) {
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.LoadFile(demoPath(name).c_str()), tinyxml2::XML_SUCCESS) << name;
    std::vector<const tinyxml2::XMLElement*> pending{document.RootElement()};
    int checked = 0;
    while (!pending.empty()) {
      const tinyxml2::XMLElement* element = pending.back();
      pending.pop_back();
      if (std::string(name) != "config.xml") {
        EXPECT_EQ(element->IntAttribute("__line__", -1), element->GetLineNum()) << name << " " << element->Name();
        ++checked;
      }
      for (auto* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        pending.push_back(child);
      }
    }
    if (std::string(name) == "config.xml") {
      EXPECT_STREQ(document.RootElement()->Attribute("title"), "qel02");
    } else {
      EXPECT_GT(checked, 3) << name;
    }
  }
}

TEST(AdvDemoScenario, RunsToTheEndWithAMinimalPlayer) {
  AdvScriptEngine engine;
  testing::SinkLog sinks(engine);
  DemoPlayer player(engine);
  ASSERT_TRUE(player.load());
  ASSERT_TRUE(engine.setCurrentChecked(player.root()));
  int result = 0;
  for (int steps = 0; steps < 100 && (result = player.step()) != 1; ++steps) {
  }
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(sinks.errors.empty());
  const std::vector<StepRaise> expected = {
      // look-ahead to the first resolve, then the set-up runs at once up to it
      {1, 56, 6}, {1, 30, 7}, {1, 16, 7}, {1, 31, 9}, {1, 17, 9},
      {1, 48, 3}, {1, 51, 4}, {1, 2, 5}, {1, 64, 5}, {1, 3, 5}, {1, 60, 6}, {1, 61, 6}, {1, 70, 6},
      {1, 58, 7}, {1, 58, 8}, {1, 58, 9}, {1, 57, 10},
      // three resolves, each ending at the step after it started; the flash loads its pattern
      {2, 57, 10}, {3, 39, 12}, {3, 25, 12}, {3, 57, 11}, {4, 57, 11},
      {5, 41, 13}, {5, 55, 13}, {5, 27, 13}, {5, 57, 12}, {6, 57, 12},
      // the voiced message waits a step; the no-wait one passes and the block's message waits
      {7, 42, 13}, {7, 71, 13}, {8, 71, 13}, {8, 69, 13},
      {9, 42, 14}, {9, 71, 14}, {9, 42, 19}, {9, 71, 19}, {10, 71, 19},
      // the call into the system script
      {11, 42, 5}, {11, 71, 5}, {12, 71, 5},
      // the choices, choice 1, the jump over line 26 to the wait
      {13, 6, 22}, {13, 6, 23}, {13, 7, 24}, {13, 10, 24}, {14, 10, 24}, {15, 28, 25},
      {16, 77, 27}, {16, 77, 27}, {17, 77, 27},
      {18, 62, 28}, {18, 4, 29}, {18, 64, 30}, {18, 65, 30}, {18, 66, 30},
  };
  EXPECT_EQ(player.log, expected);
  EXPECT_EQ(engine.values.playValues, (std::map<std::string, std::string>{{"greeted", "1"}, {"visited", "1"}}));
  EXPECT_EQ(engine.getVariable("seen"), "1");
  EXPECT_EQ(engine.getVariable("count"), "2");
  EXPECT_EQ(engine.getVariable("__var__"), "1");
  EXPECT_EQ(engine.values.systemValues.count("__script_pos__"), 0u);
  std::set<int> demoLines;
  for (int line = 2; line <= 30; ++line) {
    if (line != 20 && line != 26) demoLines.insert(line);
  }
  EXPECT_EQ(engine.values.readLines["scr/demo01.xml"], demoLines);
  EXPECT_EQ(engine.values.readLines["scr/__system__.xml"], (std::set<int>{4, 5, 6}));
  EXPECT_EQ(engine.values.readLabels["scr/demo01.xml"], (std::set<std::string>{"ending"}));
  EXPECT_EQ(engine.values.readLabels["scr/__system__.xml"], (std::set<std::string>{"greeting"}));
}

TEST(AdvDemoScenario, SeekToTheMessageInTheBlockReplaysFromTheLastSetUp) {
  // Play up to the message inside the conditional block and keep the values there, as a save does.
  AdvValueStore saved;
  {
    AdvScriptEngine engine;
    DemoPlayer player(engine);
    ASSERT_TRUE(player.load());
    engine.setCurrentChecked(player.root());
    for (int steps = 0; steps < 100 && !(engine.getCurrent() && engine.getCurrent()->line == 19); ++steps) {
      player.step();
    }
    ASSERT_EQ(engine.getVariable("__script_pos__"), "19");
    engine.copyValues(saved);
  }
  AdvScriptEngine engine;
  testing::SinkLog sinks(engine);
  DemoPlayer player(engine);
  ASSERT_TRUE(player.load());
  engine.resetValues();
  engine.setValues(saved);
  const int target = engine.getInt("__script_pos__", 0);  // read before the cursor records a new position
  ASSERT_TRUE(engine.setCurrentChecked(player.root()));
  engine.seekToLine(target);
  EXPECT_EQ(sinks.infos, (std::vector<std::string>{" jump from:2 => to:19"}));
  EXPECT_EQ(engine.getCurrent()->line, 7);  // the first bg
  EXPECT_EQ(engine.replayMode, 1u);
  EXPECT_EQ(engine.getPositionNode()->line, 19);
  // BGM, the looping effect (in normal mode), then message box and speed (replayed).
  std::vector<std::pair<int32_t, int>> seek;
  for (const auto& raise : player.handlers.raises) {
    if (raise.id != kMarkLineRead && raise.id != kMarkLineUnread) seek.emplace_back(raise.id, raise.line);
  }
  EXPECT_EQ(seek, (std::vector<std::pair<int32_t, int>>{{59, 6}, {2, 5}, {64, 5}, {3, 5}, {56, 6}, {60, 6},
                                                        {61, 6}, {70, 6}, {48, 3}, {51, 4}}));
  player.handlers.clear();
  EXPECT_EQ(player.step(), 0);
  // One step replays up to the target without waiting; the target runs normally and waits.
  EXPECT_EQ(engine.getCurrent()->line, 19);
  EXPECT_EQ(engine.replayMode, 0u);
  std::vector<int> replayed;
  std::vector<int> presented;
  for (const auto& r : player.log) {
    if (r.id == kCommandMessageReplay) replayed.push_back(r.line);
    if (r.id == kCommandMessage) presented.push_back(r.line);
  }
  EXPECT_EQ(replayed, (std::vector<int>{13, 14}));
  EXPECT_EQ(presented, (std::vector<int>{19}));
  EXPECT_TRUE(sinks.errors.empty());
}

}  // namespace
}  // namespace brisk::game
