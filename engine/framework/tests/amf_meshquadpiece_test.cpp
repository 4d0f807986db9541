// The quad piece: its six properties as tools see them; a quad without drawer (the renderer offers no
// sprite pass) on its named node, ignoring writes and reading its defaults; on a sprite pass the tests
// make: the drawer registered, the texture's size as its rectangle, "uv", "color" clamped before it
// is quantised, "hide", both blends (others refused), "texture" by live reference only and held while
// shown, destroy; in the scene graph: the node's matrix reaching the drawer, the statistics, nothing
// listed below a quad's node; and a textured quad drawn in MODULATE and ADD against a reference.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/sg_testutil.h"
#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_shaderpack_util.h"
#include "engine/gfx/tests/pass_resources.h"
#include "engine/gfx/tests/test_texture_loader.h"
#include "engine/zvk/tests/golden_image.h"
#include "qel_build_paths.h"
#include "sprite_quad_ps.spv.h"
#include "sprite_quad_vs.spv.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/meshquadpiece.h"
#include "zu/amf/moviedecoderpiece.h"
#include "zu/amf/scenegraphpiece.h"
#include "zu/amf/scenemanager.h"
#include "zu/amf/textureresource.h"
#include "zu/gfx/context.h"
#include "zu/gfx/quadprimitive.h"
#include "zu/gfx/renderqueue.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/shader.h"
#include "zu/gfx/simplerenderingpass.h"
#include "zu/gfx/spritepass.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/transformpiece.h"

namespace {

using zu::amf::zuMeshQuadPiece;
using zu::amf::zuSpriteRenderingPass;
using zu::amf::zuTextureResource;
using zu::sg::zuMatrix;
using zu::sg::zuNode;
using zu::sg::zuPropertyDescriptor;

// The writer lambda captures the list by value, so it never refers to the caller's temporary. The
// list's length is written as it stands: a shorter list, such as {8, 4}, lets a test show what the
// quad does with the components it was not given.
zuPackVar floatsValue(std::vector<float> v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeFloatArray(v.data(), uint32_t(v.size())); });
}
zuPackVar intValue(int64_t v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeInt(v); });
}
zuPackVar boolValue(bool v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeBool(v); });
}
// Reads a property as exactly four floats. The buffer starts at -1, a value these tests never
// expect to read, so a component that was not copied shows up in the comparison as well as in the
// count check.
std::vector<float> fourFloats(const zuPackVar& v) {
  std::vector<float> out(4, -1.0f);
  EXPECT_EQ(v.copyTo(out.data(), 0, 4), 4);
  return out;
}

// These tests have no graphics device, only the property database of the base fixture, so the
// quads they make never get a drawer.
class MeshQuadTest : public SgDatabaseTest {};

TEST_F(MeshQuadTest, TheSixPropertiesAreDescribedForTools) {
  zuGrab<zuMeshQuadPiece> quad = zuMeshQuadPiece::create();
  EXPECT_STREQ(quad->name().str(), "meshQuad");
  EXPECT_STREQ(quad->getTypeInfo()->name(), "MeshQuadPiece");
  using namespace zu::sg::zuPropertyFlags;
  struct Row {
    const char* key;
    uint8_t type;
    const char* label;
    uint32_t flags;   // of READABLE, WRITABLE, HIDDEN, ANIMATABLE
    const char* control;
  } rows[] = {
      {"hide", zu::sg::zuPropertyType::INT, "隠す", READABLE | WRITABLE | ANIMATABLE, "checkbox"},
      {"color", zu::sg::zuPropertyType::COMPOUND, "Color", READABLE | WRITABLE, "rgb"},
      {"rect", zu::sg::zuPropertyType::COMPOUND, "RECT", READABLE | WRITABLE, "doublerect"},
      {"uv", zu::sg::zuPropertyType::COMPOUND, nullptr, READABLE | WRITABLE | HIDDEN, nullptr},
      {"texture", zu::sg::zuPropertyType::MATTER, nullptr, READABLE | WRITABLE | HIDDEN, nullptr},
      {"blend", zu::sg::zuPropertyType::COMPOUND, "Blend", READABLE | WRITABLE, "combobox"},
  };
  for (const Row& r : rows) {
    const zuPropertyDescriptor* d = quad->findPropertyDescription(zuKey(r.key));
    ASSERT_NE(d, nullptr) << r.key;
    EXPECT_EQ(d->type, r.type) << r.key;
    EXPECT_STREQ(d->label.str(), r.label ? r.label : "") << r.key;   // no label reads empty
    // Only the four flags named in the row are compared; a descriptor may carry others without
    // failing here.
    EXPECT_EQ(d->flags & (READABLE | WRITABLE | HIDDEN | ANIMATABLE), r.flags) << r.key;
    // A row without a control expects no uiSpec at all. The `continue` matters, since the lines
    // after it call uiSpec as a function.
    if (!r.control) {
      EXPECT_EQ(d->uiSpec, nullptr) << r.key;
      continue;
    }
    ASSERT_NE(d->uiSpec, nullptr) << r.key;
    EXPECT_STREQ(d->uiSpec(quad.get(), d).findValue(zuKey("control")).toString(), r.control) << r.key;
  }
  // The rectangle's lower bounds are the smallest positive normal float, not the lowest float.
  const zuPropertyDescriptor* rect = quad->findPropertyDescription(zuKey("rect"));
  // uiSpec is a function that is called with the piece and its descriptor and returns a pack
  // value; the bounds are looked up in that value by key.
  const zuPackVar bounds = rect->uiSpec(quad.get(), rect);
  EXPECT_EQ(bounds.findValue(zuKey("minBoundX")).toFloat(), 1.1754944e-38f);
  EXPECT_EQ(bounds.findValue(zuKey("maxBoundX")).toFloat(), 3.4028235e38f);
  EXPECT_EQ(bounds.findValue(zuKey("minBoundY")).toFloat(), 1.1754944e-38f);
  EXPECT_EQ(bounds.findValue(zuKey("maxBoundY")).toFloat(), 3.4028235e38f);
  const zuPropertyDescriptor* blend = quad->findPropertyDescription(zuKey("blend"));
  // The place of a name in the list is the value "blend" takes: 0 for MODULATE, 1 for ADD.
  // Reordering the names would make the combo box select the wrong blend.
  EXPECT_EQ(sgStrings(blend->uiSpec(quad.get(), blend).findValue(zuKey("items"))),
            (std::vector<std::string>{"MODULATE", "ADD"}));
}

