#pragma once

// A workspace folder of its own for one test: "ws://" points into a fresh temporary folder (its
// "../config" is "wsconfig://") and the resource file provider is installed, so packs are made from
// their text files as the engine reads them. Everything is put back and removed afterwards.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "zu/amf/resourcefileprovider.h"
#include "zu/fs/path.h"

class TempWorkspace {
public:
  TempWorkspace() {
    static int counter = 0;
    root_ = std::filesystem::path(::testing::TempDir()) /
            ("ws_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(root_ / "ws");
    std::filesystem::create_directories(root_ / "config");
    savedWs_ = zuPath::schemeDir("ws");
    zuPath::setSchemeDir("ws", (root_ / "ws").c_str());
    provider_.reset(new zu::amf::zuResourceFileProvider(false));
  }
  ~TempWorkspace() {
    provider_.reset();
    zuPath::setSchemeDir("ws", savedWs_.c_str());
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempWorkspace(const TempWorkspace&) = delete;
  TempWorkspace& operator=(const TempWorkspace&) = delete;

  // The system path of a file under "ws://" or, with config, "wsconfig://".
  std::string path(const std::string& name, bool config = false) const {
    return (root_ / (config ? "config" : "ws") / name).string();
  }
  std::string write(const std::string& name, const std::string& bytes, bool config = false) const {
    const std::filesystem::path file = path(name, config);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    return file.string();
  }

private:
  std::filesystem::path root_;
  std::string savedWs_;
  std::unique_ptr<zu::amf::zuResourceFileProvider> provider_;
};
