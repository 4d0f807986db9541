/*
 * Answers queries about the application's identity from constants held here, except the key, which
 * is fetched from the key settings on each call. The pointers returned refer to static storage, so
 * callers must not free them and may keep them.
 */
#include "brisk/game/applicationinfo.h"

#include <cstring>
#include <initializer_list>

#include "brisk/fw/util/keysettings.h"

namespace brisk::game {
namespace {

const char* const kApplicationIdentifiers[] = {"jp.pvto.qel03", "jp.pvto.qel03", nullptr};
// 11 ends the list; it is one past the last index of kDisplayNames.
const int kSupportedLanguages[] = {2, 0, 11};
constexpr uint32_t kApplicationNumber = 2417030;
constexpr char kMakerName[] = "PVTO";
// The display name by language number, "jp" to "ru".
const char* const kDisplayNames[11] = {"QEL", "QEL", "QEL", "QEL", "QEL", "QEL", "QEL", "QEL", "QEL", "QEL", "QEL"};
constexpr uint32_t kInitialWidth = 1280, kInitialHeight = 750;

}  // namespace

std::string getApplicationKey() { return fw::util::keySettings().applicationKeyText(); }

uint32_t getApplicationNumber() { return kApplicationNumber; }

const char* getApplicationString(int language, const char* key) {
  if (language < 0 || language > 10 || !key || std::strcmp(key, "appdispname") != 0) return "";
  return kDisplayNames[language];
}

const char* getApplicationId() { return kApplicationIdentifiers[0]; }
const char* const* getApplicationIdRef() { return kApplicationIdentifiers; }

const char* getMakerName(int) { return kMakerName; }

const char* getPlatformDataName(const char* platform) {
  if (!platform) return "unknown";
  for (const char* windowsLike : {"win", "ios", "android", "osx"})
    if (std::strcmp(platform, windowsLike) == 0) return "win";
  return std::strcmp(platform, "air") == 0 ? "air" : "unknown";
}

const int* getSupportedLanguages() { return kSupportedLanguages; }

// Width fills the upper 32 bits and height the lower: 1280 and 750 give 0x500000002EE. Widening
// comes before the shift, because shifting a 32-bit value by 32 is undefined.
uint64_t getInitialScreenSize() { return uint64_t(kInitialWidth) << 32 | kInitialHeight; }

}  // namespace brisk::game
