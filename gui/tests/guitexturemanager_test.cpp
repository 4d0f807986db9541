/*
 * Checks how textures and atlas descriptions are found, decoded, counted and let go, going through
 * the GUI manager as a caller would. Small real PNG, WebP and TGA files are built in memory and
 * served by a file access that notes the paths asked for, so a test can tell a fresh read from a
 * cached answer. Requests go in through the manager, while the texture, atlas and byte counts are
 * read from its texture manager. The captured log is the other witness, because several failures
 * otherwise show only as a null result. How long a texture lives depends on the smart pointers a
 * test holds, so their scope matters in these tests.
 */
#include "gui/menu/guitexturemanager.h"

#include <gtest/gtest.h>
#include <png.h>
#include <tinyxml2.h>
#include <webp/encode.h>

#include <string>
#include <vector>

#include "gui/core/guicrc32.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "gui/tests/memory_file_access.h"
#include "gui/tests/nmdw_fixture.h"
#include "gui/tests/nmlog_capture.h"
#include "gui/nutmeg/nmdwapi.h"

namespace mk::gui {
namespace {

using nutmeg::NmRefCounted;

// The files in memory, with every path the manager tried to open in order.
class TriedAccess final : public IGuiFileAccess {
public:
  int32_t open(const char* path) override {
    // Noted before the lookup, so a path that fails to open is listed too; the language chains can
    // only be compared because misses are kept.
    tried.emplace_back(path);
    return files.open(path);
  }
  int32_t read(int32_t handle, void* destination, int32_t count) override {
    return files.read(handle, destination, count);
  }
  int64_t seek(int32_t handle, int32_t offset, int32_t origin) override { return files.seek(handle, offset, origin); }
  int32_t close(int32_t handle) override { return files.close(handle); }
  char* fullPath(char* destination, const char* path, int32_t size) override {
    return files.fullPath(destination, path, size);
  }
  void normalizePath(char* path) override { files.normalizePath(path); }

  testing::MemoryAccess files;
  std::vector<std::string> tried;
};

// Four bytes per pixel in a repeating pattern that wraps at 256: byte 36 is 252 and byte 37 is 259
// - 256 = 3. The contents are the same on each run.
std::vector<uint8_t> pixelsOf(int32_t width, int32_t height) {
  std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
  return pixels;
}

// Writes the picture twice: the call without a buffer only reports the size needed, the second
// fills a string of that size. The final resize trims the string to what was really written. A row
// stride of 0 tells libpng that the rows are tightly packed.
std::string pngFile(int32_t width, int32_t height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = uint32_t(width);
  image.height = uint32_t(height);
  image.format = PNG_FORMAT_RGBA;
  const std::vector<uint8_t> pixels = pixelsOf(width, height);
  png_alloc_size_t size = 0;
  EXPECT_NE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr), 0);
  std::string out(size, '\0');
  EXPECT_NE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr), 0);
  out.resize(size);
  return out;
}

std::string webpFile(int32_t width, int32_t height) {
  const std::vector<uint8_t> pixels = pixelsOf(width, height);
  uint8_t* encoded = nullptr;
  // The encoder allocates the buffer and the caller owns it, so it is copied into the string
  // before WebPFree gives it back.
  const size_t size = WebPEncodeLosslessRGBA(pixels.data(), width, height, width * 4, &encoded);
  std::string out(reinterpret_cast<const char*>(encoded), size);
  WebPFree(encoded);
  return out;
}

// An 18-byte header followed by three bytes per pixel; 3 by 2 gives 18 + 18 = 36 bytes. Only the
// low byte of the width and of the height is written, so both must stay below 256.
std::string tgaFile(int32_t width, int32_t height) {
  std::string out(18, '\0');
  out[12] = char(width);
  out[14] = char(height);
  out[16] = 24;
  out.append(size_t(width) * size_t(height) * 3, '\x40');
  return out;
}