// The renderer makes no sprite pass: the node and its quad exist, the quad has no drawer.
TEST_F(MeshQuadTest, OnTheRendererTheQuadNodeExistsAndDrawsNothing) {
  // The log has to be captured before the quads are made, because the warning counted below comes
  // from their setup.
  CapturedLog log;
  // The cast picks the overload that takes a renderer. createQuadNode can also be called with a
  // sprite pass, as the device tests below do, and a bare nullptr would not say which one is
  // meant.
  zuGrab<zuNode> named = zuMeshQuadPiece::createQuadNode(static_cast<zu::gfw::zuIRenderer*>(nullptr),
                                                         "ws://img/logo.big.png");
  zuGrab<zuNode> plain = zuMeshQuadPiece::createQuadNode(static_cast<zu::gfw::zuIRenderer*>(nullptr), nullptr);
  EXPECT_STREQ(named->name().str(), "logo");
  EXPECT_STREQ(plain->name().str(), "meshQuad");
  // One warning for each of the two quads, with or without a path.
  EXPECT_EQ(log.count(zuLOG_WARN, "<zuMeshQuadPiece::setup> no sprite rendering pass: the quad draws nothing"), 2);
  auto* quad = zu::sg::zuMatter::cast<zuMeshQuadPiece>(named->firstPiece());
  ASSERT_NE(quad, nullptr);
  // The quad comes first on its node and the transform right after it. The helper quadOn() further
  // down relies on the first half of this order.
  EXPECT_NE(zu::sg::zuMatter::cast<zu::sg::zuTransformPiece>(quad->next()), nullptr);
  EXPECT_EQ(quad->drawer(), nullptr);
  EXPECT_EQ(quad->heldTexture(), nullptr);   // nothing is loaded for a quad that cannot show it

  // Writes are ignored; reads give the defaults.
  for (const char* key : {"color", "rect", "uv"})
    EXPECT_TRUE(quad->setProperty(zuKey(key), floatsValue({1, 1, 1, 1}))) << key;
  // Writing a known key returns true even though nothing is stored. The writes use values that
  // differ from the defaults read below (hide false against true, ones against zeros), so a stored
  // write would be noticed.
  EXPECT_TRUE(quad->setProperty(zuKey("hide"), boolValue(false)));
  EXPECT_TRUE(quad->setProperty(zuKey("blend"), intValue(1)));
  EXPECT_TRUE(quad->getProperty(zuKey("hide")).toBool(false));
  for (const char* key : {"color", "rect", "uv"})
    EXPECT_EQ(fourFloats(quad->getProperty(zuKey(key))), std::vector<float>(4, 0.0f)) << key;
  EXPECT_TRUE(quad->getProperty(zuKey("texture")).isNull());
  const zuPackVar blend = quad->getProperty(zuKey("blend"));
  // A blend without a drawer may read as a failed value or as null; either passes, but a usable
  // number does not.
  EXPECT_FALSE(blend.isok() && !blend.isNull());
  // The nodes were never added to a scene, so the test destroys them itself.
  named->destroy();
  plain->destroy();
}

