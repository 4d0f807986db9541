#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/returning_assertions.h"
#include "engine/framework/tests/temp_workspace.h"
#include <filesystem>

#include "zu/gfw/camerapiece.h"
#include "zu/gfw/camerapreset.h"
#include "zu/gfw/renderer.h"   // TOV_RODUVA: the renderer interface differs per build
#include "zu/gfx/lightmanager.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/rendertarget.h"
#include "zu/tov/instance.h"
#include "zu/gfx/device.h"
#include "zu/zvk/drawqueue.h"
#ifndef TOV_RODUVA
#include "engine/effect/tests/effect_spfx_test_kit.h"
#include "zu/fx/spfx.h"
#endif

namespace {

using zu::gfw::zuGraphicsManager;

// The top-left w x h texels of the back buffer as stored, and whether they are in BGRA order; empty
// when they cannot be read.
std::vector<uint32_t> backBufferTexels(zu::gfw::zuIRenderer* renderer, uint32_t w, uint32_t h, bool* bgra) {
  zvkTextureData* back = zvkGetSwapchainTexture(renderer->getZvkInstance());
  std::vector<uint32_t> texels(size_t(w) * h);
  const zvkTextureSubresource sub{0, 0, 1};
  const zvkOffset3D offset{0, 0, 0};
  const zvkExtent3D extent{w, h, 1};
  if (!back || zvkReadTexture(back, &sub, &offset, &extent, uint32_t(texels.size() * 4), texels.data()) != zvkSUCCESS)
    return {};
  const zvkFormat format = zvkGetTextureDesc(back)->format;
  *bgra = format == zvkFormat::B8G8R8A8_UNORM || format == zvkFormat::B8G8R8A8_SRGB;
  return texels;
}

// Without a render module the renderer clears through the manager's device and puts the host's 2-D
// drawing over it.
TEST(RendererWithoutModule, ClearsAndFlushesTheDrawQueueOverIt) {
  std::unique_ptr<zu::gfw::zuIRenderer> renderer(new zu::gfw::zuRenderer());
  zu::gfw::zuRendererInitArgs args;
  args.renderWidth = 16;
  args.renderHeight = 8;
  ASSERT_EQ(renderer->initialize(args), 0);
  zuGraphicsManager* manager = renderer->getGraphicsManager();
  ASSERT_NE(manager, nullptr);
  ASSERT_NE(manager->device(), nullptr);
  EXPECT_EQ(renderer->getZvkInstance(), manager->device()->getZvkInstance());
  zvk::DrawQueue* queue = renderer->getDrawQueue();
  ASSERT_NE(queue, nullptr);

  renderer->beginFrame();
  renderer->clear(0, 0, 255, 255);
  renderer->endFrame();
  queue->setCullMode(zvkCullMode::NONE);   // screen quads run clockwise
  const zvkColor red{1, 0, 0, 1};
  const zvk::DrawQueue::Vertex strip[4] = {
      {0, 0, 0, 0, 0, red}, {8, 0, 0, 0, 0, red}, {0, 8, 0, 0, 0, red}, {8, 8, 0, 0, 0, red}};
  queue->drawTriStrip(strip, 4, nullptr);
#ifndef TOV_RODUVA
  renderer->flushDrawQueue2D(0);
#else
  queue->flush();
#endif
  queue->waitAll();
  bool bgra = false;
  const std::vector<uint32_t> texels = backBufferTexels(renderer.get(), 16, 8, &bgra);
  ASSERT_EQ(texels.size(), 16u * 8u);
  const uint32_t redTexel = bgra ? 0xFFFF0000u : 0xFF0000FFu;
  const uint32_t blueTexel = bgra ? 0xFF0000FFu : 0xFFFF0000u;
  EXPECT_EQ(texels[2 * 16 + 2] & 0xFFFFFFu, redTexel & 0xFFFFFFu);   // under the strip (opaque blend writes alpha 0)
  EXPECT_EQ(texels[2 * 16 + 12], blueTexel);                        // beside it: the clear colour
  renderer->flip(true);
  renderer->terminate();
  EXPECT_EQ(manager->device(), nullptr);
}

// The renderer's debug text without a render module: rows of 16 pixels from y = 10, negative rows from the bottom of
// the grid ((120 - 20) / 16 = 6 rows on a 120-pixel back buffer); drawing off drops the text.
class RendererWithoutModuleText : public ::testing::Test {
protected:
  static constexpr uint32_t kWidth = 200, kHeight = 120;
  void SetUp() override {
    renderer_.reset(new zu::gfw::zuRenderer());
    zu::gfw::zuRendererInitArgs args;
    args.renderWidth = kWidth;
    args.renderHeight = kHeight;
    ASSERT_EQ(renderer_->initialize(args), 0);
  }
  void TearDown() override {
    if (renderer_) renderer_->terminate();
  }

