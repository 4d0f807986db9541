// zupack INPUT.json OUTPUT.zupack: writes the engine pack of a JSON text (see zupack_writer.h), for
// the game's text packs.
#include <cstdio>
#include <string>

#include "platform/os/file.h"
#include "game/tools/zupack_writer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zupack INPUT.json OUTPUT.zupack\n");
    return 2;
  }
  const auto text = platform::os::readFile(argv[1]);
  if (!text) {
    std::fprintf(stderr, "zupack: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string error;
  const std::string bytes = brisk::game::tools::zupackFromJson(*text, error);
  if (bytes.empty()) {
    std::fprintf(stderr, "zupack: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!platform::os::replaceFile(argv[2], bytes.data(), bytes.size())) {
    std::fprintf(stderr, "zupack: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
