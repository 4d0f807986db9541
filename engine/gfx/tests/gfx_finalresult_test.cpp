// The final result on the software GPU: what each view kind draws (as the recorded commands show
// it), the double-buffer steps, the capture step and the output copy, the lazy pipelines and the
// view whose pipeline cannot be built, and each view's picture against values computed here from a
// small G-buffer written pixel by pixel.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_posteffect_util.h"
#include "engine/zvk/src/dx11/zvk_dx11_commandbufferdx11.h"
#include "zu/gfx/buffer.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/finalresult.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"
#include "zu/pack/packformat.h"

namespace gfx::testing {
namespace {

// Several scene patterns lean on this size: x * 4 peaks at 63 * 4 = 252 and (x + y) * 2 at 252, so
// they still fit a byte, and 255 - x * 4 stays at 3 or above. A larger size would wrap them and
// repeat values across the picture.
constexpr uint32_t kSize = 64;
constexpr zvkFormat F32 = zvkFormat::R32G32B32A32_FLOAT;
using Kind = zvk::CommandKind;

// One texel as four floats, used both for the inputs and for the expected pictures.
struct Rgba {
  float v[4];
};

// The frame block's values the views read: a camera at (1, 2, 8) turned 30 degrees about y, a
// vertical field of view of 60 degrees, linear depth from 0.5 to 50.
struct Camera {
  float view[16] = {};      // row-vector matrix, [row * 4 + column]
  float inverse[16] = {};
  float fov = 1.04719755f, aspect = 1.0f, nearZ = 0.5f, farZ = 50.0f;
  // Builds the view matrix and its inverse together. The rotation is orthonormal, so its transpose
  // inverts it and no general matrix inversion is needed.
  Camera() {
    const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
    const float r[3][3] = {{c, 0, s}, {0, 1, 0}, {-s, 0, c}};   // rows of R: view = (p - eye) R
    const float eye[3] = {1.0f, 2.0f, 8.0f};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        view[i * 4 + j] = r[i][j];
        inverse[i * 4 + j] = r[j][i];
      }
    for (int j = 0; j < 3; ++j) {
      // Translation of a row-vector view matrix, -eye * R. With c = 0.866 and s = 0.5 it comes to
      // about (3.134, -2, -7.428). The inverse simply carries the eye in the same row.
      view[12 + j] = -(eye[0] * r[0][j] + eye[1] * r[1][j] + eye[2] * r[2][j]);
      inverse[12 + j] = eye[j];
    }
    view[15] = inverse[15] = 1.0f;
  }
  // The 576-byte block: each matrix stored transposed (stored row k is column k).
  std::vector<float> block() const {
    // Offsets are written as bytes divided by 4, so they can be compared with the block's byte
    // layout. Whatever isn't written below stays zero.
    std::vector<float> b(576 / 4, 0.0f);
    for (int k = 0; k < 4; ++k)
      for (int j = 0; j < 4; ++j) {
        // Swapping the indices does the transpose: the translation view[12..14] lands in the last
        // column, at b[3], b[7] and b[11]. b[3] is then about 3.134, and the inverse's b[51] is
        // the eye's x, 1.
        b[0 / 4 + k * 4 + j] = view[j * 4 + k];
        b[192 / 4 + k * 4 + j] = inverse[j * 4 + k];
      }
    const float sizes[8] = {float(kSize), float(kSize), 1.0f / kSize, 1.0f / kSize,
                            float(kSize), float(kSize), 1.0f / kSize, 1.0f / kSize};
    std::memcpy(&b[384 / 4], sizes, sizeof sizes);
    // Values derived from the camera, which have to agree with it: 1 / (50 - 0.5) is about 0.0202
    // and tan(30 degrees) about 0.577. worldPos and viewDistance in the picture test use the same
    // field of view and range.
    const float camera[4] = {fov, aspect, nearZ, farZ}, pre[4] = {1.0f / (farZ - nearZ), std::tan(fov / 2), 0, 1};
    std::memcpy(&b[448 / 4], camera, sizeof camera);
    std::memcpy(&b[480 / 4], pre, sizeof pre);
    return b;
  }
};

// Depth of field: focus at 10, sharp band 2 either side, full blur 5 further on.
constexpr float kDof[6] = {10.0f, 2.0f, 5.0f, 0.04f, 64.0f, 64.0f};

// The G-buffer and the other inputs, pixel by pixel.
struct Scene {
  // Record 0 plus four draws. The GPU buffers in SetUp take their element counts from this, and
  // stored() spreads the pixels over 1 to kRecords - 1.
  static constexpr uint32_t kRecords = 5;
  // Draw records by number (0 reserved): kind, light layer, mask; and each draw's colour word (red in
  // the top byte).
  const uint32_t records[kRecords][3] = {{0, 0, 0}, {0, 0, 0x8 | 0x800}, {5, 0, 0x0}, {0, 0, 0x8}, {5, 0, 0x800 | 0x8}};
  // The id view's expectation takes the three upper bytes as red, green and blue and ignores the
  // lowest one.
  const uint32_t colors[kRecords] = {0, 0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0x80402000u};
  // Set in SetUp from the format the holder picks for this device. upload() encodes the normals by
  // it and storedNormal() decodes by it, so the two must see the same value.
  bool unormNormals = false;

