// The deferred pass's life: what initialize makes (contexts, semaphores, the toolkit holder, the queue
// table, the temporary main buffer, the task table with only the resolver and the copy task
// initialised, render path 0 and its resources), the shared resource table it fills, the targets it
// clears, and terminate and destruction giving every GPU object and engine block back, for two
// passes in turn and two at once.

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_named_textures.h"
#include "zu/foundation/memory.h"
#include "zu/gfw/graphicsmanager.h"
#include "zu/gfx/colorpicker.h"
#include "zu/gfx/histogram.h"
#include "zu/gfx/bloomchain.h"
#include "zu/gfx/bloomcomposite.h"
#include "zu/gfx/blur16.h"
#include "zu/gfx/colorcorrector.h"
#include "zu/gfx/colorgrade.h"
#include "zu/gfx/fxaa.h"
#include "zu/gfx/noise.h"
#include "zu/gfx/radialblur.h"
#include "zu/gfx/vignette.h"
#include "zu/gfx/denoise.h"
#include "zu/gfx/tonecurve.h"
#include "zu/gfx/context.h"
#include "zu/gfx/gpuprofiler.h"
#include "zu/gfx/copytask.h"
#include "zu/gfx/envmap.h"
#include "zu/gfx/dof.h"
#include "zu/gfx/downsampledepth.h"
#include "zu/gfx/finalresult.h"
#include "zu/gfx/fog.h"
#include "zu/gfx/shadowresolver.h"
#include "zu/gfx/shadowvariancemoment.h"
#include "zu/gfx/ssao.h"
#include "zu/gfx/ssaoblur.h"
#include "zu/gfx/sraa.h"
#include "zu/gfx/ssr.h"
#include "zu/gfx/ssrblur.h"
#include "zu/gfx/sss.h"
#include "zu/gfx/gamma.h"
#include "zu/gfx/glare.h"
#include "zu/gfx/calccurrentdepth.h"
#include "zu/gfx/hizbuilder.h"
#include "zu/gfx/hizocclusionculling.h"
#include "zu/gfx/lensflare.h"
#include "zu/gfx/lightshaft.h"
#include "zu/gfx/pbrdeferredresolver.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/lightmanager.h"
#include "zu/gfx/toolkitresourceholder.h"
#include "zu/gfx/toolkittask.h"
#include "zu/gfx/tonemap.h"
#include "zu/gfx/motionblur.h"
#include "zu/gfx/volumetricfog.h"

namespace gfx::testing {
namespace {

// The graphics manager's values.
const zuPBRRenderingPassInitInfo kManagerValues{nullptr, 2048, 32, 0.5f, 1280, 720};

// The pass with its protected members in reach of the rows.
class InspectedPass : public zuPBRRenderingPass {
public:
  using zuPBRRenderingPass::clearRenderTargets_;
  using zuPBRRenderingPass::createTasks_;
  using zuPBRRenderingPass::doubleBuffers_;
  using zuPBRRenderingPass::primaryContexts4_;
  using zuPBRRenderingPass::primaryContexts8_;
  using zuPBRRenderingPass::secondaryContexts5A_;
  using zuPBRRenderingPass::secondaryContexts5B_;
  using zuPBRRenderingPass::secondaryContexts8_;
  using zuPBRRenderingPass::setupRenderPathResources_;
  using zuPBRRenderingPass::updateSharedResources_;
  using zuPBRRenderingPass::releaseRenderPathResources_;
  using zuPBRRenderingPass::reserveHeight_;
  using zuPBRRenderingPass::reserveWidth_;
  using zuPBRRenderingPass::captureCopyTask_;
  using zuPBRRenderingPass::captureCubeFaceSize_;
  using zuPBRRenderingPass::captureCubeFaceTarget_;
  using zuPBRRenderingPass::captureOutputTexture_;
  using zuPBRRenderingPass::captureRenderSize_;
  using zuPBRRenderingPass::lightManager_;
};

// Holds one pass at a time on the base fixture's device. A test that needs two live passes builds
// the second as a local object, because make() stores its pass in pass_ and so replaces the one
// already there.
class PBRPassTest : public GfxDeviceTest {
 protected:
  // The order matters: the pass was initialised with device_, so it is destroyed and its leftovers
  // collected while the base fixture is still up, and the base's own teardown runs last. A test
  // that has already reset pass_ passes through here unharmed, since resetting an empty unique_ptr
  // does nothing.
  void TearDown() override {
    pass_.reset();
    collect();
    // The override is static state of zuDevice and would outlive the test that set it. Clearing it
    // here rather than at the end of that test also covers a test that left early on a failed
    // ASSERT.
    zuDevice::setCapsOverride(nullptr);
    GfxDeviceTest::TearDown();
  }
  // A pass initialised with the record (the test's device).
  InspectedPass& make(zuPBRRenderingPassInitInfo info = kManagerValues) {
    // The records in the tests leave the device null or are shared constants, so the parameter is
    // taken by value and the device is filled into the copy.
    info.device = device_;
    // The new pass is constructed before the assignment destroys the previous one, so for a moment
    // both objects exist. A test that calls make() twice should terminate the first pass before
    // the second call, as the task table test does at the end of each round.
    pass_ = std::make_unique<InspectedPass>();
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns a reference. After a failed initialize the caller therefore still gets the pass
    // and goes on with it.
    EXPECT_TRUE(pass_->initialize(info));
    return *pass_;
  }

