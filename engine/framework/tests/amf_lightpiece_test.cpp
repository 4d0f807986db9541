// The light piece: its defaults, its nine kinds and the property tables each answers, the radius rule,
// texture colours and texture loads (paths, slots, the asynchronous load on the global job manager),
// and the values the renderer receives, derived from the world matrix of the piece that places it,
// against a reference computed here in double precision.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/framework/tests/light_device_test.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/lightpiece.h"
#include "zu/foundation/jobmanager.h"
#include "zu/gfx/device.h"
#include "zu/gfx/modellight.h"
#include "zu/sg/transformpiece.h"

namespace {

using zu::amf::zuLightPiece;
using zu::sg::zuMatrix;
using zu::sg::zuMatter;
using zu::sg::zuNode;
using zu::sg::zuTransformPiece;

// Fixture that gives each test a fresh node carrying a transform and a light. The node owns the
// light and the tests work through the plain pointer light_, so a test that takes the light off
// its node, or destroys it, first takes a reference of its own. The texture loader the tests look
// into comes from the base fixture, which is set up before the node is made and torn down after it
// is gone.
class LightPieceTest : public amf::testing::LightDeviceTest {
protected:
  // A failed ASSERT here returns at once and the test body is skipped, but gtest still runs
  // TearDown, so members may be only partly filled when it starts.
  void SetUp() override {
    LightDeviceTest::SetUp();
    node_ = zuLightPiece::createWithNode();
    ASSERT_TRUE(node_);
    light_ = node_->getPiece<zuLightPiece>();
    ASSERT_NE(light_, nullptr);
  }
  void TearDown() override {
    // node_ is null when SetUp failed before making it, and also when a test has already dropped
    // the node itself, as the asynchronous load test does.
    if (node_) node_->destroy();
    node_.reset();
    LightDeviceTest::TearDown();
  }
  // The lookup goes through the light's current kind, so the same key can be found before a
  // setLightType and be missing after it.
  bool has(const char* key) { return light_->findPropertyDescription(zuKey(key)) != nullptr; }

