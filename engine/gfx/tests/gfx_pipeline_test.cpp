/*
 * Drives pipeline creation from an engine-side create info down to the zvk objects it yields. The
 * fixture makes one valid box setup, and the tests change one part of it at a time. Translation is
 * checked first as plain data, then the device's pipeline entries, which are shared and counted by
 * use, then the variants a pipeline keeps for its resource bindings, then the descriptor sets
 * built for one variant. Query pools are checked by themselves at the end. Pipelines given to the
 * releaser are followed by collect() before a lowered use count is read.
 */
#include <cstring>

#include "engine/zvk/src/zvk_internal.h"
#include "engine/zvk/src/zvk_serial.h"
#include "engine/gfx/tests/gfx_fixture.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/shaderlibrary.h"

namespace {

using gfx::testing::GfxDeviceTest;
using gfx::testing::texture2D;

// A render buffer, the built-in box shaders and the state a box pipeline needs.
class GfxPipelineTest : public GfxDeviceTest {
protected:
  // The base SetUp runs first because everything below is created from device_.
  void SetUp() override {
    GfxDeviceTest::SetUp();
    const zvkFormat formats[1] = {zvkFormat::R8G8B8A8_UNORM};
    target_ = std::make_unique<zuRenderBuffer>();
    target_->create(device_, 1, 32, 32, 32, 32, formats, nullptr, 0, 1, 1, 1, 0, 0, 0, 1.0f, nullptr, 0, false);
    vs_.reset(shader("res://shaders/box.vso", false));
    ps_.reset(shader("res://shaders/box.pso", true));
    // Three floats take bytes 0 to 11, so the second element starts at 12; its two floats end at
    // 20, the stride that boxInfo() passes with this format.
    const zuVertexElement elements[2] = {{"LOCATION", 0, zvkFormat::R32G32B32_FLOAT, 0, 0, 0, 0},
                                         {"LOCATION", 1, zvkFormat::R32G32_FLOAT, 0, 12, 0, 0}};
    format_.reset(device_->createVertexFormat(elements, 2));
    zuRasterizerDesc rasterizer{};
    rasterizer.fillMode = 1;
    rasterizer.depthClipEnable = true;
    rasterizer_.reset(device_->createRasterizerState(rasterizer));
  }
  // The fixture's members are destroyed after TearDown has returned, so they are reset here, while
  // the base class has not yet taken its own part down.
  void TearDown() override {
    target_.reset();
    vs_.reset();
    ps_.reset();
    format_.reset();
    rasterizer_.reset();
    GfxDeviceTest::TearDown();
  }

  // Returns a raw pointer that the caller must own; SetUp puts it straight into vs_ or ps_. The
  // pixel flag picks which of the two create calls gets the code.
  zuShader* shader(const char* name, bool pixel) {
    zuMemoryBuffer::Handle code = findShaderBinary(name);
    EXPECT_TRUE(code) << name;
    return pixel ? device_->createPixelShader(code->data(), code->size(), false, name)
                 : device_->createVertexShader(code->data(), code->size(), name);
  }

  // Builds a new create info from the same fixture objects on each call, so two results describe
  // the same pipeline until a test changes one. It sets no blend state, depth-stencil state, push
  // constants or resources, and the tests count on their absence.
  zuPipelineCreateInfo boxInfo() {
    zuPipelineCreateInfo info;
    info.setRenderPass(target_->currentRenderPass());
    info.setRasterizerState(rasterizer_.get());
    info.setVertexFormat(format_.get(), 20);
    info.setVertexShader(vs_.get());
    info.setPixelShader(ps_.get());
    info.setPrimitiveTopology(4);
    return info;
  }

