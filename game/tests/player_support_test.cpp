// The player's reach into the platform: folder listings, existence, the engine instance and UTF-8
// character counts.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "brisk/tests/pack_fixture.h"
#include "brisk/fw/util/packwriter.h"
#include "game/menus/player_support.h"

namespace brisk::game {
namespace {

namespace fs = std::filesystem;
using fw::util::FileUtil;

// A data folder under "data", the pack root, with a pack that adds names to it.
class PlayerSupport : public ::testing::Test {
 protected:
  void SetUp() override {
    data = folder.path() + "/data";
    fs::create_directories(data + "/adv/empty");
    folder.write("data/adv/.hidden", "");
    folder.write("data/adv/b_scene", "");
    folder.write("data/adv/a_scene/scr/__start.xml", "<node/>");
    FileUtil::setPackRoot(data.c_str());
    pack = folder.write("pack.bin", fw::util::buildPackFile({{"adv/c_packed.xml", "x"}, {"adv/b_scene", "y"}}));
    FileUtil::registerPackFile(pack.c_str());
  }
  void TearDown() override {
    FileUtil::unregisterPackFile(pack.c_str());
    FileUtil::setPackRoot("");
  }

  fw::testing::PackFolder folder;
  std::string data;
  std::string pack;
};

TEST_F(PlayerSupport, ListingsLeaveOutDotNamesAndMergeThePacks) {
  // ".", ".." and ".hidden" are left out; "b_scene", in both, is listed once; bytes order.
  EXPECT_EQ(listDirectoryNames(data + "/adv"), (std::vector<std::string>{"a_scene", "b_scene", "c_packed.xml", "empty"}));
  EXPECT_EQ(listDirectoryNames(data + "/adv/a_scene/scr"), (std::vector<std::string>{"__start.xml"}));
  EXPECT_TRUE(listDirectoryNames(data + "/adv/empty").empty());
  EXPECT_TRUE(listDirectoryNames(data + "/missing").empty());
}

TEST_F(PlayerSupport, PathsExistAsFilesPackEntriesOrFolders) {
  const std::pair<std::string, bool> cases[] = {
      {data + "/adv/b_scene", true},
      {data + "/adv/c_packed.xml", true},  // only in the pack
      {data + "/adv/empty", true},         // a folder without files
      {data + "/adv", true},
      {data + "/adv/missing.xml", false},
      {data + "/adv/empty/missing", false},
  };
  for (const auto& [path, exists] : cases) {
    EXPECT_EQ(pathExists(path), exists) << path;
  }
}

TEST(PlayerSupportEngine, NoInstanceNoDrawHandle) {
  EXPECT_EQ(getEngineInstance(), nullptr);
  EXPECT_EQ(getDrawHandle(), nullptr);
}

TEST(PlayerSupportText, Utf8CharacterCounts) {
  const std::pair<const char*, int64_t> cases[] = {
      {"abc", 3},
      {"\xE3\x81\x82" "a" "\xE3\x81\x84", 3},  // three-byte, one-byte, three-byte
      {"\x80" "abc", 0},                       // no character starts with a continuation byte
      {"ab\xFF" "cd", 2},
      {"", 0},
      {nullptr, 0},
      // A text that ends inside a character counts only the characters before it.
      {"a\xE3\x81", 1},
      {"\xE3\x81\x82\xF0\x9F", 1},
      {"ab\xFF" "c\xE3\x81", 2},  // the count ended at 0xFF, before the cut character
  };
  for (const auto& [text, count] : cases) {
    EXPECT_EQ(countUtf8Characters(text), count) << (text ? text : "(null)");
  }
}

}  // namespace
}  // namespace brisk::game
