// Encoding handling and pack building shared by the JSON and YAML pack loaders.

#include "engine/foundation/src/pack/foundation_pack_textinput.h"

#include <algorithm>
#include <cstring>

#include "zu/foundation/assert.h"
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

zuPackTextOutput::zuPackTextOutput(bool withHeader, bool rootIsDict) : withHeader_(withHeader) {
  if (withHeader_) {
    uint8_t header[zuPACK_FILE_HEADER_SIZE];
    zuPackMakeFileHeader(header, 0);
    out_.write(header, sizeof(header));
  }
  stack_.push_back({0, 0, rootIsDict});
}

void zuPackTextOutput::open(bool dict) {
  stack_.push_back({out_.tell(), 0, dict});
  if (dict) {
    out_.beginDict(0x7FFFFFFF, false);
  } else {
    out_.beginList(0x7FFFFFFF);
  }
}

void zuPackTextOutput::expect(size_t bytes) {
  constexpr size_t kLargestHint = size_t(64) << 20;  // larger packs grow as they must
  out_.reserveExactly(std::min(bytes, kLargestHint));
}

bool zuPackTextOutput::close() {
  if (!zuASSERT(stack_.size() > 1)) return false;
  const Container& closing = stack_.back();
  const uint8_t end = zuPackCode::END;
  out_.write(&end, 1);
  uint8_t* raw = out_.base() + closing.offset;
  if (!zuASSERT(zuPackCode::LIST32 == *raw || zuPackCode::DICT32 == *raw)) return false;
  const uint32_t count = closing.count & 0x7FFFFFFFu;
  const uint8_t le[4] = {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24)};
  std::memcpy(raw + 1, le, 4);
  stack_.pop_back();
  ++stack_.back().count;
  return true;
}

zuMemoryBuffer::Handle zuPackTextOutput::finish(const char* overflowMessage) {
  if (out_.overflowed()) {
    zuLogError("%s", overflowMessage);
    return nullptr;
  }
  if (withHeader_) {
    uint8_t header[zuPACK_FILE_HEADER_SIZE];
    zuPackMakeFileHeader(header, uint64_t(out_.tell()));
    std::memcpy(out_.base(), header, sizeof(header));
  }
  zuMemoryBuffer::Handle result;
  const uint32_t size = uint32_t(out_.tell());
  if (out_.onHeap() && size <= zuMemoryBuffer::kMaxSize && uint64_t(size) * 4 >= out_.capacity() * 3) {
    // The block is mostly filled (the room reserved for the text was about right): it becomes the
    // buffer as it is, rather than being copied.
    uint8_t* block = out_.releaseHeap();
    if (zuMemoryBuffer::adopt(result, block, size)) return result;
    zuMemoryRelease(block);
    return nullptr;
  }
  if (!zuMemoryBuffer::create(result, out_.base(), size, 16)) return nullptr;
  return result;
}
