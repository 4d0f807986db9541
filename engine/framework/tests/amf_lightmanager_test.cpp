// The framework light manager against the real deferred pass: what a collect lists, what each kind
// hands the pass (read back from the pass's own light lists), the main directional light, one-shot
// decals drawn once and retired, decals waiting for their textures, and lights torn down between the
// collect and a submission. Then the renderer's per-camera submission: each camera's set-up refills the
// pass's lists from the frame's collect.
// TOV_RODUVA: the renderer interface differs per build, so these rows run in both.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/foundation/tests/returning_assertions.h"
#include "engine/foundation/tests/sg_testutil.h"
#include "engine/framework/tests/light_device_test.h"
#include "zu/amf/frameworklightmanager.h"
#include "zu/amf/lightpiece.h"
#include "zu/foundation/jobmanager.h"
#include "zu/gfw/cameraparameters.h"
#include "zu/gfw/camerapiece.h"
#include "zu/gfw/renderer.h"
#include "zu/gfx/device.h"
#include "zu/gfx/lightmanager.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/sg/transformpiece.h"

namespace {

using zu::amf::zuFrameworkLightManager;
using zu::amf::zuLightPiece;
using zu::gfw::zuCameraParameters;
using zu::sg::zuMatrix;
using zu::sg::zuNode;
using zu::sg::zuTransformPiece;

// A turn about Y by `angle` with axis rows of length 100 (as a joint carries them), at (x, y, z).
zuMatrix placedAt(float angle, float x, float y, float z) {
  // Rows are the turned axes and row 3 is the position. At angle pi / 2 the X row becomes (0, 0,
  // -100) and the Z row (100, 0, 0). The length of 100 makes the direction checks below prove that
  // the axis is normalised on its way to the pass.
  zuMatrix m = zuMatrix::identity();
  const float c = std::cos(angle) * 100, s = std::sin(angle) * 100;
  m.at(0, 0) = c, m.at(0, 2) = -s;
  m.at(1, 1) = 100;
  m.at(2, 0) = s, m.at(2, 2) = c;
  m.at(3, 0) = x, m.at(3, 1) = y, m.at(3, 2) = z;
  return m;
}

// Copies into a vector so that EXPECT_EQ compares element by element, exactly and without a
// tolerance, and prints the values on a mismatch.
std::vector<float> v3(const float* f) { return {f[0], f[1], f[2]}; }
std::vector<float> v4(const float* f) { return {f[0], f[1], f[2], f[3]}; }

class FrameworkLightManagerTest : public amf::testing::LightDeviceTest {
protected:
  // The base class goes first, and makePass() has to run before pass_ can be asked for its light
  // lists.
  void SetUp() override {
    LightDeviceTest::SetUp();
    makePass();
    lists_ = pass_->getLightManager();
    ASSERT_NE(lists_, nullptr);
    root_ = zuNode::create();
  }
  void TearDown() override {
    // The list holds a reference to each collected light, and manager_ outlives this method as a
    // member. Emptying the list first lets the lights go with their tree, before the base class
    // tears down what they were created under.
    manager_.collect(nullptr);
    root_->destroy();
    root_.reset();
    LightDeviceTest::TearDown();
  }
  // A light of the kind on a new transform node under `parent` (the root by default), placed at `w`,
  // with intensity 2 and colour (1, 0.5, 0.25).
  zuLightPiece* addLight(uint8_t kind, const zuMatrix& w, zuNode* parent = nullptr) {
    zuGrab<zuNode> node = zuLightPiece::createWithNode();
    node->setParent(parent ? parent : root_.get(), true);
    // Written after the parenting, so `w` is the world placement under the final parent.
    node->getPiece<zuTransformPiece>()->setWorldMatrix(w);
    zuLightPiece* light = node->getPiece<zuLightPiece>();
    light->setLightType(kind);
    light->setIntensity(2);
    const float colour[4] = {1, 0.5f, 0.25f, 0.125f};
    light->setColor(colour);
    // The pointer is bare: once the local grab on the node ends, the tree below the root keeps the
    // light alive. It is good until the node or one of its ancestors is destroyed.
    return light;
  }
  void submit(zuCameraParameters* block = nullptr) {
    // Tests that pass no block share block_, so a main light written by one submission is still in
    // it at the next. Tests that compare the block's values use a fresh one or submit once.
    zuCameraParameters* b = block ? block : &block_;
    manager_.submit(pass_.get(), b, true);
  }
  uint32_t passed() {
    // Summing all the lists lets a test that expects 1 also prove that the light did not land in a
    // second list. Directional lights are in none of these counts; they travel through the camera
    // block.
    return lists_->getPointLightCount() + lists_->getSpotLightCount() + lists_->getAreaLightCount() +
           lists_->getIESLightCount() + lists_->getProjectiveSpotLightCount() + uint32_t(lists_->decalCount());
  }

