/*
 * Exercises a timeline read from layout text: which key applies at a time, how values blend, how
 * labels play, jump, stop and notify, and what the reader keeps or skips. The small string
 * builders make a layout, the fixture loads it from memory, and most tests run one check on both
 * its XML and its binary form. Inside a check the order is read(), then start(), then apply(),
 * update() or applyLists(). Target and Listener stand at the receiving end and record what reached
 * them, so the tests compare recorded calls and values.
 */
#include "gui/layout/keyframetimeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gui/core/guiid.h"
#include "gui/tools/gutbwriter.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/tests/memory_file_access.h"
#include "gui/menu/keyframelist.h"
#include "gui/nodes/guinode.h"
#include "gui/tests/nmlog_capture.h"
#include "gui/nodes/imagenode.h"
#include "gui/tests/text_facet_stub.h"

namespace mk::gui {
namespace {

using nutmeg::NmQID;
using nutmeg::testing::countLines;

// A node as a timeline sees it: every value it is given, and the order of the calls.
// The rest of its text facet, which no key reaches, does nothing.
struct Target final : ImageNode, testing::TextFacetStub {
  // The same name stands in the layout that timeline() builds and in the log lines
  // WhatTheReaderKeeps expects, so the three must change together.
  Target() : ImageNode(nullptr, nullptr) { setName(NmQID("anim_node")); }
  // The node is its own text facet, so text colour calls land in the same record as the others.
  ITextNode* queryTextNode() override { return this; }

  void setPosition(float x, float y) override { record("position", position, x, y); }
  void setRotation(float a, float b) override { record("rotation", rotation, a, b); }
  void setScale(float x, float y) override { record("scale", scale, x, y); }
  // The comma operator records first and then yields null, so callers get no pointer into the
  // recorded values.
  float* setAddColor(float r, float g, float b) override { return record("add", add, r, g, b), nullptr; }
  float* setMulColor(float r, float g, float b) override { return record("mul", mul, r, g, b), nullptr; }
  // Set by the test. ColoursAndTheUserFlag shows that a set flag keeps the mul colour from being
  // passed on.
  bool getUserFlag() const override { return userFlag; }
  void setAlpha(float a) override { record("alpha", &alpha, a); }
  void setChipIndex(int32_t index) override {
    calls.push_back("chip");
    chip = index;
  }
  // The order is kept as received. The tests expect the lowest byte of the hex value first: FF8000
  // arrives as 0x00, 0x80, 0xFF.
  void setTextColorBytes(int32_t a, int32_t b, int32_t c) override {
    calls.push_back("text");
    textBytes = {a, b, c};
  }

  // `out` must have room for as many floats as there are values. The fold over the comma operator
  // runs left to right, so the first value goes to out[0].
  template <typename... V>
  void record(const char* name, float* out, V... values) {
    calls.push_back(name);
    int i = 0;
    ((out[i++] = values), ...);
  }