  // One frame as the engine's loop draws it; the rows holding pixels of `colour` (bytes R, G, B).
  std::vector<uint32_t> frameRows(bool show, uint32_t colour) {
    renderer_->beginFrame();
    renderer_->clear(0, 0, 64, 255);
    renderer_->endFrame();
    renderer_->beginFrame();
    renderer_->drawDebug2D(show);
    renderer_->endFrame();
    zvkTextureData* back = zvkGetSwapchainTexture(renderer_->getZvkInstance());
    std::vector<uint32_t> texels(kWidth * kHeight);
    const zvkTextureSubresource sub{0, 0, 1};
    const zvkOffset3D offset{0, 0, 0};
    const zvkExtent3D extent{kWidth, kHeight, 1};
    EXPECT_EQ(zvkReadTexture(back, &sub, &offset, &extent, uint32_t(texels.size() * 4), texels.data()), zvkSUCCESS);
    renderer_->flip(true);
    const zvkFormat format = zvkGetTextureDesc(back)->format;
    const bool bgra = format == zvkFormat::B8G8R8A8_UNORM || format == zvkFormat::B8G8R8A8_SRGB;
    const uint32_t want =
        bgra ? ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF) : colour & 0xFFFFFF;
    std::vector<uint32_t> rows;
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x)
        if ((texels[y * kWidth + x] & 0xFFFFFF) == want) {
          rows.push_back(y);
          break;
        }
    return rows;
  }

  std::unique_ptr<zu::gfw::zuIRenderer> renderer_;
};

TEST_F(RendererWithoutModuleText, RowsCountFromTheTopOrFromTheBottom) {
  struct Case {
    int32_t row;
    uint32_t cellTop;   // the pen's y (10 + 16 x row) less the font's 2-pixel offset
  };
  const uint32_t colour = 0xFF20E0F0u;
  for (const Case& c : {Case{0, 8}, Case{2, 40}, Case{-1, 88}, Case{-6, 8}}) {
    SCOPED_TRACE(c.row);
    renderer_->printDebugText(c.row, &colour, "MW", false);
    const std::vector<uint32_t> rows = frameRows(true, colour);
    ASSERT_FALSE(rows.empty());
    EXPECT_GE(rows.front(), c.cellTop);
    EXPECT_LT(rows.back(), c.cellTop + 16);
  }
}

TEST_F(RendererWithoutModuleText, TextPrintedWhileHiddenIsNeverShown) {
  const uint32_t colour = 0xFFFFFFFFu;
  renderer_->printDebugText(0, &colour, "hidden", false);
  EXPECT_TRUE(frameRows(false, colour).empty());
  EXPECT_TRUE(frameRows(true, colour).empty());
  renderer_->printDebugText(0, &colour, "shown", false);
  EXPECT_FALSE(frameRows(true, colour).empty());
}

TEST(RendererCore, SettingsStartAtTheirDefaults) {
  std::unique_ptr<zu::gfw::zuRenderer> renderer(new zu::gfw::zuRenderer());
  const zu::gfw::zuRendererSettings& s = *renderer->getSettings();
  struct Case {
    const char* field;
    float value, expected;
  };
  const Case cases[] = {
      {"sceneBoundsMin.x", s.sceneBoundsMin[0], -1}, {"sceneBoundsMin.w", s.sceneBoundsMin[3], 1},
      {"sceneBoundsMax.x", s.sceneBoundsMax[0], 1},  {"passFlag0", float(s.passFlag0), 1},
      {"passFlag2", float(s.passFlag2), 1},                 {"viewCulling", float(s.viewCulling), 1},
      {"objIdPick", float(s.objIdPick), 0},                 {"pickerU", s.pickerU, 0},
      {"histogramMax", s.histogramMax, 1},           {"jointAxisLength", s.jointAxisLength, 0.1f},
      {"lightGizmoScale", s.lightGizmoScale, 0.05f}, {"floorColor.g", s.floorColor[1], 0.5f},
      {"testObjectScale.z", s.testObjectScale[2], 1}, {"testObjectParam1", s.testObjectParam1, 1},
      {"testObjectParam2", s.testObjectParam2, 1},   {"testObjectColor.b", s.testObjectColor[2], 0.5f},
      {"gamma", s.gamma, 2.2f},                      {"colorLut size", float(s.colorLut.size()), 0},
      {"renderKind", float(s.renderKind), 0},        {"enableTestFloor", float(s.enableTestFloor), 0},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.value, c.expected) << c.field;
  EXPECT_EQ(renderer->requestedIBL(), -1);
  EXPECT_EQ(renderer->implementation(), renderer.get());
  EXPECT_EQ(renderer->getGraphicsManager(), zuGraphicsManager::singleton());
}

