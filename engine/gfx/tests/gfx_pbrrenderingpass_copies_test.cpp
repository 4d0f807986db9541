// The deferred pass's output copies on the software GPU: the output drawn onto the back buffer and
// into a caller's texture in the copy mode each call chooses, read back by pixels from an output the
// rows fill themselves; and the cache of texture wrappers: one entry per texture, a texture re-created
// or made at a freed address getting its own, a destroyed texture's entry dropped, entries unused for
// more than 600,000 ticks dropped at the next copy (across the 32-bit wrap of the tick count), and
// terminate emptying it.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_named_textures.h"
#include "engine/gfx/tests/gfx_posteffect_util.h"
#include "zu/foundation/frameclock.h"
#include "zu/gfx/context.h"
#include "zu/gfx/copytask.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace gfx::testing {
namespace {

// The engine tick count the pass reads is the frame clock's counter (nanoseconds) at 60000 ticks a
// second: this clock stands at the counter of a chosen tick count, which may pass 2^32.
class TickClock final : public zuFrameClock {
public:
  int64_t now() override { return ns; }
  void sleepMicroseconds(int64_t) override {}
  // The first counter value that reads as `ticks`.
  void setTicks(uint64_t ticks) { ns = int64_t((ticks * 50000u + 2u) / 3u); }
  int64_t ns = 0;
};

struct PbrrenderingpassCopiesRgba {
  uint8_t r, g, b, a;
  bool operator==(const PbrrenderingpassCopiesRgba&) const = default;
};
std::ostream& operator<<(std::ostream& out, const PbrrenderingpassCopiesRgba& c) {
  return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

// The output the rows copy: four quadrants of their own colour, every alpha 0x80.
PbrrenderingpassCopiesRgba quadrantColour(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  const bool right = x >= width / 2, bottom = y >= height / 2;
  if (!right && !bottom) return {0xF0, 0x20, 0x10, 0x80};
  if (right && !bottom) return {0x10, 0xE0, 0x30, 0x80};
  if (!right) return {0x20, 0x40, 0xD0, 0x80};
  return {0xC0, 0xB0, 0x50, 0x80};
}

class PBRPassCopiesTest : public GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    zuFrameClock::setForTesting(&clock_);
    clock_.setTicks(1000);
  }
  void TearDown() override {
    zuFrameClock::setForTesting(nullptr);
    targets_.clear();
    if (pass_) pass_->terminate();
    pass_.reset();
    collect();
    GfxDeviceTest::TearDown();
  }
  // A pass whose render size is its reserve size, so the output is read whole.
  zuPBRRenderingPass& make(uint32_t width, uint32_t height) {
    pass_ = std::make_unique<zuPBRRenderingPass>();
    EXPECT_TRUE(pass_->initialize({device_, 256, 16, 0.5f, int32_t(width), int32_t(height)}));
    width_ = width, height_ = height;
    return *pass_;
  }
  zvkFormat outputFormat() const { return pass_->tmpMainBuffer()->getFormat(); }
  uint32_t pack(const PbrrenderingpassCopiesRgba& c) const {
    return outputFormat() == zvkFormat::B8G8R8A8_UNORM
               ? uint32_t(c.b) | uint32_t(c.g) << 8 | uint32_t(c.r) << 16 | uint32_t(c.a) << 24
               : uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | uint32_t(c.a) << 24;
  }
  PbrrenderingpassCopiesRgba unpack(uint32_t t) const {
    const PbrrenderingpassCopiesRgba c{uint8_t(t), uint8_t(t >> 8), uint8_t(t >> 16), uint8_t(t >> 24)};
    return outputFormat() == zvkFormat::B8G8R8A8_UNORM ? PbrrenderingpassCopiesRgba{c.b, c.g, c.r, c.a} : c;
  }
  // A render target of the output's format, filled with `fill`.
  zvkTextureData* target(uint32_t width, uint32_t height, PbrrenderingpassCopiesRgba fill = {0, 0, 0, 0}) {
    zuGrab<zuTexture> texture = device_->createTexture2D(
        texture2D(width, height, outputFormat(), zuBindFlags::RENDER_TARGET | zuBindFlags::SHADER_RESOURCE), nullptr);
    const std::vector<uint32_t> texels(size_t(width) * height, pack(fill));
    recordAndWait(device_, [&](zuContext* context) { context->updateTexture(texture.get(), nullptr, texels.data()); });
    targets_.push_back(texture);
    return texture->getZvkTexture();
  }
  // Fills the output with the quadrants and G-buffer object IDs (`objectAt`) and records `body`
  // with the frame's screen sizes the full-screen triangle reads.
  template <class Body>
  void copy(Body body, bool (*objectAt)(uint32_t x, uint32_t y) = nullptr) {
    zuPBRRenderingPass& pass = *pass_;
    std::vector<uint32_t> output(size_t(width_) * height_);
    for (uint32_t y = 0; y < height_; ++y)
      for (uint32_t x = 0; x < width_; ++x) output[y * width_ + x] = pack(quadrantColour(x, y, width_, height_));
    zuTexture* ids = pass.toolkitResources()->renderTarget(0)->attachment(3);
    std::vector<uint32_t> idTexels(size_t(ids->getWidth()) * ids->getHeight(), 0);
    for (uint32_t y = 0; y < ids->getHeight(); ++y)
      for (uint32_t x = 0; x < ids->getWidth(); ++x)
        if (objectAt && objectAt(x, y)) idTexels[y * ids->getWidth() + x] = 5;
    recordAndWait(device_, [&](zuContext* context) {
      context->updateTexture(pass.tmpMainBuffer(), nullptr, output.data());
      context->updateTexture(ids, nullptr, idTexels.data());
      writeScreenSizes(context, *pass.toolkitResources(), width_, height_);
      body(context);
    });
  }
  std::vector<PbrrenderingpassCopiesRgba> read(zvkTextureData* texture, uint32_t width, uint32_t height) {
    std::vector<PbrrenderingpassCopiesRgba> out;
    for (uint32_t t : readTexels(texture, width, height)) out.push_back(unpack(t));
    return out;
  }
  // A texture's entry in the pass's cache, null when it has none.
  const zuPBRTextureCopyEntry* entryOf(zvkTextureData* texture) const {
    for (const auto& [key, entry] : pass_->textureCache())
      if (key.handle == uint64_t(reinterpret_cast<uintptr_t>(texture))) return entry.get();
    return nullptr;
  }
  void copyInto(zvkTextureData* texture) {
    copy([&](zuContext*) { pass_->copyToTexture(device_, texture, false, false); });
  }

