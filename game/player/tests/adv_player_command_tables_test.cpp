// The scenario commands' phase table rerun on the player's own handler map: every row that injects no
// answers is parsed by a fresh player's engine and advanced once, each raise written down on its way to the
// real handler.

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/tests/adv_script_test_support.h"
#include "game/tests/scenario_phase_rows.h"
#include "game/player/tests/adv_player_test_support.h"
#include "game/player/adv_player.h"
#include "game/script/scenario_command.h"
#include "game/script/adv_handler_call.h"
#include "game/script/adv_script_engine.h"

namespace brisk::game {
namespace {

using testing::AdvLogCapture;
using testing::EngineInstance;
using testing::PhaseCase;
using testing::TempDataRoot;

struct Outcome {
  std::string raises;  // "id[:name] ..." as the rows write them, read marks left out
  int32_t phase = -1;
};

// One element parsed by a fresh player's engine and advanced once, every raise written down on its way to
// the real handler. The player is finished before the script goes: its lanes keep commands of it.
Outcome runOnTheRealMap(const char* element, bool replay) {
  Outcome outcome;
  std::shared_ptr<ScenarioCommand> root;
  AdvPlayer player;
  player.initialize();
  std::vector<std::string> raises;
  for (auto& [id, handler] : player.scriptEngine->commands) {
    if (!handler) continue;
    handler = [&raises, id = id, real = handler](ScenarioCommand* node, void* record) {
      if (id != adv_id::kMarkLineRead && id != adv_id::kMarkLineUnread) {
        const std::string name = testing::raisedName(id, record);
        raises.push_back(std::to_string(id) + (name.empty() ? "" : ":" + name));
      }
      real(node, record);
    };
  }
  root = player.scriptEngine->loadScript("test", (std::string("<node>") + element + "</node>").c_str());
  EXPECT_NE(root, nullptr) << element;
  if (ScenarioCommand* node = root ? root->getFirstChild() : nullptr) {
    node->advance(replay, 1.0f);
    outcome.phase = node->phase;
  }
  player.finalize();
  std::ostringstream out;
  for (const std::string& raise : raises) out << (out.tellp() > 0 ? " " : "") << raise;
  outcome.raises = out.str();
  return outcome;
}

// The rows the player's map answers differently from the recording map, with what it does instead. The
// recording map answers every query at once (loaded, synced, finished) and ends no command itself; the
// player's handlers answer from its own state after one advance of a fresh player:
const PhaseCase kRealMapAnswers[] = {
    // Its message wait holds until the text has shown and the reader advances; message_sync puts the window
    // into waiting for the reader, and its sync wait holds until the window is idle again.
    {R"(<message text="a" speaker="s"/>)", false, {}, "42 71", 3},
    {R"(<message voice="v1" voice2="v2" text="a"/>)", false, {},
     "41:v1 55:v1 41:v2 55:v2 27:v1 27:v2 42 71 69:v1 69:v2", 3},
    {R"(<message_sync/>)", false, {}, "45 46", 3},
    // Its sound effect play looks up the effect's loop flag through the engine (59) from inside 61.
    {R"(<se_play id="s"/>)", false, {}, "56:s 60:s 61:s 59:s 70:s", 0},
    // These handlers end their command themselves: the selection history needs no branch wait (10), the idle
    // lanes have no direction to sync nor a batch to hold back, nothing plays for the media sync, and the
    // accumulating timer does not wait.
    {R"(<branch_exec command="init_user_select_history"/>)", false, {}, "8", 0},
    {R"(<branch_exec command="get_user_select_history"/>)", false, {}, "9", 0},
    {R"(<sync_direction/>)", false, {}, "67", 0},
    {R"(<resolve/>)", false, {}, "57", 0},
    {R"(<sync_media/>)", false, {}, "68", 0},
    {R"(<waitable_timer set_timer_accum_value="true"/>)", false, {}, "58 78", 0},
    // 36, 53 and 54 are raised but the player registers no handler for them.
    {R"(<no_property_begin/>)", true, {}, "", 0},
    {R"(<no_property_end/>)", false, {}, "", 0},
    {R"(<hud_option_setup os="a"/>)", false, {}, "32:a 18:a 22 58", 0},
    // An image load is queued for the next frame's update: the query right after it answers not ready, so
    // the command waits for its resources before anything further is asked.
    {R"(<bg id="room"/>)", false, {}, "30:room 16:room", 1},
    {R"(<bg id="room" light="dusk"/>)", false, {}, "30:room 37:dusk 16:room", 1},
    {R"(<bg id="room"/>)", true, {}, "30:room 16:room", 1},
    {R"(<chara><particle img_particle="p"/></chara>)", false, {}, "31 38:p 17 24:p", 1},
    {R"(<particle img_particle="p"/>)", true, {}, "38:p 24:p", 1},
    {R"(<effect_breath/>)", true, {}, "38:breath 24:breath", 1},
    {R"(<effect_tear pattern="rip"/>)", false, {}, "39:rip 25:rip", 1},
    {R"(<effect_fade pattern="rip"/>)", true, {}, "39:rip 25:rip", 1},
    {R"(<shooting_env land_y="3"/>)", false, {}, "38:glarebullet 24:glarebullet", 1},
    {R"(<resolve way="flash"/>)", false, {}, "39:white 25:white", 1},
};

const PhaseCase* realMapAnswer(const PhaseCase& row) {
  for (const PhaseCase& answer : kRealMapAnswers) {
    if (std::string(answer.element) == row.element && answer.replay == row.replay) return &answer;
  }
  return nullptr;
}

class AdvPlayerCommandTables : public ::testing::Test {
 public:
  // The raises and phases are the point, not the pictures: a small screen.
  AdvPlayerCommandTables() : engine(data, false, testing::kUnseenScreen) {
    data.installSystemShaders();
    data.installBuiltinImages();
  }

  TempDataRoot data;
  EngineInstance engine;
  AdvLogCapture log;
};

// Every row that injects no answers, on the real map: the row's raises and phase, or the real map's own
// answer where it differs (each of those must name a row of the table).
TEST_F(AdvPlayerCommandTables, PhasesRaiseTheirIdsOnTheRealMap) {
  size_t answered = 0;
  for (const PhaseCase& row : testing::kScenarioPhaseRows) {
    if (!row.answers.empty()) continue;
    const PhaseCase* expected = realMapAnswer(row);
    answered += expected != nullptr;
    if (!expected) expected = &row;
    const Outcome real = runOnTheRealMap(row.element, row.replay);
    EXPECT_EQ(real.raises, expected->raises) << row.element << (row.replay ? " (replay)" : "");
    EXPECT_EQ(real.phase, expected->phaseAfter) << row.element << (row.replay ? " (replay)" : "");
  }
  EXPECT_EQ(answered, std::size(kRealMapAnswers));
}

}  // namespace
}  // namespace brisk::game