// What the graphics manager receives from the initialisation record: the back buffer at the client
// size when there is one, else at the render size.
TEST(RendererCore, TheInitialisationRecordAsTheGraphicsManagerReceivesIt) {
  struct Case {
    int32_t clientWidth, clientHeight, renderWidth, renderHeight;
    int32_t backWidth, backHeight, passWidth, passHeight;
  };
  for (const Case& c : {Case{0, 0, 48, 32, 48, 32, 48, 32}, Case{40, 24, 48, 32, 40, 24, 48, 32},
                        Case{40, 24, 0, 0, 40, 24, 40, 24}}) {
    SCOPED_TRACE(c.clientWidth);
    std::unique_ptr<zu::gfw::zuRenderer> renderer(new zu::gfw::zuRenderer());
    zu::gfw::zuRendererInitArgs args;
    args.clientWidth = c.clientWidth;
    args.clientHeight = c.clientHeight;
    args.renderWidth = c.renderWidth;
    args.renderHeight = c.renderHeight;
    args.validationLayer = 1;
    args.param0 = 1024;
    args.param1 = 32;
    args.param2 = 0.5f;
    args.flag40 = 1;
    args.vsync = 1;
    args.debug = 1;
    ASSERT_EQ(renderer->initialize(args), 0);
    const zu::gfw::zuGraphicsManagerSettings& got = renderer->getGraphicsManager()->settings();
    EXPECT_EQ(got.window, nullptr);
    EXPECT_TRUE(got.validationLayer);
    EXPECT_FALSE(got.frameCapture);
    EXPECT_FALSE(got.deviceFlag);
    EXPECT_EQ(got.width, c.backWidth);
    EXPECT_EQ(got.height, c.backHeight);
    EXPECT_EQ(got.renderWidth, c.passWidth);
    EXPECT_EQ(got.renderHeight, c.passHeight);
    EXPECT_EQ(got.shadowMapSize, 1024);
    EXPECT_EQ(got.passSecondarySize, 32);
    EXPECT_FLOAT_EQ(got.passFactor, 0.5f);
    EXPECT_TRUE(got.vsync);
    EXPECT_TRUE(got.textureLoaderOption);
    EXPECT_TRUE(got.useJobGroup);
    EXPECT_TRUE(got.debug);
    renderer->terminate();
  }
}

// terminate releases what initialize made once: twice, or before initialize, nothing fails; a
// renderer destroyed without terminate names what it still held.
TEST(RendererCore, TerminateTwiceOrRightAfterConstruction) {
  ReturningAssertions assertions;
  {
    std::unique_ptr<zu::gfw::zuRenderer> fresh(new zu::gfw::zuRenderer());
    fresh->terminate();
    fresh->terminate();
  }
  {
    std::unique_ptr<zu::gfw::zuRenderer> used(new zu::gfw::zuRenderer());
    zu::gfw::zuRendererInitArgs args;
    args.renderWidth = 16;
    args.renderHeight = 16;
    ASSERT_EQ(used->initialize(args), 0);
    used->terminate();
    used->terminate();
    EXPECT_EQ(used->getDrawQueue(), nullptr);
    EXPECT_EQ(used->getZvkInstance(), nullptr);
  }
  EXPECT_TRUE(assertions.failures.empty());
  {
    std::unique_ptr<zu::gfw::zuRenderer> forgotten(new zu::gfw::zuRenderer());
    zu::gfw::zuRendererInitArgs args;
    args.renderWidth = 16;
    args.renderHeight = 16;
    ASSERT_EQ(forgotten->initialize(args), 0);
  }
  EXPECT_EQ(assertions.failures,
            (std::vector<std::string>{"!debugfont_.renderer", "!debugfont_.dataAccessor", "!debugfont_.vertexShader",
                                      "!debugfont_.geometryShader", "!debugfont_.pixelShader",
                                      "!gfxManager_.device()"}));
  EXPECT_EQ(zuGraphicsManager::singleton(), nullptr);
}

