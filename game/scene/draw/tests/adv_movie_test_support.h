#pragma once

// The media library's movie manager in manual mode for the scene's movie tests: one step decodes and
// hands over what a thirtieth of a second of play makes.

#include "mkmedia/src/movie/moviemanagerimpl.h"
#include "mkmedia/src/theoraplayer/theoravideomanager.h"
#include "mkmedia/tests/movietest_support.h"

namespace brisk::game::testing {

class ManualMovies {
 public:
  ManualMovies() {
    mk::sound::clock::setManual(true);
    mk::movie::MovieManager::createInstance();
    manager = static_cast<mk::movie::MovieManagerImpl*>(mk::movie::MovieManager::getInstance());
  }
  ~ManualMovies() {
    mk::movie::MovieManager::releaseInstance();
    mk::sound::clock::setManual(false);
  }
  ManualMovies(const ManualMovies&) = delete;
  ManualMovies& operator=(const ManualMovies&) = delete;
  void step() {
    manager->videoManager()->runWorkerStep();
    manager->videoManager()->runWorkerStep();
    manager->update(1.0f / 30.0f);
  }
  mk::movie::MovieManagerImpl* manager = nullptr;
};

}  // namespace brisk::game::testing
