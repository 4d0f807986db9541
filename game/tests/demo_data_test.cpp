// The demo's data root as the program gets it (bin/boot.dat unpacked; the build's tree and list in
// build/demo_data): the archive holds the whole tree, the scripts load through the scenario engine, every file they name is there,
// the text packs cover the localised script, each voice's lip-sync table follows its sound, and the
// player plays every branch through the scene jump to the end.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <png.h>
#include <utf8.h>

#include "mkmedia/src/sound/kwd/kwdcontainer.h"
#include "mkmedia/tests/soundtest_support.h"
#include "game/app/textmanager.h"
#include "brisk/common/archivelist.h"
#include "brisk/common/filearchiver.h"
#include "game/dataspec/adv_scene_specs.h"
#include "game/dataspec/adv_sound_specs.h"
#include "game/tests/language_support.h"
#include "game/player/adv_player.h"
#include "game/player/adv_player_clock.h"
#include "game/player/tests/adv_player_demo_support.h"
#include "game/player/tests/adv_player_test_support.h"
#include "platform/tests/test_support.h"
#include "platform/os/process.h"
#include "qel_build_paths.h"
#include "game/script/adv_script_engine.h"
#include "game/script/flow_commands.h"
#include "game/script/image_commands.h"
#include "game/script/message_commands.h"
#include "game/script/scene_commands.h"
#include "game/script/sound_commands.h"
#include "game/script/timing_commands.h"
#include "game/tools/image_writer.h"
#include "game/tools/voice_writer.h"
#include "game/scene/chara/adv_chara.h"
#include "game/scene/draw/adv_image_player.h"
#include "game/scene/draw/adv_image_source.h"
#include "game/scene/draw/adv_lane_resolver.h"
#include "game/scene/timeline/adv_timeline_scene.h"
#include "game/timeline/adv_timeline.h"

namespace brisk::game {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// boot.dat unpacked once for the test program, as the program unpacks it: the tests read what the
// game gets, never a file the build folder kept from an earlier build.
struct UnpackedDemo {
  UnpackedDemo() : root(fs::temp_directory_path() / ("demo_data_" + std::to_string(getpid()))) {
    fs::remove_all(root);
    fs::create_directories(root);
    const std::string archive = readAll(DEMO_BOOT_DAT);
    result = common::FileArchiver().unpackFromMemory(archive.data(), archive.size(), root.c_str(), 0700);
  }
  ~UnpackedDemo() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  fs::path root;
  int result = -1;
};

const UnpackedDemo& unpacked() {
  static const UnpackedDemo demo;
  return demo;
}
fs::path assets() { return unpacked().root / "root" / "assets"; }
fs::path adv() { return assets() / "data_spec" / "adv"; }
// The demo's scenario folder: its configuration, scripts and media.
fs::path scenario() { return adv() / "demo"; }

nlohmann::json readJson(const fs::path& path) {
  return nlohmann::json::parse(readAll(path), nullptr, false);
}

// The scripts of the demo, by the names the player gives them (relative to data_spec/adv), and their
// files, the system script first. The game reads the localised copies (texts named by id), each under
// the name of the script it stands for, with the system script of its language: the Japanese one, or
// in English __system___en.xml (its own name).
using ScriptFiles = std::vector<std::pair<std::string, std::string>>;
const ScriptFiles kScripts = {{"demo/scr/__system__.xml", "demo/scr/__system__.xml"},
                              {"demo/scr/demo01.xml", "demo/scr/demo01.xml"},
                              {"demo/scr/shooting.xml", "demo/scr/shooting.xml"},
                              {"demo/scr/demo02.xml", "demo/scr/demo02.xml"}};
const ScriptFiles kLocalized = {{"demo/scr/__system___en.xml", "demo/scr/__system___en.xml"},
                                {"demo/scr/demo01.xml", "demo/scr/localized/demo01.xml"},
                                {"demo/scr/shooting.xml", "demo/scr/localized/shooting.xml"},
                                {"demo/scr/demo02.xml", "demo/scr/localized/demo02.xml"}};

// Every script loaded into one engine (its own, or the one given), with what its sinks reported.
struct LoadedScripts {
  explicit LoadedScripts(const ScriptFiles& files = kScripts, AdvScriptEngine* into = nullptr) {
    AdvScriptEngine& engine = into ? *into : own;
    engine.setErrorSink([this](const char* text) { errors.push_back(text); });
    for (const auto& [name, file] : files) roots[name] = engine.loadScript(name, readAll(adv() / file).c_str());
  }
  // Each node of a script in document order, its attributes read as the engine reads them before
  // the node runs.
  void walk(const std::string& name, const std::function<void(ScenarioCommand&)>& visit) const {
    for (ScenarioCommand* node = roots.at(name).get(); node; node = node->nextInDocument()) {
      node->readParameters();
      visit(*node);
    }
  }
  std::set<std::string> labels(const std::string& name) const {
    std::set<std::string> found;
    walk(name, [&](ScenarioCommand& node) {
      if (!node.label.empty()) found.insert(node.label);
    });
    return found;
  }

