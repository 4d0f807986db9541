// The deferred pass's render paths and the interface the renderer drives it through: paths added,
// removed (path 0 refused), their entries reused and selected; resize and setRenderSize with the
// reserve that only grows; the camera and light setters acting on the current path and on nothing
// while its entry is empty; the motion-blur quality, the statistics record, the task getters, and the
// resize listeners going with their paths and at terminate.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_named_textures.h"
#include "zu/gfx/lightmanager.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/scenecommonresourceholder.h"
#include "zu/gfx/toolkitresourceholder.h"
#include "zu/gfx/toolkittask.h"
#include "zu/gfx/tonecurve.h"

namespace gfx::testing {
namespace {

// A small pass: 320 x 180 renders into a 512 x 256 reserve.
const zuPBRRenderingPassInitInfo kSmall{nullptr, 64, 16, 0.5f, 320, 180};

// The registry and selection tests compare these three texts with whole error lines, so a changed
// word or space in the logged message fails them. The quotes around the Japanese text are part of
// the line.
const char* const kNoSuchPath = "<DEBUG_ASSERT> false && \"設定した描画パスIDは存在しません\"";
const char* const kNotFound = "<DEBUG_ASSERT> found";
const char* const kPathZeroStays = "<removeRenderPath> render path 0 stays for the pass's life and cannot be removed.";

// A light manager that notes each call that reaches it, with the shadow and rim flags it was given.
class NotingLightManager : public zuLightManager {
public:
  // One text per call, in order of arrival. The light test compares the whole list, so a call that
  // is missing, extra or out of order fails as surely as a wrong value.
  std::vector<std::string> calls;
  void clearLights() override { calls.push_back("clearLights"); }
  void clearIESLights() override { calls.push_back("clearIESLights"); }
  void clearProjectiveSpotLights() override { calls.push_back("clearProjectiveSpotLights"); }
  void clearDecalLights() override { calls.push_back("clearDecalLights"); }
  void addPointLight(const float* position, const float*, float priority, bool castsShadow, float limit,
                     uint32_t mask) override {
    // Of the position only x is kept, which is enough to tell which array the pass handed on: the
    // test's position has x = 1 and its transform has x = 5.
    note("addPointLight", position[0], priority, castsShadow, limit, mask);
  }
  void addGamePointLight(const float* position, float, float, const float*, float priority, bool castsShadow,
                         uint32_t mask) override {
    // This add takes no distance limit, so a fixed 0 goes into the note and the expected line
    // reads "limit=0".
    note("addGamePointLight", position[0], priority, castsShadow, 0, mask);
  }
  void addHemiSphereLight(const float* position, const float*, const float*, float priority, bool castsShadow,
                          float limit, float, uint32_t mask) override {
    note("addHemiSphereLight", position[0], priority, castsShadow, limit, mask);
  }
  void addAreaLight(const float* transform, const float*, const float*, float priority, bool castsShadow, float limit,
                    uint32_t mask) override {
    // Element 12 starts the fourth row of the 16 floats, where the test's transform keeps its
    // translation (5, 6, 7), so the note reads "x=5".
    note("addAreaLight", transform[12], priority, castsShadow, limit, mask);
  }
  void addSpotLight(const float* position, const float*, float, const float*, float priority, bool castsShadow,
                    float limit, bool rimLight, uint32_t mask) override {
    // The rim flag has no field of its own in the note; it changes the name instead, so a light
    // passed on as a rim light would no longer match the expected "addSpotLight" line.
    note(rimLight ? "addSpotLight rim" : "addSpotLight", position[0], priority, castsShadow, limit, mask);
  }
  void addIESLight(const float* transform, const float*, zuTexture*, float priority, bool castsShadow, float limit,
                   uint32_t mask) override {
    note("addIESLight", transform[12], priority, castsShadow, limit, mask);
  }
  void addProjectiveSpotLight(const float* transform, float, const float*, zuTexture*, float priority,
                              bool castsShadow, float limit, uint32_t mask) override {
    note("addProjectiveSpotLight", transform[12], priority, castsShadow, limit, mask);
  }
  void addDecalLight(bool oneShot, const float* transform, const float*, const float*, const float*, float,
                     zuTexture* const*, const uint32_t*, float priority, uint32_t mask, void* const*,
                     uint32_t modelCount) override {
    char line[160];
    // A decal add has neither a shadow flag nor a limit, so it can't go through note() and writes
    // its own form with the one-shot flag and the model count.
    std::snprintf(line, sizeof(line), "addDecalLight oneShot=%d x=%g priority=%g mask=%x models=%u", int(oneShot),
                  transform[12], priority, mask, modelCount);
    calls.push_back(line);
  }

private:
  // Builds the text the light test expects. %g drops trailing zeros, so 1.0 prints as "1" and 1.5
  // as "1.5"; the mask prints in hex without a prefix, so 0x10 becomes "mask=10". The overrides
  // that call this don't forward to the base class, so the adds are noted and not stored.
  void note(const char* what, float x, float priority, bool shadow, float limit, uint32_t mask) {
    char line[160];
    std::snprintf(line, sizeof(line), "%s x=%g priority=%g shadow=%d limit=%g mask=%x", what, x, priority,
                  int(shadow), limit, mask);
    calls.push_back(line);
  }
};

// Opens protected parts of the pass to the tests: the raw frame totals, the capacity of the path
// table, and the light manager, which can be swapped.
class PathsPass : public zuPBRRenderingPass {
public:
  using zuPBRRenderingPass::frameStatistics_;
  size_t pathCapacity() const { return renderPaths_.capacity(); }
  // The set-up's light manager gives way to one that notes what reaches it.
  NotingLightManager* noteLights() {
    // The old manager is terminated first because the move assignment below destroys it. The pass
    // then owns the new one, and the returned raw pointer is only borrowed: it must not be used
    // once the pass has let go of the manager.
    lightManager_->terminate();
    auto noting = std::make_unique<NotingLightManager>();
    NotingLightManager* raw = noting.get();
    lightManager_ = std::move(noting);
    return raw;
  }
};

using Size = std::pair<uint32_t, uint32_t>;

// Gives each test an initialised pass with path 0, and a record of the swap chain's resizes. Tests
// may terminate or reset the pass themselves; TearDown copes with both.
class RenderPathTest : public GfxDeviceTest {
 protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    // Counted before the pass exists, since initialising it registers path 0's listener. Later
    // checks can then expect this number, plus 1 for the recorder, plus one for each live path.
    listenersBefore_ = device_->resizeCallbackCount();
    make();
  }
  void TearDown() override {
    // The toolkit resources serve as the sign that the pass is still set up. A test that has
    // already terminated its pass, or reset the pointer, doesn't get a second terminate here.
    if (pass_ && pass_->toolkitResources()) pass_->terminate();
    pass_.reset();
    collect();
    GfxDeviceTest::TearDown();
  }
  // A fresh pass (the earlier one terminated), and a listener that records the swap chain's resizes
  // from then on.
  PathsPass& make() {
    if (pass_ && pass_->toolkitResources()) pass_->terminate();
    // kSmall holds a null device, because the device only exists once the fixture is set up; the
    // copy gets the real one.
    zuPBRRenderingPassInitInfo info = kSmall;
    info.device = device_;
    pass_ = std::make_unique<PathsPass>();
    EXPECT_TRUE(pass_->initialize(info));
    // A windowless device has no client area (0 x 0); its swap chain is the 64 x 64 off-screen back
    // buffer, which the renderer's resize hands the pass as its surface.
    pass_->resize(device_, 64, 64, kSmall.width, kSmall.height);
    // Drops whatever an earlier pass or this set-up recorded, so a test that calls make() again
    // starts with an empty list.
    swapChainResizes_.clear();
    // Registered on the first call only. A second registration would record each resize twice and
    // put the listener counts, which allow for one recorder, off by one.
    if (!recorder_)
      recorder_ = device_->registerResizeCallback(
          [this](zuDevice*, uint32_t width, uint32_t height) { swapChainResizes_.push_back({width, height}); });
    return *pass_;
  }
  // The id in each entry, -1 for an empty one.
  std::vector<int32_t> entries() const {
    // The index in the result is the entry and the value is the id. The two part ways as soon as a
    // removed path's entry is reused: {0, 3, 2} means that id 3 sits in entry 1.
    std::vector<int32_t> ids;
    for (size_t i = 0; i < pass_->renderPathCount(); ++i) {
      const zuPBRRenderPath* path = pass_->renderPath(i);
      ids.push_back(path ? path->id_ : -1);
    }
    return ids;
  }
  size_t livePaths() const {
    size_t n = 0;
    // Adds 1 for each id that isn't the -1 of an empty entry. Path 0 has id 0 and counts as well,
    // so {0, -1, 2} gives 2.
    for (int32_t id : entries()) n += id >= 0;
    return n;
  }
  // Keeps the lines at error level or above, in the order logged. Lower levels are dropped, so the
  // debug line that a resize writes doesn't disturb the comparisons.
  static std::vector<std::string> errors(CapturedLog& log) {
    std::vector<std::string> lines;
    for (const auto& [level, line] : log.startingWith(""))
      if (level >= zuLOG_ERROR) lines.push_back(line);
    return lines;
  }

