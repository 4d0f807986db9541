#pragma once

// A windowless zvk instance (software GL) with the GUI's drawing layer on it, for benchmarks that
// make GUI textures. Made once; null when no instance could be made.
#include <cstdlib>

#include "gui/nutmeg/nmdwapi.h"
#include "zu/zvk/zvk.h"

inline zvk::Instance* windowlessDrawingInstance() {
  static zvk::Instance* made = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    zvkCreateInstanceArgs args{};
    args.code = zvkCREATE_INSTANCE_ARGS_CODE;
    args.format = static_cast<zvkFormat>(-2);
    args.width = 64;
    args.height = 64;
    zvk::Instance* instance = nullptr;
    if (zvkCreateInstance(&args, &instance) != zvkSUCCESS) return static_cast<zvk::Instance*>(nullptr);
    nutmeg::NmDwApi::initialize(instance);
    return instance;
  }();
  return made;
}
