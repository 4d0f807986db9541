#include "platform/os/stacktrace.h"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <unistd.h>
#include <unwind.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "platform/os/stacktrace_internal.h"

namespace platform::os {

namespace {

struct UnwindState {
  void** frames;
  int maxFrames;
  int skip;
  int count;
};

_Unwind_Reason_Code collectFrame(_Unwind_Context* context, void* arg) {
  auto* state = static_cast<UnwindState*>(arg);
  uintptr_t ip = _Unwind_GetIP(context);
  if (ip == 0) return _URC_END_OF_STACK;
  if (state->skip > 0) {
    --state->skip;
    return _URC_NO_REASON;
  }
  if (state->count >= state->maxFrames) return _URC_END_OF_STACK;
  state->frames[state->count++] = reinterpret_cast<void*>(ip);
  return _URC_NO_REASON;
}

const Dwfl_Callbacks kProcessCallbacks = {
    dwfl_linux_proc_find_elf,
    dwfl_standard_find_debuginfo,
    nullptr,  // section_address: only used for relocatable objects
    nullptr,  // debuginfo_path: the standard search
};

// The process-wide session; libdw serves one thread at a time, hence the lock.
std::mutex sessionMutex;
Dwfl* session = nullptr;
// What the session said of each code address (twice the address, plus one for a return address),
// under the same lock: a name is looked up by walking the module's whole symbol table, and the same
// stacks come back each time an error is logged again. Emptied whenever the session learns of new
// modules, and when it grows past a bound. Its records live in the C heap, like the session's own
// tables: the program's allocation count (and the leak report at its end) sees only its own blocks,
// and these stay for the process's life.
template <typename T>
struct CHeapAllocator {
  using value_type = T;
  CHeapAllocator() = default;
  template <typename U>
  CHeapAllocator(const CHeapAllocator<U>&) {}
  T* allocate(size_t count) {
    if (void* block = std::malloc(count * sizeof(T))) return static_cast<T*>(block);
    throw std::bad_alloc();
  }
  void deallocate(T* block, size_t) { std::free(block); }
  template <typename U>
  bool operator==(const CHeapAllocator<U>&) const { return true; }
};
using CHeapString = std::basic_string<char, std::char_traits<char>, CHeapAllocator<char>>;

struct KnownFrame {
  CHeapString function, file, module;
  int line = 0;
  uintptr_t moduleOffset = 0, lineDisplacement = 0;

  explicit KnownFrame(const FrameInfo& info)
      : function(info.function.data(), info.function.size()), file(info.file.data(), info.file.size()),
        module(info.module.data(), info.module.size()), line(info.line), moduleOffset(info.moduleOffset),
        lineDisplacement(info.lineDisplacement) {}

