// Preloaded into the program by the exit benchmark to stand in for a slow machine: every present of
// the window first waits SLOW_PRESENT_MS milliseconds (200 when unset), so frames come at about
// 1000 / SLOW_PRESENT_MS a second.
#include <SDL.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <thread>

extern "C" void SDL_GL_SwapWindow(SDL_Window* window) {
  using Swap = void (*)(SDL_Window*);
  static const Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
  static const int delay = [] {
    const char* text = std::getenv("SLOW_PRESENT_MS");
    return text ? std::atoi(text) : 200;
  }();
  std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  if (real) real(window);
}
