#include "menus/player_support.h"

#include "brisk/fw/platform/tov/platformapi.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "brisk/fw/util/stringutil.h"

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
  return text ? fw::util::StringUtil::countUtf8Chars(text) : 0;
}

}  // namespace brisk::game
