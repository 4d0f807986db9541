// The modifier stack: modifiers made by kind, run in list order through the two entries of the
// post-effect double buffer, skipped without a trace while off or ineffective, and released.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_named_textures.h"
#include "zu/gfx/context.h"
#include "zu/gfx/gpuprofiler.h"
#include "zu/gfx/modifierstack.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/tonecurve.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace gfx::testing {
namespace {

// What the test modifiers saw, in the order it happened.
struct Journal {
  struct Apply {
    int32_t type;
    zuTexture* source;
    zuFramebuffer* target;
    zuBuffer* drawParameter;
  };
  std::vector<Apply> applies;
  std::vector<int32_t> globalWrites;
  std::vector<std::string> lifecycle;   // "terminate 8", "destroy 8" ...
};

// A modifier of a given kind that writes a known value: with `clear` set it clears its target's
// colour to it, otherwise it copies its source into the target.
class MarkModifier final : public zuStaticModifier {
public:
  MarkModifier(int32_t type, Journal* journal) : type_(type), journal_(journal) {}
  ~MarkModifier() override { journal_->lifecycle.push_back("destroy " + std::to_string(type_)); }

  bool initialize(zuDevice*, zuRenderStateSet*, zuToolkitResourceHolder*) override { return true; }
  void render(zuDevice*, zuContext* context, zuFramebuffer* destination) override {
    journal_->applies.push_back({type_, src(), destination, drawParameter()});
    zuTexture* colour = destination->renderTargetGroup()->colorAttachment(0);
    if (clear_) context->clearTexture(colour, *clear_, {0, 1, 0, 1});
    else context->copyTexture(colour, src());
  }
  void writeGlobalValues(uint8_t* globalValues) override {
    journal_->globalWrites.push_back(type_);
    globalValues[type_] += 1;
  }
  void terminate() override {
    journal_->lifecycle.push_back("terminate " + std::to_string(type_));
    zuStaticModifier::terminate();
  }
  int32_t getType() const override { return type_; }

  void setClear(const zvkClearValue* clear) { clear_ = clear; }
  void setEffective(bool effective) { effective_ = effective; }

private:
  int32_t type_;
  Journal* journal_;
  const zvkClearValue* clear_ = nullptr;
};

// A stack that makes mark modifiers of the kinds the stack knows (and of kind 42, which it shows
// under the unknown name).
class MarkStack final : public zuModifierStack {
public:
  explicit MarkStack(Journal* journal) : journal_(journal) {}
  zuStaticModifier* createModifier(zuDevice* device, int32_t type) override {
    if (!zuStaticModifier::stackName(type) && type != 42) return nullptr;
    auto* modifier = new MarkModifier(type, journal_);
    modifier->initialize(device, stateSets_, resHolder_);
    return modifier;
  }
  MarkModifier* mark(size_t index) const { return static_cast<MarkModifier*>(modifier(index)); }

private:
  Journal* journal_;
};

constexpr int32_t kRendererOrder[] = {zuMODIFIER_RADIALBLUR, zuMODIFIER_DIRECTIONALBLUR, zuMODIFIER_GRADE,
                                      zuMODIFIER_COLORCORRECT, zuMODIFIER_TONECURVE, zuMODIFIER_VIGNETTE,
                                      zuMODIFIER_FXAA, zuMODIFIER_NOISE};
constexpr uint32_t kSize = 8;

// Half floats of the double buffer's RGBA16F texels, four a texel.
std::vector<uint16_t> readModifierStackHalves(zuTexture* texture) {
  std::vector<uint16_t> halves(size_t(kSize) * kSize * 4);
  const zvkTextureSubresource sub{0, 0, 1};
  const zvkOffset3D offset{0, 0, 0};
  const zvkExtent3D extent{kSize, kSize, 1};
  EXPECT_EQ(zvkReadTexture(texture->getZvkTexture(), &sub, &offset, &extent, uint32_t(halves.size() * 2),
                           halves.data()),
            zvkSUCCESS);
  return halves;
}

class ModifierStackTest : public GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    ASSERT_TRUE(states_.create(device_));
    ASSERT_TRUE(holder_.create(device_, kSize, kSize, 1.0f, 0.5f, 16, 16, 16));
    buffer_ = holder_.getDoubleBuffer(0);
    ASSERT_NE(buffer_, nullptr);
    stack_.initialize(device_, &states_, &holder_);
    drawParameter_ = device_->createConstantBuffer(256, nullptr, "drawParam_g");
    const std::vector<uint16_t> halves(size_t(kSize) * kSize * 4, 0x3C00);   // 1.0
    input_ = zuGrab<zuTexture>(new zuTexture);
    input_->create2DWithData(device_, zvkFormat::R16G16B16A16_FLOAT, kSize, kSize, halves.data(), "input");
    stack_.drawParameter_ = drawParameter_.get();
  }
  void TearDown() override {
    if (profiler_) profiler_->destroy();
    stack_.releaseAll();
    input_ = nullptr;
    drawParameter_ = nullptr;
    holder_.release();
    states_.release();
    collect();
    GfxDeviceTest::TearDown();
  }

  void addInRendererOrder() {
    for (int32_t type : kRendererOrder) ASSERT_NE(stack_.addModifier(device_, type), nullptr);
  }
  zuTexture* run() {
    zuContext* context = device_->getBackBufferContext();
    context->beginCommand(nullptr, 0);
    zuTexture* result = stack_.render(device_, context, input_.get());
    context->endCommand();
    context->submit();
    zvkQueueWaitIdle(device_->getZvkInstance());
    return result;
  }
  zuTexture* entry(uint32_t index) const { return buffer_->buffers_[index]->attachment(0); }
  zuFramebuffer* entryTarget(uint32_t index) const { return buffer_->buffers_[index]->framebuffer(); }
  // The names of the scopes the profiler opened since `from`.
  std::vector<std::string> scopesSince(uint32_t from) const {
    std::vector<std::string> names;
    for (uint32_t i = from; i != profiler_->writeIndex(); i = (i + 1) % zuGpuProfiler::kEventCount)
      if (profiler_->event(i).kind == zuGpuProfileEvent::SCOPE_BEGIN) names.push_back(profiler_->event(i).name.str());
    return names;
  }

  Journal journal_;
  zuRenderStateSet states_;
  zuToolkitResourceHolder holder_;
  zuDoubleBuffer* buffer_ = nullptr;
  MarkStack stack_{&journal_};
  zuGrab<zuConstantBuffer> drawParameter_;
  zuGrab<zuTexture> input_;
  zuGpuProfiler* profiler_ = nullptr;
};

