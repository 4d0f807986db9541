// The tear and fade effects: their timing on the player clock, what a draw records (counted through
// the drawers' zvk calls), what it skips, the tear's own target in slot 1, a tear without a shader,
// and every tear shader and the fade shader half way against a reference picture (llvmpipe).

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/scene/chara/tests/adv_effect_test_support.h"
#include "qel_build_paths.h"
#include "game/scene/chara/adv_effect_fade.h"
#include "game/scene/chara/adv_effect_tear.h"

namespace brisk::game {
namespace {

using testing::AdvEffectTest;
using testing::expectAllSucceeded;
using testing::expectCounts;

// Each test builds a command record, makes the effect from it with the fixture's player, sets a
// target, then calls update() and draw(). update() turns the clock into uniforms and marks them
// dirty; draw() records the passes and clears the dirty bits, and the checks read either side.
// Tests that need exact progress values stop the clock before they make the effect, so that
// elapsed time is the sum of their own steps. A call trace is opened after the setup, so that its
// counts hold just the calls under test.
class AdvTearFadeTest : public AdvEffectTest {
 public:
  // Leaves pattern and bg_only at their defaults; a test that needs them, or another power, sets
  // them before it makes the effect.
  static std::unique_ptr<EffectTearCommand> tearCommand(int32_t type, int32_t duration) {
    auto command = std::make_unique<EffectTearCommand>();
    command->type = type;
    command->duration = duration;
    command->power = 1.0f;
    return command;
  }
  // With the default range of 0 to 1, a "fadein" has a value equal to its elapsed fraction. The
  // pattern is left unset, and a fade without one draws nothing.
  static std::unique_ptr<EffectFadeCommand> fadeCommand(const std::string& type, int32_t time, float effStart = 0.0f,
                                                        float effEnd = 1.0f) {
    auto command = std::make_unique<EffectFadeCommand>();
    command->type = type;
    command->time = time;
    command->eff_start = effStart;
    command->eff_end = effEnd;
    return command;
  }
  template <typename Effect>
  void draw(Effect& effect) {
    submit([&effect](zvkCommandBufferData* commandBuffer) { effect.draw(commandBuffer); });
  }
};

// ---- timing

TEST_F(AdvTearFadeTest, ATearRunsOverItsDurationOnThePlayerClock) {
  stopClock();
  struct Row {
    int32_t duration;
    int64_t milliseconds;  // clock steps before each update
    float progress;
  };
  // Neighbouring rows of one duration share a tear, so their steps add up: 0, 250, 500 and 750 ms
  // of 500 give 0, 0.5, 1 and again 1, as progress stops at its end.
  const Row rows[] = {
      {500, 0, 0.0f}, {500, 250, 0.5f}, {500, 250, 1.0f}, {500, 250, 1.0f},
      {0, 0, 1.0f},   // a zero duration is over at once
      {-20, 0, 1.0f},  // and so is one below zero
  };
  AdvHolder<AdvEffectTear> tear;
  std::unique_ptr<EffectTearCommand> command;
  // Must differ from the first row's duration, or that row would make no tear and the loop would
  // use an empty holder.
  int32_t duration = -1;
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.duration << " ms after " << row.milliseconds);
    if (row.duration != duration) {
      duration = row.duration;
      // The tear was made from a raw pointer to the command, so it is released before the next
      // line replaces that command.
      tear.reset();
      command = tearCommand(3, duration);
      command->power = 0.75f;
      tear = makeAdvEffectTear(&player, command.get());
      ASSERT_TRUE(tear);
      // The factory's one reference passes to the holder, which adds none of its own.
      EXPECT_EQ(tear->referenceCount(), 1);
    }
    // The step comes before the update because update() is where the clock is turned into
    // progress.
    stepMilliseconds(row.milliseconds);
    tear->update(0.016f);
    const AdvCompositorUniforms& block = tear->uniforms();
    EXPECT_FLOAT_EQ(block.effect, row.progress);
    EXPECT_FLOAT_EQ(block.progress, row.progress);
    // Compared with the effect's elapsed seconds, not with the row's fraction of the duration.
    EXPECT_FLOAT_EQ(block.time, tear->elapsedSeconds());
    EXPECT_EQ(block.weight, 1.0f);
    EXPECT_EQ(block.reserved, 0.0f);
    EXPECT_EQ(block.cameraValue, 0.0f);
    EXPECT_EQ(block.loopCount, 0);
    EXPECT_EQ(block.power, 0.75f);
    // Tests the one bit, because nothing has been drawn yet and the other bits of a new effect are
    // still set.
    EXPECT_TRUE(tear->dirtyBits() & AdvScreenEffect::kDirtyUniforms);
  }
  // A clock behind the start restarts the tear.
  tear.reset();
  command = tearCommand(3, 500);
  stepMilliseconds(400);
  tear = makeAdvEffectTear(&player, command.get());
  // Puts the clock 300 ms before the moment the tear was made. The update then gives 0 and takes
  // this earlier time as the new start, so 100 ms later the progress is 100 / 500 = 0.2. With the
  // old start kept, the clock would still be 200 ms short of it.
  clock.now -= 300 * kAdvTicksPerMillisecond;
  tear->update(0.016f);
  EXPECT_EQ(tear->uniforms().progress, 0.0f);
  stepMilliseconds(100);
  tear->update(0.016f);
  EXPECT_FLOAT_EQ(tear->uniforms().progress, 0.2f);
}

