// Preloaded into a copy of the program by the leak report test, from the program's own folder (so
// its blocks count as the program's): the first present of the window makes one block of 77 bytes
// that nothing ever frees.
#include <SDL.h>
#include <dlfcn.h>

#include <atomic>

extern "C" void SDL_GL_SwapWindow(SDL_Window* window) {
  using Swap = void (*)(SDL_Window*);
  static const Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
  static std::atomic<bool> planted{false};
  static char* volatile leak = nullptr;
  if (!planted.exchange(true)) {
    leak = new char[77];
    leak[0] = 1;
  }
  if (real) real(window);
}