  AdvScriptEngine own;
  std::map<std::string, std::shared_ptr<ScenarioCommand>> roots;
  std::vector<std::string> errors;
};

TEST(DemoData, TheArchiveHoldsTheWholeTreeAndWhatTheGameReadsByName) {
  std::vector<common::ArchiveWriterEntry> entries;
  std::string error;
  ASSERT_TRUE(common::readArchiveList(readAll(fs::path(DEMO_DATA_DIR) / "boot.list"), entries, error)) << error;

  // boot.dat unpacks to exactly the listed files, byte for byte.
  ASSERT_GE(unpacked().result, 0);
  std::set<std::string> names;
  for (const common::ArchiveWriterEntry& entry : entries) {
    SCOPED_TRACE(entry.name);
    names.insert(entry.name);
    EXPECT_EQ(readAll(unpacked().root / entry.name), entry.data);
    EXPECT_FALSE(entry.data.empty());
  }
  size_t files = 0;
  for (const auto& item : fs::recursive_directory_iterator(unpacked().root)) files += item.is_regular_file();
  EXPECT_EQ(files, entries.size());

  // The files the game and the player open by fixed names.
  const char* const kFixed[] = {
      "data_spec/config.json", "data_spec/gallery/gallery.json", "data_spec/bgm/title.kwd",
      "data_spec/adv/scenejump.json", "data_spec/adv/scenecenter.json", "data_spec/adv/demo/config.xml",
      "data_spec/adv/demo/scr/__system__.xml", "data_spec/adv/demo/scr/__system___en.xml",
      "data_spec/adv/demo/scr/localized/__speakers__.zupack",
      "data_spec/adv/demo/scr/localized/__staffroll__.zupack", "data/zpk/uistring.zpk", "data/locale/en/zpk/uistring.zpk", "data/se/cancel.kwd",
      "data/se/enter01.kwd", "data/se/enter02.kwd", "data/se/listrotation.kwd", "data/se/menu.kwd",
      "data/se/window.kwd", "data/adv/sys/sprite.dx11.vso", "data/adv/sys/sprite.dx11.pso",
      "data/adv/sys/compositor.dx11.vso", "data/adv/sys/compositor_crossfade.dx11.pso", "data/adv/sys/error.png",
      "data/adv/sys/bgnotfound.png", "data/adv/sys/white.png", "data/gui/font/Font.cfg",
      "data/gui/font/prohibited.xml", "data/gui/frame/fade.xml", "data/gui/frame/boot.xml", "data/gui/frame/title.xml",
      "data/gui/frame/adv_msg_wnd.xml",
      "data/gui/font/ipag.ttf", "data/gui/font/ipam.ttf", "data/gui/font/IPA_Font_License.txt"};
  for (const char* path : kFixed) EXPECT_TRUE(names.count(std::string("root/assets/") + path)) << path;
  EXPECT_NE(readAll(assets() / "data/gui/font/IPA_Font_License.txt").find("IPAフォントライセンスv1.0"), std::string::npos);
}

TEST(DemoData, ScriptsLoadThroughTheScenarioEngineInTheShapeThePlayRelies) {
  for (const ScriptFiles& files : {kScripts, kLocalized}) {
    LoadedScripts loaded(files);
    for (const auto& [name, file] : files) EXPECT_TRUE(loaded.roots[name]) << file;
    EXPECT_TRUE(loaded.errors.empty()) << loaded.errors.front();
  }
  LoadedScripts scripts;

  // demo01: speakers, the ruby, the three control codes, voices, a wait and the call of its three
  // answers, which the system script holds in each language: the same choices in the same order.
  std::vector<MessageCommand*> messages;
  std::set<std::string> calls;
  int waits = 0;
  scripts.walk("demo/scr/demo01.xml", [&](ScenarioCommand& node) {
    if (auto* message = dynamic_cast<MessageCommand*>(&node)) messages.push_back(message);
    if (auto* call = dynamic_cast<CallCommand*>(&node)) calls.insert(call->id);
    waits += std::string_view(node.getName()) == "wait";
  });
  EXPECT_TRUE(calls.count("demo01_choice"));
  LoadedScripts english(kLocalized);
  std::vector<std::string> choices[2], texts[2];
  for (int i = 0; i < 2; ++i) {
    const LoadedScripts& loaded = i == 0 ? scripts : english;
    loaded.walk(i == 0 ? "demo/scr/__system__.xml" : "demo/scr/__system___en.xml", [&](ScenarioCommand& node) {
      if (auto* item = dynamic_cast<BranchItemCommand*>(&node)) {
        choices[i].push_back(item->select_id);
        texts[i].push_back(item->text);
      }
    });
  }
  EXPECT_EQ(choices[0], (std::vector<std::string>{"choice_wait", "choice_umbrella", "choice_run"}));
  EXPECT_EQ(choices[1], choices[0]);
  EXPECT_EQ(texts[0], (std::vector<std::string>{"ここで待つ", "傘を探す", "走って帰る"}));
  EXPECT_EQ(texts[1], (std::vector<std::string>{"Wait here", "Look for an umbrella", "Run home"}));
  ASSERT_FALSE(messages.empty());
  const MessageCommand& first = *messages.front();
  EXPECT_EQ(first.line, 13);
  EXPECT_FALSE(first.speaker[0].empty());
  EXPECT_FALSE(first.voice[0].empty());
  EXPECT_EQ(first.ruby[0], "漢字:かんじ");
  EXPECT_NE(first.text[0].find("漢字"), std::string::npos);
  EXPECT_NE(first.text[0].find("\\k"), std::string::npos);
  auto anyText = [&](const char* code) {
    return std::any_of(messages.begin(), messages.end(),
                       [&](MessageCommand* m) { return m->text[0].find(code) != std::string::npos; });
  };
  EXPECT_TRUE(anyText("\\n"));
  EXPECT_TRUE(anyText("\\w"));
  EXPECT_GE(waits, 1);
}

// A data root whose "data_spec" and "data" are the built tree's: the player finds the demo's files
// and its own system files there as the game does.
class BuiltDataRoot : public testing::TempDataRoot {
 public:
  BuiltDataRoot() {
    for (const char* folder : {"data_spec", "data"}) {
      fs::remove_all(root / folder);
      fs::create_directory_symlink(assets() / folder, root / folder);
    }
  }
};

TEST(DemoData, EveryFileTheScriptsAndTablesNameIsInTheTree) {
  BuiltDataRoot data;
  testing::EngineInstance instance(data);
  testing::AdvLogCapture log;  // the player's own lines stay out of the test's output
  AdvPlayer player;
  player.initialize();
  // A path the player built: "ws://" below the data root, or already absolute.
  auto exists = [&](std::string path) {
    if (path.rfind("ws://", 0) == 0) path = (data.root / path.substr(5)).string();
    return !path.empty() && fs::is_regular_file(path);
  };
  const nlohmann::json jumps = readJson(adv() / "scenejump.json");
  ASSERT_TRUE(jumps.contains("scripts"));
  std::set<std::string> shownImages;
  std::set<std::string> hudImages;
  std::map<std::string, std::set<std::string>> voiceMouths;  // by speaker

  // The scripts in the player's engine, as the player names them; then the localised copy in place of
  // the script it stands for.
  for (const ScriptFiles& files : {kScripts, kLocalized}) {
    LoadedScripts scripts(files, player.scriptEngine.get());
    for (const auto& [name, file] : files) {
      SCOPED_TRACE(file);
      ASSERT_TRUE(scripts.roots[name]);
      const std::set<std::string> labels = scripts.labels(name);
      scripts.walk(name, [&](ScenarioCommand& node) {
        SCOPED_TRACE(node.line);
        std::vector<std::string> paths;
        if (auto* bg = dynamic_cast<BgCommand*>(&node)) {
          paths.push_back(player.buildBackgroundPath(bg));
          if (!bg->light.empty()) paths.push_back(player.buildLightPath(bg, bg->light));
          shownImages.insert(bg->id);
        } else if (auto* particle = dynamic_cast<ParticleCommand*>(&node)) {
          paths.push_back(player.buildParticlePath(particle, particle->img_particle));
        } else if (auto* fade = dynamic_cast<EffectFadeCommand*>(&node); fade && !fade->pattern.empty()) {
          paths.push_back(player.buildPatternPath(fade, fade->pattern));
        } else if (auto* tear = dynamic_cast<EffectTearCommand*>(&node); tear && !tear->pattern.empty()) {
          paths.push_back(player.buildPatternPath(tear, tear->pattern));
        } else if (auto* roll = dynamic_cast<StaffrollCommand*>(&node)) {
          paths.push_back(player.buildStaffrollPath(roll, roll->id));
        } else if (auto* chara = dynamic_cast<CharaCommand*>(&node)) {
          // The body and every face part it names.
          for (const std::string* image : {&chara->img_base, &chara->img_face, &chara->img_mouth, &chara->img_eye_base,
                                           &chara->img_eye_left, &chara->img_eye_right, &chara->img_eye_outline,
                                           &chara->img_eyebrow, &chara->img_cheek, &chara->img_ex0}) {
            if (!image->empty()) paths.push_back(player.buildCharaPath(chara, *image, nullptr));
          }
          shownImages.insert(chara->img_base);
        } else if (auto* bgm = dynamic_cast<BgmPlayCommand*>(&node)) {
          paths.push_back(player.buildBgmPath(bgm, bgm->id));
        } else if (auto* se = dynamic_cast<SePlayCommand*>(&node)) {
          paths.push_back(player.buildSePath(se, se->id));
        } else if (auto* resolve = dynamic_cast<ResolveCommand*>(&node); resolve && !resolve->pattern.empty()) {
          paths.push_back(player.buildPatternPath(resolve, resolve->pattern));
        } else if (auto* message = dynamic_cast<MessageCommand*>(&node)) {
          for (const std::string& voice : message->voice) {
            if (voice.empty()) continue;
            paths.push_back(player.buildVoicePath(message, voice));
            const std::string info = player.buildVoiceInfoPath(message, voice);
            paths.push_back(info);
            // A localised copy's voice is spoken in English too, which the player takes first.
            std::vector<std::string> infos = {info};
            if (file.starts_with("demo/scr/localized/")) {
              for (std::string path : {player.buildVoicePath(message, voice), info}) {
                paths.push_back(path.insert(path.rfind('.'), "_en"));
              }
              infos.push_back(paths.back());
            }
            // The voice moves its speaker's mouth in either language (the copy names speakers by id).
            for (const std::string& path : infos) {
              AdvScriptEngine engine;
              ASSERT_TRUE(readVoiceInfo(engine, voice, readAll(path).c_str())) << path;
              voiceMouths[message->speaker[0]].insert(engine.findVoiceInfo(voice)->targetName);
            }
          }
        } else if (const std::string_view command = node.getName();
                   command.rfind("hud_", 0) == 0 || command == "shooting_env") {
          // The HUD's description and the pictures its layout, figure, armor and racks name; the
          // gunfire's flare.
          if (command != "shooting_env") paths.push_back(player.buildHudLayoutPath(&node));
          std::set<std::string> images;
          player.collectImagePaths(images, &node);
          paths.insert(paths.end(), images.begin(), images.end());
          hudImages.insert(images.begin(), images.end());
        } else if (auto* call = dynamic_cast<CallCommand*>(&node)) {
          EXPECT_TRUE(scripts.labels(files.front().first).count(call->id)) << call->id;
        } else if (auto* jump = dynamic_cast<JumpCommand*>(&node); jump && !labels.count(jump->id)) {
          // A label this script lacks is opened through the scene-jump table, in a script holding it.
          ASSERT_TRUE(jumps["scripts"].contains(jump->id)) << jump->id;
          const std::string target = jumps["scripts"][jump->id].get<std::string>();
          paths.push_back(player.absoluteSpecPath(target));
          if (scripts.roots.count(target)) {
            EXPECT_TRUE(scripts.labels(target).count(jump->id)) << target;
          }
        }
        for (const std::string& path : paths) EXPECT_TRUE(exists(path)) << path;
      });
    }
  }
  player.finalize();
  // A speaker's voices move one mouth, the part of the name of a character picture the scenes show.
  EXPECT_FALSE(voiceMouths.empty());
  for (const auto& [speaker, mouths] : voiceMouths) {
    SCOPED_TRACE(speaker);
    ASSERT_EQ(mouths.size(), 1u);
    EXPECT_FALSE(mouths.begin()->empty());
    EXPECT_TRUE(std::any_of(shownImages.begin(), shownImages.end(), [&](const std::string& image) {
      return image.find(*mouths.begin()) != std::string::npos;
    }));
  }
  // Every picture of the HUD's folder is one the sky scene shows, and the flare is the scene's own.
  std::set<std::string> hudPictures;
  for (const auto& item : fs::directory_iterator(scenario() / "hud")) {
    if (item.path().extension() == ".png") hudPictures.insert(item.path().filename().string());
  }
  EXPECT_GT(hudPictures.size(), 20u);
  for (const std::string& picture : hudPictures) {
    const bool named = std::any_of(hudImages.begin(), hudImages.end(),
                                   [&](const std::string& path) { return path.ends_with("/hud/" + picture); });
    EXPECT_TRUE(named) << picture;
  }
  EXPECT_EQ(hudImages.size(), hudPictures.size() + 1);

  // The tables: the start script, the jump and centre tables' scripts, the gallery's pictures, each
  // unlocked by an image the demo shows.
  const nlohmann::json config = readJson(assets() / "data_spec/config.json");
  EXPECT_TRUE(fs::is_regular_file(adv() / config["start"].get<std::string>()));
  for (const auto& [label, script] : jumps["scripts"].items()) EXPECT_TRUE(fs::is_regular_file(adv() / script.get<std::string>()));
  const nlohmann::json centres = readJson(adv() / "scenecenter.json");
  ASSERT_TRUE(centres.contains("offsets"));
  for (const auto& [script, offset] : centres["offsets"].items()) {
    EXPECT_TRUE(fs::is_regular_file(adv() / script)) << script;
    EXPECT_EQ(offset.size(), 2u) << script;
  }
  const nlohmann::json gallery = readJson(assets() / "data_spec/gallery/gallery.json");
  ASSERT_FALSE(gallery["cg"].empty());
  for (const nlohmann::json& entry : gallery["cg"]) {
    EXPECT_TRUE(fs::is_regular_file(assets() / "data_spec" / entry["asset"].get<std::string>())) << entry;
    EXPECT_TRUE(shownImages.count(entry["flag"].get<std::string>())) << entry;
  }
}

// The mouth each speaker's voices move, by the speaker's name in the scripts ("speaker NAME MOUTH ..."
// rows of data/voices.txt): the part of a character picture's name that stands for that speaker.
std::map<std::string, std::string> speakerMouths() {
  std::map<std::string, std::string> mouths;
  std::istringstream rows(readAll(fs::path(QEL_SOURCE_ROOT) / "data/voices.txt"));
  for (std::string row; std::getline(rows, row);) {
    std::istringstream cells(row);
    std::string kind, name, mouth;
    if (cells >> kind >> name >> mouth && kind == "speaker") mouths[name] = mouth;
  }
  return mouths;
}

// Every speaker of a scene stands in it before their first line: in each script that shows people (the
// sky scene shows its two readers' instruments and no one, its lines spoken over them), a "chara"
// whose picture is the speaker's has been shown by a resolve before any line of theirs, the lines of a
// system block the script calls among them, and is not taken away before it. Both the scripts and
// their localised copies (speakers by id, the Japanese names in the speakers' pack).
TEST(DemoData, EachSpeakerStandsInTheSceneBeforeTheirFirstLine) {
  const std::map<std::string, std::string> mouths = speakerMouths();
  ASSERT_EQ(mouths.size(), 2u);
  TextManager texts;
  const TextPackRef speakers = texts.loadTextPack((scenario() / "scr/localized/__speakers__.zupack").string());
  for (const ScriptFiles& files : {kScripts, kLocalized}) {
    LoadedScripts scripts(files);
    const std::string& system = files.front().first;
    for (const char* name : {"demo/scr/demo01.xml", "demo/scr/demo02.xml", "demo/scr/shooting.xml"}) {
      SCOPED_TRACE(std::string(name) + (files == kLocalized ? " (localised)" : ""));
      std::map<std::string, std::string> placed, shown;  // chara id -> picture
      std::set<std::string> spoken;
      bool showsPeople = false;
      const auto speak = [&](const MessageCommand& message) {
        std::string speaker = message.speaker[0];
        if (speaker.rfind("$", 0) == 0) speaker = texts.getText(speaker.substr(1), false, 0);
        ASSERT_TRUE(mouths.count(speaker)) << "line " << message.line << ": " << speaker;
        const std::string& mouth = mouths.at(speaker);
        const bool standing = std::any_of(shown.begin(), shown.end(), [&](const auto& chara) {
          return chara.second.find(mouth) != std::string::npos;
        });
        if (showsPeople) {
          EXPECT_TRUE(standing) << speaker << " speaks at line " << message.line << " before standing there";
        }
        spoken.insert(speaker);
      };
      scripts.walk(name, [&](ScenarioCommand& node) {
        const std::string_view command = node.getName();
        if (auto* chara = dynamic_cast<CharaCommand*>(&node)) {
          showsPeople = true;
          placed[chara->id] = chara->img_base;
        } else if (command == "chara_remove") {
          std::string id;
          node.read("id", id);
          placed.erase(id);
        } else if (dynamic_cast<ResolveCommand*>(&node)) {
          shown = placed;
        } else if (auto* message = dynamic_cast<MessageCommand*>(&node)) {
          speak(*message);
        } else if (auto* call = dynamic_cast<CallCommand*>(&node)) {
          // The called block's lines, spoken here.
          scripts.walk(system, [&](ScenarioCommand& inner) {
            for (const ScenarioCommand* up = &inner; up; up = up->getParent()) {
              if (up->label == call->id) {
                if (auto* line = dynamic_cast<MessageCommand*>(&inner)) speak(*line);
                break;
              }
            }
          });
        }
      });
      // demo01 and demo02 show both speakers; the sky scene no one.
      EXPECT_EQ(showsPeople, std::string_view(name) != "demo/scr/shooting.xml");
      EXPECT_EQ(spoken.size(), 2u);
    }
  }
}

// A PNG of the tree as 8-bit RGBA; empty when it cannot be read.
tools::ImageRgba8 readPng(const fs::path& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  tools::ImageRgba8 image;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
  png.format = PNG_FORMAT_RGBA;
  image.width = png.width;
  image.height = png.height;
  image.pixels.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) image = {};
  return image;
}

