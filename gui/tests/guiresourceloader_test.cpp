#include "gui/menu/guiresourceloader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "gui/tools/gutbwriter.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/tests/memory_file_access.h"
#include "gui/tests/nmlog_capture.h"
#include "gui/nodes/componentnode.h"
#include "gui/nodes/guilayer.h"

namespace mk::gui {
namespace {

using nutmeg::testing::capturedLines;
using nutmeg::testing::countLines;
using testing::MemoryAccess;

constexpr const char* kLayer = "<Layer><Name>main</Name><Children/></Layer>";

std::string binaryTwin(const std::string& xml) {
  std::string error;
  std::string image = tools::writeBinaryLayout(xml, "GUTL", error);
  EXPECT_EQ(error, "");
  return image;
}

// A manager of the GUI system over files in memory under the data root "data" (full paths are
// "/root/<path>").
class GuiResourceLoaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    nutmeg::testing::captureLog();
    system = new GuiSystem;
    system->initialize();
    system->setFileAccess(&access);
    manager = system->createManager();
    manager->setRootPath("data");
    loader = manager->getResourceLoader();
  }
  void TearDown() override {
    system->destroyManager(&manager);
    system->finalize();
  }
  int opens(const std::string& path) { return access.opens[path]; }

  MemoryAccess access;
  GuiSystem* system = nullptr;
  GuiManager* manager = nullptr;
  GuiResourceLoader* loader = nullptr;
};

TEST_F(GuiResourceLoaderTest, LayerNamesAndFoldersNameTheirFiles) {
  const std::string longName(300, 'n');
  const struct {
    std::string name;
    const char* folder;
    std::string file;
  } rows[] = {
      {"title.gutb", "", "data/layers/title.gut"},
      {"title.gut", nullptr, "data/layers/title.gut"},
      {"title", "", "data/layers/title.gut"},
      {"title.xml", "", "data/layers/title.gut"},
      {"title.png", "", "data/layers/title.png.gut"},
      {"title.gut.png", "", "data/layers/title.gut.png.gut"},
      {"menu", "a", "data/layers/menu.gut"},  // a one-character folder is no folder
      {"menu", "ab", "data/layers/ab/menu.gut"},
      {longName, "deep/er", "data/layers/deep/er/" + longName + ".gut"},  // never cut
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    access.files.clear();
    access.opens.clear();
    access.files[row.file] = kLayer;
    loader->clearCache();
    loader->loadLayer(row.name.c_str(), row.folder, false);
    EXPECT_GT(opens(row.file), 0);
    EXPECT_EQ(countLines(400, "を読み込めませんでした"), 0);
  }
}

TEST_F(GuiResourceLoaderTest, NamesOfOneLayerShareOneCachedRead) {
  access.files["data/layers/title.gut"] = kLayer;
  for (const char* name : {"title", "title.gut", "title.gutb"}) loader->loadLayer(name, "", false);
  EXPECT_EQ(loader->cachedTreeCount(), 1u);
  const int read = opens("data/layers/title.gut");
  EXPECT_GT(read, 0);
  // The same file by its full path, and the binary name of it, are the same entry.
  EXPECT_EQ(loader->loadTree("/root/data/layers/title.gut", true, false)->elementCount(), 3u);
  EXPECT_EQ(loader->loadTree("data/layers/title.gutb", true, true)->kind(), 1);
  EXPECT_EQ(opens("data/layers/title.gut"), read);
  EXPECT_EQ(loader->cachedTreeCount(), 1u);
}

TEST_F(GuiResourceLoaderTest, PathsThatDifferPastTheOldLimitKeepApartEntries) {
  const std::string folder = "data/layers/" + std::string(260, 'f');
  access.files[folder + "/a.gut"] = kLayer;
  access.files[folder + "/b.gut"] = "<Other/>";
  EXPECT_STREQ(loader->loadTree((folder + "/a.gut").c_str(), true, false)->elements()->name(), "Layer");
  EXPECT_STREQ(loader->loadTree((folder + "/b.gut").c_str(), true, false)->elements()->name(), "Other");
  EXPECT_EQ(loader->cachedTreeCount(), 2u);
}