// Each cell gets a height one above the cell before it, starting at 21. The other numbers are odd,
// so halving them shows the rounding. Names go in unescaped and must not hold XML special
// characters.
std::string atlasXml(const std::string& info, const std::vector<std::string>& names) {
  std::string xml = "<TextureAtlas>" + info;
  for (size_t i = 0; i < names.size(); ++i)
    xml += "<SubTexture name=\"" + names[i] + "\" x=\"11\" y=\"5\" width=\"31\" height=\"" + std::to_string(21 + i) +
           "\"/>";
  return xml + "</TextureAtlas>";
}

// A manager of the GUI system with its data root at "/data/gui", over files in memory, drawing on
// the shared windowless instance; every log line is kept.
class GuiTextureManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    nutmeg::testing::captureLog();
    // The threshold is a global shared with other tests; it is lowered to 0 so that the low levels
    // are logged too, and TearDown puts the old value back.
    threshold_ = nutmeg::NmLogLevelThreshold;
    nutmeg::NmLogLevelThreshold = 0;
    ASSERT_NE(nutmeg::testing::sharedInstance(), nullptr);
    nutmeg::NmDwApi::initialize(nutmeg::testing::sharedInstance());
    system = new GuiSystem;
    system->initialize();
    // The system gets the address of a fixture member. TearDown finalizes the system while that
    // member still exists; gtest destroys the fixture only afterwards.
    system->setFileAccess(&access);
    manager = system->createManager();
    manager->setRootPath("/data/gui");
    textures = manager->getTextureManager();
  }
  // Undoes SetUp in reverse: the manager goes before its system, and the system before the drawing
  // API both rely on.
  void TearDown() override {
    system->destroyManager(&manager);
    system->finalize();
    nutmeg::NmDwApi::finalize();
    nutmeg::NmLogLevelThreshold = threshold_;
  }
  void add(const std::string& path, const std::string& contents) { access.files.files[path] = contents; }
  int lines(int level, const std::string& text) { return nutmeg::testing::countLines(level, text); }

  TriedAccess access;
  GuiSystem* system = nullptr;
  GuiManager* manager = nullptr;
  GuiTextureManager* textures = nullptr;
  int32_t threshold_ = 0;
};

