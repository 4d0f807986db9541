#pragma once

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "brisk/fw/client/purchaseapplication.h"

namespace brisk::fw::testing {

// The content client's application over a temporary user folder, keeping every log line.
class FolderApplication final : public purchase::IPurchaseApplication {
 public:
  explicit FolderApplication(std::string folder) : folder_(std::move(folder)) {}
  void getAppVersion(char* buffer, int length) override { purchase::copyAnswerText("bs_999.999.9999", buffer, length); }
  void getWorkDirectory(char* buffer, int length) override { purchase::copyAnswerText(folder_, buffer, length); }
  void getUserDirectory(char* buffer, int length) override { purchase::copyAnswerText(folder_ + "/", buffer, length); }
  void getServerAddress(char* buffer, int length) override { purchase::copyAnswerText(server, buffer, length); }
  const char* getProjectShortName() override { return code.c_str(); }
  const char* getAppIdentifier() override { return "qel"; }
  const char* getServerEnvironment() override { return "test"; }
  void printLog(const char* format, ...) override {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(text);
  }
  int getFileMode() override { return 0644; }
  int getOptionValue() override { return 0; }
  bool isLegacyMode() override { return false; }

  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  bool logged(const std::string& line) const {
    for (const std::string& each : lines())
      if (each == line) return true;
    return false;
  }

  std::string code = "qel";
  std::string server = "localhost";

 private:
  std::string folder_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace brisk::fw::testing