// The tests' sprite pass: a rendering pass that keeps the quads' registrations and hands out the
// sprite shaders of the quad tests; its frame gathers every registration, then records what they
// queued into the shared table's temporary main buffer, cleared to `clear`.
class TestSpritePass final : public zuSimpleRenderingPass, public zuSpriteShaderProvider {
public:
  // Makes the one vertex format and the two shaders the quads are drawn with. A failed creation is
  // not reported here; ready() tells, and the fixture asserts it before any quad is made.
  TestSpritePass(zuDevice* device, gfx::testing::PassResources& resources) : device_(device), resources_(resources) {
    // A vertex is a four-float position at offset 0 followed by a two-float texture coordinate at
    // offset 16, the size of the position.
    const zuVertexElement elements[2] = {{"POSITION", 0, zvkFormat::R32G32B32A32_FLOAT, 0, 0, 0, 0},
                                         {"TEXCOORD", 0, zvkFormat::R32G32_FLOAT, 0, 16, 0, 0}};
    format_.reset(device->createVertexFormat(elements, 2));
    vs_.reset(device->createVertexShader(sprite_quad_vs, sizeof(sprite_quad_vs), "sprite_quad.vs"));
    const auto* code = reinterpret_cast<const uint8_t*>(sprite_quad_ps);
    // The pixel shader goes to the device inside a pack that names its texture and sampler slots,
    // while the vertex shader above is passed as bare code.
    const std::vector<uint8_t> pack =
        gfx::testing::shaderPack(std::vector<uint8_t>(code, code + sizeof(sprite_quad_ps)),
                                 {{"gTexture", "Texture2D", 0, 0, true}}, {{"gSampler", "SamplerState", 0}});
    ps_.reset(device->createPixelShader(pack.data(), uint32_t(pack.size()), false, "sprite_quad.ps"));
  }
  ~TestSpritePass() override {
    ps_.reset();
    vs_.reset();
    format_.reset();
  }
  bool ready() const { return format_ && vs_ && ps_; }

  zuVertexFormat* getVertexFormat(int32_t n) override { return n == 0 ? format_.get() : nullptr; }
  // The numbers are part of what the quad's drawer asks for: format 0, vertex shader 1, pixel
  // shader 0. Every other number gives null, so a drawer that asks for a different one finds
  // nothing.
  zuShader* getVertexShader(int32_t n) override { return n == 1 ? vs_.get() : nullptr; }
  zuShader* getPixelShader(int32_t n) override { return n == 0 ? ps_.get() : nullptr; }
  void resize(zuDevice*, uint32_t, uint32_t, uint32_t, uint32_t) override {}
  void setRenderSize(zuDevice*, uint32_t, uint32_t) override {}

  // The pass fills two roles here, which is why `this` appears twice: once as the rendering pass
  // that takes registrations and once as the provider of format and shaders.
  zuSpriteRenderingPass sprites() {
    return {device_, this, this, resources_.table(), resources_.toolkit().getDefaultTexture(12)};
  }

  // Counts by walking the linked list of registrations, so it shows at once whether a drawer came
  // or went.
  size_t registrations() const {
    size_t n = 0;
    for (const zuDrawRegistration* r = activeList(); r; r = r->next) ++n;
    return n;
  }

  // One frame; the items queued, in the order drawn (ascending depth).
  std::vector<void*> frame(const zuMatrix& view, const zuMatrix& projection, const float clear[4]) {
    // The frame calls each callback type in two rounds with the same pass context. In the first
    // round `recording` is not yet set and the drawers put items into the queue; in the second it
    // is true and they record their draws. The command is already open during the first round.
    zuContext* c = device_->context();
    zuSpritePassContext pass;
    pass.context = c;
    pass.viewMatrix = view;
    pass.projectionMatrix = projection;
    zuRenderQueue queue{16};
    pass.queue = &queue;
    c->beginCommand(nullptr, 0);
    // In this round the callback's second argument is the registration; in the recording loop
    // below it is the queued item.
    for (const zuDrawRegistration* r = activeList(); r; r = r->next)
      reinterpret_cast<zuSpriteDrawCallback>(r->callback)(&pass, r);
    // Sorting has to come between the two rounds, since the recording loop takes the items in the
    // order the queue holds them.
    queue.sort();
    zvkClearValue colour{}, far{};
    // 16 bytes are the four floats of the clear colour.
    std::memcpy(colour.color, clear, 16);
    far.depthStencil.depth = 1.0f;
    zuRenderBuffer* output = resources_.output();
    // Both targets are cleared before the render pass begins, because beginRenderPass is given no
    // clear values. Without the depth clear to 1.0 the quads would be tested against whatever the
    // buffer held before.
    c->clearTexture(output->attachment(0), colour, {0, 1, 0, 1});
    c->clearTexture(output->depthTexture(), far, {0, 1, 0, 1});
    c->beginRenderPass(resources_.table()->tmpMainFramebuffer->renderPass(), 0, nullptr, false);
    const uint32_t size = gfx::testing::PassResources::kSize;
    c->setViewport({0, 0, size, size, 0.0f, 1.0f});
    const zvkRect2D scissor{0, 0, size, size};
    c->setScissors(1, &scissor);
    // From here on the callbacks record. Setting this before the gathering round would leave the
    // queue empty of items to draw.
    pass.recording = true;
    std::vector<void*> drawn;
    for (uint32_t i = 0; i < queue.count(); ++i) {
      const zuDrawItem& item = queue.items()[i].entry;
      drawn.push_back(item.subject);
      reinterpret_cast<zuSpriteDrawCallback>(item.callback)(&pass, &item);
    }
    c->endRenderPass();
    c->endCommand();
    c->submit();
    return drawn;
  }

