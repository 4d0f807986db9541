#pragma once

// GUI files held in memory for the GUI fuzzers, installed as the GUI file layer's access: handles are
// slots reused after close, so a long run holds no more than the files it reads at once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gui/core/guifile.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/nutmeg/nmdwapi.h"
#include "zu/zvk/zvk.h"

class FuzzGuiFiles final : public mk::gui::IGuiFileAccess {
public:
  std::map<std::string, std::string> files;

  int32_t open(const char* path) override {
    auto found = files.find(path);
    if (found == files.end()) return -1;
    size_t slot = std::find(used_.begin(), used_.end(), false) - used_.begin();
    if (slot == used_.size()) {
      used_.push_back(false);
      open_.push_back({});
    }
    used_[slot] = true;
    open_[slot] = {&found->second, 0};
    return int32_t(slot);
  }
  int32_t read(int32_t handle, void* destination, int32_t count) override {
    Open& h = open_.at(size_t(handle));
    const int64_t n = std::min<int64_t>(count, int64_t(h.data->size()) - h.position);
    if (n <= 0) return 0;
    std::memcpy(destination, h.data->data() + h.position, size_t(n));
    h.position += n;
    return int32_t(n);
  }
  int64_t seek(int32_t handle, int32_t offset, int32_t origin) override {
    Open& h = open_.at(size_t(handle));
    h.position = origin == 2 ? int64_t(h.data->size()) + offset : origin == 1 ? h.position + offset : offset;
    return h.position;
  }
  int32_t close(int32_t handle) override {
    used_.at(size_t(handle)) = false;
    return 0;
  }
  char* fullPath(char* destination, const char* path, int32_t size) override {
    if (std::strlen(path) + 1 > size_t(size)) return nullptr;
    return std::strcpy(destination, path);
  }
  void normalizePath(char*) override {}

private:
  struct Open {
    const std::string* data = nullptr;
    int64_t position = 0;
  };
  std::vector<bool> used_;
  std::vector<Open> open_;
};

// The access, installed on first use.
inline FuzzGuiFiles& fuzzGuiFiles() {
  static FuzzGuiFiles files;
  static const bool installed = [] {
    mk::gui::GuiFileLayer::setAccess(&files);
    return true;
  }();
  (void)installed;
  return files;
}

// The GUI's drawing layer on a windowless instance (software GL), for fuzzers that make textures: made
// on the first call (from LLVMFuzzerInitialize, so that the leak check of each input does not count
// it); false when it could not be made. The drawing state goes at exit; the instance stays, as the
// software GL it loaded does.
inline bool fuzzDrawingReady() {
  static const bool ready = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    zvkCreateInstanceArgs args{};
    args.code = zvkCREATE_INSTANCE_ARGS_CODE;
    args.format = static_cast<zvkFormat>(-2);
    args.width = 64;
    args.height = 64;
    zvk::Instance* instance = nullptr;
    if (zvkCreateInstance(&args, &instance) != zvkSUCCESS || instance == nullptr) return false;
    if (nutmeg::NmDwApi::initialize(instance) != 0) return false;
    std::atexit([] { nutmeg::NmDwApi::finalize(); });
    return true;
  }();
  return ready;
}

// The bytes as a text layout and as a binary layout: `run` gets each form that loads.
template <typename Run>
void forEachLayoutForm(const uint8_t* data, size_t size, Run run) {
  FuzzGuiFiles& files = fuzzGuiFiles();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  files.files["fuzz.gut"] = bytes;
  files.files["fuzz.gutb"] = bytes;
  for (const char* name : {"fuzz.gut", "fuzz.gutb"}) {
    mk::gui::GuiLayoutFile layout;
    if (layout.load(name, true) != 0 || !layout.elements()) continue;
    run(layout);
  }
}
