#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brisk::game {

// One test of the unattended test mode: a copy of the whole save data file and the save slot in it
// to start from, with a name, the line that was on screen when it was saved and the length of play
// it stands for.
struct AdvTestEntry {
  std::string name;      // matched by "-tname" byte for byte
  std::string text;      // "【speaker】" and the first line of the message on screen
  std::string original;  // the build's label
  float headSeconds = 0.0f;     // play time from the build's start to this save
  std::string file;             // the save data copy's name in the list's folder, as the file holds it
  std::string path;             // the list's folder + "/" + file
  int32_t data = 0;             // the save slot (0-29) inside the copy
  float captureSeconds = 0.0f;  // the length of a run of this test
};

using AdvTestList = std::vector<AdvTestEntry>;

// The test list file of a context folder and of a build.
inline constexpr char kTestListFile[] = "context-config.json";

// The list in `folder`/`fileName`: {"tests": [ {...}, ... ]}, each value read leniently (a value of
// another kind gives its default). A missing or unreadable file, one that is not JSON or one without
// "tests" gives an empty list.
AdvTestList readTestList(const std::string& folder, const std::string& fileName);
// Writes the whole list to `folder`/`fileName` (four-space indents, keys in ascending order, a line
// end after the text), "file" as the relative name it was read or recorded with: the file is replaced
// whole (a temporary file beside it, synced and renamed over it). False when it cannot be written.
bool writeTestList(const AdvTestList& list, const std::string& folder, const std::string& fileName);

// One plain folder or file name: not empty, not ".", and no "..", '/', '\' or NUL in it.
bool isPlainName(const std::string& name);

}  // namespace brisk::game