TEST_F(AdvTearFadeTest, ATearTypeChoosesItsShaderAndTheFadeHasItsOwn) {
  struct Row {
    int32_t type;
    int32_t id;  // 0: no pixel shader
  };
  // In these rows a valid type has the id type + 42, so 1 gives 43 and 10 gives 52. The types just
  // outside 1 to 10, and a negative one, give 0.
  const Row rows[] = {{1, 43}, {2, 44}, {4, 46}, {5, 47}, {6, 48}, {10, 52}, {0, 0}, {11, 0}, {-1, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    auto command = tearCommand(row.type, 500);
    // Set for one row, so bgOnly() is seen both true and false.
    command->bg_only = row.type == 4;
    AdvHolder<AdvEffectTear> tear = makeAdvEffectTear(&player, command.get());
    EXPECT_EQ(AdvEffectTear::compositionId(row.type), row.id);
    // Id 0 has to mean a null shader, not entry 0 of the player's table.
    EXPECT_EQ(tear->fragmentShader(), row.id ? player.fragmentShaders[row.id].get() : nullptr);
    EXPECT_EQ(tear->vertexShader(), player.compositorVertexShader.get());
    EXPECT_EQ(tear->debugName(), "effect_tear");
    EXPECT_EQ(tear->bgOnly(), row.type == 4);
    // A new effect starts with everything dirty, which makes its first draw build and upload all
    // it needs.
    EXPECT_EQ(tear->dirtyBits(), AdvScreenEffect::kDirtyAll);
    ASSERT_NE(tear->scratchTexture(), nullptr);
    // No target is set here: the size comes from the screen that the fixture gave the player.
    EXPECT_EQ(zvkGetTextureDesc(tear->scratchTexture())->extent.width, kWidth);
    EXPECT_EQ(zvkGetTextureDesc(tear->scratchTexture())->extent.height, kHeight);
    EXPECT_EQ(tear->slotTexture(0), tear->scratchTexture());
  }
  auto command = fadeCommand("fadein", 100);
  AdvHolder<AdvEffectFade> fade = makeAdvEffectFade(&player, command.get());
  EXPECT_EQ(fade->fragmentShader(), player.fragmentShaders[54].get());
  EXPECT_EQ(fade->debugName(), "effect_mask");
  // The tear leaves this field at 0, while the fade sets it to 1.
  EXPECT_EQ(fade->uniforms().reserved, 1.0f);
  EXPECT_EQ(fade->uniforms().weight, 1.0f);
}

TEST_F(AdvTearFadeTest, AFadeRunsItsValueForwardOrBackByItsType) {
  stopClock();
  struct Row {
    const char* type;
    int32_t time;
    float effStart, effEnd;
    float values[3];  // after 0, 500 and 1000 ms
  };
  // Forward, the value is eff_start + (eff_end - eff_start) * fraction: 0.2 to 0.6 at half time
  // gives 0.4. "fadeout" runs the same range from eff_end to eff_start.
  const Row rows[] = {
      {"fadeout", 1000, 0.0f, 1.0f, {1.0f, 0.5f, 0.0f}},
      {"fadein", 1000, 0.0f, 1.0f, {0.0f, 0.5f, 1.0f}},
      {"FadeOut", 1000, 0.0f, 1.0f, {0.0f, 0.5f, 1.0f}},  // only "fadeout" itself runs backwards
      {"", 1000, 0.2f, 0.6f, {0.2f, 0.4f, 0.6f}},
      {"fadeout", 0, 0.2f, 0.6f, {0.2f, 0.2f, 0.2f}},    // time 0: at its end (eff_start) at once
      {"fadein", 0, 0.2f, 0.6f, {0.6f, 0.6f, 0.6f}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << '"' << row.type << "\" " << row.time);
    auto command = fadeCommand(row.type, row.time, row.effStart, row.effEnd);
    AdvHolder<AdvEffectFade> fade = makeAdvEffectFade(&player, command.get());
    EXPECT_EQ(fade->fadeType(), row.type);
    for (float expected : row.values) {
      // Updating before stepping samples the fade at 0, 500 and 1000 ms. The step after the last
      // sample doesn't matter, as the next row's fade starts at the clock's current time.
      fade->update(0.016f);
      // An absolute tolerance, because some expected values are 0, where EXPECT_FLOAT_EQ would
      // reject even a tiny rounding remainder.
      EXPECT_NEAR(fade->value(), expected, 1e-6);
      EXPECT_FLOAT_EQ(fade->uniforms().progress, fade->value());
      stepMilliseconds(500);
    }
  }
}

// ---- drawing

TEST_F(AdvTearFadeTest, WhatADrawRecordsAndWhenItDrawsNothing) {
  zvkTextureData* target = makeSolid(kWidth, kHeight, 0x336699FFu);
  auto fadeWithPattern = fadeCommand("fadein", 1000);
  fadeWithPattern->pattern = "ramp";
  // The image has to be in the player before the fade is made, since slot 1 is checked right after
  // that.
  addPattern(fadeWithPattern.get(), "ramp", kWidth, kHeight, testing::effectPattern(kWidth, kHeight));
  // Stopped after addPattern(), which sleeps on the player clock while the image loads.
  stopClock();
  auto fadeWithout = fadeCommand("fadein", 1000);
  auto fadeMissing = fadeCommand("fadein", 1000);
  fadeMissing->pattern = "not_there";
  // Owns the commands for the whole test. The last has duration 0, so its progress is 1 at once;
  // the two tears made from it therefore draw nothing for want of a target or a scratch texture,
  // not because they are at progress 0.
  std::unique_ptr<EffectTearCommand> tears[] = {tearCommand(1, 500), tearCommand(2, 500), tearCommand(4, 500),
                                                tearCommand(3, 0)};
  struct Case {
    const char* label;
    AdvScreenEffect* effect;
    std::function<void()> draw;
    bool draws;
  };
  AdvHolder<AdvEffectTear> tear1 = makeAdvEffectTear(&player, tears[0].get());
  AdvHolder<AdvEffectTear> tear2 = makeAdvEffectTear(&player, tears[1].get());
  AdvHolder<AdvEffectTear> tear4 = makeAdvEffectTear(&player, tears[2].get());
  AdvHolder<AdvEffectTear> tearNoTarget = makeAdvEffectTear(&player, tears[3].get());
  AdvHolder<AdvEffectTear> tearNoPlayer = makeAdvEffectTear(nullptr, tears[3].get());
  AdvHolder<AdvEffectFade> fade = makeAdvEffectFade(&player, fadeWithPattern.get());
  AdvHolder<AdvEffectFade> fadeNoPattern = makeAdvEffectFade(&player, fadeWithout.get());
  AdvHolder<AdvEffectFade> fadeMissingPattern = makeAdvEffectFade(&player, fadeMissing.get());
  EXPECT_EQ(fadeNoPattern->slotTexture(1), nullptr);
  EXPECT_EQ(fadeMissingPattern->slotTexture(1), nullptr);  // not the player's error image
  EXPECT_NE(fade->slotTexture(1), nullptr);
  // The fade's pattern is found in slot 1, not through patternTexture().
  EXPECT_EQ(fade->patternTexture(), nullptr);
  EXPECT_EQ(tearNoPlayer->scratchTexture(), nullptr);
  const Case cases[] = {
      {"tear 1 at progress 0", tear1.get(), [&] { draw(*tear1); }, false},
      {"tear 2 at progress 0", tear2.get(), [&] { draw(*tear2); }, true},
      {"tear 4 at progress 0", tear4.get(), [&] { draw(*tear4); }, true},
      {"tear without a target", tearNoTarget.get(), [&] { draw(*tearNoTarget); }, false},
      {"tear without a scratch texture", tearNoPlayer.get(), [&] { draw(*tearNoPlayer); }, false},
      {"fade with a pattern", fade.get(), [&] { draw(*fade); }, true},
      {"fade without a pattern", fadeNoPattern.get(), [&] { draw(*fadeNoPattern); }, false},
      {"fade with a pattern not loaded", fadeMissingPattern.get(), [&] { draw(*fadeMissingPattern); }, false},
  };
  for (const Case& c : cases) {
    if (c.effect != tearNoTarget.get()) c.effect->setTarget(target);
  }
  // The clock stands still, so these updates all see zero elapsed time: the 500 ms tears stay at
  // progress 0.
  tear1->update(0.016f);
  tear2->update(0.016f);
  tear4->update(0.016f);
  tearNoTarget->update(0.016f);
  tearNoPlayer->update(0.016f);
  fade->update(0.016f);
  fadeNoPattern->update(0.016f);
  fadeMissingPattern->update(0.016f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Read before the trace is opened, so that the read's own calls are not counted. For the same
    // reason the skipped cases check for an empty trace before they read the target again.
    const testing::Rgba before = read(target);
    AdvGpuCallTrace trace;
    c.draw();
    if (!c.draws) {
      EXPECT_TRUE(trace.calls.empty());
      // A skipped draw must not clear the dirty bits, or a later draw would go ahead without its
      // objects and uploads.
      EXPECT_EQ(c.effect->dirtyBits(), AdvScreenEffect::kDirtyAll);
      EXPECT_EQ(read(target), before);
      continue;
    }
    // The copy pass (its seven objects go on the transient list), then the effect's six objects, its
    // two uploads and its pass, in a marker of its own name.
    expectAllSucceeded(trace);
    // The copy's seven objects are a render pass, pipeline, descriptor set, sampler and three
    // buffers. The effect has the same with two buffers, which makes five buffers in all. Both
    // uploads belong to the effect.
    expectCounts(trace, {{AdvGpuCall::CreateRenderPass, 2}, {AdvGpuCall::CreatePipeline, 2},
                         {AdvGpuCall::CreateDescriptorSet, 2}, {AdvGpuCall::CreateSampler, 2},
                         {AdvGpuCall::CreateBuffer, 5}, {AdvGpuCall::UpdateBuffer, 2},
                         {AdvGpuCall::BeginRenderPass, 2}, {AdvGpuCall::Draw, 2}});
    const char* copy = c.effect->debugName() == "effect_tear" ? "tear_copy" : "mask_copy";
    EXPECT_EQ(trace.markers, (std::vector<std::string>{copy, c.effect->debugName()}));
    EXPECT_EQ(c.effect->dirtyBits(), 0u);
    EXPECT_EQ(c.effect->slotTexture(0), c.effect->scratchTexture());
    // One of the two uploads is the vertices; the other is the uniform block.
    EXPECT_EQ(trace.count(AdvGpuCall::UpdateBuffer, c.effect->vertexBuffer()), 1u);
    // The quad covers the whole target; the next draw uploads only the block the update marked.
    EXPECT_EQ(c.effect->vertices()[0].position[0], -1.0f);
    EXPECT_EQ(c.effect->vertices()[3].position[1], -1.0f);
  }
  {
    AdvGpuCallTrace trace;
    tear2->update(0.016f);
    draw(*tear2);
    // The effect keeps its own pipeline now, so the one created belongs to the copy pass, which is
    // built anew for each of these draws.
    expectCounts(trace, {{AdvGpuCall::CreatePipeline, 1}, {AdvGpuCall::UpdateBuffer, 1}, {AdvGpuCall::Draw, 2}});
    EXPECT_EQ(trace.count(AdvGpuCall::UpdateBuffer, tear2->uniformBuffer()), 1u);
  }
  // Once the tear has started, the other types draw too.
  stepMilliseconds(100);
  // 100 of 500 ms gives progress 0.2. This tear skipped its earlier draw, so this one is its
  // first.
  tear1->update(0.016f);
  AdvGpuCallTrace trace;
  draw(*tear1);
  EXPECT_EQ(trace.count(AdvGpuCall::Draw), 2u);
}

TEST_F(AdvTearFadeTest, ANewTargetRebuildsAndRefitsAtTheNextDraw) {
  zvkTextureData* first = makeSolid(kWidth, kHeight, 0x336699FFu);
  zvkTextureData* second = makeSolid(kWidth * 2, kHeight, 0x336699FFu);
  // Type 2 draws even at progress 0, so this test needs neither an update nor a stopped clock.
  auto command = tearCommand(2, 500);
  AdvHolder<AdvEffectTear> tear = makeAdvEffectTear(&player, command.get());
  tear->setTarget(first);
  draw(*tear);
  ASSERT_EQ(tear->dirtyBits(), 0u);
  tear->setTarget(first);  // the same texture changes nothing
  EXPECT_EQ(tear->dirtyBits(), 0u);
  // Kept for comparison by address; the next draw destroys the object behind it.
  zvkPipelineData* pipeline = tear->pipeline();
  tear->setTarget(second);
  // The uniform bit stays clear, since a new target changes nothing in the block.
  EXPECT_EQ(tear->dirtyBits(), AdvScreenEffect::kDirtyRebuild | AdvScreenEffect::kDirtyVertices);
  AdvGpuCallTrace trace;
  draw(*tear);
  expectAllSucceeded(trace);
  // The trace was opened after setTarget(), so this shows that the old pipeline goes during the
  // draw and not when the target is set.
  EXPECT_EQ(trace.count(AdvGpuCall::DestroyPipeline, pipeline), 1u);
  EXPECT_EQ(trace.count(AdvGpuCall::UpdateBuffer, tear->vertexBuffer()), 1u);
  EXPECT_EQ(tear->slotTexture(1), second);
  // The scratch texture keeps the screen's size: the copy is drawn over the wider target at its aspect.
  EXPECT_FLOAT_EQ(tear->vertices()[1].position[0], 1.0f);
  // The scratch is 256 x 144 and the target 512 x 144. Covering the width scales the copy by 2,
  // which makes it 288 high, twice the target, so y reaches 2 and a quarter of the copy falls
  // outside at the top and at the bottom.
  EXPECT_FLOAT_EQ(tear->vertices()[1].position[1], 2.0f);
}

TEST_F(AdvTearFadeTest, TheTearsOwnTargetReadsAsNothingInSlotOne) {
  // The probe shows slot 1 in red and blue and slot 0 (the copy) in green.
  const std::filesystem::path probe = data.root / "data" / "adv" / "sys" / "tear_probe.dx11.pso";
  // Without the overwrite option, copy_file would fail if a probe were already there.
  std::filesystem::copy_file(ADV_TEAR_PROBE_SHADER, probe, std::filesystem::copy_options::overwrite_existing);
  // Entry 43 is the shader of tear type 1. It is replaced before the tear is made, so that the
  // tear picks up the probe.
  player.fragmentShaders[43] = AdvShader(player.loadShader(player.systemPath("sys/tear_probe"), 4));
  ASSERT_NE(player.fragmentShaders[43].get(), nullptr);
  zvkTextureData* target = makeSolid(kWidth, kHeight, 0xC86432FFu);
  // Duration 0 puts the tear at progress 1 at the first update; at progress 0 type 1 would draw
  // nothing.
  auto command = tearCommand(1, 0);
  AdvHolder<AdvEffectTear> tear = makeAdvEffectTear(&player, command.get());
  tear->setTarget(target);
  tear->update(0.016f);
  draw(*tear);
  // The target is still what slot 1 names, so the zeros below don't come from an empty slot.
  EXPECT_EQ(tear->slotTexture(1), target);
  const testing::Rgba pixels = read(target);
  for (int y : {0, int(kHeight / 2), int(kHeight - 1)}) {
    for (int x : {0, int(kWidth / 2), int(kWidth - 1)}) {
      // The target was filled with 200, 100, 50. Green 100 comes from the copy in slot 0, and red
      // and blue are 0 because slot 1 gives nothing.
      EXPECT_EQ(pixel(pixels, kWidth, x, y), (std::array<int, 4>{0, 100, 0, 255}));
    }
  }
}

TEST_F(AdvTearFadeTest, ATearWithoutAShaderLeavesTheTargetAsItWas) {
  const testing::Rgba picture = testing::effectPicture(kWidth, kHeight);
  zvkTextureData* target = makeTexture(kWidth, kHeight, picture);
  // Type 11 has no shader, and with duration 0 the draw is not skipped for being at progress 0.
  auto command = tearCommand(11, 0);
  AdvHolder<AdvEffectTear> tear = makeAdvEffectTear(&player, command.get());
  tear->setTarget(target);
  tear->update(0.016f);
  AdvGpuCallTrace trace;
  draw(*tear);
  // The copy and the tear's own draw are both still recorded; what must not change is the picture.
  EXPECT_EQ(trace.count(AdvGpuCall::Draw), 2u);
  EXPECT_EQ(read(target), picture);
}

TEST_F(AdvTearFadeTest, TheLastReleaseDestroysTheObjectsInOrder) {
  zvkTextureData* target = makeSolid(kWidth, kHeight, 0x336699FFu);
  auto command = tearCommand(2, 500);
  AdvHolder<AdvEffectTear> tear = makeAdvEffectTear(&player, command.get());
  tear->setTarget(target);
  draw(*tear);
  // The addresses are taken while the effect lives and later just compared. Their order is the
  // expected order of destruction, and it tells the vertex buffer from the uniform buffer, which
  // the call kinds alone can't.
  const void* objects[] = {tear->vertexBuffer(), tear->uniformBuffer(), tear->sampler(), tear->descriptorSet(),
                           tear->renderPass(), tear->pipeline()};
  AdvGpuCallTrace trace;
  // The holder has the one reference, so this is the last release. The scratch texture is not
  // among the six calls it records.
  tear.reset();
  // An assertion, because the loop below indexes six entries.
  ASSERT_EQ(trace.calls.size(), 6u);
  const AdvGpuCall order[] = {AdvGpuCall::DestroyBuffer, AdvGpuCall::DestroyBuffer, AdvGpuCall::DestroySampler,
                              AdvGpuCall::DestroyDescriptorSet, AdvGpuCall::DestroyRenderPass,
                              AdvGpuCall::DestroyPipeline};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(trace.calls[i].call, order[i]) << i;
    EXPECT_EQ(trace.calls[i].object, objects[i]) << i;
  }
}

