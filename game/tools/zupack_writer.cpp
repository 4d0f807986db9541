#include "game/tools/zupack_writer.h"

#include <cstdint>
#include <cstring>

#include "zu/tov/memory.h"
#include "zu/tov/pack.h"

namespace brisk::game::tools {

namespace {

constexpr size_t kHeaderSize = 16;
// The header's total size field holds 24 bits.
constexpr uint64_t kMaxFileSize = (uint64_t(1) << 24) - 1;

}  // namespace

std::string zupackFromJson(const std::string& json, std::string& error) {
  tov::Memory* block = nullptr;
  if (tovPackParseJson(json.c_str(), &block) != tovSUCCESS || !block) {
    error = "the text is not a JSON value the pack reader takes";
    return {};
  }
  void* data = nullptr;
  tovGetMemoryPointer(block, &data);
  // The file holds the pack up to its end marker, not the zero bytes the block keeps after it.
  const void* root = data ? tovPackCheck(data, tovGetMemorySize(block)) : nullptr;
  const auto* end = static_cast<const uint8_t*>(root ? tovPackNext(root, 1) : nullptr);
  const uint32_t size = end ? uint32_t(end + 1 - static_cast<const uint8_t*>(data)) : 0;
  const uint64_t total = uint64_t(size) + kHeaderSize;
  if (!size) {
    tovMemoryRelease(block);
    error = "the pack reader made no whole pack of the text";
    return {};
  }
  if (total > kMaxFileSize) {
    tovMemoryRelease(block);
    error = "the pack is larger than a pack file holds (16 MiB)";
    return {};
  }
  // "ZPK", format 2.2, the root right after the header, the total size in three bytes.
  std::string bytes(kHeaderSize, '\0');
  std::memcpy(bytes.data(), "ZPK", 4);
  bytes[4] = 2;
  bytes[5] = 2;
  bytes[6] = char(kHeaderSize);
  bytes[8] = char(total & 0xFF);
  bytes[9] = char((total >> 8) & 0xFF);
  bytes[10] = char((total >> 16) & 0xFF);
  bytes.append(static_cast<const char*>(data), size);
  tovMemoryRelease(block);
  return bytes;
}

}  // namespace brisk::game::tools