TEST_F(ModifierStackTest, RunsInListOrderThroughTheTwoEntriesEachReadingTheLastResult) {
  addInRendererOrder();
  ASSERT_EQ(stack_.modifierCount(), 8u);
  const zvkClearValue value{{0.25f, 0.5f, 0.75f, 1.0f}};
  stack_.mark(0)->setClear(&value);   // the first writes the value; the seven after it copy what they get
  profiler_ = new zuGpuProfiler(device_);
  profiler_->enabled = true;
  const uint32_t from = profiler_->writeIndex();
  buffer_->current_ = 0;

  zuTexture* result = run();

  ASSERT_EQ(journal_.applies.size(), 8u);
  zuTexture* expectedSource = input_.get();
  for (size_t i = 0; i < 8; ++i) {
    const Journal::Apply& a = journal_.applies[i];
    const uint32_t written = i % 2 == 0 ? 1 : 0;   // 0 flips to 1, then back and forth
    EXPECT_EQ(a.type, kRendererOrder[i]) << i;
    EXPECT_EQ(a.source, expectedSource) << i;
    EXPECT_EQ(a.target, entryTarget(written)) << i;
    // Every kind but FXAA is handed the stack's draw parameters before it is applied.
    EXPECT_EQ(a.drawParameter, kRendererOrder[i] == zuMODIFIER_FXAA ? nullptr : drawParameter_.get()) << i;
    expectedSource = entry(written);
  }
  EXPECT_EQ(result, entry(0));
  EXPECT_EQ(buffer_->current_, 0u);
  EXPECT_EQ(scopesSince(from), (std::vector<std::string>{"RadialBlur", "DirectionalBlur", "Grade", "ColorCorrect",
                                                        "ToneCurve", "Vignette", "FXAA", "Noise"}));
  // The value the first wrote came through the seven copies.
  const std::vector<uint16_t> halves = readModifierStackHalves(result);
  const uint16_t texel[4] = {0x3400, 0x3800, 0x3A00, 0x3C00};   // 0.25, 0.5, 0.75, 1.0
  for (size_t i = 0; i < halves.size(); ++i) ASSERT_EQ(halves[i], texel[i % 4]) << i;
}

