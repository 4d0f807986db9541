// The shooting game's frame costs: the gunfire of 500 bullets over 8 channels (update and geometry on
// the CPU, then with the upload and recording of its three passes), with the vertex bytes a frame;
// and the HUD's build of a frame with every group shown and its texts made (the speed and pitch texts
// are made anew every frame). Goal: under 1 ms of CPU each.
//
// Windowless instance on llvmpipe: SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/adv_bench_instance.h"
#include "game/dataspec/adv_hud_specs.h"
#include "bench/gui_bench_support.h"
#include "gui/nutmeg/nmdwapi.h"
#include "platform/os/crt_rand.h"
#include "game/player/adv_player.h"
#include "qel_build_paths.h"
#include "game/scene/objects/adv_camera.h"
#include "game/script/adv_script_engine.h"
#include "game/script/scene_commands.h"
#include "game/shooting/adv_shooting.h"
#include "game/shooting/adv_shooting_hud.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "zu/tov/tov.h"
#include "zu/zvk/zvk.h"

namespace {

namespace fs = std::filesystem;
using namespace brisk::game;

constexpr float kFrame = 1.0f / 60.0f;

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, not an error.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A data root with the player's system shaders.
const fs::path& dataRoot() {
  // The initialiser of a function-local static runs once, on the first call, so the directory is
  // made and filled a single time. The process id in the name keeps two runs at the same time
  // apart.
  static const fs::path root = [] {
    const fs::path dir = fs::temp_directory_path() / ("adv_shooting_bench_" + std::to_string(getpid()));
    fs::create_directories(dir / "data/adv/sys");
    fs::create_directories(dir / "data_spec/adv");
    for (const auto& entry : fs::directory_iterator(fs::path(ADV_SYSTEM_DIR) / "sys")) {
      // Overwriting lets a directory left behind under the same process id be filled again, where
      // a plain copy would throw on the first existing file.
      fs::copy_file(entry.path(), dir / "data/adv/sys" / entry.path().filename(), fs::copy_options::overwrite_existing);
    }
    return dir;
  }();
  return root;
}

// The instance and the initialised player, the GUI's fonts on the same instance, made once.
struct Bench {
  // The pointers are raw and released by hand at the end of main, since their teardown has an
  // order that member destruction would not give.
  tovInstanceData* instance = nullptr;
  AdvPlayer* player = nullptr;
  zvkTextureData* target = nullptr;
  MemoryGuiFiles files;
  mk::gui::GuiSystem* gui = nullptr;
  mk::gui::GuiManager* manager = nullptr;
  std::vector<std::shared_ptr<ScenarioCommand>> scripts;
  bool described = false;

