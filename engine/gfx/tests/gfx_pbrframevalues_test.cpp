// The deferred pass's per-frame values: the 576-byte frame block (the camera of the current view, the
// cube-capture faces, the previous frame's matrices, time, motion blur, the switches) read back from
// holder constant buffer 0, the draw context's matrices and the depth tasks' hand-off; the 3072-byte
// post-effect block with the slots the pass writes itself, read back from constant buffer 3, and the
// shadow block uploaded beside it (the last unfrozen one while shadows are frozen).

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_named_textures.h"
#include "zu/gfx/buffer.h"
#include "zu/gfx/context.h"
#include "zu/gfx/drawcontext.h"
#include "zu/gfx/frameconstants.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/posteffectblock.h"
#include "zu/gfx/posteffectinputs.h"
#include "zu/gfx/projection.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"
#include "zu/gfx/toolkittask.h"

namespace gfx::testing {
namespace {

using zu::gfw::zuPassSwitch;
using zu::sg::zuMatrix;

// Runs a deferred rendering pass on a real device and checks the constants it uploads.
// InspectedPass opens the protected members so that tests can set sizes, capture flags and task
// slots directly. RecordingTask sits in a task slot, keeps its arguments and leaves a marker in
// the post-effect block. The fixture drives both paths: frame() runs the global values and reads
// the frame block back, while postEffects() records, submits and reads the other block. The pass
// and the draw context carry state from one call to the next, so beginFrameSetUp() has to mark
// each new frame wherever history or time matters.
class InspectedPass : public zuPBRRenderingPass {
public:
  using zuPBRRenderingPass::bufferCaptureEnabled_;
  using zuPBRRenderingPass::cubeCaptureRunning_;
  using zuPBRRenderingPass::cubeFace_;
  using zuPBRRenderingPass::frameShadowBlock_;
  using zuPBRRenderingPass::height_;
  using zuPBRRenderingPass::isSSRAvailable_;
  using zuPBRRenderingPass::reserveHeight_;
  using zuPBRRenderingPass::reserveWidth_;
  using zuPBRRenderingPass::setupGlobalShaderValues_;
  using zuPBRRenderingPass::setupPostEffectValues_;
  using zuPBRRenderingPass::tasks_;
  using zuPBRRenderingPass::updateEffectFromView;
  using zuPBRRenderingPass::width_;
};

// A task in one of the slots that take values: it keeps what the pass hands it, and writes a marker
// into its own record when asked to.
class RecordingTask final : public zuToolkitTask,
                            public zuSSAOParameters,
                            public zuSSRParameters,
                            public zuLightShaftParameters,
                            public zuHalfSizeBlurParameters,
                            public zuColorPickerInputs,
                            public zuCurrentDepthInputs,
                            public zuHiZCullingInputs,
                            public zuGlareInputs {
public:
  // The record number says where mark() writes in the post-effect block and is separate from the
  // task slot the object is installed in. Tests that look only at the captured arguments leave it
  // at 0.
  explicit RecordingTask(int32_t record) : record_(record) {}
  bool initialize(zuDevice*, zuRenderStateSet*, zuToolkitResourceHolder*) override { return true; }
  void render(zuDevice*, zuContext*, zuFramebuffer*) override {}
  void terminate() override {}

  // The writeGlobalValues overloads come from different parameter interfaces and are told apart by
  // signature alone. This one takes the eight SSAO settings; the size, index and reset form below
  // belongs to the reflections.
  void writeGlobalValues(uint8_t* block, const float settings[8]) override {
    std::memcpy(ssaoSettings, settings, sizeof ssaoSettings);
    mark(block);
  }
  void writeGlobalValues(uint8_t* block, uint32_t rw, uint32_t rh, uint8_t index, bool reset) override {
    // All four arguments are stored as floats so that one vector comparison covers them: {512,
    // 128, 3, 1} means reserve size 512 x 128, result index 3 and a history reset.
    ssr = {float(rw), float(rh), float(index), reset ? 1.0f : 0.0f};
    mark(block);
  }
  void writeGlobalValues(uint8_t* block) override { mark(block); }
  void setHalfSize(uint32_t w, uint32_t h) override { halfSize = {w, h}; }
  void writeGlobalValues(uint8_t* block, bool write) override {
    // With the flag false the block stays untouched and the write count does not move, so a caller
    // that passes false looks the same as one that never called.
    if (write) mark(block);
  }
  // Appends instead of overwriting, so a test sees each call in order. A test that runs several
  // blocks has to clear the list between them.
  void setPickSize(int32_t pair, int32_t w, int32_t h) override { pickSizes.push_back({pair, w, h}); }
  void setReprojection(const float* previousViewInverse, const float* viewScaled, const float* previousCamera,
                       uint32_t w, uint32_t h) override {
    // The arrays are copied because the tests compare them after the pass has returned. Both
    // matrices arrive transposed, as in the frame block: the first is compared with the block's
    // bytes, the second goes through untranspose().
    std::memcpy(depthPreviousViewInverse, previousViewInverse, 64);
    std::memcpy(depthViewScaled, viewScaled, 64);
    std::memcpy(depthPreviousCamera, previousCamera, 16);
    depthSize = {w, h};
    ++depthCalls;
  }
  void setMatrices(const float* view, const float* scaled) override {
    std::memcpy(cullingView, view, 64);
    std::memcpy(cullingScaled, scaled, 64);
  }

  // Writes a record that is zero apart from a 1 in param2[3]. Finding that 1 at the record's slot
  // in the GPU bytes shows that the task was called and that its write came before the upload.
  void mark(uint8_t* block) {
    zuPostEffectRecord r{};
    r.param2[3] = 1.0f;
    zuPostEffectPS::write(block, record_, r);
    ++writes;
  }

  int32_t record_;
  // Counts mark() calls over the task's whole life, so tests compare it before and after a change
  // of settings to see whether the task ran again.
  int writes = 0;
  float ssaoSettings[8] = {};
  std::vector<float> ssr;
  std::vector<uint32_t> halfSize;
  std::vector<std::vector<int32_t>> pickSizes;
  float depthPreviousViewInverse[16] = {}, depthViewScaled[16] = {}, depthPreviousCamera[4] = {};
  std::vector<uint32_t> depthSize;
  int depthCalls = 0;
  float cullingView[16] = {}, cullingScaled[16] = {};
};

// p x M for a row-vector point; w kept.
void transform(const float* p, const zuMatrix& m, float* out) {
  // Sums over the rows, so a translation sits in row 3 and matrices chain from left to right, as
  // in view x projection. The result is not divided by w; callers that need depth divide it
  // themselves.
  for (int c = 0; c < 4; ++c) out[c] = p[0] * m.at(0, c) + p[1] * m.at(1, c) + p[2] * m.at(2, c) + p[3] * m.at(3, c);
}
// A matrix the block holds transposed, back in row-vector form.
zuMatrix untranspose(const float* t) {
  zuMatrix m;
  // Element (r, c) comes from t[c * 4 + r]. The x translation of a row-vector matrix, element (3,
  // 0), is therefore read from t[3].
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.at(r, c) = t[c * 4 + r];
  return m;
}
void expectNear(const zuMatrix& a, const zuMatrix& b, float tolerance, const char* what) {
  // A tolerance of 0 asks for equal values but still accepts -0 for +0, which a memcmp would
  // reject. That matters when a computed matrix is compared with the identity.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tolerance) << what << " element " << i;
}

class FrameValuesTest : public GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    pass_ = std::make_unique<InspectedPass>();
    // A failed ASSERT here makes the test framework skip the test body, so no test runs with a
    // pass that did not initialize. The last two arguments are the render size; the subsurface
    // test passes 48 x 40 and finds that viewport.
    ASSERT_TRUE(pass_->initialize({device_, 256, 32, 0.5f, 64, 64}));
    setSize(64, 64, 64, 64);
    // Clears the history reset so that the previous-frame rows and the shutter fraction show their
    // normal values. Tests that need a reset switch it on themselves.
    pass_->setHistoryReset(false);
    look({0, 0, 0, 1}, {0, 0, -1, 1}, {0, 1, 0, 0});
  }
  void TearDown() override {
    // The pass goes first, while the device it was initialized with still exists. Only then does
    // the fixture collect and take the device down.
    pass_.reset();
    collect();
    GfxDeviceTest::TearDown();
  }
  void setSize(uint32_t w, uint32_t h, uint32_t rw, uint32_t rh) {
    // Assigns the four size fields and nothing else, so no render target is recreated. This lets a
    // test use 1920 x 1080 for the arithmetic while the textures keep the size given to
    // initialize().
    pass_->width_ = w, pass_->height_ = h, pass_->reserveWidth_ = rw, pass_->reserveHeight_ = rh;
  }
  void look(const float (&eye)[4], const float (&aim)[4], const float (&up)[4]) {
    // Eye and aim are points and carry w = 1; the up vector is a direction and carries w = 0.
    pass_->setEye(eye, 0);
    pass_->setAim(aim, 0);
    pass_->setUpVector(up, 0);
  }
  RecordingTask* installTask(int32_t slot, int32_t record = 0) {
    auto* task = new RecordingTask(record);
    // The pass takes ownership. The returned pointer stays valid until the slot gets another task
    // or pass_ is reset, so no test may use it after replacing the pass.
    pass_->tasks_[slot].reset(task);
    return task;
  }
  // One run of the global values, uploaded and read back from the GPU.
  zuConstantBufferEvryFrame frame() {
    // Each call counts as one rendering and raises the render counter, but it does not begin a new
    // frame. Without beginFrameSetUp() in between, a second call is another rendering in the same
    // frame.
    pass_->setupGlobalShaderValues_(pass_->contextA(), drawContext_);
    // The upload has to finish on the GPU before the buffer is read, or the read could return the
    // block of an earlier call.
    zvkQueueWaitIdle(device_->getZvkInstance());
    zuConstantBufferEvryFrame block{};
    EXPECT_EQ(zvkReadBuffer(pass_->toolkitResources()->getConstantBuffer(0)->getZvkBuffer(), 0, sizeof block, &block),
              zvkSUCCESS);
    return block;
  }
  // One post-effect block, recorded as the frame records it, and the bytes the GPU then holds.
  std::vector<uint8_t> postEffects(const void* shadow = nullptr) {
    zuContext* context = device_->getBackBufferContext();
    // The draw context has to carry the open context before the pass uses it. The values are then
    // recorded between beginCommand and endCommand and take effect only after the submit and the
    // wait.
    drawContext_.context = context;
    context->beginCommand(nullptr, 0);
    // Without an argument the unfrozen shadow block is used. Fetching it also refreshes the copy
    // kept for frozen frames, which the shadow test depends on.
    pass_->setupPostEffectValues_(drawContext_, device_, shadow ? shadow : pass_->frameShadowBlock_(false));
    context->endCommand();
    context->submit();
    zvkQueueWaitIdle(device_->getZvkInstance());
    std::vector<uint8_t> bytes(zuPBRRenderingPass::kPostEffectParamsSize);
    EXPECT_EQ(zvkReadBuffer(pass_->toolkitResources()->getConstantBuffer(3)->getZvkBuffer(), 0, uint32_t(bytes.size()),
                            bytes.data()),
              zvkSUCCESS);
    return bytes;
  }
  // Reads constant buffer 1, which is filled by the same call that fills the post-effect block. It
  // therefore describes the most recent postEffects() run.
  std::vector<uint8_t> shadowBytes() {
    std::vector<uint8_t> bytes(kShadowBlockSize);
    EXPECT_EQ(zvkReadBuffer(pass_->toolkitResources()->getConstantBuffer(1)->getZvkBuffer(), 0, kShadowBlockSize,
                            bytes.data()),
              zvkSUCCESS);
    return bytes;
  }