  // Cycles through the combinations of bits 2 and 4, which the mask and lighting views test. Pixel
  // (1, 2) gives 3 * 2 = 6, both bits set.
  static uint32_t flags(uint32_t x, uint32_t y) { return (x + y) % 4 * 2; }   // 0, 2, 4, 6
  // Each fifth column is left undrawn (0); the rest takes draws 1 to 4 in 8 x 8 blocks. Pixel (17,
  // 9) gives 1 + (2 + 1) % 4 = 4.
  static uint32_t stored(uint32_t x, uint32_t y) { return x % 5 == 0 ? 0u : 1u + (x / 8 + y / 8) % (kRecords - 1); }
  static uint8_t albedo(uint32_t x, uint32_t y, int c) { return uint8_t(c == 0 ? x * 4 : c == 1 ? y * 4 : 128); }
  // The channels follow different patterns, so a view that picked the wrong one would show. The
  // expectations read channel 0 as static occlusion, 1 as roughness and 2 as metallic.
  static uint8_t surface(uint32_t x, uint32_t y, int c) {
    return uint8_t(c == 0 ? x * 4 : c == 1 ? y * 4 : c == 2 ? (x + y) * 2 : 255 - x * 4);
  }
  // The pixel's index over 4096: each pixel has its own depth, from 0 up to just below 1, and a
  // float holds it exactly.
  static float depth(uint32_t x, uint32_t y) { return (float(x) + float(kSize) * float(y)) / float(kSize * kSize); }
  // A normal leaning with the pixel; none on column 1.
  static void normal(uint32_t x, uint32_t y, float n[3]) {
    // With signed storage this zero vector has no length to work with, which takes the
    // tangent-space expectation into its (0.5, 0.5, 1) branch.
    if (x == 1) {
      n[0] = n[1] = n[2] = 0.0f;
      return;
    }
    // The lean is zero at pixel (32, 32), giving (0, 0, 1), and takes both signs around it.
    // Dividing by the length makes a unit vector, which keeps the byte encodings in range.
    const float a = (float(x) - 32.0f) / 40.0f, b = (float(y) - 32.0f) / 40.0f;
    const float l = std::sqrt(a * a + b * b + 1.0f);
    n[0] = a / l, n[1] = b / l, n[2] = 1.0f / l;
  }
  // Components lie in -1 to 1, so the result is -127 to 127 and -128 doesn't occur.
  static int8_t snorm(float v) { return int8_t(std::lround(v * 127.0f)); }
  // Alpha is 0.5 on purpose: a plain copy keeps it and the capture step turns it into 1, so the
  // two can be told apart. Multiples of 1/64 are also exact as half floats.
  static Rgba source(uint32_t x, uint32_t y) { return {{x / 64.0f, y / 64.0f, 0.25f, 0.5f}}; }
  static float ssao(uint32_t x, uint32_t y) { return float(x * y) / 4096.0f; }
  static float shadow(uint32_t x, uint32_t y) { return float(x + y) / 128.0f; }
  static Rgba diffuse(uint32_t x, uint32_t y) { return {{float(x) / 128.0f, 0.25f, float(y) / 64.0f, 1.0f}}; }
  // Set against diffuse() so that the difference changes sign: red is 0.3 against x / 128, which
  // goes below zero from x = 39 on and exercises the specular view's clamp. Blue rises above 1, up
  // to 63 / 32.
  static Rgba specular(uint32_t x, uint32_t y) { return {{0.3f, float(y) / 128.0f, float(x) / 32.0f, 1.0f}}; }
  // The 7s must not reach the picture: the velocity view is expected to write 0 and 1 in those
  // channels.
  static Rgba velocity(uint32_t x, uint32_t y) { return {{float(x) / 32.0f - 1.0f, 0.5f - float(y) / 64.0f, 7, 7}}; }
  static Rgba emissive(uint32_t x, uint32_t y) { return {{0.75f, float(x + y) / 128.0f, 0.125f, 0.5f}}; }

