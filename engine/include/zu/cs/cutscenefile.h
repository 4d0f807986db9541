#pragma once

// The cut-scene file: a pack (read from the resource path with ".zpk" appended) whose root holds the
// dictionary "CUTSCENE" with "format_version" 1, the cast ("ACTOR": one {"source", "name"} per actor)
// and the cuts in time order ("CUTINFO": one {"start_frame", "end_frame", "ANIMATION"} per cut, and
// per actor in "ANIMATION" null when the actor sits the cut out, else {"transform": 16 numbers,
// "source": a timeline or motion file}). Keys are matched by their CRC-32, so a file may store them
// as text or as hashes; paths inside are relative to the file's directory. A pack with a file header
// is read from its root, anything else as one pack value from its first byte.
//
// The reader opens and checks the file, then hands out the cast and the cuts separately, so that the
// cut-scene piece can load the actors before it reads the cuts. The game's build (TOV_RODUVA) reads
// no cut-scene files: the reader is not there.

#include <cstdint>
#include <string>
#include <vector>

#include "zu/cs/cutscenecuts.h"
#include "zu/pack/packvar.h"

#if !defined(TOV_RODUVA)

namespace zu::cs {

// What loading a cut-scene file ends with (zuCutScenePiece::load returns these too).
namespace zuCutSceneLoadResult {
enum : int32_t {
  OK = 0,
  UNREADABLE = -1,     // no file, or no well-formed pack in it
  VERSION = -2,        // "format_version" is not 1 (a file without one counts as -1)
  ACTOR = -10,         // an actor's model did not load
  NO_CUTS = -15,       // "CUTINFO" is empty or missing
  BAD_CUT = -16,       // a cut ends before it starts, or the cuts together run past 2^31 - 1 ticks
  CLIP = -20,          // a cut's timeline did not load
};
}  // namespace zuCutSceneLoadResult

// The longest clip frame a cut may end at; a larger "end_frame" is cut to it (with a warning).
inline constexpr int32_t kCutSceneMaxEndFrame = 1073730;

class zuCutSceneFile {
public:
  struct Actor {
    bool hasSource = false;   // the entry names a model; without one the actor's slot stays empty
    std::string source;       // the model's path (the actor loader appends ".scn"); empty when none can be formed
    std::string name;         // the actor node's name ("CutSceneActor" by default)
  };
  // The timeline a cut plays on one actor.
  struct Clip {
    bool given = false;   // the cut names one
    std::string path;     // its path; empty when none can be formed
  };
  struct Cut {
    zuCutSceneCut cut;
    std::vector<Clip> clips;   // one per actor of the cast
  };

  // Reads the file of `path` + ".zpk": OK, UNREADABLE or VERSION, each refusal logged.
  int32_t open(const char* path);
  // The cast, in actor-index order (after a successful open; empty before).
  std::vector<Actor> readActors() const;
  // The cuts, each with a matrix, a flag and a clip per actor of a cast of `actorCount`: OK, NO_CUTS or BAD_CUT, each
  // refusal logged. Cuts follow each other without gaps from frame 0. "ANIMATION" items beyond the
  // cast are left out with a warning; an end frame above kCutSceneMaxEndFrame is cut to it, also
  // with a warning.
  int32_t readCuts(size_t actorCount, std::vector<Cut>* cuts) const;

  // The loaded path (without ".zpk") and the directory relative paths inside start from.
  const std::string& path() const { return path_; }
  const std::string& directory() const { return directory_; }

private:
  // A path inside the file as a path of the engine, or the empty string (logged) when none can be
  // formed.
  std::string resolve_(const char* relative) const;

  zuPackVar root_;   // the "CUTSCENE" dictionary (it holds the file's bytes)
  std::string path_;
  std::string directory_;
};

}  // namespace zu::cs

#endif  // !TOV_RODUVA