  std::unique_ptr<zuRenderBuffer> target_;
  zuDeviceObjectOwner<zuShader> vs_, ps_;
  zuDeviceObjectOwner<zuVertexFormat> format_;
  zuDeviceObjectOwner<zuRasterizerState> rasterizer_;
};

// Calls the translation directly, without creating a pipeline, and reads the filled arguments. One
// set of outputs serves all the calls, so each group of checks must come before the next call
// overwrites it.
TEST_F(GfxPipelineTest, TranslationRows) {
  zuDeviceObjectOwner<zuBlendState> blend;
  zuBlendDesc blendDesc{};
  blendDesc.renderTarget[0] = {true, 4, 5, 2, 1, 0, 0, 0xF};
  // Row 3 differs from row 0 on purpose: the loop below expects all eight attachments to carry row
  // 0's factors, which would fail at k = 3 if each row were translated by itself.
  blendDesc.renderTarget[3] = {false, 0, 1, 0, 1, 0, 0, 0x1};
  blend.reset(device_->createBlendState(blendDesc));
  zuDepthStencilDesc depthDesc{};
  depthDesc.depthEnable = true;
  depthDesc.depthWriteMask = 0;
  depthDesc.depthFunc = 1;
  depthDesc.stencilReadMask = 0x0F;
  depthDesc.stencilWriteMask = 0xF0;
  // Four different values, so that a mix-up between the stencil fields shows: the checks below
  // expect ZERO for fail and INCREMENT_AND_CLAMP for pass.
  depthDesc.frontFace = {1, 2, 3, 4};
  zuDeviceObjectOwner<zuDepthStencilState> depth(device_->createDepthStencilState(depthDesc));
  zuRasterizerDesc wireDesc{};
  // Fill mode 0 becomes LINE, where the fixture's 1 becomes FILL. Depth clip is left at its zero
  // value here, and that is what turns depthClampEnable on in the result.
  wireDesc.fillMode = 0;
  wireDesc.depthBias = 2;
  zuDeviceObjectOwner<zuRasterizerState> wire(device_->createRasterizerState(wireDesc));

  struct Case {
    // Topology 12 is the row with control points: it becomes a patch list of 3. Topology 0 is not
    // refused; the translation succeeds and passes on UNDEFINED.
    int32_t topology;
    zvkPrimitiveTopology expected;
    uint32_t controlPoints;
  } topologies[] = {{0, zvkPrimitiveTopology::UNDEFINED, 0},
                    {4, zvkPrimitiveTopology::TRIANGLE_LIST, 0},
                    {9, zvkPrimitiveTopology::TRIANGLE_STRIP_WITH_ADJACENCY, 0},
                    {12, zvkPrimitiveTopology::PATCH_LIST, 3}};
  std::vector<zvkVertexAttribute> attributes;
  zvkVertexBinding binding{};
  zvkCreateGraphicsPipelineArgs args;
  for (const Case& c : topologies) {
    zuPipelineCreateInfo info = boxInfo();
    info.setPrimitiveTopology(c.topology);
    ASSERT_TRUE(zuTranslateGraphicsPipeline(info, args, attributes, binding));
    EXPECT_EQ(args.topology, c.expected) << c.topology;
    EXPECT_EQ(args.patchControlPoints, c.controlPoints) << c.topology;
  }

  zuPipelineCreateInfo info = boxInfo();
  ASSERT_TRUE(zuTranslateGraphicsPipeline(info, args, attributes, binding));
  EXPECT_EQ(args.attachmentCount, 0u);  // no blend state
  EXPECT_EQ(args.shaderCount, 2u);
  EXPECT_EQ(args.shaders[1], ps_->getZvkShader());
  EXPECT_EQ(args.polygonMode, zvkPolygonMode::FILL);
  // With no push constants set there is no range, and the slot holds all ones as its "none" value,
  // since 0 could be a real slot.
  EXPECT_EQ(args.layout.pushConstantRangeCount, 0u);
  EXPECT_EQ(args.layout.pushConstantSlot, 0xFFFFFFFFu);

  info.setBlendState(blend.get(), 0.25f, 0.5f, 0.75f, 1.0f);
  info.setDepthStencilState(depth.get(), 9);
  info.setRasterizerState(wire.get());
  // The offsets 0, 16 and 20 pack the elements into 24 bytes, the stride given below. Only the
  // first element has ones in its last two fields, yet the single binding is expected to have
  // input rate 1.
  const zuVertexElement instanced[3] = {{"LOCATION", 0, zvkFormat::R32G32B32A32_FLOAT, 0, 0, 1, 1},
                                        {"LOCATION", 1, zvkFormat::R8G8B8A8_UNORM, 0, 16, 0, 0},
                                        {"LOCATION", 2, zvkFormat::R32_UINT, 0, 20, 0, 0}};
  zuDeviceObjectOwner<zuVertexFormat> three(device_->createVertexFormat(instanced, 3));
  info.setVertexFormat(three.get(), 24);
  // Both stages set push constants, and they are merged into one range: stage flags 17 is vertex 1
  // plus pixel 16, the size is the larger of 64 and 32, and the slot is the pixel stage's 6.
  info.setVertexPushConstants(5, 64, 0);
  info.setPixelPushConstants(6, 32, 0);
  ASSERT_TRUE(zuTranslateGraphicsPipeline(info, args, attributes, binding));
  // One attachment is counted, in line with the target's single colour format, although all eight
  // entries are filled in.
  EXPECT_EQ(args.attachmentCount, 1u);
  for (uint32_t k = 0; k < 8; ++k) {
    EXPECT_EQ(args.attachments[k].srcColorBlendFactor, zvkBlendFactor::SRC_ALPHA) << k;
    EXPECT_EQ(args.attachments[k].dstColorBlendFactor, zvkBlendFactor::ONE_MINUS_SRC_ALPHA) << k;
    EXPECT_EQ(args.attachments[k].colorBlendOp, zvkBlendOp::REVERSE_SUBTRACT) << k;
  }
  EXPECT_EQ(args.blendConstants[2], 0.75f);
  // Depth testing is enabled in the description, but a write mask of 0 must still turn depth
  // writes off.
  EXPECT_EQ(args.depthWriteEnable, 0);
  // The description has one read mask and one write mask for both faces, so one is checked on the
  // front and the other on the back. The reference 9 comes from the setDepthStencilState call, not
  // from the state object.
  EXPECT_EQ(args.front.compareMask, 0x0Fu);
  EXPECT_EQ(args.back.writeMask, 0xF0u);
  EXPECT_EQ(args.front.reference, 9u);
  EXPECT_EQ(args.front.failOp, zvkStencilOp::ZERO);
  EXPECT_EQ(args.front.passOp, zvkStencilOp::INCREMENT_AND_CLAMP);
  EXPECT_EQ(args.polygonMode, zvkPolygonMode::LINE);
  EXPECT_EQ(args.depthBiasConstantFactor, 2.0f);
  EXPECT_EQ(args.depthClampEnable, 1);
  ASSERT_EQ(args.vertexAttributeCount, 3u);
  EXPECT_EQ(args.vertexAttributes[2].location, 2u);
  EXPECT_EQ(args.vertexAttributes[2].offset, 20u);
  ASSERT_EQ(args.vertexBindingCount, 1u);
  EXPECT_EQ(args.vertexBindings[0].stride, 24u);
  EXPECT_EQ(args.vertexBindings[0].inputRate, 1u);
  EXPECT_EQ(args.layout.pushConstantRangeCount, 1u);
  EXPECT_EQ(args.layout.pushConstantRanges[0].stageFlags, 17u);
  EXPECT_EQ(args.layout.pushConstantRanges[0].size, 64u);
  EXPECT_EQ(args.layout.pushConstantSlot, 6u);

  // What cannot be translated is refused before zvk sees it.
  CapturedLog log;
  zuPipelineCreateInfo noPass = boxInfo();
  noPass.setRenderPass(nullptr);
  EXPECT_FALSE(zuTranslateGraphicsPipeline(noPass, args, attributes, binding));
  zuDeviceObjectOwner<zuVertexFormat> empty(device_->createVertexFormat(nullptr, 0));
  zuPipelineCreateInfo noElements = boxInfo();
  noElements.setVertexFormat(empty.get(), 0);
  EXPECT_FALSE(zuTranslateGraphicsPipeline(noElements, args, attributes, binding));
  // Each of the two refusals writes one line with this prefix.
  EXPECT_EQ(log.startingWith("<zuPipeline>").size(), 2u);
}

// Constant buffers are bindings and not part of what identifies a zvk pipeline, so two infos that
// differ only in a and b get separate zuPipeline objects over one entry with a use count of 2.
// Releasing the first leaves the entry at 1, and releasing the second removes it.
TEST_F(GfxPipelineTest, EqualCreateInfosShareOneZvkPipeline) {
  zuGrab<zuConstantBuffer> a = device_->createConstantBuffer(64, nullptr, nullptr);
  zuGrab<zuConstantBuffer> b = device_->createConstantBuffer(64, nullptr, nullptr);
  zuPipelineCreateInfo first = boxInfo(), second = boxInfo();
  first.setVertexConstantBuffer(0, a.get(), false, 0);
  second.setVertexConstantBuffer(0, b.get(), false, 0);
  zuPipeline* p1 = device_->createGraphicsPipeline(first);
  zuPipeline* p2 = device_->createGraphicsPipeline(second);
  ASSERT_NE(p1, nullptr);
  ASSERT_NE(p2, nullptr);
  EXPECT_EQ(p1->getZvkPipeline(), p2->getZvkPipeline());
  ASSERT_EQ(device_->graphicsPipelineEntryCount(), 1u);
  EXPECT_EQ(device_->graphicsPipelineEntry(0)->useCount, 2);
  zuHandToReleaser(p1);
  collect();
  EXPECT_EQ(device_->graphicsPipelineEntryCount(), 1u);
  EXPECT_EQ(device_->graphicsPipelineEntry(0)->useCount, 1);
  zuHandToReleaser(p2);
  collect();
  EXPECT_EQ(device_->graphicsPipelineEntryCount(), 0u);

  // A refused pipeline (vertex input without a vertex shader) leaves the entries as they were.
  CapturedLog log;
  // Keeps a failed check from ending the test, so the refused call can return null.
  ReturningAssertions assertions;
  zuPipelineCreateInfo refused = boxInfo();
  refused.setVertexShader(nullptr);
  EXPECT_EQ(device_->createGraphicsPipeline(refused), nullptr);
  EXPECT_EQ(device_->graphicsPipelineEntryCount(), 0u);
  collect();
}

// A shader made where a freed one lay has the old one's address and a creation serial of its own.
// Whether the allocator hands an address out again is its own business, so the test makes the case
// itself: the shader's zvk object takes the next creation serial in place, as a shader made at its
// address would. Cached by address alone, the old entry would be shared.
TEST_F(GfxPipelineTest, AShaderMadeAtAFreedAddressGetsItsOwnEntry) {
  zuPipeline* p1 = device_->createGraphicsPipeline(boxInfo());
  ASSERT_NE(p1, nullptr);
  zvkShaderData* handle = ps_->getZvkShader();
  const uint64_t oldSerial = handle->serial;
  // Only the serial changes. The address stays the same, so boxInfo() still names the same shader
  // object and the serial alone must tell the two pipelines apart.
  handle->serial = zvkNextCreationSerial();
  ASSERT_NE(handle->serial, oldSerial);
  zuPipeline* p2 = device_->createGraphicsPipeline(boxInfo());
  ASSERT_NE(p2, nullptr);
  EXPECT_EQ(device_->graphicsPipelineEntryCount(), 2u);
  EXPECT_NE(p1->getZvkPipeline(), p2->getZvkPipeline());
  // The same address and serial again is the same shader: its entry is shared.
  zuPipeline* p3 = device_->createGraphicsPipeline(boxInfo());
  ASSERT_NE(p3, nullptr);
  EXPECT_EQ(device_->graphicsPipelineEntryCount(), 2u);
  EXPECT_EQ(p2->getZvkPipeline(), p3->getZvkPipeline());
  zuHandToReleaser(p1);
  zuHandToReleaser(p2);
  zuHandToReleaser(p3);
}

// A pipeline keeps descriptor sets for two binding configurations and finds an earlier one by its
// bindings. A third configuration takes the place of one of them.
TEST_F(GfxPipelineTest, VariantsAreKeptForTwoBindingConfigurations) {
  zuGrab<zuTexture> textures[3] = {device_->createTexture2D(texture2D(4, 4), nullptr),
                                   device_->createTexture2D(texture2D(4, 4), nullptr),
                                   device_->createTexture2D(texture2D(4, 4), nullptr)};
  zuPipelineCreateInfo info = boxInfo();
  info.setPixelTexture(8, textures[0].get(), 0);
  zuDeviceObjectOwner<zuPipeline> pipeline(device_->createGraphicsPipeline(info));
  ASSERT_TRUE(pipeline);
  // Binding what is already bound reports no change and leaves the pipeline clean, so no update is
  // needed.
  EXPECT_FALSE(pipeline->setPixelTexture(8, textures[0].get(), 0));
  EXPECT_FALSE(pipeline->isDirty());

  zvkDescriptorSetData* setA = pipeline->getDescriptorSetHandle(2);
  // Traced through the two places: A, then A B; A is found again; C goes into the first place,
  // giving C B, although A was the last one used; A is then built into the second, giving C A.
  // Places are thus reused in the order they were filled, not by latest use.
  struct Step {
    int texture;
    bool reusesA;
  } steps[] = {{1, false}, {0, true}, {2, false}, {0, false}};  // B built, A found, C evicts A, A built again
  for (const Step& s : steps) {
    EXPECT_TRUE(pipeline->setPixelTexture(8, textures[s.texture].get(), 0));
    // Setting a texture only marks the change; update() finds or builds the matching variant and
    // clears the dirty state, so it must run before the descriptor set is read.
    pipeline->update(device_);
    EXPECT_FALSE(pipeline->isDirty());
    EXPECT_EQ(pipeline->variantCount(), 2u) << s.texture;
    const auto& items = pipeline->getDescriptorSetHandle(2)->dx11.items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].texture, textures[s.texture]->getZvkTexture()) << s.texture;
    // Other rows do not compare handles: a set built after A was evicted might lie at A's old
    // address, so a difference would prove nothing.
    if (s.reusesA) {
      EXPECT_EQ(pipeline->getDescriptorSetHandle(2), setA);
    }
  }
  // After the steps the array holds C, A: the last two configurations.
  EXPECT_EQ(pipeline->variant(1).snapshot, pipeline->current().snapshot);

  // A refresh drops both variants and builds one from the current bindings, here texture 0 from
  // the last step.
  pipeline->refreshBindings(device_);
  EXPECT_EQ(pipeline->variantCount(), 1u);
  EXPECT_EQ(pipeline->getDescriptorSetHandle(2)->dx11.items()[0].texture, textures[0]->getZvkTexture());
}