  NamedTextures noFiles_{nullptr, {}};   // bokeh and lens dirt: black stands in
  std::unique_ptr<PathsPass> pass_;
  size_t listenersBefore_ = 0;
  uint64_t recorder_ = 0;
  std::vector<Size> swapChainResizes_;
};

// ---- The registry ----------------------------------------------------------------------------------------

TEST_F(RenderPathTest, PathsAreAddedRemovedAndTheirEntriesReused) {
  // The steps share one pass, and each starts from the table the previous one left, so they can't
  // be reordered or dropped without changing the expected entries that follow.
  struct Step {
    const char* what;
    std::function<int32_t(PathsPass&, zuDevice*)> run;
    int32_t result;                 // the id added, or 1 / 0 for true / false
    std::vector<int32_t> entries;   // ids by entry, -1 empty
    const char* line;               // the one error line, or null for none
  };
  auto add = [](PathsPass& p, zuDevice* d) { return p.addRenderPath(d, true, true); };
  auto remove = [](int32_t id) {
    // The bool result becomes 1 or 0 so that adding and removing fit one signature. The id is
    // captured by value, because the returned function outlives the call that made it.
    return [id](PathsPass& p, zuDevice*) { return int32_t(p.removeRenderPath(id)); };
  };
  // Ids count upwards and are not given out again, while entries are refilled from the lowest
  // empty one. After id 1 goes, entry 1 takes id 3, and a second removal of id 1 fails although
  // entry 1 is occupied: paths are looked up by id, not by index. A removal empties its entry but
  // leaves the table its length.
  const std::vector<Step> steps = {
      {"add", add, 1, {0, 1}, nullptr},
      {"add", add, 2, {0, 1, 2}, nullptr},
      {"remove 1", remove(1), 1, {0, -1, 2}, nullptr},
      {"add: entry 1, id 3", add, 3, {0, 3, 2}, nullptr},
      {"remove 1 again", remove(1), 0, {0, 3, 2}, kNotFound},
      {"remove 0 (path 0) is refused", remove(0), 0, {0, 3, 2}, kPathZeroStays},
      {"remove an id never given", remove(77), 0, {0, 3, 2}, kNotFound},
      {"remove 2", remove(2), 1, {0, 3, -1}, nullptr},
      {"remove 3", remove(3), 1, {0, -1, -1}, nullptr},
      {"add: the first empty entry, id 4", add, 4, {0, 4, -1}, nullptr},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // A new capture for each step, so an error line counts only against the step that logged it.
    CapturedLog log;
    EXPECT_EQ(step.run(*pass_, device_), step.result);
    EXPECT_EQ(entries(), step.entries);
    EXPECT_EQ(errors(log), step.line ? std::vector<std::string>{step.line} : std::vector<std::string>{});
    // Each live path has its resources and its one resize listener; path 0 keeps its own.
    for (size_t i = 0; i < pass_->renderPathCount(); ++i)
      if (const zuPBRRenderPath* path = pass_->renderPath(i)) {
        EXPECT_NE(path->copiedDepth_.get(), nullptr);
        EXPECT_NE(path->resizeListener_, 0u);
      }
    // The 1 is the fixture's recorder. The count follows the live paths and not the entries, so an
    // emptied entry must have given its listener back.
    EXPECT_EQ(device_->resizeCallbackCount(), listenersBefore_ + 1 + livePaths());
  }
  EXPECT_NE(pass_->renderPath(0)->velocityMap_, nullptr);
}

TEST_F(RenderPathTest, TheTableGrowsToEightEntriesThenDoubles) {
  // initialize leaves one entry; the first append grows the table to max(8, 2 x 1).
  EXPECT_EQ(pass_->pathCapacity(), 1u);
  // With path 0 in entry 0, ids 1 to 7 fill entries 1 to 7, which makes eight entries in a table
  // of eight: no further growth happens inside the loop.
  for (int32_t id = 1; id <= 7; ++id) {
    EXPECT_EQ(pass_->addRenderPath(device_, false, false), id);
    EXPECT_EQ(pass_->pathCapacity(), 8u);
  }
  // The ninth entry no longer fits in eight, so the capacity doubles to 16. Pointers into the
  // table's own storage would not survive such a growth.
  EXPECT_EQ(pass_->addRenderPath(device_, false, false), 8);
  EXPECT_EQ(pass_->renderPathCount(), 9u);
  EXPECT_EQ(pass_->pathCapacity(), 16u);
  // A path's switches decide its history resources.
  const zuPBRRenderPath* plain = pass_->renderPath(8);
  EXPECT_EQ(plain->ssrEnabled_, 0);
  EXPECT_EQ(plain->velocityEnabled_, 0);
  EXPECT_EQ(plain->velocityMap_, nullptr);
}

TEST_F(RenderPathTest, ListenersGoWithTheirPathsAndEveryOneAtTerminate) {
  const int32_t a = pass_->addRenderPath(device_, true, true);
  pass_->addRenderPath(device_, true, false);
  pass_->addRenderPath(device_, false, true);
  // Path 0 and the three added here make 4. The switches differ between the three, yet each path
  // registers exactly one listener.
  EXPECT_EQ(device_->resizeCallbackCount(), listenersBefore_ + 1 + 4);   // the recorder, then 4 paths
  EXPECT_TRUE(pass_->removeRenderPath(a));
  EXPECT_EQ(device_->resizeCallbackCount(), listenersBefore_ + 1 + 3);
  EXPECT_TRUE(pass_->terminate());
  EXPECT_EQ(device_->resizeCallbackCount(), listenersBefore_ + 1);
  EXPECT_EQ(pass_->renderPathCount(), 0u);
  // A swap-chain resize now reaches only the recorder.
  device_->resizeSwapchain(100, 50, 64, 64);
  // The list is compared whole: it holds this one resize and nothing from earlier in the test. The
  // recorder is handed the first two of the four numbers, 100 and 50.
  EXPECT_EQ(swapChainResizes_, (std::vector<Size>{{100, 50}}));
  pass_.reset();
}

// ---- Selection and sizes ---------------------------------------------------------------------------------

TEST_F(RenderPathTest, SelectingAPathTakesItsEntryAndItsStoredSize) {
  ASSERT_EQ(pass_->addRenderPath(device_, true, true), 1);
  ASSERT_EQ(pass_->addRenderPath(device_, true, true), 2);
  struct Step {
    const char* what;
    std::function<bool(PathsPass&, zuDevice*)> run;
    bool result;
    // Compared with currentRenderPath(), which answers an entry index, whereas selectRenderPath
    // takes an id. In this test nothing has been removed, so the two are the same number.
    int32_t current;                 // entry index
    std::vector<Size> resizes;       // the swap chain's, by this step
    bool historyReset;
    Size passSize;
    const char* line;
  };
  auto select = [](int32_t id) { return [id](PathsPass& p, zuDevice* d) { return p.selectRenderPath(d, id); }; };
  // A selection applies the path's stored size only if there is one and it differs from the
  // pass's. Path 1 starts without a size, so the pass keeps 320 x 180. Once 200 x 100 is stored in
  // path 1, selecting path 0 resizes the swap chain back to 320 x 180. Path 2 has no size, so the
  // pass stays at 200 x 100. An unknown id leaves path 2 current.
  const std::vector<Step> steps = {
      {"select 1: no size stored yet", select(1), true, 1, {}, false, {320, 180}, nullptr},
      {"a size of its own for path 1",
       [](PathsPass& p, zuDevice* d) {
         p.setRenderSize(d, 200, 100);
         return true;
       },
       true, 1, {{200, 100}}, true, {200, 100}, nullptr},
      {"select 0: its size differs from the pass's", select(0), true, 0, {{320, 180}}, false, {320, 180}, nullptr},
      {"select 0 again: the same size", select(0), true, 0, {}, false, {320, 180}, nullptr},
      {"select 1", select(1), true, 1, {{200, 100}}, false, {200, 100}, nullptr},
      {"select 2: no size stored", select(2), true, 2, {}, false, {200, 100}, nullptr},
      {"select an id no path has", select(9), false, 2, {}, false, {200, 100}, kNoSuchPath},
  };
  // The flag is lowered here and again after each step, so each row shows what its own step did to
  // it.
  pass_->setHistoryReset(false);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    CapturedLog log;
    swapChainResizes_.clear();
    EXPECT_EQ(step.run(*pass_, device_), step.result);
    EXPECT_EQ(pass_->currentRenderPath(), step.current);
    EXPECT_EQ(swapChainResizes_, step.resizes);
    EXPECT_EQ(pass_->historyReset(), step.historyReset);
    EXPECT_EQ(Size(pass_->width(), pass_->height()), step.passSize);
    EXPECT_EQ(errors(log), step.line ? std::vector<std::string>{step.line} : std::vector<std::string>{});
    pass_->setHistoryReset(false);
  }
  // Selection never changes a path's own size.
  EXPECT_EQ(Size(pass_->renderPath(0)->width_, pass_->renderPath(0)->height_), Size(320, 180));
  EXPECT_EQ(Size(pass_->renderPath(1)->width_, pass_->renderPath(1)->height_), Size(200, 100));
  // Path 2 was selected while the pass was at 200 x 100, but it doesn't inherit that size: 0 x 0
  // still stands for "none stored".
  EXPECT_EQ(Size(pass_->renderPath(2)->width_, pass_->renderPath(2)->height_), Size(0, 0));
}