  NamedTextures noFiles_{nullptr, {}};   // bokeh and lens dirt: black stands in
  std::unique_ptr<InspectedPass> pass_;
};

// A null texture counts as width 0, so a missing texture shows up as a failed comparison and not
// as a crash of the test program.
uint32_t widthOf(zuTexture* t) { return t ? t->getWidth() : 0; }
uint32_t heightOf(zuTexture* t) { return t ? t->getHeight() : 0; }

// ---- Reserve sizes -------------------------------------------------------------------------------------

TEST(PBRPassReserve, TheSmallestPowerOfTwoNotBelowTheSizeUpTo65536) {
  // The rows cover exact powers (2048 stays 2048), one above a power (2049 goes to 4096) and the
  // upper limit. From 65537 on the result stays at 65536 and is then smaller than the size asked
  // for, so a caller cannot rely on reserve >= size beyond that point.
  const struct {
    uint32_t size, reserve;
  } rows[] = {{1, 1}, {2, 2}, {3, 4}, {720, 1024}, {1280, 2048}, {2048, 2048}, {2049, 4096},
              {65536, 65536}, {65537, 65536}, {1000000, 65536}};
  for (const auto& row : rows) EXPECT_EQ(zuPBRRenderingPass::reserveSize(row.size), row.reserve) << row.size;
}

// ---- Construction ------------------------------------------------------------------------------------------

TEST(PBRPassConstruction, MakesNoGpuObjectAndTheQueueTableWithItsDrawingOrder) {
  // A plain TEST without the device fixture: the constructor has to work with no device at all,
  // and the getters must answer null or zero before initialize.
  zuPBRRenderingPass pass;
  EXPECT_EQ(pass.device(), nullptr);
  EXPECT_EQ(pass.toolkitResources(), nullptr);
  EXPECT_EQ(pass.gpuProfiler(), nullptr);
  EXPECT_EQ(pass.renderPathCount(), 0u);
  EXPECT_EQ(pass.contextA(), nullptr);
  for (int32_t i = 0; i < zuPBRRenderingPass::kSemaphoreCount; ++i) EXPECT_EQ(pass.semaphore(i), nullptr);
  for (int32_t slot = 0; slot < zuPBRRenderingPass::kTaskCount; ++slot) EXPECT_EQ(pass.task(slot), nullptr);

  // Entries 0-4 are sets drawing from their last entry; of the single queues 8 and 11 do too.
  for (int32_t entry = 0; entry < 14; ++entry) {
    SCOPED_TRACE(entry);
    // For each entry exactly one of the two accessors answers and the other returns null. Code
    // that walks the table must therefore ask for the kind that fits the index, or check for null.
    if (entry < 5) {
      ASSERT_NE(pass.queueSet(entry), nullptr);
      EXPECT_EQ(pass.queue(entry), nullptr);
      for (uint32_t q = 0; q < zuRenderQueueSet::kQueueCount; ++q) {
        EXPECT_EQ(pass.queueSet(entry)->queue(q).capacity(), 10000u);
        EXPECT_TRUE(pass.queueSet(entry)->queue(q).reverse());
      }
    } else {
      ASSERT_NE(pass.queue(entry), nullptr);
      EXPECT_EQ(pass.queueSet(entry), nullptr);
      EXPECT_EQ(pass.queue(entry)->capacity(), 10000u);
      EXPECT_EQ(pass.queue(entry)->reverse(), entry == 8 || entry == 11);
    }
  }
  // The culling views start switched off but with the full layer mask, so enabling one later does
  // not also require a mask to be set.
  for (int32_t i = 0; i < zuPBRRenderingPass::kCullingViewCount; ++i) {
    EXPECT_FALSE(pass.cullingView(i).enabled());
    EXPECT_EQ(pass.cullingView(i).layerMask(), 0xFFFFFFFFu);
  }

  // The parameters until the renderer sets them.
  EXPECT_FLOAT_EQ(pass.fieldOfView(), 0.7853982f);
  // The shadow and cube face sizes here differ from the ones in kManagerValues (2048 and 32). The
  // initialisation test can thus tell that initialize took the record's numbers and did not leave
  // these defaults standing.
  EXPECT_EQ(pass.shadowMapSize(), 512);
  EXPECT_EQ(pass.cubeFaceSize(), 2048u);
  EXPECT_FLOAT_EQ(pass.ssrScale(), 0.5f);
  const float ssao[8] = {1, 1, 1, 15, 0.3f, 0.1f, 1, 1};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(pass.ssaoSettings()[i], ssao[i]);
  // ASSERT stops at the first byte that is not zero; an EXPECT would print a failure for every
  // wrong byte of the block.
  for (uint32_t i = 0; i < zuPBRRenderingPass::kPostEffectParamsSize; ++i) ASSERT_EQ(pass.postEffectParams()[i], 0);
  // Only a lower bound is checked, because a standard hash container may round a requested bucket
  // count up to whatever its implementation prefers.
  EXPECT_EQ(pass.textureCache().bucket_count() >= 8, true);
}

// ---- Initialisation --------------------------------------------------------------------------------------

TEST_F(PBRPassTest, InitializeMakesEveryMemberOfTheSetUp) {
  // Has to exist before make(), since the line counted further down is logged during initialize.
  CapturedLog log;
  InspectedPass& pass = make();
  EXPECT_EQ(pass.device(), device_);
  EXPECT_EQ(pass.width(), 1280u);
  EXPECT_EQ(pass.height(), 720u);
  // The reserve is reserveSize of each side taken separately: 1280 goes up to 2048 and 720 to
  // 1024. Textures get the reserve size, while viewports keep the render size.
  EXPECT_EQ(pass.reserveWidth(), 2048u);
  EXPECT_EQ(pass.reserveHeight(), 1024u);
  // The device is windowless: without a surface the pass takes the back buffer's size as its surface.
  ASSERT_EQ(device_->caps().surfaceWidth, 0u);
  EXPECT_EQ(pass.surfaceWidth(), device_->caps().backBufferWidth);
  EXPECT_EQ(pass.surfaceHeight(), device_->caps().backBufferHeight);
  EXPECT_EQ(pass.shadowMapSize(), 2048);
  EXPECT_EQ(pass.cubeFaceSize(), 32u);
  EXPECT_FLOAT_EQ(pass.ssrScale(), 0.5f);
  // The four numbers are render width, render height, reserve width and reserve height. The count
  // of exactly one also shows that a single initialize logs the line once.
  EXPECT_EQ(log.count(zuLOG_DEBUG, "PBR描画バッファサイズ初期化: 1280, 720, 2048, 1024"), 1);

  // Contexts: two single primaries, 8 + 5 + 5 secondary, 8 + 4 + 12 primary, all distinct.
  std::set<zuContext*> contexts{pass.contextA(), pass.contextB()};
  EXPECT_FALSE(pass.contextA()->isSecondary());
  EXPECT_FALSE(pass.contextB()->isSecondary());
  // The parameter is auto& so that arrays of different lengths can be passed. The ASSERT inside
  // returns from the lambda only; after a null context the test goes on with the next group, and
  // the size check on the set then fails as well.
  auto group = [&](auto& members, bool secondary) {
    for (auto& c : members) {
      ASSERT_NE(c.get(), nullptr);
      EXPECT_EQ(c->isSecondary(), secondary);
      contexts.insert(c.get());
    }
  };
  group(pass.secondaryContexts8_, true);
  group(pass.secondaryContexts5A_, true);
  group(pass.secondaryContexts5B_, true);
  group(pass.primaryContexts8_, false);
  group(pass.primaryContexts4_, false);
  for (int32_t i = 0; i < 12; ++i) {
    ASSERT_NE(pass.mainContext(i), nullptr);
    EXPECT_FALSE(pass.mainContext(i)->isSecondary());
    contexts.insert(pass.mainContext(i));
  }
  // That makes 2 + 18 secondary + 24 primary = 44 pointers. One context used in two places would
  // be stored once in the set and bring the size below 44.
  EXPECT_EQ(contexts.size(), 2u + 8 + 5 + 5 + 8 + 4 + 12);
  // The G-buffer contexts are another way to reach the first secondary group, not additional
  // contexts, which is why they are not inserted into the set.
  EXPECT_EQ(pass.gbufferContext(0), pass.secondaryContexts8_[0].get());
  std::set<zvkSemaphoreData*> semaphores;
  for (int32_t i = 0; i < 32; ++i) semaphores.insert(pass.semaphore(i));
  EXPECT_EQ(semaphores.size(), 32u);
  // Needed besides the size check: a set holds a null pointer as an ordinary element, so 31
  // semaphores and one null would also give a size of 32.
  EXPECT_EQ(semaphores.count(nullptr), 0u);

  // The toolkit holder at the render size with the record's shadow size; the pass's own blocks.
  zuToolkitResourceHolder* toolkit = pass.toolkitResources();
  ASSERT_NE(toolkit, nullptr);
  EXPECT_EQ(widthOf(toolkit->getDefaultTexture(6)), 2048u);
  for (int32_t i = 0; i < 4; ++i) {
    ASSERT_NE(pass.singleShadowConstants(i), nullptr);
    EXPECT_EQ(pass.singleShadowConstants(i)->getDataSize(), 96u);
  }

  // The alpha buffers draw into double buffer 0's two textures over the scene depth.
  for (int32_t i = 0; i < 2; ++i) {
    ASSERT_NE(pass.alphaBuffer(i), nullptr);
    // The alpha buffers own no colour texture of their own. Whatever is drawn through alpha buffer
    // i lands in half i of double buffer 0, so a pass that uses both at the same time reads and
    // writes the same texels.
    EXPECT_EQ(pass.alphaBuffer(i)->attachment(0), pass.doubleBuffers_[0]->buffers_[i]->attachment(0));
    EXPECT_EQ(pass.alphaBuffer(i)->renderTargetGroup()->depthAttachment(), toolkit->getDefaultTexture(0));
    EXPECT_EQ(pass.alphaBuffer(i)->getViewportWidth(), 1280u);
  }

  // The temporary main buffer: the back buffer's format at the reserve size, its group at the render
  // size over the scene depth, two render passes and the framebuffer on the loading one.
  zuTexture* tmp = pass.tmpMainBuffer();
  ASSERT_NE(tmp, nullptr);
  EXPECT_STREQ(tmp->getName(), "Tmp Main Buffer");
  // Compared with the device's back buffer and not with a fixed format, because the format follows
  // the device.
  EXPECT_EQ(tmp->getFormat(), device_->getBackBufferTexture()->getFormat());
  EXPECT_EQ(widthOf(tmp), 2048u);
  EXPECT_EQ(heightOf(tmp), 1024u);
  zuRenderTargetGroup* tmpGroup = pass.tmpMainGroup();
  ASSERT_NE(tmpGroup, nullptr);
  // The viewport covers only the 1280 x 720 corner of a 2048 x 1024 texture. A shader that samples
  // the whole 0 to 1 range would read past the picture, which is what the uv scale of the tasks is
  // there to prevent.
  EXPECT_EQ(tmpGroup->getViewportWidth(), 1280u);
  EXPECT_EQ(tmpGroup->getViewportHeight(), 720u);
  EXPECT_EQ(tmpGroup->colorAttachment(0), tmp);
  EXPECT_EQ(tmpGroup->depthAttachment(), toolkit->getDefaultTexture(0));
  ASSERT_NE(pass.tmpMainLoadPass(), nullptr);
  ASSERT_NE(pass.tmpMainClearPass(), nullptr);
  // Two separate render passes over the same group: one keeps the earlier contents and the other
  // clears them. The framebuffer below is made on the loading one.
  EXPECT_NE(pass.tmpMainLoadPass(), pass.tmpMainClearPass());
  ASSERT_NE(pass.tmpMainFramebuffer(), nullptr);
  EXPECT_EQ(pass.tmpMainFramebuffer()->renderPass(), pass.tmpMainLoadPass());
  EXPECT_EQ(pass.getOutputTexture(device_), tmp);

  // The occlusion buffer: 1024 four-byte elements, raw and indirect, with its mirror.
  ASSERT_NE(pass.occlusionBuffer(), nullptr);
  // The description is read back from the GPU buffer itself, so the element size, count and usage
  // are what the buffer was really created with and not what the wrapper remembers.
  const zvkBufferDesc* occlusion = zvkGetBufferDesc(pass.occlusionBuffer()->getZvkBuffer());
  ASSERT_NE(occlusion, nullptr);
  EXPECT_EQ(occlusion->elementSize, 4u);
  EXPECT_EQ(occlusion->elementCount, 1024u);
  EXPECT_EQ(occlusion->usage, 36u);
  // The mirror has as many elements as the buffer. growOcclusionBuffer must keep the two in step,
  // which the last test checks for a grown buffer.
  EXPECT_EQ(pass.occlusionMirror().size(), 1024u);

  // The profiler is the process's one, made by the set-up.
  EXPECT_NE(pass.gpuProfiler(), nullptr);
  EXPECT_EQ(pass.gpuProfiler(), zuGpuProfiler::instance());
}

// The record as the graphics manager fills it from its settings.
zuPBRRenderingPassInitInfo fromManagerSettings() {
  // Default-constructed, so a change to the manager's default settings reaches the task table test
  // without an edit here.
  const zu::gfw::zuGraphicsManagerSettings settings;
  // The braces fill the record by position: device, shadow map size, cube map size, reflection
  // scale, width, height. passSecondarySize thus becomes cubeMapSize and passFactor becomes
  // ssrScale. Reordering the record's fields would need the same change here and in every other
  // braced record. The device stays null because make() fills it in.
  return {nullptr, settings.shadowMapSize, settings.passSecondarySize, settings.passFactor, settings.renderWidth,
          settings.renderHeight};
}

// Whether a task is of class T.
template <class T>
bool isA(zuToolkitTask* task) {
  // dynamic_cast also accepts a class derived from T and gives null for a null task, so a missing
  // task answers false.
  return dynamic_cast<T*>(task) != nullptr;
}

// Runs the whole check twice, with the fixed record and with the one built from the manager's
// settings, so that the table does not depend on one set of sizes.
TEST_F(PBRPassTest, TheTaskTableHoldsEverySlotWithOnlyTheResolverTheCopyTaskAndThePickerInitialised) {
  // Every slot its type and its own task's class.
  struct Slot {
    const char* type;
    // A pointer to one instance of isA, which lets every row carry its own class although the rows
    // all have the same type.
    bool (*holds)(zuToolkitTask*);
  };
  // A row's position is its slot number: 6 is the colour picker, 7 the copy task, 16 the fog and
  // 29 the deferred resolver. The list is only roughly alphabetical, so a new task must go where
  // the pass's own table has it; inserting a row shifts every number after it, including those
  // written out below.
  const Slot slots[] = {
      {"bloomblur", isA<zuBloomBlur>},
      {"bloomcomposite", isA<zuBloomComposite>},
      {"bloomoverlay", isA<zuBloomOverlay>},
      {"blur16", isA<zuBlur16>},
      {"calccurrentdepth", isA<zuCalcCurrentDepthTask>},
      {"colorcorrector", isA<zuColorCorrector>},
      {"colorpicker", isA<zuColorPicker>},
      {"copytask", isA<zuCopyTask>},
      {"denoise", isA<zuDenoise>},
      {"detectbrightpixels", isA<zuDetectBrightPixels>},
      {"dof", isA<zuDof>},
      {"downsamplebloom", isA<zuDownsampleBloom>},
      {"downsampledepth", isA<zuDownsampleDepth>},
      {"downsamplessr", isA<zuDownsampleSSR>},
      {"envmap", isA<zuEnvMap>},
      {"finalresult", isA<zuFinalResult>},
      {"fog", isA<zuFog>},
      {"fxaa", isA<zuFXAA>},
      {"gamma", isA<zuGamma>},
      {"glare", isA<zuGlare>},
      {"grade", isA<zuColorGrade>},
      {"histogram", isA<zuHistogram>},
      {"hizbuilder", isA<zuHiZBuilder>},
      {"hizocclusionculling", isA<zuHiZOcclusionCulling>},
      {"lensflare", isA<zuLensFlare>},
      {"lightshaft", isA<zuLightShaft>},
      {"motionblur", isA<zuMotionBlur>},
      {"noise", isA<zuNoise>},
      {"radialblur", isA<zuRadialBlur>},
      {"pbrdeferredresolver", isA<zuPBRDeferredResolver>},
      {"shadowcolorcorrector", isA<zuShadowColorCorrector>},
      {"shadowresolver", isA<zuShadowResolver>},
      {"sraa", isA<zuSRAA>},
      {"ssao", isA<zuSSAO>},
      {"ssaoblur", isA<zuSSAOBlur>},
      {"ssr", isA<zuSSR>},
      {"ssrblur", isA<zuSSRBlur>},
      {"sss", isA<zuSSS>},
      {"tonecurve", isA<zuToneCurve>},
      {"tonemap", isA<zuToneMap>},
      {"vignette", isA<zuVignette>},
      {"volumetricfog", isA<zuVolumetricFog>},
      {"shadowvariancemoment", isA<zuShadowVarianceMoment>},
  };
  // Checked before the loop, because the loop runs to kTaskCount and indexes slots with the same
  // number. A task added to the pass without a row here stops the test at this point and does not
  // read past the array.
  ASSERT_EQ(std::size(slots), size_t(zuPBRRenderingPass::kTaskCount));
  for (const zuPBRRenderingPassInitInfo& record : {kManagerValues, fromManagerSettings()}) {
    SCOPED_TRACE(std::to_string(record.shadowMapSize) + ", " + std::to_string(record.cubeMapSize) + ", " +
                 std::to_string(record.ssrScale) + ", " + std::to_string(record.width) + ", " +
                 std::to_string(record.height));
    InspectedPass& pass = make(record);
    EXPECT_EQ(pass.width(), uint32_t(record.width));
    // Target 0 of the holder is the G-buffer. Its viewport scale is the reference for the uv scale
    // of every task below.
    const zuRenderTargetGroup* gbuffer = pass.toolkitResources()->renderTarget(0)->renderTargetGroup();
    std::set<zuToolkitTask*> distinct;
    for (int32_t slot = 0; slot < zuPBRRenderingPass::kTaskCount; ++slot) {
      SCOPED_TRACE(slot);
      zuToolkitTask* task = pass.task(slot);
      ASSERT_NE(task, nullptr);
      // Collected to prove that no two slots share a task object; the size is compared with 43
      // after the loop.
      distinct.insert(task);
      EXPECT_STREQ(zuPBRRenderingPass::kTaskTypes[slot], slots[slot].type);
      EXPECT_TRUE(slots[slot].holds(task)) << slots[slot].type;
      // What some tasks are made with.
      if (slot == zuPBRRenderingPass::kToneCurveTask) {
        EXPECT_TRUE(static_cast<zuToneCurve*>(task)->lutMode());   // the colour profile: the table on every pixel
      } else if (slot == zuPBRRenderingPass::kDeferredResolverTask) {
        auto* resolver = static_cast<zuPBRDeferredResolver*>(task);
        // The resolver works with the copy task from the table and not with one of its own. The
        // two slots therefore depend on each other, and both belong to the few that are
        // initialised at once.
        EXPECT_EQ(resolver->copyTask(), pass.task(zuPBRRenderingPass::kCopyTask));
        EXPECT_EQ(resolver->lightManager(), pass.getLightManager());
      } else if (slot == zuPBRRenderingPass::kHiZOcclusionCullingTask) {
        // The task keeps its own pointer to the pass's buffer, so replacing the buffer in the pass
        // alone would leave the task on the old one. growOcclusionBuffer has to hand the new
        // buffer on.
        EXPECT_EQ(static_cast<zuHiZOcclusionCulling*>(task)->indirectBuffer(), pass.occlusionBuffer());
      } else if (slot == zuPBRRenderingPass::kHiZBuilderTask) {
        EXPECT_EQ(static_cast<zuHiZBuilder*>(task)->target(), pass.toolkitResources()->renderTarget(9));
      }
    // The picker too: its result is read from other threads, never initialising it.
      EXPECT_EQ(task->initialized(), slot == 7 || slot == 29 || slot == zuPBRRenderingPass::kColorPickerTask);
      EXPECT_FLOAT_EQ(task->uvOffset()[0], 0.0f);
      EXPECT_FLOAT_EQ(task->uvOffset()[1], 0.0f);
      EXPECT_FLOAT_EQ(task->uvScale()[0], gbuffer->getViewportScaleX());
      EXPECT_FLOAT_EQ(task->uvScale()[1], gbuffer->getViewportScaleY());
    }
    EXPECT_EQ(distinct.size(), 43u);
    ASSERT_NE(pass.pickResult(), nullptr);
    // pickResult() gives out the object that belongs to the picker in slot 6, so it is there as
    // soon as initialize has returned and needs no call to getTask().
    EXPECT_EQ(pass.pickResult(), dynamic_cast<zuColorPicker*>(pass.task(6))->result());
    // Both ends of the range are tested: task() checks its index and answers null for -1 and for
    // 43, the first number after the last slot.
    EXPECT_EQ(pass.task(-1), nullptr);
    EXPECT_EQ(pass.task(43), nullptr);

    // A slot is initialised on first use, once.
    EXPECT_FALSE(pass.task(16)->initialized());
    // task() only looks a slot up, while getTask() also initialises it on first use. The order of
    // these lines shows the difference: the fog task is uninitialised, is returned by getTask() as
    // the same object, and is initialised afterwards.
    EXPECT_EQ(pass.getTask(16), pass.task(16));
    EXPECT_TRUE(pass.task(16)->initialized());
    EXPECT_EQ(pass.getTask(43), nullptr);
    // Ends this round's pass while it is still the only one. The next make() constructs its pass
    // before the old object is destroyed, so without this call the old pass would hold its
    // resources until then.
    pass.terminate();
  }
}

TEST_F(PBRPassTest, RenderPathZeroHasItsResourcesAndDefaults) {
  InspectedPass& pass = make();
  ASSERT_EQ(pass.renderPathCount(), 1u);
  EXPECT_EQ(pass.currentRenderPath(), 0);
  zuPBRRenderPath* path = pass.renderPath(0);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->id_, 0);
  EXPECT_EQ(path->ssrEnabled_, 1);
  EXPECT_EQ(path->velocityEnabled_, 1);
  EXPECT_EQ(path->width_, 1280u);
  EXPECT_EQ(path->height_, 720u);
  // Both flags start raised, because the history textures of a new path hold nothing from an
  // earlier frame. A reader of the history has to look at the flag before using it.
  EXPECT_TRUE(pass.ssrHistoryReset());
  EXPECT_TRUE(pass.historyReset());

