#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "zu/foundation/reference.h"

// One child started by zuProcess, shared by the caller's handle and the child's watcher thread.
class zuProcessRecord : public zuMemoryAllocatable<zuProcessRecord> {
public:
  void grab() { count_.fetch_add(1, std::memory_order_relaxed); }
  // Drops one reference; true when this call freed the record.
  bool release();
  int32_t referenceCount() const { return count_.load(std::memory_order_acquire); }

  // -1 until the child has ended, and when it could not be started.
  int32_t exitCode() const { return exitCode_.load(std::memory_order_acquire); }

private:
  friend class zuProcess;
  friend struct zuProcessAccess;  // the watcher thread
  zuProcessRecord() = default;
  ~zuProcessRecord() = default;

  std::atomic<int32_t> count_{0};
  std::thread thread_;               // the watcher; empty once joined or detached
  std::atomic<int32_t> exitCode_{-1};
  int32_t tableId_ = -1;             // id in the process table, -1 while not registered
  bool terminateRequested_ = false;  // terminate() came before the child was registered
};

// Child processes of the engine's tools and the toolkit they come from. A child runs with its
// standard input and error on /dev/null and its standard output delivered, chunk by chunk, to a
// callback on a watcher thread of its own; it leads a process group of its own, so killing it kills
// the descendants that stayed in its group. Every running child is listed in a process-wide table.
//
// The toolkit folder and version are found once per process and published to children through
// zuTOOLKIT_DIR and zuTOOLKIT_VERSION.
class zuProcess {
public:
  using Handle = zuGrab<zuProcessRecord>;
  // A chunk of the child's output, zero-terminated; valid only during the call.
  using OutputCallback = std::function<void(const char* text, int32_t length)>;

  // Starts `program` with the arguments (the count bounds the array; a null entry ends it early) as an
  // argument vector: nothing in them is interpreted. A program naming a path (with '/' or '\', scheme
  // paths allowed) is run from there; a plain name is searched on PATH.
  static Handle start(const char* program, const char* const* arguments, int count,
                      OutputCallback callback = {});
  // Runs a command line through /bin/sh -c. The arguments follow the command as "$@": the shell
  // passes them on without parsing them.
  static Handle startShell(const char* command, const char* const* arguments, int count,
                           OutputCallback callback = {});
  // Waits for the child's end; its exit code (255 for a killed child), -1 for a null handle.
  static int32_t wait(const Handle& handle);
  // Kills the child and its descendants, then waits: the exit code.
  static int32_t terminate(const Handle& handle);
  static void release(Handle& handle) { handle.reset(); }

  // Runs the program (through the shell when asked) and returns everything it wrote to its standard
  // output; empty when the exit code is not 0.
  static std::string execute(const char* program, const char* const* arguments, int count,
                             bool throughInterpreter);

  // Kills every registered child's process tree (at shutdown).
  static void killAll();
  // The number of children registered in the table now.
  static int runningCount();

  // The toolkit folder ($zuTOOLKIT_DIR, else the parent of the first PATH entry holding "zudo"), or null.
  static const char* toolkitDir();
  static bool hasToolkit() { return toolkitDir() != nullptr; }
  // $zuTOOLKIT_VERSION, else the value in the toolkit's "zutoolkit.version", or null.
  static const char* toolkitVersion();

  // The searches behind toolkitDir and toolkitVersion, run again from the current environment (they
  // publish their results as the cached forms do). "" when nothing was found.
  static std::string findToolkitDir();
  static std::string findToolkitVersion(const char* toolkitDir);

  // Starts a toolkit command through its launcher: "mkgo" when $mkENV_DIR holds the script named by
  // the first non-option argument, else "zudo". Without a window title the windowless twin ("zudow",
  // "mkgow") runs. Null without a toolkit.
  static Handle startToolkitCommand(const char* const* arguments, int count, const char* windowTitle = nullptr);
  // Runs "zudo" with the arguments and returns its output; empty without a toolkit.
  static std::string runToolkit(const char* const* arguments, int count);
};
