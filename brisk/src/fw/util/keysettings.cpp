#include "brisk/fw/util/keysettings.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>

#include "brisk/fw/frame/logoutput.h"
#include "platform/os/file.h"

namespace brisk::fw::util {
namespace {

// Plain bytes with no destructor: the record stays usable to the very end of the process without a
// heap block that outlives the engine's leak report.
static_assert(std::is_trivially_destructible_v<KeySettings>);
KeySettings& record() {
  static KeySettings settings = defaultKeySettings();
  return settings;
}

const KeySettingRow kRows[] = {
    {"pack_keystream", KeySettings::kPackKeystreamSize, true,
     [](KeySettings& s) { return s.packKeystream.data(); }},
    {"pack_crc_seed", 4, false, [](KeySettings& s) { return s.packCrcSeed.data(); }},
    {"archive_table", KeySettings::kArchiveTableSize, true, [](KeySettings& s) { return s.archiveTable.data(); }},
    {"archive_initial_byte", 1, false, [](KeySettings& s) { return &s.archiveInitialByte; }},
    {"cipher_table", KeySettings::kCipherTableSize, true, [](KeySettings& s) { return s.cipherTable.data(); }},
    {"packet_key_table", KeySettings::kPacketKeyTableSize, true,
     [](KeySettings& s) { return s.packetKeyTable.data(); }},
    {"packet_digest_text", KeySettings::kPacketDigestTextSize, false,
     [](KeySettings& s) { return s.packetDigestText.data(); }},
    {"account_key_check", KeySettings::kAccountKeyCheckSize, false,
     [](KeySettings& s) { return s.accountKeyCheck.data(); }},
    {"secure_block_pepper", KeySettings::kSecureBlockPepperSize, false,
     [](KeySettings& s) { return s.secureBlockPepper.data(); }},
    {"pack_string_key", KeySettings::kPackStringKeySize, false, [](KeySettings& s) { return s.packStringKey.data(); }},
    {"save_directory_key", KeySettings::kSaveDirectoryKeySize, false,
     [](KeySettings& s) { return s.saveDirectoryKey.data(); }},
    {"user_directory_salt", KeySettings::kUserDirectorySaltSize, false,
     [](KeySettings& s) { return s.userDirectorySalt.data(); }},
    {"hiscore_seal_key", KeySettings::kHiScoreSealKeySize, false,
     [](KeySettings& s) { return s.hiScoreSealKey.data(); }},
    {"responder_stamp_text", KeySettings::kResponderStampTextSize, false,
     [](KeySettings& s) { return s.responderStampText.data(); }},
    {"responder_digest_text", KeySettings::kResponderDigestTextSize, false,
     [](KeySettings& s) { return s.responderDigestText.data(); }},
    {"responder_length_key_table", KeySettings::kResponderLengthKeyTableSize, true,
     [](KeySettings& s) { return s.responderLengthKeyTable.data(); }},
    {"responder_xor_table", KeySettings::kResponderXorTableSize, true,
     [](KeySettings& s) { return s.responderXorTable.data(); }},
    {"responder_cipher_table", KeySettings::kCipherTableSize, true,
     [](KeySettings& s) { return s.responderCipherTable.data(); }},
    {"application_key", KeySettings::kApplicationKeySize, false,
     [](KeySettings& s) { return s.applicationKey.data(); }},
};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes of a hexadecimal text of exactly `size` bytes.
std::optional<std::string> fromHex(const std::string& text, size_t size) {
  if (text.size() != 2 * size) return std::nullopt;
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    const int high = hexDigit(text[2 * i]);
    const int low = hexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = char(high << 4 | low);
  }
  return bytes;
}

}  // namespace

const KeySettings& keySettings() { return record(); }

const KeySettingRow* keySettingRows(size_t* count) {
  *count = std::size(kRows);
  return kRows;
}

int applyKeySettingOverrides(const KeySettingLookup& lookup) {
  int changed = 0;
  for (const KeySettingRow& row : kRows) {
    const std::optional<std::string> text = lookup(row.key);
    if (!text || text->empty()) continue;
    std::optional<std::string> bytes;
    if (row.fromFile) {
      bytes = platform::os::readFile(*text);
      if (bytes && bytes->size() != row.size) bytes.reset();
    } else {
      bytes = fromHex(*text, row.size);
    }
    if (!bytes) {
      logPrintfWarn("[%s] %s: refused (needs %s of %zu bytes); the value stays", kKeySettingsSection,
                    row.key, row.fromFile ? "a readable file" : "hexadecimal digits", row.size);
      continue;
    }
    std::memcpy(row.field(record()), bytes->data(), row.size);
    ++changed;
  }
  return changed;
}

void resetKeySettings() { record() = defaultKeySettings(); }
void setKeySettings(const KeySettings& settings) { record() = settings; }

}  // namespace brisk::fw::util
