// Animation takes: the file check, key times at the file's frame rate, the joint-rotation merge,
// linear and stepped evaluation, refused curves and the curve edit operations.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/returning_assertions.h"
#include "engine/gfx/tests/gfx_take_util.h"
#include "zu/foundation/crc.h"
#include "zu/gfx/srt.h"
#include "zu/gfx/take.h"

namespace {

using namespace gfx::testing;
using zu::gfx::scene::zuTake;

// Builds the pack from f, loads it into a fresh zuTake and checks load() against expect. The take
// comes back in either case, so a test of a refused load can still look at its state and curves.
// The byte buffer dies on return, so whatever a caller evaluates later must come from data the
// take holds itself.
zuGrab<zuTake> loaded(const TakeFields& f, bool expect = true) {
  const std::vector<uint8_t> bytes = takeFile(f);
  zuGrab<zuTake> take(new zuTake);
  EXPECT_EQ(take->load(bytes.data(), bytes.size()), expect);
  return take;
}

// Lists the full "node:piece.property" targets in the order the take stores its curves, so one
// vector comparison checks names, number and order together.
std::vector<std::string> targets(const zuTake& take) {
  std::vector<std::string> out;
  for (const auto& c : take.curves()) out.emplace_back(c->target().str());
  return out;
}

// Each row is checked twice: with a name, where a refusal must log its exact line once, and
// without one, where the refusals stay silent except for the retired format. Only version 6
// passes; 5 is reported as too old and 7 as unknown.
TEST(Take, CheckTable) {
  TakeFields good;
  good.curves.push_back({"a:b.c", 1, 0, {0}, {1}});
  TakeFields v5 = good, v7 = good, none = good, head = good, noHead = good;
  v5.version = 5;
  v7.version = 7;
  // With no version field the check reports the largest 32-bit integer as the version, so such a
  // file falls on the "unknown" side rather than the "too old" one.
  none.version.reset();
  head.head = "take";
  noHead.head.reset();
  // These are raw bytes rather than a pack: the retired format is recognised by its upper-case
  // letters at the very start, ahead of the complaint about the head that other non-pack data
  // gets.
  const std::vector<uint8_t> retired = {'T', 'A', 'K', 'E', 0, 0, 0, 0};
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    bool ok;
    const char* line;   // with the name "m.take"
  } rows[] = {
      {"version 6", takeFile(good), true, nullptr},
      {"version 5", takeFile(v5), false, "<take(m.take)> バイナリが古すぎる(this:5 < supported:6)"},
      {"version 7", takeFile(v7), false, "<take(m.take)> 未知のバイナリ(current:6 < this:7)"},
      {"no version", takeFile(none), false, "<take(m.take)> 未知のバイナリ(current:6 < this:2147483647)"},
      {"head in lower case", takeFile(head), false, "<take(m.take)> アニメーションバイナリではありません(head)"},
      {"no head", takeFile(noHead), false, "<take(m.take)> アニメーションバイナリではありません(head)"},
      {"not a pack", std::vector<uint8_t>(32, 7), false, "<take(m.take)> アニメーションバイナリではありません(head)"},
      {"retired format", retired, false, "<take(m.take)> TAKEバイナリフォーマットのサポートは終了しました"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // A new capture for each row keeps the count of one from picking up lines of earlier rows.
    CapturedLog log;
    EXPECT_EQ(zuTake::checkBinarySource(r.bytes.data(), r.bytes.size(), "m.take"), r.ok);
    // The accepted row has no line to look for, so its null pointer must not reach count().
    if (r.line) {
      EXPECT_EQ(log.count(zuLOG_ERROR, r.line), 1);
    }
    // Without a name only the retired format is reported.
    CapturedLog quiet;
    zuTake::checkBinarySource(r.bytes.data(), r.bytes.size(), nullptr);
    // The prefix is matched instead of a whole line, so a message of any wording from the check
    // would be counted.
    EXPECT_EQ(quiet.startingWith("<take(").size(), std::string(r.what) == "retired format" ? 1u : 0u);
  }
}

// Times are held in ticks, 60000 to the second. Key frames are scaled by the file's own rate,
// while start and end are not, and running the same fields at 30 and 60 shows the two rules apart.
TEST(Take, FrameRatesAndFields) {
  for (uint64_t fps : {30u, 60u}) {
    SCOPED_TRACE(fps);
    TakeFields f;
    f.fps = fps;
    f.start = 3;
    f.end = 60;
    f.isRepeat = false;
    f.layerId = 2;
    f.curves.push_back({"root:transform.translate.x", 1, 0, {0, 30, 60}, {0, 1, 2}});
    zuGrab<zuTake> take = loaded(f);
    EXPECT_TRUE(take->loaded());
    EXPECT_EQ(take->fps(), int32_t(fps));
    // Start and end count frames at 30 a second whatever the file's rate.
    EXPECT_EQ(take->startTick(), 6000);
    // One frame at 30 a second is 2000 ticks, so end 60 gives 120000 and start 3 gives 6000, at
    // both rates.
    EXPECT_EQ(take->endTick(), 120000);
    EXPECT_FALSE(take->isRepeat());
    EXPECT_EQ(take->layerId(), 2u);
    // curves() hands out the base curve type, which is cast down here to reach keys(). The cast is
    // unchecked and rests on value type 1 loading as a keyed curve.
    const auto* c = static_cast<const zu::gfx::scene::zuTakeKeyedCurve*>(take->curves()[0].get());
    // Key frame 30 lands on tick 60000 at 30 frames a second and on tick 30000 at 60.
    EXPECT_EQ(c->keys(), (std::vector<int32_t>{0, int32_t(30 * 60000 / fps), int32_t(60 * 60000 / fps)}));
    EXPECT_STREQ(take->curves()[0]->nodeName().str(), "root");
    EXPECT_STREQ(take->curves()[0]->pieceName().str(), "transform");
    // The target splits at the colon and then at the first dot after it, so the later dot stays
    // inside the property name.
    EXPECT_STREQ(take->curves()[0]->propertyName().str(), "translate.x");
  }
  // Defaults: 30 frames a second, repeating.
  TakeFields d;
  // Neither the rate nor the repeat flag is set here, so the checks below see what load() falls
  // back to. Type 6 is the integer curve type and must be reported unchanged.
  d.curves.push_back({"a:b.c", 6, 0, {1}, {4}});
  zuGrab<zuTake> take = loaded(d);
  EXPECT_EQ(take->fps(), 30);
  EXPECT_TRUE(take->isRepeat());
  EXPECT_EQ(take->curves()[0]->valueType(), 6);
}

// Three loose x, y and z rotations of one node's joint piece become a single quaternion curve. The
// hip has all three, scattered through the file and with one in mixed case; the knee lacks y and
// so keeps its separate curves. A rotation on another piece of the same node does not count
// towards the set.
TEST(Take, JointRotationsMergeIntoQuaternionCurves) {
  TakeFields f;
  f.curves = {{"hip:joint.rotate.x", 1, 0, {0}, {0.3f}},  {"knee:joint.rotate.x", 1, 0, {0}, {0.1f}},
              {"hip:joint.Rotate.Y", 1, 0, {0}, {-0.5f}}, {"hip:joint.rotate.w", 1, 0, {0}, {9}},
              {"hip:other.rotate.z", 1, 0, {0}, {1}},      {"knee:joint.rotate.z", 1, 0, {0}, {0.2f}},
              {"hip:joint.rotate.z", 1, 0, {0}, {1.1f}}};
  CapturedLog log;
  zuGrab<zuTake> take = loaded(f);
  // "rotate.w" is not one of the three angles: it draws one warning, is not merged, and does not
  // fail the load.
  EXPECT_EQ(log.count(zuLOG_WARN, "<zuTake::load()> プロパティ名 'rotate.w' は怪しい"), 1);
  // Kept in place: the suspicious one and the other piece's; then, by node-name CRC, the merged hip and
  // knee's two loose curves in the order x, z.
  std::vector<std::string> expected = {"hip:joint.rotate.w", "hip:other.rotate.z"};
  std::vector<std::string> tail1 = {"hip:joint.rotate"}, tail2 = {"knee:joint.rotate.x", "knee:joint.rotate.z"};
  // The expected order is worked out from the same checksums instead of being written down. The
  // lengths 3 and 4 cover the letters without the terminating zero.
  if (zuCrc32("hip", 3) < zuCrc32("knee", 4)) {
    expected.insert(expected.end(), tail1.begin(), tail1.end());
    expected.insert(expected.end(), tail2.begin(), tail2.end());
  } else {
    expected.insert(expected.end(), tail2.begin(), tail2.end());
    expected.insert(expected.end(), tail1.begin(), tail1.end());
  }
  EXPECT_EQ(targets(*take), expected);
  for (const auto& c : take->curves()) {
    // Only the merged curve is examined; its target has lost the axis suffix. That it exists at
    // all is settled by the list comparison above.
    if (std::string(c->target().str()) != "hip:joint.rotate") continue;
    EXPECT_EQ(c->valueType(), 9);
    float q[4];
    c->evaluateFloat4(0, true, q);
    // The three angles go in as x, y, z, although the file lists them among other curves, so a
    // merge that mixed up the axes would give a different quaternion.
    const zu::gfx::scene::zuQuat want = zu::gfx::scene::zuSRT::eulerToQuaternion(0.3f, -0.5f, 1.1f);
    EXPECT_FLOAT_EQ(q[0], want.x);
    EXPECT_FLOAT_EQ(q[3], want.w);
  }
}

// The third field of a curve selects linear (0) or stepped (1). At the default rate frames 2 and 4
// are ticks 4000 and 8000, so curve 0 at tick 6000 is halfway from 3 to 11, which is 7. Before the
// first key and after the last the end values hold, and a curve with one key gives its value at
// any tick.
TEST(Take, LinearAndSteppedEvaluation) {
  TakeFields f;
  f.curves = {{"a:p.linear", 1, 0, {0, 2, 4}, {1, 3, 11}},
              {"a:p.stepped", 1, 1, {0, 2}, {1, 3}},
              {"a:p.int", 6, 0, {0, 2}, {1, 2}},
              {"a:p.one", 1, 0, {5}, {7}}};
  zuGrab<zuTake> take = loaded(f);
  const auto& c = take->curves();
  const struct {
    size_t curve;
    int32_t tick;
    bool interpolate;
    float value;
  } rows[] = {{0, -100, true, 1},  {0, 0, true, 1},      {0, 2000, true, 2},  {0, 4000, true, 3},
              {0, 6000, true, 7},  {0, 9000, true, 11},  {0, 2000, false, 1}, {1, 3999, true, 1},
              {1, 4000, true, 3},  {1, 2000, true, 1},   {2, 2000, true, 1.5f}, {3, 0, true, 7},
              {3, 99999, false, 7}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.curve << " at " << r.tick);
    float v;
    // Passing false for interpolate makes even a linear curve hold its earlier key: curve 0 at
    // tick 2000 gives 1 instead of 2. A stepped curve ignores a true flag and still gives 1 at
    // tick 3999.
    c[r.curve]->evaluateFloat(r.tick, r.interpolate, &v);
    EXPECT_FLOAT_EQ(v, r.value);
  }
  int32_t i;
  c[2]->evaluateInt(2000, true, &i);
  EXPECT_EQ(i, 1);   // 1.5 truncated
  c[0]->evaluateInt(6000, true, &i);
  EXPECT_EQ(i, 7);
  // A curve answers only its own kinds.
  ReturningAssertions assertions;
  float q[4];
  // A scalar curve asked for four floats raises one assertion. q is not initialised, so the zero
  // read afterwards has to be written by the refused call.
  c[0]->evaluateFloat4(0, true, q);
  EXPECT_EQ(assertions.failures, (std::vector<std::string>{"false"}));
  EXPECT_EQ(q[0], 0.0f);
}

