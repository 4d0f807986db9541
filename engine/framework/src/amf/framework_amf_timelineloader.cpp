// Making timeline pieces from files: the timeline pack (".zutimeline", read from the path with ".zpk"
// appended) and single motion files (".editMA", ".zucurve").

#include <strings.h>

#include <memory>
#include <string>
#include <utility>

#include "zu/amf/timelinepiece.h"
#include "zu/foundation/log.h"
#include "zu/fs/path.h"
#include "zu/pack/packfile.h"
#include "zu/sg/transformpiece.h"

namespace zu::amf {

namespace {

constexpr const char* kLoaderName = "zu::amf::zuTimelinePiece::initializeZuTimeline_";
constexpr const char* kTrackEntryName = "zu::amf::zuTimelinePiece::initializeZuTimeline_::readTrackEntry";

// The absolute form of a path, or the empty string (with an error line naming the caller) when the
// path is empty or has none (an unknown scheme, a result longer than the engine's path limit).
std::string absoluteOf(const std::string& path, const char* caller) {
  char buffer[zuPath::kCapacity];
  if (path.empty() || !zuPath::absolute(buffer, path.c_str(), sizeof buffer)) {
    zuLogError("%s >> cannot form the absolute path of [%s]", caller, path.c_str());
    return std::string();
  }
  return buffer;
}

}  // namespace

zuGrab<zu::sg::zuNode> zuTimelinePiece::loadFromFile(const char* path) {
  const std::string file = path ? path : "";
  zuGrab<zu::sg::zuNode> node = zu::sg::zuTransformPiece::createTransformNode();
  zuGrab<zuTimelinePiece> piece = create();
  const char* extension = zuPath::extension(file.c_str());
  if (strcasecmp(extension, ".zutimeline") == 0) {
    piece->initializeZuTimeline_(file);
  } else if (strcasecmp(extension, ".editMA") == 0 || strcasecmp(extension, ".zucurve") == 0) {
    piece->initializeMotion_(file);
  } else {
    zuLogError("zuTimelinePiece::loadFromFile >> Failed to create a new timeline (%s)", file.c_str());
    node->destroy();
    return nullptr;
  }
  // At the head of the node's pieces, before the transform.
  piece->setOwner(node.get(), false);
  return node;
}

void zuTimelinePiece::initializeZuTimeline_(const std::string& path) {
  filename_ = zuInternedString(path.c_str());
  bindings_.clear();
  const std::string absolute = absoluteOf(path, kLoaderName);
  if (absolute.empty()) return;
  zuPackFile pack;
  pack.load((absolute + ".zpk").c_str());
  // A pack that is not well formed throughout (counts, lengths, nesting) is no timeline either: the
  // readers below would stop at the first count that does not match.
  const zuPackVar& root = pack.root();
  const bool readable = root.isok() && root.validate();
  const char* signature = readable ? root.find(zuKey("signature")).toString("") : "";
  if (!readable || strcasecmp(signature, "ZUTIMELINE") != 0) {
    zuLogError("%s >> failed to load zutimeline [%s]", kLoaderName, path.c_str());
    return;
  }
  const zuPackVar tracks = root.find(zuKey("tracks"));
  if (tracks.isList())
    for (zuPackVar e = tracks.begin(); e.isok(); e = e.next()) readTrackEntry_(e, 0, path);
  endTick_ = zuTimelineFramesToTicks(root.find(zuKey("end_frame")).toFloat(0.0f));
}

// One element of a "tracks" list at the given group depth (0 for the file's own list).
void zuTimelinePiece::readTrackEntry_(const zuPackVar& entry, int depth, const std::string& path) {
  if (!entry.isDict()) {
    zuLogError("%s >> track entry is not a dictionary; left out [%s]\n", kTrackEntryName, path.c_str());
    return;
  }
  const std::string type = entry.find(zuKey("type")).toString("");
  if (strcasecmp(type.c_str(), "group") == 0) {
    if (depth >= kMaxGroupDepth) {
      zuLogError("%s >> groups nested deeper than %d levels are left out [%s]\n", kTrackEntryName, kMaxGroupDepth,
                 path.c_str());
      return;
    }
    const zuPackVar children = entry.find(zuKey("tracks"));
    if (children.isList())
      for (zuPackVar e = children.begin(); e.isok(); e = e.next()) readTrackEntry_(e, depth + 1, path);
    return;
  }
  const zuInternedString name(entry.find(zuKey("name")).toString(""));
  bindings_.push_back(name + ":");
  if (type != "animation") {
    zuLogError("%s >> undefined track\n", kTrackEntryName);
    return;
  }
  storeTrack_(name, std::make_unique<zuTimelineTrackAnimation>(entry.find(zuKey("clips"))));
}

void zuTimelinePiece::initializeMotion_(const std::string& path) {
  filename_ = zuInternedString(path.c_str());
  bindings_.clear();
  const std::string absolute = absoluteOf(path, "zuTimelinePiece::initializeMotion_");
  if (absolute.empty()) return;
  // A motion that cannot be loaded (logged by the loader) leaves the timeline without tracks.
  zuGrab<zu::gfw::zuMotionSource> motion = zu::gfw::zuMotionSource::load(absolute.c_str());
  if (!motion) return;
  const int32_t length = motion->durationTick();
  zuTimelineAnimationClip clip;
  clip.start = 0;
  clip.duration = length;
  clip.motion = std::move(motion);
  clip.speed = 1.0f;
  auto track = std::make_unique<zuTimelineTrackAnimation>();
  zuTimelineAnimationClip* stored = track->addClip(std::move(clip));
  storeTrack_(zuInternedString("track"), std::move(track));
  singleMotionClip_ = stored;
  bindings_.push_back(zuInternedString("track:"));
  endTick_ = length;
}

}  // namespace zu::amf