  zuGrab<zuNode> node_;
  // Not a reference: it dangles once the node and every other holder let the light go.
  zuLightPiece* light_ = nullptr;
};

// Copies four floats so that EXPECT_EQ compares them one by one, exactly, and prints both sides on
// failure. The pointer must lead to at least four values.
std::vector<float> lightpieceV4(const float* f) { return {f[0], f[1], f[2], f[3]}; }

TEST_F(LightPieceTest, ANewLightHoldsItsDefaultsAndOpaqueWhiteTextureColours) {
  EXPECT_EQ(light_->lightType(), zuLightPiece::DIRECTIONAL);
  EXPECT_EQ(light_->intensity(), 0.0f);
  EXPECT_TRUE(light_->isActive());
  EXPECT_FALSE(light_->isCastShadow());
  EXPECT_EQ(light_->cullingMask(), 0xFFFFFFFFu);
  EXPECT_EQ(lightpieceV4(light_->uvOffsetScale()), (std::vector<float>{0, 0, 1, 1}));
  EXPECT_EQ(lightpieceV4(light_->startSize()), (std::vector<float>{1, 1, 0, 1}));
  EXPECT_EQ(lightpieceV4(light_->endSize()), (std::vector<float>{1, 1, 1, 1}));
  EXPECT_EQ(lightpieceV4(light_->color()), (std::vector<float>{0, 0, 0, 0}));
  EXPECT_EQ(std::string(light_->name().str()), "light");
  EXPECT_EQ(std::string(node_->name().str()), "transform");
  // createWithNode supplies the transform as well as the light; the placement tests move the light
  // through this piece.
  EXPECT_NE(node_->getPiece<zuTransformPiece>(), nullptr);
  for (int slot = 0; slot < 4; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(lightpieceV4(light_->textureColor(slot)), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(light_->textureColorBytes(slot), 0xFFFFFFFFu);
    EXPECT_EQ(light_->texture(slot), nullptr);
  }
  EXPECT_FALSE(light_->isTextureBusy());
}

// Each kind: its name, the record it answers and the keys found through that record's chain.
TEST_F(LightPieceTest, EachKindAnswersItsRecordAndItsProperties) {
  struct Row {
    uint8_t kind;
    const char* name;
    const char* record;
    // Whether the key of that name is expected. oneshot also stands for the other decal keys
    // checked below, uvOffsetScale.w and endSize.z.
    bool coneAngle, radius, innerRadius, oneshot;
  };
  const Row rows[] = {
      {0, "DIRECTIONAL", "LightPiece", false, false, false, false},
      {1, "SPOT", "_SpotLightPiece", true, false, false, false},
      {2, "POINT", "LightPiece", false, false, false, false},
      {3, "AREA", "LightPiece", false, false, false, false},
      {4, "IES", "LightPiece", false, false, false, false},
      {5, "HEMISPHERE", "_HemiSphereLightPiece", false, true, false, false},
      {6, "PROJECTIVESPOT", "_SpotLightPiece", true, false, false, false},
      {7, "GAME_POINT", "_GamePointLightPiece", false, true, true, false},
      {8, "DECAL", "_DecalLightPiece", false, false, false, true},
  };
  // One light runs through all the kinds in turn, so each row also shows that the keys of the kind
  // before it are gone: POINT follows SPOT and must not find coneAngle any more.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(light_->setLightType(r.kind));
    EXPECT_STREQ(light_->lightTypeAsName(), r.name);
    ASSERT_NE(light_->getTypeInfo(), nullptr);
    EXPECT_STREQ(light_->getTypeInfo()->name(), r.record);
    // The record changes with the kind, but its chain must still lead to the light's static
    // record. Otherwise the cast and the node's getPiece below would stop finding the light after
    // a change of kind.
    EXPECT_TRUE(zu::sg::zuIsKindOf(light_, zuLightPiece::getTypeInfoStatic()));
    EXPECT_EQ(zuMatter::cast<zuLightPiece>(light_), light_);
    EXPECT_EQ(node_->getPiece<zuLightPiece>(), light_);
    for (const char* common : {"lightTypeAsName", "cullingMask", "intensity", "distanceLimit", "color", "color.x"})
      EXPECT_TRUE(has(common)) << common;
    EXPECT_EQ(has("coneAngle"), r.coneAngle);
    EXPECT_EQ(has("radius"), r.radius);
    EXPECT_EQ(has("innerRadius"), r.innerRadius);
    EXPECT_EQ(has("oneshot"), r.oneshot);
    EXPECT_EQ(has("uvOffsetScale.w"), r.oneshot);
    EXPECT_EQ(has("endSize.z"), r.oneshot);
    const zuPackVar name = light_->getProperty(zuKey("lightTypeAsName"));   // holds the text it points into
    EXPECT_STREQ(name.toString(""), r.name);
  }
}

// A kind outside the nine never reaches the light: the setter refuses it with a warning.
TEST_F(LightPieceTest, AKindAboveDecalIsRefusedAndTheKindKept) {
  // SPOT is 1, not the default 0, so a refusal that reset the kind would show up as DIRECTIONAL.
  ASSERT_TRUE(light_->setLightType(zuLightPiece::SPOT));
  CapturedLog log;
  // 9 is the first value past DECAL, which is 8, and 255 is the largest a uint8_t can hold.
  for (int kind : {9, 200, 255}) {
    SCOPED_TRACE(kind);
    EXPECT_FALSE(light_->setLightType(uint8_t(kind)));
    EXPECT_EQ(light_->lightType(), zuLightPiece::SPOT);
    EXPECT_STREQ(light_->lightTypeAsName(), "SPOT");
    EXPECT_TRUE(zu::sg::zuIsKindOf(light_, zuLightPiece::getTypeInfoStatic()));
  }
  EXPECT_EQ(log.startingWith("<zuLightPiece::setLightType>").size(), 3u);
}

TEST_F(LightPieceTest, AGamePointKeepsItsRadiusInTheDistanceLimitAndAHemisphereApart) {
  light_->setLightType(zuLightPiece::GAME_POINT);
  // For a GAME_POINT the two names share one value: setting the limit to 4 makes the radius 4, and
  // writing 2.5 through the radius property makes the limit 2.5.
  light_->setDistanceLimit(4.0f);
  EXPECT_EQ(light_->radius(), 4.0f);
  ASSERT_TRUE(light_->setProperty(zuKey("radius"), zuPackVar::fromWriter([](zuPackWriter& w) { w.writeFloat(2.5f); })));
  EXPECT_EQ(light_->distanceLimit(), 2.5f);
  EXPECT_EQ(light_->getProperty(zuKey("distanceLimit")).toFloat(), 2.5f);

  light_->setLightType(zuLightPiece::HEMISPHERE);
  // The limit is set first and the radius second. If a HEMISPHERE shared the value as a GAME_POINT
  // does, the second write would turn the 7 into 1.5.
  light_->setDistanceLimit(7.0f);
  ASSERT_TRUE(light_->setProperty(zuKey("radius"), zuPackVar::fromWriter([](zuPackWriter& w) { w.writeFloat(1.5f); })));
  EXPECT_EQ(light_->radius(), 1.5f);
  EXPECT_EQ(light_->distanceLimit(), 7.0f);
  EXPECT_EQ(light_->getProperty(zuKey("radius")).toFloat(), 1.5f);
}

TEST_F(LightPieceTest, ColourPropertiesChangeOnlyTheComponentsGiven) {
  const float start[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  light_->setColor(start);
  // Three components go into a four-component colour: the fourth stays at 0.4. The write to
  // color.y after it replaces only 0.25 by 1.
  const float rgb[3] = {0.5f, 0.25f, 0.75f};
  ASSERT_TRUE(light_->setProperty(zuKey("color"), zuPackVar::fromWriter([&](zuPackWriter& w) { w.writeFloatArray(rgb, 3); })));
  EXPECT_EQ(lightpieceV4(light_->color()), (std::vector<float>{0.5f, 0.25f, 0.75f, 0.4f}));
  ASSERT_TRUE(light_->setProperty(zuKey("color.y"), zuPackVar::fromWriter([](zuPackWriter& w) { w.writeFloat(1.0f); })));
  EXPECT_EQ(lightpieceV4(light_->color()), (std::vector<float>{0.5f, 1.0f, 0.75f, 0.4f}));
  float read[4] = {};
  light_->getProperty(zuKey("color")).copyTo(read, 0, 4);
  EXPECT_EQ(lightpieceV4(read), (std::vector<float>{0.5f, 1.0f, 0.75f, 0.4f}));
  EXPECT_EQ(light_->getProperty(zuKey("color.z")).toFloat(), 0.75f);
}

// The descriptors as an editor sees them: label, order, whether modifiers may drive them, hidden.
TEST_F(LightPieceTest, DescriptorsCarryTheirLabelsOrdersAndAnimatableFlags) {
  struct Row {
    uint8_t kind;
    const char* key;
    const char* label;
    int32_t order;
    bool animatable, hidden;
  };
  const Row rows[] = {
      {0, "lightTypeAsName", "ライト種", 5, false, false},
      {0, "cullingMask", "", 0, true, true},
      {0, "intensity", "強さ", 10, true, false},
      {0, "distanceLimit", "有効距離", 20, true, false},
      {0, "color", "色", 30, false, false},
      {0, "color.x", "", 0, true, false},
      {1, "coneAngle", "コーン角度", 40, true, false},
      {5, "radius", "半径", 50, false, false},
      {7, "radius", "半径", 50, true, false},
      {7, "innerRadius", "内径", 60, true, false},
      {8, "cullingMask", "", 0, true, true},
      {8, "uvOffsetScale.z", "UVスケールX", 52, true, false},
      {8, "startSize.y", "手前の高さ", 61, true, false},
      {8, "endSize.z", "奥行のサイズ", 72, true, false},
      {8, "oneshot", "一回限りかどうか", 73, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.key) + " of kind " + std::to_string(r.kind));
    // The kind has to be set before the lookup, since the same key can have a different descriptor
    // in another kind: radius is not animatable for kind 5 but is for kind 7.
    light_->setLightType(r.kind);
    const zu::sg::zuPropertyDescriptor* d = light_->findPropertyDescription(zuKey(r.key));
    ASSERT_NE(d, nullptr);
    // A descriptor without a label may hold a null string, which is compared here as the empty
    // text of the row.
    EXPECT_STREQ(d->label.str() ? d->label.str() : "", r.label);
    EXPECT_EQ(d->order, r.order);
    EXPECT_EQ((d->flags & zu::sg::zuPropertyFlags::ANIMATABLE) != 0, r.animatable);
    EXPECT_EQ((d->flags & zu::sg::zuPropertyFlags::HIDDEN) != 0, r.hidden);
  }
  // The kind's name has no setter in its descriptor; the tests change the kind through
  // setLightType.
  EXPECT_EQ(light_->findPropertyDescription(zuKey("lightTypeAsName"))->setter, nullptr);
}

TEST_F(LightPieceTest, TextureColoursReadBackInTheirByteForm) {
  const float colour[4] = {0.5f, 1.0f, 0.0f, 1.0f};
  ASSERT_TRUE(light_->setTextureColor(2, colour));
  // Each component is scaled by 255 and cut off, not rounded: 0.5 gives 127.5, stored as 127 or
  // 0x7F. The first component sits in the lowest byte, so 7F, FF, 00, FF read from the low end
  // make 0xFF00FF7F.
  EXPECT_EQ(light_->textureColorBytes(2), 0xFF00FF7Fu);
  float read[4];
  light_->getTextureColor(2, read);
  // getTextureColor goes back from the bytes, so 0.5 returns as 127/255, about 0.498, while
  // textureColor still gives the exact floats that were set. The expected value is a product with
  // 1.0f / 255.0f so that it rounds to the very same float.
  EXPECT_EQ(lightpieceV4(read), (std::vector<float>{127 * (1.0f / 255.0f), 1.0f, 0.0f, 1.0f}));
  EXPECT_EQ(lightpieceV4(light_->textureColor(2)), lightpieceV4(colour));
}

TEST_F(LightPieceTest, ALoadAsksForTheTxbNameAndReplacesTheSlot) {
  struct Row {
    const char* path;
    const char* asked;
    bool loads;
  };
  // The extension is added only when the path lacks it, whatever its case: decal becomes decal.txb
  // and decal.TXB stays. A null path counts as an empty one, so both ask for .txb, which loads
  // nothing.
  const Row rows[] = {{"decal", "decal.txb", true}, {"decal.TXB", "decal.TXB", true}, {"", ".txb", false},
                      {nullptr, ".txb", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.asked);
    // Every row starts with a filled slot, so that a failed load can be seen to empty it and not
    // to keep the old texture.
    ASSERT_TRUE(light_->setTexture("first", 1));
    zuGrab<zuTexture> first(light_->texture(1));
    ASSERT_TRUE(first);
    // Forgets the request for the first texture, so the list below holds just the row's own.
    loader_->asked.clear();
    // The result is true even for the rows that load nothing: it tells that the slot was accepted,
    // not that a texture arrived.
    ASSERT_TRUE(light_->setTexture(r.path, 1));
    EXPECT_EQ(loader_->asked, (std::vector<std::string>{r.asked}));
    EXPECT_EQ(light_->texture(1) != nullptr, r.loads);
    // first still holds the old texture, so its address cannot be reused by the new one and the
    // comparison of pointers means something.
    EXPECT_NE(light_->texture(1), first.get());
    EXPECT_EQ(light_->getTexture(1) != nullptr, r.loads);
    // The slot let go of the texture it held: the loader's record and this row hold it.
    EXPECT_EQ(first->referenceCount(), 2);
  }
  EXPECT_FALSE(light_->isTextureBusy());
}

// A slot outside 0 to 3 is refused: nothing is asked of the loader and nothing is written.
TEST_F(LightPieceTest, SlotsOutsideZeroToThreeAreRefusedWithAWarning) {
  CapturedLog log;
  const float colour[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  for (int slot : {-1, 4, 100}) {
    SCOPED_TRACE(slot);
    EXPECT_FALSE(light_->setTexture("decal", slot));
    EXPECT_FALSE(light_->setTextureAsync("decal", slot));
    EXPECT_FALSE(light_->setTextureColor(slot, colour));
    EXPECT_EQ(light_->texture(slot), nullptr);
    EXPECT_EQ(light_->getTexture(slot), nullptr);
  }
  EXPECT_TRUE(loader_->asked.empty());
  EXPECT_FALSE(light_->isTextureBusy());
  // Three slots times three refused setters make nine. The prefix leaves out the closing bracket
  // so that it matches setTexture, setTextureAsync and setTextureColor alike.
  EXPECT_EQ(log.startingWith("<zuLightPiece::setTexture").size(), 9u);
  // Had the refused colour landed in a slot, its bytes would no longer all be 0xFF.
  for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(light_->textureColorBytes(slot), 0xFFFFFFFFu);
}

// Without a global job manager the asynchronous load runs at once.
TEST_F(LightPieceTest, AnAsynchronousLoadWithoutJobManagerRunsAtOnce) {
  // The test holds only without a global manager, so a manager left behind by another test stops
  // it here.
  ASSERT_EQ(zuJobManager::global(), nullptr);
  ASSERT_TRUE(light_->setTextureAsync("profile", 0));
  EXPECT_EQ(loader_->asked, (std::vector<std::string>{"profile.txb"}));
  EXPECT_NE(light_->texture(0), nullptr);
  EXPECT_FALSE(light_->isTextureBusy());
}

// The slot stays locked from the request until the job stored its texture; the job holds the light,
// so a light whose node goes while its load runs lives until the load is done, then goes with it.
TEST_F(LightPieceTest, AnAsynchronousLoadHoldsTheLightUntilItStoredTheTexture) {
  zuJobManager jobs;
  jobs.createGlobal(16);
  // The loader is closed before the request so that the load cannot finish early and the busy
  // state can be observed.
  loader_->close();
  ASSERT_TRUE(light_->setTextureAsync("decal", 3));
  // Waits until the job is inside the loader, so the node below goes away during a running load
  // and not before it has begun.
  loader_->waitForStarts(1);
  EXPECT_TRUE(light_->isTextureBusy());
  // Kept only as an address to ask isLive about; it is not dereferenced once the node is gone.
  const zuLightPiece* address = light_;
  node_->destroy();
  node_.reset();
  light_ = nullptr;
  EXPECT_TRUE(zuMatter::isLive(address));
  // The loader must open before the join, or the join would wait for a load that cannot end.
  loader_->open();
  jobs.join();
  EXPECT_FALSE(zuMatter::isLive(address));
  ASSERT_EQ(loader_->loaded.size(), 1u);
  // Only the loader's record still holds the texture the job stored.
  EXPECT_EQ(loader_->loaded.front()->referenceCount(), 1);
  jobs.destroyGlobal();
}

// ---- placement and the renderer's values -----------------------------------------------------------

struct DoubleMatrix {
  // Sixteen values row by row: the three axis rows first, then the translation in 12 to 14 with 15
  // as its fourth component.
  double m[16];
};

// The product a times b with row vectors, so a acts first. The result starts at zero because the
// loops add into it.
DoubleMatrix multiply(const DoubleMatrix& a, const DoubleMatrix& b) {
  DoubleMatrix r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r.m[i * 4 + j] += a.m[i * 4 + k] * b.m[k * 4 + j];
  return r;
}

zuMatrix matrixOf(const double* rows) {
  zuMatrix m;
  for (int i = 0; i < 16; ++i) m.m[i] = float(rows[i]);
  return m;
}

// Rotation about an axis by an angle, scaled per axis row, and a translation.
zuMatrix placed(double ax, double ay, double az, double angle, double sx, double sy, double sz, double tx, double ty,
                double tz) {
  // The axis may have any length except zero: (1, 2, -0.5) is divided by the root of 5.25, about
  // 2.291.
  const double n = std::sqrt(ax * ax + ay * ay + az * az);
  ax /= n, ay /= n, az /= n;
  const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  // The rows are the turned axes, for row vectors. About Z the first row becomes (cos, sin, 0) and
  // the second (-sin, cos, 0).
  const double r[9] = {t * ax * ax + c,      t * ax * ay + s * az, t * ax * az - s * ay,
                       t * ax * ay - s * az, t * ay * ay + c,      t * ay * az + s * ax,
                       t * ax * az + s * ay, t * ay * az - s * ax, t * az * az + c};
  // Each factor multiplies a whole row, so the row's length equals its factor: 250, 40 and 75 in
  // the third placement below.
  const double scale[3] = {sx, sy, sz};
  double rows[16] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) rows[i * 4 + j] = r[i * 3 + j] * scale[i];
  rows[12] = tx, rows[13] = ty, rows[14] = tz, rows[15] = 1;
  return matrixOf(rows);
}

void expectNear(const float* got, const double* want, int n, double tolerance) {
  // The tolerance is absolute up to a wanted size of 1 and relative above it: with 1e-6, a wanted
  // 12 may be off by 1.2e-5. A tolerance of 0 asks for exact equality.
  for (int i = 0; i < n; ++i) EXPECT_NEAR(got[i], want[i], tolerance * std::max(1.0, std::fabs(want[i]))) << "at " << i;
}

TEST_F(LightPieceTest, TheRendererValuesFollowTheTransformThatPlacesTheLight) {
  const zuMatrix cases[] = {
      zuMatrix::identity(),
      placed(0, 1, 0, 0.7, 100, 100, 100, 1, 2, 3),
      placed(1, 2, -0.5, -1.9, 250, 40, 75, -4, 0.5, 12),
      placed(0.3, -1, 0.2, 3.0, 1, 1, 1, 0, -7, 0),
  };
  for (const zuMatrix& w : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<float>(w.m, w.m + 16)));
    node_->getPiece<zuTransformPiece>()->setWorldMatrix(w);
    ASSERT_EQ(light_->getWorldMatrix(), w);
    DoubleMatrix W{};
    // The reference starts from the light's own float matrix, not from the doubles behind it, so
    // rounding in placed() does not count as an error of the light.
    for (int i = 0; i < 16; ++i) W.m[i] = w.m[i];

