#include "mkmedia/src/libraryexit.h"

#include "mkmedia/src/movie/moviemanagerimpl.h"
#include "mkmedia/soundmanager.h"
#include "mkmedia/src/sound/soundmanagerbase.h"

namespace mk {
namespace {

// Made on the first call, so that it is destroyed at exit before every static object of the library
// and of the host that existed by then.
struct LibraryExit {
  ~LibraryExit() {
    if (auto* movies = static_cast<movie::MovieManagerImpl*>(movie::MovieManager::getInstance())) movies->endThreads();
    if (sound::SoundManager* manager = sound::SoundManager::getInstance()) manager->getBase()->endThreads();
  }
};

}  // namespace

void endLibraryThreadsAtExit() { static LibraryExit atExit; }

}  // namespace mk
