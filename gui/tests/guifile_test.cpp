/*
 * Checks the file layer that the GUI reads layouts and fonts through, from path handling up to
 * font faces. An open reads the whole file through the current access object, and handles on one
 * path share that copy while each keeps its own position. The copy goes with the last close,
 * except for fonts, which stay cached until shutdown. Most tests put an in-memory access
 * underneath to count opens and provoke failures; others use the operating system's files. The
 * last test runs FreeType and the font manager on top of the layer.
 */
#include "gui/core/guifile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gui/core/guifontstream.h"
#include "gui/tests/memory_file_access.h"
#include "gui/nutmeg/nmqid.h"
#include "platform/os/file.h"
#include "gui/text/GuiFontManager.h"

namespace mk::gui {
namespace {

using testing::MemoryAccess;

// Read straight from disk by ipaFace; the font test stops early when this font is not installed.
constexpr const char* kIpaFace = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

class GuiFileLayerTest : public ::testing::Test {
protected:
  void SetUp() override {
    GuiFileLayer::initialize();
    GuiFileLayer::setAccess(&access);
  }
  // Shutdown drops the cached fonts, so each test starts counting handles from zero. It runs
  // before the access member is destroyed.
  void TearDown() override { GuiFileLayer::shutdown(); }

  std::string readAll(GuiFile* file) {
    std::string out;
    // c has to be an int: a byte of 0xFF arrives as 255 and stays distinct from the negative end
    // mark.
    for (int c; (c = GuiFileLayer::getc(file)) >= 0;) out.push_back(char(c));
    return out;
  }