  NamedTextures noFiles_{nullptr, {}};   // bokeh and lens dirt: black stands in
  std::unique_ptr<InspectedPass> pass_;
  // Outlives the single calls: after frame() it still holds the camera, light and cascade matrices
  // of that run, and the tests read them from here.
  zuDrawContext drawContext_;
};

// ---- The frame block -----------------------------------------------------------------------------------

TEST_F(FrameValuesTest, TheBlockOfACameraAtTheOriginLookingDownMinusZ) {
  pass_->setFieldOfView(0.9f, 0);
  pass_->setClipDistances(1.0f, 100.0f);
  setSize(320, 180, 512, 256);
  // The direction has length 5, so it normalizes to (0, -0.6, -0.8). The block holds the reverse,
  // pointing toward the light, which gives the expected (0, 0.6, 0.8).
  const float direction[4] = {0.0f, -3.0f, -4.0f, 0.0f}, colour[4] = {1.0f, 0.5f, 0.25f, 3.0f};
  pass_->setLightDirection(direction);
  pass_->setLightColor(colour);
  pass_->setLightWord(-1);
  pass_->setImageBasedLighting(true, true, 0.5f, 0.75f);
  pass_->setShadows(true, false);
  const zuConstantBufferEvryFrame b = frame();

  // An eye at the origin looking down -z with y up needs no rotation or translation. The view is
  // then the identity and the view-projection has to equal the projection exactly.
  expectNear(untranspose(b.view_g), zuMatrix::identity(), 0.0f, "view_g");
  expectNear(untranspose(b.viewInverse_g), zuMatrix::identity(), 0.0f, "viewInverse_g");
  const zuMatrix P = untranspose(b.projection_g);
  expectNear(untranspose(b.viewProjection_g), P, 0.0f, "viewProjection_g");
  // Depth 0 at the near plane, 1 at the far plane.
  for (const auto& [z, depth] : {std::pair{-1.0f, 0.0f}, {-100.0f, 1.0f}}) {
    const float p[4] = {0, 0, z, 1};
    float clip[4];
    transform(p, P, clip);
    // The clip w equals -z, so the divisor is 1 at the near plane and 100 at the far plane. The
    // division is what brings the far depth to 1.
    EXPECT_NEAR(clip[2] / clip[3], depth, 1e-6f) << z;
  }
  // tan((pi - fov) / 2) is the cotangent of half the field of view, about 2.07 for 0.9. The x
  // scale is that times 180 / 320, about 1.16, which makes the field of view the vertical one.
  const float c = std::tan((3.14159265f - 0.9f) / 2);
  EXPECT_NEAR(P.at(0, 0), c * 180.0f / 320.0f, 1e-5f);
  EXPECT_NEAR(P.at(1, 1), c, 1e-5f);
  EXPECT_FLOAT_EQ(P.at(2, 3), -1.0f);

  const float eye[4] = {0, 0, 0, 1}, aim[4] = {0, 0, -1, 1};
  EXPECT_EQ(std::memcmp(b.eye_g, eye, 16), 0);
  EXPECT_EQ(std::memcmp(b.lookAt_g, aim, 16), 0);
  EXPECT_FLOAT_EQ(b.lightDir_g[0], 0.0f);
  EXPECT_FLOAT_EQ(b.lightDir_g[1], 0.6f);
  EXPECT_FLOAT_EQ(b.lightDir_g[2], 0.8f);
  uint32_t word;
  // The word -1 has all bits set, which as a float is a NaN and compares unequal to itself.
  // Copying the bits into an integer is the way to check it.
  std::memcpy(&word, &b.lightDir_g[3], 4);
  EXPECT_EQ(word, 0xFFFFFFFFu);
  EXPECT_EQ(std::memcmp(b.lightColor_g, colour, 16), 0);
  const float screen[4] = {320, 180, 1.0f / 320, 1.0f / 180}, reserve[4] = {512, 256, 1.0f / 512, 1.0f / 256};
  EXPECT_EQ(std::memcmp(b.screenSize_g, screen, 16), 0);
  EXPECT_EQ(std::memcmp(b.screenReserveSize_g, reserve, 16), 0);
  // The two strengths appear in the reverse order of the setter's arguments: 0.5 and 0.75 go in,
  // and the block ends with 0.75, 0.5.
  const float quality[4] = {1.0f, 1.0f, 0.75f, 0.5f};
  EXPECT_EQ(std::memcmp(b.qualitySwitch_g, quality, 16), 0);
  const float camera[4] = {0.9f, 320.0f / 180.0f, 1.0f, 100.0f};
  EXPECT_EQ(std::memcmp(b.cameraParam_g, camera, 16), 0);
  // The first value is 1 / (far - near), here 1 / 99, and the second is the tangent of half the
  // field of view.
  EXPECT_FLOAT_EQ(b.cameraParamPreCalc_g[0], 1.0f / 99.0f);
  EXPECT_FLOAT_EQ(b.cameraParamPreCalc_g[1], std::tan(0.45f));
  EXPECT_EQ(b.cameraParamPreCalc_g[2], 0.0f);
  EXPECT_EQ(b.cameraParamPreCalc_g[3], 1.0f);
  // The first word follows the shadow switch and the second is the render counter. They read (1,
  // 0) here and (0, 1) in the next block, so the two cannot be confused.
  EXPECT_EQ(b.deciamals_g[0], 1u);
  EXPECT_EQ(b.deciamals_g[1], 0u);
  // The counter as it was before the call; shadows off in the next.
  pass_->setShadows(false, false);
  const zuConstantBufferEvryFrame next = frame();
  EXPECT_EQ(next.deciamals_g[0], 0u);
  EXPECT_EQ(next.deciamals_g[1], 1u);
  EXPECT_EQ(pass_->renderCounter(), 2);
}

