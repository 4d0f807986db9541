#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "zu/foundation/log.h"

// Collects the lines that reach the log sink while it lives (every level), then puts the previous
// sink and threshold back.
class CapturedLog {
public:
  CapturedLog() : saved_(zuGetLogSink()), threshold_(zuLogLevelThreshold()) {
    zuLogSetLevelThreshold(zuLOG_DEBUG);
    zuSetLogSink(zuLogSink([this](int level, const char* text) {
      std::lock_guard<std::mutex> lock(mutex_);
      std::string line(text);
      while (!line.empty() && line.back() == '\n') line.pop_back();
      lines_.emplace_back(level, line);
    }));
  }
  ~CapturedLog() {
    zuSetLogSink(saved_);
    zuLogSetLevelThreshold(threshold_);
  }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  // Lines at the level exactly equal to `text`.
  int count(int level, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const auto& [l, line] : lines_) n += (l == level && line == text);
    return n;
  }

  // Every line, with its level, whose text starts with `prefix`, in the order logged.
  std::vector<std::pair<int, std::string>> startingWith(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::pair<int, std::string>> found;
    for (const auto& entry : lines_)
      if (entry.second.rfind(prefix, 0) == 0) found.push_back(entry);
    return found;
  }

private:
  zuLogSink saved_;
  int threshold_;
  std::mutex mutex_;
  std::vector<std::pair<int, std::string>> lines_;
};
