#pragma once

// The message window's text: the player's message segments of the current page cut into blocks (a
// run of segments with one speaker and style) and each block into tokens, the smallest pieces the
// typesetter moves to a new line as a whole. Tokens carry their ruby, the block-relative positions
// of their inline waits ("\w"), and the blocks the document-wide positions of their key-wait stops
// ("\k"). A document is never changed once built; the window replaces it as a whole.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/player/adv_player.h"

namespace brisk::game {

class ScenarioCommand;

// The player's record of one message text of the page: text colour (colour), name colour (colour2),
// speaker, ruby spec, text with its control codes, wait flag and the command it came from.
using AdvMessageSegment = AdvMessageLine;

struct AdvTextToken {
  std::string rubyBase;     // non-empty only for a ruby token
  std::string rubyReading;  // non-empty only for a ruby token
  std::string text;         // the characters, or one control token ("\n" as a line feed, or "\k")
  ScenarioCommand* command = nullptr;
  std::vector<uint32_t> waits;  // block character positions with a "\w" before the character

  bool isLineFeed() const { return text == "\n"; }
  bool isKeyWait() const { return text == "\\k"; }
  bool isControl() const { return isLineFeed() || isKeyWait(); }
  bool isRuby() const { return !rubyBase.empty(); }
};

using AdvRubyPair = std::pair<std::string, std::string>;  // base, reading
using AdvSegmentText = std::pair<std::string, ScenarioCommand*>;

struct AdvTextBlock {
  std::array<float, 4> textColour{255.0f, 255.0f, 255.0f, 255.0f};
  std::array<float, 4> nameColour{127.0f, 127.0f, 127.0f, 255.0f};
  std::string speaker;
  std::string text;
  std::vector<AdvSegmentText> segments;
  std::vector<AdvRubyPair> rubyPairs;
  std::map<int32_t, ScenarioCommand*> pageStops;  // document character position of each "\k"
  std::vector<AdvTextToken> tokens;
};

class AdvMessageDocument {
public:
  // The blocks of the segments; `language` is the text manager's language slot (0 Japanese), which
  // chooses the rule for long words, and `orientation` the GUI's landscape flag at build time.
  static std::shared_ptr<AdvMessageDocument> build(const std::vector<AdvMessageSegment>& segments, int32_t language,
                                                   int32_t orientation);
  // Appends the (base, reading) pairs of a spec "base:reading;base:reading" to the list; a part
  // without exactly one ':' or with an empty base is left out.
  static void parseRubySpec(const std::string& spec, std::vector<AdvRubyPair>& pairs);

  std::vector<AdvTextBlock> blocks;
  int32_t totalChars = 0;
  int32_t orientation = 0;
};

}  // namespace brisk::game