TEST_F(GuiResourceLoaderTest, TheTextFormWinsAndABrokenTextFileFallsBackToItsBinaryTwin) {
  const std::string twin = binaryTwin(kLayer);
  access.files["data/layers/a.gut"] = kLayer;
  access.files["data/layers/a.gutb"] = twin;
  access.files["data/layers/b.gut"] = "<Layer><Name>";
  access.files["data/layers/b.gutb"] = twin;

  loader->loadLayer("a", "", false);
  EXPECT_EQ(loader->textTreeCount(), 1);
  EXPECT_EQ(loader->binaryTreeCount(), 0);
  EXPECT_EQ(opens("data/layers/a.gutb"), 0);
  EXPECT_EQ(countLines(100, "DbgGutFileCheckWarning"), 0);

  loader->loadLayer("b", "", false);
  EXPECT_EQ(loader->textTreeCount(), 1);
  EXPECT_EQ(loader->binaryTreeCount(), 1);
  EXPECT_EQ(countLines(100, "[mkgui] \"data/layers/b.gut\"の初期化に失敗しました。"), 1);
  EXPECT_EQ(countLines(100, "[mkgui] DbgGutFileCheckWarning : xml=1, bin=1"), 1);
  EXPECT_EQ(countLines(400, "を読み込めませんでした"), 0);
}

TEST_F(GuiResourceLoaderTest, AFailedLoadStaysCachedUntilEvictedOrCleared) {
  loader->loadLayer("late", "", false);
  EXPECT_EQ(countLines(100, "[mkgui] loadGutFromError : 3"), 1);
  EXPECT_EQ(countLines(400, "\"data/layers/late.gut\"を読み込めませんでした"), 1);

  access.files["data/layers/late.gut"] = kLayer;
  capturedLines().clear();
  loader->loadLayer("late", "", false);
  EXPECT_EQ(opens("data/layers/late.gut"), 0);  // answered from the cache
  EXPECT_EQ(countLines(400, "\"data/layers/late.gut\"を読み込めませんでした"), 1);
  EXPECT_EQ(countLines(100, "loadGutFromError"), 0);
  EXPECT_EQ(loader->textTreeCount(), 0);

  loader->evictTree("data/layers/late.gut");
  loader->loadLayer("late", "", false);
  EXPECT_EQ(loader->textTreeCount(), 1);

  const int read = opens("data/layers/late.gut");
  loader->loadLayer("late", "", false);
  EXPECT_EQ(opens("data/layers/late.gut"), read);
  manager->clearResourceCache();
  EXPECT_EQ(loader->cachedTreeCount(), 0u);
  loader->loadLayer("late", "", false);
  EXPECT_GT(opens("data/layers/late.gut"), read);
}