  // Resources at the reserve size.
  const struct {
    // The rows guard each render buffer with a null test before asking for its attachment, so a
    // buffer that was not made appears here as a null texture and fails the ASSERT in the loop.
    zuTexture* texture;
    const char* name;
    zvkFormat format;
    uint32_t width, height;
  } rows[] = {
      {path->previousDepth_.get(), "Previous Depth", zvkFormat::R32_FLOAT, 2048, 1024},
      {path->copiedDepth_.get(), "zuToolkitResourceHolder.COPYED_DEPTH", zvkFormat::D24_UNORM_S8_UINT, 2048, 1024},
      {path->ssrResults_[0] ? path->ssrResults_[0]->attachment(0) : nullptr, "SSR Final Result 0",
       zvkFormat::R16G16B16A16_FLOAT, 2048, 1024},
      {path->ssrResults_[1] ? path->ssrResults_[1]->attachment(0) : nullptr, "SSR Final Result 1",
       zvkFormat::R16G16B16A16_FLOAT, 2048, 1024},
      {path->velocityMap_ ? path->velocityMap_->attachment(0) : nullptr, "Velocity Map", zvkFormat::R16G16_UNORM, 2048,
       1024},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NE(row.texture, nullptr);
    EXPECT_STREQ(row.texture->getName(), row.name);
    EXPECT_EQ(row.texture->getFormat(), row.format);
    EXPECT_EQ(row.texture->getWidth(), row.width);
    EXPECT_EQ(row.texture->getHeight(), row.height);
    EXPECT_EQ(row.texture->getMipLevels(), 1u);
    EXPECT_EQ(row.texture->getArrayLayers(), 1u);
  }
  // The render buffers use the render size of the reserve; the reflections need no earlier contents.
  EXPECT_EQ(path->ssrResults_[0]->getViewportWidth(), 1280u);
  EXPECT_EQ(path->velocityMap_->getViewportHeight(), 720u);
  // The load operation differs by target: the reflection results and the velocity map must not be
  // given the same one, because the velocity map's earlier contents do matter.
  EXPECT_EQ(path->ssrResults_[0]->renderTargetGroup()->colorLoadOp(0), 2u);
  EXPECT_EQ(path->velocityMap_->renderTargetGroup()->colorLoadOp(0), 0u);
  EXPECT_EQ(path->ssrResults_[0]->depthTexture(), nullptr);