    float position[4], direction[4], axes[4];
    light_->position(position);
    light_->direction(direction);
    light_->axisLengths(axes);
    const zuMatrix renderer = light_->rendererMatrix();

    const double* r3 = &W.m[12];
    // The position is the translation row taken over unchanged, so no tolerance is allowed.
    expectNear(position, r3, 4, 0);
    const double zl = std::sqrt(W.m[8] * W.m[8] + W.m[9] * W.m[9] + W.m[10] * W.m[10]);
    // The light points along its negative Z axis, divided by that axis's length so that scale
    // drops out. At the identity this gives (0, 0, -1), with 0 in the fourth place.
    const double wantDirection[4] = {-W.m[8] / zl, -W.m[9] / zl, -W.m[10] / zl, -W.m[11] / zl};
    expectNear(direction, wantDirection, 4, 1e-6);
    double wantAxes[4] = {0, 0, 0, 1};
    for (int a = 0; a < 3; ++a) {
      const double* r = &W.m[a * 4];
      // A factor of 0.01 turns a scale of 100 into a length of 1, and 250, 40, 75 into 2.5, 0.4,
      // 0.75. The lower bound FLT_MIN keeps the length of a collapsed axis above zero.
      wantAxes[a] = std::max(0.01 * std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]), double(FLT_MIN));
    }
    expectNear(axes, wantAxes, 4, 1e-6);
    // The quarter turn about X times W with its axis rows scaled by 0.01.
    const double c = double(1.2167964e-08f);
    // c is a tiny number where an exact quarter turn has 0. In the product the second row becomes
    // about 0.01 times the Z axis and the third about -0.01 times the Y axis, while the first
    // keeps X.
    const DoubleMatrix Q{{1, 0, 0, 0, 0, c, 1, 0, 0, -1, c, 0, 0, 0, 0, 1}};
    DoubleMatrix S = W;
    // Stops at 12 so that the translation row keeps its full size.
    for (int i = 0; i < 12; ++i) S.m[i] *= 0.01;
    const DoubleMatrix want = multiply(Q, S);
    expectNear(renderer.m, want.m, 16, 1e-6);
  }
}

