/*
 * Tests how descriptor sets are validated, created, updated and bound. The fixture supplies one
 * constant buffer, one structured buffer, one storage texture and one sampler, and the tests
 * combine them into items. Validation tests match the exact log text, including the item index and
 * binding, so rewording a message breaks them. Binding tests hold the device lock, clear the
 * immediate context, bind a set and then read the context's recorded state, slot by slot.
 */
#include <gtest/gtest.h>

#include "engine/zvk/src/zvk_internal.h"
#include "platform/gpu/device_context.h"
#include "engine/zvk/tests/zvk_fixture.h"

namespace {

using zvk::testing::bufferArgs;
using zvk::testing::textureArgs;
using zvk::testing::ZvkTest;
namespace gpu = platform::gpu;

// The bit position is also the index into ContextState::stages: 1 << 4 is read back from stages[4]
// and 1 << 0 from stages[0].
constexpr uint32_t kPixel = 1u << 4;
constexpr uint32_t kCompute = 1u << 5;
constexpr uint32_t kVertex = 1u << 0;

// The constant buffer is 64 bytes long, which is the size the dynamic offsets and ranges in the
// binding tests are measured against.
class ZvkDescriptorSetTest : public ZvkTest {
 protected:
  void SetUp() override {
    // The base class has to run first, because the creates below need its instance_.
    ZvkTest::SetUp();
    zvkCreateBufferArgs cb = bufferArgs(64, 1, zvkBufferUsage::CONSTANT_BIT);
    ASSERT_EQ(zvkCreateBuffer(instance_, &cb, &constant_), zvkSUCCESS);
    zvkCreateBufferArgs sb = bufferArgs(4, 16, zvkBufferUsage::STRUCTURED_BIT);
    ASSERT_EQ(zvkCreateBuffer(instance_, &sb, &storage_), zvkSUCCESS);
    zvkCreateTextureArgs ta = textureArgs(zvkFormat::R8G8B8A8_UNORM, 4, 4, 1, 1, 1, zvkTextureUsage::STORAGE_BIT);
    ASSERT_EQ(zvkCreateTexture(instance_, &ta, &texture_), zvkSUCCESS);
    zvkCreateSamplerArgs sa{zvkCREATE_SAMPLER_ARGS_CODE,
                            {zvkSAMPLER_DESC_CODE, zvkFilter::LINEAR, zvkAddressMode::REPEAT, zvkCompareOp::NEVER}};
    ASSERT_EQ(zvkCreateSampler(instance_, &sa, &sampler_), zvkSUCCESS);
  }
  void TearDown() override {
    zvkDestroyBuffer(constant_);
    zvkDestroyBuffer(storage_);
    zvkDestroyTexture(texture_);
    zvkDestroySampler(sampler_);
  }
  // The argument struct points into the items parameter, so that pointer is good only until this
  // helper returns.
  zvkStatus create(std::vector<zvkDescriptorItem> items, zvkDescriptorSetData** set) {
    zvkCreateDescriptorSetArgs args{zvkCREATE_DESCRIPTOR_SET_ARGS_CODE, uint32_t(items.size()), items.data()};
    return zvkCreateDescriptorSet(instance_, &args, set);
  }
  zvkDescriptorItem constantAt(uint16_t binding, uint32_t stages = kPixel) {
    zvkDescriptorItem i;
    i.binding = binding;
    i.stages = stages;
    i.buffer = constant_;
    return i;
  }
  // With a sampler, a single item covers both the texture and the sampler at the same binding.
  zvkDescriptorItem textureAt(uint16_t binding, bool withSampler, uint32_t stages = kPixel) {
    zvkDescriptorItem i;
    i.binding = binding;
    i.stages = stages;
    i.texture = texture_;
    if (withSampler) i.sampler = sampler_;
    return i;
  }
  zvkBufferData* constant_ = nullptr;
  zvkBufferData* storage_ = nullptr;
  zvkTextureData* texture_ = nullptr;
  zvkSamplerData* sampler_ = nullptr;
};

TEST_F(ZvkDescriptorSetTest, ItemChecks) {
  // The items built below point into these arrays, so they are declared outside the lambdas and
  // stay alive through the create call. The lambdas fill them just before use.
  zvkTextureData* textures[2] = {nullptr, nullptr};
  zvkBufferData* dynamics[2] = {nullptr, nullptr};
  char broken[64] = "ZVKTEXTR";
  struct Case {
    const char* what;
    std::function<std::vector<zvkDescriptorItem>()> items;
    std::vector<const char*> lines;
  };
  // Each case has one reason to be refused, apart from the broken and null pair, which must report
  // both elements. For the duplicate, items[0] and items[2] overlap at slot 3 through the pixel
  // bit alone; the extra vertex bit doesn't separate them. The highest binding depends on the
  // kind: 127 for textures, 15 for samplers and 13 for constant buffers, dynamic ones included.
  const Case cases[] = {
      {"count 0", [&] { auto i = constantAt(0); i.count = 0; return std::vector{i}; },
       {"<zvkCreateDescriptorSet()> items[0] -> countは1以上の値を指定しなくてはいけません"}},
      {"count 2 with only dynamic buffers",
       [&] {
         zvkDescriptorItem i;
         i.count = 2;
         i.stages = kPixel;
         // Both elements are valid buffers, yet dynamicBuffers doesn't count as one of the arrays
         // that a count above 1 calls for.
         dynamics[0] = dynamics[1] = constant_;
         i.dynamicBuffers = dynamics;
         return std::vector{i};
       },
       {"<zvkCreateDescriptorSet()> items[0] -> countが1より大きい値の場合は配列指定(buffers/textures/samplers)を指定してください"}},
      {"nothing named", [&] { zvkDescriptorItem i; i.stages = kPixel; return std::vector{i}; },
       {"<zvkCreateDescriptorSet()> items[0] -> buffer(s)/dynamicBuffer(s)/texture(s)/sampler(s)のいづれかを指定してください"}},
      {"broken and null textures",
       [&] {
         zvkDescriptorItem i;
         i.count = 2;
         i.stages = kPixel;
         // Starting one byte into the text means that what lies there begins with "VKTEXTR"
         // instead of the full tag, so the object check has to reject it.
         textures[0] = reinterpret_cast<zvkTextureData*>(broken + 1);
         textures[1] = nullptr;
         i.textures = textures;
         return std::vector{i};
       },
       {"<zvkCreateDescriptorSet()> items[0].textures[0] -> オブジェクト破損を検出",
        "<zvkCreateDescriptorSet()> items[0].textures[1] -> nullptrは指定できません"}},
      {"buffer and dynamic buffer",
       [&] { auto i = constantAt(0); i.dynamicBuffer = constant_; return std::vector{i}; },
       {"<zvkCreateDescriptorSet()> items[0] -> buffer(s) と dynamicBuffer(s) と texture(s)/sampler(s) は排他"}},
      {"read-only storage with a sampler",
       [&] { auto i = textureAt(0, true); i.storage = zvkStorage::READ_ONLY; return std::vector{i}; },
       {"<zvkCreateDescriptorSet()> items[0] -> sampler のときは storage = zvkStorage::NONE"}},
      {"two constants at pixel slot 3",
       [&] { return std::vector{constantAt(3), constantAt(1), constantAt(3, kPixel | kVertex)}; },
       {"<zvkCreateDescriptorSet()> items[2] -> binding(3)がitems[0]と重複しています"}},
      {"textures past slot 127",
       [&] {
         zvkDescriptorItem i;
         // Array elements take consecutive bindings, so 127 with a count of 2 reaches 128, and the
         // message names that element's binding, not the item's.
         i.binding = 127;
         i.count = 2;
         i.stages = kPixel;
         textures[0] = textures[1] = texture_;
         i.textures = textures;
         return std::vector{i};
       },
       {"<zvkCreateDescriptorSet()> items[0] -> binding(128)は最大値(127)を越えています"}},
      {"sampler at 16",
       [&] { zvkDescriptorItem i; i.binding = 16; i.stages = kPixel; i.sampler = sampler_; return std::vector{i}; },
       {"<zvkCreateDescriptorSet()> items[0] -> binding(16)は最大値(15)を越えています"}},
      {"dynamic buffer at 14",
       [&] { zvkDescriptorItem i; i.binding = 14; i.stages = kPixel; i.dynamicBuffer = constant_; return std::vector{i}; },
       {"<zvkCreateDescriptorSet()> items[0] -> binding(14)は最大値(13)を越えています"}},
      {"binding 255",
       [&] { auto i = constantAt(0); i.binding = 255; i.stages = 0; return std::vector{i}; },
       {"<zvkCreateDescriptorSet()> items[0] -> binding(255)は254以下でなければいけません"}},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so that a message from an earlier case can't satisfy this one.
    CapturedLog log;
    zvkDescriptorSetData* set = nullptr;
    EXPECT_EQ(create(c.items(), &set), zvkERROR_INVALID_ARGS) << c.what;
    EXPECT_EQ(set, nullptr) << c.what;
    // The expected lines must appear exactly once; other messages don't fail the case.
    for (const char* line : c.lines) EXPECT_EQ(log.count(zuLOG_ERROR, line), 1) << c.what << ": " << line;
  }
}

TEST_F(ZvkDescriptorSetTest, AcceptedCombinations) {
  zvkDescriptorSetData* set = nullptr;
  // A constant buffer and a texture share slot 3 (different register files); a sampler at 15.
  zvkDescriptorItem lastSampler;
  lastSampler.binding = 15;
  lastSampler.stages = kPixel;
  lastSampler.sampler = sampler_;
  ASSERT_EQ(create({constantAt(3), textureAt(3, true), lastSampler}, &set), zvkSUCCESS);
  // The texture with its sampler stays one item although it fills two kinds of slot, so three
  // items go in and three are kept.
  EXPECT_EQ(set->dx11.items().size(), 3u);
  EXPECT_EQ(zvkDestroyDescriptorSet(set), zvkSUCCESS);
}

TEST_F(ZvkDescriptorSetTest, CountsAreCheckedBeforeItems) {
  CapturedLog log;
  // Default items are invalid as well, so the missing items[0] message below proves that the count
  // check returns before items are examined.
  std::vector<zvkDescriptorItem> many(255);
  zvkDescriptorSetData* set = nullptr;
  EXPECT_EQ(create(many, &set), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_ARGS] <zvkCreateDescriptorSet()> 指定されたデスクリプタが多すぎます(254 < 255)"), 1);
  EXPECT_EQ(log.count(zuLOG_ERROR,
                      "<zvkCreateDescriptorSet()> items[0] -> buffer(s)/dynamicBuffer(s)/texture(s)/sampler(s)のいづれかを指定してください"),
            0);
  // 254 is the largest accepted count. The message for items[253] shows that checking goes on
  // after the first bad item.
  many.resize(254);
  EXPECT_EQ(create(many, &set), zvkERROR_INVALID_ARGS);   // 254 items are looked at
  EXPECT_EQ(log.count(zuLOG_ERROR,
                      "<zvkCreateDescriptorSet()> items[253] -> buffer(s)/dynamicBuffer(s)/texture(s)/sampler(s)のいづれかを指定してください"),
            1);
  EXPECT_EQ(create({}, &set), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_ARGS] <zvkCreateDescriptorSet()> 空のデスクリプタセットは作れません"), 1);
  // The other fields are plausible, so the outdated code alone leads to the version mismatch.
  zvkCreateDescriptorSetArgs old{1303, 1, many.data()};
  EXPECT_EQ(zvkCreateDescriptorSet(instance_, &old, &set), zvkERROR_VERSION_MISMATCH);
  // This is no real object, just a value that isn't null. The result pointer must be null on
  // entry, which keeps a create from overwriting a set the caller still holds.
  auto* filled = reinterpret_cast<zvkDescriptorSetData*>(uintptr_t(0x60));
  zvkDescriptorItem item = constantAt(0);
  zvkCreateDescriptorSetArgs args{zvkCREATE_DESCRIPTOR_SET_ARGS_CODE, 1, &item};
  EXPECT_EQ(zvkCreateDescriptorSet(instance_, &args, &filled), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(log.count(zuLOG_ERROR,
                      "[zvkERROR_INVALID_ARGS] <zvkCreateDescriptorSet()> 結果代入先のポインタ(*descriptorSet)がクリアされていません"),
            1);
  EXPECT_EQ(zvkDestroyDescriptorSet(nullptr), zvkERROR_INVALID_ARGS);
}

TEST_F(ZvkDescriptorSetTest, UpdateChecksItemsAsCreationDoes) {
  zvkDescriptorSetData* set = nullptr;
  ASSERT_EQ(create({constantAt(2)}, &set), zvkSUCCESS);
  CapturedLog log;
  // 20 is past the constant buffer limit of 13. The expected message names
  // zvkCreateDescriptorSet() even though the call is an update, because the item checks are the
  // same.
  zvkDescriptorItem bad = constantAt(20);
  zvkCreateDescriptorSetArgs args{zvkCREATE_DESCRIPTOR_SET_ARGS_CODE, 1, &bad};
  EXPECT_EQ(zvkUpdateDescriptorSet(instance_, &args, &set), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(log.count(zuLOG_ERROR, "<zvkCreateDescriptorSet()> items[0] -> binding(20)は最大値(13)を越えています"), 1);
  // A refused update must leave the set with its old items, so the caller can go on using it.
  EXPECT_EQ(set->dx11.items()[0].binding, 2);   // unchanged
  args.itemCount = 0;
  EXPECT_EQ(zvkUpdateDescriptorSet(instance_, &args, &set), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_ARGS] <zvkCreateDescriptorSet()> 空のデスクリプタセットは作れません"), 1);
  zvkDescriptorSetData* none = nullptr;
  // The count is valid again, so the empty-set refusal can't answer in place of the null-set one.
  args.itemCount = 1;
  // An update needs an existing set and doesn't create one when the pointer is null.
  EXPECT_EQ(zvkUpdateDescriptorSet(instance_, &args, &none), zvkERROR_INVALID_ARGS);
  EXPECT_EQ(log.count(zuLOG_ERROR, "[zvkERROR_INVALID_ARGS] <zvkUpdateDescriptorSet()> (*descriptorSet)がヌルポインタ"), 1);
  zvkDescriptorItem good = constantAt(5);
  args.items = &good;
  EXPECT_EQ(zvkUpdateDescriptorSet(instance_, &args, &set), zvkSUCCESS);
  // The new item replaces the old one: binding 5 now stands where binding 2 was.
  EXPECT_EQ(set->dx11.items()[0].binding, 5);
  zvkDestroyDescriptorSet(set);
}

TEST_F(ZvkDescriptorSetTest, BindSetsEachStageSlot) {
  // The range starts at 0 and spans 32 bytes; the offset passed at bind time decides where in the
  // buffer it lands.
  zvkDescriptorDynamicRange range{0, 32};
  zvkDescriptorItem dynamic;
  dynamic.binding = 4;
  dynamic.stages = kVertex;
  dynamic.dynamicBuffer = constant_;
  dynamic.dynamicRanges = &range;
  zvkDescriptorItem uav;
  uav.binding = 1;
  uav.stages = kCompute;
  uav.buffer = storage_;
  uav.storage = zvkStorage::READ_WRITE;
  zvkDescriptorSetData* set = nullptr;
  ASSERT_EQ(create({constantAt(0, kPixel | kVertex), textureAt(2, true), dynamic, uav}, &set), zvkSUCCESS);
  // Only the dynamic item uses up a caller offset; the constant, texture and storage items add
  // none.
  EXPECT_EQ(set->dx11.dynamicOffsetCount(), 1u);

  gpu::Device& device = *zvkGetNativeDeviceDX11(instance_);
  gpu::DeviceLock lock(device);
  gpu::DeviceContext& ctx = *device.immediateContext();
  // Starting from a cleared context means that the slots found below were filled by this bind and
  // not by earlier work.
  ctx.clearState();
  const uint32_t offsets[1] = {48};
  set->dx11.bind(instance_->dx11, ctx, 1, offsets);
  const gpu::ContextState& st = ctx.state();
  // Indexes 4 and 0 are the bit positions of kPixel and kVertex.
  const auto& ps = st.stages[4];
  const auto& vs = st.stages[0];
  // One item with two stage bits has to reach the same slot in both stages.
  EXPECT_EQ(ps.constantBuffers[0], constant_->dx11.buffer());
  EXPECT_EQ(vs.constantBuffers[0], constant_->dx11.buffer());
  // The combined item at binding 2 fills the sampler slot and the resource slot of the same
  // number.
  EXPECT_EQ(ps.samplers[2], sampler_->state);
  EXPECT_EQ(ps.resources[2], zvkGetNativeTextureShaderResourceViewDX11(texture_));
  EXPECT_EQ(vs.constantBuffers[4], constant_->dx11.buffer());
  // Constants are counted in units of 16 bytes: offset 48 gives first constant 3, and the 32-byte
  // range gives 2 constants.
  EXPECT_EQ(vs.firstConstant[4], 3u);
  EXPECT_EQ(vs.numConstants[4], 2u);   // 32 bytes from offset 48
  // Read-write storage for the compute stage is recorded in a separate array of unordered access
  // views, not under stages.
  EXPECT_EQ(st.computeUavs[1], storage_->dx11.unorderedAccessView());

  // Fewer offsets than dynamic elements: logged, and the element binds at its start.
  {
    CapturedLog log;
    // The failed assertion only logs here and the bind carries on, so the slot is rewritten: its
    // first constant goes from 3 to 0.
    set->dx11.bind(instance_->dx11, ctx, 0, nullptr);
    EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> dynamicOffsetIndex <= numOffsets"), 1);
    EXPECT_EQ(ctx.state().stages[0].firstConstant[4], 0u);
  }
  // Clearing first makes the context let go of its bindings before the set is destroyed.
  ctx.clearState();
  zvkDestroyDescriptorSet(set);
}

TEST_F(ZvkDescriptorSetTest, DynamicBufferWithoutRangesStillTakesItsOffset) {
  // Without ranges the element binds the rest of the buffer from the caller's offset, and it counts
  // as one offset, so the sets bound after it still receive theirs.
  zvkDescriptorItem dynamic;
  dynamic.binding = 2;
  dynamic.stages = kVertex;
  dynamic.dynamicBuffer = constant_;
  zvkDescriptorSetData* set = nullptr;
  ASSERT_EQ(create({dynamic}, &set), zvkSUCCESS);
  // The item must be counted even without dynamicRanges; otherwise a caller handing one offset
  // list to several sets would be off by one from here on.
  EXPECT_EQ(set->dx11.dynamicOffsetCount(), 1u);

  gpu::Device& device = *zvkGetNativeDeviceDX11(instance_);
  gpu::DeviceLock lock(device);
  gpu::DeviceContext& ctx = *device.immediateContext();
  ctx.clearState();
  const uint32_t offsets[1] = {32};
  set->dx11.bind(instance_->dx11, ctx, 1, offsets);
  // 32 / 16 = 2 is the first constant, and the remaining (64 - 32) / 16 = 2 is the number bound.
  EXPECT_EQ(ctx.state().stages[0].firstConstant[2], 2u);
  EXPECT_EQ(ctx.state().stages[0].numConstants[2], 2u);   // the 32 bytes left of 64
  ctx.clearState();
  zvkDestroyDescriptorSet(set);
}

}  // namespace