TEST_F(RenderPathTest, SetRenderSizeStaysWithinTheReserve) {
  struct Row {
    Size request;
    std::vector<Size> resizes;
    bool historyReset;
    Size passSize, pathSize;
    const char* line;
  };
  // The reserve itself is still allowed, at 512 x 256; one more in either direction is refused,
  // even if the other side fits easily. A refused request leaves the pass size, the path size, the
  // swap chain and the history flag as they were.
  const std::vector<Row> rows = {
      {{320, 180}, {}, false, {320, 180}, {320, 180}, nullptr},   // the current size: nothing at all
      {{400, 200}, {{400, 200}}, true, {400, 200}, {400, 200}, nullptr},
      {{512, 256}, {{512, 256}}, true, {512, 256}, {512, 256}, nullptr},
      {{513, 100}, {}, false, {320, 180}, {320, 180},
       "確保しているバッファサイズ{512, 256}以上のサイズ{513, 100}が要求されました"},
      {{100, 257}, {}, false, {320, 180}, {320, 180},
       "確保しているバッファサイズ{512, 256}以上のサイズ{100, 257}が要求されました"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.request.first) + " x " + std::to_string(row.request.second));
    // Each row gets its own pass, so the sizes expected after a refusal are the starting 320 x 180
    // and not those of the row before.
    PathsPass& pass = make();
    pass.setHistoryReset(false);
    CapturedLog log;
    pass.setRenderSize(device_, row.request.first, row.request.second);
    EXPECT_EQ(swapChainResizes_, row.resizes);
    EXPECT_EQ(pass.historyReset(), row.historyReset);
    EXPECT_EQ(Size(pass.width(), pass.height()), row.passSize);
    EXPECT_EQ(Size(pass.renderPath(0)->width_, pass.renderPath(0)->height_), row.pathSize);
    EXPECT_EQ(Size(pass.reserveWidth(), pass.reserveHeight()), Size(512, 256));
    EXPECT_EQ(errors(log), row.line ? std::vector<std::string>{row.line} : std::vector<std::string>{});
  }
}

