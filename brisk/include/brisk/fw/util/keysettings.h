#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace brisk::fw::util {

// The built-in constants of the framework's file formats, kept as settings: one process-wide record
// whose defaults are the project's own values, so files made with the defaults always read, and
// which start-up may override from section "brisk_keys" of "brisk.config". These constants only
// obscure the files; they protect nothing.
struct KeySettings {
  static constexpr size_t kPackKeystreamSize = 65536;
  static constexpr size_t kArchiveTableSize = 128;
  static constexpr size_t kCipherWords = 1042;
  static constexpr size_t kCipherTableSize = kCipherWords * 4;
  static constexpr size_t kPacketKeyTableSize = 256;
  static constexpr size_t kPacketDigestTextSize = 91;
  static constexpr size_t kAccountKeyCheckSize = 94;
  static constexpr size_t kSecureBlockPepperSize = 32;
  static constexpr size_t kPackStringKeySize = 9;
  static constexpr size_t kSaveDirectoryKeySize = 32;
  static constexpr size_t kUserDirectorySaltSize = 32;
  static constexpr size_t kHiScoreSealKeySize = 32;
  static constexpr size_t kResponderStampTextSize = 32;
  static constexpr size_t kResponderDigestTextSize = 96;
  static constexpr size_t kResponderLengthKeyTableSize = 256;
  static constexpr size_t kResponderXorTableSize = 512;
  static constexpr size_t kApplicationKeySize = 16;

  // The pack files' keystream table in its stored (scrambled) form; start-up descrambles it with
  // the application key.
  std::array<uint8_t, kPackKeystreamSize> packKeystream;
  // The seed of the CRC that the keystream's descrambling continues (stored big-endian).
  std::array<uint8_t, 4> packCrcSeed;
  // The archive format's stream table and the scrambled byte before the first.
  std::array<uint8_t, kArchiveTableSize> archiveTable;
  uint8_t archiveInitialByte;
  // The block cipher's table of 1042 words, stored big-endian (packets and secure blocks).
  std::array<uint8_t, kCipherTableSize> cipherTable;
  // The packet keys' table: its first 128 bytes are the default payload key, and the whole table
  // follows the length bytes in the digest that keys a packet's outer pass.
  std::array<uint8_t, kPacketKeyTableSize> packetKeyTable;
  // The text behind a packet's bytes in its digest, and behind an account key id in its check.
  std::array<uint8_t, kPacketDigestTextSize> packetDigestText;
  std::array<uint8_t, kAccountKeyCheckSize> accountKeyCheck;
  // The text behind a secure block's payload in its damage check.
  std::array<uint8_t, kSecureBlockPepperSize> secureBlockPepper;
  // The key of a database pack's strings: 8 characters and a NUL.
  std::array<uint8_t, kPackStringKeySize> packStringKey;
  // The key (32 hexadecimal digits, as text) of the save container's directory.
  std::array<uint8_t, kSaveDirectoryKeySize> saveDirectoryKey;
  // The text (32 upper-case hexadecimal digits) hashed before the player's id into the name of the
  // per-user folder.
  std::array<uint8_t, kUserDirectorySaltSize> userDirectorySalt;
  // The text (32 upper-case hexadecimal digits) that, followed by the player's id, seals the
  // hi-score file.
  std::array<uint8_t, kHiScoreSealKeySize> hiScoreSealKey;
  // The responder's packets: the text before the time in a packet's stamp, the text behind a
  // packet's bytes in its digest, the table behind the length bytes in the outer key, the table
  // XORed over every enciphered byte, and the block cipher's own table of 1042 words (big-endian).
  std::array<uint8_t, kResponderStampTextSize> responderStampText;
  std::array<uint8_t, kResponderDigestTextSize> responderDigestText;
  std::array<uint8_t, kResponderLengthKeyTableSize> responderLengthKeyTable;
  std::array<uint8_t, kResponderXorTableSize> responderXorTable;
  std::array<uint8_t, kCipherTableSize> responderCipherTable;
  // The game's application key (16 bytes; as a setting, 32 hexadecimal digits), with which
  // start-up descrambles the pack files' keystream.
  std::array<uint8_t, kApplicationKeySize> applicationKey;

  // The cipher table's word i.
  uint32_t cipherWord(size_t i) const {
    return uint32_t(cipherTable[4 * i]) << 24 | uint32_t(cipherTable[4 * i + 1]) << 16 |
           uint32_t(cipherTable[4 * i + 2]) << 8 | cipherTable[4 * i + 3];
  }
  uint32_t responderCipherWord(size_t i) const {
    return uint32_t(responderCipherTable[4 * i]) << 24 | uint32_t(responderCipherTable[4 * i + 1]) << 16 |
           uint32_t(responderCipherTable[4 * i + 2]) << 8 | responderCipherTable[4 * i + 3];
  }
  std::string saveDirectoryKeyText() const { return std::string(saveDirectoryKey.begin(), saveDirectoryKey.end()); }
  std::string userDirectorySaltText() const { return std::string(userDirectorySalt.begin(), userDirectorySalt.end()); }
  std::string hiScoreSealKeyText() const { return std::string(hiScoreSealKey.begin(), hiScoreSealKey.end()); }
  // The application key as 32 lower-case hexadecimal digits.
  std::string applicationKeyText() const {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : applicationKey) {
      text += kDigits[byte >> 4];
      text += kDigits[byte & 15];
    }
    return text;
  }

  uint32_t packCrcSeedValue() const {
    return uint32_t(packCrcSeed[0]) << 24 | uint32_t(packCrcSeed[1]) << 16 | uint32_t(packCrcSeed[2]) << 8 |
           packCrcSeed[3];
  }
};

// The process-wide record; read it after start-up has applied the overrides.
const KeySettings& keySettings();
// The built-in values.
const KeySettings& defaultKeySettings();

// The section of "brisk.config" whose keys override the record.
inline constexpr char kKeySettingsSection[] = "brisk_keys";

// One setting: its key in the section, its size in bytes, and whether its text is the path of a file
// of exactly that size (tables) or the value in hexadecimal digits (everything else).
struct KeySettingRow {
  const char* key;
  size_t size;
  bool fromFile;
  uint8_t* (*field)(KeySettings&);
};
// Every setting of the record, in a fixed order.
const KeySettingRow* keySettingRows(size_t* count);

// Applies the overrides that `lookup` gives (the text of a key, nothing when the key is absent) to
// the process-wide record. A value of the wrong size, a text that is not hexadecimal or a file that
// cannot be read is refused with a log line naming the setting, and that setting keeps its value.
// Values are never logged. Returns the number of settings changed.
using KeySettingLookup = std::function<std::optional<std::string>(const char* key)>;
int applyKeySettingOverrides(const KeySettingLookup& lookup);

// Puts the built-in values back (tests and tools that switch between sets).
void resetKeySettings();
// Replaces the whole record (tools that make files with other constants).
void setKeySettings(const KeySettings& settings);

}  // namespace brisk::fw::util