  // Reads back the colour target, one 32-bit texel each with red in the lowest byte. It is
  // meaningful after frame(), which clears and fills that target.
  std::vector<uint32_t> picture() {
    const uint32_t size = gfx::testing::PassResources::kSize;
    return gfx::testing::readTexels(resources_.output()->attachment(0)->getZvkTexture(), size, size);
  }

private:
  zuDevice* device_;
  // Held by reference, not owned: the resources have to outlive the pass, and the fixture's
  // TearDown resets the pass first for that reason.
  gfx::testing::PassResources& resources_;
  zuDeviceObjectOwner<zuVertexFormat> format_;
  zuDeviceObjectOwner<zuShader> vs_, ps_;
};

// Every name loads as a texture of 256 x 128 texels.
class WideTextureLoader final : public gfx::testing::TestTextureLoader {
public:
  explicit WideTextureLoader(zuDevice* device) : device_(device) {}
  // Notes the name that was asked for and makes a new texture on each call, without texel data.
  // Tests can rely on its size, not on its picture.
  zuGrab<zuTexture> loadTexture(const char* name) override {
    asked.emplace_back(name);
    return device_->createTexture2D(gfx::testing::texture2D(256, 128), nullptr);
  }

private:
  zuDevice* device_;
};

// Builds a device, a sprite pass and a loader, so quads made here do get a drawer. Quads made
// through quadNode() are destroyed by the fixture.
class SpriteQuadTest : public gfx::testing::GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    // A failed assertion in the base SetUp only returns from that function, so this check keeps
    // the lines below from using a device that was not made.
    if (HasFatalFailure()) return;
    // This fixture derives from the device fixture, not from SgDatabaseTest, so it makes the
    // property database itself, before the first piece. It is given back through destroy(), not
    // delete.
    db_ = new zu::sg::zuPropertyDatabase();
    resources_ = std::make_unique<gfx::testing::PassResources>(device_);
    pass_ = std::make_unique<TestSpritePass>(device_, *resources_);
    ASSERT_TRUE(pass_->ready());
    // Kept as a member because the quads are made from its address.
    sprites_ = pass_->sprites();
    ASSERT_NE(sprites_.defaultTexture, nullptr);
    loader_ = std::make_unique<WideTextureLoader>(device_);
  }
  void TearDown() override {
    // The order matters. The nodes go first, while the pass their drawers are registered with
    // still exists; then the loader; then the pass, before the resources it refers to; the
    // database goes once no piece of the fixture is left. The null check on db_ covers a SetUp
    // that stopped early.
    for (zuGrab<zuNode>& n : nodes_) n->destroy();
    nodes_.clear();
    loader_.reset();
    pass_.reset();
    resources_.reset();
    if (db_) db_->destroy();
    GfxDeviceTest::TearDown();
  }

  // Relies on the quad being the first piece of a node made by createQuadNode.
  zuMeshQuadPiece* quadOn(zuNode* node) { return zu::sg::zuMatter::cast<zuMeshQuadPiece>(node->firstPiece()); }
  // nodes_ keeps the reference; the returned pointer is borrowed and stays good until TearDown.
  zuNode* quadNode(const char* path) {
    nodes_.push_back(zuMeshQuadPiece::createQuadNode(&sprites_, path));
    return nodes_.back().get();
  }
  zuGrab<zuTextureResource> resource(uint32_t width, uint32_t height, const uint32_t* texels = nullptr) {
    // Texels are tightly packed at 4 bytes each: an 8 x 8 texture has rows of 32 bytes and 256
    // bytes in all. Without texels the init data is not passed and the content is left undefined.
    const zuTextureInitData init{texels, width * 4, width * height * 4};
    zuGrab<zuTexture> t = device_->createTexture2D(gfx::testing::texture2D(width, height), texels ? &init : nullptr);
    return zuTextureResource::createFromTexture(t.get(), "ws://tex/made.png");
  }

  zu::sg::zuPropertyDatabase* db_ = nullptr;
  std::unique_ptr<gfx::testing::PassResources> resources_;
  std::unique_ptr<TestSpritePass> pass_;
  zuSpriteRenderingPass sprites_;
  std::unique_ptr<WideTextureLoader> loader_;
  std::vector<zuGrab<zuNode>> nodes_;
};