TEST_F(GuiResourceLoaderTest, MenuDefinitionsAreLookedForInBothFolders) {
  const std::string definition = "<root><menu><section>4</section></menu></root>";
  const struct {
    const char* name;
    std::vector<std::pair<const char*, std::string>> files;
    const char* read;          // the file the definition came from; null when none
    const char* missingLine;   // the 400 line, or null
  } rows[] = {
      {"atlas", {{"data/frame_atlas/atlas.xml", definition}, {"data/frame/atlas.xml", definition}}, "data/frame_atlas/atlas.xml", nullptr},
      {"plain.xml", {{"data/frame/plain.xml", definition}}, "data/frame/plain.xml", nullptr},
      {"fallback", {{"data/frame_atlas/fallback.gut", definition}}, "data/frame_atlas/fallback.gut", nullptr},
      {"bare", {{"data/frame/bare.xml", "<root><other/></root>"}}, "data/frame/bare.xml", nullptr},
      {"none", {}, nullptr, "\"data/frame/none.xml\"を読み込めませんでした"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    access.files.clear();
    access.opens.clear();
    loader->clearCache();
    for (const auto& [path, text] : row.files) access.files[path] = text;
    capturedLines().clear();
    loader->loadMenu(row.name, false);
    if (row.read != nullptr) {
      EXPECT_GT(opens(row.read), 0);
    }
    EXPECT_EQ(opens("data/frame/atlas.xml"), 0);
    EXPECT_EQ(countLines(400, "を読み込めませんでした"), row.missingLine != nullptr);
    if (row.missingLine != nullptr) {
      EXPECT_EQ(countLines(400, row.missingLine), 1);
      EXPECT_EQ(countLines(100, "[mkgui] loadGutFromError : 3"), 1);  // only the second folder's try logs
    }
  }
}

TEST_F(GuiResourceLoaderTest, AMenuThatFailedKeepsFailingFromTheCacheUntilItIsCleared) {
  loader->loadMenu("later", false);
  access.files["data/frame/later.xml"] = "<root><menu/></root>";
  capturedLines().clear();
  loader->loadMenu("later", false);
  EXPECT_EQ(opens("data/frame/later.xml"), 0);
  EXPECT_EQ(countLines(400, "\"data/frame/later.xml\"を読み込めませんでした"), 1);

  // A definition found only under "frame/" leaves the first folder's failed try cached.
  manager->clearResourceCache();
  capturedLines().clear();
  loader->loadMenu("later", false);
  EXPECT_GT(opens("data/frame/later.xml"), 0);
  EXPECT_EQ(countLines(400, "を読み込めませんでした"), 0);
  EXPECT_EQ(loader->cachedTreeCount(), 2u);
  access.files["data/frame_atlas/later.xml"] = "<root><menu/></root>";
  loader->loadMenu("later", false);
  EXPECT_EQ(opens("data/frame_atlas/later.xml"), 0);
}

TEST_F(GuiResourceLoaderTest, ComponentFilesAreReadEachTimeAndNeedABuildableComponentNode) {
  const struct {
    const char* name;
    const char* content;  // null: no file
    const char* line;     // the 400 line, or null
    int textTrees;        // forms counted after the load
    const char* built;    // the name of the component built, null: none
  } rows[] = {
      {"missing", nullptr, nullptr, 0, nullptr},
      {"other", "<Widget xsi:type=\"ImageNode\"><FilePath>x</FilePath></Widget>", nullptr, 0, nullptr},
      {"nopath", "<ComponentNode><Name>n</Name><Children/></ComponentNode>", nullptr, 1, nullptr},
      // An unknown type is logged and the element is built as a plain component.
      {"unknown",
       "<ComponentNode xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:type=\"Nothing\">"
       "<FilePath>x</FilePath><Name>u</Name><Children/></ComponentNode>",
       "未解決のアトリビュート : data/components/unknown.gut xsi:type ='Nothing'", 1, "u"},
  };
  nutmeg::NmRefCounted<GuiLayer> layer(new GuiLayer(nutmeg::NmQID("asking")));
  layer->manager = manager;  // the component reads its keys through the layer's manager
  int textTrees = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = std::string("data/components/") + row.name + ".gut";
    if (row.content != nullptr) access.files[path] = row.content;
    capturedLines().clear();
    std::unique_ptr<ComponentNode> built(loader->loadComponent(row.name, layer.get()));
    EXPECT_EQ(built != nullptr ? std::string(built->getName()->text) : "(none)", row.built != nullptr ? row.built : "(none)");
    textTrees += row.textTrees;
    EXPECT_EQ(loader->textTreeCount(), textTrees);
    EXPECT_EQ(countLines(400, ""), row.line != nullptr);
    if (row.line != nullptr) {
      EXPECT_EQ(countLines(400, row.line), 1);
    }
  }
  const int read = opens("data/components/unknown.gut");
  delete loader->loadComponent("unknown", nullptr);
  EXPECT_GT(opens("data/components/unknown.gut"), read);
  EXPECT_EQ(loader->cachedTreeCount(), 0u);
}

}  // namespace
}  // namespace mk::gui
