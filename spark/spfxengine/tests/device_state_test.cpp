// The kit device's pipeline state on a headless graphics device: what the state words become, the
// textures and constants bound at a draw, the culling rule's draws, compute bindings and dispatch,
// and the host's state around a run of kit draws.

#include <cstring>

#include "spark/spfxengine/tests/device_test_support.h"
#include "platform/gpu/blend_state.h"
#include "platform/gpu/depth_stencil_state.h"
#include "platform/gpu/input_layout.h"
#include "platform/gpu/rasterizer_state.h"
#include "platform/gpu/sampler_state.h"
#include "platform/gpu/shader.h"
#include "platform/gpu/unordered_access_view.h"

namespace spfx_device_testing {
namespace {

// Alpha is 0 here while the drawn texels have 255, so a texel no draw reached reads back as four
// zeros and cannot be taken for a drawn one.
const float kSpfxStateBlack[4] = {0, 0, 0, 0};
const float kSpfxStateWhiteTint[4] = {1, 1, 1, 1};

// Three packed floats, 12 bytes, which prepareDraw passes on as the stride of the vertex buffer.
struct SpfxStateVertex {
  float x, y, z;
};

// Two triangles covering x0..x1 over the whole height, clockwise (front-facing) or not.
void spfxStateQuad(std::vector<SpfxStateVertex>& out, float x0, float x1, float z, bool clockwise) {
  // The corners are a bottom left, b top left, c top right and d bottom right, with y pointing up,
  // so a, b, c runs clockwise on the target. Vertices are appended, six for each call, so a second
  // quad in the same vector starts at vertex 6.
  const SpfxStateVertex a{x0, -1, z}, b{x0, 1, z}, c{x1, 1, z}, d{x1, -1, z};
  if (clockwise)
    out.insert(out.end(), {a, b, c, a, c, d});
  else
    out.insert(out.end(), {a, c, b, a, d, c});
}

// Draws with the kit's built-in shaders into the base fixture's target. prepareDraw binds the
// geometry and the shader; tests then set state, draw, and look either at the graphics context or
// at texels read back. Most state is set between the device's begin and end.
class SpfxDeviceStateTest : public SpfxDeviceTest {
protected:
  void SetUp() override {
    SpfxDeviceTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so without this check the
    // target would be bound on a half-made fixture.
    if (HasFatalFailure()) return;
    bindTarget(kSpfxStateBlack);
  }

  void TearDown() override {
    if (vertices_) vertices_->release();
    vertices_ = nullptr;
    SpfxDeviceTest::TearDown();
  }

  // Fills the kit's vertex buffer with `vertices` and binds it with the shader of `family`.
  void prepareDraw(const std::vector<SpfxStateVertex>& vertices, int family) {
    if (vertices_) vertices_->release();
    // With an empty `vertices` the pointer stays null and a null buffer is bound, and neither the
    // next call nor TearDown releases the old buffer twice.
    vertices_ = nullptr;
    if (!vertices.empty()) {
      vertices_ = device_->createVertexBuffer(uint32_t(vertices.size() * sizeof(SpfxStateVertex)), false,
                                              vertices.data());
      ASSERT_NE(vertices_, nullptr);
    }
    device_->setVertexBuffer(0, vertices_, 0, sizeof(SpfxStateVertex));
    sprite_particles::Shader* shader = device_->builtInShader(family, false, false, false);
    ASSERT_NE(shader, nullptr);
    device_->setShader(shader);
  }

  // A back-facing quad over the whole target: drawn by cull classes 0, 2 and 3.
  void drawFullTarget() {
    // Under cull class 1 this quad is culled and colours no texel, but the draw still binds its
    // state objects, which are what the state table looks at.
    std::vector<SpfxStateVertex> quad;
    spfxStateQuad(quad, -1, 1, 0.25f, false);
    prepareDraw(quad, 0);
    device_->setPixelConstant(0, kSpfxStateWhiteTint, 1, 16);
    device_->draw(sprite_particles::Topology::TriangleList, 6);
  }

  // The register file a draw filled into the vertex-stage constant buffer.
  std::vector<float> vertexRegisters() {
    // A draw of zero vertices puts nothing on the target but still uploads the constants, so the
    // buffer can be read back right after it. Register n starts at float 4n of the result.
    device_->draw(sprite_particles::Topology::TriangleList, 0);
    std::vector<uint8_t> bytes = readBuffer(device_->builtIns().vertexConstants);
    std::vector<float> floats(bytes.size() / 4);
    std::memcpy(floats.data(), bytes.data(), floats.size() * 4);
    return floats;
  }