TEST_F(RenderPathTest, ResizeGrowsTheReserveAndNeverShrinksIt) {
  struct Step {
    Size size;
    Size reserve;
  };
  // Each side of the reserve grows by itself, here to the next power of two: 1920 and 1080 both
  // give 2048, and 2049 gives 4096. A side that already suffices keeps its value, which is why
  // 2049 x 100 ends at 4096 x 2048 with the height unchanged. The steps build on one another.
  const std::vector<Step> steps = {
      {{500, 250}, {512, 256}},     // within the reserve
      {{1920, 1080}, {2048, 2048}}, // beyond it
      {{1000, 600}, {2048, 2048}},  // smaller again: the reserve stays
      {{2048, 100}, {2048, 2048}},
      {{2049, 100}, {4096, 2048}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.size.first) + " x " + std::to_string(step.size.second));
    CapturedLog log;
    pass_->resize(device_, 64, 64, step.size.first, step.size.second);
    EXPECT_EQ(Size(pass_->width(), pass_->height()), step.size);
    EXPECT_EQ(Size(pass_->reserveWidth(), pass_->reserveHeight()), step.reserve);
    // The surface size comes from the first pair handed to resize and is kept apart from the
    // render size, so it stays 64 x 64 whatever the step asks for.
    EXPECT_EQ(Size(pass_->surfaceWidth(), pass_->surfaceHeight()), Size(64, 64));
    const std::string line = "PBR描画バッファリサイズ: " + std::to_string(step.size.first) + ", " +
                             std::to_string(step.size.second) + ", " + std::to_string(step.reserve.first) + ", " +
                             std::to_string(step.reserve.second);
    // The line gives the new size first and then the reserve, and must appear once per resize.
    EXPECT_EQ(log.count(zuLOG_DEBUG, line), 1);
    // The temporary main buffer is made again at the reserve; the tasks are made again, only the
    // resolver, the copy task and the picker initialised.
    ASSERT_NE(pass_->tmpMainBuffer(), nullptr);
    EXPECT_EQ(Size(pass_->tmpMainBuffer()->getWidth(), pass_->tmpMainBuffer()->getHeight()), step.reserve);
    for (int32_t slot = 0; slot < zuPBRRenderingPass::kTaskCount; ++slot) {
      ASSERT_NE(pass_->task(slot), nullptr);
      EXPECT_EQ(pass_->task(slot)->initialized(), slot == 7 || slot == 29 || slot == zuPBRRenderingPass::kColorPickerTask)
          << slot;
    }
    EXPECT_TRUE(swapChainResizes_.empty());   // resize leaves the swap chain to setRenderSize
  }
  // Within the reserve a render size is taken; beyond it refused.
  pass_->setRenderSize(device_, 1500, 1000);
  EXPECT_EQ(Size(pass_->width(), pass_->height()), Size(1500, 1000));
  // The capture starts after the accepted size, so the count below belongs to the refused one
  // alone: 4097 is one too wide, while 10 is well within the height.
  CapturedLog log;
  pass_->setRenderSize(device_, 4097, 10);
  EXPECT_EQ(Size(pass_->width(), pass_->height()), Size(1500, 1000));
  EXPECT_EQ(log.count(zuLOG_ERROR, "確保しているバッファサイズ{4096, 2048}以上のサイズ{4097, 10}が要求されました"), 1);
}

