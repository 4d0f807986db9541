#pragma once

#include <cstdint>
#include <string>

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