#ifndef TOV_RODUVA
// Only the immediate layers 1 and 2 may be asked for by number; the others are refused with a line.
TEST(RendererCore, EffectLayersByNumber) {
  std::unique_ptr<zu::gfw::zuRenderer> renderer(new zu::gfw::zuRenderer());
  const std::string refused = "<zuRenderer::drawEffectLayer(drawlayer)>drawlayerは1～2";
  for (uint32_t layer : {0u, 1u, 2u, 3u}) {
    CapturedLog log;
    renderer->drawEffectLayer(layer);
    EXPECT_EQ(log.count(zuLOG_ERROR, refused), (layer == 0 || layer == 3) ? 1 : 0) << layer;
  }
  renderer->terminate();
}

// With the effects kit running, an effect layer draws the kit's effects of its own phase: layer 1 is
// phase 4 (group 2, draw layer 0), layer 2 phase 5 (draw layer 1), the layer before the host's 2-D
// phase 2 (group 1, draw layers 12-13).
TEST(RendererCore, EachEffectLayerDrawsTheKitsEffectsOfItsPhase) {
  std::unique_ptr<zu::gfw::zuRenderer> renderer(new zu::gfw::zuRenderer());
  zu::gfw::zuRendererInitArgs args;
  args.renderWidth = 16;
  args.renderHeight = 8;
  ASSERT_EQ(renderer->initialize(args), 0);
  {
    spfx_testing::RunningEffectsKit kit(renderer->getGraphicsManager()->device());
    ASSERT_TRUE(kit.running());
    ASSERT_NE(kit.play(0, 2), nullptr);
    ASSERT_NE(kit.play(1, 2), nullptr);
    ASSERT_NE(kit.play(12, 1), nullptr);
    // The camera the renderer's pass would feed each frame: the sprites in front of it.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    zu::fx::spfx::setViewMatrix(identity);
    zu::fx::spfx::setProjectionMatrix(identity);
    zu::fx::spfx::setScreenProjectionMatrix(identity);
    struct Case {
      const char* what;
      void (*draw)(zu::gfw::zuRenderer&);
      int32_t phase;
    };
    const Case cases[] = {
        {"layer 1", [](zu::gfw::zuRenderer& r) { r.drawEffectLayer(1); }, 4},
        {"layer 2", [](zu::gfw::zuRenderer& r) { r.drawEffectLayer(2); }, 5},
        {"before the 2-D", [](zu::gfw::zuRenderer& r) { r.drawEffectPreGui(); }, 2},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      zu::fx::spfx::update(1000);
      renderer->beginFrame();
      renderer->clear(0, 0, 0, 255);
      c.draw(*renderer);
      renderer->endFrame();
      zvkQueueWaitIdle(renderer->getZvkInstance());   // the kit draws when the frame's commands replay
      // The counts are kept by draw layer: a phase whose layers meet the drawn one's reads its draws too.
      constexpr uint16_t kPhaseLayers[6] = {0x00FF, 0x0F00, 0x3000, 0xC000, 0x0001, 0x0002};
      for (int32_t phase = 0; phase < 6; ++phase) {
        if (kPhaseLayers[phase] & kPhaseLayers[c.phase]) {
          EXPECT_GT(zu::fx::spfx::drawCallCount(1 << phase), 0) << phase;
        } else {
          EXPECT_EQ(zu::fx::spfx::drawCallCount(1 << phase), 0) << phase;
        }
      }
    }
  }
  renderer->terminate();
}
#endif

#ifdef TOV_RODUVA
constexpr bool kGameBuild = true;
#else
constexpr bool kGameBuild = false;
#endif
template <class R> concept HasDrawEffectLayer = requires(R& r) { r.drawEffectLayer(1u); };
template <class R> concept HasFlushDrawQueue3D = requires(R& r) { r.flushDrawQueue3D(); };
template <class R> concept HasFlushDrawQueue2D = requires(R& r) { r.flushDrawQueue2D(0); };
template <class R> concept HasGetDebugDrawer = requires(R& r) { r.getDebugDrawer(); };
template <class R> concept HasDrawEffectPreGui = requires(R& r) { r.drawEffectPreGui(); };
template <class R> concept HasDrawEffectPostGui = requires(R& r) { r.drawEffectPostGui(); };