  // The views' defaults: the look-at matrix of (-75, 32, -75) towards (0, 16, 0), up +y.
  const float eye[3] = {-75, 32, -75}, aim[3] = {0, 16, 0};
  // Rebuilds the view matrix by hand so that the expectation does not come from the engine's own
  // math. The direction is (75, -16, 75) with length about 107.27, which gives f of about (0.699,
  // -0.149, 0.699).
  float f[3] = {aim[0] - eye[0], aim[1] - eye[1], aim[2] - eye[2]};
  const float fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  for (float& c : f) c /= fl;
  float s[3] = {-f[2], 0, f[0]};   // f x (0, 1, 0)
  const float sl = std::sqrt(s[0] * s[0] + s[2] * s[2]);
  for (float& c : s) c /= sl;
  // u = s x f needs no normalising, because s and f are already of length one and perpendicular.
  // With s = (-0.707, 0, 0.707) it comes to about (0.105, 0.989, 0.105).
  const float u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
  // The rotation is laid out with s, u and -f interleaved, and the translation sits in elements 12
  // to 14. The minus on f makes the camera look along -z. As a check, the aim point (0, 16, 0)
  // maps to about (0, 0, -107.27), straight ahead at the distance computed above.
  const float expectedView[16] = {s[0], u[0], -f[0], 0, s[1], u[1], -f[1], 0, s[2], u[2], -f[2], 0,
                                  -(s[0] * eye[0] + s[1] * eye[1] + s[2] * eye[2]),
                                  -(u[0] * eye[0] + u[1] * eye[1] + u[2] * eye[2]),
                                  f[0] * eye[0] + f[1] * eye[1] + f[2] * eye[2], 1};
  // 1.732051 is the cotangent of 30 degrees, so the view is 60 degrees high, and equal x and y
  // entries mean an aspect of 1. 1.000244 equals 4096 / 4095: a point at z = -1 gets depth 0 and
  // one at z = -4096 gets depth 1.
  const float expectedProjection[16] = {1.732051f, 0, 0, 0, 0, 1.732051f, 0, 0, 0, 0, -1.000244f, -1,
                                        0, 0, -1.000244f, 0};
  for (const zuPBRPathView& view : path->views_) {
    EXPECT_EQ(std::vector<float>(view.eye, view.eye + 4), (std::vector<float>{-75, 32, -75, 1}));
    EXPECT_EQ(std::vector<float>(view.aim, view.aim + 4), (std::vector<float>{0, 16, 0, 1}));
    EXPECT_EQ(std::vector<float>(view.up, view.up + 4), (std::vector<float>{0, 1, 0, 0}));
    for (int i = 0; i < 16; ++i) {
      // The view matrix is compared with a tolerance because both sides come from a chain of float
      // operations that may round differently. The projection is compared to within a few units in
      // the last place.
      EXPECT_NEAR(view.viewMatrix.m[i], expectedView[i], 1e-4f) << i;
      EXPECT_FLOAT_EQ(view.projectionMatrix.m[i], expectedProjection[i]) << i;
    }
    // The previous matrices start equal to the current ones, so a path that has not been moved yet
    // shows no camera motion between the two.
    EXPECT_EQ(view.previousViewMatrix, view.viewMatrix);
    EXPECT_EQ(view.previousProjectionMatrix, view.projectionMatrix);
    EXPECT_EQ(view.cullingMask, 0xFFFFFFFFu);
  }
  // The fourth component is 0 here and in the up vector, and 1 in eye, aim and the scene bounds:
  // directions carry 0 and points carry 1, so a translation moves only the points.
  EXPECT_EQ(std::vector<float>(path->lightDirection_, path->lightDirection_ + 4),
            (std::vector<float>{7.5f, -5, 5, 0}));
  EXPECT_EQ(path->lightWord_, -1);
  EXPECT_EQ(std::vector<float>(path->sceneMin_, path->sceneMin_ + 4), (std::vector<float>{-200, -200, -200, 1}));
  EXPECT_EQ(std::vector<float>(path->sceneMax_, path->sceneMax_ + 4), (std::vector<float>{200, 200, 200, 1}));
}

// ---- Shared resource table --------------------------------------------------------------------------------

TEST_F(PBRPassTest, TheSharedTableNamesTheSetUpsObjectsFieldByField) {
  InspectedPass& pass = make({nullptr, 256, 16, 0.5f, 320, 180});
  zuToolkitResourceHolder& toolkit = *pass.toolkitResources();
  const zuPBRSharedResources& table = pass.sharedResources();
  // Looks a framebuffer up by target number in the holder, so the rows compare the table with the
  // holder's live objects and not with copies.
  auto fb = [&](int32_t target) { return toolkit.renderTarget(target)->framebuffer(); };
  auto colour0 = [&](int32_t target) { return toolkit.renderTarget(target)->attachment(0); };
  const struct {
    // The label is more than text for a failure message: its leading number decides in the loop
    // whether the field may be null. A renumbered or reworded label must keep that number in
    // front.
    const char* field;
    // Plain addresses, so that constant buffers, framebuffers, textures and the render states can
    // stand in the same table.
    const void* value;
    const void* expected;
  } rows[] = {
      {"0 scene common resources (set by the graphics manager)", table.sceneCommonResources, nullptr},
      {"1 render states", table.renderStates, &pass.renderStates()},
      {"2 device", table.device, device_},
      {"3 every-frame constants", table.everyFrameConstants, toolkit.getConstantBuffer(0)},
      {"4 shadow constants", table.shadowConstants, toolkit.getConstantBuffer(1)},
      {"5 single shadow 0", table.singleShadowConstants[0], pass.singleShadowConstants(0)},
      {"6 single shadow 1", table.singleShadowConstants[1], pass.singleShadowConstants(1)},
      {"7 single shadow 2", table.singleShadowConstants[2], pass.singleShadowConstants(2)},
      {"8 single shadow 3", table.singleShadowConstants[3], pass.singleShadowConstants(3)},
      {"9 G-buffer (target 0)", table.gBufferFramebuffer, fb(0)},
      {"10 composite alpha (target 29)", table.compositeAlphaFramebuffer, fb(29)},
      {"11 variance shadow (target 28)", table.varianceShadowFramebuffer, fb(28)},
      {"12 forward (target 34)", table.forwardFramebuffer, fb(34)},
      {"13 forward with ids (target 35)", table.forwardWithIdFramebuffer, fb(35)},
      {"14 occlusion queries (target 33)", table.occlusionQueryFramebuffer[0], fb(33)},
      {"15 occlusion queries (target 33)", table.occlusionQueryFramebuffer[1], fb(33)},
      {"16 temporary main buffer", table.tmpMainFramebuffer, pass.tmpMainFramebuffer()},
      {"19 refraction (target 31)", table.refractionTexture, colour0(31)},
      {"20 linear depth (texture 18)", table.linearDepth, toolkit.getDefaultTexture(18)},
      {"21 BRDF table (texture 13)", table.brdfLut, toolkit.getDefaultTexture(13)},
      {"22 screen-space shadow (target 7)", table.ssShadowTexture, colour0(7)},
      {"23 SSAO (target 6)", table.ssaoTexture, colour0(6)},
      {"24 left null", table.reserved, nullptr},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.value, row.expected) << row.field;
    // Fields 0 and 24 are the only empty ones.
    const bool empty = row.field[0] == '0' || std::string(row.field).rfind("24", 0) == 0;
    // The comparison above would also pass with null on both sides, for example if the holder had
    // not made a target. This line catches that case. The test for '0' matches field 0 alone,
    // since labels such as 10 and 20 begin with another digit.
    EXPECT_EQ(row.value == nullptr, empty) << row.field;
  }
  EXPECT_EQ(table.rebindReason, 0u);
  EXPECT_EQ(table.ezMode, 0);
}

