#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zu/foundation/memorybuffer.h"
#include "zu/foundation/reference.h"

// Low-level file access over absolute paths. Every primitive asks the host's file functions
// (zuFileHooks) first when a table is installed, otherwise the system. Sizes are 64-bit.

using zuFileHandle = void*;

// The host's replacement for the system under every primitive. Each function receives the context
// first. The engine keeps one copy of the table; it is empty until installed.
struct zuFileHooks {
  void* context = nullptr;
  zuFileHandle (*open)(void* context, const char* path) = nullptr;   // null on failure
  void (*close)(void* context, zuFileHandle file) = nullptr;
  int64_t (*read)(void* context, zuFileHandle file, void* destination, uint32_t count) = nullptr;
  // Moves to `offset` bytes from the start (origin is always 0).
  void (*seek)(void* context, zuFileHandle file, uint32_t offset, int origin) = nullptr;
  // The size in bytes; 0 for an empty or a missing file.
  uint64_t (*size)(void* context, const char* path) = nullptr;
  bool (*exists)(void* context, const char* path) = nullptr;        // an existing file
  bool (*isDirectory)(void* context, const char* path) = nullptr;   // an existing directory

  // Replaces the engine's table with a copy of `hooks` (context included). A table missing any of the
  // seven functions is refused with an error and the installed table stays as it was.
  static bool install(const zuFileHooks& hooks);
  // Empties the table again, so the system serves every primitive (for the host's shutdown).
  static void uninstall();
  static bool installed();
};

zuFileHandle zuFileOpenRead(const char* path);
void zuFileClose(zuFileHandle file);
// Bytes read, less than `count` at the end of the file; -1 for no file.
int64_t zuFileReadBytes(zuFileHandle file, void* destination, uint64_t count);
bool zuFileSeek(zuFileHandle file, uint64_t offset);
// The file's size, -1 when it is missing. With hooks: the size hook's answer when non-zero, else 0
// for a file the exists hook knows, else -1.
int64_t zuFileGetSize(const char* path);
bool zuFileExistsAsFile(const char* path);
bool zuFileIsDirectory(const char* path);

// A file opened for streamed reading; owned by the caller, destroying it closes the file.
class zuFileStream : public zuMemoryAllocatable<zuFileStream> {
public:
  virtual ~zuFileStream();
  // Moves to `offset` bytes from the start.
  virtual bool seek(uint64_t offset);
  // Bytes read, 0 when the stream has no file.
  virtual int64_t read(void* destination, int32_t count);

  zuFileStream(const zuFileStream&) = delete;
  zuFileStream& operator=(const zuFileStream&) = delete;

private:
  friend class zuFile;
  zuFileStream() = default;
  zuFileHandle file_ = nullptr;
  // The host functions the file was opened with (none: the system), kept so that a table installed
  // later never receives this handle.
  zuFileHooks hooks_;
  bool viaHooks_ = false;
};

class zuFile {
public:
  // Reads the whole file at an absolute path into one buffer of its size (plus a zero byte when
  // nullTerminate is set) with the given alignment. Null for a missing or unreadable file.
  static zuMemoryBuffer::Handle& readImmediate_(zuMemoryBuffer::Handle& out, const char* absolutePath,
                                                uint8_t nullTerminate, uint32_t alignment);
  // The same read for a caller with other places to look: a missing file is no warning. Returns the
  // file's size (the buffer is null when the read failed), or -1 when there is no file.
  static int64_t readIfPresent_(zuMemoryBuffer::Handle& out, const char* absolutePath, uint8_t nullTerminate,
                                uint32_t alignment);
  // Opens a file for streaming (scheme paths allowed). A file missing here may stand in under another
  // name that the installed provider names; null when there is no such file anywhere.
  static std::unique_ptr<zuFileStream> openStream(const char* path);
  // True only for a path that names an existing file, here or through the installed provider.
  static bool exists(const char* path);
  // Deletes a file; true on success. Never goes through the hooks.
  static bool remove(const char* path);
};

// The files of a folder, optionally with its sub-folders. Entries come sorted by their bytes, folder
// by folder. Names starting with '.' are skipped. The pattern (only '*' is special, ASCII letters match
// either case) applies to files, never to folders. A pattern naming a folder lists nothing.
class zuDirectoryIterator : public zuMemoryAllocatable<zuDirectoryIterator> {
public:
  zuDirectoryIterator(const char* directory, const char* pattern, bool recursive);
  ~zuDirectoryIterator();
  zuDirectoryIterator(const zuDirectoryIterator&) = delete;
  zuDirectoryIterator& operator=(const zuDirectoryIterator&) = delete;

  // The next entry's full path, valid until the next call; null at the end. In recursive mode folders
  // are descended into and never returned; otherwise they are returned when includeDirectories is set.
  // An entry whose full path would not fit in 512 bytes is reported and skipped.
  const char* next(bool includeDirectories);

private:
  struct Level;
  void openLevel();
  void closeLevel();

  Level* level_ = nullptr;
  std::string pattern_;  // empty: matches nothing
  char path_[512] = {};
  bool recursive_ = false;
};
