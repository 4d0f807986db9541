// Readers of the scene description files: animations, sprite parameters, lights, polygon models and
// staff rolls, stored in the engine's tables.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/dataspec/adv_scene_specs.h"
#include "game/script/adv_script_engine.h"

namespace brisk::game {
namespace {

// Each test gets a fresh engine. The readers take that engine and a key and write into its tables,
// and the test fetches the record back by the same key. Whatever the engine sends to its error
// sink lands in "warnings", so a test can check both what was stored and what was reported.
class AdvSceneSpecs : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.setErrorSink([this](const char* text) { warnings.push_back(text); });
  }

  AdvScriptEngine engine;
  std::vector<std::string> warnings;
};

// The float fields in the order of the file's attributes.
std::vector<float> floatFields(const AdvSpriteParams& p) {
  // The position in this list is what the next two tests compare against: index 9 to 11 are tex_s,
  // tex_t and scale, index 12 is anim_fps and index 26 is anim_scale. A field put in or moved here
  // needs the same change in the expected values and in the numbered attributes.
  return {p.center_x,    p.center_y,    p.offset_x,    p.offset_y,       p.offset_z,      p.sprite_w,
          p.sprite_h,    p.tex_u,       p.tex_v,       p.tex_s,          p.tex_t,         p.scale,
          p.anim_fps,    p.mouth_x,     p.mouth_y,     p.dir.x,          p.dir.y,         p.dir.z,
          p.fog_color.x, p.fog_color.y, p.fog_color.z, p.fog_color.w,    p.fog_ratio_near, p.fog_ratio_far,
          p.fog_dist_near, p.fog_dist_far, p.anim_scale};
}

