// Tone-curve control points from a camera's keys and from a preset's curve to the real tone-curve
// modifier: which curve values it holds afterwards, by number (0-2 the counts of red, green and
// blue, 3 + 8 channel + 2 point the x, one more the y, in table units), and the table it rebuilds.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "engine/foundation/tests/sg_testutil.h"
#include "zu/amf/posteffectpiece.h"
#include "zu/gfw/cameraparameters.h"
#include "zu/gfw/tonecurvepreset.h"
#include "zu/gfx/tonecurve.h"
#include "zu/pack/packwriter.h"
#include "zu/pack/yamlserializer.h"

namespace {

using zu::amf::zuPostEffectPiece;

constexpr float kUntouched = -7.0f;
constexpr int kValues = 27;

// A modifier whose 27 curve values all hold kUntouched, so a value the push leaves alone shows.
struct MarkedCurve {
  MarkedCurve() {
    for (int n = 0; n < kValues; ++n) curve.setCurveValue(n, kUntouched, 1.0f);
  }
  float value(int n) const {
    if (n < 3) return float(curve.curve(n).count);
    return curve.curve((n - 3) / 8).points[(n - 3) % 8];
  }
  // Every value that is no longer kUntouched, by number.
  std::map<int, float> sent() const {
    std::map<int, float> out;
    for (int n = 0; n < kValues; ++n)
      if (value(n) != kUntouched) out[n] = value(n);
    return out;
  }
  zuToneCurve curve;
};

zuPackVar yaml(const char* text) {
  zuMemoryBuffer::Handle pack = zuPackYamlSerializer::load(text, int64_t(std::strlen(text)), true);
  return zuPackVar::fromBuffer(pack.get()).copyToMemory();
}
zuPackVar number(float v) { return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeFloat(v); }); }
zuPackVar integer(int64_t v) { return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeInt(v); }); }

class ToneCurvePoints : public SgDatabaseTest {
protected:
  void SetUp() override {
    SgDatabaseTest::SetUp();
    fx_ = zuPostEffectPiece::create();
  }
  void TearDown() override {
    fx_.reset();
    SgDatabaseTest::TearDown();
  }
  void set(const char* key, const zuPackVar& value) { ASSERT_TRUE(fx_->setProperty(zuKey(key), value)) << key; }
  zuGrab<zuPostEffectPiece> fx_;
};

// The identity of table units for the channels not named, from (0, 0) to (1024, 1024).
std::map<int, float> straight(std::map<int, float> values, int channel) {
  values[channel] = 2;
  values[3 + 8 * channel] = 0;
  values[4 + 8 * channel] = 0;
  values[5 + 8 * channel] = 1024;
  values[6 + 8 * channel] = 1024;
  return values;
}

TEST_F(ToneCurvePoints, AKeyEditSendsAllThreeChannelsAtTheNextFrame) {
  MarkedCurve marked;
  fx_->applyToneCurve(&marked.curve);   // a new block keeps the modifier's own curve
  EXPECT_TRUE(marked.sent().empty());

  set("zuCAMERA_TONECURVE_RED_CP1_Y", number(0.5f));
  fx_->applyToneCurve(&marked.curve);
  const std::map<int, float> expected =
      straight(straight({{0, 2}, {3, 0}, {4, 0}, {5, 1024}, {6, 512}}, 1), 2);
  EXPECT_EQ(marked.sent(), expected);
  EXPECT_FALSE(fx_->parameters()->toneCurveChanged);
  EXPECT_TRUE(marked.curve.rebuildPending());

  // The rebuilt table: red the line through (0, 0) and (1024, 512), green and blue the identity.
  marked.curve.rebuildLut();
  const float* lut = marked.curve.lut();
  for (int i = 0; i < zuToneCurve::kLutSize; i += 31) {
    EXPECT_NEAR(lut[4 * i], i * 0.5 / 1023.0, 1e-5) << i;
    EXPECT_NEAR(lut[4 * i + 1], i / 1023.0, 1e-5) << i;
    EXPECT_NEAR(lut[4 * i + 2], i / 1023.0, 1e-5) << i;
    EXPECT_EQ(lut[4 * i + 3], 1.0f) << i;
  }
  EXPECT_FALSE(marked.curve.identity());

  // Nothing changed since: nothing is sent again.
  MarkedCurve again;
  fx_->applyToneCurve(&again.curve);
  EXPECT_TRUE(again.sent().empty());
}

