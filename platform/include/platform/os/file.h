#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::os {

// Paths are UTF-8 with '/' separators. The game's data and callers were written for a file system
// that ignores case: where an exact name is missing, a name that differs only in the case of ASCII
// letters is used instead (the first such name in byte order when there are several).

// The existing path that `path` names: the exact path when it exists, else the path with each
// missing component replaced by its case-insensitive match. Nothing when no match exists.
std::optional<std::string> resolvePath(std::string_view path);

// The path to create or write: the existing (case-resolved) file when there is one, else the
// case-resolved folder with the exact last name. Nothing when the folder does not exist.
std::optional<std::string> resolvePathForWrite(std::string_view path);

// fopen with close-on-exec and case resolution; the mode is fopen's ("rb", "wb", "ab", "r+b" ...).
// Reading modes need an existing file; writing modes create the file in an existing folder.
FILE* openFile(std::string_view path, const char* mode);

struct FileStatus {
  int64_t size = 0;
  int64_t modifiedUnixNanoseconds = 0;
  bool isDirectory = false;
  bool isRegularFile = false;
};

std::optional<FileStatus> fileStatus(std::string_view path);
bool isFile(std::string_view path);
bool isDirectory(std::string_view path);

struct DirectoryEntry {
  std::string name;
  bool isDirectory = false;
};

// The names in a folder, without "." and "..", sorted by their bytes. Nothing when the folder
// cannot be read.
std::optional<std::vector<DirectoryEntry>> listDirectory(std::string_view path);

// Creates one folder (true when it exists already) or every missing folder along the path.
bool createDirectory(std::string_view path);
bool createDirectories(std::string_view path);
bool removeFile(std::string_view path);
bool removeDirectory(std::string_view path);
// Renames within one file system, replacing an existing target.
bool renameFile(std::string_view from, std::string_view to);

// The whole file; nothing when it cannot be read.
std::optional<std::string> readFile(std::string_view path);

// Replaces (or creates) the file with the bytes: they go to a temporary file in the same folder that
// is flushed to disk and renamed over the target, so a crash leaves the old or the new file, never
// a mix or neither. On failure the target is unchanged and the temporary file removed.
bool replaceFile(std::string_view path, const void* data, size_t size);

// The process's current folder; "" when it cannot be read.
std::string currentDirectory();

// ASCII letters compare without case; other bytes compare exactly.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace platform::os