// No file is added, so each candidate fails and the whole chain becomes visible. A language suffix
// in the name is swapped for those of the chain, a name without one gets them appended, and the
// name as asked comes last. Each name is tried as WebP and then as PNG: language 2 has two
// variants, so (2 + 1) * 2 = 6 opens.
TEST_F(GuiTextureManagerTest, LanguageChainsNameTheFilesTriedInOrder) {
  const struct Row {
    const char* name;
    int32_t language;
    bool noVariant;
    const char* path;
    std::vector<std::string> tried;
  } rows[] = {
      {"en then us", 2, false, "/d/title_ja.png",
       {"/d/title_en.webp", "/d/title_en.png", "/d/title_us.webp", "/d/title_us.png", "/d/title_ja.webp",
        "/d/title_ja.png"}},
      {"ch then zh then us", 8, false, "/d/logo.png",
       {"/d/logo_ch.webp", "/d/logo_ch.png", "/d/logo_zh.webp", "/d/logo_zh.png", "/d/logo_us.webp",
        "/d/logo_us.png", "/d/logo.webp", "/d/logo.png"}},
      {"no language", 0, false, "/d/logo.png", {"/d/logo.webp", "/d/logo.png"}},
      {"no variant asked", 2, true, "/d/title_jp.png", {"/d/title_jp.webp", "/d/title_jp.png"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    access.tried.clear();
    nutmeg::testing::capturedLines().clear();
    manager->setLanguage(row.language);
    EXPECT_EQ(manager->createTextureEx(row.path, 0, row.noVariant ? 1 : 0).get(), nullptr);
    EXPECT_EQ(access.tried, row.tried);
    // One warning stands for the whole chain, and it carries the path asked for, not the variants
    // tried.
    EXPECT_EQ(lines(nutmeg::NmLogLevelWarn, std::string("can not open texture file: <") + row.path + ">"), 1);
  }
}

// With language 2 the en files are missing, so the us PNG is the first hit, ahead of the ja file
// that was literally asked for. The two pictures differ in size, so width 4 instead of 8 proves
// which one was read.
TEST_F(GuiTextureManagerTest, FirstReadableFileWinsAndThePathStaysTheKey) {
  add("/d/title_us.png", pngFile(4, 2));
  add("/d/title_ja.png", pngFile(8, 8));
  manager->setLanguage(2);
  NmRefCounted<GuiTexture> texture = manager->createTexture("/d/title_ja.png", 0);
  ASSERT_NE(texture.get(), nullptr);
  EXPECT_EQ(texture->width, 4);
  EXPECT_EQ(texture->sourceKind(), 2);
  EXPECT_EQ(texture->path, "/d/title_ja.png");
  EXPECT_EQ(lines(nutmeg::NmLogLevelInfo, "ravov::CreateTexture : /d/title_us.png"), 1);
  EXPECT_EQ(textures->byteCount(), 4 * 2 * 4);

  // The language changes; the path still gives the texture it gave, without a read.
  access.tried.clear();
  manager->setLanguage(8);
  // This hit needs the first pointer to be still held: without a holder or a retain the texture
  // would have left the manager already.
  NmRefCounted<GuiTexture> again = manager->createTexture("/d/title_ja.png", 0);
  EXPECT_EQ(again.get(), texture.get());
  EXPECT_TRUE(access.tried.empty());
}

TEST_F(GuiTextureManagerTest, ExtensionsChooseTheDecoderWhateverTheirCase) {
  add("/d/a.TGA", tgaFile(3, 2));
  add("/d/b.webp", webpFile(5, 3));
  add("/d/b.png", pngFile(1, 1));
  // Two ways to fail after a successful open: an extension without a decoder, and a PNG name over
  // bytes that do not decode. Both log the load failure, not the "can not open" line of a missing
  // file.
  add("/d/c.bmp", "BM..");
  add("/d/d.png", "not a picture");
  const struct Row {
    const char* path;
    int32_t kind, width;  // kind 0: no texture
    const char* failedLine;
  } rows[] = {
      {"/d/a.TGA", 1, 3, nullptr},
      {"/d/b.png", 3, 5, nullptr},  // the WebP twin is preferred
      {"/d/c.bmp", 0, 0, "texture is load failed: </d/c.bmp>"},
      {"/d/d.png", 0, 0, "texture is load failed: </d/d.png>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    nutmeg::testing::capturedLines().clear();
    NmRefCounted<GuiTexture> texture = manager->createTexture(row.path, 0);
    if (row.kind == 0) {
      EXPECT_EQ(texture.get(), nullptr);
      EXPECT_EQ(lines(nutmeg::NmLogLevelWarn, row.failedLine), 1);
      continue;
    }
    ASSERT_NE(texture.get(), nullptr);
    EXPECT_EQ(texture->sourceKind(), row.kind);
    EXPECT_EQ(texture->width, row.width);
    EXPECT_EQ(texture->format, 0);
  }
}

// Halving drops the fraction: 301 becomes 150 and 201 becomes 100. In 16-bit mode a 4 by 4 PNG
// counts 4 * 4 * 2 = 32 bytes, while WebP and TGA stay at format 0 with 64.
TEST_F(GuiTextureManagerTest, LowModeHalvesAndSixteenBitModePacksPngOnly) {
  add("/d/big.png", pngFile(301, 201));
  add("/d/p.png", pngFile(4, 4));
  add("/d/w.webp", webpFile(4, 4));
  add("/d/t.tga", tgaFile(4, 4));
  manager->setTextureLowMode(1);
  NmRefCounted<GuiTexture> big = manager->createTexture("/d/big.png", 0);
  ASSERT_NE(big.get(), nullptr);
  EXPECT_EQ(big->width, 150);
  EXPECT_EQ(big->height, 100);
  manager->setTextureLowMode(0);

  manager->setTexture16Bit(1);
  const struct Row {
    const char* path;
    int32_t format;
  } rows[] = {{"/d/p.png", 1}, {"/d/w.webp", 0}, {"/d/t.tga", 0}};
  int64_t bytes = textures->byteCount();
  // Keeps each row's texture alive, so that the difference in bytes is what the row itself added.
  // Without it the PNG's 32 bytes would be gone before the WebP's 64 came, and the difference
  // would read 32 instead of 64.
  std::vector<NmRefCounted<GuiTexture>> held;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    NmRefCounted<GuiTexture> texture = manager->createTexture(row.path, 0);
    ASSERT_NE(texture.get(), nullptr);
    held.push_back(texture);
    EXPECT_EQ(texture->format, row.format);
    EXPECT_EQ(textures->byteCount() - bytes, 4 * 4 * (row.format == 1 ? 2 : 4));
    bytes = textures->byteCount();
  }
}

TEST_F(GuiTextureManagerTest, AtlasCountsAndCells) {
  // The declared count also limits: three cells are present, but only the first two are taken.
  add("/data/gui/textures/atlas/two.xml", atlasXml("<Info count=\"2\"/>", {"a.png", "b.png", "c.png"}));
  add("/data/gui/textures/atlas/many.xml", atlasXml("<Info count=\"100000\"/>", {"./a.png", "/b.png", "c.png"}));
  add("/data/gui/textures/atlas/low.xml", atlasXml("", {"x.png"}));
  GuiAtlasInfo* two = manager->loadAtlasInfo(nullptr, "two.xml", "two.png");
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->cellCount(), 2);
  EXPECT_EQ(two->imagePath, "atlas/two.png");
  EXPECT_EQ(lines(nutmeg::NmLogLevelDebug, "ravov loadAtlasInfo : two.xml count 2"), 1);

  // A count above the cells present is cut to them; "./" and "/" are not part of a key.
  GuiAtlasInfo* many = manager->loadAtlasInfo(nullptr, "many.xml", "many.png");
  ASSERT_NE(many, nullptr);
  ASSERT_EQ(many->cellCount(), 3);
  // A cell is keyed by the CRC of its cleaned name; 5 is the length of "a.png" without the leading
  // "./".
  EXPECT_EQ(many->cells()[0].key, crc32Buffer("a.png", 5));
  EXPECT_EQ(many->cells()[1].key, crc32Buffer("b.png", 5));

  manager->setTextureLowMode(1);
  GuiAtlasInfo* low = manager->loadAtlasInfo(nullptr, "low.xml", "low.png");
  ASSERT_NE(low, nullptr);
  const GuiAtlasCell& cell = low->cells()[0];
  // Low mode halves the cell rectangle as it does the pictures, rounding down: 11, 5, 31, 21
  // become 5, 2, 15, 10.
  EXPECT_EQ((std::vector<int>{cell.x, cell.y, cell.width, cell.height}), (std::vector<int>{5, 2, 15, 10}));

  // Read once; a missing description is not kept, so the next request reads again.
  access.tried.clear();
  // An empty folder means the same as a null one, and a different image name does not lead to a
  // second atlas: the one already loaded is returned with its first image path.
  EXPECT_EQ(manager->loadAtlasInfo("", "low.xml", "other.png"), low);
  EXPECT_TRUE(access.tried.empty());
  EXPECT_EQ(manager->loadAtlasInfo(nullptr, "gone.xml", "gone.png"), nullptr);
  const size_t firstTries = access.tried.size();
  ASSERT_GT(firstTries, 0u);
  EXPECT_EQ(access.tried.back(), "/data/gui/textures/atlas/gone.xml");
  EXPECT_EQ(manager->loadAtlasInfo(nullptr, "gone.xml", "gone.png"), nullptr);
  // The list is not cleared between the two requests, so a second full search doubles it.
  // Comparing with the first count keeps the test independent of how many candidates one search
  // has.
  EXPECT_EQ(access.tried.size(), 2 * firstTries);
  EXPECT_EQ(lines(nutmeg::NmLogLevelDebug, "ravov loadAtlasInfo error : /data/gui/textures/atlas/gone.xml"), 2);
}

// The folder is applied to textures/atlas for the description, while the image path is kept
// relative to textures. So "../../ui/" climbs to /data/gui/ui for the description and gives
// "../ui/f.png" for the image.
TEST_F(GuiTextureManagerTest, AtlasFoldersNameTheDescriptionAndTheImage) {
  const struct Row {
    const char* folder;
    const char* description;
    const char* image;
  } rows[] = {
      {"", "/data/gui/textures/atlas/f.xml", "atlas/f.png"},
      {"menu/", "/data/gui/textures/atlas/menu/f.xml", "atlas/menu/f.png"},
      {"../ui/", "/data/gui/textures/ui/f.xml", "ui/f.png"},
      {"../../ui/", "/data/gui/ui/f.xml", "../ui/f.png"},
      {"../../../ui/", "/data/ui/f.xml", "../../ui/f.png"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.folder);
    // Only this row's description exists, so getting an atlas at all proves that the folder led to
    // exactly that path.
    access.files.files.clear();
    add(row.description, atlasXml("", {"one.png"}));
    GuiAtlasInfo* atlas = manager->loadAtlasInfo(row.folder, "f.xml", "f.png");
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->imagePath, row.image);
    // Each row uses the same file name, and unloading goes by that name alone; the atlas of one
    // folder must be gone before the next row loads its own.
    manager->unloadAtlasInfo("f.xml");
  }
}

