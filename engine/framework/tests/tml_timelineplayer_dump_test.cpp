// What a timeline player tells of itself: the piece's dump of a small playing player in JSON and
// YAML against the references in tests/data (addresses masked), and the "debugInfo" property.
// QEL_UPDATE_GOLDEN=1 (run from engine/, where the engine's tests run) writes the references anew and
// fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "engine/framework/tests/timeline_player_fixture.h"
#include "zu/pack/jsonserializer.h"
#include "zu/pack/yamlserializer.h"

namespace {

using namespace timeline_testing;

// Addresses change from run to run, play ids with the rows run before: both become 0. A play id is
// masked first, as the value form keeps ids of 128-255 and 32768-65535 as unsigned ("UINT(200)").
std::string masked(const std::string& text) {
  static const std::regex address(R"re(UINT\(\d+\))re"),
      playId(R"re(("?playId"?\s*:\s*)(?:"?UINT\(\d+\)"?|\d+))re");
  return std::regex_replace(std::regex_replace(text, playId, "$010"), address, "UINT(0)");
}


class TimelinePlayerDump : public TimelinePlayerFixture {};

TEST_F(TimelinePlayerDump, AnIdlePlayerDumpsOnlyThePieceKeys) {
  const zuPackVar dump = zu::sg::zuMatter::dumpToPack(player_.get(), 1);
  std::string json;
  zuPackJsonSerializer::dumpToString(json, dump);
  EXPECT_EQ(masked(json), R"js({"this":"UINT(0)","name":"timelinePlayer","path":"/:timelinePlayer","owner":{"this":"UINT(0)","path":"/"}})js");
  const zuPackVar info = player_->getProperty(zuKey("debugInfo"));
  EXPECT_TRUE(info.isDict());
  EXPECT_EQ(info.size(), 0);
}

#if !defined(TOV_RODUVA)

void compareWithReference(const std::string& text, const std::string& file) {
  const std::string path = "framework/tests/data/" + file;
  if (std::getenv("QEL_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << text;
    FAIL() << "reference written: " << path;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, expected) << file;
}

TEST_F(TimelinePlayerDump, ASmallPlayingPlayerAgainstItsReferences) {
  using zu::tml::zuPropertyClip;
  SourceBuilder b(30, true);
  const int32_t actor = b.track({"actor:actor"});
  const int32_t joint = b.track({"nowhere:x", "actor/bone:joint"});
  b.track({"nowhere:x"});   // finds nothing: a null slot
  b.notify('B', actor, 0, 3);
  zuPropertyClip* property = b.clip<zuPropertyClip>(4, joint, 1, 10);
  property->target = zuInternedString("translate.x");
  property->keyStart.value.f = 1.0f;
  property->keyEnd.value.f = 2.0f;
  property->resumeType = zuPropertyClip::SET;
  property->keyResume.value.f = 0.5f;
  zu::tml::zuMoveClip* move = b.clip<zu::tml::zuMoveClip>(7, actor, 0, 6);
  move->endPos = {4, 0, 0, 1};
  move->curveType = zuInternedString("inOutQuad");
  b.clip<zu::tml::zuShowHideClip>(6, actor, 1, 4)->show = true;
  b.clip<zu::tml::zuLoopClip>(5, actor, 0, 20)->endTrigger = 3;
  b.notify('Z', actor, 25, 1);   // not started yet
  player_->bindTimeline(name("walk"), b.source.get());
  record();
  ASSERT_GT(player_->playTimeline(name("walk"), 4000), 0);
  player_->update(0);
  player_->update(3000);   // tick 3000: frame 1

  const zuPackVar dump = zu::sg::zuMatter::dumpToPack(player_.get(), 1);
  std::string json;
  ASSERT_EQ(zuPackJsonSerializer::dumpToString(json, dump), 0);
  compareWithReference(masked(json) + "\n", "timeline_player_dump.json");
  compareWithReference(masked(zuPackYamlSerializer::dumpToString(dump)), "timeline_player_dump.yaml");

  const zuPackVar timelines = player_->getProperty(zuKey("debugInfo")).findValue(zuKey("timelines"));
  ASSERT_EQ(timelines.size(), 1);
  const zuPackVar first = timelines.at(0);
  EXPECT_STREQ(first.findValue(zuKey("name")).toString(), "walk");
  EXPECT_STREQ(first.findValue(zuKey("source")).toString(), "mem.zutimeline");
  EXPECT_EQ(first.findValue(zuKey("tick")).toInt(), 3000);
  EXPECT_EQ(first.findValue(zuKey("duration")).toInt(), 60000);
  EXPECT_TRUE(first.findValue(zuKey("repeat")).toBool());
  // Read only: a write is refused.
  EXPECT_FALSE(player_->setProperty(zuKey("debugInfo"), zuPackVar()));
}

#endif

}  // namespace