  // The stored normal as the shaders read it.
  Rgba storedNormal(uint32_t x, uint32_t y) const {
    // Repeats the rounding of upload() and then decodes, so the comparison doesn't carry the 8-bit
    // error. At pixel (0, 32) x is about -0.625: signed storage gives -79 / 127 = -0.622, unsigned
    // 48 / 255 = 0.188. The unsigned value is left in 0 to 1, not expanded back.
    float n[3];
    normal(x, y, n);
    Rgba out{{0, 0, 0, 0}};
    for (int c = 0; c < 3; ++c)
      out.v[c] = unormNormals ? float(uint8_t(std::lround((n[c] * 0.5f + 0.5f) * 255.0f))) / 255.0f
                              : std::max(float(snorm(n[c])) / 127.0f, -1.0f);
    return out;
  }
  // The post-effect mask of the pixel's draw (0 where nothing was drawn).
  uint32_t mask(uint32_t x, uint32_t y) const { return records[stored(x, y)][2]; }
  // Undrawn pixels fall on record 0, whose kind is 0, so they don't count as kind 5 in the ambient
  // view.
  uint32_t kind(uint32_t x, uint32_t y) const { return records[stored(x, y)][0]; }
};

// Fills a tightly packed, row-by-row image of four half floats a texel by calling texel for each
// pixel. Channel 3 of pixel (2, 1) lands at (64 + 2) * 4 + 3 = 267. The result suits textures of
// that format alone.
std::vector<uint16_t> halves(const std::function<Rgba(uint32_t, uint32_t)>& texel) {
  std::vector<uint16_t> out(size_t(kSize) * kSize * 4);
  for (uint32_t y = 0; y < kSize; ++y)
    for (uint32_t x = 0; x < kSize; ++x)
      for (int c = 0; c < 4; ++c) out[(y * kSize + x) * 4 + c] = zuFloatToHalf(texel(x, y).v[c]);
  return out;
}

// Holds one final result wired to a real state set, resource holder and input textures. Tests go
// through run(), which refills the inputs, records the test's commands, waits for the GPU and
// hands back what was recorded; the textures can then be read.
class FinalResultTest : public GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    // The state set and the holder come first because task_.initialize() is given pointers to
    // both. ASSERT stops the set-up at the first failure.
    ASSERT_TRUE(states_.create(device_));
    ASSERT_TRUE(holder_.create(device_, kSize, kSize, 1.0f, 0.5f, 64, 64, 16));
    // Has to be settled before the first run(), as upload() encodes the normals by it.
    scene_.unormNormals = zuToolkitResourceHolder::gbufferNormalFormat(device_) == zvkFormat::R8G8B8A8_UNORM;
    ASSERT_TRUE(task_.initialize(device_, &states_, &holder_));
    // Full floats here and in dst_ let the output copy be compared to within 1e-6, which a
    // half-float target couldn't promise.
    source_ = texture(F32, "source");
    velocity_ = texture(F32, "velocity");
    dst_ = std::make_unique<zuRenderBuffer>();
    dst_->create(device_, 1, kSize, kSize, kSize, kSize, &F32, nullptr, 0, 1, 1, 0, 0, 0, zuSIZE_RULE_FIXED, 1.0f,
                 nullptr, 0, false);
    // 32 bytes a record: upload() writes eight 32-bit words for each and fills the first three.
    drawParams_ = device_->createBuffer({zvkBUFFER_DESC_CODE, 32, Scene::kRecords, zvkBufferUsage::STRUCTURED_BIT,
                                         zvkBufferMemory::GPU}, nullptr, "draw parameters");
    drawColors_ = device_->createBuffer({zvkBUFFER_DESC_CODE, 4, Scene::kRecords, zvkBufferUsage::RAW_BIT,
                                         zvkBufferMemory::GPU}, nullptr, "draw colours");
    drawIds_ = device_->createBuffer({zvkBUFFER_DESC_CODE, 4, Scene::kRecords, zvkBufferUsage::RAW_BIT,
                                      zvkBufferMemory::GPU}, nullptr, "draw ids");
    task_.setSrc(source_.get());
    task_.setVelocity(velocity_.get());
    // The SSR view is later expected to answer this same texture, without a draw.
    task_.setSsrResult(holder_.getDefaultTexture(12));
    task_.setDrawParameter(drawParams_.get());
    task_.setDrawColors(drawColors_.get());
    task_.setDrawIds(drawIds_.get());
  }
  // Takes things down from user to used: the final result holds pointers to the holder and the
  // state set, so it ends first. The test's own references go next, then the holder and states,
  // and all of it before the base class's TearDown.
  void TearDown() override {
    task_.terminate();
    source_ = nullptr;
    velocity_ = nullptr;
    drawParams_ = nullptr;
    drawColors_ = nullptr;
    drawIds_ = nullptr;
    dst_.reset();
    holder_.release();
    states_.release();
    collect();
    GfxDeviceTest::TearDown();
  }
  // The zero data is sized at four floats a texel, which matches F32, the format both callers
  // pass.
  zuGrab<zuTexture> texture(zvkFormat format, const char* name) {
    const std::vector<float> zero(size_t(kSize) * kSize * 4, 0.0f);
    zuGrab<zuTexture> t(new zuTexture);
    t->create2DWithData(device_, format, kSize, kSize, zero.data(), name);
    return t;
  }
  zuDoubleBuffer* post() { return holder_.getDoubleBuffer(0); }
  // The first colour attachment of one of the double buffer's entries. Tests compare these
  // pointers with the results to tell which entry a view ended in.
  zuTexture* entry(uint32_t i) { return post()->buffers_[i]->attachment(0); }

  // A position in the current command buffer, to be given to since(). The two belong together
  // within one recording, as the index means nothing in another command buffer.
  static size_t mark(zuContext* context) { return context->getCurrentCommandBuffer()->dx11.stream.commands().size(); }
  // The kinds of the commands recorded since `from`.
  static std::vector<Kind> since(zuContext* context, size_t from) {
    const auto& commands = context->getCurrentCommandBuffer()->dx11.stream.commands();
    std::vector<Kind> kinds;
    for (size_t i = from; i < commands.size(); ++i) kinds.push_back(zvk::kindOf(commands[i]));
    return kinds;
  }
  // Uploads the scene's inputs, then records `body` and runs it; answers the command kinds `body`
  // recorded.
  std::vector<Kind> run(const std::function<void(zuContext*)>& body) {
    zuContext* context = device_->getBackBufferContext();
    context->beginCommand(nullptr, 0);
    // Uploading comes before the mark, so the input copies don't show up in the counts the tests
    // check.
    upload(context);
    const size_t before = mark(context);
    body(context);
    // Taken before endCommand(), while the command buffer just recorded is still the context's
    // current one.
    const std::vector<Kind> kinds = since(context, before);
    context->endCommand();
    context->submit();
    // Waits for the GPU so that the caller can read the drawn textures as soon as run() returns.
    zvkQueueWaitIdle(device_->getZvkInstance());
    return kinds;
  }
  // Rewrites all inputs at each run, so nothing an earlier run drew into them carries over. That
  // includes entry 0 of double buffer 0, which a body wanting other contents there must fill after
  // this.
  void upload(zuContext* context) {
    const std::vector<float> frame = camera_.block();
    context->updateBuffer(holder_.getConstantBuffer(0), 0, uint32_t(frame.size() * 4), frame.data());
    context->updateBuffer(holder_.getConstantBuffer(5), 0, sizeof kDof, kDof);
    // rt1 and rt2 are built up with |=, so they rely on starting at zero.
    std::vector<uint32_t> rt0(kSize * kSize), rt2(kSize * kSize), rt3(kSize * kSize), rt1(kSize * kSize);
    std::vector<float> rt4(kSize * kSize), ssao(kSize * kSize), shadow(kSize * kSize), src, vel;
    for (uint32_t y = 0; y < kSize; ++y)
      for (uint32_t x = 0; x < kSize; ++x) {
        const uint32_t i = y * kSize + x;
        // Red goes in the lowest byte and the flags in the highest: pixel (1, 2) has 4, 8, 128 and
        // flags 6, which makes 0x06800804.
        rt0[i] = uint32_t(Scene::albedo(x, y, 0)) | uint32_t(Scene::albedo(x, y, 1)) << 8 |
                 uint32_t(Scene::albedo(x, y, 2)) << 16 | Scene::flags(x, y) << 24;
        float n[3];
        Scene::normal(x, y, n);
        for (int c = 0; c < 3; ++c) {
          // The cast to uint8_t matters for negative components: -79 becomes 0xB1. Widened
          // straight from int8_t it would set all the higher bits and spoil the other channels.
          const uint8_t byte = scene_.unormNormals ? uint8_t(std::lround((n[c] * 0.5f + 0.5f) * 255.0f))
                                                   : uint8_t(Scene::snorm(n[c]));
          rt1[i] |= uint32_t(byte) << (8 * c);
        }
        for (int c = 0; c < 4; ++c) rt2[i] |= uint32_t(Scene::surface(x, y, c)) << (8 * c);
        rt3[i] = Scene::stored(x, y);
        rt4[i] = Scene::depth(x, y);
        ssao[i] = Scene::ssao(x, y);
        shadow[i] = Scene::shadow(x, y);
        // Appended in the same row order as i, so these two arrays line up with the indexed ones.
        for (int c = 0; c < 4; ++c) src.push_back(Scene::source(x, y).v[c]), vel.push_back(Scene::velocity(x, y).v[c]);
      }
    // Attachment order the views read: albedo with flags, normal, surface, draw number, linear
    // depth.
    zuRenderBuffer* gbuffer = holder_.renderTarget(0);
    context->updateTexture(gbuffer->attachment(0), nullptr, rt0.data());
    context->updateTexture(gbuffer->attachment(1), nullptr, rt1.data());
    context->updateTexture(gbuffer->attachment(2), nullptr, rt2.data());
    context->updateTexture(gbuffer->attachment(3), nullptr, rt3.data());
    context->updateTexture(gbuffer->attachment(4), nullptr, rt4.data());
    context->updateTexture(holder_.renderTarget(6)->attachment(0), nullptr, ssao.data());
    context->updateTexture(holder_.renderTarget(7)->attachment(0), nullptr, shadow.data());
    context->updateTexture(holder_.renderTarget(3)->attachment(0), nullptr, halves(Scene::diffuse).data());
    context->updateTexture(holder_.renderTarget(3)->attachment(1), nullptr, halves(Scene::specular).data());
    // The emissive view's input is whatever entry 0 holds when the view is selected, so its
    // picture is placed there.
    context->updateTexture(entry(0), nullptr, halves(Scene::emissive).data());
    context->updateTexture(source_.get(), nullptr, src.data());
    context->updateTexture(velocity_.get(), nullptr, vel.data());
    std::vector<uint32_t> records;
    // Padded with zeros to the eight words of the buffer's 32-byte stride; without them each
    // record after the first would be read from the wrong place.
    for (const auto& r : scene_.records) records.insert(records.end(), {r[0], r[1], r[2], 0, 0, 0, 0, 0});
    context->updateBuffer(drawParams_.get(), 0, uint32_t(records.size() * 4), records.data());
    context->updateBuffer(drawColors_.get(), 0, sizeof scene_.colors, scene_.colors);
    const uint32_t ids[Scene::kRecords] = {0, 11, 12, 13, 14};
    context->updateBuffer(drawIds_.get(), 0, sizeof ids, ids);
  }
  std::vector<float> readHalves(zuTexture* texture) { return readHalfTexels(texture, kSize, kSize); }
  static std::vector<float> readFloats(zuTexture* texture) { return readFloatTexels(texture, kSize, kSize); }

  // Members are destroyed in reverse order, so task_ goes before the holder and the state set it
  // points to.
  zuRenderStateSet states_;
  zuToolkitResourceHolder holder_;
  zuFinalResult task_;
  Scene scene_;
  Camera camera_;
  zuGrab<zuTexture> source_, velocity_;
  zuGrab<zuBuffer> drawParams_, drawColors_, drawIds_;
  std::unique_ptr<zuRenderBuffer> dst_;
};

