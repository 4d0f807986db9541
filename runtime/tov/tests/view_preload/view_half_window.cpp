// Loaded into the scene viewer by its tests (LD_PRELOAD) for the rows whose point is not the picture's
// size: the viewer's window and its engine instance are made half as wide and half as high (640 x 360
// for the viewer's 1280 x 720), a quarter of the pixels to draw on the software GPU. The scene, its
// camera and its frames are otherwise the viewer's own; the viewer itself has no such switch.
#include <dlfcn.h>

#include <cstdint>

#include "zu/tov/tov.h"

namespace {

template <typename Fn>
Fn nextDefinition(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// The window comes from SDL; the viewer names its size once, at creation.
extern "C" [[gnu::visibility("default")]] void* SDL_CreateWindow(const char* title, int x, int y, int w, int h,
                                                                 uint32_t flags) {
  using Fn = void* (*)(const char*, int, int, int, int, uint32_t);
  static const Fn create = nextDefinition<Fn>("SDL_CreateWindow");
  return create ? create(title, x, y, w / 2, h / 2, flags) : nullptr;
}

// The instance draws at the size its creation record names: the window's.
[[gnu::visibility("default")]] tovStatus tovCreateInstance(const tovCreateInstanceArgs* args, tovInstanceData** out) {
  using Fn = tovStatus (*)(const tovCreateInstanceArgs*, tovInstanceData**);
  static const Fn create =
      nextDefinition<Fn>("_Z17tovCreateInstancePK21tovCreateInstanceArgsPP15tovInstanceData");
  if (!create) return tovERROR_NOT_AVAILABLE;
  if (!args) return create(args, out);
  tovCreateInstanceArgs half = *args;
  half.width /= 2;
  half.height /= 2;
  return create(&half, out);
}
