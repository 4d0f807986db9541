#pragma once

namespace brisk::game {

// The application identifiers, ended by null; the first is the application's own.
extern const char* const kApplicationIdentifiers[];

// The window's client size when no placement was saved.
constexpr int kDefaultWindowWidth = 1280;
constexpr int kDefaultWindowHeight = 750;

}  // namespace brisk::game