TEST_F(LightPieceTest, ALightWithoutPlacementSitsAtTheIdentityAndFollowsTheNodeItMovesTo) {
  zuGrab<zuNode> bare = zuNode::create();
  // The test's own reference keeps the light alive while it changes nodes, whatever the node it
  // leaves lets go.
  zuGrab<zuLightPiece> held(light_);
  // This node has no transform, so the light finds nothing to take its placement from.
  light_->setOwner(bare.get());
  EXPECT_EQ(light_->placementSource(), nullptr);
  EXPECT_EQ(light_->getWorldMatrix(), zuMatrix::identity());
  light_->setWorldMatrix(placed(0, 0, 1, 1, 1, 1, 1, 5, 5, 5));   // nothing to write to
  EXPECT_EQ(light_->getWorldMatrix(), zuMatrix::identity());

  zuGrab<zuNode> other = zuTransformPiece::createTransformNode();
  const zuMatrix there = placed(0, 0, 1, 0.5, 100, 100, 100, 9, 8, 7);
  // The node is placed before the light arrives, so the light must read the matrix of its new node
  // and not wait for a later change.
  other->getPiece<zuTransformPiece>()->setWorldMatrix(there);
  light_->setOwner(other.get());
  EXPECT_EQ(light_->placementSource(), other->getPiece<zuTransformPiece>());
  EXPECT_EQ(light_->getWorldMatrix(), there);
  const zuMatrix moved = placed(1, 0, 0, 0.25, 100, 100, 100, -1, -2, -3);
  light_->setWorldMatrix(moved);
  // The write went through the light into the transform beside it; the light's position is then
  // read back from there.
  EXPECT_EQ(other->getPiece<zuTransformPiece>()->worldMatrix(), moved);
  float position[4];
  light_->position(position);
  EXPECT_EQ(lightpieceV4(position), (std::vector<float>{-1, -2, -3, 1}));
  other->destroy();
  bare->destroy();
}

