#pragma once

// What the stand-in capture-tool library records and serves; the tests reach it through
// dlsym("fakeCaptureToolState") on the loaded library.

#include <cstdint>

namespace fake_capture_tool {

constexpr int kMaxCaptures = 8;
constexpr int kOptionCount = 16;

struct State {
  // Set by the test: the entry point's answer, and whether it hands out its table.
  int getApiResult = 1;
  bool giveTable = true;
  uint32_t targetControlConnected = 0;
  int versionMajor = 1, versionMinor = 4, versionPatch = 2;
  int captureCount = 0;
  char captures[kMaxCaptures][512] = {};

  // Recorded.
  int getApiCalls = 0;
  int versionAsked = 0;
  uint32_t options[kOptionCount] = {};
  uint32_t optionsSetMask = 0;   // bit N: option N was set
  int optionCalls = 0;
  int overlayCalls = 0;
  uint32_t overlayAnd = ~0u, overlayOr = ~0u;
  int triggerCount = 0;
  int removeHooksCount = 0;
  int nameCalls = 0;
  uint32_t lastLengthSlot = 0;   // the length slot's value on the last call with a name buffer
  int unexpectedCalls = 0;       // entries the engine is not meant to call
};

using StateFunction = State* (*)();

}  // namespace fake_capture_tool