// Each gallery picture is its scene as played: the background it is unlocked by, as the scene draws
// it, at the gallery's size, and the part the gallery shows ("x", "y", "w", "h") lies inside it. The
// backgrounds cover the screen: no pixel of theirs is clear, so nothing shows black through them.
TEST(DemoData, TheGallerysPicturesAreTheScenesBackgroundsAndTheBackgroundsAreWhole) {
  const nlohmann::json gallery = readJson(assets() / "data_spec/gallery/gallery.json");
  ASSERT_EQ(gallery["cg"].size(), 2u);
  for (const nlohmann::json& entry : gallery["cg"]) {
    SCOPED_TRACE(entry.dump());
    const tools::ImageRgba8 picture = readPng(assets() / "data_spec" / entry["asset"].get<std::string>());
    const tools::ImageRgba8 background = readPng(scenario() / "bg" / (entry["flag"].get<std::string>() + ".png"));
    ASSERT_GT(picture.width, 0u);
    ASSERT_EQ(background.width, 1280u);
    ASSERT_EQ(background.height, 720u);
    EXPECT_EQ(picture.pixels, tools::shrinkImage(background, picture.width, picture.height).pixels);
    const int x = entry["x"], y = entry["y"], w = entry["w"], h = entry["h"];
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + w, int(picture.width));
    EXPECT_LE(y + h, int(picture.height));
  }
  for (const char* name : {"room", "street", "sky"}) {
    SCOPED_TRACE(name);
    const tools::ImageRgba8 background = readPng(scenario() / "bg" / (std::string(name) + ".png"));
    ASSERT_GT(background.width, 0u);
    size_t clear = 0;
    for (size_t i = 3; i < background.pixels.size(); i += 4) clear += background.pixels[i] != 255;
    EXPECT_EQ(clear, 0u);
  }
}