  // One entry per setter call, in call order, so a test can also prove that a setter was not
  // called.
  std::vector<std::string> calls;
  // An alpha of -1 means "never set", since the keys in these tests stay within 0 to 1.
  // WhichKeyIsInForce and NoBlendAcrossKeyClasses rely on it.
  float position[2] = {}, rotation[2] = {}, scale[2] = {}, add[3] = {}, mul[3] = {}, alpha = -1.0f;
  int32_t chip = -1;
  std::vector<int32_t> textBytes;
  bool userFlag = false;
};

// Keeps both kinds of notice in one vector, so their order relative to each other can be checked,
// not just their number.
struct Listener final : KeyFrameListener {
  void onSegmentEnd(GuiAnimTarget* node, const NmQID& label) override { heard.push_back({"end", node, label}); }
  void onTrigger(GuiAnimTarget* node, const NmQID& label) override { heard.push_back({"trigger", node, label}); }
  struct Heard {
    std::string what;
    GuiAnimTarget* node;
    NmQID label;
  };
  std::vector<Heard> heard;
};

// One key: its frame, then the fields after it.
std::string key(const std::string& frame, const std::string& fields = "") {
  // The fields always follow the frame, which matters because an interpolation type ahead of the
  // frame is not read. A test that wants the other order writes the element by hand.
  return "<AnimationKey><Frame>" + frame + "</Frame>" + fields + "</AnimationKey>";
}
// `type` is only the tail of the type name: "AlphaKey" gives "AnimationKeyFrameListOfAlphaKey".
std::string list(const std::string& type, const std::string& keys) {
  return "<AnimationKeyFrameListBase xsi:type=\"AnimationKeyFrameListOf" + type + "\"><Keys>" + keys +
         "</Keys></AnimationKeyFrameListBase>";
}
// Without `jump` no JumpLabel element is written, and the key's jumpLabel then reads as empty.
// `type` is written unchecked, so a test can pass a word the reader does not know.
std::string label(const std::string& frame, const char* type, const char* name, const char* jump = nullptr) {
  std::string fields = std::string("<LabelType>") + type + "</LabelType><Label>" + name + "</Label>";
  if (jump) fields += std::string("<JumpLabel>") + jump + "</JumpLabel>";
  return key(frame, fields);
}
// The values are strings rather than numbers so that a test can also write text that is no number,
// such as "abc".
std::string pair(const char* name, const std::string& a, const std::string& b) {
  return std::string("<") + name + "><X>" + a + "</X><Y>" + b + "</Y></" + name + ">";
}
// `fps` is the whole element, not a number: an empty string leaves it out altogether. At the
// default of 30, frame 15 lies at 0.5 s.
std::string timeline(const std::string& lists, const std::string& fps = "<Fps>30</Fps>") {
  return "<Node xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><Name>anim_node</Name><TimeLine>" + fps +
         "<KeyFrameListContainer>" + lists + "</KeyFrameListContainer></TimeLine></Node>";
}

// Serves layouts from memory. The file layer is given the address of `access`, which as a member
// is still alive when TearDown shuts the layer down.
class KeyFrameTimelineTest : public ::testing::Test {
protected:
  void SetUp() override {
    GuiFileLayer::initialize();
    GuiFileLayer::setAccess(&access);
    nutmeg::testing::captureLog();
  }
  void TearDown() override { GuiFileLayer::shutdown(); }

  // Runs `check` on the "TimeLine" element of the layout in its XML form and in its writer-made
  // binary twin (the binary form keeps no attribute but "xsi:type": xmlOnly skips it).
  template <typename Check>
  void forBothForms(const std::string& xml, Check check, bool xmlOnly = false) {
    std::string error;
    access.files["t.gut"] = xml;
    access.files["t.gutb"] = tools::writeBinaryLayout(xml, "GUTL", error);
    // A failed conversion shows as empty output with the reason in `error`. A failing ASSERT in
    // this helper leaves only the helper: the calling test goes on, with the failure recorded.
    ASSERT_FALSE(access.files["t.gutb"].empty()) << error;
    for (const char* name : {"t.gut", "t.gutb"}) {
      if (xmlOnly && std::string(name) == "t.gutb") continue;
      SCOPED_TRACE(name);
      // Declared inside the loop, so the file outlives the timeline each check builds from its
      // element, and the second form starts from a fresh load.
      GuiLayoutFile file;
      ASSERT_EQ(file.load(name, true), 0);
      const GuiElement* element = file.elements()->findChild("TimeLine");
      ASSERT_NE(element, nullptr);
      // Starts a new capture after loading, so the line counts in a check cover only that check
      // and do not add up over the two forms.
      nutmeg::testing::captureLog();
      check(element);
    }
  }

