#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mkmedia/api.h"

namespace mk::movie {

// The functions through which movies and their companion sounds read files, in the shapes of the
// standard stream functions. A handle is an opaque pointer-sized value only these functions read.
// The library always opens with the mode "rb" and does not use seek's result.
struct MovieDataCallbacks {
  size_t (*read)(void* buffer, size_t size, size_t count, void* handle);
  int (*seek)(void* handle, long offset, int origin);  // origin 0/1/2 = set/current/end
  void* (*open)(const char* path, const char* mode);   // null when it fails
  int (*close)(void* handle);
  long (*tell)(void* handle);
};

// The C stdio functions; the path is resolved exactly first, then ignoring case.
MK_API MovieDataCallbacks defaultMovieDataCallbacks();

// One clip to open.
struct LoadMovieOption {
  enum SourceKind : int32_t { kFileName = 0, kMemory = 1 };
  int32_t sourceKind = kFileName;
  std::string name;             // the path, or a label for memory
  std::string soundPath;        // the companion kwd sound, empty when none
  std::shared_ptr<std::vector<uint8_t>> data;  // the whole movie file for kMemory
  int32_t flags = 0;
  int32_t frameCount = 0;       // frames kept decoded ahead; 0 = the library's default
};

}  // namespace mk::movie
