// A hi-score file of any content: load reads within the file and answers a record or "". When the
// input is long enough its damage check is made to match, so what follows the seal is tried too.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "brisk/fw/frame/hiscoreevent.h"
#include "brisk/fw/util/keysettings.h"
#include "brisk/fw/util/md5.h"
#include "brisk/fw/util/secureblock.h"
#include "fuzz/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = fuzzScratchFolder("brisk_hiscore_fuzz");
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (size >= brisk::fw::kSecureBlockTrailerBytes && (size & 1) == 0) {
    const size_t payload = size - brisk::fw::kSecureBlockTrailerBytes;
    const auto& pepper = brisk::fw::util::keySettings().secureBlockPepper;
    brisk::fw::util::Md5 md5;
    brisk::fw::util::md5UpdateAll(md5, bytes.data(), payload);
    md5.update(pepper.data(), int32_t(pepper.size()));
    md5.final(reinterpret_cast<uint8_t*>(bytes.data() + size - 16));
  }
  const std::string path = folder + "/.hiscore";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);

  brisk::fw::frame::HiScoreEvent::Source source;
  source.userDirectory = [] { return folder; };
  source.playerId = [] { return std::optional<std::string>("76561197960287930"); };
  brisk::fw::frame::HiScoreEvent event(source);
  const std::string record = event.load();
  if (record.size() > size || record.find('\0') != std::string::npos) __builtin_trap();
  return 0;
}