  MemoryAccess access;
};

// An empty file and a null path are refused just like a missing file, and a refused open leaves no
// handle behind.
TEST_F(GuiFileLayerTest, MissingAndEmptyFilesOpenNothing) {
  access.files["empty.xml"] = "";
  EXPECT_EQ(GuiFileLayer::open("missing.xml"), nullptr);
  EXPECT_EQ(GuiFileLayer::open("empty.xml"), nullptr);
  EXPECT_EQ(GuiFileLayer::open(nullptr), nullptr);
  EXPECT_EQ(GuiFileLayer::cachedHandleCount(), 0);
}

TEST_F(GuiFileLayerTest, OpensOfOnePathShareOneReadUntilTheLastClose) {
  access.files["layers/a.gut"] = "contents";
  GuiFile* first = GuiFileLayer::open("layers/a.gut");
  GuiFile* second = GuiFileLayer::open("layers/a.gut");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(access.opens["layers/a.gut"], 1);
  EXPECT_EQ(readAll(second), "contents");
  EXPECT_EQ(GuiFileLayer::tell(first), 0);  // each handle has its own position
  GuiFileLayer::close(first);
  GuiFileLayer::close(second);
  EXPECT_EQ(GuiFileLayer::cachedHandleCount(), 0);
  // Changing the contents between the closes and the next open shows whether the third handle gets
  // a fresh read or a stale copy.
  access.files["layers/a.gut"] = "changed";
  GuiFile* third = GuiFileLayer::open("layers/a.gut");
  EXPECT_EQ(access.opens["layers/a.gut"], 2);  // the shared copy went with the last close
  EXPECT_EQ(readAll(third), "changed");
  GuiFileLayer::close(third);
}

TEST_F(GuiFileLayerTest, FontsStayCachedByFullPath) {
  access.files["C:/data//font/x.ttf"] = "face one";
  access.files["other/x.ttf"] = "face two";
  const struct {
    const char* path;
    const char* contents;
  } rows[] = {{"C:/data//font/x.ttf", "face one"}, {"other/x.ttf", "face two"}, {"C:/data//font/x.ttf", "face one"}};
  for (const auto& row : rows) {
    GuiFile* file = GuiFileLayer::open(row.path);
    ASSERT_NE(file, nullptr) << row.path;
    EXPECT_EQ(readAll(file), row.contents);  // two fonts of one file name are kept apart
    GuiFileLayer::close(file);
  }
  EXPECT_EQ(access.opens["C:/data//font/x.ttf"], 1);  // read once, cached past its close
  EXPECT_EQ(access.opens["other/x.ttf"], 1);
  EXPECT_EQ(GuiFileLayer::cachedHandleCount(), 2);  // one handle for each font, however often it opened

  // Handles open at once close in any order; one stays to keep the font.
  GuiFile* first = GuiFileLayer::open("other/x.ttf");
  GuiFile* second = GuiFileLayer::open("other/x.ttf");
  // The two handles kept for the fonts plus the two opened here. After both closes the count is
  // back to one for each font.
  EXPECT_EQ(GuiFileLayer::cachedHandleCount(), 4);
  GuiFileLayer::close(first);
  // The second handle must still read the whole font although the first, opened on the same data,
  // is already closed.
  EXPECT_EQ(readAll(second), "face two");
  GuiFileLayer::close(second);
  EXPECT_EQ(GuiFileLayer::cachedHandleCount(), 2);
  EXPECT_EQ(access.opens["other/x.ttf"], 1);
}

TEST_F(GuiFileLayerTest, ReadsWholeElementsAndMarksTheEnd) {
  access.files["ten.bin"] = "0123456789";
  GuiFile* file = GuiFileLayer::open("ten.bin");
  ASSERT_NE(file, nullptr);
  char out[40] = {};
  EXPECT_EQ(GuiFileLayer::read(out, 4, 1, file), 1);
  EXPECT_EQ(GuiFileLayer::read(out, 4, 10, file), 1);  // 6 bytes left: one element of 4
  EXPECT_EQ(std::string(out, 4), "4567");
  EXPECT_EQ(GuiFileLayer::tell(file), 8);
  EXPECT_EQ(GuiFileLayer::error(file), 0);
  // Only 2 bytes are left, less than one element, so nothing is delivered and the error is set.
  // The short read before it, which delivered 1 of 10 elements, set none.
  EXPECT_EQ(GuiFileLayer::read(out, 4, 10, file), 0);
  EXPECT_EQ(GuiFileLayer::error(file), -5);
  EXPECT_EQ(GuiFileLayer::read(out, 0, 10, file), 0);
  // The error does not block the handle: the 2 bytes that were too few for an element of 4 can
  // still be read singly.
  EXPECT_EQ(GuiFileLayer::read(out, 1, 2, file), 2);  // whole single bytes still arrive
  EXPECT_EQ(GuiFileLayer::getc(file), -1);
  GuiFileLayer::close(file);
}

TEST_F(GuiFileLayerTest, SeekOrigins) {
  access.files["ten.bin"] = "0123456789";
  GuiFile* file = GuiFileLayer::open("ten.bin");
  ASSERT_NE(file, nullptr);
  // The rows run in order on one handle, so each starts where the last one stopped: the second row
  // reports 3 because the first moved there. A bad origin leaves the position at 10.
  const struct {
    int32_t offset, origin, result, position;
    int16_t error;
  } rows[] = {
      {3, 0, 0, 3, 0},      // to the offset
      {100, 1, 3, 3, 0},    // the position; the offset is not used
      {-4, 2, 10, 10, 0},   // the end; the offset is not used
      {0, 7, -1, 10, -22},  // no such origin
  };
  for (const auto& row : rows) {
    EXPECT_EQ(GuiFileLayer::seek(file, row.offset, row.origin), row.result) << row.origin;
    EXPECT_EQ(GuiFileLayer::tell(file), row.position) << row.origin;
    EXPECT_EQ(GuiFileLayer::error(file), row.error) << row.origin;
  }
  char out[4];
  // The seek to a negative offset is accepted; it is the reads after it that have to check the
  // position and deliver nothing.
  GuiFileLayer::seek(file, -8, 0);
  EXPECT_EQ(GuiFileLayer::read(out, 1, 4, file), 0);  // before the start: nothing is read
  EXPECT_EQ(GuiFileLayer::getc(file), -1);
  GuiFileLayer::close(file);
}

TEST_F(GuiFileLayerTest, ShortBadAndOversizedReadsFailTheOpenAndTheWholeRead) {
  access.files["file.bin"] = "0123456789";
  // The file holds 10 bytes. With at most 3 for each read the loader has to go on through 3 + 3 +
  // 3 + 1, so a short read alone is no failure. When reading stops after 6 bytes, the open fails
  // as a whole and no partial contents come out.
  const struct {
    const char* what;
    int64_t reportedSize;
    int32_t readLimit, failReadsAfter;
    bool endEarly, opens;
  } rows[] = {
      {"in small pieces", -1, 3, -1, false, true},
      {"ends before its size", -1, 6, 6, true, false},
      {"a read fails", -1, 6, 6, false, false},
      {"reports more than it has", 12, 1 << 30, -1, false, false},
      {"reports 2^30 bytes", int64_t(1) << 30, 1 << 30, -1, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    access.reportedSize = row.reportedSize;
    access.readLimit = row.readLimit;
    access.failReadsAfter = row.failReadsAfter;
    access.endEarly = row.endEarly;
    GuiFile* file = GuiFileLayer::open("file.bin");
    EXPECT_EQ(file != nullptr, row.opens);
    if (file) {
      EXPECT_EQ(readAll(file), "0123456789");
    }
    // Also reached with a null handle in the rows that fail to open, so close has to accept null.
    // Closing drops the shared copy, so the next row reads the file anew under its own settings.
    GuiFileLayer::close(file);
    std::unique_ptr<GuiFileBlob> blob = GuiFileLayer::readWhole("file.bin");
    EXPECT_EQ(blob != nullptr, row.opens);
    if (blob) {
      EXPECT_EQ(blob->size(), 10u);
      // The word holds the size and the flags together; masking the size bits away leaves just the
      // ownership flag.
      EXPECT_EQ(blob->word & ~GuiFileBlob::kSizeMask, GuiFileBlob::kOwnsData);  // filled, owned
      EXPECT_EQ(reinterpret_cast<uintptr_t>(blob->data) % 16, 0u);
      EXPECT_EQ(std::string(static_cast<const char*>(blob->data), 10), "0123456789");
    }
  }
  EXPECT_EQ(GuiFileLayer::cachedHandleCount(), 0);
  EXPECT_EQ(GuiFileLayer::readWhole("missing.bin"), nullptr);
}

TEST_F(GuiFileLayerTest, OpensFromFourThreads) {
  // Each file has its own letter and its own length, 1000 to 1003, so data mixed up between files
  // can't pass the comparison.
  for (int i = 0; i < 4; ++i) access.files["f" + std::to_string(i) + ".xml"] = std::string(1000 + i, char('a' + i));
  std::vector<std::thread> threads;
  // One counter for each thread, allocated before they start, so the threads need no lock; the
  // counts are read only after the joins.
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        // Each thread goes through the four files from a different start, so opens and closes of
        // one path can overlap between threads.
        const int i = (t + round) % 4;
        GuiFile* file = GuiFileLayer::open(("f" + std::to_string(i) + ".xml").c_str());
        std::string got(size_t(1000 + i), 0);
        if (file == nullptr || GuiFileLayer::read(got.data(), 1, int64_t(got.size()), file) != int64_t(got.size()) ||
            got != std::string(size_t(1000 + i), char('a' + i)))
          ++mismatches[size_t(t)];
        GuiFileLayer::close(file);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(GuiFileLayer::cachedHandleCount(), 0);
}

TEST(GuiOsFileAccess, PathRows) {
  const struct {
    const char* path;
    const char* normal;
  } rows[] = {
      {"a\\b//c", "a/b/c"},       {"//server/x", "//server/x"}, {"///server//x", "//server/x"},
      {"\\\\server\\x", "//server/x"}, {"a/b/", "a/b/"},           {"", ""},
  };
  for (const auto& row : rows) {
    std::string text = row.path;
    // Works in place, so it gets a writable copy of the literal. Separators become single slashes,
    // but a leading pair is kept, and three leading slashes shrink to two.
    GuiOsFileAccess::instance().normalizePath(text.data());
    EXPECT_STREQ(text.c_str(), row.normal) << row.path;
  }
  const struct {
    const char* path;
    int32_t size;
    const char* full;  // null: does not fit
  } fullRows[] = {
      {"/data/./font/../menu//x.xml", 64, "/data/menu/x.xml"},
      {"/a/../../b", 64, "/b"},
      {"/data/menu/x.xml", 16, nullptr},  // 16 characters and the NUL
      {"/data/menu/x.xml", 17, "/data/menu/x.xml"},
  };
  for (const auto& row : fullRows) {
    char out[64];
    const char* got = GuiOsFileAccess::instance().fullPath(out, row.path, row.size);
    if (row.full == nullptr) {
      EXPECT_EQ(got, nullptr) << row.path;
    } else {
      EXPECT_STREQ(got, row.full) << row.path;
    }
  }
  char out[512];
  const std::string relative = GuiOsFileAccess::instance().fullPath(out, "x/y.xml", 512);
  EXPECT_EQ(relative, platform::os::currentDirectory() + "/x/y.xml");
}

// A fresh folder under the temporary folder, removed with what it holds when the test ends.
class TempFolder {
public:
  TempFolder() {
    std::string pattern = ::testing::TempDir() + "guifile_XXXXXX";
    // mkdtemp writes the final name over the X characters in place. On failure the path stays
    // empty, which the test checks and the destructor takes as nothing to remove.
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    // The overload with an error code does not throw, which matters inside a destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  // A copy would remove the same folder a second time, possibly while the other object still uses
  // it.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }

private:
  std::string path_;
};

TEST(GuiOsFileAccess, ReadsExactThenCaseInsensitiveNames) {
  const TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string root = folder.path() + "/case";
  ASSERT_TRUE(platform::os::createDirectories(root + "/Layers"));
  const std::string text = "<Layer/>";
  ASSERT_TRUE(platform::os::replaceFile(root + "/Layers/Title.GUT", text.data(), text.size()));
  // With null the layer reads real files. This test has no fixture, so it calls shutdown itself at
  // the end.
  GuiFileLayer::setAccess(nullptr);
  // The second path differs from the file on disk in case, in a doubled slash and in a backslash,
  // and must still find it.
  for (const std::string& path : {root + "/Layers/Title.GUT", root + "//layers\\title.gut"}) {
    GuiFile* file = GuiFileLayer::open(path.c_str());
    ASSERT_NE(file, nullptr) << path;
    char out[16] = {};
    // Asks for 16 bytes and gets the 8 there are; the zeroed rest of the buffer ends the string.
    EXPECT_EQ(GuiFileLayer::read(out, 1, 16, file), 8);
    EXPECT_STREQ(out, "<Layer/>");
    GuiFileLayer::close(file);
  }
  EXPECT_EQ(GuiFileLayer::open((root + "/Layers/Other.gut").c_str()), nullptr);
  GuiFileLayer::shutdown();
}

// Gives an empty string when the font can't be opened, which the size check in the test turns into
// a clear message.
std::string ipaFace() {
  std::ifstream in(kIpaFace, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(GuiFileLayerTest, FontFacesOpenThroughTheLayer) {
  access.files["font/ipag.ttf"] = ipaFace();
  ASSERT_GT(access.files["font/ipag.ttf"].size(), 1000u) << "fonts-ipafont-gothic is missing";
  access.files["font/empty.ttf"] = "";
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(guiOpenFace(library, "font/ipag.ttf", 0, &face), FT_Err_Ok);
  EXPECT_GT(face->num_glyphs, 1000);
  ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 32), 0);
  // The glyph is loaded after guiOpenFace has returned, so the stream behind the face must stay
  // usable until FT_Done_Face.
  EXPECT_EQ(FT_Load_Char(face, U'あ', FT_LOAD_RENDER), 0);  // glyph data comes through the stream's reads
  EXPECT_GT(face->glyph->bitmap.rows, 0u);
  FT_Done_Face(face);

  const struct {
    bool stream;
    const char* path;
    FT_Error error;
  } rows[] = {
      {false, "font/ipag.ttf", FT_Err_Invalid_Stream_Handle},  // 40
      {true, "font/none.ttf", FT_Err_Cannot_Open_Resource},     // 1
      {true, "font/empty.ttf", FT_Err_Cannot_Open_Resource},    // the layer refuses empty files first
  };
  for (const auto& row : rows) {
    FT_StreamRec stream{};
    EXPECT_EQ(guiFileStreamOpen(row.stream ? &stream : nullptr, row.path), row.error) << row.path;
  }
  EXPECT_EQ(FT_Err_Invalid_Stream_Handle, 40);
  EXPECT_EQ(FT_Err_Cannot_Open_Resource, 1);
  FT_Done_FreeType(library);

  GuiFontManager fonts;
  ASSERT_EQ(FT_Init_FreeType(&fonts.library), 0);
  fonts.addFont(nutmeg::NmQID("Common"), "font/ipag.ttf");
  fonts.addFont(nutmeg::NmQID("Second"), "font/ipag.ttf");
  EXPECT_TRUE(fonts.hasFont(nutmeg::NmQID("Common")));
  EXPECT_TRUE(fonts.hasFont(nutmeg::NmQID("Second")));
  // The count covers the face opened above as well as both labels, because the font stays cached
  // after its first open.
  EXPECT_EQ(access.opens["font/ipag.ttf"], 1);  // the font file is read once
  // The faces must go before the library does, since FT_Done_FreeType destroys the faces still
  // open and releasing them afterwards would touch freed memory.
  fonts.clearFonts();
  FT_Done_FreeType(fonts.library);
}

}  // namespace
}  // namespace mk::gui
