// Feeds the resource file provider the two kinds of file it parses itself: zstd images (the first
// input byte 0) and the tool's dependency lists (1), which may name further lists.
//
//   resourcefileprovider_fuzz [seconds=60] [seed]

#include <unistd.h>
#include <zstd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/gfx/tests/fuzz/gfx_fuzz_loop.h"
#include "engine/framework/tests/fuzz/fuzz_inputs.h"
#include "zu/amf/resourcefileprovider.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/pack/yamlserializer.h"

namespace {

using framework::fuzz::tagged;

std::vector<uint8_t> compressed(const std::string& text, bool withSize) {
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, withSize ? 1 : 0);
  std::string out(ZSTD_compressBound(text.size()), '\0');
  out.resize(ZSTD_compress2(cctx, out.data(), out.size(), text.data(), text.size()));
  ZSTD_freeCCtx(cctx);
  return tagged(0, out.data(), out.size());
}

std::vector<uint8_t> list(const std::string& yaml) { return framework::fuzz::yamlPack(1, yaml); }

}  // namespace

int main(int argc, char** argv) {
  framework::fuzz::quietRun();
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("provider_fuzz_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string listPath = (dir / "entry.d").string();
  const std::string dependency = (dir / "dep.txt").string();
  std::ofstream(dependency) << "dependency";
  zu::amf::zuResourceFileProvider provider(false, dir.c_str());

  std::vector<std::vector<uint8_t>> seeds;
  seeds.push_back(compressed("a small text", true));
  seeds.push_back(compressed(std::string(5000, 'q') + "tail", false));
  std::vector<uint8_t> two = compressed("abc", true);
  const std::vector<uint8_t> second = compressed("defg", true);
  two.insert(two.end(), second.begin() + 1, second.end());
  seeds.push_back(two);
  seeds.push_back(list("rows:\n  - [0, 0, \"" + dependency + "\"]\n  - [0, 12345, \"" + dir.string() + "/a.exe\"]\n"));
  // The dependency's own list is this very file: a loop of lists.
  seeds.push_back(list("rows:\n  - [0, 0, \"" + dependency + "\"]\n"));

  const int result = gfx::fuzz::loop(argc, argv, seeds, [&](const std::vector<uint8_t>& input) {
    if (input.empty()) return;
    if (input[0] % 2 == 0) {
      zuMemoryBuffer::Handle out;
      zu::amf::zuResourceFileProvider::decompress(out, input.data() + 1, input.size() - 1, input.size() & 1, 16);
      return;
    }
    {
      std::ofstream file(listPath, std::ios::binary | std::ios::trunc);
      file.write(reinterpret_cast<const char*>(input.data() + 1), std::streamsize(input.size() - 1));
    }
    // The dependency names the fuzzed list as its own list half of the time.
    std::filesystem::remove(dependency + ".d");
    if (input.size() & 2) std::filesystem::copy_file(listPath, dependency + ".d");
    provider.dependenciesFresh(listPath.c_str());
  });
  std::filesystem::remove_all(dir);
  return result;
}
