#pragma once

#include <cstdint>

namespace brisk::game {

// The application identifiers, ended by null; the first is the application's own.
extern const char* const kApplicationIdentifiers[];

// The window's client size when no placement was saved.
constexpr int kDefaultWindowWidth = 1280;
constexpr int kDefaultWindowHeight = 750;

// The game's application number on the storefront the hi-score service signs in to.
constexpr uint32_t kPlatformApplicationNumber = 2417030;

// The application key (32 lower-case hexadecimal digits): the start-up descrambles the pack files'
// keystream with it, so the game's packs are written with it too (`brisk_pack <pack> <folder> <key>`).
inline constexpr char kApplicationKey[] = "f8ff0b3f7307d3e50f898e57c646b23c";

}  // namespace brisk::game

namespace brisk::game {

// The languages the game offers, as language indexes, ended by a value of 11 or more.
extern const int kSupportedLanguages[];

// The platform table: "win", "ios", "android" and "osx" give "win", "air" gives "air", anything else
// "unknown".
const char* platformFor(const char* name);

}  // namespace brisk::game

namespace brisk::game {

// The application's built-in name table: "appdispname" is the product's display name for each
// language index 0 to 10; another key or a language index of 11 or more gives "".
const char* appDisplayName(int language, const char* key);

}  // namespace brisk::game
