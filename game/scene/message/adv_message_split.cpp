// The word splitter of the message window: a block's segment texts become tokens in passes, each
// pass reading the previous result into a fresh vector. Japanese has no spaces, so words end where a
// run of attaching characters (kana, closing marks, the prolonged-sound mark) meets a character that
// begins a word; the honorific prefixes お and ご go with the word after them.
//
// Characters are walked by their lead bytes; a byte that is no lead byte is stepped over as one
// character that begins a word, and a sequence cut short by the end of the text ends there, so no
// pass reads past a text or stands still on it.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "game/scene/message/adv_message_window.h"
#include "game/script/adv_text.h"
#include "gui/text/guilinebreak.h"

namespace brisk::game {

namespace {

using Tokens = std::vector<AdvTextToken>;

constexpr std::string_view kLineFeed = "\n";
constexpr std::string_view kSplitLineCode = "\\n";
constexpr std::string_view kKeyWait = "\\k";
constexpr std::string_view kWaitCode = "\\w";
constexpr std::string_view kEllipsis = "…";
constexpr std::array<std::string_view, 4> kDelimiters = {"。", "、", "　", " "};
constexpr std::array<std::string_view, 2> kPhrases = {"もしかしたら", "のは"};
constexpr std::array<std::string_view, 4> kLeadingMarks = {"。", "、", "？", "！"};
constexpr std::array<std::string_view, 2> kPrefixes = {"お", "ご"};

size_t charLength(std::string_view text, size_t at) {
  int32_t length = mk::gui::utf8SequenceLength(uint8_t(text[at]));
  if (length < 1 || length > 4) length = 1;
  return std::min(size_t(length), text.size() - at);
}

std::vector<size_t> charStarts(std::string_view text) {
  std::vector<size_t> starts;
  for (size_t at = 0; at < text.size(); at += charLength(text, at)) starts.push_back(at);
  return starts;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// A token of the same origin with other text.
AdvTextToken plainLike(const AdvTextToken& from, std::string text) {
  AdvTextToken token;
  token.text = std::move(text);
  token.command = from.command;
  return token;
}

// Plain tokens are the ones the later passes cut and join: neither ruby nor a control token.
bool isPlain(const AdvTextToken& token) { return !token.isRuby() && !token.isControl(); }

// Pieces of the text between occurrences of the code, with `between` after every piece but the last.
Tokens splitOnCode(const AdvTextToken& token, std::string_view code, std::string_view between) {
  Tokens out;
  const std::vector<std::string> pieces = mk::gui::splitText(token.text, code);
  for (size_t i = 0; i < pieces.size(); ++i) {
    out.push_back(plainLike(token, pieces[i]));
    if (i + 1 < pieces.size()) out.push_back(plainLike(token, std::string(between)));
  }
  return out;
}

Tokens cutRuby(const Tokens& in, const std::vector<AdvRubyPair>& pairs) {
  if (pairs.empty()) return in;
  Tokens out;
  for (const AdvTextToken& token : in) {
    if (!isPlain(token)) {
      out.push_back(token);
      continue;
    }
    const std::string& text = token.text;
    size_t at = 0;
    for (const auto& [base, reading] : pairs) {
      const size_t found = text.find(base, at);
      if (found == std::string::npos) break;
      if (found > at) out.push_back(plainLike(token, text.substr(at, found - at)));
      AdvTextToken ruby = plainLike(token, base);
      ruby.rubyBase = base;
      ruby.rubyReading = reading;
      out.push_back(std::move(ruby));
      at = found + base.size();
    }
    if (at < text.size()) out.push_back(plainLike(token, text.substr(at)));
  }
  return out;
}

Tokens cutAfterDelimiter(const Tokens& in, std::string_view delimiter) {
  Tokens out;
  for (const AdvTextToken& token : in) {
    if (!isPlain(token)) {
      out.push_back(token);
      continue;
    }
    std::string_view rest = token.text;
    for (size_t found; (found = rest.find(delimiter)) != std::string_view::npos;) {
      out.push_back(plainLike(token, std::string(rest.substr(0, found + delimiter.size()))));
      rest.remove_prefix(found + delimiter.size());
    }
    if (!rest.empty()) out.push_back(plainLike(token, std::string(rest)));
  }
  return out;
}

// Words of a plain token by the attaching rule.
void cutWords(const AdvTextToken& token, Tokens& out) {
  const std::string_view text = token.text;
  const std::vector<size_t> starts = charStarts(text);
  const size_t n = starts.size();
  const auto attaching = [&](size_t i) { return mk::gui::isAttachingChar(text.substr(starts[i], charLength(text, starts[i]))); };
  const auto isPrefix = [&](size_t i) {
    const std::string_view c = text.substr(starts[i], charLength(text, starts[i]));
    return c == kPrefixes[0] || c == kPrefixes[1];
  };
  size_t begin = 0;
  bool afterPrefix = false;
  while (begin < n) {
    size_t i = begin;
    if (afterPrefix) {
      i = begin + 1;
    } else if (begin + 3 < n && !attaching(begin) && attaching(begin + 1) && !attaching(begin + 2) && attaching(begin + 3)) {
      // begins-word, attaching, begins-word, attaching: the first two do not make a word of their own.
      i = begin + 3;
    }
    while (i < n && !attaching(i)) ++i;
    while (i < n && attaching(i)) ++i;
    size_t end = i;
    afterPrefix = false;
    if (end < n) {
      const size_t last = end - 1;
      if (last > 0 && last > begin && isPrefix(last)) {
        end = last;
        afterPrefix = true;
      }
    }
    const size_t from = starts[begin];
    const size_t to = end < n ? starts[end] : text.size();
    out.push_back(plainLike(token, std::string(text.substr(from, to - from))));
    begin = end;
  }
}

Tokens cutPhrase(const Tokens& in) {
  Tokens out;
  for (const AdvTextToken& token : in) {
    size_t found = std::string::npos;
    std::string_view phrase;
    if (isPlain(token)) {
      for (std::string_view candidate : kPhrases) {
        found = token.text.find(candidate);
        if (found != std::string::npos) {
          phrase = candidate;
          break;
        }
      }
    }
    if (found == std::string::npos) {
      out.push_back(token);
      continue;
    }
    if (found > 0) out.push_back(plainLike(token, token.text.substr(0, found)));
    out.push_back(plainLike(token, std::string(phrase)));
    const size_t after = found + phrase.size();
    if (after < token.text.size()) out.push_back(plainLike(token, token.text.substr(after)));
  }
  return out;
}

void cutLong(const AdvTextToken& token, int32_t language, Tokens& out) {
  const int32_t chars = mk::gui::countUtf8Chars(token.text);
  if (language == 0 && chars > 16) {
    const std::vector<size_t> starts = charStarts(token.text);
    for (size_t i = 0; i < starts.size(); i += 4) {
      const size_t to = i + 4 < starts.size() ? starts[i + 4] : token.text.size();
      out.push_back(plainLike(token, token.text.substr(starts[i], to - starts[i])));
    }
    return;
  }
  if (language != 0 && chars >= 17) {
    const std::vector<std::string> pieces = mk::gui::splitText(token.text, "-");
    for (size_t i = 0; i < pieces.size(); ++i) {
      std::string piece = pieces[i];
      if (i + 1 < pieces.size()) piece += '-';
      if (!piece.empty()) out.push_back(plainLike(token, std::move(piece)));
    }
    return;
  }
  out.push_back(token);
}

bool beginsWithLeadingMark(std::string_view text) {
  return std::any_of(kLeadingMarks.begin(), kLeadingMarks.end(), [&](std::string_view mark) { return startsWith(text, mark); });
}

// Tokens that may not begin a line join the token before them (never a control token).
Tokens joinLeading(const Tokens& in) {
  Tokens out;
  for (const AdvTextToken& token : in) {
    const bool joins = isPlain(token) && !out.empty() && !out.back().isControl() &&
                       (beginsWithLeadingMark(token.text) ||
                        (startsWith(token.text, std::string(kWaitCode) + std::string(kEllipsis)) &&
                         endsWith(out.back().text, kEllipsis)));
    if (joins) {
      out.back().text += token.text;
    } else {
      out.push_back(token);
    }
  }
  return out;
}

}  // namespace

std::vector<AdvTextToken> AdvMessageWindow::splitText(int32_t language, const std::vector<AdvSegmentText>& segments,
                                                      const std::vector<AdvRubyPair>& rubyPairs) {
  // Control codes and line breaks: piece, line feed, piece within each segment.
  Tokens tokens;
  for (const auto& [text, command] : segments) {
    AdvTextToken segment;
    segment.text = stripTextControlCodes(text);
    segment.command = command;
    for (AdvTextToken& piece : splitOnCode(segment, kSplitLineCode, kLineFeed)) tokens.push_back(std::move(piece));
  }
  // Key-wait stops.
  Tokens stops;
  for (const AdvTextToken& token : tokens) {
    if (token.isControl()) {
      stops.push_back(token);
      continue;
    }
    for (AdvTextToken& piece : splitOnCode(token, kKeyWait, kKeyWait)) stops.push_back(std::move(piece));
  }
  tokens = cutRuby(stops, rubyPairs);
  // Delimiters stay at the end of their piece; empty plain tokens go here.
  for (std::string_view delimiter : kDelimiters) tokens = cutAfterDelimiter(tokens, delimiter);
  {
    Tokens words;
    for (const AdvTextToken& token : tokens) {
      if (isPlain(token)) {
        cutWords(token, words);
      } else {
        words.push_back(token);
      }
    }
    tokens = std::move(words);
  }
  tokens = cutPhrase(tokens);
  {
    Tokens cut;
    for (const AdvTextToken& token : tokens) {
      if (isPlain(token)) {
        cutLong(token, language, cut);
      } else {
        cut.push_back(token);
      }
    }
    tokens = std::move(cut);
  }
  tokens = joinLeading(tokens);
  // Inline waits: the code goes, its place is kept as the block character position after the piece.
  uint32_t running = 0;
  for (AdvTextToken& token : tokens) {
    if (token.isControl()) continue;
    const std::vector<std::string> pieces = mk::gui::splitText(token.text, kWaitCode);
    std::string joined;
    for (size_t i = 0; i < pieces.size(); ++i) {
      joined += pieces[i];
      running += uint32_t(mk::gui::countUtf8Chars(pieces[i]));
      if (i + 1 < pieces.size()) token.waits.push_back(running);
    }
    token.text = std::move(joined);
  }
  // A token that was nothing but a wait ("あ\w" before a line feed leaves "\w" alone) goes; its
  // waits belong to the character after it, so the next token that holds characters takes them.
  Tokens kept;
  std::vector<uint32_t> carried;
  for (AdvTextToken& token : tokens) {
    if (isPlain(token) && token.text.empty()) {
      carried.insert(carried.end(), token.waits.begin(), token.waits.end());
      continue;
    }
    if (!token.isControl() && !carried.empty()) {
      token.waits.insert(token.waits.begin(), carried.begin(), carried.end());
      carried.clear();
    }
    kept.push_back(std::move(token));
  }
  return kept;
}

}  // namespace brisk::game
