// Layout files: a 2,000-element layout loaded in its text form (".gut") and its binary form (".gutb"),
// from a file on disk through the platform's files and from memory through an application's file
// access, against tinyxml2 parsing the same text from memory. The slow-load line of the GUI is 30 ms.
#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "gui/core/guifile.h"
#include "gui/tools/gutbwriter.h"
#include "gui/layout/guilayoutfile.h"
#include "platform/os/file.h"

namespace {

// The fields vary with i, so the text does not repeat one node 222 times: i = 221 gives node_221,
// X 221.5, Y -221 and colour FF00DD.
std::string makeLayout() {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Layer xmlns:xsi=\"x\">\n";
  char node[512];
  for (int i = 0; i < 222; ++i) {  // 1 + 222 * 9 = 1,999 elements, and the root's name: 2,000
    std::snprintf(node, sizeof node,
                  "  <Node xsi:type=\"ImageNode\"><Name>node_%d</Name><Position><X>%d.5</X><Y>%d</Y><Z>0</Z>"
                  "</Position><Visible>true</Visible><Color>FF%04X</Color><Align>CenterMiddle</Align></Node>\n",
                  i, i, -i, i);
    xml += node;
  }
  return xml + "  <Name>root</Name>\n</Layer>\n";
}

// Built on the first call and kept for the whole run, so every benchmark sees the same bytes and
// pointers to the string stay valid.
const std::string& layoutText() {
  static const std::string text = makeLayout();
  return text;
}

const std::string& layoutImage() {
  static const std::string image = [] {
    std::string error;
    return mk::gui::tools::writeBinaryLayout(layoutText(), "GUTL", error);
  }();
  return image;
}

// Serves one open file at a time: the handle is always 0 and the other calls ignore it, so a
// second open replaces the first file and rewinds.
class MemoryAccess final : public mk::gui::IGuiFileAccess {
public:
  // Not owned; points at one of the two static strings, or is null after an open that matched
  // neither extension.
  const std::string* file = nullptr;
  int64_t position = 0;
  int32_t open(const char* path) override {
    // The longer extension is tested first because ".gut" is also found inside ".gutb"; in the
    // other order a binary name would get the text.
    file = std::strstr(path, ".gutb") ? &layoutImage() : std::strstr(path, ".gut") ? &layoutText() : nullptr;
    position = 0;
    return file ? 0 : -1;
  }
  int32_t read(int32_t, void* destination, int32_t count) override {
    // Clamped to what is left: with 10 bytes remaining, a request for 64 copies 10, and the next
    // one returns 0.
    const int64_t n = std::min<int64_t>(count, int64_t(file->size()) - position);
    std::memcpy(destination, file->data() + position, size_t(n));
    position += n;
    return int32_t(n);
  }
  int64_t seek(int32_t, int32_t offset, int32_t origin) override {
    return position = origin == 2 ? int64_t(file->size()) : origin == 1 ? position + offset : offset;
  }
  int32_t close(int32_t) override { return 0; }
  char* fullPath(char* destination, const char* path, int32_t) override { return std::strcpy(destination, path); }
  void normalizePath(char*) override {}
};

// The file object is made inside the loop, so its construction and destruction are timed with the
// load. The count check ties this to makeLayout: changing the nodes there means changing 2000
// here.
void load(benchmark::State& state, const std::string& name, bool fromDisk) {
  MemoryAccess memory;
  mk::gui::GuiFileLayer::setAccess(fromDisk ? nullptr : &memory);
  for (auto _ : state) {
    mk::gui::GuiLayoutFile file;
    if (file.load(name.c_str(), true) != 0 || file.elementCount() != 2000) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(file.elements());
  }
  // Cleared before `memory` goes out of scope, so the GUI is not left with a pointer to a dead
  // local.
  mk::gui::GuiFileLayer::setAccess(nullptr);
}

std::string onDisk(const char* extension) {
  const std::string path = "/tmp/qel_guilayout_bench" + std::string(extension);
  const std::string& bytes = std::string(extension) == ".gutb" ? layoutImage() : layoutText();
  platform::os::replaceFile(path, bytes.data(), bytes.size());
  return path;
}

// The argument is evaluated before load starts its loop, so writing the file is not timed.
void BM_TextFormFromDisk(benchmark::State& state) { load(state, onDisk(".gut"), true); }
void BM_BinaryFormFromDisk(benchmark::State& state) { load(state, onDisk(".gutb"), true); }
void BM_TextFormFromMemory(benchmark::State& state) { load(state, "layers/bench.gut", false); }
void BM_BinaryFormFromMemory(benchmark::State& state) { load(state, "layers/bench.gutb", false); }

void BM_TinyXml2ParseFromMemory(benchmark::State& state) {
  for (auto _ : state) {
    // A new document each pass puts its allocations and release in the timing; Parse works on its
    // own copy, leaving the shared text unchanged.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    benchmark::DoNotOptimize(document.Parse(layoutText().data(), layoutText().size()));
  }
}

BENCHMARK(BM_TextFormFromDisk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BinaryFormFromDisk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextFormFromMemory)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BinaryFormFromMemory)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TinyXml2ParseFromMemory)->Unit(benchmark::kMicrosecond);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