size_t countOf(const std::vector<Kind>& kinds, Kind kind) { return size_t(std::count(kinds.begin(), kinds.end(), kind)); }
// A clear can be recorded as either of two command kinds; the tests care about the number, not the
// form.
size_t clearsOf(const std::vector<Kind>& kinds) {
  return countOf(kinds, Kind::ClearColorView) + countOf(kinds, Kind::ClearColorLayers);
}

// Covers kinds that have no picture of their own and numbers such as -1 and 1000 that name no
// view: each must show the source texture unchanged.
TEST_F(FinalResultTest, TheFinishedImageIsCopiedIntoTheDestinationByExactlyOneDraw) {
  for (int32_t kind : {int32_t(zuVIEW_BEAUTY), int32_t(zuVIEW_REFRACTION), zuVIEW_KIND_CAPTURE_SET,
                       int32_t(zuVIEW_ALPHABLEND), int32_t(zuVIEW_SRAAEDGE), 35, 1000, -1}) {
    SCOPED_TRACE(kind);
    task_.setOutputKind(kind);
    std::vector<Kind> selected;
    const std::vector<Kind> rendered = run([&](zuContext* context) {
      // A second mark inside the body separates what selectOutput() records from the whole, which
      // run() counts from the body's start.
      const size_t before = mark(context);
      EXPECT_EQ(task_.selectOutput(device_, context, kind), source_.get());
      selected = since(context, before);
      task_.render(device_, context, dst_->framebuffer());
    });
    EXPECT_EQ(countOf(selected, Kind::Draw), 0u);
    // Selection records no draw, so this single one belongs to render().
    EXPECT_EQ(countOf(rendered, Kind::Draw), 1u);
    EXPECT_EQ(task_.presented(), source_.get());
    EXPECT_EQ(task_.result(), dst_->attachment(0));
    const std::vector<float> got = readFloats(dst_->attachment(0));
    // All four channels are compared, so the copy must also keep the source's alpha of 0.5.
    for (uint32_t i = 0; i < kSize * kSize; ++i)
      for (int c = 0; c < 4; ++c)
        ASSERT_NEAR(got[i * 4 + c], Scene::source(i % kSize, i / kSize).v[c], 1e-6f) << "texel " << i;
  }
}

