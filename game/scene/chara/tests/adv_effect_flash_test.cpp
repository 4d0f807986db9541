// The flash, wave-flash, gaussian and lighting effects: the flash's phases and pulses and its ends,
// the wave flash's colours over a cycle and its draw, the gaussian passes and the order the draw list
// is drawn in (traced through the drawers' markers), and the lighting's colour over time.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/scene/chara/tests/adv_effect_test_support.h"
#include "game/scene/chara/adv_effect_flash.h"
#include "game/scene/chara/adv_effect_gaussian.h"
#include "game/scene/chara/adv_lighting.h"
#include "game/scene/objects/adv_object.h"

namespace brisk::game {
namespace {

using testing::AdvEffectTest;
using testing::AdvLogCapture;

class AdvFlashTest : public AdvEffectTest {
 public:
  AdvRef<AdvSprite> flashDrawer(zvkTextureData* target, AdvSpriteShader shader) {
    AdvRef<AdvSprite> drawer(new AdvSprite(&player, "effect_flash"));
    drawer->setTarget(target);
    drawer->setShaders(advSpriteVertexShader(&player), advSpritePixelShader(&player, shader));
    // A 2 x 2 quad with its origin at the centre spans -1 to 1 on both axes, which covers the
    // whole target.
    drawer->setSize(2.0f, 2.0f);
    drawer->setOrigin(1.0f, 1.0f);
    return drawer;
  }
  // The times are in milliseconds and a repeat of 0 means without end. The intensity of 2 puts the
  // top of a pulse at 2 x 0.05 = 0.1. The caller has to keep the returned command, as the effects
  // are made from a raw pointer to it.
  static std::unique_ptr<EffectFlashCommand> flashCommand(int32_t duration, int32_t interval, int32_t repeat) {
    auto command = std::make_unique<EffectFlashCommand>();
    command->duration = duration;
    command->interval = interval;
    command->repeat = repeat;
    command->intensity = 2.0f;
    return command;
  }
};

// A frame time that adds up without rounding.
constexpr float kFrame = 1.0f / 64.0f;

// ---- flash

TEST_F(AdvFlashTest, AFlashPulsesThroughTheOnPhaseOfEachPeriodWithoutEnd) {
  auto command = flashCommand(100, 400, 0);
  AdvRef<AdvSprite> drawer = flashDrawer(screen, kAdvSpriteShaderFlash);
  AdvHolder<AdvEffectFlash> flash = makeAdvEffectFlash(command.get(), drawer.get());
  // One reference is the test's and the other the effect's.
  EXPECT_EQ(drawer->referenceCount(), 2);
  EXPECT_EQ(flash->pulse(), -1.0f);
  const float peak = 2.0f * 0.05f;  // intensity x 0.05, the start of each pulse
  int pulses = 0;
  float previous = 0.0f;
  for (int frame = 0; frame < 64 * 3; ++frame) {
    // The time before this frame's step: a frame shows the state at the time already elapsed, and
    // the step counts from the next one. Frame 0 is therefore drawn for t = 0.
    const float t = frame * kFrame;
    flash->update(kFrame);
    const float alpha = drawer->uniforms().mulColor[3];
    // A period is 100 + 400 = 500 ms, or 32 frames. Its on-phase holds seven of them: frame 32 is
    // at 500 ms and frame 38 at 593.75 ms, both lit, while frame 39 at 609 ms is dark.
    const bool on = int(t * 1000.0f) % 500 < 100;
    SCOPED_TRACE(::testing::Message() << "t " << t);
    if (!on) {
      EXPECT_EQ(alpha, 0.0f);
      EXPECT_EQ(flash->pulse(), 0.0f);
    } else if (frame > 0) {
      EXPECT_GT(alpha, 0.0f);
      EXPECT_LE(alpha, peak * 1.0001f);
      // A frame at the peak marks the start of a pulse; a lit frame below it must be darker than
      // the one before. Counting peaks thus counts pulses.
      if (std::fabs(alpha - peak) < 1e-5f) ++pulses;
      else EXPECT_LT(alpha, previous);  // a pulse only fades
    }
    previous = alpha;
  }
  // Six on-phases of 100 ms, a pulse of 1/15 s starting on the frame after the last one faded: two
  // pulses in each (the very first frame's pulse was still the starting -1, so it draws nothing).
  EXPECT_EQ(pulses, 12);
  EXPECT_FALSE(flash->isFinished());
  EXPECT_FLOAT_EQ(flash->elapsed(), 3.0f);
}

TEST_F(AdvFlashTest, ARepeatCountEndsTheFlashAfterWholePeriodsAndClearsIt) {
  struct Row {
    int32_t duration, interval, repeat;
    float endSeconds;   // 0: never shows a flash at all
    // The end falls between frames in the second row: 19 frames make 0.296875 s, still short of
    // 0.3, and the 20th makes 0.3125.
    float stopsAt;      // the elapsed time it keeps: the first frame at or past the end
  };
  const Row rows[] = {
      {100, 400, 2, 1.0f, 1.0f},     // two whole periods: on-phases at 0 and 0.5 s
      {100, 0, 3, 0.3f, 0.3125f},    // no interval: pulses without a gap for 300 ms, then dark
      {0, 0, 0, 0.0f, 0.0f},         // no period: no flash, rather than one flash a frame
      {-50, 20, 5, 0.0f, 0.0f},
      {0, 300, 0, 0.0f, 0.0f},       // an on-phase of 0: dark throughout
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.duration << "/" << row.interval << " x" << row.repeat);
    auto command = flashCommand(row.duration, row.interval, row.repeat);
    AdvRef<AdvSprite> drawer = flashDrawer(screen, kAdvSpriteShaderFlash);
    AdvHolder<AdvEffectFlash> flash = makeAdvEffectFlash(command.get(), drawer.get());
    // Starts below any real time, so a flash that never lights fails the lower bound checked
    // further down.
    float lastLit = -1.0f;
    int litFrames = 0;
    for (int frame = 0; frame < 64 * 2; ++frame) {
      flash->update(kFrame);
      if (drawer->uniforms().mulColor[3] > 0.0f) {
        lastLit = frame * kFrame;
        ++litFrames;
      }
    }
    // Rows that must stay dark end here. They are not asked whether they are finished, because the
    // point is that no frame is lit: a period of 0 or less, or an on-phase of 0, must give
    // nothing.
    if (row.endSeconds == 0.0f) {
      EXPECT_EQ(litFrames, 0);
      continue;
    }
    EXPECT_TRUE(flash->isFinished());
    EXPECT_LT(lastLit, row.endSeconds);
    // For the first row this places the last light in the second period, at 0.5 s or later, so the
    // repeat really ran. For the second row it merely asks that some frame was lit.
    EXPECT_GE(lastLit, row.endSeconds - 0.5f);
    // The end leaves it dark and stops its time.
    EXPECT_EQ(drawer->uniforms().mulColor[3], 0.0f);
    EXPECT_FLOAT_EQ(flash->elapsed(), row.stopsAt);
    // Records the GPU calls made while it lives. A finished flash must issue none at all, rather
    // than draw a quad with zero alpha.
    AdvGpuCallTrace trace;
    submit([&](zvkCommandBufferData* commandBuffer) { flash->draw(commandBuffer); });
    EXPECT_TRUE(trace.calls.empty());
  }
}

TEST_F(AdvFlashTest, ALitFlashAddsWhiteOverItsTarget) {
  zvkTextureData* target = makeSolid(kWidth, kHeight, 0x204060FFu);
  auto command = flashCommand(100, 400, 0);
  // Raises the pulse to 10 x 0.05 = 0.5, which adds about 128 to a channel. The target's brightest
  // colour channel is 0x60 = 96, so the sum stays at 224 and is not clamped at 255.
  command->intensity = 10.0f;
  AdvRef<AdvSprite> drawer = flashDrawer(target, kAdvSpriteShaderFlash);
  AdvHolder<AdvEffectFlash> flash = makeAdvEffectFlash(command.get(), drawer.get());
  flash->update(kFrame);  // the starting pulse: nothing yet
  submit([&](zvkCommandBufferData* commandBuffer) { flash->draw(commandBuffer); });
  EXPECT_EQ(pixel(read(target), kWidth, 10, 10), (std::array<int, 4>{0x20, 0x40, 0x60, 0xFF}));
  // Needs the earlier update: the first one leaves the starting state of -1, and the pulse begins
  // with this second one.
  flash->update(kFrame);  // a pulse at intensity x 0.05 = 0.5
  submit([&](zvkCommandBufferData* commandBuffer) { flash->draw(commandBuffer); });
  EXPECT_EQ(drawer->passState().blendMode, kAdvBlendAdd);
  const auto lit = pixel(read(target), kWidth, 10, 10);
  EXPECT_NEAR(lit[0], 0x20 + 128, 2);
  EXPECT_NEAR(lit[1], 0x40 + 128, 2);
  EXPECT_NEAR(lit[2], 0x60 + 128, 2);
}

// ---- wave flash

TEST_F(AdvFlashTest, AWaveFlashSwingsBetweenItsColoursOverACycle) {
  auto command = std::make_unique<EffectWaveFlashCommand>();
  // The two colours differ in every channel, so a swapped pair or a mixed-up channel shows in the
  // rows below.
  command->col1 = {255, 0, 51, 255};
  command->col1_2 = {0, 102, 255, 0};
  command->cycle = 1000;
  // The swing of the multiply alpha is 64 / 256 = 0.25, so it moves between 0.75 and 1.25.
  command->volume = 64;
  AdvRef<AdvSprite> drawer = flashDrawer(screen, kAdvSpriteShaderWaveFlash);
  AdvHolder<AdvEffectWaveFlash> wave = makeAdvEffectWaveFlash(&player, command.get(), drawer.get());
  ASSERT_NE(wave->waveTexture(), nullptr);
  // The effect makes its own texture as wide as the target and has already bound it to the drawer
  // as texture 0.
  EXPECT_EQ(zvkGetTextureDesc(wave->waveTexture())->extent.width, kWidth);
  EXPECT_EQ(drawer->passState().texture0, wave->waveTexture());
  EXPECT_FLOAT_EQ(wave->frequency(), 0.99999994f);
  struct Row {
    float step;
    // A cycle starts at col1_2, reaches col1 half way and returns. At a quarter cycle the two are
    // averaged: (255 + 0) / 2 = 127.5, (0 + 102) / 2 = 51, (51 + 255) / 2 = 153. The multiply
    // alpha is then at its middle, 1.
    std::array<float, 4> add;  // over 255
    float mulAlpha;
  };
  const Row rows[] = {
      {0.0f, {0, 102, 255, 0}, 1.0f - 0.25f},
      {0.25f, {127.5f, 51, 153, 127.5f}, 1.0f},
      {0.25f, {255, 0, 51, 255}, 1.0f + 0.25f},
      {0.5f, {0, 102, 255, 0}, 1.0f - 0.25f},
      {0.5f, {255, 0, 51, 255}, 1.0f + 0.25f},  // phase 1.5 s wraps to 0.5
  };
  float t = 0.0f;
  for (const Row& row : rows) {
    // The sum serves the trace message alone; the effect adds up the steps itself, which is how
    // the last row reaches 1.5 s.
    t += row.step;
    SCOPED_TRACE(::testing::Message() << t << " s");
    wave->update(row.step);
    const AdvSpriteUniforms& block = drawer->uniforms();
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(block.addColor[k] * 255.0f, row.add[k], 1e-3f) << k;
    EXPECT_NEAR(block.mulColor[3], row.mulAlpha, 1e-5f);
    EXPECT_EQ(block.mulColor[0], 0.0f);
  }
  // A cycle of 0 or less holds the start of a cycle: a steady colour, no strobe and no NaN.
  for (int32_t cycle : {0, -100}) {
    SCOPED_TRACE(cycle);
    // The command is changed before the effect is made from it, and each cycle value gets a new
    // drawer so that no uniforms carry over.
    command->cycle = cycle;
    AdvRef<AdvSprite> steady = flashDrawer(screen, kAdvSpriteShaderWaveFlash);
    AdvHolder<AdvEffectWaveFlash> held = makeAdvEffectWaveFlash(&player, command.get(), steady.get());
    for (int frame = 0; frame < 10; ++frame) {
      held->update(kFrame);
      // 102 is the green of col1_2, the colour at the start of a cycle, and 0.75 is the multiply
      // alpha that belongs to it.
      EXPECT_NEAR(steady->uniforms().addColor[1] * 255.0f, 102.0f, 1e-3f);
      EXPECT_FLOAT_EQ(steady->uniforms().mulColor[3], 0.75f);
    }
    EXPECT_EQ(held->phase(), 0.0f);
  }
}

TEST_F(AdvFlashTest, AWaveFlashCopiesItsSourceAndDrawsByItsOperation) {
  zvkTextureData* source = makeSolid(kWidth, kHeight, 0x404040FFu);
  struct Row {
    int32_t operation;
    AdvBlendMode blend;  // the drawer's after the draw; the scene set Mul
  };
  for (const Row& row : {Row{0, kAdvBlendAdd}, Row{1, kAdvBlendMul}}) {
    SCOPED_TRACE(row.operation);
    zvkTextureData* target = makeSolid(kWidth, kHeight, 0x000000FFu);
    auto command = std::make_unique<EffectWaveFlashCommand>();
    command->operation = row.operation;
    command->cycle = 1000;
    command->volume = 64;
    AdvRef<AdvSprite> drawer = flashDrawer(target, kAdvSpriteShaderWaveFlash);
    // Starts from the other blend mode, so operation 0 passes only if the effect switches the
    // drawer to Add itself.
    drawer->setBlendMode(kAdvBlendMul);
    AdvHolder<AdvEffectWaveFlash> wave = makeAdvEffectWaveFlash(&player, command.get(), drawer.get());
    // A step of zero is enough to write the uniforms for the start of a cycle; without it the
    // draws below would run on whatever the drawer was made with.
    wave->update(0.0f);
    {
      // Kept in its own block so that this trace ends before the second one begins.
      AdvGpuCallTrace trace;
      submit([&](zvkCommandBufferData* commandBuffer) { wave->draw(commandBuffer); });
      EXPECT_TRUE(trace.calls.empty());  // no source yet
    }
    wave->setSource(source);
    AdvGpuCallTrace trace;
    submit([&](zvkCommandBufferData* commandBuffer) { wave->draw(commandBuffer); });
    // The copy has to come first, because the flash samples the texture that the copy fills.
    EXPECT_EQ(trace.markers, (std::vector<std::string>{"wave_flash_copy", "effect_flash"}));
    EXPECT_EQ(drawer->passState().blendMode, row.blend);
    // Added, the copy at 0.75 of its brightness (the start of a cycle) over black.
    if (row.operation == 0) {
      EXPECT_NEAR(pixel(read(target), kWidth, 5, 5)[0], 0x40 * 3 / 4, 2);
    }
  }
}

// ---- gaussian

// An object that draws a marker saying where and at which level it draws.
class MarkingObject : public AdvObject {
 public:
  MarkingObject(std::string name, const std::map<zvkTextureData*, std::string>* names)
      : name_(std::move(name)), names_(names) {}
  void setTarget(zvkTextureData* target, zvkTextureData* mask) override {
    target_ = target;
    mask_ = mask;
  }
  void setLevel(float level) override { level_ = level; }
  void draw(zvkCommandBufferData* commandBuffer) override {
    // Reads as object, target, mask, ten times the level. Rounding to a whole number keeps the
    // text exact to compare, so a level of 0.5 appears as 5 and 1.0 as 10.
    const std::string label = name_ + " " + nameOf(target_) + " " + nameOf(mask_) + " " +
                              std::to_string(static_cast<int>(std::lround(level_ * 10)));
    // An empty begin and end pair: nothing is drawn, but the name enters the trace at the point
    // where the object would have been.
    advgpu::markerBegin(commandBuffer, label.c_str());
    advgpu::markerEnd(commandBuffer);
  }