TEST_F(ToneCurvePoints, CountsAndPairsTable) {
  struct Row {
    const char* what;
    const char* key;
    zuPackVar value;
    std::map<int, float> green;   // green's values sent; empty: nothing sent at all
  };
  const Row rows[] = {
      {"three points, the third the stored (0, 0)", "zuCAMERA_TONECURVE_GREEN_COUNT", integer(3),
       {{1, 3}, {11, 0}, {12, 0}, {13, 1024}, {14, 1024}, {15, 0}, {16, 0}}},
      {"seven points sent as four", "zuCAMERA_TONECURVE_GREEN_COUNT", integer(7),
       {{1, 4}, {11, 0}, {12, 0}, {13, 1024}, {14, 1024}, {15, 0}, {16, 0}, {17, 0}, {18, 0}}},
      {"a pair alone sends nothing", "zuCAMERA_TONECURVE_GREEN_CP01", yaml("[0.25, 0.5, 0.75, 1]"), {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    fx_ = zuPostEffectPiece::create();
    set(r.key, r.value);
    MarkedCurve marked;
    fx_->applyToneCurve(&marked.curve);
    if (r.green.empty()) {
      EXPECT_TRUE(marked.sent().empty());
      continue;
    }
    std::map<int, float> expected = straight(straight(r.green, 0), 2);
    EXPECT_EQ(marked.sent(), expected);
  }
  // The pair's points go out with the next push another key raises.
  fx_ = zuPostEffectPiece::create();
  set("zuCAMERA_TONECURVE_BLUE_CP01", yaml("[0.25, 0.5, 0.75, 1]"));
  set("zuCAMERA_TONECURVE_RED_COUNT", integer(2));   // the same count: still nothing
  MarkedCurve none;
  fx_->applyToneCurve(&none.curve);
  EXPECT_TRUE(none.sent().empty());
  set("zuCAMERA_TONECURVE_RED_CP0_X", number(0.125f));
  MarkedCurve marked;
  fx_->applyToneCurve(&marked.curve);
  EXPECT_EQ(marked.value(19), 256.0f);
  EXPECT_EQ(marked.value(20), 512.0f);
  EXPECT_EQ(marked.value(21), 768.0f);
  EXPECT_EQ(marked.value(22), 1024.0f);
  EXPECT_EQ(marked.value(3), 128.0f);
}

// A preset's curve goes to the modifier as it stands, its table rebuilt at once; the block's keys
// keep their values.
TEST_F(ToneCurvePoints, PresetCurvesTable) {
  struct Row {
    const char* what;
    const char* curve;   // YAML; null: an absent value
    int32_t result;
    std::map<int, float> sent;
  };
  const std::map<int, float> defaults = [] {
    std::map<int, float> d;
    for (int c = 0; c < 3; ++c) {
      d[c] = 2;
      d[3 + 8 * c] = d[4 + 8 * c] = 0;
      d[5 + 8 * c] = d[6 + 8 * c] = 1023;
    }
    return d;
  }();
  const Row rows[] = {
      {"absent: the default curve", nullptr, -1, defaults},
      {"null: the default curve", "~", -1, defaults},
      {"red only", "red: [{cx: 0, cy: 0.25}, {cx: 1, cy: 0.75}]", 0,
       {{0, 2}, {3, 0}, {4, 256}, {5, 1024}, {6, 768}, {1, 0}, {2, 0}}},
      {"six points: the first four", "blue: [{cx: 0}, {cx: 0.125, cy: 1}, {cx: 0.25}, {cx: 0.5}, {cx: 0.75}, {cx: 1}]", 0,
       {{0, 0}, {1, 0}, {2, 4}, {19, 0}, {20, 0}, {21, 128}, {22, 1024}, {23, 256}, {24, 0}, {25, 512}, {26, 0}}},
      {"a point that is not a dictionary is (0, 0)", "green: [7, {cy: 1}]", 0,
       {{0, 0}, {1, 2}, {2, 0}, {11, 0}, {12, 0}, {13, 0}, {14, 1024}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    MarkedCurve marked;
    const zuPackVar value = r.curve ? yaml(r.curve) : zuPackVar();
    EXPECT_EQ(zu::gfw::applyPresetToneCurve(&marked.curve, value), r.result);
    EXPECT_EQ(marked.sent(), r.sent);
    // A preset's own curve is rebuilt at once; the default curve at the next render.
    EXPECT_EQ(marked.curve.rebuildPending(), r.result != 0);
  }
}

TEST_F(ToneCurvePoints, APendingPresetCurveReachesTheModifierOnce) {
  fx_->setPendingToneCurve(yaml("red: [{cx: 0, cy: 0.25}, {cx: 1, cy: 0.75}]"));
  MarkedCurve marked;
  fx_->applyToneCurve(&marked.curve);
  EXPECT_EQ(marked.value(4), 256.0f);
  EXPECT_EQ(marked.value(1), 0.0f);
  EXPECT_FALSE(marked.curve.rebuildPending());
  EXPECT_NEAR(marked.curve.lut()[4 * 1023], (256 + 512 * 1023.0 / 1024) / 1023, 1e-5);   // red at x = 1023
  // The block is untouched and not marked: its keys read as before.
  EXPECT_EQ(fx_->getProperty(zuKey("zuCAMERA_TONECURVE_RED_CP0_Y")).toFloat(-1), 0.0f);
  EXPECT_FALSE(fx_->parameters()->toneCurveChanged);
  MarkedCurve after;
  fx_->applyToneCurve(&after.curve);
  EXPECT_TRUE(after.sent().empty());
  // A null curve in a preset stands for none: nothing is sent.
  fx_->setPendingToneCurve(yaml("~"));
  fx_->applyToneCurve(&after.curve);
  EXPECT_TRUE(after.sent().empty());
  EXPECT_FALSE(fx_->pendingToneCurve().isok());
}

}  // namespace
