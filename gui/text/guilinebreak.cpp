/*
 * Cuts a UTF-8 text into the pieces between which a line may break, by passing a list of strings
 * through a chain of passes: newlines, separators, phrases, split words, long pieces, and the
 * gluing of punctuation. A pass that removes something while splitting puts it back, so bytes and
 * their order survive. The order matters: long pieces are cut after the language rules, so that
 * this touches just what they left too long, and gluing is last because the earlier cuts can leave
 * punctuation at the start of a piece. The scanning passes step over malformed bytes, while
 * counting and slicing give up on them.
 */
#include "gui/text/guilinebreak.h"

#include <algorithm>
#include <map>

namespace mk::gui {

namespace {

using Segments = std::vector<std::string>;

enum class LongSegmentStrategy { Chunks, Hyphens };

// Segments longer than this many characters are cut by the language's strategy.
constexpr int32_t kLongSegmentChars = 16;
constexpr int32_t kChunkChars = 4;
constexpr std::string_view kSeparators[] = {"\xE3\x80\x82", "\xE3\x80\x81", "\xE3\x80\x80", " "};  // 。、　and space
constexpr std::string_view kHonorificPrefixes[] = {"\xE3\x81\x8A", "\xE3\x81\x94"};                 // お ご
constexpr std::string_view kSplitWords[] = {"\xE3\x82\x82\xE3\x81\x97\xE3\x81\x8B\xE3\x81\x97\xE3\x81\x9F\xE3\x82\x89",
                                            "\xE3\x81\xAE\xE3\x81\xAF"};  // もしかしたら のは
constexpr std::string_view kGluedPunctuation[] = {"\xE3\x80\x82", "\xE3\x80\x81", "\xEF\xBC\x9F",
                                                  "\xEF\xBC\x81"};  // 。、？！

// The entry for 1 has to stay: splitBreakSegments falls back to it with at(1), which throws when
// the key is absent.
const std::map<int32_t, LongSegmentStrategy>& strategies() {
  static const std::map<int32_t, LongSegmentStrategy> table{{0, LongSegmentStrategy::Chunks},
                                                           {1, LongSegmentStrategy::Hyphens}};
  return table;
}

// The bytes of the character at `at`: a stray continuation byte, 0xFE or 0xFF counts as a character
// of one byte, and a sequence cut short by the end ends there.
size_t charLength(std::string_view s, size_t at) {
  // The result is at least 1 while `at` lies inside the text, so the scans advance even over
  // malformed bytes. `at` must be below s.size(), because s[at] is read first.
  const int32_t length = utf8SequenceLength(uint8_t(s[at]));
  return std::min<size_t>(length > 0 ? size_t(length) : 1, s.size() - at);
}

bool attachingAt(std::string_view s, size_t at) { return at < s.size() && isAttachingChar(s.substr(at)); }

bool startsWithAny(std::string_view s, const std::string_view* prefixes, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (s.starts_with(prefixes[i])) return true;
  return false;
}

// Pass 1: the lines with a "\n" between each two.
Segments lines(std::string_view text) {
  Segments out;
  const Segments pieces = splitLines(text);
  for (size_t i = 0; i < pieces.size(); ++i) {
    // "a\n\nb" becomes "a", "\n", "", "\n", "b"; the first cutAfter drops the empty piece and both
    // newlines remain.
    if (i > 0) out.emplace_back("\n");
    out.push_back(pieces[i]);
  }
  return out;
}

// Pass 2: each element cut after every occurrence of the separator; empty elements go.
Segments cutAfter(const Segments& in, std::string_view separator) {
  Segments out;
  for (const std::string& element : in) {
    if (element == "\n") {
      out.push_back(element);
      continue;
    }
    std::string_view rest = element;
    for (size_t found; (found = rest.find(separator)) != std::string_view::npos;) {
      // The separator stays with the piece before it: "ab cd" gives "ab " and "cd", so the space
      // does not open the next line.
      out.emplace_back(rest.substr(0, found + separator.size()));
      rest.remove_prefix(found + separator.size());
    }
    if (!rest.empty()) out.emplace_back(rest);
  }
  return out;
}

// Pass 3: phrases, each ending where a run of attaching characters meets a character that is not.
void cutPhrases(std::string_view s, Segments& out) {
  bool skipFirst = false;
  for (;;) {
    size_t i = 0;
    if (skipFirst) {
      // The prefix is itself an attaching character. Without this step the scan would see it as a
      // run and cut it off from its word.
      skipFirst = false;
      i = charLength(s, 0);
    } else if (s.empty()) {
      return;
    }
    if (i == 0) {
      // A one-character word and its one-character particle stay with the word after them.
      const size_t b = charLength(s, 0);
      const size_t c = b < s.size() ? b + charLength(s, b) : s.size();
      const size_t d = c < s.size() ? c + charLength(s, c) : s.size();
      // In "目の前に山" the pattern matches and i starts at the fourth character, so the first phrase
      // is "目の前に"; without it the cut would come after "目の".
      if (d < s.size() && !attachingAt(s, 0) && attachingAt(s, b) && !attachingAt(s, c) && attachingAt(s, d)) i = d;
    }
    while (i < s.size() && !attachingAt(s, i)) i += charLength(s, i);
    if (i >= s.size()) break;
    size_t last = i;
    while (i < s.size() && attachingAt(s, i)) {
      last = i;
      i += charLength(s, i);
    }
    if (i >= s.size()) break;
    // `last` is where the final character of the run starts. In "私はお茶" the run is "はお", so the cut
    // falls before "お" and gives "私は" and "お茶". With last at 0 the piece before the cut would be
    // empty.
    if (last != 0 && startsWithAny(s.substr(last), kHonorificPrefixes, std::size(kHonorificPrefixes))) {
      // The honorific prefix goes with the word after it.
      out.emplace_back(s.substr(0, last));
      s.remove_prefix(last);
      skipFirst = true;
    } else {
      out.emplace_back(s.substr(0, i));
      s.remove_prefix(i);
    }
  }
  out.emplace_back(s);
}

// Pass 4: a split around the first of the split words an element holds.
void cutWord(const std::string& element, Segments& out) {
  // Table order decides, not position in the text, and the remainder is not searched again. "行くのは"
  // becomes "行く" and "のは".
  for (std::string_view word : kSplitWords) {
    const size_t found = element.find(word);
    if (found == std::string::npos) continue;
    if (found > 0) out.push_back(element.substr(0, found));
    out.emplace_back(word);
    if (found + word.size() < element.size()) out.push_back(element.substr(found + word.size()));
    return;
  }
  out.push_back(element);
}

// Pass 5: an element of more than 16 characters cut by the language's strategy.
void cutLong(const std::string& element, LongSegmentStrategy strategy, Segments& out) {
  const int32_t chars = countUtf8Chars(element);
  // A malformed text counts as 0 characters and so stays whole here, which keeps it out of the
  // chunk loop below.
  if (chars <= kLongSegmentChars) {
    out.push_back(element);
    return;
  }
  if (strategy == LongSegmentStrategy::Hyphens) {
    const Segments pieces = splitText(element, "-");
    // splitText removed the hyphens, so they are put back on every piece but the last. A long word
    // without a hyphen stays whole, however long.
    for (size_t i = 0; i < pieces.size(); ++i) out.push_back(i + 1 < pieces.size() ? pieces[i] + "-" : pieces[i]);
    return;
  }
  // Every lead byte of a counted text is valid, so the pieces are whole characters.
  std::string_view rest = element;
  // 18 characters give pieces of 4, 4, 4, 4 and 2. Stopping at 4 or fewer left keeps the last
  // piece from being empty: 20 characters give five pieces of 4.
  for (int32_t left = chars; left > kChunkChars; left -= kChunkChars) {
    size_t bytes = 0;
    for (int32_t n = 0; n < kChunkChars; ++n) bytes += charLength(rest, bytes);
    out.emplace_back(rest.substr(0, bytes));
    rest.remove_prefix(bytes);
  }
  out.emplace_back(rest);
}

}  // namespace

int32_t utf8SequenceLength(uint8_t byte) {
  if (byte < 0x80) return 1;
  if (byte < 0xC0) return 0;
  if (byte < 0xE0) return 2;
  if (byte < 0xF0) return 3;
  if (byte < 0xF8) return 4;
  if (byte < 0xFC) return 5;
  if (byte < 0xFE) return 6;
  return 0;
}

int32_t countUtf8Chars(std::string_view text) {
  int32_t count = 0;
  for (size_t at = 0; at < text.size(); ++count) {
    // Continuation bytes are skipped unchecked, so a last character cut short still counts as one.
    const int32_t length = utf8SequenceLength(uint8_t(text[at]));
    if (length < 1 || length > 4) return 0;
    at += size_t(length);
  }
  return count;
}

std::string utf8Slice(std::string_view text, int32_t first, int32_t count) {
  if (first < 0) return {};
  size_t at = 0;
  for (int32_t n = 0; n < first; ++n) {
    if (at >= text.size()) return {};
    const int32_t length = utf8SequenceLength(uint8_t(text[at]));
    if (length < 1 || length > 4) return {};
    at += size_t(length);
  }
  if (at >= text.size()) return {};
  size_t end = at;
  // A negative count runs to the end of the text. For "aあb" with first 1 and count 1, `at` is 1
  // and `end` becomes 4, the three bytes of "あ". Bytes after the requested range are not examined.
  for (int32_t n = 0; (count < 0 || n < count) && end < text.size(); ++n) {
    const int32_t length = utf8SequenceLength(uint8_t(text[end]));
    if (length < 1 || length > 4) return {};
    end = std::min(text.size(), end + size_t(length));
  }
  return std::string(text.substr(at, end - at));
}

bool isAttachingChar(std::string_view bytes) {
  if (bytes.size() < 3) return false;
  const uint8_t b0 = uint8_t(bytes[0]), b1 = uint8_t(bytes[1]), b2 = uint8_t(bytes[2]);
  if (b0 == 0xE3) {
    // The three values left out are the opening brackets 〈, 「 and 『, which have to be able to
    // begin a phrase.
    if (b1 == 0x80) return b2 >= 0x81 && b2 <= 0xBF && b2 != 0x88 && b2 != 0x8C && b2 != 0x8E;
    if (b1 == 0x81) return b2 >= 0x81 && b2 <= 0xBF;
    if (b1 == 0x82) return b2 >= 0x80 && b2 <= 0x93;
    return b1 == 0x83 && b2 == 0xBC;
  }
  if (b0 == 0xE2) return b1 == 0x80 && b2 >= 0x90 && b2 <= 0xBF;
  if (b0 == 0xEF) {
    if (b1 == 0xB8) return b2 >= 0x90 && b2 <= 0xAB;
    // The inner range left out is the full-width digits, which count as word characters.
    if (b1 == 0xBC) return b2 >= 0x81 && b2 <= 0x9F && !(b2 >= 0x90 && b2 <= 0x99);
  }
  return false;
}

std::vector<std::string> splitText(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  // An empty separator would be found at position 0 without shortening the text, and the loop
  // below would not end.
  if (separator.empty()) {
    pieces.emplace_back(text);
    return pieces;
  }
  for (size_t found; (found = text.find(separator)) != std::string_view::npos;) {
    pieces.emplace_back(text.substr(0, found));
    text.remove_prefix(found + separator.size());
  }
  pieces.emplace_back(text);
  return pieces;
}

std::vector<std::string> splitLines(std::string_view text) { return splitText(text, "\n"); }

std::vector<std::string> splitBreakSegments(int32_t language, std::string_view text) {
  Segments segments = lines(text);
  for (std::string_view separator : kSeparators) segments = cutAfter(segments, separator);

  Segments phrases;
  for (const std::string& element : segments) cutPhrases(element, phrases);

  Segments words;
  for (const std::string& element : phrases) cutWord(element, words);

  const auto found = strategies().find(language);
  const LongSegmentStrategy strategy = found != strategies().end() ? found->second : strategies().at(1);
  Segments cut;
  for (const std::string& element : words) cutLong(element, strategy, cut);

  Segments result;
  for (std::string& element : cut) {
    // Earlier passes can leave such a mark alone: 17 characters ending in "。" are chunked as 4, 4,
    // 4, 4 and 1, and the mark then joins the fourth chunk. A mark at the very start of the text
    // has nothing before it and stands as its own segment.
    if (!result.empty() && startsWithAny(element, kGluedPunctuation, std::size(kGluedPunctuation))) {
      result.back() += element;
    } else {
      result.push_back(std::move(element));
    }
  }
  return result;
}

}  // namespace mk::gui