// The closing credits are read over the street as it stands: the street's ripple keeps to the
// background behind them (the tear under the roll draws on the background alone), and the message
// window has gone before they start.
TEST(DemoData, TheCreditsRollOverAStillSceneWithoutTheMessageWindow) {
  for (const ScriptFiles& files : {kScripts, kLocalized}) {
    LoadedScripts scripts(files);
    const EffectTearCommand* tear = nullptr;
    bool hidden = false, rolled = false;
    scripts.walk("demo/scr/demo02.xml", [&](ScenarioCommand& node) {
      if (auto* effect = dynamic_cast<EffectTearCommand*>(&node)) tear = effect;
      if (std::string_view(node.getName()) == "message_hide") hidden = true;
      if (std::string_view(node.getName()) == "message_show" || dynamic_cast<MessageCommand*>(&node)) hidden = false;
      if (dynamic_cast<StaffrollCommand*>(&node)) {
        rolled = true;
        EXPECT_TRUE(hidden) << "the window shows over the credits at line " << node.line;
        if (tear) {
          EXPECT_TRUE(tear->bg_only) << "the ripple of line " << tear->line << " runs over the credits";
        }
      }
    });
    EXPECT_TRUE(rolled);
  }
}

// Each localised copy against its script: the same commands on the same lines, every text, speaker
// and ruby named by an id its packs hold in Japanese and English (a ruby may be empty in English,
// where no kanji stands), the Japanese being the script's own words; the English system script's
// texts in English; the credits' lines by id in both languages.
// The data build's check of the localised scripts, run alone over a folder: its status and its errors.
std::pair<std::optional<int>, std::string> checkLocalizedScripts(const std::filesystem::path& folder) {
  platform::os::ProcessOptions options;
  options.errorOutput = platform::os::ErrorOutput::Pipe;
  std::optional<platform::os::Process> cmake = platform::os::Process::start(
      CMAKE_PROGRAM, {"-DQEL_SCRIPT_FOLDER=" + folder.string(), "-P", QEL_SOURCE_ROOT + "/cmake/QelLocalizedScripts.cmake"},
      options);
  if (!cmake) return {std::nullopt, "cmake did not start"};
  std::string errors;
  char buffer[4096];
  for (ptrdiff_t n; (n = cmake->readError(buffer, sizeof buffer)) > 0;) errors.append(buffer, size_t(n));
  return {cmake->waitFor(30000), errors};
}