  testing::MemoryAccess access;
};

// The timeline must have a label list and a key at `i`: both are followed without a test for null.
const LabelKey* labelKey(const KeyFrameTimeline& t, int32_t i) { return t.labelList()->key(i)->asLabelKey(); }

TEST_F(KeyFrameTimelineTest, FactorsOfTheCurvesHalfWayBetweenKeys) {
  const struct {
    const char* curve;
    bool beforeFrame;  // "InterpolationType" written before "Frame" is not read
    float factor;
  } rows[] = {
      {"None", false, 0.0f},
      {"Linear", false, 0.5f},
      {"FastInSlowOut", false, 0.7071068f},
      {"SlowInFastOut", false, 0.2928932f},
      {"SlowInSlowOut", false, 0.5f},
      {"Linear", true, 0.0f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.curve) + (row.beforeFrame ? " before Frame" : ""));
    const std::string curve = std::string("<InterpolationType>") + row.curve + "</InterpolationType>";
    const std::string first = row.beforeFrame
                                  ? "<AnimationKey>" + curve + "<Frame>0</Frame>" + pair("Position", "0", "0") + "</AnimationKey>"
                                  : key("0", curve + pair("Position", "0", "0"));
    // The second key names no curve, so the factor comes from the key that opens the span.
    const std::string xml = timeline(list("TransformKey", first + key("30", pair("Position", "100", "-40"))));
    forBothForms(xml, [&](const GuiElement* element) {
      KeyFrameTimeline t;
      Target node;
      // The third argument is the timeline whose time drives the lists, here the timeline itself.
      // The last one selects how label text becomes an id, as KeyFieldsAndLabelIds shows.
      t.read(element, &node, &t, false);
      t.start();
      const AnimationKey* k = t.list(0)->key(0);
      EXPECT_NEAR(k->interpolationFactor(0.5f), row.factor, 1e-6f);
      t.list(0)->apply(&node, 0.5f);
      EXPECT_NEAR(node.position[0], 100.0f * row.factor, 1e-4f);
      EXPECT_NEAR(node.position[1], -40.0f * row.factor, 1e-4f);
      // A transform key passes on all three parts even if its element names only the position. The
      // parts left out go out with their defaults, which is why scale has to default to 1 and not
      // 0.
      EXPECT_EQ(node.calls, (std::vector<std::string>{"position", "rotation", "scale"}));
      EXPECT_EQ(node.scale[0], 1.0f);  // the default scale
    });
  }
}

// With 32 frames a second the key times are exact floats, 8/32 = 0.25 and 32/32 = 1, so the rows
// can hit a key precisely. Half way, at 0.625, alpha is 0.2 + 0.8 * 0.5 = 0.6.
TEST_F(KeyFrameTimelineTest, WhichKeyIsInForce) {
  const std::string xml =
      timeline(list("AlphaKey", key("8", "<InterpolationType>Linear</InterpolationType><Alpha>0.2</Alpha>") +
                                    key("32", "<Alpha>1</Alpha>")),
               "<Fps>32</Fps>");
  const struct {
    float t;
    float alpha;  // -1: nothing applied
  } rows[] = {
      {0.1f, -1.0f},  // before the first key
      {0.25f, 0.2f},  // at the first key
      {0.625f, 0.6f},  // half way
      {1.0f, 1.0f},   // at the last key, factor 1
      {1.2f, -1.0f},  // after the last key
  };
  forBothForms(xml, [&](const GuiElement* element) {
    KeyFrameTimeline t;
    t.read(element, nullptr, &t, false);
    t.start();
    for (const auto& row : rows) {
      SCOPED_TRACE(row.t);
      // A new target for each row, so a value left by the row before cannot pass for one applied
      // now.
      Target node;
      t.list(0)->apply(&node, row.t);
      EXPECT_NEAR(node.alpha, row.alpha, 1e-6f);
    }
  });
}

// Two keys at frame 15 leave a span of zero length, where dividing by the span would give NaN. The
// transform list has a further key after the pair; the other three lists end with it, so both
// positions are covered.
TEST_F(KeyFrameTimelineTest, TwoKeysAtOneTimeGiveTheLaterKey) {
  const std::string linear = "<InterpolationType>Linear</InterpolationType>";
  const std::string xml = timeline(
      list("TransformKey", key("15", linear + pair("Position", "1", "2")) + key("15", pair("Position", "7", "8")) +
                               key("30", pair("Position", "9", "9"))) +
      list("ColorKey", key("15", linear + "<AddColor><R>0.1</R><G>0.2</G><B>0.3</B></AddColor>") +
                           key("15", "<AddColor><R>0.4</R><G>0.5</G><B>0.6</B></AddColor>")) +
      list("AlphaKey", key("15", linear + "<Alpha>0.25</Alpha>") + key("15", "<Alpha>0.75</Alpha>")) +
      list("TextColorKey", key("15", linear + "<TextColorValue>000000</TextColorValue>") +
                               key("15", "<TextColorValue>FF8000</TextColorValue>")));
  forBothForms(xml, [&](const GuiElement* element) {
    KeyFrameTimeline t;
    Target node;
    t.read(element, &node, &t, false);
    t.start();
    for (int32_t i = 0; i < t.listCount(); ++i) t.list(i)->apply(&node, 0.5f);
    EXPECT_EQ(node.position[0], 7.0f);
    EXPECT_EQ(node.position[1], 8.0f);
    EXPECT_EQ(node.add[0], 0.4f);
    EXPECT_EQ(node.add[2], 0.6f);
    EXPECT_EQ(node.alpha, 0.75f);
    EXPECT_EQ(node.textBytes, (std::vector<int32_t>{0x00, 0x80, 0xFF}));
    // Looks at parts the keys do not mention: a NaN factor would spread to these as well, although
    // both ends of the span hold the same default.
    for (float v : {node.rotation[0], node.scale[1], node.mul[0]}) EXPECT_FALSE(std::isnan(v));
  });
}

// A list whose keys are of two classes, as the blend sees them through the list.
struct MixedList final : AnimationKeyFrameListBase {
  TransformKey transform;
  AlphaKey alpha;
  MixedList() {
    // No loader runs here, so the links a key needs to find its list and its neighbour are set by
    // hand.
    transform.list = alpha.list = this;
    alpha.index = 1;
    alpha.time = 1.0f;
    // A linear curve makes the test count: with None the factor would be 0 and the position would
    // stay put whatever class followed.
    transform.interpolation = AnimInterpolationLinear;
    transform.position[0] = 10.0f;
    transform.position[1] = 20.0f;
  }
  int32_t count() const override { return 2; }
  // The cast gives the conditional a common type, as the two key classes do not convert to each
  // other. An index past the last key yields null.
  AnimationKey* key(int32_t i) override { return i == 0 ? static_cast<AnimationKey*>(&transform) : i == 1 ? &alpha : nullptr; }
  using AnimationKeyFrameListBase::key;
  void load(int32_t, const GuiElement*, bool, KeyFrameTimeline*) override {}
  void copyFrom(const AnimationKeyFrameListBase&, KeyFrameTimeline*) override {}
  AnimationKeyFrameListBase* clone(KeyFrameTimeline*) const override { return nullptr; }
};

// At 0.5 the next key is an alpha key, so there is nothing to blend the transform with: it applies
// its own 10 and 20 in full, and alpha keeps its -1.
TEST_F(KeyFrameTimelineTest, NoBlendAcrossKeyClasses) {
  MixedList mixed;
  Target node;
  mixed.apply(&node, 0.5f);
  EXPECT_EQ(node.position[0], 10.0f);
  EXPECT_EQ(node.position[1], 20.0f);
  EXPECT_EQ(node.alpha, -1.0f);
}

// Each add channel ends at 0.5 by its own way: red from 0 to 1, green 0.5 at both keys, blue from
// a missing value to 1. Mul falls from 1 to 0, so it is 0.5 too when it is passed on.
TEST_F(KeyFrameTimelineTest, ColoursAndTheUserFlag) {
  const std::string xml = timeline(list(
      "ColorKey",
      key("0", "<InterpolationType>Linear</InterpolationType><AddColor><R>0</R><G>0.5</G></AddColor><MulColor><R>1</R><G>1</G><B>1</B></MulColor>") +
          key("30", "<AddColor><R>1</R><G>0.5</G><B>1</B></AddColor><MulColor><R>0</R><G>0</G><B>0</B></MulColor>")));
  for (bool userFlag : {false, true}) {
    SCOPED_TRACE(userFlag);
    forBothForms(xml, [&](const GuiElement* element) {
      KeyFrameTimeline t;
      Target node;
      node.userFlag = userFlag;
      t.read(element, &node, &t, false);
      t.start();
      const ColorKey* first = t.list(0)->key(0)->asColorKey();
      EXPECT_EQ(first->addColor[2], 0.0f);  // the missing third value reads 0
      // The fourth component is 1 without being in the layout, and Target's setter takes only
      // three values.
      EXPECT_EQ(first->addColor[3], 1.0f);
      t.list(0)->apply(&node, 0.5f);
      EXPECT_EQ((std::vector<float>{node.add[0], node.add[1], node.add[2]}), (std::vector<float>{0.5f, 0.5f, 0.5f}));
      const std::vector<std::string> calls = userFlag ? std::vector<std::string>{"add"} : std::vector<std::string>{"add", "mul"};
      EXPECT_EQ(node.calls, calls);
      // With the flag set the mul setter is never called, so the recorded value is still its
      // initial 0.
      EXPECT_EQ(node.mul[0], userFlag ? 0.0f : 0.5f);
    });
  }
}

TEST_F(KeyFrameTimelineTest, TextColourBytesAndChips) {
  const struct {
    const char* value;  // null: no "TextColorValue"
    // Expected bytes, lowest first: "800000" puts its 0x80 last and "0000ff" its 0xFF first. Text
    // that is too long gives black, while a missing element gives white.
    std::vector<int32_t> bytes;
  } rows[] = {
      {"FF8000", {0x00, 0x80, 0xFF}},
      {"0", {0, 0, 0}},
      {"1234567", {0, 0, 0}},  // longer than six digits
      {"800000", {0x00, 0x00, 0x80}},
      {"0000ff", {0xFF, 0x00, 0x00}},
      {nullptr, {255, 255, 255}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value ? row.value : "none");
    const std::string field = row.value ? std::string("<TextColorValue>") + row.value + "</TextColorValue>" : "";
    // Without a field the key still exists, with nothing but its frame, so the list is kept and
    // the default colour gets applied.
    forBothForms(timeline(list("TextColorKey", key("0", field)) + list("ChipIndexKey", key("0", "<ChipIndex>-3</ChipIndex>"))),
                 [&](const GuiElement* element) {
                   KeyFrameTimeline t;
                   Target node;
                   t.read(element, &node, &t, false);
                   t.start();
                   t.list(0)->apply(&node, 0.0f);
                   t.list(1)->apply(&node, 0.0f);
                   EXPECT_EQ(node.textBytes, row.bytes);
                   EXPECT_EQ(node.chip, -3);
                 });
  }
  // Bytes blend as floats and are cut toward zero: 0x80 * 0.5 = 64, 0xFF * 0.5 = 127.5.
  forBothForms(timeline(list("TextColorKey", key("0", "<InterpolationType>Linear</InterpolationType><TextColorValue>000000</TextColorValue>") +
                                                 key("30", "<TextColorValue>FF8000</TextColorValue>"))),
               [&](const GuiElement* element) {
                 KeyFrameTimeline t;
                 Target node;
                 t.read(element, &node, &t, false);
                 t.start();
                 t.list(0)->apply(&node, 0.5f);
                 EXPECT_EQ(node.textBytes, (std::vector<int32_t>{0x00, 0x40, 0x7F}));
               });
}

TEST_F(KeyFrameTimelineTest, ASegmentFiresItsTriggerOnceAndStopsAfterItsStopKey) {
  const std::string xml = timeline(list("LabelKey", label("0", "Play", "intro") + label("10", "Trigger", "ping") +
                                                        label("20", "Stop", "intro_end")));
  forBothForms(xml, [&](const GuiElement* element) {
    KeyFrameTimeline t;
    Target node;
    Listener listener;
    // No driving timeline is given here: this timeline's clock moves by its own update() calls.
    t.read(element, &node, nullptr, false);
    t.addListener(&listener);
    t.start();
    // By the end of start() the Play key and the Trigger both point to the Stop key that closes
    // their segment.
    EXPECT_EQ(labelKey(t, 0)->endLabel, labelKey(t, 2));
    EXPECT_EQ(labelKey(t, 1)->endLabel, labelKey(t, 2));
    EXPECT_TRUE(t.isPlaying());
    EXPECT_EQ(t.getLabel(), NmQID("intro"));
    const struct {
      float dt;
      float time;
      // Running total of notices, not the number from this step. It stays at 1 after the trigger,
      // which proves that the trigger does not fire again.
      size_t heard;
      bool playing;
    } steps[] = {
        {0.2f, 0.2f, 0, true},
        {0.2f, 0.4f, 1, true},  // passes the trigger at 10/30 s
        {0.2f, 0.6f, 1, true},
        {0.2f, 20.0f / 30.0f, 1, true},  // reaches the Stop key: time held there, nothing heard yet
        {0.2f, 20.0f / 30.0f, 2, false},  // the next update stops, telling the listeners once
        {0.2f, 20.0f / 30.0f, 2, false},
    };
    for (const auto& step : steps) {
      t.update(step.dt);
      EXPECT_NEAR(t.time(), step.time, 1e-6f);
      EXPECT_EQ(listener.heard.size(), step.heard);
      EXPECT_EQ(t.isPlaying(), step.playing);
    }
    ASSERT_EQ(listener.heard.size(), 2u);
    EXPECT_EQ(listener.heard[0].what, "trigger");
    EXPECT_EQ(listener.heard[0].label, NmQID("ping"));
    EXPECT_EQ(listener.heard[0].node, &node);
    EXPECT_EQ(listener.heard[1].what, "end");
    // The end notice carries the label of the Play key that opened the segment, not "intro_end"
    // from the Stop key.
    EXPECT_EQ(listener.heard[1].label, NmQID("intro"));
    // The Stop key ends every key before it, so no missing end label is logged.
    EXPECT_EQ(countLines(400, "未解決： 終了ラベルのないデータ"), 0);
  });
}

TEST_F(KeyFrameTimelineTest, PlayPauseSpeedAndStop) {
  const std::string xml = timeline(list("LabelKey", label("0", "Play", "a") + label("30", "Stop", "a_end") +
                                                        label("60", "Play", "b") + label("90", "Trigger", "dangling")));
  forBothForms(xml, [&](const GuiElement* element) {
    KeyFrameTimeline t;
    Listener listener;
    t.read(element, nullptr, nullptr, false);
    t.addListener(&listener);
    // The same listener is entered twice and removed once, so a single entry must remain; the one
    // notice counted at the end confirms it.
    t.addListener(&listener);
    t.removeListener(&listener);  // the first of the two entries
    t.start();
    EXPECT_EQ(countLines(400, "未解決： 終了ラベルのないデータ"), 2);  // nothing ends "b" or the trigger after it
    EXPECT_FALSE(t.play(NmQID("missing")));
    // start() began with the first label, and a failed play() leaves that segment current.
    EXPECT_EQ(t.getLabel(), NmQID("a"));
    t.setPaused(1);
    t.update(0.5f);
    EXPECT_EQ(t.time(), 0.0f);
    t.setPaused(0);
    t.setSpeed(0.5f);
    t.update(0.5f);
    // Speed scales the step: 0.5 s at half speed moves the time by 0.25 s.
    EXPECT_EQ(t.time(), 0.25f);
    // play() moves the time straight to its key, frame 60 at 30 a second being 2 s, even in the
    // middle of another segment.
    EXPECT_TRUE(t.play(NmQID("b")));
    EXPECT_FLOAT_EQ(t.time(), 2.0f);
    t.update(0.1f);  // "b" has no end key: held at its time, then stopped
    EXPECT_FLOAT_EQ(t.time(), 2.0f);
    EXPECT_TRUE(t.isFinished());
    t.stop();
    t.stop();
    // One notice covers the update and both stop() calls. Leaving "a" through play() gave no end
    // notice, and the repeated stop() adds nothing.
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0].label, NmQID("b"));
    EXPECT_FALSE(t.isPlaying());
  });
}