TEST_F(FrameValuesTest, TheViewKindsThatDropTheMainLightOrTheAmbientTerm) {
  const float colour[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  pass_->setLightColor(colour);
  // No kind in the table loses both terms. For the kinds without the main light all four
  // components are zero, including the w of the colour.
  const struct {
    int32_t kind;
    bool lightColour;
    float ambient;
  } rows[] = {{0, true, 1.0f},  {1, true, 1.0f},  {3, true, 0.0f},   {4, true, 0.0f},  {10, false, 1.0f},
              {11, false, 1.0f}, {13, true, 0.0f}, {14, true, 0.0f}, {15, false, 1.0f}, {16, false, 1.0f},
              {21, true, 1.0f}};
  for (const auto& row : rows) {
    // The same pass runs through all rows, so a row that expects the colour after one that dropped
    // it also shows that the value the host set was not overwritten.
    pass_->setRenderKind(uint32_t(row.kind), 0, 0);
    const zuConstantBufferEvryFrame b = frame();
    const float zero[4] = {};
    EXPECT_EQ(std::memcmp(b.lightColor_g, row.lightColour ? colour : zero, 16), 0) << row.kind;
    EXPECT_EQ(b.qualitySwitch_g[0], row.ambient) << row.kind;
  }
}

TEST_F(FrameValuesTest, ACubeCaptureLooksAlongEachFaceWithASquareRightAngleProjection) {
  const float eye[4] = {2.0f, 3.0f, 4.0f, 1.0f};
  look(eye, {2.0f, 3.0f, 3.0f, 1.0f}, {0, 1, 0, 0});
  pass_->setClipDistances(0.5f, 50.0f);
  setSize(320, 180, 512, 256);
  pass_->cubeCaptureRunning_ = 1;
  // Looking straight up or down, y cannot serve as the up vector because it is parallel to the
  // view direction. Face 2 therefore uses -z and face 3 uses +z.
  const struct {
    int32_t face;
    float direction[3], up[3];
  } rows[] = {{0, {-1, 0, 0}, {0, 1, 0}}, {1, {1, 0, 0}, {0, 1, 0}},  {2, {0, 1, 0}, {0, 0, -1}},
              {3, {0, -1, 0}, {0, 0, 1}}, {4, {0, 0, 1}, {0, 1, 0}}, {5, {0, 0, -1}, {0, 1, 0}},
              // All faces done: the view's own aim and up, still square and 90 degrees.
              {6, {0, 0, -1}, {0, 1, 0}}};
  for (const auto& row : rows) {
    pass_->cubeFace_ = row.face;
    const zuConstantBufferEvryFrame b = frame();
    const zuMatrix V = untranspose(b.view_g);
    // A point one unit ahead of the eye has to land at (0, 0, -1) in view space, and one a unit
    // along up at y = 1 with x = 0. For face 0 the point ahead is (1, 3, 4). The second point
    // fixes the roll, which the first cannot show.
    const float ahead[4] = {eye[0] + row.direction[0], eye[1] + row.direction[1], eye[2] + row.direction[2], 1};
    const float above[4] = {eye[0] + row.up[0], eye[1] + row.up[1], eye[2] + row.up[2], 1};
    float a[4], u[4];
    transform(ahead, V, a);
    transform(above, V, u);
    EXPECT_NEAR(a[0], 0.0f, 1e-5f) << row.face;
    EXPECT_NEAR(a[1], 0.0f, 1e-5f) << row.face;
    EXPECT_NEAR(a[2], -1.0f, 1e-5f) << row.face;
    EXPECT_NEAR(u[0], 0.0f, 1e-5f) << row.face;
    EXPECT_NEAR(u[1], 1.0f, 1e-5f) << row.face;
    // The capture overrides the camera's own field of view and the 320 x 180 aspect. At 90 degrees
    // the cotangent of the half angle is 1, so with aspect 1 both projection scales are 1.
    EXPECT_FLOAT_EQ(b.cameraParam_g[0], 1.5707964f) << row.face;
    EXPECT_FLOAT_EQ(b.cameraParam_g[1], 1.0f) << row.face;
    const zuMatrix P = untranspose(b.projection_g);
    EXPECT_NEAR(P.at(0, 0), 1.0f, 1e-6f) << row.face;
    EXPECT_NEAR(P.at(1, 1), 1.0f, 1e-6f) << row.face;
  }
}

TEST_F(FrameValuesTest, BlurLengthFromQualityAndHeightAndShutterFractionFromTheAngle) {
  // The expected length is the height divided by 36, 48 or 72 for quality 0, 1 or 2: 1080 / 48 =
  // 22.5 and 720 / 36 = 20. The shutter is the angle over 360, capped at 1, so 720 gives 1 and 90
  // gives 0.25. A history reset forces the shutter to 0 and leaves the length alone.
  const struct {
    uint32_t quality, angle, height;
    bool historyReset;
    float length, shutter;
  } rows[] = {{1, 720, 1080, false, 22.5f, 1.0f}, {0, 180, 720, false, 20.0f, 0.5f}, {2, 90, 720, false, 10.0f, 0.25f},
              {1, 360, 360, false, 7.5f, 1.0f},   {0, 180, 720, true, 20.0f, 0.0f}};
  for (const auto& row : rows) {
    setSize(row.height, row.height, 2048, 2048);
    pass_->setMotionBlur(row.angle, 15, row.quality, false);
    pass_->setHistoryReset(row.historyReset);
    const zuConstantBufferEvryFrame b = frame();
    EXPECT_FLOAT_EQ(b.motionBlurParam_g[0], row.length) << row.quality << " " << row.height;
    EXPECT_FLOAT_EQ(b.motionBlurParam_g[1], row.shutter) << row.angle;
  }
}

TEST_F(FrameValuesTest, ALightDirectionOfNoLengthAndAnEmptySceneBoxStayFinite) {
  // Normalizing this vector plainly would divide by zero and spread NaN into the light matrices.
  const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  pass_->setLightDirection(none);
  zuPBRRenderPath* path = pass_->renderPath(0);
  // With min above max, a centre or extent taken from these corners would overflow or come out
  // negative, so the pass has to fall back to another box.
  const float lo[4] = {FLT_MAX, FLT_MAX, FLT_MAX, 1.0f}, hi[4] = {-FLT_MAX, -FLT_MAX, -FLT_MAX, 1.0f};   // empty
  std::memcpy(path->sceneMin_, lo, 16);
  std::memcpy(path->sceneMax_, hi, 16);
  const zuConstantBufferEvryFrame b = frame();
  // The block keeps a zero direction, while the light view below still needs a usable one. The two
  // results are therefore checked separately.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(b.lightDir_g[i], 0.0f) << i;
  for (const zuMatrix* m : {&drawContext_.lightViewMatrix, &drawContext_.inverseLightViewMatrix,
                            &drawContext_.lightToCascadeMatrix})
    for (float v : m->m) EXPECT_TRUE(std::isfinite(v));
  for (float v : drawContext_.lightPosition) EXPECT_TRUE(std::isfinite(v));
  EXPECT_GT(drawContext_.lightPosition[1], 0.0f);   // above the unit box, the light pointing down
}

// ---- Previous matrices ------------------------------------------------------------------------------------

TEST_F(FrameValuesTest, BothPreviousRowsDescribeTheFrameBefore) {
  // Three renderer frames, the camera moving along x; the third's previous rows are the second's view.
  std::vector<zuConstantBufferEvryFrame> blocks;
  for (float x : {1.0f, 2.0f, 3.0f}) {
    // Marks the frame boundary. The current matrices move into the previous rows once per such
    // boundary, and without it all three renderings would belong to one frame.
    pass_->beginFrameSetUp();
    look({x, 0, 0, 1}, {x, 0, -1, 1}, {0, 1, 0, 0});
    blocks.push_back(frame());
  }
  const zuConstantBufferEvryFrame& second = blocks[1];
  const zuConstantBufferEvryFrame& third = blocks[2];
  EXPECT_EQ(std::memcmp(third.prevViewProjection_g, second.viewProjection_g, 64), 0);
  EXPECT_EQ(std::memcmp(third.prevViewInverse_g, second.viewInverse_g, 64), 0);
  // Row 3 of an inverse view matrix is the eye position, so the 2 is the x of the second frame's
  // camera and neither the third's 3 nor the first's 1.
  EXPECT_FLOAT_EQ(untranspose(third.prevViewInverse_g).at(3, 0), 2.0f);
  // A second rendering in the same frame moves nothing.
  const zuConstantBufferEvryFrame again = frame();
  EXPECT_EQ(std::memcmp(again.prevViewProjection_g, second.viewProjection_g, 64), 0);
  EXPECT_EQ(std::memcmp(again.prevViewInverse_g, second.viewInverse_g, 64), 0);
}

TEST_F(FrameValuesTest, EveryPathRenderedInAFrameAdvancesItsOwnPreviousMatrices) {
  const int32_t second = pass_->addRenderPath(device_, false, false);
  ASSERT_GT(second, 0);
  // Selects a path, then sets the size and camera and renders. The two paths use x values far
  // apart, so a previous matrix taken from the wrong path would show.
  auto render = [&](int32_t id, float x) {
    EXPECT_TRUE(pass_->selectRenderPath(device_, id));
    setSize(64, 64, 64, 64);
    look({x, 0, 0, 1}, {x, 0, -1, 1}, {0, 1, 0, 0});
    return frame();
  };
  zuConstantBufferEvryFrame firstA{}, firstB{}, nextA{}, nextB{};
  pass_->beginFrameSetUp();
  firstA = render(0, 1.0f);
  firstB = render(second, 10.0f);
  // Both paths render again in the new frame. If only the first path rendered in a frame moved its
  // history on, the second would fail the comparisons with firstB.
  pass_->beginFrameSetUp();
  nextA = render(0, 2.0f);
  nextB = render(second, 20.0f);
  EXPECT_EQ(std::memcmp(nextA.prevViewProjection_g, firstA.viewProjection_g, 64), 0);
  EXPECT_EQ(std::memcmp(nextB.prevViewProjection_g, firstB.viewProjection_g, 64), 0);
  EXPECT_EQ(std::memcmp(nextB.prevViewInverse_g, firstB.viewInverse_g, 64), 0);
  // A view matrix translates by the negated eye, so -10 stands for the second path's camera at x =
  // 10 in the frame before, although it has since moved to 20.
  EXPECT_FLOAT_EQ(pass_->renderPath(1)->views_[0].previousViewMatrix.at(3, 0), -10.0f);
}

TEST_F(FrameValuesTest, AStillCameraHasNoVelocityAndAHistoryResetUsesTheCurrentFrame) {
  // An oblique view fills the matrices with rounded values. The bitwise comparison then requires
  // the previous rows to match to the last bit, so that a still camera gives a velocity of exactly
  // zero.
  look({1, 2, 3, 1}, {0, 0, 0, 1}, {0, 1, 0, 0});
  pass_->beginFrameSetUp();
  frame();
  pass_->beginFrameSetUp();
  const zuConstantBufferEvryFrame still = frame();
  EXPECT_EQ(std::memcmp(still.prevViewProjection_g, still.viewProjection_g, 64), 0);
  EXPECT_EQ(std::memcmp(still.prevViewInverse_g, still.viewInverse_g, 64), 0);

  // A reset after the camera moved: both previous rows are the current frame's, and the velocity
  // map is cleared to "no motion".
  zuRenderBuffer* velocity = pass_->renderPath(0)->velocityMap_.get();
  ASSERT_NE(velocity, nullptr);
  // The eye moves from x = 1 to x = 5, so the last frame's matrices differ from the current ones.
  // Without the reset the previous rows would still describe x = 1.
  look({5, 2, 3, 1}, {0, 0, 0, 1}, {0, 1, 0, 0});
  pass_->beginFrameSetUp();
  pass_->setHistoryReset(true);
  const zuConstantBufferEvryFrame reset = frame();
  EXPECT_EQ(std::memcmp(reset.prevViewProjection_g, reset.viewProjection_g, 64), 0);
  EXPECT_EQ(std::memcmp(reset.prevViewInverse_g, reset.viewInverse_g, 64), 0);
  const std::vector<uint32_t> texels = readTexels(velocity->attachment(0)->getZvkTexture(), 1, 1);
  EXPECT_EQ(texels[0], 0x80008000u);
}

// ---- Time ------------------------------------------------------------------------------------------------------

TEST_F(FrameValuesTest, TimeAdvancesOncePerFrameAndWrapsEachHourOverTenHours) {
  // Frame times from an uneven source: 1/60 s up to several minutes, for a little over ten hours.
  uint32_t seed = 12345;
  auto nextTicks = [&] {
    // The seed wraps modulo 2^32 as unsigned arithmetic allows. Dropping the low eight bits skips
    // the part of such a generator that repeats soonest. The result runs from 1000 to 20000999
    // ticks, and at 60000 ticks a second that is 1/60 s to about 333 s.
    seed = seed * 1664525u + 1013904223u;
    return int32_t(1000 + (seed >> 8) % 20000000);
  };
  // Ten hours are 2,160,000,000 ticks, more than a signed 32-bit integer holds, so the sum has to
  // be 64 bits wide. The run would also expose a narrower counter in the pass.
  int64_t total = 0;
  int wraps = 0;
  float last = 0.0f;
  int frames = 0;
  // The extra 30,000,000 ticks exceed the longest single step, so at least one block is read after
  // the tenth hour. The run still ends well before the eleventh, which makes the wrap count
  // exactly 10.
  while (total < 10 * 3600 * int64_t(60000) + 30000000) {
    const int32_t ticks = nextTicks();
    pass_->beginFrameSetUp();
    pass_->setFrameTime(ticks);
    const zuConstantBufferEvryFrame b = frame();
    // The block shows the time at the start of the frame, before this frame's ticks are added. The
    // remainder is taken in integers, so no rounding builds up over the hours.
    const double expected = double(total % (3600 * int64_t(60000))) / 60000.0;
    ASSERT_FLOAT_EQ(b.time_g[0], float(double(ticks) / 60000.0)) << frames;
    ASSERT_FLOAT_EQ(b.time_g[1], float(expected)) << frames << " at " << total << " ticks";
    ASSERT_GE(b.time_g[1], 0.0f);
    ASSERT_LT(b.time_g[1], 3600.0f);
    for (const float* field : {b.view_g, b.projection_g, b.viewProjection_g, b.viewInverse_g, b.prevViewProjection_g,
                               b.prevViewInverse_g})
      for (int i = 0; i < 16; ++i) ASSERT_TRUE(std::isfinite(field[i]));
    // A single step is at most about 333 s, far below an hour. The time can therefore wrap at most
    // once per frame, and each wrap shows as a drop.
    if (b.time_g[1] < last) ++wraps;
    last = b.time_g[1];
    // A second rendering in the frame adds nothing: it sees the time after this frame, as will the next.
    if (frames % 50 == 0) {
      // The total has already moved on by this frame's ticks after the first rendering. b and last
      // are left alone, so the extra call does not disturb the wrap count.
      ASSERT_FLOAT_EQ(frame().time_g[1], float(double((total + ticks) % (3600 * int64_t(60000))) / 60000.0));
    }
    total += ticks;
    ++frames;
  }
  EXPECT_EQ(pass_->totalTicks(), total);
  EXPECT_EQ(wraps, 10);
}

// ---- The draw context and the tasks' hand-off ------------------------------------------------------

TEST_F(FrameValuesTest, TheDrawContextTakesTheCameraAndALightViewLookingAlongTheLight) {
  look({1, 2, 3, 1}, {0, 0, 0, 1}, {0, 1, 0, 0});
  const float direction[4] = {1.0f, -1.0f, 0.0f, 0.0f};
  pass_->setLightDirection(direction);
  zuPBRRenderPath* path = pass_->renderPath(0);
  // The box is centred on (0, 1, 0) with its top at y = 2; the light checks below use both
  // numbers.
  const float lo[4] = {-4, 0, -4, 1}, hi[4] = {4, 2, 4, 1};
  std::memcpy(path->sceneMin_, lo, 16);
  std::memcpy(path->sceneMax_, hi, 16);
  pass_->beginFrameSetUp();
  const zuConstantBufferEvryFrame b = frame();
  const zuDrawContext& d = drawContext_;
  EXPECT_EQ(d.frameNumber, uint32_t(pass_->frameNumber()));
  EXPECT_EQ(d.renderStates, &pass_->renderStates());
  expectNear(d.viewMatrix, untranspose(b.view_g), 0.0f, "view");
  expectNear(d.inverseViewMatrix, untranspose(b.viewInverse_g), 0.0f, "inverse view");
  expectNear(d.projectionMatrix, untranspose(b.projection_g), 0.0f, "projection");
  expectNear(zu::sg::zuMatrixMultiply(d.viewMatrix, d.inverseViewMatrix), zuMatrix::identity(), 1e-5f, "V x V^-1");
  EXPECT_EQ(std::memcmp(d.cameraPosition, b.eye_g, 16), 0);
  // The light sits outside the scene box, up-light of its centre, and its view looks along the light.
  float atLight[4], ahead[4];
  transform(d.lightPosition, d.lightViewMatrix, atLight);
  // The direction (1, -1, 0) has length sqrt(2), so one unit along it is (0.7071, -0.7071, 0). In
  // light space that step has to end at z = -1, as it does for a camera looking down -z.
  const float step[4] = {d.lightPosition[0] + 0.70710678f, d.lightPosition[1] - 0.70710678f, d.lightPosition[2], 1};
  transform(step, d.lightViewMatrix, ahead);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(atLight[i], 0.0f, 1e-4f) << i;
  EXPECT_NEAR(ahead[2], -1.0f, 1e-4f);
  // Going back from the centre against the light gives points (-s, 1 + s, 0), so y - 1 has to
  // equal -x. The next check places the light above the top of the box.
  EXPECT_NEAR(d.lightPosition[1] - 1.0f, -(d.lightPosition[0]), 1e-4f);   // on the light's line through (0, 1, 0)
  EXPECT_GT(d.lightPosition[1], 2.0f);
  expectNear(zu::sg::zuMatrixMultiply(d.lightViewMatrix, d.inverseLightViewMatrix), zuMatrix::identity(), 1e-5f,
             "Lv x Lv^-1");
  // The one cascade covers what the camera sees of the scene box (the aim point inside it), and its
  // depth starts at the box's side toward the light: no corner lies in front of depth 0.
  const zuMatrix cascade = zu::sg::zuMatrixMultiply(d.lightViewMatrix, d.lightToCascadeMatrix);
  const float aim[4] = {0, 0, 0, 1};
  float aimClip[4];
  transform(aim, cascade, aimClip);
  EXPECT_LE(std::fabs(aimClip[0]), 1.0f);
  EXPECT_LE(std::fabs(aimClip[1]), 1.0f);
  EXPECT_GE(aimClip[2], 0.0f);
  EXPECT_LE(aimClip[2], 1.0f);
  float nearest = INFINITY;
  for (int corner = 0; corner < 8; ++corner) {
    // Bits 0, 1 and 2 of the index choose the high side in x, y and z. Corner 5, for example, is
    // (4, 0, 4).
    const float p[4] = {corner & 1 ? hi[0] : lo[0], corner & 2 ? hi[1] : lo[1], corner & 4 ? hi[2] : lo[2], 1};
    float clip[4];
    transform(p, cascade, clip);
    nearest = std::min(nearest, clip[2]);
  }
  // The nearest corner has to lie at 0 from both sides. A negative value would put part of the box
  // in front of the cascade, and a positive one would waste depth range.
  EXPECT_NEAR(nearest, 0.0f, 1e-4f);
}

TEST_F(FrameValuesTest, TheDepthTasksGetTheScaledDepthProjectionAndTheLastFramesCamera) {
  RecordingTask* depth = installTask(4);
  RecordingTask* culling = installTask(23);
  pass_->setFieldOfView(1.0f, 0);
  pass_->setClipDistances(0.5f, 200.0f);
  setSize(200, 100, 256, 128);
  pass_->beginFrameSetUp();
  frame();
  // The field of view changes between the frames so that the old and new camera vectors differ,
  // with tan(0.5) against tan(0.4). Otherwise a mix-up of the two would go unnoticed.
  pass_->setFieldOfView(0.8f, 0);
  look({0, 1, 0, 1}, {0, 1, -1, 1}, {0, 1, 0, 0});
  pass_->beginFrameSetUp();
  const zuConstantBufferEvryFrame b = frame();
  ASSERT_EQ(depth->depthCalls, 2);
  EXPECT_TRUE(depth->initialized());
  EXPECT_EQ(std::memcmp(depth->depthPreviousViewInverse, b.prevViewInverse_g, 64), 0);
  // The camera vector of the frame before, then this frame's stored for the next one.
  const float before[4] = {std::tan(0.5f), 2.0f, 0.5f, 200.0f};
  EXPECT_EQ(std::memcmp(depth->depthPreviousCamera, before, 16), 0);
  const float now[4] = {std::tan(0.4f), 2.0f, 0.5f, 200.0f};
  EXPECT_EQ(std::memcmp(pass_->renderPath(0)->previousCamera_, now, 16), 0);
  // The depth task gets the render size, not the 256 x 128 reserve size.
  EXPECT_EQ(depth->depthSize, (std::vector<uint32_t>{200, 100}));

  zuMatrix scaled;
  zuMakePerspectiveScaledDepthUpright(&scaled, 0.8f, 2.0f, 0.5f, 200.0f);
  const zuMatrix V = untranspose(b.view_g);
  expectNear(untranspose(depth->depthViewScaled), zu::sg::zuMatrixMultiply(V, scaled), 1e-6f, "V x M2");
  expectNear(untranspose(culling->cullingView), V, 0.0f, "culling view");
  expectNear(untranspose(culling->cullingScaled), scaled, 0.0f, "culling projection");
  // The scaled depth (before the division by w) runs linearly from 0 at near to 1 at far.
  for (const auto& [z, want] : {std::pair{-0.5f, 0.0f}, {-100.25f, 0.5f}, {-200.0f, 1.0f}}) {
    const float p[4] = {0, 0, z, 1};
    float clip[4];
    transform(p, scaled, clip);
    // The expected value is (-z - near) / (far - near). At z = -100.25 that is 99.75 / 199.5 =
    // 0.5, and no division by w is involved.
    EXPECT_NEAR(clip[2], want, 1e-5f) << z;
    EXPECT_FLOAT_EQ(clip[3], -z);
  }
}

TEST(PerspectiveScaledDepth, TheUprightFormTurnsTheYScaleBack) {
  zuMatrix flipped, upright;
  zuMakePerspectiveScaledDepth(&flipped, 1.2f, 1.5f, 1.0f, 11.0f);
  zuMakePerspectiveScaledDepthUpright(&upright, 1.2f, 1.5f, 1.0f, 11.0f);
  const float c = std::tan((3.14159265f - 1.2f) / 2);
  // With near 1 and far 11 the depth scale is -1 / 10 and the offset -near / 10, so both are -0.1.
  // The -1 in the third row copies -z into w.
  const float rows[16] = {c / 1.5f, 0, 0, 0, 0, c, 0, 0, 0, 0, -0.1f, -1, 0, 0, -0.1f, 0};
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(upright.m[i], rows[i], 1e-6f) << i;
    // Element 5 is the y scale at (1, 1), the only one in which the two forms differ.
    EXPECT_NEAR(flipped.m[i], i == 5 ? -rows[i] : rows[i], 1e-6f) << i;
  }
}

