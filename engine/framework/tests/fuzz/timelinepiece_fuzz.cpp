// Feeds the timeline piece's pack loader: the input becomes "ws://fuzz/t.zutimeline.zpk" (first byte
// even: the rest is the pack image; odd: the rest is YAML text, made into its pack), which is loaded
// below a scene root beside a bare actor. Every track is bound to the actor, and the timeline is
// sought, stepped (short, long and huge steps, looping and not), its properties read and written, and
// the scene updated once.
//
//   timelinepiece_fuzz [seconds=60] [seed]

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/gfx/tests/fuzz/gfx_fuzz_loop.h"
#include "engine/gfx/tests/gfx_take_util.h"
#include "engine/framework/tests/fuzz/fuzz_inputs.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/resourcefileprovider.h"
#include "zu/amf/scenegraphpiece.h"
#include "zu/amf/timelinepiece.h"
#include "zu/fs/path.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/propertydatabase.h"
#include "zu/sg/transformpiece.h"

namespace {

// Truncates whatever stood at the path, so a short input leaves no tail of a longer one from an
// earlier run.
void write(const std::filesystem::path& file, const void* data, size_t size) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), std::streamsize(size));
}

zuPackVar floatValue(float v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeFloat(v, zuPackPrecision::FLOAT32); });
}

// Needs the scene that main builds: the piece's node and the node named "actor" both lie below the
// root that owns the graph. Neither pointer may be null.
void exercise(zu::amf::zuTimelinePiece* piece, zu::amf::zuSceneGraphPiece* graph) {
  std::vector<std::string> bindings;
  piece->forEachTrack([&bindings](const zuInternedString& name, const zu::amf::zuTimelineTrack&) {
    // A track named "a" gives "a:actor:actor"; the middle part is the name main sets on the
    // actor's node. Equal track names are kept as equal entries.
    bindings.push_back(std::string(name.str()) + ":actor:actor");
  });
  // Names a node that main does not create, and keeps the list from being empty when the input
  // yields no tracks.
  bindings.push_back("lost:nowhere:x");
  piece->setProperty(zuKey("bindings"), zuPackVar::fromWriter([&bindings](zuPackWriter& w) {
                       zuPackWriter::ListScope list(w);
                       for (const std::string& b : bindings) w.writeString(b.c_str());
                     }));
  for (const bool loop : {false, true}) {
    piece->setLoop(loop);
    // The frame is set again before each update, so every delta starts from the same place and not
    // from where the last step ended: 2 loop modes x 4 frames x 4 deltas make 32 steps. 14.5 lies
    // between whole frames, -3 before the start, and INT32_MAX added to any positive 32-bit
    // position would overflow.
    for (const float frame : {0.0f, 14.5f, -3.0f, 1e9f})
      for (const int32_t delta : {0, 2000, 70000, INT32_MAX}) {
        piece->setProperty(zuKey("frame"), floatValue(frame));
        piece->update(delta);
      }
  }
  // Moves the end while the piece still loops (the last pass set loop to true) and stands where
  // the last huge step left it.
  piece->setProperty(zuKey("end_frame"), floatValue(7.0f));
  piece->update(30000);
  for (const char* key : {"filename", "frame", "end_frame", "loop", "bindings"}) piece->getProperty(zuKey(key));
  if (const zu::sg::zuPropertyDescriptor* d = piece->findPropertyDescription(zuKey("bindings"))) d->uiSpec(piece, d);
  graph->update(2000);
}

}  // namespace

