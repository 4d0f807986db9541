// Feeds bytes to the `.txb` reader as a texture file's image: zvkCreateTextureFromFileImage on a
// windowless instance (software GL), the texture destroyed again when one is made.
//
//   build-fuzz/bin/texture_txb_fuzz -max_total_time=60 $(mktemp -d)

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "zu/foundation/log.h"
#include "zu/zvk/zvk.h"

namespace {

zvkInstanceData* instance() {
  static zvkInstanceData* made = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    zuLogSetLevelThreshold(zuLOG_ERROR + 1);   // the reader's lines would drown the run
    zvkCreateInstanceArgs args{};
    args.code = zvkCREATE_INSTANCE_ARGS_CODE;
    args.format = static_cast<zvkFormat>(-2);
    args.width = 16;
    args.height = 16;
    zvkInstanceData* i = nullptr;
    zvkCreateInstance(&args, &i);
    return i;
  }();
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zvkInstanceData* i = instance();
  if (!i) return 0;
  zvkCreateTextureArgs args{zvkCREATE_TEXTURE_ARGS_CODE, {}, uint32_t(size), data, "fuzz.txb"};
  zvkTextureData* texture = nullptr;
  if (zvkCreateTextureFromFileImage(i, &args, &texture) == zvkSUCCESS) zvkDestroyTexture(texture);
  return 0;
}