  sprite_particles::VertexBuffer* vertices_ = nullptr;
};

TEST_F(SpfxDeviceStateTest, StateWordsBecomeTheStateObjectsOfTheDraw) {
  // What the context should hold after the draw. `blend` and `rasterizer` are indices into the
  // built-in state tables, and the objects are compared by address.
  struct Expected {
    bool depthEnable;
    gpu::DepthWriteMask write;
    gpu::ComparisonFunc depthFunc;
    bool stencil;
    int blend;
    // The expected indices follow 2 * cull class + wireframe: class 1 filled gives 2, and class 2
    // in wireframe gives 2 * 2 + 1 = 5.
    int rasterizer;
  };
  struct Row {
    const char* what;
    void (*set)(dx::Device&);
    Expected expected;
  };
  // With the depth test disabled Direct3D writes no depth either, so "write only" needs depth
  // enabled with a comparison that always passes. Both wireframe rows ask for a blend mode, 3 and
  // 5, and expect index 0.
  const Row rows[] = {
      {"nothing set", [](dx::Device&) {}, {false, gpu::DepthWriteMask::ZERO, gpu::ComparisonFunc::ALWAYS, false, 0, 0}},
      {"write only", [](dx::Device& d) { d.setDepthState(false, true, false); },
       {true, gpu::DepthWriteMask::ALL, gpu::ComparisonFunc::ALWAYS, false, 0, 0}},
      {"test only", [](dx::Device& d) { d.setDepthState(true, false, false); },
       {true, gpu::DepthWriteMask::ZERO, gpu::ComparisonFunc::LESS_EQUAL, false, 0, 0}},
      {"reversed test and write", [](dx::Device& d) { d.setDepthState(true, true, true); },
       {true, gpu::DepthWriteMask::ALL, gpu::ComparisonFunc::GREATER_EQUAL, false, 0, 0}},
      {"additive blend", [](dx::Device& d) { d.setBlendMode(2, 0); },
       {false, gpu::DepthWriteMask::ZERO, gpu::ComparisonFunc::ALWAYS, false, 2, 0}},
      {"wireframe forces opaque", [](dx::Device& d) { d.setBlendMode(3, 1); },
       {false, gpu::DepthWriteMask::ZERO, gpu::ComparisonFunc::ALWAYS, false, 0, 1}},
      {"cull class 1", [](dx::Device& d) { d.setCullClass(1); },
       {false, gpu::DepthWriteMask::ZERO, gpu::ComparisonFunc::ALWAYS, false, 0, 2}},
      {"cull class 2 in wireframe", [](dx::Device& d) { d.setCullClass(2); d.setBlendMode(5, 1); },
       {false, gpu::DepthWriteMask::ZERO, gpu::ComparisonFunc::ALWAYS, false, 0, 5}},
      {"stencil", [](dx::Device& d) { d.setStencilState(true, 0x5A, 0xF0, 0x0F, 2, 2, 1, 7); d.setBlendMode(1, 0); },
       {false, gpu::DepthWriteMask::ZERO, gpu::ComparisonFunc::ALWAYS, true, 1, 0}},
  };
  const dx::DeviceBuiltIns& builtIns = device_->builtIns();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row relies on a new run starting from the default state: the additive row expects depth
    // off although the row before it turned test and write on.
    device_->begin();
    row.set(*device_);
    // The state words are turned into bound objects by a draw, so the context can be queried only
    // after this call.
    drawFullTarget();
    gpu::Ref<gpu::DepthStencilState> depth;
    uint32_t reference = 0;
    ctx_->omGetDepthStencilState(depth.out(), &reference);
    ASSERT_TRUE(depth);
    const gpu::DepthStencilDesc& desc = depth->desc();
    EXPECT_EQ(desc.depthEnable, row.expected.depthEnable);
    EXPECT_EQ(desc.depthWriteMask, row.expected.write);
    EXPECT_EQ(desc.depthFunc, row.expected.depthFunc);
    EXPECT_EQ(desc.stencilEnable, row.expected.stencil);
    gpu::Ref<gpu::BlendState> blend;
    float factor[4];
    uint32_t mask = 0;
    ctx_->omGetBlendState(blend.out(), factor, &mask);
    EXPECT_EQ(blend.get(), builtIns.blend[row.expected.blend]);
    // Sample mask and blend factor are not touched by the rows; the draw must leave all samples on
    // and the factor at 1.
    EXPECT_EQ(mask, 0xffffffffu);
    EXPECT_EQ(factor[0], 1.0f);
    gpu::Ref<gpu::RasterizerState> rasterizer;
    ctx_->rsGetState(rasterizer.out());
    EXPECT_EQ(rasterizer.get(), builtIns.rasterizer[row.expected.rasterizer]);
    if (row.expected.stencil) {
      EXPECT_EQ(reference, 0x5Au);
      EXPECT_EQ(desc.stencilReadMask, 0xF0);
      EXPECT_EQ(desc.stencilWriteMask, 0x0F);
      // The last four arguments 2, 2, 1 and 7 count from 0 in the order of Direct3D's lists: 2 is
      // EQUAL among the comparisons (never, less, equal), and among the operations 2 is REPLACE, 1
      // is ZERO and 7 is DECR. One set of values serves both faces.
      for (const gpu::DepthStencilOpDesc& face : {desc.frontFace, desc.backFace}) {
        EXPECT_EQ(face.stencilFunc, gpu::ComparisonFunc::EQUAL);
        EXPECT_EQ(face.stencilPassOp, gpu::StencilOp::REPLACE);
        EXPECT_EQ(face.stencilFailOp, gpu::StencilOp::ZERO);
        EXPECT_EQ(face.stencilDepthFailOp, gpu::StencilOp::DECR);
      }
      // Word A holds the stencil reference from bit 12 and the blend mode from bit 8: 0x5A and
      // mode 1 give 0x5A100. The stencil masks and functions are not in it.
      EXPECT_EQ(device_->stateWords().a, (0x5Au << 12) | (1u << 8));
    }
    device_->end();
  }

