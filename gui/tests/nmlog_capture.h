#pragma once

// The GUI layer's log lines, captured by one sink shared by every test of the binary (the layer
// keeps at most four sinks for the life of the process).

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "gui/nutmeg/nmlog.h"

namespace nutmeg::testing {

inline std::vector<std::pair<int, std::string>>& capturedLines() {
  static std::vector<std::pair<int, std::string>> lines;
  return lines;
}

// Starts a fresh capture.
inline void captureLog() {
  static bool installed = [] {
    NmRefCounted<NmSlot> slot(new NmSlotImpl(+[](NmLogLevel level, const char* line) {
      capturedLines().emplace_back(int(level), line);
    }));
    return NmLogAddSlot(slot);
  }();
  ASSERT_TRUE(installed);
  capturedLines().clear();
}

// How many captured lines at `level` contain `text`.
inline int countLines(int level, const std::string& text) {
  int n = 0;
  for (const auto& [lineLevel, line] : capturedLines()) n += lineLevel == level && line.find(text) != std::string::npos;
  return n;
}

}  // namespace nutmeg::testing