// ---- Cleared targets -----------------------------------------------------------------------------------

TEST_F(PBRPassTest, TheFirstClearingLeavesEachTargetAtItsValue) {
  // 64 and 32 are powers of two, so the reserve equals the render size and the textures read back
  // in full stay small.
  InspectedPass& pass = make({nullptr, 256, 16, 0.5f, 64, 32});
  // The clears are GPU work started by initialize. Reading before the queue is idle could see
  // texels that have not been cleared yet.
  zvkQueueWaitIdle(device_->getZvkInstance());
  zuToolkitResourceHolder& toolkit = *pass.toolkitResources();
  const zvkTextureSubresource sub{0, 0, 1};
  const zvkOffset3D origin{0, 0, 0};
  // Every texel of level 0 of the texture, as floats of its channels.
  auto texels = [&](zuTexture* texture) {
    const zvkExtent3D extent{texture->getWidth(), texture->getHeight(), 1};
    const uint32_t size = zvkGetFormatDataSize(texture->getFormat(), &extent, 1);
    std::vector<uint8_t> bytes(size);
    // An EXPECT, because the lambda returns a value. After a failed read the bytes stay zero, so
    // the failure reported here is the one to look at first.
    EXPECT_EQ(zvkReadTexture(texture->getZvkTexture(), &sub, &origin, &extent, size, bytes.data()), zvkSUCCESS);
    return bytes;
  };
  // All texels equal to the clear value in the texture's own format.
  auto expectCleared = [&](zuTexture* texture, const float value[4], const std::string& what) {
    ASSERT_NE(texture, nullptr) << what;
    const zvkTextureDesc* desc = zvkGetTextureDesc(texture->getZvkTexture());
    // Clear a 1 x 1 texture of the same format to the value and compare bytes.
    zuTexture2DDesc d = texture2D(1, 1, texture->getFormat(), zuBindFlags::SHADER_RESOURCE | zuBindFlags::RENDER_TARGET);
    // Letting the GPU clear a single texel to the same value turns the floats into the format's
    // own bytes, rounding included, so the test needs no conversion code. In an 8-bit normalised
    // channel, for example, 0.25 is 63.75 / 255 and would be stored as 64.
    zuGrab<zuTexture> reference = device_->createTexture2D(d, nullptr);
    zuContext* context = device_->context();
    device_->beginCommand();
    zvkClearValue clear{};
    for (int i = 0; i < 4; ++i) clear.color[i] = value[i];
    context->clearTexture(reference.get(), clear, {0, 1, 0, 1});
    device_->endCommand();
    // Recording must be closed before the submit, and the wait that follows must come before the
    // read-back; otherwise the reference texel could be read before its clear has run.
    context->submit();
    zvkQueueWaitIdle(device_->getZvkInstance());
    const std::vector<uint8_t> one = texels(reference.get());
    const std::vector<uint8_t> all = texels(texture);
    // Also protects the loop below, which advances by one.size(): with an empty reference it would
    // step by zero and never end.
    ASSERT_FALSE(one.empty()) << what;
    size_t off = 0;
    for (; off < all.size(); off += one.size())
      if (!std::equal(one.begin(), one.end(), all.begin() + off)) break;
    // The loop stops at the first texel that differs, so off reaches the full size only when every
    // texel matched. A 64 x 32 texture with 4 bytes per texel takes 2048 steps and ends at 8192.
    EXPECT_EQ(off, all.size()) << what << " (" << desc->extent.width << " x " << desc->extent.height << ")";
  };
  const float zero[4] = {0, 0, 0, 0}, one[4] = {1, 1, 1, 1}, albedo[4] = {0.25f, 0.25f, 0.25f, 1.0f / 255.0f};
  zuRenderBuffer* gbuffer = toolkit.renderTarget(0);
  expectCleared(gbuffer->attachment(0), albedo, "G-buffer RT0");
  for (uint32_t i = 1; i <= 3; ++i) expectCleared(gbuffer->attachment(i), zero, "G-buffer RT" + std::to_string(i));
  expectCleared(gbuffer->attachment(4), one, "G-buffer RT4");
  expectCleared(toolkit.renderTarget(28)->attachment(0), zero, "target 28");
  expectCleared(toolkit.renderTarget(29)->attachment(0), zero, "target 29");
  expectCleared(toolkit.renderTarget(3)->attachment(0), zero, "target 3 colour 0");
  expectCleared(toolkit.renderTarget(3)->attachment(1), zero, "target 3 colour 1");
  expectCleared(toolkit.renderTarget(31)->attachment(0), zero, "target 31");
  expectCleared(toolkit.renderTarget(10)->attachment(0), one, "target 10");
  for (int32_t d = 0; d < 7; ++d)
    for (int32_t half = 0; half < 2; ++half)
      expectCleared(pass.doubleBuffers_[d]->buffers_[half]->attachment(0), zero,
                    "double buffer " + std::to_string(d) + "." + std::to_string(half));
  zuPBRRenderPath* path = pass.renderPath(0);
  expectCleared(path->ssrResults_[0]->attachment(0), zero, "SSR result 0");
  expectCleared(path->ssrResults_[1]->attachment(0), zero, "SSR result 1");
  expectCleared(pass.tmpMainBuffer(), zero, "temporary main buffer");
  // The depth history is uploaded as zeros.
  for (zuTexture* texture : {path->previousDepth_.get()}) {
    // The previous depth is compared with plain zero bytes and not through expectCleared, because
    // it gets its contents by upload and not by a render target clear.
    const std::vector<uint8_t> bytes = texels(texture);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), std::ptrdiff_t(bytes.size()));
  }
}

