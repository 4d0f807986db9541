// The game program's global allocation operators: every heap block of the program is an engine block,
// so a block may be freed by the engine or the game whichever allocated it. Only the program replaces
// these operators; the engine libraries must not (interposition would route the engine's own
// allocations back into itself).
//
// In an ELF process the program's operator new also serves every other library, the graphics
// driver's shader compiler among them, whose tables live as long as the process and would be counted
// as the engine's leaks (on the platform the game was made for, it serves the program's own modules
// only). So calls from the program, the libraries beside it and the C++ runtime library get blocks of
// the engine heap; calls from other libraries get engine blocks from the C runtime, uncounted, which
// every module frees like the others. So do calls made while a library loads (its initialisers run
// inside dlopen on the loading thread): the graphics driver's compiler makes the strings of its
// tables then, through the C++ runtime library, and keeps them until the process ends.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>

#include "brisk/fw/programcode.h"
#include "zu/foundation/memory.h"

namespace {

// The executable code of the program's modules, found once before main; until then (the libraries'
// own start-up) every caller counts as the program's.
struct CodeRange {
  uintptr_t begin, end;
};
constexpr int kMaxCodeRanges = 32;
CodeRange codeRanges[kMaxCodeRanges];
int codeRangeCount = 0;
std::atomic<bool> codeRangesReady{false};

// The folder part of a path ("/a/b/c" -> "/a/b"), in place; false without one.
bool cutToFolder(char* path) {
  char* slash = std::strrchr(path, '/');
  if (!slash) return false;
  *slash = '\0';
  return true;
}

int addProgramModule(dl_phdr_info* info, size_t, void* programFolder) {
  const char* name = info->dlpi_name;
  bool own = !name || !*name;  // the executable
  if (!own) {
    char folder[4096];
    std::strncpy(folder, name, sizeof folder - 1);
    folder[sizeof folder - 1] = '\0';
    const char* base = std::strrchr(name, '/');
    base = base ? base + 1 : name;
    own = (cutToFolder(folder) && std::strcmp(folder, static_cast<const char*>(programFolder)) == 0) ||
          std::strncmp(base, "libstdc++.so", 12) == 0;
  }
  if (!own) return 0;
  for (int i = 0; i < info->dlpi_phnum && codeRangeCount < kMaxCodeRanges; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X)) continue;
    const uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
    codeRanges[codeRangeCount++] = {begin, begin + segment.p_memsz};
  }
  return 0;
}

__attribute__((constructor)) void findProgramCode() {
  char folder[4096];
  const ssize_t length = readlink("/proc/self/exe", folder, sizeof folder - 1);
  if (length <= 0) return;  // every caller stays the program's
  folder[length] = '\0';
  if (!cutToFolder(folder)) return;
  dl_iterate_phdr(&addProgramModule, folder);
  codeRangesReady.store(true, std::memory_order_release);
}

// How many dlopen calls are under way on this thread.
thread_local int libraryLoads = 0;

// Over-aligned requests keep their alignment; every other request asks for the default (0).
int alignmentOf(std::align_val_t align) { return static_cast<int>(align); }

__attribute__((always_inline)) inline void* allocateFor(const void* caller, std::size_t size, int alignment) {
  return libraryLoads == 0 && brisk::fw::isProgramCode(caller) ? zuMemoryAllocate_OverrideNew(size, alignment)
                                                               : zuMemoryAllocate_Uncounted(size, alignment);
}

void* allocateOrThrow(const void* caller, std::size_t size, int alignment) {
  void* p = allocateFor(caller, size, alignment);
  if (!p) throw std::bad_alloc();
  return p;
}

// The allocator's refusal may raise (debug assertion handler); a nothrow form reports it as null.
void* allocateOrNull(const void* caller, std::size_t size, int alignment) noexcept {
  try {
    return allocateFor(caller, size, alignment);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

bool brisk::fw::isProgramCode(const void* address) {
  if (!codeRangesReady.load(std::memory_order_acquire)) return true;
  const auto at = reinterpret_cast<uintptr_t>(address);
  for (int i = 0; i < codeRangeCount; ++i) {
    if (at >= codeRanges[i].begin && at < codeRanges[i].end) return true;
  }
  return false;
}

// Every library's dlopen reaches this one (the program's definition comes first in the global
// scope), which counts the load on its thread around the C library's.
extern "C" __attribute__((visibility("default"))) void* dlopen(const char* file, int mode) {
  using Open = void* (*)(const char*, int);
  static const Open next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
  if (!next) return nullptr;
  ++libraryLoads;
  void* handle = next(file, mode);
  --libraryLoads;
  return handle;
}

// The code that called the operator (its return address).
#define CALLER __builtin_return_address(0)

void* operator new(std::size_t size) { return allocateOrThrow(CALLER, size, 0); }
void* operator new[](std::size_t size) { return allocateOrThrow(CALLER, size, 0); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(CALLER, size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(CALLER, size, 0); }
void* operator new(std::size_t size, std::align_val_t align) { return allocateOrThrow(CALLER, size, alignmentOf(align)); }
void* operator new[](std::size_t size, std::align_val_t align) {
  return allocateOrThrow(CALLER, size, alignmentOf(align));
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return allocateOrNull(CALLER, size, alignmentOf(align));
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return allocateOrNull(CALLER, size, alignmentOf(align));
}

void operator delete(void* p) noexcept { zuMemoryRelease_OverrideNew(p); }
void operator delete[](void* p) noexcept { zuMemoryRelease_OverrideNew(p); }
void operator delete(void* p, std::size_t) noexcept { zuMemoryRelease_OverrideNew(p); }
void operator delete[](void* p, std::size_t) noexcept { zuMemoryRelease_OverrideNew(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { zuMemoryRelease_OverrideNew(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { zuMemoryRelease_OverrideNew(p); }
void operator delete(void* p, std::align_val_t) noexcept { zuMemoryRelease_OverrideNew(p); }
void operator delete[](void* p, std::align_val_t) noexcept { zuMemoryRelease_OverrideNew(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { zuMemoryRelease_OverrideNew(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { zuMemoryRelease_OverrideNew(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { zuMemoryRelease_OverrideNew(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  zuMemoryRelease_OverrideNew(p);
}

#undef CALLER
