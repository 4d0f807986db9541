#pragma once

// The remote debug link against the KRV stand-in: short waits, a pump that runs the link's update
// until a condition holds, the log captured.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "brisk/fw/debug/vadelmanager.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/tests/krv_standin.h"

namespace brisk::fw::testing {

inline std::mutex& capturedLogMutex() {
  static std::mutex mutex;
  return mutex;
}
inline std::vector<std::string>& capturedLog() {
  static std::vector<std::string> lines;
  return lines;
}
inline void captureLine(int, const char* text) {
  std::lock_guard<std::mutex> lock(capturedLogMutex());
  capturedLog().emplace_back(text);
}

// The link's handshake goes to the KRV stand-in's ports; its waits are short.
inline void pointLinkAt(const KrvStandin& krv) {
  debug::VadelSettings& settings = debug::vadelSettings();
  settings.flushBasePort = krv.basePort();
  settings.receiveWaitMs = 50;
  settings.failurePauseMs = 5;
  settings.acknowledgementLookMs = 2;
  settings.resendPauseMs = 2;
}

class VadelLinkTest : public ::testing::Test {
protected:
  static constexpr char kSerial[] = "TESTSERIAL";

  void SetUp() override {
    saved_ = debug::vadelSettings();
    ASSERT_TRUE(krv_.ready());
    pointLinkAt(krv_);
    {
      std::lock_guard<std::mutex> lock(capturedLogMutex());
      capturedLog().clear();
    }
    setLogOutput(captureLine);
  }
  void TearDown() override {
    setLogOutput(nullptr);
    debug::vadelSettings() = saved_;
  }

  bool logHas(const std::string& line) {
    std::lock_guard<std::mutex> lock(capturedLogMutex());
    for (const std::string& l : capturedLog())
      if (l == line) return true;
    return false;
  }

  // Runs update (with the frame time given) until `done` holds or five seconds pass.
  static bool pump(debug::VadelManager& link, const std::function<bool()>& done, float frameTime = 0.0f,
                   int milliseconds = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < deadline) {
      link.update(frameTime);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  static bool connectHost(debug::VadelManager& link, const std::string& serial = kSerial) {
    return pump(link, [&] { return link.connect("127.0.0.1", serial) == 1; });
  }
  static bool startDirect(debug::VadelManager& link) {
    return pump(link, [&] { return link.startDirect() == 1; });
  }
  static void closeLink(debug::VadelManager& link) {
    while (link.close() != 1) {
    }
  }

  debug::VadelSettings saved_;
  KrvStandin krv_{kSerial};
};

inline std::vector<uint8_t> bytesOf(const std::string& text, bool withNul = false) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  if (withNul) bytes.push_back(0);
  return bytes;
}

inline std::string textOf(const std::vector<uint8_t>& body) {
  return std::string(reinterpret_cast<const char*>(body.data()), strnlen(reinterpret_cast<const char*>(body.data()), body.size()));
}

}  // namespace brisk::fw::testing