// What differs per build: the game's has no numbered effect layers, no debug-shape queue and no
// flushes of the renderer's own (its frame flushes the draw queue itself), and its two layers around
// the host's overlays carry markers of their own names. In either build no layer draws anything.
TEST(RendererCore, EachBuildsEffectLayersAndOperations) {
  using zu::gfw::zuIRenderer;
  struct Operation {
    const char* name;
    bool present, inGameBuild;
  };
  for (const Operation& op : {
           Operation{"drawEffectLayer", HasDrawEffectLayer<zuIRenderer>, false},
           Operation{"flushDrawQueue3D", HasFlushDrawQueue3D<zuIRenderer>, false},
           Operation{"flushDrawQueue2D", HasFlushDrawQueue2D<zuIRenderer>, false},
           Operation{"getDebugDrawer", HasGetDebugDrawer<zuIRenderer>, false},
           Operation{"drawEffectPreGui", HasDrawEffectPreGui<zuIRenderer>, true},
           Operation{"drawEffectPostGui", HasDrawEffectPostGui<zuIRenderer>, true},
       })
    EXPECT_EQ(op.present, kGameBuild ? op.inGameBuild : true) << op.name;

  struct Layer {
    uint32_t index;
    const char* full;
    const char* game;
  };
  for (const Layer& l : {Layer{0, "drawEffect_PRE_DOF", nullptr}, Layer{1, "drawEffect_POST_DOF", nullptr},
                         Layer{2, "drawEffect_PRE_GUI", "drawEffect2DBack"},
                         Layer{3, "drawEffect_POST_GUI", "drawEffect2DFront"},
                         Layer{4, "drawEffect_IMMEDIATE1", nullptr}, Layer{5, "drawEffect_IMMEDIATE2", nullptr},
                         Layer{6, nullptr, nullptr}})
    EXPECT_STREQ(zu::gfw::zuEffectLayerName(l.index), kGameBuild ? l.game : l.full) << l.index;

  std::unique_ptr<zuIRenderer> renderer(new zu::gfw::zuRenderer());
  zu::gfw::zuRendererInitArgs args;
  args.renderWidth = 4;
  args.renderHeight = 2;
  ASSERT_EQ(renderer->initialize(args), 0);
  CapturedLog log;
  renderer->drawEffectPreGui();   // outside a frame: nothing recorded, nothing refused
  renderer->beginFrame();
  renderer->clear(0, 0, 255, 255);
  renderer->drawEffectPreGui();
  renderer->drawEffectPostGui();
  renderer->endFrame();
  bool bgra = false;
  const std::vector<uint32_t> texels = backBufferTexels(renderer.get(), 4, 2, &bgra);
  EXPECT_EQ(texels, std::vector<uint32_t>(8, bgra ? 0xFF0000FFu : 0xFFFF0000u));
  for (const auto& [level, line] : log.startingWith("")) EXPECT_NE(level, zuLOG_ERROR) << line;
  renderer->terminate();
}

// A renderer initialised windowless at 32 x 16, with or without its render module.
class RenderModule : public ::testing::Test {
protected:
  static constexpr uint32_t kWidth = 32, kHeight = 16;
  void SetUp() override {
    renderer_.reset(new zu::gfw::zuRenderer());
    zu::gfw::zuRendererInitArgs args;
    args.renderWidth = kWidth;
    args.renderHeight = kHeight;
    args.withResourceManagers = 1;
    args.param0 = 1024;   // the pass's shadow map, cube face and reflection scale, as the runtime gives them
    args.param1 = 32;
    args.param2 = 0.5f;
    ASSERT_EQ(renderer_->initialize(args), 0);
  }
  void TearDown() override {
    if (renderer_) renderer_->terminate();
  }
  ::zuPBRRenderingPass* pass() { return renderer_->getGraphicsManager()->renderingPass(); }
  // The back buffer's texels as R, G, B, A bytes, low byte first.
  std::vector<uint32_t> backBuffer() {
    zvkTextureData* back = zvkGetSwapchainTexture(renderer_->getZvkInstance());
    return texels(back);
  }
  static std::vector<uint32_t> texels(zvkTextureData* texture) {
    const zvkTextureDesc* desc = zvkGetTextureDesc(texture);
    const uint32_t w = desc->extent.width, h = desc->extent.height;
    std::vector<uint32_t> out(w * h);
    const zvkTextureSubresource sub{0, 0, 1};
    const zvkOffset3D offset{0, 0, 0};
    const zvkExtent3D extent{w, h, 1};
    EXPECT_EQ(zvkReadTexture(texture, &sub, &offset, &extent, uint32_t(out.size() * 4), out.data()), zvkSUCCESS);
    if (desc->format == zvkFormat::B8G8R8A8_UNORM || desc->format == zvkFormat::B8G8R8A8_SRGB)
      for (uint32_t& t : out) t = (t & 0xFF00FF00u) | ((t >> 16) & 0xFF) | ((t & 0xFF) << 16);
    return out;
  }
  std::unique_ptr<zu::gfw::zuRenderer> renderer_;
};

