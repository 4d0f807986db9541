// A movie clip over arbitrary bytes in memory: open, decode frames, seek, decode again.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "mkmedia/src/movie/player/moviedatasource.h"
#include "mkmedia/src/sound/util/soundclock.h"
#include "mkmedia/src/theoraplayer/theoravideoclip.h"
#include "mkmedia/src/theoraplayer/theoravideomanager.h"

namespace {

// Inputs whose picture header asks for more than a 1920 x 1088 video are left out: the clip takes
// frames up to 8192 x 4320, and those would only measure the machine's memory. 65535 x 65535 blocks
// pass the range of an int, so the product is taken in 64 bits.
bool pictureTooLarge(const uint8_t* data, size_t size) {
  static const uint8_t kId[] = {0x80, 't', 'h', 'e', 'o', 'r', 'a'};
  for (size_t i = 0; i + 14 <= size; ++i) {
    if (std::memcmp(data + i, kId, sizeof kId) != 0) continue;
    const int64_t blocksWide = data[i + 10] << 8 | data[i + 11];
    const int64_t blocksHigh = data[i + 12] << 8 | data[i + 13];
    if (blocksWide * blocksHigh > 120 * 68) return true;
  }
  return false;
}

mk::theora::TheoraVideoManager& manager() {
  static mk::theora::TheoraVideoManager* m = [] {
    mk::sound::clock::setManual(true);
    return new mk::theora::TheoraVideoManager();
  }();
  return *m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 18) || pictureTooLarge(data, size)) return 0;
  mk::movie::LoadMovieOption option;
  option.sourceKind = mk::movie::LoadMovieOption::kMemory;
  option.name = "fuzz";
  option.data = std::make_shared<std::vector<uint8_t>>(data + 1, data + size);
  const int mode = 1 + data[0] % 13;
  mk::theora::TheoraVideoClip* clip =
      manager().createVideoClip(mk::movie::MovieDataSource::createMovieDataSource(option, nullptr), mode, 4);
  for (int i = 0; i < 8; ++i) {
    manager().runWorkerStep();
    clip->update(1.0f / 30.0f);
    if (clip->getNextFrame()) clip->getFrameQueue()->pop();
  }
  clip->setSeekRequest(float(data[0]) / 64.0f);
  for (int i = 0; i < 8; ++i) {
    manager().runWorkerStep();
    clip->update(1.0f / 30.0f);
    clip->getNextFrame();
  }
  manager().destroyVideoClip(clip);
  return 0;
}
