#pragma once

#include <cstdint>
#include <string>

// What the framework asks of the game about the product during its own start-up: the key, the
// identifiers, the display names, the maker, the languages and the first window size. The game
// defines these functions (game/app/applicationinfo.cpp); the values belong to the product: the application key is a key setting ("application_key" in section
// "brisk_keys" of brisk.config, never logged); the others are the product's built-in values.
namespace brisk::game {

// The application key, 32 lower-case hexadecimal digits: start-up descrambles the pack files'
// keystream with it, so the game's packs are written with it too (`brisk_pack <pack> <folder> <key>`).
std::string getApplicationKey();

// The product's number at the hi-score and achievement service (the storefront's application id).
uint32_t getApplicationNumber();

// "appdispname": the product's display name for each language number 0 to 10; another key, or a
// language number outside 0 to 10, gives "".
const char* getApplicationString(int language, const char* key);

// The application identifier (three dot-separated lower-case words).
const char* getApplicationId();
// The variable that holds the identifier: a list ended by null whose first entry is the identifier
// (the identifiers an inf.dat may name).
const char* const* getApplicationIdRef();

// The maker's name; every language gives the same.
const char* getMakerName(int language);

// The data name of a platform: "win" for "win", "ios", "android" and "osx", "air" for "air",
// "unknown" for anything else (null included).
const char* getPlatformDataName(const char* platform);

// The languages the game offers, framework language numbers in order of preference, ended by a
// number above 10.
const int* getSupportedLanguages();

// The window's first client size: the width in the upper, the height in the lower 32 bits.
uint64_t getInitialScreenSize();
inline int initialScreenWidth() { return int(getInitialScreenSize() >> 32); }
inline int initialScreenHeight() { return int(getInitialScreenSize() & 0xffffffffu); }

}  // namespace brisk::game
