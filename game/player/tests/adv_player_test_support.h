#pragma once

// What the player's tests share: a temporary data root (its workspace holds "data/adv" and
// "data_spec/adv"), files written into it, and a windowless engine instance over it on llvmpipe.

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "brisk/fw/platform/tov/tovwrap.h"
#include "game/dataspec/adv_game_config.h"
#include "game/player/adv_player.h"
#include "qel_build_paths.h"
#include "zu/tov/instance.h"
#include "zu/tov/tov.h"

namespace brisk::game::testing {

namespace fs = std::filesystem;

// The episode of the running title, for one test.
class EpisodeScope {
 public:
  explicit EpisodeScope(int32_t code) : saved_(advTitleCode) { advTitleCode = code; }
  ~EpisodeScope() { advTitleCode = saved_; }
  EpisodeScope(const EpisodeScope&) = delete;
  EpisodeScope& operator=(const EpisodeScope&) = delete;

 private:
  int32_t saved_;
};

// The player's log lines while it lives.
class AdvLogCapture {
 public:
  AdvLogCapture() {
    setAdvLogWriter([this](int32_t level, const char* text) { lines.emplace_back(level, text ? text : ""); });
  }
  ~AdvLogCapture() { setAdvLogWriter(nullptr); }
  AdvLogCapture(const AdvLogCapture&) = delete;
  AdvLogCapture& operator=(const AdvLogCapture&) = delete;

  int count(int32_t level, const std::string& text) const {
    int n = 0;
    for (const auto& [l, line] : lines) n += (l == level && line == text);
    return n;
  }
  std::vector<std::pair<int32_t, std::string>> startingWith(const std::string& prefix) const {
    std::vector<std::pair<int32_t, std::string>> found;
    for (const auto& entry : lines) {
      if (entry.second.rfind(prefix, 0) == 0) found.push_back(entry);
    }
    return found;
  }

  std::vector<std::pair<int32_t, std::string>> lines;
};

// An image source that is ready at once (no loads), or one that failed (a load that never started).
inline AdvRef<AdvImageSource> readySource() { return AdvRef<AdvImageSource>(new AdvImageSource(nullptr, std::vector<tovHandleData*>{})); }
inline AdvRef<AdvImageSource> failedSource() { return AdvRef<AdvImageSource>(new AdvImageSource(nullptr, std::vector<tovHandleData*>{nullptr})); }

// A fresh folder per fixture under the system's temporary folder, removed at the end. The data root
// lies one level down in it, so the log folder that an engine instance over the root writes beside
// it ("../logs") goes with it.
class TempDataRoot {
 public:
  TempDataRoot() {
    static std::atomic<int> counter{0};
    folder_ = fs::temp_directory_path() /
              ("adv_player_" + std::to_string(getpid()) + "_" + std::to_string(counter.fetch_add(1)));
    root = folder_ / "root";
    fs::remove_all(folder_);
    fs::create_directories(root / "data" / "adv" / "sys");
    fs::create_directories(root / "data_spec" / "adv");
  }
  ~TempDataRoot() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // Writes a file (folders made) below the root; returns its absolute path.
  std::string write(const std::string& relative, const std::string& bytes) const {
    const fs::path path = root / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  // A small RGBA PNG of one colour.
  std::string writePng(const std::string& relative, int width = 4, int height = 4, uint32_t rgba = 0xFF00FF80u) const {
    const fs::path path = root / relative;
    fs::create_directories(path.parent_path());
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
      pixels[i] = uint8_t(rgba >> 24);
      pixels[i + 1] = uint8_t(rgba >> 16);
      pixels[i + 2] = uint8_t(rgba >> 8);
      pixels[i + 3] = uint8_t(rgba);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    png_image_write_to_file(&image, path.string().c_str(), 0, pixels.data(), 0, nullptr);
    return path.string();
  }
  // The player's system files made by the build: the stand-in shaders, and the built-in images drawn
  // by the image tool.
  void installSystemShaders() const {
    for (const auto& entry : fs::directory_iterator(fs::path(ADV_SYSTEM_DIR) / "sys")) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".vso" && extension != ".pso") continue;
      fs::copy_file(entry.path(), root / "data" / "adv" / "sys" / entry.path().filename(),
                    fs::copy_options::overwrite_existing);
    }
  }
  void installBuiltinImages() const {
    for (const char* name : {"error.png", "bgnotfound.png", "white.png"}) {
      fs::copy_file(fs::path(ADV_BUILTIN_IMAGE_DIR) / name, root / "data" / "adv" / "sys" / name,
                    fs::copy_options::overwrite_existing);
    }
  }
  std::string spec() const { return (root / "data_spec" / "adv").string() + "/"; }