TEST_F(FinalResultTest, TheViewsOfATextureTheFrameHasDrawNothingAndTheOutputCopyReadsIt) {
  struct Row {
    int32_t kind;
    zuTexture* texture;
  };
  for (const Row& row : {Row{zuVIEW_DIFFUSE, holder_.renderTarget(3)->attachment(0)},
                         Row{zuVIEW_SSR, holder_.getDefaultTexture(12)},
                         Row{zuVIEW_LIGHTMAP, holder_.renderTarget(0)->attachment(4)},
                         Row{zuVIEW_PARAMPACK, holder_.getDefaultTexture(16)}}) {
    SCOPED_TRACE(zuViewKindName(row.kind));
    // Without this a missing texture would match a null answer and the row would pass for nothing.
    ASSERT_NE(row.texture, nullptr);
    task_.setOutputKind(row.kind);
    std::vector<Kind> selected;
    const std::vector<Kind> rendered = run([&](zuContext* context) {
      const size_t before = mark(context);
      EXPECT_EQ(task_.selectOutput(device_, context, row.kind), row.texture);
      selected = since(context, before);
      task_.render(device_, context, dst_->framebuffer());
    });
    EXPECT_EQ(countOf(selected, Kind::Draw), 0u);
    EXPECT_EQ(countOf(rendered, Kind::Draw), 1u);
    EXPECT_EQ(task_.presented(), row.texture);
  }
}

// What each kind draws into double buffer 0, from its entry 0 every time (the index is left at 1
// before each call, and each kind is selected twice in a row).
TEST_F(FinalResultTest, EachViewDrawsItsStepsFromEntryZeroOfThePostEffectDoubleBuffer) {
  struct Expect {
    size_t draws, clears, pushes;
  };
  // Expected commands by kind: one draw with push constants, one draw without, one draw after a
  // clear, or two draws with a clear. Kinds that fall to the default show an existing texture and
  // record none of these.
  const auto expectOf = [](int32_t kind) -> Expect {
    switch (kind) {
    case zuVIEW_ALBEDO: case zuVIEW_SSAO: case zuVIEW_DLIGHTSHADOW: case zuVIEW_SHADOW: case zuVIEW_STATICSHADOW:
    case zuVIEW_METALLIC: case zuVIEW_ROUGHNESS: case zuVIEW_STATICAO:
      return {1, 0, 1};
    case zuVIEW_WORLDNORMAL: case zuVIEW_DEPTH: case zuVIEW_SSS: case zuVIEW_VELOCITY: case zuVIEW_DOFFIELD:
    case zuVIEW_TANGENTSPACENORMAL: case zuVIEW_WORLDPOS: case zuVIEW_ID: case zuVIEW_GBUFFERMASK:
    case zuVIEW_COLORONLYMASK:
      return {1, 0, 0};
    case zuVIEW_RAWDIFFUSE:
      return {1, 1, 0};
    case zuVIEW_SPECULAR: case zuVIEW_REFLECTION: case zuVIEW_RAWSPECULAR: case zuVIEW_RAWREFLECTION:
    case zuVIEW_AMBIENT: case zuVIEW_RAWAMBIENT: case zuVIEW_EMISSIVE:
      return {2, 1, 0};
    default:
      return {0, 0, 0};
    }
  };
  for (int32_t kind = 0; kind < zuViewKindCount; ++kind) {
    SCOPED_TRACE(kind);
    const Expect want = expectOf(kind);
    std::vector<Kind> first, second;
    zuTexture* results[2] = {};
    run([&](zuContext* context) {
      for (int call = 0; call < 2; ++call) {
        // Puts the index on the wrong entry on purpose. A view that started from the current index
        // rather than entry 0 would end in the other texture and fail below.
        post()->current_ = 1;
        const size_t before = mark(context);
        results[call] = task_.selectOutput(device_, context, kind);
        (call ? second : first) = since(context, before);
      }
    });
    // The first call may have to build pipelines and the second finds them; the recorded commands
    // must be the same either way.
    EXPECT_EQ(first, second);
    EXPECT_EQ(countOf(first, Kind::Draw), want.draws);
    EXPECT_EQ(clearsOf(first), want.clears);
    EXPECT_EQ(countOf(first, Kind::PushConstants), want.pushes);
    // Each draw has a render pass of its own, since each step writes a different entry from the
    // one before.
    EXPECT_EQ(countOf(first, Kind::BeginRenderPass), want.draws);
    EXPECT_EQ(results[0], results[1]);
    if (want.draws > 0) {
      // Steps alternate between the entries: one draw goes from 0 into 1, while a second reads 1
      // and writes 0. The index must follow the entry holding the result.
      EXPECT_EQ(results[0], entry(want.draws == 1 ? 1 : 0));
      EXPECT_EQ(post()->current_, want.draws == 1 ? 1u : 0u);
    }
  }
}

TEST_F(FinalResultTest, ACaptureMakesAColourViewOpaqueAfterItsOwnDrawAndLeavesTheOtherViewsAlone) {
  task_.setCaptureActive(true);
  struct Row {
    int32_t kind;
    size_t draws;
    uint32_t presentedEntry;
  };
  // "depth" is not a colour image: no capture step. "albedo" is: the capture reads the view's entry 1.
  for (const Row& row : {Row{zuVIEW_DEPTH, 2, 1}, Row{zuVIEW_ALBEDO, 3, 0}}) {
    SCOPED_TRACE(zuViewKindName(row.kind));
    task_.setOutputKind(row.kind);
    const std::vector<Kind> kinds = run([&](zuContext* context) { task_.render(device_, context, dst_->framebuffer()); });
    EXPECT_EQ(countOf(kinds, Kind::Draw), row.draws);
    EXPECT_EQ(task_.presented(), entry(row.presentedEntry));
    const std::vector<float> got = readFloats(dst_->attachment(0));
    for (uint32_t y = 0; y < kSize; ++y)
      for (uint32_t x = 0; x < kSize; ++x) {
        const float* p = &got[(y * kSize + x) * 4];
        if (row.kind == zuVIEW_DEPTH) {
          ASSERT_NEAR(p[0], Scene::depth(x, y), 1e-3f) << x << ", " << y;
        } else {
          for (int c = 0; c < 3; ++c) ASSERT_NEAR(p[c], Scene::albedo(x, y, c) / 255.0f, 1e-3f) << x << ", " << y;
        }
        // Both views write alpha 1 by themselves, as the picture test shows, so here it is the
        // draw count and the presented entry that reveal the capture step.
        ASSERT_EQ(p[3], 1.0f);
      }
  }
}

