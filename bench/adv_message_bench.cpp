// The message window's text side on real GUI text nodes in IPA Gothic (software GL, windowless),
// CPU time:
// - a frame of a full page of 128 tokens that does not change (goal under 0.33 ms, 2 % of a 60 Hz
//   frame) and a frame of a page being revealed, about one character a frame (goal under 1 ms);
// - a cold page placed whole into its 128 fresh line nodes, against the same text set on one text node
//   that breaks its lines by the GUI's own rules (the peer);
// - the document of a 2,000-character page (goal under 1 ms);
// - how many frames a cold 128-token page takes to place with the real 6 ms budget ("frames").
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "game/scene/message/tests/adv_message_test_layout.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "bench/gui_bench_support.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/nodes/guilayer.h"
#include "platform/os/clock.h"
#include "game/player/adv_player.h"
#include "game/scene/message/adv_message_window.h"
#include "game/script/adv_script_engine.h"
#include "bench/windowless_drawing.h"

namespace {

using brisk::game::AdvMessageDocument;
using brisk::game::AdvMessageSegment;
using brisk::game::AdvMessageWindow;
using brisk::game::AdvPlayer;

// 40 characters.
constexpr char kSentence[] = "今日は朝から雨が降っていたので、駅まで歩くのをやめて、久々に市バスに乗ってみた。";

struct Setup {
  MemoryGuiFiles files;
  mk::gui::GuiSystem* system = nullptr;
  mk::gui::GuiManager* manager = nullptr;
  nutmeg::NmRefCounted<mk::gui::GuiLayer> layer;
  std::unique_ptr<mk::gui::TextNode> line, ruby;
  std::unique_ptr<mk::gui::GuiNode> top;
  std::vector<mk::gui::GuiNode*> roots;
  std::unique_ptr<AdvPlayer> player;
  std::unique_ptr<AdvMessageWindow> window;
  std::string page;  // 128 tokens of 今日は
  bool ready = false;

