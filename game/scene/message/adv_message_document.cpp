/*
 * Groups the page's message segments into blocks and cuts each block into tokens. The build walks
 * the segments in order, collecting text and ruby pairs in the open block, and splits and counts
 * that block only once it closes. The character counter runs on across blocks, so stop positions
 * are document-wide.
 */
#include "game/scene/message/adv_message_document.h"

#include "game/scene/message/adv_message_window.h"
#include "game/script/adv_text.h"
#include "gui/text/guilinebreak.h"

namespace brisk::game {

namespace {

bool sameStyle(const AdvMessageSegment& a, const AdvMessageSegment& b) {
  return a.colour == b.colour && a.colour2 == b.colour2 && a.speaker == b.speaker;
}

}  // namespace

void AdvMessageDocument::parseRubySpec(const std::string& spec, std::vector<AdvRubyPair>& pairs) {
  for (const std::string& part : mk::gui::splitText(spec, ";")) {
    const std::vector<std::string> fields = mk::gui::splitText(part, ":");
    // An empty base would stand for nothing in the text.
    if (fields.size() == 2 && !fields[0].empty()) pairs.emplace_back(fields[0], fields[1]);
  }
}

std::shared_ptr<AdvMessageDocument> AdvMessageDocument::build(const std::vector<AdvMessageSegment>& segments,
                                                              int32_t language, int32_t orientation) {
  auto document = std::make_shared<AdvMessageDocument>();
  int32_t counter = 0;
  AdvTextBlock* block = nullptr;
  const AdvMessageSegment* first = nullptr;
  const AdvMessageSegment* previous = nullptr;

  const auto finish = [&] {
    if (!block) return;
    block->tokens = AdvMessageWindow::splitText(language, block->segments, block->rubyPairs);
    for (const AdvTextToken& token : block->tokens) {
      if (token.isLineFeed()) continue;
      if (token.isKeyWait()) {
        // A stop takes no character itself: for "ab", "\k", "cd" in the first block it is stored
        // at 2 and the total is 4.
        block->pageStops.emplace(counter, token.command);
        continue;
      }
      const int32_t chars = mk::gui::countUtf8Chars(token.text);
      counter += chars;
      document->totalChars += chars;
    }
  };

  for (const AdvMessageSegment& segment : segments) {
    // A segment without a speaker joins whatever its colours; others are compared with the block's
    // first segment. A wait on the previous segment always starts a new block.
    const bool joins = block && previous && !previous->wait && (segment.speaker.empty() || sameStyle(segment, *first));
    if (!joins) {
      // Must come before emplace_back, which may move the blocks and invalidate the old pointer.
      finish();
      block = &document->blocks.emplace_back();
      first = &segment;
      block->textColour = segment.colour;
      block->nameColour = segment.colour2;
      block->speaker = segment.speaker;
    }
    block->text += segment.text;
    block->segments.emplace_back(segment.text, segment.message);
    parseRubySpec(segment.ruby, block->rubyPairs);
    previous = &segment;
  }
  // No later segment closes the last block; with no segments this does nothing.
  finish();
  document->orientation = orientation;
  return document;
}

}  // namespace brisk::game
