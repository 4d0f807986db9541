// Reading cut-scene files: the "CUTSCENE" dictionary of a pack, its cast and its cuts.

#include "zu/cs/cutscenefile.h"

#if !defined(TOV_RODUVA)

#include <cstdio>
#include <cstring>

#include "zu/foundation/log.h"
#include "zu/foundation/memorybuffer.h"
#include "zu/fs/fileprovider.h"
#include "zu/fs/path.h"

namespace zu::cs {

namespace {

struct CutSceneKeys {
  zuKey cutscene{"CUTSCENE"}, formatVersion{"format_version"}, actor{"ACTOR"}, source{"source"}, name{"name"},
      cutinfo{"CUTINFO"}, startFrame{"start_frame"}, endFrame{"end_frame"}, animation{"ANIMATION"},
      transform{"transform"};
};

// Built on the first call and shared by the readers afterwards.
const CutSceneKeys& keys() {
  static const CutSceneKeys k;
  return k;
}

// Clamps instead of wrapping: 3000000000 becomes 2147483647.
int32_t saturated(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v); }

}  // namespace

// Takes the path without its ".zpk" ending. The old root is dropped first and the new one is set
// only on success, so after a failed open readActors gives an empty cast and readCuts gives
// NO_CUTS.
int32_t zuCutSceneFile::open(const char* path) {
  root_.reset();
  path_ = path ? path : "";
  directory_.clear();
  const std::string file = path_ + ".zpk";
  char directory[zuPath::kCapacity];
  zuMemoryBuffer::Handle bytes;
  // When one of these tests fails, nothing is read and the empty buffer ends in UNREADABLE below.
  if (!path_.empty() && file.size() < zuPath::kCapacity && zuPath::directory(directory, file.c_str(), sizeof directory)) {
    directory_ = directory;
    zuFileProvider::open(bytes, file.c_str(), 0, 16);
  }
  // A pack with a file header is read from its root, anything else from its first byte; either must
  // be well formed throughout before a reader walks it.
  zuPackVar root = bytes ? zuPackVar::fromBuffer(bytes.get()) : zuPackVar();
  if (!root.isok() || !root.validate()) {
    zuLogWarn("カットシーンファイルが読み込めません");
    return zuCutSceneLoadResult::UNREADABLE;
  }
  const zuPackVar cutscene = root.isDict() ? root.find(keys().cutscene) : zuPackVar();
  const zuPackVar version = cutscene.isDict() ? cutscene.find(keys().formatVersion) : zuPackVar();
  // A missing dictionary or version takes the fallback -1, and so is reported as an unsupported
  // version too.
  if (version.toInt(-1) != 1) {
    zuLogWarn("カットシーンファイルが対応していないバージョン");
    return zuCutSceneLoadResult::VERSION;
  }
  root_ = cutscene;
  return zuCutSceneLoadResult::OK;
}

// Paths inside the file are relative to the directory of the file itself. An empty result means
// that no path could be formed; the loader treats it as a failed actor or clip.
std::string zuCutSceneFile::resolve_(const char* relative) const {
  char combined[zuPath::kCapacity];
  if (std::strlen(relative) >= zuPath::kCapacity ||
      !zuPath::combine(combined, directory_.c_str(), relative, sizeof combined)) {
    zuLogError("<zuCutSceneFile> no path can be formed from <%s> in <%s>", relative, directory_.c_str());
    return std::string();
  }
  return combined;
}

// The cast keeps one slot per list entry, even for an entry without a source, because the cuts
// refer to actors by position.
std::vector<zuCutSceneFile::Actor> zuCutSceneFile::readActors() const {
  std::vector<Actor> cast;
  const zuPackVar list = root_.isDict() ? root_.find(keys().actor) : zuPackVar();
  if (!list.isList()) return cast;
  cast.resize(size_t(list.size()));
  size_t i = 0;
  for (zuPackVar entry = list.begin(); entry.isok() && i < cast.size(); entry = entry.next(), ++i) {
    const zuPackVar source = entry.isDict() ? entry.find(keys().source) : zuPackVar();
    const char* text = source.isString() ? source.toString("") : "";
    const zuPackVar name = entry.isDict() ? entry.find(keys().name) : zuPackVar();
    cast[i].name = name.isString() ? name.toString("") : "CutSceneActor";
    if (*text) {
      // Set even when resolve_ fails, so that the loader can tell a broken source (an error) from
      // a slot that was meant to be empty.
      cast[i].hasSource = true;
      cast[i].source = resolve_(text);
    }
  }
  return cast;
}