TEST_F(RenderModule, BuiltOnceOnlyWithResourceManagersAndAfterInitialize) {
  {
    std::unique_ptr<zu::gfw::zuRenderer> early(nullptr);
    // Before initialize, in a renderer of its own: nothing is built.
    renderer_->terminate();
    renderer_.reset();
    early.reset(new zu::gfw::zuRenderer());
    early->enableRenderModule();
    EXPECT_EQ(early->getGraphicsManager()->renderingPass(), nullptr);
    zu::gfw::zuRendererInitArgs args;
    args.renderWidth = kWidth;
    args.renderHeight = kHeight;
    ASSERT_EQ(early->initialize(args), 0);
    early->enableRenderModule();   // without resource managers
    EXPECT_EQ(early->getGraphicsManager()->renderingPass(), nullptr);
    early->terminate();
  }
  {
    // Without the pass's sizes (a shadow map of no size) no pass is made, with the line that says so.
    zu::gfw::zuRenderer unsized;
    zu::gfw::zuRendererInitArgs args;
    args.renderWidth = kWidth;
    args.renderHeight = kHeight;
    args.withResourceManagers = 1;
    args.param1 = 32;
    args.param2 = 0.5f;
    ASSERT_EQ(unsized.initialize(args), 0);
    CapturedLog log;
    unsized.enableRenderModule();
    EXPECT_EQ(unsized.getGraphicsManager()->renderingPass(), nullptr);
    EXPECT_EQ(log.count(zuLOG_ERROR, "<zuGraphicsManager::createRenderingPass> no rendering pass for a shadow map of 0, "
                                     "cube faces of 32, a reflection scale of 0.5 and a render size of 32 x 16"),
              1);
    unsized.terminate();
  }
  SetUp();
  renderer_->enableRenderModule();
  ::zuPBRRenderingPass* first = pass();
  ASSERT_NE(first, nullptr);
  renderer_->enableRenderModule();
  EXPECT_EQ(pass(), first);
  EXPECT_EQ(first->width(), kWidth);
  EXPECT_EQ(first->height(), kHeight);
  // The pass takes the scene common resources the graphics manager made, and model units its table.
  zu::gfw::zuGraphicsManager* manager = renderer_->getGraphicsManager();
  ASSERT_NE(manager->sceneCommonResources(), nullptr);
  EXPECT_EQ(first->sceneCommonResources(), manager->sceneCommonResources());
  EXPECT_EQ(manager->modelSharedResources(), &first->sharedResources());
  zuDevice* device = manager->device();
  EXPECT_EQ(first->getOutputTexture(device)->getFormat(), device->getBackBufferTexture()->getFormat());
  EXPECT_EQ(first->getDepthTexture()->getFormat(), zvkFormat::D24_UNORM_S8_UINT);
  ASSERT_NE(first->getRenderTarget0(), nullptr);
  EXPECT_EQ(first->getRenderTarget0()->attachment(3)->getFormat(), zvkFormat::R32_UINT);   // the object ids
}

// Building the module chooses the default camera preset: the first of the presets folder.
TEST_F(RenderModule, BuildingTheModuleChoosesTheDefaultPreset) {
  TempWorkspace ws;
  ws.write("presets/noon.yaml", "exposure: 1\n");
  ws.write("presets/dusk.yaml", "exposure: 2\n");
  zu::gfw::setDefaultCameraPreset("");
  renderer_->enableRenderModule();
  EXPECT_EQ(zu::gfw::getDefaultCameraPreset(), "dusk");
  zu::gfw::setDefaultCameraPreset("");
}