// ---- the shaders

TEST_F(AdvTearFadeTest, EveryTearAndTheFadeHalfWay) {
  const testing::Rgba picture = testing::effectPicture(kWidth, kHeight);
  const testing::Rgba pattern = testing::effectPattern(kWidth, kHeight);
  auto fadeRecord = fadeCommand("fadein", 1000);
  fadeRecord->pattern = "ring";
  fadeRecord->power = 0.5f;
  addPattern(fadeRecord.get(), "ring", kWidth, kHeight, pattern);
  stopClock();
  for (int32_t type = 1; type <= 10; ++type) {
    SCOPED_TRACE(type);
    // A new target for each type, since a draw changes the picture that the next type has to start
    // from.
    zvkTextureData* target = makeTexture(kWidth, kHeight, picture);
    auto command = tearCommand(type, 1000);
    command->pattern = "ring";
    command->power = 2.0f;
    AdvHolder<AdvEffectTear> tear = makeAdvEffectTear(&player, command.get());
    // Every command here names the pattern, but type 5 alone takes it up. It finds the image that
    // was stored for the fade's command under the same name.
    EXPECT_EQ(tear->patternTexture() != nullptr, type == 5);
    tear->setTarget(target);
    // The clock runs on through the loop, but each tear counts from its own making, so this is 500
    // of 1000 ms for every type.
    stepMilliseconds(500);
    tear->update(0.016f);
    // Stops the test here if the progress is off, as the comparison with a half-way picture would
    // then mean nothing.
    ASSERT_FLOAT_EQ(tear->uniforms().progress, 0.5f);
    draw(*tear);
    expectEffectReference(target, "tear" + std::to_string(type) + ".png");
  }
  zvkTextureData* target = makeTexture(kWidth, kHeight, picture);
  // Made after the loop's steps, so the fade too starts from 0 and reaches half way with one step
  // of 500 ms.
  AdvHolder<AdvEffectFade> fade = makeAdvEffectFade(&player, fadeRecord.get());
  fade->setTarget(target);
  stepMilliseconds(500);
  fade->update(0.016f);
  ASSERT_FLOAT_EQ(fade->value(), 0.5f);
  draw(*fade);
  expectEffectReference(target, "fade.png");
}

}  // namespace
}  // namespace brisk::game