// Every scenario script of the demo has its localised copy, which the English game plays: a script
// with lines whose copy is missing stops the data build, naming it; the gallery's replays (no
// lines) and the system script (its English copy beside it) need none.
TEST(DemoData, AScenarioScriptWithoutItsLocalisedCopyStopsTheDataBuild) {
  namespace fs = std::filesystem;
  const fs::path scripts = fs::path(QEL_SOURCE_ROOT) / "data/data_spec/adv/demo/scr";
  const auto [status, errors] = checkLocalizedScripts(scripts);
  EXPECT_EQ(status, std::optional<int>(0)) << errors;
  for (const char* script : {"demo01.xml", "demo02.xml", "shooting.xml"})
    EXPECT_TRUE(fs::exists(scripts / "localized" / script)) << script;

  platform_test::TempFolder folder;
  const fs::path copy = fs::path(folder.path()) / "scr";
  fs::copy(scripts, copy, fs::copy_options::recursive);
  fs::remove(copy / "localized/demo02.xml");
  const auto [cutStatus, cutErrors] = checkLocalizedScripts(copy);
  EXPECT_NE(cutStatus, std::optional<int>(0));
  EXPECT_NE(cutErrors.find("demo02.xml"), std::string::npos) << cutErrors;
  EXPECT_EQ(cutErrors.find("gallery.xml"), std::string::npos) << cutErrors;
  EXPECT_EQ(cutErrors.find("demo01.xml"), std::string::npos) << cutErrors;
}

TEST(DemoData, TextPacksHoldEveryIdOfTheLocalisedScriptInJapaneseAndEnglish) {
  LoadedScripts original, localized(kLocalized);
  for (const auto& [name, file] : kLocalized) {
    SCOPED_TRACE(file);
    if (!file.starts_with("demo/scr/localized/")) continue;
    TextManager texts;
    std::vector<TextPackRef> packs;
    const std::string stem = fs::path(file).stem().string();
    for (const std::string& pack : {stem, std::string("__speakers__"), std::string("__staffroll__")}) {
      ASSERT_TRUE(fs::is_regular_file(scenario() / "scr/localized" / (pack + ".zupack"))) << pack;
      packs.push_back(texts.loadTextPack((scenario() / "scr/localized" / (pack + ".zupack")).string()));
    }
    std::map<int, ScenarioCommand*> commands;
    original.walk(name, [&](ScenarioCommand& node) { commands[node.line] = &node; });
    size_t seen = 0, named = 0;
    localized.walk(name, [&](ScenarioCommand& node) {
      SCOPED_TRACE(node.line);
      ++seen;
      ASSERT_TRUE(commands.count(node.line));
      const ScenarioCommand& own = *commands[node.line];
      EXPECT_STREQ(node.getName(), own.getName());
      auto* message = dynamic_cast<MessageCommand*>(&node);
      if (message == nullptr) return;
      const auto& words = static_cast<const MessageCommand&>(own);
      const struct {
        const std::string& id;
        const std::string& japanese;
        bool englishMayBeEmpty;
      } fields[] = {{message->speaker[0], words.speaker[0], false},
                    {message->text[0], words.text[0], false},
                    {message->ruby[0], words.ruby[0], true}};
      for (const auto& field : fields) {
        if (field.id.empty() && field.japanese.empty()) continue;
        ASSERT_EQ(field.id.rfind("$", 0), 0u) << field.id;  // every text of the copy is named by id
        ++named;
        const std::string id = field.id.substr(1);
        EXPECT_EQ(texts.getText(id, false, 0), field.japanese) << id;
        const std::string english = texts.getText(id, field.englishMayBeEmpty, 1);
        EXPECT_EQ(english.find("***"), std::string::npos) << id << ": " << english;
        if (!field.englishMayBeEmpty) {
          EXPECT_FALSE(english.empty()) << id;
        }
        EXPECT_FALSE(testing::holdsJapanese(english)) << id << ": " << english;
        // Sentences parted by a key-wait stop or a line break keep the space between them: the
        // backlog joins the parts with nothing between, so they would read as one word there.
        for (const char* join : {"\\k", "\\n"}) {
          for (size_t at = english.find(join); at != std::string::npos; at = english.find(join, at + 2)) {
            size_t before = at;
            while (before >= 2 && english.compare(before - 2, 2, "\\w") == 0) before -= 2;  // a wait stop first
            const bool sentenceEnds = before > 0 && std::strchr(".?!", english[before - 1]) != nullptr;
            const bool nextStartsAtOnce = at + 2 < english.size() && english[at + 2] != ' ';
            EXPECT_FALSE(sentenceEnds && nextStartsAtOnce) << id << ": " << english;
          }
        }
      }
    });
    EXPECT_EQ(seen, commands.size());
    EXPECT_GT(named, 0u);
    if (stem == "demo02") {
      // The credits the second scene closes with.
      AdvScriptEngine engine;
      ASSERT_TRUE(readStaffrollSpec(engine, "credits", readAll(scenario() / "staffroll/credits.xml").c_str()));
      const std::shared_ptr<AdvStaffrollSpec> roll = engine.findStaffroll("credits");
      ASSERT_NE(roll, nullptr);
      ASSERT_FALSE(roll->items.empty());
      // Each of its fonts is one the game's font settings name: the text factory knows a font only
      // by its label there, letter for letter.
      const std::string fonts = readAll(assets() / "data/gui/font/Font.cfg");
      for (const AdvStaffrollFont& font : roll->fonts)
        EXPECT_NE(fonts.find("<Label>" + font.name + "</Label>"), std::string::npos) << font.name;
      for (const AdvStaffrollItem& item : roll->items) {
        // A line of no font is a picture of the roll's images list, named by its index.
        if (item.mode < 0 || size_t(item.mode) >= roll->fonts.size()) {
          const size_t index = size_t(std::atoi(item.data.c_str()));
          ASSERT_LT(index, roll->images.size()) << item.data;
          EXPECT_TRUE(fs::is_regular_file(scenario() / "staffroll" / (roll->images[index] + ".png"))) << item.data;
          continue;
        }
        ASSERT_EQ(item.data.rfind("$", 0), 0u) << item.data;
        for (int32_t slot : {0, 1}) {
          const std::string text = texts.getText(item.data.substr(1), false, slot);
          EXPECT_EQ(text.find("***"), std::string::npos) << item.data << " in slot " << slot;
          EXPECT_EQ(testing::holdsJapanese(text), slot == 0) << text;
        }
      }
    }
  }
  // The system script in English: its texts in English, its speakers by id.
  localized.walk("demo/scr/__system___en.xml", [&](ScenarioCommand& node) {
    if (auto* message = dynamic_cast<MessageCommand*>(&node)) {
      EXPECT_EQ(message->speaker[0].rfind("$", 0), 0u) << node.line;
      EXPECT_FALSE(testing::holdsJapanese(message->text[0])) << message->text[0];
    } else if (auto* item = dynamic_cast<BranchItemCommand*>(&node)) {
      EXPECT_FALSE(testing::holdsJapanese(item->text)) << item->text;
    }
  });
}