TEST_F(FrameValuesTest, EachEffectUpdateAdvancesTheCounterFrom128) {
  EXPECT_EQ(pass_->effectUpdateCounter(), 128u);
  pass_->updateEffectFromView();
  pass_->updateEffectFromView();
  EXPECT_EQ(pass_->effectUpdateCounter(), 130u);
}

// ---- The post-effect block -----------------------------------------------------------------------------

zuPostEffectRecord record(const std::vector<uint8_t>& block, int32_t slot) {
  return zuPostEffectPS::read(block.data(), slot);
}
bool isZero(const zuPostEffectRecord& r) {
  static const zuPostEffectRecord zero{};
  // Compares all bytes of the record, so a write to any of the three parameter rows counts. A
  // negative zero would count as well.
  return std::memcmp(&r, &zero, sizeof r) == 0;
}

TEST_F(FrameValuesTest, WithEveryEffectOffOnlyTheScreenSpaceGammaAndToneMapSlotsAndTheShaftAreWritten) {
  installTask(zuPBRRenderingPass::kLightShaftTask, 27);
  pass_->setExposure(0.7f);
  pass_->setGamma(2.4f);
  pass_->setSSAOColorBlendRatio(0.3f);
  const std::vector<uint8_t> block = postEffects();
  // The uploaded bytes have to match the pass's own copy over the whole block, which rules out a
  // partial upload before single slots are looked at.
  ASSERT_EQ(std::memcmp(block.data(), pass_->postEffectParams(), block.size()), 0);
  // Visits all the slots, not just the expected ones, so a write to the wrong slot or by an effect
  // that is off fails here.
  for (int32_t slot = 0; slot < zuPostEffectPS::kRecordCount; ++slot) {
    const zuPostEffectRecord r = record(block, slot);
    if (slot == zuPostEffectPS::kScreenSpace) {
      // The blend ratio is written even with SSAO off. The first component is a flag that turns 1
      // while screen-space reflections run, as a later test shows.
      const float want[4] = {0.0f, 0.3f, 0.0f, 0.0f};
      EXPECT_EQ(std::memcmp(r.param0, want, 16), 0);
    } else if (slot == zuPostEffectPS::kGamma || slot == zuPostEffectPS::kToneMap) {
      const float want[4] = {0.7f, 2.4f, 0.0f, 0.0f};
      EXPECT_EQ(std::memcmp(r.param0, want, 16), 0) << slot;
    } else if (slot == 27) {
      EXPECT_EQ(r.param2[3], 1.0f);   // the light shaft's own
    } else {
      EXPECT_TRUE(isZero(r)) << "slot " << slot;
    }
  }
}

