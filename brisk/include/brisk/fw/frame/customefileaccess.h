#pragma once

#include <cstdint>

#include "gui/core/guifile.h"

namespace brisk::fw::frame {

// The framework's file access for the GUI: every GUI file (layouts, pictures, fonts) is read through
// the framework's file utilities, so pack entries under the pack root are found as files are.
class CustomeFileAccess final : public mk::gui::IGuiFileAccess {
public:
  // Opened read-only, in binary mode.
  int32_t open(const char* path) override;
  int32_t read(int32_t handle, void* destination, int32_t count) override;
  int64_t seek(int32_t handle, int32_t offset, int32_t origin) override;
  // Always 0.
  int32_t close(int32_t handle) override;
  // The framework's full path of the path; null when it does not fit `size` bytes (never cut).
  char* fullPath(char* destination, const char* path, int32_t size) override;
  // The framework's separator rule, in place.
  void normalizePath(char* path) override;

  // The one the main frame installs; it lives as long as the program.
  static CustomeFileAccess& instance();
};

}  // namespace brisk::fw::frame