// ---- The camera and light values ---------------------------------------------------------------------------

// What the setters write of a path, compared whole.
struct PathValues {
  float eye[4], aim[4], up[4];
  uint32_t cullingMask;
  float lightDirection[4], lightColor[4];
  int32_t lightWord;
  // Comparing raw bytes works because each member is made of four-byte values, which leaves no
  // padding between them. A member of another size could bring in padding bytes with unspecified
  // contents. Unlike a float comparison, this also tells 0 from -0.
  bool operator==(const PathValues& o) const { return std::memcmp(this, &o, sizeof(*this)) == 0; }
};

// Takes a copy of view 0 and the path's light values. Being a copy, it can be taken before the
// setters run and compared afterwards.
PathValues valuesOf(const zuPBRRenderPath& path) {
  PathValues v{};
  std::memcpy(v.eye, path.views_[0].eye, sizeof(v.eye));
  std::memcpy(v.aim, path.views_[0].aim, sizeof(v.aim));
  std::memcpy(v.up, path.views_[0].up, sizeof(v.up));
  v.cullingMask = path.views_[0].cullingMask;
  std::memcpy(v.lightDirection, path.lightDirection_, sizeof(v.lightDirection));
  std::memcpy(v.lightColor, path.lightColor_, sizeof(v.lightColor));
  v.lightWord = path.lightWord_;
  return v;
}

// Most values are derived from base, so a value that lands in the wrong field is noticed. With 7
// the eye is {7, 8, 9, 1}, the aim {10, 11, 12, 1}, the light colour's fourth value 7 and the
// light word 7; the up vector and the mask are fixed.
void setEverything(zuPBRRenderingPass& pass, float base) {
  const float eye[4] = {base, base + 1, base + 2, 1}, aim[4] = {base + 3, base + 4, base + 5, 1};
  const float up[4] = {0, 0, 1, 0}, direction[4] = {base, -1, 0, 0}, color[4] = {0.5f, 0.25f, 1, base};
  pass.setEye(eye, 3);   // the view index is not used: view 0 takes every value
  pass.setAim(aim, 1);
  pass.setUpVector(up, 2);
  pass.setCullingMask(0x5u, 3);
  pass.setLightDirection(direction);
  pass.setLightColor(color);
  pass.setLightWord(int32_t(base));
}

