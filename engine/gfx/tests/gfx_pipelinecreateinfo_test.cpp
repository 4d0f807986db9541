/*
 * Checks the create info as a container of bindings, without building a pipeline from it. Setters
 * report whether a binding changed, which covers the zvk handle behind an object as well as the
 * object's address. Lists are read by position, with the slot asked for separately; constant
 * buffers are sorted by slot and pixel textures stay in binding order. The info holds a counted
 * reference to each bound buffer and texture, and the tests read those counts to see when it takes
 * one and lets it go.
 */
#include "engine/gfx/tests/gfx_fixture.h"
#include "zu/gfx/pipelinecreateinfo.h"

namespace {

using gfx::testing::GfxDeviceTest;
using gfx::testing::texture2D;

// The helpers return owning handles, so an unbound resource has a reference count of 1 and each
// info that binds it adds to that.
class GfxCreateInfoTest : public GfxDeviceTest {
protected:
  zuGrab<zuConstantBuffer> constants(uint32_t size = 64) { return device_->createConstantBuffer(size, nullptr, nullptr); }
  zuGrab<zuTexture> texture() { return device_->createTexture2D(texture2D(4, 4), nullptr); }
};

TEST_F(GfxCreateInfoTest, ConstantBuffersReportChangesAndKeepSlotOrder) {
  zuPipelineCreateInfo info;
  zuGrab<zuConstantBuffer> a = constants(), b = constants();
  EXPECT_TRUE(info.setVertexConstantBuffer(5, a.get(), false, 0));
  EXPECT_FALSE(info.setVertexConstantBuffer(5, a.get(), false, 0));
  EXPECT_TRUE(info.setVertexConstantBuffer(5, b.get(), false, 0));
  EXPECT_EQ(a->referenceCount(), 1);  // the create info let go of it
  EXPECT_TRUE(info.setVertexConstantBuffer(1, a.get(), false, 0));
  EXPECT_TRUE(info.setVertexConstantBuffer(3, a.get(), false, 0));
  ASSERT_EQ(info.getVertexConstantBufferCount(), 3u);
  // Bound as 5, 1, 3 and read back as 1, 3, 5: the argument is a position in the sorted list, not
  // a slot.
  EXPECT_EQ(info.getVertexConstantBufferSlot(0), 1u);
  EXPECT_EQ(info.getVertexConstantBufferSlot(1), 3u);
  EXPECT_EQ(info.getVertexConstantBufferSlot(2), 5u);

  // The same slots on the pixel textures keep the order of binding.
  zuGrab<zuTexture> t = texture();
  for (uint32_t slot : {5u, 1u, 3u}) EXPECT_TRUE(info.setPixelTexture(slot, t.get(), 0));
  EXPECT_EQ(info.getPixelTextureSlot(0), 5u);
  EXPECT_EQ(info.getPixelTextureSlot(1), 1u);
  EXPECT_EQ(info.getPixelTextureSlot(2), 3u);

  // A fifth vertex buffer moves the list to the heap; all stay readable.
  zuGrab<zuConstantBuffer> more[2] = {constants(), constants()};
  EXPECT_TRUE(info.setVertexConstantBuffer(7, more[0].get(), false, 0));
  EXPECT_TRUE(info.setVertexConstantBuffer(0, more[1].get(), false, 0));
  // The slots are now 0, 1, 3, 5, 7, so the buffer bound last is at position 0 and slot 5 has
  // moved to position 3.
  ASSERT_EQ(info.getVertexConstantBufferCount(), 5u);
  EXPECT_EQ(info.getVertexConstantBuffer(0), more[1].get());
  EXPECT_EQ(info.getVertexConstantBuffer(4), more[0].get());
  EXPECT_EQ(info.getVertexConstantBufferSlot(3), 5u);

  // A re-bind with another dynamic flag fails the check and changes nothing.
  ReturningAssertions assertions;
  EXPECT_FALSE(info.setVertexConstantBuffer(5, a.get(), true, 16));
  EXPECT_EQ(assertions.failures, (std::vector<std::string>{"curs.isDynamic == isDynamic"}));
  // Position 3 is slot 5, which keeps its static binding after the failed re-bind.
  EXPECT_FALSE(info.isVertexConstantBufferDynamic(3));
}

TEST_F(GfxCreateInfoTest, DynamicOffsetsFollowStageAndSlotOrder) {
  zuPipelineCreateInfo info;
  zuGrab<zuConstantBuffer> v0 = constants(), v2 = constants(), p1 = constants();
  // Bound in mixed order; the gathered list goes by stage and then by slot: vertex slot 0 gives
  // 16, vertex slot 2 gives 32, pixel slot 1 gives 48.
  info.setVertexConstantBuffer(2, v2.get(), true, 32);
  info.setPixelConstantBuffer(1, p1.get(), true, 48);
  info.setVertexConstantBuffer(0, v0.get(), true, 16);
  int32_t count = 0;
  const uint32_t* offsets = nullptr;
  info.getDynamicOffsets(&count, &offsets);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(std::vector<uint32_t>(offsets, offsets + 3), (std::vector<uint32_t>{16, 32, 48}));

  // A new offset with the same buffer reports no change but is gathered again.
  EXPECT_FALSE(info.setVertexConstantBuffer(2, v2.get(), true, 64));
  // An offset is not part of the binding's identity, so the setter returns false. This flag is
  // what tells that the list has to be gathered again before use.
  EXPECT_TRUE(info.dynamicOffsetsStale());
  info.getDynamicOffsets(&count, &offsets);
  EXPECT_EQ(std::vector<uint32_t>(offsets, offsets + 3), (std::vector<uint32_t>{16, 64, 48}));
}

TEST_F(GfxCreateInfoTest, EqualityFollowsHandlesTagsAndSamplers) {
  zuGrab<zuTexture> t = device_->createTexture2D(texture2D(4, 4, zvkFormat::R8G8B8A8_UNORM, 0x88), nullptr);
  zuDeviceObjectOwner<zuSampler> s1(device_->createSampler({zvkSAMPLER_DESC_CODE, zvkFilter::POINT, zvkAddressMode::REPEAT, zvkCompareOp::NEVER}));
  zuDeviceObjectOwner<zuSampler> s2(device_->createSampler({zvkSAMPLER_DESC_CODE, zvkFilter::LINEAR, zvkAddressMode::REPEAT, zvkCompareOp::NEVER}));
  zuPipelineCreateInfo info;
  info.setPixelTexture(3, t.get(), 0);
  // The same texture is bound in two places, so a re-make makes both bindings out of date until
  // each is set again.
  info.setComputeUnorderedAccess(0, t.get());
  info.setPixelSampler(0, s1.get());

  struct Case {
    const char* what;
    bool (*change)(zuPipelineCreateInfo&, zuTexture*, zuSampler*, zuDevice*);
    // What the setter is expected to return. The sampler row's function returns a fixed false, so
    // that row really tests equalBindings alone.
    bool reported;
  } cases[] = {
      {"tag", [](zuPipelineCreateInfo& i, zuTexture* t, zuSampler*, zuDevice*) { return i.setPixelTexture(3, t, 7); }, true},
      {"sampler", [](zuPipelineCreateInfo& i, zuTexture*, zuSampler* s, zuDevice*) { i.setPixelSampler(0, s); return false; }, false},
      {"re-made texture", [](zuPipelineCreateInfo& i, zuTexture* t, zuSampler*, zuDevice* d) {
         // The zuTexture keeps its address but gets a new zvk texture, so binding the same pointer
         // again counts as a change. The sizes go from 4 to 8 to 16, so each resize asks for a
         // size the texture does not have yet.
         t->resize(d, 8, 8);
         return i.setPixelTexture(3, t, 0);
       }, true},
      {"re-made unordered access", [](zuPipelineCreateInfo& i, zuTexture* t, zuSampler*, zuDevice* d) {
         t->resize(d, 16, 16);
         return i.setComputeUnorderedAccess(0, t);
       }, true},
  };
  for (const Case& c : cases) {
    // The copy keeps the handles as they were at this point, which is why it differs from info
    // once the texture is re-made and bound again.
    const zuPipelineCreateInfo before = info;
    EXPECT_TRUE(before.equalBindings(info)) << c.what;
    EXPECT_EQ(c.change(info, t.get(), s2.get(), device_), c.reported) << c.what;
    EXPECT_FALSE(before.equalBindings(info)) << c.what;
    info = before;  // back, for the next row (tags and samplers); textures stay re-made
    // The restored copy may still carry handles from before a resize. Binding again brings both up
    // to date, so the next row starts from current handles and its difference comes from its own
    // change.
    info.setPixelTexture(3, t.get(), 0);
    info.setComputeUnorderedAccess(0, t.get());
  }
}

TEST_F(GfxCreateInfoTest, CopiesHoldTheirOwnReferences) {
  zuGrab<zuConstantBuffer> buffer = constants();
  zuGrab<zuTexture> t = texture();
  // On the heap so that it can be deleted while the copy lives on.
  auto* source = new zuPipelineCreateInfo;
  source->setPixelConstantBuffer(0, buffer.get(), false, 0);
  source->setPixelTexture(1, t.get(), 2);
  zuPipelineCreateInfo copy = *source;
  // One reference each for the test's own handle, the source and the copy; deleting the source
  // brings it down to 2.
  EXPECT_EQ(buffer->referenceCount(), 3);
  EXPECT_TRUE(copy.equalBindings(*source));
  delete source;
  EXPECT_EQ(buffer->referenceCount(), 2);
  EXPECT_EQ(t->referenceCount(), 2);

  zuResourceReferences references;
  copy.collectResources(references);
  // The constant buffer is listed before the texture.
  ASSERT_EQ(references.size(), 2u);
  EXPECT_EQ(references[0].get(), buffer.get());
  EXPECT_EQ(references[1].get(), t.get());
}

}  // namespace