  NamedTextures noFiles_{nullptr, {}};   // bokeh and lens dirt: black stands in
  TickClock clock_;
  std::unique_ptr<zuPBRRenderingPass> pass_;
  std::vector<zuGrab<zuTexture>> targets_;
  uint32_t width_ = 0, height_ = 0;
};

// Pixels away from the quadrants' meeting lines, where linear sampling mixes two colours.
bool nearSeam(uint32_t v, uint32_t size) { return v + 2 >= size / 2 && v <= size / 2 + 1; }

// ---- What the copies draw ---------------------------------------------------------------------------------

TEST_F(PBRPassCopiesTest, CopyToTextureDrawsTheWholeOutputInTheModeTheFlagsChoose) {
  make(128, 128);
  // Flag A: alpha from the G-buffer's object mask (objects on the left half); else flag B keeps the
  // output's alpha; else alpha is one.
  const struct {
    bool flagA, flagB;
    int32_t mode;
  } rows[] = {
      {false, false, zuCopyTask::MODE_LINEAR_ALPHA_ONE},
      {false, true, zuCopyTask::MODE_LINEAR},
      {true, false, zuCopyTask::MODE_OBJECT_MASK},
      {true, true, zuCopyTask::MODE_OBJECT_MASK},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << "flags " << row.flagA << row.flagB);
    zvkTextureData* texture = target(128, 128);
    copy([&](zuContext*) { pass_->copyToTexture(device_, texture, row.flagA, row.flagB); },
         [](uint32_t x, uint32_t) { return x < 64; });
    auto* task = static_cast<zuCopyTask*>(pass_->task(zuPBRRenderingPass::kCopyTask));
    EXPECT_EQ(task->mode(), row.mode);
    EXPECT_EQ(task->src(), pass_->tmpMainBuffer());
    const std::vector<PbrrenderingpassCopiesRgba> got = read(texture, 128, 128);
    int checked = 0;
    for (uint32_t y = 0; y < 128; ++y)
      for (uint32_t x = 0; x < 128; ++x) {
        if (nearSeam(x, 128) || nearSeam(y, 128)) continue;
        PbrrenderingpassCopiesRgba want = quadrantColour(x, y, 128, 128);
        if (row.mode == zuCopyTask::MODE_LINEAR_ALPHA_ONE) want.a = 0xFF;
        if (row.mode == zuCopyTask::MODE_OBJECT_MASK) want.a = x < 64 ? 0xFF : 0x00;
        ASSERT_EQ(got[y * 128 + x], want) << "pixel " << x << ", " << y;
        ++checked;
      }
    EXPECT_EQ(checked, 124 * 124);
  }
}

