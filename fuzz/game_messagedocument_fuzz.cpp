// Arbitrary bytes as the segments of a message page: texts, speakers and ruby specs between 0xFF
// bytes, a wait flag from each segment's first byte and the language from the input's first byte.
// The document must account for every character it counts, and each block's tokens must hold no
// empty plain token and only the block's own stops.
#include <cstdint>
#include <string>
#include <vector>

#include "game/scene/message/adv_message_document.h"
#include "gui/text/guilinebreak.h"

using namespace brisk::game;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int32_t language = data[0] % 3;
  std::vector<std::string> parts(1);
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0xFF) {
      parts.emplace_back();
    } else {
      parts.back().push_back(static_cast<char>(data[i]));
    }
  }
  std::vector<AdvMessageSegment> segments;
  for (size_t i = 0; i < parts.size() && segments.size() < 6; i += 3) {
    AdvMessageSegment segment;
    segment.text = parts[i];
    segment.speaker = i + 1 < parts.size() ? parts[i + 1] : std::string();
    segment.ruby = i + 2 < parts.size() ? parts[i + 2] : std::string();
    segment.wait = !segment.text.empty() && (segment.text[0] & 1);
    segments.push_back(segment);
  }
  const auto document = AdvMessageDocument::build(segments, language, 1);
  int32_t counted = 0;
  for (const AdvTextBlock& block : document->blocks) {
    for (const AdvTextToken& token : block.tokens) {
      if (token.isControl()) continue;
      if (token.text.empty() && !token.isRuby()) __builtin_trap();
      counted += mk::gui::countUtf8Chars(token.text);
    }
    for (const auto& [position, command] : block.pageStops)
      if (position < 0 || position > document->totalChars || command != nullptr) __builtin_trap();
  }
  if (counted != document->totalChars) __builtin_trap();
  return 0;
}