// Lays the cuts end to end on one common frame line and sizes each cut's arrays to the cast. The
// list is left empty on failure, so OK means at least one cut.
int32_t zuCutSceneFile::readCuts(size_t actorCount, std::vector<Cut>* cuts) const {
  cuts->clear();
  const zuPackVar list = root_.isDict() ? root_.find(keys().cutinfo) : zuPackVar();
  if (!list.isList() || list.size() == 0) {
    zuLogError("カットシーンデータにカットが無い <%s>", (path_ + ".zpk").c_str());
    return zuCutSceneLoadResult::NO_CUTS;
  }
  cuts->resize(size_t(list.size()));
  int64_t frame = 0;   // the next cut's first frame
  size_t k = 0;
  for (zuPackVar entry = list.begin(); entry.isok() && k < cuts->size(); entry = entry.next(), ++k) {
    zuCutSceneCut& cut = (*cuts)[k].cut;
    char name[16];
    // At least two digits: cut 0 is "c00", cut 123 is "c123". The name later identifies the cut's
    // timeline in each actor's player.
    std::snprintf(name, sizeof name, "c%02d", int(k));
    cut.name.assign(name);
    const bool dict = entry.isDict();
    const int64_t start = dict ? entry.find(keys().startFrame).toInt(0) : 0;
    int64_t end = dict ? entry.find(keys().endFrame).toInt(0) : 0;
    // Capped before the comparison with the start, so a cut that starts beyond the cap is refused
    // as BAD_CUT.
    if (end > kCutSceneMaxEndFrame) {
      zuLogWarn("カットシーンの最大フレーム長は %d です", kCutSceneMaxEndFrame);
      end = kCutSceneMaxEndFrame;
    }
    cut.startFrame = start < 0 ? 0 : saturated(start);
    cut.endFrame = saturated(end);
    if (cut.endFrame < cut.startFrame) {
      zuLogError("<zuCutSceneFile> cut %d ends at frame %d before it starts at %d <%s.zpk>", int(k), cut.endFrame,
                 cut.startFrame, path_.c_str());
      cuts->clear();
      return zuCutSceneLoadResult::BAD_CUT;
    }
    // Both ends are inclusive. A cut of frames 10 to 19 that begins at common frame 30 has last =
    // 30 + 19 - 10 = 39, and the next cut begins at 40.
    const int64_t last = frame + cut.endFrame - cut.startFrame;
    // Checked in 64 bits, because the player keeps the total length in ticks in an int32_t.
    if (zuCutSceneClock::durationOf(last) > INT32_MAX) {
      zuLogError("<zuCutSceneFile> the cuts run past %d ticks from cut %d on <%s.zpk>", INT32_MAX, int(k),
                 path_.c_str());
      cuts->clear();
      return zuCutSceneLoadResult::BAD_CUT;
    }
    cut.firstFrame = int32_t(frame);
    cut.lastFrame = int32_t(last);
    frame = last + 1;
    // The defaults for an actor the cut does not mention: identity placement, inactive and no
    // clip. A cut without an animation list keeps them for the whole cast and is still valid.
    cut.matrices.assign(actorCount, zu::sg::zuMatrix::identity());
    cut.active.assign(actorCount, 0);
    std::vector<Clip>& clips = (*cuts)[k].clips;
    clips.assign(actorCount, Clip());
    const zuPackVar items = dict ? entry.find(keys().animation) : zuPackVar();
    if (!items.isList()) continue;
    if (size_t(items.size()) > actorCount) {
      zuLogWarn("<zuCutSceneFile> cut %d animates %d actors of a cast of %d; the others are left out <%s.zpk>",
                int(k), int(items.size()), int(actorCount), path_.c_str());
    }
    size_t j = 0;
    for (zuPackVar item = items.begin(); item.isok() && j < actorCount; item = item.next(), ++j) {
      // A null item leaves its actor inactive but still uses up a position, so the items after it
      // match the right actors.
      if (item.isNull()) continue;
      cut.active[j] = 1;
      const zuPackVar transform = item.isDict() ? item.find(keys().transform) : zuPackVar();
      if (transform.isok() && !transform.isNull()) {
        // Read into a temporary, so that a transform of the wrong length cannot leave the matrix
        // half overwritten.
        float m[16];
        if (transform.copyTo(m, 0, 16) == 16) {
          std::memcpy(cut.matrices[j].m, m, sizeof m);
        } else {
          zuLogWarn("<zuCutSceneFile> cut %d places actor %d with a transform that is not 16 numbers; the identity "
                    "stands <%s.zpk>", int(k), int(j), path_.c_str());
        }
      }
      const zuPackVar source = item.isDict() ? item.find(keys().source) : zuPackVar();
      if (source.isString()) {
        // As with hasSource, this marks a clip that was asked for even if its path comes out
        // empty, so the loader can report it.
        clips[j].given = true;
        clips[j].path = resolve_(source.toString(""));
      }
    }
  }
  return zuCutSceneLoadResult::OK;
}

}  // namespace zu::cs

#endif  // !TOV_RODUVA
