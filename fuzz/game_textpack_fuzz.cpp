// Arbitrary bytes as a text pack file: the manager checks the pack whole before it reads it, so a
// damaged pack is an empty one; whatever it took must be readable in every slot and must go with
// the pack's last handle.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/app/textmanager.h"
#include "fuzz/fuzz_scratch.h"

namespace {

const std::string& packPath() {
  static const std::string path = fuzzScratchFolder("game_textpack_fuzz") + "/texts.zupack";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using brisk::game::TextManager;
  brisk::game::setTextManagerLogWriter([](int32_t, const char*) {});
  // An odd first byte puts a file header of the pack format in front of the rest.
  std::string bytes;
  if (size > 0 && (data[0] & 1)) {
    bytes.assign("ZPK\0\2\2\x10\0\0\0\0\0\0\0\0\0", 16);
    bytes.append(reinterpret_cast<const char*>(data) + 1, size - 1);
  } else {
    bytes.assign(reinterpret_cast<const char*>(data), size);
  }
  if (FILE* file = std::fopen(packPath().c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  TextManager texts;
  {
    brisk::game::TextPackRef pack = texts.loadTextPack(packPath());
    brisk::game::TextPackRef again = texts.loadTextPack(packPath());
    for (const char* id : {"a", "id", "x"}) {
      for (int32_t slot = 0; slot < TextManager::kLanguageCount; ++slot) {
        volatile size_t length = std::strlen(texts.getText(id, slot & 1, slot));
        (void)length;
      }
    }
  }
  if (texts.textCount() != 0) __builtin_trap();
  return 0;
}