TEST_F(AdvSceneSpecs, SpriteParamsWithOnlyTheFrameRate) {
  ASSERT_TRUE(readSpriteParams(engine, "bg/room.png", R"(<sprite anim_fps="12"/>)"));
  auto params = engine.findSpriteParams("bg/room.png");
  ASSERT_NE(params, nullptr);
  // Texture s and t, scale and animation scale are 1, the frame rate 12, everything else 0.
  EXPECT_EQ(floatFields(*params), (std::vector<float>{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 12, 0, 0, 0, 0, 0,
                                                      0, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_FALSE(params->anim_loop);
}

TEST_F(AdvSceneSpecs, SpriteParamsReadEveryAttributeIntoItsField) {
  // The attributes carry the numbers 1 to 27 in list order, so two swapped fields cannot cancel
  // out. The root element is named "any" here and "sprite" or "s" elsewhere: its name plays no
  // part in the read.
  ASSERT_TRUE(readSpriteParams(engine, "chara/mio.png", R"(<any center_x="1" center_y="2" offset_x="3"
      offset_y="4" offset_z="5" sprite_w="6" sprite_h="7" tex_u="8" tex_v="9" tex_s="10" tex_t="11"
      scale="12" anim_fps="13" anim_loop="True" mouth_x="14" mouth_y="15" dir="16,17,18"
      fog_color="19,20,21,22" fog_ratio_near="23" fog_ratio_far="24" fog_dist_near="25" fog_dist_far="26"
      anim_scale="27"/>)"));
  auto p = engine.findSpriteParams("chara/mio.png");
  ASSERT_NE(p, nullptr);
  const std::vector<float> read = floatFields(*p);
  for (size_t i = 0; i < read.size(); ++i) {
    // Index 15 is dir.x, for example, and expects 16, the first number of dir="16,17,18".
    EXPECT_EQ(read[i], float(i + 1)) << "field " << i;
  }
  EXPECT_TRUE(p->anim_loop);
}

TEST_F(AdvSceneSpecs, LightAlgorithmsAndFields) {
  struct Case {
    const char* algorithm;
    // Names are matched with their case: "flash" gives 2 but "Flash" gives 0. An unknown name
    // falls back to 0, the same value as "sincurve", and a number written as text ("1") is not
    // taken as an index.
    int32_t expected;
  } cases[] = {{"sincurve", 0}, {"hanabi", 1}, {"flash", 2}, {"Flash", 0}, {"strobe", 0}, {"1", 0}};
  for (const auto& c : cases) {
    std::string text = std::string(R"(<light algorithm=")") + c.algorithm +
                       R"(" color0="1,2,3,4" color1="5,6" power="0.5" duration="300" fadetime="20.9"/>)";
    // The algorithm name doubles as the key, so each row makes a record of its own and cannot pass
    // on what an earlier row stored.
    ASSERT_TRUE(readLightSpec(engine, c.algorithm, text.c_str()));
    auto light = engine.findLight(c.algorithm);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->algorithm, c.expected) << c.algorithm;
    EXPECT_EQ(light->color0, (AdvVec4{1, 2, 3, 4}));
    // Components the attribute does not give stay 0: "5,6" fills x and y only.
    EXPECT_EQ(light->color1, (AdvVec4{5, 6, 0, 0}));
    EXPECT_EQ(light->power, 0.5f);
    EXPECT_EQ(light->duration, 300);
    EXPECT_EQ(light->fadetime, 20);  // integers read like atoi
  }
}

TEST_F(AdvSceneSpecs, AnimationChannels) {
  ASSERT_TRUE(readAnimationSpec(engine, "sway", R"(<anim>
      <channel id="x" mode="absolute" scale="2" loop="True">
        <curve>
          <time_bezier id="ease_bezier"><key time="0" value="0,0,0"/><key time="10" value="1,1,1"/></time_bezier>
          <key time="0" value="1,2,3"/>
          <key time="500" value="4,5" control_point_0="1,1,1" control_point_1="2,2,2" time_mod="pow2"/>
          <key time="900" value="6,6,6" time_mod="ease_bezier"/>
        </curve>
      </channel>
      <channel id="x" mode="relative" scale="9"/>
      <channel id="n2" loop="2"/>
      <channel id="n0" loop="0" mode="sideways"/>
      <channel id="word" loop="no"/>
      <channel loop="true"/>
    </anim>)"));
  auto animation = engine.findAnimation("sway");
  ASSERT_NE(animation, nullptr);
  // Six channel elements give five entries: the second "x" is dropped, and the channel without an
  // id is kept under the empty string.
  ASSERT_EQ(animation->channels.size(), 5u);

  const AdvAnimChannel& x = *animation->channels.at("x");  // the first of the two
  EXPECT_EQ(x.mode, 1);
  EXPECT_EQ(x.scale, 2.0f);
  EXPECT_TRUE(x.loop);
  // Only the direct "key" children count; the two keys inside "time_bezier" belong to that time
  // curve and must not show up here.
  ASSERT_EQ(x.curve->keys.size(), 3u);
  EXPECT_EQ(x.curve->keys[0].value, (AdvVec3{1, 2, 3}));
  EXPECT_EQ(x.curve->keys[1].time, 500);
  EXPECT_EQ(x.curve->keys[1].value, (AdvVec3{4, 5, 0}));
  EXPECT_EQ(x.curve->keys[1].controlPoints[1], (AdvVec3{2, 2, 2}));
  // The time_mod text becomes a number: "pow2" is 1, while a name that matches a "time_bezier" of
  // the same curve, such as "ease_bezier", is 3 and also links that curve.
  EXPECT_EQ(x.curve->keys[1].timeMod, 1);
  EXPECT_EQ(x.curve->keys[2].timeMod, 3);
  ASSERT_NE(x.curve->keys[2].timeCurve, nullptr);
  EXPECT_EQ(x.curve->keys[2].timeCurve->keys.size(), 2u);

  struct Case {
    const char* id;
    // A number loops unless it is 0 ("2" does, "0" does not), a word such as "no" does not loop,
    // and a channel without the attribute does.
    bool loop;
    // An unknown mode ("sideways") and a missing one both read as 0.
    int32_t mode;
  } cases[] = {{"n2", true, 0}, {"n0", false, 0}, {"word", false, 0}, {"", true, 0}};
  for (const auto& c : cases) {
    const AdvAnimChannel& channel = *animation->channels.at(c.id);
    EXPECT_EQ(channel.loop, c.loop) << c.id;
    EXPECT_EQ(channel.mode, c.mode) << c.id;
    EXPECT_EQ(channel.scale, 1.0f) << c.id;
    // The curve is dereferenced without a check, so a channel with no "curve" child must still own
    // an empty curve object.
    EXPECT_TRUE(channel.curve->keys.empty()) << c.id;  // no "curve" child
  }
  // Neither the duplicate id nor the unknown mode and loop words are reported; they fall back in
  // silence.
  EXPECT_TRUE(warnings.empty());
}

TEST_F(AdvSceneSpecs, ReadingAnAnimationAgainRefillsTheTableItsHoldersSee) {
  ASSERT_TRUE(readAnimationSpec(engine, "walk", R"(<a><channel id="x"/><channel id="y"/></a>)"));
  auto held = engine.findAnimation("walk");
  // This copies the pointer to the channel, not the channel, so the last check shows that the
  // second read replaces channel objects instead of rewriting them.
  auto oldChannel = held->channels.at("x");
  ASSERT_TRUE(readAnimationSpec(engine, "walk", R"(<a><channel id="z" scale="3"/></a>)"));
  // The animation record keeps its identity while its channel table is refilled: "x" and "y" are
  // gone and "z" is the one entry.
  EXPECT_EQ(engine.findAnimation("walk"), held);
  ASSERT_EQ(held->channels.size(), 1u);
  EXPECT_EQ(held->channels.at("z")->scale, 3.0f);
  EXPECT_EQ(oldChannel->id, "x");  // a channel someone still holds stays whole
}

TEST_F(AdvSceneSpecs, ModelVerticesInOrderWithZeroDefaults) {
  ASSERT_TRUE(readModelSpec(engine, "game/model/flag.xml", R"(<model scroll_u="0.25" scroll_v="-1">
      <vertex pos="1,2,3"/>
      <vertex pos="4,5,6" texcoord="0.5,1" color="10,20,30,40"/>
      <other pos="7,7,7"/>
    </model>)"));
  auto model = engine.findModel("game/model/flag.xml");
  ASSERT_NE(model, nullptr);
  // The file gives no scale, and this default is 1, unlike the vertex fields, which start at 0.
  EXPECT_EQ(model->scale, 1.0f);
  EXPECT_EQ(model->scroll_u, 0.25f);
  EXPECT_EQ(model->scroll_v, -1.0f);
  // The "other" element is skipped even though it has a pos, so three children give two vertices.
  ASSERT_EQ(model->vertices.size(), 2u);
  EXPECT_EQ(model->vertices[0].pos, (AdvVec3{1, 2, 3}));
  EXPECT_EQ(model->vertices[0].texcoord, AdvVec2{});
  EXPECT_EQ(model->vertices[0].color, AdvVec4{});
  EXPECT_EQ(model->vertices[1].texcoord, (AdvVec2{0.5f, 1}));
  EXPECT_EQ(model->vertices[1].color, (AdvVec4{10, 20, 30, 40}));
}

TEST_F(AdvSceneSpecs, StaffrollListsFromTheFirstOfEachSection) {
  ASSERT_TRUE(readStaffrollSpec(engine, "game/staffroll/ending.xml", R"(<staffroll>
      <fonts>
        <font/>
        <font color="1,2,3,4" name="title" size="40" use_pma="1"/>
      </fonts>
      <fonts><font name="ignored"/></fonts>
      <images><image name="logo"/><image/><picture name="ignored"/></images>
      <items>
        <item mode="1" pos="120" data="Director"/>
        <item data="スタッフ &amp; キャスト"/>
      </items>
    </staffroll>)"));
  auto roll = engine.findStaffroll("game/staffroll/ending.xml");
  ASSERT_NE(roll, nullptr);
  ASSERT_EQ(roll->fonts.size(), 2u);
  // A font element without attributes still takes a place in the list, with the name "common",
  // size 24, an all-zero colour and use_pma off.
  EXPECT_EQ(roll->fonts[0].name, "common");
  EXPECT_EQ(roll->fonts[0].size, 24);
  EXPECT_EQ(roll->fonts[0].color, AdvVec4{});
  EXPECT_FALSE(roll->fonts[0].use_pma);
  EXPECT_EQ(roll->fonts[1].name, "title");
  EXPECT_EQ(roll->fonts[1].size, 40);
  EXPECT_EQ(roll->fonts[1].color, (AdvVec4{1, 2, 3, 4}));
  EXPECT_TRUE(roll->fonts[1].use_pma);
  // An image without a name keeps its place as an empty string, so later indexes do not shift; an
  // element of another name is left out.
  EXPECT_EQ(roll->images, (std::vector<std::string>{"logo", ""}));
  ASSERT_EQ(roll->items.size(), 2u);
  EXPECT_EQ(roll->items[0].mode, 1);
  EXPECT_EQ(roll->items[0].pos, 120);
  EXPECT_EQ(roll->items[0].data, "Director");
  EXPECT_EQ(roll->items[1].mode, 0);
  EXPECT_EQ(roll->items[1].data, "スタッフ & キャスト");
}

TEST_F(AdvSceneSpecs, TextThatDoesNotParseStoresNothing) {
  using Reader = bool (*)(AdvScriptEngine&, const std::string&, const char*);
  struct Case {
    const char* name;
    Reader read;
    bool warns;  // only the animation reader reports
  } cases[] = {
      {"animation", readAnimationSpec, true}, {"sprite", readSpriteParams, false},
      {"light", readLightSpec, false},        {"model", readModelSpec, false},
      {"staffroll", readStaffrollSpec, false},
  };
  // In order: a mismatched end tag, empty text, a null pointer and an attribute value that is
  // never closed. A reader has to return false on null just as on bad text.
  const char* badTexts[] = {"<a><b></a>", "", nullptr, "<a scale=\"1></a>"};
  for (const auto& c : cases) {
    for (const char* text : badTexts) {
      warnings.clear();
      EXPECT_FALSE(c.read(engine, "key", text)) << c.name;
      // The list is cleared before each read, so this means exactly one message per failure for
      // the animation reader and none for the others.
      EXPECT_EQ(warnings.size(), c.warns ? 1u : 0u) << c.name;
    }
    // This text is well formed but has no root element, which must also count as a failed read.
    EXPECT_FALSE(c.read(engine, "key", "<!-- no element -->")) << c.name;
  }
  // Every reader was given the same key, so one lookup per table shows that no failed read left
  // even an empty record behind.
  EXPECT_EQ(engine.findAnimation("key"), nullptr);
  EXPECT_EQ(engine.findSpriteParams("key"), nullptr);
  EXPECT_EQ(engine.findLight("key"), nullptr);
  EXPECT_EQ(engine.findModel("key"), nullptr);
  EXPECT_EQ(engine.findStaffroll("key"), nullptr);
}

TEST_F(AdvSceneSpecs, AFailedReadKeepsTheRecordStoredBefore) {
  ASSERT_TRUE(readSpriteParams(engine, "a.png", R"(<s scale="2"/>)"));
  auto held = engine.findSpriteParams("a.png");
  // The tag is never closed, so the 3 must not reach the stored record, not even in part.
  EXPECT_FALSE(readSpriteParams(engine, "a.png", "<s scale=\"3\""));
  EXPECT_EQ(held->scale, 2.0f);
  // A good read does not merge with the old record: the file names no scale, so the 2 goes back to
  // the default 1.
  ASSERT_TRUE(readSpriteParams(engine, "a.png", R"(<s/>)"));
  EXPECT_EQ(engine.findSpriteParams("a.png"), held);
  EXPECT_EQ(held->scale, 1.0f);  // overwritten in place with the new file's defaults
}

TEST_F(AdvSceneSpecs, AnEngineResetEmptiesTheTables) {
  ASSERT_TRUE(readLightSpec(engine, "l", "<l/>"));
  ASSERT_TRUE(readModelSpec(engine, "m", "<m/>"));
  ASSERT_TRUE(readStaffrollSpec(engine, "s", "<s/>"));
  // One record in each of three tables first, since a lookup that finds nothing proves the reset
  // only if something was stored.
  engine.reset(nullptr);
  EXPECT_EQ(engine.findLight("l"), nullptr);
  EXPECT_EQ(engine.findModel("m"), nullptr);
  EXPECT_EQ(engine.findStaffroll("s"), nullptr);
}

}  // namespace
}  // namespace brisk::game
