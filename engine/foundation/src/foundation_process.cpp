#include "zu/foundation/process.h"

#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/os/process.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/foundation/pool.h"
#include "zu/foundation/textencoder.h"
#include "zu/foundation/thread.h"
#include "zu/fs/path.h"

namespace {

constexpr size_t CAP = zuPath::kCapacity;
// Output is handed on in chunks of at most this many bytes, each followed by a zero byte.
constexpr size_t kChunk = 2047;

// ---- the process table

struct TableEntry {
  platform::os::Process* process = nullptr;  // the watcher's child, valid while the entry is listed
  int32_t previous = -1;
  int32_t next = -1;
};

// The running children, newest first, linked by pool id. One mutex guards the list and the hand-over
// of each record's watcher thread; it is never held while waiting for a child or joining a thread.
struct Table {
  std::mutex mutex;
  zuPool<TableEntry, 16> pool;
  int32_t head = -1;
};

// Never destroyed: watcher threads that outlive the main function still remove their children.
Table& table() {
  static Table* const table = new Table();
  return *table;
}

size_t countFromHead(const Table& t) {
  size_t count = 0;
  for (int32_t id = t.head; id >= 0; ++count) {
    const TableEntry* entry = t.pool.find(id);
    if (!entry) break;
    id = entry->next;
  }
  return count;
}

// Lists a child; its id, or -1. Called with the mutex held.
int32_t addToTable(platform::os::Process* process) {
  Table& t = table();
  auto& pool = t.pool;
  TableEntry* entry = pool.allocate();
  if (!entry) {
    zuLogError("[zuProcess::Table] バッファが足りないのでもう保持出来ない。");
    return -1;
  }
  const int32_t id = pool.idOf(entry);
  entry->process = process;
  entry->previous = -1;
  entry->next = t.head;
  if (TableEntry* oldHead = pool.find(t.head)) oldHead->previous = id;
  t.head = id;
  const auto getcount = [&t] { return countFromHead(t); };
  zuASSERT(getcount() == pool.size());
  return id;
}

// Called with the mutex held.
void removeFromTable(int32_t id) {
  if (id < 0) return;
  Table& t = table();
  auto& pool = t.pool;
  TableEntry* item_ptr = pool.find(id);
  if (!item_ptr || !pool.checkValidation(item_ptr)) {
    zuLogError("<DEBUG_ASSERT> pool.checkValidation(item_ptr) 実装ミス");
    return;
  }
  if (t.head == id) t.head = item_ptr->next;
  if (TableEntry* previous = pool.find(item_ptr->previous)) previous->next = item_ptr->next;
  if (TableEntry* next = pool.find(item_ptr->next)) next->previous = item_ptr->previous;
  pool.free(item_ptr);
  const auto getcount = [&t] { return countFromHead(t); };
  zuASSERT(getcount() == pool.size());
}

// Kills a listed child's process group: the child and every descendant that stayed in its group.
// Called with the mutex held, so the child cannot be reaped meanwhile and its id is still its own.
void killTree(const TableEntry* entry) {
  if (!entry || !entry->process) {
    zuLogError("多分実装バグ。解放されたのにプロセスチェーンに残っている。");
    return;
  }
  entry->process->killTree();
}

// Blocks until the child has ended, leaving it unreaped: it stays listed (and its id its own) until
// the watcher takes it out of the table.
void waitForEndWithoutReaping(pid_t pid) {
  siginfo_t info;
  while (waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
}

void appendQuoted(std::string& text, const std::string& part) {
  if (part.find(' ') == std::string::npos) {
    text += part;
    return;
  }
  text += '"';
  text += part;
  text += '"';
}

std::vector<std::string> argumentList(const char* const* arguments, int count) {
  std::vector<std::string> list;
  for (int i = 0; arguments && i < count && arguments[i]; ++i) list.emplace_back(arguments[i]);
  return list;
}

}  // namespace

// What a watcher thread needs to start its child.
struct zuProcessStart {
  std::string program;        // a resolved path, a plain name, or the command line for the shell
  std::vector<std::string> arguments;
  std::string commandLine;    // for the log and the thread's name
  std::string workingDirectory;
  bool plainName = true;
  bool shell = false;
};

struct zuProcessAccess {
  static zuProcess::Handle failed() { return zuProcess::Handle(new zuProcessRecord()); }