// Bloom and lens flare on, with the flare's halo and offset.
void flare(InspectedPass& p, float halo, float offset) {
  // Both switches are needed, because the flare's slot stays empty while bloom is off. Halo and
  // offset are entries 2 and 3 of the bloom values.
  p.setSwitch(zuPassSwitch::BLOOM, true);
  p.setSwitch(zuPassSwitch::LENS_FLARE, true);
  const float values[7] = {0.0f, 0.0f, halo, offset, 0.0f, 0.0f, 0.0f};
  p.setBloomValues(values);
}

TEST_F(FrameValuesTest, TheSlotsThePassWritesBySwitchAndViewKind) {
  // Each row configures a fresh pass, names one slot and gives the four floats expected in its
  // param0. An empty want means that the slot has to stay zero.
  struct Row {
    const char* what;
    std::function<void(InspectedPass&)> set;
    int32_t slot;
    float want[4];
  };
  const Row rows[] = {
      {"lens flare at 1920 x 1080 in 2048 x 2048",
       [](InspectedPass& p) {
         // The last two values are half the render size over half the reserve size, so 960 / 1024
         // = 0.9375 here.
         p.width_ = 1920, p.height_ = 1080, p.reserveWidth_ = 2048, p.reserveHeight_ = 2048;
         flare(p, 0.4f, 0.6f);
       },
       zuPostEffectPS::kLensFlare, {0.4f, 0.6f, 960.0f / 1024.0f, 540.0f / 1024.0f}},
      {"odd sizes halve as integers",
       [](InspectedPass& p) {
         // 321 and 181 halve to 160 and 90, giving 0.625 and 0.703125. Halving in floats would
         // give 160.5 / 256 and fail the exact comparison.
         p.width_ = 321, p.height_ = 181, p.reserveWidth_ = 512, p.reserveHeight_ = 256;
         flare(p, 0.0f, 0.0f);
       },
       zuPostEffectPS::kLensFlare, {0.0f, 0.0f, 160.0f / 256.0f, 90.0f / 128.0f}},
      {"lens flare without bloom", [](InspectedPass& p) { p.setSwitch(zuPassSwitch::LENS_FLARE, true); },
       zuPostEffectPS::kLensFlare, {}},
      {"lens dirt",
       [](InspectedPass& p) {
         p.setSwitch(zuPassSwitch::BLOOM, true);
         p.setLensDirt(true, 1.5f, 0);
       },
       zuPostEffectPS::kLensDirt, {1.5f, 0, 0, 0}},
      {"SRAA in the normal view",
       [](InspectedPass& p) {
         p.setSRAA(2.0f, 3.0f, true);
       },
       zuPostEffectPS::kSRAA, {2.0f, 3.0f, 0, 0}},
      {"SRAA's edge view",
       [](InspectedPass& p) {
         // Render kind 33 sends the same two SRAA values to the edge slot. The row after this one
         // checks that the filter's slot is then left empty.
         p.setRenderKind(33, 0, 0);
         p.setSRAA(2.0f, 3.0f, true);
       },
       zuPostEffectPS::kSRAAEdge, {2.0f, 3.0f, 0, 0}},
      {"the edge view leaves the filter's slot",
       [](InspectedPass& p) {
         p.setRenderKind(33, 0, 0);
         p.setSRAAEnabled(true);
       },
       zuPostEffectPS::kSRAA, {}},
      {"the id view's value", [](InspectedPass& p) { p.setRenderKind(21, 0, 0), p.setIdViewValue(7); },
       zuPostEffectPS::kObjectIdView, {7.0f, 0, 0, 0}},
      {"the id view with value 0", [](InspectedPass& p) { p.setRenderKind(21, 0, 0); }, zuPostEffectPS::kObjectIdView, {}},
      {"another view writes no gamma", [](InspectedPass& p) { p.setRenderKind(1, 0, 0); }, zuPostEffectPS::kGamma, {}},
      {"colour picking",
       [](InspectedPass& p) {
         p.width_ = 300, p.height_ = 100, p.reserveWidth_ = 512, p.reserveHeight_ = 128;
         // The record holds the pick position as a fraction of the reserve size: 0.5 x 300 = 150
         // over 512, and 0.25 x 100 = 25 over 128.
         p.setColorPicking(true);
         p.setPickerUV(0.5f, 0.25f);
       },
       zuPostEffectPS::kColorPick, {150.0f / 512.0f, 25.0f / 128.0f, 0, 0}},
      {"object-id picking",
       [](InspectedPass& p) {
         p.width_ = 300, p.height_ = 100, p.reserveWidth_ = 512, p.reserveHeight_ = 128;
         p.setObjectIdPick(true);
         // At (1, 1) the record holds the full 300 / 512 and 100 / 128. The integer position
         // handed to the picker task is a separate value and stops at the last pixel.
         p.setPickerUV(1.0f, 1.0f);
       },
       zuPostEffectPS::kObjectIdPick, {300.0f / 512.0f, 100.0f / 128.0f, 0, 0}},
      {"histogram",
       [](InspectedPass& p) {
         p.setHistogram(true, -2.0f, 3.0f);
       },
       zuPostEffectPS::kHistogram, {-2.0f, 3.0f, 0, 0}},
      {"cube capture: gamma 1", [](InspectedPass& p) { p.setGamma(2.2f), p.cubeCaptureRunning_ = 1; },
       zuPostEffectPS::kGamma, {0.5f, 1.0f, 0, 0}},
      {"cube capture: no tone-map constant", [](InspectedPass& p) { p.cubeCaptureRunning_ = 1; },
       zuPostEffectPS::kToneMap, {}},
      {"cube capture: the face's clamp", [](InspectedPass& p) { p.cubeCaptureRunning_ = 1; },
       zuPostEffectPS::kCubeFaceToneMap, {4.0f, 0, 0, 0}},
      {"cube capture: no lens flare",
       [](InspectedPass& p) {
         // Bloom, flare and lens dirt are all switched on, so the empty slot can only come from
         // the running capture.
         p.cubeCaptureRunning_ = 1;
         flare(p, 1.0f, 1.0f);
         p.setLensDirt(true, 1.0f, 0);
       },
       zuPostEffectPS::kLensFlare, {}},
      {"cube capture: no lens dirt",
       [](InspectedPass& p) {
         p.cubeCaptureRunning_ = 1;
         p.setSwitch(zuPassSwitch::BLOOM, true);
         p.setLensDirt(true, 1.0f, 0);
       },
       zuPostEffectPS::kLensDirt, {}},
  };
  for (const Row& row : rows) {
    // A new pass for each row keeps switches and view kinds from leaking into the next one. Tasks
    // installed in the old pass would go with it.
    pass_ = std::make_unique<InspectedPass>();
    ASSERT_TRUE(pass_->initialize({device_, 256, 32, 0.5f, 64, 64}));
    setSize(64, 64, 64, 64);
    pass_->setExposure(0.5f);
    row.set(*pass_);
    const std::vector<uint8_t> block = postEffects();
    const zuPostEffectRecord r = record(block, row.slot);
    // A bitwise comparison works because the divisors are powers of two, so these quotients are
    // exact in floating point.
    EXPECT_EQ(std::memcmp(r.param0, row.want, 16), 0)
        << row.what << ": " << r.param0[0] << " " << r.param0[1] << " " << r.param0[2] << " " << r.param0[3];
    // The 32 bytes run from param1 through param2, so the rest of the record has to stay zero in
    // every row.
    EXPECT_EQ(std::memcmp(r.param1, zuPostEffectRecord{}.param1, 32), 0) << row.what;
  }
}