TEST_F(FinalResultTest, TheCaptureStepNeverDrawsIntoTheTextureItReads) {
  task_.setCaptureActive(true);
  task_.setOutputKind(zuVIEW_BEAUTY);
  // The finished image in either entry of double buffer 0: the capture writes the other one.
  for (uint32_t held : {1u, 0u}) {
    SCOPED_TRACE(held);
    // Makes the finished image one of the capture's two possible targets, the case in which it
    // could end up reading and writing the same texture.
    task_.setSrc(entry(held));
    run([&](zuContext* context) {
      // Has to be recorded here, after run() has uploaded: for entry 0 the upload has just put the
      // emissive picture there.
      context->updateTexture(entry(held), nullptr, halves(Scene::source).data());
      task_.render(device_, context, dst_->framebuffer());
    });
    EXPECT_EQ(task_.presented(), entry(1 - held));
    // kept is the texture the capture read and must still have its alpha of 0.5, which proves it
    // wasn't written. shown must have the same colours with alpha 1.
    const std::vector<float> kept = readHalves(entry(held)), shown = readFloats(dst_->attachment(0));
    for (uint32_t i = 0; i < kSize * kSize; ++i) {
      const Rgba want = Scene::source(i % kSize, i / kSize);
      for (int c = 0; c < 4; ++c) ASSERT_NEAR(kept[i * 4 + c], want.v[c], 1e-3f) << "texel " << i;
      for (int c = 0; c < 3; ++c) ASSERT_NEAR(shown[i * 4 + c], want.v[c], 1e-3f) << "texel " << i;
      ASSERT_EQ(shown[i * 4 + 3], 1.0f) << "texel " << i;
    }
  }
}

TEST_F(FinalResultTest, PipelinesAreBuiltOnFirstUseKeptAndGivenBackByTerminate) {
  // initialize() alone builds no pipeline.
  for (int32_t v = 0; v < zuFinalResult::kVariantCount; ++v) EXPECT_FALSE(task_.hasPipeline(v)) << v;
  task_.setOutputKind(zuVIEW_BEAUTY);
  run([&](zuContext* context) { task_.render(device_, context, dst_->framebuffer()); });
  zuPipeline* output = task_.getPipeline(zuFinalResult::OUTPUT_COPY);
  ASSERT_NE(output, nullptr);
  // A beauty frame without capture needs the output copy and must not cause any other variant to
  // be built.
  for (int32_t v = 0; v < zuFinalResult::kVariantCount; ++v)
    EXPECT_EQ(task_.hasPipeline(v), v == zuFinalResult::OUTPUT_COPY) << v;
  task_.setCaptureActive(true);
  run([&](zuContext* context) { task_.render(device_, context, dst_->framebuffer()); });
  // The same pointer as before: the second frame reused the pipeline rather than building another.
  EXPECT_EQ(task_.getPipeline(zuFinalResult::OUTPUT_COPY), output);
  EXPECT_TRUE(task_.hasPipeline(zuFinalResult::OPAQUE_ALPHA_COPY));
  // Every variant builds with the holder's shaders.
  for (int32_t v = 0; v < zuFinalResult::kVariantCount; ++v) EXPECT_NE(task_.getPipeline(v), nullptr) << v;

  // TearDown calls terminate() again after this, so a second call has to be harmless.
  task_.terminate();
  for (int32_t v = 0; v < zuFinalResult::kVariantCount; ++v) EXPECT_FALSE(task_.hasPipeline(v)) << v;
  EXPECT_EQ(task_.src(), nullptr);
  EXPECT_EQ(task_.presented(), nullptr);
  // Collects failed assertions so the test can go on. After terminate() a request must fail the
  // check on its three pointers once and answer null; the expected text is that check's own
  // expression.
  ReturningAssertions assertions;
  EXPECT_EQ(task_.getPipeline(zuFinalResult::OUTPUT_COPY), nullptr);
  EXPECT_EQ(assertions.failures, std::vector<std::string>{"device_ && stateSets_ && resHolder_"});
}

// A final result whose builders of chosen variants give nothing, as when the holder lacks their shader.
class FailingBuilds final : public zuFinalResult {
public:
  std::vector<int32_t> failing;
  // Indexed by variant.
  int calls[kVariantCount] = {};

protected:
  zuPipeline* buildPipeline(int32_t variant) override {
    // Counted before the failure check, so refused attempts count too.
    ++calls[variant];
    if (std::find(failing.begin(), failing.end(), variant) != failing.end()) return nullptr;
    return zuFinalResult::buildPipeline(variant);
  }
};