  static zuProcess::Handle launch(zuProcessStart start, zuProcess::OutputCallback callback) {
    zuProcess::Handle handle(new zuProcessRecord());
    zuProcessRecord* record = handle.get();
    zuLogDebug("<zuProcess::start()> $ %s", start.commandLine.c_str());
    const std::string named = start.plainName ? start.commandLine : start.program;
    record->grab();  // the watcher's reference
    // The thread object is stored while the mutex is held, so the watcher cannot reach its
    // hand-over step before the object is in place.
    std::lock_guard<std::mutex> lock(table().mutex);
    try {
      zuThread::start(record->thread_, [record, start = std::move(start), callback = std::move(callback)]() {
        watch(record, start, callback);
      });
    } catch (const std::system_error&) {
      zuLogError("<zuProcess::start> プロセスの実行に失敗 (%s)", named.c_str());
      record->release();
    }
    return handle;
  }

  static void watch(zuProcessRecord* record, const zuProcessStart& start, const zuProcess::OutputCallback& callback) {
    if (zuThreadContext* context = zuThread::current()) {
      const std::string name = start.plainName ? "zuProcess [" + start.commandLine + "]"
                                               : "zuProcess [" + start.program + " " + start.commandLine + "]";
      zuThread::setName(context, name.c_str());
    }
    platform::os::ProcessOptions options;
    options.errorOutput = platform::os::ErrorOutput::Discard;
    options.workingDirectory = start.workingDirectory;
    std::optional<platform::os::Process> child =
        start.shell ? platform::os::Process::startShell(start.program, start.arguments, options)
                    : platform::os::Process::start(start.program, start.arguments, options);
    if (!child) {
      zuLogError("<zuProcess::start> プロセスの実行に失敗 (%s)",
                 start.plainName ? start.commandLine.c_str() : start.program.c_str());
    } else {
      Table& t = table();
      {
        std::lock_guard<std::mutex> lock(t.mutex);
        record->tableId_ = addToTable(&*child);
        // terminate() came first: the child goes at once.
        if (record->terminateRequested_) child->killTree();
      }
      char buffer[kChunk + 1];
      for (;;) {
        const ptrdiff_t got = child->readOutput(buffer, kChunk);
        if (got <= 0) break;
        buffer[got] = 0;
        if (!callback) continue;
        try {
          callback(buffer, int32_t(got));
        } catch (...) {
          // The child must still be waited for; a failing receiver only loses the rest of the text.
          zuLogError("<zuProcess::watch> output callback failed (%s)", start.commandLine.c_str());
        }
      }
      child->closeOutput();
      waitForEndWithoutReaping(child->pid());
      {
        std::lock_guard<std::mutex> lock(t.mutex);
        removeFromTable(record->tableId_);
        record->tableId_ = -1;
      }
      record->exitCode_.store(child->wait(), std::memory_order_release);
    }
    // Exactly one of join (by a waiter) and detach (here, when nobody waits) happens.
    std::thread self;
    {
      std::lock_guard<std::mutex> lock(table().mutex);
      self = std::move(record->thread_);
    }
    if (self.joinable()) self.detach();
    record->release();
  }

  static int32_t wait(zuProcessRecord* record) {
    std::thread thread;
    {
      std::lock_guard<std::mutex> lock(table().mutex);
      thread = std::move(record->thread_);
    }
    if (thread.joinable()) {
      if (thread.get_id() == std::this_thread::get_id()) {
        // Asked from the output callback: a watcher cannot wait for itself. It keeps its thread
        // object and detaches itself at its end.
        std::lock_guard<std::mutex> lock(table().mutex);
        record->thread_ = std::move(thread);
        return record->exitCode();
      }
      thread.join();
    }
    return record->exitCode();
  }