TEST_F(PBRPassCopiesTest, CopyToBackBufferDrawsTheOutputWithItsAlphaOverTheWholeBackBuffer) {
  make(64, 64);
  zuTexture* back = device_->getBackBufferTexture();
  ASSERT_EQ(back->getWidth(), 64u);
  ASSERT_EQ(back->getFormat(), outputFormat());
  copy([&](zuContext*) { pass_->copyToBackBuffer(device_); });
  EXPECT_EQ(static_cast<zuCopyTask*>(pass_->task(zuPBRRenderingPass::kCopyTask))->mode(), zuCopyTask::MODE_LINEAR);
  const std::vector<PbrrenderingpassCopiesRgba> got = read(back->getZvkTexture(), 64, 64);
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 64; ++x) {
      if (nearSeam(x, 64) || nearSeam(y, 64)) continue;
      ASSERT_EQ(got[y * 64 + x], quadrantColour(x, y, 64, 64)) << "pixel " << x << ", " << y;
    }
}

// The rectangle forms draw the whole output into the rectangle and leave the rest of the target.
TEST_F(PBRPassCopiesTest, TheRectangleFormsDrawIntoTheRectangleAlone) {
  make(64, 64);
  const PbrrenderingpassCopiesRgba grey{0x55, 0x55, 0x55, 0x55};
  zvkTextureData* texture = target(128, 128, grey);
  zuTexture* back = device_->getBackBufferTexture();
  recordAndWait(device_, [&](zuContext* context) {
    const std::vector<uint32_t> texels(64 * 64, pack(grey));
    context->updateTexture(back, nullptr, texels.data());
  });
  // Into (32, 16) 64 x 96 of the texture, into (8, 24) 32 x 32 of the back buffer.
  copy([&](zuContext*) {
    pass_->copyToTexture(device_, texture, 32, 16, 64, 96, false, true);
    pass_->copyToBackBuffer(device_, 8, 24, 32, 32);
  });
  const struct {
    zvkTextureData* texture;
    uint32_t size, x, y, width, height;
  } rows[] = {{texture, 128, 32, 16, 64, 96}, {back->getZvkTexture(), 64, 8, 24, 32, 32}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.size);
    const std::vector<PbrrenderingpassCopiesRgba> got = read(row.texture, row.size, row.size);
    for (uint32_t y = 0; y < row.size; ++y)
      for (uint32_t x = 0; x < row.size; ++x) {
        const bool inside = x >= row.x && x < row.x + row.width && y >= row.y && y < row.y + row.height;
        if (!inside) {
          ASSERT_EQ(got[y * row.size + x], grey) << "pixel " << x << ", " << y;
          continue;
        }
        // The output's pixel this one samples, away from the seams and the rectangle's edges.
        const uint32_t u = (x - row.x) * 64 / row.width, v = (y - row.y) * 64 / row.height;
        if (nearSeam(u, 64) || nearSeam(v, 64) || u < 2 || v < 2 || u > 61 || v > 61) continue;
        ASSERT_EQ(got[y * row.size + x], quadrantColour(u, v, 64, 64)) << "pixel " << x << ", " << y;
      }
  }
}

TEST_F(PBRPassCopiesTest, NoOutputNoTextureAndNoRenderTargetAreReportedAndNothingIsDrawn) {
  zuPBRRenderingPass unset;   // never set up: no output
  make(64, 64);
  zvkTextureData* texture = target(64, 64, {1, 2, 3, 4});
  zuGrab<zuTexture> sampled = device_->createTexture2D(texture2D(64, 64, outputFormat()), nullptr);
  CapturedLog log;
  copy([&](zuContext*) {
    unset.copyToBackBuffer(device_);
    unset.copyToTexture(device_, texture, false, false);
    pass_->copyToTexture(device_, nullptr, false, false);
    pass_->copyToTexture(device_, nullptr, 0, 0, 8, 8, true, false);
    pass_->copyToTexture(device_, sampled->getZvkTexture(), false, false);
  });
  EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> tmpMainBuffer_"), 2);
  EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> texture"), 2);
  EXPECT_EQ(log.count(zuLOG_ERROR, "<zuPBRRenderingPass::copyToTexture> the texture is no render target: nothing is "
                                   "copied."),
            1);
  EXPECT_TRUE(pass_->textureCache().empty());
  EXPECT_TRUE(unset.textureCache().empty());
  for (const PbrrenderingpassCopiesRgba& c : read(texture, 64, 64)) ASSERT_EQ(c, (PbrrenderingpassCopiesRgba{1, 2, 3, 4}));
}

