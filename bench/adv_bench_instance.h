#pragma once

// The engine instance the adventure benchmarks draw with: one per process, over a workspace folder
// that must outlive it, with the program's image decoder, handed to the adventure player, whose log
// is kept quiet so that it does not weigh on the figures.

#include "brisk/fw/platform/tov/tovwrap.h"
#include "game/player/adv_player.h"
#include "game/player/adv_player_clock.h"
#include "zu/tov/instance.h"
#include "zu/tov/tov.h"

namespace brisk::game {

// Makes the instance (1280 x 720, two loader workers); null when the engine refuses it.
inline tovInstanceData* makeAdvBenchInstance(const char* workspace) {
  tovCreateInstanceArgs args{};
  args.version = tovCREATE_INSTANCE_ARGS_VERSION;
  args.workspaceDir = workspace;
  args.width = 1280;
  args.height = 720;
  args.asyncLoaderWorkers = 2;
  tovInstanceData* instance = nullptr;
  if (tovCreateInstance(&args, &instance) != tovSUCCESS) return nullptr;
  tov::Instance::castTo(instance)->setImageDecoder(
      zuCallback<tov::ImageDecoderSignature>(&brisk::fw::tovwrap::decodeImage));
  AdvPlayer::setEngineInstance(instance);
  setAdvLogWriter([](int32_t, const char*) {});
  return instance;
}

// An initialised player on that instance, once its built-in images are ready (up to 20 s).
inline AdvPlayer* makeAdvBenchPlayer() {
  auto* player = new AdvPlayer();
  player->initialize();
  for (int i = 0; i < 2000 && !player->areBuiltinImagesReady(); ++i) advClock().sleepTicks(10 * kAdvTicksPerMillisecond);
  return player;
}

}  // namespace brisk::game