TEST_F(SpriteQuadTest, SetUpRegistersTheDrawerAndTheTextureSetsTheRectangle) {
  zuMeshQuadPiece* plain = quadOn(quadNode(nullptr));
  ASSERT_NE(plain->drawer(), nullptr);
  EXPECT_EQ(pass_->registrations(), 1u);
  // The registration's subject is the drawer itself, not the piece.
  EXPECT_EQ(pass_->activeList()->subject, plain->drawer());
  // Made without a path, the quad draws with the pass's default texture, so it already has a
  // pipeline but a rectangle without area.
  EXPECT_EQ(plain->drawer()->texture(), sprites_.defaultTexture);
  EXPECT_NE(plain->drawer()->pipeline(), nullptr);
  EXPECT_EQ(fourFloats(plain->getProperty(zuKey("color"))), std::vector<float>(4, 1.0f));
  EXPECT_EQ(fourFloats(plain->getProperty(zuKey("rect"))), std::vector<float>(4, 0.0f));   // no area yet
  EXPECT_FALSE(plain->getProperty(zuKey("hide")).toBool(true));
  EXPECT_EQ(plain->getProperty(zuKey("blend")).toInt(-1), 0);

  zuNode* logo = quadNode("ws://img/logo.big.png");
  EXPECT_STREQ(logo->name().str(), "logo");
  zuMeshQuadPiece* quad = quadOn(logo);
  ASSERT_NE(quad->heldTexture(), nullptr);
  EXPECT_EQ(quad->shownTexture(), quad->heldTexture());
  // The loader's texture is 256 x 128 texels, and the rectangle takes that size without being
  // written.
  EXPECT_EQ(fourFloats(quad->getProperty(zuKey("rect"))), (std::vector<float>{0, 0, 256, 128}));
  EXPECT_EQ(fourFloats(quad->getProperty(zuKey("uv"))), (std::vector<float>{0, 0, 1, 1}));
  // Writing "uv" sizes the rectangle again to the part of the texture it covers: 0.5 of 256 texels
  // gives a width of 128, and the height stays 128.
  ASSERT_TRUE(quad->setProperty(zuKey("uv"), floatsValue({0, 0, 0.5f, 1})));
  EXPECT_EQ(fourFloats(quad->getProperty(zuKey("rect"))), (std::vector<float>{0, 0, 128, 128}));
  ASSERT_TRUE(quad->setProperty(zuKey("rect"), floatsValue({8, 4})));   // the missing ones are 0
  EXPECT_EQ(fourFloats(quad->getProperty(zuKey("rect"))), (std::vector<float>{8, 4, 0, 0}));
  // One registration for the plain quad and one for the logo.
  EXPECT_EQ(pass_->registrations(), 2u);
}

