/*
 * Constant tables and stateless lookups; the strings returned are literals, which callers must not
 * free.
 */
#include "app/appconstants.h"

namespace brisk::game {

const char* const kApplicationIdentifiers[] = {"jp.pvto.qel03", "jp.pvto.qel03", nullptr};

}  // namespace brisk::game

#include <cstring>
#include <initializer_list>

namespace brisk::game {

const int kSupportedLanguages[] = {2, 0, 11};

const char* platformFor(const char* name) {
  for (const char* windowsLike : {"win", "ios", "android", "osx"})
    if (std::strcmp(name, windowsLike) == 0) return "win";
  return std::strcmp(name, "air") == 0 ? "air" : "unknown";
}

}  // namespace brisk::game

namespace brisk::game {

const char* appDisplayName(int language, const char* key) {
  // The null test must come before strcmp. Language 11, the value ending kSupportedLanguages, is
  // already out of range and gives an empty string.
  if (language < 0 || language >= 11 || !key || std::strcmp(key, "appdispname") != 0) return "";
  return "QEL";
}

}  // namespace brisk::game