// The atlas holds both the plain and the "_en" cell. Without a language the plain one is found;
// language 2 turns the same request into the "_en" cell. Cells are compared by address, so an
// equal copy would not pass.
TEST_F(GuiTextureManagerTest, CellsAreFoundUnderTheLanguageVariantFirst) {
  add("/data/gui/textures/atlas/a.xml", atlasXml("", {"btn.png", "btn_en.png"}));
  ASSERT_NE(manager->loadAtlasInfo(nullptr, "a.xml", "a.png"), nullptr);
  GuiAtlasInfo* atlas = manager->loadAtlasInfo(nullptr, "a.xml", "a.png");
  std::string image;
  EXPECT_EQ(textures->findAtlasCell(&image, "btn.png"), &atlas->cells()[0]);
  EXPECT_EQ(image, "atlas/a.png");
  manager->setLanguage(2);
  EXPECT_EQ(manager->findAtlasEntry("btn.png"), &atlas->cells()[1]);
  EXPECT_EQ(manager->findAtlasEntry("none.png"), nullptr);
}

// The resident flag is given when a menu's atlases are loaded. A purge removes the other atlases,
// and also the textures that are not the image of a resident atlas, even while someone holds them.
TEST_F(GuiTextureManagerTest, PurgeKeepsWhatResidentAtlasesUse) {
  add("/data/gui/textures/atlas/res.xml", atlasXml("", {"r.png"}));
  add("/data/gui/textures/atlas/tmp.xml", atlasXml("", {"t.png"}));
  add("/data/gui/textures/atlas/res.png", pngFile(2, 2));
  add("/data/other.png", pngFile(2, 2));
  tinyxml2::XMLDocument menu;
  menu.Parse("<atlas><file layout=\"res.xml\" image=\"res.png\"/></atlas>");
  textures->loadMenuAtlases(menu.RootElement(), nullptr, true);
  ASSERT_NE(manager->loadAtlasInfo(nullptr, "tmp.xml", "tmp.png"), nullptr);
  NmRefCounted<GuiTexture> kept = manager->createTexture("/data/gui/textures/atlas/res.png", 0);
  NmRefCounted<GuiTexture> dropped = manager->createTexture("/data/other.png", 0);
  ASSERT_NE(kept.get(), nullptr);
  ASSERT_NE(dropped.get(), nullptr);

  manager->unloadNonResidentMenus();
  EXPECT_EQ(textures->atlasCount(), 1);
  EXPECT_EQ(textures->textureCount(), 1);
  EXPECT_EQ(textures->byteCount(), 2 * 2 * 4);
  EXPECT_EQ(manager->createTexture("/data/gui/textures/atlas/res.png", 0).get(), kept.get());
  // The dropped texture is still held here, so its address cannot be reused and a different
  // pointer really means a new load.
  EXPECT_NE(manager->createTexture("/data/other.png", 0).get(), dropped.get());

  // A non-resident menu loading the same atlas makes it non-resident: the next purge frees it.
  textures->loadMenuAtlases(menu.RootElement(), nullptr, false);
  manager->unloadNonResidentMenus();
  EXPECT_EQ(textures->atlasCount(), 0);
  EXPECT_EQ(textures->textureCount(), 0);
  EXPECT_EQ(textures->byteCount(), 0);
}

