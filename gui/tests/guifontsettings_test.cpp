/*
 * Loads font settings from an in-memory file map and checks which faces, line spacings, line-break
 * characters and log lines result. The fixture puts two real font files into the map, gives the
 * map to the GUI file layer and drives a font manager directly. Tests write a settings file into
 * the map, call the loader, then look at the manager's tables, the captured log and the number of
 * times a path was opened. The last two tests repeat the language choice one level up, through the
 * font holder and then through a manager's whole initialization.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "gui/core/guifile.h"
#include "gui/core/guifontholder.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "gui/tests/memory_file_access.h"
#include "gui/tests/nmlog_capture.h"
#include "gui/nutmeg/nmqid.h"
#include "gui/text/GuiFontManager.h"

namespace mk::gui {
namespace {

using nutmeg::NmQID;
using nutmeg::testing::capturedLines;
using nutmeg::testing::countLines;
using testing::MemoryAccess;

// Reads each face from disk once and keeps it for the whole test run. References into a std::map
// stay valid as more faces are added, so callers may hold on to the result. A missing file gives
// an empty string and is tried again on the next call, which is why callers check the size first.
const std::string& faceBytes(const char* file) {
  static std::map<std::string, std::string> faces;
  std::string& bytes = faces[file];
  if (bytes.empty()) {
    std::ifstream in(std::string("/usr/share/fonts/opentype/ipafont-gothic/") + file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return bytes;
}

// Settings files and faces under the data root "data", read through the GUI file layer.
class GuiFontSettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    nutmeg::testing::captureLog();
    GuiFileLayer::initialize();
    // The layer gets the address of a fixture member, so it has to be shut down before the fixture
    // goes away, as TearDown does.
    GuiFileLayer::setAccess(&access);
    ASSERT_EQ(FT_Init_FreeType(&fonts.library), 0);
    // Two files with different family names, IPAGothic and IPAPGothic, let a test tell from the
    // loaded face which file an entry used.
    for (const char* file : {"ipag.ttf", "ipagp.ttf"}) {
      ASSERT_GT(faceBytes(file).size(), 1000u) << "fonts-ipafont-gothic is missing";
      access.files[std::string("data/font/") + file] = faceBytes(file);
    }
  }
  void TearDown() override {
    // The faces have to go while the library still exists. FT_Done_FreeType destroys the faces it
    // still owns, so handles released after it would dangle.
    fonts.clearFonts();
    FT_Done_FreeType(fonts.library);
    GuiFileLayer::shutdown();
  }

  // The probe the manager installs: the file opens through the access.
  GuiFontManager::FileExistsProbe probe() {
    // Looks into the map instead of opening the file, so probing does not add to the open counts
    // that tests compare. The lambda keeps this and is valid only as long as the fixture.
    return [this](const char* path) { return access.files.count(path) != 0; };
  }
  static std::string settings(const std::string& entries) {
    return "<FontSetting><FontParamList>" + entries + "</FontParamList></FontSetting>";
  }
  // An empty lineBreak leaves the element out altogether, which is a different input from the text
  // "0". The strings go in without escaping, so a test can also pass markup.
  static std::string entry(const std::string& label, const std::string& file, const std::string& lineBreak = "") {
    std::string out = "<FontParam><Label>" + label + "</Label><File>" + file + "</File>";
    if (!lineBreak.empty()) out += "<LineBreak>" + lineBreak + "</LineBreak>";
    return out + "</FontParam>";
  }
  // An unregistered label gives "", matching the expectation tables. Otherwise the name belongs to
  // the face and is gone once the fonts are cleared.
  const char* familyOf(const char* label) {
    auto found = fonts.faces.find(NmQID(label));
    return found == fonts.faces.end() ? "" : found->second->family_name;
  }

  MemoryAccess access;
  GuiFontManager fonts;
};

// The order is the language's own file, then Font_us.cfg, then Font.cfg. Language 7 takes
// Font_ko.cfg if the probe finds it and otherwise the us file. Language 12 has no code of its own
// and also gets the us file. Language 0 uses the base file even when others exist, and without a
// probe so does language 7. For language 1, Font_en.cfg is present as a decoy and must be ignored.
TEST_F(GuiFontSettingsTest, TheLanguageChoosesTheSettingsFileTheProbeConfirms) {
  const struct {
    const char* name;
    int32_t language;
    bool withProbe;
    std::vector<const char*> files;
    const char* used;
  } rows[] = {
      {"korean missing, us present", 7, true, {"Font.cfg", "Font_us.cfg"}, "Font_us.cfg"},
      {"korean present", 7, true, {"Font.cfg", "Font_us.cfg", "Font_ko.cfg"}, "Font_ko.cfg"},
      {"us without its file", 1, true, {"Font.cfg", "Font_en.cfg"}, "Font.cfg"},
      {"base language", 0, true, {"Font.cfg", "Font_us.cfg"}, "Font.cfg"},
      {"no probe", 7, false, {"Font.cfg", "Font_ko.cfg"}, "Font.cfg"},
      {"index without a code", 12, true, {"Font.cfg", "Font_us.cfg"}, "Font_us.cfg"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Removes the settings files of the previous row, or a leftover could be chosen in this one.
    for (const char* file : {"Font.cfg", "Font_us.cfg", "Font_ko.cfg", "Font_en.cfg"}) access.files.erase(std::string("data/font/") + file);
    // Each file registers one face under its own name as the label.
    for (const char* file : row.files) access.files[std::string("data/font/") + file] = settings(entry(file, "ipag.ttf"));
    // Faces and spacings outlive a load, and the first entry of a label wins, so both are emptied
    // before the next row. The face count of 1 below depends on it.
    fonts.clearFonts();
    fonts.lineSpacings.clear();
    capturedLines().clear();
    fonts.loadFontSettings("data", row.language, row.withProbe ? probe() : nullptr);
    ASSERT_EQ(fonts.faces.size(), 1u);
    // The label equals the settings file's name, so finding the face proves which file was read.
    EXPECT_TRUE(fonts.hasFont(NmQID(row.used)));
    EXPECT_EQ(countLines(200, std::string("create font from file [") + row.used + "]:data/font/ipag.ttf"), 1);
  }
}

// Entries start at the first FontParam. After that a sibling with another element name counts too,
// which is why Other registers while the Note before it does not. A label may have up to 15
// characters and a file name up to 127, and each limit is tested on both sides.
TEST_F(GuiFontSettingsTest, EntriesRegisterFacesAndLineSpacingsTheFirstOfALabelWinning) {
  const std::string label15 = "Label_fifteen15", label16 = "Label_sixteen_16";
  // The suffix "/none.ttf" has 9 characters, so 118 and 119 fillers give 127 and 128.
  const std::string file127 = std::string(118, 'f') + "/none.ttf", file128 = std::string(119, 'f') + "/none.ttf";
  ASSERT_EQ(file127.size(), 127u);
  access.files["data/font/Font.cfg"] = settings(
      "<Note><Label>Before</Label><File>ipag.ttf</File></Note>" +  // before the first entry: not one
      entry("Dup", "ipagp.ttf", "2.0") + entry("Dup", "ipag.ttf", "3.0") +  // the first of a label wins
      entry("NoBreak", "ipag.ttf") + entry("Zero", "ipag.ttf", "0") +       // 1.5 by default
      "<FontParam><Label>NoFile</Label></FontParam>" +                      // skipped
      "<FontParam><Label><b/>Nested</Label><File>ipag.ttf</File></FontParam>" +  // label not text: skipped
      "<Other><Label>Other</Label><File>ipag.ttf</File><LineBreak>1.25</LineBreak><X>1</X></Other>" +
      entry(label15, "ipag.ttf") + entry(label16, "ipag.ttf") +  // 16 characters: skipped
      entry("File127", file127) + entry("File128", file128));   // 128 characters: skipped
  fonts.loadFontSettings("data", 0, probe());

  const struct {
    std::string label;
    const char* family;  // "" when no face is registered
    float spacing;       // 0 when no spacing is stored
  } rows[] = {
      {"Before", "", 0.0f},
      {"Dup", "IPAPGothic", 2.0f},
      {"NoBreak", "IPAGothic", 1.5f},
      {"Zero", "IPAGothic", 1.5f},
      {"NoFile", "", 0.0f},
      {"Nested", "", 0.0f},
      {"Other", "IPAGothic", 1.25f},
      {label15, "IPAGothic", 1.5f},
      {"File127", "", 1.5f},  // tried: the file is missing
      {"File128", "", 0.0f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_STREQ(familyOf(row.label.c_str()), row.family);
    auto spacing = fonts.lineSpacings.find(NmQID(row.label.c_str()));
    // 0 can stand for "not stored" because a line break of 0 in the file is itself replaced by
    // 1.5.
    EXPECT_EQ(spacing == fonts.lineSpacings.end() ? 0.0f : spacing->second, row.spacing);
  }
  // Five labels have a face: Dup, NoBreak, Zero, Other and the 15 character one. File127 adds a
  // sixth spacing, since the spacing is kept even when the face file cannot be loaded.
  EXPECT_EQ(fonts.faces.size(), 5u);
  EXPECT_EQ(fonts.lineSpacings.size(), 6u);
  EXPECT_EQ(countLines(300, "[mkgui] font label over 15 characters, entry skipped: " + label16 + " (data/font/Font.cfg)"), 1);
  EXPECT_EQ(countLines(300, "[mkgui] font file name over 127 characters, entry skipped: " + file128), 1);
  EXPECT_EQ(countLines(300, "data/font/" + file127 + ", 未解決のファイルパス"), 1);
  // A single failed face does not raise the error for settings without fonts, because other
  // entries did register.
  EXPECT_EQ(countLines(400, "フォントファイルの指定がありません"), 0);
  // Four labels share this file, and the second Dup entry names it as well.
  EXPECT_EQ(access.opens["data/font/ipag.ttf"], 1);  // one face file is read once for every label
}

// A missing file and an empty one are told apart by the error number, 3 against 13. For the broken
// file only the start of the message is checked. Settings without a list are accepted silently,
// while a list that registers no face is an error, whether it has no entry or its files are
// missing.
TEST_F(GuiFontSettingsTest, UnreadableOrEmptySettingsAreLogged) {
  const struct {
    const char* name;
    const char* content;  // null: no file
    int level;
    const char* line;  // null: nothing is logged
  } rows[] = {
      {"missing", nullptr, 200, "font error 3 : data/font/Font.cfg"},
      {"empty", "", 200, "font error 13 : data/font/Font.cfg"},
      {"broken", "<FontSetting><FontParamList>", 200, "font error "},
      {"no root element", "<!-- nothing -->", 400, "\"data/font/Font.cfg\"を読み込めませんでした"},
      {"no list", "<FontSetting><FontParam/></FontSetting>", 0, nullptr},
      {"no entry", "<FontSetting><FontParamList><Note/></FontParamList></FontSetting>", 400,
       "\"data/font/Font.cfg\"にフォントファイルの指定がありません"},
      {"no face registered", "<FontSetting><FontParamList><FontParam><Label>A</Label><File>none.ttf</File>"
                             "</FontParam></FontParamList></FontSetting>",
       400, "\"data/font/Font.cfg\"にフォントファイルの指定がありません"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Starts each row without the file, so the row with null content really tests a missing one.
    access.files.erase("data/font/Font.cfg");
    if (row.content) access.files["data/font/Font.cfg"] = row.content;
    capturedLines().clear();
    fonts.loadFontSettings("data", 0, probe());
    EXPECT_TRUE(fonts.faces.empty());
    if (row.line == nullptr) {
      // Checks the whole log and not just one level, so a message of any severity would fail the
      // row.
      EXPECT_TRUE(capturedLines().empty());
    } else {
      EXPECT_EQ(countLines(row.level, row.line), 1);
    }
  }
}

TEST_F(GuiFontSettingsTest, LineBreakRulesAreReadThroughTheFileLayer) {
  access.files["data/font/prohibited.xml"] = "<rules><linehead>。、😀</linehead><linebottom>「</linebottom></rules>";
  fonts.loadProhibitedChars("data");
  // Characters are stored as UTF-16 units. The emoji lies above U+FFFF and takes two entries, D83D
  // and DE00, so three characters give four values.
  EXPECT_EQ(fonts.lineHeadChars, (std::vector<uint16_t>{0x3002, 0x3001, 0xD83D, 0xDE00}));
  EXPECT_EQ(fonts.lineEndChars, (std::vector<uint16_t>{0x300C}));
  EXPECT_EQ(access.opens["data/font/prohibited.xml"], 1);

  // A failed load must not leave the earlier rules in place, so the file is removed after a
  // successful read and the list has to come back empty.
  access.files.erase("data/font/prohibited.xml");
  capturedLines().clear();
  fonts.loadProhibitedChars("data");
  EXPECT_TRUE(fonts.lineHeadChars.empty());
  EXPECT_EQ(countLines(200, "font error 3 : data/font/prohibited.xml"), 1);
}

TEST_F(GuiFontSettingsTest, TheFontHolderForwardsToItsFontManagerWithItsProbe) {
  access.files["data/font/Font.cfg"] = settings(entry("Base", "ipag.ttf"));
  access.files["data/font/Font_us.cfg"] = settings(entry("Us", "ipag.ttf"));
  GuiFontHolder holder(new GuiFontManager);
  // The holder's manager has its own FreeType library, separate from the fixture's, and the test
  // opens and closes it by hand.
  ASSERT_EQ(FT_Init_FreeType(&holder.fontManager->library), 0);
  // Font_us.cfg is already in the map, so the base font here shows that the missing probe decides
  // and not a missing file. After setFileExists the same call reaches the us file.
  holder.applyFontSettings("data", 7);  // no probe yet: the base settings
  EXPECT_TRUE(holder.fontManager->hasFont(NmQID("Base")));
  holder.setFileExists(probe());
  holder.applyFontSettings("data", 7);
  EXPECT_TRUE(holder.fontManager->hasFont(NmQID("Us")));
  EXPECT_TRUE(holder.createTextImage(NmQID("None"), NmQID(), "text", 16, 0, 0, 0, 100, 0, 0, 0, 7, 0, 0).get() == nullptr);
  // Same order as in TearDown: faces first, then their library.
  holder.fontManager->clearFonts();
  FT_Done_FreeType(holder.fontManager->library);

  // A holder without a manager must accept every call made here: setting the probe and applying
  // settings do nothing and log nothing, and creating an image returns null.
  GuiFontHolder empty(nullptr);
  empty.setFileExists(probe());
  capturedLines().clear();
  empty.applyFontSettings("data", 7);
  EXPECT_TRUE(capturedLines().empty());
  // The first holder's call without a probe read Font.cfg, so one open of this file means one call
  // with the probe.
  EXPECT_EQ(access.opens["data/font/Font_us.cfg"], 1);  // only the first holder read it
  EXPECT_TRUE(empty.createTextImage(NmQID("Us"), NmQID(), "text", 16, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0).get() == nullptr);
}

// Runs the language choice through the real start-up path: 7 falls back to the us file, 1 falls
// back to the base file when the us file is absent, and 0 ignores the us file.
TEST(GuiManagerFonts, InitializeRegistersTheFontsOfTheManagersLanguage) {
  ASSERT_GT(faceBytes("ipag.ttf").size(), 1000u) << "fonts-ipafont-gothic is missing";
  const auto settingsOf = [](const char* label) {
    return std::string("<FontSetting><FontParamList><FontParam><Label>") + label +
           "</Label><File>ipag.ttf</File></FontParam></FontParamList></FontSetting>";
  };
  const struct {
    int32_t language;
    bool withUs;
    const char* label;
  } rows[] = {{7, true, "Us"}, {1, false, "Base"}, {0, true, "Base"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.language);
    // Declared before the system is created, so the files outlive the manager that reads them.
    MemoryAccess access;
    access.files["data/font/ipag.ttf"] = faceBytes("ipag.ttf");
    access.files["data/font/Font.cfg"] = settingsOf("Base");
    if (row.withUs) access.files["data/font/Font_us.cfg"] = settingsOf("Us");
    access.files["data/font/prohibited.xml"] = "<rules><linehead>。</linehead></rules>";
    auto* system = new GuiSystem;
    system->initialize();
    system->setFileAccess(&access);
    GuiManager* manager = system->createManager();
    // The language has to be set before initialize, because initialize loads the settings and
    // chooses the file by it.
    manager->setLanguage(row.language);
    manager->initialize("data", 1280, 720);
    const GuiFontManager* fonts = manager->getFontHolder()->fontManager;
    EXPECT_EQ(fonts->faces.size(), 1u);
    EXPECT_TRUE(fonts->hasFont(NmQID(row.label)));
    EXPECT_EQ(fonts->lineHeadChars, std::vector<uint16_t>{0x3002});
    // The fonts pointer above refers into the manager and must not be used after this.
    system->destroyManager(&manager);
    system->finalize();
  }
}

}  // namespace
}  // namespace mk::gui
