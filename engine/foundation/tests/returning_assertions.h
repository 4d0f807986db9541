#pragma once

#include <string>
#include <vector>

#include "zu/foundation/assert.h"

// While it lives, failed hard assertions are recorded (their condition text, in order) and the
// failing call returns, as in release builds; the hook is removed afterwards.
struct ReturningAssertions {
  std::vector<std::string> failures;
  ReturningAssertions() {
    zuSetAssertionHook([this](const char* expression, const char*, int) { failures.push_back(expression); });
  }
  ~ReturningAssertions() { zuSetAssertionHook(nullptr); }
  ReturningAssertions(const ReturningAssertions&) = delete;
  ReturningAssertions& operator=(const ReturningAssertions&) = delete;
};