 private:
  std::string nameOf(zvkTextureData* texture) const {
    auto it = names_->find(texture);
    // A texture without a name, a null one included, shows as "?" and fails the comparison instead
    // of passing unnoticed.
    return it == names_->end() ? "?" : it->second;
  }
  std::string name_;
  const std::map<zvkTextureData*, std::string>* names_;
  zvkTextureData* target_ = nullptr;
  zvkTextureData* mask_ = nullptr;
  float level_ = 0.0f;
};

class AdvGaussianTest : public AdvEffectTest {
 public:
  void SetUp() override {
    AdvEffectTest::SetUp();
    // A fatal assertion leaves just the function it stands in, so a failed base SetUp still
    // returns here. Without this check the textures below would be made on a player that is not
    // ready.
    if (HasFatalFailure()) return;
    target = makeSolid(kWidth, kHeight, 0x000000FFu);
    mask = makeSolid(4, 4, 0xFFFFFFFFu, false);
    names = {{player.getWorkTexture(0), "A"}, {player.getWorkTexture(1), "B"}, {target, "T"},
             {mask, "M"},                     {player.getWhiteTexture(), "W"}};
  }
  static std::unique_ptr<EffectGaussianCommand> command(int32_t algorithm, float bloomLuminance, int32_t depthOp) {
    auto record = std::make_unique<EffectGaussianCommand>();
    record->algorithm = algorithm;
    record->apply_bg = true;
    record->apply_char = true;
    // This is the 5 in the expected labels, the level of the extra draw into the target.
    record->image_luminance = 0.5f;
    record->bloom_luminance = bloomLuminance;
    record->bloom_threshold = 0.7f;
    // The depth that splits the draw list: 2000 lies beyond it, 500 in front, and 1000 exactly on
    // it.
    record->depth_value = 1000.0f;
    record->depth_op = depthOp;
    return record;
  }
  std::vector<std::string> drawnMarkers(const std::function<void(zvkCommandBufferData*)>& recorder) {
    // Has to exist before the submission, as it gathers the markers while the commands are
    // recorded.
    AdvGpuCallTrace trace;
    submit(recorder);
    return trace.markers;
  }
  AdvRef<AdvObject> object(const std::string& name) { return AdvRef<AdvObject>(new MarkingObject(name, &names)); }

