// Feeds the scene viewer's scene-file reader texts mutated from good and refused scene files (and
// plain random bytes). A text it takes must hold what the reader promises: finite numbers, a field
// of view inside its range, a file name for each model.
//
//   viewscene_fuzz [seconds=60] [seed]

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/gfx/tests/fuzz/gfx_fuzz_loop.h"
#include "runtime/tov/tools/view/view_scene.h"

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

bool finite(const std::array<float, 3>& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::vector<uint8_t>> seeds = {
      bytesOf("{\"models\": [{\"file\": \"sky_ground.fbx\", \"position\": [0, 0, 0]},\n"
              " {\"file\": \"sky_craft.fbx\", \"position\": [0, 2.6, 0], \"turnRate\": 20}],\n"
              " \"camera\": {\"eye\": [0, 4.5, 10], \"aim\": [0, 3.2, -6], \"fov\": 40}, \"preset\": \"sky3d\"}"),
      bytesOf("{\"models\": [], \"camera\": {\"eye\": [1e38, -1e38, 0], \"aim\": [0, 0, 1], \"fov\": 179.9}}"),
      bytesOf("{\"models\": [{\"file\": \"a\", \"colour\": 1}], \"camera\": {\"eye\": [0, 0, 0], \"aim\": [0, 0, 0]}}"),
      bytesOf("{\"models\": {}, \"camera\": [], \"preset\": \"../x\"}"),
      bytesOf("[1, 2, {\"models\": [{\"file\": \"\\u0000\"}]}]"),
  };
  return gfx::fuzz::loop(argc, argv, seeds, [](const std::vector<uint8_t>& input) {
    tovview::Scene scene;
    std::string error;
    const std::string text(input.begin(), input.end());
    if (!tovview::parseScene(text, "fuzz.json", scene, error)) {
      if (error.rfind("fuzz.json: ", 0) != 0) std::abort();
      return;
    }
    if (!(scene.fov > 0 && scene.fov < 180) || !finite(scene.eye) || !finite(scene.aim)) std::abort();
    for (const tovview::SceneModel& m : scene.models)
      if (m.file.empty() || !finite(m.position) || !std::isfinite(m.turnRate)) std::abort();
  });
}
