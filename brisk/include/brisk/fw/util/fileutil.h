#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "brisk/fw/client/clientfile.h"

namespace brisk::fw::util {

// A whole file read into one block of the GUI layer's memory space; `size` is the file's size (the
// block may hold extra bytes after it, not initialised).
class FileBuffer {
public:
  FileBuffer(unsigned char* block, int32_t size) : block_(block), size_(size) {}
  ~FileBuffer();
  FileBuffer(const FileBuffer&) = delete;
  FileBuffer& operator=(const FileBuffer&) = delete;
  unsigned char* data() const { return block_; }
  int32_t size() const { return size_; }

private:
  unsigned char* block_;
  int32_t size_;
};

// A folder walk: the entry call answers false to stop.
class IDirWalker {
public:
  virtual bool onEntry(const char* name) = 0;
  virtual ~IDirWalker() = default;
};

// The framework's way to files: a 64-slot handle API over system files and the read-only entries of
// registered pack files, which appear as files under the pack root; whole-file helpers; folders.
// Paths are UTF-8 with '/' (console text and backslashes are accepted and converted); a path whose
// system form is over 511 bytes is refused. Reads that find no exact name fall back to a name that
// differs in ASCII case only. Results: non-negative for success, negative framework codes.
class FileUtil {
public:
  static constexpr int kSlotCount = 64;
  static constexpr int kHandleBit = 0x10000000;
  static constexpr size_t kMaxSystemPath = 511;
  static constexpr int kNoFreeSlot = -1;
  static constexpr int kWriteInsidePackRoot = -11020;
  static constexpr int kBadHandle = -11035;
  static constexpr int kNoSuchFile = -11065;
  static constexpr int kEmptyListing = -11502;

  static int defaultFileMode() { return 0700; }

  // Handle API (the shapes of the sound library's file hooks). Flags are the C run-time's
  // (see openflags.h); other bits are refused with -11034.
  static int open(const char* path, int flags, int mode);
  static int read(int handle, void* buffer, int count);
  static int write(int handle, const void* data, int count);
  static int64_t seek(int handle, int64_t offset, int origin);
  static void close(int handle);

  // Paths.
  static bool exists(const char* path);  // false for a folder
  static bool isDirectory(const char* path);
  static int64_t getSize(const char* path);
  static int64_t getModificationTime(const char* path);
  static int remove(const char* path);
  static int rename(const char* oldPath, const char* newPath);  // replaces an existing file
  static int changeMode(const char* path, int mode);
  // Flushes what was written to a file, or a folder's entries (a rename into it), to the disk: 0 or a
  // negative code. A write error the system met while flushing is reported here.
  static int sync(const char* path);
  static int makeDirectory(const char* path, int mode);
  static int makeDirectories(const char* path, int mode);
  static int makeParentDirectories(const char* path, int mode);
  static int removeDirectory(const char* path);
  static void normalizeSeparators(char* path);
  static char* fullPath(char* destination, const char* path, int length);

  // Whole files.
  static std::shared_ptr<FileBuffer> readFile(const char* path, int extra = 0);
  static int64_t readAt(const char* path, int64_t offset, void* buffer, int64_t length);
  static int writeFile(const char* path, const void* data, int64_t length, int mode);
  static int writeAt(const char* path, int64_t offset, const void* data, int64_t length, int mode);
  using CopyProgress = std::function<void(const char* from, const char* to, int64_t copied, int64_t total)>;
  static int copyFile(const char* from, const char* to, int mode, const CopyProgress& progress = {});
  static void fileDigest(const char* path, uint8_t digest[16]);
  static void filesDigest(const std::vector<std::string>& paths, uint8_t digest[16]);

  // Folders: the names of the system folder and of every pack's folder at the same pack path,
  // merged and sorted by bytes ("." and ".." included); -11502 when there is none.
  static int listDirectory(const char* folder, const std::function<bool(const char*)>& visit);
  static int listDirectory(const char* folder, IDirWalker& walker);
  static int removeTree(const char* folder);

  // Set-up.
  static void setProgramRoot(const char* folder);
  static void setUserRoot(const char* folder);
  static void setPackRoot(const char* folder);
  static void registerPackFile(const char* path);
  static void unregisterPackFile(const char* path);
  // True with the pack path when the path lies inside the pack root (the root followed by '/' or
  // the end).
  static bool toPackPath(const char* path, std::string& packPath);
  // The path as the system sees it: slashes normalised, UTF-8, root aliases in their set form.
  static std::string canonicalPath(const char* path);

  // The content client's fifteen file hooks filled with these operations.
  static client::ClientFileHooks clientHooks();
};

// Appends the full paths of every folder and file below `folder`, parents before children.
void getDirectoryList(const std::string& folder, std::vector<std::string>& folders, std::vector<std::string>& files);

// Every byte of a file on disk (the exact name, else one differing in ASCII case only); empty when it
// cannot be read. The overlays read their pictures with it.
std::vector<uint8_t> readWholeFile(const std::string& path);

}  // namespace brisk::fw::util