TEST_F(SpriteQuadTest, ColourIsClampedThenKeptAsBytes) {
  zuMeshQuadPiece* quad = quadOn(quadNode(nullptr));
  struct Row {
    const char* what;
    std::vector<float> written, read;
  } rows[] = {
      {"a half truncates to 127", {1, 0.5f, 0, 1}, {1, 127 / 255.0f, 0, 1}},
      {"above one saturates at 255 (it does not wrap around the byte)", {1.5f, 0, 0, 1}, {1, 0, 0, 1}},
      {"below zero gives 0", {-0.5f, 0.25f, 2, 1}, {0, 63 / 255.0f, 1, 1}},
      {"a single number sets red, the others 0", {1}, {1, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    ASSERT_TRUE(quad->setProperty(zuKey("color"), floatsValue(r.written))) << r.what;
    const std::vector<float> c = fourFloats(quad->getProperty(zuKey("color")));
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(c[size_t(i)], r.read[size_t(i)]) << r.what << " " << i;
    // The drawer has to hold the same quantised colour that the property reads back, so tools see
    // what is drawn.
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(quad->drawer()->getColor()[i], r.read[size_t(i)]) << r.what << " " << i;
  }
  // Not a number passes through an ordinary pair of comparisons easily, and converting it to an
  // integer has no defined result, so the quad has to turn it into 0 beforehand.
  ASSERT_TRUE(quad->setProperty(zuKey("color"), floatsValue({std::nanf(""), 1, 1, 1})));
  EXPECT_EQ(fourFloats(quad->getProperty(zuKey("color")))[0], 0.0f);
}

TEST_F(SpriteQuadTest, HideAndBothBlendsRebuildWhatTheyNeedAndOtherBlendsAreRefused) {
  zuMeshQuadPiece* quad = quadOn(quadNode(nullptr));
  ASSERT_TRUE(quad->setProperty(zuKey("hide"), boolValue(true)));
  EXPECT_FALSE(quad->drawer()->isVisible());
  EXPECT_TRUE(quad->getProperty(zuKey("hide")).toBool(false));
  // "hide" takes a number as well as a bool; 0 shows the quad again.
  ASSERT_TRUE(quad->setProperty(zuKey("hide"), intValue(0)));
  EXPECT_TRUE(quad->drawer()->isVisible());

  const zuPipeline* before = quad->drawer()->pipeline();
  ASSERT_TRUE(quad->setProperty(zuKey("blend"), intValue(1)));
  EXPECT_EQ(quad->drawer()->getBlendMode(), zuMeshQuadPiece::ADD);
  // The blend is part of the pipeline, so a change of mode has to give the drawer another one.
  EXPECT_NE(quad->drawer()->pipeline(), before);
  EXPECT_EQ(quad->getProperty(zuKey("blend")).toInt(-1), 1);
  ASSERT_TRUE(quad->setProperty(zuKey("blend"), intValue(0)));
  EXPECT_EQ(quad->getProperty(zuKey("blend")).toInt(-1), 0);
  // The quad is left on ADD before the refused writes, so that a fallback to the default 0 would
  // be told apart from keeping the current mode.
  ASSERT_TRUE(quad->setProperty(zuKey("blend"), intValue(1)));
  // 258 and -1 do not fit a byte: cut to one they would be 2 and 255. The warning has to name the
  // number as it was written.
  for (int64_t mode : {2, 258, -1}) {
    CapturedLog log;
    const zuPipeline* kept = quad->drawer()->pipeline();
    // A refused mode still returns true, as the key is known; the refusal shows in the log and in
    // the unchanged mode and pipeline.
    EXPECT_TRUE(quad->setProperty(zuKey("blend"), intValue(mode)));
    EXPECT_EQ(log.count(zuLOG_WARN, "<zuMeshQuadPiece.blend> refused blend mode " + std::to_string(mode) +
                                        ": 0 (MODULATE) or 1 (ADD)"),
              1)
        << mode;
    EXPECT_EQ(quad->getProperty(zuKey("blend")).toInt(-1), 1) << mode;
    EXPECT_EQ(quad->drawer()->pipeline(), kept) << mode;
  }
}

// The texture property takes live references only, and the quad holds what it shows.
TEST_F(SpriteQuadTest, TextureReferencesResolveThroughLiveMattersAndTheShownOneIsHeld) {
  zuMeshQuadPiece* quad = quadOn(quadNode(nullptr));
  zuGrab<zuTextureResource> wide = resource(256, 128);
  zuTextureResource* shown = wide.get();
  ASSERT_TRUE(quad->setProperty(zuKey("texture"), zu::sg::zuMatterRefValue(shown)));
  EXPECT_EQ(quad->shownTexture(), shown);
  EXPECT_EQ(quad->drawer()->texture(), shown->texture());
  EXPECT_EQ(fourFloats(quad->getProperty(zuKey("rect"))), (std::vector<float>{0, 0, 256, 128}));
  zuGrab<zu::sg::zuMatter> read;
  // fromPack returns 0 on success and hands back a counted reference. It is dropped below, before
  // the count is checked, or that count would be one higher.
  ASSERT_EQ(zu::sg::zuMatter::fromPack(quad->getProperty(zuKey("texture")), &read), 0);
  EXPECT_EQ(read.get(), shown);
  read.reset();
  wide.reset();   // the caller lets go: the quad still holds what it shows
  // The one reference left is the quad's, which is also what keeps the raw pointer `shown` usable
  // in the lines below.
  EXPECT_EQ(shown->referenceCount(), 1);
  EXPECT_EQ(shown->texture()->getWidth(), 256u);

  // An address that names no live matter is refused and changes nothing.
  {
    CapturedLog log;
    // Writes by hand a dictionary with the keys "type" and "addr", in the form of a matter
    // reference, but with an address where no matter lives. The quad has to look the address up
    // among the live matters before it uses it.
    const zuPackVar stray = zuPackVar::fromWriter([](zuPackWriter& w) {
      w.beginDict();
      w.writeKey(zuKey("type"));
      w.writeString("MATTER");
      w.writeKey(zuKey("addr"));
      w.writeUInt(0x1234560);
      w.end();
    });
    EXPECT_TRUE(quad->setProperty(zuKey("texture"), stray));
    EXPECT_EQ(
        log.count(zuLOG_WARN, "<zuMeshQuadPiece.texture> refused a reference to an address that is no live matter"), 1);
    EXPECT_EQ(quad->shownTexture(), shown);
  }
  // A live matter that is no texture resource clears the quad to white; the rectangle stays.
  zuNode* other = quadNode(nullptr);
  // A rectangle of 32 x 16 matches no texture in this test, so a resize on clearing would be seen.
  ASSERT_TRUE(quad->setProperty(zuKey("rect"), floatsValue({0, 0, 32, 16})));
  ASSERT_TRUE(quad->setProperty(zuKey("texture"), zu::sg::zuMatterRefValue(other)));
  // The quad held the last reference to the wide texture, so `shown` is not to be used from here
  // on.
  EXPECT_EQ(quad->shownTexture(), nullptr);
  EXPECT_EQ(quad->drawer()->texture(), sprites_.defaultTexture);
  EXPECT_EQ(fourFloats(quad->getProperty(zuKey("rect"))), (std::vector<float>{0, 0, 32, 16}));
  EXPECT_TRUE(quad->getProperty(zuKey("texture")).isNull());
}

TEST_F(SpriteQuadTest, DestroyUnregistersTheDrawerAndLeavesTheNode) {
  zuNode* node = quadNode("ws://img/logo.png");
  zuMeshQuadPiece* quad = quadOn(node);
  // These two references keep the piece and its texture alive past destroy(), so that both can
  // still be examined afterwards.
  zuGrab<zuMeshQuadPiece> kept(quad);
  zuTextureResource* held = quad->heldTexture();
  ASSERT_NE(held, nullptr);
  zuGrab<zuTextureResource> watch(held);
  EXPECT_EQ(pass_->registrations(), 1u);
  quad->destroy();
  EXPECT_EQ(pass_->registrations(), 0u);
  EXPECT_EQ(quad->drawer(), nullptr);
  EXPECT_EQ(quad->owner(), nullptr);
  EXPECT_NE(zu::sg::zuMatter::cast<zuMeshQuadPiece>(node->firstPiece()), quad);
  EXPECT_EQ(watch->referenceCount(), 1);   // the quad let go of the texture it loaded
  // A destroyed quad behaves like one that never had a drawer: the write returns true and is
  // ignored, and the colour reads as zeros.
  EXPECT_TRUE(quad->setProperty(zuKey("color"), floatsValue({1, 0, 0, 1})));
  EXPECT_EQ(fourFloats(quad->getProperty(zuKey("color"))), std::vector<float>(4, 0.0f));
}

// The scene graph lists the quads, carries their nodes' matrices over each update, counts them and
// the movie decoders, and lists nothing below a quad's node.
TEST_F(SpriteQuadTest, TheSceneGraphUpdatesQuadsAndListsNothingBelowThem) {
  zu::amf::zuSceneManager scene;
  zuGrab<zuNode> node = zuMeshQuadPiece::createQuadNode(&sprites_, nullptr);
  zuMeshQuadPiece* quad = quadOn(node.get());
  zuMatrix placed = zuMatrix::identity();
  // The translation sits in the matrix's fourth row: this places the node at x = 2, z = -1.
  placed.at(3, 0) = 2.0f;
  placed.at(3, 2) = -1.0f;
  node->getPiece<zu::sg::zuTransformPiece>()->setLocalMatrix(placed);
  scene.addNode(node.get());
  zuNode* below = sgChild(node.get(), "below");
  zuGrab<zu::amf::zuActorPiece> actor = zu::amf::zuActorPiece::create();
  actor->setOwner(below);
  zuGrab<zu::amf::zuMovieDecoderPiece> movie = zu::amf::zuMovieDecoderPiece::create();
  movie->setOwner(below);
  zuGrab<zuMeshQuadPiece> inner = zuMeshQuadPiece::create();
  inner->setOwner(below);
  scene.update(2000);
  // The drawer gets the node's matrix during update(), not when the transform is written.
  EXPECT_EQ(quad->drawer()->worldMatrix(), placed);
  zu::amf::zuSceneStatistics stats;
  scene.getStatistics(&stats);
  // Only the outer quad counts as a quad and the actor below it is not listed, yet the movie
  // decoder below is counted, and so are all nodes and pieces: the quad's node and "below" make 2.
  EXPECT_EQ(stats.meshQuads, 1);
  EXPECT_EQ(stats.actors, 0);
  EXPECT_EQ(stats.movies, 1);
  EXPECT_EQ(stats.nodes, 2);
  EXPECT_EQ(stats.pieces, 5);   // the quad, its transform; the actor, the movie decoder, the inner quad
  // The test created these pieces and holds references to them, so it takes them off the node
  // while the scene and the node are still there.
  inner->setOwner(nullptr);
  actor->setOwner(nullptr);
  movie->setOwner(nullptr);
}

// The reference: an 8 x 8 texture of four quadrants (red, green, blue, white from the top
// left, rows top first) on two quads tinted (1, 1, 1, 0.75), MODULATE on the left and ADD on the
// right, over a dark grey target.
TEST_F(SpriteQuadTest, ATexturedQuadDrawsInModulateAndAdd) {
  uint32_t texels[64];
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) {
      // Rows 4 to 7 add 2 and columns 4 to 7 add 1: texel (5, 2) gives quadrant 1, green, and
      // texel (2, 5) gives quadrant 2, blue.
      const uint32_t quadrant = (y < 4 ? 0 : 2) + (x < 4 ? 0 : 1);
      // Red is the lowest byte and alpha the highest, so 0xFF0000FF is opaque red and 0xFFFF0000
      // opaque blue.
      static const uint32_t kColours[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
      texels[y * 8 + x] = kColours[quadrant];
    }
  zuGrab<zuTextureResource> pattern = resource(8, 8, texels);
  zu::amf::zuSceneManager scene;
  zuMeshQuadPiece* quads[2] = {};
  for (int i = 0; i < 2; ++i) {
    zuGrab<zuNode> node = zuMeshQuadPiece::createQuadNode(&sprites_, nullptr);
    quads[i] = quadOn(node.get());
    ASSERT_TRUE(quads[i]->setProperty(zuKey("texture"), zu::sg::zuMatterRefValue(pattern.get())));
    ASSERT_TRUE(quads[i]->setProperty(zuKey("color"), floatsValue({1, 1, 1, 0.75f})));
    // The index serves as blend mode and side at once: 0 is MODULATE on the left, 1 is ADD on the
    // right.
    ASSERT_TRUE(quads[i]->setProperty(zuKey("blend"), intValue(i)));
    // 8 texels at a tenth of a unit each: 0.8 of the target's half-width, left and right of centre.
    zuMatrix placed = zuMatrix::identity();
    placed.at(0, 0) = placed.at(1, 1) = placed.at(2, 2) = 0.1f;
    placed.at(3, 0) = i == 0 ? -0.5f : 0.5f;
    node->getPiece<zu::sg::zuTransformPiece>()->setLocalMatrix(placed);
    scene.addNode(node.get());
  }
  // Has to run before the frame, as it carries the placed matrices to the drawers.
  scene.update(2000);
  const float grey[4] = {0.25f, 0.25f, 0.25f, 1.0f};
  // With identity view and projection the nodes' units are those of the target, which runs from -1
  // to 1.
  const std::vector<void*> drawn = pass_->frame(zuMatrix::identity(), zuMatrix::identity(), grey);
  EXPECT_EQ(drawn.size(), 2u);
  const std::vector<uint32_t> picture = pass_->picture();
  const uint32_t size = gfx::testing::PassResources::kSize;

  // The blends' arithmetic at the middle of each quad's quadrants: MODULATE is texel x 0.75 + 0.25 x
  // 0.25, ADD texel x 0.75 + 0.25.
  const auto channel = [](uint32_t texel, int c) { return int((texel >> (8 * c)) & 0xFF); };
  // The positions take a target 64 texels wide: x = -0.5 falls on column 16 and 0.5 on column 48.
  // A quad 0.8 wide covers about 26 texels, so 6 texels from its centre is the middle of a
  // quadrant. Red under MODULATE is (0.75 + 0.0625) x 255 = 207, its other channels 0.0625 x 255 =
  // 16; under ADD red saturates at 255 and the others stay at 64.
  struct Probe {
    uint32_t x, y;
    int rgb[3];
  } probes[] = {
      {16 - 6, 32 - 6, {207, 16, 16}}, {16 + 6, 32 + 6, {207, 207, 207}},   // MODULATE: red, white
      {48 - 6, 32 - 6, {255, 64, 64}}, {48 + 6, 32 + 6, {255, 255, 255}},   // ADD: red, white
      {2, 2, {64, 64, 64}},                                                   // the background
  };
  for (const Probe& p : probes) {
    const uint32_t texel = picture[p.y * size + p.x];
    bool found = false;
    // The quadrant's place on the target depends on the pass's up direction: look at both rows.
    for (uint32_t y : {p.y, size - 1 - p.y}) {
      const uint32_t t = picture[y * size + p.x];
      // Two levels of tolerance cover the rounding, including that of the tint's alpha, which is
      // kept as a byte: 0.75 becomes 191 / 255.
      if (std::abs(channel(t, 0) - p.rgb[0]) <= 2 && std::abs(channel(t, 1) - p.rgb[1]) <= 2 &&
          std::abs(channel(t, 2) - p.rgb[2]) <= 2)
        found = true;
    }
    // The message prints the texel of the row as listed, not the one of the mirrored row.
    EXPECT_TRUE(found) << p.x << "," << p.y << ": " << std::hex << texel;
  }

  // The same pixels as bytes for the whole-picture comparison, which also covers what the probes
  // leave out, such as the quads' edges and the green and blue quadrants.
  std::vector<uint8_t> rgba(size_t(size) * size * 4);
  std::memcpy(rgba.data(), picture.data(), rgba.size());
  zvk::testing::compareWithReference(rgba, size, size,
                                     QEL_SOURCE_ROOT + "/engine/framework/tests/data/quad_modulate_add.png",
                                     "quad_modulate_add.png");
}

}  // namespace