  fs::path root;

 private:
  fs::path folder_;
};

// The size of a windowless instance's screen: 1280 x 720, the player's own coordinates; a run whose
// pictures are not looked at draws them at a sixteenth of that.
struct ScreenSize {
  int32_t width = 1280, height = 720;
};
constexpr ScreenSize kUnseenScreen{320, 180};

// A windowless instance over the data root, with the program's PNG and WebP decoder, installed as the
// player's engine instance while it lives.
class EngineInstance {
 public:
  explicit EngineInstance(const TempDataRoot& data, bool debugMode = false, ScreenSize screen = {}) {
    const std::string ws = data.root.string();
    tovCreateInstanceArgs args{};
    args.version = tovCREATE_INSTANCE_ARGS_VERSION;
    args.workspaceDir = ws.c_str();
    args.width = screen.width;
    args.height = screen.height;
    args.debugMode = debugMode ? 1 : 0;
    args.asyncLoaderWorkers = 2;
    if (tovCreateInstance(&args, &instance) != tovSUCCESS) instance = nullptr;
    if (instance) {
      tov::Instance::castTo(instance)->setImageDecoder(
          zuCallback<tov::ImageDecoderSignature>(&brisk::fw::tovwrap::decodeImage));
    }
    AdvPlayer::setEngineInstance(instance);
  }
  ~EngineInstance() {
    AdvPlayer::setEngineInstance(nullptr);
    if (instance) tovDestroyInstance(instance);
  }
  EngineInstance(const EngineInstance&) = delete;
  EngineInstance& operator=(const EngineInstance&) = delete;

  tovInstanceData* instance = nullptr;
};

// An RGBA target texture of w x h filled with the pixels (4 bytes each), null when zvk refused it;
// and the texels of one read back (0xEE where the read failed).
inline zvkTextureData* makeFilledTarget(zvkInstanceData* device, uint32_t w, uint32_t h, const std::vector<uint8_t>& pixels) {
  zvkCreateTextureArgs args{};
  args.code = 1802;
  args.desc.code = 5400;
  args.desc.format = zvkFormat::R8G8B8A8_UNORM;
  args.desc.extent = {w, h, 1};
  args.desc.mipLevels = 1;
  args.desc.arrayLayers = 1;
  args.desc.usage = zvkTextureUsage::ATTACHMENT_BIT;
  args.dataSize = static_cast<uint32_t>(pixels.size());
  args.data = pixels.data();
  zvkTextureData* texture = nullptr;
  return zvkCreateTexture(device, &args, &texture) == 0 ? texture : nullptr;
}
inline std::vector<uint8_t> readTexels(zvkTextureData* texture) {
  const zvkTextureDesc* desc = zvkGetTextureDesc(texture);
  if (!desc) return {};
  const zvkExtent3D extent{desc->extent.width, desc->extent.height, 1};
  std::vector<uint8_t> texels(size_t{extent.width} * extent.height * 4, 0xEE);
  zvkTextureSubresource level{0, 0, 1};
  zvkOffset3D origin{0, 0, 0};
  zvkReadTexture(texture, &level, &origin, &extent, static_cast<uint32_t>(texels.size()), texels.data());
  return texels;
}

}  // namespace brisk::game::testing