// The subsurface blur's two records, written while the pass's switch is on: the width and the blur
// limit, and the diffuse light's viewport over its texture (48 x 40 of 64 x 64 here).
TEST_F(FrameValuesTest, TheSubsurfaceRecordsWhileThePassSwitchIsOn) {
  pass_ = std::make_unique<InspectedPass>();
  ASSERT_TRUE(pass_->initialize({device_, 256, 32, 0.5f, 48, 40}));
  pass_->setSSS(0.02f, 0.004f);
  // The values are already set at this point, so the zero record shows that the switch alone
  // decides whether they are written.
  EXPECT_TRUE(isZero(record(postEffects(), zuPostEffectPS::kSubsurfaceX)));
  pass_->setSwitch(zuPassSwitch::SSS, true);
  const std::vector<uint8_t> block = postEffects();
  zuRenderBuffer* lighting = pass_->toolkitResources()->renderTarget(3);
  // These checks pin down the sizes behind the expected record: a 48 x 40 viewport in a 64 x 64
  // texture. If the allocation changed, they would fail before the less obvious comparison below.
  ASSERT_EQ(lighting->getViewportWidth(), 48u);
  ASSERT_EQ(lighting->attachment(0)->getWidth(), 64u);
  ASSERT_EQ(lighting->attachment(0)->getHeight(), 64u);
  // The limit comes before the width, the reverse of the setter's order. The second row holds the
  // viewport's extent, 48 / 64 and 40 / 64, and then its last texel, 47 / 64 and 39 / 64. Both
  // blur directions get the same record.
  const zuPostEffectRecord want{{0.004f, 0.02f, 0, 0}, {48 / 64.0f, 40 / 64.0f, 47 / 64.0f, 39 / 64.0f}, {}};
  for (int32_t slot : {zuPostEffectPS::kSubsurfaceX, zuPostEffectPS::kSubsurfaceY}) {
    const zuPostEffectRecord r = record(block, slot);
    EXPECT_EQ(std::memcmp(&r, &want, sizeof r), 0) << slot << ": " << r.param0[0] << " " << r.param0[1] << " "
                                                      << r.param1[0] << " " << r.param1[1] << " " << r.param1[2]
                                                      << " " << r.param1[3];
  }
}

