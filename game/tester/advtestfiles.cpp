/*
 * Wraps std::filesystem calls with an error_code and turns failure into a plain false, except in
 * removeContents, which reports nothing about entries it could not delete.
 */
#include "game/tester/advtestfiles.h"

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/os/file.h"

namespace brisk::game::testfiles {
namespace fs = std::filesystem;

bool isFolder(const std::string& path) {
  std::error_code error;
  return !path.empty() && fs::is_directory(path, error);
}

bool exists(const std::string& path) {
  std::error_code error;
  // The link itself is examined, so one whose target is gone still counts as existing.
  return !path.empty() && fs::exists(fs::symlink_status(path, error));
}

bool makeFolders(const std::string& path) {
  std::error_code error;
  fs::create_directories(path, error);
  // create_directories returns false for a folder that was already there, so the result is checked
  // on disk instead.
  return isFolder(path);
}

bool liesDirectlyIn(const std::string& path, const std::string& folder) {
  std::error_code error;
  const fs::path resolvedFolder = fs::canonical(folder, error);
  if (error) return false;
  // The last parts of the path may not exist yet, while the folder must.
  const fs::path resolved = fs::weakly_canonical(path, error);
  if (error) return false;
  // For folder /r/C, /r/C/captures passes; /r/C itself and /r/C/a/b do not.
  return resolved.parent_path() == resolvedFolder && resolved.filename() != "." && resolved.filename() != "..";
}

void removeContents(const std::string& folder) {
  std::error_code error;
  // A folder that is itself a link is left untouched.
  if (!fs::is_directory(fs::symlink_status(folder, error))) return;
  std::vector<fs::path> folders;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const fs::file_status status = entry.symlink_status(error);
    if (fs::is_directory(status)) {
      folders.push_back(entry.path());
    } else {
      fs::remove(entry.path(), error);  // a file, or a link itself
    }
  }
  for (const fs::path& inner : folders) {
    removeContents(inner.string());
    // Removes only an empty folder, so one with undeletable contents stays.
    fs::remove(inner, error);
  }
}

bool copyFile(const std::string& from, const std::string& to) {
  const std::optional<std::string> bytes = platform::os::readFile(from);
  if (!bytes) return false;
  const fs::path target(to);
  if (target.has_parent_path() && !makeFolders(target.parent_path().string())) return false;
  return platform::os::replaceFile(to, bytes->data(), bytes->size());
}

bool moveFile(const std::string& from, const std::string& to) {
  std::error_code error;
  fs::rename(from, to, error);
  return !error;
}

bool removeFile(const std::string& path) {
  std::error_code error;
  // A file that was not there also gives false.
  return fs::remove(path, error) && !error;
}

}  // namespace brisk::game::testfiles
