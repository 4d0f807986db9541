#pragma once

#include <cstddef>
#include <string_view>

namespace brisk::fw::frame {

// An archive the build stored in the program (cmake/QelEmbeddedArchive.cmake). Each one is a constant
// of the program that enters itself into a process-wide list while the program starts; nothing is
// allocated.
class EmbeddedArchive {
public:
  EmbeddedArchive(const char* name, const void* data, size_t size);
  EmbeddedArchive(const EmbeddedArchive&) = delete;
  EmbeddedArchive& operator=(const EmbeddedArchive&) = delete;

  const char* name() const { return name_; }
  const void* data() const { return data_; }
  size_t size() const { return size_; }

  // The archive stored under `name`, or null when the program holds none (the test programs).
  static const EmbeddedArchive* find(std::string_view name);

private:
  const char* name_;
  const void* data_;
  size_t size_;
  const EmbeddedArchive* next_;
};

// The archive unpacked into the data root at start-up (the framework's own files).
inline constexpr char kBriskBootArchiveName[] = "bootdat_brisk";

}  // namespace brisk::fw::frame
