#pragma once

// The GUI's file layer. Towards the application it is IGuiFileAccess, a handle-based file interface
// the application may install (GuiOsFileAccess, over the platform's files, is used otherwise). Towards
// the GUI's readers it offers in-memory files: a file is read whole through the current access when it
// is opened, and reads, seeks and character reads then work on the copy under one mutex. Font files
// stay cached until shutdown, so a font opened again is read from disk once.

#include <cstdint>
#include <memory>

namespace mk::gui {

// Handles are int32; negative means failure. Paths are UTF-8.
class IGuiFileAccess {
public:
  virtual int32_t open(const char* path) = 0;
  // Bytes read (0 at the end), negative on failure.
  virtual int32_t read(int32_t handle, void* destination, int32_t count) = 0;
  // Origin 0 start, 1 current, 2 end; the new position, negative on failure.
  virtual int64_t seek(int32_t handle, int32_t offset, int32_t origin) = 0;
  virtual int32_t close(int32_t handle) = 0;
  // The absolute form of the path in `destination` (NUL included); null when it does not fit.
  virtual char* fullPath(char* destination, const char* path, int32_t size) = 0;
  // Turns '\' into '/' and collapses doubled separators (a leading "//" stays).
  virtual void normalizePath(char* path) = 0;

protected:
  ~IGuiFileAccess() = default;
};

// The built-in access over the platform's files: the exact name, else a name that differs only in
// the case of ASCII letters. Separators are kept as '/'; doubled ones collapse but for a leading "//".
// The full path is lexical (no look at the disk).
class GuiOsFileAccess final : public IGuiFileAccess {
public:
  static GuiOsFileAccess& instance();

  int32_t open(const char* path) override;
  int32_t read(int32_t handle, void* destination, int32_t count) override;
  int64_t seek(int32_t handle, int32_t offset, int32_t origin) override;
  int32_t close(int32_t handle) override;
  char* fullPath(char* destination, const char* path, int32_t size) override;
  void normalizePath(char* path) override;
};

struct GuiFile;

// A whole file read for texture creation. The word holds the size (bits 0-29), bit 30 while the data
// is being filled and bit 31 when the blob owns the data (freed with the blob).
struct GuiFileBlob {
  static constexpr uint32_t kSizeMask = (1u << 30) - 1;
  static constexpr uint32_t kFilling = 1u << 30;
  static constexpr uint32_t kOwnsData = 1u << 31;

  GuiFileBlob() = default;
  GuiFileBlob(const GuiFileBlob&) = delete;
  GuiFileBlob& operator=(const GuiFileBlob&) = delete;
  ~GuiFileBlob();

  uint32_t size() const { return word & kSizeMask; }

  void* data = nullptr;  // from nutmeg's allocator, aligned to 16
  uint32_t word = 0;
};

class GuiFileLayer {
public:
  // Files from 1 byte to this size can be opened or read whole.
  static constexpr int64_t kMaxFileSize = (int64_t(1) << 30) - 1;

  // Creates the state when absent. The other operations create it on first use as well.
  static void initialize();
  // Frees every handle and buffer, the cache and the state.
  static void shutdown();
  // The access files are read through from now on (borrowed); null selects GuiOsFileAccess.
  static void setAccess(IGuiFileAccess* access);
  static IGuiFileAccess* access();

  // A new in-memory file, or null when the file cannot be read whole.
  static GuiFile* open(const char* path);
  // 0. A font file's copy stays cached.
  static int32_t close(GuiFile* file);
  // Elements of `size` bytes read (whole elements only); 0 at the end, which sets the error to -5.
  static int64_t read(void* destination, int64_t size, int64_t count, GuiFile* file);
  // Origin 0: to the offset, 0. Origin 1: the position, unchanged. Origin 2: to the end, the size.
  // Another origin sets the error to -22 and gives -1.
  static int32_t seek(GuiFile* file, int32_t offset, int32_t origin);
  // The next byte, or -1 at the end.
  static int32_t getc(GuiFile* file);
  static int32_t tell(GuiFile* file);
  static int16_t error(GuiFile* file);
  // The file's memory copy (its bytes and their count), valid while the handle is open.
  static const unsigned char* contents(GuiFile* file, int32_t* size);
  // The whole file through the access, without the cache; null on failure.
  static std::unique_ptr<GuiFileBlob> readWhole(const char* path);

  // How many handles the cache holds (open handles and cached font handles).
  static int32_t cachedHandleCount();
};

}  // namespace mk::gui

// The same operations for C code (the font rasteriser's stream).
extern "C" {
mk::gui::GuiFile* GuiFileOpen(const char* path);
int32_t GuiFileClose(mk::gui::GuiFile* file);
int64_t GuiFileRead(void* destination, int64_t size, int64_t count, mk::gui::GuiFile* file);
int32_t GuiFileSeek(mk::gui::GuiFile* file, int32_t offset, int32_t origin);
int32_t GuiFileTell(mk::gui::GuiFile* file);
}
