/*
 * Serves opens, reads and seeks from strings in a map, so code that loads files can run without a
 * disk. An open turns a path into a handle, an index into a list that only grows; reads and seeks
 * then work on that handle's own position, and the fault fields bend what they answer. One mutex
 * covers these three calls, but not a test's direct use of the public maps and fields.
 */
#pragma once

// A GUI file access over files held in memory, with counted opens and faults to order.

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "gui/core/guifile.h"

namespace mk::gui::testing {

class MemoryAccess final : public IGuiFileAccess {
public:
  std::map<std::string, std::string> files;
  std::map<std::string, int> opens;
  int64_t reportedSize = -1;  // >= 0: what the end seek answers instead of the real size
  int32_t readLimit = 1 << 30;  // bytes handed out per read
  int32_t failReadsAfter = -1;  // >= 0: reads beyond this many bytes fail (-1) ...
  bool endEarly = false;        // ... or give 0

  int32_t open(const char* path) override {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = files.find(path);
    if (found == files.end()) return -1;
    ++opens[path];
    // The handle points at the string inside `files`, so its entry must not be erased while the
    // handle is in use; adding other entries does not move it.
    handles_.push_back({&found->second, 0});
    return int32_t(handles_.size() - 1);
  }
  int32_t read(int32_t handle, void* destination, int32_t count) override {
    std::lock_guard<std::mutex> guard(lock_);
    Handle& h = handles_.at(size_t(handle));
    // The limit is compared with the position where a read starts: with 100, a read of 150 bytes
    // from 0 can still deliver them all, and the next one, at 150, fails.
    if (failReadsAfter >= 0 && h.position >= failReadsAfter) return endEarly ? 0 : -1;
    int64_t n = std::min<int64_t>({count, readLimit, int64_t(h.data->size()) - h.position});
    if (n < 0) n = 0;
    std::memcpy(destination, h.data->data() + h.position, size_t(n));
    h.position += n;
    return int32_t(n);
  }
  int64_t seek(int32_t handle, int32_t offset, int32_t origin) override {
    std::lock_guard<std::mutex> guard(lock_);
    Handle& h = handles_.at(size_t(handle));
    // With a reported size set, an end seek leaves the position where it was.
    if (origin == 2) return reportedSize >= 0 ? reportedSize : (h.position = int64_t(h.data->size()) + offset);
    return h.position = offset + (origin == 1 ? h.position : 0);
  }
  int32_t close(int32_t) override { return 0; }
  char* fullPath(char* destination, const char* path, int32_t size) override {
    const std::string full = path[0] == '/' ? path : "/root/" + std::string(path);
    if (full.size() + 1 > size_t(size)) return nullptr;
    std::memcpy(destination, full.c_str(), full.size() + 1);
    return destination;
  }
  void normalizePath(char* path) override { GuiOsFileAccess::instance().normalizePath(path); }

private:
  struct Handle {
    const std::string* data;
    int64_t position;
  };
  std::mutex lock_;
  std::vector<Handle> handles_;
};

}  // namespace mk::gui::testing
