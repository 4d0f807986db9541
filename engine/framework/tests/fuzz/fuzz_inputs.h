#pragma once

// What the framework's fuzz drivers share: inputs tagged by their first byte, pack images made from
// YAML, and a quiet run that stops at the first failed assertion.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/pack/yamlserializer.h"

namespace framework::fuzz {

inline std::vector<uint8_t> tagged(uint8_t tag, const void* data, size_t size) {
  std::vector<uint8_t> out(size + 1);
  out[0] = tag;
  if (size) std::memcpy(out.data() + 1, data, size);
  return out;
}

// A YAML text behind the tag 1 (odd: taken as text by packOf).
inline std::vector<uint8_t> yamlText(const std::string& yaml) { return tagged(1, yaml.data(), yaml.size()); }

// The pack file image of a YAML text, behind the tag.
inline std::vector<uint8_t> yamlPack(uint8_t tag, const std::string& yaml) {
  zuMemoryBuffer::Handle pack = zuPackYamlSerializer::load(yaml.c_str(), int64_t(yaml.size()), true);
  return tagged(tag, pack->data(), pack->size());
}

// The pack an input stands for: its bytes as a pack image (first byte even) or the pack made from
// them as YAML text (odd); null when the text is no YAML.
inline zuMemoryBuffer::Handle packOf(const std::vector<uint8_t>& input) {
  zuMemoryBuffer::Handle block;
  if (input.empty()) return block;
  if (input[0] % 2 == 0) {
    zuMemoryBuffer::create(block, input.data() + 1, uint32_t(input.size() - 1), 16);
  } else {
    // An exact-size copy, so that a read past the text shows under the address sanitizer.
    std::vector<char> source(input.begin() + 1, input.end());
    block = zuPackYamlSerializer::load(source.data(), int64_t(source.size()), true);
  }
  return block;
}

// No log output; a failed assertion ends the run with its text.
inline void quietRun() {
  zuSetLogSink(zuLogSink([](int, const char*) {}));
  zuLogSetLevelThreshold(100000);
  zuSetAssertionHook([](const char* expression, const char* file, int line) {
    std::fprintf(stderr, "assertion %s at %s:%d\n", expression, file, line);
    std::abort();
  });
}

}  // namespace framework::fuzz