// Read as integers, values past the 32-bit range stop at its ends: floats beyond it, and the largest
// integer, which reads as the float 2^31.
TEST(Take, IntegerValuesStayInTheirRange) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max(), kMin = std::numeric_limits<int32_t>::min();
  TakeFields f;
  // 2147483520 is the largest float below 2^31 and must pass unchanged, while 3e9 and -3e9 stop at
  // the limits. -7.9 becomes -7 because the fraction is cut towards zero. The curve is stepped, so
  // each tick gives one key's value alone.
  f.curves = {{"a:p.float", 1, 1, {0, 1, 2, 3}, {3e9f, -3e9f, 2147483520.0f, -7.9f}}};
  zuGrab<zuTake> take = loaded(f);
  // Built directly, this curve takes its keys in ticks, not frames. Halfway, at tick 1000, the two
  // extremes read as floats are 2^31 and -2^31, which average to 0.
  const zu::gfx::scene::zuTakeIntCurve integers(zuInternedString("a:p.int"), {0, 2000}, {kMax, kMin}, 0);
  const struct {
    const zu::gfx::scene::zuTakeCurve* curve;
    int32_t tick;
    int32_t value;
  } rows[] = {{take->curves()[0].get(), 0, kMax},  {take->curves()[0].get(), 2000, kMin},
              {take->curves()[0].get(), 4000, 2147483520}, {take->curves()[0].get(), 6000, -7},
              {&integers, 0, kMax}, {&integers, 2000, kMin}, {&integers, 1000, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.curve->target().str() << " at " << r.tick);
    int32_t i = 0;
    r.curve->evaluateInt(r.tick, true, &i);
    EXPECT_EQ(i, r.value);
  }
  // NaN compares false with both limits, so clamping alone would not catch it; it is defined to
  // read as 0.
  EXPECT_EQ(zu::gfx::scene::zuTakeCurve::intOf(std::nanf("")), 0);
}

