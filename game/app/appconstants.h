#pragma once

namespace brisk::game {

// The application identifiers, ended by null; the first is the application's own.
extern const char* const kApplicationIdentifiers[];

// The window's client size when no placement was saved.
constexpr int kDefaultWindowWidth = 1280;
constexpr int kDefaultWindowHeight = 750;

}  // namespace brisk::game

namespace brisk::game {

// The languages the game offers, as language indexes, ended by a value of 11 or more.
extern const int kSupportedLanguages[];

// The platform table: "win", "ios", "android" and "osx" give "win", "air" gives "air", anything else
// "unknown".
const char* platformFor(const char* name);

}  // namespace brisk::game