  Setup() {
    if (!windowlessDrawingInstance()) return;
    std::ifstream in(brisk::game::testing::kIpaGothicPath, std::ios::binary);
    files.files["/data/gui/font/ipag.ttf"].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (files.files["/data/gui/font/ipag.ttf"].size() < 1000) return;
    files.files["/data/gui/font/Font.cfg"] = brisk::game::testing::commonFontSettings();
    system = new mk::gui::GuiSystem;
    system->initialize();
    system->setFileAccess(&files);
    manager = system->createManager();
    manager->setRootPath("/data/gui");
    layer = nutmeg::NmRefCounted<mk::gui::GuiLayer>(new mk::gui::GuiLayer(nutmeg::NmQID("adv_msg_wnd")));
    layer->manager = manager;
    manager->initialize("/data/gui", 1280, 720);
    line = text(20);
    ruby = text(10);
    top = brisk::game::testing::MessageLayoutBuilder(layer.get(), line.get(), ruby.get()).build(roots);
    player = std::make_unique<AdvPlayer>();
    player->scriptEngine = std::make_unique<brisk::game::AdvScriptEngine>();
    window = std::make_unique<AdvMessageWindow>(manager);
    for (int i = 0; i < 128; ++i) page += "今日は";
    ready = true;
  }
  std::unique_ptr<mk::gui::TextNode> text(int size) {
    files.files["element.gut"] = brisk::game::testing::commonTextElement(size);
    mk::gui::GuiLayoutFile file;
    auto node = std::make_unique<mk::gui::TextNode>(layer.get(), nullptr);
    if (file.load("element.gut", true) == 0) node->load(file.elements());
    return node;
  }
  // A fresh window over the layout showing the page at the speed (characters a second; 0 whole).
  void begin(int32_t speed, bool stoppedClock) {
    window->setClock(stoppedClock ? AdvMessageWindow::Clock([] { return int64_t(0); })
                                  : AdvMessageWindow::Clock([] { return platform::os::performanceCounter(); }));
    window->bindLayout(roots);
    player->messageTotalTime = speed == 0 ? 0 : -1;
    player->messageSpeedMs = speed == 0 ? -1 : 1000 / speed;
    player->scriptEngine->scriptTime = 0.0f;
    window->presenter->begin(player.get());
    player->messageLines = {brisk::game::testing::messageSegment(page)};
    window->presenter->setWait(true);
    window->syncDocument(player.get());
    window->settled = true;
    window->fadeDirection = 1;
  }
  bool placedWhole() const {
    const auto& set = window->layoutSets[1];
    for (size_t i = 0; i < 128; ++i)
      if (set.singleLineTexts[i] != "今日は") return false;
    return true;
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_StillPageFrame(benchmark::State& state) {
  Setup& s = setup();
  if (!s.ready) return state.SkipWithError("no instance or no face");
  s.begin(0, true);
  s.window->placeText(s.player.get());
  if (!s.placedWhole()) return state.SkipWithError("the page was not placed");
  for (auto _ : state) {
    s.window->stepTweens(1.0f / 60.0f);
    s.window->placeText(s.player.get());
  }
}
BENCHMARK(BM_StillPageFrame)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

void BM_RevealingFrame(benchmark::State& state) {
  Setup& s = setup();
  if (!s.ready) return state.SkipWithError("no instance or no face");
  s.begin(60, true);
  for (auto _ : state) {
    s.player->scriptEngine->scriptTime += 1.0f / 60.0f;
    s.window->stepTweens(1.0f / 60.0f);
    s.window->placeText(s.player.get());
    if (s.window->presenter->revealed < 0 || s.window->presenter->revealed >= s.window->document->totalChars) {
      state.PauseTiming();
      s.begin(60, true);
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_RevealingFrame)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

void BM_ColdPage(benchmark::State& state) {
  Setup& s = setup();
  if (!s.ready) return state.SkipWithError("no instance or no face");
  for (auto _ : state) {
    state.PauseTiming();
    s.begin(0, true);
    state.ResumeTiming();
    s.window->placeText(s.player.get());
  }
  if (!s.placedWhole()) state.SkipWithError("the page was not placed");
}
BENCHMARK(BM_ColdPage)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The same text on one node that wraps it by the GUI's phrase segments, rendered once a call.
void BM_PeerOneTextNode(benchmark::State& state) {
  Setup& s = setup();
  if (!s.ready) return state.SkipWithError("no instance or no face");
  std::unique_ptr<mk::gui::GuiNode> node(s.line->clone(nullptr));
  mk::gui::TextNode* text = node->asTextNode();
  text->setSize(480.0f, 900.0f);
  text->setWrapping(true);
  text->setSegmentWrap(true);
  for (auto _ : state) text->setText(s.page.c_str());
  if (text->renderedText().find('\n') == std::string::npos) state.SkipWithError("the text was not wrapped");
}
BENCHMARK(BM_PeerOneTextNode)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_DocumentBuild2000(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 50; ++i) text += kSentence;
  const std::vector<AdvMessageSegment> segments{brisk::game::testing::messageSegment(text)};
  int32_t chars = 0;
  for (auto _ : state) {
    auto document = AdvMessageDocument::build(segments, 0, 1);
    chars = document->totalChars;
    benchmark::DoNotOptimize(document.get());
  }
  if (chars != 2000) state.SkipWithError("not 2,000 characters");
}
BENCHMARK(BM_DocumentBuild2000)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// Frames (placement calls) until every line node of a cold page holds its text, on the real clock.
void BM_ColdPageFrames(benchmark::State& state) {
  Setup& s = setup();
  if (!s.ready) return state.SkipWithError("no instance or no face");
  int64_t frames = 0, pages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    s.begin(0, false);
    state.ResumeTiming();
    int n = 0;
    do {
      s.window->placeText(s.player.get());
      ++n;
    } while (!s.placedWhole() && n < 1000);
    frames += n;
    ++pages;
  }
  state.counters["frames"] = double(frames) / double(pages ? pages : 1);
}
BENCHMARK(BM_ColdPageFrames)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