  // Every benchmark calls this first. A set player means the work is done; when the instance
  // cannot be made, the player stays null and the next benchmark tries again.
  bool make() {
    if (player) return true;
    // Static, so the characters behind c_str() outlive this call.
    static const std::string ws = dataRoot().string();
    instance = makeAdvBenchInstance(ws.c_str());
    if (instance == nullptr) return false;
    player = makeAdvBenchPlayer();
    // Both random sources get a fixed seed, so that runs draw the same sequences and their figures
    // can be compared.
    player->random = std::make_unique<std::mt19937>(7u);
    platform::os::crtSrand(7);
    nutmeg::NmDwApi::initialize(advDrawInstance());
    // The fonts are served from memory. The keys start with the "/gui" root that the manager is
    // given below, and both entries are in place before the manager is initialised.
    files.files["/gui/font/ipag.ttf"] = readFile("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf");
    files.files["/gui/font/Font.cfg"] =
        "<FontSetting><FontParamList><FontParam><Label>Hud</Label><File>ipag.ttf</File></FontParam>"
        "</FontParamList></FontSetting>";
    gui = new mk::gui::GuiSystem;
    gui->initialize();
    gui->setFileAccess(&files);
    manager = gui->createManager();
    manager->initialize("/gui", 1280, 720);
    target = makeTarget();
    return target != nullptr;
  }
  // The colour target the gunfire and the HUD draw to, with the same 1280 x 720 as the GUI manager
  // and the gunfire cameras.
  zvkTextureData* makeTarget() {
    zvkCreateTextureArgs args{};
    args.code = zvkCREATE_TEXTURE_ARGS_CODE;
    args.desc.code = zvkTEXTURE_DESC_CODE;
    args.desc.format = zvkFormat::R8G8B8A8_UNORM;
    args.desc.extent = {1280, 720, 1};
    args.desc.mipLevels = 1;
    args.desc.arrayLayers = 1;
    args.desc.usage = uint32_t{zvkTextureUsage::ATTACHMENT_BIT};
    zvkTextureData* texture = nullptr;
    zvkCreateTexture(advDrawInstance(), &args, &texture);
    return texture;
  }
  // Builds a command the way a script would: the element is wrapped in a node, loaded, and its
  // first child is cast to the wanted type. The result is null if the load fails or the element is
  // of another type. The returned pointer is not owning: the script kept in scripts holds the
  // command alive, so scripts must not be cleared while a scene still uses it.
  template <typename Command>
  Command* make(const std::string& element) {
    // The list only grows, so its size gives each script a name of its own: b0, b1 and so on.
    scripts.push_back(player->scriptEngine->loadScript("demo/scr/b" + std::to_string(scripts.size()) + ".xml",
                                                       ("<node>" + element + "</node>").c_str()));
    auto* command = dynamic_cast<Command*>(scripts.back() ? scripts.back()->getFirstChild() : nullptr);
    if (command) command->readParameters();
    // The HUD layout is read once, under the path built from the first command made; while the
    // read fails, the next command tries again.
    if (command && !described) {
      described = readMechSpec(*player->scriptEngine, player->buildHudLayoutPath(command),
                               readFile(std::string(ADV_SHOOTING_DATA_DIR) + "/hud.xml").c_str());
    }
    return command;
  }
};

// Shared by all the benchmarks, as the instance and player are costly to make and the library may
// call a benchmark function several times to settle its iteration count.
Bench bench;

// 8 channels of 62 or 63 bullets (500 in all) fired at 120 a second each from in front of the eye, so
// that every bullet is drawn and the ones that end are replaced at once.
AdvRef<AdvShooting> makeGunfire(const AdvCamera& camera) {
  AdvRef<AdvShooting> shooting(new AdvShooting(bench.player));
  shooting->setEnvironment(bench.make<ShootingEnvCommand>("<shooting_env gravity='200' particle_scale='2' flare_width='0.5'/>"));
  // The sources stand 200 apart, from x = -700 for channel 0 to 700 for channel 7. Four channels
  // of 62 and four of 63 give 248 + 252 = 500 bullets.
  for (int c = 0; c < 8; ++c) {
    const std::string x = std::to_string(-700 + c * 200);
    shooting->setBullet(bench.make<ShootingBulletCommand>(
        "<shooting_bullet no='" + std::to_string(c) + "' style='2' src_pos='" + x + ",-1500,1500' dst_pos='0,-1560," +
        std::to_string(1500 + c * 10) + "' speed='3' randomness='1' shot_per_sec='120' maxcount='" +
        std::to_string(c < 4 ? 62 : 63) + "'/>"));
  }
  shooting->setBegin(bench.make<ShootingBeginCommand>("<shooting_begin/>"));
  // Two seconds of frames before any timing. At 120 shots a second a channel needs about half a
  // second to reach its 63 bullets, so the timed loop starts with the channels filled.
  for (int i = 0; i < 120; ++i) {
    shooting->update(kFrame, camera);
    shooting->buildGeometry(camera);
  }
  shooting->setTarget(bench.target);
  return shooting;
}

// Reads the state the last frame left, so the counters are that frame's values and not averages
// over the run.
void reportGunfire(benchmark::State& state, const AdvShooting& shooting) {
  state.counters["bullets"] = benchmark::Counter(double(shooting.liveBullets()));
  state.counters["sparks"] = benchmark::Counter(double(shooting.sparks().size()));
  state.counters["vertex_bytes/frame"] =
      benchmark::Counter(double((shooting.vertexCount(0) + shooting.vertexCount(1)) * sizeof(AdvVertex)));
}

// The scene is made outside the loop and so is not timed. Geometry is built after the update, from
// the positions that update has just set.
void BM_GunfireUpdateAndGeometry(benchmark::State& state) {
  if (!bench.make()) return state.SkipWithError("no instance");
  AdvCamera camera;
  camera.setViewSize(1280.0f, 720.0f);
  AdvRef<AdvShooting> shooting = makeGunfire(camera);
  for (auto _ : state) {
    shooting->update(kFrame, camera);
    shooting->buildGeometry(camera);
  }
  reportGunfire(state, *shooting);
}
BENCHMARK(BM_GunfireUpdateAndGeometry)->Unit(benchmark::kMicrosecond);

// The same with the upload and recording of the three passes; the thread's CPU time is what counts
// (the submission waits for llvmpipe).
void BM_GunfireFrameWithUpload(benchmark::State& state) {
  if (!bench.make()) return state.SkipWithError("no instance");
  AdvCamera camera;
  camera.setViewSize(1280.0f, 720.0f);
  AdvRef<AdvShooting> shooting = makeGunfire(camera);
  // Summed by hand, because the time the library reports for the row also covers what
  // recordCommands does around the callback.
  double recordMs = 0.0;
  for (auto _ : state) {
    bench.player->recordCommands("gunfire", [&](zvkCommandBufferData* commandBuffer) {
      // The clock is read inside the callback, so only the update, the geometry and the recording
      // are counted. It is the thread's CPU clock, which stands still while the thread sleeps.
      timespec start{}, end{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
      shooting->update(kFrame, camera);
      shooting->buildGeometry(camera);
      shooting->draw(commandBuffer);
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
      // The nanosecond difference may be negative and the sum still holds: from 1 s 900,000,000 ns
      // to 2 s 100,000,000 ns gives 1000 - 800 = 200 ms.
      recordMs += double(end.tv_sec - start.tv_sec) * 1e3 + double(end.tv_nsec - start.tv_nsec) / 1e6;
    });
  }
  reportGunfire(state, *shooting);
  state.counters["cpu_ms/frame"] = benchmark::Counter(recordMs / double(state.iterations()));
}
BENCHMARK(BM_GunfireFrameWithUpload)->Unit(benchmark::kMicrosecond);

// Every group of the HUD shown, the camera turning and the speed moving, so that the tapes' labels,
// the pitch labels and the speed text change every frame.
void BM_HudBuild(benchmark::State& state) {
  if (!bench.make()) return state.SkipWithError("no instance");
  AdvRef<AdvShootingHud> hud(new AdvShootingHud(bench.player, bench.manager));
  hud->setGaugeSetup(bench.make<HudGaugeSetupCommand>("<hud_gauge_setup os='main' altitude='120'/>"));
  hud->setGaugeUpdate(bench.make<HudGaugeUpdateCommand>("<hud_gauge_update speed='120'/>"));
  hud->setStatusSetup(bench.make<HudStatusSetupCommand>("<hud_status_setup os='main' regi='mech' armor='plate'/>"));
  hud->setStatusUpdate(bench.make<HudStatusUpdateCommand>("<hud_status_update dmg_head='60' state_jmpl='jet'/>"));
  hud->setRadarSetup(bench.make<HudRadarSetupCommand>("<hud_radar_setup os='main' hmc_density='30' shadow='s'/>"));
  hud->setWeaponSetup(bench.make<HudWeaponSetupCommand>(
      "<hud_weapon_setup os='main' l0='36mm' l1='120mm' l2='missile' l3='blade' r0='missile' r1='36mm'/>"));
  hud->setWeaponUpdate(bench.make<HudWeaponUpdateCommand>("<hud_weapon_update l0ammo='50' l1ammo='5' r1ammo='80'/>"));
  hud->setOptionSetup(bench.make<HudOptionSetupCommand>("<hud_option_setup os='main'/>"));
  AdvCamera camera;
  float angle = 0.0f;
  // The angle grows by 0.37 a frame and drives all three rotations and the height: the first frame
  // has rotation (0.37, 0.74, 0.185) and height 37. The camera is updated after its base values
  // are set and before the HUD is built from it.
  const auto frame = [&] {
    angle += 0.37f;
    camera.setBaseRotation({angle, angle * 2.0f, angle * 0.5f});
    camera.setBasePosition({0.0f, angle * 100.0f, 0.0f});
    camera.update(0.0f, false);
    hud->buildShootingHud(kFrame, &camera);
    hud->updateProjection();
    hud->attachTarget(bench.target);
  };
  // One frame outside the timing, so that what is made only on first use does not count.
  frame();
  timespec start{}, end{};
  // Unlike the gunfire row, the CPU clock is read once around the whole loop, since a frame here
  // submits nothing itself.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
  for (auto _ : state) frame();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
  const double cpuMs = double(end.tv_sec - start.tv_sec) * 1e3 + double(end.tv_nsec - start.tv_nsec) / 1e6;
  state.counters["elements"] = benchmark::Counter(double(hud->elements().size()));
  state.counters["cpu_ms/frame"] = benchmark::Counter(cpuMs / double(state.iterations()));
}
BENCHMARK(BM_HudBuild)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Null when no benchmark got as far as making the player, for example when the filter matched
  // none; then there is nothing to release. Otherwise things go in reverse order of dependence:
  // the scripts before the player whose engine loaded them, the manager before its GUI system, and
  // the texture and player before the instance they were made on.
  if (bench.player) {
    bench.scripts.clear();
    bench.gui->destroyManager(&bench.manager);
    bench.gui->finalize();
    nutmeg::NmDwApi::finalize();
    zvkDestroyTexture(bench.target);
    bench.player->finalize();
    delete bench.player;
    // The global pointers are cleared before the instance is destroyed, so that none is left
    // pointing at it.
    setAdvLogWriter(nullptr);
    AdvPlayer::setEngineInstance(nullptr);
    tovDestroyInstance(bench.instance);
  }
  // With an error code the removal does not throw, so a failed clean-up cannot change the exit
  // status. If no benchmark ran, dataRoot() makes the directory here and it is removed at once.
  std::error_code ignored;
  fs::remove_all(dataRoot(), ignored);
  return 0;
}
