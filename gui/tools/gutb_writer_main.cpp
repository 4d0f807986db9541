// gutb_writer [--magic GUTL|GUTC] in.gut out.gutb: writes the binary form of a layout.

#include <cstdio>
#include <cstring>
#include <string>

#include "gui/tools/gutbwriter.h"
#include "platform/os/file.h"

// Each failure prints one line to stderr and ends the run: exit code 2 for a wrong command line, 1
// for a file that can't be read, converted or written.
int main(int argc, char** argv) {
  const char* magic = "GUTL";
  int at = 1;
  if (argc > 2 && std::strcmp(argv[1], "--magic") == 0) {
    magic = argv[2];
    at = 3;
  }
  // The writer copies exactly four magic bytes, so any other length is refused here.
  if (argc - at != 2 || std::strlen(magic) != 4) {
    std::fprintf(stderr, "usage: gutb_writer [--magic GUTL|GUTC] in.gut out.gutb\n");
    return 2;
  }
  const auto xml = platform::os::readFile(argv[at]);
  if (!xml) {
    std::fprintf(stderr, "gutb_writer: cannot read %s\n", argv[at]);
    return 1;
  }
  std::string error;
  const std::string image = mk::gui::tools::writeBinaryLayout(*xml, magic, error);
  // A finished image holds at least its 32-byte header, so an empty string can only mean failure.
  if (image.empty()) {
    std::fprintf(stderr, "gutb_writer: %s: %s\n", argv[at], error.c_str());
    return 1;
  }
  if (!platform::os::replaceFile(argv[at + 1], image.data(), image.size())) {
    std::fprintf(stderr, "gutb_writer: cannot write %s\n", argv[at + 1]);
    return 1;
  }
  return 0;
}
