// Resource handlers: what a command's preparation requests and what its readiness questions answer,
// over sources that are ready at once, failed, or still queued.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "game/player/tests/adv_player_test_support.h"
#include "game/player/adv_player.h"
#include "game/script/adv_handler_call.h"
#include "game/script/adv_script_engine.h"
#include "game/script/image_commands.h"

namespace brisk::game {
namespace {

using testing::AdvLogCapture;
using testing::TempDataRoot;

// Handlers are called directly on a player that has just the parts SetUp gives it. A test builds a
// command from a script body, passes it with an adv_call argument struct to a load_ or is_loaded_
// handler, then reads the player's queues, maps and log. No loader runs here, so a queued path
// stays queued until the test itself moves it to loadedImages.
class AdvResourceHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    player.scriptEngine = std::make_unique<AdvScriptEngine>();
    player.specRoot = player.absoluteSpecRoot = data.spec();
    // The image put in place of a failed load; ImageReadiness compares pointers against this very
    // entry.
    player.builtinImages["__error__"] = testing::readySource();
    // Puts game/scr on disk. Built paths such as game/scr/../chr/hero pass through that folder,
    // and POSIX resolves the ".." only if it exists.
    data.write("data_spec/adv/game/scr/a.xml", "<node/>");
  }
  // The first command of a script of the given body.
  ScenarioCommand* command(const std::string& body) {
    // The fixture holds the root because the returned command is a raw pointer into its tree. The
    // next call replaces the root, so treat a command from an earlier call as gone.
    root = player.scriptEngine->loadScript("game/scr/a.xml", ("<node>" + body + "</node>").c_str());
    ScenarioCommand* first = root ? root->getFirstChild() : nullptr;
    // Nothing runs the script here, so the attributes are read by hand before a handler needs
    // them. A script that fails to load, or an empty body, gives null.
    if (first) first->readParameters();
    return first;
  }
  std::string png(const std::string& relative) { return data.writePng("data_spec/adv/" + relative); }

  // Members are destroyed in reverse order: the root first, then the player, and the data folder
  // last.
  TempDataRoot data;
  AdvPlayer player;
  std::shared_ptr<ScenarioCommand> root;
};

