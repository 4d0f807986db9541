#include "game/menus/player_support.h"

#include "brisk/fw/platform/tov/platformapi.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "brisk/fw/util/stringutil.h"
#include "brisk/fw/util/utf8.h"

namespace brisk::game {

bool DirectoryNameCollector::onEntry(const char* name) {
  if (name[0] != '.') {
    names.emplace_back(name);
  }
  return true;
}

std::vector<std::string> listDirectoryNames(const std::string& path) {
  DirectoryNameCollector collector;
  fw::util::FileUtil::listDirectory(path.c_str(), collector);
  return std::move(collector.names);
}

bool pathExists(const std::string& path) {
  return fw::util::FileUtil::exists(path.c_str()) || fw::util::FileUtil::isDirectory(path.c_str());
}

tov::Instance* getEngineInstance() {
  return fw::tovwrap::itov();
}

zvkInstanceData* getDrawHandle() {
  return fw::getDrawHandle();
}

int64_t countUtf8Characters(const char* text) {
  if (!text) return 0;
  int64_t count = fw::util::StringUtil::countUtf8Chars(text);
  // The framework counts a last character cut short by the terminator; only whole characters count
  // here. Walk the lead bytes as the framework does to see whether the count ended on such a one.
  for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p;) {
    const int length = fw::util::utf8LeadLength(*p);
    if (length == 0) break;
    for (int i = 1; i < length; ++i) {
      if (p[i] == 0) return count - 1;
    }
    p += length;
  }
  return count;
}

}  // namespace brisk::game