// Views: ids from 1, the first empty entry reused, an unknown id refused with its line; only live
// views (and the main view 0) can be made current.
TEST_F(RenderModule, Views) {
  const uint32_t size[2] = {8, 8};
  EXPECT_EQ(renderer_->createView(1, 1), 0u);   // no pass yet
  EXPECT_FALSE(renderer_->selectView(0, size));
  renderer_->enableRenderModule();
  struct Step {
    const char* what;
    int32_t create;   // >= 0: create a view, expecting that id
    uint32_t release;
    bool released;
  };
  const Step steps[] = {{"first", 1, 0, false},  {"second", 2, 0, false}, {"third", 3, 0, false},
                        {"release 2", -1, 2, true}, {"reuse", 4, 0, false}, {"unknown", -1, 9, false},
                        {"twice", -1, 2, false}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.create >= 0) {
      EXPECT_EQ(renderer_->createView(1, 1), uint32_t(step.create));
      continue;
    }
    CapturedLog log;
    EXPECT_EQ(renderer_->releaseView(step.release), step.released);
    EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> found"), step.released ? 0 : 1);
  }
  // Path 0 is the main view and stays first.
  ASSERT_EQ(pass()->renderPathCount(), 4u);
  EXPECT_EQ(pass()->renderPath(2)->id_, 4);   // the entry of view 2
  EXPECT_TRUE(renderer_->selectView(4, size));
  EXPECT_EQ(renderer_->getCurrentView(), 4u);
  EXPECT_EQ(pass()->width(), 8u);
  EXPECT_EQ(pass()->renderPath(2)->width_, 8u);
  {
    CapturedLog log;
    EXPECT_FALSE(renderer_->selectView(2, size));
  }
  EXPECT_EQ(renderer_->getCurrentView(), 4u);
  EXPECT_TRUE(renderer_->selectView(0, size));
  EXPECT_EQ(renderer_->currentView(), 0u);
}

// Without an IBL list no index is an entry: -1, 0 and any other value leave no request.
TEST_F(RenderModule, SelectIBLWithoutAListLeavesNoRequest) {
  renderer_->enableRenderModule();
  for (int32_t index : {-1, 0, 3}) {
    renderer_->selectIBL(index);
    EXPECT_EQ(renderer_->requestedIBL(), -1) << index;
  }
}

// Statistics of a pass that has drawn nothing: eleven zero values, three zero pool figures; the record
// keeps its version; the 3-D draw mode is kept by the renderer, only with a pass.
TEST_F(RenderModule, DrawAndMemoryStatusAndTheDrawMode) {
  renderer_->enableRenderModule();
  tovDrawStatus status;
  std::memset(&status, 0xFF, sizeof(status));
  status.version = tovDRAW_STATUS_VERSION;
  renderer_->resetDrawStatus();
  renderer_->getDrawStatus(&status);
  renderer_->getDrawStatus(nullptr);
  EXPECT_EQ(status.version, tovDRAW_STATUS_VERSION);
  for (uint32_t v : status.counters) EXPECT_EQ(v, 0u);
  int32_t a = -1, b = -1;
  uint32_t c = 7;
  EXPECT_EQ(renderer_->getMemoryStatus(&a, &b, &c), 0u);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(c, 0u);
  // The draw mode is the pass's render mode.
  renderer_->set3DDrawMode(tov3DDrawMode(1));
  EXPECT_EQ(pass()->renderMode(), 1u);
  EXPECT_EQ(renderer_->get3DDrawMode(), tov3DDrawMode(1));
  pass()->setRenderMode(0);
  EXPECT_EQ(renderer_->get3DDrawMode(), tov3DDRAW_MODE_DEFAULT);
}

// The lights handed to the pass land in its light manager's lists, which the light gizmos read, and
// stay until they are cleared. (The shadow cascades come with the shadow set-up.)
TEST_F(RenderModule, LightsAndShadowCascadesKeptByThePass) {
  renderer_->enableRenderModule();
  ::zuPBRRenderingPass* p = pass();
  ASSERT_NE(p, nullptr);
  zuLightManager* lights = p->getLightManager();
  ASSERT_NE(lights, nullptr);
  const float position[4] = {0, 1, 0, 1}, colour[4] = {1, 1, 1, 1};
  for (int i = 0; i < 3; ++i) p->addPointLight(position, colour, 1, false, 5, ~0u);
  EXPECT_EQ(lights->getPointLightCount(), 3u);
  p->clearLights();
  EXPECT_EQ(lights->getPointLightCount(), 0u);
}