// A 16-bit mono WAV's samples.
std::vector<int16_t> waveSamples(const std::string& wave) {
  const size_t data = wave.find("data");
  if (data == std::string::npos || data + 8 > wave.size()) return {};
  std::vector<int16_t> samples((wave.size() - data - 8) / 2);
  std::memcpy(samples.data(), wave.data() + data + 8, samples.size() * 2);
  return samples;
}

// The samples of a voice's kwd file (a WAV inside); none when it is not one.
std::vector<int16_t> voiceSamples(const fs::path& path) {
  std::string kwd = readAll(path);
  mk::sound::kwd::Prepared prepared;
  if (!mk::sound::kwd::prepare(reinterpret_cast<uint8_t*>(kwd.data()), int(kwd.size()), &prepared)) return {};
  return waveSamples(kwd.substr(size_t(prepared.payloadOffset)));
}

TEST(DemoData, LipSyncTablesFollowTheEnvelopeOfEachVoice) {
  constexpr size_t kStep = 4410;  // 0.1 s at 44100 Hz
  int voices = 0;
  for (const auto& item : fs::directory_iterator(scenario() / "voice")) {
    if (item.path().extension() != ".kwd") continue;
    SCOPED_TRACE(item.path().filename().string());
    ++voices;
    const std::vector<int16_t> samples = voiceSamples(item.path());
    ASSERT_GT(samples.size(), 44100u / 2);

    fs::path info = item.path();
    AdvScriptEngine engine;
    ASSERT_TRUE(readVoiceInfo(engine, "v", readAll(info.replace_extension(".xml")).c_str()));
    const std::vector<uint8_t>& hints = engine.findVoiceInfo("v")->volumeHints;
    ASSERT_EQ(hints.size(), (samples.size() + kStep - 1) / kStep);

    // The loudness of each step: silent exactly where the table is shut, the loudest steps wide open,
    // and a step clearly louder than another never given a lower level.
    std::vector<double> rms;
    for (size_t at = 0; at < samples.size(); at += kStep) {
      const size_t end = std::min(samples.size(), at + kStep);
      double sum = 0.0;
      for (size_t i = at; i < end; ++i) sum += double(samples[i]) * samples[i];
      rms.push_back(std::sqrt(sum / double(end - at)));
    }
    const double loudest = *std::max_element(rms.begin(), rms.end());
    for (size_t i = 0; i < rms.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(hints[i] == 0, rms[i] == 0.0);
      if (rms[i] >= 0.9 * loudest) {
        EXPECT_GE(hints[i], 200);
      }
      for (size_t j = 0; j < rms.size(); ++j) {
        if (rms[i] > 3.0 * rms[j]) {
          EXPECT_GT(hints[i], hints[j]) << "step " << j;
        }
      }
    }
  }
  EXPECT_GE(voices, 3);
}

// The letters a line speaks: its kana or Latin letters and digits, without spaces and punctuation.
size_t spokenLetters(const std::string& words) {
  std::u32string characters;
  utf8::utf8to32(words.begin(), words.end(), std::back_inserter(characters));
  return size_t(std::count_if(characters.begin(), characters.end(), [](char32_t c) {
    return (c < 0x80 && std::isalnum(int(c))) || (c >= 0x3041 && c <= 0x30FF && c != U'・');
  }));
}

// Each voice as espeak-ng spoke it, against the words of its line (the Japanese reading in
// voices.txt, the English text of the localised copy's pack): it lasts as long as its words, begins
// and ends in silence, and its table opens and shuts the mouth as the words come and go.
TEST(DemoData, EachVoiceLastsAsLongAsItsWordsAndItsTableOpensAndShutsWithThem) {
  std::string error;
  const auto table = tools::parseVoiceTable(readAll(fs::path(DEMO_DATA_SOURCE_DIR) / "voices.txt"), error);
  ASSERT_TRUE(table) << error;
  struct Spoken {
    std::string name;
    size_t letters = 0;
    double seconds = 0.0;
  };
  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "English" : "Japanese");
    const ScriptFiles& files = english ? kLocalized : kScripts;
    LoadedScripts scripts(files);
    std::vector<Spoken> spoken;
    for (const auto& [name, file] : files) {
      // A localised copy's texts are in its pack, of its name.
      const bool copy = file.starts_with("demo/scr/localized/");
      const nlohmann::json pack =
          copy ? readJson(fs::path(DEMO_DATA_SOURCE_DIR) / "texts" / (fs::path(file).stem().string() + ".json"))
               : nlohmann::json::array();
      scripts.walk(name, [&](ScenarioCommand& node) {
        auto* message = dynamic_cast<MessageCommand*>(&node);
        if (!message || message->voice[0].empty()) return;
        Spoken voice{message->voice[0] + (english ? "_en" : "")};
        SCOPED_TRACE(voice.name);
        std::string words;
        if (!english) {
          ASSERT_TRUE(table->readings.count(message->voice[0]));
          words = table->readings.at(message->voice[0]);
        }
        for (const nlohmann::json& entry : pack) {
          if ("$" + entry["id"].get<std::string>() == message->text[0]) words = tools::spokenWords(entry["en"].get<std::string>());
        }
        voice.letters = spokenLetters(words);
        ASSERT_GT(voice.letters, 0u);

        const std::vector<int16_t> samples = voiceSamples(scenario() / "voice" / (voice.name + ".kwd"));
        constexpr size_t kQuiet = 44100 / 25;  // 40 ms
        ASSERT_GT(samples.size(), 2 * kQuiet);
        EXPECT_TRUE(std::all_of(samples.begin(), samples.begin() + kQuiet, [](int16_t v) { return v == 0; }));
        EXPECT_TRUE(std::all_of(samples.end() - kQuiet, samples.end(), [](int16_t v) { return v == 0; }));
        const auto heard = [](int16_t v) { return v != 0; };
        const size_t first = size_t(std::find_if(samples.begin(), samples.end(), heard) - samples.begin());
        const size_t last = size_t(samples.rend() - std::find_if(samples.rbegin(), samples.rend(), heard));
        voice.seconds = double(last - first) / 44100.0;
        // Spoken, neither a blip nor a drawl: 40 to 250 ms a letter.
        EXPECT_GT(voice.seconds, 0.04 * double(voice.letters)) << words;
        EXPECT_LT(voice.seconds, 0.25 * double(voice.letters)) << words;

        // The mouth opens (above half the widest) and shuts again (below a quarter, or the end)
        // at least once a second of sound.
        AdvScriptEngine engine;
        const fs::path info = scenario() / "voice" / (voice.name + ".xml");
        ASSERT_TRUE(readVoiceInfo(engine, "v", readAll(info).c_str()));
        const std::vector<uint8_t>& levels = engine.findVoiceInfo("v")->volumeHints;
        ASSERT_FALSE(levels.empty());
        const int widest = *std::max_element(levels.begin(), levels.end());
        EXPECT_GE(widest, 200);
        int openings = 0;
        bool open = false;
        for (uint8_t level : levels) {
          if (!open && level * 2 > widest) open = true;
          if (open && level * 4 < widest) open = false, ++openings;
        }
        openings += open;
        EXPECT_GE(openings, std::max(1, int(voice.seconds))) << info.filename();
        spoken.push_back(voice);
      });
    }
    EXPECT_FALSE(spoken.empty());
    // A line of half as many letters again or more lasts longer.
    for (const Spoken& a : spoken) {
      for (const Spoken& b : spoken) {
        if (2 * a.letters >= 3 * b.letters) {
          EXPECT_GT(a.seconds, b.seconds) << a.name << " (" << a.letters << ") against " << b.name << " (" << b.letters << ")";
        }
      }
    }
  }
}

