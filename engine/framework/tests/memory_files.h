#pragma once

// Host file functions over a table of files in memory, safe for any number of threads: what a host
// that keeps its data in archives installs.

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "zu/fs/file.h"

class MemoryFiles {
public:
  void put(const std::string& path, const std::string& bytes) {
    std::lock_guard<std::mutex> hold(mutex_);
    files_[path] = bytes;
  }

  // The table's functions, for zuFileHooks::install; the object must outlive their use.
  zuFileHooks hooks() {
    zuFileHooks h;
    h.context = this;
    h.open = [](void* c, const char* path) -> zuFileHandle {
      std::string bytes;
      if (!static_cast<MemoryFiles*>(c)->find(path, &bytes)) return nullptr;
      return new Open{std::move(bytes), 0};
    };
    h.close = [](void*, zuFileHandle f) { delete static_cast<Open*>(f); };
    h.read = [](void*, zuFileHandle f, void* to, uint32_t count) -> int64_t {
      auto* open = static_cast<Open*>(f);
      const size_t n = std::min<size_t>(count, open->bytes.size() - open->at);
      std::memcpy(to, open->bytes.data() + open->at, n);
      open->at += n;
      return int64_t(n);
    };
    h.seek = [](void*, zuFileHandle f, uint32_t offset, int) { static_cast<Open*>(f)->at = offset; };
    h.size = [](void* c, const char* path) -> uint64_t {
      std::string bytes;
      return static_cast<MemoryFiles*>(c)->find(path, &bytes) ? bytes.size() : 0;
    };
    h.exists = [](void* c, const char* path) { return static_cast<MemoryFiles*>(c)->find(path, nullptr); };
    h.isDirectory = [](void*, const char*) { return false; };
    return h;
  }

private:
  struct Open {
    std::string bytes;
    size_t at;
  };

  bool find(const char* path, std::string* bytes) {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto found = files_.find(path);
    if (found == files_.end()) return false;
    if (bytes) *bytes = found->second;
    return true;
  }

  std::mutex mutex_;
  std::map<std::string, std::string> files_;
};