// The picker's texel positions lie inside the render size whatever (u, v) the host set: u and v are
// clamped to [0, 1) with NaN as 0 before they are turned into pixels.
TEST_F(FrameValuesTest, ThePickPositionsStayInsideTheRenderSizeForUAndVBelowZeroAtOneAndNaN) {
  RecordingTask* picker = installTask(6);
  setSize(300, 100, 512, 128);
  pass_->setColorPicking(true);
  pass_->setObjectIdPick(true);
  const float nan = std::nanf("");
  // The row (1, 1) stops at (299, 99), the last pixel of 300 x 100. The last row mixes NaN with 1
  // to show that u and v are clamped independently.
  const struct {
    float u, v;
    int32_t x, y;
  } rows[] = {{0.5f, 0.25f, 150, 25}, {-1.0f, -1.0f, 0, 0}, {nan, nan, 0, 0}, {1.0f, 1.0f, 299, 99}, {nan, 1.0f, 0, 99}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.u) + ", " + std::to_string(r.v));
    // The recorder appends, so positions from the row before would otherwise still be in the list.
    picker->pickSizes.clear();
    pass_->setPickerUV(r.u, r.v);
    postEffects();
    // The colour pick and the object-id pick each make one call, numbered 0 and 1, and both get
    // the same pixel.
    EXPECT_EQ(picker->pickSizes, (std::vector<std::vector<int32_t>>{{0, r.x, r.y}, {1, r.x, r.y}}));
  }
}