  // Borrowed from pass_, not owned.
  zuLightManager* lists_ = nullptr;
  zuGrab<zuNode> root_;
  // Keeps its lights referenced from one collect to the next, so TearDown has to empty it.
  zuFrameworkLightManager manager_;
  zuCameraParameters block_;
};

TEST_F(FrameworkLightManagerTest, ACollectListsTheLightsBelowTheRootInTreeOrder) {
  // Sits on the root itself and is missing from the expected list: six lights are created, five
  // are collected.
  zuGrab<zuLightPiece> onRoot(zuLightPiece::create(root_.get(), nullptr));
  zuLightPiece* a = addLight(zuLightPiece::POINT, placedAt(0, 0, 0, 0));
  zuNode* branch = sgChild(root_.get(), "branch");
  branch->setActive(false);   // a light's own inactive node does not matter without an actor above it
  zuLightPiece* b = addLight(zuLightPiece::SPOT, placedAt(0, 0, 0, 0), branch);
  zuLightPiece* c = addLight(zuLightPiece::DECAL, placedAt(0, 0, 0, 0));
  zuNode* two = sgChild(root_.get(), "two lights");
  zuLightPiece* d = zuLightPiece::create(two, nullptr);
  zuLightPiece* e = zuLightPiece::create(two, nullptr);   // at the head: found first

  // Read once the light is attached, so a later difference of one is the list's own reference.
  const int32_t before = a->referenceCount();
  manager_.collect(root_.get());
  ASSERT_EQ(manager_.lightCount(), 5u);
  // Depth first: b lies under the branch and comes before c, the root's next child.
  const std::vector<zuLightPiece*> want = {a, b, c, e, d};
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(manager_.light(i), want[i]) << i;
  // The list holds each light for the frame.
  EXPECT_EQ(a->referenceCount(), before + 1);
  // A second collect replaces the list instead of adding to it: still five lights, and the count
  // stays at before + 1, not before + 2.
  manager_.collect(root_.get());
  EXPECT_EQ(manager_.lightCount(), 5u);
  EXPECT_EQ(a->referenceCount(), before + 1);
  // A null root is a valid call that empties the list and gives the references back.
  manager_.collect(nullptr);
  EXPECT_EQ(manager_.lightCount(), 0u);
  EXPECT_EQ(a->referenceCount(), before);
}

// Each kind reaches its list of the pass with its derived values.
TEST_F(FrameworkLightManagerTest, EachKindReachesThePassInItsOwnForm) {
  const zuMatrix w = placedAt(0.5f, 1, 2, 3);
  // A light shines against its Z row: placedAt(0.5) has the row (sin 0.5, 0, cos 0.5) x 100, so
  // the unit direction is about (-0.479, 0, -0.878).
  const float dir[3] = {-std::sin(0.5f), 0, -std::cos(0.5f)};
  {
    SCOPED_TRACE("SPOT");
    zuLightPiece* l = addLight(zuLightPiece::SPOT, w);
    // The angle is that of the full cone: 1.0 is halved to 0.5 and the record holds cos(0.5),
    // about 0.878.
    l->setConeAngle(1.0f);
    manager_.collect(root_.get());
    submit();
    ASSERT_EQ(passed(), 1u);
    ASSERT_EQ(lists_->getSpotLightCount(), 1u);
    const zuLightManager::SpotRecord& r = lists_->spotLights().records[0];
    EXPECT_EQ(v3(r.position), (std::vector<float>{1, 2, 3}));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.direction[i], dir[i], 1e-6);
    EXPECT_FLOAT_EQ(r.cosHalfCone, std::cos(0.5f));
    EXPECT_FLOAT_EQ(r.intensity, 2);
    // Removes the light so that the next block's passed() counts its own light alone. The same
    // holds at the end of the blocks below.
    l->owner()->destroy();
  }
  {
    SCOPED_TRACE("POINT");
    zuLightPiece* l = addLight(zuLightPiece::POINT, w);
    // The mask has to arrive bit for bit.
    l->setCullingMask(0x30);
    manager_.collect(root_.get());
    submit();
    ASSERT_EQ(passed(), 1u);
    ASSERT_EQ(lists_->getPointLightCount(), 1u);
    const zuLightManager::PointRecord& r = lists_->pointLights().records[0];
    EXPECT_EQ(v3(r.position), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(v3(r.color), (std::vector<float>{1, 0.5f, 0.25f}));
    EXPECT_EQ(r.intensity, 2);
    EXPECT_EQ(r.cullingMask, 0x30u);
    l->owner()->destroy();
  }
  {
    SCOPED_TRACE("GAME_POINT");
    zuLightPiece* l = addLight(zuLightPiece::GAME_POINT, w);
    // The record holds the reciprocal, 1 / 4 = 0.25, which a float represents exactly, hence the
    // exact comparison below.
    l->setRadius(4);
    l->setInnerRadius(1);
    manager_.collect(root_.get());
    submit();
    ASSERT_EQ(passed(), 1u);
    ASSERT_EQ(lists_->getPointLightCount(), 1u);
    const zuLightManager::PointRecord& r = lists_->pointLights().records[0];
    EXPECT_EQ(v3(r.position), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(r.inverseRadius, 0.25f);
    EXPECT_EQ(r.innerRadius, 1);
    l->owner()->destroy();
  }
  {
    SCOPED_TRACE("HEMISPHERE");
    zuLightPiece* l = addLight(zuLightPiece::HEMISPHERE, w);
    // A hemisphere shares the point list but fills it differently from GAME_POINT: its radius
    // arrives as innerRadius, and the light's direction as the axis.
    l->setRadius(3);
    manager_.collect(root_.get());
    submit();
    ASSERT_EQ(passed(), 1u);
    ASSERT_EQ(lists_->getPointLightCount(), 1u);
    const zuLightManager::PointRecord& r = lists_->pointLights().records[0];
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.axis[i], dir[i], 1e-6);
    EXPECT_EQ(r.innerRadius, 3);
    l->owner()->destroy();
  }
  {
    SCOPED_TRACE("AREA");
    zuLightPiece* l = addLight(zuLightPiece::AREA, w);
    manager_.collect(root_.get());
    submit();
    ASSERT_EQ(passed(), 1u);
    ASSERT_EQ(lists_->getAreaLightCount(), 1u);
    EXPECT_EQ(v3(lists_->areaLights().records[0].position), (std::vector<float>{1, 2, 3}));
    l->owner()->destroy();
  }
  // These two kinds use the same record type in separate lists, so one body checks both.
  for (const uint8_t kind : {zuLightPiece::IES, zuLightPiece::PROJECTIVESPOT}) {
    SCOPED_TRACE(kind == zuLightPiece::IES ? "IES" : "PROJECTIVESPOT");
    zuLightPiece* l = addLight(kind, w);
    // pi / 2 as a float reaches the pass as exactly 90 degrees.
    l->setConeAngle(float(M_PI / 2));
    // Set before the submission, since the entry has to carry the very texture that the light
    // holds in slot 0.
    ASSERT_TRUE(l->setTexture("map", 0));
    manager_.collect(root_.get());
    submit();
    ASSERT_EQ(passed(), 1u);
    const bool ies = kind == zuLightPiece::IES;
    ASSERT_EQ(ies ? lists_->getIESLightCount() : lists_->getProjectiveSpotLightCount(), 1u);
    const zuLightManager::ExLight& e = ies ? lists_->getIESLights()[0] : lists_->getProjectiveSpotLights()[0];
    const zuMatrix m = l->rendererMatrix();
    // The first sixteen floats of the entry are the renderer matrix, copied unchanged.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(e.data[i], m.m[i]) << i;
    EXPECT_EQ(e.texture, l->texture(0));
    if (!ies) {
      EXPECT_EQ(e.data[zuLightManager::kExParams], 90.0f);
    }
    l->owner()->destroy();
  }
  {
    SCOPED_TRACE("DECAL");
    zuLightPiece* l = addLight(zuLightPiece::DECAL, w);
    manager_.collect(root_.get());
    submit();
    ASSERT_EQ(passed(), 1u);
    ASSERT_EQ(lists_->decalCount(), 1);
    // The flag was not set on this light, so the entry is an ordinary decal that later submissions
    // may draw again.
    EXPECT_EQ(lists_->decalEntry(0).oneShot, 0);
    l->owner()->destroy();
  }
  {
    SCOPED_TRACE("DIRECTIONAL");
    addLight(zuLightPiece::DIRECTIONAL, w);
    manager_.collect(root_.get());
    submit();
    // The pass gets no record for a directional light. Its values go into the block as the main
    // light, which has its own test below.
    EXPECT_EQ(passed(), 0u);
  }
}

// Off, dark or unmeasurable lights reach no pass; a directional one of them is no main light either.
TEST_F(FrameworkLightManagerTest, InactiveAndDarkLightsAreSkippedButStayListed) {
  const zuMatrix w = placedAt(0, 0, 1, 0);
  addLight(zuLightPiece::POINT, w)->setActive(false);
  addLight(zuLightPiece::POINT, w)->setIntensity(0);
  // Comparisons with NaN are false, so a plain "intensity <= 0" test would let this light through.
  // This line guards against that.
  addLight(zuLightPiece::SPOT, w)->setIntensity(std::numeric_limits<float>::quiet_NaN());
  // Turned by 1 radian, its direction would be about (-0.841, 0, -0.540), far from the block's
  // default, so a wrongly chosen main light would show.
  zuLightPiece* sun = addLight(zuLightPiece::DIRECTIONAL, placedAt(1, 0, 0, 0));
  sun->setIntensity(0);
  manager_.collect(root_.get());
  submit();
  EXPECT_EQ(passed(), 0u);
  // Filtering happens at submission, not at the collect: all four lights remain in the list.
  EXPECT_EQ(manager_.lightCount(), 4u);
  const zuCameraParameters defaults;
  EXPECT_EQ(v3(block_.lightDirection), v3(defaults.lightDirection));
}

// The main light: of two directional lights the higher priority, of equal ones the first; without one
// the block's own values, which reach the pass either way.
TEST_F(FrameworkLightManagerTest, TheStrongestDirectionalLightBecomesTheMainLight) {
  struct Row {
    float first, second;
    int main;   // 0: none (the block keeps its values), 1 or 2
  };
  // The last row is the tie: with 3 and 3 the earlier light in tree order has to win, so a later
  // light must be strictly higher to replace it.
  const Row rows[] = {{1, 2, 2}, {2, 1, 1}, {3, 3, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.first << " then " << r.second);
    // Both lights of a row hang under one node, so destroying it leaves the next row with its own
    // two lights.
    zuNode* scene = sgChild(root_.get(), "scene");
    zuLightPiece* one = addLight(zuLightPiece::DIRECTIONAL, placedAt(0.25f, 0, 0, 0), scene);
    zuLightPiece* two = addLight(zuLightPiece::DIRECTIONAL, placedAt(2.0f, 0, 0, 0), scene);
    one->setPriority(r.first);
    two->setPriority(r.second);
    const float blue[4] = {0, 0, 1, 0};
    // The two lights differ in direction, colour and intensity, so values mixed from both would
    // fail the checks.
    two->setColor(blue);
    two->setIntensity(5);
    // New for each row, so the previous winner's values cannot pass for this row's result.
    zuCameraParameters block;
    manager_.collect(root_.get());
    submit(&block);
    zuLightPiece* main = r.main == 1 ? one : two;
    float d[4];
    main->direction(d);
    EXPECT_EQ(v3(block.lightDirection), v3(d));
    EXPECT_EQ(v3(block.lightColor), v3(main->color()));
    EXPECT_EQ(block.lightIntensity, main->intensity());
    // The fourth component of the direction is 0, while that of the colour carries the intensity:
    // for the first row the colour reads (0, 0, 1, 5).
    EXPECT_EQ(v4(pass_->getLightDirection()), (std::vector<float>{d[0], d[1], d[2], 0}));
    const float* c = main->color();
    EXPECT_EQ(v4(pass_->getLightColor()), (std::vector<float>{c[0], c[1], c[2], main->intensity()}));
    scene->destroy();
  }
  {
    SCOPED_TRACE("no directional light");
    zuCameraParameters block;
    block.enableShadowMap = true;
    manager_.collect(root_.get());
    submit(&block);
    // These are the defaults of a new block: the rows' lights are gone, so nothing overwrote them.
    EXPECT_EQ(v4(pass_->getLightDirection()), (std::vector<float>{7.5f, -5, -5, 0}));
    EXPECT_EQ(v4(pass_->getLightColor()), (std::vector<float>{1, 1, 0.75f, 3}));
    EXPECT_EQ(pass_->shadowSwitchB(), 1);
    block.enableShadowMap = false;
    // No new collect is needed: the shadow switch is taken from the block at each submission, so
    // cameras can differ within a frame.
    submit(&block);
    EXPECT_EQ(pass_->shadowSwitchB(), 0);
  }
  {
    SCOPED_TRACE("directional light not asked for");
    addLight(zuLightPiece::DIRECTIONAL, placedAt(1, 0, 0, 0));
    zuCameraParameters block;
    manager_.collect(root_.get());
    // With false the directional light is ignored although it is listed, and the block keeps its
    // default direction.
    manager_.submit(pass_.get(), &block, false);
    EXPECT_EQ(v3(block.lightDirection), (std::vector<float>{7.5f, -5, -5}));
  }
}

// Drawn by the first submission, torn down by the next, whichever camera it is for.
TEST_F(FrameworkLightManagerTest, AOneShotDecalIsDrawnOnceThenRetired) {
  zuLightPiece* decal = addLight(zuLightPiece::DECAL, placedAt(0, 0, 0, 0));
  decal->setOneshot(true);
  // Kept aside because decal->owner() is null once the decal is retired.
  zuNode* node = decal->owner();
  // Retiring drops the list's and the node's hold on the decal. This reference keeps it readable
  // for the owner() check afterwards.
  zuGrab<zuLightPiece> watch(decal);
  manager_.collect(root_.get());
  submit();
  ASSERT_EQ(lists_->decalCount(), 1);
  EXPECT_EQ(lists_->decalEntry(0).oneShot, 1);
  // The first submission just marks the decal as fired; it stays attached to its node until the
  // next one.
  EXPECT_TRUE(decal->oneshotFired());
  EXPECT_EQ(decal->owner(), node);
  submit();   // the next camera
  EXPECT_EQ(lists_->decalCount(), 0);
  EXPECT_EQ(decal->owner(), nullptr);
  // The piece alone is taken off; its node survives in the tree.
  EXPECT_EQ(node->getPiece<zuLightPiece>(), nullptr);
  // The submission itself shortened the list, without waiting for another collect.
  EXPECT_EQ(manager_.lightCount(), 0u);
  manager_.collect(root_.get());
  EXPECT_EQ(manager_.lightCount(), 0u);
}

TEST_F(FrameworkLightManagerTest, ADecalWaitsForItsTexturesToLoad) {
  // The job manager has to exist before the asynchronous load is started.
  zuJobManager jobs;
  jobs.createGlobal(16);
  zuLightPiece* decal = addLight(zuLightPiece::DECAL, placedAt(0, 0, 0, 0));
  // Closed before the request, so that the load cannot finish ahead of the first submission.
  loader_->close();
  const int started = loader_->starts();
  ASSERT_TRUE(decal->setTextureAsync("albedo", 0));
  // Waits until the load is really under way. `started` was read before the request, so earlier
  // loads do not count.
  loader_->waitForStarts(started + 1);
  manager_.collect(root_.get());
  submit();
  EXPECT_EQ(lists_->decalCount(), 0);
  // Has to come before the join, which would otherwise wait for a load that the closed loader
  // holds back.
  loader_->open();
  jobs.join();
  // The decal stayed in the list while it was skipped, so it appears without a new collect:
  // readiness is judged at each submission.
  submit();
  ASSERT_EQ(lists_->decalCount(), 1);
  EXPECT_EQ(lists_->decalEntry(0).textures[0], decal->texture(0));
  EXPECT_NE(decal->texture(0), nullptr);
  jobs.destroyGlobal();
}

// A light torn down between the collect and a submission (here as a hook would, with its node) is
// skipped and dropped; the list's reference kept its memory, so nothing of it is read stale.
TEST_F(FrameworkLightManagerTest, ALightTornDownAfterTheCollectIsSkipped) {
  zuLightPiece* gone = addLight(zuLightPiece::POINT, placedAt(0, 5, 5, 5));
  zuLightPiece* kept = addLight(zuLightPiece::SPOT, placedAt(0, 1, 1, 1));
  manager_.collect(root_.get());
  // Serves the liveness queries alone. After the submission it may point to freed memory and must
  // not be dereferenced.
  const zuLightPiece* address = gone;
  gone->owner()->destroy();
  EXPECT_TRUE(zu::sg::zuMatter::isLive(address));
  submit();
  EXPECT_EQ(lists_->getPointLightCount(), 0u);
  EXPECT_EQ(lists_->getSpotLightCount(), 1u);
  ASSERT_EQ(manager_.lightCount(), 1u);
  EXPECT_EQ(manager_.light(0), kept);
  // The submission released the last reference along with the list entry, so the memory is given
  // up here and not at the next collect.
  EXPECT_FALSE(zu::sg::zuMatter::isLive(address));
}

TEST_F(FrameworkLightManagerTest, ASubmissionWithoutABlockIsRefused) {
  addLight(zuLightPiece::POINT, placedAt(0, 0, 0, 0));
  manager_.collect(root_.get());
  // Has to be in scope before the call: it records the failed assertion's text and lets the call
  // return, so the test can go on to check that nothing was passed.
  ReturningAssertions assertions;
  manager_.submit(pass_.get(), nullptr, true);
  EXPECT_EQ(assertions.failures, (std::vector<std::string>{"pbrOption"}));
  EXPECT_EQ(passed(), 0u);
}

// ---- the renderer ------------------------------------------------------------------------------------

class RendererLightSubmission : public SgDatabaseTest {
protected:
  void SetUp() override {
    SgDatabaseTest::SetUp();
    renderer_ = std::make_unique<zu::gfw::zuRenderer>();
    zu::gfw::zuRendererInitArgs args;
    args.renderWidth = 32;
    args.renderHeight = 16;
    args.withResourceManagers = 1;
    args.param0 = 256;
    args.param1 = 16;
    args.param2 = 0.5f;
    ASSERT_EQ(renderer_->initialize(args), 0);
    root_ = zuNode::create();
  }
  void TearDown() override {
    // The manager is null until enableRenderModule() has run, so a test that stops earlier still
    // gets through here. The lights are released before their tree and the renderer go.
    if (zuFrameworkLightManager* m = renderer_->getLightManager()) m->collect(nullptr);
    root_->destroy();
    root_.reset();
    renderer_->terminate();
    renderer_.reset();
    SgDatabaseTest::TearDown();
  }
  std::unique_ptr<zu::gfw::zuRenderer> renderer_;
  zuGrab<zuNode> root_;
};

TEST_F(RendererLightSubmission, EachCameraSetUpHandsThePassTheCollectedLights) {
  // The renderer has no light manager of its own accord; it appears with the render module.
  EXPECT_EQ(renderer_->getLightManager(), nullptr);
  renderer_->enableRenderModule();
  zuFrameworkLightManager* manager = renderer_->getLightManager();
  ASSERT_NE(manager, nullptr);
  ::zuPBRRenderingPass* pass = renderer_->getGraphicsManager()->renderingPass();
  ASSERT_NE(pass, nullptr);
  zuLightManager* lists = pass->getLightManager();

  for (const uint8_t kind : {zuLightPiece::POINT, zuLightPiece::SPOT, zuLightPiece::DIRECTIONAL}) {
    zuGrab<zuNode> node = zuLightPiece::createWithNode();
    node->setParent(root_.get(), true);
    zuLightPiece* l = node->getPiece<zuLightPiece>();
    l->setLightType(kind);
    l->setIntensity(1.5f);
    const float white[4] = {1, 1, 1, 1};
    l->setColor(white);
    // The directional light alone is turned, by 1 radian, so its direction can be told from an
    // unturned light's (0, 0, -1).
    node->getPiece<zuTransformPiece>()->setWorldMatrix(placedAt(kind == zuLightPiece::DIRECTIONAL ? 1.0f : 0.0f, 0, 2, 0));
  }
  zuGrab<zuNode> a = zu::gfw::createCameraNode("a");
  zuGrab<zuNode> b = zu::gfw::createCameraNode("b");
  a->setParent(root_.get(), true);
  b->setParent(root_.get(), true);
  // One collect serves both cameras. The camera nodes lie under the same root but add nothing to
  // the count of three.
  manager->collect(root_.get());
  ASSERT_EQ(manager->lightCount(), 3u);

  zu::gfw::zuRenderFrameParams params;
  params.collectLights = 1;
  for (zuNode* cameraNode : {a.get(), b.get()}) {
    SCOPED_TRACE(cameraNode->name().str());
    // Without this, records left from the first camera could satisfy the second camera's counts.
    pass->clearLights();
    params.camera = cameraNode->getPiece<zu::gfw::zuCameraPiece>();
    renderer_->prepareFrame(params);
    EXPECT_EQ(lists->getPointLightCount(), 1u);
    EXPECT_EQ(lists->getSpotLightCount(), 1u);
    // The directional light is the camera's main light: its block and the pass hold its direction.
    const float want[3] = {-std::sin(1.0f), 0, -std::cos(1.0f)};
    const float* d = pass->getLightDirection();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(d[i], want[i], 1e-6) << i;
  }
  // Emptied first, so that the zero below shows that prepareFrame added nothing with collectLights
  // at 0, although the manager still lists three lights.
  pass->clearLights();
  params.collectLights = 0;
  renderer_->prepareFrame(params);
  EXPECT_EQ(lists->getPointLightCount(), 0u);
  a->destroy();
  b->destroy();
}

}  // namespace