// ---- The wrapper cache ------------------------------------------------------------------------------------

TEST_F(PBRPassCopiesTest, TwoCopiesIntoOneTextureInAFrameShareOneEntry) {
  make(64, 64);
  zvkTextureData* texture = target(64, 64);
  copy([&](zuContext*) {
    pass_->copyToTexture(device_, texture, false, false);
    clock_.setTicks(1016);
    pass_->copyToTexture(device_, texture, 0, 0, 32, 32, true, false);
  });
  ASSERT_EQ(pass_->textureCache().size(), 1u);
  const zuPBRTextureCopyEntry* entry = entryOf(texture);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->lastUse, 1016u);
  EXPECT_EQ(entry->texture->getZvkTexture(), texture);
  EXPECT_TRUE(entry->texture->isRef());
  EXPECT_EQ(entry->group->getViewportWidth(), 64u);
  EXPECT_EQ(entry->group->colorAttachment(0), entry->texture.get());
  EXPECT_EQ(entry->framebuffer->renderPass(), entry->renderPass.get());
}

// An entry survives while its age is at most 600,000 ticks and goes at the first copy after, the age
// being the tick difference taken modulo 2^32, so the rule holds where the count wraps.
TEST_F(PBRPassCopiesTest, AnEntryOf600000TicksSurvivesAndOneOf600001GoesAtTheNextCopyAcrossTheWrap) {
  make(64, 64);
  const uint64_t starts[] = {1000, (uint64_t(1) << 32) - 300000, (uint64_t(1) << 32) - 1};
  for (uint64_t start : starts) {
    SCOPED_TRACE(start);
    zvkTextureData* a = target(16, 16);
    zvkTextureData* b = target(16, 16);
    clock_.setTicks(start);
    copyInto(a);
    ASSERT_NE(entryOf(a), nullptr);
    EXPECT_EQ(entryOf(a)->lastUse, uint32_t(start));
    clock_.setTicks(start + zuPBRRenderingPass::kTextureCopyLifetime);
    copyInto(b);
    EXPECT_NE(entryOf(a), nullptr) << "600000 ticks: kept";
    clock_.setTicks(start + zuPBRRenderingPass::kTextureCopyLifetime + 1);
    copyInto(b);
    EXPECT_EQ(entryOf(a), nullptr) << "600001 ticks: dropped";
    EXPECT_NE(entryOf(b), nullptr);
    pass_->terminate();
    pass_.reset();
    make(64, 64);
  }
}

TEST_F(PBRPassCopiesTest, CopyingIntoBLeavesAsEntryUnlessAIsOlderThanTheLifetime) {
  make(64, 64);
  zvkTextureData* a = target(16, 16);
  zvkTextureData* b = target(16, 16);
  copyInto(a);
  const zuPBRTextureCopyEntry* entryA = entryOf(a);
  // Copies into B, each within the lifetime of A's last copy: A's entry stays as it was.
  for (uint64_t ticks : {2000u, 300000u, 601000u}) {
    clock_.setTicks(ticks);
    copyInto(b);
    EXPECT_EQ(entryOf(a), entryA) << ticks;
    EXPECT_EQ(entryOf(a)->lastUse, 1000u);
  }
  EXPECT_EQ(pass_->textureCache().size(), 2u);
  clock_.setTicks(601001);
  copyInto(b);
  EXPECT_EQ(entryOf(a), nullptr);
  EXPECT_EQ(pass_->textureCache().size(), 1u);
  // A copy into A again makes it a new entry.
  copyInto(a);
  EXPECT_NE(entryOf(a), nullptr);
  EXPECT_EQ(entryOf(a)->lastUse, 601001u);
}

