// The application the framework's tests run as, in place of the game's: the framework asks these of
// the game (brisk/game/applicationinfo.h), and its tests link no game. The values are those the rows
// were written against (an identifier of three words, English then Japanese, a 1280 x 750 window);
// the key is the framework's own key setting, as in the game.
#include "brisk/game/applicationinfo.h"

#include <cstring>
#include <initializer_list>

#include "brisk/fw/util/keysettings.h"

namespace brisk::game {
namespace {

const char* const kStandinIdentifiers[] = {"jp.pvto.qel03", "jp.pvto.qel03", nullptr};
const int kStandinLanguages[] = {2, 0, 11};

}  // namespace

std::string getApplicationKey() { return fw::util::keySettings().applicationKeyText(); }

uint32_t getApplicationNumber() { return 2417030; }

const char* getApplicationString(int language, const char* key) {
  if (language < 0 || language > 10 || !key || std::strcmp(key, "appdispname") != 0) return "";
  return "QEL";
}

const char* getApplicationId() { return kStandinIdentifiers[0]; }
const char* const* getApplicationIdRef() { return kStandinIdentifiers; }

const char* getMakerName(int) { return "PVTO"; }

const char* getPlatformDataName(const char* platform) {
  if (!platform) return "unknown";
  for (const char* windowsLike : {"win", "ios", "android", "osx"})
    if (std::strcmp(platform, windowsLike) == 0) return "win";
  return std::strcmp(platform, "air") == 0 ? "air" : "unknown";
}

const int* getSupportedLanguages() { return kStandinLanguages; }

uint64_t getInitialScreenSize() { return uint64_t(1280) << 32 | 750; }

}  // namespace brisk::game