  // One depth-stencil state per word B ever used, made at its first draw and kept.
  const size_t cached = device_->cachedDepthStencilStates();
  device_->begin();
  // None of the rows above used these masks and functions, so the first draw must add one state
  // and the second must find it again.
  device_->setStencilState(true, 0, 0x11, 0x22, 3, 4, 5, 6);
  drawFullTarget();
  EXPECT_EQ(device_->cachedDepthStencilStates(), cached + 1);
  drawFullTarget();
  device_->setDepthState(true, false, false);
  // Depth test alone with stencil off is the combination of the "test only" row, so its state is
  // in the cache and the count stays the same.
  device_->setStencilState(false, 0, 0, 0, 0, 0, 0, 0);
  drawFullTarget();
  EXPECT_EQ(device_->cachedDepthStencilStates(), cached + 1);
  device_->end();
}

TEST_F(SpfxDeviceStateTest, AnEmptyPixelSlotSamplesWhiteAndBeginBindsTheDither) {
  device_->begin();
  drawFullTarget();
  EXPECT_EQ(targetTexel(1, 1), (std::vector<uint8_t>{255, 255, 255, 255}));
  EXPECT_EQ(targetTexel(6, 5), (std::vector<uint8_t>{255, 255, 255, 255}));
  // This refers to the context's live state, so the checks after the second draw below read the
  // new bindings without fetching it again.
  const gpu::ContextState::Stage& pixel = ctx_->state().stages[uint32_t(gpu::ShaderStage::PIXEL)];
  const dx::DeviceBuiltIns& builtIns = device_->builtIns();
  EXPECT_EQ(pixel.resources[0], builtIns.defaultWhite.view);
  EXPECT_EQ(pixel.resources[dx::kDitherRegister], builtIns.dither.view);
  // The dither sampler is a fixed built-in one, chosen by begin without the test setting anything
  // in that slot.
  EXPECT_EQ(pixel.samplers[dx::kDitherRegister], builtIns.sampler(dx::builtInSamplerIndex(0, 1, 1, false)));
  EXPECT_EQ(pixel.constantBuffers[0], builtIns.pixelConstants);

  // A red texture in slot 0 is sampled instead, through the slot's sampler.
  const uint32_t red[4] = {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu};
  gpu::Texture2DDesc desc;
  desc.width = desc.height = 2;
  desc.format = gpu::Format::R8G8B8A8_UNORM;
  desc.usage = gpu::Usage::IMMUTABLE;
  desc.bindFlags = gpu::BIND_SHADER_RESOURCE;
  // A row is 2 texels of 4 bytes, 8 bytes, and the whole image 16. Each word 0xFF0000FF lies in
  // memory as FF 00 00 FF on a little-endian machine, which is opaque red in R8G8B8A8.
  gpu::SubresourceData initial{red, 8, 16};
  gpu::Ref<gpu::Texture> image;
  ASSERT_EQ(gpu_->createTexture2D(desc, &initial, image.out()), gpu::kOk);
  sprite_particles::Texture* texture = device_->createTextureFromResource(image.get());
  ASSERT_NE(texture, nullptr);
  device_->setPixelTexture(0, texture, 1, 2, 0, true);
  // Vertex buffer, shader and white tint are still those of drawFullTarget, so the texture and its
  // sampler are the only change from the first draw.
  device_->draw(sprite_particles::Topology::TriangleList, 6);
  EXPECT_EQ(targetTexel(3, 3), (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(pixel.resources[0], texture->shaderResourceView());
  EXPECT_EQ(pixel.samplers[0], builtIns.sampler(dx::builtInSamplerIndex(1, 2, 0, true)));
  device_->end();
  // Released after the run has ended, since until then the slot check above still needs its view.
  texture->release();
}

TEST_F(SpfxDeviceStateTest, CullClassesPickTheRasterizerAndClassThreeDrawsBackCulledThenFrontCulled) {
  // A counter-clockwise green quad over columns 2-7, then a clockwise red one over columns 0-5.
  std::vector<SpfxStateVertex> quads;
  // The target is 8 texels wide, so x -0.5 falls on column (-0.5 + 1) / 2 * 8 = 2 and, for the
  // quad below, x 0.5 on column 6. Columns 2 to 5 are covered by both quads, and column 3 shows
  // which was drawn last.
  spfxStateQuad(quads, -0.5f, 1, 0.75f, false);
  spfxStateQuad(quads, -1, 0.5f, 0.25f, true);
  const std::vector<uint8_t> none{0, 0, 0, 0}, red{255, 0, 0, 255}, green{0, 255, 0, 255};
  struct Row {
    int32_t cullClass;
    std::vector<uint8_t> left, middle, right;  // columns 0, 3, 7
  };
  // Depth testing is off in these runs, so the later draw wins whatever its z: in class 3 green at
  // 0.75 covers red at 0.25. Classes 2 and 3 differ only in the middle column, which tells the two
  // passes from a single unculled draw.
  const Row rows[] = {
      {0, none, green, green},  // front faces culled: the green quad alone
      {1, red, red, none},      // back faces culled: the red quad alone
      {2, red, red, green},     // no culling: both, in buffer order
      {3, red, green, green},   // back faces culled first (red), then front faces (green, over it)
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.cullClass);
    // Cleared for each row, or texels from the row before would pass for drawn ones where this row
    // culls them.
    ctx_->clearRenderTargetView(targetView_.get(), kSpfxStateBlack);
    device_->begin();
    prepareDraw(quads, 1);
    device_->setCullClass(row.cullClass);
    device_->draw(sprite_particles::Topology::TriangleList, 12);
    device_->end();
    EXPECT_EQ(targetTexel(0, 4), row.left);
    EXPECT_EQ(targetTexel(3, 4), row.middle);
    EXPECT_EQ(targetTexel(7, 4), row.right);
  }

  // Indexed and instanced draws follow the same rule.
  const uint16_t indices[] = {0, 0, 0, 6, 7, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5};
  sprite_particles::IndexBuffer* indexBuffer = device_->createIndexBuffer(sizeof indices, false, indices);
  ASSERT_NE(indexBuffer, nullptr);
  ctx_->clearRenderTargetView(targetView_.get(), kSpfxStateBlack);
  device_->begin();
  prepareDraw(quads, 1);
  device_->setIndexBuffer(indexBuffer);
  device_->setCullClass(2);
  // Starting at index 3 skips the three leading zeros. The next twelve indices name vertices 6 to
  // 11 and then 0 to 5, so green lands on top in column 3, where drawing in buffer order would
  // leave red.
  device_->drawIndexed(sprite_particles::Topology::TriangleList, 3, 12);  // red first, then green
  device_->end();
  EXPECT_EQ(targetTexel(3, 4), green);
  ctx_->clearRenderTargetView(targetView_.get(), kSpfxStateBlack);
  device_->begin();
  prepareDraw(quads, 1);
  device_->setCullClass(1);
  // Six vertices from vertex 6 on are the clockwise red quad. Starting at vertex 0 instead would
  // pick the green one, which class 1 culls, and column 0 would stay empty.
  device_->drawInstanced(sprite_particles::Topology::TriangleList, 6, 1, 6, 0);
  device_->end();
  EXPECT_EQ(targetTexel(0, 4), red);
  EXPECT_EQ(targetTexel(7, 4), none);
  indexBuffer->release();
}

// The first call of setConstantListMode with 1 or 2 marks a checkpoint behind the registers set so
// far, and a later call with the same number returns to it. Returning to 1 forgets checkpoint 2,
// and 0 empties the list. Registers set after the checkpoint must read as zero, not as their old
// values.
TEST_F(SpfxDeviceStateTest, ConstantListsRewindToTheirCheckpointsAndMatricesAreCompleted) {
  const float a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8}, c[4] = {9, 10, 11, 12};
  device_->begin();
  // No vertices are needed, because vertexRegisters draws none, but a shader has to be bound for
  // its draws.
  prepareDraw({}, 0);
  device_->setVertexConstant(0, a, 1, 16);
  device_->setConstantListMode(1);  // checkpoint 1 after register 0
  device_->setVertexConstant(1, b, 1, 16);
  device_->setConstantListMode(2);  // checkpoint 2 after registers 0, 1
  device_->setVertexConstant(2, c, 1, 16);
  std::vector<float> registers = vertexRegisters();
  // The buffer holds the whole register file, not just the registers set, so unset ones can be
  // checked for zero.
  ASSERT_EQ(registers.size(), size_t(dx::kVertexConstantRegisters * 4));
  EXPECT_EQ(registers[0], 1);
  EXPECT_EQ(registers[4], 5);
  EXPECT_EQ(registers[8], 9);

  device_->setConstantListMode(2);  // back to registers 0 and 1
  registers = vertexRegisters();
  EXPECT_EQ(registers[4], 5);
  EXPECT_EQ(registers[8], 0);
  device_->setConstantListMode(1);  // back to register 0; checkpoint 2 forgotten
  registers = vertexRegisters();
  EXPECT_EQ(registers[0], 1);
  EXPECT_EQ(registers[4], 0);
  device_->setVertexConstant(1, b, 1, 16);
  device_->setConstantListMode(2);  // a new checkpoint 2 after registers 0, 1
  device_->setVertexConstant(2, c, 1, 16);
  // This second call rewinds to the checkpoint marked two lines up, so it drops register 2 but
  // keeps register 1. Had the old checkpoint survived, the call before it would have rewound
  // instead of marking a new one.
  device_->setConstantListMode(2);
  registers = vertexRegisters();
  EXPECT_EQ(registers[4], 5);
  EXPECT_EQ(registers[8], 0);
  device_->setConstantListMode(0);
  registers = vertexRegisters();
  // The whole file is compared, so a value left in any register would show.
  EXPECT_EQ(registers, std::vector<float>(registers.size(), 0.0f));

  // A matrix of four 3-float rows fills registers 4-7 as a 4x4 matrix whose last column is 0, 0, 0, 1;
  // 16-byte elements fill consecutive registers; registers past the file are left out.
  const float rows[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const float pair[8] = {-1, -2, -3, -4, -5, -6, -7, -8};
  // An element size of 12 with a count of 4 is what selects the completion to a 4x4 matrix; the
  // 16-byte elements below are copied as they are.
  device_->setVertexConstant(4, rows, 4, 12);
  device_->setVertexConstant(10, pair, 2, 16);
  device_->setVertexConstant(25, pair, 2, 16);
  device_->setVertexConstant(26, pair, 1, 16);
  registers = vertexRegisters();
  // Registers 4 to 7 are floats 16 to 31. The first row 1, 2, 3 gets a 0 behind it and the last
  // row 10, 11, 12 gets a 1.
  const std::vector<float> matrix(registers.begin() + 16, registers.begin() + 32);
  EXPECT_EQ(matrix, (std::vector<float>{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1}));
  EXPECT_EQ(std::vector<float>(registers.begin() + 40, registers.begin() + 48),
            std::vector<float>(pair, pair + 8));
  // Register 25 is floats 100 to 103 and must hold the first element of the pair, even though the
  // write that set it runs on past that register.
  EXPECT_EQ(std::vector<float>(registers.begin() + 100, registers.begin() + 104),
            std::vector<float>(pair, pair + 4));
  device_->end();
}

// No begin and end surround these calls: the bindings are checked on the context directly after
// each one, without a draw, and dispatch is expected to work outside a run too.
TEST_F(SpfxDeviceStateTest, ComputeAndGeometryBindingsReachTheirStages) {
  const dx::DeviceBuiltIns& builtIns = device_->builtIns();
  sprite_particles::Texture* texture = device_->createComputeTexture2D(4, 4, sprite_particles::ComputeFormat::Rgba8);
  sprite_particles::StructuredBuffer* buffer = device_->createStructuredBuffer(16, 4);
  sprite_particles::ConstantBuffer* constants = device_->createConstantBuffer(64);
  ASSERT_NE(texture, nullptr);
  ASSERT_NE(buffer, nullptr);
  ASSERT_NE(constants, nullptr);
  auto* structured = static_cast<dx::StructuredBuffer*>(buffer);
  // References into the live context state, so each check sees the binding made just before it.
  const auto& stages = ctx_->state().stages;
  const auto& geometry = stages[uint32_t(gpu::ShaderStage::GEOMETRY)];
  const auto& compute = stages[uint32_t(gpu::ShaderStage::COMPUTE)];

  device_->bindGeometryTexture(3, texture, true, false);
  EXPECT_EQ(geometry.resources[3], texture->shaderResourceView());
  EXPECT_EQ(geometry.samplers[3], builtIns.sampler(dx::builtInSamplerIndex(0, 0, 0, true)));
  // The two flags are the reverse of those in the geometry call above, so a binding that ignored
  // them would pick the wrong sampler in one of the two.
  device_->bindComputeTexture(2, texture, false, true);
  EXPECT_EQ(compute.resources[2], texture->shaderResourceView());
  EXPECT_EQ(compute.samplers[2], builtIns.sampler(dx::builtInSamplerIndex(2, 1, 1, true)));
  device_->bindGeometryStructuredBuffer(4, buffer);
  EXPECT_EQ(geometry.resources[4], structured->view());
  // Binding null must clear the slot rather than leave the earlier view in place.
  device_->bindGeometryStructuredBuffer(4, nullptr);
  EXPECT_EQ(geometry.resources[4], nullptr);
  device_->bindComputeStructuredBuffer(5, buffer);
  EXPECT_EQ(compute.resources[5], structured->view());
  device_->bindComputeStructuredBufferForWrite(1, buffer);
  EXPECT_EQ(ctx_->state().computeUavs[1], structured->access());
  device_->bindComputeStructuredBufferForWrite(1, nullptr);
  EXPECT_EQ(ctx_->state().computeUavs[1], nullptr);

  gpu::Buffer* constantBuffer = static_cast<dx::ConstantBuffer*>(constants)->buffer();
  // One table of member functions covers four stages with the same check: slot 2 takes the
  // buffer's graphics object, and null empties it.
  const std::pair<void (dx::Device::*)(int32_t, sprite_particles::ConstantBuffer*), gpu::ShaderStage> binds[] = {
      {&dx::Device::bindVertexConstantBuffer, gpu::ShaderStage::VERTEX},
      {&dx::Device::bindGeometryConstantBuffer, gpu::ShaderStage::GEOMETRY},
      {&dx::Device::bindPixelConstantBuffer, gpu::ShaderStage::PIXEL},
      {&dx::Device::bindComputeConstantBuffer, gpu::ShaderStage::COMPUTE},
  };
  for (const auto& [bind, stage] : binds) {
    (device_->*bind)(2, constants);
    EXPECT_EQ(stages[uint32_t(stage)].constantBuffers[2], constantBuffer) << uint32_t(stage);
    (device_->*bind)(2, nullptr);
    EXPECT_EQ(stages[uint32_t(stage)].constantBuffers[2], nullptr) << uint32_t(stage);
  }

  // Compute shader 0 of the row library writes every texel's coordinates times 10.
  device_->setComputeShader(0);
  EXPECT_EQ(compute.shader, builtIns.compute[0]);
  device_->bindComputeTextureForWrite(0, texture);
  EXPECT_EQ(ctx_->state().computeUavs[0], texture->unorderedAccessView());
  device_->dispatch(4, 4, 1);
  const std::vector<uint8_t> texels =
      readTexture(static_cast<gpu::ShaderResourceView*>(texture->shaderResourceView())->texture());
  // 4 * 4 texels of 4 bytes make 64, so the rows are read back without padding and the offset
  // below can be worked out from the width alone.
  ASSERT_EQ(texels.size(), 64u);
  EXPECT_EQ(std::vector<uint8_t>(texels.begin(), texels.begin() + 4), (std::vector<uint8_t>{0, 0, 7, 255}));
  const size_t at = (2 * 4 + 3) * 4;  // x 3, y 2
  // The offset is (2 * 4 + 3) * 4 = 44. Red is x * 10 = 30 and green y * 10 = 20, while 7 and 255
  // are the same in both texels checked. Using unequal x and y catches swapped coordinates.
  EXPECT_EQ(std::vector<uint8_t>(texels.begin() + at, texels.begin() + at + 4), (std::vector<uint8_t>{30, 20, 7, 255}));
  texture->release();
  buffer->release();
  constants->release();
}

// Everything of the host's state that a run of kit draws saves and sets back, as plain values.
struct SpfxHostSnapshot {
  // Objects are kept as plain addresses without taking references, so a snapshot does not disturb
  // the reference counts that one test compares.
  struct Stage {
    const void* shader;
    const void* constants[gpu::kConstantBufferSlots];
    uint32_t first[gpu::kConstantBufferSlots], count[gpu::kConstantBufferSlots];
    const void* resources[gpu::kShaderResourceSlots];
    const void* samplers[gpu::kSamplerSlots];
    bool operator==(const Stage&) const = default;
  };
  Stage stages[4];
  const void* inputLayout;
  gpu::PrimitiveTopology topology;
  const void* vertexBuffers[gpu::kVertexBufferSlots];
  uint32_t strides[gpu::kVertexBufferSlots], offsets[gpu::kVertexBufferSlots];
  const void* indexBuffer;
  gpu::Format indexFormat;
  uint32_t indexOffset;
  const void* rasterizer;
  const void* blend;
  float blendFactor[4];
  uint32_t sampleMask;
  const void* depthStencil;
  uint32_t stencilReference;
  // The defaulted comparison goes through each array element by element, so a single changed slot
  // makes two snapshots differ.
  bool operator==(const SpfxHostSnapshot&) const = default;

  // Copies the state field by field into a snapshot that starts zeroed. A field added to the
  // struct must be filled here as well; otherwise it is zero on both sides and compares equal
  // whatever happened.
  static SpfxHostSnapshot of(const gpu::ContextState& state) {
    SpfxHostSnapshot shot{};
    const gpu::ShaderStage order[4] = {gpu::ShaderStage::COMPUTE, gpu::ShaderStage::VERTEX, gpu::ShaderStage::GEOMETRY,
                                       gpu::ShaderStage::PIXEL};
    for (int i = 0; i < 4; ++i) {
      const gpu::ContextState::Stage& from = state.stages[uint32_t(order[i])];
      Stage& to = shot.stages[i];
      to.shader = from.shader;
      for (uint32_t s = 0; s < gpu::kConstantBufferSlots; ++s) {
        to.constants[s] = from.constantBuffers[s];
        // The window of constants belongs to the binding: the same buffer set back with another
        // first constant or count would be a different state.
        to.first[s] = from.firstConstant[s];
        to.count[s] = from.numConstants[s];
      }
      for (uint32_t s = 0; s < gpu::kShaderResourceSlots; ++s) to.resources[s] = from.resources[s];
      for (uint32_t s = 0; s < gpu::kSamplerSlots; ++s) to.samplers[s] = from.samplers[s];
    }
    shot.inputLayout = state.inputLayout;
    shot.topology = state.topology;
    for (uint32_t s = 0; s < gpu::kVertexBufferSlots; ++s) {
      shot.vertexBuffers[s] = state.vertexBuffers[s];
      shot.strides[s] = state.vertexStrides[s];
      shot.offsets[s] = state.vertexOffsets[s];
    }
    shot.indexBuffer = state.indexBuffer;
    shot.indexFormat = state.indexFormat;
    shot.indexOffset = state.indexOffset;
    shot.rasterizer = state.rasterizer;
    shot.blend = state.blend;
    std::memcpy(shot.blendFactor, state.blendFactor, sizeof shot.blendFactor);
    shot.sampleMask = state.sampleMask;
    shot.depthStencil = state.depthStencil;
    shot.stencilReference = state.stencilRef;
    return shot;
  }
};

// Adds a host that has bound state of its own before the kit draws. A test calls bindHostState,
// takes a snapshot, runs kitDraw between begin and end, and compares a second snapshot with the
// first.
class SpfxDeviceHostStateTest : public SpfxDeviceStateTest {
protected:
  // A host state touching every part the kit's draws change, made of the host's own objects.
  void bindHostState() {
    ASSERT_EQ(gpu_->createShader(gpu::ShaderStage::VERTEX, spfx_device_position_vs, sizeof spfx_device_position_vs,
                                 hostVertex_.out()), gpu::kOk);
    ASSERT_EQ(gpu_->createShader(gpu::ShaderStage::PIXEL, spfx_device_sample_ps, sizeof spfx_device_sample_ps,
                                 hostPixel_.out()), gpu::kOk);
    ASSERT_EQ(gpu_->createShader(gpu::ShaderStage::COMPUTE, spfx_device_fill_cs, sizeof spfx_device_fill_cs,
                                 hostCompute_.out()), gpu::kOk);
    gpu::InputElementDesc element;
    element.semanticName = "POSITION";
    element.format = gpu::Format::R32G32B32_FLOAT;
    // The layout is made against the bytecode of the host's own vertex shader, whose inputs it has
    // to match.
    ASSERT_EQ(gpu_->createInputLayout(&element, 1, spfx_device_position_vs, sizeof spfx_device_position_vs,
                                      hostLayout_.out()), gpu::kOk);
    gpu::BufferDesc bufferDesc;
    bufferDesc.byteWidth = 256;
    bufferDesc.usage = gpu::Usage::DYNAMIC;
    bufferDesc.cpuAccessFlags = gpu::CPU_ACCESS_WRITE;
    bufferDesc.bindFlags = gpu::BIND_CONSTANT_BUFFER;
    ASSERT_EQ(gpu_->createBuffer(bufferDesc, nullptr, hostConstants_.out()), gpu::kOk);
    // The descriptor is used again with only the bind flags changed, giving one buffer that serves
    // both as vertex and as index buffer.
    bufferDesc.bindFlags = gpu::BIND_VERTEX_BUFFER | gpu::BIND_INDEX_BUFFER;
    ASSERT_EQ(gpu_->createBuffer(bufferDesc, nullptr, hostVertices_.out()), gpu::kOk);
    gpu::Texture2DDesc textureDesc;
    textureDesc.width = textureDesc.height = 4;
    textureDesc.format = gpu::Format::R8G8B8A8_UNORM;
    textureDesc.bindFlags = gpu::BIND_SHADER_RESOURCE;
    ASSERT_EQ(gpu_->createTexture2D(textureDesc, nullptr, hostTexture_.out()), gpu::kOk);
    ASSERT_EQ(gpu_->createShaderResourceView(hostTexture_.get(), nullptr, hostView_.out()), gpu::kOk);
    gpu::SamplerDesc samplerDesc;
    ASSERT_EQ(gpu_->createSamplerState(samplerDesc, hostSampler_.out()), gpu::kOk);
    gpu::DepthStencilDesc depthDesc;
    ASSERT_EQ(gpu_->createDepthStencilState(depthDesc, hostDepth_.out()), gpu::kOk);
    gpu::BlendDesc1 blendDesc;
    blendDesc.renderTarget[0].blendEnable = true;
    // The blend uses the blend factor, and bindHostState sets one that differs from the kit's.
    blendDesc.renderTarget[0].srcBlend = gpu::Blend::BLEND_FACTOR;
    ASSERT_EQ(gpu_->createBlendState1(blendDesc, hostBlend_.out()), gpu::kOk);
    gpu::RasterizerDesc rasterizerDesc;
    rasterizerDesc.cullMode = gpu::CullMode::NONE;
    ASSERT_EQ(gpu_->createRasterizerState(rasterizerDesc, hostRasterizer_.out()), gpu::kOk);

    for (gpu::ShaderStage stage : {gpu::ShaderStage::VERTEX, gpu::ShaderStage::PIXEL, gpu::ShaderStage::COMPUTE,
                                   gpu::ShaderStage::GEOMETRY}) {
      // The hole in slot 1 and the same buffer twice with different windows check that a restore
      // keeps empty slots empty and windows apart. The 256 bytes are 16 constants of 16 bytes, so
      // slot 0 sees the whole buffer and slot 2 constants 4 to 7.
      gpu::Buffer* buffers[3] = {hostConstants_.get(), nullptr, hostConstants_.get()};
      const uint32_t first[3] = {0, 0, 4}, count[3] = {16, 0, 4};
      ctx_->setConstantBuffers1(stage, 0, 3, buffers, first, count);
      gpu::ShaderResourceView* view = hostView_.get();
      // Register 127 is the last of Direct3D 11's 128 resource slots, and sampler 15 below the
      // last of 16, so a restore that stops short of the end is noticed.
      for (uint32_t reg : {0u, 5u, 9u, 127u}) ctx_->setShaderResources(stage, reg, 1, &view);
      gpu::SamplerState* sampler = hostSampler_.get();
      for (uint32_t reg : {0u, 9u, 15u}) ctx_->setSamplers(stage, reg, 1, &sampler);
    }
    // The geometry stage got buffers, views and samplers above but gets no shader, so the restore
    // must also bring back an empty shader.
    ctx_->setShader(gpu::ShaderStage::VERTEX, hostVertex_.get());
    ctx_->setShader(gpu::ShaderStage::PIXEL, hostPixel_.get());
    ctx_->setShader(gpu::ShaderStage::COMPUTE, hostCompute_.get());
    ctx_->iaSetInputLayout(hostLayout_.get());
    gpu::Buffer* vertexBuffers[2] = {hostVertices_.get(), hostVertices_.get()};
    const uint32_t strides[2] = {12, 24}, offsets[2] = {0, 48};
    ctx_->iaSetVertexBuffers(0, 1, vertexBuffers, strides, offsets);
    // Slot 15 is set apart from slot 0, with another stride and offset, so that the slots between
    // them stay empty.
    ctx_->iaSetVertexBuffers(15, 1, vertexBuffers + 1, strides + 1, offsets + 1);
    ctx_->iaSetIndexBuffer(hostVertices_.get(), gpu::Format::R32_UINT, 8);
    // The kit draws triangle lists here, so a topology left over from it would differ from the
    // host's line strip.
    ctx_->iaSetPrimitiveTopology(gpu::PrimitiveTopology::LINESTRIP);
    ctx_->rsSetState(hostRasterizer_.get());
    const float factor[4] = {0.25f, 0.5f, 0.75f, 1};
    // Factor and mask are both unlike the 1 and the all-ones mask of the kit's draws, so each must
    // be restored for itself.
    ctx_->omSetBlendState(hostBlend_.get(), factor, 0x00ff00ffu);
    ctx_->omSetDepthStencilState(hostDepth_.get(), 3);
  }

  // A run of kit draws touching every piece of state it has.
  void kitDraw() {
    // The quad is clockwise, and class 3 below draws it in two passes with different rasterizer
    // states, so the run leaves more behind than one plain draw would.
    std::vector<SpfxStateVertex> quad;
    spfxStateQuad(quad, -1, 1, 0.25f, true);
    prepareDraw(quad, 0);
    sprite_particles::Texture* texture = device_->createComputeTexture2D(2, 2, sprite_particles::ComputeFormat::Rgba8);
    ASSERT_NE(texture, nullptr);
    device_->setPixelTexture(0, texture, 1, 1, 1, true);
    device_->setVertexTexture(1, texture, 0, 0, 0);
    device_->setBlendMode(2, 0);
    device_->setDepthState(true, true, false);
    // The reference 1 differs from the host's 3, so the restore has to bring back the number as
    // well as the state object.
    device_->setStencilState(true, 1, 0xff, 0xff, 0, 2, 0, 0);
    device_->setCullClass(3);
    device_->setPixelConstant(0, kSpfxStateWhiteTint, 1, 16);
    device_->draw(sprite_particles::Topology::TriangleList, 6);
    // Compute and geometry bindings are changed too, since the host has its own objects in both
    // stages.
    device_->setComputeShader(0);
    device_->bindComputeTexture(3, texture, true, true);
    device_->bindGeometryTexture(3, texture, true, true);
    device_->dispatch(1, 1, 1);
    texture->release();
  }

  // These references keep the host's objects alive for the whole test, so an address in a snapshot
  // cannot come to mean a newer object.
  gpu::Ref<gpu::Shader> hostVertex_, hostPixel_, hostCompute_;
  gpu::Ref<gpu::InputLayout> hostLayout_;
  gpu::Ref<gpu::Buffer> hostConstants_, hostVertices_;
  gpu::Ref<gpu::Texture> hostTexture_;
  gpu::Ref<gpu::ShaderResourceView> hostView_;
  gpu::Ref<gpu::SamplerState> hostSampler_;
  gpu::Ref<gpu::DepthStencilState> hostDepth_;
  gpu::Ref<gpu::BlendState> hostBlend_;
  gpu::Ref<gpu::RasterizerState> hostRasterizer_;
};

TEST_F(SpfxDeviceHostStateTest, TheHostsStateIsTheSameBeforeAndAfterAKitDraw) {
  bindHostState();
  const SpfxHostSnapshot before = SpfxHostSnapshot::of(ctx_->state());
  // Counted after the host state is bound, so whatever the bindings add is in both numbers and
  // only references left by the save could make a difference.
  const uint32_t viewReferences = hostView_->refCount(), constantReferences = hostConstants_->refCount();
  device_->begin();
  kitDraw();
  // Guards the check after end: if the kit's draws changed nothing, equal snapshots would prove
  // nothing.
  EXPECT_FALSE(SpfxHostSnapshot::of(ctx_->state()) == before);
  device_->end();
  EXPECT_TRUE(SpfxHostSnapshot::of(ctx_->state()) == before);
  // The save's references are all let go again.
  EXPECT_EQ(hostView_->refCount(), viewReferences);
  EXPECT_EQ(hostConstants_->refCount(), constantReferences);
}

TEST_F(SpfxDeviceHostStateTest, NestedRunsRestoreTheHostsStateOnceAtTheOutermostEnd) {
  bindHostState();
  const SpfxHostSnapshot before = SpfxHostSnapshot::of(ctx_->state());
  device_->begin();
  kitDraw();
  device_->begin();  // saves nothing: the host's state is what the outer begin saved
  kitDraw();
  const SpfxHostSnapshot kit = SpfxHostSnapshot::of(ctx_->state());
  device_->end();
  // The inner end must leave the kit's state alone, since the outer run may still draw with it.
  EXPECT_TRUE(SpfxHostSnapshot::of(ctx_->state()) == kit);
  device_->end();
  EXPECT_TRUE(SpfxHostSnapshot::of(ctx_->state()) == before);
  // The run depth must not go below zero, or the next begin would not count as the outermost.
  device_->end();  // one end too many changes nothing
  EXPECT_TRUE(SpfxHostSnapshot::of(ctx_->state()) == before);
}

}  // namespace
}  // namespace spfx_device_testing
