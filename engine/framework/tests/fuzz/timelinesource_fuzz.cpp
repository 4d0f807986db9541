// Feeds the timeline-source loader what a ".zutimeline" can be, in a workspace of the driver's own:
// the YAML text the resource file provider makes the pack from (first input byte odd; no pack file
// beside it) or the pack image itself (even). Motion clips find one take ("ws://walk.editMA"), and
// every clip of a loaded source is walked as a player would.
//
//   timelinesource_fuzz [seconds=60] [seed]

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/gfx/tests/fuzz/gfx_fuzz_loop.h"
#include "engine/gfx/tools/take_writer.h"
#include "engine/framework/tests/fuzz/fuzz_inputs.h"
#include "zu/amf/resourcefileprovider.h"
#include "zu/fs/path.h"
#include "zu/gfw/motionsource.h"
#include "zu/sg/propertydatabase.h"
#include "zu/tml/timelinesource.h"

namespace {

// Truncation matters because the same names are written again for later inputs: a shorter input
// must not keep the tail of a longer one. Binary mode keeps the bytes as given. The stream closes
// when the function returns, so the file is complete before anything loads it; a size of 0 leaves
// an empty file.
void write(const std::filesystem::path& file, const void* data, size_t size) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), std::streamsize(size));
}

}  // namespace

int main(int argc, char** argv) {
  using framework::fuzz::yamlPack;
  using framework::fuzz::yamlText;
  framework::fuzz::quietRun();
  // The process id in the name keeps runs going on side by side out of each other's files.
  const std::filesystem::path ws =
      std::filesystem::temp_directory_path() / ("timelinesource_fuzz_" + std::to_string(getpid()));
  std::filesystem::create_directories(ws);
  // Kept as a string of its own, since the scheme is pointed at the workspace next and put back
  // after the loop.
  const std::string saved = zuPath::schemeDir("ws");
  zuPath::setSchemeDir("ws", ws.c_str());
  zu::amf::zuResourceFileProvider provider(false);
  zu::sg::zuPropertyDatabase* db = new zu::sg::zuPropertyDatabase();
  zu::gfw::zuMotionSourceCache motions;
  scene_writers::TakeFields walk;
  walk.end = 30;
  const std::vector<uint8_t> take = scene_writers::takeFile(walk);
  write(ws / "walk.editMA.take", take.data(), take.size());

  // One clip of each tag the driver knows, with the variations that matter to a parser: the anchor
  // before and after the tag, a target as a list and as a plain string, an alias with no anchor
  // (*z) and a tag that names no clip (!Other).
  const std::string every =
      "--- !Content\n- !Timeline {duration: 60, repeat: true}\n"
      "- &a !Track {target: [\"hero:actor\", 5], source: ws://hero.fbx}\n- !Track &b {target: \"x:effect\"}\n"
      "- !MotionClip {track: *a, source: ws://walk.editMA, frame: 2, start: 3}\n"
      "- !NotifyClip {frame: 1, duration: 2, param: {k: [1, 2]}}\n- !SoundClip {source: se}\n"
      "- !EffectClip {scaling: 2, tag: t}\n- !PropertyClip {frame: 1, start: a, curve_type: constant}\n"
      "- !LoopClip {frame: 40, condition: c}\n- !ShowHideClip {duration: -1, show: 1}\n"
      "- !MoveClip {start_pos: [1, 2, 3], end_scl: 4, curve_type: x}\n- !Collision {}\n- !Other {track: *z}\n";
  // Frame and duration are both the largest 32-bit signed integer, so their sum does not fit in 32
  // bits; the entries after them are a number and a list where a tagged mapping is usual.
  const std::string sparse = "--- !Content\n- !NotifyClip {frame: 2147483647, duration: 2147483647}\n- 5\n- [1]\n";
  const std::vector<std::vector<uint8_t>> seeds = {yamlText(every), yamlPack(0, every), yamlText(sparse),
                                                   yamlPack(2, sparse), yamlPack(4, "- !Content [1]\n")};

  const int result = gfx::fuzz::loop(argc, argv, seeds, [&](const std::vector<uint8_t>& input) {
    // The first byte is read below to choose the file, so an input needs at least one.
    if (input.empty()) return;
    const std::filesystem::path text = ws / "fuzz.zutimeline", pack = ws / "fuzz.zutimeline.zpk";
    // Both names are cleared, as the input before may have written the other one. Removing a file
    // that is not there is no error.
    std::filesystem::remove(pack);
    std::filesystem::remove(text);
    // The choosing byte is not part of the file: 01 41 42 writes "AB" as the text, 02 41 42 writes
    // it as the pack, and a single byte writes an empty file.
    write(input[0] % 2 ? text : pack, input.data() + 1, input.size() - 1);
    zuGrab<zu::tml::zuTimelineSource> source = zu::tml::zuTimelineSource::loadFromFile("ws://fuzz.zutimeline");
    // A refused input is a valid outcome; the rules below bind only a source that loaded.
    if (!source) return;
    const zu::tml::zuTimelineData* data = source->data();
    for (const auto& clip : data->clips) {
      // Aborting turns a broken rule into a crash the fuzz run can't miss: a loaded clip has a
      // kind from 0 to 7 and an index that finds a track.
      if (clip->kind < 0 || clip->kind > 7 || !data->trackAt(clip->trackIndex)) std::abort();
      // A motion clip may stay in a loaded source only if its motion was found.
      if (auto* motion = zu::tml::zuTimelineClip::cast<zu::tml::zuMotionClip>(clip.get()); motion && !motion->motion)
        std::abort();
    }
    // An empty value joins the notify clips, so the walk after it meets at least one clip that did
    // not come from the file.
    source->addNotifyClip(zuPackVar());
    source->foreachNotifyClip([](const zuPackVar& v) { return !v.isok(); });
    source->getDurationTick();
  });
  // The database goes once the loop has finished with its sources, and the scheme leaves the
  // workspace before the directory is deleted.
  db->destroy();
  zuPath::setSchemeDir("ws", saved.c_str());
  std::filesystem::remove_all(ws);
  return result;
}
