// The save document readers on any bytes, read as a play-data and as a system-data document. What a
// document gave, written again and read back, must give the same store a second time (the first
// round may still normalise line ends).
#include <cstdint>
#include <string_view>

#include "game/save/savedocument.h"

namespace {

using brisk::game::AdvValueStore;

bool sameParts(const AdvValueStore& a, const AdvValueStore& b) {
  return a.playValues == b.playValues && a.callArguments == b.callArguments && a.systemValues == b.systemValues &&
         a.readLines == b.readLines && a.readLabels == b.readLabels;
}

AdvValueStore roundTrip(const AdvValueStore& store) {
  AdvValueStore again;
  if (!brisk::game::loadPlayDataDocument(again, brisk::game::makePlayDataDocument(store))) __builtin_trap();
  if (!brisk::game::loadSystemDataDocument(again, brisk::game::makeSystemDataDocument(store))) __builtin_trap();
  return again;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  AdvValueStore store;
  const bool play = brisk::game::loadPlayDataDocument(store, text);
  const bool system = brisk::game::loadSystemDataDocument(store, text);
  if (!play && (!store.playValues.empty() || !store.callArguments.empty())) __builtin_trap();
  if (!system && (!store.systemValues.empty() || !store.readLines.empty() || !store.readLabels.empty()))
    __builtin_trap();
  const AdvValueStore once = roundTrip(store);
  if (!sameParts(roundTrip(once), once)) __builtin_trap();
  return 0;
}