TEST_F(RenderPathTest, TheSettersWriteTheCurrentPathsFirstView) {
  ASSERT_EQ(pass_->addRenderPath(device_, true, true), 1);
  const PathValues path0 = valuesOf(*pass_->renderPath(0));
  // Copied before the setters run, because setEverything passes 1 as setAim's view index: if the
  // index were used, this view's aim would change.
  const zuPBRPathView view1 = pass_->renderPath(1)->views_[1];
  ASSERT_TRUE(pass_->selectRenderPath(device_, 1));
  setEverything(*pass_, 7.0f);
  const PathValues expected{{7, 8, 9, 1}, {10, 11, 12, 1}, {0, 0, 1, 0}, 0x5u, {7, -1, 0, 0}, {0.5f, 0.25f, 1, 7}, 7};
  EXPECT_EQ(valuesOf(*pass_->renderPath(1)), expected);
  const zuPBRPathView& after1 = pass_->renderPath(1)->views_[1];
  EXPECT_EQ(std::memcmp(after1.eye, view1.eye, sizeof(view1.eye)), 0);
  EXPECT_EQ(std::memcmp(after1.aim, view1.aim, sizeof(view1.aim)), 0);
  EXPECT_EQ(std::memcmp(after1.up, view1.up, sizeof(view1.up)), 0);
  EXPECT_EQ(after1.cullingMask, view1.cullingMask);
  EXPECT_EQ(valuesOf(*pass_->renderPath(0)), path0);
  // These compare addresses, not contents. The getters hand out pointers into the current path
  // itself, so a pointer kept by a caller is good only while that path lives and would not follow
  // a later selection.
  EXPECT_EQ(pass_->getLightDirection(), pass_->renderPath(1)->lightDirection_);
  EXPECT_EQ(pass_->getLightColor(), pass_->renderPath(1)->lightColor_);
  EXPECT_EQ(pass_->getPreviousViewMatrix(), &pass_->renderPath(1)->views_[0].previousViewMatrix);
  // The field of view and the shadow switches are the pass's own.
  pass_->setFieldOfView(1.1f, 2);
  pass_->setShadowSwitchA(1);
  pass_->setShadowSwitchB(1);
  EXPECT_FLOAT_EQ(pass_->fieldOfView(), 1.1f);
  EXPECT_EQ(pass_->shadowSwitchA(), 1);
  EXPECT_EQ(pass_->shadowSwitchB(), 1);
}

TEST_F(RenderPathTest, WithTheCurrentPathRemovedTheSettersTouchNoPath) {
  ASSERT_EQ(pass_->addRenderPath(device_, true, true), 1);
  ASSERT_EQ(pass_->addRenderPath(device_, true, true), 2);
  ASSERT_TRUE(pass_->selectRenderPath(device_, 1));
  // The removal empties entry 1 without choosing another path, so the current index keeps pointing
  // at an entry with nothing in it.
  ASSERT_TRUE(pass_->removeRenderPath(1));
  const PathValues path0 = valuesOf(*pass_->renderPath(0)), path2 = valuesOf(*pass_->renderPath(2));
  setEverything(*pass_, 3.0f);
  EXPECT_EQ(valuesOf(*pass_->renderPath(0)), path0);
  EXPECT_EQ(valuesOf(*pass_->renderPath(2)), path2);
  // Callers have to allow for null here: the getters don't fall back to path 0 when the current
  // entry is empty.
  EXPECT_EQ(pass_->getLightDirection(), nullptr);
  EXPECT_EQ(pass_->getLightColor(), nullptr);
  EXPECT_EQ(pass_->getPreviousViewMatrix(), nullptr);
  // A render size still sizes the pass and the swap chain; no path keeps it.
  pass_->setHistoryReset(false);
  pass_->setRenderSize(device_, 200, 100);
  EXPECT_EQ(swapChainResizes_, (std::vector<Size>{{200, 100}}));
  // With a path in the current entry the same call raises this flag, as the selection test shows;
  // with none it stays down.
  EXPECT_FALSE(pass_->historyReset());
  EXPECT_EQ(Size(pass_->renderPath(0)->width_, pass_->renderPath(0)->height_), Size(320, 180));
  // The next selection gives the setters a path again; the reused entry is a new path.
  const int32_t id = pass_->addRenderPath(device_, true, true);
  EXPECT_EQ(id, 3);
  ASSERT_TRUE(pass_->selectRenderPath(device_, id));
  setEverything(*pass_, 3.0f);
  // The new path has id 3 but sits in entry 1, and renderPath takes the entry. The 3 expected here
  // is the light word made from base 3.0, not the id.
  EXPECT_EQ(valuesOf(*pass_->renderPath(1)).lightWord, 3);
}

// ---- Lights ------------------------------------------------------------------------------------------------