// A failed assertion aborts the process, so the clean-up at the end is skipped and the workspace
// folder stays behind.
int main(int argc, char** argv) {
  framework::fuzz::quietRun();
  const std::filesystem::path ws =
      std::filesystem::temp_directory_path() / ("timelinepiece_fuzz_" + std::to_string(getpid()));
  std::filesystem::create_directories(ws / "fuzz");
  // Kept as a string of its own, because the next line replaces the setting and the end of main
  // puts it back.
  const std::string saved = zuPath::schemeDir("ws");
  zuPath::setSchemeDir("ws", ws.c_str());
  zu::amf::zuResourceFileProvider provider(false);
  zu::sg::zuPropertyDatabase* db = new zu::sg::zuPropertyDatabase();

  gfx::testing::TakeFields take;
  take.end = 9;
  // Two keys, 0 and 9, with values 0 and 18000: a rise of 2000 per unit, ending at the take's end.
  // The take stays the same for the whole run; only the timeline pack changes.
  take.curves.push_back({"bone:joint.translate.x", 1, 0, {0, 9}, {0.0f, 18000.0f}});
  const std::vector<uint8_t> takeBytes = gfx::testing::takeFile(take);
  write(ws / "motions/m.take", takeBytes.data(), takeBytes.size());

  // The first text is mostly regular, though it names an "m.editMA" that is not written here. The
  // second mixes in bare numbers, a repeated track name and a loop_begin of 99 in a clip of
  // duration 50. The third has a negative end and a map where the others have a list of tracks.
  const std::string timelines[] = {
      "signature: ZUTIMELINE\nend_frame: 20\ntracks:\n"
      "  - {type: animation, name: a, clips: [{source: \"ws://motions/m.take\", frame: 0, duration: 12, "
      "speed_multiplier: 1.5, ease_in_duration: 3, ease_out_duration: 4, loop: true, loop_begin: 2, "
      "clip_begin: 1, clip_end: 8}, {frame: 5, duration: 10, hide: true, transform: [1, 0, 0, 0, 0, 1]}]}\n"
      "  - {type: group, tracks: [{type: animation, name: b, clips: [{source: \"ws://motions/m.editMA\", "
      "duration: 3}, {source: \"ws://motions/m.take\", frame: 2, duration: 30, speed_multiplier: -2}]}]}\n",
      "signature: zutimeline\ntracks: [{type: GROUP, tracks: [{type: group, tracks: [{type: animation, name: x, "
      "clips: [7, {loop: true, loop_begin: 99, source: \"ws://motions/m.take\", duration: 50, speed_multiplier: 9}]}]}]}, "
      "3, {type: Animation, name: y}, {type: animation, name: x}]\n",
      "signature: ZUTIMELINE\nend_frame: -5\ntracks: {type: animation}\n",
  };
  std::vector<std::vector<uint8_t>> seeds;
  for (const std::string& t : timelines) {
    seeds.push_back(framework::fuzz::tagged(1, t.data(), t.size()));
    seeds.push_back(framework::fuzz::yamlPack(0, t));
  }

  const std::filesystem::path pack = ws / "fuzz/t.zutimeline.zpk";
  const int result = gfx::fuzz::loop(argc, argv, seeds, [&](const std::vector<uint8_t>& input) {
    if (input.empty()) return;
    const zuMemoryBuffer::Handle block = framework::fuzz::packOf(input);
    // Without a block the old pack must go, or this run would load the previous input's timeline
    // again.
    if (block)
      write(pack, block->data(), block->size());
    else
      std::filesystem::remove(pack);

    zuGrab<zu::sg::zuNode> root = zu::sg::zuNode::create();
    zuGrab<zu::amf::zuSceneGraphPiece> graph(new zu::amf::zuSceneGraphPiece(nullptr));
    graph->setOwner(root.get());
    zuGrab<zu::sg::zuNode> actorNode = zu::sg::zuTransformPiece::createTransformNode();
    actorNode->setName(zuInternedString("actor"));
    zuGrab<zu::amf::zuActorPiece> actor = zu::amf::zuActorPiece::create();
    actor->setOwner(actorNode.get());
    actorNode->setParent(root.get(), true);
    zuGrab<zu::sg::zuNode> node = zu::amf::zuTimelinePiece::loadFromFile("ws://fuzz/t.zutimeline");
    node->setParent(root.get(), true);
    // The piece is used unchecked, so the run counts on a node with a timeline piece even when the
    // pack is missing or refused.
    exercise(node->getPiece<zu::amf::zuTimelinePiece>(), graph.get());
    // Ends this input's scene before the next one is built; the database outlives them all and is
    // destroyed after the loop.
    root->destroy();
  });
  db->destroy();
  zuPath::setSchemeDir("ws", saved.c_str());
  std::filesystem::remove_all(ws);
  return result;
}
