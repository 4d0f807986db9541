#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "brisk/fw/net/servicelibraries.h"
#include "brisk/tests/fake_main_frame.h"
#include "platform/os/process.h"
#include "qel_build_paths.h"

namespace brisk::fw::testing {

// The network tests' server program, started for one test and ended by its id. Its test CA is
// written where the service start-up looks for the CA file of a data folder.
class NetStandin {
public:
  // With a patch root, the patch routes serve that folder.
  explicit NetStandin(const std::string& caFile, const std::string& patchRoot = {}) {
    std::filesystem::create_directories(std::filesystem::path(caFile).parent_path());
    std::vector<std::string> arguments{"--ca-out", caFile};
    if (!patchRoot.empty()) arguments.insert(arguments.end(), {"--patch-root", patchRoot});
    process_ = platform::os::Process::start(NET_STANDIN_PATH, arguments);
    if (!process_) return;
    // "http <port>\nhttps <port>\n", written once both servers listen.
    std::string text;
    char byte;
    int lines = 0;
    while (lines < 2 && process_->readOutput(&byte, 1) == 1) {
      text += byte;
      if (byte == '\n') ++lines;
    }
    std::istringstream stream(text);
    std::string word;
    stream >> word >> httpPort_ >> word >> httpsPort_;
  }
  ~NetStandin() {
    if (process_) {
      process_->killTree();
      process_->wait();
    }
  }
  NetStandin(const NetStandin&) = delete;
  NetStandin& operator=(const NetStandin&) = delete;

  bool ready() const { return httpPort_ > 0 && httpsPort_ > 0; }
  uint16_t httpPort() const { return uint16_t(httpPort_); }
  uint16_t httpsPort() const { return uint16_t(httpsPort_); }
  std::string http(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(httpPort_) + path; }
  std::string https(const std::string& path) const {
    return "https://localhost:" + std::to_string(httpsPort_) + path;
  }

private:
  std::optional<platform::os::Process> process_;
  int httpPort_ = 0;
  int httpsPort_ = 0;
};

// A temporary working folder with the stand-in's CA as its "root/ssl/cacert.pem", the main frame over
// it, and the service libraries started for the test.
class NetServicesTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("net_" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "data");
    frame_.emplace(folder_.string(), true);
    standin_.emplace(net::ServiceLibraries::caFileFor((folder_ / "data").string()));
    ASSERT_TRUE(standin_->ready());
    net::ServiceLibraries::initialize();
  }
  void TearDown() override {
    net::ServiceLibraries::finalize();
    standin_.reset();
    frame_.reset();
    std::filesystem::remove_all(folder_);
  }

  const NetStandin& standin() const { return *standin_; }
  std::filesystem::path folder_;
  std::optional<ScopedMainFrame> frame_;
  std::optional<NetStandin> standin_;
};

}  // namespace brisk::fw::testing
