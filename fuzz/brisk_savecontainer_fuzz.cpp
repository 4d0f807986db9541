// A save container file of any content (its digest made to match, so the directory and the entries are
// what is tried): refresh and readEntry of every name in its directory and of the fixed names never
// read outside the file or allocate past the entry bounds.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "brisk/fw/db/savecontainer.h"
#include "brisk/fw/util/md5.h"
#include "brisk/fw/util/keysettings.h"
#include "fuzz/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzzScratchFolder("brisk_savecontainer_fuzz") + "/save.bin";
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (size > 16) {
    brisk::fw::util::Md5 md5;
    brisk::fw::util::md5UpdateAll(md5, bytes.data() + 16, size - 16);
    md5.final(reinterpret_cast<uint8_t*>(bytes.data()));
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(bytes.data(), 1, size, file);
  std::fclose(file);
  {
    brisk::fw::db::SaveContainer container(path, brisk::fw::util::keySettings().saveDirectoryKeyText());
    if (container.refresh() == brisk::fw::db::SaveContainer::kOk) {
      auto [count, records] = container.directory();
      for (int i = 0; i < count; ++i) {
        container.readEntry(std::string(records[size_t(i)].name, strnlen(records[size_t(i)].name, 16)));
      }
    }
    container.readEntry("savesys.dat");
    container.readEntry("save00000.dat");
  }
  std::remove(path.c_str());
  std::remove((path + ".bck").c_str());
  return 0;
}