TEST_F(GuiTextureManagerTest, RetainedTexturesOutliveAResetUntilReleased) {
  add("/d/p.png", pngFile(2, 2));
  // The registry may already hold textures from elsewhere, so the later checks compare with this
  // starting value, not with zero.
  const int32_t live = nutmeg::dw::NmTexture::registryCount();
  // The only holder goes at once, and the texture with it.
  EXPECT_NE(manager->createTexture("/d/p.png", 0).get(), nullptr);
  EXPECT_EQ(textures->textureCount(), 0);
  EXPECT_EQ(nutmeg::dw::NmTexture::registryCount(), live);

  NmRefCounted<GuiTexture> held = manager->createTexture("/d/p.png", 0);
  // From here the manager holds a reference of its own, so releasing the test's pointer does not
  // destroy the texture. The raw pointer taken next owns nothing and serves only for comparison.
  manager->retainAllTextures();
  GuiTexture* retained = held.get();
  held.release();
  manager->reset();
  EXPECT_EQ(textures->byteCount(), 2 * 2 * 4);  // still held, still counted
  access.tried.clear();
  // A retained texture is still found by its path after a reset, without a read. The temporary
  // returned here dies with the statement, which leaves the manager as the last holder for the
  // release that follows.
  EXPECT_EQ(manager->createTexture("/d/p.png", 0).get(), retained);
  EXPECT_TRUE(access.tried.empty());
  manager->releaseRetainedTextures();
  EXPECT_EQ(textures->textureCount(), 0);
  EXPECT_EQ(textures->byteCount(), 0);
  EXPECT_EQ(nutmeg::dw::NmTexture::registryCount(), live);
}