// What the demo's player runs in: the built data root, the sound library in manual mode on a capture
// (the demo's sounds served by the paths the player asks for), the player clock stepped by hand, the
// engine instance (its pictures unseen: a small screen), the log kept out of the test's output.
struct DemoRig {
  // The player clock for the rig's life (after the instance has gone, none).
  struct ClockInstall {
    explicit ClockInstall(AdvClock* clock) { setAdvClock(clock); }
    ~ClockInstall() { setAdvClock(nullptr); }
  };

  DemoRig() {
    for (const auto& item : fs::recursive_directory_iterator(scenario())) {
      if (item.path().extension() != ".kwd") continue;
      const fs::path served = data.root / "data_spec/adv/demo" / fs::relative(item.path(), scenario());
      sound.provider->files[served.string()] = testing::readWholeFile(item.path().string());
    }
  }
  // One frame of 1/60 s: the player clock, the sound library, the player with its window's text
  // side, and every image it asked for loaded. True once the script has ended.
  bool frame(testing::DemoPlayer& demo) {
    clock.step(kAdvTicksPerSecond / 60);
    mk::sound::SoundManagerBase::manualStep(demo.frame % 3 == 2 ? 16 : 17);
    sound.capture.pull(800);
    const bool ended = demo.step(1.0f / 60.0f);
    EXPECT_TRUE(demo.settleLoads());
    return ended;
  }

  BuiltDataRoot data;
  mk_test::ManualSound sound{48000, true, 2};
  AdvSteppingClock clock;
  ClockInstall installed{&clock};
  testing::EngineInstance instance{data, false, testing::kUnseenScreen};
  testing::AdvLogCapture log;
};

// The demo through the real player, one run per choice: the sound library in manual mode on a
// capture, the player clock stepped 1/60 s a frame, the message window's presenter revealing the
// text, the reader's input wherever the player waits for it, and the scene jump answered as the
// adventure view answers it, from the scene-jump table.
TEST(DemoData, ThePlayerPlaysEachBranchThroughTheJumpToTheEnd) {
  const nlohmann::json jumps = readJson(adv() / "scenejump.json");
  const struct {
    int32_t choice;
    int branchLine;  // the message only this choice shows
  } cases[] = {{0, 26}, {1, 30}, {2, 33}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    {
      DemoRig rig;
      testing::DemoPlayer demo;
      demo.choice = c.choice;
      AdvPlayer& player = demo.player;
      ASSERT_TRUE(player.loadScriptRelative("demo/scr/demo01.xml", true));
      player.sceneJumpHook = [&](ScenarioCommand*, std::string& label) {
        return jumps["scripts"].contains(label) && player.openScriptRelative(jumps["scripts"][label].get<std::string>());
      };
      std::set<std::pair<std::string, int>> shown;
      bool ended = false;
      while (!ended && demo.frame < 3000) {
        ended = rig.frame(demo);
        if (player.currentMessage && player.currentMessage->script) {
          shown.insert({player.currentMessage->script->name, player.currentMessage->line});
        }
      }
      EXPECT_TRUE(ended) << "after " << demo.frame << " frames";
      for (int line : {13, 14, 19, c.branchLine}) EXPECT_TRUE(shown.count({"demo/scr/demo01.xml", line})) << line;
      for (const auto& other : cases) {
        if (other.branchLine != c.branchLine) {
          EXPECT_FALSE(shown.count({"demo/scr/demo01.xml", other.branchLine}));
        }
      }
      EXPECT_TRUE(shown.count({"demo/scr/__system__.xml", 5}));
      for (int line : {18, 27}) EXPECT_TRUE(shown.count({"demo/scr/shooting.xml", line})) << line;
      for (int line : {9, 10}) EXPECT_TRUE(shown.count({"demo/scr/demo02.xml", line})) << line;
      // Nothing the demo or the player names is missing. (This player has no GUI, so the HUD's
      // texts have no text images here; the program test reads them.)
      for (const auto& [level, line] : rig.log.lines) {
        if (line != "テクスチャの生成に失敗しています.") {
          EXPECT_LT(level, 400) << line;
        }
      }
    }
  }
}

// The character of that id in either lane's scenes (the one in front first), or null.
AdvChara* sceneChara(const AdvPlayer& player, const std::string& id) {
  if (!player.laneResolver) return nullptr;
  for (int index : {0, 1}) {
    auto* lane = dynamic_cast<AdvTimeline*>(player.laneResolver->lane(index));
    for (int layer : {0, 1}) {
      AdvTimelineScene* scene = lane != nullptr ? lane->layer(layer) : nullptr;
      if (AdvChara* chara = scene != nullptr ? scene->chara(id) : nullptr) return chara;
    }
  }
  return nullptr;
}

