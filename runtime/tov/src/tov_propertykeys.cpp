#include "runtime/tov/src/tov_propertykeys.h"

#include <cstring>
#include <utility>

#include "runtime/tov/src/tov_instance.h"
#include "runtime/tov/src/tov_packcursor.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/memorybuffer.h"
#include "zu/pack/packapi.h"
#include "zu/pack/packvar.h"
#include "zu/sg/node.h"
#include "zu/tov/memory.h"

using zu::sg::zuMatter;
using zu::sg::zuNode;
using zu::sg::zuPropertyAccessor;

namespace {

constexpr size_t kPathCapacity = 512;

// The text up to `end`, or false when it does not fit.
bool copyPart(char (&out)[kPathCapacity], const char* begin, const char* end) {
  const size_t length = size_t(end - begin);
  if (length >= kPathCapacity) return false;
  std::memcpy(out, begin, length);
  out[length] = '\0';
  return true;
}

// The property name: from `begin` up to the next '.' or the end (looked up by its CRC-32).
zuKey propertyKey(const char* begin) {
  const char* dot = std::strchr(begin, '.');
  const size_t length = dot ? size_t(dot - begin) : std::strlen(begin);
  return length ? zuKey::fromHash(zuCrc32(begin, length)) : zuKey();
}

// Whether the value is the whole pack of a writable, 16-byte aligned buffer that nothing else holds:
// what a getter's writer makes. Such a buffer can become the host's block as it is.
bool ownsItsPack(const zuPackVar& value) {
  const zuMemoryBuffer* buffer = value.buffer();
  if (!buffer || buffer->referenceCount() != 1 || !buffer->ownsData() || buffer->isReadOnly() || buffer->isLocked())
    return false;
  const uint8_t* data = static_cast<const uint8_t*>(buffer->data());
  if ((reinterpret_cast<uintptr_t>(data) & 15) != 0) return false;
  if (pack_type(data, value.end()) == zuPackTypes::ANCHOR) return false;
  return tovIsWholePack(value);
}

// The value in a block of the host's own, ending in the end marker: the getter's buffer when it is
// one already, else a copy.
tov::Memory* keyBlockOf(zuPackVar value) {
  if (!ownsItsPack(value)) return tovPackBlock(value);
  zuMemoryBuffer* buffer = value.buffer();
  buffer->grab();
  return reinterpret_cast<tov::Memory*>(buffer);
}

}  // namespace

zuPropertyAccessor tovResolveProperty(tovInstanceData* in, zuMatter* target, const char* key) {
  if (!key) return {};
  zuMatter* object = nullptr;
  const char* name = nullptr;
  if (!target) {
    if (!in || !in->matter || !key[0]) return {};
    object = in->matter.get();
    name = key + 1;
  } else if (zuNode* node = zuMatter::cast<zuNode>(target)) {
    const char* dot = std::strchr(key, '.');
    if (!dot || std::strchr(dot + 1, ':')) return {};
    char path[kPathCapacity];
    if (!copyPart(path, key, dot)) return {};
    if (std::strchr(path, ':')) {
      object = node->getPieceByPath(path);
    } else {
      object = node->getNodeByPath(path);
    }
    name = dot + 1;
  } else {
    if (key[0] != '.') return {};
    object = target;
    name = key + 1;
  }
  if (!object) return {};
  const zuKey property = propertyKey(name);
  if (!property.hash) return {};
  return object->findPropertyHandle(property);
}

tovStatus tovReadProperty(const zuPropertyAccessor& property, tov::Memory** out) {
  if (!property) return tovERROR_NOT_FOUND;
  zuPackVar value = property.get();
  if (!value.cursor() || value.type() == zuPackTypes::NONE || value.type() == zuPackTypes::END)
    return tovERROR_NOT_FOUND;
  *out = keyBlockOf(std::move(value));
  return *out ? tovSUCCESS : tovERROR_NOT_FOUND;
}

tovStatus tovWriteProperty(const zuPropertyAccessor& property, const void* packed) {
  if (!property) return tovERROR_NOT_FOUND;
  return property.set(tovRawPackValue(packed)) ? tovSUCCESS : tovERROR_NOT_FOUND;
}

tovStatus tovCallProperty(const zuPropertyAccessor& property, const void* packed, tov::Memory** out) {
  if (!property) return tovERROR_NOT_FOUND;
  if (!(property.descriptor()->flags & zu::sg::zuPropertyFlags::CALLABLE)) return tovERROR_NO_INSTANCE;
  zuPackVar result = property.call(tovRawPackValue(packed));
  if (result.cursor() && result.type() != zuPackTypes::NONE && result.type() != zuPackTypes::END) {
    *out = keyBlockOf(std::move(result));
    if (*out) return tovSUCCESS;
  }
  // The block is the one byte of the pack's null; the end marker stored after it is what a read of
  // the value looks at to tell that nothing follows.
  static const uint8_t kNull[] = {zuPackCode::NIL, zuPackCode::END};
  return tovMemoryReference(kNull, 1, out) == tovSUCCESS ? tovSUCCESS : tovERROR_NOT_FOUND;
}