TEST_F(FrameValuesTest, TheTasksThatWriteTheirOwnSlotsAndTheirInputs) {
  RecordingTask* ssao = installTask(33, 40);
  RecordingTask* ssr = installTask(35, 41);
  RecordingTask* blur = installTask(3, 42);
  RecordingTask* picker = installTask(6);
  const float settings[8] = {2, 3, 4, 5, 6, 7, 8, 9};
  pass_->setSSAOSettings(settings);
  // Odd sizes show which size each task gets and how it is rounded. The blur gets 150 x 49, halved
  // as integers, the picker truncates 150.5 and 49.5, and the reflections get the 512 x 128
  // reserve size.
  setSize(301, 99, 512, 128);
  for (zuPassSwitch on : {zuPassSwitch::SSAO, zuPassSwitch::SS_REFRACTION, zuPassSwitch::BLOOM, zuPassSwitch::LENS_FLARE})
    pass_->setSwitch(on, true);
  pass_->setColorPicking(true);
  pass_->setObjectIdPick(true);
  pass_->setPickerUV(0.5f, 0.5f);
  pass_->renderPath(0)->ssrResultIndex_ = 3;
  pass_->setSsrHistoryReset(true);
  ASSERT_TRUE(pass_->isSSRAvailable_());
  std::vector<uint8_t> block = postEffects();
  EXPECT_EQ(std::memcmp(ssao->ssaoSettings, settings, 32), 0);
  EXPECT_EQ(ssr->ssr, (std::vector<float>{512, 128, 3, 1}));
  EXPECT_EQ(blur->halfSize, (std::vector<uint32_t>{150, 49}));
  EXPECT_EQ(picker->pickSizes, (std::vector<std::vector<int32_t>>{{0, 150, 49}, {1, 150, 49}}));
  // Each task was given its own record number, so a marker in all three records shows that each of
  // them ran and wrote to its own place.
  for (int32_t slot : {40, 41, 42}) EXPECT_EQ(record(block, slot).param2[3], 1.0f) << slot;
  EXPECT_EQ(record(block, zuPostEffectPS::kScreenSpace).param0[0], 1.0f);

  // The ez rendering mode runs neither SSAO nor reflections; the path without its results has none.
  pass_->setEzRenderingMode(true);
  block = postEffects();
  // The counts stay at 1 from the first block, so neither task was called in this mode. The flag
  // in the screen-space slot drops to 0 along with them.
  EXPECT_EQ(ssao->writes, 1);
  EXPECT_EQ(ssr->writes, 1);
  EXPECT_EQ(record(block, zuPostEffectPS::kScreenSpace).param0[0], 0.0f);
  pass_->setEzRenderingMode(false);
  pass_->bufferCaptureEnabled_ = 1;   // a capture keeps the full frame
  block = postEffects();
  EXPECT_EQ(ssr->writes, 2);
  pass_->bufferCaptureEnabled_ = 0;
  // Reflections need the previous frame's depth. Without it the switch alone is not enough: the
  // task is not called and the flag stays 0.
  pass_->renderPath(0)->previousDepth_ = nullptr;
  EXPECT_FALSE(pass_->isSSRAvailable_());
  block = postEffects();
  EXPECT_EQ(ssr->writes, 2);
  EXPECT_EQ(record(block, zuPostEffectPS::kScreenSpace).param0[0], 0.0f);
}

TEST_F(FrameValuesTest, WithShadowsFrozenTheLastUnfrozenShadowBlockIsUploaded) {
  std::vector<uint8_t> first(kShadowBlockSize), later(kShadowBlockSize);
  // The two patterns differ in every byte, since i * 7 + 1 and 255 - i are never equal modulo 256.
  // A block mixed from both would match neither.
  for (uint32_t i = 0; i < kShadowBlockSize; ++i) first[i] = uint8_t(i * 7 + 1), later[i] = uint8_t(255 - i);
  std::memcpy(pass_->shadowBlock(), first.data(), kShadowBlockSize);
  // Asking for the unfrozen block also stores it as the kept copy, which the frozen calls below
  // return.
  postEffects(pass_->frameShadowBlock_(false));
  EXPECT_EQ(shadowBytes(), first);
  // Frozen frames: whatever this frame's block holds, the kept one goes up.
  std::memcpy(pass_->shadowBlock(), later.data(), kShadowBlockSize);
  postEffects(pass_->frameShadowBlock_(true));
  EXPECT_EQ(shadowBytes(), first);
  // A second frozen frame shows that the first did not replace the kept copy with the current
  // block.
  postEffects(pass_->frameShadowBlock_(true));
  EXPECT_EQ(shadowBytes(), first);
  // Once unfrozen, the current contents go up again at once, although they were written while the
  // shadows were frozen.
  postEffects(pass_->frameShadowBlock_(false));
  EXPECT_EQ(shadowBytes(), later);
}

TEST_F(FrameValuesTest, GlareValuesAndANewTypeRaisingTheRebuildFlag) {
  RecordingTask* glare = installTask(19);
  pass_->setGlareType(2);
  EXPECT_TRUE(glare->initialized());
  EXPECT_EQ(glare->type, 2);
  // exchange(0) reads the flag and clears it in one step, as a consumer would. The check after
  // setting the same type again then sees only a newly raised flag.
  EXPECT_EQ(glare->rebuild.exchange(0), 1);
  pass_->setGlareType(2);
  EXPECT_EQ(glare->rebuild.load(), 0);
  pass_->setGlareScale(0.25f);
  pass_->setGlareBrightScale(3.0f);
  EXPECT_EQ(glare->scale, 0.25f);
  EXPECT_EQ(glare->brightScale, 3.0f);
}

TEST_F(FrameValuesTest, SSAOSettingsStartAtTheirDefaultsAndAreReplacedWhole) {
  const float defaults[8] = {1.0f, 1.0f, 1.0f, 15.0f, 0.3f, 0.1f, 1.0f, 1.0f};
  float got[8] = {};
  pass_->getSSAOSettings(got);
  EXPECT_EQ(std::memcmp(got, defaults, 32), 0);
  // Four entries differ from the defaults, at indices 0, 1, 6 and 7, so both ends of the array
  // have to be copied for the comparison to pass.
  const float values[8] = {0.5f, 2.0f, 1.0f, 15.0f, 0.3f, 0.1f, 4.0f, 0.05f};
  pass_->setSSAOSettings(values);
  pass_->getSSAOSettings(got);
  EXPECT_EQ(std::memcmp(got, values, 32), 0);
}

}  // namespace
}  // namespace gfx::testing