// ---- Light manager ---------------------------------------------------------------------------------------

// Notes the calls that reach it, in order.
class NotingLightManager final : public zuLightManager {
public:
  // initialize and terminate are noted and then passed on to the real manager, because the test
  // also checks initialized() and the built-in cube maps. A null state set or holder is written
  // into the note, so it would show up in the list of calls.
  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override {
    calls.push_back(states && holder ? "initialize" : "initialize without states or holder");
    return zuLightManager::initialize(device, states, holder);
  }
  void terminate() override {
    calls.push_back("terminate");
    zuLightManager::terminate();
  }
  // The clears and addPointLight are only noted and not passed on, so the manager's lists stay
  // untouched and the test sees purely what the pass asks for.
  void clearLights() override { calls.push_back("clearLights"); }
  void clearIESLights() override { calls.push_back("clearIESLights"); }
  void clearProjectiveSpotLights() override { calls.push_back("clearProjectiveSpotLights"); }
  void clearDecalLights() override { calls.push_back("clearDecalLights"); }
  void addPointLight(const float* position, const float*, float priority, bool castsShadow, float distanceLimit,
                     uint32_t mask) override {
    // The numbers are cut to integers so that the notes can be compared as exact text: x position,
    // priority, shadow, distance limit, mask. The colour is not noted.
    calls.push_back("addPointLight " + std::to_string(int(position[0])) + " " + std::to_string(int(priority)) + " " +
                    (castsShadow ? "shadow" : "no shadow") + " " + std::to_string(int(distanceLimit)) + " " +
                    std::to_string(mask));
  }
  std::vector<std::string> calls;
};

TEST_F(PBRPassTest, TheLightManagerLivesWithThePassAndTakesItsLights) {
  pass_ = std::make_unique<InspectedPass>();
  auto* lights = new NotingLightManager;
  // Put in place before initialize, which then uses this manager and publishes it in the shared
  // table. The pass owns the object from here on; the raw pointer stays usable until the pass
  // itself is destroyed.
  pass_->lightManager_.reset(lights);
  zuPBRRenderingPassInitInfo info{device_, 256, 16, 0.5f, 64, 32};
  ASSERT_TRUE(pass_->initialize(info));
  EXPECT_TRUE(lights->initialized());
  EXPECT_EQ(pass_->sharedResources().lightManager, lights);
  // No cube map is set: the table's two are the manager's built-in ones.
  ASSERT_NE(pass_->sharedResources().radianceCubeMap, nullptr);
  EXPECT_EQ(pass_->sharedResources().radianceCubeMap, lights->getRadianceCubemap());
  EXPECT_EQ(pass_->sharedResources().irradianceCubeMap, lights->getIrradianceCubemap());
  EXPECT_STREQ(pass_->sharedResources().radianceCubeMap->getName(), "zuLightManager.defaultRadianceCubemap_");

  pass_->clearLights();
  const float position[4] = {3, 0, 0, 1}, colour[4] = {1, 1, 1, 1};
  pass_->addPointLight(position, colour, 5.0f, true, 20.0f, 6);   // point-light shadows off: no shadow
  pass_->setLightShadowSwitches(true, false);
  // A light gets a shadow only if the call asks for one and the point-light switch is on. The
  // three calls show request without switch, request with switch, and switch without request; only
  // the middle one ends up as "shadow".
  pass_->addPointLight(position, colour, 5.0f, true, 20.0f, 6);
  pass_->addPointLight(position, colour, 5.0f, false, 20.0f, 6);
  pass_->terminate();
  // terminate() shuts the manager down but does not delete it, so the list of calls can still be
  // read afterwards.
  EXPECT_FALSE(lights->initialized());
  // The whole list is compared, so the order counts as well as the calls. "addPointLight 3 5
  // shadow 20 6" reads as x = 3, priority 5, distance limit 20 and mask 6.
  EXPECT_EQ(lights->calls,
            (std::vector<std::string>{"initialize", "clearLights", "clearIESLights", "clearProjectiveSpotLights",
                                      "clearDecalLights", "addPointLight 3 5 no shadow 20 6",
                                      "addPointLight 3 5 shadow 20 6", "addPointLight 3 5 no shadow 20 6",
                                      // terminate empties the lists as the clears do
                                      "terminate", "clearLights", "clearIESLights", "clearProjectiveSpotLights",
                                      "clearDecalLights"}));
}

// Uses a manager that has not been initialised: a drawable that asks too early must get empty
// answers that it can work with.
TEST(LightManager, AnswersTheDrawablesWithNoBufferAndNoLocalLight) {
  zuLightManager lights;
  for (uint32_t slot : zuLightManager::kLightingSlots) EXPECT_EQ(lights.getConstantBuffer(slot), nullptr);
  const float centre[3] = {0, 0, 0};
  for (uint32_t list = 0; list < 3; ++list) {
    const zuLocalLightList found = lights.queryLocalLights(list, 0, centre, 10.0f);
    EXPECT_EQ(found.count, 0u);
    EXPECT_EQ(found.packedIndices, 0u);
  }
  EXPECT_EQ(lights.getRadianceCubemap(), nullptr);
  EXPECT_EQ(lights.getIrradianceCubemap(), nullptr);
}

// ---- Captures ---------------------------------------------------------------------------------------------

