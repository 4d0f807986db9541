/*
 * Tells whether a scene image can be used yet and hands out its textures. A movie clip answers for
 * itself when there is one; otherwise the texture handles are polled with a zero wait. The
 * destructor gives back the handles and the clip.
 */
#include "player/adv_image_source.h"

#include <cstdint>

#include "mkmedia/moviemanager.h"
#include "zu/tov/instance.h"
#include "zu/tov/memory.h"
#include "zu/tov/pack.h"
#include "zu/tov/tov.h"

namespace brisk::game {

namespace {

// The zvk texture of a loaded texture resource, through its "getInternalTexture" method (the
// address of our variable, an in-process call).
zvkTextureData* internalTexture(tovHandleData* handle) {
  zvkTextureData* texture = nullptr;
  alignas(16) uint8_t argument[64] = {};
  const long long address = static_cast<long long>(reinterpret_cast<uintptr_t>(&texture));
  if (tovPackFormatWrite(argument, sizeof argument, "q", address) < 0) return nullptr;
  tov::Memory* result = nullptr;
  if (tovCallPropertyMethod(handle, ".getInternalTexture", tovPackSkip(argument), &result) != tovSUCCESS) {
    return nullptr;
  }
  // The result is not used, but it has to be released when the call returns one.
  if (result) tovMemoryRelease(result);
  return texture;
}

}  // namespace

// handles is declared before textures, so it is already filled when its size is read; swapping the
// two declarations would break this.
AdvImageSource::AdvImageSource(mk::movie::IMovieClip* movieClip, std::vector<tovHandleData*> textureHandles)
    : movie(movieClip), handles(std::move(textureHandles)), textures(handles.size(), nullptr) {}

AdvImageSource::~AdvImageSource() {
  for (tovHandleData* handle : handles) {
    if (handle) tovReleaseReference(handle);
  }
  if (movie) {
    if (mk::movie::MovieManager* manager = mk::movie::MovieManager::getInstance()) manager->release(movie);
  }
}

bool AdvImageSource::isMovieReady() {
  if (!movie) return true;
  // Only a yes is remembered; until both sides are positive the clip is asked again.
  if (!movieReady) movieReady = movie->getWidth() > 0.0f && movie->getHeight() > 0.0f;
  return movieReady;
}

bool AdvImageSource::isReady() {
  if (movie) return isMovieReady();
  for (tovHandleData* handle : handles) {
    // A null handle is never ready, and hasFailed reports it as failed. With no handles at all the
    // source is ready and not failed.
    if (!handle || tovWaitResource(handle, 0) != tovSUCCESS) return false;
  }
  return true;
}

bool AdvImageSource::hasFailed() {
  if (movie) return movie->getLoadState() == 2;
  for (tovHandleData* handle : handles) {
    if (!handle) return true;
    const tovStatus status = tovWaitResource(handle, 0);
    // A load still under way is not a failure.
    if (status != tovSUCCESS && status != tovERROR_NOT_READY) return true;
  }
  return false;
}

zvkTextureData* AdvImageSource::getTexture(int index) {
  if (movie || index < 0 || index >= static_cast<int>(handles.size())) return nullptr;
  tovHandleData* handle = handles[index];
  // A texture is looked up once and kept; after a null answer the next call tries again.
  if (!textures[index] && handle && tovWaitResource(handle, 0) == tovSUCCESS) {
    textures[index] = internalTexture(handle);
  }
  return textures[index];
}

}  // namespace brisk::game
