/*
 * Gives a test its own temporary folder and readies the pack keystream before the first file is
 * written. Files go in through write(), and the destructor removes the whole tree.
 */
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "brisk/fw/util/packfile.h"

namespace brisk::fw::testing {

inline constexpr char kApplicationKey[] = "5f0c4be1d2a39e7786b1c0f4e2d9a8b7";

// A temporary folder that goes away with the fixture; the pack keystream is descrambled with the
// test application key.
class PackFolder {
public:
  PackFolder() {
    // The process id separates parallel test processes and the counter separates fixtures within
    // one: process 4321 gets brisk_test_4321_0, then brisk_test_4321_1.
    static std::atomic<int> serial{0};
    path_ = std::filesystem::temp_directory_path() /
            ("brisk_test_" + std::to_string(getpid()) + "_" + std::to_string(serial++));
    std::filesystem::create_directories(path_);
    util::descramblePackKeystream(kApplicationKey);
  }
  ~PackFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy's destructor would delete the folder while the original still uses it.
  PackFolder(const PackFolder&) = delete;
  PackFolder& operator=(const PackFolder&) = delete;

  std::string path() const { return path_.string(); }
  std::string write(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the path is returned.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return file.string();
  }

private:
  std::filesystem::path path_;
};

}  // namespace brisk::fw::testing
