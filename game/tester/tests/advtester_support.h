#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "brisk/tests/pack_fixture.h"
#include "game/tester/advtester.h"

namespace brisk::game::testing {

inline std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A work folder with a test root "root" (its configuration, env "env1", a context "ctx" whose list
// names two tests over "udat_0.bin") and a player save file path, and a host that records what the
// tester asks of the program.
struct TesterBench {
  TesterBench() {
    folder.write("root/tester-config.json", R"({"width": 640, "height": 360, "env": "env1"})");
    folder.write("root/ctx/context-config.json", R"({"tests": [
      {"name": "t1", "file": "udat_0.bin", "data": 3, "capsec": 2.5},
      {"name": "【章】t2", "file": "udat_0.bin", "data": 4, "capsec": 1}]})");
    folder.write("root/ctx/udat_0.bin", "test save data");
  }
  std::filesystem::path work() const { return folder.path(); }
  std::filesystem::path root() const { return work() / "root"; }
  std::filesystem::path captures() const { return root() / "env1/_temp/ctx/captures"; }
  std::string save() const { return (work() / "player/udat.bin").string(); }
  std::string backup() const { return save() + AdvTester::kBackupSuffix; }

  AdvTesterHost host() {
    AdvTesterHost h;
    h.workFolder = [this] { return folder.path(); };
    h.saveDataPath = [this] { return save(); };
    h.targetFramerate = [this] { return rate; };
    h.setTargetFramerate = [this](int r) {
      rates.push_back(r);
      rate = r;
    };
    h.hideDebugText = [this] { ++debugTextHidden; };
    h.viewportSize = [this](int& w, int& hh) {
      w = width;
      hh = height;
      return true;
    };
    h.saveScreenShot = [this](const std::string& path) { shots.push_back(path); };
    h.requestQuit = [this](int status) { quits.push_back(status); };
    h.setDamagedCopySuffix = [this](const std::string& suffix) { damagedCopySuffixes.push_back(suffix); };
    return h;
  }
  // A tester of the command line "qel" + `arguments`.
  std::unique_ptr<AdvTester> tester(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "qel");
    return std::make_unique<AdvTester>(std::move(arguments), host());
  }

  fw::testing::PackFolder folder;
  int rate = 60;
  std::vector<int> rates;
  int debugTextHidden = 0;
  int width = 640, height = 360;
  std::vector<std::string> shots;
  std::vector<int> quits;
  std::vector<std::string> damagedCopySuffixes;
};

}  // namespace brisk::game::testing