// A light made from a model's light record takes its values; a GAME_POINT's radius becomes its
// distance limit, and the textures and decal values come along.
TEST_F(LightPieceTest, ALightFromAModelRecordTakesItsValues) {
  zu::gfx::scene::zuModelLight record(zu::gfx::scene::zuModelLight::GAME_POINT);
  record.color[0] = 0.25f, record.color[1] = 0.5f, record.color[2] = 1.0f, record.color[3] = 0.75f;
  // The limit of 9 differs from the radius of 4 set next, so the 4 expected from distanceLimit
  // below can only be the radius.
  record.intensity = 3, record.priority = 2, record.distanceLimit = 9, record.castShadow = true;
  record.radius = 4, record.innerRadius = 1, record.coneAngle = 0.5f, record.layerMask = 0x0F;
  const float white[4] = {1, 1, 1, 1}, half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  // Roughness alone gets the half value; it must come out as the texture colour of slot 2, where
  // white would mean that another field was taken.
  std::copy(half, half + 4, record.decalRoughness);
  std::copy(white, white + 4, record.decalAlbedoColor);
  std::copy(white, white + 4, record.decalNormalColor);
  std::copy(white, white + 4, record.decalMetallic);
  const float start[4] = {2, 3, 0, 1}, end[4] = {4, 5, 6, 1}, uv[4] = {0.1f, 0.2f, 0.5f, 0.5f};
  std::copy(start, start + 4, record.decalStartSize);
  std::copy(end, end + 4, record.decalEndSize);
  std::copy(uv, uv + 4, record.decalUVOffsetScale);
  record.decalThickness = 0.25f;
  record.decalOneShot = 1;
  // Loads a real texture through the fixture's light in slot 0 and hands it to the record in slot
  // 2. The made light must keep the record's slot, with slot 0 empty.
  ASSERT_TRUE(light_->setTexture("map", 0));
  zuGrab<zuTexture> map(light_->texture(0));
  record.setTexture(2, map.get());

  zuGrab<zuNode> node = zuNode::create();
  zuLightPiece* made = zuLightPiece::create(node.get(), &record);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(node->firstPiece(), made);
  EXPECT_EQ(made->lightType(), zuLightPiece::GAME_POINT);
  EXPECT_EQ(lightpieceV4(made->color()), lightpieceV4(record.color));
  EXPECT_EQ(made->intensity(), 3);
  EXPECT_EQ(made->priority(), 2);
  EXPECT_EQ(made->distanceLimit(), 4);
  EXPECT_EQ(made->radius(), 4);
  EXPECT_EQ(made->innerRadius(), 1);
  EXPECT_EQ(made->coneAngle(), 0.5f);
  EXPECT_TRUE(made->isCastShadow());
  EXPECT_TRUE(made->isActive());
  EXPECT_EQ(made->cullingMask(), 0x0Fu);
  EXPECT_EQ(made->texture(0), nullptr);
  EXPECT_EQ(made->texture(2), map.get());
  EXPECT_EQ(lightpieceV4(made->textureColor(2)), lightpieceV4(half));
  EXPECT_EQ(lightpieceV4(made->startSize()), lightpieceV4(start));
  EXPECT_EQ(lightpieceV4(made->endSize()), lightpieceV4(end));
  EXPECT_EQ(lightpieceV4(made->uvOffsetScale()), lightpieceV4(uv));
  EXPECT_EQ(made->thickness(), 0.25f);
  EXPECT_TRUE(made->isOneshot());
  // A one-shot record sets the flag but does not mark the light as already fired.
  EXPECT_FALSE(made->oneshotFired());
  EXPECT_FALSE(made->isTextureBusy());
  // made goes with its node and must not be used after this.
  node->destroy();
  // The made light let go of it; the loader's record, the first light's slot 0, the model record and
  // this row hold it.
  EXPECT_EQ(map->referenceCount(), 4);
}

