// The sprite drawer: its setters' dirty bits, the objects and uploads they cause, chaining through
// the pass state (counted through the drawers' zvk calls), and what it draws on llvmpipe.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "game/scene/draw/tests/adv_draw_test_support.h"
#include "game/scene/draw/adv_render_texture.h"
#include "game/scene/draw/adv_sprite.h"

namespace brisk::game {
namespace {

using testing::AdvDrawTest;
using testing::AdvLogCapture;
using testing::expectAllSucceeded;
using testing::expectCounts;
using testing::Rgba;

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A drawer with the player's plain sprite shaders covering its whole target: the quad of clip space.
AdvRef<AdvSprite> fullTargetSprite(AdvPlayer& player, const char* name, zvkTextureData* target,
                                   zvkTextureData* texture) {
  AdvRef<AdvSprite> sprite(new AdvSprite(&player, name));
  sprite->setTarget(target);
  sprite->setShaders(advSpriteVertexShader(&player), advSpritePixelShader(&player, kAdvSpriteShaderPlain));
  // A null texture passed here isn't refused: setTexture puts the player's error image in its
  // place and logs a line, which the error image test counts on.
  sprite->setTexture(texture);
  sprite->setMaskTexture(player.getWhiteTexture());
  // The quad runs from -origin to size - origin in x and from origin down to origin - size in y,
  // so 2 x 2 with origin (1, 1) spans -1 to 1 both ways. The matrix stays at its default identity,
  // which leaves those numbers as clip space and makes the helper work for a target of whatever
  // size.
  sprite->setSize(2.0f, 2.0f);
  sprite->setOrigin(1.0f, 1.0f);
  return sprite;
}

class AdvSpriteTest : public AdvDrawTest {};

TEST_F(AdvSpriteTest, ANewDrawerHasTheDefaults) {
  AdvRef<AdvSprite> sprite(new AdvSprite(&player, "AdvCharaParts"));
  EXPECT_EQ(sprite->debugName(), "AdvCharaParts");
  // Nothing has been made or uploaded yet, so a new drawer starts with all its bits set and its
  // first prepare builds everything.
  EXPECT_EQ(sprite->dirtyBits(), AdvSprite::kDirtyAll);
  const AdvPassState& state = sprite->passState();
  EXPECT_EQ(state.target, player.getScreenTexture());
  EXPECT_EQ(state.blendMode, kAdvBlendNormal);
  EXPECT_EQ(state.topology, kAdvTriangleStrip);
  EXPECT_EQ(state.vertexShader, nullptr);
  EXPECT_EQ(state.texture0, nullptr);
  AdvSpriteUniforms defaults;
  initSpriteUniforms(defaults);
  // The comparison is by bytes over the whole block, so a field added to it must get its default
  // in initSpriteUniforms or the drawer's block may differ here.
  EXPECT_EQ(std::memcmp(&state.uniforms, &defaults, sizeof defaults), 0);
  // The comparison above would still pass if the shared defaults changed, since both sides come
  // from the same place; these lines pin the values themselves. The four diagonal entries of an
  // identity add up to 4.
  EXPECT_EQ(defaults.matrix[0] + defaults.matrix[5] + defaults.matrix[10] + defaults.matrix[15], 4.0f);
  EXPECT_EQ(defaults.mulColor[3], 1.0f);
  EXPECT_EQ(defaults.stillImage, 1.0f);
  EXPECT_EQ(defaults.level, 1.0f);
  EXPECT_EQ(defaults.opaque, 0.0f);
  EXPECT_EQ(defaults.distanceFade[0] + defaults.distanceFade[1] + defaults.maskOffset[0], 0.0f);
}

// One sprite goes through all the rows, so its state builds up: a row's value must differ from
// what the defaults and the rows before it left, or its setter would mark nothing and the row
// would fail.
TEST_F(AdvSpriteTest, SettersMarkOnlyWhatChanged) {
  AdvRef<AdvSprite> sprite(new AdvSprite(&player, "sprite"));
  zvkTextureData* image = makeSolid(4, 4, 0xFF0000FFu, false);
  const float red[4] = {1, 0, 0, 1};
  const float none[4] = {0, 0, 0, 0};
  const float scaled[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 5, 6, 0, 1};
  using Set = void (*)(AdvSprite&, zvkTextureData*, const float*, const float*, const float*);
  // The setters are plain function pointers, so their lambdas can't capture; the texture, colours
  // and matrix reach them as arguments instead, and each lambda names just the one it uses.
  struct Case {
    const char* label;
    Set set;
    uint32_t dirty;
  };
  // A rebuild bit stands for a change to what the GPU objects were made from, the other two for
  // contents that can be uploaded into existing buffers. Changing the blend mode marks the block
  // even from Normal to Add, where the opaque flag stays 0. Size marks block and quad because both
  // hold it, while the origin lives in the quad alone.
  const Case cases[] = {
      {"texture", [](AdvSprite& s, zvkTextureData* t, const float*, const float*, const float*) { s.setTexture(t); },
       AdvSprite::kDirtyRebuild},
      {"mask", [](AdvSprite& s, zvkTextureData* t, const float*, const float*, const float*) { s.setMaskTexture(t); },
       AdvSprite::kDirtyRebuild},
      {"target", [](AdvSprite& s, zvkTextureData* t, const float*, const float*, const float*) { s.setTarget(t); },
       AdvSprite::kDirtyRebuild},
      {"blend mode", [](AdvSprite& s, zvkTextureData*, const float*, const float*, const float*) { s.setBlendMode(kAdvBlendAdd); },
       AdvSprite::kDirtyRebuild | AdvSprite::kDirtyUniforms},
      {"matrix", [](AdvSprite& s, zvkTextureData*, const float*, const float*, const float* m) { s.setMatrix(m); },
       AdvSprite::kDirtyUniforms},
      {"multiplied colour", [](AdvSprite& s, zvkTextureData*, const float* c, const float*, const float*) { s.setMulColor(c); },
       AdvSprite::kDirtyUniforms},
      {"added colour", [](AdvSprite& s, zvkTextureData*, const float* c, const float*, const float*) { s.setAddColor(c); },
       AdvSprite::kDirtyUniforms},
      {"still image", [](AdvSprite& s, zvkTextureData*, const float*, const float*, const float*) { s.setStillImage(false); },
       AdvSprite::kDirtyUniforms},
      {"level", [](AdvSprite& s, zvkTextureData*, const float*, const float*, const float*) { s.setLevel(0.5f); },
       AdvSprite::kDirtyUniforms},
      {"mask offset", [](AdvSprite& s, zvkTextureData*, const float*, const float*, const float*) { s.setMaskOffset(0.25f, 0); },
       AdvSprite::kDirtyUniforms},
      {"size", [](AdvSprite& s, zvkTextureData*, const float*, const float*, const float*) { s.setSize(3, 4); },
       AdvSprite::kDirtyUniforms | AdvSprite::kDirtyVertices},
      {"origin", [](AdvSprite& s, zvkTextureData*, const float*, const float*, const float*) { s.setOrigin(1.5f, 2); },
       AdvSprite::kDirtyVertices},
      {"clip", [](AdvSprite& s, zvkTextureData*, const float*, const float*, const float*) { s.setClipRect(1, 1, 2, 2); },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Preparing first brings the bits to 0, so what is read after the setter is that setter's
    // doing. The sprite has no shaders in this loop; prepare is expected to clear the bits all the
    // same.
    submit([&](zvkCommandBufferData* commandBuffer) { sprite->prepare(commandBuffer); });
    ASSERT_EQ(sprite->dirtyBits(), 0u);
    c.set(*sprite, image, red, none, scaled);
    EXPECT_EQ(sprite->dirtyBits(), c.dirty);
    submit([&](zvkCommandBufferData* commandBuffer) { sprite->prepare(commandBuffer); });
    // The same value again marks nothing.
    c.set(*sprite, image, red, none, scaled);
    EXPECT_EQ(sprite->dirtyBits(), 0u);
  }
  // The matrix is stored transposed: row i of the block is column i of the matrix.
  EXPECT_EQ(sprite->uniforms().matrix[3], 5.0f);
  // The translation (5, 6) sits in the last row of the matrix passed in, at indices 12 and 13;
  // transposed, it lands at 3 and 7, and the 0 from index 3 goes to 12.
  EXPECT_EQ(sprite->uniforms().matrix[7], 6.0f);
  EXPECT_EQ(sprite->uniforms().matrix[12], 0.0f);
  // Size goes to the block and to the quad (origin 1.5, 2: the quad hangs from y = 2).
  EXPECT_EQ(sprite->uniforms().size[0], 3.0f);
  // Width 3 with origin 1.5 gives x from -1.5 to 1.5, and height 4 with origin 2 puts the lower
  // edge at 2 - 4 = -2. Vertex 3 is the lower right corner, so u is 1 there, and v is 1 on the
  // lower edge.
  EXPECT_EQ(sprite->quadVertices()[0].position[0], -1.5f);
  EXPECT_EQ(sprite->quadVertices()[3].position[0], 1.5f);
  EXPECT_EQ(sprite->quadVertices()[3].position[1], -2.0f);
  EXPECT_EQ(sprite->quadVertices()[3].uv[0], 1.0f);
  EXPECT_EQ(sprite->quadVertices()[2].uv[1], 1.0f);
  // The shaders count as one setting: either one changing rebuilds.
  sprite->setShaders(advSpriteVertexShader(&player), nullptr);
  // The pixel shader was null before and is null now, so the vertex shader alone made this change.
  // The exact match also shows that new shaders leave the block and the quad unmarked.
  EXPECT_EQ(sprite->dirtyBits(), AdvSprite::kDirtyRebuild);
}

TEST_F(AdvSpriteTest, TheBlendModeSetsTheOpaqueFlagAndRebuilds) {
  AdvRef<AdvSprite> sprite(new AdvSprite(&player, "sprite"));
  submit([&](zvkCommandBufferData* commandBuffer) { sprite->prepare(commandBuffer); });
  // Kept as an address to look up in the trace; by the time it is used there, the pipeline itself
  // has been destroyed by the second prepare.
  const zvkPipelineData* first = sprite->pipeline();
  sprite->setBlendMode(kAdvBlendOpaque);
  EXPECT_EQ(sprite->uniforms().opaque, 1.0f);
  EXPECT_TRUE(sprite->dirtyBits() & AdvSprite::kDirtyRebuild);
  AdvGpuCallTrace trace;
  submit([&](zvkCommandBufferData* commandBuffer) { sprite->prepare(commandBuffer); });
  // Setting the mode replaces nothing by itself. The next prepare makes the new pipeline and
  // destroys the old one.
  EXPECT_EQ(trace.count(AdvGpuCall::CreatePipeline), 1u);
  EXPECT_EQ(trace.count(AdvGpuCall::DestroyPipeline, first), 1u);
  // The sprite enters this loop in Opaque mode, so the step to Copy has to bring the flag from 1
  // back to 0; the steps after it must leave it at 0.
  for (AdvBlendMode mode : {kAdvBlendCopy, kAdvBlendNormal, kAdvBlendPremultiplied, kAdvBlendAdd, kAdvBlendMul,
                            kAdvBlendSub}) {
    sprite->setBlendMode(mode);
    EXPECT_EQ(sprite->uniforms().opaque, 0.0f) << mode;
  }
}

TEST_F(AdvSpriteTest, ANullTextureDrawsTheErrorImageWithItsLine) {
  AdvLogCapture log;
  AdvRef<AdvSprite> sprite(new AdvSprite(&player, "sprite"));
  sprite->setTexture(nullptr);
  ASSERT_NE(player.getErrorTexture(false), nullptr);
  // The error image is stored in the pass state as the texture itself, so the code that records
  // the draw needs no special case for null.
  EXPECT_EQ(sprite->passState().texture0, player.getErrorTexture(false));
  EXPECT_EQ(sprite->dirtyBits(), AdvSprite::kDirtyAll);
  sprite->setTexture(nullptr);
  // The second call changes nothing in the state but still logs, hence two lines. The count is
  // taken before the helper below passes null once more.
  EXPECT_EQ(log.count(400, "テクスチャの生成に失敗しています."), 2);
  // It draws the error image: its centre pixel is the error picture's.
  zvkTextureData* target = makeSolid(16, 16, 0x000000FFu);
  AdvRef<AdvSprite> drawn = fullTargetSprite(player, "error", target, nullptr);
  drawn->setBlendMode(kAdvBlendCopy);
  zvkTextureData* reference = makeSolid(16, 16, 0x000000FFu);
  // This drawer is given the error image directly, so the two targets must match pixel for pixel
  // however that picture looks.
  AdvRef<AdvSprite> expected = fullTargetSprite(player, "expected", reference, player.getErrorTexture(false));
  expected->setBlendMode(kAdvBlendCopy);
  submit([&](zvkCommandBufferData* commandBuffer) {
    drawn->draw(commandBuffer);
    expected->draw(commandBuffer);
  });
  const Rgba pixels = read(target);
  EXPECT_EQ(pixels, read(reference));
  // Two targets left black would also be equal, so this makes sure that something was drawn.
  EXPECT_NE(pixel(pixels, 16, 8, 8), (std::array<int, 4>{0, 0, 0, 255}));
}

TEST_F(AdvSpriteTest, ChainedDrawersShareOnePassAndBindOnlyWhatDiffers) {
  zvkTextureData* first = makeSolid(8, 8, 0x000000FFu);
  zvkTextureData* second = makeSolid(8, 8, 0x000000FFu);
  zvkTextureData* image = makeSolid(2, 2, 0xFFFFFFFFu, false);
  AdvRef<AdvSprite> a = fullTargetSprite(player, "a", first, image);
  AdvRef<AdvSprite> b = fullTargetSprite(player, "b", first, image);
  AdvRef<AdvSprite> c = fullTargetSprite(player, "c", second, image);
  // The objects are made in a submission of their own, before the trace starts, so the counts
  // below hold just what recording does.
  submit([&](zvkCommandBufferData* commandBuffer) {
    a->prepare(commandBuffer);
    b->prepare(commandBuffer);
    c->prepare(commandBuffer);
  });
  {
    AdvGpuCallTrace trace;
    submit([&](zvkCommandBufferData* commandBuffer) {
      // Null means there is no earlier state to build on, so everything is bound. Passing on the
      // returned state is what lets the next drawer leave out what is already set and stay in the
      // open pass.
      const AdvPassState* state = a->record(commandBuffer, nullptr);
      // The returned state is the sprite's own and not a copy, so a drawer must stay alive while
      // the next one in the chain records against it.
      EXPECT_EQ(state, &a->passState());
      state = b->record(commandBuffer, state);
      state = c->record(commandBuffer, state);
      // Recording leaves the pass open for a possible next drawer, so whoever runs the chain has
      // to close it after the last one.
      advgpu::endRenderPass(commandBuffer);
    });
    // a and b share one pass; c ends it and begins its own. Equal textures and blocks: a's descriptor
    // set serves b; a new target rebinds the pipeline.
    EXPECT_EQ(trace.count(AdvGpuCall::BeginRenderPass, a->renderPass()), 1u);
    EXPECT_EQ(trace.count(AdvGpuCall::BeginRenderPass, c->renderPass()), 1u);
    // Of the two pass ends, one comes from c switching targets and one from the closing call. Both
    // targets are 8 x 8, so the viewport and scissor set for a still hold in c's pass and aren't
    // set again. The vertex buffer is bound three times, since each drawer has its own even when
    // the quads are equal.
    expectCounts(trace, {{AdvGpuCall::BeginRenderPass, 2}, {AdvGpuCall::EndRenderPass, 2},
                         {AdvGpuCall::BindDescriptorSet, 1}, {AdvGpuCall::BindPipeline, 2},
                         {AdvGpuCall::SetViewport, 1}, {AdvGpuCall::SetScissor, 1},
                         {AdvGpuCall::BindVertexBuffer, 3}, {AdvGpuCall::Draw, 3}, {AdvGpuCall::MarkerBegin, 3}});
    expectAllSucceeded(trace);
  }
  // A different colour, clip and blend mode on b: its own set, scissor and pipeline, still one pass.
  const float red[4] = {1, 0, 0, 1};
  // Each of the three changes breaks one kind of sharing: the colour makes b's block differ from
  // a's, so a's descriptor set no longer serves; the clip needs a second scissor; the blend mode
  // needs another pipeline. The target stays the same, which keeps the pass.
  b->setMulColor(red);
  b->setClipRect(0, 0, 4, 4);
  b->setBlendMode(kAdvBlendAdd);
  submit([&](zvkCommandBufferData* commandBuffer) {
    a->prepare(commandBuffer);
    b->prepare(commandBuffer);
  });
  AdvGpuCallTrace trace;
  submit([&](zvkCommandBufferData* commandBuffer) {
    // The inner call is evaluated first because its result is the outer one's argument, so a is
    // recorded before b.
    b->record(commandBuffer, a->record(commandBuffer, nullptr));
    advgpu::endRenderPass(commandBuffer);
  });
  expectCounts(trace, {{AdvGpuCall::BeginRenderPass, 1}, {AdvGpuCall::BindDescriptorSet, 2},
                       {AdvGpuCall::BindPipeline, 2}, {AdvGpuCall::SetScissor, 2}, {AdvGpuCall::SetViewport, 1}});
}

TEST_F(AdvSpriteTest, UploadsFollowTheDirtyBits) {
  zvkTextureData* target = makeSolid(8, 8, 0x000000FFu);
  AdvRef<AdvSprite> sprite = fullTargetSprite(player, "sprite", target, makeSolid(2, 2, 0xFFFFFFFFu, false));
  {
    // The first prepare makes the six objects, filled from the current block and quad: no upload.
    AdvGpuCallTrace trace;
    submit([&](zvkCommandBufferData* commandBuffer) { sprite->prepare(commandBuffer); });
    // Six objects: a render pass, a sampler, a uniform and a vertex buffer, a descriptor set and a
    // pipeline. The 0 matters because a new drawer has its block and vertex bits set as well; the
    // rebuild must satisfy them without a second transfer.
    expectCounts(trace, {{AdvGpuCall::CreateRenderPass, 1}, {AdvGpuCall::CreateSampler, 1},
                         {AdvGpuCall::CreateBuffer, 2}, {AdvGpuCall::CreateDescriptorSet, 1},
                         {AdvGpuCall::CreatePipeline, 1}, {AdvGpuCall::UpdateBuffer, 0}});
    expectAllSucceeded(trace);
  }
  // The two numbers are the uploads expected into the uniform and the vertex buffer. The changes
  // are std::function here because they capture the sprite.
  struct Case {
    const char* label;
    std::function<void()> change;
    size_t uniformUploads;
    size_t vertexUploads;
  };
  const float green[4] = {0, 1, 0, 1};
  const Case cases[] = {
      {"origin", [&] { sprite->setOrigin(0.5f, 0.5f); }, 0, 1},
      {"colour", [&] { sprite->setMulColor(green); }, 1, 0},
      {"size", [&] { sprite->setSize(1.0f, 1.0f); }, 1, 1},
      {"nothing", [] {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    c.change();
    AdvGpuCallTrace trace;
    submit([&](zvkCommandBufferData* commandBuffer) { sprite->prepare(commandBuffer); });
    // Counting by buffer tells the uploads apart: a new origin may not touch the block, nor a new
    // colour the quad.
    EXPECT_EQ(trace.count(AdvGpuCall::UpdateBuffer, sprite->uniformBuffer()), c.uniformUploads);
    EXPECT_EQ(trace.count(AdvGpuCall::UpdateBuffer, sprite->vertexBuffer()), c.vertexUploads);
    // These changes go into the existing buffers. A new buffer here would mean that an ordinary
    // property change had caused a rebuild.
    EXPECT_EQ(trace.count(AdvGpuCall::CreateBuffer), 0u);
    for (const AdvGpuCallRecord& call : trace.calls) {
      if (call.call == AdvGpuCall::UpdateBuffer) {
        // An upload carries the whole content, not the changed part: a new colour alone sends all
        // 144 bytes of the block, and the quad's 160 bytes are 4 vertices of 40.
        EXPECT_EQ(call.size, call.object == sprite->uniformBuffer() ? 144u : 160u);
        EXPECT_EQ(call.status, zvkSUCCESS);
      }
    }
  }
}

TEST_F(AdvSpriteTest, AModelListLongerThanItsBufferRebuilds) {
  zvkTextureData* target = makeSolid(8, 8, 0x000000FFu);
  AdvRef<AdvSprite> sprite = fullTargetSprite(player, "model", target, makeSolid(2, 2, 0xFFFFFFFFu, false));
  std::vector<AdvVertex> four(defaultPassVertices().begin(), defaultPassVertices().end());
  // The list is set before the first prepare, so the vertex buffer is built for these four
  // vertices; the lengths in the rows below are measured against that.
  sprite->setVertices(four);
  submit([&](zvkCommandBufferData* commandBuffer) { sprite->prepare(commandBuffer); });
  const zvkBufferData* built = sprite->vertexBuffer();
  struct Case {
    const char* label;
    size_t count;
    bool rebuild;
  };
  // The order matters. Three vertices fit the buffer made for four and leave it in place, six do
  // not fit and replace it. An empty list drops the model for the quad, and that rebuilds even
  // though four vertices would fit the buffer for six.
  const Case cases[] = {
      {"the same length", 4, false},
      {"shorter", 3, false},
      {"longer than the buffer", 6, true},
      {"back to the quad", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Copies of one vertex make triangles without area. That is enough here, since the test looks
    // at buffers and draw lengths and not at pixels.
    std::vector<AdvVertex> list(c.count, four[0]);
    sprite->setVertices(list);
    EXPECT_EQ((sprite->dirtyBits() & AdvSprite::kDirtyRebuild) != 0, c.rebuild);
    // The vertices are marked in every row, also when the buffer is kept, because its contents
    // still have to be replaced.
    EXPECT_TRUE(sprite->dirtyBits() & AdvSprite::kDirtyVertices);
    AdvGpuCallTrace trace;
    submit([&](zvkCommandBufferData* commandBuffer) {
      sprite->prepare(commandBuffer);
      sprite->record(commandBuffer, nullptr);
      advgpu::endRenderPass(commandBuffer);
    });
    // The old buffer goes during the prepare that replaces it; without a rebuild it must survive
    // the row.
    EXPECT_EQ(trace.count(AdvGpuCall::DestroyBuffer, built), c.rebuild ? 1u : 0u);
    expectAllSucceeded(trace);
    // The draw takes the list's length (the quad's 4 without one).
    ASSERT_EQ(trace.count(AdvGpuCall::Draw), 1u);
    for (const AdvGpuCallRecord& call : trace.calls) {
      if (call.call == AdvGpuCall::Draw) {
        EXPECT_EQ(call.size, c.count ? c.count : 4u);
      }
    }
    // The next row has to look for the buffer in use now, which after a rebuild is a new one.
    built = sprite->vertexBuffer();
  }
}

TEST_F(AdvSpriteTest, ViewportAndScissorRows) {
  zvkTextureData* target = makeSolid(40, 30, 0x000000FFu);
  // A clip of -1 in all four places stands for none. The expected numbers come in the order
  // viewport width and height, then scissor x, y, width and height.
  struct Case {
    const char* label;
    bool withTarget;
    float clip[4];
    std::array<int32_t, 6> expected;  // viewport w, h, scissor x, y, w, h
  };
  // Each clip number is cut to a whole one on its own: x 2.9 gives 2 and width 10.7 gives 10, so
  // the scissor ends at 12 and not at 13. With a zero width or height the corner is dropped too
  // and the whole target is used, unlike renderToTexture, which keeps the corner and replaces just
  // the side that is below 1.
  const Case cases[] = {
      {"no clip", true, {-1, -1, -1, -1}, {40, 30, 0, 0, 40, 30}},
      {"a clip", true, {2.9f, 3.5f, 10.7f, 5.2f}, {40, 30, 2, 3, 10, 5}},
      {"zero width is no clip", true, {2, 3, 0, 5}, {40, 30, 0, 0, 40, 30}},
      {"zero height is no clip", true, {2, 3, 5, 0}, {40, 30, 0, 0, 40, 30}},
      {"no target: the player's screen", false, {-1, -1, -1, -1}, {1280, 720, 0, 0, 1280, 720}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new drawer for each row, so that no clip or target is carried over from the row before.
    AdvSprite sprite(&player, "rows");
    sprite.setTarget(c.withTarget ? target : nullptr);
    sprite.setClipRect(c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
    // Setting a clip marks no dirty bit, so prepare has to work out the scissor whatever the bits
    // say. It fills in the sizes for the row without a target as well, taking them from the
    // player's screen.
    submit([&](zvkCommandBufferData* commandBuffer) { sprite.prepare(commandBuffer); });
    const AdvPassState& s = sprite.passState();
    EXPECT_EQ((std::array<int32_t, 6>{int32_t(s.viewportWidth), int32_t(s.viewportHeight), s.scissorX, s.scissorY,
                                      s.scissorWidth, s.scissorHeight}),
              c.expected);
  }
}

TEST_F(AdvSpriteTest, ObjectsAreReplacedAndDestroyedOnce) {
  zvkTextureData* target = makeSolid(8, 8, 0x000000FFu);
  zvkTextureData* other = makeSolid(8, 8, 0x000000FFu);
  // Started before the drawer exists and kept until after it is gone, so the trace sees both ends
  // of every object's life.
  AdvGpuCallTrace trace;
  {
    AdvRef<AdvSprite> sprite = fullTargetSprite(player, "lifetime", target, makeSolid(2, 2, 0xFFFFFFFFu, false));
    submit([&](zvkCommandBufferData* commandBuffer) { sprite->prepare(commandBuffer); });
    sprite->setTarget(other);
    submit([&](zvkCommandBufferData* commandBuffer) { sprite->prepare(commandBuffer); });
    // The new target brought a second set of objects. At this point the first set is already
    // destroyed, its two buffers included, while the second is still in use.
    EXPECT_EQ(trace.count(AdvGpuCall::CreateRenderPass), 2u);
    EXPECT_EQ(trace.count(AdvGpuCall::DestroyRenderPass), 1u);
    EXPECT_EQ(trace.count(AdvGpuCall::DestroyBuffer), 2u);
  }
  // The drawer went with its last reference, its objects with it: every creation has its destruction.
  const std::pair<AdvGpuCall, AdvGpuCall> pairs[] = {
      {AdvGpuCall::CreateRenderPass, AdvGpuCall::DestroyRenderPass},
      {AdvGpuCall::CreateSampler, AdvGpuCall::DestroySampler},
      {AdvGpuCall::CreateBuffer, AdvGpuCall::DestroyBuffer},
      {AdvGpuCall::CreateDescriptorSet, AdvGpuCall::DestroyDescriptorSet},
      {AdvGpuCall::CreatePipeline, AdvGpuCall::DestroyPipeline},
  };
  for (const auto& [create, destroy] : pairs) {
    // Two prepares made two full sets, so 2 of each kind, and 4 buffers because a set has a
    // uniform and a vertex buffer.
    EXPECT_EQ(trace.count(create), 2u * (create == AdvGpuCall::CreateBuffer ? 2u : 1u)) << int(create);
    EXPECT_EQ(trace.count(create), trace.count(destroy)) << int(create);
  }
  expectAllSucceeded(trace);
}

// A drawer whose objects cannot all be made (no target: no render pass) keeps none of them, those
// made beside the failure destroyed again, and draws nothing until a change lets it be made whole.
TEST_F(AdvSpriteTest, ADrawerThatCannotBeMadeWholeKeepsNothingAndDrawsNothing) {
  zvkTextureData* target = makeSolid(8, 8, 0x000000FFu);
  AdvGpuCallTrace trace;
  AdvRef<AdvSprite> sprite = fullTargetSprite(player, "unshaded", target, makeSolid(2, 2, 0xFFFFFFFFu, false));
  // The target is taken away before the first prepare, so the drawer has never been whole and has
  // no older objects to fall back on.
  sprite->setTarget(nullptr);
  submit([&](zvkCommandBufferData* commandBuffer) { sprite->draw(commandBuffer); });
  EXPECT_EQ(sprite->pipeline(), nullptr);
  EXPECT_EQ(sprite->renderPass(), nullptr);
  EXPECT_EQ(sprite->descriptorSet(), nullptr);
  EXPECT_EQ(sprite->sampler(), nullptr);
  EXPECT_EQ(sprite->uniformBuffer(), nullptr);
  EXPECT_EQ(sprite->vertexBuffer(), nullptr);
  // Without this the equal counts below would also hold if nothing had been made at all. It shows
  // that creation went on beside the missing render pass and that the cleanup had work to do.
  EXPECT_GT(trace.count(AdvGpuCall::CreateSampler), 0u);
  const std::pair<AdvGpuCall, AdvGpuCall> pairs[] = {
      {AdvGpuCall::CreateSampler, AdvGpuCall::DestroySampler},
      {AdvGpuCall::CreateBuffer, AdvGpuCall::DestroyBuffer},
      {AdvGpuCall::CreateDescriptorSet, AdvGpuCall::DestroyDescriptorSet},
  };
  for (const auto& [create, destroy] : pairs) EXPECT_EQ(trace.count(create), trace.count(destroy)) << int(create);
  EXPECT_EQ(trace.count(AdvGpuCall::BeginRenderPass), 0u);
  EXPECT_EQ(trace.count(AdvGpuCall::Draw), 0u);
  EXPECT_EQ(pixel(read(target), 8, 4, 4), (std::array<int, 4>{0, 0, 0, 255}));

  // Setting a target marks the drawer for a rebuild, and that is what makes the next draw try
  // again.
  sprite->setTarget(target);
  submit([&](zvkCommandBufferData* commandBuffer) { sprite->draw(commandBuffer); });
  EXPECT_NE(sprite->pipeline(), nullptr);
  // The trace has been running since before the failed draw, so a total of 1 means that the first
  // attempt added none.
  EXPECT_EQ(trace.count(AdvGpuCall::Draw), 1u);
  EXPECT_EQ(pixel(read(target), 8, 4, 4), (std::array<int, 4>{255, 255, 255, 255}));
}

}  // namespace
}  // namespace brisk::game

namespace brisk::game {
namespace {

using testing::AdvDrawTest;
using testing::solidPixels;

// An 8 x 8 mask whose right half alone is opaque.
zvkTextureData* rightHalfMask(AdvDrawTest& test) {
  // The colour is white everywhere and only the alpha byte, the fourth of each pixel, differs
  // between the halves. A shader that read the mask's colour instead would show no difference.
  testing::Rgba mask = solidPixels(8, 8, 0xFFFFFF00u);
  for (int y = 0; y < 8; ++y) {
    for (int x = 4; x < 8; ++x) mask[(y * 8 + x) * 4 + 3] = 255;
  }
  return test.makeTexture(8, 8, mask, false);
}

// What each sprite shader makes of the block, the textures and the frame colour: one drawer over an
// 8 x 8 target, its pixel at (1, 1) and (6, 6), each channel within 2.
class AdvSpriteShaderTest : public AdvDrawTest {};

TEST_F(AdvSpriteShaderTest, TheShadersReadTheirBlock) {
  struct Case {
    const char* label;
    AdvSpriteShader shader;
    uint32_t background;
    uint32_t image;
    AdvBlendMode blend;
    // Runs after the common setup and just before the draw, so a row can replace the white mask or
    // the colours. It gets the test as well, to make textures or keep a buffer alive.
    std::function<void(AdvSprite&, AdvDrawTest&)> setUp;
    std::array<int, 4> topLeft;
    std::array<int, 4> bottomRight;
  };
  const float halfRedFrame[4] = {0.5f, 1.0f, 1.0f, 1.0f};
  // How the numbers arise: alpha 0x80 blends white over black to 128. The flash adds 0.25 x 255,
  // about 64, to the background's 32, 64, 96 and gives 96, 128, 160. The wave flash takes the
  // scene's 64 times 1.5 = 96 and adds 0.5 x 255 to red, which gives 224.
  const Case cases[] = {
      {"plain, still image: the image's alpha blends", kAdvSpriteShaderPlain, 0x000000FFu, 0xFFFFFF80u,
       kAdvBlendNormal, [](AdvSprite&, AdvDrawTest&) {}, {128, 128, 128, 255}, {128, 128, 128, 255}},
      {"plain, movie frame: opaque", kAdvSpriteShaderPlain, 0x000000FFu, 0xFFFFFF80u, kAdvBlendNormal,
       [](AdvSprite& s, AdvDrawTest&) { s.setStillImage(false); }, {255, 255, 255, 255}, {255, 255, 255, 255}},
      {"plain, opaque mode writes alpha 1", kAdvSpriteShaderPlain, 0x00000000u, 0x40808020u, kAdvBlendOpaque,
       [](AdvSprite&, AdvDrawTest&) {}, {64, 128, 128, 255}, {64, 128, 128, 255}},
      {"plain, the frame colour multiplies", kAdvSpriteShaderPlain, 0x000000FFu, 0xFFFFFFFFu, kAdvBlendNormal,
       [&halfRedFrame](AdvSprite& s, AdvDrawTest& t) {
         // The drawer is handed a bare pointer, so the fixture holds the buffer until the drawing
         // is done. Its 16 bytes are the four floats of the colour.
         t.frameColour = makeUniformBuffer("frame", advDrawInstance(), 16, halfRedFrame);
         s.setExtraUniformBuffer(t.frameColour.get());
       },
       {128, 255, 255, 255}, {128, 255, 255, 255}},
      {"mask: the mask's alpha, moved by the offset", kAdvSpriteShaderMask, 0x000000FFu, 0xFFFFFFFFu,
       kAdvBlendNormal,
       [](AdvSprite& s, AdvDrawTest& t) {
         // Only the mask's right half is opaque; sampled half a width further right, the sprite's
         // left half shows too (its right half samples the clamped edge).
         s.setMaskTexture(rightHalfMask(t));
         // The pixel at x = 1 samples at 1.5 / 8 + 0.5 = 0.69, inside the opaque half. The one at
         // x = 6 would sample at 1.31, past the edge, and gets the opaque last column.
         s.setMaskOffset(0.5f, 0.0f);
       },
       {255, 255, 255, 255}, {255, 255, 255, 255}},
      {"mask without an offset", kAdvSpriteShaderMask, 0x000000FFu, 0xFFFFFFFFu, kAdvBlendNormal,
       [](AdvSprite& s, AdvDrawTest& t) {
         s.setMaskTexture(rightHalfMask(t));
       },
       {0, 0, 0, 255}, {255, 255, 255, 255}},
      {"flash: white at the multiplied alpha, added", kAdvSpriteShaderFlash, 0x204060FFu, 0x00000000u, kAdvBlendAdd,
       [](AdvSprite& s, AdvDrawTest&) {
         const float pulse[4] = {1, 1, 1, 0.25f};
         s.setMulColor(pulse);
       },
       {96, 128, 160, 255}, {96, 128, 160, 255}},
      {"wave flash: the scene times the swing, plus the pulse colour", kAdvSpriteShaderWaveFlash, 0x000000FFu,
       0x404040FFu, kAdvBlendNormal,
       [](AdvSprite& s, AdvDrawTest&) {
         // The swing travels in the alpha of the multiplied colour, and its zero red, green and
         // blue don't darken the result. The pulse is scaled by its own alpha, so red 1 at 0.5
         // adds half of full red.
         const float swing[4] = {0, 0, 0, 1.5f}, pulse[4] = {1, 0, 0, 0.5f};
         s.setMulColor(swing);
         s.setAddColor(pulse);
       },
       {224, 96, 96, 255}, {224, 96, 96, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    zvkTextureData* target = makeSolid(8, 8, c.background);
    AdvRef<AdvSprite> sprite(new AdvSprite(&player, "shader"));
    sprite->setTarget(target);
    sprite->setShaders(advSpriteVertexShader(&player), advSpritePixelShader(&player, c.shader));
    sprite->setTexture(makeSolid(8, 8, c.image, false));
    sprite->setMaskTexture(player.getWhiteTexture());
    sprite->setSize(2, 2);
    sprite->setOrigin(1, 1);
    sprite->setBlendMode(c.blend);
    c.setUp(*sprite, *this);
    submit([&](zvkCommandBufferData* commandBuffer) { sprite->draw(commandBuffer); });
    const testing::Rgba pixels = read(target);
    // The two points lie in opposite halves of the target, which is what tells the mask rows
    // apart; in the other rows both must come out the same.
    for (const auto& [at, expected] : {std::pair{1, c.topLeft}, std::pair{6, c.bottomRight}}) {
      const auto got = pixel(pixels, 8, at, at);
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], expected[k], 2) << "pixel " << at << ", channel " << k;
    }
    // Released once the pixels are read back, so that one row's frame colour isn't kept into the
    // next.
    frameColour.reset();
  }
}

}  // namespace
}  // namespace brisk::game
