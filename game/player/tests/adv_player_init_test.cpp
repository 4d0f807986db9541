// Initialisation on a temporary data root with a windowless instance on llvmpipe.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/player/tests/adv_player_test_support.h"
#include "game/player/adv_player.h"
#include "game/player/adv_player_clock.h"
#include "game/script/adv_script_engine.h"
#include "zu/tov/instance.h"
#include "zu/zvk/zvk.h"

namespace brisk::game {
namespace {

using testing::AdvLogCapture;
using testing::EngineInstance;
using testing::TempDataRoot;

// Each test gets its own data root, filled before its body runs. The root is a member, so it
// outlives the engine instance and the player, which are locals of the test bodies.
class AdvPlayerInit : public ::testing::Test {
 public:
  void SetUp() override {
    data.installSystemShaders();
    data.installBuiltinImages();
  }
  TempDataRoot data;
};

TEST_F(AdvPlayerInit, ShadersImagesEngineAndBudget) {
  EngineInstance engine(data);
  ASSERT_NE(engine.instance, nullptr);
  // The capture opens before initialize(), because the check for missing shaders further down is
  // about lines written during that call.
  AdvLogCapture log;
  AdvPlayer player;
  player.initialize();
  EXPECT_EQ(player.systemRoot, "ws://data/adv/");
  EXPECT_EQ(player.specRoot, "ws://data_spec/adv/");
  EXPECT_EQ(player.absoluteSpecRoot, (data.root / "data_spec" / "adv").string() + "/");
  ASSERT_NE(player.random, nullptr);
  ASSERT_NE(player.randomRange, nullptr);
  // The built shaders load.
  EXPECT_NE(player.spriteVertexShader.get(), nullptr);
  for (int i = 0; i < 6; ++i) EXPECT_NE(player.spriteShaders[i].get(), nullptr) << i;
  EXPECT_NE(player.compositorVertexShader.get(), nullptr);
  // This count and the loop below work together: 59 entries, with each id from 1 to 59 present,
  // leave no room for any other key.
  EXPECT_EQ(player.fragmentShaders.size(), 59u);
  // Every composition shader is built.
  for (int32_t id = 1; id <= 59; ++id) {
    // The presence of the id is asserted before operator[] is used, since operator[] on a map
    // would insert an empty entry for a missing id.
    ASSERT_EQ(player.fragmentShaders.count(id), 1u) << id;
    EXPECT_NE(player.fragmentShaders[id].get(), nullptr) << id;
  }
  EXPECT_TRUE(log.startingWith("SHADER NOT FOUND: ws://data/adv/sys/").empty());
  EXPECT_EQ(player.findFragmentShader(43), player.fragmentShaders[43].get());
  // An id outside the table falls back to the cross-fade (id 3), with its line.
  EXPECT_EQ(player.findFragmentShader(60), player.fragmentShaders[3].get());
  EXPECT_EQ(log.count(400, "not found fragment shader: 60\n"), 1);
  // The size is taken again after the lookup of 60, to show that the fallback did not store an
  // entry under that id.
  EXPECT_EQ(player.fragmentShaders.size(), 59u);
  // Built-in images.
  ASSERT_EQ(player.builtinImages.size(), 3u);
  // The images may become ready only after initialize() has returned. The wait is bounded at 2000
  // sleeps of 10 ms, about 20 s, after which the checks below fail instead of the test hanging.
  for (int i = 0; i < 2000 && !player.areBuiltinImagesReady(); ++i) advClock().sleepTicks(10 * kAdvTicksPerMillisecond);
  for (const char* name : {"__error__", "__error_bg__", "__white__"}) {
    ASSERT_TRUE(player.builtinImages[name]) << name;
    EXPECT_TRUE(player.builtinImages[name]->isReady()) << name;
  }
  EXPECT_NE(player.getWhiteTexture(), nullptr);
  EXPECT_NE(player.getErrorTexture(true), player.getErrorTexture(false));
  EXPECT_EQ(player.findImageSource("not loaded", true), player.builtinImages["__error_bg__"].get());
  // Engine, handlers, target, lanes and textures.
  ASSERT_NE(player.scriptEngine, nullptr);
  EXPECT_EQ(player.scriptEngine->commands.size(), 76u);
  // The target must be the very swapchain texture of the instance created above, not merely one of
  // the same size.
  EXPECT_EQ(player.renderTarget, zvkGetSwapchainTexture(tovGetDrawHandle(engine.instance)));
  EXPECT_EQ(player.getScreenWidth(), 1280);
  EXPECT_EQ(player.getScreenHeight(), 720);
  EXPECT_TRUE(player.laneResolver);
  for (const AdvTexture& texture : player.sharedRenderTextures) EXPECT_NE(texture.get(), nullptr);
  // 320 is a quarter of the 1280 screen width checked above.
  EXPECT_EQ(zvkGetTextureDesc(player.sharedRenderTextures[2].get())->extent.width, 320u);
  EXPECT_NE(player.extraRenderTexture.get(), nullptr);
  EXPECT_FALSE(player.lowResolution);
  EXPECT_EQ(player.textureFailures, 0);
  EXPECT_GT(player.memoryBudget, 0);
  // finalize() runs while the engine instance still exists; as locals, the player and then the
  // instance are destroyed after it.
  player.finalize();
}

TEST_F(AdvPlayerInit, SinksWriteTextsUnchangedAndCallbacksWaitForTheirHooks) {
  EngineInstance engine(data);
  AdvLogCapture log;
  AdvPlayer player;
  player.initialize();
  // The percent signs would be altered if the sink took the text as a format string, so the same
  // characters must come back.
  player.scriptEngine->errorSink("100%d done %s");
  player.scriptEngine->infoSink("info");
  player.scriptEngine->debugSink(std::string(2000, 'x').c_str());
  EXPECT_EQ(log.count(300, "100%d done %s"), 1);
  EXPECT_EQ(log.count(200, "info"), 1);
  // The 2000 characters sent to the debug sink arrive as a line of 1023.
  EXPECT_EQ(log.count(100, std::string(1023, 'x')), 1);
  player.scriptEngine->notifyBackground("sky");  // no hook yet: nothing happens
  // The hooks hold this vector by reference, so it has to live until the last notification has
  // been made.
  std::vector<std::string> seen;
  player.backgroundHook = [&seen](const std::string& image) { seen.push_back("bg " + image); };
  player.characterHook = [&seen](const std::string& image) { seen.push_back("chara " + image); };
  player.scriptEngine->notifyBackground("sky");
  player.scriptEngine->notifyCharacter("face");
  EXPECT_EQ(seen, (std::vector<std::string>{"bg sky", "chara face"}));
  player.finalize();
}

TEST_F(AdvPlayerInit, ScriptListRows) {
  // The files are written before initialize(), which builds the list.
  data.write("data_spec/adv/game/scr/a.xml", "<node/>");
  data.write("data_spec/adv/game/scr/b.xml", "<node/>");
  // Names that begin with two underscores are left out, with or without the closing pair.
  data.write("data_spec/adv/game/scr/__system__.xml", "<node/>");
  data.write("data_spec/adv/game/scr/__other.xml", "<node/>");
  // The extension is matched exactly and in lower case, so neither C.XML nor d.xmlx counts.
  data.write("data_spec/adv/game/scr/C.XML", "<node/>");
  data.write("data_spec/adv/game/scr/d.xmlx", "<node/>");
  data.write("data_spec/adv/game/scr/.hidden.xml", "<node/>");
  data.write("data_spec/adv/game/scr/xml", "<node/>");
  data.write("data_spec/adv/extra/scr/z.xml", "<node/>");
  // A script is listed only from a scr directory, so this file and the one directly under the root
  // are absent from the result.
  data.write("data_spec/adv/noscr/other/y.xml", "<node/>");
  data.write("data_spec/adv/file.xml", "<node/>");
  EngineInstance engine(data);
  AdvPlayer player;
  player.initialize();
  // The paths are relative to the spec root, and the order is compared too: extra comes first
  // although it was written after the game files.
  EXPECT_EQ(player.scriptFiles, (std::vector<std::string>{"extra/scr/z.xml", "game/scr/a.xml", "game/scr/b.xml"}));
  player.finalize();
}

TEST_F(AdvPlayerInit, WithoutADeviceTheBudgetIsZero) {
  AdvPlayer player;
  AdvLogCapture log;
  player.initialize();  // no engine instance at all
  EXPECT_EQ(player.memoryBudget, 0);
  EXPECT_NE(player.scriptEngine, nullptr);
  // The table keeps its 59 entries without a device. Only the number is checked here, not whether
  // the entries hold shaders.
  EXPECT_EQ(player.fragmentShaders.size(), 59u);
  player.finalize();
}

}  // namespace
}  // namespace brisk::game