TEST_F(PBRPassTest, TheCapturesTakeTheCopyTaskSizesCubeTargetsAndOutputOfThePass) {
  InspectedPass& pass = make({nullptr, 256, 16, 0.5f, 64, 32});
  EXPECT_EQ(static_cast<zuCopyTask*>(pass.captureCopyTask_()), pass.task(zuPBRRenderingPass::kCopyTask));
  // Captures borrow the pass's copy task and do not make their own, so it has to be initialised by
  // the time one is taken.
  EXPECT_TRUE(pass.task(zuPBRRenderingPass::kCopyTask)->initialized());
  uint32_t size[2] = {};
  pass.captureRenderSize_(size);
  EXPECT_EQ(size[0], 64u);
  EXPECT_EQ(size[1], 32u);
  EXPECT_EQ(pass.captureCubeFaceSize_(), 16u);
  for (int32_t face = 0; face < 6; ++face) {
    zuRenderBuffer* target = pass.captureCubeFaceTarget_(face);
    // Faces 0 to 5 map to targets 37 to 42 of the holder, in order. The six targets must therefore
    // stay next to each other in the holder's numbering.
    EXPECT_EQ(target, pass.toolkitResources()->renderTarget(37 + face)) << face;
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->attachment(0)->getWidth(), 16u);
  }
  EXPECT_EQ(pass.captureOutputTexture_(device_), pass.tmpMainBuffer());
}

// ---- Render path resources ----------------------------------------------------------------------------

TEST_F(PBRPassTest, APathWithBothSwitchesOffHasOnlyTheCopiedDepth) {
  InspectedPass& pass = make({nullptr, 256, 16, 0.5f, 64, 32});
  zuPBRRenderPath* path = pass.renderPath(0);
  // Taken after make(), so the count already includes the path's own resize listener. A second
  // set-up that added another one would raise it.
  const size_t listeners = device_->resizeCallbackCount();
  path->ssrEnabled_ = 0;
  path->velocityEnabled_ = 0;
  // Both flags are lowered by hand first. Otherwise the raised flags left by the first set-up
  // would hide whether the later calls raise them.
  pass.setSsrHistoryReset(false);
  pass.setHistoryReset(false);
  // Calling the set-up on a path that already has resources brings it in line with its switches:
  // what is no longer wanted is dropped, and the copied depth is there whatever the switches say.
  pass.setupRenderPathResources_(device_, 0);
  EXPECT_EQ(path->ssrResults_[0], nullptr);
  EXPECT_EQ(path->ssrResults_[1], nullptr);
  EXPECT_EQ(path->previousDepth_.get(), nullptr);
  EXPECT_EQ(path->velocityMap_, nullptr);
  ASSERT_NE(path->copiedDepth_.get(), nullptr);
  EXPECT_EQ(path->copiedDepth_->getWidth(), 64u);
  EXPECT_FALSE(pass.ssrHistoryReset());
  EXPECT_FALSE(pass.historyReset());
  // A set-up again keeps one listener for the path.
  EXPECT_EQ(device_->resizeCallbackCount(), listeners);

  // Reflections switched on again: both results, and their history starts again.
  path->ssrEnabled_ = 1;
  pass.setupRenderPathResources_(device_, 0);
  ASSERT_NE(path->ssrResults_[0], nullptr);
  ASSERT_NE(path->ssrResults_[1], nullptr);
  EXPECT_STREQ(path->ssrResults_[1]->attachment(0)->getName(), "SSR Final Result 1");
  // The previous depth returns with the reflections alone, while the velocity map stays away. It
  // thus depends on more than the velocity switch.
  ASSERT_NE(path->previousDepth_.get(), nullptr);
  EXPECT_EQ(path->velocityMap_, nullptr);
  EXPECT_TRUE(pass.ssrHistoryReset());
  // Only the reflections' history restarts; switching them on does not disturb the general history
  // flag.
  EXPECT_FALSE(pass.historyReset());
}

void withoutD24S8(zvkDeviceCaps& caps) { caps.depth24Stencil8Attachment = 0; }

TEST_F(PBRPassTest, TheCopiedDepthFallsBackToD32S8AndWithoutEitherTheLineIsRaised) {
  // The device made by SetUp already has its capabilities, so it is taken down and made again with
  // the override in place. The base class's functions are called by name because
  // PBRPassTest::TearDown would clear the override. No pass exists yet at this point.
  GfxDeviceTest::TearDown();
  zuDevice::setCapsOverride(withoutD24S8);
  GfxDeviceTest::SetUp();
  InspectedPass& pass = make({nullptr, 256, 16, 0.5f, 64, 32});
  zuPBRRenderPath* path = pass.renderPath(0);
  ASSERT_NE(path->copiedDepth_.get(), nullptr);
  EXPECT_EQ(path->copiedDepth_->getFormat(), zvkFormat::D32_FLOAT_S8_UINT);

  // A reserve no depth-stencil texture of the device can have: the check's line, nothing made.
  ReturningAssertions assertions;
  // With both switches off the set-up has only the copied depth to make, so the single failure
  // expected below can come from nothing else.
  path->ssrEnabled_ = 0;
  path->velocityEnabled_ = 0;
  pass.reserveWidth_ = 32768;
  pass.setupRenderPathResources_(device_, 0);
  ASSERT_EQ(assertions.failures.size(), 1u);
  EXPECT_EQ(assertions.failures[0], "zvkFormat::UNDEFINED != depthTextureDesc.format");
  zuTexture* copied = path->copiedDepth_.get();
  // Either outcome is accepted: no texture object at all, or a wrapper with no GPU texture behind
  // it.
  EXPECT_TRUE(copied == nullptr || copied->getZvkTexture() == nullptr);
  // Puts back the record's width, so the pass is taken down with the reserve it was initialised
  // with.
  pass.reserveWidth_ = 64;
}

TEST_F(PBRPassTest, ADeviceResizeGrowsThePathsDepthTexturesAndNeverShrinksThem) {
  InspectedPass& pass = make();
  zuPBRRenderPath* path = pass.renderPath(0);
  ASSERT_EQ(path->copiedDepth_->getWidth(), 2048u);
  ASSERT_EQ(path->copiedDepth_->getHeight(), 1024u);
  const struct {
    // The rows run one after another on the same path and build on each other. Each side goes to
    // the larger of its present size and reserveSize of the new one: 3000 gives 4096, a return to
    // 1280 would need 2048 but keeps 4096, and 1500 raises the height from 1024 to 2048.
    uint32_t width, height, expectedWidth, expectedHeight;
  } rows[] = {{1280, 720, 2048, 1024}, {3000, 1000, 4096, 1024}, {1280, 720, 4096, 1024}, {300, 1500, 4096, 2048}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.height));
    device_->resizeSwapchain(row.width, row.height, 64, 64);
    for (zuTexture* texture : {path->copiedDepth_.get(), path->previousDepth_.get()}) {
      EXPECT_EQ(texture->getWidth(), row.expectedWidth);
      EXPECT_EQ(texture->getHeight(), row.expectedHeight);
    }
  }
}

TEST_F(PBRPassTest, AReleasedPathsListenerIsGoneAndAResizeDoesNothingForIt) {
  InspectedPass& pass = make({nullptr, 256, 16, 0.5f, 64, 32});
  const size_t withPath = device_->resizeCallbackCount();
  zuPBRRenderPath* path = pass.renderPath(0);
  // A reference of the test's own keeps the texture alive after the path lets go of it, so its
  // size can still be read at the end.
  zuGrab<zuTexture> copied = path->copiedDepth_;
  pass.releaseRenderPathResources_(path);
  EXPECT_EQ(device_->resizeCallbackCount(), withPath - 1);
  EXPECT_EQ(path->copiedDepth_.get(), nullptr);
  EXPECT_EQ(path->previousDepth_.get(), nullptr);
  EXPECT_EQ(path->ssrResults_[0], nullptr);
  EXPECT_EQ(path->velocityMap_, nullptr);
  // With the listener still registered this size would grow the 64 x 32 texture to 512 x 256.
  device_->resizeSwapchain(300, 200, 64, 64);
  EXPECT_EQ(copied->getWidth(), 64u);   // the texture it had is not grown any more
}

// ---- Terminate, destruction, two passes ---------------------------------------------------------------