// With the pass, the clear colour lands in its output, which is copied over the back buffer; a
// camera's draw clears the output to opaque black; copies into a texture fill it or a rectangle.
TEST_F(RenderModule, TheOutputReachesTheBackBufferAndTextures) {
  renderer_->enableRenderModule();
  renderer_->beginFrame();
  renderer_->clear(0, 0, 255, 255);   // straight into the back buffer would be blue
  renderer_->endFrame();
  renderer_->beginFrame();
  renderer_->clear(255, 0, 0, 0);     // the pass's output is opaque
  renderer_->endFrame();
  renderer_->beginFrame();
  renderer_->setDrawQueueToScreen();
  renderer_->copyToBackBuffer();
  renderer_->endFrame();
  for (uint32_t t : backBuffer()) ASSERT_EQ(t, 0xFF0000FFu);

  zuGrab<zu::gfw::zuCameraPiece> camera = zu::gfw::zuCameraPiece::create();
  renderer_->beginFrame();
  renderer_->draw3D(camera.get(), nullptr, nullptr);
  renderer_->endFrame();
  renderer_->beginFrame();
  renderer_->copyToBackBuffer(0, 0, int32_t(kWidth / 2), int32_t(kHeight));
  renderer_->endFrame();
  const std::vector<uint32_t> halves = backBuffer();
  EXPECT_EQ(halves[0], 0xFF000000u);              // left half: the camera's cleared output
  EXPECT_EQ(halves[kWidth - 1], 0xFF0000FFu);     // right half: the previous copy

  zuDevice* device = renderer_->getGraphicsManager()->device();
  const zuTexture2DDesc desc{8, 8, 1, 1, zvkFormat::R8G8B8A8_UNORM, zvkFormat::UNDEFINED, 1, 0,
                             zuTextureUsage::DEFAULT, zuBindFlags::SHADER_RESOURCE | zuBindFlags::RENDER_TARGET, 0, 0,
                             "capture"};
  zuGrab<zuTexture> target = device->createTexture2D(desc, nullptr);
  ASSERT_TRUE(target);
  renderer_->beginFrame();
  renderer_->clear(0, 255, 0, 255);
  renderer_->copyToTexture(target->getZvkTexture(), uint8_t(0), 0);
  renderer_->clear(0, 0, 255, 255);
  renderer_->copyToTexture(target->getZvkTexture(), 0, 0, 4, 8, 0, 0);
  renderer_->endFrame();
  const std::vector<uint32_t> copied = texels(target->getZvkTexture());
  EXPECT_EQ(copied[0], 0xFFFF0000u);       // the rectangle: the later colour
  EXPECT_EQ(copied[7], 0xFF00FF00u);       // outside it: the whole copy, opaque
  // With the capture's write mask the alpha is the object mask: no object was drawn.
  renderer_->beginFrame();
  renderer_->copyToTexture(target->getZvkTexture(), uint8_t(1), 0);
  renderer_->endFrame();
  EXPECT_EQ(texels(target->getZvkTexture())[7], 0x00FF0000u);
  {
    CapturedLog log;
    renderer_->copyToTexture(nullptr, uint8_t(1), 0);
    EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> texture"), 1);
  }
}

// Screenshots by extension, with and without the pass; the answer is the writer's.
TEST_F(RenderModule, ScreenshotsByExtension) {
  const std::filesystem::path folder =
      std::filesystem::path(::testing::TempDir()) / ("renderer_shots_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  struct Case {
    bool module;
    const char* name;
    bool written;
  };
  for (const Case& c : {Case{false, "back.png", true}, Case{false, "back.dds", true}, Case{false, "back.bmp", false},
                        Case{true, "pass.png", true}, Case{true, "pass.dds", true}, Case{true, "pass.jpg", false}}) {
    SCOPED_TRACE(c.name);
    if (c.module) renderer_->enableRenderModule();
    const std::string path = (folder / c.name).string();
    renderer_->beginFrame();
    CapturedLog log;
    EXPECT_EQ(renderer_->saveScreenShot(path.c_str()), c.written);
    renderer_->endFrame();
    EXPECT_EQ(std::filesystem::exists(path), c.written);
    if (!c.written) {
      EXPECT_FALSE(log.startingWith("<saveDDSTextureToFile>").empty());
    }
  }
  std::filesystem::remove_all(folder);
}

TEST(RendererCore, TheOverlayProjectionHasNoAspectRatio) {
  struct Case {
    float fov, znear, zfar;
    float scale;
  };
  for (const Case& c : {Case{1.5707964f, 0.1f, 100.0f, 1.0f}, Case{0.7853982f, 1.0f, 10.0f, 2.4142137f}}) {
    const zu::sg::zuMatrix p = zu::gfw::zuDrawQueueProjection(c.fov, c.znear, c.zfar);
    EXPECT_NEAR(p.at(0, 0), c.scale, 1e-5f);
    EXPECT_NEAR(p.at(1, 1), c.scale, 1e-5f);
    EXPECT_FLOAT_EQ(p.at(2, 2), c.zfar / (c.znear - c.zfar));
    EXPECT_FLOAT_EQ(p.at(2, 3), -1.0f);
    EXPECT_FLOAT_EQ(p.at(3, 2), c.znear * c.zfar / (c.znear - c.zfar));
    EXPECT_FLOAT_EQ(p.at(3, 3), 0.0f);
  }
}

}  // namespace
