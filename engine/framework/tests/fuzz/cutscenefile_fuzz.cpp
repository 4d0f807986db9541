// Feeds the cut-scene file reader: the input becomes "ws://fuzz/c.zucutscene.zpk" (first byte even:
// the rest is the file's bytes; odd: the rest is YAML text, made into its pack), which is opened, its
// cast and cuts read, and every cut walked by the clock at its first and last frame, repeating and
// not. Seeds are the baked fixtures and a YAML cut-scene.
//
//   cutscenefile_fuzz [seconds=60] [seed]

#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/gfx/tests/fuzz/gfx_fuzz_loop.h"
#include "engine/framework/tests/fuzz/fuzz_inputs.h"
#include "qel_build_paths.h"
#include "zu/amf/resourcefileprovider.h"
#include "zu/cs/cutscenecuts.h"
#include "zu/cs/cutscenefile.h"
#include "zu/fs/path.h"

namespace {

void writeCutSceneInput(const std::filesystem::path& file, const void* data, size_t size) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), std::streamsize(size));
}

std::vector<uint8_t> bakedCutSceneSeed(const char* name) {
  std::ifstream in(std::string(QEL_BAKED_SCENES_DIR) + "/cutscene/" + name + ".zucutscene.zpk", std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  return framework::fuzz::tagged(0, bytes.data(), bytes.size());
}

// Reads the file and walks every cut it has; the sums the clock makes must stay inside the cuts.
void readAndWalk(const char* path) {
  zu::cs::zuCutSceneFile file;
  if (file.open(path) != zu::cs::zuCutSceneLoadResult::OK) return;
  const std::vector<zu::cs::zuCutSceneFile::Actor> cast = file.readActors();
  std::vector<zu::cs::zuCutSceneFile::Cut> cuts;
  if (file.readCuts(cast.size(), &cuts) != zu::cs::zuCutSceneLoadResult::OK) return;
  std::vector<zu::cs::zuCutSceneCut> timeLine;
  for (const zu::cs::zuCutSceneFile::Cut& c : cuts) timeLine.push_back(c.cut);
  namespace csclock = zu::cs::zuCutSceneClock;
  const int64_t duration = csclock::durationOf(timeLine.back().lastFrame);
  if (duration <= 0 || duration > INT32_MAX) std::abort();
  const int32_t e = int32_t(duration);
  for (const zu::cs::zuCutSceneCut& c : timeLine) {
    if (c.matrices.size() != cast.size() || c.active.size() != cast.size() || c.lastFrame < c.firstFrame) std::abort();
    for (const bool repeat : {false, true})
      for (const int32_t frame : {c.firstFrame, c.lastFrame})
        for (const int32_t delta : {0, 1999, INT32_MAX}) {
          const int32_t tick = csclock::advance(frame * 2000, delta, e, repeat, nullptr);
          const int32_t t = csclock::sample(tick, e, repeat);
          const int32_t k = csclock::findCut(timeLine, csclock::frameOf(t));
          if (t < 0 || t >= e || k < 0 || size_t(k) >= timeLine.size()) std::abort();
          csclock::clipTick(t, timeLine[size_t(k)]);
        }
  }
}

}  // namespace

int main(int argc, char** argv) {
  framework::fuzz::quietRun();
  const std::filesystem::path ws =
      std::filesystem::temp_directory_path() / ("cutscenefile_fuzz_" + std::to_string(getpid()));
  std::filesystem::create_directories(ws / "fuzz");
  const std::string saved = zuPath::schemeDir("ws");
  zuPath::setSchemeDir("ws", ws.c_str());
  zu::amf::zuResourceFileProvider provider(false);

  std::vector<std::vector<uint8_t>> seeds;
  for (const char* name : {"cuts", "clamped", "refused_backwards", "refused_toolong", "refused_version"})
    seeds.push_back(bakedCutSceneSeed(name));
  const std::string yaml =
      "CUTSCENE:\n  format_version: 1\n  ACTOR: [{name: a}, {source: \"\"}, 7]\n"
      "  CUTINFO:\n    - {start_frame: 3, end_frame: 9, ANIMATION: [~, {transform: [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, "
      "5, 5, 5, 1], source: x.zutimeline}, 3, 4]}\n"
      "    - {start_frame: -2, end_frame: 1073730}\n    - 12\n";
  seeds.push_back(framework::fuzz::yamlText(yaml));
  seeds.push_back(framework::fuzz::yamlPack(0, yaml));

  const std::filesystem::path pack = ws / "fuzz/c.zucutscene.zpk";
  const int result = gfx::fuzz::loop(argc, argv, seeds, [&](const std::vector<uint8_t>& input) {
    if (input.empty()) return;
    const zuMemoryBuffer::Handle block = framework::fuzz::packOf(input);
    if (block)
      writeCutSceneInput(pack, block->data(), block->size());
    else
      std::filesystem::remove(pack);
    readAndWalk("ws://fuzz/c.zucutscene");
  });
  zuPath::setSchemeDir("ws", saved.c_str());
  std::filesystem::remove_all(ws);
  return result;
}