  zvkTextureData* target = nullptr;
  zvkTextureData* mask = nullptr;
  std::map<zvkTextureData*, std::string> names;
};

using Markers = std::vector<std::string>;

TEST_F(AdvGaussianTest, ThePassesOfEachAlgorithm) {
  ASSERT_NE(player.getWorkTexture(0), nullptr);
  ASSERT_NE(player.getWorkTexture(1), nullptr);
  // There are two work textures, and asking for a third gives null.
  EXPECT_EQ(player.getWorkTexture(2), nullptr);
  struct Row {
    const char* label;
    int32_t algorithm;
    float bloomLuminance;
    Markers passes;
  };
  // Bloom picks out the bright parts and then blurs in two passes. Soft focus blurs first and adds
  // that same chain as a glow if the bloom luminance is above 0. Algorithm 2 draws nothing, even
  // with a luminance set.
  const Row rows[] = {
      {"bloom", AdvEffectGaussian::kBloom, 0.8f, {"lum_threshold", "gaussian", "gaussian"}},
      {"softfocus", AdvEffectGaussian::kSoftFocus, 0.0f, {"gaussian", "gaussian"}},
      {"softfocus with a glow", AdvEffectGaussian::kSoftFocus, 0.8f,
       {"gaussian", "gaussian", "lum_threshold", "gaussian", "gaussian"}},
      {"an algorithm unknown", 2, 0.8f, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    auto record = command(row.algorithm, row.bloomLuminance, 1);
    AdvHolder<AdvEffectGaussian> gaussian = makeAdvEffectGaussian(record.get());
    // The list grows from row to row, so the count is taken as a difference: one transient pass is
    // kept for each pass drawn.
    const size_t before = player.transientPasses.size();
    EXPECT_EQ(drawnMarkers([&](zvkCommandBufferData* commandBuffer) {
                gaussian->runPasses(commandBuffer, &player, player.getWorkTexture(0), player.getWorkTexture(1),
                                    target);
              }),
              row.passes);
    EXPECT_EQ(player.transientPasses.size() - before, row.passes.size());
  }
  // Made without a command, the effect still exists and answers that it applies to nothing, so a
  // caller needs no null check.
  AdvHolder<AdvEffectGaussian> none = makeAdvEffectGaussian(nullptr);
  EXPECT_FALSE(none->appliesToBackground());
  EXPECT_FALSE(none->appliesToCharacters());
}

TEST_F(AdvGaussianTest, TheBackgroundAndTheDrawListGoThroughTheWorkTextureInDepthOrder) {
  AdvRef<AdvObject> background = object("bg");
  AdvDrawList list;
  list.emplace(2000.0f, object("far"));
  // Sits exactly on the split. Under both comparisons it goes with the near object: drawn plain
  // for "lt" and blurred for "gt".
  list.emplace(1000.0f, object("at"));
  list.emplace(500.0f, object("near"));
  struct Row {
    const char* label;
    int32_t algorithm;
    int32_t depthOp;
    bool background;
    Markers expected;
  };
  // Blurred objects go into work texture A under the white mask, so A has to be cleared first, and
  // the passes follow once the last of them is in. Plain objects go straight to T under the real
  // mask M. With bloom, a blurred object is also drawn to T at level 5, right after its draw into
  // A.
  const Row rows[] = {
      {"background", AdvEffectGaussian::kSoftFocus, 1, true,
       {"clearTexture", "bg A W 10", "bg T M 5", "gaussian", "gaussian"}},
      {"lt: the far ones blurred first", AdvEffectGaussian::kSoftFocus, 1, false,
       {"clearTexture", "far A W 10", "gaussian", "gaussian", "at T M 10", "near T M 10"}},
      {"lt, bloom: also drawn at the image luminance", AdvEffectGaussian::kBloom, 1, false,
       {"clearTexture", "far A W 10", "far T W 5", "lum_threshold", "gaussian", "gaussian", "at T M 10",
        "near T M 10"}},
      {"gt: the far ones plain, the rest blurred", AdvEffectGaussian::kSoftFocus, 0, false,
       {"far T M 10", "clearTexture", "at A W 10", "near A W 10", "gaussian", "gaussian"}},
      {"gt, bloom", AdvEffectGaussian::kBloom, 0, false,
       {"far T M 10", "clearTexture", "at A W 10", "at T W 5", "near A W 10", "near T W 5", "lum_threshold",
        "gaussian", "gaussian"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // A bloom luminance of 0 keeps the glow out of the soft focus rows, while the bloom rows still
    // run their threshold pass.
    auto record = command(row.algorithm, 0.0f, row.depthOp);
    AdvHolder<AdvEffectGaussian> gaussian = makeAdvEffectGaussian(record.get());
    EXPECT_EQ(drawnMarkers([&](zvkCommandBufferData* commandBuffer) {
                if (row.background) gaussian->drawBackground(commandBuffer, &player, background.get(), target, mask);
                else gaussian->drawList(commandBuffer, &player, list, target, mask);
              }),
              row.expected);
  }
}

// ---- lighting

TEST_F(AdvFlashTest, TheLightingSwingsBetweenItsColoursAndFadesInFromWhite) {
  auto light = std::make_shared<AdvLightSpec>();
  light->algorithm = AdvLighting::kSinCurve;
  // Colour values count in 128ths, so 128 is 1.0 and 256 is 2.0. The power adds up to half again
  // as s rises: at s = 1 the blue is 256 x 1.5 / 128 = 3.
  light->color0 = {128, 64, 0, 128};
  light->color1 = {0, 128, 256, 128};
  light->power = 0.5f;
  light->duration = 1000;
  struct Row {
    // The fade mixes from white towards the colour by elapsed time over fade time. Half way, (0,
    // 1.5, 3, 1.5) becomes (0.5, 1.25, 2, 1.25); at 0.75 s the 500 ms are over and the plain
    // colour stands.
    int32_t fadetime;  // ms
    float seconds;     // elapsed
    std::array<float, 4> color;
  };
  // At 0 s s = 0.5: (64, 96, 128, 128) x 1.25 / 128; at 0.25 s s = 1: color1 x 1.5 / 128; at 0.75 s
  // s = 0: color0. A fade of 500 ms is half way at 0.25 s.
  const Row rows[] = {
      {0, 0.0f, {0.625f, 0.9375f, 1.25f, 1.25f}},
      {0, 0.25f, {0.0f, 1.5f, 3.0f, 1.5f}},
      {0, 0.75f, {1.0f, 0.5f, 0.0f, 1.0f}},
      {500, 0.0f, {1.0f, 1.0f, 1.0f, 1.0f}},
      {500, 0.25f, {0.5f, 1.25f, 2.0f, 1.25f}},
      {500, 0.75f, {1.0f, 0.5f, 0.0f, 1.0f}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.fadetime << " ms fade, " << row.seconds << " s");
    light->fadetime = row.fadetime;
    AdvHolder<AdvLighting> lighting = makeAdvLighting(light);
    // One step from zero to the wanted time. A new lighting is made for each row, so no time
    // carries over from the row before.
    lighting->update(row.seconds);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(lighting->color()[k], row.color[k], 1e-5f) << k;
  }
}

TEST_F(AdvFlashTest, LightingWithoutADefinitionOrOfAnAlgorithmNotMadeIsWhite) {
  AdvLogCapture log;
  const std::array<float, 4> white{1, 1, 1, 1};
  EXPECT_EQ(makeAdvLighting(nullptr)->color(), white);
  auto light = std::make_shared<AdvLightSpec>();
  // Both colours are zero, so the white expected below cannot have come from the definition.
  light->color0 = {0, 0, 0, 0};
  light->color1 = {0, 0, 0, 0};
  light->duration = 0;  // no period
  AdvHolder<AdvLighting> lighting = makeAdvLighting(light);
  lighting->update(0.1f);
  EXPECT_EQ(lighting->color(), white);
  light->duration = 1000;
  for (int32_t algorithm : {1, 2}) {
    light->algorithm = algorithm;
    lighting = makeAdvLighting(light);
    lighting->update(0.1f);
    EXPECT_EQ(lighting->color(), white);
  }
  // Exactly one message at level 400 for each of the two algorithms, 1 and 2, which stay white
  // instead of failing.
  EXPECT_EQ(log.count(400, "ライティングアルゴリズム（花火）は未実装です"), 1);
  EXPECT_EQ(log.count(400, "ライティングアルゴリズム（高速点滅）は未実装です"), 1);
  // An algorithm outside the three keeps its colour, silently.
  light->algorithm = 0;
  lighting = makeAdvLighting(light);
  // At 0.75 of the period the swing is at color0, which is black here. This gives the object a
  // colour other than white for the next check.
  lighting->update(0.75f);
  const std::array<float, 4> black{0, 0, 0, 0};
  EXPECT_EQ(lighting->color(), black);
  light->algorithm = 7;
  // The definition is shared, so the algorithm changes under the living object. The update must
  // leave the black it had and not fall back to white.
  lighting->update(0.1f);
  EXPECT_EQ(lighting->color(), black);
}

}  // namespace
}  // namespace brisk::game