// Mio and Ren each have a face, the eye base, both eyes and a mouth of three frames (at rest, half
// open and open), and while the voice of their first line plays, the mouth the scene draws leaves
// its rest frame and comes back to it once the voice has ended: demo01 through the real player up
// to the line, then eight seconds with the reader's input held back.
TEST(DemoData, EachSpeakersMouthMovesWithTheirVoice) {
  const struct {
    const char* id;
    int line;  // the speaker's first voiced line in demo01
  } rows[] = {{"mio", 13}, {"ren", 14}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    {
      DemoRig rig;
      testing::DemoPlayer demo;
      AdvPlayer& player = demo.player;
      ASSERT_TRUE(player.loadScriptRelative("demo/scr/demo01.xml", true));
      while (demo.frame < 2400 && !(player.currentMessage && player.currentMessage->line == row.line)) rig.frame(demo);
      ASSERT_TRUE(player.currentMessage && player.currentMessage->line == row.line)
          << "after " << demo.frame << " frames";
      demo.giveInput = false;
      std::set<int32_t> frames;
      bool drawnOpen = false, restsAfter = false;
      for (int i = 0; i < 480; ++i) {  // 8 s: the voice has ended well before
        rig.frame(demo);
        AdvChara* chara = sceneChara(player, row.id);
        ASSERT_NE(chara, nullptr);
        for (int32_t part : {kAdvCharaBody, kAdvCharaMouth, kAdvCharaEyeBase, kAdvCharaEyeLeft, kAdvCharaEyeRight}) {
          ASSERT_TRUE(chara->parts().count(part)) << "part " << part;
        }
        AdvImagePlayer* mouth = chara->parts().at(kAdvCharaMouth).imagePlayer.get();
        ASSERT_NE(mouth, nullptr);
        ASSERT_NE(mouth->source(), nullptr);
        ASSERT_EQ(mouth->source()->getFrameCount(), 3);
        frames.insert(mouth->currentFrame());
        zvkTextureData* drawn = mouth->getTexture();
        ASSERT_NE(drawn, nullptr);
        if (drawn != mouth->source()->getTexture(0)) {
          drawnOpen = true;
          restsAfter = false;
        } else if (drawnOpen) {
          restsAfter = true;
        }
      }
      EXPECT_TRUE(drawnOpen) << "the mouth never left its rest frame";
      EXPECT_TRUE(restsAfter) << "the mouth did not come back to rest";
      EXPECT_GE(frames.size(), 2u);
    }
  }
}

// A save taken once a page is whole (its key-wait stop passed, the page waiting for the reader),
// loaded into a new player, brings that page back as it was saved: whole, not revealed again from
// its start to its stop. The first page; and the second choice's page (the messages before it, those
// of the other choices too, replayed on the way) on a machine whose player starts over at its
// position in low resolution once it has looked ahead, as the program's player does here.
TEST(DemoData, ASaveTakenAfterAPagesLastStopLoadsWithThePageWhole) {
  const struct {
    int line;
    const char* text;
    int32_t hardwareGeneration;
  } rows[] = {{13, "この漢字、読める？\\k古い本の表紙に書いてあるの。", 0},
              {30, "傘なら玄関にあったはず。\\k取ってくるよ。", 2}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.line) + (row.hardwareGeneration != 0 ? ", starting over in low resolution" : ""));
    {
      DemoRig rig;
      const auto onPage = [&](const testing::DemoPlayer& demo) {
        return demo.player.currentMessage && demo.player.currentMessage->line == row.line;
      };
      const auto atPage = [&](const testing::DemoPlayer& demo) { return onPage(demo) && demo.player.messageState == 4; };
      AdvValueStore saved;
      bool stopped = false;
      {
        testing::DemoPlayer first;  // takes the second choice
        ASSERT_TRUE(first.player.loadScriptRelative("demo/scr/demo01.xml", true));
        while (first.frame < 2400 && !(atPage(first) && !first.window.presenter->isAtKeyWait())) {
          first.giveInput = !onPage(first);  // on the page, the reader leaves its stop and no more
          rig.frame(first);
          if (onPage(first) && first.window.presenter->isAtKeyWait()) {
            stopped = true;
            first.player.checkInputAllowed();
          }
        }
        ASSERT_TRUE(stopped) << "the page has a key-wait stop";
        ASSERT_TRUE(atPage(first)) << "after " << first.frame << " frames";
        ASSERT_EQ(first.window.presenter->revealed, first.window.document->totalChars);
        saved = first.player.getScriptValues();
      }
      ASSERT_EQ(saved.systemValues["__script_pos__"], std::to_string(row.line));

      testing::DemoPlayer loaded;
      loaded.giveInput = false;
      loaded.player.setHwSpecGen(row.hardwareGeneration);
      loaded.player.setSaveData(saved);
      bool stoppedAgain = false;
      while (loaded.frame < 600 && !atPage(loaded) && !stoppedAgain) {
        rig.frame(loaded);
        stoppedAgain = onPage(loaded) && loaded.window.presenter->isAtKeyWait();
      }
      ASSERT_FALSE(stoppedAgain) << "the page's reveal began again and stood at its stop, frame " << loaded.frame;
      ASSERT_TRUE(atPage(loaded)) << "after " << loaded.frame << " frames";
      ASSERT_TRUE(loaded.window.document);
      ASSERT_EQ(loaded.window.segments.size(), 1u);
      EXPECT_EQ(loaded.window.segments[0].text, row.text);
      EXPECT_EQ(loaded.window.presenter->revealed, loaded.window.document->totalChars);
      for (int i = 0; i < 60; ++i) rig.frame(loaded);  // and it stays whole, waiting for the reader
      EXPECT_FALSE(loaded.window.presenter->isAtKeyWait());
      EXPECT_EQ(loaded.window.presenter->revealed, loaded.window.document->totalChars);
      EXPECT_TRUE(loaded.player.isWaitingForReader());
    }
  }
}

// demo01's question stays on its page while its three answers are offered (it does not wait for the
// reader, so advancing it does not take its lines away), and once one is taken the answer starts a
// page of its own.
TEST(DemoData, TheQuestionStaysWhileItsChoicesShowAndTheAnswerStartsANewPage) {
  {
    DemoRig rig;
    testing::DemoPlayer demo;
    AdvPlayer& player = demo.player;
    ASSERT_TRUE(player.loadScriptRelative("demo/scr/demo01.xml", true));
    const auto texts = [&] {
      std::vector<std::string> shown;
      for (const AdvMessageSegment& line : player.getMessageLines()) shown.push_back(line.text);
      return shown;
    };
    while (demo.frame < 2400 && !(player.isBranchChosen() && player.getBranchRecords().size() == 3)) rig.frame(demo);
    ASSERT_TRUE(player.isBranchChosen()) << "after " << demo.frame << " frames";
    ASSERT_EQ(texts(), (std::vector<std::string>{"それで、どうする？"}));
    EXPECT_EQ(player.getMessageLines()[0].speaker, "澪");
    // The next frame takes the second answer; its page holds its own line alone.
    while (demo.frame < 2400 && !(player.currentMessage && player.currentMessage->line == 30)) rig.frame(demo);
    ASSERT_TRUE(player.currentMessage && player.currentMessage->line == 30);
    EXPECT_EQ(texts(), (std::vector<std::string>{"傘なら玄関にあったはず。\\k取ってくるよ。"}));
  }
}

}  // namespace
}  // namespace brisk::game
