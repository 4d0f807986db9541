/*
 * Checks how the sprite renderer turns batches of sprites into device calls, using a device that
 * records what it is asked to do. A test builds sprites and batches with the small helpers, passes
 * them with a render record to draw(), then compares the recorded calls, uploaded bytes and draws
 * with values worked out by hand, and the returned statistics as well. Small sprites at simple
 * positions keep those values easy to derive. Tests share constants and helpers but no state: each
 * makes its own device and then a renderer on it, and several draw twice to see what the renderer
 * keeps between frames.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "spark/sprite_particles/src/draw.h"
#include "spark/sprite_particles/tests/draw_recording_device.h"

namespace sprite_particles {
namespace {

using draw_testing::RecordedDraw;
using draw_testing::RecordedTexture;
using draw_testing::DrawRecordingDevice;

const float kSpriteDrawIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// A perspective matrix: element 11 copies view z into w, and depth is 0.1 * z - 0.1 before the
// divide, so it reaches 0 at z = 1. The x and y scales differ (0.5 and 0.25), so a test that reads
// one element can tell it from the other.
const float kSpriteDrawProjection[16] = {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.1f, 1, 0, 0, -0.1f, 0};

// Keeps the pointer it is given, so the matrix has to outlive the record; the constants and the
// local array of the turned camera both do. Target size equals view size, 64 x 64.
RenderRecord spriteDrawView(const float* view = kSpriteDrawIdentity) {
  RenderRecord r;
  r.viewMatrix = view;
  r.projectionMatrix = kSpriteDrawProjection;
  r.width = r.targetWidth = 64;
  r.height = r.targetHeight = 64;
  return r;
}

Sprite spriteDrawSprite(float x, float y, float z, float size, float r, float g, float b, float a,
                        float rotation = 0.0f, uint32_t frame = 0) {
  return Sprite{{x, y, z}, size, {r, g, b, a}, rotation, frame};
}

// The defaults describe an untextured batch whose flipbook is a single 1 x 1 frame, which the
// renderer draws as quads. Passing more columns or rows makes it a flipbook batch.
SpriteBatch spriteDrawBatch(uint8_t layer, SpriteBlend blend, const std::vector<Sprite>& sprites,
                            Texture* texture = nullptr, uint32_t columns = 1, uint32_t rows = 1) {
  SpriteBatch b;
  b.layer = layer;
  b.blend = blend;
  b.texture = texture;
  b.flipbookColumns = columns;
  b.flipbookRows = rows;
  b.sprites = sprites;
  return b;
}

// Copies recorded bytes into real vertices, so fields can be read without casting a byte pointer.
// The count is in vertices, four per sprite, and the upload must hold at least that many because
// the copy does not check.
std::vector<SpriteVertex> spriteDrawVertices(const std::vector<uint8_t>& bytes, size_t count) {
  std::vector<SpriteVertex> v(count);
  std::memcpy(v.data(), bytes.data(), count * sizeof(SpriteVertex));
  return v;
}

// Positions get an absolute tolerance because rotated corners come from sine and cosine of a
// rounded angle; texture coordinates are compared to within a few float steps. The parameter w is
// the second texture coordinate, and what names the corner in a failure message.
void expectSpriteDrawVertex(const SpriteVertex& v, float x, float y, float z, float u, float w, const char* what) {
  EXPECT_NEAR(v.position[0], x, 1e-5) << what;
  EXPECT_NEAR(v.position[1], y, 1e-5) << what;
  EXPECT_NEAR(v.position[2], z, 1e-5) << what;
  EXPECT_FLOAT_EQ(v.uv[0], u) << what;
  EXPECT_FLOAT_EQ(v.uv[1], w) << what;
}

TEST(SpriteDraw, QuadBatchesShareOneVertexFillAndDrawInOrderWithTheirBlendAndTexture) {
  DrawRecordingDevice device;
  SpriteRenderer renderer(device, SpriteRendererLimits{});
  RecordedTexture texture;
  // The second sprite has colour parts outside 0-1 and a quarter turn, so clamping and rotation
  // are both seen in the same upload.
  const std::vector<Sprite> glow = {spriteDrawSprite(1, 2, 3, 2, 1, 0.5f, 0, 1),
                                    spriteDrawSprite(0, 0, 0, 1, 2, -1, 0.25f, 0.5f, float(M_PI / 2))};
  const std::vector<Sprite> smoke = {spriteDrawSprite(-1, 0, 5, 4, 0.2f, 0.2f, 0.2f, 0.75f)};
  const SpriteBatch batches[] = {spriteDrawBatch(3, SpriteBlend::Additive, glow),
                                 spriteDrawBatch(5, SpriteBlend::Alpha, smoke, &texture)};
  DrawPassResult result = renderer.draw(spriteDrawView(), batches);

  // A sprite takes 96 vertex bytes (4 vertices of 24) and 12 index bytes (6 indices of 2).
  // Creation calls come after "begin", so the buffers and shader are made by the first draw, not
  // by the constructor. The vertex buffer is rewritten and therefore dynamic, while the index
  // pattern never changes.
  const std::vector<std::string> expectedCalls = {
      "begin",          "createVertexBuffer " + std::to_string(renderer.spritesPerPass() * 96) + " dynamic",
      "createIndexBuffer " + std::to_string(renderer.spritesPerPass() * 12) + " fixed",
      "findShader",     "createShader",
      "mapVertexBuffer", "unmapVertexBuffer",
      "drawIndexed",    "drawIndexed",
      "end"};
  EXPECT_EQ(device.calls, expectedCalls);
  ShaderDescription sprite = spriteShaderDescription(false);
  EXPECT_EQ(std::memcmp(&device.description, &sprite, sizeof sprite), 0);

  // Both batches in one fill: the first two quads, then the third.
  ASSERT_EQ(device.vertexUploads.size(), 1u);
  std::vector<SpriteVertex> v = spriteDrawVertices(device.vertexUploads[0], 12);
  // Centre (1, 2, 3) and size 2 give a half size of 1, so x runs from 0 to 2 and y from 3 at the
  // top to 1 at the bottom. The corner order top-left, top-right, bottom-left, bottom-right is
  // what the index pattern relies on.
  expectSpriteDrawVertex(v[0], 0, 3, 3, 0, 0, "top-left");
  expectSpriteDrawVertex(v[1], 2, 3, 3, 1, 0, "top-right");
  expectSpriteDrawVertex(v[2], 0, 1, 3, 0, 1, "bottom-left");
  expectSpriteDrawVertex(v[3], 2, 1, 3, 1, 1, "bottom-right");
  // Colour parts are rounded, not cut off: 0.5 * 255 = 127.5 becomes 128.
  const uint8_t orange[4] = {255, 128, 0, 255};
  EXPECT_EQ(std::memcmp(v[0].color, orange, 4), 0);
  // A quarter turn counter-clockwise: the quad's top-left corner moves to the bottom-left.
  expectSpriteDrawVertex(v[4], -0.5f, -0.5f, 0, 0, 0, "turned top-left");
  // The turn takes an offset (x, y) to (-y, x), so the top-right corner (0.5, 0.5) lands on (-0.5,
  // 0.5). Texture coordinates stay with their corner, which is what turns the image.
  expectSpriteDrawVertex(v[5], -0.5f, 0.5f, 0, 1, 0, "turned top-right");
  expectSpriteDrawVertex(v[6], 0.5f, -0.5f, 0, 0, 1, "turned bottom-left");
  // Colours are clamped to 0-1.
  const uint8_t clamped[4] = {255, 0, 64, 128};
  // Traced: 2 becomes 1 and 255, -1 becomes 0, 0.25 * 255 = 63.75 rounds to 64, and 0.5 gives 128.
  EXPECT_EQ(std::memcmp(v[4].color, clamped, 4), 0);
  // Vertex 8 is the first of the third quad: centre (-1, 0, 5) with half size 2 gives (-3, 2, 5).
  expectSpriteDrawVertex(v[8], -3, 2, 5, 0, 0, "smoke top-left");

  // The fixed index buffer: two triangles per quad.
  ASSERT_GE(device.indexData.size(), 24u);
  uint16_t indices[12];
  std::memcpy(indices, device.indexData.data(), sizeof indices);
  // One quad is 0, 1, 2 and 2, 1, 3; the next repeats this with 4 added, since each quad owns four
  // consecutive vertices.
  const uint16_t expectedIndices[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
  EXPECT_EQ(std::memcmp(indices, expectedIndices, sizeof indices), 0);

  ASSERT_EQ(device.draws.size(), 2u);
  const RecordedDraw& a = device.draws[0];
  const RecordedDraw& b = device.draws[1];
  EXPECT_EQ(a.topology, Topology::TriangleList);
  EXPECT_EQ(a.count, 12u);
  EXPECT_EQ(a.blendMode, 2);
  EXPECT_EQ(a.pixelTexture, nullptr);
  EXPECT_EQ(a.vertexOffset, 0u);
  EXPECT_EQ(b.count, 6u);
  EXPECT_EQ(b.blendMode, 1);
  EXPECT_EQ(b.pixelTexture, &texture);
  // The second batch is found by its byte offset, past the two quads (192 bytes) that the first
  // batch put into the shared buffer.
  EXPECT_EQ(b.vertexOffset, 2u * 96u);
  for (const RecordedDraw& d : device.draws) {
    EXPECT_EQ(d.shader, &device.spriteShader);
    EXPECT_EQ(d.vertexStride, 24u);
    EXPECT_TRUE(d.indexed);
    // Sprites are hidden by nearer geometry but leave depth untouched, so a blended sprite does
    // not cut out others drawn later behind it.
    EXPECT_TRUE(d.depthTest);
    EXPECT_FALSE(d.depthWrite);
    EXPECT_EQ(d.cullClass, 2);
    // The view-projection: view x projection.
    ASSERT_EQ(d.vertexConstants.size(), 16u);
    // With the identity view the product is the projection itself.
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(d.vertexConstants[i], kSpriteDrawProjection[i]) << i;
  }

  ASSERT_EQ(result.draws.size(), 2u);
  EXPECT_EQ(result.batches, 2u);
  EXPECT_EQ(result.draws[0].row, DrawRow::Sprites);
  EXPECT_EQ(result.draws[0].layer, 3);
  EXPECT_EQ(result.draws[0].primitives, 4u);
  EXPECT_EQ(result.draws[1].layer, 5);
  EXPECT_EQ(result.draws[1].primitives, 2u);
  // One quad's vertices and indices plus the 64 bytes of the 4 x 4 float matrix. The totals below
  // cover all three quads and leave the matrix out.
  EXPECT_EQ(result.draws[1].commandBytes, 96u + 12u + 64u);
  EXPECT_EQ(result.vertexBytes, 3u * 96u);
  EXPECT_EQ(result.indexBytes, 3u * 12u);

  // The next frame finds its buffers and shader made.
  device.calls.clear();
  // The same renderer and device are used again on purpose: a create or findShader call here would
  // mean that resources are being remade each frame.
  renderer.draw(spriteDrawView(), batches);
  const std::vector<std::string> again = {"begin", "mapVertexBuffer", "unmapVertexBuffer", "drawIndexed",
                                          "drawIndexed", "end"};
  EXPECT_EQ(device.calls, again);
}

// Neighbouring quad batches that draw alike (blend, texture) and count in one layer are one draw over
// their quads, in the batches' order; a batch that differs in any of the three starts a new draw, and
// so does the start of a new fill of the vertex buffer.
TEST(SpriteDraw, NeighbouringBatchesThatDrawAlikeAreOneDraw) {
  RecordedTexture texture;
  struct BatchSpec {
    uint8_t layer;
    SpriteBlend blend;
    bool textured;
    uint32_t sprites;
  };
  // The expected result of one draw. The offset advances 96 bytes per quad within a fill and goes
  // back to 0 when a new fill starts, as the last case shows.
  struct DrawSpec {
    uint32_t count, offset;  // indices, vertex-buffer bytes
    int32_t blend;
    bool textured;
    uint8_t layer;
  };
  constexpr SpriteBlend kAdd = SpriteBlend::Additive, kAlpha = SpriteBlend::Alpha;
  // In the last case a fill holds three quads, so two batches of two become 3 + 1: the first draw
  // takes both quads of the first batch and one of the second (18 indices), and the leftover quad
  // is a draw of 6 at offset 0. Merging thus works across batches even where a batch is split.
  struct Case {
    const char* what;
    uint32_t spritesPerPass;
    std::vector<BatchSpec> batches;
    std::vector<DrawSpec> draws;
  } cases[] = {
      {"three alike", 64, {{2, kAdd, false, 1}, {2, kAdd, false, 2}, {2, kAdd, false, 3}}, {{36, 0, 2, false, 2}}},
      {"another blend between", 64, {{2, kAdd, false, 1}, {2, kAlpha, false, 1}, {2, kAdd, false, 1}},
       {{6, 0, 2, false, 2}, {6, 96, 1, false, 2}, {6, 192, 2, false, 2}}},
      {"another texture", 64, {{2, kAlpha, false, 1}, {2, kAlpha, true, 2}, {2, kAlpha, true, 1}},
       {{6, 0, 1, false, 2}, {18, 96, 1, true, 2}}},
      {"another layer", 64, {{2, kAdd, false, 2}, {3, kAdd, false, 1}}, {{12, 0, 2, false, 2}, {6, 192, 2, false, 3}}},
      {"a new fill", 3, {{2, kAdd, false, 2}, {2, kAdd, false, 2}}, {{18, 0, 2, false, 2}, {6, 0, 2, false, 2}}},
  };
  for (const Case& c : cases) {
    DrawRecordingDevice device;
    SpriteRendererLimits limits;
    // The limit is in bytes, so 96 per sprite gives exactly the wanted number of sprites per fill.
    limits.vertexBytes = c.spritesPerPass * 96;
    SpriteRenderer renderer(device, limits);
    std::vector<std::vector<Sprite>> sprites;
    for (size_t b = 0; b < c.batches.size(); ++b)
      sprites.emplace_back(c.batches[b].sprites, spriteDrawSprite(float(b), 0, 0, 1, 1, 1, 1, 1));
    std::vector<SpriteBatch> batches;
    for (size_t b = 0; b < c.batches.size(); ++b)
      batches.push_back(spriteDrawBatch(c.batches[b].layer, c.batches[b].blend, sprites[b],
                                        c.batches[b].textured ? &texture : nullptr));
    DrawPassResult result = renderer.draw(spriteDrawView(), batches);
    // These two checks end the test on a mismatch, because the loop below indexes both lists by
    // the expected count.
    ASSERT_EQ(device.draws.size(), c.draws.size()) << c.what;
    ASSERT_EQ(result.draws.size(), c.draws.size()) << c.what;
    for (size_t i = 0; i < c.draws.size(); ++i) {
      const DrawSpec& want = c.draws[i];
      EXPECT_EQ(device.draws[i].count, want.count) << c.what << " " << i;
      EXPECT_EQ(device.draws[i].vertexOffset, want.offset) << c.what << " " << i;
      EXPECT_EQ(device.draws[i].blendMode, want.blend) << c.what << " " << i;
      EXPECT_EQ(device.draws[i].pixelTexture, want.textured ? &texture : nullptr) << c.what << " " << i;
      // The statistics: the draw's layer, its triangles and the bytes it reads (its quads and indices,
      // and the view-projection once).
      EXPECT_EQ(result.draws[i].layer, want.layer) << c.what << " " << i;
      EXPECT_EQ(result.draws[i].primitives, want.count / 3) << c.what << " " << i;
      // For the first case 36 indices are 6 quads, so 6 * 108 + 64 = 712 bytes. The matrix counts
      // once per draw, which makes a merged draw cheaper than three separate ones.
      EXPECT_EQ(result.draws[i].commandBytes, want.count / 6 * (96 + 12) + 64) << c.what << " " << i;
    }
  }
}

TEST(SpriteDraw, QuadsFaceTheCameraOfTheViewMatrix) {
  // A camera turned a quarter about Y: its right axis is the world's +Z, its up the world's +Y.
  const float turned[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
  DrawRecordingDevice device;
  SpriteRenderer renderer(device, SpriteRendererLimits{});
  const std::vector<Sprite> one = {spriteDrawSprite(4, 0, 0, 2, 1, 1, 1, 1)};
  const SpriteBatch batches[] = {spriteDrawBatch(0, SpriteBlend::Additive, one)};
  renderer.draw(spriteDrawView(turned), batches);
  ASSERT_EQ(device.vertexUploads.size(), 1u);
  std::vector<SpriteVertex> v = spriteDrawVertices(device.vertexUploads[0], 4);
  // The top-left corner is centre minus right plus up: (4, 0, 0) - (0, 0, 1) + (0, 1, 0) = (4, 1,
  // -1). The quad lies in the plane x = 4, facing along the turned camera's view.
  expectSpriteDrawVertex(v[0], 4, 1, -1, 0, 0, "top-left");
  expectSpriteDrawVertex(v[3], 4, -1, 1, 1, 1, "bottom-right");
}

TEST(SpriteDraw, MoreSpritesThanTheBuffersHoldAreDrawnInSeveralPasses) {
  DrawRecordingDevice device;
  SpriteRendererLimits limits;
  // The 50 spare bytes are less than a sprite, so the capacity rounds down to whole quads: 338 /
  // 96 gives 3.
  limits.vertexBytes = 3 * 96 + 50;  // three sprites
  SpriteRenderer renderer(device, limits);
  ASSERT_EQ(renderer.spritesPerPass(), 3u);
  std::vector<Sprite> five, two;
  for (int i = 0; i < 5; ++i) five.push_back(spriteDrawSprite(float(i), 0, 0, 1, 1, 1, 1, 1));
  for (int i = 0; i < 2; ++i) two.push_back(spriteDrawSprite(float(10 + i), 0, 0, 1, 1, 1, 1, 1));
  const SpriteBatch batches[] = {spriteDrawBatch(1, SpriteBlend::Additive, five),
                                 spriteDrawBatch(2, SpriteBlend::Alpha, two)};
  DrawPassResult result = renderer.draw(spriteDrawView(), batches);
  ASSERT_EQ(device.vertexUploads.size(), 3u);
  // Seven sprites go out in fills of 3, 3 and 1. The middle fill holds the last two additive
  // sprites (12 indices at 0) and the first alpha one (6 at 2 * 96 = 192), so three fills make
  // four draws.
  struct Expected {
    uint32_t count, offset;
    int32_t blend;
  } expected[] = {{18, 0, 2}, {12, 0, 2}, {6, 192, 1}, {6, 0, 1}};
  ASSERT_EQ(device.draws.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(device.draws[i].count, expected[i].count) << i;
    EXPECT_EQ(device.draws[i].vertexOffset, expected[i].offset) << i;
    EXPECT_EQ(device.draws[i].blendMode, expected[i].blend) << i;
  }
  // The second pass starts with the first batch's fourth sprite; the third holds the last one.
  EXPECT_NEAR(spriteDrawVertices(device.vertexUploads[1], 1)[0].position[0], 3 - 0.5f, 1e-6);
  // Vertex 0 is a left corner, half a unit left of its sprite's centre; the centre at x = 11
  // identifies the second sprite of the second batch.
  EXPECT_NEAR(spriteDrawVertices(device.vertexUploads[2], 1)[0].position[0], 11 - 0.5f, 1e-6);
  EXPECT_EQ(result.vertexBytes, 7u * 96u);
  EXPECT_EQ(result.draws.size(), 4u);
}

// Matches the byte layout of the recorded grid table, in rows of four 32-bit values. A grid's row
// holds its columns, its rows and the index of its first frame rectangle. If the renderer's layout
// changes this has to change with it; the size check before the copy catches a different length,
// but not reordered fields.
struct SpriteDrawGridTable {
  uint32_t gridCount[4];
  float texelSize[4];
  uint32_t grids[64][4];
};
// The same kind of mirror for the constants of a flipbook draw: the matrix, the camera axes that
// spread a point into a quad, and the batch's grid.
struct SpriteDrawFlipbookView {
  float viewProjection[16];
  float cameraRight[4];
  float cameraUp[4];
  uint32_t batchGrid[4];
};

TEST(SpriteDraw, FlipbookBatchesDrawPointsThroughTheFlipbookShaderAfterOneRectangleDispatch) {
  DrawRecordingDevice device;
  SpriteRenderer renderer(device, SpriteRendererLimits{});
  RecordedTexture sheet;
  const std::vector<Sprite> plain = {spriteDrawSprite(0, 0, 0, 1, 1, 1, 1, 1)};
  const std::vector<Sprite> fire = {spriteDrawSprite(1, 2, 3, 0.5f, 1, 0.5f, 0, 1, 0.25f, 0),
                                    spriteDrawSprite(0, 0, 0, 1, 1, 1, 1, 1, 0, 5),
                                    spriteDrawSprite(0, 0, 0, 1, 1, 1, 1, 1, 0, 9)};
  // The flipbook batch sits between two quad batches, so the quads cannot share one fill without
  // breaking the batch order.
  const SpriteBatch batches[] = {spriteDrawBatch(0, SpriteBlend::Alpha, plain),
                                 spriteDrawBatch(1, SpriteBlend::Additive, fire, &sheet, 4, 2),
                                 spriteDrawBatch(2, SpriteBlend::Alpha, plain)};
  DrawPassResult result = renderer.draw(spriteDrawView(), batches);

  // One dispatch before any draw; the batches keep their order.
  std::vector<std::string> order;
  for (const std::string& c : device.calls) {
    // Drops resource creation and shader lookup, since rfind with position 0 tests for a prefix.
    // What remains is the sequence of frame commands.
    if (c.rfind("create", 0) != 0 && c != "findShader") order.push_back(c);
  }
  const std::vector<std::string> expectedOrder = {
      "begin", "dispatch 1 1 1 rects", "mapVertexBuffer", "unmapVertexBuffer", "drawIndexed", "draw",
      "mapVertexBuffer", "unmapVertexBuffer", "drawIndexed", "end"};
  EXPECT_EQ(order, expectedOrder);
  // A frame rectangle takes 16 bytes, and the buffer is made at full capacity at once, so later
  // grids fit without a new buffer.
  EXPECT_EQ(device.structuredBuffer->bytes, 16u * SpriteRenderer::kFrameRectCapacity);

  // The grid table: the whole image at entry 0, the 4 x 2 sheet from entry 1.
  SpriteDrawGridTable table;
  ASSERT_EQ(device.lastGridTable.size(), sizeof table);
  std::memcpy(&table, device.lastGridTable.data(), sizeof table);
  EXPECT_EQ(table.gridCount[0], 2u);
  const uint32_t whole[3] = {1, 1, 0}, sheetGrid[3] = {4, 2, 1};
  EXPECT_EQ(std::memcmp(table.grids[0], whole, 12), 0);
  EXPECT_EQ(std::memcmp(table.grids[1], sheetGrid, 12), 0);

  ASSERT_EQ(device.draws.size(), 3u);
  const RecordedDraw& f = device.draws[1];
  EXPECT_EQ(f.kind, "draw");
  EXPECT_EQ(f.topology, Topology::PointList);
  EXPECT_EQ(f.count, 3u);
  EXPECT_EQ(f.shader, &device.flipbook);
  EXPECT_EQ(device.lastFlipbookVariant, 1);
  EXPECT_EQ(f.blendMode, 2);
  EXPECT_EQ(f.pixelTexture, &sheet);
  EXPECT_FALSE(f.indexed);
  EXPECT_EQ(device.boundGeometryRects(), nullptr);  // let go after the batch
  SpriteDrawFlipbookView view;
  ASSERT_EQ(f.geometryView.size(), sizeof view);
  std::memcpy(&view, f.geometryView.data(), sizeof view);
  EXPECT_EQ(view.batchGrid[0], 1u);
  // The sheet's frame count, 4 * 2 = 8.
  EXPECT_EQ(view.batchGrid[1], 8u);
  EXPECT_FLOAT_EQ(view.cameraRight[0], 1.0f);
  EXPECT_FLOAT_EQ(view.cameraUp[1], 1.0f);
  EXPECT_FLOAT_EQ(view.viewProjection[5], 0.25f);
  ASSERT_EQ(f.geometrySprites.size(), 3u * 48u);
  float sprite0[12], sprite2[12];
  std::memcpy(sprite0, f.geometrySprites.data(), 48);
  std::memcpy(sprite2, f.geometrySprites.data() + 96, 48);
  // A sprite is sent as 12 floats (48 bytes): position, size, colour, rotation, frame, and two
  // zeros that fill the last group of four.
  const float expected0[12] = {1, 2, 3, 0.5f, 1, 0.5f, 0, 1, 0.25f, 0, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(sprite0[i], expected0[i]) << i;
  // The third sprite starts at byte 2 * 48 = 96. Its frame is passed on as 9 although the sheet
  // has 8 frames, so no wrapping happens before the upload.
  EXPECT_FLOAT_EQ(sprite2[9], 9.0f);

  ASSERT_EQ(result.draws.size(), 3u);
  EXPECT_EQ(result.draws[1].row, DrawRow::Flipbook);
  EXPECT_EQ(result.draws[1].layer, 1);
  // Statistics count triangles, not points: 3 sprites give 6.
  EXPECT_EQ(result.draws[1].primitives, 6u);

  // Known grids need no dispatch; a new one redoes the table.
  device.calls.clear();
  renderer.draw(spriteDrawView(), batches);
  // The dispatch counter runs since the device was made, so 1 means that the second frame added
  // none.
  EXPECT_EQ(device.dispatches, 1u);
  const SpriteBatch other[] = {spriteDrawBatch(1, SpriteBlend::Additive, fire, &sheet, 2, 2)};
  renderer.draw(spriteDrawView(), other);
  EXPECT_EQ(device.dispatches, 2u);
  std::memcpy(&table, device.lastGridTable.data(), sizeof table);
  // Grids from earlier frames stay in the table: this frame uses just the 2 x 2 grid, yet the
  // count goes from 2 to 3. Its first rectangle is 1 for the whole image plus 8 for the sheet,
  // which is 9.
  EXPECT_EQ(table.gridCount[0], 3u);
  EXPECT_EQ(table.grids[2][2], 9u);  // after the sheet's 8 frames
}

TEST(SpriteDraw, LargeFlipbookBatchesAreCutIntoDrawsOfTheSpriteBlock) {
  DrawRecordingDevice device;
  SpriteRenderer renderer(device, SpriteRendererLimits{});
  std::vector<Sprite> many(300, spriteDrawSprite(0, 0, 0, 1, 1, 1, 1, 1, 0, 2));
  const SpriteBatch batches[] = {spriteDrawBatch(4, SpriteBlend::Additive, many, nullptr, 2, 2)};
  DrawPassResult result = renderer.draw(spriteDrawView(), batches);
  ASSERT_EQ(device.draws.size(), 2u);
  // A draw takes at most 256 sprites, so 300 become 256 + 44, and the second draw uploads just its
  // own 44. Two triangles per sprite give 600 in total.
  EXPECT_EQ(device.draws[0].count, 256u);
  EXPECT_EQ(device.draws[1].count, 44u);
  EXPECT_EQ(device.draws[1].geometrySprites.size(), 44u * 48u);
  EXPECT_EQ(result.draws[0].primitives + result.draws[1].primitives, 600u);
}

TEST(SpriteDraw, WithoutTheFlipbookShaderFramesBecomeQuadTextureRectangles) {
  DrawRecordingDevice device;
  // Set before the first draw, so the renderer finds no flipbook shader and has to take the quad
  // path instead.
  device.haveFlipbookShader = false;
  SpriteRenderer renderer(device, SpriteRendererLimits{});
  const std::vector<Sprite> fire = {spriteDrawSprite(0, 0, 0, 2, 1, 1, 1, 1, 0, 5),
                                    spriteDrawSprite(0, 0, 0, 2, 1, 1, 1, 1, 0, 11)};
  const SpriteBatch batches[] = {spriteDrawBatch(1, SpriteBlend::Additive, fire, nullptr, 4, 2)};
  DrawPassResult result = renderer.draw(spriteDrawView(), batches);
  EXPECT_EQ(device.dispatches, 0u);
  ASSERT_EQ(device.draws.size(), 1u);
  EXPECT_EQ(device.draws[0].kind, "drawIndexed");
  std::vector<SpriteVertex> v = spriteDrawVertices(device.vertexUploads[0], 8);
  // Frame 5 of 4 x 2: second row, second column. Frame 11 wraps to frame 3.
  expectSpriteDrawVertex(v[0], -1, 1, 0, 0.25f, 0.5f, "frame 5 top-left");
  // A cell is 1/4 wide and 1/2 high. Frame 5 has column 5 % 4 = 1 and row 5 / 4 = 1, so its
  // rectangle runs from (0.25, 0.5) to (0.5, 1).
  expectSpriteDrawVertex(v[3], 1, -1, 0, 0.5f, 1.0f, "frame 5 bottom-right");
  // 11 % 8 = 3 is column 3 of row 0, which starts at (0.75, 0). Here the wrap is done while the
  // quads are built.
  expectSpriteDrawVertex(v[4], -1, 1, 0, 0.75f, 0.0f, "frame 3 top-left");
  // The statistics name the path that was taken, not the kind of batch, so this flipbook batch
  // counts as ordinary sprites.
  EXPECT_EQ(result.draws[0].row, DrawRow::Sprites);
}

TEST(SpriteDraw, NothingIsDrawnWithoutAViewABatchOrTheSpriteShader) {
  const std::vector<Sprite> one = {spriteDrawSprite(0, 0, 0, 1, 1, 1, 1, 1)};
  const SpriteBatch batches[] = {spriteDrawBatch(0, SpriteBlend::Additive, one)};
  {
    DrawRecordingDevice device;
    SpriteRenderer renderer(device, SpriteRendererLimits{});
    RenderRecord noProjection = spriteDrawView();
    // A missing matrix is noticed before "begin", so the device sees no call at all, yet the batch
    // is still counted in the result.
    noProjection.projectionMatrix = nullptr;
    DrawPassResult result = renderer.draw(noProjection, batches);
    EXPECT_TRUE(device.calls.empty());
    EXPECT_EQ(result.batches, 1u);
    EXPECT_TRUE(renderer.draw(spriteDrawView(), {}).draws.empty());
    EXPECT_TRUE(device.calls.empty());
  }
  {
    DrawRecordingDevice device;
    // This failure shows up after "begin", so draw() must still reach "end" to close the pass,
    // even though nothing was drawn.
    device.shaderCompiles = false;
    SpriteRenderer renderer(device, SpriteRendererLimits{});
    DrawPassResult result = renderer.draw(spriteDrawView(), batches);
    EXPECT_TRUE(device.draws.empty());
    EXPECT_TRUE(result.draws.empty());
    EXPECT_EQ(device.calls.front(), "begin");
    EXPECT_EQ(device.calls.back(), "end");
  }
}

}  // namespace
}  // namespace sprite_particles