TEST_F(RenderPathTest, TheLightAddsReachTheManagerWithTheCamerasShadowSwitches) {
  NotingLightManager* lights = pass_->noteLights();
  const float position[4] = {1, 2, 3, 1}, direction[4] = {0, -1, 0, 0}, color[4] = {1, 1, 1, 2}, size[2] = {2, 1};
  float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
  const float endSize[3] = {1, 1, 1}, uv[4] = {0, 0, 1, 1};
  zuTexture* const textures[4] = {};
  const uint32_t textureColors[4] = {};
  void* const models[1] = {nullptr};
  // The priorities all differ, as do the limits where an add has one, and the lights use different
  // mask bits, except that the two point lights share theirs. A mixed-up argument thus shows in
  // the notes. The null textures and model do no harm, since the noting manager doesn't look at
  // them.
  auto addEvery = [&](zuPBRRenderingPass& pass) {
    pass.clearLights();
    pass.addPointLight(position, color, 1, true, 10, 0x1);
    pass.addPointLight(position, color, 1.5f, false, 10, 0x1);
    pass.addHemisphereLight(position, direction, color, 2, true, 11, 0.5f, 0x2);
    pass.addIESLight(transform, color, nullptr, 3, true, 12, 0x4);
    pass.addGamePointLight(position, 4, 1, color, 4, true, 0x8);
    pass.addProjectiveSpotLight(transform, 30, color, nullptr, 5, true, 13, 0x10);
    pass.addSpotLight(position, direction, 0.5f, color, 6, true, 14, 0x20);
    pass.addAreaLight(transform, size, color, 7, true, 15, 0x40);
    pass.addDecalLight(true, transform, size, endSize, uv, 0.1f, textures, textureColors, 8, 0x80, models, 1);
  };
  struct Row {
    bool pointShadows, iesShadows;
    int point, hemisphere, ies;   // the shadow flag each reaches the manager with
  };
  // The first switch governs point and hemisphere lights, the second IES lights only. The flag
  // that arrives is the light's own flag and the switch together: with the point switch on, the
  // first point light casts a shadow and the second, added with false, still does not.
  const std::vector<Row> rows = {{false, false, 0, 0, 0}, {true, false, 1, 1, 0}, {false, true, 0, 0, 1}, {true, true, 1, 1, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.pointShadows) + " " + std::to_string(row.iesShadows));
    lights->calls.clear();
    pass_->setLightShadowSwitches(row.pointShadows, row.iesShadows);
    addEvery(*pass_);
    // The pass's single clearLights reaches the manager as four calls, in this order. The game
    // point, projective, spot and area lights show shadow=1 in all four rows, because neither
    // switch touches them.
    const std::vector<std::string> expected = {
        "clearLights",
        "clearIESLights",
        "clearProjectiveSpotLights",
        "clearDecalLights",
        "addPointLight x=1 priority=1 shadow=" + std::to_string(row.point) + " limit=10 mask=1",
        "addPointLight x=1 priority=1.5 shadow=0 limit=10 mask=1",   // its own flag off stays off
        "addHemiSphereLight x=1 priority=2 shadow=" + std::to_string(row.hemisphere) + " limit=11 mask=2",
        "addIESLight x=5 priority=3 shadow=" + std::to_string(row.ies) + " limit=12 mask=4",
        "addGamePointLight x=1 priority=4 shadow=1 limit=0 mask=8",   // the light's own flag
        "addProjectiveSpotLight x=5 priority=5 shadow=1 limit=13 mask=10",
        "addSpotLight x=1 priority=6 shadow=1 limit=14 mask=20",   // never a rim light from here
        "addAreaLight x=5 priority=7 shadow=1 limit=15 mask=40",
        "addDecalLight oneShot=1 x=5 priority=8 mask=80 models=1",
    };
    EXPECT_EQ(lights->calls, expected);
  }
}

// ---- Other operations ------------------------------------------------------------------------------------

TEST_F(RenderPathTest, MotionBlurQualityTakesZeroToTwo) {
  struct Row {
    uint32_t value;
    uint32_t stored;
    bool refused;
  };
  // The order matters: 1 is the last value accepted, so both refused values must leave 1 in place.
  // 0xFFFFFFFF is what -1 becomes as an unsigned value, and it is refused like 3.
  const std::vector<Row> rows = {{0, 0, false}, {2, 2, false}, {1, 1, false}, {3, 1, true}, {0xFFFFFFFFu, 1, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    CapturedLog log;
    pass_->setMotionBlurQuality(row.value);
    EXPECT_EQ(pass_->motionBlurQuality(), row.stored);
    EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> false"), row.refused ? 1 : 0);
  }
}

TEST_F(RenderPathTest, StatisticsPlaceTheFrameTotalsAroundTheEffectCounts) {
  for (int i = 0; i < 9; ++i) pass_->frameStatistics_[i] = uint32_t(10 + i);
  zuPBRRenderingStatistics record;
  // Fills the record with a pattern that is neither zero nor an expected total, so a word that
  // getStatistics leaves unwritten can't pass for one of the zeros below.
  std::memset(record.values, 0xEE, sizeof(record.values));
  pass_->getStatistics(&record);
  // Frame totals 0 to 4 (10 to 14) go to words 0 to 4, and totals 5 to 8 (15 to 18) to words 6 to
  // 9. Words 5 and 10 are not frame totals and are 0 here.
  const std::vector<uint32_t> expected = {10, 11, 12, 13, 14, 0, 15, 16, 17, 18, 0};
  EXPECT_EQ(std::vector<uint32_t>(record.values, record.values + 11), expected);
  pass_->getStatistics(nullptr);   // ignored
  // Starting from -1 shows that the call really writes its zeros.
  int32_t a = -1, b = -1, c = -1;
  pass_->getEffectStatistics(&a, &b, &c);
  EXPECT_EQ(std::vector<int32_t>({a, b, c}), std::vector<int32_t>({0, 0, 0}));
  EXPECT_EQ(pass_->getToneCurveResolution(), 1024u);
}

TEST_F(RenderPathTest, TheTaskGettersInitialiseTheirSlotOnFirstUse) {
  struct Row {
    const char* what;
    std::function<zuToolkitTask*(PathsPass&, zuDevice*)> run;   // the task answered, or null
    int32_t slot;
  };
  // The last two rows call setters that return nothing. Their null tells the loop to skip the
  // pointer comparison and the second use; the slot's state is checked all the same.
  const std::vector<Row> rows = {
      {"getDenoiseTask", [](PathsPass& p, zuDevice*) { return p.getDenoiseTask(); }, 8},
      {"getFogTask", [](PathsPass& p, zuDevice*) { return p.getFogTask(); }, 16},
      {"getLightShaftTask", [](PathsPass& p, zuDevice*) { return p.getLightShaftTask(); }, 25},
      {"getShadowColorCorrectorTask", [](PathsPass& p, zuDevice*) { return p.getShadowColorCorrectorTask(); }, 30},
      {"getVolumetricFogTask", [](PathsPass& p, zuDevice*) { return p.getVolumetricFogTask(); }, 41},
      {"setToneCurve",
       [](PathsPass& p, zuDevice* d) {
         // Four floats per sample, 4 x 1024 = 4096 in all. The vector is gone when the function
         // returns.
         const std::vector<float> samples(4 * p.getToneCurveResolution(), 0.5f);
         p.setToneCurve(d, samples.data());
         return static_cast<zuToolkitTask*>(nullptr);
       },
       38},
      {"setDepthOfField",
       [](PathsPass& p, zuDevice*) {
         p.setDepthOfField(1, 2.0f, 3.0f, 4.0f, 5.0f);
         return static_cast<zuToolkitTask*>(nullptr);
       },
       10},
  };
  // Starts with the slots that resize has already initialised and grows by one per row. Checking
  // every slot against this list also shows that a call doesn't initialise a task other than its
  // own.
  std::vector<int32_t> initialised = {7, 29, zuPBRRenderingPass::kColorPickerTask};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    zuToolkitTask* slotTask = pass_->task(row.slot);
    ASSERT_NE(slotTask, nullptr);
    EXPECT_FALSE(slotTask->initialized());
    zuToolkitTask* answered = row.run(*pass_, device_);
    if (answered) {
      EXPECT_EQ(answered, slotTask);
    }
    EXPECT_EQ(pass_->task(row.slot), slotTask);
    EXPECT_TRUE(slotTask->initialized());
    // A second use finds it initialised and keeps it.
    if (answered) {
      EXPECT_EQ(row.run(*pass_, device_), slotTask);
    }
    initialised.push_back(row.slot);
    for (int32_t slot = 0; slot < zuPBRRenderingPass::kTaskCount; ++slot)
      EXPECT_EQ(pass_->task(slot)->initialized(),
                std::find(initialised.begin(), initialised.end(), slot) != initialised.end())
          << slot;
  }
}