  static void requestTermination(zuProcessRecord* record) {
    Table& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (record->tableId_ >= 0) {
      killTree(t.pool.find(record->tableId_));
    } else {
      // Not listed yet (or already gone): a child listed later is killed as it is listed.
      record->terminateRequested_ = true;
    }
  }
};

bool zuProcessRecord::release() {
  if (count_.fetch_sub(1, std::memory_order_acq_rel) != 1) return false;
  delete this;
  return true;
}

zuProcess::Handle zuProcess::start(const char* program, const char* const* arguments, int count,
                                   OutputCallback callback) {
  if (!program || !*program) {
    zuLogError("<zuProcess::start> プロセスの実行に失敗 (%s)", "");
    return zuProcessAccess::failed();
  }
  zuProcessStart start;
  start.plainName = !std::strchr(program, '/') && !std::strchr(program, '\\');
  if (start.plainName) {
    start.program = program;
  } else {
    char resolved[CAP];
    if (!zuPath::absolute(resolved, program, sizeof resolved)) {
      zuLogError("<zuProcess::start> プロセスの実行に失敗 (%s)", program);
      return zuProcessAccess::failed();
    }
    if (!zuASSERT(zuTextEncoder::isUTF8String(resolved))) return zuProcessAccess::failed();
    start.program = resolved;
  }
  start.arguments = argumentList(arguments, count);
  appendQuoted(start.commandLine, start.program);
  for (const std::string& argument : start.arguments) {
    start.commandLine += ' ';
    appendQuoted(start.commandLine, argument);
  }
  start.workingDirectory = zuPath::currentDirectory();
  return zuProcessAccess::launch(std::move(start), std::move(callback));
}

zuProcess::Handle zuProcess::startShell(const char* command, const char* const* arguments, int count,
                                        OutputCallback callback) {
  if (!command || !*command) {
    zuLogError("<zuProcess::start> プロセスの実行に失敗 (%s)", "");
    return zuProcessAccess::failed();
  }
  zuProcessStart start;
  start.shell = true;
  start.plainName = false;
  start.arguments = argumentList(arguments, count);
  // The shell parses the command line, which is its job; the arguments reach the command as "$@",
  // never parsed, so a text passed as an argument cannot become shell syntax.
  start.program = command;
  if (!start.arguments.empty()) start.program += " \"$@\"";
  start.commandLine = "-c ";
  start.commandLine += command;
  for (const std::string& argument : start.arguments) {
    start.commandLine += ' ';
    appendQuoted(start.commandLine, argument);
  }
  start.workingDirectory = zuPath::currentDirectory();
  return zuProcessAccess::launch(std::move(start), std::move(callback));
}

int32_t zuProcess::wait(const Handle& handle) {
  if (!handle) return -1;
  return zuProcessAccess::wait(handle.get());
}

int32_t zuProcess::terminate(const Handle& handle) {
  if (!handle) return -1;
  zuProcessAccess::requestTermination(handle.get());
  return wait(handle);
}

std::string zuProcess::execute(const char* program, const char* const* arguments, int count,
                               bool throughInterpreter) {
  std::string output;
  OutputCallback collect = [&output](const char* text, int32_t length) { output.append(text, size_t(length)); };
  Handle handle = throughInterpreter ? startShell(program, arguments, count, collect)
                                     : start(program, arguments, count, collect);
  // The watcher stores the exit code after its last chunk, so the text is whole once it is known.
  if (wait(handle) != 0) return {};
  return output;
}

void zuProcess::killAll() {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto& pool = t.pool;
  const auto getcount = [&t] { return countFromHead(t); };
  zuASSERT(getcount() == pool.size());
  for (int32_t id = t.head; id >= 0;) {
    const TableEntry* entry = pool.find(id);
    if (!entry) break;
    killTree(entry);
    id = entry->next;
  }
}

int zuProcess::runningCount() {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  return int(t.pool.size());
}

// ---- the toolkit

std::string zuProcess::findToolkitDir() {
  if (const char* dir = std::getenv("zuTOOLKIT_DIR"); dir && *dir) {
    char full[CAP];
    return zuPath::absolute(full, dir, sizeof full) ? full : dir;
  }
  const char* pathVar = std::getenv("PATH");
  if (!pathVar) return {};
  std::string found;
  for (const char* entry = pathVar;;) {
    const char* end = std::strchr(entry, ':');
    const size_t length = end ? size_t(end - entry) : std::strlen(entry);
    if (length > 0 && length < CAP) {
      const std::string folder(entry, length);
      char parent[CAP];
      if (zuPath::isFileNative((folder + "/zudo").c_str()) &&
          zuPath::absolute(parent, (folder + "/..").c_str(), sizeof parent)) {
        found = parent;
        while (found.size() > 1 && found.back() == '/') found.pop_back();
        break;
      }
    }
    if (!end) break;
    entry = end + 1;
  }
  if (found.empty()) {
    unsetenv("zuTOOLKIT_DIR");
  } else {
    setenv("zuTOOLKIT_DIR", found.c_str(), 1);
  }
  return found;
}

std::string zuProcess::findToolkitVersion(const char* toolkitDir) {
  if (const char* version = std::getenv("zuTOOLKIT_VERSION"); version && *version) {
    return std::string(version).substr(0, 31);
  }
  if (!toolkitDir || !*toolkitDir) return {};
  std::string value;
  if (FILE* f = std::fopen((std::string(toolkitDir) + "/zutoolkit.version").c_str(), "re")) {
    char line[256] = {};
    if (std::fgets(line, sizeof line, f)) {
      std::string text(line);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      // "key = value" gives the value; a line without '=' is the version itself.
      const size_t eq = text.find('=');
      value = eq == std::string::npos ? text : text.substr(std::min(text.size(), eq + 2));
      value = value.substr(0, 31);
    }
    std::fclose(f);
  }
  setenv("zuTOOLKIT_VERSION", value.c_str(), 1);
  return value;
}

const char* zuProcess::toolkitDir() {
  static const std::string dir = findToolkitDir();
  return dir.empty() ? nullptr : dir.c_str();
}

const char* zuProcess::toolkitVersion() {
  static const std::string version = findToolkitVersion(toolkitDir());
  return version.empty() ? nullptr : version.c_str();
}

zuProcess::Handle zuProcess::startToolkitCommand(const char* const* arguments, int count, const char* windowTitle) {
  std::string launcher = "zudo";
  if (const char* mkEnv = std::getenv("mkENV_DIR"); mkEnv && *mkEnv) {
    const char* script = nullptr;
    for (int i = 0; arguments && i < count && arguments[i]; ++i) {
      if (arguments[i][0] != '-') {
        script = arguments[i];
        break;
      }
    }
    if (script) {
      std::string base(mkEnv);
      if (base.back() != '/') base += '/';
      base += "cmd/scripts/mkgo-";
      base += script;
      for (const char* suffix : {".pyz", "", ".py"}) {
        if (zuPath::isFile((base + suffix).c_str())) {
          launcher = "mkgo";
          break;
        }
      }
    }
  }
  if (!hasToolkit()) {
    zuLogError("ツールキットが見つかりません");
    return {};
  }
  // Children never get a window of their own here: a titled command runs the launcher itself, an
  // untitled one its windowless twin.
  if (windowTitle && *windowTitle) return start(launcher.c_str(), arguments, count);
  launcher += 'w';
  return start(launcher.c_str(), arguments, count);
}

std::string zuProcess::runToolkit(const char* const* arguments, int count) {
  if (!hasToolkit()) {
    zuLogError("ツールキットが見つかりません");
    return {};
  }
  return execute("zudo", arguments, count, false);
}