TEST_F(FinalResultTest, AViewWhosePipelineIsNotBuiltDrawsNothingAndShowsTheFinishedImage) {
  FailingBuilds task;
  // Shares the fixture's state set and holder, but has its own pipelines and inputs. The source
  // and the draw records are all this test gives it.
  task.initialize(device_, &states_, &holder_);
  task.setSrc(source_.get());
  task.setDrawParameter(drawParams_.get());
  // Depth is a one-draw view. Specular takes two draws, so it also covers a view that lacks the
  // pipeline for one of its steps.
  task.failing = {zuFinalResult::DEPTH, zuFinalResult::DIFFUSE_REMOVAL};
  CapturedLog log;
  struct Row {
    int32_t kind, variant;
    const char* line;
  };
  for (const Row& row :
       {Row{zuVIEW_DEPTH, zuFinalResult::DEPTH,
            "<DEBUG_ASSERT> pipeline (generatedepth.pso) not built: the \"depth\" view shows the beauty image"},
        Row{zuVIEW_SPECULAR, zuFinalResult::DIFFUSE_REMOVAL,
            "<DEBUG_ASSERT> pipeline (deletediffuse.pso) not built: the \"specular\" view shows the beauty image"}}) {
    SCOPED_TRACE(zuViewKindName(row.kind));
    task.setOutputKind(row.kind);
    for (int frame = 1; frame <= 2; ++frame) {
      const std::vector<Kind> kinds = run([&](zuContext* context) { task.render(device_, context, dst_->framebuffer()); });
      // For specular this also shows that no part of the view is drawn when one of its pipelines
      // is missing.
      EXPECT_EQ(countOf(kinds, Kind::Draw), 1u);   // the output copy only
      EXPECT_EQ(task.presented(), source_.get());
      // A failed build isn't remembered as final: frame 1 makes one attempt, frame 2 a second.
      EXPECT_EQ(task.calls[row.variant], frame);   // tried again at each request
    }
    // Checked after both frames: two failed attempts, yet one log line.
    EXPECT_EQ(log.count(zuLOG_ERROR, row.line), 1);   // one line until it builds
    const std::vector<float> shown = readFloats(dst_->attachment(0));
    for (uint32_t i = 0; i < kSize * kSize; ++i)
      for (int c = 0; c < 4; ++c) ASSERT_NEAR(shown[i * 4 + c], Scene::source(i % kSize, i / kSize).v[c], 1e-6f);
  }
  // Once it builds, the view draws.
  task.failing.clear();
  task.setOutputKind(zuVIEW_DEPTH);
  const std::vector<Kind> kinds = run([&](zuContext* context) { task.render(device_, context, dst_->framebuffer()); });
  EXPECT_EQ(countOf(kinds, Kind::Draw), 2u);
  EXPECT_EQ(task.presented(), entry(1));
  task.terminate();
}