TEST_F(ModifierStackTest, ModifiersOffOrIneffectiveCostNothing) {
  addInRendererOrder();
  profiler_ = new zuGpuProfiler(device_);
  profiler_->enabled = true;
  const uint32_t from = profiler_->writeIndex();
  for (size_t i = 0; i < 8; ++i) stack_.mark(i)->setEnabled(false);
  buffer_->current_ = 1;

  // Every modifier off: the input comes back, the index stays, nothing is applied or scoped.
  EXPECT_EQ(run(), input_.get());
  EXPECT_EQ(buffer_->current_, 1u);
  EXPECT_TRUE(journal_.applies.empty());
  EXPECT_TRUE(scopesSince(from).empty());

  // On but ineffective: still skipped.
  for (size_t i = 0; i < 8; ++i) stack_.mark(i)->setEnabled(true), stack_.mark(i)->setEffective(false);
  EXPECT_EQ(run(), input_.get());
  EXPECT_EQ(buffer_->current_, 1u);
  EXPECT_TRUE(journal_.applies.empty());
  EXPECT_TRUE(scopesSince(from).empty());

  // One active (the grade): its result lies in the entry the flip chose.
  stack_.mark(2)->setEffective(true);
  EXPECT_EQ(run(), entry(0));
  EXPECT_EQ(buffer_->current_, 0u);
  ASSERT_EQ(journal_.applies.size(), 1u);
  EXPECT_EQ(journal_.applies[0].type, zuMODIFIER_GRADE);
  EXPECT_EQ(journal_.applies[0].source, input_.get());
  EXPECT_EQ(scopesSince(from), std::vector<std::string>{"Grade"});
}

TEST_F(ModifierStackTest, GlobalValuesComeFromEveryEnabledModifierEffectiveOrNot) {
  addInRendererOrder();
  stack_.mark(1)->setEnabled(false);
  stack_.mark(3)->setEffective(false);
  uint8_t block[3072] = {};
  stack_.writeGlobalValues(block);
  EXPECT_EQ(journal_.globalWrites, (std::vector<int32_t>{8, 3, 0, 4, 5, 2, 6}));
  EXPECT_EQ(block[zuMODIFIER_DIRECTIONALBLUR], 0);
  EXPECT_EQ(block[zuMODIFIER_COLORCORRECT], 1);
}

TEST_F(ModifierStackTest, AnUnknownKindRunsUnderTheUnknownName) {
  ASSERT_NE(stack_.addModifier(device_, 42), nullptr);
  profiler_ = new zuGpuProfiler(device_);
  profiler_->enabled = true;
  const uint32_t from = profiler_->writeIndex();
  run();
  EXPECT_EQ(scopesSince(from), std::vector<std::string>{"Unknown Static Modifier"});
}

TEST_F(ModifierStackTest, ReleaseAllTerminatesEachModifierBeforeItGoesAndEmptiesTheList) {
  ASSERT_NE(stack_.addModifier(device_, zuMODIFIER_NOISE), nullptr);
  ASSERT_NE(stack_.addModifier(device_, zuMODIFIER_FXAA), nullptr);
  run();
  // The noise holds the input and the draw parameters until it is released.
  EXPECT_EQ(input_->referenceCount(), 2);
  EXPECT_EQ(drawParameter_->referenceCount(), 2);
  EXPECT_TRUE(stack_.releaseAll());
  EXPECT_EQ(stack_.modifierCount(), 0u);
  EXPECT_TRUE(journal_.lifecycle.empty());   // with the releaser until the collector runs
  collect();
  EXPECT_EQ(journal_.lifecycle,
            (std::vector<std::string>{"terminate 6", "destroy 6", "terminate 2", "destroy 2"}));
  EXPECT_EQ(input_->referenceCount(), 1);
  EXPECT_EQ(drawParameter_->referenceCount(), 1);
  EXPECT_EQ(run(), input_.get());   // an empty stack answers its input
}

// The stack itself, without test kinds.
using StaticModifierTest = ModifierStackTest;