namespace {

// Nothing bound is no binding: a null object leaves the slot as it was (it would have no handle).
TEST_F(GfxCreateInfoTest, NullObjectsBindNothing) {
  zuPipelineCreateInfo info;
  zuGrab<zuConstantBuffer> a = constants();
  zuGrab<zuTexture> t = texture();
  ASSERT_TRUE(info.setPixelConstantBuffer(3, a.get(), false, 0));
  ASSERT_TRUE(info.setPixelTexture(100, t.get(), 6));
  // Slot 3 is occupied, so null must neither replace nor clear it; the vertex call below tries an
  // empty slot, where no entry may appear.
  EXPECT_FALSE(info.setPixelConstantBuffer(3, nullptr, false, 0));
  EXPECT_FALSE(info.setVertexConstantBuffer(2, nullptr, true, 0));
  EXPECT_FALSE(info.setPixelTexture(100, nullptr, 6));
  EXPECT_FALSE(info.setVertexTexture(4, nullptr, 0));
  EXPECT_FALSE(info.setComputeUnorderedAccess(1, nullptr));
  EXPECT_EQ(info.getConstantBufferCount(zuSTAGE_PIXEL), 1u);
  EXPECT_EQ(info.getConstantBufferBinding(zuSTAGE_PIXEL, 0).buffer.get(), a.get());
  EXPECT_EQ(info.getPixelTextureCount(), 1u);
  // The texture at slot 100 is read at position 0, as it is the only one in the list.
  EXPECT_EQ(info.getPixelTexture(0), t.get());
  EXPECT_EQ(info.getConstantBufferCount(zuSTAGE_VERTEX), 0u);
  EXPECT_EQ(info.getComputeUnorderedAccessCount(), 0u);
}

}  // namespace
