// The host's file functions under the engine's file primitives. Both record versions are taken in
// both builds; the TOV_RODUVA build calls 1001 its current record and resolves its scheme roots again
// once a table is installed.
#include "zu/tov/fileprovider.h"

#include <deque>
#include <mutex>
#include <string>

#include "zu/foundation/log.h"
#include "zu/fs/file.h"
#include "zu/fs/path.h"

namespace {

// The engine's hooks call into the host table given as their context. Each installed table gets a
// record of its own that lives to the end of the process: a stream keeps the functions it was
// opened with, and those must stay callable after a later installation. The same table installed
// again reuses its record.
void* hostOpen(void* c, const char* path) {
  auto* t = static_cast<const tovFileProviderOverrideArgs*>(c);
  return t->open(t->userData, path);
}
void hostClose(void* c, zuFileHandle file) {
  auto* t = static_cast<const tovFileProviderOverrideArgs*>(c);
  t->close(t->userData, file);
}
int64_t hostRead(void* c, zuFileHandle file, void* destination, uint32_t count) {
  auto* t = static_cast<const tovFileProviderOverrideArgs*>(c);
  return t->read(t->userData, file, destination, count);
}
void hostSeek(void* c, zuFileHandle file, uint32_t offset, int origin) {
  auto* t = static_cast<const tovFileProviderOverrideArgs*>(c);
  t->seek(t->userData, file, offset, origin);
}
// A negative size (no such file) reads as 0, after which the engine asks whether the file exists.
uint64_t hostSize(void* c, const char* path) {
  auto* t = static_cast<const tovFileProviderOverrideArgs*>(c);
  const int32_t size = t->size(t->userData, path);
  return size > 0 ? uint64_t(size) : 0;
}
bool hostExists(void* c, const char* path) {
  auto* t = static_cast<const tovFileProviderOverrideArgs*>(c);
  return t->exists(t->userData, path);
}
bool hostIsDirectory(void* c, const char* path) {
  auto* t = static_cast<const tovFileProviderOverrideArgs*>(c);
  return t->isDirectory(t->userData, path);
}

bool complete(const tovFileProviderOverrideArgs& t) {
  return t.open && t.close && t.read && t.seek && t.size && t.exists && t.isDirectory;
}

bool sameTable(const tovFileProviderOverrideArgs& a, const tovFileProviderOverrideArgs& b) {
  return a.userData == b.userData && a.open == b.open && a.close == b.close && a.read == b.read &&
         a.seek == b.seek && a.size == b.size && a.exists == b.exists && a.isDirectory == b.isDirectory;
}

void install(const tovFileProviderOverrideArgs& given) {
  if (!complete(given)) {
    zuFileHooks::install(zuFileHooks());   // refused with its log line; the installed table stays
    return;
  }
  static std::mutex mutex;
  static std::deque<tovFileProviderOverrideArgs> tables;
  const tovFileProviderOverrideArgs* table = nullptr;
  {
    // A table installed before (a host that starts the engine again) takes its earlier record.
    std::lock_guard<std::mutex> hold(mutex);
    for (const tovFileProviderOverrideArgs& earlier : tables) {
      if (sameTable(earlier, given)) table = &earlier;
    }
    if (!table) table = &tables.emplace_back(given);
  }
  zuFileHooks hooks;
  hooks.context = const_cast<tovFileProviderOverrideArgs*>(table);
  hooks.open = hostOpen;
  hooks.close = hostClose;
  hooks.read = hostRead;
  hooks.seek = hostSeek;
  hooks.size = hostSize;
  hooks.exists = hostExists;
  hooks.isDirectory = hostIsDirectory;
  zuFileHooks::install(hooks);
#ifdef TOV_RODUVA
  for (const char* scheme : {"ws", "app", "res", "cache"}) {
    const std::string root = zuPath::schemeDir(scheme);
    if (!root.empty()) zuPath::setSchemeDir(scheme, root.c_str());
  }
#endif
}

}  // namespace

tovStatus tovSetFileProviderOverrideFunctions(const tovFileProviderOverrideArgs* args) {
  if (!args) return tovERROR_INVALID_ARGS;
  if (args->version != 1000 && args->version != 1001) {
    zuLogError("tovERROR_VERSION_MISMATCH except:%d != args:%d", int(tovFILE_PROVIDER_OVERRIDE_ARGS_VERSION),
               int(args->version));
    return tovERROR_VERSION_MISMATCH;
  }
  // The nine fields both records share; a 1001 record's further field is not used.
  tovFileProviderOverrideArgs table = *args;
  table.version = 1000;
  install(table);
  return tovSUCCESS;
}