// Curves that cannot be read refuse the load with a line (a target without ':' or '.', no keys, fewer
// values than keys, a frame rate of 0, an unknown type); curves read before stay.
TEST(Take, RefusedCurves) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const struct {
    const char* what;
    TakeCurveFields curve;
    std::optional<uint64_t> fps;
    const char* line;
  } rows[] = {
      {"no colon", {"hip.rotate", 1, 0, {0}, {1}}, {}, "<zuTake::load()> curve 1 (hip.rotate) is refused: its target is not \"node:piece.property\""},
      {"no dot", {"hip:rotate", 1, 0, {0}, {1}}, {}, "<zuTake::load()> curve 1 (hip:rotate) is refused: its target is not \"node:piece.property\""},
      {"no target", {std::nullopt, 1, 0, {0}, {1}}, {}, "<zuTake::load()> curve 1 (unknown) is refused: its target is not \"node:piece.property\""},
      {"no keys", {"a:b.c", 1, 0, {}, {}}, {}, "<zuTake::load()> curve 1 (a:b.c) is refused: it has no keys"},
      {"short values", {"a:b.c", 1, 0, {0, 1, 2}, {1, 2}}, {}, "<zuTake::load()> curve 1 (a:b.c) is refused: it has fewer values than keys"},
      {"fps 0", {"a:b.c", 1, 0, {0}, {1}}, 0, "<zuTake::load()> \"fps\" is 0: the key frames have no time"},
      {"type 2", {"a:b.c", 2, 0, {0}, {1}}, {}, "<DEBUG_ASSERT> false"},
      {"infinite value", {"a:b.c", 1, 0, {0, 1}, {1, kInf}}, {}, "<zuTake::load()> curve 1 (a:b.c) is refused: a value is not a finite number"},
      {"negative infinite value", {"a:b.c", 1, 0, {0}, {-kInf}}, {}, "<zuTake::load()> curve 1 (a:b.c) is refused: a value is not a finite number"},
      {"NaN value", {"a:b.c", 1, 0, {0}, {std::nanf("")}}, {}, "<zuTake::load()> curve 1 (a:b.c) is refused: a value is not a finite number"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    TakeFields f;
    f.fps = r.fps;
    // A good curve comes first, so the refused one has index 1 in the messages, and one bad curve
    // is enough to fail the whole load.
    f.curves = {{"x:y.z", 1, 0, {0}, {1}}, r.curve};
    CapturedLog log;
    zuGrab<zuTake> take = loaded(f, false);
    EXPECT_FALSE(take->loaded());
    EXPECT_EQ(log.count(zuLOG_ERROR, r.line), 1);
    // The refused curve must not be added, which leaves at most the good one. The bound also
    // admits an empty take, for a load that stops before reading any curve.
    EXPECT_LE(take->curves().size(), 1u);
  }
}