TEST_F(PBRPassTest, AfterTerminateThePassHoldsNoPathTaskHolderOrGpuObject) {
  // Counted before the pass is made, so that everything the fixture itself holds is part of both
  // totals and cancels out.
  const auto before = liveTotals(device_->getZvkInstance());
  const size_t listeners = device_->resizeCallbackCount();
  InspectedPass& pass = make();
  EXPECT_EQ(device_->resizeCallbackCount(), listeners + 1);   // path 0's
  EXPECT_TRUE(pass.terminate());
  EXPECT_EQ(pass.renderPathCount(), 0u);
  EXPECT_EQ(pass.toolkitResources(), nullptr);
  for (int32_t slot = 0; slot < zuPBRRenderingPass::kTaskCount; ++slot) EXPECT_EQ(pass.task(slot), nullptr);
  EXPECT_EQ(pass.contextA(), nullptr);
  EXPECT_EQ(pass.mainContext(11), nullptr);
  for (int32_t i = 0; i < 32; ++i) EXPECT_EQ(pass.semaphore(i), nullptr);
  EXPECT_EQ(pass.tmpMainBuffer(), nullptr);
  EXPECT_EQ(pass.tmpMainFramebuffer(), nullptr);
  EXPECT_EQ(pass.occlusionBuffer(), nullptr);
  EXPECT_EQ(pass.alphaBuffer(0), nullptr);
  // The shared table holds plain pointers. terminate() has to empty them together with the objects
  // they point to, or a drawable could follow one into freed memory.
  EXPECT_EQ(pass.sharedResources().tmpMainFramebuffer, nullptr);
  EXPECT_EQ(pass.sharedResources().gBufferFramebuffer, nullptr);
  EXPECT_EQ(device_->resizeCallbackCount(), listeners);
  // The totals are compared only after collecting, since an object that was let go may still be
  // waiting for its actual release.
  collect();
  EXPECT_EQ(liveTotals(device_->getZvkInstance()), before);
  // No listener of the pass is left to run once it is gone.
  pass_.reset();
  // A listener that was left registered would be called here with a pass that no longer exists.
  device_->resizeSwapchain(320, 200, 64, 64);
}

// Engine blocks made and not given back while it lives.
class LiveBlocks {
public:
  LiveBlocks() {
    // The hook captures this, so the object must stay where it is and must remove the hook before
    // it goes. A delta of zero or more is a block handed out, a negative one a block given back.
    // Freeing a block older than the hook erases nothing and does no harm.
    zuMemoryProvider::setAllocationHook([this](zuMemoryHeap*, void* block, int32_t delta) {
      // Engine allocations may come from other threads while the set is being changed or counted.
      std::lock_guard<std::mutex> lock(mutex_);
      if (delta >= 0)
        live_.insert(block);
      else
        live_.erase(block);
    });
  }
  // Leaving the hook in place would let the next allocation write into a destroyed set.
  ~LiveBlocks() { zuMemoryProvider::setAllocationHook(nullptr); }
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_.size();
  }

private:
  std::mutex mutex_;
  std::set<void*> live_;
};

TEST_F(PBRPassTest, TwoPassesInTurnGiveEverythingBack) {
  const auto before = liveTotals(device_->getZvkInstance());
  ReturningAssertions assertions;
  // The first life fills what the process keeps once (interned names, shader caches).
  make();
  pass_->terminate();
  pass_.reset();
  collect();
  EXPECT_EQ(zuGpuProfiler::instance(), nullptr);
  EXPECT_EQ(liveTotals(device_->getZvkInstance()), before);

  // The creation count tells a newly made profiler from one that was kept: exactly one more is
  // expected for the second life.
  const uint32_t profilersMade = zuGpuProfiler::creationCount();
  // Declared outside the block so that the number survives the LiveBlocks object; the checks then
  // run with the hook already removed.
  size_t left = 0;
  {
    LiveBlocks blocks;
    make();
    // Shows that the hook really sees the pass's allocations. Without it, the zero at the end
    // could also mean that nothing was ever recorded.
    EXPECT_GT(blocks.count(), 0u);   // the pass's own blocks are seen
    EXPECT_NE(zuGpuProfiler::instance(), nullptr);
    EXPECT_EQ(zuGpuProfiler::creationCount(), profilersMade + 1);
    pass_->terminate();
    pass_.reset();
    collect();
    // The first collect may leave behind objects the GPU is still using. Once the queue is idle,
    // the second one can release them before the blocks are counted.
    zvkQueueWaitIdle(device_->getZvkInstance());
    collect();
    left = blocks.count();
  }
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(zuGpuProfiler::instance(), nullptr);
  EXPECT_EQ(liveTotals(device_->getZvkInstance()), before);
  // front() is evaluated only when the check fails, and then the vector has an element; on an
  // empty vector the call would not be allowed.
  EXPECT_TRUE(assertions.failures.empty()) << assertions.failures.front();
}

TEST_F(PBRPassTest, ASecondPassSharesTheProfilerUntilTheLastOneGoes) {
  ReturningAssertions assertions;
  CapturedLog log;
  InspectedPass& first = make({nullptr, 256, 16, 0.5f, 64, 32});
  zuGpuProfiler* profiler = first.gpuProfiler();
  ASSERT_NE(profiler, nullptr);
  {
    // A local object, because pass_ already holds the first pass and both have to be alive
    // together.
    InspectedPass second;
    EXPECT_TRUE(second.initialize({device_, 256, 16, 0.5f, 64, 32}));
    EXPECT_EQ(second.gpuProfiler(), profiler);
    // The first goes; the second keeps the profiler.
    first.terminate();
    // After this the reference first points to a destroyed object and must not be used any more.
    pass_.reset();
    // The profiler belongs to whichever passes are still alive, not to the pass that made it: here
    // its maker is gone and the second pass still has the same object.
    EXPECT_EQ(zuGpuProfiler::instance(), profiler);
    second.terminate();
  }
  EXPECT_EQ(zuGpuProfiler::instance(), nullptr);
  EXPECT_TRUE(assertions.failures.empty()) << assertions.failures.front();

  // A profiler made elsewhere is used and left to its maker.
  auto* own = new zuGpuProfiler(device_);
  {
    InspectedPass third;
    EXPECT_TRUE(third.initialize({device_, 256, 16, 0.5f, 64, 32}));
    EXPECT_EQ(third.gpuProfiler(), own);
    third.terminate();
  }
  // The pass that joined an existing profiler must not destroy it on terminate; whoever made it
  // does so, as the next call shows.
  EXPECT_EQ(zuGpuProfiler::instance(), own);
  own->destroy();
  EXPECT_TRUE(assertions.failures.empty());
}

TEST_F(PBRPassTest, ThePassHandsTheOcclusionCullingTheIndirectBufferItGrowsInto) {
  InspectedPass* pass = &make({nullptr, 256, 16, 0.5f, 64, 64});
  auto* culling = dynamic_cast<zuHiZOcclusionCulling*>(pass->task(zuPBRRenderingPass::kHiZOcclusionCullingTask));
  ASSERT_NE(culling, nullptr);
  // This extra reference does two jobs: it lets the test read the old buffer's count after the
  // growth, and it keeps the old address occupied, so that a new buffer cannot land on it and be
  // mistaken for the old one.
  zuGrab<zuBuffer> before(pass->occlusionBuffer());
  ASSERT_TRUE(before);
  EXPECT_EQ(culling->indirectBuffer(), before.get());
  EXPECT_EQ(before->referenceCount(), 3);   // the pass, the task and this row
  // Within its size nothing changes.
  EXPECT_TRUE(pass->growOcclusionBuffer(device_, zuPBRRenderingPass::kOcclusionCount));
  EXPECT_EQ(pass->occlusionBuffer(), before.get());
  // Beyond it the pass makes a buffer of the next multiple of 1024 elements and hands it on.
  EXPECT_TRUE(pass->growOcclusionBuffer(device_, 1500));
  zuBuffer* grown = pass->occlusionBuffer();
  ASSERT_NE(grown, before.get());
  // 1500 elements round up to 2 x 1024 = 2048, and the mirror grows along with the buffer.
  EXPECT_EQ(pass->occlusionMirror().size(), 2048u);
  EXPECT_EQ(culling->indirectBuffer(), grown);
  // The count falls from 3 to 1 only if both the pass and the task let go of the old buffer. A
  // task that kept it would go on using a buffer the pass no longer fills.
  EXPECT_EQ(before->referenceCount(), 1);   // this row's alone
  EXPECT_EQ(grown->referenceCount(), 2);
  pass->terminate();
  // Gives up the last reference to the old buffer while the device still exists, ahead of the
  // fixture's teardown.
  before = nullptr;
}

}  // namespace
}  // namespace gfx::testing
