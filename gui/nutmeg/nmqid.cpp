/*
 * Builds the fixed 16-byte ids, either from a name's own characters or from the first 15
 * hexadecimal digits of its MD5.
 */
#include "gui/nutmeg/nmqid.h"

#include "crypto/md5.h"
#include "gui/nutmeg/nmlog.h"

namespace nutmeg {

NmQID::NmQID(const char* name) {
  if (name == nullptr) return;  // an element without text names nothing: the empty id
  const size_t length = std::strlen(name);
  // A 15-character name puts its NUL in text[15]; a longer one puts its 16th character there,
  // which the next test takes as overflow.
  std::memcpy(text, name, length < sizeof text ? length + 1 : sizeof text);
  if (text[15] != 0) {
    text[15] = 0;
    NmLogWarn("<%s> length over! '%s' (%d > %d)", "NmQID", name, int(length), 15);
  }
}

NmQID NmQID::fromHash(const char* source) {
  static constexpr char kDigits[] = "0123456789abcdef";
  if (source == nullptr) return NmQID();
  uint8_t digest[16];
  qel::crypto::md5Digest(source, std::strlen(source), digest);
  NmQID id;
  for (int i = 0; i < 7; ++i) {
    // The low half of each byte goes first: 0x3A gives "a3".
    id.text[2 * i] = kDigits[digest[i] & 15];
    id.text[2 * i + 1] = kDigits[digest[i] >> 4];
  }
  id.text[14] = kDigits[digest[7] & 15];
  return id;
}

bool NmStrEqual(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

}  // namespace nutmeg