// Create, update and destroy work on a take that was never loaded. A refused edit must leave the
// stored curve as it was, which is why the same tick is evaluated again after each refusal that
// could have touched it.
TEST(Take, CurveEditing) {
  zuGrab<zuTake> take(new zuTake);
  EXPECT_FALSE(take->hasCurve(zuInternedString("a:b.c")));
  const zuPackVar values = zuPackVar::fromWriter([](zuPackWriter& w) {
    const float v[3] = {0, 10, 20};
    w.writeFloatArray(v, 3);
  });
  EXPECT_TRUE(take->createCurveData(zuInternedString("a:b.c"), values));
  float v;
  take->curves()[0]->evaluateFloat(3000, true, &v);   // keys one frame apart, linear
  EXPECT_FLOAT_EQ(v, 15.0f);
  CapturedLog log;
  // A single value makes a one-key curve that gives 5 at every tick, easy to tell from the 15 of
  // the first data. The temporary vector lives until the end of the full expression, so its
  // pointer is valid during the write.
  const zuPackVar other = zuPackVar::fromWriter([](zuPackWriter& w) { w.writeFloatArray(std::vector<float>{5}.data(), 1); });
  EXPECT_FALSE(take->createCurveData(zuInternedString("a:b.c"), other));
  EXPECT_EQ(log.count(zuLOG_WARN, "[zuTake::createCurveData] 既に同じカーブが存在しています a:b.c"), 1);
  take->curves()[0]->evaluateFloat(3000, true, &v);
  EXPECT_FLOAT_EQ(v, 15.0f);
  // Creation also refuses a target without separators and a variable that holds no values.
  EXPECT_FALSE(take->createCurveData(zuInternedString("abc"), values));
  EXPECT_FALSE(take->createCurveData(zuInternedString("a:b.d"), zuPackVar()));
  EXPECT_FALSE(take->updateCurveData(zuInternedString("x:y.z"), other));
  EXPECT_EQ(log.count(zuLOG_WARN, "[zuTake::updateCurveData] 指定のカーブが見つかりません x:y.z"), 1);
  EXPECT_TRUE(take->updateCurveData(zuInternedString("a:b.c"), other));
  take->curves()[0]->evaluateFloat(3000, true, &v);
  EXPECT_FLOAT_EQ(v, 5.0f);
  const zuPackVar infinite = zuPackVar::fromWriter([](zuPackWriter& w) {
    const float v[2] = {1, std::numeric_limits<float>::infinity()};
    w.writeFloatArray(v, 2);
  });
  // Non-finite values are refused before the old data is replaced, so the curve still reads 5
  // below.
  EXPECT_FALSE(take->updateCurveData(zuInternedString("a:b.c"), infinite));
  EXPECT_EQ(log.count(zuLOG_WARN, "[zuTake::updateCurveData] a value for <a:b.c> is not a finite number"), 1);
  EXPECT_FALSE(take->createCurveData(zuInternedString("a:b.e"), infinite));
  EXPECT_EQ(log.count(zuLOG_WARN, "[zuTake::createCurveData] a value for <a:b.e> is not a finite number"), 1);
  take->curves()[0]->evaluateFloat(3000, true, &v);
  EXPECT_FLOAT_EQ(v, 5.0f);
  EXPECT_TRUE(take->destroyCurveData(zuInternedString("a:b.c")));
  // A second removal finds nothing, returns false and warns once.
  EXPECT_FALSE(take->destroyCurveData(zuInternedString("a:b.c")));
  EXPECT_EQ(log.count(zuLOG_WARN, "[zuTake::destroyCurveData] 指定のカーブが見つかりません a:b.c"), 1);
  EXPECT_TRUE(take->curves().empty());
}

}  // namespace
