#pragma once

#include <memory>
#include <string>

namespace mk::sound {
class SoundObject;
}

namespace brisk::fw {

// The name of a sound category as the sound logs print it: "NA", "SE", "ENV", "MOVIE", "BGM",
// "VOICE", and "category(<n>)" for any other value.
std::string soundCategoryName(int category);

// A sound the FL runtime plays: the resource it came from and the sound object playing it (may be
// null).
class SoundHandle {
public:
  // Stops the sound with a fade of `fadeSeconds`: false when there is no sound or it is no longer
  // active. Unless the application section's "sound_play_log" is false (it counts as true when
  // absent), writes `Stop sound [<category>] path="<path>"` to standard output first.
  bool stopFlSound(float fadeSeconds) const;

  std::string path;
  int category = 0;
  std::shared_ptr<mk::sound::SoundObject> sound;
};

}  // namespace brisk::fw