// A texture re-created where it lived (a resize keeps the address and takes a new serial) is another
// texture: it gets a wrapper of its own, of its new size, and the old one is dropped.
TEST_F(PBRPassCopiesTest, ATextureRecreatedAtItsAddressGetsItsOwnWrapper) {
  make(64, 64);
  zvkTextureData* texture = target(32, 32);
  copyInto(texture);
  const zuPBRTextureCopyEntry* first = entryOf(texture);
  ASSERT_NE(first, nullptr);
  const zuTexture* firstWrapper = first->texture.get();
  zvkCreateTextureArgs args{};
  args.code = zvkCREATE_TEXTURE_ARGS_CODE;
  args.desc = *zvkGetTextureDesc(texture);
  args.desc.extent = {64, 64, 1};
  ASSERT_EQ(zvkResizeTexture(&args, texture), zvkSUCCESS);
  copyInto(texture);
  ASSERT_EQ(pass_->textureCache().size(), 1u);
  const zuPBRTextureCopyEntry* second = entryOf(texture);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->texture.get(), firstWrapper);
  EXPECT_EQ(second->group->getViewportWidth(), 64u);
  EXPECT_EQ(second->texture->getWidth(), 64u);
  const std::vector<PbrrenderingpassCopiesRgba> got = read(texture, 64, 64);
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 64; ++x)
      if (!nearSeam(x, 64) && !nearSeam(y, 64)) {
        PbrrenderingpassCopiesRgba want = quadrantColour(x, y, 64, 64);
        want.a = 0xFF;
        ASSERT_EQ(got[y * 64 + x], want) << "pixel " << x << ", " << y;
      }
}

// A destroyed texture's entry goes at the next copy into any texture, and a texture made after it
// (at its freed address or elsewhere) gets a wrapper of its own.
TEST_F(PBRPassCopiesTest, ADestroyedTexturesEntryIsDroppedAndATextureMadeAfterItGetsItsOwn) {
  make(64, 64);
  zvkTextureData* other = target(16, 16);
  zvkCreateTextureArgs args{};
  args.code = zvkCREATE_TEXTURE_ARGS_CODE;
  args.desc = *zvkGetTextureDesc(other);
  zvkTextureData* first = nullptr;
  ASSERT_EQ(zvkCreateTexture(device_->getZvkInstance(), &args, &first), zvkSUCCESS);
  copyInto(first);
  ASSERT_NE(entryOf(first), nullptr);
  const zuTexture* firstWrapper = entryOf(first)->texture.get();
  const uint64_t freed = uint64_t(reinterpret_cast<uintptr_t>(first));
  zvkDestroyTexture(first);

  // A copy into the freed address itself is refused: no texture lives there.
  CapturedLog log;
  copy([&](zuContext*) { pass_->copyToTexture(device_, first, false, false); });
  EXPECT_EQ(log.startingWith("<zuPBRRenderingPass::copyToTexture> ").size(), 1u);

  copyInto(other);
  EXPECT_EQ(pass_->textureCache().size(), 1u);
  EXPECT_EQ(entryOf(first), nullptr);

  zvkTextureData* second = nullptr;
  ASSERT_EQ(zvkCreateTexture(device_->getZvkInstance(), &args, &second), zvkSUCCESS);
  copyInto(second);
  ASSERT_NE(entryOf(second), nullptr);
  EXPECT_EQ(entryOf(second)->texture->getZvkTexture(), second);
  if (uint64_t(reinterpret_cast<uintptr_t>(second)) == freed) {
    EXPECT_NE(entryOf(second)->texture.get(), firstWrapper);
  }
  EXPECT_EQ(pass_->textureCache().size(), 2u);
  pass_->terminate();   // the wrapper goes before the texture it refers to
  collect();
  zvkDestroyTexture(second);
}

// Each entry holds a render-target group and a render pass of the device: an entry dropped gives
// both back once the collector runs, and terminate empties the cache.
TEST_F(PBRPassCopiesTest, ADroppedEntryAndTerminateGiveTheEntriesObjectsBack) {
  const size_t groups = device_->renderTargetGroupCount(), passes = device_->renderPassCount();
  make(64, 64);
  const size_t groupsWithPass = device_->renderTargetGroupCount(), passesWithPass = device_->renderPassCount();
  zvkTextureData* a = target(16, 16);
  zvkTextureData* b = target(32, 32);
  copyInto(a);
  copyInto(b);
  EXPECT_EQ(pass_->textureCache().size(), 2u);
  EXPECT_EQ(device_->renderTargetGroupCount(), groupsWithPass + 2);
  EXPECT_EQ(device_->renderPassCount(), passesWithPass + 2);
  clock_.setTicks(1000 + zuPBRRenderingPass::kTextureCopyLifetime + 1);
  copyInto(b);   // A's entry goes
  collect();
  EXPECT_EQ(device_->renderTargetGroupCount(), groupsWithPass + 1);
  EXPECT_EQ(device_->renderPassCount(), passesWithPass + 1);
  pass_->terminate();
  EXPECT_TRUE(pass_->textureCache().empty());
  collect();
  EXPECT_EQ(device_->renderTargetGroupCount(), groups);
  EXPECT_EQ(device_->renderPassCount(), passes);
}

}  // namespace
}  // namespace gfx::testing
