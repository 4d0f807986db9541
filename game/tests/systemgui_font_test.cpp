// The framework's boot archive in the game's data root: the system GUI's font settings that the
// archive holds name the face the game's data brings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "brisk/fw/frame/startupdata.h"
#include "brisk/tests/pack_fixture.h"
#include "gui/core/guifile.h"
#include "gui/nutmeg/nmqid.h"
#include "gui/text/GuiFontManager.h"
#include "qel_build_paths.h"

namespace brisk::game {
namespace {

std::string readSystemGuiFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The system GUI's font settings name the IPA Gothic that the game's data root brings, so the system
// dialogs' "Common" texts have a face, and its line-break rules are there.
TEST(ArchiveList, TheSystemGuiFontIsTheGameDatasIpaGothic) {
  const std::string archive = readSystemGuiFile(QEL_BOOT_ARCHIVE_FILE);
  fw::testing::PackFolder folder;
  const std::string root = folder.path() + "/data";
  std::filesystem::create_directories(root + "/root/assets/data/gui/font");
  ASSERT_TRUE(fw::frame::unpackIfChanged(root, "bootdat_brisk", archive.data(), archive.size()));
  std::filesystem::copy_file(std::string(DEMO_DATA_DIR) + "/root/assets/data/gui/font/ipag.ttf",
                             root + "/root/assets/data/gui/font/ipag.ttf");
  EXPECT_NE(readSystemGuiFile(root + "/.brisk/gui/font/prohibited.xml").find("<linehead>"), std::string::npos);

  mk::gui::GuiFileLayer::initialize();
  mk::gui::GuiFileLayer::setAccess(&mk::gui::GuiOsFileAccess::instance());
  mk::gui::GuiFontManager fonts;
  ASSERT_EQ(FT_Init_FreeType(&fonts.library), 0);
  fonts.loadFontSettings((root + "/.brisk/gui").c_str(), 0, nullptr);
  ASSERT_TRUE(fonts.hasFont(nutmeg::NmQID("Common")));
  EXPECT_STREQ(fonts.faces.at(nutmeg::NmQID("Common"))->family_name, "IPAGothic");
  fonts.clearFonts();
  FT_Done_FreeType(fonts.library);
  mk::gui::GuiFileLayer::shutdown();
}

}  // namespace
}  // namespace brisk::game