TEST_F(StaticModifierTest, TheStackMakesTheEightKindsAndNothingElse) {
  zuModifierStack stack;
  stack.initialize(device_, &states_, &holder_);
  struct Row {
    int32_t type;
    bool made;
    bool effective = false;   // as made: the directional blur has no direction yet
  };
  const Row rows[] = {{0, true, true}, {1, false}, {2, true, true}, {3, true, true},  {4, true, true},
                      {5, true, true}, {6, true, true}, {7, false}, {8, true, true}, {9, true, false},
                      {10, false}, {-1, false}};
  size_t count = 0;
  for (const Row& row : rows) {
    zuStaticModifier* modifier = stack.addModifier(device_, row.type);
    EXPECT_EQ(modifier != nullptr, row.made) << row.type;
    if (!modifier) continue;
    ++count;
    EXPECT_EQ(modifier->getType(), row.type);
    EXPECT_EQ(stack.modifier(count - 1), modifier);
    // Each kind is its own modifier, on as made (the tone curve while its first table is pending);
    // switched off here, so that nothing below runs.
    EXPECT_TRUE(modifier->isEnabled());
    EXPECT_EQ(modifier->isEffective(), row.effective) << row.type;
    modifier->setEnabled(false);
    if (auto* curve = dynamic_cast<zuToneCurve*>(modifier)) curve->rebuildLut();   // identity: off
  }
  EXPECT_EQ(stack.modifierCount(), count);
  zuContext* context = device_->getBackBufferContext();
  context->beginCommand(nullptr, 0);
  buffer_->current_ = 0;
  EXPECT_EQ(stack.render(device_, context, input_.get()), input_.get());
  context->endCommand();
  context->submit();
  EXPECT_EQ(buffer_->current_, 0u);
  EXPECT_TRUE(stack.releaseAll());
  EXPECT_EQ(stack.modifierCount(), 0u);
}

TEST_F(StaticModifierTest, SourceAndDrawParametersAreHeldOnceWhateverTheyAreSetTo) {
  Journal journal;
  MarkModifier modifier(zuMODIFIER_VIGNETTE, &journal);
  zuGrab<zuConstantBuffer> other = device_->createConstantBuffer(256, nullptr, "other");
  zuContext* context = device_->getBackBufferContext();
  context->beginCommand(nullptr, 0);
  // Applied twice with the same source: one reference.
  modifier.apply(device_, context, input_.get(), entryTarget(0));
  modifier.apply(device_, context, input_.get(), entryTarget(1));
  context->endCommand();
  context->submit();
  zvkQueueWaitIdle(device_->getZvkInstance());
  EXPECT_EQ(modifier.src(), input_.get());
  EXPECT_EQ(input_->referenceCount(), 2);
  modifier.setDrawParameter(drawParameter_.get());
  modifier.setDrawParameter(drawParameter_.get());
  EXPECT_EQ(drawParameter_->referenceCount(), 2);
  modifier.setDrawParameter(other.get());
  EXPECT_EQ(drawParameter_->referenceCount(), 1);
  EXPECT_EQ(other->referenceCount(), 2);
  modifier.setSource(nullptr);
  EXPECT_EQ(input_->referenceCount(), 1);
  modifier.setSource(input_.get());
  modifier.terminate();   // gives both back
  EXPECT_EQ(modifier.src(), nullptr);
  EXPECT_EQ(modifier.drawParameter(), nullptr);
  EXPECT_EQ(input_->referenceCount(), 1);
  EXPECT_EQ(other->referenceCount(), 1);
}

// The deferred pass makes its stack at construction, initialises it with its own render-state set and
// holder, and releases and deletes it at terminate.
class StackPass final : public zuPBRRenderingPass {
public:
  using zuPBRRenderingPass::modifierStack_;
};

TEST_F(StaticModifierTest, ThePassOwnsItsStackFromConstructionToTerminate) {
  NamedTextures noFiles{nullptr, {}};   // bokeh and lens dirt: black stands in
  StackPass pass;
  ASSERT_NE(pass.modifierStack_, nullptr);
  EXPECT_EQ(pass.modifierStack_->resourceHolder(), nullptr);
  ASSERT_TRUE(pass.initialize({device_, 256, 16, 0.5f, 64, 32}));
  zuModifierStack* stack = pass.modifierStack_.get();
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(stack->stateSets(), &pass.renderStates());
  EXPECT_EQ(stack->resourceHolder(), pass.toolkitResources());
  ASSERT_NE(stack->addModifier(device_, zuMODIFIER_NOISE), nullptr);
  EXPECT_TRUE(pass.terminate());
  EXPECT_EQ(pass.modifierStack_, nullptr);
}

}  // namespace
}  // namespace gfx::testing