// Each computing view against its value here, at every pixel of the small G-buffer (the entries are
// half floats: within 1e-3 relative).
TEST_F(FinalResultTest, EachViewsPictureAsComputed) {
  const Scene& s = scene_;
  const Camera& cam = camera_;
  const auto grey = [](float v) { return Rgba{{v, v, v, 1.0f}}; };
  // Expected tangent-space picture: the stored normal turned by the view matrix's 3 x 3 part,
  // without translation, then moved from -1..1 to 0..1. With signed storage pixel (32, 32) holds
  // (0, 0, 1), which turns to (-0.5, 0, 0.866) and shows as (0.25, 0.5, 0.933). A vector of almost
  // no length gives (0.5, 0.5, 1).
  const auto viewNormal = [&](uint32_t x, uint32_t y) {
    const Rgba n = s.storedNormal(x, y);
    float v[3];
    for (int k = 0; k < 3; ++k) v[k] = n.v[0] * cam.view[0 * 4 + k] + n.v[1] * cam.view[1 * 4 + k] + n.v[2] * cam.view[2 * 4 + k];
    if (v[0] * v[0] + v[1] * v[1] + v[2] * v[2] < 1e-6f) return Rgba{{0.5f, 0.5f, 1.0f, 1.0f}};
    return Rgba{{(v[0] + 1) * 0.5f, (v[1] + 1) * 0.5f, (v[2] + 1) * 0.5f, 1.0f}};
  };
  // Depth is linear between the near and far distances: 0.5 gives 0.5 + 0.5 * 49.5 = 25.25.
  const auto viewDistance = [&](uint32_t x, uint32_t y) { return cam.nearZ + Scene::depth(x, y) * (cam.farZ - cam.nearZ); };
  const auto worldPos = [&](uint32_t x, uint32_t y) {
    // Goes through the pixel's centre, with v flipped because rows run downwards, and looks along
    // -z. Pixel (0, 32) has z = 25.25, which gives about (-14.35, -0.23, -25.25) in view space.
    const float z = viewDistance(x, y), u = (x + 0.5f) / kSize, v = (y + 0.5f) / kSize, t = std::tan(cam.fov / 2);
    const float p[4] = {z * (2 * u - 1) * t * cam.aspect, z * (1 - 2 * v) * t, -z, 1.0f};
    Rgba out{{0, 0, 0, 1}};
    // The fourth component is 1, so the inverse's last row adds the eye position.
    for (int k = 0; k < 3; ++k)
      for (int j = 0; j < 4; ++j) out.v[k] += p[j] * cam.inverse[j * 4 + k];
    return out;
  };
  // Value where the pixel's draw has one of the given mask bits, otherwise the view's neutral
  // colour. ~0u accepts any bit; draw 2 has mask 0, so its pixels turn neutral like the undrawn
  // ones.
  const auto channel = [&](uint32_t x, uint32_t y, uint32_t mask, float value, float otherwise) {
    return grey((s.mask(x, y) & mask) ? value : otherwise);
  };
  // Diffuse light counts where flag bit 4 is set and is black elsewhere. The raw diffuse, specular
  // and ambient expectations share this.
  const auto litDiffuse = [&](uint32_t x, uint32_t y) {
    const Rgba d = Scene::diffuse(x, y);
    return (Scene::flags(x, y) & 4) ? Rgba{{d.v[0], d.v[1], d.v[2], 1}} : Rgba{{0, 0, 0, 1}};
  };
  const auto surface = [](uint32_t x, uint32_t y, int c) { return Scene::surface(x, y, c) / 255.0f; };
  struct Row {
    int32_t kind;
    std::function<Rgba(uint32_t, uint32_t)> want;
  };
  const std::vector<Row> rows = {
      {zuVIEW_ALBEDO, [&](uint32_t x, uint32_t y) {
         return Rgba{{Scene::albedo(x, y, 0) / 255.0f, Scene::albedo(x, y, 1) / 255.0f, Scene::albedo(x, y, 2) / 255.0f, 1}};
       }},
      {zuVIEW_WORLDNORMAL, [&](uint32_t x, uint32_t y) {
         // Shown as stored, so negative components stay negative; half-float entries can hold
         // them.
         Rgba n = s.storedNormal(x, y);
         n.v[3] = 1;
         return n;
       }},
      {zuVIEW_DEPTH, [&](uint32_t x, uint32_t y) { return grey(Scene::depth(x, y)); }},
      {zuVIEW_TANGENTSPACENORMAL, viewNormal},
      {zuVIEW_WORLDPOS, worldPos},
      {zuVIEW_GBUFFERMASK, [&](uint32_t x, uint32_t y) { return grey((Scene::flags(x, y) & 4) ? 1.0f : 0.0f); }},
      {zuVIEW_COLORONLYMASK, [&](uint32_t x, uint32_t y) { return grey((Scene::flags(x, y) & 2) ? 1.0f : 0.0f); }},
      {zuVIEW_SSAO, [&](uint32_t x, uint32_t y) { return channel(x, y, 0x800, Scene::ssao(x, y), 1.0f); }},
      {zuVIEW_SHADOW, [&](uint32_t x, uint32_t y) { return channel(x, y, ~0u, Scene::shadow(x, y), 1.0f); }},
      {zuVIEW_DLIGHTSHADOW, [&](uint32_t x, uint32_t y) { return channel(x, y, ~0u, Scene::shadow(x, y), 1.0f); }},
      {zuVIEW_STATICSHADOW, [&](uint32_t x, uint32_t y) { return channel(x, y, ~0u, Scene::shadow(x, y), 1.0f); }},
      {zuVIEW_METALLIC, [&](uint32_t x, uint32_t y) { return channel(x, y, ~0u, surface(x, y, 2), 0.0f); }},
      {zuVIEW_ROUGHNESS, [&](uint32_t x, uint32_t y) { return channel(x, y, ~0u, surface(x, y, 1), 0.0f); }},
      {zuVIEW_STATICAO, [&](uint32_t x, uint32_t y) { return channel(x, y, ~0u, surface(x, y, 0), 1.0f); }},
      {zuVIEW_SSS, [&](uint32_t, uint32_t) { return grey(1.0f); }},
      {zuVIEW_VELOCITY, [&](uint32_t x, uint32_t y) {
         const Rgba v = Scene::velocity(x, y);
         return Rgba{{v.v[0], v.v[1], 0, 1}};
       }},
      {zuVIEW_DOFFIELD, [&](uint32_t x, uint32_t y) {
         // Pixels whose draw lacks bit 0x8 count as fully sharp.
         if (!(s.mask(x, y) & 0x8)) return grey(1.0f);
         // Blur grows outside the sharp band and is clamped to 1. At distance 14.5 it is (4.5 - 2)
         // / 5 = 0.5, so the view shows 0.5; at 25.25 it is clamped and shows 0.
         const float b = std::min(std::max(std::fabs(kDof[0] - viewDistance(x, y)) - kDof[1], 0.0f) / kDof[2], 1.0f);
         return grey(1.0f - b);
       }},
      {zuVIEW_ID, [&](uint32_t x, uint32_t y) {
         if (!Scene::stored(x, y)) return Rgba{{0, 0, 0, 1}};
         // Draw 4's word 0x80402000 shows as 128, 64 and 32 over 255.
         const uint32_t w = s.colors[Scene::stored(x, y)];
         return Rgba{{(w >> 24) / 255.0f, ((w >> 16) & 0xFF) / 255.0f, ((w >> 8) & 0xFF) / 255.0f, 1}};
       }},
      {zuVIEW_RAWDIFFUSE, litDiffuse},
      {zuVIEW_SPECULAR, [&](uint32_t x, uint32_t y) {
         // What remains of the combined light once diffuse is taken away, never below zero. Where
         // flag bit 4 is clear nothing is subtracted.
         const Rgba a = Scene::specular(x, y), d = litDiffuse(x, y);
         return Rgba{{std::max(a.v[0] - d.v[0], 0.0f), std::max(a.v[1] - d.v[1], 0.0f), std::max(a.v[2] - d.v[2], 0.0f), 1}};
       }},
      {zuVIEW_AMBIENT, [&](uint32_t x, uint32_t y) { return s.kind(x, y) == 5 ? Rgba{{0, 0, 0, 1}} : litDiffuse(x, y); }},
      // The texture's colour where an object was drawn, black elsewhere; the blend leaves alpha
      // 1 - coverage.
      {zuVIEW_EMISSIVE, [&](uint32_t x, uint32_t y) {
         const Rgba e = Scene::emissive(x, y);
         return Scene::stored(x, y) ? Rgba{{e.v[0], e.v[1], e.v[2], 0}} : Rgba{{0, 0, 0, 1}};
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(zuViewKindName(row.kind));
    zuTexture* result = nullptr;
    // Calls selectOutput() alone, so the view's own result is read rather than the output copy of
    // it.
    run([&](zuContext* context) { result = task_.selectOutput(device_, context, row.kind); });
    // readHalves() expects a half-float texture, so the result must be one of the double buffer's
    // entries before it is read.
    ASSERT_TRUE(result == entry(0) || result == entry(1));
    const std::vector<float> got = readHalves(result);
    for (uint32_t y = 0; y < kSize; ++y)
      for (uint32_t x = 0; x < kSize; ++x) {
        const Rgba want = row.want(x, y);
        // The tolerance grows with the value, because half-float steps do: near 24 a step is 1/64,
        // about 0.016, and the allowance there is 0.025.
        for (int c = 0; c < 4; ++c)
          ASSERT_NEAR(got[(y * kSize + x) * 4 + c], want.v[c], 1e-3f * (1.0f + std::fabs(want.v[c])))
              << "pixel " << x << ", " << y << " channel " << c;
      }
  }
}

}  // namespace
}  // namespace gfx::testing
