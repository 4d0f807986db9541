/*
 * Checks the shaders built into the library and how findShaderBinary resolves a name: first to a
 * built-in entry, else to a file on disk. The tests read the entry table directly to get the
 * expected bytes, write small files into a temporary directory for the fallback, and capture log
 * and assertions for names that lead nowhere.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/returning_assertions.h"
#include "zu/gfx/shaderlibrary.h"

namespace {

constexpr uint32_t kSpirvMagic = 0x07230203;

// Returns a pointer into the library's own table, or nullptr when no name matches exactly.
const zuShaderLibraryEntry* entryNamed(const char* name) {
  for (size_t i = 0; i < zuShaderLibraryCount(); ++i)
    if (std::strcmp(zuShaderLibraryEntries()[i].name, name) == 0) return &zuShaderLibraryEntries()[i];
  return nullptr;
}

TEST(GfxShaderLibrary, BuiltInEntriesCarryTheirStageForm) {
  for (const char* name : {"fullscreen.vso", "copy.pso", "box.vso", "box.pso", "clear_histogram.cso"}) {
    const zuShaderLibraryEntry* entry = entryNamed(name);
    ASSERT_NE(entry, nullptr) << name;
    ASSERT_GE(entry->size, 16u) << name;
    if (std::strstr(name, ".pso")) {
      // The fourth byte of the pack's mark is a zero, so the comparison is by length and not as a
      // string.
      EXPECT_EQ(std::memcmp(entry->code, "ZPK\0", 4), 0) << name;
    } else {
      uint32_t magic;
      std::memcpy(&magic, entry->code, 4);
      EXPECT_EQ(magic, kSpirvMagic) << name;
    }
  }
}

TEST(GfxShaderLibrary, LookupsFindBuiltInsByFileNameAndFallBackToFiles) {
  const zuShaderLibraryEntry* box = entryNamed("box.vso");
  ASSERT_NE(box, nullptr);
  for (const char* name : {"res://shaders/box.vso", "box.vso", "res://other/box.vso"}) {
    zuMemoryBuffer::Handle block = findShaderBinary(name);
    ASSERT_TRUE(block) << name;
    EXPECT_EQ(block->data(), box->code) << name;
    EXPECT_EQ(block->size(), box->size) << name;
  }

  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "gfx_shaderlibrary_test";
  std::filesystem::create_directories(dir);
  // The file is found under a name other than the one asked for: "dx11" goes before the extension,
  // or ".zushader" after the whole name. "Box.vso" must not end up at the built-in "box.vso".
  struct Case {
    std::string asked, file;
  } cases[] = {{"Box.vso", "Box.dx11.vso"}, {"custom.PSO", "custom.PSO.zushader"}, {"x.cso", "x.dx11.cso"}};
  for (const Case& c : cases) {
    const std::string content = "code of " + c.file;
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // the lookup.
    std::ofstream(dir / c.file, std::ios::binary) << content;
    zuMemoryBuffer::Handle block = findShaderBinary((dir / c.asked).c_str());
    ASSERT_TRUE(block) << c.asked;
    EXPECT_EQ(std::string(static_cast<const char*>(block->data()), block->size()), content) << c.asked;
  }
  std::filesystem::remove_all(dir);
}

TEST(GfxShaderLibrary, UnusableNamesAreRefused) {
  CapturedLog log;
  EXPECT_FALSE(findShaderBinary("res://shaders/custom"));
  EXPECT_EQ(log.count(zuLOG_ERROR, "shader binary is not found. <res://shaders/custom>"), 1);

  // 14 + 500 + 4 = 518 characters; the error line must still carry the name uncut.
  const std::string longName = "res://shaders/" + std::string(500, 'a') + ".vso";
  EXPECT_FALSE(findShaderBinary(longName.c_str()));
  EXPECT_EQ(log.count(zuLOG_ERROR, "shader binary is not found. <" + longName + ">"), 1);

  // A missing file with a usable name fails an assertion instead of logging "not found"; it is
  // recorded here so that the call returns and its empty handle can be checked.
  ReturningAssertions assertions;
  EXPECT_FALSE(findShaderBinary("/nonexistent/missing.vso"));
  EXPECT_EQ(assertions.failures, (std::vector<std::string>{"mb"}));
}

}  // namespace
