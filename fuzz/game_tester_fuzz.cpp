// The unattended test mode's readers from any bytes. The first byte chooses: 0 the tester
// configuration, 1 a test list, anything else a command line (the rest split at zero bytes into
// arguments). A list read back after it was written holds the same entries; a command line never
// leaves the fuzzer's work folder (the root is pinned inside it) and a refused one sets nothing.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/tester/advtester.h"

namespace {

namespace fs = std::filesystem;
using brisk::game::AdvTester;

const fs::path& work() {
  static const fs::path folder = [] {
    fs::path made = fs::temp_directory_path() / ("game_tester_fuzz_" + std::to_string(getpid()));
    fs::create_directories(made / "root/ctx");
    std::ofstream(made / "root/tester-config.json") << R"({"env": "env1"})";
    std::ofstream(made / "root/ctx/udat_0.bin") << "save";
    return made;
  }();
  return folder;
}

bool inside(const std::string& path) { return path.empty() || path.rfind(work().string() + "/", 0) == 0; }

void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary | std::ios::trunc) << text; }

void checkList(const std::string& text) {
  const std::string folder = (work() / "list").string();
  fs::create_directories(folder);
  write(fs::path(folder) / "in.json", text);
  const brisk::game::AdvTestList list = brisk::game::readTestList(folder, "in.json");
  for (const auto& entry : list)
    if (entry.path != folder + "/" + entry.file) __builtin_trap();
  if (!brisk::game::writeTestList(list, folder, "out.json")) return;
  const brisk::game::AdvTestList back = brisk::game::readTestList(folder, "out.json");
  if (back.size() != list.size()) __builtin_trap();
  for (size_t i = 0; i < list.size(); ++i) {
    const auto &a = list[i], &b = back[i];
    if (a.name != b.name || a.text != b.text || a.original != b.original || a.file != b.file || a.data != b.data)
      __builtin_trap();
    if (std::isfinite(a.headSeconds) && a.headSeconds != b.headSeconds) __builtin_trap();
    if (std::isfinite(a.captureSeconds) && a.captureSeconds != b.captureSeconds) __builtin_trap();
  }
}

void checkCommandLine(const std::string& text) {
  std::vector<std::string> arguments{"qel"};
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\0', start);
    arguments.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // The root stays the fuzzer's own; everything else is as given.
  for (size_t i = 1; i + 1 < arguments.size(); ++i)
    if (arguments[i] == "-tdir") arguments[i + 1] = "root";
  write(work() / "root/ctx/context-config.json",
        R"({"tests": [{"name": "t", "file": "udat_0.bin", "capsec": 1}, {"name": "u", "file": "../x"}]})");
  brisk::game::AdvTesterHost host;
  host.workFolder = [] { return work().string(); };
  host.saveDataPath = [] { return (work() / "save/udat.bin").string(); };
  std::vector<int> quits;
  host.requestQuit = [&quits](int status) { quits.push_back(status); };
  AdvTester tester(arguments, host);
  if (tester.refused() && (tester.isActive() || tester.isTestSelected())) __builtin_trap();
  for (const std::string* folder : {&tester.rootFolder(), &tester.contextFolder(), &tester.outputFolder(),
                                    &tester.tempFolder(), &tester.contextTempFolder(), &tester.capturesFolder()})
    if (!inside(*folder)) __builtin_trap();
  if (tester.selectedTest() && !brisk::game::isPlainName(tester.selectedTest()->file)) __builtin_trap();
  if (tester.totalFrames() < 0 || !(tester.seconds() >= 0.0)) __builtin_trap();
  tester.prepareRun();
  if (tester.refused() && quits != std::vector<int>{AdvTester::kCannotStart}) __builtin_trap();
  for (int frame = 0; frame < 3; ++frame) {
    tester.onFrame(nullptr, 2000);
    tester.captureFrame();
  }
  // Builds and outputs of this input go, so the folder does not grow run by run.
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::directory_iterator(work() / "root", ignored))
    if (entry.path().filename() != "ctx" && entry.path().filename() != "tester-config.json") fs::remove_all(entry.path(), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0]) {
    case 0: {
      fs::create_directories(work() / "config");
      write(work() / "config/tester-config.json", text);
      const brisk::game::AdvTesterConfig config = brisk::game::readTesterConfig((work() / "config").string());
      volatile size_t used = config.env.size() + size_t(config.width) + size_t(config.height);
      (void)used;
      break;
    }
    case 1:
      checkList(text);
      break;
    default:
      checkCommandLine(text);
      break;
  }
  return 0;
}
