/*
 * Draws one pixel shader with two colour outputs into two 4x4 targets and checks where the second
 * output lands and how it is blended. The fixture builds the targets, shaders and constants;
 * draw() clears both targets, binds the blend state under test and renders, and texel() reads one
 * pixel back. Expected bytes come from a CPU model of the blend equation fed with the same
 * colours. Further tests ask GL which outputs the bound program has, and check the shader
 * translation without a device.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "platform/gpu/gl.h"
#include "platform/gpu/tests/gpu_fixture.h"
#include "platform/gpu/blend_state.h"
#include "platform/gpu/rasterizer_state.h"
#include "platform/gpu/shader.h"
#include "fullscreen_vs.spv.h"
#include "textured_ps.spv.h"
#include "two_outputs_ps.spv.h"

namespace platform::gpu::testing {
namespace {

using Rgba = std::array<float, 4>;
using Texel = std::array<uint8_t, 4>;

constexpr uint32_t kDualSourceSize = 4;

// The colours every draw here works with: the shader's two outputs and the targets' contents before
// the draw (whole bytes, so the destination read by the blend is exact).
constexpr Rgba kFirst = {0.8f, 0.4f, 0.2f, 0.6f};
constexpr Rgba kSecond = {0.25f, 0.5f, 0.75f, 0.4f};
constexpr Rgba kDest0 = {51 / 255.0f, 153 / 255.0f, 1.0f, 204 / 255.0f};
constexpr Rgba kDest1 = {102 / 255.0f, 0.0f, 51 / 255.0f, 1.0f};
constexpr Rgba kBlendFactor = {0.5f, 0.25f, 1.0f, 0.75f};

// Direct3D's blend of one UNORM target, written out channel by channel. Alpha factors read the
// alpha of whatever colour they name.
float blendFactor(Blend b, const Rgba& s0, const Rgba& s1, const Rgba& d, int c, bool alpha) {
  // A colour factor named in the alpha equation reads channel 3: SRC1_COLOR gives kSecond's 0.4
  // there, but 0.25 for red.
  int ch = alpha ? 3 : c;
  switch (b) {
    case Blend::ZERO: return 0;
    case Blend::ONE: return 1;
    case Blend::SRC_COLOR: return s0[ch];
    case Blend::INV_SRC_COLOR: return 1 - s0[ch];
    case Blend::SRC_ALPHA: return s0[3];
    case Blend::INV_SRC_ALPHA: return 1 - s0[3];
    case Blend::DEST_ALPHA: return d[3];
    case Blend::INV_DEST_ALPHA: return 1 - d[3];
    case Blend::DEST_COLOR: return d[ch];
    case Blend::INV_DEST_COLOR: return 1 - d[ch];
    // Limited by the room left in the destination: source alpha 0.6 over destination alpha 0.8
    // gives the colour channels min(0.6, 0.2) = 0.2.
    case Blend::SRC_ALPHA_SAT: return alpha ? 1 : std::min(s0[3], 1 - d[3]);
    case Blend::BLEND_FACTOR: return kBlendFactor[ch];
    case Blend::INV_BLEND_FACTOR: return 1 - kBlendFactor[ch];
    case Blend::SRC1_COLOR: return s1[ch];
    case Blend::INV_SRC1_COLOR: return 1 - s1[ch];
    case Blend::SRC1_ALPHA: return s1[3];
    case Blend::INV_SRC1_ALPHA: return 1 - s1[3];
  }
  return 0;
}

// Takes terms already multiplied by their factors and does not clamp, so SUBTRACT may go below 0
// and ADD above 1; expectedTexel clamps afterwards.
float combine(BlendOp op, float s, float d) {
  switch (op) {
    case BlendOp::ADD: return s + d;
    case BlendOp::SUBTRACT: return s - d;
    case BlendOp::REV_SUBTRACT: return d - s;
    case BlendOp::MIN: return std::min(s, d);
    case BlendOp::MAX: return std::max(s, d);
  }
  return 0;
}

// Predicts the bytes of one target's texel. s0 is the output that this target receives, so callers
// pass kSecond as s0 for target 1; s1 matters only to the SRC1 factors. Red with SRC1_COLOR and
// INV_SRC1_COLOR over kDest0 gives 0.8 * 0.25 + 0.2 * 0.75 = 0.35, byte 89.
Texel expectedTexel(const RenderTargetBlendDesc1& rt, const Rgba& s0, const Rgba& s1, const Rgba& d) {
  Texel out{};
  for (int c = 0; c < 4; ++c) {
    bool alpha = c == 3;
    float v = s0[c];
    if (rt.blendEnable) {
      Blend src = alpha ? rt.srcBlendAlpha : rt.srcBlend, dst = alpha ? rt.destBlendAlpha : rt.destBlend;
      BlendOp op = alpha ? rt.blendOpAlpha : rt.blendOp;
      bool minMax = op == BlendOp::MIN || op == BlendOp::MAX;   // these ignore the factors
      // A factor of 1 stands in for MIN and MAX: the MAX case with all factors ZERO still has to
      // give max(0.25, 0.4) = 0.4 in target 1's red, not 0.
      v = combine(op, s0[c] * (minMax ? 1 : blendFactor(src, s0, s1, d, c, alpha)),
                  d[c] * (minMax ? 1 : blendFactor(dst, s0, s1, d, c, alpha)));
    }
    // Applied after blending and also when blending is off, because a masked channel keeps its old
    // contents whatever was computed. Bit c stands for channel c, red being bit 0.
    if (!(rt.renderTargetWriteMask & (1u << c))) v = d[c];
    // Clamping has to precede the cast, as the result may not fit a byte: the REV_SUBTRACT case
    // gives red 0.2 * 0.6 - 0.8 * 0.25 = -0.08, stored as 0.
    out[c] = uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
  }
  return out;
}

// Does not clamp, so the channels must lie in 0 to 1; kFirst gives 204, 102, 51, 153.
Texel bytesOf(const Rgba& c) {
  Texel t{};
  for (int i = 0; i < 4; ++i) t[i] = uint8_t(std::lround(c[i] * 255));
  return t;
}

// One op serves both the colour and the alpha equation; a case that needs two different ops has to
// set blendOpAlpha afterwards.
RenderTargetBlendDesc1 blended(Blend src, Blend dst, Blend srcAlpha, Blend dstAlpha, BlendOp op = BlendOp::ADD,
                               uint8_t mask = COLOR_WRITE_ALL) {
  RenderTargetBlendDesc1 rt;
  rt.blendEnable = true;
  rt.srcBlend = src;
  rt.destBlend = dst;
  rt.blendOp = op;
  rt.srcBlendAlpha = srcAlpha;
  rt.destBlendAlpha = dstAlpha;
  rt.blendOpAlpha = op;
  rt.renderTargetWriteMask = mask;
  return rt;
}

// Two small targets and a pixel shader writing SV_Target0 = kFirst and SV_Target1 = kSecond over a
// whole-target triangle.
class DualSourceTest : public GpuTest {
 protected:
  // The base SetUp runs first because it provides device_ and ctx_ and clears the state that
  // earlier tests left on the shared context.
  void SetUp() override {
    GpuTest::SetUp();
    Texture2DDesc rt;
    rt.width = rt.height = kDualSourceSize;
    rt.format = Format::R8G8B8A8_UNORM;
    rt.bindFlags = BIND_RENDER_TARGET;
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(device_->createTexture2D(rt, nullptr, targets_[i].out()), kOk);
      ASSERT_EQ(device_->createRenderTargetView(targets_[i].get(), nullptr, rtvs_[i].out()), kOk);
    }
    ASSERT_EQ(device_->createShader(ShaderStage::VERTEX, fullscreen_vs, sizeof fullscreen_vs, vs_.out()), kOk);
    ASSERT_EQ(device_->createShader(ShaderStage::PIXEL, two_outputs_ps, sizeof two_outputs_ps, ps_.out()), kOk);
    // Floats 0 to 3 hold the first output and 4 to 7 the second, taken from the constants that the
    // CPU model also uses.
    float constants[8];
    std::copy(kFirst.begin(), kFirst.end(), constants);
    std::copy(kSecond.begin(), kSecond.end(), constants + 4);
    BufferDesc bd;
    bd.byteWidth = sizeof constants;
    bd.bindFlags = BIND_CONSTANT_BUFFER;
    SubresourceData init{constants, 0, 0};
    ASSERT_EQ(device_->createBuffer(bd, &init, outputs_.out()), kOk);
    RasterizerDesc rd;
    // Without culling, the triangle's winding cannot decide whether it is drawn.
    rd.cullMode = CullMode::NONE;
    ASSERT_EQ(device_->createRasterizerState(rd, rasterizer_.out()), kOk);
  }

  // Reports failure with EXPECT, since ASSERT cannot be used in a function that returns a value.
  Ref<BlendState> makeBlend(const BlendDesc1& desc) {
    Ref<BlendState> b;
    EXPECT_EQ(device_->createBlendState1(desc, b.out()), kOk);
    return b;
  }

  Ref<BlendState> makeBlend(const RenderTargetBlendDesc1& target0) {
    BlendDesc1 desc;
    desc.renderTarget[0] = target0;
    return makeBlend(desc);
  }

  // Clears both targets to kDest0 and kDest1, then draws into the first `targetCount` of them.
  void draw(BlendState* blend, uint32_t targetCount) {
    // Both targets are cleared even when one is drawn to, so stray writes to an unbound target 1
    // show up and no step sees the previous step's pixels.
    ctx_->clearRenderTargetView(rtvs_[0].get(), kDest0.data());
    ctx_->clearRenderTargetView(rtvs_[1].get(), kDest1.data());
    ctx_->iaSetPrimitiveTopology(PrimitiveTopology::TRIANGLELIST);
    ctx_->setShader(ShaderStage::VERTEX, vs_.get());
    ctx_->setShader(ShaderStage::PIXEL, ps_.get());
    Buffer* cb = outputs_.get();
    ctx_->setConstantBuffers(ShaderStage::PIXEL, 0, 1, &cb);
    ctx_->rsSetState(rasterizer_.get());
    Viewport vp{0, 0, float(kDualSourceSize), float(kDualSourceSize), 0, 1};
    ctx_->rsSetViewports(1, &vp);
    // blendFactor() reads the same kBlendFactor, which keeps the BLEND_FACTOR cases in step with
    // the draw. The sample mask has all bits set, so it excludes no sample.
    ctx_->omSetBlendState(blend, kBlendFactor.data(), 0xffffffffu);
    RenderTargetView* views[2] = {rtvs_[0].get(), rtvs_[1].get()};
    ctx_->omSetRenderTargets(targetCount, views, nullptr);
    // No vertex buffer or input layout is set, so fullscreen_vs has to place the three vertices
    // without vertex input.
    ctx_->draw(3, 0);
  }

  // One texel stands for the whole target, because the triangle covers it with constant outputs.
  // On a size mismatch this records a failure and returns zeros before anything is indexed.
  Texel texel(uint32_t target) {
    std::vector<uint8_t> pixels = readBack(targets_[target].get());
    Texel t{};
    if (pixels.size() != kDualSourceSize * kDualSourceSize * 4) {
      ADD_FAILURE() << "read back " << pixels.size() << " bytes";
      return t;
    }
    // Column 1 of row 2, an interior pixel: (2 * 4 + 1) * 4 = byte 36 of 64.
    std::copy_n(&pixels[(2 * kDualSourceSize + 1) * 4], 4, t.begin());
    return t;
  }

  Ref<Texture> targets_[2];
  Ref<RenderTargetView> rtvs_[2];
  Ref<Shader> vs_, ps_;
  Ref<Buffer> outputs_;
  Ref<RasterizerState> rasterizer_;
};

// Allows a difference of one because a blend can fall halfway between two bytes: green in the
// first case is 0.4 * 0.5 + 0.6 * 0.5 = 0.5, or 127.5, which may round either way.
void expectTexel(const Texel& got, const Texel& want, const std::string& what) {
  for (int c = 0; c < 4; ++c)
    EXPECT_NEAR(got[c], want[c], 1) << what << ", channel " << c;
}

// name becomes part of the test's name, so it must be unique in its table and use only letters,
// digits and underscores.
struct DualSourceCase {
  const char* name;
  RenderTargetBlendDesc1 target0;
};

class DualSourceBlendTest : public DualSourceTest, public ::testing::WithParamInterface<DualSourceCase> {};

// SV_Target1 is the second source of target 0; the blend is checked against Direct3D's equation.
TEST_P(DualSourceBlendTest, SecondOutputFeedsTargetZeroBlend) {
  Ref<BlendState> blend = makeBlend(GetParam().target0);
  ASSERT_TRUE(blend->dualSource());
  draw(blend.get(), 1);
  expectTexel(texel(0), expectedTexel(GetParam().target0, kFirst, kSecond, kDest0), "target 0");
  expectTexel(texel(1), bytesOf(kDest1), "unbound target 1");
}

// Naming SRC1_COLOR as an alpha factor must read alpha: 0.6 * 0.4 + 0.8 * 0.6 = 0.72, byte 184.
// The write mask case must keep green 153 and alpha 204 from the clear, while red and blue become
// 89 and 102.
const DualSourceCase kDualSourceCases[] = {
    {"Src1ColorOverDestination",
     blended(Blend::SRC1_COLOR, Blend::INV_SRC1_COLOR, Blend::ONE, Blend::ZERO)},
    {"FirstPlusDestinationTimesSecond",
     blended(Blend::ONE, Blend::SRC1_COLOR, Blend::ONE, Blend::SRC1_ALPHA)},
    {"Src1AlphaInBothEquations",
     blended(Blend::SRC1_ALPHA, Blend::INV_SRC1_ALPHA, Blend::SRC1_ALPHA, Blend::INV_SRC1_ALPHA)},
    {"Src1ColorNamedAsAlphaFactor",
     blended(Blend::ONE, Blend::ZERO, Blend::SRC1_COLOR, Blend::INV_SRC1_COLOR)},
    {"ReverseSubtractWithSecondSource",
     blended(Blend::SRC1_COLOR, Blend::INV_SRC1_ALPHA, Blend::ONE, Blend::ONE, BlendOp::REV_SUBTRACT)},
    {"WriteMaskKeepsGreenAndAlpha",
     blended(Blend::SRC1_COLOR, Blend::INV_SRC1_COLOR, Blend::SRC1_ALPHA, Blend::ZERO, BlendOp::ADD,
             COLOR_WRITE_RED | COLOR_WRITE_BLUE)},
};

INSTANTIATE_TEST_SUITE_P(Factors, DualSourceBlendTest, ::testing::ValuesIn(kDualSourceCases),
                         [](const ::testing::TestParamInfo<DualSourceCase>& info) { return info.param.name; });

// Direct3D picks dual-source output by the blend state, not by the shader: one shader object goes
// back and forth between the two meanings of SV_Target1 as the blend state changes.
TEST_F(DualSourceTest, BlendStateDecidesWhereTheSecondOutputGoes) {
  const RenderTargetBlendDesc1 dual = blended(Blend::SRC1_COLOR, Blend::INV_SRC1_COLOR, Blend::ONE, Blend::ZERO);
  const RenderTargetBlendDesc1 alpha = blended(Blend::SRC_ALPHA, Blend::INV_SRC_ALPHA, Blend::ONE, Blend::ZERO);
  Ref<BlendState> dualBlend = makeBlend(dual);
  Ref<BlendState> alphaBlend = makeBlend(alpha);
  // Target 0 keeps its default description here, which `off` repeats for the prediction.
  BlendDesc1 independent;
  independent.independentBlendEnable = true;
  independent.renderTarget[1] = alpha;
  Ref<BlendState> secondBlended = makeBlend(independent);
  const RenderTargetBlendDesc1 off;

  struct Step {
    const char* what;
    BlendState* blend;
    uint32_t targets;
    Texel want0, want1;
  };
  // The order matters: plain and dual-source steps alternate, so a program kept from the step
  // before would send the second output to the wrong place. Target 1's red under the alpha blend
  // is 0.25 * 0.4 + 0.4 * 0.6 = 0.34, byte 87.
  const Step steps[] = {
      {"no blend state, one target", nullptr, 1, bytesOf(kFirst), bytesOf(kDest1)},
      {"no blend state, two targets", nullptr, 2, bytesOf(kFirst), bytesOf(kSecond)},
      {"dual-source", dualBlend.get(), 1, expectedTexel(dual, kFirst, kSecond, kDest0), bytesOf(kDest1)},
      {"alpha blend, two targets", alphaBlend.get(), 2, expectedTexel(alpha, kFirst, kSecond, kDest0),
       expectedTexel(alpha, kSecond, kSecond, kDest1)},
      {"dual-source again", dualBlend.get(), 1, expectedTexel(dual, kFirst, kSecond, kDest0), bytesOf(kDest1)},
      {"only target 1 blended", secondBlended.get(), 2, expectedTexel(off, kFirst, kSecond, kDest0),
       expectedTexel(alpha, kSecond, kSecond, kDest1)},
  };
  for (const Step& step : steps) {
    draw(step.blend, step.targets);
    expectTexel(texel(0), step.want0, std::string(step.what) + ": target 0");
    expectTexel(texel(1), step.want1, std::string(step.what) + ": target 1");
  }
}

// llvmpipe happens to blend with a plain location-1 output as the second source, so the texels
// alone do not show which program ran: this asks GL where the bound pixel program's outputs go.
TEST_F(DualSourceTest, DrawBindsTheProgramWhoseOutputsTheBlendStateReads) {
  using Slots = std::set<std::pair<GLint, GLint>>;   // (location, index) of each output
  // Must run after a draw, as it inspects the program pipeline the draw left bound. A set makes
  // the order in which GL lists the outputs irrelevant.
  auto boundPixelOutputs = [this] {
    GlScope scope(device_->gl());
    GLint pipeline = 0, program = 0, count = 0;
    glGetIntegerv(GL_PROGRAM_PIPELINE_BINDING, &pipeline);
    glGetProgramPipelineiv(GLuint(pipeline), GL_FRAGMENT_SHADER, &program);
    Slots slots;
    // An empty set equals neither expected set, so a missing fragment program fails the
    // comparison.
    if (!program) return slots;
    glGetProgramInterfaceiv(GLuint(program), GL_PROGRAM_OUTPUT, GL_ACTIVE_RESOURCES, &count);
    for (GLint i = 0; i < count; ++i) {
      const GLenum props[2] = {GL_LOCATION, GL_LOCATION_INDEX};
      GLint values[2] = {-1, -1};
      glGetProgramResourceiv(GLuint(program), GL_PROGRAM_OUTPUT, GLuint(i), 2, props, 2, nullptr, values);
      slots.insert({values[0], values[1]});
    }
    return slots;
  };
  {
    GlScope scope(device_->gl());
    GLint maxDualSource = 0;
    glGetIntegerv(GL_MAX_DUAL_SOURCE_DRAW_BUFFERS, &maxDualSource);
    EXPECT_GE(maxDualSource, 1);   // Direct3D blends only target 0 with two sources
  }
  Ref<BlendState> dual = makeBlend(blended(Blend::ONE, Blend::INV_SRC1_ALPHA, Blend::ONE, Blend::ZERO));
  Ref<BlendState> additive = makeBlend(blended(Blend::ONE, Blend::ONE, Blend::ONE, Blend::ONE));
  // Dual-source output shares location 0 and differs by index; plain output uses locations 0 and
  // 1, both with index 0.
  const Slots twoSources = {{0, 0}, {0, 1}}, twoTargets = {{0, 0}, {1, 0}};
  const struct {
    BlendState* blend;
    const Slots& want;
  } steps[] = {{nullptr, twoTargets}, {dual.get(), twoSources}, {additive.get(), twoTargets},
               {dual.get(), twoSources}};
  for (const auto& step : steps) {
    // One target is bound in each step, so the target count cannot be what selects the program:
    // the plain states must still keep an output at location 1.
    draw(step.blend, 1);
    EXPECT_EQ(boundPixelOutputs(), step.want) << (step.blend == dual.get() ? "dual-source" : "plain");
  }
}

TEST_F(DualSourceTest, OnlySecondSourceFactorsOfTargetZeroMakeADualSourceState) {
  BlendDesc1 desc;
  EXPECT_FALSE(makeBlend(desc)->dualSource());
  desc.renderTarget[0] = blended(Blend::SRC1_COLOR, Blend::ZERO, Blend::ONE, Blend::ZERO);
  desc.renderTarget[0].blendEnable = false;   // factors of a disabled blend are never read
  EXPECT_FALSE(makeBlend(desc)->dualSource());
  desc.renderTarget[0].blendEnable = true;
  EXPECT_TRUE(makeBlend(desc)->dualSource());
  // Here the second source appears only in the alpha equation's destination factor, which must be
  // enough.
  desc.renderTarget[0] = blended(Blend::ONE, Blend::ZERO, Blend::ONE, Blend::INV_SRC1_ALPHA);
  EXPECT_TRUE(makeBlend(desc)->dualSource());
}

// The translator moves SV_Target1 to the second colour of location 0 only when asked, and only for
// pixel code that writes both outputs.
TEST(DualSourceTranslation, SecondOutputBecomesIndexOneOfLocationZero) {
  // outputLocations is a bit mask with bit n for location n, so 3 means locations 0 and 1.
  // translated is the expected return value, and error text is expected exactly when it is false.
  struct Case {
    const char* what;
    const uint32_t* code;
    size_t size;
    ShaderStage stage;
    bool dualSource;
    bool translated;
    uint32_t outputLocations;
    bool indexOne;
  };
  // The mask stays 3 in the dual-source row although the second output then sits at location 0,
  // index 1. The two refused rows still expect their masks, 1 and 0.
  const Case cases[] = {
      {"two outputs", two_outputs_ps, sizeof two_outputs_ps, ShaderStage::PIXEL, false, true, 3, false},
      {"two outputs, dual-source", two_outputs_ps, sizeof two_outputs_ps, ShaderStage::PIXEL, true, true, 3, true},
      {"one output, dual-source", textured_ps, sizeof textured_ps, ShaderStage::PIXEL, true, false, 1, false},
      {"vertex code, dual-source", fullscreen_vs, sizeof fullscreen_vs, ShaderStage::VERTEX, true, false, 0, false},
  };
  for (const Case& c : cases) {
    std::string glsl, error;
    ShaderBindings bindings;
    EXPECT_EQ(translateSpirv(c.code, c.size, c.stage, glsl, bindings, error, c.dualSource), c.translated) << c.what;
    EXPECT_EQ(bindings.outputLocations, c.outputLocations) << c.what;
    EXPECT_EQ(glsl.find("index = 1") != std::string::npos, c.indexOne) << c.what;
    EXPECT_EQ(error.empty(), c.translated) << c.what << ": " << error;
  }
}

struct PerTargetCase {
  const char* name;
  bool independent;
  RenderTargetBlendDesc1 target0, target1;
};

class PerTargetBlendTest : public DualSourceTest, public ::testing::WithParamInterface<PerTargetCase> {};

// Each target blends its own output with its own settings; without independent blending target 1
// takes target 0's settings, write mask included.
TEST_P(PerTargetBlendTest, EachTargetBlendsByItsOwnSettings) {
  const PerTargetCase& p = GetParam();
  BlendDesc1 desc;
  desc.independentBlendEnable = p.independent;
  desc.renderTarget[0] = p.target0;
  desc.renderTarget[1] = p.target1;
  Ref<BlendState> blend = makeBlend(desc);
  // No factor in the table reads the second source; adding an enabled SRC1 factor to target 0
  // would fail here.
  EXPECT_FALSE(blend->dualSource());
  draw(blend.get(), 2);
  const RenderTargetBlendDesc1& used1 = p.independent ? p.target1 : p.target0;
  expectTexel(texel(0), expectedTexel(p.target0, kFirst, kSecond, kDest0), "target 0");
  expectTexel(texel(1), expectedTexel(used1, kSecond, kSecond, kDest1), "target 1");
}

const PerTargetCase kPerTargetCases[] = {
    {"AlphaBlendAndMaskedAdd", true,
     blended(Blend::SRC_ALPHA, Blend::INV_SRC_ALPHA, Blend::ONE, Blend::ZERO),
     blended(Blend::ONE, Blend::ONE, Blend::ONE, Blend::ONE, BlendOp::ADD, COLOR_WRITE_RED | COLOR_WRITE_ALPHA)},
    {"OpaqueAndMinimum", true, RenderTargetBlendDesc1{},
     blended(Blend::ONE, Blend::ONE, Blend::ONE, Blend::ONE, BlendOp::MIN)},
    {"ReverseSubtractAndMaximum", true,
     blended(Blend::SRC_ALPHA, Blend::ONE, Blend::ONE, Blend::ONE, BlendOp::REV_SUBTRACT),
     blended(Blend::ZERO, Blend::ZERO, Blend::ZERO, Blend::ZERO, BlendOp::MAX)},
    {"BlendFactorAndDestinationColour", true,
     blended(Blend::BLEND_FACTOR, Blend::INV_BLEND_FACTOR, Blend::BLEND_FACTOR, Blend::ZERO),
     blended(Blend::DEST_COLOR, Blend::ZERO, Blend::INV_DEST_ALPHA, Blend::DEST_ALPHA, BlendOp::SUBTRACT)},
    {"SharedSettingsIgnoreTargetOne", false,
     blended(Blend::SRC_ALPHA, Blend::INV_SRC_ALPHA, Blend::ONE, Blend::ZERO, BlendOp::ADD,
             COLOR_WRITE_GREEN | COLOR_WRITE_BLUE),
     blended(Blend::ONE, Blend::ONE, Blend::ONE, Blend::ONE)},
};

INSTANTIATE_TEST_SUITE_P(Settings, PerTargetBlendTest, ::testing::ValuesIn(kPerTargetCases),
                         [](const ::testing::TestParamInfo<PerTargetCase>& info) { return info.param.name; });

}  // namespace
}  // namespace platform::gpu::testing