  FrameInfo frameInfo() const {
    FrameInfo info;
    info.function.assign(function.data(), function.size());
    info.file.assign(file.data(), file.size());
    info.line = line;
    info.module.assign(module.data(), module.size());
    info.moduleOffset = moduleOffset;
    info.lineDisplacement = lineDisplacement;
    return info;
  }
};
using KnownFrames = std::unordered_map<uintptr_t, KnownFrame, std::hash<uintptr_t>, std::equal_to<uintptr_t>,
                                       CHeapAllocator<std::pair<const uintptr_t, KnownFrame>>>;
// Never destroyed: a backtrace may still be named while the process ends.
KnownFrames& sessionAnswers() {
  static KnownFrames* answers = new (std::malloc(sizeof(KnownFrames))) KnownFrames;
  return *answers;
}
constexpr size_t kSessionAnswersBound = 1 << 16;

// Set on a thread that is reporting its own crash (it never returns to normal work).
thread_local bool crashingThread_t = false;
thread_local Dwfl* crashSession_t = nullptr;

}  // namespace

int captureStack(void** frames, int maxFrames, int skipFrames) {
  if (frames == nullptr || maxFrames <= 0) return 0;
  // One more skipped frame for this function itself.
  UnwindState state{frames, maxFrames, skipFrames < 0 ? 1 : skipFrames + 1, 0};
  _Unwind_Backtrace(collectFrame, &state);
  return state.count;
}

std::string demangleSymbol(const char* name) {
  if (name == nullptr) return {};
  int status = 0;
  char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  if (status != 0 || demangled == nullptr) return name;
  std::string result(demangled);
  std::free(demangled);
  return result;
}

Dwfl* openProcessSession() {
  Dwfl* dwfl = dwfl_begin(&kProcessCallbacks);
  if (dwfl == nullptr) return nullptr;
  dwfl_report_begin(dwfl);
  if (dwfl_linux_proc_report(dwfl, getpid()) != 0) {
    dwfl_end(dwfl);
    return nullptr;
  }
  dwfl_report_end(dwfl, nullptr, nullptr);
  return dwfl;
}

void closeProcessSession(Dwfl* dwfl) {
  if (dwfl != nullptr) dwfl_end(dwfl);
}

void markCrashingThread() { crashingThread_t = true; }

bool describeWithSession(Dwfl* dwfl, uintptr_t address, bool returnAddress, FrameInfo& info) {
  Dwfl_Module* module = dwfl_addrmodule(dwfl, address);
  if (module == nullptr) return false;

  // A return address points after the call; the call itself belongs to the byte before it
  // (which matters when the call is the last instruction of a function or of a source line).
  Dwarf_Addr lookup = returnAddress && address > 0 ? address - 1 : address;

  Dwarf_Addr low = 0;
  const char* moduleName = dwfl_module_info(module, nullptr, &low, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
  if (moduleName != nullptr) info.module = moduleName;
  Dwarf_Addr bias = 0;
  // The offset is the address as the file's own tools (addr2line, objdump) number it.
  if (dwfl_module_getelf(module, &bias) != nullptr) {
    info.moduleOffset = address - bias;
  } else {
    info.moduleOffset = address - low;
  }

  if (const char* symbol = dwfl_module_addrname(module, lookup)) {
    info.function = demangleSymbol(symbol);
  }

  if (Dwfl_Line* line = dwfl_module_getsrc(module, lookup)) {
    int lineNumber = 0;
    Dwarf_Addr lineAddress = 0;
    const char* file = dwfl_lineinfo(line, &lineAddress, &lineNumber, nullptr, nullptr, nullptr);
    if (file != nullptr) {
      info.file = file;
      info.line = lineNumber;
      if (lineAddress <= address) info.lineDisplacement = address - lineAddress;
    }
  }
  return true;
}

namespace {

void refreshSession(Dwfl* dwfl) {
  // Unchanged modules are kept; new ones (loaded since) are added.
  dwfl_report_begin(dwfl);
  dwfl_linux_proc_report(dwfl, getpid());
  dwfl_report_end(dwfl, nullptr, nullptr);
}

FrameInfo describeCode(void* address, bool returnAddress) {
  FrameInfo info;
  if (address == nullptr) return info;
  auto value = reinterpret_cast<uintptr_t>(address);

  std::unique_lock<std::mutex> lock(sessionMutex, std::defer_lock);
  Dwfl* dwfl = nullptr;
  bool shared = false;   // the process-wide session, under the lock
  if (crashingThread_t && !lock.try_lock()) {
    // The crash may have hit while this very thread held the shared session: use one of its own.
    if (crashSession_t == nullptr) crashSession_t = openProcessSession();
    dwfl = crashSession_t;
  } else {
    if (!lock.owns_lock()) lock.lock();
    if (session == nullptr) session = openProcessSession();
    dwfl = session;
    shared = true;
  }
  if (dwfl == nullptr) return info;
  const uintptr_t key = value * 2 + (returnAddress ? 1 : 0);
  if (shared) {
    if (const auto known = sessionAnswers().find(key); known != sessionAnswers().end()) return known->second.frameInfo();
  }
  bool found = describeWithSession(dwfl, value, returnAddress, info);
  if (!found) {
    // The address may lie in a library loaded after the session was made.
    refreshSession(dwfl);
    if (shared) sessionAnswers().clear();
    found = describeWithSession(dwfl, value, returnAddress, info);
  }
  if (shared && found) {
    if (sessionAnswers().size() >= kSessionAnswersBound) sessionAnswers().clear();
    sessionAnswers().emplace(key, KnownFrame(info));
  }
  return info;
}

}  // namespace

FrameInfo describeFrame(void* address) { return describeCode(address, true); }
FrameInfo describeInstruction(void* address) { return describeCode(address, false); }

}  // namespace platform::os