// Two textures can share a path when a reset forgets one that is still held. Removal must
// therefore go by object: if it went by path, removing the old one would throw out the newer, and
// the next request would read the file again.
TEST_F(GuiTextureManagerTest, RemovingAnOldTextureLeavesTheNewerOneOfItsPath) {
  add("/d/p.png", pngFile(2, 2));
  NmRefCounted<GuiTexture> old = manager->createTexture("/d/p.png", 0);
  manager->reset();  // the map lets go; the holder keeps it
  NmRefCounted<GuiTexture> newer = manager->createTexture("/d/p.png", 0);
  ASSERT_NE(newer.get(), old.get());
  manager->removeTexture(old.get());
  old.release();
  EXPECT_EQ(textures->textureCount(), 1);
  EXPECT_EQ(textures->byteCount(), 2 * 2 * 4);
  access.tried.clear();
  EXPECT_EQ(manager->createTexture("/d/p.png", 0).get(), newer.get());
  EXPECT_TRUE(access.tried.empty());

  manager->removeTexture(newer.get());
  EXPECT_EQ(textures->textureCount(), 0);
  EXPECT_EQ(textures->byteCount(), 0);
  // One line for two removals: taking out the texture the map no longer knew logs nothing.
  EXPECT_EQ(lines(nutmeg::NmLogLevelInfo, "ravov::RemoveTexture : /d/p.png"), 1);
}

TEST_F(GuiTextureManagerTest, ATextureCanTakeItsAtlasAlong) {
  add("/data/gui/textures/atlas/menu.xml", atlasXml("", {"m.png"}));
  add("/data/gui/textures/atlas/menu.png", pngFile(2, 2));
  ASSERT_NE(manager->loadAtlasInfo(nullptr, "menu.xml", "menu.png"), nullptr);
  NmRefCounted<GuiTexture> texture = manager->createTexture("/data/gui/textures/atlas/menu.png", 0);
  ASSERT_NE(texture.get(), nullptr);
  // The flag makes the end of the texture unload the atlas whose image it is. Releasing the only
  // holder is enough; nothing asks for the unload directly.
  texture->unloadAtlasWithTexture = 1;
  texture.release();
  EXPECT_EQ(textures->atlasCount(), 0);
  EXPECT_EQ(lines(nutmeg::NmLogLevelDebug, "ravov unloadAtlasInfo : menu.xml"), 1);
}

}  // namespace
}  // namespace mk::gui