TEST_F(AdvResourceHandlers, ImageReadiness) {
  ScenarioCommand* bg = command(R"(<bg id="room"/>)");
  // The queue, the pending loads and the loaded images are all keyed by this full path, while the
  // handler gets the bare name "room" and builds the path from the command.
  const std::string room = player.buildBackgroundPath(bg, "room");
  AdvLogCapture log;
  struct Case {
    const char* label;
    std::function<void()> arrange;
    bool ready;
  };
  // An image holds a command up while it is queued or pending. One in none of the three containers
  // counts as ready, since no load is under way that could end the wait.
  const Case cases[] = {
      {"queued", [&] { player.imageRequests.push_back(room); }, false},
      {"pending", [&] { player.pendingLoads[room]; }, false},
      {"loaded", [&] { player.loadedImages[room] = testing::readySource(); }, true},
      {"requested by nobody", [] {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    player.imageRequests.clear();
    player.pendingLoads.clear();
    player.loadedImages.clear();
    c.arrange();
    // Starts as not ready, so the rows that expect true pass only if the handler writes its
    // answer.
    adv_call::NameQuery query{"room", false};
    player.is_loaded_bg(bg, &query);
    EXPECT_EQ(query.ready, c.ready);
  }
  // Not requested: ready, and said at every question.
  EXPECT_TRUE(player.isImageReady(room));
  // Two lines: one from the last row of the table, asked through is_loaded_bg, and one from the
  // direct question just above. The log was opened before the loop, so it holds both.
  EXPECT_EQ(log.count(400, "TEXTURE NOT FOUND: " + room), 2);
  // A failed load: ready, said once, and the path draws the error image from then on.
  AdvRef<AdvImageSource> failed = testing::failedSource();
  // The test keeps its own reference, because the question below replaces the map entry and the
  // failed source must still be there to compare.
  player.loadedImages[room] = failed;
  EXPECT_TRUE(player.isImageReady(room));
  EXPECT_EQ(log.count(400, "FAILED TO LOAD TEXTURE: " + room), 1);
  // Asking has side effects: the map entry now points to the error image, and the failed source
  // has moved to releaseList under the same path.
  EXPECT_EQ(player.loadedImages[room].get(), player.builtinImages["__error__"].get());
  EXPECT_EQ(player.releaseList[room].get(), failed.get());
  // The second question finds the error image under the path, so the failure count stays at 1.
  EXPECT_TRUE(player.isImageReady(room));
  EXPECT_EQ(log.count(400, "FAILED TO LOAD TEXTURE: " + room), 1);
}

TEST_F(AdvResourceHandlers, ACharacterIsReadyWhenEachNamedImageIs) {
  for (const char* name : {"hero", "hero_eye", "hero_mouth"}) png(std::string("game/chr/") + name + ".png");
  auto* chara = dynamic_cast<CharaCommand*>(
      command(R"(<chara id="c" img_base="hero" img_face="" img_eye_base="hero_eye" img_mouth="hero_mouth"/>)"));
  ASSERT_NE(chara, nullptr);
  // The request queues each named image once (an empty face asks for nothing).
  adv_call::Command request{chara};
  player.load_chara(chara, &request);
  // Three of the four image attributes carry a name: hero, hero_eye and hero_mouth.
  ASSERT_EQ(player.imageRequests.size(), 3u);
  adv_call::CommandQuery query{chara, false};
  player.is_loaded_chara(chara, &query);
  EXPECT_FALSE(query.ready);
  // Stands in for the loader: each queued path gets a ready source, then the queue is emptied.
  for (const std::string& path : std::deque<std::string>(player.imageRequests)) player.loadedImages[path] = testing::readySource();
  player.imageRequests.clear();
  player.is_loaded_chara(chara, &query);
  EXPECT_TRUE(query.ready);
}

TEST_F(AdvResourceHandlers, IgnoreMipmapReadsOnlyTheBaseDescription) {
  png("game/chr/hero.png");
  for (const char* side : {"hero.xml", "hero!1.xml", "hero!2.xml", "hero!3.xml"}) {
    data.write(std::string("data_spec/adv/game/chr/") + side, R"(<sprite center_x="1"/>)");
  }
  // Sprite parameters are looked up by the path text as built from the script's folder, so the
  // "scr/.." must stay in the key.
  const std::string base = data.spec() + "game/scr/../chr/hero";
  struct Case {
    const char* body;
    int variantsRead;
  };
  const Case cases[] = {
      {R"(<chara id="c" img_base="hero" ignore_mipmap="true"/>)", 0},
      {R"(<chara id="c" img_base="hero"/>)", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // A fresh engine for each row, so descriptions read for one row are not counted in the next.
    player.scriptEngine = std::make_unique<AdvScriptEngine>();
    auto* chara = dynamic_cast<CharaCommand*>(command(c.body));
    ASSERT_NE(chara, nullptr);
    player.requestCharaImage(chara, "hero");
    // The description comes from hero.xml but is filed under the path of its image, hero.png.
    EXPECT_NE(player.scriptEngine->findSpriteParams(base + ".png"), nullptr);
    int read = 0;
    // Each comparison adds 0 or 1: the row with ignore_mipmap ends at 0, the other at 3 for !1, !2
    // and !3.
    for (const char* variant : {"!1.png", "!2.png", "!3.png"}) read += player.scriptEngine->findSpriteParams(base + variant) != nullptr;
    EXPECT_EQ(read, c.variantsRead);
  }
}

TEST_F(AdvResourceHandlers, DescriptionsAreReadOnceByName) {
  ScenarioCommand* node = command(R"(<wait time="1"/>)");
  data.write("data_spec/adv/game/scr/../anim/walk.xml", R"(<anim channel="0"/>)");
  AdvLogCapture log;
  adv_call::Name walk{"walk"};
  player.load_animation(node, &walk);
  EXPECT_NE(player.scriptEngine->findAnimation("walk"), nullptr);
  // Known now: the file is not read again (it is gone; reading it would fail).
  std::filesystem::remove(data.spec() + "game/anim/walk.xml");
  player.load_animation(node, &walk);
  // Covers both loads: the first found its file and the second did not go back to the disk, as a
  // failed read would have left a line.
  EXPECT_TRUE(log.lines.empty());
  // One unknown name goes to three handlers; each builds a path of its own kind and reports it in
  // its own words.
  adv_call::Name missing{"none"};
  player.load_animation(node, &missing);
  player.load_light(node, &missing);
  player.load_voice_info(node, &missing);
  EXPECT_EQ(log.count(400, "FAILED TO LOAD ANIMATION: " + player.buildAnimationPath(node, "none")), 1);
  EXPECT_EQ(log.count(400, "FAILED TO LOAD LIGHT: " + player.buildLightPath(node, "none")), 1);
  EXPECT_EQ(log.count(400, "FAILED TO LOAD VOICE INFO: " + player.buildVoiceInfoPath(node, "none")), 1);
}

TEST_F(AdvResourceHandlers, OtherKindsAndTheirMissingDescriptions) {
  AdvLogCapture log;
  // A radar without a shadow is ready at once; with one it waits for its image.
  ScenarioCommand* radar = command(R"(<hud_radar_setup os="a"/>)");
  adv_call::CommandQuery query{radar, false};
  player.is_loaded_hud_radar(radar, &query);
  EXPECT_TRUE(query.ready);
  radar = command(R"(<hud_radar_setup os="a" shadow="dark"/>)");
  adv_call::Command request{radar};
  player.load_hud_radar(radar, &request);
  ASSERT_EQ(player.imageRequests.size(), 1u);
  EXPECT_EQ(player.imageRequests.front(), player.buildHudImagePath(radar, "dark"));
  // A new query, because the first one already holds true and names the earlier command.
  adv_call::CommandQuery shadowed{radar, false};
  player.is_loaded_hud_radar(radar, &shadowed);
  EXPECT_FALSE(shadowed.ready);
  // Patterns and particles by name; a staff roll nobody wrote is ready, with its line.
  player.imageRequests.clear();
  ScenarioCommand* node = command(R"(<wait time="1"/>)");
  adv_call::Name wipe{"wipe"};
  // The same name gives two different paths, one per kind, queued in the order of the calls.
  player.load_pattern(node, &wipe);
  player.load_particle(node, &wipe);
  EXPECT_EQ(std::vector<std::string>(player.imageRequests.begin(), player.imageRequests.end()),
            (std::vector<std::string>{player.buildPatternPath(node, "wipe"), player.buildParticlePath(node, "wipe")}));
  adv_call::NameQuery roll{"end", false};
  player.is_loaded_staffroll(node, &roll);
  EXPECT_TRUE(roll.ready);
  EXPECT_EQ(log.count(400, "STAFFROLL NOT FOUND: end"), 1);
}

TEST_F(AdvResourceHandlers, TheLookAheadCollectsTheImagesOfEachKind) {
  struct Case {
    const char* body;
    // Expected paths are computed from the command under test, since the builders start from its
    // script's folder.
    std::function<std::set<std::string>(ScenarioCommand*)> expected;
  };
  // The chara row expects two paths although img_base is empty: the base is collected even without
  // a name. effect_breath and shooting_env name no image in their attributes, so theirs come under
  // the fixed names "breath" and "glarebullet".
  const Case cases[] = {
      {R"(<bg id="room"/>)", [&](ScenarioCommand* c) { return std::set<std::string>{player.buildBackgroundPath(c, "room")}; }},
      {R"(<chara id="c" img_base="" img_eye_base="eye"/>)",
       [&](ScenarioCommand* c) {
         auto* chara = dynamic_cast<CharaCommand*>(c);
         return std::set<std::string>{player.buildCharaPath(chara, "", nullptr), player.buildCharaPath(chara, "eye", nullptr)};
       }},
      {R"(<particle id="p" img_particle="spark"/>)", [&](ScenarioCommand* c) { return std::set<std::string>{player.buildParticlePath(c, "spark")}; }},
      {R"(<effect_breath id="b"/>)", [&](ScenarioCommand* c) { return std::set<std::string>{player.buildParticlePath(c, "breath")}; }},
      {R"(<shooting_env/>)", [&](ScenarioCommand* c) { return std::set<std::string>{player.buildParticlePath(c, "glarebullet")}; }},
      {R"(<hud_radar_setup os="a" shadow="dark"/>)", [&](ScenarioCommand* c) { return std::set<std::string>{player.buildHudImagePath(c, "dark")}; }},
      {R"(<wait time="1"/>)", [](ScenarioCommand*) { return std::set<std::string>{}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    ScenarioCommand* node = command(c.body);
    ASSERT_NE(node, nullptr);
    std::set<std::string> paths;
    player.collectImagePaths(paths, node);
    EXPECT_EQ(paths, c.expected(node));
  }
}

// A HUD description beside the script: a layout with an image, a part without one and one whose name
// leaves the HUD folder, a weapon with three images, a status and an armor.
constexpr const char* kHudFile = R"(<hud>
  <statuses><status id="mech"><part id="head" image="st_head"/><part id="base" image="st_base"/></status></statuses>
  <armors><armor id="heavy"><part id="body" image="ar_body"/></armor></armors>
  <os id="main">
    <part id="gauge" image="gauge"/><part id="label"/><part id="escape" image="../../secret"/>
    <weapons><weapon id="36mm" l_val="l36" r_val="r36" l_emp="l36e"/></weapons>
  </os>
</hud>)";

TEST_F(AdvResourceHandlers, HudSetupsRequestAndAwaitTheImagesOfTheirEntries) {
  data.write("data_spec/adv/game/hud/hud.xml", kHudFile);
  AdvLogCapture log;
  struct Case {
    const char* body;
    // The load and readiness handlers the command raises after those of its "os".
    void (AdvPlayer::*load)(ScenarioCommand*, void*);
    // Both pointers are null for a command that has nothing to ask for beyond its "os".
    void (AdvPlayer::*isLoaded)(ScenarioCommand*, void*);
    // A vector, because the order of the requests is checked too; the collected paths below are
    // compared as a set.
    std::vector<std::string> requested;
    std::set<std::string> collected;
  };
  // The layout "main" yields just "gauge": "label" has no image and "escape" is refused. In the
  // status row st_base comes before st_head, though the file lists the head first. In the weapon
  // row r0 and l0 both name 36mm, yet its three images are requested once, and r1="none" adds
  // nothing.
  const Case cases[] = {
      {R"(<hud_option_setup os="main"/>)", nullptr, nullptr, {"gauge"}, {"gauge"}},
      {R"(<hud_status_setup os="main" regi="mech" armor="heavy"/>)", &AdvPlayer::load_hud_status,
       &AdvPlayer::is_loaded_hud_status, {"gauge", "st_base", "st_head", "ar_body"},
       {"st_base", "st_head", "ar_body", "gauge"}},
      {R"(<hud_weapon_setup os="main" r0="36mm" l0="36mm" r1="none"/>)", &AdvPlayer::load_hud_weapon,
       &AdvPlayer::is_loaded_hud_weapon, {"gauge", "l36", "r36", "l36e"}, {"l36", "r36", "l36e"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    player.imageRequests.clear();
    // The rows share "gauge"; left loaded from the row before, it would no longer have to be
    // requested and awaited.
    player.loadedImages.clear();
    ScenarioCommand* node = command(c.body);
    ASSERT_NE(node, nullptr);
    const auto hudPaths = [&](const auto& names) {
      std::vector<std::string> paths;
      for (const std::string& name : names) paths.push_back(player.buildHudImagePath(node, name));
      return paths;
    };
    adv_call::Name os{"main"};
    adv_call::Command own{node};
    // The "os" handler goes first, which is why "gauge" leads each list of requests.
    player.load_hud_os(node, &os);
    if (c.load) (player.*c.load)(node, &own);
    const std::vector<std::string> requests(player.imageRequests.begin(), player.imageRequests.end());
    EXPECT_EQ(requests, hudPaths(c.requested));
    const auto ready = [&] {
      adv_call::NameQuery osQuery{"main", false};
      player.is_loaded_hud_os(node, &osQuery);
      adv_call::CommandQuery ownQuery{node, false};
      if (c.isLoaded) (player.*c.isLoaded)(node, &ownQuery);
      // The command is ready when both answers are true. Without a handler of its own, ownQuery
      // stays false and has to be left out.
      return osQuery.ready && (!c.isLoaded || ownQuery.ready);
    };
    EXPECT_FALSE(ready());
    for (const std::string& path : requests) player.loadedImages[path] = testing::readySource();
    player.imageRequests.clear();
    EXPECT_TRUE(ready());
    std::set<std::string> paths;
    player.collectImagePaths(paths, node);
    const std::vector<std::string> collected = hudPaths(c.collected);
    EXPECT_EQ(paths, std::set<std::string>(collected.begin(), collected.end()));
  }
  // The name that leaves the HUD folder is never a path: it answers as missing.
  EXPECT_GE(log.count(400, "refused resource name <../../secret>"), 1);
  // No lookup in any row reported a missing entry, not even for the weapon slot set to "none".
  EXPECT_TRUE(log.startingWith("HUD").empty());
}

TEST_F(AdvResourceHandlers, HudLookupsSayWhatTheyMiss) {
  const std::string file = data.write("data_spec/adv/game/hud/hud.xml", kHudFile);
  ScenarioCommand* node = command(R"(<hud_option_setup os="main"/>)");
  const std::string path = player.buildHudLayoutPath(node);
  AdvLogCapture log;
  // findHud searches what has been read and does not open the file, so it returns null here
  // although hud.xml is on disk. loadHud does the reading.
  EXPECT_EQ(player.findHud(node), nullptr) << "looked up, not read";
  EXPECT_EQ(log.count(400, "HUD NOT FOUND: " + path), 1);
  ASSERT_NE(player.loadHud(path), nullptr);
  // Read once: the file is not read again.
  std::filesystem::remove(file);
  EXPECT_NE(player.loadHud(path), nullptr);
  EXPECT_NE(player.findHudOs(node, "main", nullptr), nullptr);
  EXPECT_NE(player.findHudWeapon(node, "main", "36mm", nullptr), nullptr);
  EXPECT_EQ(player.findHudArmor(node, "", nullptr), nullptr);
  // The one line is "HUD NOT FOUND" from the lookup before loadHud.
  EXPECT_EQ(log.lines.size(), 1u) << "found entries and an empty armor name say nothing";
  struct Row {
    // The finders return different types; const void* lets one table hold them all.
    std::function<const void*()> find;
    const char* line;
  };
  const Row rows[] = {
      {[&] { return player.findHudOs(node, "none", nullptr); }, "HUD OS NOT FOUND: none"},
      {[&] { return player.findHudStatus(node, "none", nullptr); }, "HUD STATUS NOT FOUND: none"},
      {[&] { return player.findHudArmor(node, "none", nullptr); }, "HUD ARMOR NOT FOUND: none"},
      {[&] { return player.findHudWeapon(node, "main", "none", nullptr); }, "HUD WEAPON NOT FOUND: none"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    // Cleared for each row, so the comparison below proves that the miss leaves exactly one line.
    log.lines.clear();
    EXPECT_EQ(row.find(), nullptr);
    EXPECT_EQ(log.lines, (std::vector<std::pair<int32_t, std::string>>{{400, row.line}}));
  }
  // A missing layout or description holds no command up.
  adv_call::NameQuery query{"none", false};
  player.is_loaded_hud_os(node, &query);
  EXPECT_TRUE(query.ready);
  // The new engine has read no HUD, and the file was removed above, so from here on the layout
  // cannot be found at all.
  player.scriptEngine = std::make_unique<AdvScriptEngine>();
  // The command is built again for the new engine; its script has the same name, so the path
  // computed earlier still fits the log line checked at the end.
  node = command(R"(<hud_weapon_setup os="main" r0="36mm"/>)");
  log.lines.clear();
  adv_call::Name os{"main"};
  adv_call::Command own{node};
  player.imageRequests.clear();
  player.load_hud_os(node, &os);
  player.load_hud_weapon(node, &own);
  EXPECT_TRUE(player.imageRequests.empty());
  adv_call::CommandQuery weapons{node, false};
  player.is_loaded_hud_weapon(node, &weapons);
  // With no layout there are no images to wait for, so the answer is ready and the script can go
  // on.
  EXPECT_TRUE(weapons.ready);
  EXPECT_GE(log.count(400, "HUD NOT FOUND: " + path), 1);
}

}  // namespace
}  // namespace brisk::game
