// Encoding handling shared by the JSON and YAML pack loaders.

#include "foundation_pack_textinput.h"

#include <cstring>

#include "zu/foundation/log.h"
#include "zu/foundation/textencoder.h"

bool zuPackTextInput::prepare(const char* text, int64_t length, int encoding, const char* who) {
  if (!text) text = "";
  if (length < 0) length = int64_t(std::strlen(text));
  if (length > int64_t(0x7FFFFFFF)) {
    zuLogError("%s text is too long", who);
    return false;
  }
  if (encoding == -1) {
    // A text ends at its first zero byte; the classifier only looks that far.
    const void* zero = std::memchr(text, 0, size_t(length));
    const int64_t textLength = zero ? static_cast<const char*>(zero) - text : length;
    encoding = textLength > 0 ? zuTextEncoder::detectEncoding(text, int(textLength)) : zuTextEncoder::CLASS_SINGLE;
  }
  begin_ = text;
  end_ = text + length;
  if (encoding == zuTextEncoder::CLASS_SJIS) {
    // The conversion reads a zero-terminated text: the range is copied first, so nothing past it is
    // read, and the buffer holds the worst case (a half-width katakana byte becomes three bytes).
    const std::string source(text, size_t(length));
    converted_.assign(zuTextEncoder::utf8CapacityForSJIS(source.size()), '\0');
    if (!zuTextEncoder::encodeSJIStoUTF8(converted_.data(), source.c_str(), converted_.size())) {
      zuLogError("%s Shift-JIS text could not be converted", who);
      return false;
    }
    converted_.resize(std::strlen(converted_.c_str()));
    begin_ = converted_.data();
    end_ = begin_ + converted_.size();
    encoding_ = zuTextEncoder::CLASS_UTF8;
    return true;
  }
  encoding_ = encoding == zuTextEncoder::CLASS_SINGLE ? zuTextEncoder::CLASS_SINGLE : zuTextEncoder::CLASS_UTF8;
  if (encoding_ == zuTextEncoder::CLASS_UTF8 && end_ - begin_ >= 3 && std::memcmp(begin_, "\xEF\xBB\xBF", 3) == 0) {
    begin_ += 3;
  }
  return true;
}