// Calls the static builder with infos that have no shaders or render pass, since it reads only the
// bindings. Constant buffers land in set 0, the structured buffer in set 1, and textures and
// samplers in set 2.
TEST_F(GfxPipelineTest, DescriptorSetRows) {
  zuGrab<zuConstantBuffer> cb[9];
  for (auto& b : cb) b = device_->createConstantBuffer(64, nullptr, nullptr);
  zuGrab<zuTexture> texture = device_->createTexture2D(texture2D(4, 4), nullptr);
  zuGrab<zuBuffer> structured(device_->createBuffer({zvkBUFFER_DESC_CODE, 16, 4, zvkBufferUsage::STRUCTURED_BIT, 0}, nullptr, nullptr));
  zuDeviceObjectOwner<zuSampler> sampler(device_->createSampler({zvkSAMPLER_DESC_CODE, zvkFilter::POINT, zvkAddressMode::REPEAT, zvkCompareOp::NEVER}));

  // A set with nothing in it stays null, so this gives an empty list for it and the size checks
  // need no null test of their own.
  const auto items = [](const zuPipelineVariant& v, int set) {
    return v.sets[set] ? v.sets[set]->getZvkDescriptorSet()->dx11.items() : std::vector<zvkDescriptorItem>();
  };
  {
    zuPipelineCreateInfo info;
    info.setVertexConstantBuffer(0, cb[0].get(), false, 0);
    info.setPixelTexture(3, texture.get(), 0);
    info.setPixelTexture(4, structured.get(), 0);
    zuPipelineVariant v;
    zuPipeline::buildGraphicsDescriptorSets(device_, v, info);
    ASSERT_EQ(items(v, 0).size(), 1u);
    EXPECT_EQ(items(v, 0)[0].stages, 1u);
    EXPECT_EQ(items(v, 0)[0].buffer, cb[0]->getZvkBuffer());
    ASSERT_EQ(items(v, 1).size(), 1u);
    EXPECT_EQ(items(v, 1)[0].storage, zvkStorage::READ_ONLY);
    ASSERT_EQ(items(v, 2).size(), 1u);
    // The binding number is the slot, 3, and not the position in the list.
    EXPECT_EQ(items(v, 2)[0].binding, 3u);
    EXPECT_EQ(items(v, 2)[0].stages, 16u);
    EXPECT_EQ(items(v, 2)[0].range.levelCount, 1u);
  }
  {
    zuPipelineCreateInfo info;
    // Bound out of order to show the sorting: stages go vertex, hull, pixel, and slots rise within
    // a stage, so cb[1] at slot 0 comes before cb[0] at slot 2. Dynamic and static buffers share
    // this order but use different fields of the item.
    info.setVertexConstantBuffer(2, cb[0].get(), true, 0);
    info.setVertexConstantBuffer(0, cb[1].get(), true, 0);
    info.setHullConstantBuffer(1, cb[2].get(), false, 0);
    info.setPixelConstantBuffer(1, cb[3].get(), true, 0);
    zuPipelineVariant v;
    zuPipeline::buildGraphicsDescriptorSets(device_, v, info);
    const auto set0 = items(v, 0);
    ASSERT_EQ(set0.size(), 4u);
    EXPECT_EQ(set0[0].dynamicBuffer, cb[1]->getZvkBuffer());
    EXPECT_EQ(set0[1].dynamicBuffer, cb[0]->getZvkBuffer());
    EXPECT_EQ(set0[2].buffer, cb[2]->getZvkBuffer());  // static hull buffer
    EXPECT_EQ(set0[3].dynamicBuffer, cb[3]->getZvkBuffer());
    EXPECT_EQ(v.sets[1], nullptr);
    EXPECT_EQ(v.sets[2], nullptr);
  }
  {
    // Nine dynamic buffers: the build is refused after the check and set 0 stays null.
    zuPipelineCreateInfo info;
    // Nine is one more than the eight that the check allows.
    for (uint32_t i = 0; i < 9; ++i) info.setPixelConstantBuffer(i, cb[i].get(), true, 0);
    // The sampler belongs to another set, so it shows that refusing set 0 does not stop set 2 from
    // being built.
    info.setPixelSampler(0, sampler.get());
    zuPipelineVariant v;
    ReturningAssertions assertions;
    zuPipeline::buildGraphicsDescriptorSets(device_, v, info);
    EXPECT_EQ(assertions.failures, (std::vector<std::string>{"bufferRangeCount <= 8"}));
    EXPECT_EQ(v.sets[0], nullptr);
    EXPECT_EQ(items(v, 2).size(), 1u);  // only the sampler
  }
  collect();
}

// Type 0 has no zvk counterpart: it logs one failed assertion and still returns a pool object,
// with a count of 1 but no native pool behind it.
TEST_F(GfxPipelineTest, QueryPoolsMapTheEngineTypes) {
  struct Case {
    int32_t type;
    bool made;
    int lines;
  } cases[] = {{1, true, 0}, {2, true, 0}, {0, false, 1}};
  for (const Case& c : cases) {
    // Made anew for each row, so the count covers that row's lines alone.
    CapturedLog log;
    zuDeviceObjectOwner<zuQueryPool> pool(device_->createQueryPool({c.type}));
    EXPECT_EQ(pool->getZvkQueryPool() != nullptr, c.made) << c.type;
    EXPECT_EQ(pool->queryCount(), 1u);
    EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> args.queryType != zvkQueryType::UNDEFINED"), c.lines);
    pool->releaseNative();
    // The second call shows that releasing again is harmless, also for the row that never had a
    // native pool.
    pool->releaseNative();
    EXPECT_EQ(pool->queryCount(), 0u);
  }
}

}  // namespace