TEST_F(KeyFrameTimelineTest, AJumpContinuesAtItsTargetInTheSameUpdate) {
  const std::string xml = timeline(list("LabelKey", label("0", "Play", "a") + label("10", "Jump", "a_jump", "b") +
                                                        label("20", "Play", "b") + label("25", "Trigger", "in_b") +
                                                        label("40", "Stop", "b_end")));
  forBothForms(xml, [&](const GuiElement* element) {
    KeyFrameTimeline t;
    Listener listener;
    t.read(element, nullptr, nullptr, false);
    t.addListener(&listener);
    t.start();
    EXPECT_EQ(labelKey(t, 1)->jumpLabel, NmQID("b"));
    EXPECT_TRUE(labelKey(t, 0)->jumpLabel.isEmpty());
    // The step of 0.5 s passes the Jump at 10/30 s, and the time lands exactly on "b". The rest of
    // the step is dropped: carried over, it would reach 25/30 s, the very time of the trigger in
    // "b".
    t.update(0.5f);
    EXPECT_EQ(t.getLabel(), NmQID("b"));
    EXPECT_EQ(t.currentKey(), labelKey(t, 2));
    EXPECT_FLOAT_EQ(t.time(), 20.0f / 30.0f);
    EXPECT_TRUE(listener.heard.empty());  // no segment end for the jump, no trigger from "b" yet
    // Now 20/30 + 0.2 = 0.867 s passes the trigger at 0.833 s and stays short of the Stop at 1.333
    // s.
    t.update(0.2f);
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0].label, NmQID("in_b"));
  });
}

