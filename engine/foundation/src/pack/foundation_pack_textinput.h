#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zu/foundation/memorybuffer.h"
#include "zu/pack/packstream.h"

// The text handed to the JSON and YAML loaders, made ready for the tokenizers: the length resolved,
// the encoding detected when asked (-1), a UTF-8 byte-order mark skipped, Shift-JIS converted to UTF-8.
class zuPackTextInput {
public:
  // `length` < 0: up to the terminating zero. `who` prefixes the loader's log lines. False when the
  // text cannot be used (it is logged).
  bool prepare(const char* text, int64_t length, int encoding, const char* who);

  const char* begin() const { return begin_; }
  const char* end() const { return end_; }
  // The encoding of the prepared text: 0 ASCII or 2 UTF-8.
  int encoding() const { return encoding_; }

private:
  const char* begin_ = "";
  const char* end_ = begin_;
  int encoding_ = 2;
  std::string converted_;
};

// The pack a JSON or YAML loader builds: the optional file header (its size filled in by finish), and
// the open containers, each begun with the largest count and given its real count when it closes.
class zuPackTextOutput {
public:
  struct Container {
    int32_t offset;  // stream position of the header byte
    uint32_t count;  // values (lists) or items (dictionaries) written so far
    bool dict;
  };

  // The root frame stands for the top level (a dictionary or a list of values); it is never closed.
  zuPackTextOutput(bool withHeader, bool rootIsDict);

  zuPackStream& stream() { return out_; }
  // Room for a pack of about this size from the start (a pack loaded from text is seldom much larger
  // than the text), so that a large load does not copy its pack on each step of growth.
  void expect(size_t bytes);
  // A token of its code byte, the text and a terminating zero (a string or a key by text), written
  // in one piece; the text holds no zero byte.
  void writeText(uint8_t code, const char* text, size_t length) {
    const int32_t at = out_.tell();
    const uint64_t end = uint64_t(at) + uint64_t(length) + 2;
    if (!out_.reserve(end)) return;  // overflowed: finish() reports it
    uint8_t* p = out_.base() + at;
    p[0] = code;
    std::memcpy(p + 1, text, length);
    p[length + 1] = 0;
    out_.seek(int32_t(end));
  }
  // Scalar tokens written straight into the buffer, as the stream's writers encode them.
  void writeCode(uint8_t code) { out_.write(&code, 1); }
  void writeInt(int64_t value) {
    uint8_t b[9];
    out_.write(b, zuPackEncodeInt(value, b));
  }
  void writeDouble(double value) {
    uint8_t b[9];
    out_.write(b, zuPackEncodeDouble(value, zuPackPrecision::SMALLEST, b));
  }
  // Open containers, the root frame included.
  size_t depth() const { return stack_.size(); }
  Container& top() { return stack_.back(); }
  void open(bool dict);
  // Ends the innermost container, patches its count and counts it in its parent. False when the
  // header at its offset is not a container's.
  bool close();
  // The finished pack (END of the top level already written), or null with `overflowMessage` logged
  // when it grew too large.
  zuMemoryBuffer::Handle finish(const char* overflowMessage);

private:
  zuPackWriterInline<1024, 16> out_;
  std::vector<Container> stack_;
  bool withHeader_;
};
