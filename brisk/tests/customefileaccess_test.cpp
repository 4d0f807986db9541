/*
 * Checks the file access that the GUI library uses to read through the framework's own files. The
 * fixture puts one pack and one loose file under the same data folder, then installs the access
 * object in the GUI's file layer. The tests go through it from both ends: FreeType reads a font
 * through a stream, and direct calls exercise handles and path handling.
 */
#include "brisk/fw/frame/customefileaccess.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "brisk/fw/util/fileutil.h"
#include "brisk/fw/util/packwriter.h"
#include "gui/core/guifontstream.h"
#include "brisk/tests/pack_fixture.h"

namespace brisk::fw::frame {
namespace {

using util::FileUtil;

// Returns an empty string when the font is not installed. SetUp checks the size, so that case
// fails with a clear message.
std::string ipaFace() {
  std::ifstream in("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A data folder as the pack root with one pack holding a font and a text; the GUI reads through the
// framework's file access while the fixture lives.
class CustomeFileAccessTest : public ::testing::Test {
protected:
  void SetUp() override {
    data_ = folder_.path() + "/data";
    FileUtil::setPackRoot(data_.c_str());
    face_ = ipaFace();
    ASSERT_GT(face_.size(), 1000u) << "fonts-ipafont-gothic is missing";
    // Entry names are relative to the pack root, so "gui/text.txt" is opened as the data folder's
    // path plus that name, although no such file exists on disk.
    pack_ = folder_.write("gui.pack", util::buildPackFile({{"gui/font/ipag.ttf", face_}, {"gui/text.txt", "0123456789"}}));
    FileUtil::registerPackFile(pack_.c_str());
    folder_.write("data/gui/loose.txt", "on disk");
    mk::gui::GuiFileLayer::setAccess(&CustomeFileAccess::instance());
  }
  void TearDown() override {
    // The file layer is shut down while its access object is still set and the pack is still
    // registered, in reverse of the set-up.
    mk::gui::GuiFileLayer::shutdown();
    mk::gui::GuiFileLayer::setAccess(nullptr);
    FileUtil::unregisterPackFile(pack_.c_str());
    FileUtil::setPackRoot("");
  }

  testing::PackFolder folder_;
  std::string data_, pack_, face_;
};

TEST_F(CustomeFileAccessTest, FontFaceFromAPackEntryThroughTheFreeTypeStream) {
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(mk::gui::guiOpenFace(library, (data_ + "/gui/font/ipag.ttf").c_str(), 0, &face), FT_Err_Ok);
  EXPECT_STREQ(face->family_name, "IPAGothic");
  ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 24), 0);
  EXPECT_EQ(FT_Load_Char(face, U'字', FT_LOAD_RENDER), 0);  // the glyph's bytes come through the stream
  EXPECT_GT(face->glyph->bitmap.rows, 0u);
  // The face reads from its stream until it is released, so it goes before the library.
  FT_Done_Face(face);

  FT_StreamRec stream{};
  EXPECT_EQ(mk::gui::guiFileStreamOpen(&stream, (data_ + "/gui/font/none.ttf").c_str()), FT_Err_Cannot_Open_Resource);
  FT_Done_FreeType(library);
}

TEST_F(CustomeFileAccessTest, HandleOperationsForwardToTheFrameworkFiles) {
  CustomeFileAccess& access = CustomeFileAccess::instance();
  const struct {
    const char* name;
    std::string path;
    std::string contents;
  } rows[] = {
      {"pack entry", data_ + "/gui/text.txt", "0123456789"},
      {"file on disk", data_ + "/gui/loose.txt", "on disk"},
      {"file on disk, other case", data_ + "/GUI/Loose.TXT", "on disk"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const int32_t handle = access.open(row.path.c_str());
    ASSERT_GE(handle, 0);
    // The third argument is the origin, numbered as for lseek: 0 is the start, 1 the current
    // position, 2 the end. Seeking to the end thus gives the size.
    EXPECT_EQ(access.seek(handle, 0, 2), int64_t(row.contents.size()));
    EXPECT_EQ(access.seek(handle, 2, 0), 2);
    char bytes[32] = {};
    EXPECT_EQ(access.read(handle, bytes, 3), 3);
    EXPECT_EQ(std::string(bytes, 3), row.contents.substr(2, 3));
    // Seeking by 0 from the current position only reports it: 2 from the seek plus 3 bytes read.
    EXPECT_EQ(access.seek(handle, 0, 1), 5);
    EXPECT_EQ(access.close(handle), 0);
  }
  EXPECT_LT(access.open((data_ + "/gui/missing.txt").c_str()), 0);
  EXPECT_LT(access.read(-1, nullptr, 0), 0);
}

TEST_F(CustomeFileAccessTest, FullPathsAreNeverCutAndSeparatorsFollowTheFramework) {
  CustomeFileAccess& access = CustomeFileAccess::instance();
  const std::string path = data_ + "/gui/./font/../text.txt";
  const std::string full = data_ + "/gui/text.txt";
  char exact[512];
  // The limit counts the terminating zero, so the length plus one is the smallest that fits.
  ASSERT_EQ(access.fullPath(exact, path.c_str(), int32_t(full.size() + 1)), exact);
  EXPECT_EQ(std::string(exact), full);
  char small[512];
  std::memset(small, 'x', sizeof small);
  // Room for the characters but not for the zero. The result is null instead of a shortened path,
  // which could name another file.
  EXPECT_EQ(access.fullPath(small, path.c_str(), int32_t(full.size())), nullptr) << "one byte short";
  EXPECT_EQ(small[0], 'x') << "nothing written";

  // Both kinds of separator, doubled, become one slash. The text can only get shorter, so it is
  // rewritten in place.
  char text[] = "gui\\\\font//ipag.ttf";
  access.normalizePath(text);
  EXPECT_STREQ(text, "gui/font/ipag.ttf");
}

}  // namespace
}  // namespace brisk::fw::frame