TEST_F(KeyFrameTimelineTest, ListsFollowTheirDriverAndMessageTriggersAreNeverApplied) {
  const std::string driverXml = timeline(list("LabelKey", label("0", "Play", "go") + label("30", "Stop", "go_end")));
  const std::string drivenXml = timeline(
      list("MessageTriggerKey", key("0") + key("15")) +
      list("AlphaKey", key("0", "<InterpolationType>Linear</InterpolationType><Alpha>0</Alpha>") + key("30", "<Alpha>1</Alpha>")));
  // Declared before the timelines, so the elements passed to read() stay valid for as long as the
  // timelines live.
  GuiLayoutFile driverFile, drivenFile;
  access.files["d.gut"] = driverXml;
  access.files["n.gut"] = drivenXml;
  ASSERT_EQ(driverFile.load("d.gut", true), 0);
  ASSERT_EQ(drivenFile.load("n.gut", true), 0);
  KeyFrameTimeline driver, driven;
  Target node;
  driver.read(driverFile.elements()->findChild("TimeLine"), nullptr, nullptr, false);
  // Reads with the other timeline as driver: applyLists() then takes its time from there, not from
  // its own clock.
  driven.read(drivenFile.elements()->findChild("TimeLine"), &node, &driver, false);
  ASSERT_EQ(driven.listCount(), 2);
  EXPECT_EQ(driven.list(0)->type(), KeyFrameListMessageTrigger);
  driven.start();
  driven.applyLists();  // the driver is not started
  EXPECT_TRUE(node.calls.empty());
  driver.start();
  driver.update(0.25f);
  driven.applyLists();
  // The message trigger list comes first and is counted, yet only the alpha list reaches the node.
  // At 0.25 s of a 1 s linear span alpha is 0.25.
  EXPECT_EQ(node.calls, std::vector<std::string>{"alpha"});
  EXPECT_FLOAT_EQ(node.alpha, 0.25f);

  // A copy for another node: the same lists, the driver given, nothing playing, no listeners.
  Listener listener;
  // Added so that the count of 0 on the driver's copy shows that listeners are not carried over,
  // rather than that there were none.
  driver.addListener(&listener);
  Target other;
  // clone() returns an object the caller owns. This copy follows the original driver, so it needs
  // no update() of its own to apply the same alpha to the other node.
  KeyFrameTimeline* copy = driven.clone(&other, &driver);
  ASSERT_NE(copy, nullptr);
  copy->start();
  ASSERT_EQ(copy->listCount(), 2);
  EXPECT_TRUE(copy->list(1)->equals(*driven.list(1)));
  EXPECT_FALSE(copy->list(0)->equals(*driven.list(1)));
  copy->applyLists();
  EXPECT_FLOAT_EQ(other.alpha, 0.25f);
  // The copy takes over the time and the current label but not the playing state, so it stands at
  // 0.25 s on "go" until told to play.
  KeyFrameTimeline* driverCopy = driver.clone(nullptr, nullptr);
  ASSERT_NE(driverCopy, nullptr);
  EXPECT_TRUE(driverCopy->labelList()->equals(*driver.labelList()));
  EXPECT_FALSE(driverCopy->isPlaying());
  EXPECT_EQ(driverCopy->time(), 0.25f);
  EXPECT_EQ(driverCopy->listenerCount(), 0);
  EXPECT_EQ(driverCopy->getLabel(), NmQID("go"));
  delete driverCopy;
  delete copy;
}

