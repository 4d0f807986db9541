#include <cstring>

#include "engine/foundation/src/pack/foundation_pack_buffer.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/memorybuffer.h"
#include "zu/fs/fileprovider.h"
#include "zu/pack/packfile.h"

zuPackFile::~zuPackFile() {
  root_.reset();
  zuPackBufferRelease(buffer_);
}

bool zuPackFile::load(const char* path) {
  // Read whole through the file provider, so scheme paths and provided files work as for any
  // engine read; a missing file leaves no buffer and no root.
  zuMemoryBuffer::Handle handle;
  zuFileProvider::open(handle, path, 0, 16);
  assign(handle.get());
  return handle.get() != nullptr;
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