TEST_F(LightPieceTest, TeardownReleasesTexturesActorsAndThePlacementSource) {
  ASSERT_TRUE(light_->setTexture("a", 0));
  zuGrab<zuTexture> texture(light_->texture(0));
  zuGrab<zu::amf::zuActorPiece> actor = zu::amf::zuActorPiece::create();
  light_->appendActor(actor.get());
  // The same actor twice on purpose: the list keeps duplicates and each entry holds a reference,
  // so with the test's own the count is 3.
  light_->appendActor(actor.get());
  ASSERT_EQ(light_->actorCount(), 2u);
  EXPECT_EQ(light_->actor(1), actor.get());
  EXPECT_EQ(actor->referenceCount(), 3);
  zu::sg::zuPiece* source = light_->placementSource();
  // Taken while the light still holds its placement source; the teardown must give back exactly
  // one reference.
  const int32_t sourceCount = source->referenceCount();
  // Without this reference the light could be gone after destroy, and the checks below read it.
  zuGrab<zuLightPiece> held(light_);
  light_->destroy();
  EXPECT_EQ(light_->owner(), nullptr);
  EXPECT_EQ(node_->getPiece<zuLightPiece>(), nullptr);
  EXPECT_EQ(light_->actorCount(), 0u);
  EXPECT_EQ(actor->referenceCount(), 1);
  EXPECT_EQ(light_->texture(0), nullptr);
  EXPECT_EQ(texture->referenceCount(), 2);   // the loader's record and this row
  EXPECT_EQ(source->referenceCount(), sourceCount - 1);
}

}  // namespace