TEST_F(KeyFrameTimelineTest, WhatTheReaderKeeps) {
  // Frame 15 serves as a probe for the rate in use: the key time is 0.5 s at 30 frames a second
  // and 0.25 s at 60.
  const std::string alpha = list("AlphaKey", key("15", "<Alpha>0.5</Alpha>"));
  // Seven lists of one type and an eighth of another: if the wrong one were kept, the type check
  // in the loop below would fail.
  const std::string eight = alpha + alpha + alpha + alpha + alpha + alpha + alpha +
                            list("ChipIndexKey", key("0", "<ChipIndex>4</ChipIndex>"));
  const struct {
    const char* name;
    std::string xml;
    // For the row with a second attribute: the binary form would drop that attribute, and with it
    // the order the row is about.
    bool xmlOnly;
    // The label list is held apart and does not count here, so a timeline with labels and one
    // alpha list expects 1.
    int32_t lists;
    const char* firstLabel;  // null: no label list
    float firstKeyTime;      // of the first list, -1: none
    // Zero and negative rates log one line and count as 30. A missing rate also logs one line, but
    // then no list is read at all.
    int fpsLines;
    const char* errorLine;  // one line at level 400 containing it, or null
  } rows[] = {
      {"two label lists keep the second",
       timeline(list("LabelKey", label("0", "Play", "first")) + alpha + list("LabelKey", label("3", "Play", "second"))),
       false, 1, "second", 0.5f, 0, nullptr},
      {"xsi:type not first",
       timeline("<AnimationKeyFrameListBase Note=\"x\" xsi:type=\"AnimationKeyFrameListOfAlphaKey\"><Keys>" +
                key("1") + "</Keys></AnimationKeyFrameListBase>"),
       true, 0, nullptr, -1.0f, 0, nullptr},
      {"Fps 0 counts 30", timeline(alpha, "<Fps>0</Fps>"), false, 1, nullptr, 0.5f, 1, nullptr},
      {"negative Fps", timeline(alpha, "<Fps>-24</Fps>"), false, 1, nullptr, 0.5f, 1, nullptr},
      {"Fps 60", timeline(alpha, "<Fps>60</Fps>"), false, 1, nullptr, 0.25f, 0, nullptr},
      {"no Fps", timeline(alpha, ""), false, 0, nullptr, -1.0f, 1, nullptr},
      {"unknown list type", timeline(list("SoundKey", key("0")) + alpha), false, 1, nullptr, 0.5f, 0,
       "未解決のキーフレームタイプ : AnimationKeyFrameListOfSoundKey "},
      {"a list without keys",
       timeline("<AnimationKeyFrameListBase xsi:type=\"AnimationKeyFrameListOfAlphaKey\"><Keys/></AnimationKeyFrameListBase>" +
                alpha),
       false, 1, nullptr, 0.5f, 0, nullptr},
      {"an eighth list", timeline(eight), false, 7, nullptr, 0.5f, 0,
       "\"anim_node\" holds 7 key-frame lists already: \"AnimationKeyFrameListOfChipIndexKey\" skipped"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    forBothForms(
        row.xml,
        [&](const GuiElement* element) {
          KeyFrameTimeline t;
          Target node;
          t.read(element, &node, &t, false);
          t.start();
          EXPECT_EQ(t.listCount(), row.lists);
          EXPECT_EQ(t.fps() >= 30.0f, true);
          if (row.firstLabel) {
            ASSERT_NE(t.labelList(), nullptr);
            // One key, not two: a second label list replaces the first instead of being appended
            // to it.
            EXPECT_EQ(t.labelList()->count(), 1);
            EXPECT_EQ(t.getLabel(), NmQID(row.firstLabel));
          } else {
            EXPECT_EQ(t.labelList(), nullptr);
          }
          if (row.firstKeyTime >= 0.0f) {
            EXPECT_FLOAT_EQ(t.list(0)->key(0)->time, row.firstKeyTime);
          }
          // No list of an unknown type, without keys or over the limit may take up a place, so
          // whatever remains is an alpha list.
          for (int32_t i = 0; i < t.listCount(); ++i) EXPECT_EQ(t.list(i)->type(), KeyFrameListAlpha);
          EXPECT_EQ(countLines(400, "未解決のFPS : anim_node "), row.fpsLines);
          if (row.errorLine) {
            EXPECT_EQ(countLines(400, row.errorLine), 1);
          }
        },
        row.xmlOnly);
  }
}

TEST_F(KeyFrameTimelineTest, KeyFieldsAndLabelIds) {
  const std::string longName = "a_rather_long_label_name";
  const std::string xml = timeline(
      list("LabelKey", label("0", "Play", longName.c_str()) + label("6", "Rewind", "odd") + label("9", "Stop", "s")) +
      list("TransformKey", key("3", "<InterpolationType>Bouncy</InterpolationType>" + pair("Position", "5", "abc") +
                                        "<Rotate><A>45</A></Rotate>" + pair("Scale", "2", "3")) +
                               "<Other><Frame>6</Frame></Other>" + key("", "")));
  for (bool hash : {false, true}) {
    SCOPED_TRACE(hash);
    forBothForms(xml, [&](const GuiElement* element) {
      KeyFrameTimeline t;
      t.read(element, nullptr, nullptr, hash);
      t.start();
      // The flag given to read() must match the one used to build ids for a lookup, so the
      // expected id is made with the same flag.
      EXPECT_EQ(labelKey(t, 0)->label, guiMakeId(longName.c_str(), hash));
      EXPECT_EQ(t.getLabel(), guiMakeId(longName.c_str(), hash));
      // An unknown label type does not drop the key; it stays in the list at its place, marked as
      // untyped.
      EXPECT_EQ(labelKey(t, 1)->labelType, LabelKeyUntyped);
      // Only the unknown curve name is logged. The keys that name no curve fall back to None
      // silently.
      EXPECT_EQ(countLines(300, "未解決の補間タイプ"), 1);
      // Index 0 is the transform list, although the label list comes first in the layout.
      const AnimationKeyFrameListBase* transforms = t.list(0);
      ASSERT_EQ(transforms->count(), 3);  // every element after the first key counts, whatever its name
      const TransformKey* k = transforms->key(0)->asTransformKey();
      EXPECT_EQ(k->interpolation, AnimInterpolationNone);
      // "abc" reads as 0, and so does the second rotation value, which the layout leaves out.
      EXPECT_EQ((std::vector<float>{k->position[0], k->position[1], k->rotation[0], k->rotation[1], k->scale[0], k->scale[1]}),
                (std::vector<float>{5, 0, 45, 0, 2, 3}));
      EXPECT_FLOAT_EQ(transforms->key(1)->time, 0.2f);
      // An empty frame reads as 0. The key still keeps its place as third, so keys stay in
      // document order and are not sorted by time.
      EXPECT_EQ(transforms->key(2)->time, 0.0f);
      EXPECT_EQ(transforms->key(2)->index, 2);
    });
  }
}

}  // namespace
}  // namespace mk::gui
