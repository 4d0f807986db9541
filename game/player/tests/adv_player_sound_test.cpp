// Sound objects from resolved paths on the real sound manager in manual mode: categories, preloads
// taken over, missing sounds and the side files read beside them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mkmedia/tests/soundtest_support.h"
#include "game/player/tests/adv_player_test_support.h"
#include "game/player/adv_player.h"
#include "game/script/adv_script_engine.h"

namespace brisk::game {
namespace {

using testing::AdvLogCapture;
using testing::TempDataRoot;

// Walking a category's objects before and after a create call shows which category the new object
// landed in, where a non-null pointer alone would not. The fixture gives the player its script
// engine and three written files, whose absolute paths go to the create calls. Each test decides
// whether a sound manager exists by declaring a ManualSound or leaving it out.
class CategoryCount : public mk::sound::ISoundObjectWalker {
 public:
  void visit(std::shared_ptr<mk::sound::SoundObject>) override { ++count; }
  int count = 0;
};

int objectsIn(mk::sound::SoundManager* manager, int category) {
  CategoryCount walker;
  manager->walkObjects(static_cast<mk::sound::SoundCategory>(category), &walker);
  return walker.count;
}

class AdvSoundObjects : public ::testing::Test {
 public:
  void SetUp() override {
    player.scriptEngine = std::make_unique<AdvScriptEngine>();
    bgm = data.write("data_spec/adv/game/bgm/theme.kwd", "kwd");
    se = data.write("data_spec/adv/game/se/door.kwd", "kwd");
    voice = data.write("data_spec/adv/game/voice/v001.kwd", "kwd");
  }
  // Declared before the player, so it is destroyed after it and the folder outlives the player.
  TempDataRoot data;
  AdvPlayer player;
  std::string bgm, se, voice;
};

// The three files exist here, so the null results come from the absent manager; the empty log sets
// this case apart from a sound that is not found.
TEST_F(AdvSoundObjects, WithoutASoundManagerNothingIsMade) {
  AdvLogCapture log;
  EXPECT_EQ(player.createBgm(bgm), nullptr);
  EXPECT_EQ(player.createSe(se), nullptr);
  EXPECT_EQ(player.createVoice(voice, false), nullptr);
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(AdvSoundObjects, CategoriesPreloadsAndMissingSounds) {
  mk_test::ManualSound sound;
  struct Case {
    const char* label;
    // Deferred in a callable so that the loop can count the category before the object is made.
    std::function<std::shared_ptr<mk::sound::SoundObject>()> create;
    int category;
  };
  const Case cases[] = {
      {"bgm", [&] { return player.createBgm(bgm); }, 4},
      {"se", [&] { return player.createSe(se); }, 6},
      {"voice", [&] { return player.createVoice(voice, false); }, 5},
      {"voice of the other category", [&] { return player.createVoice(voice, true); }, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Counted afresh for each case, so objects left from earlier cases cannot upset the difference
    // of one.
    const int before = objectsIn(sound.manager, c.category);
    std::shared_ptr<mk::sound::SoundObject> object = c.create();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(objectsIn(sound.manager, c.category), before + 1);
  }
  // A preloaded effect's entry is taken over (its load waited for) when the object is made.
  sound.manager->loadRequest(mk::sound::SoundResourceId("companion.kwd"));
  // The key must be the same path that is later passed to createSe, which removes the entry.
  player.sePreloads[se] = "companion.kwd";
  player.voicePreloads[voice] = "companion.kwd";
  EXPECT_NE(player.createSe(se), nullptr);
  EXPECT_NE(player.createVoice(voice, false), nullptr);
  EXPECT_TRUE(player.sePreloads.empty());
  EXPECT_TRUE(player.voicePreloads.empty());
  // Missing sounds: the line, no object.
  AdvLogCapture log;
  const std::string missing = data.spec() + "game/se/none.kwd";
  EXPECT_EQ(player.createSe(missing), nullptr);
  EXPECT_EQ(player.createBgm(missing), nullptr);
  EXPECT_EQ(player.createVoice(missing, false), nullptr);
  // The count matches level and whole line, so 1 means logged once, with the full path as passed
  // in.
  EXPECT_EQ(log.count(400, "SE NOT FOUND: " + missing), 1);
  EXPECT_EQ(log.count(400, "BGM NOT FOUND: " + missing), 1);
  EXPECT_EQ(log.count(400, "VOICE NOT FOUND: " + missing), 1);
}

}  // namespace
}  // namespace brisk::game
