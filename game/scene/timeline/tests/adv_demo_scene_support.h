#pragma once

// What the scene's pictures and its benchmark share: a data root over the built demo tree (its game
// files, the player's system shaders and images), a demo script loaded into the player with every
// node's attributes read and its resources loaded, and the key a lane makes of a "chara" at rest.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "game/player/tests/adv_player_test_support.h"
#include "game/player/adv_player.h"
#include "game/player/adv_player_clock.h"
#include "game/scene/draw/adv_image_source.h"
#include "game/scene/timeline/adv_timeline_scene.h"
#include "game/script/adv_script_engine.h"
#include "game/script/image_commands.h"

namespace brisk::game::testing {

inline std::filesystem::path demoAssets() { return std::filesystem::path(DEMO_DATA_DIR) / "root" / "assets"; }

// A data root whose game files are the built demo tree's.
class DemoTreeRoot : public TempDataRoot {
 public:
  DemoTreeRoot() {
    for (const char* folder : {"data_spec", "data"}) {
      fs::remove_all(root / folder);
      fs::create_directory_symlink(demoAssets() / folder, root / folder);
    }
  }
};

// An 8-bit RGBA render target.
inline AdvTexture makeSceneTarget(uint32_t width, uint32_t height, const char* name) {
  zvkCreateTextureArgs args{};
  args.code = zvkCREATE_TEXTURE_ARGS_CODE;
  args.desc.code = zvkTEXTURE_DESC_CODE;
  args.desc.format = zvkFormat::R8G8B8A8_UNORM;
  args.desc.extent = {width, height, 1};
  args.desc.mipLevels = 1;
  args.desc.arrayLayers = 1;
  args.desc.usage = zvkTextureUsage::ATTACHMENT_BIT;
  args.name = name;
  zvkTextureData* texture = nullptr;
  if (zvkCreateTexture(advDrawInstance(), &args, &texture) != zvkSUCCESS) texture = nullptr;
  return AdvTexture(texture);
}

// The player started on the engine of a demo-tree data root, its built-in images loaded, drawing into
// a new width x height screen with shared textures of that size (false when the images did not load).
inline bool startScenePlayer(AdvPlayer& player, AdvTexture& screen, uint32_t width, uint32_t height) {
  player.initialize();
  for (int i = 0; i < 2000 && !player.areBuiltinImagesReady(); ++i) advClock().sleepTicks(10 * kAdvTicksPerMillisecond);
  if (!player.areBuiltinImagesReady()) return false;
  screen = makeSceneTarget(width, height, "screen");
  player.setRenderTarget(screen.get());
  player.createSharedTextures(float(width), float(height));
  return true;
}

// A demo script ("demo/scr/demo02.xml") in the player's engine, its nodes in document order.
struct DemoScript {
  std::shared_ptr<ScenarioCommand> root;
  std::vector<ScenarioCommand*> nodes;

  // The demo's script of that name, every node's attributes read and its resources asked for, then
  // the player's loads finished (false when they did not within 10 s, or the script did not load).
  bool load(AdvPlayer& player, const std::string& name) {
    std::ifstream in(demoAssets() / "data_spec/adv" / name, std::ios::binary);
    return loadText(player, name, std::string((std::istreambuf_iterator<char>(in)), {}));
  }
  // The same for a script text read under that name.
  bool loadText(AdvPlayer& player, const std::string& name, const std::string& text) {
    root = player.scriptEngine->loadScript(name, text.c_str());
    if (!root) return false;
    for (ScenarioCommand* node = root.get(); node; node = node->nextInDocument()) {
      node->readParameters();
      node->prepare();
      nodes.push_back(node);
    }
    for (int i = 0; i < 10000; ++i) {
      bool busy = !player.imageRequests.empty() || !player.pendingLoads.empty();
      for (auto& [path, source] : player.loadedImages) busy = busy || (source && !source->isReady() && !source->hasFailed());
      if (!busy) return true;
      player.stepLoader();
      advClock().sleepTicks(kAdvTicksPerMillisecond);
    }
    return false;
  }
  // The first node of that type (the one with that id for characters).
  template <typename T>
  T* find() const {
    for (ScenarioCommand* node : nodes) {
      if (auto* found = dynamic_cast<T*>(node)) return found;
    }
    return nullptr;
  }
  CharaCommand* findChara(const std::string& id) const {
    for (ScenarioCommand* node : nodes) {
      if (auto* found = dynamic_cast<CharaCommand*>(node); found && found->id == id) return found;
    }
    return nullptr;
  }
  // The last "chara" of that id (where the script leaves the character).
  CharaCommand* findLastChara(const std::string& id) const {
    CharaCommand* last = nullptr;
    for (ScenarioCommand* node : nodes) {
      if (auto* found = dynamic_cast<CharaCommand*>(node); found && found->id == id) last = found;
    }
    return last;
  }
};

// A script's position as a lane gives it to the scene: y negated (up in the script is down on the
// scene), for characters and cameras alike.
inline AdvVec3 scenePosition(const AdvVec3& scripted) { return {scripted.x, -scripted.y, scripted.z}; }

// The key a lane makes of a "chara" definition at rest.
inline AdvCharaKey restingCharaKey(const CharaCommand& chara) {
  AdvCharaKey key;
  key.position = scenePosition(chara.pos);
  key.rotation = chara.rot;
  key.scale = chara.scale;
  key.opacity = chara.opacity;
  key.sortOffset = chara.zsort;
  key.color = {chara.fog.x / 255.0f, chara.fog.y / 255.0f, chara.fog.z / 255.0f, chara.fog.w / 255.0f};
  key.mask = chara.mask;
  return key;
}

}  // namespace brisk::game::testing
