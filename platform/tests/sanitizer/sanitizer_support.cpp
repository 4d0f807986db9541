// Linked into every test binary of a sanitizer build (QEL_SANITIZE, QEL_SANITIZE_THREAD), into the
// program, which the process tests start, and into the fuzz build's programs.
//
// Mesa's GL driver is unloaded when the last context goes, before the leak check runs at exit; the
// blocks its globals still point at then look leaked, and their stacks show no module. Keeping the
// driver mapped for the whole process leaves those references visible, so only real leaks remain,
// and lets the thread checker name the driver's frames in its reports.

#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace {

[[gnu::constructor]] void keepGlDriverLoaded() {
  std::string folder = "/usr/lib/x86_64-linux-gnu/dri";
  if (const char* path = std::getenv("LIBGL_DRIVERS_PATH"); path && *path) folder = path;
  dlopen((folder + "/swrast_dri.so").c_str(), RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL);
}

}  // namespace

// SDL keeps a small per-thread error buffer that it never frees.
extern "C" [[gnu::visibility("default"), gnu::used]] const char* __lsan_default_suppressions() { return "leak:libSDL2\n"; }

// The GL driver is not built with the thread checker. Its threads share memory through their own
// atomics, which the checker cannot see, so what the driver's calls to the C library (memcpy, memset,
// its mutexes) do among its own threads looks like races. Calls made from inside the driver are not
// checked; every access by project code still is.
// The driver's code generator takes its own locks in an order the checker flags; they are its alone.
// The C library's time-zone set-up runs under the library's own lock, which the checker cannot see.
extern "C" [[gnu::visibility("default"), gnu::used]] const char* __tsan_default_suppressions() {
  return "called_from_lib:/swrast_dri.so\n"
         "deadlock:libLLVM\n"
         "race:tzset_internal\n";
}
