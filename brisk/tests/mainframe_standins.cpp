/*
 * Creates the sound manager only when none exists, so an existing one is kept and the provider
 * ignored; destroy releases it.
 */
#include "brisk/tests/mainframe_standins.h"

#include "mkmedia/soundmanager.h"

namespace brisk::fw::frame {

void SoundOnlyMoviePlayer::create(std::shared_ptr<mk::sound::ISoundResourceProvider> provider) {
  if (!mk::sound::SoundManager::getInstance()) mk::sound::SoundManager::createInstance(std::move(provider), -1);
}

void SoundOnlyMoviePlayer::destroy() { mk::sound::SoundManager::releaseInstance(); }

}  // namespace brisk::fw::frame
