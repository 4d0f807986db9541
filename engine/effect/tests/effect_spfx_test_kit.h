#pragma once

// The effects kit running for rows of other modules: set up over a device's graphics instance, with
// effects written into a folder of the row's own and played until their sprites show. Taken down
// (instances, the kit, the folder) when the kit goes.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/effect/src/spfx/effect_spfx_module.h"
#include "spark/sprite_particles/src/effect_file.h"
#include "zu/gfx/device.h"

namespace spfx_testing {

class RunningEffectsKit {
public:
  explicit RunningEffectsKit(zuDevice* device) {
    folder_ = std::filesystem::temp_directory_path() /
              ("spfx_kit_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    std::filesystem::create_directories(folder_);
    zu::fx::spfx::InitializeArgs args;
    args.instance = device ? device->getZvkInstance() : nullptr;
    running_ = zu::fx::spfx::Initialize(args);
  }
  ~RunningEffectsKit() {
    for (auto& instance : instances_) zu::fx::spfx::zuFXInstanceSPFX::unregister(instance.get());
    instances_.clear();
    zu::fx::spfx::shutdown();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  RunningEffectsKit(const RunningEffectsKit&) = delete;
  RunningEffectsKit& operator=(const RunningEffectsKit&) = delete;

  bool running() const { return running_; }

  // An effect of `count` long-lived sprites of edge `size` in draw layer `layer` of render group
  // `group`, at `matrix` (the origin when null), played; null when its sprites did not show within
  // 600 frames of 1/60 s.
  zu::fx::spfx::zuFXInstanceSPFX* play(uint8_t layer, uint8_t group = 0, uint32_t count = 16, float size = 1.0f,
                                       const float* matrix = nullptr) {
    const std::string path = writeEffect(layer, group, count, size);
    zu::fx::spfx::zuFXInstanceSPFX::CreateArgs args;
    args.filename = path.c_str();
    zuGrab<zu::fx::spfx::zuFXInstanceSPFX> instance = zu::fx::spfx::zuFXInstanceSPFX::create(args);
    if (!instance) return nullptr;
    if (matrix) instance->setWorldMatrix(matrix);
    instance->play(1.0f, true);
    instances_.push_back(instance);
    for (int frame = 0; frame < 600; ++frame) {
      zu::fx::spfx::update(1000);
      if (instance->state()->instance && instance->isPlaying()) return instance.get();
    }
    return nullptr;
  }

  // The ".vfxb" file (with its texture file beside it) of such an effect, for loaders to open.
  std::string writeEffect(uint8_t layer, uint8_t group = 0, uint32_t count = 16, float size = 1.0f) {
    sprite_particles::EmitterDescription e;
    e.maxCount = e.burstCount = count;
    e.lifeMin = e.lifeMax = 100.0f;
    e.duration = 0.01f;
    e.speedMin = e.speedMax = 0.2f;
    e.coneAngle = 3.0f;
    e.drawLayer = layer;
    e.renderGroup = group;
    e.sizeKeys = {{0.0f, size}};
    e.colorKeys = {{0.0f, {1.0f, 0.5f, 0.25f, 1.0f}}};
    sprite_particles::EffectDescription effect;
    effect.name = "kit" + std::to_string(written_++);
    effect.emitters = {e};
    const std::string base = (folder_ / effect.name).string();
    const std::vector<uint8_t> vfxb = sprite_particles::writeEffectFile(effect);
    const std::vector<uint8_t> vfxt = sprite_particles::writeTextureFile({});
    std::ofstream(base + ".vfxb", std::ios::binary).write(reinterpret_cast<const char*>(vfxb.data()), vfxb.size());
    std::ofstream(base + ".desktop.vfxt", std::ios::binary).write(reinterpret_cast<const char*>(vfxt.data()), vfxt.size());
    return base + ".vfxb";
  }

private:
  static inline int counter_ = 0;
  int written_ = 0;
  std::filesystem::path folder_;
  bool running_ = false;
  std::vector<zuGrab<zu::fx::spfx::zuFXInstanceSPFX>> instances_;
};

}  // namespace spfx_testing
