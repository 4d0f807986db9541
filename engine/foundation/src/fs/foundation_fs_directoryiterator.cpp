#include <cstring>
#include <optional>
#include <vector>

#include "platform/os/file.h"
#include "zu/foundation/array.h"
#include "zu/foundation/log.h"
#include "zu/fs/file.h"
#include "zu/fs/path.h"

namespace {

bool sameLetter(char a, char b) {
  if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
  if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
  return a == b;
}

bool onlyStars(const char* p) {
  while (*p == '*') ++p;
  return *p == 0;
}

}  // namespace

bool zuPath::matchWildcard(const char* name, const char* pattern) {
  if (!name || !pattern || !*pattern) return false;
  struct Point {
    const char* name;
    const char* star;
  };
  zuArray<Point, 8> points;
  const char* n = name;
  const char* p = pattern;
  for (;;) {
    bool failed = false;
    while (*n) {
      if (*p == '*') {
        // Try the character after the star here first; the star taking this character too is the
        // point to come back to.
        if (p[1] != 0 && p[1] != '*' && sameLetter(*n, p[1])) {
          points.push_back({n + 1, p});
          p += 2;
        }
        ++n;
        continue;
      }
      if (*p == 0 || !sameLetter(*p, *n)) {
        failed = true;
        break;
      }
      ++p;
      ++n;
    }
    if (!failed && onlyStars(p)) return true;
    if (points.empty()) return false;
    n = points.back().name;
    p = points.back().star;
    points.pop_back();
  }
}

struct zuDirectoryIterator::Level : zuMemoryAllocatable<Level> {
  Level* outer = nullptr;
  size_t namePosition = 0;  // where this level's entry names go in the path buffer
  std::vector<platform::os::DirectoryEntry> entries;
  size_t index = 0;
};

zuDirectoryIterator::zuDirectoryIterator(const char* directory, const char* pattern, bool recursive)
    : recursive_(recursive) {
  if (pattern && (std::strchr(pattern, '/') || std::strchr(pattern, '\\'))) {
    zuLogError("<zuDirectoryIterator()> exprにディレクトリ名を含めることはできません(%s)", pattern);
    return;
  }
  if (!directory || !zuPath::absolute(path_, directory, sizeof path_)) {
    path_[0] = 0;
    return;
  }
  if (pattern) pattern_ = pattern;
  openLevel();
}

zuDirectoryIterator::~zuDirectoryIterator() {
  while (level_) closeLevel();
}

// Opens the folder named by the path buffer as the innermost level; a folder that cannot be read (or
// whose entries could not get a name in the buffer) lists nothing.
void zuDirectoryIterator::openLevel() {
  std::optional<std::vector<platform::os::DirectoryEntry>> entries = platform::os::listDirectory(path_);
  if (!entries) return;
  size_t length = std::strlen(path_);
  if (length == 0 || path_[length - 1] != '/') {
    if (length + 2 > sizeof path_) return;
    path_[length++] = '/';
    path_[length] = 0;
  }
  auto* level = new Level();
  level->outer = level_;
  level->namePosition = length;
  level->entries = std::move(*entries);
  level_ = level;
}

void zuDirectoryIterator::closeLevel() {
  Level* level = level_;
  level_ = level->outer;
  delete level;
}

const char* zuDirectoryIterator::next(bool includeDirectories) {
  while (level_) {
    if (level_->index >= level_->entries.size()) {
      closeLevel();
      continue;
    }
    const platform::os::DirectoryEntry& entry = level_->entries[level_->index++];
    if (entry.name.empty() || entry.name[0] == '.') continue;
    if (!entry.isDirectory && (pattern_.empty() || !zuPath::matchWildcard(entry.name.c_str(), pattern_.c_str()))) {
      continue;
    }
    if (entry.isDirectory && !recursive_ && !includeDirectories) continue;

    const size_t position = level_->namePosition;
    if (position + entry.name.size() + 1 > sizeof path_) {
      path_[position] = 0;
      zuLogError("<zuDirectoryIterator::next> path too long, skipped: %s%s", path_, entry.name.c_str());
      continue;
    }
    std::memcpy(path_ + position, entry.name.c_str(), entry.name.size() + 1);
    if (entry.isDirectory && recursive_) {
      openLevel();
      continue;
    }
    return path_;
  }
  return nullptr;
}
