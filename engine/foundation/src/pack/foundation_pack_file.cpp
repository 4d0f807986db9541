#include <cstring>

#include "foundation_pack_buffer.h"
#include "platform/os/file.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/memorybuffer.h"
#include "zu/pack/packfile.h"

zuPackFile::~zuPackFile() {
  root_.reset();
  zuPackBufferRelease(buffer_);
}

bool zuPackFile::load(const char* path) {
  // Scheme paths and the installed file provider are resolved by the caller until the file layer
  // serves pack files; here the path is a file-system path.
  std::optional<std::string> bytes = path ? platform::os::readFile(path) : std::nullopt;
  if (!bytes) {
    assign(nullptr);
    return false;
  }
  zuMemoryBuffer* buffer = zuPackBufferCreate(bytes->data(), bytes->size(), 16);
  assign(buffer);
  zuPackBufferRelease(buffer);
  return buffer != nullptr;
}

void zuPackFile::assign(zuMemoryBuffer* buffer) {
  zuPackBufferGrab(buffer);
  root_.reset();
  zuPackBufferRelease(buffer_);
  buffer_ = buffer;
  const uint8_t* data = zuPackBufferData(buffer_);
  const size_t size = zuPackBufferSize(buffer_);
  // Only a pack with a file header has a root here.
  if (!zuPackHasFileHeader(data, size)) return;
  zuPackVar root = zuPackVar::fromBuffer(buffer_);
  if (root.type() == zuPackTypes::DICT) root_ = std::move(root);
}

void zuShortName16::assign(char name[16], const char* text, size_t length) {
  std::memset(name, 0, 16);
  if (!text) return;
  const size_t limit = length < 16 ? length : 16;
  const size_t copied = strnlen(text, limit);
  std::memcpy(name, text, copied);
  if (name[15] != 0) {
    const size_t whole = strnlen(text, length);
    const uint16_t crc = zuCrc16(text, whole);
    name[13] = 0;
    name[14] = char(crc & 0xFF);
    name[15] = char(crc >> 8);
  }
}

void zuShortName16::assign(const char* text, size_t length) { assign(bytes, text, length); }

bool zuShortName16::operator==(const zuShortName16& o) const { return std::memcmp(bytes, o.bytes, 16) == 0; }