// The renderer's curve (1024 samples of red, green, blue and alpha) becomes the colour-profile task's
// table whole, uploaded at its next render: a bend as handed in, the identity found as such, and no
// samples a table of zeros.
TEST_F(RenderPathTest, SetToneCurveHandsTheRenderersSamplesToTheColourProfileTable) {
  const uint32_t n = pass_->getToneCurveResolution();
  ASSERT_EQ(n, uint32_t(zuToneCurve::kLutSize));
  // The slot is reached through the base type. The cast gives null if another kind of task sits
  // there, and the assertion stops the test before the pointer is used.
  auto* profile = dynamic_cast<zuToneCurve*>(pass_->task(zuPBRRenderingPass::kToneCurveTask));
  ASSERT_NE(profile, nullptr);
  ASSERT_TRUE(profile->lutMode());
  const struct {
    const char* what;
    float gain;        // each channel's sample i is gain x i / 1023 (0: a table of zeros by null)
    bool identity;
  } cases[] = {{"a bend", 0.6f, false}, {"the identity", 1.0f, true}, {"null", 0.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> samples(4 * size_t(n));
    for (uint32_t i = 0; i < n; ++i) {
      const float v = float(i) / float(n - 1);
      // Green is squared, so it can't be confused with red or blue: for gain 0.6 and i = 512, v is
      // about 0.5005, red and blue about 0.300 and green about 0.150. For the identity, green is
      // then overwritten with v, since a squared channel would not be one.
      samples[4 * i] = c.gain * v, samples[4 * i + 1] = c.gain * v * v, samples[4 * i + 2] = c.gain * v;
      samples[4 * i + 3] = 1.0f;
      if (c.identity) samples[4 * i + 1] = v;
    }
    pass_->setToneCurve(device_, c.gain > 0.0f ? samples.data() : nullptr);
    EXPECT_TRUE(profile->initialized());
    if (c.gain > 0.0f) {
      // The floats are compared exactly: the table must hold the samples as handed in, without
      // scaling or rounding.
      EXPECT_EQ(std::vector<float>(profile->lut(), profile->lut() + 4 * n), samples);
    } else {
      // With null, alpha becomes 0 as well, unlike the 1.0 that the other cases carry in each
      // fourth float.
      EXPECT_EQ(std::vector<float>(profile->lut(), profile->lut() + 4 * n), std::vector<float>(4 * n, 0.0f));
    }
    EXPECT_EQ(profile->identity(), c.identity);
    EXPECT_TRUE(profile->uploadPending());
  }
}

TEST_F(RenderPathTest, TheOutputDepthAndTargetZeroAreTheSetUpsOwn) {
  EXPECT_EQ(pass_->getOutputTexture(device_), pass_->tmpMainBuffer());
  EXPECT_EQ(pass_->getRenderTarget0(), pass_->toolkitResources()->renderTarget(0));
  EXPECT_EQ(pass_->getDepthTexture(), pass_->toolkitResources()->getDefaultTexture(0));
  // The holder lives on the test's stack and the pass keeps only its address, also in its shared
  // resources. It is therefore set back to null below, before the holder goes out of scope and
  // while the pass still exists.
  zuSceneCommonResourceHolder holder;
  pass_->setSceneCommonResources(&holder);
  EXPECT_EQ(pass_->sceneCommonResources(), &holder);
  EXPECT_EQ(pass_->sharedResources().sceneCommonResources, &holder);
  pass_->setSceneCommonResources(nullptr);
  // Without the temporary main buffer (after terminate) the output is the back buffer.
  pass_->terminate();
  // The getters can still be called after terminate. The output falls back to the device's back
  // buffer, while target 0 and the depth texture have no substitute and give null.
  EXPECT_EQ(pass_->getOutputTexture(device_), device_->getBackBufferTexture());
  EXPECT_EQ(pass_->getRenderTarget0(), nullptr);
  EXPECT_EQ(pass_->getDepthTexture(), nullptr);
}

}  // namespace
}  // namespace gfx::testing
