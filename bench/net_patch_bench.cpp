// The patch screens' frame work.
//
// BM_MenuApiUpdate: one MenuApi::update of a frame (1/60 s) with 1 or 16 requests over the shipped
// system menus (brisk/bootdata/gui, read by a GUI manager): with 1, a message dialog waiting for its
// answer; with 16, the download, extract and file-check progress screens following their records
// (their bars and numbers written every frame), a slideshow, a subtitle line, an account screen, a
// message dialog and nine further dialogs waiting for the "dialog" menu. Goal: under 0.1 ms a frame.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "brisk/fw/menu/menuapi.h"
#include "core/guibehavior.h"
#include "core/guimanager.h"
#include "core/guisystem.h"
#include "menu/guimenu.h"
#include "qel_build_paths.h"

namespace {

using brisk::fw::menu::MenuApi;

class BenchHost final : public brisk::fw::menu::MenuHost {
public:
  explicit BenchHost(mk::gui::GuiManager* gui) : gui_(gui) {}
  mk::gui::GuiManager* systemGui() override { return gui_; }
  bool windowless() override { return false; }
  int systemLanguage() override { return 0; }
  void lockInput() override {}
  void unlockInput() override {}
  void setDialogFlags(int32_t, bool) override {}
  void setOnlyActiveManager(mk::gui::GuiManager*) override {}
  void playSystemSound(int32_t) override {}
  void beginPadEdit() override {}
  int32_t capturePadButton(int32_t) override { return -1; }
  int32_t padButtonOf(int32_t function) override { return function; }
  void savePadConfig() override {}
  bool databaseBusy() override { return false; }

private:
  mk::gui::GuiManager* gui_;
};

class Registrar final : public mk::gui::IGuiBehavior {
public:
  void onLoadedMenu(mk::gui::GuiMenu* menu) override {
    MenuApi::registerMenu(menu);
    MenuApi::applyMenuPriority(menu);
  }
};

void BM_MenuApiUpdate(benchmark::State& state) {
  const int requests = int(state.range(0));
  auto* system = new mk::gui::GuiSystem;
  system->initialize();
  mk::gui::GuiManager* gui = system->createManager();
  const std::string root = std::string(BRISK_BOOTDATA_DIR) + "/gui";
  gui->initialize(root.c_str(), 1280, 720);
  gui->setScreenRect(1280, 720, 0, 0);
  Registrar registrar;
  gui->setBehavior(&registrar);
  BenchHost host(gui);
  MenuApi::setHost(&host);
  MenuApi::initialize();
  for (const char* name : {"dialog", "download2", "extract", "filecheck", "exaccount", "slideshow", "subtitle"})
    gui->loadMenu((std::string(name) + ".xml").c_str());

  brisk::fw::menu::ProgressRecord download{12, 3, 1000, 250}, extract{12, 3, 1000, 250};
  brisk::fw::menu::CheckProgressRecord check{40, 10};
  if (requests == 1) {
    MenuApi::openMessageDialogText("A message");
  } else {
    MenuApi::openMessageDialogText("A message");
    MenuApi::openDownloadProgress(&download, {});
    MenuApi::openExtractProgress(&extract, {});
    MenuApi::openFileCheckProgress(&check, {1, 0, 1});
    MenuApi::openSlideshow({{"/none/01.png", "one", "first"}, {"/none/02.png", "two", "second"}}, 3.0f, 0.5f, 0);
    MenuApi::openSubtitle({{"", 0.0f}, {"a line", 0.5f}});
    MenuApi::openAccountChoice(0x100, false);
    for (int i = 0; i < 9; ++i) MenuApi::openConfirmDialogText("waiting");
  }
  // Every request that can take its menu is shown and waits for its answer.
  for (int i = 0; i < 120; ++i) {
    MenuApi::update(1.0f / 60.0f);
    gui->update(1.0 / 60.0);
  }
  if (MenuApi::objectCount() != size_t(requests)) state.SkipWithError("the requests did not stay open");
  for (auto _ : state) {
    ++download.doneAmount;
    ++extract.doneAmount;
    ++check.done;
    benchmark::DoNotOptimize(MenuApi::update(1.0f / 60.0f));
  }
  while (MenuApi::finalize() == 0) gui->update(10.0);
  MenuApi::setHost(nullptr);
  gui->setBehavior(nullptr);
  system->finalize();
}
BENCHMARK(BM_MenuApiUpdate)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
