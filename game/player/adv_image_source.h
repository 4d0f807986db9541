#pragma once

#include <string>
#include <vector>

#include "player/adv_counted.h"

struct tovHandleData;
struct zvkTextureData;
namespace mk::movie {
class IMovieClip;
}

namespace brisk::game {

// A named, counted image of the scene: either stills (one or more texture resources of the engine,
// loaded asynchronously) or a movie clip. Ready once every still has loaded, or once the clip knows
// its size; failed when a still's load ended without a texture, or the clip could not be opened.
// (Stand-in: the scene's own image source takes this name and these operations.)
class AdvImageSource : public AdvCounted {
 public:
  // Takes over one reference of each handle (null entries stand for loads that never started).
  AdvImageSource(mk::movie::IMovieClip* movie, std::vector<tovHandleData*> textures);
  ~AdvImageSource() override;

  void setName(std::string text) { name = std::move(text); }
  const std::string& getName() const { return name; }

  bool isMovie() const { return movie != nullptr; }
  // Non-movies: true. Movies: the clip's answer, asked once and then remembered.
  bool isMovieReady();
  bool isReady();
  bool hasFailed();
  int textureCount() const { return movie ? 1 : static_cast<int>(handles.size()); }
  // The zvk texture of still `index`; null while it loads, after a failure, for a movie and past the list.
  zvkTextureData* getTexture(int index);
  // A movie's texture comes with the scene's movie drawing; nothing to make here yet.
  void createMovieTexture() {}
  mk::movie::IMovieClip* getMovie() const { return movie; }

 private:
  std::string name;
  mk::movie::IMovieClip* movie = nullptr;
  bool movieReady = false;
  std::vector<tovHandleData*> handles;
  std::vector<zvkTextureData*> textures;  // filled once each handle has loaded
};

}  // namespace brisk::game
