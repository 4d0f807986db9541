#include "platform/os/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/os/random.h"
#include "platform/os/write_all.h"

namespace platform::os {

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The first entry of the folder whose name matches `name` without ASCII case, in byte order.
std::optional<std::string> findIgnoringCase(const std::string& folder, std::string_view name) {
  DIR* dir = opendir(folder.empty() ? "/" : folder.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (dirent* entry = readdir(dir)) {
    std::string_view candidate(entry->d_name);
    if (candidate == "." || candidate == "..") continue;
    if (!equalsIgnoringAsciiCase(candidate, name)) continue;
    if (!best || candidate < *best) best = std::string(candidate);
  }
  closedir(dir);
  return best;
}

std::string join(const std::string& folder, std::string_view name) {
  if (folder.empty() || folder.back() == '/') return folder + std::string(name);
  return folder + "/" + std::string(name);
}

// Splits into the leading part that needs no resolution ("/" or "" for relative) and components.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::optional<std::string> resolvePath(std::string_view path) {
  if (path.empty()) return std::nullopt;
  std::string exact(path);
  if (exists(exact)) return exact;

  std::string resolved = path.front() == '/' ? "/" : "";
  for (std::string_view part : components(path)) {
    std::string next = resolved.empty() ? std::string(part) : join(resolved, part);
    if (part == "." || part == ".." || exists(next)) {
      resolved = next;
      continue;
    }
    std::optional<std::string> match = findIgnoringCase(resolved.empty() ? "." : resolved, part);
    if (!match) return std::nullopt;
    resolved = resolved.empty() ? *match : join(resolved, *match);
  }
  return resolved;
}

std::optional<std::string> resolvePathForWrite(std::string_view path) {
  if (path.empty() || path.back() == '/') return std::nullopt;
  if (auto existing = resolvePath(path)) return existing;
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::string(path);
  std::string_view folder = slash == 0 ? std::string_view("/") : path.substr(0, slash);
  std::optional<std::string> resolvedFolder = resolvePath(folder);
  if (!resolvedFolder || !isDirectory(*resolvedFolder)) return std::nullopt;
  return join(*resolvedFolder, path.substr(slash + 1));
}

FILE* openFile(std::string_view path, const char* mode) {
  if (mode == nullptr || mode[0] == '\0') return nullptr;
  bool reading = mode[0] == 'r';
  std::optional<std::string> target = reading ? resolvePath(path) : resolvePathForWrite(path);
  if (!target) {
    errno = ENOENT;
    return nullptr;
  }
  // "e": close-on-exec, so children started meanwhile do not inherit the file.
  std::string fullMode = std::string(mode) + "e";
  return std::fopen(target->c_str(), fullMode.c_str());
}

std::optional<FileStatus> fileStatus(std::string_view path) {
  std::optional<std::string> target = resolvePath(path);
  if (!target) return std::nullopt;
  struct stat st;
  if (stat(target->c_str(), &st) != 0) return std::nullopt;
  FileStatus status;
  status.size = int64_t(st.st_size);
  status.modifiedUnixNanoseconds = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  status.isDirectory = S_ISDIR(st.st_mode);
  status.isRegularFile = S_ISREG(st.st_mode);
  return status;
}

bool isFile(std::string_view path) {
  auto status = fileStatus(path);
  return status && status->isRegularFile;
}

bool isDirectory(std::string_view path) {
  auto status = fileStatus(path);
  return status && status->isDirectory;
}

std::optional<std::vector<DirectoryEntry>> listDirectory(std::string_view path) {
  std::optional<std::string> folder = resolvePath(path);
  if (!folder) return std::nullopt;
  int fd = open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return std::nullopt;
  }
  std::vector<DirectoryEntry> entries;
  while (dirent* entry = readdir(dir)) {
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    bool directory = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      // The file system does not say, or a link: ask about what the name leads to.
      struct stat st;
      directory = fstatat(fd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    entries.push_back({std::string(name), directory});
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return entries;
}

bool createDirectory(std::string_view path) {
  if (path.empty()) return false;
  if (isDirectory(path)) return true;
  std::optional<std::string> target = resolvePathForWrite(path);
  if (!target) return false;
  return mkdir(target->c_str(), 0777) == 0 || (errno == EEXIST && isDirectory(*target));
}

bool createDirectories(std::string_view path) {
  if (path.empty()) return false;
  if (isDirectory(path)) return true;
  size_t slash = path.find_last_not_of('/');
  if (slash == std::string_view::npos) return true;  // only slashes: the root
  std::string_view trimmed = path.substr(0, slash + 1);
  size_t parentEnd = trimmed.rfind('/');
  if (parentEnd != std::string_view::npos && parentEnd > 0 &&
      !createDirectories(trimmed.substr(0, parentEnd))) {
    return false;
  }
  return createDirectory(trimmed);
}

bool removeFile(std::string_view path) {
  std::optional<std::string> target = resolvePath(path);
  return target && unlink(target->c_str()) == 0;
}

bool removeDirectory(std::string_view path) {
  std::optional<std::string> target = resolvePath(path);
  return target && rmdir(target->c_str()) == 0;
}

bool renameFile(std::string_view from, std::string_view to) {
  std::optional<std::string> source = resolvePath(from);
  std::optional<std::string> target = resolvePathForWrite(to);
  return source && target && rename(source->c_str(), target->c_str()) == 0;
}

std::optional<std::string> readFile(std::string_view path) {
  FILE* file = openFile(path, "rb");
  if (file == nullptr) return std::nullopt;
  std::string data;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) data.append(buffer, n);
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
  return data;
}

bool replaceFile(std::string_view path, const void* data, size_t size) {
  std::optional<std::string> target = resolvePathForWrite(path);
  if (!target || (data == nullptr && size > 0)) return false;

  // A fresh name beside the target; created with the usual mode so the umask applies as for any
  // new file, and given the old file's permission bits when it replaces one.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    unsigned char noise[6];
    if (!randomBytes(noise, sizeof noise)) return false;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%02x%02x%02x%02x%02x%02x", noise[0], noise[1], noise[2],
                  noise[3], noise[4], noise[5]);
    temp = *target + suffix + ".tmp";
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;

  bool ok = true;
  struct stat old;
  if (stat(target->c_str(), &old) == 0) ok = fchmod(fd, old.st_mode & 07777) == 0;

  ok = ok && writeAll(fd, data, size);
  ok = ok && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp.c_str(), target->c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable.
  size_t slash = target->rfind('/');
  std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target->substr(0, slash));
  int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return true;
}

std::string currentDirectory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

}  // namespace platform::os
