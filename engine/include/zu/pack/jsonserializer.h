#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "zu/foundation/memorybuffer.h"
#include "zu/pack/key.h"
#include "zu/pack/packvar.h"

class zuPackNameTable;
class zuPackStream;

namespace zu::pack {

// The lenient JSON tokenizer of the pack loader: single or double quotes, unquoted words that may hold
// single spaces, ':' and ',' interchangeable between values. Errors are logged with an excerpt of the
// line and a caret under the column.
class zuJsonTokenizer {
public:
  enum Token : int {
    NONE = -2,  // no pushed-back token
    ERROR = -1,
    END = 0,
    OPEN_DICT = 1,
    CLOSE_DICT = 2,
    OPEN_LIST = 3,
    CLOSE_LIST = 4,
    COLON = 5,
    COMMA = 6,
    STRING = 7,
    WORD = 8,
  };
  enum Event : int {
    EVENT_ERROR = -1,
    EVENT_END = 0,
    EVENT_OPEN_DICT = 1,
    EVENT_CLOSE_DICT = 2,
    EVENT_OPEN_LIST = 3,
    EVENT_CLOSE_LIST = 4,
    EVENT_VALUE = 5,
  };

  // Longest token text, terminating zero included.
  static constexpr size_t kTextSize = 2048;

  zuJsonTokenizer(const char* begin, const char* end);

  // The next token; STRING and WORD leave their text in tokenText().
  int readone();
  // The next grammar event; a VALUE leaves its text in previousText() and quoted() tells whether it
  // came from a quoted string.
  int nextEvent();
  int expectFollower(int kind);
  // The current token's text (a STRING or WORD) becomes the previous text, the one a value event
  // leaves, with whether it was quoted.
  void keepPrevious(bool quoted);
  // Reads and checks what follows a value or a closing bracket (kind is EVENT_VALUE,
  // EVENT_CLOSE_DICT or EVENT_CLOSE_LIST): returns kind, or EVENT_ERROR once reported. `next` is the
  // token read ahead that starts the next event, or NONE when it is still to be read.
  int readFollower(int kind, int& next);
  // Logs "json parse failed!", the current line around the column and a caret line with the message.
  void printError(const char* message);
  static bool isWordChar(uint32_t c);

  // The texts as zero-terminated strings (copied out of the input when they lie there).
  const char* tokenText();
  const char* previousText();
  // The value text without a copy: a string without escapes and every word lie in the input.
  std::string_view previousView() const { return {previousData_, previousLength_}; }
  bool quoted() const { return quoted_; }
  int64_t line() const { return line_; }
  int64_t column() const { return column_; }

private:
  // Decodes the UTF-8 character at the cursor and advances; false for a byte that starts no valid
  // sequence (the cursor then stays). Keeps line and column.
  bool readChar(uint32_t& c, size_t& length);
  int readString(uint32_t quote);
  // readone where the cursor does not stand on the first byte of a token.
  [[gnu::noinline]] int readAfterBlanks();
  int readWord();
  bool atEnd() const { return !cursor_ || cursor_ >= end_ || *cursor_ == '\0'; }
  void pushBack(int token);

  const char* end_;
  const char* cursor_;
  const char* lineStart_;
  int64_t line_ = 1;
  int64_t column_ = 0;
  bool quoted_ = false;
  int queues_ = NONE;
  char token_[kTextSize];
  char previous_[kTextSize];
  // Where the texts are: in the buffers above, or in the input, without a terminating zero there.
  const char* tokenData_ = token_;
  size_t tokenLength_ = 0;
  const char* previousData_ = previous_;
  size_t previousLength_ = 0;
};

}  // namespace zu::pack

// JSON text to binary packs and back. The loader is lenient (see zuJsonTokenizer) and reads what the
// writer writes: typed text forms, keys known only by their hash, bare numbers.
class zuPackJsonSerializer {
public:
  // Where anchored values were written during one dump, so that aliases can be expanded; also the
  // anchors being written (an alias to them is not expanded again) and the expansion budget.
  struct Anchors {
    std::unordered_map<uint32_t, zuPackVar> positions{8};
    std::unordered_set<uint32_t> inProgress;
    int expanding = 0;
    uint64_t expandedValues = 0;
  };

  // Values one dump may write through alias expansion before further aliases stay unexpanded.
  static constexpr uint64_t kAliasExpansionBudget = 1u << 18;

  // JSON text (length < 0: up to the terminating zero) to a new 16-byte aligned buffer holding a pack,
  // with the 16-byte file header first when `withHeader` is set. Encoding: -1 detect, 0 ASCII, 1
  // Shift-JIS, 2 UTF-8. A null handle when the text does not load; the reason is logged.
  static zuMemoryBuffer::Handle load(const char* text, int64_t length, bool withHeader, int encoding = -1);

  // Compact JSON text of a value into `out`; 0, or -1 (and `out` empty) for an invalid value.
  // `plainNumbers` gives ordinary JSON numbers for UINT, floats and typed arrays instead of the typed
  // text forms (the tov_roduva build always writes the typed forms).
  static int dumpToString(std::string& out, const zuPackVar& value, const zuPackNameTable* nameTable = nullptr,
                          bool plainNumbers = false);
  static void dump(std::ostream& out, const zuPackVar& value, const zuPackNameTable* nameTable, Anchors& anchors,
                   bool plainNumbers);

  // The YAML-like text form (see zuPackYamlSerializer::dumpToString): one value at a depth (-1 top
  // level) with an optional trailing comma.
  static void dumpJson5(std::ostream& out, const zuPackVar& value, const zuPackNameTable* nameTable, int depth,
                        bool trailingComma);
  // A mark: the sigil, then the key's text, else its name in the table, else "id" and the decimal hash.
  static void writeMarkName(std::ostream& out, char sigil, const zuKey& key, const zuPackNameTable* nameTable);
  static bool isInlineList(const zuPackVar& list);

  static bool isFloatText(const char* text);
  // A dictionary key from its text: "UINT(0x<hex>" and "UINT(<decimal>" give a key known by hash only.
  static void writeKeyText(zuPackStream& stream, const char* text);
};
